#include "gui/WebUpdateManager.h"

#include "gui/MessageBoxes.h"
#include "gui/Placement.h"
#include "gui/WebUpdateForm.h"
#include "utils/ControlChars.h"

#include <cmath>

namespace App {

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

WebUpdateManager::WebUpdateManager(std::string product, WebUpdateSite site)
    : productName(std::move(product)),
      form(new Gui::TWebUpdateForm(Gui::GetMainForm(), productName, std::move(site))) {}

// The dialog waits for a download to end before it closes, so none runs when it is deleted here.
WebUpdateManager::~WebUpdateManager() {
    delete form.data();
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
}

void WebUpdateManager::Check(bool interactive) {
    if (!form)
        return;
    if (form->CheckForNewVersion()) {
        if (Gui::InformationBox("There is a new version available, would you like to see what's new?",
                                Gui::MB_YESNO) == Gui::IDYES)
            form->exec();
    } else if (interactive && !form->CheckError().empty()) {
        // The reason may carry what a server sent.
        Gui::WarningBox("Unable to check for updates: " +
                        Utils::EscapeControlChars(form->CheckError(), Utils::Strictness::Strict));
    } else if (interactive) {
        Gui::InformationBox("There are no updates available at the moment.");
    }
}

} // namespace App
