// The upload engine end to end: folder passes queue the project's files, a run on the headless GUI thread
// decimates, zips, checksums and uploads them to a real FTP or SFTP server on the loopback interface.

#include "tests/e2e/E2eProject.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/StallingProxy.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;

constexpr char Banner[] = "========================";
constexpr char FoundNew[] = "Found new file, this will be monitored for size changes:";
constexpr char Queued[] = "Monitored file has not changed size, this will now be processed:";
constexpr char Succeeded[] = "File processed successfully";
constexpr char Uploading[] = ".~uploading";

// A file as the run sends it: the queued file, what is sent in its place, and where it lands.
struct SentFile {
    std::string path;
    std::string sent;
    std::string remote;

    bool UsesChecksum() const { return !remote.starts_with("/"); }
};

std::vector<std::string> RemoteNamesOf(const std::vector<SentFile>& files) {
    std::vector<std::string> names;
    for (const SentFile& file : files) {
        names.push_back(file.remote);
        if (file.UsesChecksum())
            names.push_back(file.remote + ".cs.txt");
    }
    std::sort(names.begin(), names.end());
    return names;
}

using E2e::Indented;
using E2e::Lines;

class UploadEngineTest : public E2e::E2eTest {
protected:
    // The server holds the file under its final name, with a checksum file that matches it, and its row says
    // it was processed with the size of what was sent.
    void ExpectUploaded(const SentFile& file) {
        SCOPED_TRACE(file.remote);
        const std::string copy = P().ServerCopy(file.remote);
        const std::string hash = E2e::Sha256Sum(copy);
        ASSERT_FALSE(hash.empty());
        EXPECT_EQ(hash, E2e::Sha256Sum(file.sent));
        if (file.UsesChecksum()) {
            EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), hash + "\n");
        }
        const UploadFile row = Row(file.path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(row.uploaded_size, static_cast<std::int64_t>(fs::file_size(copy)));
        EXPECT_GT(row.uploaded_date.Value(), 0.0);
        EXPECT_EQ(row.err_msg, "");
    }

    // The lines of one file's remote steps: the upload under the temporary name, then the renames.
    void ExpectUploadLogged(const SentFile& file) {
        SCOPED_TRACE(file.remote);
        const std::string temporary = file.remote + Uploading;
        EXPECT_TRUE(
            P().Logged({"Starting file upload:", Indented(file.sent), "to", Indented(temporary), ""}));
        EXPECT_TRUE(P().Logged({"Deleting remote target file:", Indented(file.remote)}));
        EXPECT_TRUE(
            P().Logged({"Renaming remote uploaded file:", Indented(temporary + " to " + file.remote)}));
        const std::vector<std::string> checksumRename = {
            "Renaming remote uploaded checksum file:",
            Indented(temporary + ".cs.txt to " + file.remote + ".cs.txt")};
        EXPECT_EQ(P().Logged(checksumRename), file.UsesChecksum());
    }
};

TEST_P(UploadEngineTest, QueuesAndUploadsEveryKindOfFileUnderItsRemoteName) {
    auto& parms = P().Parms();
    parms.p1_run_upload = parms.p1_run_decimate = true;
    parms.p2_run_upload = parms.p2_run_line_list_upload = true;
    parms.sps_run_upload = parms.sps_run_zip = true;
    parms.other_run_upload = true;
    const std::string p1 = P().PathOf("P1/" + Tagged("L01", ".p190"));
    ASSERT_TRUE(
        TestSupport::WriteP190Survey(p1, {.minimumBytes = 1 << 20, .cables = 4, .receiversPerCable = 60}));
    P().SetTime(p1, 0);
    const std::string p2 = P().Write("P2/" + Tagged("L01", ".p294"), Lines("P2 record ", 500), 1);
    const std::string lineList = P().Write("P2/" + Tagged("lines", ".csv"), "L01, 1000, 1100\n", 2);
    parms.p2_line_list_file_path = lineList;
    const std::string spsContent = Lines("S  L01  ", 2000);
    const std::string sps = P().Write("SPS/" + Tagged("L01", ".s"), spsContent, 3);
    const std::string other = P().Write("Other/" + P().Tag() + "/a/b/x.dat", std::string(70000, '\x7f'), 4);
    const std::string decimated = p1 + ".~decimated_v1.zip";
    const std::string zipped = sps + ".~zipped.zip";
    const std::vector<SentFile> files = {
        {p1, decimated, "P1/" + Tagged("L01", ".p190.~decimated_v1.zip")},
        {p2, p2, "P2/" + Tagged("L01", ".p294")},
        {lineList, lineList, "P2/" + Tagged("lines", ".csv")},
        {sps, zipped, "SPS/" + Tagged("L01", ".s.zip")},
        {other, other, "/Other/" + P().Tag() + "/a/b/x.dat"},
    };

    // The line list is queued by the first pass; the other files once a second pass finds them unchanged.
    P().Pass();
    EXPECT_EQ(P().Files().CountNotProcessed(), 1);
    EXPECT_TRUE(P().Logged({"Line list file will be uploaded."}));
    for (const std::string& path : {p1, p2, sps, other})
        EXPECT_TRUE(P().Logged({FoundNew, Indented(path)})) << path;
    P().Pass();
    EXPECT_EQ(P().Files().CountNotProcessed(), 5);
    for (const std::string& path : {p1, p2, sps, other})
        EXPECT_TRUE(P().Logged({Queued, Indented(path)})) << path;

    ASSERT_TRUE(P().Run());

    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf(files));
    for (const SentFile& file : files) {
        ExpectUploaded(file);
        ExpectUploadLogged(file);
    }
    EXPECT_EQ(E2e::Unzip("-Z1", P().ServerCopy(files[0].remote)),
              Tagged("L01", ".p190.~decimated_v1") + "\n");
    EXPECT_LT(fs::file_size(decimated), fs::file_size(p1));
    EXPECT_EQ(E2e::Unzip("-p", P().ServerCopy(files[3].remote)), spsContent);
    EXPECT_TRUE(P().Logged({"Decimating file:", Indented(p1), "to"}));
    EXPECT_TRUE(P().Logged({"Zipping file:", Indented(sps), "to", Indented(zipped), ""}));
    EXPECT_EQ(P().Count(Succeeded), 5);
    EXPECT_TRUE(P().Logged({"", Banner, "Starting file processing", Banner, ""}));
    EXPECT_TRUE(P().Logged({"", Banner, "File processing complete", Banner, ""}));
    EXPECT_EQ(P().Count("WARN: Unable to update file."), 0);

    // The archives and checksum files the run left beside the files are not queued by later passes.
    P().ClearLog();
    P().Pass();
    P().Pass();
    EXPECT_EQ(P().Files().CountNotProcessed(), 0);
    EXPECT_EQ(P().Count(FoundNew), 0);
    EXPECT_TRUE(
        P().Logged({"Line list file has not changed since last upload, it will not be uploaded again."}));
}

// The remote steps of every file of a run go over one login per server, which the end of the run closes.
TEST_P(UploadEngineTest, ARunLogsInOnceForAllItsFiles) {
    auto& details = P().Project().ftp_connection.details;
    TestSupport::StallingProxy proxy(details.host, details.port);
    details.port = proxy.Port();
    P().Parms().p2_run_upload = P().Parms().other_run_upload = true;
    std::vector<SentFile> files;
    for (int i = 0; i < 3; ++i) {
        const std::string name = Tagged("L1" + std::to_string(i), ".p294");
        const std::string path = P().Write("P2/" + name, Lines("P2 record ", 10 + i), i);
        files.push_back({path, path, "P2/" + name});
    }
    const std::string other = P().Write("Other/" + P().Tag() + "/notes.txt", "notes\n", 3);
    files.push_back({other, other, "/Other/" + P().Tag() + "/notes.txt"});
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(4));

    ASSERT_TRUE(P().Run());

    EXPECT_EQ(proxy.Connections(), 1);
    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf(files));
    for (const SentFile& file : files)
        ExpectUploaded(file);

    P().Append(files[0].path, "one more record\n");
    P().Pass();
    P().Pass();
    ASSERT_TRUE(P().Run());
    EXPECT_EQ(proxy.Connections(), 2);
    ExpectUploaded(files[0]);
}

// A file that grows between two passes is watched until a pass finds it unchanged; one that grows after it
// was queued is put back by the run instead of being sent half written.
TEST_P(UploadEngineTest, AGrowingFileIsUploadedOnlyOnceItHasStoppedGrowing) {
    P().Parms().p2_run_upload = true;
    const std::string path = P().Write("P2/" + Tagged("L02", ".p294"), Lines("first ", 100), 0);
    const SentFile file{path, path, "P2/" + Tagged("L02", ".p294")};

    P().Pass();
    P().Append(path, Lines("second ", 100));
    P().Pass();
    EXPECT_TRUE(P().Logged({"Monitored file size has changed, monitoring will continue."}));
    EXPECT_EQ(P().Files().CountNotProcessed(), 0);
    P().Pass();
    ASSERT_EQ(P().Files().CountNotProcessed(), 1);

    P().Append(path, Lines("third ", 100));
    ASSERT_TRUE(P().Run());

    EXPECT_TRUE(
        P().Logged({"File has changed since it was queued, it will be processed later:", Indented(path)}));
    EXPECT_EQ(P().RemoteFiles(), std::vector<std::string>{});
    UploadFile row = Row(path);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.size, static_cast<std::int64_t>(fs::file_size(path)));

    ASSERT_TRUE(P().Run());

    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf({file}));
    ExpectUploaded(file);
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(file.remote)),
              Lines("first ", 100) + Lines("second ", 100) + Lines("third ", 100));
}

// A wrong password is no fault of the file: each run leaves it waiting, uncharged, with one warning that says
// the server refused the login, with its reply, and without asking the server for any clean-up, until the
// password is put right.
TEST_P(UploadEngineTest, AWrongPasswordLeavesTheFileWaitingUntilItIsCorrected) {
    P().Parms().p2_run_upload = true;
    const std::string rightPassword = P().Project().ftp_connection.details.pwd;
    P().Project().ftp_connection.details.pwd = "wrong-" + rightPassword;
    const std::string path = P().Write("P2/" + Tagged("L03", ".p294"), Lines("P2 record ", 10), 0);
    const SentFile file{path, path, "P2/" + Tagged("L03", ".p294")};
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        P().ClearLog();
        ASSERT_TRUE(P().Run());

        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
        EXPECT_EQ(row.num_failed_uploads, 0);
        EXPECT_TRUE(row.err_msg.starts_with("The server refused the login, file processing stops; the file "
                                            "stays queued for the next run: Unable to open " +
                                            GetParam() + " connection; "))
            << row.err_msg;
        EXPECT_NE(row.err_msg.find(GetParam() == "FTP" ? ": 530 " : ": Authentication failure"),
                  std::string::npos)
            << row.err_msg;
        const auto warnings = std::count_if(P().Log().begin(), P().Log().end(),
                                            [](const std::string& line) { return line.starts_with("WARN"); });
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(P().Count("Deleting uploaded file after error:"), 0);
        EXPECT_TRUE(P().Logged({"", Banner, "File processing stopped", Banner, ""}));
        EXPECT_EQ(P().RemoteFiles(), std::vector<std::string>{});
        P().Pass();
        EXPECT_EQ(P().Files().CountNotProcessed(), 1);
    }

    P().Project().ftp_connection.details.pwd = rightPassword;
    ASSERT_TRUE(P().Run());
    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf({file}));
    ExpectUploaded(file);
    EXPECT_EQ(Row(path).num_failed_uploads, 0);
}

// The old checksum file and the old file are deleted before the new ones take their names, so the rename
// works on a server that refuses to replace a name (SFTP) as well as on one that replaces it (FTP).
TEST_P(UploadEngineTest, FilesAlreadyOnTheServerAreReplaced) {
    auto& parms = P().Parms();
    parms.p2_run_upload = parms.p2_run_zip = parms.p2_run_line_list_upload = true;
    parms.other_run_upload = true;
    parms.delete_intermediate = true;
    const std::string p2Content = Lines("new P2 record ", 300);
    const std::string p2 = P().Write("P2/" + Tagged("L04", ".p294"), p2Content, 0);
    const std::string other = P().Write("Other/" + P().Tag() + "/doc/r.pdf", "new report", 1);
    const std::string lineList = P().Write("P2/" + Tagged("lines", ".csv"), "L04, 1, 2\n", 2);
    parms.p2_line_list_file_path = lineList;
    const std::vector<SentFile> files = {
        {p2, p2 + ".~zipped.zip", "P2/" + Tagged("L04", ".p294.zip")},
        {other, other, "/Other/" + P().Tag() + "/doc/r.pdf"},
        {lineList, lineList, "P2/" + Tagged("lines", ".csv")},
    };
    for (const SentFile& file : files) {
        P().PutRemote(file.remote, "old content of " + file.remote);
        if (file.UsesChecksum())
            P().PutRemote(file.remote + ".cs.txt", std::string(64, '0') + "\n");
    }
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(3));

    ASSERT_TRUE(P().Run());

    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf(files));
    EXPECT_EQ(E2e::Unzip("-p", P().ServerCopy(files[0].remote)), p2Content);
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(files[1].remote)), "new report");
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(files[2].remote)), "L04, 1, 2\n");
    for (const SentFile& file : files) {
        SCOPED_TRACE(file.remote);
        const std::string copy = P().ServerCopy(file.remote);
        if (file.UsesChecksum()) {
            EXPECT_TRUE(
                P().Logged({"Deleting remote target checksum file:", Indented(file.remote + ".cs.txt")}));
            EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), E2e::Sha256Sum(copy) + "\n");
        }
        const UploadFile row = Row(file.path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(row.uploaded_size, static_cast<std::int64_t>(fs::file_size(copy)));
        ExpectUploadLogged(file);
    }
    // The intermediates of the zipped file are gone, the queued files stay.
    EXPECT_TRUE(P().Logged({"Deleting zipped file:", Indented(p2 + ".~zipped.zip"), ""}));
    EXPECT_TRUE(P().Logged({"Deleting checksum file:", Indented(p2 + ".~zipped.zip.cs.txt"), ""}));
    EXPECT_EQ(TestSupport::FolderNames(P().PathOf("P2")),
              (std::vector<std::string>{Tagged("L04", ".p294"), Tagged("lines", ".csv")}));

    // The line list written again replaces what the engine itself uploaded before.
    P().Write("P2/" + Tagged("lines", ".csv"), "L04, 1, 2\nL05, 3, 4\n", 3);
    P().ClearLog();
    P().Pass();
    EXPECT_TRUE(P().Logged({"Line list file has changed since last upload, it will be uploaded again."}));
    ASSERT_EQ(P().Files().CountNotProcessed(), 1);
    ASSERT_TRUE(P().Run());

    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf(files));
    ExpectUploaded(files[2]);
    EXPECT_EQ(TestSupport::ReadFile(P().ServerCopy(files[2].remote)), "L04, 1, 2\nL05, 3, 4\n");
}

// A stop that does not let the current file finish cancels its upload in the middle and cleans the server;
// the file keeps its place in the queue and the next run sends it whole.
TEST_P(UploadEngineTest, AStopCancelsTheRunningUploadAndTheNextRunCompletesIt) {
    constexpr std::int64_t LargeFile = 128 * 1024 * 1024;
    P().Parms().p2_run_upload = true;
    const std::string path = P().PathOf("P2/" + Tagged("big", ".p294"));
    TestSupport::WriteNoiseFile(path, LargeFile);
    P().SetTime(path, 0);
    const SentFile file{path, path, "P2/" + Tagged("big", ".p294")};
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(1));

    ASSERT_TRUE(P().StartRun());
    ASSERT_TRUE(P().WaitUntil([this] { return P().Controller().UploadUnderway(); }));
    P().Process().Stop(false);
    ASSERT_TRUE(P().WaitForRunEnd());

    EXPECT_TRUE(P().Logged({"", "Stopping file processing", ""}));
    EXPECT_TRUE(P().Logged({"Cancelling current upload", "", "Cancelling upload", ""}));
    EXPECT_TRUE(P().Logged({"Deleting uploaded file after error:", Indented(file.remote + Uploading)}));
    EXPECT_TRUE(P().Logged({"", Banner, "File processing stopped", Banner, ""}));
    EXPECT_EQ(P().Count(Succeeded), 0);
    EXPECT_EQ(P().RemoteFiles(), std::vector<std::string>{});
    UploadFile row = Row(path);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.num_failed_uploads, 0);
    EXPECT_EQ(row.err_msg, "");

    P().ClearLog();
    ASSERT_TRUE(P().Run());

    EXPECT_EQ(P().RemoteFiles(), RemoteNamesOf({file}));
    ExpectUploaded(file);
    EXPECT_EQ(Row(path).num_failed_uploads, 0);
    EXPECT_TRUE(P().Logged({"", Banner, "File processing complete", Banner, ""}));
}

INSTANTIATE_TEST_SUITE_P(Servers, UploadEngineTest, testing::Values("FTP", "SFTP"),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
