#include "gui/WinParmsMediator.h"

#include "app/IniSettings.h"
#include "gui/Placement.h"

#include <QEvent>

namespace Gui {

namespace {

constexpr std::string_view Section = "Window";

} // namespace

WinParmsMediator::WinParmsMediator(QWidget* window, std::string windowName, std::string file)
    : form(window), name(std::move(windowName)), settingsFile(std::move(file)) {
    if (form)
        form->installEventFilter(this);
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

void WinParmsMediator::Apply(const App::FormPlacement& placement) {
    if (!form)
        return;
    if (const auto rect = PlacementRules::Restore(placement, WorkArea(), DesktopArea()))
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

bool WinParmsMediator::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous show and hide events come from minimising and restoring, which move nothing.
    if (watched == form && !event->spontaneous()) {
        if (event->type() == QEvent::Show)
            Load();
        else if (event->type() == QEvent::Hide)
            Save();
    }
    if (watched == form && event->type() == QEvent::Close)
        Save();
    return false;
}

} // namespace Gui
