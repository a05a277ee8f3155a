#pragma once

#include "transfer/FTP.h"
#include "utils/FileChecksums.h"
#include "utils/StringUtils.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace TransferTesting {

// How the fake answers one kind of call, in the orders the real clients and components report in.
enum class Reply {
    Inside,           // completes with Success inside the call (the blocking FTP client)
    Later,            // returns true; Success arrives afterwards from another thread (an event component)
    FailInside,       // an error and a Fail completion inside the call, false
    FailTwice,        // like FailInside, then a second Fail completion (an error event and the catch)
    FailLater,        // returns true; an error and Fail arrive afterwards from another thread
    Refuse,           // false at once: rename and delete with the refusal text and no completion
    RefuseSilently,   // false without a completion, whatever the call (a client that breaks its contract)
    HangUntilAborted, // returns true, silent until aborted; then Disconnected from another thread
    FailAsNone,       // returns true after a Fail completion that names no operation, and nothing else
    LoseConnection,   // like FailInside, for a connection that broke (rename and delete: false at once)
};

struct FakeScript {
    bool connects = true;
    Reply makeDir = Reply::Inside;
    Reply upload = Reply::Inside;
    Reply checksumUpload = Reply::Inside; // uploads of a remote name ending in "cs.txt"
    Reply rename = Reply::Inside;
    Reply remove = Reply::Inside;
    std::string refusal = "550 No such file";
    // Progress reports of each upload, in order, each followed by a message of the same count.
    std::vector<int> progress = {0, 50, 100};
    // Runs inside the upload of the file (not its checksum file) with the local path, before the answer.
    std::function<void(const std::string&)> duringUpload;
    // The byte count each upload reports, as the SFTP client does; -1 for the local file's size.
    std::int64_t bytesSent = -1;
    // The checksum of what an upload that asks for one sent; "" for the local file's.
    std::string sentChecksum;
};

// A client without a server behind the transfer client interface: it records the calls the base class
// passes on and answers them as scripted.
class FakeFTPClient : public App::FTP {
public:
    FakeFTPClient(App::FTPObserver* observer, FakeScript script) : FTP(observer), script(std::move(script)) {}
    ~FakeFTPClient() override { JoinDelivery(); }

    // Every call in order: "connect", "mkdir P2", "upload /local/a -> P2/a", "rename a -> b", "delete a",
    // "disconnect".
    std::vector<std::string> calls;
    std::string hostUsed;

protected:
    void DoSetConnectionDetails(const App::FTPConnectionDetails& details) override {
        hostUsed = details.host;
    }
    void DoSetNonBlocking(bool) override {}
    bool DoConnect() override {
        calls.push_back("connect");
        if (AbortFlag() || !script.connects) {
            AddError("no connection");
            return false;
        }
        return true;
    }
    void DoDisconnect() override {
        JoinDelivery();
        calls.push_back("disconnect");
    }
    bool DoIsConnected() override { return script.connects; }

    bool DoMakeDir(const std::string& path) override {
        calls.push_back("mkdir " + path);
        return Answer(script.makeDir, App::FTPOperation::CreateDirectory, {});
    }
    bool DoUpload(const std::string& local, const std::string& remote) override {
        calls.push_back("upload " + local + " -> " + remote);
        const bool checksum = Utils::EndsWith(remote, Utils::ChecksumSuffix);
        if (!checksum)
            ChangeDuringUpload(local);
        CountBytesSent(local);
        const Reply reply = checksum ? script.checksumUpload : script.upload;
        ChecksumWhatWasSent(local, reply);
        return Answer(reply, App::FTPOperation::Upload, script.progress);
    }
    bool DoUploadResume(const std::string& local, const std::string& remote, std::int64_t offset) override {
        calls.push_back("resume " + local + " -> " + remote + " at " + std::to_string(offset));
        ChangeDuringUpload(local);
        CountBytesSent(local);
        ChecksumWhatWasSent(local, script.upload);
        return Answer(script.upload, App::FTPOperation::Upload, script.progress);
    }
    bool DoRename(const std::string& from, const std::string& to, bool, std::int64_t size,
                  std::string& error) override {
        calls.push_back("rename " + from + " -> " + to + (size < 0 ? "" : " of " + std::to_string(size)));
        return AnswerCommand(script.rename, App::FTPOperation::Rename, error);
    }
    bool DoDelete(const std::string& path, std::string& error) override {
        calls.push_back("delete " + path);
        return AnswerCommand(script.remove, App::FTPOperation::Delete, error);
    }

private:
    void ChangeDuringUpload(const std::string& local) {
        if (script.duringUpload)
            script.duringUpload(local);
    }
    // As the real clients do, the bytes as they are when they are sent; only for an upload that succeeds.
    void ChecksumWhatWasSent(const std::string& local, Reply reply) {
        if (SentChecksum() && (reply == Reply::Inside || reply == Reply::Later))
            *SentChecksum() = script.sentChecksum.empty() ? Utils::GetChecksum(local) : script.sentChecksum;
    }
    void CountBytesSent(const std::string& local) {
        std::error_code error;
        const auto size = std::filesystem::file_size(local, error);
        bytesSent = script.bytesSent >= 0 ? script.bytesSent : error ? 0 : static_cast<std::int64_t>(size);
    }

    bool Answer(Reply reply, App::FTPOperation operation, const std::vector<int>& progress) {
        switch (reply) {
        case Reply::Inside:
            Report(progress);
            OperationComplete(operation, App::FTPResult::Success);
            return true;
        case Reply::FailInside:
        case Reply::FailTwice:
            LogError("Error 550: refused");
            OperationComplete(operation, App::FTPResult::Fail);
            if (reply == Reply::FailTwice)
                OperationComplete(operation, App::FTPResult::Fail);
            return false;
        case Reply::Refuse:
        case Reply::RefuseSilently:
            return false;
        case Reply::LoseConnection:
            LogError("Error 56: connection lost");
            NoteFailure(App::ConnectionFailure::NoAnswer);
            OperationComplete(operation, App::FTPResult::Fail);
            return false;
        case Reply::FailAsNone:
            OperationComplete(App::FTPOperation::None, App::FTPResult::Fail);
            return true;
        case Reply::Later:
        case Reply::FailLater:
        case Reply::HangUntilAborted:
            DeliverLater(reply, operation, progress);
            return true;
        }
        return false;
    }

    bool AnswerCommand(Reply reply, App::FTPOperation operation, std::string& error) {
        if (reply == Reply::Refuse) {
            error = script.refusal;
            return false;
        }
        if (reply == Reply::LoseConnection) {
            error = "connection lost";
            NoteFailure(App::ConnectionFailure::NoAnswer);
            return false;
        }
        return Answer(reply, operation, {});
    }

    void Report(const std::vector<int>& progress) {
        for (const int percent : progress) {
            Progress(percent);
            Log("FTP client data: " + std::to_string(percent));
        }
    }

    // Like an event component: the reports come from a thread of the fake's own, straight to the observer,
    // leaving the fields that the calls on the owner's thread use alone.
    void DeliverLater(Reply reply, App::FTPOperation operation, std::vector<int> progress) {
        JoinDelivery();
        delivery = std::thread([this, reply, operation, progress = std::move(progress)] {
            if (reply == Reply::HangUntilAborted) {
                while (!AbortFlag())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                observer->OnOperationComplete(operation, App::FTPResult::Disconnected);
                return;
            }
            Report(progress);
            if (reply == Reply::FailLater)
                LogError("Error 4: failed later");
            observer->OnOperationComplete(operation, reply == Reply::FailLater ? App::FTPResult::Fail
                                                                               : App::FTPResult::Success);
        });
    }

    void JoinDelivery() {
        if (delivery.joinable())
            delivery.join();
    }

    FakeScript script;
    std::thread delivery;
};

// A factory for the transfer process that makes one fake and keeps a pointer to it for the test.
struct FakeClientFactory {
    FakeScript script;
    FakeFTPClient* made = nullptr;

    std::unique_ptr<App::FTP> operator()(App::FTPConnectionDetails& details, App::FTPObserver* observer) {
        if (details.type != 0 && details.type != 1)
            return nullptr;
        auto client = std::make_unique<FakeFTPClient>(observer, script);
        client->SetConnectionDetails(details);
        client->calls.clear(); // the disconnect that applying the details always makes
        made = client.get();
        return client;
    }
};

} // namespace TransferTesting
