#pragma once

#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn in code: the program ships no image files.
namespace Gui {

// The application's window icon when one is set, else the program's own: a rounded square with a "K".
QIcon ApplicationIcon();
// The maker's logo for the update dialog: the icon and the maker's name, at most the given size.
QPixmap MakerLogo(int width, int height);

} // namespace Gui
