#pragma once

#include <QObject>
#include <QTimer>

namespace Gui {

// A timer with the switch and interval of a form's timer: it fires every interval while enabled, and an
// interval of 0 means it does not fire at all (a QTimer at 0 would fire on every pass of the event loop).
// Changing the interval of a running timer starts its count again. GUI thread only.
class IntervalTimer : public QObject {
    Q_OBJECT

public:
    explicit IntervalTimer(QObject* parent = nullptr, int intervalMs = 1000, bool enabled = false);

    // Negative values count as 0.
    void SetInterval(int intervalMs);
    int GetInterval() const { return interval; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return enabled; }
    // Enabled with an interval above 0.
    bool IsRunning() const { return timer.isActive(); }

    // Seconds as a timer interval in milliseconds, within what a timer holds (0 to about 24 days).
    static int SecondsToInterval(long long seconds);

signals:
    void timeout();

private:
    void Update();

    QTimer timer;
    int interval;
    bool enabled;
};

} // namespace Gui
