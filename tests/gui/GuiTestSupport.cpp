/*
 * Implements the widget tests' shared helpers. The scripted message boxes, file picker and
 * document opener each install themselves through a setter that returns what was installed before,
 * and restore it in the destructor, so nested instances must end in reverse order. OpenedUrls
 * catches desktop URL requests by scheme. The menu helpers read the '&' marks in action text.
 * WhenModal polls on a timer for a modal dialog and runs the test's action on it once.
 */
#include "tests/gui/GuiTestSupport.h"

#include "gui/SystemUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <stdlib.h>

namespace GuiTest {

ScriptedMessageBoxes::ScriptedMessageBoxes() : previous(Gui::SetMessageBoxPresenter(this)) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    Gui::SetMessageBoxPresenter(previous);
}

// The box is recorded before whileShown runs, so that code already sees it in shown.
int ScriptedMessageBoxes::Show(const std::string& text, Gui::MessageKind kind, int buttons) {
    shown.push_back({text, kind, buttons});
    if (whileShown)
        whileShown();
    if (answers.empty())
        return Gui::IDOK;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

ScriptedFilePicker::ScriptedFilePicker() : previous(Gui::SetFilePicker(this)) {}

ScriptedFilePicker::~ScriptedFilePicker() {
    Gui::SetFilePicker(previous);
}

// Goes through PickWithFilter, so each pick is recorded once whichever entry point is called.
std::vector<std::string> ScriptedFilePicker::Pick(const Gui::FileDialogSetup& setup) {
    return PickWithFilter(setup).paths;
}

// With the queue empty the pick counts as cancelled: no paths, and the setup's filter index is
// kept.
Gui::PickedFiles ScriptedFilePicker::PickWithFilter(const Gui::FileDialogSetup& setup) {
    setups.push_back(setup);
    if (answers.empty())
        return {{}, setup.filterIndex};
    Gui::PickedFiles answer = std::move(answers.front());
    answers.pop_front();
    // A filter index of 0 in a queued answer means "keep the setup's". For example, an Answer call
    // queues 0, and a setup with filterIndex 2 gets 2 back.
    if (answer.filterIndex == 0)
        answer.filterIndex = setup.filterIndex;
    return answer;
}

namespace {

constexpr const char* CaughtSchemes[] = {"file", "https", "http", "mailto"};

} // namespace

// Each caught scheme is routed to the Open slot, so QDesktopServices::openUrl records the URL
// instead of starting a program.
OpenedUrls::OpenedUrls() {
    for (const char* scheme : CaughtSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "Open");
}

OpenedUrls::~OpenedUrls() {
    for (const char* scheme : CaughtSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

ScriptedDocumentOpener::ScriptedDocumentOpener(int exitCode, const std::string& said) {
    // mkdtemp replaces the X's in place, so the template must be a writable array. If it fails,
    // the script goes in /tmp.
    char name[] = "/tmp/korvane-opener-XXXXXX";
    folder = ::mkdtemp(name) ? name : "/tmp";
    const std::string script = folder + "/opener";
    // The script appends its first argument as one line to "opened", prints said to standard
    // error, and exits with exitCode.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << folder << "/opened'\n"
                          << "printf '%s\\n' '" << said << "' >&2\nexit " << exitCode << "\n";
    // Replaces the file's permission bits with read, write and execute for the owner only.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    previous = Utils::SetDocumentOpener(script);
}

ScriptedDocumentOpener::~ScriptedDocumentOpener() {
    Utils::SetDocumentOpener(previous);
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> ScriptedDocumentOpener::Opened() const {
    std::vector<std::string> paths;
    // If the script never ran, no file exists and the list is empty.
    std::ifstream record(folder + "/opened");
    for (std::string line; std::getline(record, line);)
        paths.push_back(line);
    return paths;
}

// An '&' followed by another character is dropped and that character kept, so "&&" yields one '&'.
// A trailing '&' is kept as it stands.
std::string MenuCaption(const QAction* item) {
    if (item->isSeparator())
        return "-";
    QString caption;
    const QString text = item->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        caption += text[i];
    }
    return caption.toStdString();
}

// Skips "&&" pairs and returns the character after the first single '&', upper-cased. For example,
// "Fish && &Chips" gives 'C'.
QChar MnemonicOf(const QAction* item) {
    const QString text = item->text();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

// The timer belongs to qApp and checks every 5 ms. It gives up after 10 s if no visible modal
// widget appears.
void WhenModal(std::function<void(QWidget*)> act) {
    using namespace std::chrono;
    auto* poll = new QTimer(qApp);
    const auto started = steady_clock::now();
    // The action is shared by every copy of the slot and is moved out and cleared before it runs.
    // An event loop spun inside it therefore cannot run it a second time.
    auto pending = std::make_shared<std::function<void(QWidget*)>>(std::move(act));
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pending, started] {
        QWidget* modal = QApplication::activeModalWidget();
        if (*pending && modal && modal->isVisible()) {
            auto run = std::move(*pending);
            *pending = nullptr;
            // QPointer turns null if the dialog is deleted, so the late reject does not touch a
            // destroyed widget.
            QPointer<QWidget> watched(modal);
            run(modal);
            // A dialog the test left open would hang the run.
            QTimer::singleShot(5000, [watched] {
                if (auto* dialog = qobject_cast<QDialog*>(watched.data()); dialog && dialog->isVisible())
                    dialog->reject();
            });
            poll->deleteLater();
        } else if (steady_clock::now() - started > seconds(10)) {
            poll->deleteLater();
        }
    });
    poll->start(5);
}

namespace {

// The file for a screenshot, with its folder made; "" when no screenshots are asked for.
QString ScreenshotFile(const std::string& name) {
    const char* folder = std::getenv("KORVANE_SCREENSHOT_DIR");
    if (!folder || !*folder)
        return {};
    QDir().mkpath(folder);
    return QDir(folder).filePath(QString::fromStdString(name) + ".png");
}

} // namespace

// Grabs the whole top-level window that holds the widget, not just the widget itself.
void Screenshot(QWidget* widget, const std::string& name) {
    if (const QString file = ScreenshotFile(name); !file.isEmpty() && widget)
        widget->window()->grab().save(file);
}

void ScreenScreenshot(const std::string& name) {
    if (const QString file = ScreenshotFile(name); !file.isEmpty())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(file);
}

// Letters are compared upper-cased, as MnemonicOf returns them, so '&a' and '&A' in one menu count
// as a clash.
void ExpectMnemonics(const QMenu& menu) {
    std::vector<QChar> letters;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        const QChar letter = MnemonicOf(action);
        EXPECT_FALSE(letter.isNull()) << MenuCaption(action);
        EXPECT_EQ(std::count(letters.begin(), letters.end(), letter), 0) << MenuCaption(action);
        letters.push_back(letter);
    }
}

} // namespace GuiTest
