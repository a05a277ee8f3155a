#pragma once

#include "gui/StatusBarMediator.h"

#include <QPointer>

#include <string>

class QStatusBar;

namespace Gui {

class IntervalTimer;

// The auto-processing bar: shown exactly while auto-processing is on, panel 0 reading
// "AUTO PROCESSING ACTIVE" while passes can do their work, panel 1 the result of the last pass, which can
// clear itself after 3 s. While no pass can work, panel 0 reads "AUTO PROCESSING NOT ACTIVE" and panel 1
// says why, until that changes. GUI thread only; the bar is not owned.
class AutoProcessingStatusBarMediator {
public:
    explicit AutoProcessingStatusBarMediator(QStatusBar* bar);
    ~AutoProcessingStatusBarMediator();
    AutoProcessingStatusBarMediator(const AutoProcessingStatusBarMediator&) = delete;
    AutoProcessingStatusBarMediator& operator=(const AutoProcessingStatusBarMediator&) = delete;

    // Shows or hides the bar; a change empties the message.
    void SetActive(bool on);
    // With autoClear the message goes 3 s after the last one was shown.
    void ShowMessage(const std::string& text, bool autoClear);
    // Empty: passes can work. Otherwise why none can.
    void ShowBlocker(const std::string& why);
    // Why a value the user typed is not taken, in the message panel until it is taken (an empty text); then
    // the panel shows why no pass can work, if that is so.
    void ShowRefusal(const std::string& why);
    std::string GetState() const { return status.GetText(0); }
    std::string GetMessage() const { return status.GetText(1); }

private:
    StatusBarMediator status;
    QPointer<IntervalTimer> messageTimer;
    std::string blocker;
    std::string refusal;
    bool active = false;
};

} // namespace Gui
