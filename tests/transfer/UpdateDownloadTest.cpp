// Looking for a new version and downloading it, against Python's http.server on 127.0.0.1, with the worker's
// reports handed over to this test's thread as they would be to the GUI thread.
#include "transfer/UpdateDownload.h"
#include "transfer/UpdateCheck.h"

#include "transfer/UpdateControlFile.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/EventPump.h"
#include "tests/support/FullBacklogListener.h"
#include "tests/support/HangingServer.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using App::UpdateDownloadResult;
using App::UpdateStatus;
using TestSupport::ReadFile;

// 8 MiB: big enough that a transfer yields many progress reports and is still running when a test
// cancels it at 1%, and under the 16 MiB limit one test sets.
constexpr std::int64_t LargeFile = 8 * 1024 * 1024;

// One OnStatus report as received, kept in order so tests can read the last one.
struct Status {
    std::string text;
    UpdateStatus status;
    long errorCode;
};

// Records every report; the test reads these vectors on the thread that pumps events, the thread
// the reports are expected to arrive on.
class RecordingObserver : public App::UpdateDownloadObserver {
public:
    std::vector<int> percents;
    std::vector<Status> statuses;
    std::optional<UpdateDownloadResult> result;
    std::vector<std::thread::id> threads;
    // Runs after each progress report, on the reporting thread; tests set it to cancel the
    // download or to hold it at a chosen point. The default does nothing.
    std::function<void()> onProgress = [] {};

    void OnFileProgress(const std::string&, std::int64_t position, std::int64_t size) override {
        threads.push_back(std::this_thread::get_id());
        // Percent of the current file, or -1 when the size is zero or unknown; position is 64-bit,
        // so position * 100 does not overflow for these sizes, e.g. 4194304 of 8388608 gives 50.
        percents.push_back(size > 0 ? static_cast<int>(position * 100 / size) : -1);
        onProgress();
    }
    void OnStatus(const std::string& text, UpdateStatus status, long errorCode) override {
        statuses.push_back({text, status, errorCode});
    }
    // Set once at the end; RunToEnd waits for it to hold a value.
    void OnDownloadDone(UpdateDownloadResult done) override { result = done; }
};

// Members are built in declaration order, so served exists before the server that serves it, and
// local exists before folder is named inside it; the fixture itself never creates folder.
class UpdateDownloadTest : public testing::Test {
protected:
    TestSupport::EventPump pump;
    TestSupport::TempDir served;
    TestSupport::TempDir local;
    TestSupport::LocalHttpServer server{served.Path()};
    RecordingObserver observer;
    std::string folder = local.File("Korvane-1.12");

    // Writes size bytes of noise under name on the server side and returns them for a
    // byte-for-byte comparison with what arrived.
    std::string Serve(const std::string& name, std::int64_t size) {
        TestSupport::WriteNoiseFile(served.File(name), size);
        return ReadFile(served.File(name));
    }
    // Starts the download and pumps events until OnDownloadDone arrives; the ASSERT fails the test
    // if the pump stops waiting first.
    void RunToEnd(App::UpdateDownload& download) {
        download.Start();
        ASSERT_TRUE(pump.WaitUntil([&] { return observer.result.has_value(); }));
    }
};

// Both files must arrive whole and alone in the folder, progress must reach 100 on this thread,
// and a clean run reports only FileStarted and FileDone statuses.
TEST_F(UpdateDownloadTest, DownloadsEveryFileIntoTheFolderWithProgressOnThisThread) {
    const std::string setup = Serve("korvane-setup.tar.gz", LargeFile);
    const std::string notes = Serve("notes.pdf", 1000);
    App::UpdateDownload download({server.Url("/korvane-setup.tar.gz"), server.Url("/notes.pdf")}, folder,
                                 &observer);
    RunToEnd(download);
    EXPECT_EQ(observer.result, UpdateDownloadResult::Completed);
    EXPECT_TRUE(ReadFile(folder + "/korvane-setup.tar.gz") == setup);
    EXPECT_TRUE(ReadFile(folder + "/notes.pdf") == notes);
    EXPECT_EQ(TestSupport::FolderNames(folder),
              (std::vector<std::string>{"korvane-setup.tar.gz", "notes.pdf"}));
    ASSERT_FALSE(observer.percents.empty());
    // The last percent reported is that of the second file at its end.
    EXPECT_EQ(observer.percents.back(), 100);
    // One report per percent at most, each on the thread that pumps.
    EXPECT_LE(observer.percents.size(), 2u * 102u);
    for (const auto id : observer.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    for (const Status& status : observer.statuses)
        EXPECT_TRUE(status.status == UpdateStatus::FileStarted || status.status == UpdateStatus::FileDone)
            << status.text;
}

// The optional scopes the first download, so it is destroyed before a second one uses the same
// folder.
TEST_F(UpdateDownloadTest, CancelStopsTheRunningFileLeavesNothingAndASecondDownloadRuns) {
    const std::string setup = Serve("korvane-setup.tar.gz", LargeFile);
    {
        std::optional<App::UpdateDownload> download;
        download.emplace(std::vector<std::string>{server.Url("/korvane-setup.tar.gz")}, folder, &observer);
        // Cancel is called from inside the progress report, on the pumping thread, as soon as the
        // file passes 1%.
        observer.onProgress = [&] {
            if (observer.percents.back() >= 1)
                download->Cancel();
        };
        RunToEnd(*download);
        EXPECT_EQ(observer.result, UpdateDownloadResult::Cancelled);
        EXPECT_LT(observer.percents.back(), 100);
        EXPECT_FALSE(fs::exists(folder));
    }
    // A fresh observer: the old one still holds the cancelled result, which would end RunToEnd at
    // once.
    observer = RecordingObserver();
    App::UpdateDownload again({server.Url("/korvane-setup.tar.gz")}, folder, &observer);
    RunToEnd(again);
    EXPECT_EQ(observer.result, UpdateDownloadResult::Completed);
    EXPECT_TRUE(ReadFile(folder + "/korvane-setup.tar.gz") == setup);
}

// The first file is missing, so notes.pdf is never fetched; the last status carries the HTTP code,
// names the file by its saved name, and no folder is left.
TEST_F(UpdateDownloadTest, AMissingFileEndsTheDownloadWithTheServersStatus) {
    Serve("notes.pdf", 100);
    App::UpdateDownload download({server.Url("/missing-setup.tar.gz"), server.Url("/notes.pdf")}, folder,
                                 &observer);
    RunToEnd(download);
    EXPECT_EQ(observer.result, UpdateDownloadResult::Failed);
    ASSERT_FALSE(observer.statuses.empty());
    const Status& last = observer.statuses.back();
    EXPECT_EQ(last.status, UpdateStatus::DownloadFailed);
    EXPECT_EQ(last.errorCode, 404);
    EXPECT_EQ(last.text, "Cannot download missing-setup.tar.gz: The server has no such file (404)");
    EXPECT_FALSE(fs::exists(folder));
}

// An update that did not arrive whole takes away the folder it made, with the files of it that came; a folder
// that was there before stays with what it held, the files that came included.
TEST_F(UpdateDownloadTest, AFailedOrCancelledDownloadRemovesTheFolderItMadeAndKeepsOneThatWasThere) {
    const std::string notes = Serve("notes.pdf", 1000);
    Serve("korvane-setup.tar.gz", LargeFile);
    const struct {
        const char* what;
        std::vector<std::string> files;
        bool cancel;
        UpdateDownloadResult result;
    } cases[] = {
        {"the second file missing",
         {"/notes.pdf", "/missing-setup.tar.gz"},
         false,
         UpdateDownloadResult::Failed},
        {"cancelled in the second file",
         {"/notes.pdf", "/korvane-setup.tar.gz"},
         true,
         UpdateDownloadResult::Cancelled},
    };
    for (const auto& c : cases) {
        for (const bool folderThere : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (folderThere ? ", the folder there before" : ""));
            // Each run starts with no folder, or with one that holds a file of the user's own that
            // must survive.
            fs::remove_all(folder);
            if (folderThere) {
                fs::create_directories(folder);
                TestSupport::WriteFile(folder + "/readme.txt", "the user's own");
            }
            // Reset per run so result is empty and RunToEnd waits for this run's end.
            observer = RecordingObserver();
            std::vector<std::string> urls;
            for (const std::string& file : c.files)
                urls.push_back(server.Url(file));
            App::UpdateDownload download(urls, folder, &observer);
            // Cancels only after notes.pdf has reported FileDone and the second file has passed
            // 1%, so the first file is whole when the cancel comes.
            observer.onProgress = [&] {
                const bool notesDone =
                    std::any_of(observer.statuses.begin(), observer.statuses.end(),
                                [](const Status& status) { return status.status == UpdateStatus::FileDone; });
                if (c.cancel && notesDone && observer.percents.back() >= 1)
                    download.Cancel();
            };
            RunToEnd(download);
            EXPECT_EQ(observer.result, c.result);
            // A folder that was there keeps the whole first file beside the user's file; a folder
            // the download made is gone with what came.
            if (folderThere) {
                EXPECT_EQ(TestSupport::FolderNames(folder),
                          (std::vector<std::string>{"notes.pdf", "readme.txt"}));
                EXPECT_TRUE(ReadFile(folder + "/notes.pdf") == notes);
                EXPECT_EQ(ReadFile(folder + "/readme.txt"), "the user's own");
            } else {
                EXPECT_FALSE(fs::exists(folder));
            }
        }
    }
}

// Paths beginning with _endless and _short make the test server send a body that is too long or
// too short; each maps to a libcurl code in errorCode and a reason in the text.
TEST_F(UpdateDownloadTest, AnOverlongOrShortBodyEndsTheDownloadAndSaysWhy) {
    const struct {
        std::string path;
        long errorCode;
        std::string reason;
    } cases[] = {
        {"/_endless/korvane-setup.tar.gz", CURLE_FILESIZE_EXCEEDED,
         "The file is larger than 16 MiB, the most a download may be"},
        {"/_short/korvane-setup.tar.gz?sent=1000&length=100000", CURLE_PARTIAL_FILE,
         "The download ended early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        observer = RecordingObserver();
        // 16 << 20 is 16 × 1048576 bytes, the 16 MiB the reason text quotes.
        App::UpdateDownload download({server.Url(c.path), server.Url("/notes.pdf")}, folder, &observer,
                                     App::UpdateDownload::DefaultTimeouts, {16 << 20, 0});
        RunToEnd(download);
        EXPECT_EQ(observer.result, UpdateDownloadResult::Failed);
        ASSERT_FALSE(observer.statuses.empty());
        const Status& last = observer.statuses.back();
        EXPECT_EQ(last.status, UpdateStatus::DownloadFailed);
        EXPECT_EQ(last.errorCode, c.errorCode);
        EXPECT_EQ(last.text, "Cannot download korvane-setup.tar.gz: " + c.reason);
        EXPECT_FALSE(fs::exists(folder));
    }
}

// Destruction mid-file must cancel before it returns: nothing more is reported and the folder is
// gone without any further pumping.
TEST_F(UpdateDownloadTest, DestroyingARunningDownloadCancelsItAndReportsNothingMore) {
    Serve("korvane-setup.tar.gz", LargeFile);
    auto download = std::make_unique<App::UpdateDownload>(
        std::vector<std::string>{server.Url("/korvane-setup.tar.gz")}, folder, &observer);
    download->Start();
    ASSERT_TRUE(pump.WaitUntil([&] { return !observer.percents.empty(); }));
    // Counted before the reset, so the next check shows the destructor itself delivered no report.
    const std::size_t reported = observer.percents.size();
    download.reset();
    EXPECT_EQ(observer.percents.size(), reported);
    EXPECT_FALSE(observer.result.has_value());
    EXPECT_FALSE(fs::exists(folder));
}

// A folder the download makes for the update may need the folders above it too (a new user's Downloads);
// a download that does not complete takes away exactly the folders it made.
TEST_F(UpdateDownloadTest, AnUnfinishedDownloadRemovesEveryFolderItMadeAboveItsOwn) {
    Serve("korvane-setup.tar.gz", LargeFile);
    // Only home exists beforehand, so the download must create Downloads and the folder with a
    // space in its name below it.
    const std::string nested = local.File("home/Downloads/Korvane 1.12");
    fs::create_directories(local.File("home"));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "a missing file");
        observer = RecordingObserver();
        App::UpdateDownload download({server.Url(cancel ? "/korvane-setup.tar.gz" : "/missing-setup.tar.gz")},
                                     nested, &observer);
        if (cancel)
            observer.onProgress = [&] { download.Cancel(); };
        RunToEnd(download);
        EXPECT_EQ(observer.result, cancel ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Failed);
        // After either ending only home stays, and it is empty: both folders the download made are
        // removed.
        EXPECT_EQ(TestSupport::FolderNames(local.Path()), std::vector<std::string>{"home"});
        EXPECT_TRUE(TestSupport::FolderNames(local.File("home")).empty());
    }
}

// Files that would land on one another: the second would replace the first and the download would say it is
// complete with one file missing. The list is refused before anything is asked or made.
TEST_F(UpdateDownloadTest, AListWhoseFilesWouldOverwriteEachOtherIsRefused) {
    // The served tree holds a name in another folder, a name differing only in case, and a name
    // equal to another's plus .part.
    Serve("setup.bin", 1000);
    fs::create_directories(served.File("other"));
    TestSupport::WriteFile(served.File("other/setup.bin"), "another file of the same name");
    TestSupport::WriteFile(served.File("SETUP.bin"), "the same name in capitals");
    TestSupport::WriteFile(served.File("setup.bin.part"), "named as the other's part file");
    const struct {
        const char* what;
        std::vector<std::string> paths;
        std::string text;
    } cases[] = {
        {"the same name in two folders",
         {"/setup.bin", "/other/setup.bin"},
         "The update names files that would overwrite each other: setup.bin and setup.bin"},
        {"names that differ in case",
         {"/setup.bin", "/SETUP.bin"},
         "The update names files that would overwrite each other: setup.bin and SETUP.bin"},
        {"a name and its part file",
         {"/setup.bin.part", "/setup.bin"},
         "The update names files that would overwrite each other: setup.bin.part and setup.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        observer = RecordingObserver();
        std::vector<std::string> urls;
        for (const std::string& path : c.paths)
            urls.push_back(server.Url(path));
        // The pair is named by saved names in list order, and the same text is the download's only
        // status.
        EXPECT_EQ(App::ClashingUpdateFiles(urls), c.text);
        App::UpdateDownload download(urls, folder, &observer);
        RunToEnd(download);
        EXPECT_EQ(observer.result, UpdateDownloadResult::Failed);
        // A single status: the list is refused before any file starts.
        ASSERT_EQ(observer.statuses.size(), 1u);
        EXPECT_EQ(observer.statuses[0].status, UpdateStatus::FileFailed);
        EXPECT_EQ(observer.statuses[0].text, c.text);
        EXPECT_FALSE(fs::exists(folder));
    }
}

// A link planted at the folder's name, to a folder of someone else's: nothing is written there.
TEST_F(UpdateDownloadTest, ALinkAtTheFoldersNameIsRefusedNeverFollowed) {
    Serve("korvane-setup.tar.gz", 1000);
    TestSupport::TempDir elsewhere;
    // folder is a link to another temporary folder; the download must fail with one FileFailed
    // status, write nothing in the target and leave the link itself in place.
    fs::create_directory_symlink(elsewhere.Path(), folder);
    App::UpdateDownload download({server.Url("/korvane-setup.tar.gz")}, folder, &observer);
    RunToEnd(download);
    EXPECT_EQ(observer.result, UpdateDownloadResult::Failed);
    ASSERT_EQ(observer.statuses.size(), 1u);
    EXPECT_EQ(observer.statuses[0].status, UpdateStatus::FileFailed);
    EXPECT_EQ(observer.statuses[0].text,
              "Cannot use the folder " + folder + ": it is a symbolic link, which is never followed");
    EXPECT_TRUE(TestSupport::FolderNames(elsewhere.Path()).empty());
    EXPECT_TRUE(fs::is_symlink(folder));
}

// The program killed while a file comes, by the session's end (SIGTERM) or by force (SIGKILL): the file never
// had a name, so no part of it is left, and the next download completes.
TEST_F(UpdateDownloadTest, AKillWhileAFileComesLeavesNoPartOfIt) {
    const std::string setup = Serve("korvane_setup.bin", LargeFile);
    // Each signal gets a fresh child and an emptied folder, so the two kills are judged apart.
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        fs::remove_all(folder);
        // reached tells the parent the child is mid-file; the child then pauses forever, so only
        // the signal ends it.
        TestSupport::ChildProcess child([&](const std::function<void()>& reached) {
            // The first report holds the download in the middle of its file until the kill comes.
            RecordingObserver seen;
            seen.onProgress = [&] {
                reached();
                for (;;)
                    ::pause();
            };
            App::UpdateDownload download({server.Url("/korvane_setup.bin")}, folder, &seen);
            download.Start();
            // A condition that never holds keeps the child pumping for up to two minutes, time for
            // the first report; if none comes, the child returns 0 and the checks below fail.
            pump.WaitUntil([] { return false; }, std::chrono::minutes(2));
            return 0;
        });
        // Waits up to 30 seconds for reached before sending the signal.
        ASSERT_TRUE(child.WaitForSignal(std::chrono::seconds(30)));
        ::kill(child.Pid(), signal);
        // -1 is expected here, since the child ends by the signal and not by returning.
        EXPECT_EQ(child.Wait(), -1);
        EXPECT_TRUE(TestSupport::FolderNames(folder).empty());

        // The same folder then takes a full download in this process and must hold only the whole
        // file.
        observer = RecordingObserver();
        App::UpdateDownload again({server.Url("/korvane_setup.bin")}, folder, &observer);
        RunToEnd(again);
        EXPECT_EQ(observer.result, UpdateDownloadResult::Completed);
        EXPECT_EQ(TestSupport::FolderNames(folder), std::vector<std::string>{"korvane_setup.bin"});
        EXPECT_TRUE(ReadFile(folder + "/korvane_setup.bin") == setup);
    }
}

// 1000 lines file=part-0.bin to file=part-999.bin, far above the 32-file limit.
std::string ThousandFiles() {
    std::string lines;
    for (int i = 0; i < 1000; ++i)
        lines += "file=part-" + std::to_string(i) + ".bin\n";
    return lines;
}

// One loopback server is the website hosting the control file; codeServer is chosen per site, and
// when it cannot be reached or does not answer the check fails with its own message even though a
// control file is published.
class UpdateCheckTest : public testing::Test {
protected:
    TestSupport::TempDir served;
    TestSupport::LocalHttpServer server{served.Path()};
    App::WebUpdateSite site = Site(server.Url("/"));

    // Both timeout sets are 2 seconds in each field, so the unanswered and hanging cases end the
    // check within seconds.
    App::WebUpdateSite Site(const std::string& codeServer) const {
        App::WebUpdateSite local;
        local.website = server.Url("");
        local.codeServer = codeServer;
        local.probeTimeouts = local.controlTimeouts = {std::chrono::seconds(2), std::chrono::seconds(2),
                                                       std::chrono::seconds(2)};
        return local;
    }
    // Publishes at the path the address tests give for the name Korvane.
    void Publish(const std::string& text) {
        fs::create_directories(served.File("media/software/korvane"));
        TestSupport::WriteFile(served.File("media/software/korvane/Korvane.inf"), text);
    }
};

// A newer version comes back with its entries already resolved to full addresses beside the
// control file and the whats-new lines as they stand.
TEST_F(UpdateCheckTest, ANewerPublishedVersionIsFoundWithItsFilesAsFullAddresses) {
    Publish("[update]\nversion=1.12.0.0\nfile=korvane-1.12-setup.tar.gz\n[whats_new]\nVersion: 1.12\n - "
            "faster\n");
    const App::UpdateCheckResult result = App::CheckForUpdate(site, "Korvane", "1.11");
    EXPECT_TRUE(result.newVersion) << result.error;
    EXPECT_EQ(result.control.version, "1.12.0.0");
    EXPECT_EQ(result.control.files,
              std::vector<std::string>{server.Url("/media/software/korvane/korvane-1.12-setup.tar.gz")});
    EXPECT_EQ(result.control.whatsNew, (std::vector<std::string>{"Version: 1.12", " - faster"}));
}

// newVersion is false in every case; an equal or older version gives no error, while each failure
// gives the message of the stage that stopped it.
TEST_F(UpdateCheckTest, NoNewVersionWhenThePublishedOneIsNotNewerOrCannotBeRead) {
    // A listener with a full backlog never accepts, so connecting times out; the hanging server
    // accepts and never replies, which gives a different message.
    const TestSupport::FullBacklogListener unanswered;
    const TestSupport::HangingServer hanging;
    const struct {
        const char* what;
        std::string codeServer;
        std::string published; // empty: no control file
        std::string error;
    } cases[] = {
        {"same version", server.Url("/"), "[update]\nversion=1.11\nfile=a.tar.gz\n", ""},
        {"older version", server.Url("/"), "[update]\nversion=1.10.9\nfile=a.tar.gz\n", ""},
        {"code server down", "http://127.0.0.1:" + std::to_string(TestSupport::DeadLoopbackPort()) + "/",
         "[update]\nversion=2.0\nfile=a.tar.gz\n", "The update server cannot be reached"},
        {"code server never takes the connection", unanswered.Url("/"), "[update]\nversion=2.0\n",
         "The update server cannot be reached"},
        {"code server takes the connection and never answers", hanging.Url("/"), "[update]\nversion=2.0\n",
         "The update server did not answer"},
        {"no control file", server.Url("/"), "",
         "Cannot read " + server.Url("/media/software/korvane/Korvane.inf") +
             ": The server has no such file (404)"},
        {"broken control file", server.Url("/"), "[update]\nfile=a.tar.gz\n",
         "The update control file gives no valid version"},
        {"a thousand files", server.Url("/"), "[update]\nversion=2.0\n" + ThousandFiles(),
         "The update control file names 1000 files to download, more than an update has (at most 32)"},
        {"a name shown reversed", server.Url("/"), "[update]\nversion=2.0\nfile=\u202Ehs.pdf\n",
         "The update control file names a file that cannot be saved under its name: \\u202Ehs.pdf"},
        {"two files of one name", server.Url("/"),
         "[update]\nversion=2.0\nfile=a.tar.gz\nfile=https://elsewhere.example/a.tar.gz\n",
         "The update names files that would overwrite each other: a.tar.gz and a.tar.gz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared each case so an empty published text means no control file, which makes the 404
        // case.
        fs::remove_all(served.File("media"));
        if (!c.published.empty())
            Publish(c.published);
        // The check applies the download's refusals too: a relative entry and a full address both
        // saved as a.tar.gz clash.
        const App::UpdateCheckResult result = App::CheckForUpdate(Site(c.codeServer), "Korvane", "1.11");
        EXPECT_FALSE(result.newVersion);
        EXPECT_EQ(result.error, c.error);
    }
}

} // namespace
