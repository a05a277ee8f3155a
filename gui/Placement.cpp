#include "gui/Placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace Gui {

namespace PlacementRules {

namespace {

// How much of a window must stay reachable at the desktop's right and the work area's bottom.
constexpr int Margin = 20;
// Below this a saved height or width is taken as nothing saved.
constexpr int SmallestSide = 10;

} // namespace

QPoint InWorkArea(const QRect& workArea, int dx, int dy) {
    return workArea.topLeft() + QPoint(dx, dy);
}

QPoint RelativeTo(const QRect& reference, int dx, int dy) {
    if (dx == 0 && dy == 0)
        return reference.topLeft() + QPoint(20, 60);
    return reference.topLeft() + QPoint(dx, dy);
}

QPoint Beside(const QRect& reference, const QSize& window, const QRect& desktop, int dx, int dy) {
    int left = reference.x() + reference.width() + dx;
    const int excess = left + window.width() - (desktop.x() + desktop.width());
    if (excess > 0)
        left = std::max(desktop.x(), left - excess);
    return {left, reference.y() + dy};
}

std::optional<QRect> Restore(const App::FormPlacement& placement, const QRect& workArea,
                             const QRect& desktop) {
    if (placement.Height < SmallestSide || placement.Width < SmallestSide)
        return std::nullopt;
    const int top = std::clamp(placement.Top, workArea.y(),
                               std::max(workArea.y(), workArea.y() + workArea.height() - Margin));
    const int left = std::clamp(placement.Left, desktop.x(),
                                std::max(desktop.x(), desktop.x() + desktop.width() - Margin));
    return QRect(left, top, std::min(placement.Width, workArea.width()),
                 std::min(placement.Height, workArea.height()));
}

bool IsOnScreens(const QRect& window, const std::vector<QRect>& screens) {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QRect& screen) { return screen.intersects(window); });
}

App::FormPlacement FromRect(const QRect& window) {
    App::FormPlacement placement;
    placement.Top = window.y();
    placement.Left = window.x();
    placement.Height = window.height();
    placement.Width = window.width();
    return placement;
}

std::optional<App::FormPlacement> Keep(const QRect& window, bool normalState,
                                       const std::vector<QRect>& screens) {
    if (!normalState || !IsOnScreens(window, screens))
        return std::nullopt;
    return FromRect(window);
}

} // namespace PlacementRules

namespace {

QPointer<QWidget> mainForm;

} // namespace

QRect WindowRect(const QWidget& window) {
    return {window.pos(), window.size()};
}

void SetMainForm(QWidget* form) {
    mainForm = form;
}

QWidget* GetMainForm() {
    return mainForm.data();
}

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QRect DesktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

std::vector<QRect> ScreenAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->geometry());
    return areas;
}

void PlaceInWorkArea(QWidget* window, int dx, int dy) {
    if (window)
        window->move(PlacementRules::InWorkArea(WorkArea(), dx, dy));
}

void PlaceRelativeTo(QWidget* window, const QWidget* reference, int dx, int dy) {
    if (window && reference)
        window->move(PlacementRules::RelativeTo(WindowRect(*reference), dx, dy));
}

void PlaceOverMainForm(QWidget* window, int dx, int dy) {
    PlaceRelativeTo(window, GetMainForm(), dx, dy);
}

namespace {

// The size the window will take on the screen with its frame. A window that has not been shown has no frame
// yet; it will get the one the reference has, and without it, it would end past the desktop's edge.
QSize FramedSize(const QWidget& window, const QWidget& reference) {
    if (window.isVisible())
        return window.frameSize();
    return window.size() + (reference.frameSize() - reference.size());
}

} // namespace

void PlaceBeside(QWidget* window, const QWidget* reference, int dx, int dy) {
    if (window && reference)
        window->move(PlacementRules::Beside(reference->frameGeometry(), FramedSize(*window, *reference),
                                            DesktopArea(), dx, dy));
}

void PlaceBesideMainForm(QWidget* window, int dx, int dy) {
    PlaceBeside(window, GetMainForm(), dx, dy);
}

App::FormPlacement GetPlacement(const QWidget& window) {
    return PlacementRules::FromRect(WindowRect(window));
}

void ApplyPlacement(QWidget& window, const QRect& rect) {
    if (!PlacementRules::IsOnScreens(rect, ScreenAreas()))
        return;
    window.move(rect.topLeft());
    window.resize(rect.size());
}

} // namespace Gui
