#pragma once

#include "app/AppDefinitions.h"

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

// Where windows go. The rules are pure functions over rectangles, so they are tested without a window; the
// Place functions apply them to a window and the screens it is on. Positions are a window frame's top left
// corner, as QWidget::move takes it. Under Wayland the compositor decides where windows go and ignores
// the positions set here. GUI thread only.
namespace Gui {

namespace PlacementRules {

// Work area corner plus the offsets.
QPoint InWorkArea(const QRect& workArea, int dx, int dy);
// The reference's corner plus the offsets; offsets (0, 0) mean 20 right and 60 down.
QPoint RelativeTo(const QRect& reference, int dx, int dy);
// To the right of the reference (plus the offsets), moved left as far as needed to end inside the
// desktop, but never left of the desktop's left edge.
QPoint Beside(const QRect& reference, const QSize& window, const QRect& desktop, int dx, int dy);

// A window's rectangle is its frame's corner and its inner size, as move() and resize() take them; `frame` is
// what the window manager's frame adds on each side. The window, frame included, made to lie whole inside
// `area`: its size cut to what the area holds, then its corner moved in.
QRect FitInto(const QRect& window, const QMargins& frame, const QRect& area);
// The available area of the screen that holds most of the framed window; none when it lies on no screen.
std::optional<QRect> ScreenOf(const QRect& window, const QMargins& frame, const std::vector<QRect>& areas);
// The window rectangle for a saved placement, whole on the screen that holds most of it. Nothing (the
// window stays as it is) when the saved height or width is 9 or less, as it is when nothing was saved, or
// when the placement lies on no screen.
std::optional<QRect> Restore(const App::FormPlacement& placement, const QMargins& frame,
                             const std::vector<QRect>& areas);
// The rectangle's corner and size as a placement, State 0 and Visible true.
App::FormPlacement FromRect(const QRect& window);
// Whether the rectangle overlaps any of the screens.
bool IsOnScreens(const QRect& window, const std::vector<QRect>& screens);
// The placement worth keeping for a window: none while it is maximised, minimised or full-screen, or
// when it lies on no screen.
std::optional<App::FormPlacement> Keep(const QRect& window, bool normalState,
                                       const std::vector<QRect>& screens);

} // namespace PlacementRules

// The window the Place...MainForm functions place against; the main window sets itself. Not owned.
void SetMainForm(QWidget* form);
QWidget* GetMainForm();

// The available area of the primary screen, the rectangle spanning every screen, each screen, and each
// screen's available area.
QRect WorkArea();
QRect DesktopArea();
std::vector<QRect> ScreenAreas();
std::vector<QRect> AvailableAreas();

// Each does nothing without the window or its reference.
void PlaceInWorkArea(QWidget* window, int dx, int dy);
void PlaceRelativeTo(QWidget* window, const QWidget* reference, int dx, int dy);
void PlaceOverMainForm(QWidget* window, int dx, int dy);
void PlaceBeside(QWidget* window, const QWidget* reference, int dx, int dy);
void PlaceBesideMainForm(QWidget* window, int dx, int dy);

// The window's rectangle as the rules take it: frame corner and inner size, as move() and resize() use.
QRect WindowRect(const QWidget& window);
// What the window manager's frame adds to the window: its own frame once it has one, else the main
// window's (a window not yet shown will get the same), else none.
QMargins FrameMargins(const QWidget& window);
// Whether the window has a frame of its own yet: it has been shown by the window manager.
bool HasOwnFrame(const QWidget& window);
// FromRect of the window's rectangle; what WinParmsMediator stores.
App::FormPlacement GetPlacement(const QWidget& window);
// Sets the window to the rectangle, unless it would then lie on no screen.
void ApplyPlacement(QWidget& window, const QRect& rect);
// Moves and shrinks the window, frame included, as far as needed to lie whole on the screen it is on; with a
// `corner`, its frame goes there first.
void KeepOnScreen(QWidget& window, std::optional<QPoint> corner = std::nullopt);
// Runs `act` once, when the window is next exposed on the screen: by then a window manager has framed it, and
// a position set now is taken for the frame's corner (one set before may have been taken for the inner
// corner). Call it while the window is being shown; nothing runs for a window that is never exposed or that
// goes first.
void WhenShownFramed(QWidget& window, std::function<void()> act);

} // namespace Gui
