#pragma once

#include "app/AppDefinitions.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

namespace Gui {

// Remembers where a window was, in section "Window" of the settings file under the window's name: the
// keys name + "_Top", "_Left", "_Height", "_Width", "_State" (0), "_Visible" (true) and, when the splitter is
// on, "_SplitterPos". Top and Left are the corner of the window's frame, Height and Width its inner size. The
// placement is read and applied when the mediator is made (before the window first shows, when the window
// manager still takes the corner as the frame's) and whenever the window is shown, and written when it is
// hidden or closed and when the mediator goes; never while the window is maximised, minimised or lies on no
// screen, so the last normal placement is the one kept. Resizing writes nothing. A window opens whole on the
// screen that holds most of it, frame included, moved and shrunk as needed (checked again once the window
// manager has framed it); a placement that would lie on no screen leaves the window where it was. Under
// Wayland the compositor ignores positions, so only sizes come back. GUI thread only; not owned by the
// window.
class WinParmsMediator : public QObject {
public:
    // An empty settings file means the program's default one.
    WinParmsMediator(QWidget* form, std::string name, std::string settingsFile = {});
    ~WinParmsMediator() override;
    WinParmsMediator(const WinParmsMediator&) = delete;
    WinParmsMediator& operator=(const WinParmsMediator&) = delete;

    void EnableSplitter(int defaultPosition);
    void SetSplitterPos(int position) { splitterPosition = position; }
    int GetSplitterPos() const { return splitterPosition; }

    void Load();
    void Save();
    void Apply(const App::FormPlacement& placement);
    bool IsOnMonitor() const;
    App::FormPlacement GetPlacement() const;
    bool HasSavedPlacement() const;
    // With nothing saved yet: puts the window beside the main window and saves that.
    void InitDefault();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string SplitterKey() const { return name + "_SplitterPos"; }
    void FitWhenFramed();

    QPointer<QWidget> form;
    const std::string name;
    const std::string settingsFile;
    // The frame corner a window got before it had a frame of its own, which Qt then takes as its inner
    // corner.
    std::optional<QPoint> wantedCorner;
    bool splitterOn = false;
    int splitterDefault = 0;
    int splitterPosition = 0;
};

} // namespace Gui
