#pragma once

#include "gui/FileDialogs.h"
#include "gui/MessageBoxes.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

// What the widget tests share: message boxes and file pickers answered without a person, a way to act on
// a real modal dialog while the code under test waits in it, and screenshots on request.
namespace GuiTest {

// Takes the place of the message boxes for its lifetime: records every box and answers from a queue
// (IDOK once the queue is empty).
class ScriptedMessageBoxes : public Gui::MessageBoxPresenter {
public:
    struct Box {
        std::string text;
        Gui::MessageKind kind;
        int buttons;
    };

    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes() override;
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void Answer(int answer) { answers.push_back(answer); }
    int Show(const std::string& text, Gui::MessageKind kind, int buttons) override;

    std::vector<Box> shown;
    // Runs inside each box, as code running while a modal box is up would.
    std::function<void()> whileShown;

private:
    Gui::MessageBoxPresenter* previous;
    std::deque<int> answers;
};

// Takes the place of the file pickers for its lifetime: records every setup and answers from a queue
// (cancelled once the queue is empty).
class ScriptedFilePicker : public Gui::FilePicker {
public:
    ScriptedFilePicker();
    ~ScriptedFilePicker() override;
    ScriptedFilePicker(const ScriptedFilePicker&) = delete;
    ScriptedFilePicker& operator=(const ScriptedFilePicker&) = delete;

    void Answer(std::vector<std::string> paths) { answers.push_back({std::move(paths), 0}); }
    // Also ends on the given filter (counted from 1); Answer leaves the filter the setup selected.
    void AnswerWithFilter(std::vector<std::string> paths, int filterIndex) {
        answers.push_back({std::move(paths), filterIndex});
    }
    std::vector<std::string> Pick(const Gui::FileDialogSetup& setup) override;
    Gui::PickedFiles PickWithFilter(const Gui::FileDialogSetup& setup) override;

    std::vector<Gui::FileDialogSetup> setups;

private:
    Gui::FilePicker* previous;
    std::deque<Gui::PickedFiles> answers;
};

// Catches what the desktop would be asked to open (files, web and mail links) for its lifetime, so no
// program is started.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    OpenedUrls();
    ~OpenedUrls() override;
    std::vector<QUrl> urls;

public slots:
    void Open(const QUrl& url) { urls.push_back(url); }
};

// A shell script in place of the desktop's document opener for its lifetime: it records each path it is
// given, writes `said` to its error output and ends with `exitCode`, as xdg-open does when no program can
// show a file.
class ScriptedDocumentOpener {
public:
    explicit ScriptedDocumentOpener(int exitCode = 0, const std::string& said = {});
    ~ScriptedDocumentOpener();
    ScriptedDocumentOpener(const ScriptedDocumentOpener&) = delete;
    ScriptedDocumentOpener& operator=(const ScriptedDocumentOpener&) = delete;

    // The paths the script was run with so far, in order.
    std::vector<std::string> Opened() const;

private:
    std::string folder;
    std::string previous;
};

// Runs `act` on the modal dialog as soon as one is up. `act` must end the dialog; one left open is
// rejected after a few seconds so that a failing test cannot hang.
void WhenModal(std::function<void(QWidget*)> act);

// A menu item's caption as shown, without the marks of its underlined letter ("Save &As" is "Save As", "&&"
// is "&"); "-" for a separator.
std::string MenuCaption(const QAction* item);
// The letter Alt reaches the item by (upper case), or 0 when it has none.
QChar MnemonicOf(const QAction* item);
// Every item of the menu but a separator has an underlined letter of its own within the menu.
void ExpectMnemonics(const QMenu& menu);

// The named child of the given type, or null.
template <typename T> T* Child(const QWidget* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// With KORVANE_SCREENSHOT_DIR set, saves the widget as <dir>/<name>.png (the window as drawn).
void Screenshot(QWidget* widget, const std::string& name);
// The same for the whole screen, to show where windows are.
void ScreenScreenshot(const std::string& name);

} // namespace GuiTest
