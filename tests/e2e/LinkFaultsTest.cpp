// Connections that end the way they end on a real link: the servers run behind a link with a one-way delay,
// where a session that dies after it read everything sent to it closes with a FIN, not with the reset that
// loopback turns the same death into.

#include "tests/e2e/E2eProject.h"
#include "tests/support/BenchServers.h"
#include "tests/support/DelayedLink.h"
#include "tests/support/StallingProxy.h"
#include "tests/support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;
using E2e::Patterned;

constexpr std::size_t MiB = 1024 * 1024;

// The protocol and the one-way delay of the link in milliseconds.
using LinkCase = std::tuple<std::string, int>;

class DelayedLinkTest : public testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override {
        link.emplace(std::chrono::milliseconds(std::get<1>(GetParam())));
        if (!link->Up())
            GTEST_SKIP() << link->Fault();
        servers.emplace(TestSupport::BenchServerPlace{.commandPrefix = link->CommandPrefix(),
                                                      .address = TestSupport::DelayedLink::Address(),
                                                      .logRequests = false,
                                                      .ftpSessionProcesses = true});
        std::string why;
        server = servers->Find(Protocol(), why);
        if (!server)
            GTEST_SKIP() << why;
        project = std::make_unique<E2e::E2eProject>(*server, E2e::UniqueTag());
        project->Parms().p2_run_upload = true;
    }

    void TearDown() override {
        project.reset();
        servers.reset(); // before the link they listen behind
        link.reset();
    }

    const std::string& Protocol() const { return std::get<0>(GetParam()); }
    std::string Name(const std::string& stem) const { return stem + "_" + project->Tag() + ".p294"; }
    UploadFile Row(const std::string& path) { return project->Files().GetFileByPath(path); }

    std::optional<TestSupport::DelayedLink> link;
    std::optional<TestSupport::BenchServers> servers;
    const TestSupport::TestServer* server = nullptr;
    std::unique_ptr<E2e::E2eProject> project;
};

// The server's session processes are killed after a quarter of the file (retries off). Behind the link the
// session has read what reached it and its kernel ends the connection with a FIN: whatever the client notices
// first, the connection broke, so the file waits uncharged and the next run sends it whole.
TEST_P(DelayedLinkTest, AnUploadWhoseSessionEndsCleanlyStaysQueued) {
    ASSERT_FALSE(project->Parms().retry_failed_uploads);
    const std::string name = Name("L01");
    const std::string path = project->Write("P2/" + name, Patterned(32 * MiB), 0);
    project->Pass();
    project->Pass();
    ASSERT_EQ(project->Files().CountNotProcessed(), 1);
    int killed = 0;
    project->Controller().onProgress = [&](const E2e::ControllerStandIn::Progress& shown) {
        if (killed == 0 && shown.text == "Uploading file: " + name && shown.percent >= 25 &&
            shown.percent < 100)
            killed = servers->KillSessions(Protocol());
    };

    ASSERT_TRUE(project->Run());

    ASSERT_GT(killed, 0);
    const UploadFile row = Row(path);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Pending)) << row.err_msg;
    EXPECT_EQ(row.num_failed_uploads, 0);
    EXPECT_TRUE(row.err_msg.starts_with("The connection to the server broke")) << row.err_msg;
    // In words, not in libcurl's.
    for (const char* opaque : {"Error in the SSH layer", "errno"})
        EXPECT_EQ(row.err_msg.find(opaque), std::string::npos) << row.err_msg;
    for (const std::string& line : project->Log())
        EXPECT_EQ(line.find("disk"), std::string::npos) << line;

    project->Controller().onProgress = nullptr;
    project->Pass();
    ASSERT_TRUE(project->Run());
    const std::string copy = project->ServerCopy("P2/" + name);
    EXPECT_EQ(E2e::Sha256Sum(copy), E2e::Sha256Sum(path));
    EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), E2e::Sha256Sum(path) + "\n");
    EXPECT_EQ(Row(path).upload_status, Domain::ToInt(UploadStatus::Processed));
    EXPECT_EQ(Row(path).num_failed_uploads, 0);
}

// The server carries out a remote step of the run and its session dies before its answer leaves (a relay in
// front of the server drops the answer and ends the connection): the rename of the file or of its checksum
// file, with retries of failed uploads off or on, or the delete of the old file or of its checksum file.
// Asked again, the server would find nothing to rename; a step that was done is no failure. The file ends
// Processed with the pair on the server describing it, or waits uncharged for the next run, which completes
// it; never failed, and never with its checksum file deleted.
//
// OpenSSH's server renames by linking the new name and then unlinking the old one, and its session may die
// between the two: both names then stay on one file (made here by linking the old name back once the server
// renamed), and the rename sent again is refused because the new name is there. That rename was done but
// for the old name, which goes; the file is Processed in the same run.
enum class LostAnswer {
    DataRename,
    ChecksumRename,
    OldDataDelete,
    OldChecksumDelete,
    HalfDoneDataRename,
    HalfDoneChecksumRename
};

struct LostAnswerCase {
    std::string protocol;
    LostAnswer step;
    bool retries;
};

std::string CaseName(const LostAnswerCase& c) {
    const char* const steps[] = {"DataRename",        "ChecksumRename",     "OldDataDelete",
                                 "OldChecksumDelete", "HalfDoneDataRename", "HalfDoneChecksumRename"};
    return c.protocol + "_" + steps[static_cast<int>(c.step)] + (c.retries ? "_Retries" : "_NoRetries");
}

void PrintTo(const LostAnswerCase& c, std::ostream* out) {
    *out << CaseName(c);
}

class LostAnswerTest : public testing::TestWithParam<LostAnswerCase> {
protected:
    void SetUp() override {
        const auto server = TestSupport::FindTestServer(GetParam().protocol);
        if (!server)
            GTEST_SKIP() << "No " << GetParam().protocol << " test server";
        project = std::make_unique<E2e::E2eProject>(*server, E2e::UniqueTag());
    }

    bool OnServer(const std::string& remote) const { return fs::exists(project->ServerCopy(remote)); }
    // Whether the server renamed `from` to `to`; with `leaveBoth`, the old name is then linked back to the
    // file.
    bool Renamed(const std::string& from, const std::string& to, bool leaveBoth) const {
        if (OnServer(from) || !OnServer(to))
            return false;
        if (leaveBoth)
            fs::create_hard_link(project->ServerCopy(to), project->ServerCopy(from));
        return true;
    }

    std::unique_ptr<E2e::E2eProject> project;
};

TEST_P(LostAnswerTest, AStepTheServerDidIsNotAFailure) {
    const LostAnswerCase& c = GetParam();
    auto& details = project->Project().ftp_connection.details;
    TestSupport::StallingProxy proxy(details.host, details.port);
    details.port = proxy.Port();
    project->Parms().p2_run_upload = true;
    project->Parms().retry_failed_uploads = c.retries;
    const std::string name = "L01_" + project->Tag() + ".p294";
    const std::string remote = "P2/" + name;
    const std::string temporary = remote + ".~uploading";
    const std::string path = project->Write("P2/" + name, Patterned(3 * MiB), 0);
    if (c.step == LostAnswer::OldDataDelete || c.step == LostAnswer::OldChecksumDelete) {
        project->PutRemote(remote, "old content");
        project->PutRemote(remote + ".cs.txt", std::string(64, '0') + "\n");
    }
    project->Pass();
    project->Pass();
    ASSERT_EQ(project->Files().CountNotProcessed(), 1);
    proxy.CutAnswerWhen([&] {
        switch (c.step) {
        case LostAnswer::DataRename:
        case LostAnswer::HalfDoneDataRename:
            return Renamed(temporary, remote, c.step == LostAnswer::HalfDoneDataRename);
        case LostAnswer::ChecksumRename:
        case LostAnswer::HalfDoneChecksumRename:
            return Renamed(temporary + ".cs.txt", remote + ".cs.txt",
                           c.step == LostAnswer::HalfDoneChecksumRename);
        case LostAnswer::OldDataDelete:
            return !OnServer(remote);
        case LostAnswer::OldChecksumDelete:
            break;
        }
        return !OnServer(remote + ".cs.txt");
    });

    ASSERT_TRUE(project->Run());

    ASSERT_TRUE(proxy.AnswerCut());
    const UploadFile first = project->Files().GetFileByPath(path);
    EXPECT_NE(first.upload_status, Domain::ToInt(UploadStatus::Failed)) << first.err_msg;
    if (c.step == LostAnswer::HalfDoneDataRename || c.step == LostAnswer::HalfDoneChecksumRename) {
        EXPECT_EQ(first.upload_status, Domain::ToInt(UploadStatus::Processed)) << first.err_msg;
    }
    if (first.upload_status == Domain::ToInt(UploadStatus::Pending)) {
        project->Pass();
        ASSERT_TRUE(project->Run());
    }
    const UploadFile row = project->Files().GetFileByPath(path);
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed)) << row.err_msg;
    EXPECT_EQ(row.num_failed_uploads, 0);
    const std::string copy = project->ServerCopy(remote);
    EXPECT_EQ(E2e::Sha256Sum(copy), E2e::Sha256Sum(path));
    EXPECT_EQ(TestSupport::ReadFile(copy + ".cs.txt"), E2e::Sha256Sum(path) + "\n");
    EXPECT_EQ(project->RemoteFiles(), (std::vector<std::string>{remote, remote + ".cs.txt"}));
}

std::vector<LostAnswerCase> LostAnswerCases() {
    std::vector<LostAnswerCase> cases;
    for (const std::string protocol : {"FTP", "SFTP"}) {
        for (const bool retries : {false, true}) {
            cases.push_back({protocol, LostAnswer::DataRename, retries});
            cases.push_back({protocol, LostAnswer::ChecksumRename, retries});
        }
        cases.push_back({protocol, LostAnswer::OldDataDelete, false});
        cases.push_back({protocol, LostAnswer::OldChecksumDelete, false});
    }
    for (const bool retries : {false, true}) { // the FTP server renames in one step
        cases.push_back({"SFTP", LostAnswer::HalfDoneDataRename, retries});
        cases.push_back({"SFTP", LostAnswer::HalfDoneChecksumRename, retries});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Servers, LostAnswerTest, testing::ValuesIn(LostAnswerCases()),
                         [](const testing::TestParamInfo<LostAnswerCase>& info) {
                             return CaseName(info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Links, DelayedLinkTest,
                         testing::Combine(testing::Values("FTP", "SFTP"), testing::Values(25, 60)),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                             return std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param)) +
                                    "ms";
                         });

} // namespace
