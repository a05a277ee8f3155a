#include "gui/AutoProcessingStatusBarMediator.h"

#include "gui/IntervalTimer.h"

#include <QStatusBar>

namespace Gui {

namespace {

constexpr int MessageTimeMs = 3000;
constexpr char ActiveText[] = "AUTO PROCESSING ACTIVE";
constexpr char NotActiveText[] = "AUTO PROCESSING NOT ACTIVE";

} // namespace

AutoProcessingStatusBarMediator::AutoProcessingStatusBarMediator(QStatusBar* bar)
    : status(bar, 2), messageTimer(new IntervalTimer(bar, MessageTimeMs, false)) {
    messageTimer->setObjectName("MessageTimer");
    QObject::connect(messageTimer, &IntervalTimer::timeout, [this] {
        messageTimer->SetEnabled(false);
        status.ClearText(1);
    });
    status.SetWidth(0, 200);
    status.SetText(0, ActiveText);
    status.SetVisible(false);
}

AutoProcessingStatusBarMediator::~AutoProcessingStatusBarMediator() {
    delete messageTimer.data();
}

// Only a change of state empties the panels: the owner sets the state again whenever its controls change.
void AutoProcessingStatusBarMediator::SetActive(bool on) {
    status.SetVisible(on);
    if (on == active)
        return;
    active = on;
    messageTimer->SetEnabled(false);
    status.ClearText(1);
    blocker.clear();
    refusal.clear();
    status.SetText(0, ActiveText);
}

void AutoProcessingStatusBarMediator::ShowBlocker(const std::string& why) {
    if (why == blocker)
        return;
    // Changed, so an empty one clears the reason shown before.
    blocker = why;
    status.SetText(0, blocker.empty() ? ActiveText : NotActiveText);
    ShowMessage(blocker, false);
}

void AutoProcessingStatusBarMediator::ShowRefusal(const std::string& why) {
    if (why == refusal)
        return;
    refusal = why;
    ShowMessage(refusal.empty() ? blocker : refusal, false);
}

void AutoProcessingStatusBarMediator::ShowMessage(const std::string& text, bool autoClear) {
    messageTimer->SetEnabled(autoClear);
    status.SetText(1, text);
}

} // namespace Gui
