#pragma once

#include "gui/StatusBarMediator.h"

#include <QPointer>

#include <string>

class QStatusBar;

namespace Gui {

class IntervalTimer;

// The auto-processing bar: shown exactly while auto-processing is on, panel 0 always reading
// "AUTO PROCESSING ACTIVE", panel 1 the result of the last pass, which can clear itself after 3 s.
// GUI thread only; the bar is not owned.
class AutoProcessingStatusBarMediator {
public:
    explicit AutoProcessingStatusBarMediator(QStatusBar* bar);
    ~AutoProcessingStatusBarMediator();
    AutoProcessingStatusBarMediator(const AutoProcessingStatusBarMediator&) = delete;
    AutoProcessingStatusBarMediator& operator=(const AutoProcessingStatusBarMediator&) = delete;

    // Shows or hides the bar and empties the message.
    void SetActive(bool active);
    // With autoClear the message goes 3 s after the last one was shown.
    void ShowMessage(const std::string& text, bool autoClear);
    std::string GetMessage() const { return status.GetText(1); }

private:
    StatusBarMediator status;
    QPointer<IntervalTimer> messageTimer;
};

} // namespace Gui
