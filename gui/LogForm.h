#pragma once

#include "app/Logger.h"

#include <QWidget>

#include <memory>
#include <string>

class QCheckBox;
class QPushButton;

namespace Gui {

class TLogViewFrame;
class WinParmsMediator;

// What the log window tells the main window.
class LogFormObserver {
public:
    // The user closed the window; it was hidden instead.
    virtual void OnLogFormHidden() = 0;
    virtual void OnVerboseLoggingChanged(bool verbose) = 0;

protected:
    ~LogFormObserver() = default;
};

// The program's log window, "Korvane Log": a log view frame over a Clear button and a Verbose check box. It
// owns the program's one Logger, whose first sink writes into the frame; the main window adds the log file.
// Closing the window only hides it. Its placement is kept under the name "Log".
//
// The logger and its sinks live as long as this window: every object that writes to GetLogger() (the main
// window's controller and what it owns) must be destroyed first. GUI thread only.
class TLogForm : public QWidget {
public:
    // A top-level window over the owner, hidden until shown, placed beside the main window. An empty
    // settings file means the program's default one.
    TLogForm(QWidget* owner, LogFormObserver* observer, const std::string& settingsFile = {});
    ~TLogForm() override;
    TLogForm(const TLogForm&) = delete;
    TLogForm& operator=(const TLogForm&) = delete;

    Logger* GetLogger() const { return logger.get(); }
    // The check box and the logger's debug switch; the observer is not told.
    void SetVerbose(bool verbose);
    // The log view's fixed-pitch font.
    void Initialise();
    // Shows the window without taking the focus from the window that has it (the main window, when the log
    // window is restored at start).
    void ShowWithoutFocus();
    TLogViewFrame* GetLogView() const { return logView; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();

    LogFormObserver* const observer;
    std::unique_ptr<WinParmsMediator> placement;
    TLogViewFrame* logView = nullptr;
    QPushButton* clearLogButton = nullptr;
    QCheckBox* verboseLogging = nullptr;
    // Declared last so that it goes first: its sink writes into the frame.
    std::unique_ptr<Logger> logger;
};

} // namespace Gui
