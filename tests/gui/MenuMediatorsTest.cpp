#include "gui/HelpMenuMediator.h"
#include "gui/RecentMenuMediator.h"
#include "gui/SystemUtils.h"
#include "utils/ApplicationUtils.h"

#include "tests/gui/GuiTestSupport.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Gui;

std::vector<std::string> Captions(const QMenu& menu) {
    std::vector<std::string> captions;
    for (const QAction* action : menu.actions())
        captions.push_back(GuiTest::MenuCaption(action));
    return captions;
}

QAction* Item(const QMenu& menu, const std::string& caption) {
    for (QAction* action : menu.actions())
        if (GuiTest::MenuCaption(action) == caption)
            return action;
    return nullptr;
}

class CountingHelpObserver : public HelpMenuMediator::Observer {
public:
    std::vector<std::string> calls;
    void OnOnlineServices() override { calls.push_back("online"); }
    void OnAbout() override { calls.push_back("about"); }
    void OnCheckForUpdates() override { calls.push_back("updates"); }
};

TEST(HelpMenuMediator, BuildsItsItemsAndDispatchesThem) {
    QMenu menu;
    menu.addAction("left over");
    CountingHelpObserver observer;
    HelpMenuMediator help("Korvane", &menu, &observer);
    EXPECT_EQ(Captions(menu),
              (std::vector<std::string>{"Manual", "Release Notes", "-", "Check For Updates", "About"}));
    GuiTest::ExpectMnemonics(menu);
    Item(menu, "About")->trigger();
    Item(menu, "Check For Updates")->trigger();
    menu.actions()[2]->trigger(); // a separator does nothing
    EXPECT_EQ(observer.calls, (std::vector<std::string>{"about", "updates"}));

    QMenu full;
    HelpMenuMediator::Options options;
    options.onlineServices = true;
    options.crsManual = true;
    HelpMenuMediator all("Korvane", &full, &observer, options);
    EXPECT_EQ(Captions(full),
              (std::vector<std::string>{"Manual", "CRS Manual", "Release Notes", "-", "Online Services", "-",
                                        "Check For Updates", "About"}));
    GuiTest::ExpectMnemonics(full);
    Item(full, "Online Services")->trigger();
    EXPECT_EQ(observer.calls.back(), "online");
}

TEST(HelpMenuMediator, AMissingDocumentGivesTheErrorBoxWithItsFullPath) {
    GuiTest::ScriptedMessageBoxes boxes;
    GuiTest::ScriptedDocumentOpener opener;
    QMenu menu;
    HelpMenuMediator help("NoSuchProduct", &menu, nullptr);
    Item(menu, "Manual")->trigger();
    Item(menu, "About")->trigger(); // no observer: nothing happens
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
    EXPECT_EQ(boxes.shown[0].text, "Unable to find file:\n\n" + Utils::GetApplicationFolderPath() +
                                       "/Manual/NoSuchProduct_Manual.pdf");
    QTest::qWait(200);
    EXPECT_TRUE(opener.Opened().empty());
}

// A document that is there goes to the desktop's opener; when no program can show it (the opener is not
// installed, or it finds no program for PDF files), a box says so and names the document.
TEST(HelpMenuMediator, AnExistingDocumentGoesToTheOpenerAndAFailedOpeningIsTold) {
    // A product name of this run's own, so parallel runs do not share the file beside the executable.
    const std::string prefix = "HelpTest" + std::to_string(getpid());
    const std::string path = Utils::GetApplicationFolderPath() + "/" + prefix + "_Release.pdf";
    TestSupport::WriteFile(path, "%PDF-1.4\n");
    QMenu menu;
    HelpMenuMediator help(prefix, &menu, nullptr);
    {
        GuiTest::ScriptedMessageBoxes boxes;
        GuiTest::ScriptedDocumentOpener opener;
        Item(menu, "Release Notes")->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.Opened().empty(); }, 10'000));
        QTest::qWait(200);
        EXPECT_EQ(opener.Opened(), std::vector<std::string>{path});
        EXPECT_TRUE(boxes.shown.empty());
    }
    const struct {
        const char* label;
        std::function<std::unique_ptr<GuiTest::ScriptedDocumentOpener>()> make;
        std::string said;
    } failures[] = {
        {"no program for PDF files",
         [] {
             return std::make_unique<GuiTest::ScriptedDocumentOpener>(
                 3, "xdg-open: no method available for opening this file");
         },
         "xdg-open: no method available for opening this file"},
        {"no opener installed", [] { return nullptr; }, "/no/such/xdg-open could not be started: "},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.label);
        GuiTest::ScriptedMessageBoxes boxes;
        const auto opener = failure.make();
        const std::string kept = opener ? std::string() : Utils::SetDocumentOpener("/no/such/xdg-open");
        Item(menu, "Release Notes")->trigger();
        const bool told = QTest::qWaitFor([&] { return !boxes.shown.empty(); }, 10'000);
        if (!opener)
            Utils::SetDocumentOpener(kept);
        ASSERT_TRUE(told);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
        const std::string& text = boxes.shown[0].text;
        EXPECT_TRUE(text.starts_with("Unable to open file:\n\n" + path +
                                     "\n\nNo program could show it: " + failure.said))
            << text;
    }
    std::filesystem::remove(path);
}

// The build puts the operator's manual and the release notes beside the program, where the menu looks
// for them, as PDF files; the menu hands them to the desktop.
TEST(HelpMenuMediator, TheBuiltManualAndReleaseNotesLieBesideTheProgramAndOpen) {
    const std::string folder = KORVANE_PROGRAM_DIR;
    const struct {
        const char* item;
        std::string path;
        std::vector<std::string> texts;
    } documents[] = {
        {"Manual",
         folder + "/Manual/Korvane_Manual.pdf",
         {"Korvane 1.11 Manual", "The window", "On the server",
          "How decimation changes a" /* "fi" is one glyph */, "Checking for updates",
          "What Korvane does not do", ".p190"}},
        {"Release Notes", folder + "/Korvane_Release.pdf", {"Korvane 1.11 Release Notes", "In this release"}},
    };
    GuiTest::ScriptedMessageBoxes boxes;
    GuiTest::ScriptedDocumentOpener opener;
    QMenu menu;
    HelpMenuMediator help("Korvane", &menu, nullptr);
    help.SetDocumentFolder(folder);
    std::vector<std::string> expected;
    for (const auto& document : documents) {
        ASSERT_TRUE(std::filesystem::is_regular_file(document.path)) << document.path;
        const auto text =
            TestSupport::RunCommand("pdftotext -layout " + TestSupport::ShellQuote(document.path) + " -");
        ASSERT_EQ(text.exitCode, 0) << document.path;
        for (const std::string& wanted : document.texts)
            EXPECT_NE(text.output.find(wanted), std::string::npos) << wanted << " in " << document.path;
        Item(menu, document.item)->trigger();
        expected.push_back(document.path);
        ASSERT_TRUE(QTest::qWaitFor([&] { return opener.Opened().size() == expected.size(); }, 10'000));
    }
    EXPECT_EQ(opener.Opened(), expected);
    EXPECT_TRUE(boxes.shown.empty());
    // The manual is the operator's: nothing of building, testing or installing the program goes into it.
    // Read without -layout, so that a sentence broken over two lines is one line of words again.
    const auto manual =
        TestSupport::RunCommand("pdftotext " + TestSupport::ShellQuote(documents[0].path) + " -");
    std::string words;
    for (const char c : manual.output)
        if (c != '\n' || (!words.empty() && words.back() != ' '))
            words += c == '\n' ? ' ' : c;
    for (const char* developers :
         {"tests/mainwindow", "test.sh", ".ci/run", "sanitizer", "bench", "Sanitizer", "scripts/",
          "source folder", "README", "cmake", "Version.h.in", "--prefix", "the build makes"})
        EXPECT_EQ(words.find(developers), std::string::npos) << developers;
    EXPECT_NE(words.find("Korvane is started as korvane/korvane in the folder it was installed into."),
              std::string::npos)
        << words;
}

class ScriptedRecentObserver : public RecentMenuMediator::Observer {
public:
    bool answer = true;
    std::vector<std::string> selected;
    bool OnRecentProjectSelected(const std::string& name) override {
        selected.push_back(name);
        return answer;
    }
};

std::vector<std::string> Names(const std::string& current, int others) {
    std::vector<std::string> names{current};
    for (int i = 1; i <= others; ++i)
        names.push_back("p" + std::to_string(i));
    return names;
}

TEST(RecentMenuMediator, TheCurrentProjectIsHiddenAndAtMostTenOthersAreShown) {
    QMenu recent;
    ScriptedRecentObserver observer;
    RecentMenuMediator mediator(&recent, &observer, 10);
    mediator.SetItems(Names("current", 12));
    const std::vector<std::string> kept = Names("current", 10);
    EXPECT_EQ(Captions(recent), std::vector<std::string>(kept.begin() + 1, kept.end()));
    EXPECT_EQ(mediator.GetItems(), kept);
    EXPECT_TRUE(recent.isEnabled());
    EXPECT_TRUE(recent.menuAction()->isEnabled());

    mediator.Add("p7"); // moves to the front; its older copy goes
    const std::vector<std::string> moved = mediator.GetItems();
    EXPECT_EQ(moved.front(), "p7");
    EXPECT_EQ(std::count(moved.begin(), moved.end(), "p7"), 1);
    EXPECT_EQ(Captions(recent).front(), "current");

    mediator.Refresh("p3"); // a deleted project leaves the menu
    const std::vector<std::string> shown = Captions(recent);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "p3"), 0);
    EXPECT_EQ(shown.size(), 9u);

    mediator.Add("");
    EXPECT_EQ(mediator.GetItems().front(), "p7");
}

TEST(RecentMenuMediator, OnlyTheCurrentProjectDisablesTheMenu) {
    QMenu recent;
    RecentMenuMediator mediator(&recent, nullptr, 10);
    mediator.SetItems({"current", "current"});
    EXPECT_TRUE(Captions(recent).empty());
    EXPECT_FALSE(recent.menuAction()->isEnabled());
}

TEST(RecentMenuMediator, ChoosingAnItemOpensItAndMovesItToTheFrontOnlyWhenItOpened) {
    QMenu recent;
    ScriptedRecentObserver observer;
    RecentMenuMediator mediator(&recent, &observer, 10);
    mediator.SetItems({"a", "b", "c"});
    observer.answer = false;
    Item(recent, "c")->trigger();
    EXPECT_EQ(mediator.GetItems(), (std::vector<std::string>{"a", "b", "c"}));
    observer.answer = true;
    Item(recent, "c")->trigger();
    EXPECT_EQ(observer.selected, (std::vector<std::string>{"c", "c"}));
    EXPECT_EQ(mediator.GetItems(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(Captions(recent), (std::vector<std::string>{"a", "b"}));
}

} // namespace
