#pragma once

#include "gui/MainFormDialogs.h"

#include <memory>

class QWidget;

namespace Gui {

// The dialogs the program shows over its main window: the project dialog, the options dialog, the update
// check and the About box.
std::unique_ptr<MainFormDialogs> MakeProgramDialogs(QWidget* mainForm);

} // namespace Gui
