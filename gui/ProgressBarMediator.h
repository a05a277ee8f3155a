#pragma once

#include "gui/TaskbarProgress.h"

#include <QPointer>

#include <memory>

class QProgressBar;

namespace Gui {

class IntervalTimer;

// Drives a progress bar and the taskbar button's progress together. After Finish the bar shows 100 % for
// 2.5 s and then drops to 0 (and hides, with hide-when-idle); progress set meanwhile belongs to the next
// step and cancels that drop. GUI thread only; the bar is not owned.
class ProgressBarMediator {
public:
    // The taskbar progress defaults to none, as Linux has no standard for it.
    ProgressBarMediator(QProgressBar* bar, bool hideWhenIdle,
                        std::unique_ptr<TaskbarProgress> taskbar = std::make_unique<NoTaskbarProgress>());
    ~ProgressBarMediator();
    ProgressBarMediator(const ProgressBarMediator&) = delete;
    ProgressBarMediator& operator=(const ProgressBarMediator&) = delete;

    // Progress from 0, the bar shown.
    void Start();
    // value x 100 / maximum as a whole percent within 0 to 100; false when the bar already shows it.
    bool SetProgress(int value);
    void Finish();
    // The bar full, and left so until progress is set again: the whole work is done, not a step of it.
    void Complete();
    void SetVisible(bool visible);

private:
    void Reset();

    QPointer<QProgressBar> bar;
    const bool hideWhenIdle;
    const std::unique_ptr<TaskbarProgress> taskbar;
    QPointer<IntervalTimer> resetTimer;
    const int maximum = 100;
};

} // namespace Gui
