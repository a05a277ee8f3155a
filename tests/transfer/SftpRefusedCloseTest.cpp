// An SFTP server that answers the close of every file it was sent with a failure status (libcurl, left to
// itself, takes such an upload for a success), one that ends the connection instead of answering, and the
// same server closing them as it should.

#include "tests/support/SftpTestServer.h"
#include "tests/transfer/TransferTesting.h"
#include "transfer/FTP.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using App::FTPOperation;
using App::FTPResult;
using TransferTesting::Completion;

constexpr std::int64_t FileSize = 300 * 1024 + 7;

using CloseAnswer = TestSupport::SftpTestServer::CloseAnswer;

struct CloseCase {
    const char* name;
    CloseAnswer answer;
    std::int64_t resumeAt; // 0: a fresh upload
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

const CloseCase closeCases[] = {
    {"Closed", CloseAnswer::Closed, 0},
    {"ClosedAfterResume", CloseAnswer::Closed, 100 * 1024},
    {"Refused", CloseAnswer::Refused, 0},
    {"RefusedAfterResume", CloseAnswer::Refused, 100 * 1024},
    {"ConnectionEnded", CloseAnswer::ConnectionEnded, 0},
};

class SftpRefusedCloseTest : public testing::TestWithParam<CloseCase> {
protected:
    void SetUp() override {
        if (!TestSupport::SftpTestServer::Available())
            GTEST_SKIP() << "python3-paramiko is missing (scripts/install-deps.sh installs it)";
        server = std::make_unique<TestSupport::SftpTestServer>(remoteRoot.Path(), GetParam().answer);
        App::FTPConnectionDetails details = TransferTesting::DetailsOf(server->Server());
        client = App::FTP::Create(details, &observer);
        client->SetTimeouts(TransferTesting::testTimeouts);
    }

    TestSupport::TempDir local;
    TestSupport::TempDir remoteRoot;
    std::unique_ptr<TestSupport::SftpTestServer> server;
    TransferTesting::RecordingObserver observer;
    std::unique_ptr<App::FTP> client;
};

// The bytes reach the server either way; only a file the server closed counts as sent, with its checksum.
TEST_P(SftpRefusedCloseTest, OnlyAFileTheServerClosedCountsAsSent) {
    const CloseCase& c = GetParam();
    const std::string source = local.File("LINE_0001.p190");
    TransferTesting::WriteTestFile(source, FileSize);
    const fs::path copy = remoteRoot.Path() / "LINE_0001.p190";
    if (c.resumeAt > 0) {
        std::vector<char> head(static_cast<std::size_t>(c.resumeAt));
        std::ifstream(source, std::ios::binary).read(head.data(), c.resumeAt);
        std::ofstream(copy, std::ios::binary).write(head.data(), c.resumeAt);
    }
    std::string checksum = "not cleared";

    const bool sent = c.resumeAt > 0 ? client->UploadResume(source, "LINE_0001.p190", c.resumeAt, &checksum)
                                     : client->Upload(source, "LINE_0001.p190", &checksum);

    EXPECT_EQ(TransferTesting::Sha256Sum(copy.string()), TransferTesting::Sha256Sum(source));
    if (c.answer == CloseAnswer::Closed) {
        EXPECT_TRUE(sent);
        EXPECT_FALSE(client->HasErrors()) << client->GetErrorsText();
        EXPECT_EQ(checksum, TransferTesting::Sha256Sum(source));
        EXPECT_EQ(observer.completions,
                  (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Success}}));
        return;
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(checksum, "");
    EXPECT_EQ(observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
    if (c.answer == CloseAnswer::ConnectionEnded) {
        // No refusal came: the connection broke, so the file waits to be sent again, and no full disk is
        // told.
        EXPECT_TRUE(client->ConnectionFailed()) << client->GetErrorsText();
        EXPECT_FALSE(client->StorageRefused()) << client->GetErrorsText();
        EXPECT_EQ(client->GetErrorsText().find("its disk may be full"), std::string::npos)
            << client->GetErrorsText();
        return;
    }
    // Refused over a connection that still answers: the server would not store the file.
    EXPECT_TRUE(client->StorageRefused());
    EXPECT_FALSE(client->ConnectionFailed());
    ASSERT_EQ(client->GetErrors().size(), 1u);
    const std::string error = client->GetErrors()[0];
    EXPECT_NE(error.find("its disk may be full"), std::string::npos) << error;
    EXPECT_NE(error.find("The server refused to close the file"), std::string::npos) << error;
    EXPECT_FALSE(observer.HasMessage("SFTP client success: operation Upload"));
}

INSTANTIATE_TEST_SUITE_P(Server, SftpRefusedCloseTest, testing::ValuesIn(closeCases),
                         [](const testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

} // namespace
