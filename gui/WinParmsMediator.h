#pragma once

#include "app/AppDefinitions.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <string>

namespace Gui {

// Remembers where a window was, in section "Window" of the settings file under the window's name: the
// keys name + "_Top", "_Left", "_Height", "_Width", "_State" (0), "_Visible" (true) and, when the splitter is
// on, "_SplitterPos". The placement is read and applied when the window is shown, and written when it is
// hidden or closed and when the mediator goes; never while the window is maximised, minimised or lies on no
// screen, so the last normal placement is the one kept. Resizing writes nothing. A saved position is kept
// within the screens, and one that would lie on no screen leaves the window where it was. Under Wayland
// the compositor ignores positions, so only sizes come back. GUI thread only; not owned by the window.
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

    QPointer<QWidget> form;
    const std::string name;
    const std::string settingsFile;
    bool splitterOn = false;
    int splitterDefault = 0;
    int splitterPosition = 0;
};

} // namespace Gui
