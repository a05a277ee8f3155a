#pragma once

namespace Gui {

// The progress shown on the program's taskbar button. Linux desktops share no standard for it, so the
// program uses NoTaskbarProgress; the progress bar's code still drives it, so a desktop that has a standard
// only needs an implementation of its own.
class TaskbarProgress {
public:
    enum class State { None, Normal };

    virtual ~TaskbarProgress() = default;
    virtual void SetMaximum(int maximum) = 0;
    virtual void SetValue(int value) = 0;
    virtual void SetState(State state) = 0;
};

class NoTaskbarProgress : public TaskbarProgress {
public:
    void SetMaximum(int) override {}
    void SetValue(int) override {}
    void SetState(State) override {}
};

} // namespace Gui
