// Servers at their limits, end to end on the loopback servers: a disk that fills during an upload, names as
// long as the servers' file systems take, sessions that die and servers that fail or refuse the login.

#include "tests/e2e/E2eProject.h"
#include "tests/support/BenchServers.h"
#include "tests/support/FolderModeGuard.h"
#include "tests/support/SmallFilesystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;
using E2e::Indented;
using E2e::Patterned;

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
    const std::string content = Patterned(3 * MiB);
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
        // The SFTP server answers the write of a full disk with a status, which libcurl words as a broken
        // session would be.
        if (c.diskFull && GetParam() == "SFTP") {
            EXPECT_NE(row.err_msg.find(why + "The server refused to write the file"), std::string::npos)
                << row.err_msg;
        }
        for (const std::string& line : project->Log())
            EXPECT_EQ(line.find("Unable to reach the server"), std::string::npos) << line;
        EXPECT_EQ(P2FolderNames(),
                  c.diskFull ? std::vector<std::string>{"filler"} : std::vector<std::string>{});
        EXPECT_EQ(project->Files().GetFileByPath(next).upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(TestSupport::ReadFile(project->ServerCopy("/" + after)), "sent after\n");
        fs::remove(P2Folder() / "filler");
    }
}

// Servers of the test's own, each FTP session in a process of its own as sshd's are, so that a test may
// kill the sessions or make the SFTP server fail without touching other tests' uploads.
class OwnServerTest : public testing::TestWithParam<std::string> {
protected:
    static constexpr char Stops[] = ", file processing stops; the file stays queued for the next run: ";

    void SetUp() override {
        std::string why;
        server = servers.Find(GetParam(), why);
        if (!server)
            GTEST_SKIP() << why;
        project = std::make_unique<E2e::E2eProject>(*server, E2e::UniqueTag());
        project->Parms().p2_run_upload = true;
    }

    bool IsFtp() const { return GetParam() == "FTP"; }
    std::string Name(const std::string& stem) const { return stem + "_" + project->Tag() + ".p294"; }
    UploadFile Row(const std::string& path) { return project->Files().GetFileByPath(path); }
    void QueueInTwoPasses(int expectedRows) {
        project->Pass();
        project->Pass();
        ASSERT_EQ(project->Files().CountNotProcessed(), expectedRows);
    }
    // Each new SFTP session of the server ends after the login, as OpenSSH ends it when the chroot is
    // writable by the group; the sessions open now are killed, so the run has to log in again.
    void FailSftpSessions(std::optional<TestSupport::FolderModeGuard>& guard) {
        guard.emplace(server->rootDir, 0775);
        EXPECT_TRUE(guard->Changed());
        servers.KillSessions("SFTP");
    }
    void ExpectUploaded(const std::string& path, const std::string& remote) {
        SCOPED_TRACE(remote);
        const std::string copy = project->ServerCopy(remote);
        const std::string hash = E2e::Sha256Sum(copy);
        ASSERT_FALSE(hash.empty());
        EXPECT_EQ(hash, E2e::Sha256Sum(path));
        EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), hash + "\n");
        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed));
        EXPECT_EQ(row.num_failed_uploads, 0);
        EXPECT_EQ(row.err_msg, "");
    }
    // The file waits uncharged, its error text is the run's one warning, and the run's reason to stop is the
    // heading with the detail.
    void ExpectHeldUp(const std::string& path, const std::string& heading, const std::string& detail) {
        const UploadFile row = Row(path);
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
        EXPECT_EQ(row.num_failed_uploads, 0);
        EXPECT_EQ(WithoutTimes(row.err_msg), heading + Stops + detail);
        EXPECT_TRUE(project->Logged({"WARN: " + row.err_msg}));
        EXPECT_EQ(WithoutTimes(project->Process().GetStopReason()), heading + ": " + detail);
        EXPECT_EQ(project->Count("Deleting uploaded file after error:"), 0);
    }
    // libcurl says how long a refused connection took.
    static std::string WithoutTimes(const std::string& text) {
        return std::regex_replace(text, std::regex(" after [0-9]+ ms"), " after N ms");
    }

    TestSupport::BenchServers servers{TestSupport::BenchServerPlace{.ftpSessionProcesses = true}};
    const TestSupport::TestServer* server = nullptr;
    std::unique_ptr<E2e::E2eProject> project;
};

// The server's session dies in the middle of an upload (the listener stays up, as when a server restarts
// its worker or a firewall resets the connection) and retries of failed uploads are off: no refusal came,
// so the connection broke. The run stops saying so, the file and the one after it wait uncharged, and the
// next pass and run send both whole.
TEST_P(OwnServerTest, AnUploadWhoseSessionDiesStaysQueuedAndIsSentWholeByTheNextRun) {
    ASSERT_FALSE(project->Parms().retry_failed_uploads);
    const std::string content = Patterned(64 * MiB); // long enough to show percents between 0 and 100
    const std::string big = project->Write("P2/" + Name("L01"), content, 0);
    const std::string next = project->Write("P2/" + Name("L02"), E2e::Lines("P2 record ", 20), 1);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(2));
    int killed = 0;
    project->Controller().onProgress = [&](const E2e::ControllerStandIn::Progress& shown) {
        if (killed == 0 && shown.text == "Uploading file: " + Name("L01") && shown.percent > 0 &&
            shown.percent < 100)
            killed = servers.KillSessions(GetParam());
    };

    ASSERT_TRUE(project->Run());

    ASSERT_GT(killed, 0);
    const std::string heading = "The connection to the server broke";
    const std::string detail = "Unable to upload file: " + big + "; Error ";
    const UploadFile row = Row(big);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(row.num_failed_uploads, 0);
    EXPECT_TRUE(row.err_msg.starts_with(heading + Stops + detail)) << row.err_msg;
    EXPECT_TRUE(project->Process().GetStopReason().starts_with(heading + ": " + detail))
        << project->Process().GetStopReason();
    for (const std::string& line : project->Log())
        EXPECT_EQ(line.find("disk"), std::string::npos) << line;
    EXPECT_EQ(Row(next).upload_status, Domain::ToInt(UploadStatus::Pending));

    project->Controller().onProgress = nullptr;
    project->ClearLog();
    project->Pass();
    ASSERT_EQ(project->Files().CountNotProcessed(), 2);
    ASSERT_TRUE(project->Run());

    ExpectUploaded(big, "P2/" + Name("L01"));
    ExpectUploaded(next, "P2/" + Name("L02"));
    EXPECT_EQ(project->RemoteFiles(),
              (std::vector<std::string>{"P2/" + Name("L01"), "P2/" + Name("L01") + ".cs.txt",
                                        "P2/" + Name("L02"), "P2/" + Name("L02") + ".cs.txt"}));
}

// The server fails in the middle of a run. vsftpd, when its helper process is gone, answers "500 OOPS: ..."
// and closes the connection (the test FTP server does so for a name holding korvane-server-fails); an SFTP
// server whose chroot cannot be entered takes the login again and ends the session. The server answered, so
// the warning says that it failed, with its reason; as for a server that cannot be reached, the run stops
// and the file waits uncharged, without any clean-up asked of the server.
TEST_P(OwnServerTest, AServerThatFailsMidRunStopsTheRunSayingSo) {
    const std::string sent = project->Write("P2/" + Name("L01"), E2e::Lines("P2 record ", 20), 0);
    const std::string failingName = IsFtp() ? Name("L02_korvane-server-fails") : Name("L02");
    const std::string failing = project->Write("P2/" + failingName, E2e::Lines("P2 record ", 20), 1);
    const std::string waiting = project->Write("P2/" + Name("L03"), E2e::Lines("P2 record ", 20), 2);
    ASSERT_NO_FATAL_FAILURE(QueueInTwoPasses(3));
    std::optional<TestSupport::FolderModeGuard> failed;
    if (!IsFtp()) {
        project->Controller().onProgress = [&](const E2e::ControllerStandIn::Progress& shown) {
            if (!failed && shown.text == "Uploading file: " + failingName)
                FailSftpSessions(failed);
        };
    }

    ASSERT_TRUE(project->Run());

    ExpectUploaded(sent, "P2/" + Name("L01"));
    ExpectHeldUp(failing, "The server failed",
                 "Unable to upload file: " + failing + "; " +
                     (IsFtp() ? "Error 25: 500 OOPS: priv_sock_get_int"
                              : "Error 2: Failure initializing sftp session: Unable to startup channel"));
    EXPECT_EQ(Row(waiting).upload_status, Domain::ToInt(UploadStatus::Pending));
    EXPECT_EQ(Row(waiting).err_msg, "");
}

// A server that holds the run up at its login, in the whole text the operator reads (the row, the warning
// and the run's reason to stop): which of the server's failures it was, then what could not be done, then
// the server's or libcurl's reason, each once.
TEST_P(OwnServerTest, ARunTheServerHoldsUpAtTheLoginSaysWhyOnce) {
    const std::string open = "Unable to open " + GetParam() + " connection; ";
    struct Case {
        const char* name;
        std::function<void(App::FTPConnectionDetails&)> spoil;
        std::string heading;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"WrongPassword", [](auto& details) { details.pwd = "wrong"; }, "The server refused the login",
         IsFtp() ? "Error 67: 530 Authentication failed." : "Error 67: Authentication failure"},
        {"ClosedPort", [](auto& details) { details.port = TestSupport::ClosedPort(); },
         "Unable to reach the server",
         "Error 7: Failed to connect to 127.0.0.1 port <port> after N ms: "
         "Couldn't connect to server"},
    };
    // The server answers the login with an error of its own: the test FTP server as vsftpd does when it
    // cannot set the session up ("500 OOPS: ..."), the SFTP server by ending the session it took the login
    // for.
    if (IsFtp()) {
        cases.push_back({"ServerFails", [](auto& details) { details.user = "korvane-server-fails"; },
                         "The server failed", "Error 67: 500 OOPS: priv_sock_get_int"});
    } else {
        cases.push_back({"ServerFails", [](auto&) {}, "The server failed",
                         "Error 2: Failure initializing sftp session: Unable to startup channel"});
    }
    auto& details = project->Project().ftp_connection.details;
    const App::FTPConnectionDetails good = details;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        details = good;
        c.spoil(details);
        std::optional<TestSupport::FolderModeGuard> failed;
        if (std::string(c.name) == "ServerFails" && !IsFtp())
            FailSftpSessions(failed);
        // Older than the files of the cases before, which still wait: the run takes it first.
        const std::string file =
            project->Write("P2/" + Name("L1" + std::to_string(i)), "record\n", 10 - static_cast<int>(i));
        project->ClearLog();
        project->Pass();
        project->Pass();

        ASSERT_TRUE(project->Run());

        std::string reason = c.reason;
        if (const auto at = reason.find("<port>"); at != std::string::npos)
            reason.replace(at, 6, std::to_string(details.port));
        ExpectHeldUp(file, c.heading, open + reason);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OwnServerTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Servers, FullServerDiskTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

INSTANTIATE_TEST_SUITE_P(Servers, ServerEdgesTest, testing::Values("FTP", "SFTP"),
                         [](const auto& info) { return info.param; });

} // namespace
