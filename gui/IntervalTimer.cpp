#include "gui/IntervalTimer.h"

#include <algorithm>
#include <limits>

namespace Gui {

IntervalTimer::IntervalTimer(QObject* parent, int intervalMs, bool enabledNow)
    : QObject(parent), interval(std::max(0, intervalMs)), enabled(enabledNow) {
    connect(&timer, &QTimer::timeout, this, &IntervalTimer::timeout);
    Update();
}

void IntervalTimer::SetInterval(int intervalMs) {
    interval = std::max(0, intervalMs);
    Update();
}

void IntervalTimer::SetEnabled(bool enabledNow) {
    enabled = enabledNow;
    Update();
}

int IntervalTimer::SecondsToInterval(long long seconds) {
    constexpr long long most = std::numeric_limits<int>::max() / 1000;
    return static_cast<int>(std::clamp(seconds, 0LL, most) * 1000);
}

void IntervalTimer::Update() {
    if (enabled && interval > 0)
        timer.start(interval);
    else
        timer.stop();
}

} // namespace Gui
