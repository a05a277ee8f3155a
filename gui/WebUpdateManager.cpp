#include "gui/WebUpdateManager.h"

#include "app/Dispatcher.h"
#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/WebUpdateForm.h"
#include "gui/WidgetHelpers.h"
#include "utils/ControlChars.h"
#include "utils/VersionInfoUtils.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

namespace App {

namespace {

constexpr int CheckingDialogWidth = 360;

// What a manual check shows while it waits for the server: that it is checking, and a Cancel (Esc and the
// close box too).
class TUpdateCheckDialog : public QDialog {
public:
    explicit TUpdateCheckDialog(QWidget* owner) : QDialog(owner) {
        setObjectName("UpdateCheckDialog");
        setWindowTitle(QString::fromStdString(Utils::GetMakerName() + " Web Update"));
        auto* text = Gui::MakeNamed<QLabel>(this, "CheckingText", QStringLiteral("Checking for updates..."));
        auto* bar = Gui::MakeNamed<QProgressBar>(this, "CheckingProgress");
        bar->setRange(0, 0); // how long the server takes is not known
        bar->setTextVisible(false);
        auto* cancel = Gui::MakeNamed<QPushButton>(this, "CancelButton", QStringLiteral("Cancel"));
        cancel->setAutoDefault(false);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(text);
        layout->addWidget(bar);
        layout->addLayout(buttons);
        setFixedSize(CheckingDialogWidth, sizeHint().height());
    }
};

} // namespace

bool IsUpdateCheckDue(int frequency, TDateTime lastCheck, TDateTime now) {
    const double days = std::floor(std::abs(now.Value() - lastCheck.Value()));
    switch (frequency) {
    case CheckAlways:
        return true;
    case CheckDaily:
        return days > 1;
    case CheckWeekly:
        return days > 7;
    case CheckMonthly:
        return days > 30;
    default:
        return false;
    }
}

WebUpdateManager::WebUpdateManager(std::string product, WebUpdateSite updateSite)
    : productName(std::move(product)), site(std::move(updateSite)),
      form(new Gui::TWebUpdateForm(Gui::GetMainForm(), productName)) {}

// The dialog cancels a download of its own and waits for its end when it is deleted.
WebUpdateManager::~WebUpdateManager() {
    delete checkingDialog.data();
    Cancel();
    WaitForWorker();
    delete form.data();
}

Gui::TWebUpdateForm* WebUpdateManager::GetForm() const {
    return form.data();
}

bool WebUpdateManager::ScheduledCheck(int frequency, TDateTime& lastCheck) {
    const TDateTime now = TDateTime::Now();
    if (!IsUpdateCheckDue(frequency, lastCheck, now))
        return false;
    Check(false);
    lastCheck = now;
    return true;
}

void WebUpdateManager::ManualCheck() {
    Check(true);
    ShowChecking();
}

// The answer closes the dialog (accepted); Cancel, Esc and the close box reject it, which ends the check.
void WebUpdateManager::ShowChecking() {
    if (checkingDialog || !form)
        return;
    auto* dialog = new TUpdateCheckDialog(Gui::GetMainForm());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    QObject::connect(dialog, &QDialog::rejected, form.data(), [this] { Cancel(); });
    checkingDialog = dialog;
    dialog->show();
}

void WebUpdateManager::Check(bool isInteractive) {
    if (checking) {
        interactive = interactive || isInteractive;
        return;
    }
    WaitForWorker(); // one cancelled a moment ago ends at once
    ++round;
    interactive = isInteractive;
    cancelled.Reset();
    ended = false;
    checking = true;
    worker = std::thread(&WebUpdateManager::Run, this, Utils::GetProductVersion());
}

void WebUpdateManager::Cancel() {
    cancelled.Raise();
    checking = false;
    ++round;
}

void WebUpdateManager::Run(const std::string& version) {
    UpdateCheckResult result;
    try {
        result = CheckForUpdate(site, productName, version, cancelled);
    } catch (const std::exception& e) {
        result.error = e.what();
    } catch (...) {
        result.error = "Unknown error";
    }
    try {
        Synchronize([&] {
            if (!cancelled)
                TakeResult(std::move(result));
        });
    } catch (...) {
        // Nothing of the answer can reach a window from here; the worker ends all the same.
    }
    ended = true;
    NotifyDispatcher();
}

// GUI thread, inside the hand-over: the questions come from the event loop, once the worker has been let go.
void WebUpdateManager::TakeResult(UpdateCheckResult result) {
    checking = false;
    if (!form)
        return;
    form->ShowCheckResult(std::move(result));
    if (checkingDialog)
        checkingDialog->accept();
    QTimer::singleShot(0, form.data(),
                       Gui::Guarded([this, checkRound = round, answerInteractive = interactive] {
                           if (checkRound == round)
                               Answer(answerInteractive);
                       }));
}

void WebUpdateManager::Answer(bool isInteractive) {
    WaitForWorker();
    if (!form)
        return;
    if (form->NewVersionAvailable()) {
        if (Gui::InformationBox("There is a new version available, would you like to see what's new?",
                                Gui::MB_YESNO) == Gui::IDYES) {
            form->setWindowModality(Qt::ApplicationModal);
            form->show();
        }
    } else if (isInteractive && !form->CheckError().empty()) {
        // The reason may carry what a server sent.
        Gui::WarningBox("Unable to check for updates: " +
                        Utils::EscapeControlChars(form->CheckError(), Utils::Strictness::Strict));
    } else if (isInteractive) {
        Gui::InformationBox("There are no updates available at the moment.");
    }
}

void WebUpdateManager::WaitForWorker() {
    if (!worker.joinable())
        return;
    WaitUntil([this] { return ended.load(); });
    worker.join();
}

} // namespace App
