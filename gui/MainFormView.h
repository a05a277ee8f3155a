#pragma once

#include <string>

namespace Gui {

// What the main window's controller tells the window. Every call comes on the GUI thread; the controller
// never owns its view.
class MainFormView {
public:
    // A project became the current one: its auto-process values and name are to be shown.
    virtual void OnProjectLoaded() = 0;
    // A run or a tool started / ended.
    virtual void OnProcessingStarted() = 0;
    virtual void OnProcessingFinished() = 0;
    // Rows of the current project changed: the counts and lists are to be read again.
    virtual void OnFilesChanged() = 0;
    virtual void OnProgress(const std::string& text, int percent) = 0;
    // A step ended: the progress display is cleared.
    virtual void OnProgressComplete() = 0;
    // Why the last run stopped before its queue was done, shown until the next run starts (an empty reason).
    // With tellUser the user started the run and is told in a box as well.
    virtual void OnRunStatus(const std::string& reason, bool tellUser) = 0;

protected:
    ~MainFormView() = default;
};

} // namespace Gui
