/*
 * Tests the transfer client base class by subclassing it with a scripted client that records each
 * call the base class passes on and answers as told. The checks cover several behaviours: remote
 * names are normalised, each public operation connects first, each call starts with a cleared
 * error list, and the current operation is reset before the observer hears a completion. Further
 * checks cover the factory choosing a client class by protocol type, built-in setups overwriting
 * the connection details, and operation names being looked up by index.
 */
#include "transfer/FTP.h"
#include "transfer/BasicFTP.h"
#include "transfer/SFTP.h"

#include "tests/support/TempDir.h"
#include "tests/transfer/TransferTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using App::FTPOperation;
using App::FTPResult;
using TransferTesting::Completion;
using TransferTesting::RecordingObserver;

// A client without a server: it records what the base class asks of it and answers as scripted.
class ScriptedClient : public App::FTP {
public:
    using FTP::FTP;
    using FTP::GetBuiltInAccount;
    using FTP::LogError;
    using FTP::NormalisePath;
    using FTP::OperationComplete;

    // Drives both DoConnect and DoIsConnected, so setting it false makes every operation stop at
    // its connect step with "no connection".
    bool connects = true;
    // Forwarded calls in order; tests compare the whole list, so any extra or missing call fails
    // them.
    std::vector<std::string> calls;

protected:
    // Records only the host, which lets the built-in account test see the host the base class
    // applied after replacing it.
    void DoSetConnectionDetails(const App::FTPConnectionDetails& details) override {
        calls.push_back("details " + details.host);
    }
    void DoSetNonBlocking(bool) override {}
    bool DoConnect() override {
        calls.push_back("connect");
        if (!connects)
            AddError("no connection");
        return connects;
    }
    void DoDisconnect() override { calls.push_back("disconnect"); }
    bool DoIsConnected() override { return connects; }
    bool DoMakeDir(const std::string& path) override {
        calls.push_back("mkdir " + path);
        // Completes inside the call, like a blocking client, with the operation the public call
        // stored in currentOperation.
        OperationComplete(currentOperation, FTPResult::Success);
        return true;
    }
    bool DoUpload(const std::string&, const std::string& remote) override {
        calls.push_back("upload " + remote);
        OperationComplete(currentOperation, FTPResult::Success);
        return true;
    }
    bool DoUploadResume(const std::string&, const std::string& remote, std::int64_t offset) override {
        calls.push_back("resume " + remote + " " + std::to_string(offset));
        OperationComplete(currentOperation, FTPResult::Success);
        return true;
    }
    bool DoRename(const std::string& from, const std::string& to, bool, std::int64_t, std::string&) override {
        calls.push_back("rename " + from + " " + to);
        OperationComplete(currentOperation, FTPResult::Success);
        return true;
    }
    bool DoDelete(const std::string& path, std::string&) override {
        calls.push_back("delete " + path);
        OperationComplete(currentOperation, FTPResult::Success);
        return true;
    }
};

// Only backslashes change; leading and trailing separators stay, so "\\x\\" becomes "/x/".
TEST(FTPTest, NormalisePathTurnsBackslashesIntoSlashesOnly) {
    EXPECT_EQ(ScriptedClient::NormalisePath("P2\\sub\\a.p190"), "P2/sub/a.p190");
    EXPECT_EQ(ScriptedClient::NormalisePath("/Other/doc/r.pdf"), "/Other/doc/r.pdf");
    EXPECT_EQ(ScriptedClient::NormalisePath("\\x\\"), "/x/");
}

TEST(FTPTest, OperationsHandTheClientNormalisedRemoteNames) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.File("a.p190"), "data");
    RecordingObserver observer;
    ScriptedClient client(&observer);
    std::string error;

    EXPECT_TRUE(client.CreateDirectory("P2\\sub"));
    EXPECT_TRUE(client.Upload(dir.File("a.p190"), "P2\\sub\\a.p190"));
    EXPECT_TRUE(client.UploadResume(dir.File("a.p190"), "P2\\b", 2));
    EXPECT_TRUE(client.Rename("P2\\b", "P2\\c", true, error));
    EXPECT_TRUE(client.Delete("P2\\c", error));

    // Each of the five operations connects before it forwards its call, and each forwarded name
    // has already lost its backslashes.
    EXPECT_EQ(client.calls, (std::vector<std::string>{
                                "connect", "mkdir P2/sub", "connect", "upload P2/sub/a.p190", "connect",
                                "resume P2/b 2", "connect", "rename P2/b P2/c", "connect", "delete P2/c"}));
    // Both uploads used the same file holding "data", so the size kept is 4 bytes.
    EXPECT_EQ(client.GetFileSize(), 4);
    // Every scripted completion went through OperationComplete, which leaves no operation current.
    EXPECT_EQ(client.GetCurrentOperation(), FTPOperation::None);
}

TEST(FTPTest, UploadOfAMissingLocalFileFailsWithoutConnecting) {
    RecordingObserver observer;
    ScriptedClient client(&observer);

    EXPECT_FALSE(client.Upload("/no/such/file.p190", "P2/file.p190"));

    // The local file is checked before any connect, so nothing reaches the client.
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(client.GetErrors(), std::vector<std::string>{"Cannot find file: \n    /no/such/file.p190"});
    // The observer still hears a Fail for the upload even though no client call was made.
    EXPECT_EQ(observer.completions, (std::vector<Completion>{{FTPOperation::Upload, FTPResult::Fail}}));
}

// An earlier call's error, such as a refused folder, must not end up in the text of a later failure.
TEST(FTPTest, EachCallStartsWithAnEmptyErrorList) {
    RecordingObserver observer;
    ScriptedClient client(&observer);
    // Seeds an error that the next public call must clear before it adds its own.
    client.LogError("Error 21: folder exists");

    EXPECT_FALSE(client.Upload("/no/such/file.p190", "P2/file.p190"));

    EXPECT_EQ(client.GetErrors(), std::vector<std::string>{"Cannot find file: \n    /no/such/file.p190"});
    // A missing local file does not count as a connection failure.
    EXPECT_FALSE(client.ConnectionFailed());
}

TEST(FTPTest, FailedConnectionEndsEachOperationWithItsResult) {
    TestSupport::TempDir dir;
    TestSupport::WriteFile(dir.File("a"), "x");
    RecordingObserver observer;
    ScriptedClient client(&observer);
    client.connects = false;
    std::string error;

    EXPECT_FALSE(client.CreateDirectory("P2"));
    EXPECT_FALSE(client.Upload(dir.File("a"), "P2/a"));
    // CreateDirectory and Upload report a Fail completion to the observer when the connect step
    // fails.
    EXPECT_EQ(observer.completions, (std::vector<Completion>{{FTPOperation::CreateDirectory, FTPResult::Fail},
                                                             {FTPOperation::Upload, FTPResult::Fail}}));

    observer.Clear();
    // Rename and Delete fail without any completion and leave the caller's error text empty.
    EXPECT_FALSE(client.Rename("a", "b", false, error));
    EXPECT_FALSE(client.Delete("a", error));
    EXPECT_TRUE(observer.completions.empty()); // the reason is in the error list, not in the text
    EXPECT_EQ(error, "");
    // Only the last call's connect error remains, showing the list was cleared per call.
    EXPECT_EQ(client.GetErrors(), std::vector<std::string>{"no connection"}); // each call cleared the list
    EXPECT_EQ(client.GetCurrentOperation(), FTPOperation::None);
    EXPECT_TRUE(client.ConnectionFailed());
}

TEST(FTPTest, CompletionResetsTheCurrentOperationBeforeTheObserverHears) {
    struct Checking : RecordingObserver {
        ScriptedClient* client = nullptr;
        // Starts at Upload so that reading None proves the reset happened before the observer ran.
        FTPOperation seen = FTPOperation::Upload;
        void OnOperationComplete(FTPOperation operation, FTPResult result) override {
            seen = client->GetCurrentOperation();
            RecordingObserver::OnOperationComplete(operation, result);
        }
    } observer;
    ScriptedClient client(&observer);
    observer.client = &client;
    std::string error;

    client.Delete("x", error);

    EXPECT_EQ(observer.seen, FTPOperation::None);
    EXPECT_EQ(observer.completions, (std::vector<Completion>{{FTPOperation::Delete, FTPResult::Success}}));

    // A client with a null observer must still complete and reset its operation.
    ScriptedClient alone(nullptr);
    alone.Delete("x", error); // no observer: only the operation is reset
    EXPECT_EQ(alone.GetCurrentOperation(), FTPOperation::None);
}

TEST(FTPTest, LogErrorKeepsTheTextAndTellsTheObserverWithPrefix) {
    RecordingObserver observer;
    ScriptedClient client(&observer);

    client.LogError("Error 4: refused");

    EXPECT_EQ(client.GetErrors(), std::vector<std::string>{"Error 4: refused"});
    // The observer's copy gains the "FTP " prefix while the error list keeps the text unchanged.
    EXPECT_EQ(observer.messages, std::vector<std::string>{"FTP Error 4: refused"});
}

TEST(FTPTest, CreateMakesTheClientOfTheProtocolWithTheDetailsApplied) {
    App::FTPConnectionDetails details;
    details.host = "127.0.0.1";

    // Type 0 gives the basic client, type 1 the SFTP client, and any other type no client at all.
    details.type = 0;
    EXPECT_NE(dynamic_cast<App::BasicFTP*>(App::FTP::Create(details, nullptr).get()), nullptr);
    details.type = 1;
    EXPECT_NE(dynamic_cast<App::SFTP*>(App::FTP::Create(details, nullptr).get()), nullptr);
    details.type = 2;
    EXPECT_EQ(App::FTP::Create(details, nullptr), nullptr);
}

TEST(FTPTest, BuiltInAccountsReplaceTheServerOfTheRecord) {
    struct Case {
        int setup;
        std::size_t userLength;
        std::size_t passwordLength;
    };
    // Setups 0 and 1 are the built-in ones, each expected to yield a user and password of the
    // given lengths.
    for (const Case c : {Case{0, 18, 11}, Case{1, 17, 9}}) {
        SCOPED_TRACE(c.setup);
        App::FTPConnectionDetails details{1, c.setup, "my.host", 2222, "me", "secret"};
        ScriptedClient client(nullptr);

        // SetConnectionDetails rewrites the passed details in place, which is why the test reads
        // them back afterwards.
        client.SetConnectionDetails(details);

        EXPECT_EQ(details.host, App::BuiltInServerHost);
        EXPECT_EQ(details.port, 22);
        EXPECT_EQ(details.user.size(), c.userLength);
        EXPECT_EQ(details.pwd.size(), c.passwordLength);
        // The built-in user name may hold only lowercase letters, digits, '-', '_' and '.'.
        EXPECT_EQ(details.user.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_."),
                  std::string::npos);
        // Applying details disconnects first, then passes the already replaced host to the client.
        EXPECT_EQ(client.calls, (std::vector<std::string>{"disconnect", "details " + details.host}));
    }
    std::string user0, password0, user1, password1;
    ScriptedClient::GetBuiltInAccount(0, user0, password0);
    ScriptedClient::GetBuiltInAccount(1, user1, password1);
    EXPECT_NE(user0, user1);
    EXPECT_NE(password0, password1);
}

TEST(FTPTest, CustomServerAndUnknownSetupKeepTheAccount) {
    // Setup 2 is not built-in, so host, port and user pass through unchanged.
    App::FTPConnectionDetails custom{0, 2, "my.host", 2121, "me", "secret"};
    ScriptedClient client(nullptr);
    client.SetConnectionDetails(custom);
    EXPECT_EQ(custom.host, "my.host");
    EXPECT_EQ(custom.port, 2121);
    EXPECT_EQ(custom.user, "me");

    std::string user = "kept", password = "kept too";
    // An unknown setup leaves both output strings exactly as the caller set them.
    ScriptedClient::GetBuiltInAccount(7, user, password);
    EXPECT_EQ(user, "kept");
    EXPECT_EQ(password, "kept too");
}

TEST(FTPTest, OperationNames) {
    // Index 0 is the None operation and has an empty name.
    const std::vector<std::string> names = {
        "", "Upload", "Rename", "Delete", "Get Current Directory", "Get Directory List", "Create Directory"};
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        EXPECT_EQ(App::FTPOperationName(i), names[static_cast<std::size_t>(i)]);
    // Indices outside the table, below or above it, give an empty name rather than failing.
    EXPECT_EQ(App::FTPOperationName(-1), "");
    EXPECT_EQ(App::FTPOperationName(7), "");
}

} // namespace
