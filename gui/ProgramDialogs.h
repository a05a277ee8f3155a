#pragma once

#include "gui/MainFormDialogs.h"
#include "transfer/UpdateCheck.h"

#include <memory>

class QWidget;

namespace Gui {

// The dialogs the program shows over its main window: the project dialog, the options dialog, the update
// check and the About box. The update checks ask the site given (tests give their own); one still running
// when the dialogs go is cancelled and waited for.
std::unique_ptr<MainFormDialogs>
MakeProgramDialogs(QWidget* mainForm, App::WebUpdateSite updateSite = App::DefaultWebUpdateSite());

} // namespace Gui
