#include "gui/AutoProcessingStatusBarMediator.h"

#include "gui/IntervalTimer.h"

#include <QStatusBar>

namespace Gui {

namespace {

constexpr int MessageTimeMs = 3000;

} // namespace

AutoProcessingStatusBarMediator::AutoProcessingStatusBarMediator(QStatusBar* bar)
    : status(bar, 2), messageTimer(new IntervalTimer(bar, MessageTimeMs, false)) {
    messageTimer->setObjectName("MessageTimer");
    QObject::connect(messageTimer, &IntervalTimer::timeout, [this] {
        messageTimer->SetEnabled(false);
        status.ClearText(1);
    });
    status.SetWidth(0, 200);
    status.SetText(0, "AUTO PROCESSING ACTIVE");
    SetActive(false);
}

AutoProcessingStatusBarMediator::~AutoProcessingStatusBarMediator() {
    delete messageTimer.data();
}

void AutoProcessingStatusBarMediator::SetActive(bool active) {
    status.SetVisible(active);
    status.ClearText(1);
}

void AutoProcessingStatusBarMediator::ShowMessage(const std::string& text, bool autoClear) {
    messageTimer->SetEnabled(autoClear);
    status.SetText(1, text);
}

} // namespace Gui
