#include "gui/ProgressBarMediator.h"

#include "gui/IntervalTimer.h"

#include <QProgressBar>

#include <algorithm>

namespace Gui {

namespace {

constexpr int ResetDelayMs = 2500;

} // namespace

ProgressBarMediator::ProgressBarMediator(QProgressBar* progressBar, bool hide,
                                         std::unique_ptr<TaskbarProgress> taskbarProgress)
    : bar(progressBar), hideWhenIdle(hide), taskbar(std::move(taskbarProgress)),
      resetTimer(new IntervalTimer(progressBar, ResetDelayMs, false)) {
    resetTimer->setObjectName("ProgressResetTimer");
    QObject::connect(resetTimer, &IntervalTimer::timeout, [this] { Reset(); });
    if (bar) {
        bar->setRange(0, 100);
        bar->setValue(0);
        if (hideWhenIdle)
            bar->hide();
    }
    taskbar->SetValue(0);
    taskbar->SetMaximum(100);
    taskbar->SetState(TaskbarProgress::State::None);
}

ProgressBarMediator::~ProgressBarMediator() {
    delete resetTimer.data();
}

void ProgressBarMediator::Start() {
    resetTimer->SetEnabled(false);
    SetProgress(0);
    if (hideWhenIdle)
        SetVisible(true);
}

bool ProgressBarMediator::SetProgress(int value) {
    resetTimer->SetEnabled(false);
    // A value past either end shows as full or empty; a QProgressBar would ignore it and keep the old one.
    const int percent =
        static_cast<int>(std::clamp(static_cast<long long>(value) * 100 / maximum, 0LL, 100LL));
    if (!bar || percent == bar->value())
        return false;
    bar->setValue(percent);
    taskbar->SetValue(percent);
    return true;
}

void ProgressBarMediator::Finish() {
    Complete();
    resetTimer->SetEnabled(true);
}

void ProgressBarMediator::Complete() {
    resetTimer->SetEnabled(false);
    if (bar) {
        bar->setValue(100);
        bar->repaint();
    }
    taskbar->SetValue(100);
}

void ProgressBarMediator::SetVisible(bool visible) {
    if (bar)
        bar->setVisible(visible);
}

void ProgressBarMediator::Reset() {
    resetTimer->SetEnabled(false);
    if (bar)
        bar->setValue(0);
    taskbar->SetValue(0);
    if (hideWhenIdle)
        SetVisible(false);
}

} // namespace Gui
