#pragma once

#include "transfer/UpdateCheck.h"
#include "utils/TDateTime.h"

#include <QPointer>

#include <string>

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
// whether to see a new version and shows the update dialog. Made for one check and then deleted, on the GUI
// thread.
class WebUpdateManager {
public:
    explicit WebUpdateManager(std::string productName, WebUpdateSite site = DefaultWebUpdateSite());
    ~WebUpdateManager();
    WebUpdateManager(const WebUpdateManager&) = delete;
    WebUpdateManager& operator=(const WebUpdateManager&) = delete;

    // Checks silently when IsUpdateCheckDue, and then sets lastCheck to now; a check that is not due leaves
    // it. True when a check ran.
    bool ScheduledCheck(int frequency, TDateTime& lastCheck);
    // Check(true).
    void ManualCheck();
    // Asks "There is a new version available, would you like to see what's new?" when there is one, and shows
    // the update dialog on Yes. Only when interactive, says that there is none, or why the site could not be
    // asked.
    void Check(bool interactive);

    Gui::TWebUpdateForm* GetForm() const { return form.data(); }

private:
    const std::string productName;
    QPointer<Gui::TWebUpdateForm> form;
};

} // namespace App
