/*
 * Checks how the basic FTP client reports failures against a live FTP test server. The failures
 * are a refused login, an unsupported resumed upload, a folder that already exists, and an upload
 * into a missing folder. Each test compares the client's error list with what its observer
 * received as messages and completions.
 */
#include "transfer/BasicFTP.h"

#include "tests/transfer/TransferTesting.h"

#include <gtest/gtest.h>

namespace {

using App::FTPOperation;
using App::FTPResult;
using TransferTesting::Completion;

class BasicFTPTest : public testing::Test {
protected:
    void SetUp() override {
        // When Open fails, the skip inside SetUp also skips the test body.
        if (!s.Open("FTP"))
            GTEST_SKIP() << "No FTP test server; start one with scripts/test-servers.sh";
    }

    TransferTesting::ServerScenario s;
};

TEST_F(BasicFTPTest, ConnectionFailureIsKeptInTheErrorListOnly) {
    // The details are a copy, so the fixture's working details stay untouched for the rest of the
    // test.
    auto details = s.details;
    details.user = "nobody";
    const auto client = s.MakeClient(details);

    EXPECT_FALSE(client->Connect());

    EXPECT_EQ(client->GetErrors(), std::vector<std::string>{"Error 67: 530 Authentication failed."});
    // A refused login reaches the error list only; the observer gets no message for it.
    EXPECT_TRUE(s.observer.messages.empty());
}

TEST_F(BasicFTPTest, UploadResumeIsNotSupported) {
    EXPECT_FALSE(s.client->UploadResume(s.LocalFile("a.bin", 100), "a.bin", 10));

    EXPECT_EQ(s.client->GetErrors(),
              std::vector<std::string>{"Error: upload resume not implemented for basic FTP"});
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
}

TEST_F(BasicFTPTest, RefusedFolderCreationAddsNoError) {
    ASSERT_TRUE(s.client->CreateDirectory(s.folder));

    // The folder now exists, so the second request is refused. That refusal must still leave the
    // error list empty.
    EXPECT_FALSE(s.client->CreateDirectory(s.folder));

    EXPECT_FALSE(s.client->HasErrors());
}

TEST_F(BasicFTPTest, FailedUploadReportsTheServersReplyOnce) {
    EXPECT_FALSE(s.client->Upload(s.LocalFile("a.bin", 100), s.folder + "/no such folder/a.bin"));

    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
    ASSERT_EQ(s.client->GetErrors().size(), 1u);
    const std::string error = s.client->GetErrors()[0];
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind("Error ", 0), 0u) << error;
    EXPECT_NE(error.find(": 55"), std::string::npos) << error; // the 55x refusal of the server
    // The observer gets the same error text with "FTP " in front.
    EXPECT_TRUE(s.observer.HasMessage("FTP " + error));
}

} // namespace
