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
    SetActive(false);
}

AutoProcessingStatusBarMediator::~AutoProcessingStatusBarMediator() {
    delete messageTimer.data();
}

void AutoProcessingStatusBarMediator::SetActive(bool active) {
    status.SetVisible(active);
    status.ClearText(1);
    blocker.clear();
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

void AutoProcessingStatusBarMediator::ShowMessage(const std::string& text, bool autoClear) {
    messageTimer->SetEnabled(autoClear);
    status.SetText(1, text);
}

} // namespace Gui
