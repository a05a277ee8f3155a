#pragma once

class QMenuBar;

namespace Gui {

// F10 opens the menu bar's first menu, as on the Linux desktops; from there the arrow keys and the
// underlined letters reach every item. Alt and a title's underlined letter are Qt's own. GUI thread only.
void AddMenuBarKey(QMenuBar* bar);

} // namespace Gui
