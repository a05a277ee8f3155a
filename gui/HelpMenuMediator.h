#pragma once

#include <QPointer>

#include <string>
#include <utility>

class QAction;
class QMenu;

namespace Gui {

// Builds the Help menu and acts on its items: the manual and release notes open from the application
// folder, the other items go to the observer. GUI thread only; the menu is not owned.
class HelpMenuMediator {
public:
    class Observer {
    public:
        virtual void OnOnlineServices() = 0;
        virtual void OnAbout() = 0;
        virtual void OnCheckForUpdates() = 0;

    protected:
        ~Observer() = default;
    };

    struct Options {
        bool onlineServices = false;
        bool manual = true;
        bool crsManual = false;
    };

    // Item tags.
    enum Tag {
        Separator = 0,
        Manual = 1,
        CrsManual = 2,
        ReleaseNotes = 4,
        OnlineServices = 5,
        CheckForUpdates = 7,
        About = 8
    };

    // Empties the menu and adds "Manual", "Release Notes", "-", "Check For Updates" and "About" (with
    // the options' other items where they are on). The observer may be null.
    HelpMenuMediator(std::string documentPrefix, QMenu* helpMenu, Observer* observer, Options options);
    // With the default options.
    HelpMenuMediator(std::string documentPrefix, QMenu* helpMenu, Observer* observer);

    // A caption of "-" adds a separator.
    QAction* AddItem(const std::string& caption, int tag);
    void OnItemClick(QAction* item);
    // Opens the file below the document folder with its program, or shows the error box
    // "Unable to find file:\n\n" + the full path when it is missing.
    void OpenDocument(const std::string& relativePath);
    // Where the documents lie: the application folder unless set.
    void SetDocumentFolder(std::string folder) { documentFolder = std::move(folder); }

private:
    QPointer<QMenu> menu;
    Observer* const observer;
    const std::string prefix;
    std::string documentFolder;
};

} // namespace Gui
