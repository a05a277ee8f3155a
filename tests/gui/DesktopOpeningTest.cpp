// Documents and folders handed to the desktop's opener, with a shell script named xdg-open on a PATH of the
// test's own in place of the desktop's: what the opener leaves running outlives it, and an opener that is
// missing or fails is told in a box, for the Help menu's documents and for Project, Open Project Folder.
#include "gui/DesktopOpening.h"

#include "gui/MainForm.h"
#include "gui/MainFormController.h"
#include "tests/gui/DialogTestSupport.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/support/TempDir.h"

#include <QAction>
#include <QByteArray>
#include <QTest>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <system_error>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Gui::MessageKind;

// Someone else who may write to a temporary folder shared without the sticky bit: as soon as a file appears
// there, its name is made a link to a file of the user's.
class LinkPlanter {
public:
    LinkPlanter(const std::string& folder, const std::string& target)
        : watch(inotify_init1(IN_CLOEXEC)), thread([this, folder, target] { Plant(folder, target); }) {
        inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    }
    ~LinkPlanter() {
        stop = true;
        thread.join();
        close(watch);
    }
    LinkPlanter(const LinkPlanter&) = delete;
    LinkPlanter& operator=(const LinkPlanter&) = delete;

    int Planted() const { return planted; }

private:
    void Plant(const std::string& folder, const std::string& target) {
        alignas(inotify_event) char events[4096];
        while (!stop) {
            pollfd ready{watch, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0)
                continue;
            const ssize_t size = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                const std::string name = event->len ? event->name : "";
                // Its own link, and the names it has planted over (a rename reports the name again).
                if (name.empty() || name == ".link" || !seen.insert(name).second)
                    continue;
                const std::string link = folder + "/.link";
                std::error_code ignored;
                fs::remove(link, ignored);
                if (symlink(target.c_str(), link.c_str()) == 0 &&
                    rename(link.c_str(), (folder + "/" + name).c_str()) == 0)
                    ++planted;
            }
        }
    }

    const int watch;
    std::set<std::string> seen;
    std::atomic<bool> stop = false;
    std::atomic<int> planted = 0;
    std::thread thread;
};

class DesktopOpeningTest : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Bin());
        fs::create_directories(Temporary());
        qputenv("PATH", QByteArray::fromStdString(Bin() + ":") + savedPath);
        // The opener's output file goes here, so the test sees it go.
        qputenv("TMPDIR", QByteArray::fromStdString(Temporary()));
    }
    void TearDown() override {
        qputenv("PATH", savedPath);
        if (savedTemporary.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemporary);
    }

    std::string Bin() const { return dir.File("bin"); }
    std::string Temporary() const { return dir.File("tmp"); }
    // An xdg-open that notes the path it is given, then runs `body`.
    void Opener(const std::string& body) const {
        const std::string script = Bin() + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << dir.File("opened") << "'\n"
                              << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    // Nothing named xdg-open can be found.
    void NoOpener() const {
        fs::remove(Bin() + "/xdg-open");
        qputenv("PATH", QByteArray::fromStdString(Bin()));
    }
    std::vector<std::string> Opened() const {
        std::vector<std::string> paths;
        std::ifstream record(dir.File("opened"));
        for (std::string line; std::getline(record, line);)
            paths.push_back(line);
        return paths;
    }

    TestSupport::TempDir dir;
    GuiTest::ScriptedMessageBoxes boxes;
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
};

// A viewer the opener starts and leaves running writes to the error output it inherited (a toolkit's warning)
// two seconds later, long after the opener has ended and the program has let go of it: the write goes
// through and the viewer carries on.
TEST_F(DesktopOpeningTest, AViewerTheOpenerLeavesRunningOutlivesIt) {
    const std::string document = dir.File("Korvane_Manual.pdf");
    TestSupport::WriteFile(document, "%PDF-1.4\n");
    const std::string wrote = dir.File("viewer-wrote");
    Opener("( sleep 2; echo 'viewer: a warning of its toolkit' >&2; touch '" + wrote + "' ) &\nexit 0");
    Gui::OpenDocumentOrTell(document);
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return Opened().size() == 1; }));
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return fs::exists(wrote); }, 20'000));
    EXPECT_EQ(Opened(), std::vector<std::string>{document});
    EXPECT_TRUE(boxes.shown.empty());
    // The file that took the opener's output went with it.
    EXPECT_TRUE(DialogTest::WaitUntil([&] { return TestSupport::FolderNames(Temporary()).empty(); }));
}

// The opener's error output goes to the file the program made, through its descriptor: a link planted in
// place of its name in a shared temporary folder leads nowhere. Opened again by the name, the link's target
// (another of the user's files) would be emptied and take the opener's words, and the box would lack them.
TEST_F(DesktopOpeningTest, ALinkPlantedInTheTemporaryFolderLeavesItsTargetAlone) {
    const std::string document = dir.File("Korvane_Manual.pdf");
    TestSupport::WriteFile(document, "%PDF-1.4\n");
    const std::string kept = dir.File("line-list.csv");
    const std::string content = "ABC1001P001, 1990, 1910\n";
    TestSupport::WriteFile(kept, content);
    fs::permissions(Temporary(), fs::perms::all); // shared, no sticky bit
    Opener("echo 'xdg-open: no method available for application/pdf' >&2\nexit 3");
    const LinkPlanter planter(Temporary(), kept);
    // The planter races the program; many openings give it many chances.
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        boxes.shown.clear();
        Gui::OpenDocumentOrTell(document);
        ASSERT_TRUE(DialogTest::WaitUntil([&] { return !boxes.shown.empty(); }));
        EXPECT_TRUE(boxes.shown[0].text.ends_with(
            "No program could show it: xdg-open: no method available for application/pdf"))
            << boxes.shown[0].text;
        ASSERT_EQ(TestSupport::ReadFile(kept), content) << "after " << planter.Planted() << " links";
    }
}

// A document or a folder that is not there is told at once; one the opener cannot show is told once it has
// ended, with what it said, whose characters that would reorder the box's text are written out.
TEST_F(DesktopOpeningTest, WhatCannotBeOpenedIsToldInABox) {
    const std::string document = dir.File("Korvane_Release.pdf");
    TestSupport::WriteFile(document, "%PDF-1.4\n");
    const std::string folder = dir.File("survey");
    fs::create_directories(folder);
    const struct {
        const char* what;
        void (*open)(const std::string&);
        std::string path;
        std::string opener; // empty: none on PATH
        std::string box;    // the start of the box's text
        bool opened;
    } cases[] = {
        {"a missing document", &Gui::OpenDocumentOrTell, dir.File("missing.pdf"), "exit 0",
         "Unable to find file:\n\n" + dir.File("missing.pdf"), false},
        {"a missing folder", &Gui::OpenFolderOrTell, dir.File("gone"), "exit 0",
         "Unable to find folder:\n\n" + dir.File("gone"), false},
        {"no folder set", &Gui::OpenFolderOrTell, "", "exit 0", "Unable to find folder:\n\n(none is set)",
         false},
        {"no opener for the folder", &Gui::OpenFolderOrTell, folder, "",
         "Unable to open folder:\n\n" + folder +
             "\n\nNo program could show it: xdg-open could not be started: ",
         false},
        {"the opener fails on the folder", &Gui::OpenFolderOrTell, folder,
         "echo 'xdg-open: no method available for \xE2\x80\xAE"
         "fdp.sh' >&2\nexit 3",
         "Unable to open folder:\n\n" + folder +
             "\n\nNo program could show it: xdg-open: no method available for \\u202Efdp.sh",
         true},
        {"the opener fails on the document", &Gui::OpenDocumentOrTell, document, "exit 4",
         "Unable to open file:\n\n" + document +
             "\n\nNo program could show it: xdg-open ended with exit code 4",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir.File("opened"));
        boxes.shown.clear();
        if (c.opener.empty())
            NoOpener();
        else
            Opener(c.opener);
        c.open(c.path);
        ASSERT_TRUE(DialogTest::WaitUntil([&] { return !boxes.shown.empty(); }));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(boxes.shown[0].text.starts_with(c.box)) << boxes.shown[0].text;
        EXPECT_EQ(boxes.shown[0].text.find("\xE2\x80\xAE"), std::string::npos);
        EXPECT_EQ(Opened().size(), c.opened ? 1u : 0u);
        qputenv("PATH", QByteArray::fromStdString(Bin() + ":") + savedPath);
    }
}

// Project, Open Project Folder in the main window hands the project's folder to the opener, and says so in a
// box when it cannot.
TEST_F(DesktopOpeningTest, OpenProjectFolderOpensTheProjectsFolderOrSaysWhyNot) {
    const std::string app = dir.File("app");
    const std::string root = dir.File("survey 7");
    fs::create_directories(app + "/Project");
    fs::create_directories(root);
    TestSupport::WriteFile(app + "/Korvane.1.11", "kept by an earlier start");
    TestSupport::WriteFile(app + "/Korvane.ini",
                           "[APPLICATION]\nupdate_check_frequency=4\ncurrent_project=default\n");
    TestSupport::WriteFile(app + "/Project/default.kvnproj", "[MAIN]\nproject_root_dir=" + root + "\n");
    Gui::TMainForm::Setup setup;
    setup.applicationFolder = app;
    setup.settingsFile = app + "/Korvane.ini";
    auto form = std::make_unique<Gui::TMainForm>(std::move(setup));
    form->show();
    ASSERT_TRUE(
        DialogTest::WaitUntil([&] { return form->Controller().GetProject().project_root_dir == root; }));
    auto* item = form->findChild<QAction*>("OpenProjectFolderItem");
    ASSERT_NE(item, nullptr);

    Opener("exit 0");
    item->trigger();
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return Opened().size() == 1; }));
    EXPECT_EQ(Opened(), std::vector<std::string>{root});
    QTest::qWait(200);
    EXPECT_TRUE(boxes.shown.empty());

    NoOpener();
    item->trigger();
    ASSERT_TRUE(DialogTest::WaitUntil([&] { return !boxes.shown.empty(); }));
    EXPECT_TRUE(boxes.shown[0].text.starts_with("Unable to open folder:\n\n" + root +
                                                "\n\nNo program could show it: "))
        << boxes.shown[0].text;
    form.reset();
}

} // namespace
