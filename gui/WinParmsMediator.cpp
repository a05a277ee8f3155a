#include "gui/WinParmsMediator.h"

#include "app/IniSettings.h"
#include "gui/Placement.h"

#include <QEvent>

#include <utility>

namespace Gui {

namespace {

constexpr std::string_view Section = "Window";

} // namespace

WinParmsMediator::WinParmsMediator(QWidget* window, std::string windowName, std::string file)
    : form(window), name(std::move(windowName)), settingsFile(std::move(file)) {
    if (!form)
        return;
    form->installEventFilter(this);
    if (!form->testAttribute(Qt::WA_WState_Created))
        Load();
}

WinParmsMediator::~WinParmsMediator() {
    Save();
    if (form)
        form->removeEventFilter(this);
}

void WinParmsMediator::EnableSplitter(int defaultPosition) {
    splitterOn = true;
    splitterDefault = defaultPosition;
}

void WinParmsMediator::Load() {
    App::FormPlacement placement;
    {
        const App::IniSettings ini(settingsFile);
        placement = ini.ReadWindowPlacement(Section, name, App::FormPlacement());
        if (splitterOn)
            splitterPosition = ini.ReadInteger(Section, SplitterKey(), splitterDefault);
    }
    Apply(placement);
}

void WinParmsMediator::Save() {
    if (!form)
        return;
    const auto kept = PlacementRules::Keep(
        QRect(form->pos(), form->size()),
        !(form->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)),
        ScreenAreas());
    if (!kept)
        return;
    App::IniSettings ini(settingsFile);
    ini.WriteWindowPlacement(Section, name, *kept);
    if (splitterOn)
        ini.WriteInteger(Section, SplitterKey(), splitterPosition);
}

// Nothing saved: the window's own placement, made whole on its screen.
void WinParmsMediator::Apply(const App::FormPlacement& placement) {
    if (!form)
        return;
    const QMargins frame = FrameMargins(*form);
    std::optional<QRect> rect = PlacementRules::Restore(placement, frame, AvailableAreas());
    if (!rect && placement.Height == 0 && placement.Width == 0) {
        if (const auto area = PlacementRules::ScreenOf(WindowRect(*form), frame, AvailableAreas()))
            rect = PlacementRules::FitInto(WindowRect(*form), frame, *area);
    }
    if (!rect)
        return;
    // Until the window manager has framed the window, Qt may still place its inner corner there.
    if (!HasOwnFrame(*form))
        wantedCorner = rect->topLeft();
    ApplyPlacement(*form, *rect);
}

bool WinParmsMediator::IsOnMonitor() const {
    return form && PlacementRules::IsOnScreens(WindowRect(*form), ScreenAreas());
}

App::FormPlacement WinParmsMediator::GetPlacement() const {
    return form ? Gui::GetPlacement(*form) : App::FormPlacement();
}

bool WinParmsMediator::HasSavedPlacement() const {
    const App::IniSettings ini(settingsFile);
    return ini.HasWindowPlacement(Section, name);
}

void WinParmsMediator::InitDefault() {
    if (HasSavedPlacement())
        return;
    PlaceBesideMainForm(form, 0, 0);
    Save();
}

// Once the window manager has framed the shown window: the frame's corner is put where it was meant to be,
// and the whole frame on the screen.
void WinParmsMediator::FitWhenFramed() {
    if (!form)
        return;
    KeepOnScreen(*form, std::exchange(wantedCorner, std::nullopt));
}

bool WinParmsMediator::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show and hide events come from minimising and restoring, which move nothing.
    if (watched == form && !event->spontaneous()) {
        if (event->type() == QEvent::Show) {
            Load();
            WhenShownFramed(*form, [mediator = QPointer<WinParmsMediator>(this)] {
                if (mediator)
                    mediator->FitWhenFramed();
            });
        } else if (event->type() == QEvent::Hide) {
            Save();
        }
    }
    if (watched == form && event->type() == QEvent::Close)
        Save();
    return false;
}

} // namespace Gui
