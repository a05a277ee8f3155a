#pragma once

#include "transfer/AbortSignal.h"
#include "transfer/UpdateCheck.h"
#include "utils/TDateTime.h"

#include <QPointer>

#include <atomic>
#include <string>
#include <thread>

class QDialog;

namespace Gui {
class TWebUpdateForm;
}

namespace App {

// The update-check frequencies of the settings.
enum UpdateCheckFrequency {
    CheckAlways = 0,
    CheckDaily = 1,
    CheckWeekly = 2,
    CheckMonthly = 3,
    CheckNever = 4
};

// Whether a scheduled check is due: always for 0; for 1, 2 and 3 when more than 1, 7 or 30 whole days lie
// between the last check and now; never for 4 or any other value. A last check of 0 (never) is long ago.
bool IsUpdateCheckDue(int frequency, TDateTime lastCheck, TDateTime now);

// One look for a new version, scheduled at start-up or asked for from the Help menu: it asks the user
// whether to see a new version and shows the update dialog. The look runs on a worker thread of its own,
// within the site's time-outs, so the window never waits on the network: a scheduled check runs in the
// background, and a manual one shows that it is checking, with a Cancel that ends it at once. No call waits:
// the answer reaches the GUI thread through the blocking hand-over (App::Synchronize), unless the check was
// cancelled first, and the questions and the dialog follow from the event loop. A manager destroyed meanwhile
// cancels its check and waits for its worker, which ends at once. GUI thread only.
class WebUpdateManager {
public:
    explicit WebUpdateManager(std::string productName, WebUpdateSite site = DefaultWebUpdateSite());
    // Cancels a check that still runs and waits for its worker (serving hand-overs), then deletes the dialog.
    ~WebUpdateManager();
    WebUpdateManager(const WebUpdateManager&) = delete;
    WebUpdateManager& operator=(const WebUpdateManager&) = delete;

    // When IsUpdateCheckDue: starts a silent check, sets lastCheck to now and returns true at once; a check
    // that is not due leaves lastCheck. The question comes when the check ends.
    bool ScheduledCheck(int frequency, TDateTime& lastCheck);
    // Check(true), and a small modal dialog that says "Checking for updates..." until the answer has come;
    // its Cancel (Esc, the close box) ends the check and nothing more is shown. A check already running is
    // waited for in the same way instead of starting another. Returns at once.
    void ManualCheck();
    // Starts a check and returns. When it ends: asks "There is a new version available, would you like to
    // see what's new?" when there is one, and shows the update dialog (modal) on Yes; only when interactive,
    // says that there is none, or why the site could not be asked.
    void Check(bool interactive);
    // A check runs and its answer has not come yet.
    bool IsChecking() const { return checking; }
    // The running check ends without an answer; its worker stops within a moment.
    void Cancel();

    Gui::TWebUpdateForm* GetForm() const;

private:
    void ShowChecking();
    void Run(const std::string& version);
    void TakeResult(UpdateCheckResult result);
    void Answer(bool interactive);
    void WaitForWorker();

    const std::string productName;
    const WebUpdateSite site;
    QPointer<Gui::TWebUpdateForm> form;
    // GUI thread only.
    QPointer<QDialog> checkingDialog;
    bool checking = false;
    bool interactive = false;
    int round = 0; // counts the checks, so an answer left from an earlier one is not given
    AbortSignal cancelled;
    std::atomic<bool> ended{false};
    std::thread worker;
};

} // namespace App
