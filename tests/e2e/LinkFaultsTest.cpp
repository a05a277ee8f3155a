// Connections that end the way they end on a real link: the servers run behind a link with a one-way delay,
// where a session that dies after it read everything sent to it closes with a FIN, not with the reset that
// loopback turns the same death into.

#include "tests/e2e/E2eProject.h"
#include "tests/support/BenchServers.h"
#include "tests/support/DelayedLink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

namespace {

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

INSTANTIATE_TEST_SUITE_P(Links, DelayedLinkTest,
                         testing::Combine(testing::Values("FTP", "SFTP"), testing::Values(25, 60)),
                         [](const testing::TestParamInfo<LinkCase>& info) {
                             return std::get<0>(info.param) + "_" + std::to_string(std::get<1>(info.param)) +
                                    "ms";
                         });

} // namespace
