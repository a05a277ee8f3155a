// Servers at their limits, end to end on the loopback servers: a disk that fills during an upload, and names
// as long as the servers' file systems take.

#include "tests/e2e/E2eProject.h"
#include "tests/support/BenchServers.h"
#include "tests/support/SmallFilesystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;
using E2e::Indented;

constexpr std::uint64_t MiB = 1024 * 1024;

class ServerEdgesTest : public E2e::E2eTest {
protected:
    // The temporary name the run logged for the upload of `sent`.
    std::string TemporaryNameOf(const std::string& sent) {
        const auto& log = P().Log();
        for (std::size_t i = 0; i + 3 < log.size(); ++i) {
            if (log[i] == "Starting file upload:" && log[i + 1] == Indented(sent) && log[i + 2] == "to")
                return log[i + 3].substr(4);
        }
        return "";
    }

    void ExpectUploaded(const std::string& path, const std::string& remote, bool checksum) {
        SCOPED_TRACE(remote);
        const std::string copy = P().ServerCopy(remote);
        const std::string hash = E2e::Sha256Sum(copy);
        ASSERT_FALSE(hash.empty());
        EXPECT_EQ(hash, E2e::Sha256Sum(path));
        if (checksum) {
            EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), hash + "\n");
        }
        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(row.err_msg, "");
    }
};

// The server's disk fills during the upload of a large file: the file fails with a text that says so, without
// a failure charged to it, the partial file is removed, and the smaller files after it still go. Once there
// is room, the next pass queues it again and it goes; the others are not sent again.
TEST_P(ServerEdgesTest, AFullServerDiskFailsTheFileUnchargedAndTheOthersStillGo) {
    const auto server = TestSupport::FindTestServer(GetParam());
    ASSERT_TRUE(server);
    struct stat login {};
    ASSERT_EQ(::stat(server->loginDir.c_str(), &login), 0);
    TestSupport::SmallFilesystem disk(server->rootDir / "Other" / P().Tag(), 1 * MiB, login.st_uid,
                                      login.st_gid);
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Error();
    auto& parms = P().Parms();
    parms.other_run_upload = true;
    parms.retry_failed_uploads = true;
    std::string content(3 * MiB, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string folder = "Other/" + P().Tag() + "/";
    const std::string big = P().Write(folder + "big.dat", content, 0);
    const std::string first = P().Write(folder + "a.txt", E2e::Lines("a ", 200), 1);
    const std::string second = P().Write(folder + "b.txt", E2e::Lines("b ", 200), 2);
    const std::string remoteFolder = "/" + folder;
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(3));

    ASSERT_TRUE(P().Run());

    const UploadFile failed = Row(big);
    EXPECT_EQ(failed.upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(failed.num_failed_uploads, 0);
    // The loopback servers drop the upload without saying why; a server that says so is named as full.
    EXPECT_NE(failed.err_msg.find("the server broke off the upload, its disk may be full: "),
              std::string::npos)
        << failed.err_msg;
    for (const std::string& line : P().Log())
        EXPECT_EQ(line.find("Unable to reach the server"), std::string::npos) << line;
    EXPECT_TRUE(
        P().Logged({"Deleting uploaded file after error:", Indented(remoteFolder + "big.dat.~uploading")}));
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remoteFolder + "a.txt", remoteFolder + "b.txt"}));
    ExpectUploaded(first, remoteFolder + "a.txt", false);
    ExpectUploaded(second, remoteFolder + "b.txt", false);

    ASSERT_TRUE(disk.Resize(16 * MiB)) << disk.Error();
    P().ClearLog();
    P().Pass();
    ASSERT_EQ(P().Files().CountNotProcessed(), 1);
    ASSERT_TRUE(P().Run());

    EXPECT_EQ(P().Count("Starting file upload:"), 1);
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{remoteFolder + "a.txt", remoteFolder + "b.txt",
                                                           remoteFolder + "big.dat"}));
    ExpectUploaded(big, remoteFolder + "big.dat", false);
    EXPECT_EQ(Row(big).num_failed_uploads, 0);
}

// Names up to the 255 bytes the servers' file systems take: the temporary names of a name too long to take
// ".~uploading" fall back to short ones and the file lands under its own name. A 255-byte name of a file
// with a checksum file leaves no room for ".cs.txt": the file fails saying the name is too long for its
// checksum file, and nothing of it reaches the server.
TEST_P(ServerEdgesTest, LongNamesAreUploadedUnderTheirOwnNamesOrFailSayingWhy) {
    auto& parms = P().Parms();
    parms.p2_run_upload = true;
    parms.other_run_upload = true;
    const auto nameOf = [&](std::size_t length) {
        const std::string tail = "_" + P().Tag() + ".p294";
        return std::string(length - tail.size(), 'L') + tail;
    };
    const std::string name240 = nameOf(240);
    const std::string name255 = nameOf(255);
    const std::string p240 = P().Write("P2/" + name240, E2e::Lines("P2 record ", 50), 0);
    const std::string other255 = P().Write("Other/" + P().Tag() + "/" + name255, "notes\n", 1);
    const std::string p255 = P().Write("P2/" + name255, E2e::Lines("P2 record ", 60), 2);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(3));

    ASSERT_TRUE(P().Run());

    ExpectUploaded(p240, "P2/" + name240, true);
    ExpectUploaded(other255, "/Other/" + P().Tag() + "/" + name255, false);
    const UploadFile refused = Row(p255);
    EXPECT_EQ(refused.upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(refused.num_failed_uploads, 1);
    EXPECT_EQ(refused.err_msg, "File processing failed: Unable to write checksum file: the name of " + p255 +
                                   " is too long to get its checksum file beside it (255 bytes at most with "
                                   "\".cs.txt\")\n");
    EXPECT_EQ(P().RemoteFiles(), (std::vector<std::string>{"/Other/" + P().Tag() + "/" + name255,
                                                           "P2/" + name240, "P2/" + name240 + ".cs.txt"}));
    for (const std::string& path : {p240, other255, p255}) {
        const std::string temporary = TemporaryNameOf(path);
        SCOPED_TRACE(temporary);
        ASSERT_FALSE(temporary.empty());
        EXPECT_LE(fs::path(temporary).filename().string().size() + 7, 255u);
        EXPECT_FALSE(fs::exists(P().ServerCopy(temporary)));
        EXPECT_FALSE(fs::exists(P().ServerCopy(temporary + ".cs.txt")));
    }
}

// vsftpd, when its helper process is gone, answers "500 OOPS: ..." and closes the connection (the test FTP
// server does so for a name holding korvane-server-fails). The server answered, so the warning says that it
// failed, with its reply; as for a server that cannot be reached, the run stops and the file waits
// uncharged, without any clean-up asked of the server.
TEST_P(ServerEdgesTest, AServerThatFailsMidRunStopsTheRunSayingSo) {
    if (GetParam() != "FTP")
        GTEST_SKIP() << "An SFTP server has no error reply of its own";
    P().Parms().p2_run_upload = true;
    const std::string sent = P().Write("P2/" + Tagged("L01", ".p294"), E2e::Lines("P2 record ", 20), 0);
    const std::string failing =
        P().Write("P2/" + Tagged("L02_korvane-server-fails", ".p294"), E2e::Lines("P2 record ", 20), 1);
    const std::string waiting = P().Write("P2/" + Tagged("L03", ".p294"), E2e::Lines("P2 record ", 20), 2);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(3));

    ASSERT_TRUE(P().Run());

    ExpectUploaded(sent, "P2/" + Tagged("L01", ".p294"), true);
    const UploadFile row = Row(failing);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.num_failed_uploads, 0);
    const std::string heading =
        "The server failed, file processing stops; the file stays queued for the next run: Unable to upload "
        "file: " +
        failing + "; ";
    EXPECT_TRUE(row.err_msg.starts_with(heading)) << row.err_msg;
    EXPECT_TRUE(row.err_msg.ends_with(": 500 OOPS: priv_sock_get_int")) << row.err_msg;
    EXPECT_TRUE(P().Logged({"WARN: " + row.err_msg}));
    EXPECT_EQ(P().Count("Deleting uploaded file after error:"), 0);
    EXPECT_EQ(Row(waiting).upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(Row(waiting).err_msg, "");
}

// Servers of the test's own, whose P2 folder is a small file system: the shared servers' P2 folder serves
// every test at once.
class FullServerDiskTest : public testing::TestWithParam<std::string> {
protected:
    static constexpr std::uint64_t DiskBytes = 16 * 1024;

    void SetUp() override {
        std::string why;
        server = servers.Find(GetParam(), why);
        if (!server)
            GTEST_SKIP() << why;
        struct stat login {};
        ASSERT_EQ(::stat(server->loginDir.c_str(), &login), 0);
        disk.emplace(P2Folder(), DiskBytes, login.st_uid, login.st_gid);
        if (!disk->Mounted())
            GTEST_SKIP() << disk->Error();
        project = std::make_unique<E2e::E2eProject>(*server, E2e::UniqueTag());
    }

    fs::path P2Folder() const { return server->loginDir / "P2"; }
    std::vector<std::string> P2FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(P2Folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TestSupport::BenchServers servers;
    const TestSupport::TestServer* server = nullptr;
    std::optional<TestSupport::SmallFilesystem> disk;
    std::unique_ptr<E2e::E2eProject> project;
};

// A server whose disk is full, or that has room for the file but not for its checksum file, answers but does
// not write (an SFTP server with a bare failure status, an FTP server with 451): the file fails uncharged
// with a text that names the disk, the temporary files the upload made are removed, and the run goes on with
// the next file.
TEST_P(FullServerDiskTest, AFileTheServerCannotWriteFailsUnchargedAndLeavesNothing) {
    auto& parms = project->Parms();
    parms.p2_run_upload = true;
    parms.other_run_upload = true;
    const struct {
        const char* name;
        bool diskFull;
        const char* failed; // the step's first error, before the local path
    } cases[] = {{"FullDisk", true, "Unable to upload file: "},
                 {"NoRoomForTheChecksumFile", false, "Unable to upload checksum file: "}};
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        if (c.diskFull)
            TestSupport::WriteFile((P2Folder() / "filler").string(), std::string(DiskBytes, 'f'));
        const std::string name = std::string(c.name) + "_" + project->Tag() + ".p294";
        const std::string file = project->Write("P2/" + name, std::string(DiskBytes, 'p'), 2 * i);
        const std::string after = "Other/" + project->Tag() + "/" + c.name + ".txt";
        const std::string next = project->Write(after, "sent after\n", 2 * i + 1);
        project->ClearLog();
        project->Pass();
        project->Pass();
        ASSERT_EQ(project->Files().CountNotProcessed(), 2);

        ASSERT_TRUE(project->Run());

        const UploadFile row = project->Files().GetFileByPath(file);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Failed));
        EXPECT_EQ(row.num_failed_uploads, 0);
        EXPECT_NE(row.err_msg.find(c.failed), std::string::npos) << row.err_msg;
        const std::string why = (GetParam() == "FTP" ? "Error 18: " : "Error 79: ") +
                                std::string("the server could not write the file, its disk may be full: ");
        EXPECT_NE(row.err_msg.find(why), std::string::npos) << row.err_msg;
        for (const std::string& line : project->Log())
            EXPECT_EQ(line.find("Unable to reach the server"), std::string::npos) << line;
        EXPECT_EQ(P2FolderNames(),
                  c.diskFull ? std::vector<std::string>{"filler"} : std::vector<std::string>{});
        EXPECT_EQ(project->Files().GetFileByPath(next).upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(TestSupport::ReadFile(project->ServerCopy("/" + after)), "sent after\n");
        fs::remove(P2Folder() / "filler");
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, FullServerDiskTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Servers, ServerEdgesTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

} // namespace
