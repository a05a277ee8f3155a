#include "gui/Placement.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <QEvent>

#include <algorithm>
#include <utility>

namespace Gui {

namespace PlacementRules {

namespace {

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

QRect FitInto(const QRect& window, const QMargins& frame, const QRect& area) {
    const int extraWidth = frame.left() + frame.right();
    const int extraHeight = frame.top() + frame.bottom();
    const QSize size(std::max(1, std::min(window.width(), area.width() - extraWidth)),
                     std::max(1, std::min(window.height(), area.height() - extraHeight)));
    const int left = std::clamp(window.x(), area.x(),
                                std::max(area.x(), area.x() + area.width() - size.width() - extraWidth));
    const int top = std::clamp(window.y(), area.y(),
                               std::max(area.y(), area.y() + area.height() - size.height() - extraHeight));
    return {QPoint(left, top), size};
}

std::optional<QRect> ScreenOf(const QRect& window, const QMargins& frame, const std::vector<QRect>& areas) {
    const QRect framed(window.topLeft(), window.size().grownBy(frame));
    std::optional<QRect> best;
    long long bestShare = 0;
    for (const QRect& area : areas) {
        const QRect shared = area.intersected(framed);
        const long long share = shared.isEmpty() ? 0 : 1LL * shared.width() * shared.height();
        if (share > bestShare) {
            best = area;
            bestShare = share;
        }
    }
    return best;
}

std::optional<QRect> Restore(const App::FormPlacement& placement, const QMargins& frame,
                             const std::vector<QRect>& areas) {
    if (placement.Height < SmallestSide || placement.Width < SmallestSide)
        return std::nullopt;
    const QRect saved(placement.Left, placement.Top, placement.Width, placement.Height);
    const std::optional<QRect> area = ScreenOf(saved, frame, areas);
    if (!area)
        return std::nullopt;
    return FitInto(saved, frame, *area);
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

std::vector<QRect> AvailableAreas() {
    std::vector<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.push_back(screen->availableGeometry());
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

bool HasOwnFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && !handle->frameMargins().isNull();
}

QMargins FrameMargins(const QWidget& window) {
    if (const QWindow* handle = window.windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    const QWidget* main = GetMainForm();
    if (main && main != &window && main->windowHandle())
        return main->windowHandle()->frameMargins();
    return {};
}

// A window not shown yet will get a frame like the reference's.
void PlaceBeside(QWidget* window, const QWidget* reference, int dx, int dy) {
    if (!window || !reference)
        return;
    const QMargins frame = HasOwnFrame(*window) ? FrameMargins(*window) : FrameMargins(*reference);
    window->move(PlacementRules::Beside(reference->frameGeometry(), window->size().grownBy(frame),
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
    if (window.pos() != rect.topLeft())
        window.move(rect.topLeft());
    if (window.size() != rect.size())
        window.resize(rect.size());
}

namespace {

// Deletes itself after its one run, or with the window.
class ExposureWatch : public QObject {
public:
    ExposureWatch(QWidget& window, QWindow& handle, std::function<void()> act)
        : QObject(&window), handle(&handle), act(std::move(act)) {
        handle.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == handle && event->type() == QEvent::Expose && handle->isExposed() && act) {
            handle->removeEventFilter(this);
            std::exchange(act, nullptr)();
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWindow> handle;
    std::function<void()> act;
};

} // namespace

void WhenShownFramed(QWidget& window, std::function<void()> act) {
    if (QWindow* handle = window.windowHandle())
        new ExposureWatch(window, *handle, std::move(act));
}

namespace {

// Where the frame is, read from the inner rectangle: pos() may still give the corner asked for before the
// window manager framed the window, when the inner corner went there instead.
QRect FramedRect(const QWidget& window) {
    if (!HasOwnFrame(window))
        return WindowRect(window);
    const QMargins frame = FrameMargins(window);
    return {window.geometry().topLeft() - QPoint(frame.left(), frame.top()), window.size()};
}

} // namespace

void KeepOnScreen(QWidget& window, std::optional<QPoint> corner) {
    const QMargins frame = FrameMargins(window);
    const QRect framed = FramedRect(window);
    QRect wanted = corner ? QRect(*corner, framed.size()) : framed;
    if (const auto area = PlacementRules::ScreenOf(wanted, frame, AvailableAreas()))
        wanted = PlacementRules::FitInto(wanted, frame, *area);
    else if (!corner)
        return;
    if (wanted == framed)
        return;
    if (!HasOwnFrame(window)) {
        ApplyPlacement(window, wanted);
        return;
    }
    // QWidget::move() converts through the frame Qt last knew, which may be none yet: it would then take the
    // frame for where it should be and send nothing. The inner rectangle goes through as it is.
    window.setGeometry(QRect(wanted.topLeft() + QPoint(frame.left(), frame.top()), wanted.size()));
}

} // namespace Gui
