#include "transfer/FTPProcess.h"

#include "app/ThreadedProcessThread.h"
#include "tests/support/BenchServers.h"
#include "tests/support/EventPump.h"
#include "tests/support/FolderModeGuard.h"
#include "tests/support/Shell.h"
#include "tests/support/SmallFilesystem.h"
#include "tests/support/StallingProxy.h"
#include "tests/support/TempDir.h"
#include "tests/transfer/FakeFTPClient.h"
#include "tests/transfer/TransferTesting.h"
#include "utils/FileChecksums.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using App::FTPOperation;
using App::FTPProcess;
using App::FTPProcessState;
using App::FTPResult;
using TransferTesting::FakeClientFactory;
using TransferTesting::FakeScript;
using TransferTesting::Reply;

// The GUI side of a run: records what the worker thread hands over and may act on it, as the main process
// does when it cancels.
class RecordingClient : public App::ThreadedProcessClient {
public:
    std::vector<int> states;
    std::vector<App::ProcessProgress> progress;
    std::function<void(const App::ProcessProgress&)> onProgress = [](const App::ProcessProgress&) {};

    void OnStateChanged(int state) override { states.push_back(state); }
    void OnProgress(App::ProcessProgress now, App::ThreadableProcess*) override {
        progress.push_back(now);
        onProgress(now);
    }
    bool Finished() const {
        return std::find(states.begin(), states.end(), App::ThreadedProcessThread::Finished) != states.end();
    }
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> texts;
        for (const auto& p : progress)
            if (texts.empty() || texts.back() != p.statusText)
                texts.push_back(p.statusText);
        return texts;
    }
};

// Runs the process on a real worker thread while this thread serves the hand-overs; the thread is handed
// to the client's callback so that it can cancel.
void RunThreaded(
    FTPProcess& process, RecordingClient& client,
    std::function<void(App::ThreadedProcessThread&, const App::ProcessProgress&)> onProgress = {}) {
    TestSupport::EventPump pump;
    App::ThreadOptions options;
    options.ownsProcess = false;
    App::ThreadedProcessThread thread(&process, options);
    if (onProgress)
        client.onProgress = [&](const App::ProcessProgress& now) { onProgress(thread, now); };
    thread.SetClient(&client, true);
    thread.Start();
    EXPECT_TRUE(pump.WaitUntil([&] { return client.Finished(); }, std::chrono::seconds(120)));
}

std::vector<std::string> ToTexts(const std::vector<int>& numbers) {
    std::vector<std::string> texts;
    for (const int n : numbers)
        texts.push_back(std::to_string(n));
    return texts;
}

std::vector<std::string> WithoutConnects(const std::vector<std::string>& calls) {
    std::vector<std::string> result;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                 [](const std::string& call) { return call != "connect"; });
    return result;
}

// -------------------------------------------------------------------------------------------------------
// Against a fake client: every completion order the clients produce.

struct FakeCase {
    const char* name;
    FTPOperation operation;
    const char* target; // "" for the default
    bool createSubdirs;
    bool uploadChecksum;
    FakeScript script;
    // "$S" stands for the local source file.
    std::vector<std::string> calls;  // the client calls after Start, connects left out
    std::vector<std::string> errors; // each error starts with the text given here
    int type = 1;
    bool blockChecksumFile = false;
};

FakeScript With(std::function<void(FakeScript&)> change) {
    FakeScript script;
    change(script);
    return script;
}

const FakeCase fakeCases[] = {
    {"UploadInsideTheCallsWithFoldersAndChecksum",
     FTPOperation::Upload,
     "P2/a.p190",
     true,
     true,
     {},
     {"mkdir P2", "upload $S -> P2/a.p190", "upload $S.cs.txt -> P2/a.p190.cs.txt", "disconnect"},
     {}},
    {"UploadCompletingLaterFromAnotherThread",
     FTPOperation::Upload,
     "P2/a.p190",
     true,
     true,
     With([](FakeScript& s) { s.makeDir = s.upload = s.checksumUpload = Reply::Later; }),
     {"mkdir P2", "upload $S -> P2/a.p190", "upload $S.cs.txt -> P2/a.p190.cs.txt", "disconnect"},
     {}},
    {"AbsoluteTargetCreatesEveryFolderFromTheRoot",
     FTPOperation::Upload,
     "/Other/a/b.txt",
     true,
     false,
     {},
     {"mkdir /", "mkdir /Other", "mkdir /Other/a", "upload $S -> /Other/a/b.txt", "disconnect"},
     {}},
    {"BackslashesSeparateFoldersOfTheTarget",
     FTPOperation::Upload,
     "P2\\sub\\a.p190",
     true,
     false,
     {},
     {"mkdir P2", "mkdir P2/sub", "upload $S -> P2/sub/a.p190", "disconnect"},
     {}},
    {"WithoutSubdirsTheFirstCallIsTheUpload",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     false,
     {},
     {"upload $S -> P2/a.p190", "disconnect"},
     {}},
    {"RefusedFolderDoesNotStopTheUpload",
     FTPOperation::Upload,
     "P2/a.p190",
     true,
     false,
     With([](FakeScript& s) { s.makeDir = Reply::FailInside; }),
     {"mkdir P2", "upload $S -> P2/a.p190", "disconnect"},
     {}},
    {"FolderRefusedWithoutCompletionDoesNotStopTheUpload",
     FTPOperation::Upload,
     "P2/a.p190",
     true,
     false,
     With([](FakeScript& s) { s.makeDir = Reply::RefuseSilently; }),
     {"mkdir P2", "upload $S -> P2/a.p190", "disconnect"},
     {}},
    {"UploadFailingInsideTheCall",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     true,
     With([](FakeScript& s) { s.upload = Reply::FailInside; }),
     {"upload $S -> P2/a.p190", "disconnect"},
     {"Unable to upload file", "Error 550: refused"}},
    {"UploadFailingTwiceAddsItsErrorOnce",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     true,
     With([](FakeScript& s) { s.upload = Reply::FailTwice; }),
     {"upload $S -> P2/a.p190", "disconnect"},
     {"Unable to upload file", "Error 550: refused"}},
    {"UploadFailingLater",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     true,
     With([](FakeScript& s) { s.upload = Reply::FailLater; }),
     {"upload $S -> P2/a.p190", "disconnect"},
     {"Unable to upload file", "Error 4: failed later"}},
    {"UploadRefusedWithoutCompletionStillEnds",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     false,
     With([](FakeScript& s) { s.upload = Reply::RefuseSilently; }),
     {"upload $S -> P2/a.p190", "disconnect"},
     {"Unable to upload file"}},
    {"ChecksumUploadFailingInsideTheCall",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     true,
     With([](FakeScript& s) { s.checksumUpload = Reply::FailInside; }),
     {"upload $S -> P2/a.p190", "upload $S.cs.txt -> P2/a.p190.cs.txt", "disconnect"},
     {"Unable to upload checksum file", "Error 550: refused"}},
    {"ChecksumUploadFailingLater",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     true,
     With([](FakeScript& s) {
         s.upload = Reply::Later;
         s.checksumUpload = Reply::FailLater;
     }),
     {"upload $S -> P2/a.p190", "upload $S.cs.txt -> P2/a.p190.cs.txt", "disconnect"},
     {"Unable to upload checksum file", "Error 4: failed later"}},
    {"ChecksumFileThatCannotBeWrittenFailsTheUpload",
     FTPOperation::Upload,
     "P2/a.p190",
     false,
     true,
     {},
     {"upload $S -> P2/a.p190", "disconnect"},
     {"Unable to write checksum file: Cannot write"},
     1,
     true},
    {"ConnectionRefused",
     FTPOperation::Upload,
     "",
     false,
     false,
     With([](FakeScript& s) { s.connects = false; }),
     {"disconnect"},
     {"Unable to open SFTP connection", "no connection"}},
    {"NoClientForProtocol5",
     FTPOperation::Upload,
     "",
     false,
     false,
     {},
     {},
     {"Unable to open FTP connection"},
     5},
    {"UnknownOperationEndsWithAnError",
     static_cast<FTPOperation>(9),
     "",
     false,
     false,
     {},
     {},
     {"Unknown FTP operation: 9"}},
    {"NoOperationEndsWithAnError",
     FTPOperation::None,
     "",
     false,
     false,
     {},
     {},
     {"Unknown FTP operation: 0"}},
    {"RenameInsideTheCall",
     FTPOperation::Rename,
     "P2/b",
     false,
     false,
     {},
     {"rename P2/a -> P2/b", "disconnect"},
     {}},
    {"RenameRefusedAtOnce",
     FTPOperation::Rename,
     "P2/b",
     false,
     false,
     With([](FakeScript& s) { s.rename = Reply::Refuse; }),
     {"rename P2/a -> P2/b", "disconnect"},
     {"Unable to rename file: 550 No such file"}},
    {"RenameFailingLater",
     FTPOperation::Rename,
     "P2/b",
     false,
     false,
     With([](FakeScript& s) { s.rename = Reply::FailLater; }),
     {"rename P2/a -> P2/b", "disconnect"},
     {"Error 4: failed later"}},
    {"DeleteCompletingLater",
     FTPOperation::Delete,
     "",
     false,
     false,
     With([](FakeScript& s) { s.remove = Reply::Later; }),
     {"delete P2/a", "disconnect"},
     {}},
    {"DeleteRefusedAtOnce",
     FTPOperation::Delete,
     "",
     false,
     false,
     With([](FakeScript& s) { s.remove = Reply::Refuse; }),
     {"delete P2/a", "disconnect"},
     {"Unable to delete file: 550 No such file"}},
    {"RenameEndingWithoutItsOwnCompletionFails",
     FTPOperation::Rename,
     "P2/b",
     false,
     false,
     With([](FakeScript& s) { s.rename = Reply::FailAsNone; }),
     {"rename P2/a -> P2/b", "disconnect"},
     {"Unable to rename file"}},
};

class FTPProcessFakeTest : public testing::TestWithParam<FakeCase> {
protected:
    std::string Expand(const std::string& text) const { return Utils::ReplaceText(text, "$S", source, true); }

    TestSupport::TempDir dir;
    std::string source = dir.File("a.p190");
};

TEST_P(FTPProcessFakeTest, RunsTheOperationToItsEnd) {
    const FakeCase& c = GetParam();
    TestSupport::WriteFile(source, "survey data\n");
    if (c.blockChecksumFile)
        fs::create_directory(source + ".cs.txt");
    App::FTPConnectionDetails details;
    details.type = c.type;
    App::FTPProcessParms parms;
    parms.operation = c.operation;
    const bool upload = c.operation == FTPOperation::Upload;
    parms.source = upload ? source : "P2/a";
    parms.target = *c.target ? c.target : "P2/a.p190";
    parms.createSubdirs = c.createSubdirs;
    parms.uploadChecksum = c.uploadChecksum;
    FakeClientFactory factory{c.script};
    FTPProcess process(details, parms, std::ref(factory));
    RecordingClient client;

    RunThreaded(process, client);

    std::vector<std::string> calls;
    if (factory.made)
        calls = WithoutConnects(factory.made->calls);
    std::vector<std::string> expectedCalls;
    for (const auto& call : c.calls)
        expectedCalls.push_back(Expand(call));
    EXPECT_EQ(calls, expectedCalls);
    const auto errors = process.GetErrors();
    ASSERT_EQ(errors.size(), c.errors.size()) << process.GetErrorsText();
    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_TRUE(errors[i].starts_with(Expand(c.errors[i]))) << errors[i];
    if (upload && c.uploadChecksum && c.errors.empty()) {
        EXPECT_EQ(TestSupport::ReadFile(source + ".cs.txt"), Utils::GetChecksum(source) + "\n");
    }
    if (c.errors.empty()) {
        EXPECT_EQ(process.GetResult(), FTPResult::Success);
    }
}

INSTANTIATE_TEST_SUITE_P(CompletionOrders, FTPProcessFakeTest, testing::ValuesIn(fakeCases),
                         [](const testing::TestParamInfo<FakeCase>& info) { return info.param.name; });

TEST(FTPProcessTest, MissingLocalFileFailsWithTheClientsReasonAfterItsOwn) {
    const std::string missing = "/nonexistent/korvane/L01.p190";
    App::FTPProcessParms parms{FTPOperation::Upload, missing, "P2/L01.p190"};
    parms.uploadChecksum = true;
    FakeClientFactory factory;
    FTPProcess process({}, parms, std::ref(factory));
    RecordingClient client;

    RunThreaded(process, client);

    EXPECT_EQ(process.GetErrors(), (std::vector<std::string>{"Unable to upload file: " + missing,
                                                             "Cannot find file: \n    " + missing}));
    EXPECT_EQ(process.GetState(), FTPProcessState::Finished);
    EXPECT_FALSE(process.FailedForConnection());
}

// A failure of the connection itself says nothing of the file, so whoever runs the step may try it again
// later unchanged; a refusal of the operation does not count as one.
TEST(FTPProcessTest, TellsAFailedConnectionFromAFailedOperation) {
    struct Case {
        const char* name;
        FTPOperation operation;
        int type;
        FakeScript script;
        bool connection;
    };
    const Case cases[] = {
        {"NoConnection", FTPOperation::Upload, 1, With([](FakeScript& s) { s.connects = false; }), true},
        {"NoClientForTheProtocol", FTPOperation::Delete, 5, {}, true},
        {"UploadLosesTheConnection", FTPOperation::Upload, 0,
         With([](FakeScript& s) { s.upload = Reply::LoseConnection; }), true},
        {"ChecksumUploadLosesTheConnection", FTPOperation::Upload, 1,
         With([](FakeScript& s) { s.checksumUpload = Reply::LoseConnection; }), true},
        {"RenameLosesTheConnection", FTPOperation::Rename, 1,
         With([](FakeScript& s) { s.rename = Reply::LoseConnection; }), true},
        {"DeleteLosesTheConnection", FTPOperation::Delete, 0,
         With([](FakeScript& s) { s.remove = Reply::LoseConnection; }), true},
        {"UploadRefused", FTPOperation::Upload, 1, With([](FakeScript& s) { s.upload = Reply::FailInside; }),
         false},
        {"RenameRefused", FTPOperation::Rename, 1, With([](FakeScript& s) { s.rename = Reply::Refuse; }),
         false},
        {"Succeeded", FTPOperation::Upload, 1, {}, false},
    };
    TestSupport::TempDir dir;
    const std::string source = dir.File("L01.p190");
    TestSupport::WriteFile(source, "survey data\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App::FTPConnectionDetails details;
        details.type = c.type;
        const bool upload = c.operation == FTPOperation::Upload;
        App::FTPProcessParms parms{c.operation, upload ? source : "P2/a", "P2/L01.p190"};
        parms.uploadChecksum = true;
        FakeClientFactory factory{c.script};
        FTPProcess process(details, parms, std::ref(factory));
        RecordingClient client;

        RunThreaded(process, client);

        EXPECT_EQ(process.FailedForConnection(), c.connection);
        EXPECT_EQ(process.HasErrors(), std::string(c.name) != "Succeeded") << process.GetErrorsText();
    }
}

// A name of 249 bytes or more leaves no room for ".cs.txt" in the 255 bytes a name may have: the file is
// refused before anything is sent, with a text that says so.
TEST(FTPProcessTest, ANameTooLongForItsChecksumFileIsRefusedBeforeTheUpload) {
    TestSupport::TempDir dir;
    for (const std::size_t length : {std::size_t{248}, std::size_t{249}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 5, 'L') + ".p294";
        const std::string source = dir.File(name);
        TestSupport::WriteFile(source, "survey data\n");
        App::FTPProcessParms parms{FTPOperation::Upload, source, "P2/" + name};
        parms.uploadChecksum = true;
        FakeClientFactory factory;
        FTPProcess process({}, parms, std::ref(factory));
        RecordingClient client;

        RunThreaded(process, client);

        const auto calls = WithoutConnects(factory.made->calls);
        if (length == 248) {
            EXPECT_EQ(process.GetErrorsText(), "");
            EXPECT_EQ(calls.size(), 3u); // the file, its checksum file, the goodbye
        } else {
            EXPECT_EQ(
                process.GetErrors(),
                std::vector<std::string>{"Unable to write checksum file: the name of " + source +
                                         " is too long to get its checksum file beside it (255 bytes at "
                                         "most with \".cs.txt\")"});
            EXPECT_EQ(calls, std::vector<std::string>{"disconnect"});
        }
    }
}

TEST(FTPProcessTest, StatusTextsNameTheActivityAndTheClientsLastMessage) {
    TestSupport::TempDir dir;
    const std::string source = dir.File("L01.p190");
    TestSupport::WriteFile(source, "x");
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resumed" : "from the start");
        App::FTPProcessParms parms{
            FTPOperation::Upload, source, "P2/L01.p190", false, true, !resume, resume, 1};
        FakeClientFactory factory;
        FTPProcess process({}, parms, std::ref(factory));
        RecordingClient client;

        RunThreaded(process, client);

        const std::string file = resume ? "Uploading file (resumed): L01.p190" : "Uploading file: L01.p190";
        std::vector<std::string> expected{"", "Creating subdir: P2", file};
        if (!resume)
            expected.push_back("Uploading file: L01.p190.cs.txt");
        EXPECT_EQ(client.StatusTexts(), expected);
        EXPECT_EQ(client.progress.back().statusText2, "FTP client data: 100");
        EXPECT_EQ(client.progress.back().percentDone, 100);
        EXPECT_EQ(process.GetErrorsText(), "");
        if (resume) {
            EXPECT_EQ(WithoutConnects(factory.made->calls)[1], "resume " + source + " -> P2/L01.p190 at 1");
        }
    }
}

// The checksum describes what was sent, but a file that changed meanwhile was not sent as it is: it must not
// pass as sent.
TEST(FTPProcessTest, FileThatChangesDuringTheUploadFailsIt) {
    struct Case {
        const char* name;
        bool uploadChecksum;
        std::function<void(const std::string&)> change;
        std::int64_t bytesSent = -1;
    };
    const auto rewrite = [](const std::string& path) { TestSupport::WriteFile(path, "SURVEY DATA\n"); };
    const auto grow = [](const std::string& path) { TestSupport::WriteFile(path, "survey data\nmore\n"); };
    const Case cases[] = {
        {"RewrittenInPlaceWithTheSameSize", true, rewrite},
        {"Grown", true, grow},
        {"GrownWithoutChecksumFile", false, grow},
        {"FewerBytesSentThanTheFileHolds", true, {}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const std::string source = dir.File("L01.p190");
        TestSupport::WriteFile(source, "survey data\n");
        // Older than any write the test makes, however coarse the file system's clock.
        fs::last_write_time(source, fs::last_write_time(source) - std::chrono::hours(1));
        App::FTPProcessParms parms{FTPOperation::Upload, source, "P2/L01.p190"};
        parms.uploadChecksum = c.uploadChecksum;
        FakeScript script;
        script.duringUpload = c.change;
        script.bytesSent = c.bytesSent;
        FakeClientFactory factory{script};
        FTPProcess process({}, parms, std::ref(factory));
        RecordingClient client;

        RunThreaded(process, client);

        EXPECT_EQ(process.GetErrors(), std::vector<std::string>{"File changed during upload: " + source});
        EXPECT_EQ(WithoutConnects(factory.made->calls),
                  (std::vector<std::string>{"upload " + source + " -> P2/L01.p190", "disconnect"}));
    }
}

// A run stepped on this thread with a view that counts the progress hand-overs.
class CountingView : public App::ThreadableProcessView {
public:
    int updates = 0;
    void Update() override { ++updates; }
};

TEST(FTPProcessTest, ProgressIsHandedOverOnlyWhenWhatItShowsChanges) {
    TestSupport::TempDir dir;
    const std::string source = dir.File("L01.p190");
    TestSupport::WriteFile(source, "x");
    FakeScript script;
    script.progress.clear();
    for (int percent = 0; percent <= 100; ++percent)
        script.progress.insert(script.progress.end(), 50, percent); // a chunk per call, 50 per percent
    struct Row {
        std::chrono::milliseconds interval;
        int updates;
    };
    // Each new percent brings a new percent and then a new message. A new activity and a new percent always
    // go at once, so that the bar follows the upload; a new message alone waits for the interval.
    for (const Row row : {Row{std::chrono::milliseconds(0), 2 * 101}, Row{std::chrono::hours(1), 101}}) {
        SCOPED_TRACE(row.interval.count());
        FakeClientFactory factory{script};
        FTPProcess process({}, {FTPOperation::Upload, source, "L01.p190"}, std::ref(factory));
        process.SetProgressInterval(row.interval);
        CountingView view;
        process.SetView(&view);

        process.Start();
        while (!process.IsStopRequested())
            process.Step();
        process.Finish();

        EXPECT_EQ(view.updates, row.updates);
        EXPECT_EQ(process.GetErrorsText(), "");
    }
}

TEST(FTPProcessTest, CancelWhileWaitingForTheUploadAbortsTheClientAndEndsTheRun) {
    TestSupport::TempDir dir;
    const std::string source = dir.File("L01.p190");
    TestSupport::WriteFile(source, "x");
    FakeScript script;
    script.upload = Reply::HangUntilAborted;
    FakeClientFactory factory{script};
    FTPProcess process({}, {FTPOperation::Upload, source, "P2/L01.p190"}, std::ref(factory));
    RecordingClient client;

    RunThreaded(process, client, [](App::ThreadedProcessThread& thread, const App::ProcessProgress& now) {
        if (now.statusText == "Uploading file: L01.p190")
            thread.Cancel();
    });

    EXPECT_EQ(process.GetResult(), FTPResult::UserAbort);
    EXPECT_EQ(client.states, (std::vector<int>{1, 4, 5}));
    EXPECT_EQ(process.GetErrors(),
              (std::vector<std::string>{"Unable to upload file: " + source, "Upload cancelled"}));
    EXPECT_EQ(factory.made->calls.back(), "disconnect");
    EXPECT_FALSE(process.FailedForConnection());
}

TEST(FTPProcessTest, CancelDuringARenameThatNeverEndsFailsTheStep) {
    FakeScript script;
    script.rename = Reply::HangUntilAborted;
    FakeClientFactory factory{script};
    FTPProcess process({}, {FTPOperation::Rename, "a", "b", true}, std::ref(factory));
    RecordingClient client;
    bool cancelled = false;

    RunThreaded(process, client, [&](App::ThreadedProcessThread& thread, const App::ProcessProgress&) {
        if (!std::exchange(cancelled, true))
            thread.Cancel();
    });

    EXPECT_EQ(process.GetErrors(), (std::vector<std::string>{"Rename cancelled"}));
    EXPECT_EQ(process.GetResult(), FTPResult::UserAbort);
}

// -------------------------------------------------------------------------------------------------------
// Against the loopback FTP and SFTP servers.

constexpr std::int64_t largeFile = 64 * 1024 * 1024;

class FTPProcessServerTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!s.Open(GetParam()))
            GTEST_SKIP() << "No " << GetParam() << " test server; start one with scripts/test-servers.sh";
        s.folder += "-" + s.local.Path().filename().string(); // a fresh remote folder for every run
    }
    bool IsFtp() const { return GetParam() == "FTP"; }
    std::string Remote(const std::string& name) const { return s.folder + "/" + name; }

    // Runs one operation through the transfer process on a worker thread.
    std::vector<std::string>
    Run(App::FTPProcessParms parms, App::FTPConnectionDetails details = {},
        std::function<void(App::ThreadedProcessThread&, const App::ProcessProgress&)> onProgress = {},
        std::shared_ptr<App::TransferConnections> connections = nullptr) {
        FTPProcess process(details.host.empty() ? s.details : details, parms);
        process.SetTimeouts(TransferTesting::testTimeouts);
        process.SetConnections(std::move(connections));
        process.SetProgressInterval(std::chrono::milliseconds(0));
        client = RecordingClient(); // what this run hands over
        RunThreaded(process, client, std::move(onProgress));
        failedForConnection = process.FailedForConnection();
        connectionFailure = process.GetConnectionFailure();
        return process.GetErrors();
    }

    // The server's account through a proxy that counts the logins (one connection each) and can stall or cut
    // them, with the connections that the steps of one file share.
    struct Proxied {
        explicit Proxied(const TransferTesting::ServerScenario& s)
            : proxy(s.server.host, s.server.port), details(s.details) {
            details.port = proxy.Port();
        }
        TestSupport::StallingProxy proxy;
        App::FTPConnectionDetails details;
        std::shared_ptr<App::TransferConnections> connections = std::make_shared<App::TransferConnections>();
    };

    // Uploads the source under the name plus ".~uploading" and renames it to the name through a proxy that
    // cuts the server's answer to the rename once the server has renamed; `afterRename` may then change the
    // server's files, before the client hears anything. The rename's errors.
    std::vector<std::string> RenameLosingTheAnswer(const std::string& source, const std::string& name,
                                                   std::int64_t targetSize,
                                                   const std::function<void()>& afterRename = {}) {
        Proxied via(s);
        auto& [proxy, details, connections] = via;
        const std::string temp = name + ".~uploading";
        EXPECT_EQ(Run({FTPOperation::Upload, source, temp, false, true}, details, {}, connections),
                  std::vector<std::string>{});
        proxy.CutAnswerWhen([&] {
            if (fs::exists(s.ServerCopy(temp)) || !fs::exists(s.ServerCopy(name)))
                return false;
            if (afterRename)
                afterRename();
            return true;
        });
        App::FTPProcessParms rename{FTPOperation::Rename, temp, name, true};
        rename.targetSize = targetSize;
        const auto errors = Run(rename, details, {}, connections);
        EXPECT_TRUE(proxy.AnswerCut());
        connections->CloseAll();
        return errors;
    }

    TransferTesting::ServerScenario s;
    RecordingClient client;
    bool failedForConnection = false;
    App::ConnectionFailure connectionFailure = App::ConnectionFailure::None;
};

// The steps of one file share one login with each other and with the next file's: the upload with its
// folder and checksum file, deletes of old names that are not there (which the server refuses), the renames
// into place.
TEST_P(FTPProcessServerTest, StepsThatShareTheConnectionsLogInOnce) {
    Proxied via(s);
    auto& [proxy, details, connections] = via;
    const std::string first = s.LocalFile("L01.p190", 300000);
    const std::string second = s.LocalFile("L02.p190", 1000);
    const std::string name = Remote("L01.p190");
    const std::string temp = name + ".~uploading";
    struct Step {
        App::FTPProcessParms parms;
        bool refused;
    };
    const Step steps[] = {
        {{FTPOperation::Upload, first, temp, false, true, true}, false},
        {{FTPOperation::Delete, name + ".cs.txt", ""}, true},
        {{FTPOperation::Rename, temp + ".cs.txt", name + ".cs.txt", true}, false},
        {{FTPOperation::Delete, name, ""}, true},
        {{FTPOperation::Rename, temp, name, true}, false},
        {{FTPOperation::Upload, second, Remote("L02.p190"), false, true, true}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.parms.source);
        const auto errors = Run(step.parms, details, {}, connections);
        EXPECT_EQ(errors.empty(), !step.refused) << Utils::JoinStrings(errors, "; ");
    }

    EXPECT_EQ(proxy.Connections(), 1);
    EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(name)), TransferTesting::Sha256Sum(first));
    EXPECT_EQ(TestSupport::ReadFile(s.ServerCopy(name + ".cs.txt")),
              TransferTesting::Sha256Sum(first) + "\n");
    EXPECT_EQ(TestSupport::ReadFile(s.ServerCopy(Remote("L02.p190") + ".cs.txt")),
              TransferTesting::Sha256Sum(second) + "\n");
    connections->CloseAll();
}

// A step that failed other than by a refused delete, or was cancelled, leaves no connection behind: the next
// step logs in anew.
TEST_P(FTPProcessServerTest, AFailedOrCancelledStepClosesTheSharedConnection) {
    const std::string small = s.LocalFile("small.p190", 1000);
    const std::string large = s.LocalFile("large.p190", largeFile);
    const auto cancelMidway = [](App::ThreadedProcessThread& thread, const App::ProcessProgress& now) {
        if (now.statusText == "Uploading file: large.p190" && now.percentDone > 0 && now.percentDone < 100)
            thread.Cancel();
    };
    struct Case {
        const char* name;
        App::FTPProcessParms parms;
        std::function<void(App::ThreadedProcessThread&, const App::ProcessProgress&)> onProgress;
    };
    const Case cases[] = {
        {"RefusedRename", {FTPOperation::Rename, Remote("missing"), Remote("other"), true}, {}},
        {"MissingLocalFile", {FTPOperation::Upload, s.local.File("missing"), Remote("missing")}, {}},
        {"CancelledUpload",
         {FTPOperation::Upload, large, Remote("large.p190"), false, true, true},
         cancelMidway},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Proxied via(s);
        auto& [proxy, details, connections] = via;
        ASSERT_EQ(Run({FTPOperation::Upload, small, Remote("a.p190"), false, true}, details, {}, connections),
                  std::vector<std::string>{});

        EXPECT_FALSE(Run(c.parms, details, c.onProgress, connections).empty());
        EXPECT_EQ(Run({FTPOperation::Upload, small, Remote("b.p190")}, details, {}, connections),
                  std::vector<std::string>{});

        EXPECT_EQ(proxy.Connections(), 2);
        connections->CloseAll();
    }
}

// The server closed the connection while no step used it, or just as the next step used it: that step logs
// in again and does its work; the failure is no failure of the connection.
TEST_P(FTPProcessServerTest, AConnectionTheServerClosedIsMadeAgain) {
    struct Case {
        const char* name;
        std::function<void(TestSupport::StallingProxy&)> close;
    };
    const Case cases[] = {
        {"WhileIdle", [](TestSupport::StallingProxy& proxy) { proxy.CloseConnections(); }},
        {"AtTheNextRequest", [](TestSupport::StallingProxy& proxy) { proxy.CloseOnNextRequest(); }},
    };
    const std::string source = s.LocalFile("L01.p190", 100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Proxied via(s);
        auto& [proxy, details, connections] = via;
        const std::string name = Remote(std::string(c.name) + ".p190");
        ASSERT_EQ(Run({FTPOperation::Upload, source, name + ".~uploading", false, true, true}, details, {},
                      connections),
                  std::vector<std::string>{});
        const App::FTPProcessParms steps[] = {
            {FTPOperation::Delete, name + ".~uploading.cs.txt", ""},
            {FTPOperation::Rename, name + ".~uploading", name, true},
            {FTPOperation::Upload, source, name + ".2", false, true, true},
            {FTPOperation::Upload, source, name + ".3", false, false,
             true}, // the upload is the first request
        };
        for (const App::FTPProcessParms& parms : steps) {
            SCOPED_TRACE(FTPOperationName(parms.operation));
            const int before = proxy.Connections();
            c.close(proxy);

            const auto errors = Run(parms, details, {}, connections);

            EXPECT_EQ(proxy.Connections(), before + 1);
            EXPECT_FALSE(failedForConnection);
            EXPECT_EQ(errors, std::vector<std::string>{});
        }
        EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(name)), TransferTesting::Sha256Sum(source));
        for (const std::string& copy : {name + ".2", name + ".3"}) {
            EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(copy)), TransferTesting::Sha256Sum(source));
            EXPECT_EQ(TestSupport::ReadFile(s.ServerCopy(copy + ".cs.txt")),
                      TransferTesting::Sha256Sum(source) + "\n");
        }
        connections->CloseAll();
    }
}

// The server renames the file and its answer is lost with the connection. Asked over a new connection, the
// server shows the rename done when the old name is gone and the new one holds the file's size (or any size
// when none is given); a new name of another size leaves a failure of the connection, never a refusal, and
// the rename is not sent again.
TEST_P(FTPProcessServerTest, ARenameWhoseAnswerWasLostCountsWhenTheServerShowsItDone) {
    constexpr std::int64_t size = 100000;
    const std::string source = s.LocalFile("L01.p190", size);
    const struct {
        const char* name;
        std::int64_t targetSize;
        bool done;
    } cases[] = {{"SizeMatches", size, true}, {"SizeNotGiven", -1, true}, {"SizeDiffers", size + 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = Remote(std::string(c.name) + ".p190");

        const auto errors = RenameLosingTheAnswer(source, name, c.targetSize);

        EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(name)), TransferTesting::Sha256Sum(source));
        if (c.done) {
            EXPECT_EQ(errors, std::vector<std::string>{});
            EXPECT_FALSE(failedForConnection);
        } else {
            ASSERT_FALSE(errors.empty());
            EXPECT_EQ(errors[0], "Unable to rename file: The connection to the server ended" +
                                     std::string(IsFtp() ? " before the server answered" : ""));
            EXPECT_EQ(connectionFailure, App::ConnectionFailure::Broken);
        }
    }
}

// OpenSSH's server renames by linking the new name and unlinking the old one; its session ends between the
// two, so both names stay on one file and the rename sent again is refused because the new name is there.
// Made here by linking the old name back once the server renamed, and cutting the answer. Both names of the
// file's size are the half-done rename: the old name goes and the step succeeds. An older file under the new
// name (of another size, or of the same size written earlier) beside the file under the old name is not:
// the refusal stands and nothing is removed. (The FTP server renames in one step.)
class SftpRenameTest : public FTPProcessServerTest {};

TEST_P(SftpRenameTest, ARenameTheServerCarriedOutHalfIsFinished) {
    constexpr std::int64_t size = 100000;
    const std::string source = s.LocalFile("L01.p190", size);
    const std::string hash = TransferTesting::Sha256Sum(source);
    const auto olderFile = [](std::int64_t bytes) {
        return [bytes](const fs::path& oldName, const fs::path& newName) {
            fs::rename(newName, oldName);
            TestSupport::WriteFile(newName.string(), std::string(static_cast<std::size_t>(bytes), 'o'));
            fs::last_write_time(newName, fs::last_write_time(oldName) - std::chrono::hours(1));
        };
    };
    const struct {
        const char* name;
        std::function<void(const fs::path& oldName, const fs::path& newName)> leave;
        bool done;
    } cases[] = {
        {"BothNamesOnOneFile",
         [](const fs::path& oldName, const fs::path& newName) { fs::create_hard_link(newName, oldName); },
         true},
        {"OlderFileOfAnotherSize", olderFile(size + 1), false},
        {"OlderFileOfTheSameSize", olderFile(size), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = Remote(std::string(c.name) + ".p190");
        const fs::path oldName = s.ServerCopy(name + ".~uploading");
        const fs::path newName = s.ServerCopy(name);

        const auto errors = RenameLosingTheAnswer(source, name, size, [&] { c.leave(oldName, newName); });

        if (c.done) {
            EXPECT_EQ(errors, std::vector<std::string>{});
            EXPECT_FALSE(failedForConnection);
            EXPECT_FALSE(fs::exists(oldName));
            EXPECT_EQ(TransferTesting::Sha256Sum(newName), hash);
        } else {
            ASSERT_FALSE(errors.empty());
            EXPECT_TRUE(errors[0].starts_with("Unable to rename file: ")) << errors[0];
            EXPECT_EQ(connectionFailure, App::ConnectionFailure::None);
            EXPECT_EQ(TransferTesting::Sha256Sum(oldName), hash);
            EXPECT_NE(TransferTesting::Sha256Sum(newName), hash);
        }
    }
}

// The server falls silent while the connection waits for the next step: that step ends within the idle time
// as a failure of the connection, and leaves nothing behind for the step after it.
TEST_P(FTPProcessServerTest, AStepOverASharedConnectionToASilentServerTimesOutAndDropsIt) {
    using Clock = std::chrono::steady_clock;
    const std::string source = s.LocalFile("L01.p190", 1000);
    const App::FTPProcessParms steps[] = {
        {FTPOperation::Delete, Remote("old.p190"), ""}, // a refused delete would keep the connection
        {FTPOperation::Upload, source, Remote("L02.p190"), false, false, true},
    };
    for (const App::FTPProcessParms& parms : steps) {
        SCOPED_TRACE(FTPOperationName(parms.operation));
        Proxied via(s);
        auto& [proxy, details, connections] = via;
        ASSERT_EQ(Run({FTPOperation::Upload, source, Remote("L01.p190"), false, true, true}, details, {},
                      connections),
                  std::vector<std::string>{});
        proxy.Pause();
        FTPProcess process(details, parms);
        process.SetTimeouts({std::chrono::seconds(2), std::chrono::seconds(2)});
        process.SetConnections(connections);
        const auto start = Clock::now();

        RunThreaded(process, client);

        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        EXPECT_TRUE(process.HasErrors());
        EXPECT_TRUE(process.FailedForConnection()) << process.GetErrorsText();
        EXPECT_EQ(connections->Take(details), nullptr);
        EXPECT_EQ(proxy.Connections(), 1);
    }
}

TEST_P(FTPProcessServerTest, UploadsIntoNewNestedFoldersWithTheChecksumFile) {
    for (const std::string& target : {Remote("P2/sub dir/L01.p190"), "/Other/" + s.folder + "/a/L01.p190"}) {
        SCOPED_TRACE(target);
        const std::string source = s.LocalFile("L01.p190", 3 * 1024 * 1024 + 17);
        App::FTPProcessParms parms{FTPOperation::Upload, source, target, false, true, true};

        EXPECT_EQ(Run(parms), std::vector<std::string>{});

        const std::string hash = TransferTesting::Sha256Sum(source);
        EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(target)), hash);
        EXPECT_EQ(TestSupport::ReadFile(s.ServerCopy(target + ".cs.txt")), hash + "\n");
        EXPECT_EQ(TestSupport::ReadFile(source + ".cs.txt"), hash + "\n"); // kept for the main process
    }
}

// The folder requests the FTP server logged for names holding `part` ("MKD <path> <reply>" lines).
long FolderRequestsLogged(const std::string& part) {
    const char* const servers = std::getenv("KORVANE_TEST_SERVERS");
    if (!servers)
        return -1;
    std::ifstream log(fs::path(servers).parent_path() / "ftp.log");
    long count = 0;
    for (std::string line; std::getline(log, line);)
        count += line.find("MKD ") != std::string::npos && line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// The uploads of one run make each remote folder once. A folder removed from the server meanwhile fails the
// next upload into it, which makes the run forget it, so the upload after that makes it again; so does the
// next run.
TEST_P(FTPProcessServerTest, EachRemoteFolderIsMadeOncePerRun) {
    const std::string source = s.LocalFile("L01.p190", 1000);
    auto connections = std::make_shared<App::TransferConnections>();
    const auto upload = [&](const std::string& name) {
        return Run({FTPOperation::Upload, source, Remote("P2/" + name), false, true, true}, {}, {},
                   connections);
    };
    const std::vector<std::string> none;

    EXPECT_EQ(upload("a.p190"), none);
    EXPECT_EQ(upload("b.p190"), none);
    if (IsFtp()) {
        EXPECT_EQ(FolderRequestsLogged(s.folder), 2); // the test's folder and its P2, once each
    }
    fs::remove_all(s.ServerCopy(Remote("P2")));
    EXPECT_FALSE(upload("c.p190").empty());
    EXPECT_EQ(upload("d.p190"), none);
    const auto landed = [&](const std::string& name) {
        return TestSupport::ReadFile(s.ServerCopy(Remote("P2/" + name) + ".cs.txt")) ==
               TransferTesting::Sha256Sum(source) + "\n";
    };
    EXPECT_TRUE(landed("d.p190"));
    connections->CloseAll(); // the run ends
    fs::remove_all(s.ServerCopy(Remote("P2")));
    EXPECT_EQ(upload("e.p190"), none);

    EXPECT_TRUE(landed("e.p190"));
    if (IsFtp()) {
        EXPECT_EQ(FolderRequestsLogged(s.folder), 6);
    }
    connections->CloseAll();
}

// A folder the server refuses to make fails the upload into it with the server's reason for the folder, not
// only with the missing folder the upload then meets. The refusal: over SFTP a folder owned by root on the
// server's disk; the FTP server runs as root, so there the folder is made immutable.
TEST_P(FTPProcessServerTest, AFolderTheServerRefusesFailsTheUploadWithTheReason) {
    const fs::path locked = s.ServerCopy(Remote("locked"));
    fs::create_directories(locked);
    struct Unlock {
        fs::path folder;
        bool immutable = false;
        ~Unlock() {
            if (immutable)
                TestSupport::RunCommand("chattr -i " + TestSupport::ShellQuote(folder.string()));
        }
    } unlock{locked};
    if (IsFtp()) {
        unlock.immutable =
            TestSupport::RunCommand("chattr +i " + TestSupport::ShellQuote(locked.string())).exitCode == 0;
        if (!unlock.immutable)
            GTEST_SKIP() << "chattr +i does not work on the server's disk";
    }
    const std::string source = s.LocalFile("L01.p190", 1000);

    const auto errors = Run({FTPOperation::Upload, source, Remote("locked/sub/L01.p190"), false, true, true});

    ASSERT_FALSE(errors.empty());
    const std::string prefix = "Unable to create folder " + Remote("locked/sub") + ": ";
    EXPECT_TRUE(errors[0].starts_with(prefix)) << Utils::JoinStrings(errors, "; ");
    const std::string reason = IsFtp() ? "550" : "Permission denied";
    EXPECT_NE(errors[0].find(reason, prefix.size()), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(locked / "sub"));
}

// An upload into folders that exist, refused for another reason (its name is taken by a folder): the
// folders' refusals (over FTP "550 Create directory operation failed.", as vsftpd answers) are no part of
// the failure. To see that a folder is there the FTP server goes into it, and it must be back in the login
// folder for the next file of the connection.
TEST_P(FTPProcessServerTest, FoldersThatExistAreNoReasonForAFailedUpload) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    ASSERT_TRUE(s.client->CreateDirectory(Remote("P2")));
    ASSERT_TRUE(s.client->CreateDirectory(Remote("P2/L01.p190")));
    const auto connections = std::make_shared<App::TransferConnections>();
    const std::string source = s.LocalFile("L02.p190", 1000);

    EXPECT_EQ(Run({FTPOperation::Upload, source, Remote("P2/L02.p190"), false, true}, {}, {}, connections),
              std::vector<std::string>{});
    EXPECT_EQ(Run({FTPOperation::Upload, source, Remote("L03.p190")}, {}, {}, connections),
              std::vector<std::string>{});
    connections->CloseAll();
    const auto errors =
        Run({FTPOperation::Upload, s.LocalFile("L01.p190", 1000), Remote("P2/L01.p190"), false, true, true});

    EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(Remote("L03.p190"))),
              TransferTesting::Sha256Sum(source));
    ASSERT_FALSE(errors.empty());
    for (const std::string& error : errors)
        EXPECT_EQ(error.find("Unable to create folder"), std::string::npos) << error;
}

TEST_P(FTPProcessServerTest, RenameOverAnExistingFile) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));
    ASSERT_TRUE(s.Put(Remote("new.~uploading"), 1000));
    ASSERT_TRUE(s.Put(Remote("old"), 10));

    const auto errors = Run({FTPOperation::Rename, Remote("new.~uploading"), Remote("old"), true});

    if (IsFtp()) {
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(fs::file_size(s.ServerCopy(Remote("old"))), 1000u);
        EXPECT_FALSE(fs::exists(s.ServerCopy(Remote("new.~uploading"))));
    } else { // the server refuses to replace a name; the engine deletes the old file first
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].starts_with("Unable to rename file: ")) << errors[0];
        EXPECT_GT(errors[0].size(), std::string("Unable to rename file: ").size());
        EXPECT_EQ(fs::file_size(s.ServerCopy(Remote("old"))), 10u);
    }
}

TEST_P(FTPProcessServerTest, DeleteOfAMissingFileFailsWithTheServersReason) {
    const auto errors = Run({FTPOperation::Delete, Remote("missing.p190"), ""});

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Unable to delete file: ")) << errors[0];
    EXPECT_GT(errors[0].size(), std::string("Unable to delete file: ").size());
}

TEST_P(FTPProcessServerTest, MissingLocalFileFails) {
    const std::string missing = s.local.File("missing.p190");

    EXPECT_EQ(Run({FTPOperation::Upload, missing, Remote("missing.p190"), false, true, true}),
              (std::vector<std::string>{"Unable to upload file: " + missing,
                                        "Cannot find file: \n    " + missing}));
    EXPECT_FALSE(failedForConnection);
    EXPECT_FALSE(fs::exists(s.ServerCopy(Remote("missing.p190"))));
}

// A connection that cannot be made fails the step with what it was for, then the reason once, as libcurl
// or the server gave it.
TEST_P(FTPProcessServerTest, AFailedConnectionSaysWhyOnce) {
    const struct {
        const char* name;
        std::function<void(App::FTPConnectionDetails&)> spoil;
        App::ConnectionFailure failure;
        std::string reason;
    } cases[] = {
        {"WrongPassword", [](auto& details) { details.pwd = "wrong"; }, App::ConnectionFailure::LoginRefused,
         IsFtp() ? "Error 67: 530 Authentication failed." : "Error 67: Authentication failure"},
        {"ClosedPort", [](auto& details) { details.port = TestSupport::ClosedPort(); },
         App::ConnectionFailure::NoAnswer, "Error 7: Failed to connect to 127.0.0.1 port"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto details = s.details;
        c.spoil(details);

        const auto errors = Run({FTPOperation::Delete, Remote("x"), ""}, details);

        ASSERT_EQ(errors.size(), 2u) << Utils::JoinStrings(errors, "; ");
        EXPECT_EQ(errors[0], IsFtp() ? "Unable to open FTP connection" : "Unable to open SFTP connection");
        EXPECT_TRUE(errors[1].starts_with(c.reason)) << errors[1];
        EXPECT_TRUE(failedForConnection);
        EXPECT_EQ(connectionFailure, c.failure);
    }
}

// vsftpd, when its helper process is gone, answers "500 OOPS: ..." and closes the connection (the test FTP
// server does so for a name holding korvane-server-fails); an SFTP server whose chroot cannot be entered
// takes the login and ends every session (the test's own server, its sessions killed and its chroot made
// writable by the group). Either answered, so the step failed for its connection, with the server's reason.
TEST_P(FTPProcessServerTest, AServerThatFailsWithAnErrorReplySaysSo) {
    std::optional<TestSupport::BenchServers> own;
    auto details = s.details;
    std::string why;
    if (!IsFtp()) {
        own.emplace();
        const TestSupport::TestServer* server = own->Find("SFTP", why);
        if (!server)
            GTEST_SKIP() << why;
        details = TestSupport::ConnectionDetails(*server);
    }
    const auto connections = std::make_shared<App::TransferConnections>();
    const std::string source = s.LocalFile("L01.p190", 1000);
    ASSERT_EQ(Run({FTPOperation::Upload, source, Remote("L01.p190"), false, true}, details, {}, connections),
              std::vector<std::string>{});
    std::string failing = Remote("korvane-server-fails.p190");
    std::optional<TestSupport::FolderModeGuard> broken;
    if (own) {
        broken.emplace(own->Find("SFTP", why)->rootDir, 0775);
        ASSERT_TRUE(broken->Changed());
        ASSERT_GT(own->KillSessions("SFTP"), 0);
        failing = Remote("L02.p190");
    }

    const auto errors = Run({FTPOperation::Upload, source, failing}, details, {}, connections);

    EXPECT_EQ(connectionFailure, App::ConnectionFailure::ServerFailed) << Utils::JoinStrings(errors, "; ");
    ASSERT_EQ(errors.size(), 2u) << Utils::JoinStrings(errors, "; ");
    EXPECT_EQ(errors[0], "Unable to upload file: " + source);
    EXPECT_EQ(errors[1], IsFtp() ? "Error 25: 500 OOPS: priv_sock_get_int"
                                 : "Error 2: Failure initializing sftp session: Unable to startup channel");
    connections->CloseAll();
}

TEST_P(FTPProcessServerTest, UnknownOperationEndsWithAnError) {
    EXPECT_EQ(Run({static_cast<FTPOperation>(4), Remote("x"), ""}),
              std::vector<std::string>{"Unknown FTP operation: 4"});
}

// The cancel is made from the GUI thread while the worker waits inside the upload for a hand-over of a
// percent between 0 and 100, so it always lands in the middle of the transfer.
TEST_P(FTPProcessServerTest, CancelInTheMiddleOfALargeUploadEndsTheRunPromptly) {
    const std::string source = s.LocalFile("large.p190", largeFile);
    const std::string target = Remote("large.p190");
    std::chrono::steady_clock::time_point cancelledAt;
    const auto cancelMidway = [&](App::ThreadedProcessThread& thread, const App::ProcessProgress& now) {
        if (now.statusText == "Uploading file: large.p190" && now.percentDone > 0 && now.percentDone < 100 &&
            cancelledAt == std::chrono::steady_clock::time_point{}) {
            cancelledAt = std::chrono::steady_clock::now();
            thread.Cancel();
        }
    };

    const auto errors = Run({FTPOperation::Upload, source, target, false, true, true}, {}, cancelMidway);
    const auto ended = std::chrono::steady_clock::now();

    ASSERT_NE(cancelledAt, std::chrono::steady_clock::time_point{});
    EXPECT_LT(ended - cancelledAt, std::chrono::seconds(5));
    EXPECT_EQ(client.states, (std::vector<int>{1, 4, 5}));
    ASSERT_GE(errors.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(errors.begin(), errors.begin() + 2),
              (std::vector<std::string>{"Unable to upload file: " + source, "Upload cancelled"}));
    EXPECT_FALSE(failedForConnection);
    std::error_code ignored;
    EXPECT_LT(fs::file_size(s.ServerCopy(target), ignored), static_cast<std::uintmax_t>(largeFile));
    EXPECT_FALSE(fs::exists(s.ServerCopy(target + ".cs.txt")));
}

TEST_P(FTPProcessServerTest, AServerThatNeverAnswersEndsTheStepWithinTheTimeOut) {
    TestSupport::StallingProxy proxy(s.server.host, s.server.port);
    proxy.Pause();
    auto details = s.details;
    details.port = proxy.Port();
    FTPProcess process(details, {FTPOperation::Delete, Remote("x"), ""});
    process.SetTimeouts({std::chrono::seconds(1), std::chrono::seconds(1)});
    const auto start = std::chrono::steady_clock::now();

    RunThreaded(process, client);

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    ASSERT_TRUE(process.HasErrors());
    EXPECT_EQ(process.GetErrors()[0],
              IsFtp() ? "Unable to open FTP connection" : "Unable to open SFTP connection");
    EXPECT_EQ(process.GetConnectionFailure(), App::ConnectionFailure::NoAnswer);
}

// The server stops answering in the middle of the upload: the step ends with the idle time-out, and the
// failure is one of the connection, not of the file.
TEST_P(FTPProcessServerTest, AConnectionThatFallsSilentDuringTheUploadFailsAsAConnection) {
    TestSupport::StallingProxy proxy(s.server.host, s.server.port);
    auto details = s.details;
    details.port = proxy.Port();
    const std::string source = s.LocalFile("large.p190", largeFile);
    FTPProcess process(details, {FTPOperation::Upload, source, Remote("large.p190"), false, true, true});
    process.SetTimeouts({std::chrono::seconds(2), std::chrono::seconds(1)});
    process.SetProgressInterval(std::chrono::milliseconds(0));
    bool paused = false;

    RunThreaded(process, client, [&](App::ThreadedProcessThread&, const App::ProcessProgress& now) {
        if (now.statusText == "Uploading file: large.p190" && now.percentDone > 0 && !paused) {
            paused = true;
            proxy.Pause();
        }
    });

    ASSERT_TRUE(paused);
    ASSERT_TRUE(process.HasErrors());
    EXPECT_EQ(process.GetErrors()[0], "Unable to upload file: " + source);
    EXPECT_TRUE(process.FailedForConnection()) << process.GetErrorsText();
}

// A server that stops answering in the middle of an upload: Stop (a cancel) and the idle time-out must each
// end the step within seconds, not after another wait for the server's goodbye.
TEST_P(FTPProcessServerTest, AServerThatStopsAnsweringMidUploadIsLeftAtOnce) {
    using Clock = std::chrono::steady_clock;
    const std::string source = s.LocalFile("stalled.p190", largeFile);
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "stopped" : "timed out");
        TestSupport::StallingProxy proxy(s.server.host, s.server.port);
        auto details = s.details;
        details.port = proxy.Port();
        const auto idle = std::chrono::seconds(stop ? 30 : 4);
        auto process = std::make_unique<FTPProcess>(
            details,
            App::FTPProcessParms{FTPOperation::Upload, source, Remote("stalled.p190"), false, true, true});
        process->SetTimeouts({std::chrono::seconds(10), idle});
        process->SetProgressInterval(std::chrono::milliseconds(0));
        RecordingClient watcher;
        bool paused = false;
        watcher.onProgress = [&](const App::ProcessProgress& now) {
            if (now.statusText == "Uploading file: stalled.p190" && now.percentDone > 0 && !paused) {
                proxy.Pause();
                paused = true;
            }
        };
        TestSupport::EventPump pump;
        App::ThreadOptions options;
        options.ownsProcess = false;
        auto thread = std::make_unique<App::ThreadedProcessThread>(process.get(), options);
        thread->SetClient(&watcher, true);
        thread->Start();
        ASSERT_TRUE(pump.WaitUntil([&] { return paused; }, std::chrono::seconds(60)));
        pump.WaitUntil([] { return false; }, std::chrono::seconds(1)); // the server is silent by now
        const auto from = Clock::now();
        if (stop)
            thread->Cancel();
        ASSERT_TRUE(pump.WaitUntil([&] { return watcher.Finished(); }, std::chrono::seconds(120)));
        thread.reset();
        process.reset(); // the connection is closed by now, or here
        const auto took = Clock::now() - from;

        // The silence is found within a second of the idle time; the time-out's clock started 1 s before
        // `from`.
        const auto allowed = stop ? std::chrono::seconds(5) : idle + std::chrono::milliseconds(1500);
        EXPECT_LT(took, allowed) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                 << " ms";
    }
}

// On a slow link the socket's buffers take megabytes at once: the bar must follow what the server has taken,
// so every percent the window gets is at most what the server's copy holds (give or take the server's
// receive buffers), and it rises in steps along the upload instead of jumping to where the buffers took the
// file and sitting there. The FTP server takes 256 KiB a second on its data connections; the SFTP server is
// reached through a proxy that passes as much.
TEST_P(FTPProcessServerTest, UploadProgressFollowsWhatASlowServerHasTaken) {
    constexpr int rate = 256 * 1024;
    constexpr std::int64_t size = 2 * 1024 * 1024;
    constexpr std::int64_t slack = 256 * 1024;
    std::optional<TestSupport::BenchServers> slowServer;
    std::optional<TestSupport::StallingProxy> slowLink;
    TestSupport::TestServer server = s.server;
    auto details = s.details;
    if (IsFtp()) {
        TestSupport::BenchServerPlace place;
        place.ftpReadLimit = rate;
        slowServer.emplace(place);
        std::string why;
        const TestSupport::TestServer* found = slowServer->Find("FTP", why);
        ASSERT_NE(found, nullptr) << why;
        server = *found;
        details = TestSupport::ConnectionDetails(server);
    } else {
        slowLink.emplace(s.server.host, s.server.port);
        slowLink->LimitUpload(rate);
        details.port = slowLink->Port();
    }
    const std::string source = s.LocalFile("slow.p190", size);
    const fs::path copy = server.LocalPath(Remote("slow.p190"));
    std::vector<int> shown;
    std::int64_t mostAhead = 0; // of what the server's copy held when the window got the percent
    const auto watch = [&](App::ThreadedProcessThread&, const App::ProcessProgress& now) {
        const int percent = static_cast<int>(now.percentDone);
        if (now.statusText != "Uploading file: slow.p190" || (!shown.empty() && shown.back() == percent))
            return;
        shown.push_back(percent);
        std::error_code missing;
        const auto held = static_cast<std::int64_t>(fs::file_size(copy, missing));
        mostAhead = std::max(mostAhead, percent * size / 100 - (missing ? 0 : held));
    };

    EXPECT_EQ(Run({FTPOperation::Upload, source, Remote("slow.p190"), false, true}, details, watch),
              std::vector<std::string>{});

    EXPECT_LE(mostAhead, slack) << Utils::JoinStrings(ToTexts(shown), " ");
    const auto steps = std::count_if(shown.begin(), shown.end(), [](int p) { return p > 0 && p < 100; });
    EXPECT_GE(steps, 3) << Utils::JoinStrings(ToTexts(shown), " ");
    EXPECT_EQ(shown.back(), 100);
}

INSTANTIATE_TEST_SUITE_P(Servers, FTPProcessServerTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Servers, SftpRenameTest, testing::Values("SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

// An FTP server that reads 256 KiB a second on its data connections, as one behind a slow link: what the
// socket holds at the end of a file takes seconds to drain.
class FTPSlowServerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        server = slowServer.Find("FTP", why);
        ASSERT_NE(server, nullptr) << why;
        TestSupport::WriteNoiseFile(source, 4 * 1024 * 1024);
    }

    // Uploads the source under the remote name with the idle time-out; the errors.
    std::vector<std::string> Upload(const std::string& remoteName, std::chrono::seconds idle) const {
        FTPProcess process(TestSupport::ConnectionDetails(*server),
                           {FTPOperation::Upload, source, remoteName, false, true});
        process.SetTimeouts({std::chrono::seconds(10), idle});
        RecordingClient recorded;
        RunThreaded(process, recorded, {});
        return process.GetErrors();
    }

    static TestSupport::BenchServerPlace Place() {
        TestSupport::BenchServerPlace place;
        place.ftpReadLimit = 256 * 1024;
        return place;
    }

    TestSupport::BenchServers slowServer{Place()};
    const TestSupport::TestServer* server = nullptr;
    const TestSupport::TempDir local;
    const std::string source = local.File("slow.p190");
};

// The server answers only once it has read the whole file: that wait is the server taking the file, not a
// server that fell silent, however much longer than the idle time-out it lasts.
TEST_F(FTPSlowServerTest, AnUploadWhoseLastBytesTakeLongerThanTheIdleTimeOutToReachTheServerSucceeds) {
    EXPECT_EQ(Upload("slow.p190", std::chrono::seconds(2)), std::vector<std::string>{});
    EXPECT_EQ(TransferTesting::Sha256Sum(server->LocalPath("slow.p190").string()),
              TransferTesting::Sha256Sum(source));
}

// The server's disk fills while the socket still holds the end of the file, the last byte held back: the
// server's refusal ends the data connection, and the upload fails at once saying the disk may be full,
// instead of waiting out the idle time-out for a server that seems to have stopped answering.
TEST_F(FTPSlowServerTest, ADiskThatFillsWithTheEndOfTheFileStillInTheSocketIsToldAtOnce) {
    TestSupport::SmallFilesystem disk(server->LocalPath("small"), 3 * 1024 * 1024, ::getuid(), ::getgid());
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Error();

    const std::string errors = Utils::JoinStrings(Upload("small/slow.p190", std::chrono::seconds(60)), " | ");
    EXPECT_NE(errors.find("its disk may be full"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("did not answer"), std::string::npos) << errors;
}

} // namespace
