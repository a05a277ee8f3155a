// The main window with the program's own dialogs while its update check waits on a server that takes the
// connection and never answers: the window is built, opens its project and takes input meanwhile, the Help
// menu's check says that it is checking and can be cancelled, and closing the window ends the check.
#include "gui/MainForm.h"
#include "gui/ProgramDialogs.h"

#include "tests/gui/DialogTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/HangingServer.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using GuiTest::Child;

class UpdateCheckWindowTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("app"));
        TestSupport::WriteFile(dir.File("app/Korvane.1.11"), "kept by an earlier start");
        ticks.start(5);
        QObject::connect(&ticks, &QTimer::timeout, [this] { ++ticked; });
    }

    // The window on an application folder of its own, asking the hanging server for updates at every start.
    void Open() {
        TestSupport::WriteFile(dir.File("app/Korvane.ini"), "[APPLICATION]\nupdate_check_frequency=0\n");
        App::WebUpdateSite site;
        site.website = hanging.Url("");
        site.codeServer = hanging.Url("/");
        site.probeTimeouts = site.controlTimeouts = {std::chrono::minutes(10), std::chrono::minutes(10),
                                                     std::chrono::minutes(10)};
        Gui::TMainForm::Setup setup;
        setup.applicationFolder = dir.File("app");
        setup.settingsFile = dir.File("app/Korvane.ini");
        setup.dialogs = Gui::MakeProgramDialogs(nullptr, site);
        form = std::make_unique<Gui::TMainForm>(std::move(setup));
        form->show();
    }
    std::string ProjectPanel() const {
        const auto* bar = Child<QStatusBar>(form.get(), "MainStatusBar");
        const auto* label = Child<QLabel>(bar, "Panel0");
        return label ? label->text().toStdString() : "";
    }
    // Serves events until a few more ticks of the test's timer have come.
    bool TicksOn() {
        const int from = ticked;
        return DialogTest::WaitUntil([&] { return ticked >= from + 3; });
    }
    QAction* CheckForUpdatesItem() const {
        for (QAction* item : Child<QMenu>(form.get(), "HelpMenu")->actions())
            if (GuiTest::MenuCaption(item) == "Check For Updates")
                return item;
        return nullptr;
    }

    TestSupport::TempDir dir;
    TestSupport::HangingServer hanging;
    GuiTest::ScriptedMessageBoxes boxes;
    QTimer ticks;
    int ticked = 0;
    std::unique_ptr<Gui::TMainForm> form;
};

TEST_F(UpdateCheckWindowTest, TheStartUpCheckLeavesTheWindowFreeAndClosingEndsIt) {
    Open();
    // Built, its project open and taking clicks while the check still waits on the server.
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return ProjectPanel().starts_with("Project: "); }));
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 1; }));
    EXPECT_TRUE(TicksOn());
    auto* autoProcess = Child<QCheckBox>(form.get(), "AutoProcessNewFiles");
    QTest::mouseClick(autoProcess, Qt::LeftButton);
    EXPECT_TRUE(autoProcess->isChecked());
    QTest::mouseClick(autoProcess, Qt::LeftButton);
    EXPECT_FALSE(autoProcess->isChecked());
    EXPECT_EQ(hanging.Open(), 1);

    form.reset(); // as the program's exit does
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(hanging.Accepted(), 1);
}

// Help, Check For Updates while the start-up check still runs waits on that same check, showing that it is
// checking; Cancel ends it, and nothing is said afterwards.
TEST_F(UpdateCheckWindowTest, CheckForUpdatesSaysItIsCheckingOverTheWindowAndCancelEndsIt) {
    Open();
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return ProjectPanel().starts_with("Project: "); }));
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 1; }));
    bool shown = false;
    GuiTest::WhenModal([&](QWidget* dialog) {
        shown = true;
        EXPECT_EQ(dialog->objectName(), "UpdateCheckDialog");
        EXPECT_EQ(dialog->parentWidget(), form.get());
        EXPECT_EQ(Child<QLabel>(dialog, "CheckingText")->text(), "Checking for updates...");
        EXPECT_TRUE(TicksOn());
        EXPECT_EQ(hanging.Open(), 1);
        GuiTest::Screenshot(dialog, "web-update-checking-window");
        GuiTest::ScreenScreenshot("web-update-checking-screen");
        QTest::mouseClick(Child<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    });
    ASSERT_NE(CheckForUpdatesItem(), nullptr);
    CheckForUpdatesItem()->trigger();
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return shown; }));
    EXPECT_EQ(hanging.Accepted(), 1);
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return hanging.Open() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(form->isVisible());
}

} // namespace
