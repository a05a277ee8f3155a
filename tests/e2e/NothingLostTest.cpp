// Nothing is lost and nothing wrong is left on the server: runs against the loopback servers while the server
// is gone, while the engine is killed in the middle of a file, and while files change under it.

#include "tests/e2e/E2eProject.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"
#include "utils/PendingFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;
using E2e::Indented;
using E2e::Lines;

constexpr char ChangedSinceQueued[] = "File has changed since it was queued, it will be processed later:";
constexpr auto DriverTimeout = std::chrono::seconds(60);

class NothingLostTest : public E2e::E2eTest {
protected:
    // The server's copy of a remote name, or "" when there is none.
    std::string ServerFile(const std::string& remote) {
        const std::string copy = P().ServerCopy(remote);
        return fs::exists(copy) ? TestSupport::ReadFile(copy) : std::string();
    }

    // A checksum file under its final name describes the data file under its final name, and that file is
    // whole: the old content or the new one.
    void ExpectNoMixedPair(const std::string& remote, const std::vector<std::string>& wholeContents) {
        const std::string copy = P().ServerCopy(remote);
        const bool data = fs::exists(copy);
        if (data) {
            EXPECT_NE(std::find(wholeContents.begin(), wholeContents.end(), TestSupport::ReadFile(copy)),
                      wholeContents.end())
                << remote << " holds a file that is neither the old nor the new one";
        }
        if (fs::exists(copy + ".cs.txt")) {
            ASSERT_TRUE(data) << "a checksum file without its data file";
            EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), E2e::Sha256Sum(copy) + "\n");
        }
    }

    // The file is on the server under its final name with the checksum file that describes it, and booked.
    void ExpectSent(const std::string& path, const std::string& remote, const std::string& content) {
        SCOPED_TRACE(remote);
        const std::string copy = P().ServerCopy(remote);
        EXPECT_EQ(ServerFile(remote), content);
        EXPECT_EQ(ServerFile(remote + ".cs.txt"), E2e::Sha256Sum(copy) + "\n");
        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(row.num_failed_uploads, 0);
    }

    // Kills the engine while a step shows `progress`; the temporary files it left in the project's folder.
    std::vector<std::string> LeftByKillDuring(const std::string& progress, const std::string& folder) {
        const auto driver = P().StartDriver({"--pause-in-progress", progress});
        EXPECT_TRUE(driver->WaitForLine("PAUSED", DriverTimeout)) << driver->Output();
        driver->Kill();
        std::vector<std::string> left;
        for (const std::string& entry : TestSupport::FolderNames(P().PathOf(folder))) {
            if (Utils::IsPendingFileName(entry))
                left.push_back(entry);
        }
        return left;
    }

    // The remote name holds the file sent before, with its checksum file.
    void PutOldPair(const std::string& remote, const std::string& content) {
        P().PutRemote(remote, content);
        const std::string local = P().PathOf("old-checksum");
        TestSupport::WriteFile(local, content);
        P().PutRemote(remote + ".cs.txt", E2e::Sha256Sum(local) + "\n");
        fs::remove(local);
    }
};

// Pass after pass the server is gone: no file is charged, each run ends at its first file with one warning,
// and once the server is back every file is sent.
TEST_P(NothingLostTest, EveryFileIsSentOnceTheServerIsBackAndNoneIsCharged) {
    P().Parms().p2_run_upload = true;
    P().Parms().retry_failed_uploads = true;
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(
            P().Write("P2/" + Tagged("L" + std::to_string(i), ".p294"), Lines("record ", 20 + i), i));
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(3));
    const int port = P().Project().ftp_connection.details.port;
    P().Project().ftp_connection.details.port = E2e::ClosedPort();

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        P().ClearLog();
        P().Pass();
        ASSERT_TRUE(P().Run());
        const auto warnings = std::count_if(P().Log().begin(), P().Log().end(),
                                            [](const std::string& line) { return line.starts_with("WARN"); });
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(P().Count("Starting file upload:"), 1);
        EXPECT_EQ(P().Count("Deleting uploaded file after error:"), 0);
        for (const std::string& path : paths) {
            EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Pending)) << path;
            EXPECT_EQ(Row(path).num_failed_uploads, 0) << path;
        }
    }
    EXPECT_EQ(P().RemoteFiles(), std::vector<std::string>{});

    P().Project().ftp_connection.details.port = port;
    P().Pass();
    ASSERT_TRUE(P().Run());
    for (const std::string& path : paths)
        ExpectSent(path, "P2/" + fs::path(path).filename().string(), TestSupport::ReadFile(path));
}

// The upload itself is refused (the temporary name is taken by a folder): the file fails, and the previous
// upload and its checksum file stay as they were.
TEST_P(NothingLostTest, AFailedReUploadLeavesThePreviousPair) {
    P().Parms().p2_run_upload = true;
    const std::string name = Tagged("L1", ".p294");
    const std::string remote = "P2/" + name;
    const std::string oldContent = Lines("old record ", 30);
    PutOldPair(remote, oldContent);
    fs::create_directories(P().ServerCopy(remote + ".~uploading"));
    const std::string path = P().Write("P2/" + name, Lines("new record ", 40), 0);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));

    ASSERT_TRUE(P().Run());

    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(Row(path).num_failed_uploads, 1);
    EXPECT_TRUE(Row(path).err_msg.find(path) != std::string::npos) << Row(path).err_msg;
    EXPECT_EQ(ServerFile(remote), oldContent);
    ExpectNoMixedPair(remote, {oldContent});
    EXPECT_TRUE(fs::exists(P().ServerCopy(remote + ".cs.txt")));

    fs::remove_all(P().ServerCopy(remote + ".~uploading"));
    UploadFile row = Row(path);
    row.upload_status = Domain::ToInt(UploadStatus::Pending);
    ASSERT_TRUE(P().Files().SaveFile(row));
    ASSERT_TRUE(P().Run());
    EXPECT_EQ(ServerFile(remote), TestSupport::ReadFile(path));
    ExpectNoMixedPair(remote, {TestSupport::ReadFile(path)});
}

// The engine is killed (SIGKILL of the process running it) before each remote step and in the middle of the
// upload. Whenever it dies, the final names hold no checksum file that does not describe the file beside it,
// and the next run sends the new pair.
TEST_P(NothingLostTest, AKillAtAnyRemoteStepLeavesNoMixedPairAndTheNextRunCompletes) {
    struct KillPoint {
        std::vector<std::string> options;
        std::int64_t size;
    };
    const std::vector<KillPoint> points = {
        {{"--pause-at", "Starting file upload:"}, 1000},
        {{"--pause-in-progress", "Uploading file: "}, 64 << 20},
        {{"--pause-at", "Deleting remote target checksum file:"}, 1000},
        {{"--pause-at", "Deleting remote target file:"}, 1000},
        {{"--pause-at", "Renaming remote uploaded file:"}, 1000},
        {{"--pause-at", "Renaming remote uploaded checksum file:"}, 1000},
        {{"--pause-at", "File processed successfully"}, 1000},
    };
    P().Parms().p2_run_upload = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const KillPoint& point = points[i];
        SCOPED_TRACE(point.options[1]);
        const std::string name = Tagged("K" + std::to_string(i), ".p294");
        const std::string remote = "P2/" + name;
        const std::string oldContent = "old content of " + name;
        PutOldPair(remote, oldContent);
        const std::string path = P().PathOf("P2/" + name);
        TestSupport::WriteNoiseFile(path, point.size);
        P().SetTime(path, 0);
        ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));
        const std::string newContent = TestSupport::ReadFile(path);

        const auto driver = P().StartDriver(point.options);
        ASSERT_TRUE(driver->WaitForLine("PAUSED", DriverTimeout)) << driver->Output();
        driver->Kill();

        ExpectNoMixedPair(remote, {oldContent, newContent});
        EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Processing));

        P().ClearLog();
        ASSERT_TRUE(P().Run());
        ExpectSent(path, remote, newContent);
        EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));
        fs::remove(path);
        for (const std::string& left : {remote, remote + ".cs.txt"})
            fs::remove(P().ServerCopy(left));
    }
}

// A run killed while it zips leaves the zip writer's temporary file beside the survey file; the next pass
// removes it and nothing else, and the file is sent whole.
TEST_P(NothingLostTest, TheTemporaryFileOfAKilledZipIsRemovedByTheNextPass) {
    P().Parms().sps_run_upload = P().Parms().sps_run_zip = true;
    const std::string name = Tagged("Z1", ".s");
    const std::string path = P().PathOf("SPS/" + name);
    TestSupport::WriteNoiseFile(path, 16 << 20);
    P().SetTime(path, 0);
    const std::string usersFile = P().Write("SPS/.notes.abcdefgh.tmp", "the user's", 1);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));

    const std::vector<std::string> left = LeftByKillDuring("Zipping file: ", "SPS");
    ASSERT_EQ(left.size(), 1u) << "the zip writer's temporary file";
    EXPECT_TRUE(left[0].starts_with("." + name + ".~zipped.zip.")) << left[0];

    P().ClearLog();
    P().Pass();

    EXPECT_TRUE(P().Logged(
        {"Removed a temporary file left by an interrupted run:", Indented(P().PathOf("SPS/" + left[0]))}));
    EXPECT_FALSE(fs::exists(P().PathOf("SPS/" + left[0])));
    EXPECT_EQ(TestSupport::ReadFile(usersFile), "the user's");
    ASSERT_TRUE(P().Run());
    EXPECT_EQ(E2e::Unzip("-p", P().ServerCopy("SPS/" + name + ".zip")), TestSupport::ReadFile(path));
}

// A run killed while it decimates leaves the decimator's temporary file beside the survey file; the next run,
// started without a pass, removes it before it decimates again, names it in the log, and sends the file.
TEST_P(NothingLostTest, TheTemporaryFileOfAKilledDecimationIsNamedByTheNextRun) {
    P().Parms().p1_run_upload = P().Parms().p1_run_decimate = true;
    const std::string name = Tagged("D1", ".p190");
    const std::string path = P().PathOf("P1/" + name);
    ASSERT_TRUE(TestSupport::WriteP190Survey(path, {.minimumBytes = 24 << 20, .cables = 4, .seed = 7u}));
    P().SetTime(path, 0);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));

    const std::vector<std::string> left = LeftByKillDuring("Decimating file: ", "P1");
    ASSERT_EQ(left.size(), 1u) << "the decimator's temporary file";

    P().ClearLog();
    ASSERT_TRUE(P().Run());

    EXPECT_TRUE(P().Logged(
        {"Removed a temporary file left by an interrupted run:", Indented(P().PathOf("P1/" + left[0]))}));
    EXPECT_FALSE(fs::exists(P().PathOf("P1/" + left[0])));
    const std::string remote = "P1/" + name + ".~decimated_v1.zip";
    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(E2e::Sha256Sum(P().ServerCopy(remote)), E2e::Sha256Sum(P().PathOf(remote)));
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(remote + ".cs.txt")),
              E2e::Sha256Sum(P().ServerCopy(remote)) + "\n");
}

// The file grows while the zip step reads it: what the step made is not sent; the file waits, uncharged, and
// the next run sends all of it.
TEST_P(NothingLostTest, AFileThatGrowsWhileItIsZippedIsNotSentInPart) {
    P().Parms().sps_run_upload = P().Parms().sps_run_zip = true;
    const std::string name = Tagged("G1", ".s");
    const std::string path = P().PathOf("SPS/" + name);
    TestSupport::WriteNoiseFile(path, 16 << 20);
    P().SetTime(path, 0);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));
    bool grown = false;
    P().Controller().onProgress = [&](const E2e::ControllerStandIn::Progress& shown) {
        if (!grown && shown.text.starts_with("Zipping file: ") && shown.percent > 0) {
            grown = true;
            P().Append(path, Lines("S more ", 1000));
        }
    };

    ASSERT_TRUE(P().Run());

    ASSERT_TRUE(grown);
    EXPECT_TRUE(P().Logged({ChangedSinceQueued, Indented(path)}));
    EXPECT_EQ(P().RemoteFiles(), std::vector<std::string>{});
    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(Row(path).num_failed_uploads, 0);

    ASSERT_TRUE(P().Run());
    EXPECT_EQ(E2e::Unzip("-p", P().ServerCopy("SPS/" + name + ".zip")), TestSupport::ReadFile(path));
    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Processed));
}

// A survey file that paused longer than a pass was sent, then grew: it is queued again and sent whole.
TEST_P(NothingLostTest, AFileThatGrowsAfterItWasSentIsSentAgain) {
    P().Parms().p1_run_upload = true;
    const std::string name = Tagged("L7", ".p190");
    const std::string path = P().Write("P1/" + name, Lines("first ", 100), 0);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));
    ASSERT_TRUE(P().Run());
    ExpectSent(path, "P1/" + name, Lines("first ", 100));

    P().Append(path, Lines("second ", 100));
    P().SetTime(path, 10);
    P().ClearLog();
    P().Pass();
    EXPECT_TRUE(
        P().Logged({"Uploaded file has changed since it was processed, it will be processed again once "
                    "it stops changing:",
                    Indented(path)}));
    EXPECT_EQ(P().Files().CountNotProcessed(), 0);
    P().Pass();
    ASSERT_EQ(P().Files().CountNotProcessed(), 1);
    ASSERT_TRUE(P().Run());

    ExpectSent(path, "P1/" + name, Lines("first ", 100) + Lines("second ", 100));
}

// The user keeps a zipped copy of the file under the name the server gets: the engine zips into a name of
// its own, sends that, and leaves the user's archive as it was, even when it deletes its intermediates.
TEST_P(NothingLostTest, AUsersArchiveBesideTheFileIsLeftAlone) {
    P().Parms().sps_run_upload = P().Parms().sps_run_zip = true;
    P().Parms().delete_intermediate = true;
    const std::string name = Tagged("U1", ".s");
    const std::string path = P().Write("SPS/" + name, Lines("S new ", 200), 0);
    const std::string users = P().PathOf("SPS/" + name + ".zip");
    TestSupport::WriteZip(users, {{name, "the user's own older copy"}});
    P().SetTime(users, 1);
    const std::string usersHash = E2e::Sha256Sum(users);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));

    ASSERT_TRUE(P().Run());

    EXPECT_EQ(E2e::Sha256Sum(users), usersHash);
    EXPECT_EQ(E2e::Unzip("-p", P().ServerCopy("SPS/" + name + ".zip")), Lines("S new ", 200));
    EXPECT_EQ(TestSupport::FolderNames(P().PathOf("SPS")), (std::vector<std::string>{name, name + ".zip"}));
    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Processed));
}

// Two archives each hold a survey file of one name; decimated, both would land on one remote name. The
// second fails with a text naming the first, whose upload stays on the server.
TEST_P(NothingLostTest, TwoArchivesHoldingOneEntryNameDoNotOverwriteEachOther) {
    P().Parms().p1_run_upload = P().Parms().p1_run_decimate = true;
    const std::string entry = Tagged("L1", ".p190");
    std::vector<std::string> archives;
    for (int i = 0; i < 2; ++i) {
        const std::string archive = P().PathOf("P1/" + Tagged(i == 0 ? "first" : "second", ".zip"));
        TestSupport::WriteZip(
            archive,
            {{entry,
              TestSupport::MakeP190Survey(
                  {.minimumBytes = 50000, .cables = 2 + i, .receiversPerCable = 30, .seed = 1u + i})}});
        P().SetTime(archive, i);
        archives.push_back(archive);
    }
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(2));

    ASSERT_TRUE(P().Run());

    const std::string remote = "P1/" + entry + ".~decimated_v1.zip";
    EXPECT_EQ(Row(archives[0]).upload_status, Domain::ToInt(UploadStatus::Processed));
    const UploadFile second = Row(archives[1]);
    EXPECT_EQ(second.upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(second.err_msg, "File processing failed: Remote file " + remote +
                                  " was already uploaded from another file: " + archives[0]);
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));
    ExpectNoMixedPair(remote, {TestSupport::ReadFile(P().ServerCopy(remote))});
    // The second archive was not decimated over the first one's output: the local file is the one sent.
    EXPECT_EQ(E2e::Sha256Sum(P().ServerCopy(remote)), E2e::Sha256Sum(P().PathOf(remote)));
}

INSTANTIATE_TEST_SUITE_P(Servers, NothingLostTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
