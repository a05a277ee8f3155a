/*
 * These tests run the SFTP client against the test server that TransferTesting::ServerScenario
 * opens, and are skipped when none is running. For uploads, connects, folder creation, rename,
 * delete and resumed uploads, they check the exact messages, errors and completions sent to the
 * scenario's recording observer. SetUp first makes the test folder on the server and then clears
 * the observer, so each test sees only its own messages. Results on the server are checked on its
 * own disk through ServerCopy.
 */
#include "transfer/SFTP.h"

#include "tests/transfer/TransferTesting.h"

#include <gtest/gtest.h>

#include <charconv>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using App::FTPOperation;
using App::FTPResult;
using TransferTesting::Completion;

// 3145739 bytes, not a multiple of 1024.
constexpr std::int64_t fileSize = 3 * 1024 * 1024 + 11;

// from_chars reads the leading digits and stops at the first other character, so "12345 of
// 3145739" gives 12345. With no digits, the value stays -1.
std::int64_t ToNumber(std::string_view text) {
    std::int64_t value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

class SFTPTest : public testing::Test {
protected:
    void SetUp() override {
        if (!s.Open("SFTP"))
            GTEST_SKIP() << "No SFTP test server; start one as root with scripts/test-servers.sh";
        ASSERT_TRUE(s.client->CreateDirectory(s.folder));
        // Cleared after CreateDirectory, so the setup's messages are not counted in any test.
        s.observer.Clear();
    }
    std::string Remote(const std::string& name) const { return s.folder + "/" + name; }

    // The first bytes of the local file as a file of their own.
    std::string Head(const std::string& path, std::int64_t size) {
        // Reads the first size bytes of path and writes them to path + ".head", a local file that
        // is uploaded to stand for a partial upload.
        std::ifstream in(path, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(size), '\0');
        in.read(bytes.data(), size);
        const std::string head = path + ".head";
        std::ofstream(head, std::ios::binary).write(bytes.data(), size);
        return head;
    }

    TransferTesting::ServerScenario s;
};

TEST_F(SFTPTest, MessagesFollowEachStepOfAnUpload) {
    const std::string source = s.LocalFile("a.bin", fileSize);

    ASSERT_TRUE(s.client->Upload(source, Remote("a.bin")));

    const auto& messages = s.observer.messages;
    // At least three messages: the start, one or more data messages, and the success.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages.front(), "SFTP file upload started.");
    EXPECT_EQ(messages.back(), "SFTP client success: operation Upload");
    const std::string prefix = "SFTP client data: ";
    const std::string of = " of " + std::to_string(fileSize);
    int dataMessages = 0;
    // Each data message reads "SFTP client data: <offset> of <size>". Messages without that prefix
    // are skipped.
    for (const auto& message : messages) {
        if (message.rfind(prefix, 0) != 0)
            continue;
        ++dataMessages;
        ASSERT_TRUE(message.ends_with(of)) << message;
        const auto offset = ToNumber(std::string_view(message).substr(prefix.size()));
        // The truncated percent must appear among the progress values. For example, an offset of
        // 1048576 gives 104857600 / 3145739 = 33.
        const int percent = static_cast<int>(offset * 100 / fileSize);
        EXPECT_NE(std::find(s.observer.progress.begin(), s.observer.progress.end(), percent),
                  s.observer.progress.end())
            << message;
    }
    EXPECT_GT(dataMessages, 1);
    // The bytes sent equal the whole file size, and exactly one successful Upload completion is
    // recorded.
    EXPECT_EQ(s.client->GetBytesSent(), fileSize);
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Success}}));
}

TEST_F(SFTPTest, ConnectionMessagesAndRefusal) {
    auto details = s.details;
    // A copy of the details with a wrong password. The stored error lacks the "SFTP " prefix that
    // the observer's message carries.
    details.pwd = "wrong";
    const auto refused = s.MakeClient(details);
    EXPECT_FALSE(refused->Connect());
    EXPECT_EQ(refused->GetErrors(), std::vector<std::string>{"Error 67: Authentication failure"});
    EXPECT_TRUE(s.observer.HasMessage("SFTP Error 67: Authentication failure"));

    const auto client = s.MakeClient(s.details);
    // The observer is shared with the refused client, so it is cleared before the good
    // connection's messages are checked.
    s.observer.Clear();
    EXPECT_TRUE(client->Connect());
    client->Disconnect();
    EXPECT_EQ(s.observer.messages,
              (std::vector<std::string>{"SFTP connection activated.", "SFTP connection deactivated."}));
}

// The server refuses a folder that exists with a bare "Failure"; that is no error, and the folder counts as
// made.
TEST_F(SFTPTest, AFolderThatExistsIsMadeWithoutAnError) {
    // The folder already exists from SetUp.
    EXPECT_TRUE(s.client->CreateDirectory(s.folder));

    EXPECT_FALSE(s.client->HasErrors());
    EXPECT_EQ(s.observer.messages,
              (std::vector<std::string>{"SFTP directory creation started.", "SFTP directory exists already.",
                                        "SFTP client success: operation Create Directory"}));
    EXPECT_EQ(s.observer.completions,
              (std::vector<Completion>{{FTPOperation::CreateDirectory, FTPResult::Success}}));
}

// A folder the account may not write in (owned by root on the server's disk): the server's reason, not a
// missing file.
TEST_F(SFTPTest, RefusedFolderCreationIsAnErrorOfTheOperationWithTheServersReason) {
    // Made directly on the server's disk, not through the client.
    fs::create_directories(s.ServerCopy(Remote("locked")));

    EXPECT_FALSE(s.client->CreateDirectory(Remote("locked/sub")));

    // Exactly one error is stored. The observer gets the start, the operation error, the bare text
    // and then the text with "SFTP " before it.
    ASSERT_EQ(s.client->GetErrors().size(), 1u);
    const std::string text = s.client->GetErrors()[0];
    EXPECT_EQ(text.rfind("Error ", 0), 0u) << text;
    EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
    EXPECT_EQ(text, "Error 21: mkdir command failed: Permission denied");
    EXPECT_EQ(s.observer.messages, (std::vector<std::string>{"SFTP directory creation started.",
                                                             "SFTP client error: operation Create Directory",
                                                             text, "SFTP " + text}));
    EXPECT_EQ(s.observer.completions,
              (std::vector<Completion>{{FTPOperation::CreateDirectory, FTPResult::Fail}}));
    // Nothing was made on the server.
    EXPECT_FALSE(fs::exists(s.ServerCopy(Remote("locked/sub"))));
}

TEST_F(SFTPTest, RenameAndDeleteTellWhatHappened) {
    ASSERT_TRUE(s.Put(Remote("a.txt"), 10));
    s.observer.Clear();
    std::string error;

    ASSERT_TRUE(s.client->Rename(Remote("a.txt"), Remote("b.txt"), false, error)) << error;
    ASSERT_TRUE(s.client->Delete(Remote("b.txt"), error)) << error;
    // The file is already gone, so this Delete fails and fills error. The last message repeats
    // that text.
    EXPECT_FALSE(s.client->Delete(Remote("b.txt"), error));

    EXPECT_EQ(
        s.observer.messages,
        (std::vector<std::string>{"SFTP file successfully renamed.", "SFTP client success: operation Rename",
                                  "SFTP  file deleted.", "SFTP client success: operation Delete",
                                  "SFTP file delete failed: " + error}));
}

TEST_F(SFTPTest, ResumeCompletesAPartialUpload) {
    const std::string source = s.LocalFile("whole.bin", fileSize);
    // 1048593 bytes are uploaded first as the partial remote file.
    const std::int64_t partial = 1024 * 1024 + 17;
    ASSERT_TRUE(s.client->Upload(Head(source, partial), Remote("whole.bin")));
    s.observer.Clear();

    // Resumes at partial; the server copy's checksum must then match the whole source.
    EXPECT_TRUE(s.client->UploadResume(source, Remote("whole.bin"), partial));

    EXPECT_EQ(TransferTesting::Sha256Sum(s.ServerCopy(Remote("whole.bin"))),
              TransferTesting::Sha256Sum(source));
    EXPECT_EQ(s.observer.messages.front(), "SFTP file upload resumed.");
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Success}}));
    // The bytes sent equal the full file size, offset included.
    EXPECT_EQ(s.client->GetBytesSent(), fileSize);
}

TEST_F(SFTPTest, ResumeAtAnOffsetTheRemoteFileDoesNotEndAtFails) {
    const std::string source = s.LocalFile("whole.bin", fileSize);
    // The remote file holds 1000 bytes.
    ASSERT_TRUE(s.client->Upload(Head(source, 1000), Remote("whole.bin")));
    s.observer.Clear();

    // Offsets both below and above 1000 fail, and the error names the remote length. Resuming
    // needs the remote file to end exactly at the offset.
    for (const std::int64_t offset : {std::int64_t{500}, std::int64_t{2000}}) {
        SCOPED_TRACE(offset);
        EXPECT_FALSE(s.client->UploadResume(source, Remote("whole.bin"), offset));
        ASSERT_TRUE(s.client->HasErrors());
        EXPECT_NE(s.client->GetErrors().back().find("the remote file has 1000 bytes"), std::string::npos);
    }
    // A remote file that does not exist also fails.
    EXPECT_FALSE(s.client->UploadResume(source, Remote("missing.bin"), 1000));

    // Three failed Upload completions, and the remote file is still 1000 bytes.
    EXPECT_EQ(s.observer.completions, (std::vector<Completion>(3, {FTPOperation::Upload, FTPResult::Fail})));
    EXPECT_EQ(fs::file_size(s.ServerCopy(Remote("whole.bin"))), 1000u);
}

} // namespace
