#pragma once

#include "app/ThreadableProcess.h"
#include "transfer/ConnectionFailureSource.h"
#include "transfer/FTP.h"
#include "transfer/FTPDefinitions.h"
#include "transfer/FTPObserver.h"
#include "transfer/TransferConnections.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace App {

// The states of an upload; each Step handles one.
enum class FTPProcessState : int {
    Prepare = 0,
    CreateSubdir = 1,
    WaitSubdir = 2,
    NextSubdir = 3,
    Upload = 4,
    WaitUpload = 5,
    UploadDone = 6,
    UploadFailed = 7,
    PrepareChecksum = 8,
    UploadChecksum = 9,
    WaitChecksum = 10,
    ChecksumDone = 11,
    ChecksumFailed = 12,
    Finished = 13,
};

// One remote operation (an upload with its folders and checksum file, a rename or a delete), run step by
// step on a worker thread, over a connection of its own or one it shares with the other steps of a run. The
// step has failed exactly when the error list is not empty after the run: the process's own texts first, then
// the client's.
//
// The client is used on the worker thread only. Its reports arrive inside its calls; reports from any other
// thread are queued and applied by the next Step, so the state and the progress are only ever written by the
// worker. Cancel (GUI thread) only raises the client's abort flag: the running call ends, and Finish closes
// the connection on the worker.
class FTPProcess : public ThreadableProcess, public FTPObserver, public ConnectionFailureSource {
public:
    using ClientFactory =
        std::function<std::unique_ptr<FTP>(FTPConnectionDetails& details, FTPObserver* observer)>;

    FTPProcess(FTPConnectionDetails details, FTPProcessParms parms);
    // The factory makes the client in Start (FTP::Create by default); it may change the details.
    FTPProcess(FTPConnectionDetails details, FTPProcessParms parms, ClientFactory factory);
    ~FTPProcess() override;

    // Before Start: how long the client waits for a connection and for a silent server.
    void SetTimeouts(const TransferTimeouts& value) { timeouts = value; }
    // Before Start: the least time between two progress reports in the middle of a step that only bring a
    // new message; a new activity or a new whole percent always goes at once.
    void SetProgressInterval(std::chrono::milliseconds value) { progressInterval = value; }
    // Before Start: the step uses the connection to its server that an earlier step left there, and leaves
    // its own there when it succeeded (or when the server only refused a delete); a failed, cancelled or
    // timed-out step closes its connection. An upload makes only the remote folders that no step of the
    // run has made or found yet.
    void SetConnections(std::shared_ptr<TransferConnections> value) { connections = std::move(value); }

    void Start() override;
    void Step() override;
    void Finish() override;
    bool Cancel() override;

    void OnProgress(int percent) override;
    void OnMessage(const std::string& text) override;
    void OnOperationComplete(FTPOperation operation, FTPResult completed) override;

    // After the run: the server could not be reached, refused the login, lost the connection or ended it
    // with an error (not after a cancel); nothing of the failure lies with the file or the names.
    bool FailedForConnection() const override { return connectionFailure != ConnectionFailure::None; }
    ConnectionFailure GetConnectionFailure() const override { return connectionFailure; }
    // After the run: the server refused to write or close the file over a connection it kept open (its disk
    // may be full).
    bool FailedForServerStorage() const override { return storageRefused; }

    FTPProcessState GetState() const { return state; }
    // The last completion's result, or UserAbort once cancelled.
    FTPResult GetResult() const { return result; }

private:
    using Event = std::function<void()>;

    bool CreateClient();
    void FailToConnect();
    void StartRename();
    void StartDelete();
    void StepUpload();
    bool ChecksumNameTooLong() const;
    void RefuseLongName();
    void PrepareFolders();
    void CreateCurrentFolder();
    void StartUpload();
    void WriteChecksum();
    void StartChecksumUpload();
    void SendFile(FTPProcessState waiting, const std::string& statusText, FTPProcessState failed,
                  const std::string& error, const std::function<bool()>& send);
    bool SourceUnchangedSinceUploadStart() const;
    void EndUpload(FTPProcessState next, const std::string& error);

    void ApplyCompletion(FTPOperation operation, FTPResult completed);
    void ApplyUploadCompletion(FTPOperation operation, FTPResult completed);
    void ApplyProgress(int percent);
    void ApplyMessage(const std::string& text);
    void HandOverProgress();

    bool OnWorkerThread() const { return std::this_thread::get_id() == workerThread.load(); }
    void Deliver(Event event);
    void ApplyQueuedEvents();
    void WaitForEvents();
    void ReportUnfinishedWork();
    bool ConnectionReusable() const;
    bool HandBackClient();

    const FTPProcessParms parms;
    const FTPConnectionDetails server; // as given: the factory may fill in a built-in account
    FTPConnectionDetails details;
    const ClientFactory factory;
    TransferTimeouts timeouts;
    std::chrono::milliseconds progressInterval{20};

    std::atomic<FTPResult> result{FTPResult::Unknown};
    FTPProcessState state = FTPProcessState::Prepare;
    std::vector<std::string> chain;   // every remote folder of the target, from the top down
    std::vector<std::string> folders; // those of them that this run has not made or found yet
    std::size_t folderIndex = 0;
    std::string folderRefusal; // the last folder the server refused to make, with the reason
    std::string localChecksumPath;
    std::string remoteChecksumPath;
    std::string sentChecksum;
    bool succeeded = false;
    ConnectionFailure connectionFailure = ConnectionFailure::None;
    bool storageRefused = false;

    // The local file as the upload found it, to tell whether what was sent is what is on disk now.
    struct FileStamp {
        std::int64_t size = 0;
        std::int64_t modifiedSeconds = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static std::optional<FileStamp> ReadFileStamp(const std::string& path);
    std::optional<FileStamp> uploadStartStamp;

    ProcessProgress handedOver;
    std::chrono::steady_clock::time_point handedOverAt;

    std::atomic<std::thread::id> workerThread;
    std::atomic<bool> cancelRequested{false};
    std::mutex lock; // guards the queue, the cancel flag's changes and the publication of the client
    std::condition_variable eventQueued;
    std::deque<Event> events;
    std::shared_ptr<TransferConnections> connections;
    std::unique_ptr<FTP> client; // last, so it goes before the queue it may still report into
};

} // namespace App
