// The engine against an SFTP server that answers the close of every file it was sent with a failure status,
// beside the same server closing them: a file is booked as uploaded only when the server closed it.

#include "tests/e2e/E2eProject.h"
#include "tests/support/SftpTestServer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using Domain::UploadStatus;

class RefusedCloseTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!TestSupport::SftpTestServer::Available())
            GTEST_SKIP() << "python3-paramiko is missing (scripts/install-deps.sh installs it)";
        server = std::make_unique<TestSupport::SftpTestServer>(
            remoteRoot.Path(), GetParam() ? TestSupport::SftpTestServer::CloseAnswer::Refused
                                          : TestSupport::SftpTestServer::CloseAnswer::Closed);
        project = std::make_unique<E2e::E2eProject>(server->Server(), E2e::UniqueTag());
    }

    TestSupport::TempDir remoteRoot;
    std::unique_ptr<TestSupport::SftpTestServer> server;
    std::unique_ptr<E2e::E2eProject> project;
};

TEST_P(RefusedCloseTest, AFileIsBookedAsUploadedOnlyWhenTheServerClosedIt) {
    const bool refused = GetParam();
    project->Parms().p2_run_upload = true;
    const std::string name = "L01_" + project->Tag() + ".p294";
    const std::string path = project->Write("P2/" + name, E2e::Lines("P2 record ", 2000), 1);
    project->Pass();
    project->Pass();
    ASSERT_EQ(project->Files().CountNotProcessed(), 1);

    ASSERT_TRUE(project->Run());

    const UploadFile row = project->Files().GetFileByPath(path);
    const fs::path copy = remoteRoot.Path() / "P2" / name;
    if (!refused) {
        EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Processed)) << row.err_msg;
        EXPECT_EQ(E2e::Sha256Sum(copy.string()), E2e::Sha256Sum(path));
        EXPECT_EQ(TestSupport::ReadFile(copy.string() + ".cs.txt"), E2e::Sha256Sum(path) + "\n");
        return;
    }
    EXPECT_EQ(row.upload_status, Domain::ToInt(UploadStatus::Failed));
    EXPECT_EQ(row.uploaded_date.Value(), 0.0);
    EXPECT_NE(row.err_msg.find("its disk may be full"), std::string::npos) << row.err_msg;
    EXPECT_NE(row.err_msg.find("The server refused to close the file"), std::string::npos) << row.err_msg;
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_FALSE(fs::exists(copy.string() + ".cs.txt"));
    EXPECT_EQ(project->Files().CountFailed(), 1);
}

INSTANTIATE_TEST_SUITE_P(Server, RefusedCloseTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "RefusingClose" : "Closing";
                         });

} // namespace
