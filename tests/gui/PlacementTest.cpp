#include "gui/Placement.h"
#include "gui/WinParmsMediator.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using namespace Gui;
namespace Rules = Gui::PlacementRules;

App::FormPlacement Placement(int top, int left, int height, int width) {
    App::FormPlacement p;
    p.Top = top;
    p.Left = left;
    p.Height = height;
    p.Width = width;
    return p;
}

TEST(PlacementRules, RelativeBesideAndInTheWorkArea) {
    const QRect reference(100, 50, 600, 400);
    EXPECT_EQ(Rules::RelativeTo(reference, 0, 0), QPoint(120, 110)); // the default +20, +60
    EXPECT_EQ(Rules::RelativeTo(reference, 0, 5), QPoint(100, 55));
    EXPECT_EQ(Rules::RelativeTo(reference, -10, 0), QPoint(90, 50));
    EXPECT_EQ(Rules::InWorkArea(QRect(0, 32, 1920, 1048), 0, 0), QPoint(0, 32));

    struct Case {
        QRect reference;
        QSize window;
        QPoint expected;
    };
    const QRect desktop(0, 0, 1920, 1080);
    const std::vector<Case> cases = {
        {{100, 50, 600, 400}, {500, 300}, {700, 50}},   // fits to the right
        {{1000, 50, 600, 400}, {500, 300}, {1420, 50}}, // moved left to end at the desktop's edge
        {{0, 0, 2500, 400}, {500, 300}, {1420, 0}},     // reference wider than the desktop: right edge
        {{0, 0, 2500, 400}, {2000, 300}, {0, 0}},       // window wider than the desktop: never left of 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::Beside(c.reference, c.window, desktop, 0, 0), c.expected) << c.reference.x();
    // A desktop spanning a screen left of the primary one starts below 0.
    EXPECT_EQ(Rules::Beside({-1900, 0, 2500, 400}, {500, 300}, {-1920, 0, 3840, 1080}, 0, 0),
              QPoint(-1900 + 2500, 0));
}

// A saved placement is the frame's corner and the inner size; it comes back whole, frame included, on the
// screen that holds most of it, moved and shrunk as needed.
TEST(PlacementRules, ASavedPlacementComesBackWholeOnItsScreen) {
    const std::vector<QRect> areas = {{0, 0, 1920, 1040}};
    const QMargins frame(1, 20, 1, 5); // a window manager's border and title bar
    struct Case {
        App::FormPlacement saved;
        std::optional<QRect> expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {Placement(100, 200, 600, 800), QRect(200, 100, 800, 600), "as saved"},
        {Placement(100, 1500, 600, 800), QRect(1920 - 802, 100, 800, 600), "frame past the right edge"},
        {Placement(-30, 200, 600, 800), QRect(200, 0, 800, 600), "top above the screen"},
        {Placement(700, -40, 600, 800), QRect(0, 1040 - 625, 800, 600), "bottom below, left negative"},
        {Placement(0, 0, 3000, 4000), QRect(0, 0, 1918, 1015), "larger than the screen"},
        {Placement(100, 5000, 600, 800), std::nullopt, "on no screen"},
        {Placement(100, 200, 5, 800), std::nullopt, "height 5"},
        {Placement(100, 200, 600, 9), std::nullopt, "width 9"},
        {Placement(100, 200, 10, 10), QRect(200, 100, 10, 10), "10 is enough"},
        {App::FormPlacement(), std::nullopt, "nothing saved"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rules::Restore(c.saved, frame, areas), c.expected) << c.why;
    // Two screens side by side, the left one at negative coordinates: each window stays on its own.
    const std::vector<QRect> two = {{-1920, 0, 1920, 1080}, {0, 0, 800, 600}};
    EXPECT_EQ(Rules::Restore(Placement(10, -1500, 500, 500), frame, two), QRect(-1500, 10, 500, 500));
    EXPECT_EQ(Rules::Restore(Placement(300, 500, 641, 1019), frame, two), QRect(0, 0, 798, 575))
        << "from a larger screen onto the 800x600 one";
    EXPECT_EQ(Rules::Restore(Placement(10, -300, 500, 500), frame, two), QRect(-502, 10, 500, 500))
        << "mostly on the left screen: whole on it";
}

TEST(PlacementRules, OnScreensAndWhatIsWorthKeeping) {
    const std::vector<QRect> screens = {{0, 0, 1920, 1080}, {1920, 200, 1280, 800}};
    EXPECT_TRUE(Rules::IsOnScreens({100, 100, 400, 300}, screens));
    EXPECT_TRUE(Rules::IsOnScreens({3000, 900, 400, 300}, screens)); // partly on the second screen
    EXPECT_FALSE(Rules::IsOnScreens({2000, 0, 300, 150}, screens));  // in the gap above the second screen
    EXPECT_FALSE(Rules::IsOnScreens({-800, 100, 400, 300}, screens));
    EXPECT_FALSE(Rules::IsOnScreens({100, 100, 400, 300}, {}));

    const auto kept = Rules::Keep({10, 20, 400, 300}, true, screens);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Left, 10);
    EXPECT_EQ(kept->Top, 20);
    EXPECT_EQ(kept->Width, 400);
    EXPECT_EQ(kept->Height, 300);
    EXPECT_EQ(kept->State, 0);
    EXPECT_TRUE(kept->Visible);
    EXPECT_FALSE(Rules::Keep({10, 20, 400, 300}, false, screens)) << "maximised";
    EXPECT_FALSE(Rules::Keep({-900, 20, 400, 300}, true, screens)) << "off every screen";
}

// The settings file's "Window" section as the lines say it, read without the program's own ini code.
std::map<std::string, std::string> WindowKeys(const std::string& path) {
    std::map<std::string, std::string> keys;
    std::istringstream lines(TestSupport::ReadFile(path));
    std::string line, section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('['))
            section = line;
        else if (section == "[Window]" && line.find('=') != std::string::npos)
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    }
    return keys;
}

class WinParmsMediatorTest : public ::testing::Test {
protected:
    TestSupport::TempDir temp;
    const std::string settings = temp.File("korvane.ini");
    QWidget window;

    void SetUp() override {
        window.move(40, 30);
        window.resize(500, 300);
    }
};

TEST_F(WinParmsMediatorTest, HidingWritesTheWindowKeysAndShowingAppliesThem) {
    {
        WinParmsMediator mediator(&window, "Main", settings);
        mediator.EnableSplitter(300);
        window.show();
        EXPECT_EQ(mediator.GetSplitterPos(), 300) << "the default while nothing is saved";
        window.move(60, 70);
        window.resize(420, 260);
        mediator.SetSplitterPos(123);
        window.hide();
        const std::map<std::string, std::string> expected = {
            {"Main_Top", "70"},  {"Main_Left", "60"},   {"Main_Height", "260"},     {"Main_Width", "420"},
            {"Main_State", "0"}, {"Main_Visible", "1"}, {"Main_SplitterPos", "123"}};
        EXPECT_EQ(WindowKeys(settings), expected);
    }
    QWidget again;
    WinParmsMediator mediator(&again, "Main", settings);
    mediator.EnableSplitter(300);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(60, 70));
    EXPECT_EQ(again.size(), QSize(420, 260));
    EXPECT_EQ(mediator.GetSplitterPos(), 123);
}

TEST_F(WinParmsMediatorTest, ResizingAMovedWindowWritesNothingUntilItIsHidden) {
    WinParmsMediator mediator(&window, "Log", settings);
    window.show();
    // Placed once shown: a window manager may put it elsewhere first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::string before = TestSupport::ReadFile(settings);
    for (int width = 300; width < 400; width += 10)
        window.resize(width, 250);
    QCoreApplication::processEvents();
    EXPECT_EQ(TestSupport::ReadFile(settings), before);
    window.close();
    EXPECT_EQ(WindowKeys(settings)["Log_Width"], "390");
}

TEST_F(WinParmsMediatorTest, AMaximisedWindowKeepsItsLastNormalPlacement) {
    auto mediator = std::make_unique<WinParmsMediator>(&window, "Main", settings);
    window.show();
    window.hide();
    const auto normal = WindowKeys(settings);
    window.showMaximized();
    window.hide();
    mediator.reset();
    EXPECT_EQ(WindowKeys(settings), normal);
    EXPECT_EQ(normal.at("Main_Width"), "500");
}

// The offscreen platform frames its windows as a window manager would: a saved placement partly off the
// screen comes back with the whole frame on it.
TEST_F(WinParmsMediatorTest, SavedValuesPartlyOffTheScreenAreBroughtWholeOnItAndTooSmallOnesIgnored) {
    const QRect area = WorkArea();
    TestSupport::WriteFile(settings, "[Window]\nLog_Top=-30\nLog_Left=" + std::to_string(area.right() - 100) +
                                         "\nLog_Height=200\nLog_Width=300\n"
                                         "Main_Top=10\nMain_Left=10\nMain_Height=5\nMain_Width=300\n");
    WinParmsMediator log(&window, "Log", settings);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_TRUE(area.contains(window.frameGeometry())) << "frame inside the screen";
    EXPECT_EQ(window.frameGeometry().right(), area.right()) << "as far right as the frame may go";
    EXPECT_EQ(window.frameGeometry().top(), area.top());

    QWidget main;
    main.move(40, 30);
    main.resize(500, 300);
    WinParmsMediator mainPlacement(&main, "Main", settings);
    main.show();
    EXPECT_EQ(main.pos(), QPoint(40, 30)) << "a saved height of 5 is ignored as a whole";
    EXPECT_EQ(main.size(), QSize(500, 300));
}

TEST_F(WinParmsMediatorTest, APlacementOnNoScreenLeavesTheWindowWhereItWas) {
    ApplyPlacement(window, QRect(-5000, -5000, 300, 200));
    EXPECT_EQ(window.pos(), QPoint(40, 30));
    EXPECT_EQ(window.size(), QSize(500, 300));
    ApplyPlacement(window, QRect(50, 60, 300, 200));
    EXPECT_EQ(window.pos(), QPoint(50, 60));
}

// A window placed beside the main window before it is first shown ends inside the desktop once its frame
// is added (the offscreen platform gives every top-level window a frame, as a window manager would).
TEST(Placement, AWindowPlacedBesideBeforeItIsShownEndsInsideTheDesktopWithItsFrame) {
    QWidget main;
    main.setGeometry(DesktopArea().right() - 600, 10, 500, 300); // no room for the log window beside it
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    QWidget log;
    log.resize(420, 300);
    PlaceBeside(&log, &main, 0, 0);
    log.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&log));
    EXPECT_LE(log.frameGeometry().right(), DesktopArea().right());
    EXPECT_EQ(log.frameGeometry().right(), DesktopArea().right()) << "as far right as the desktop lets it";
}

TEST_F(WinParmsMediatorTest, TheDefaultPlacementGoesBesideTheMainWindowOnlyWhenNothingIsSaved) {
    QWidget main;
    main.move(0, 0);
    main.resize(300, 200);
    SetMainForm(&main);
    WinParmsMediator mediator(&window, "Log", settings);
    EXPECT_FALSE(mediator.HasSavedPlacement());
    mediator.InitDefault();
    EXPECT_EQ(window.pos(), QPoint(std::min(main.frameGeometry().right() + 1,
                                            DesktopArea().right() + 1 - window.frameGeometry().width()),
                                   0));
    EXPECT_TRUE(mediator.HasSavedPlacement());
    EXPECT_EQ(WindowKeys(settings)["Log_Left"], std::to_string(window.x()));

    window.move(33, 44);
    mediator.InitDefault();
    EXPECT_EQ(window.pos(), QPoint(33, 44));
    SetMainForm(nullptr);
}

TEST(Placement, PlaceFunctionsDoNothingWithoutTheirWindows) {
    QWidget window;
    window.move(7, 8);
    SetMainForm(nullptr);
    PlaceOverMainForm(&window, 0, 0);
    PlaceBesideMainForm(&window, 0, 0);
    PlaceRelativeTo(nullptr, &window, 0, 0);
    EXPECT_EQ(window.pos(), QPoint(7, 8));
    QWidget main;
    main.move(100, 100);
    SetMainForm(&main);
    PlaceOverMainForm(&window, 0, 0);
    EXPECT_EQ(window.pos(), QPoint(120, 160));
    SetMainForm(nullptr);
}

} // namespace
