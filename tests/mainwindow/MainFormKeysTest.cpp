// The main window from the keyboard: every menu title and item has an underlined letter of its own, Alt and
// a title's letter open its menu, F10 opens the first one, and the focus shows where keys go.

#include "gui/MainForm.h"
#include "gui/Placement.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/mainwindow/ControllerHarness.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using GuiTest::Child;

class MainFormKeysTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.File("app"));
        Gui::TMainForm::Setup setup;
        setup.dialogs = std::make_unique<MainWindowTest::ScriptedDialogs>();
        setup.applicationFolder = dir.File("app");
        setup.settingsFile = dir.File("app/Korvane.ini");
        form = std::make_unique<Gui::TMainForm>(std::move(setup));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Started(); }));
    }
    void TearDown() override { form.reset(); }

    // The start-up step has opened the project.
    bool Started() const {
        const auto* panel = Child<QLabel>(Child<QStatusBar>(form.get(), "MainStatusBar"), "Panel0");
        return panel && panel->text().startsWith("Project: ");
    }
    QMenu* Menu(const char* name) const { return Child<QMenu>(form.get(), name); }
    // The menu open now, after the keys had their time; null when none is.
    static QMenu* OpenMenu() {
        QTest::qWait(50);
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    static void CloseMenus() {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            QTest::qWait(10);
        }
    }

    TestSupport::TempDir dir;
    GuiTest::ScriptedMessageBoxes boxes;
    std::unique_ptr<Gui::TMainForm> form;
};

// Letters, in order, of the actions' underlined letters; a missing one is "?".
std::string Letters(const QList<QAction*>& actions) {
    std::string letters;
    for (const QAction* action : actions)
        if (!action->isSeparator()) {
            const QChar letter = GuiTest::MnemonicOf(action);
            letters += letter.isNull() ? '?' : static_cast<char>(letter.toLatin1());
        }
    return letters;
}

bool Unique(std::string letters) {
    std::sort(letters.begin(), letters.end());
    return std::adjacent_find(letters.begin(), letters.end()) == letters.end();
}

TEST_F(MainFormKeysTest, EveryMenuTitleAndItemHasAnUnderlinedLetterOfItsOwn) {
    const std::string titles = Letters(form->menuBar()->actions());
    EXPECT_EQ(titles, "FPVTH");
    for (const char* name : {"FileMenu", "ProjectMenu", "ViewMenu", "ToolsMenu", "HelpMenu",
                             "UploadPopupMenu", "HistoryPopupMenu"}) {
        const std::string letters = Letters(Menu(name)->actions());
        EXPECT_EQ(letters.find('?'), std::string::npos) << name << ": " << letters;
        EXPECT_TRUE(Unique(letters)) << name << ": " << letters;
    }
}

TEST_F(MainFormKeysTest, AltAndATitlesLetterOpenItsMenuAndF10OpensTheFirst) {
    const std::vector<std::pair<Qt::Key, const char*>> titles = {{Qt::Key_F, "FileMenu"},
                                                                 {Qt::Key_P, "ProjectMenu"},
                                                                 {Qt::Key_V, "ViewMenu"},
                                                                 {Qt::Key_T, "ToolsMenu"},
                                                                 {Qt::Key_H, "HelpMenu"}};
    for (const auto& [key, name] : titles) {
        QTest::keyClick(form.get(), key, Qt::AltModifier);
        EXPECT_EQ(OpenMenu(), Menu(name)) << name;
        if (key == Qt::Key_P)
            GuiTest::Screenshot(Menu(name), "main-window-project-menu");
        CloseMenus();
    }
    QTest::keyClick(form.get(), Qt::Key_F10);
    EXPECT_EQ(OpenMenu(), Menu("FileMenu"));
    CloseMenus();

    // Inside an open menu the item's letter chooses it: View, Log shows the log window.
    QAction* viewLog = Child<QAction>(form.get(), "ViewLogItem");
    ASSERT_FALSE(viewLog->isChecked());
    QTest::keyClick(form.get(), Qt::Key_V, Qt::AltModifier);
    ASSERT_EQ(OpenMenu(), Menu("ViewMenu"));
    QTest::keyClick(Menu("ViewMenu"), Qt::Key_L);
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewLog->isChecked(); }));
    EXPECT_TRUE(boxes.shown.empty());

    // The log window opens beside the main window and, when the screen is wide enough for it, wholly on it.
    QWidget* log = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "LogForm")
            log = window;
    ASSERT_NE(log, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(log));
    GuiTest::ScreenScreenshot("screen-log-window-opened"); // the main window is brought to the front
    const QRect desktop = Gui::DesktopArea();
    if (log->frameGeometry().width() <= desktop.width()) {
        EXPECT_GE(log->frameGeometry().left(), desktop.left());
        EXPECT_LE(log->frameGeometry().right(), desktop.right());
    }
}

// The list that has the focus looks different from the same list without it (both always hold a selected
// row), and Tab moves the focus on from it.
TEST_F(MainFormKeysTest, TheFocusShowsAndMovesWithTab) {
    auto* pending = Child<QTableView>(form.get(), "FileListUpload");
    auto* button = Child<QPushButton>(form.get(), "SelectFilesButton");
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }));
    const QImage without = pending->grab().toImage();
    pending->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pending->hasFocus(); }));
    const QImage with = pending->grab().toImage();
    EXPECT_NE(with, without);
    GuiTest::Screenshot(form.get(), "main-window-focus");

    QTest::keyClick(pending, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), pending);
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

} // namespace
