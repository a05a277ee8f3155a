#include "transfer/FTPProcess.h"

#include "utils/FileChecksums.h"
#include "utils/PathUtils.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace App {

namespace {

constexpr auto WaitInterval = std::chrono::milliseconds(100);
constexpr char UploadFailedText[] = "Unable to upload file";
constexpr char ChecksumUploadFailedText[] = "Unable to upload checksum file";
constexpr char FileChangedText[] = "File changed during upload: ";
constexpr char ChecksumWriteFailedText[] = "Unable to write checksum file: ";

// Names the local file, so that a failure read in the log or on the file's row says which file it was.
std::string UploadError(const std::string& text, const std::string& path) {
    return text + ": " + path;
}

bool IsKnownOperation(FTPOperation operation) {
    return operation == FTPOperation::Upload || operation == FTPOperation::Rename ||
           operation == FTPOperation::Delete;
}

} // namespace

FTPProcess::FTPProcess(FTPConnectionDetails details, FTPProcessParms parms)
    : FTPProcess(std::move(details), std::move(parms), &FTP::Create) {}

FTPProcess::FTPProcess(FTPConnectionDetails details, FTPProcessParms parms, ClientFactory factory)
    : parms(std::move(parms)), server(details), details(std::move(details)), factory(std::move(factory)) {}

// The client goes first, while everything it may still report to exists.
FTPProcess::~FTPProcess() {
    client.reset();
}

void FTPProcess::Start() {
    workerThread = std::this_thread::get_id();
    if (!IsKnownOperation(parms.operation)) {
        AddError("Unknown FTP operation: " + std::to_string(static_cast<int>(parms.operation)));
        RequestStop();
        return;
    }
    if (!CreateClient() || !client->Connect()) {
        FailToConnect();
        return;
    }
    if (parms.operation == FTPOperation::Rename)
        StartRename();
    else if (parms.operation == FTPOperation::Delete)
        StartDelete();
}

bool FTPProcess::CreateClient() {
    std::unique_ptr<FTP> made = connections ? connections->Take(server) : nullptr;
    if (made)
        made->SetObserver(this);
    else if (factory)
        made = factory(details, this);
    if (!made)
        return false;
    made->SetTimeouts(timeouts);
    made->SetNonBlocking(true);
    // Published under the lock, so that a cancel either finds the client or has already been seen here.
    std::lock_guard guard(lock);
    client = std::move(made);
    if (cancelRequested)
        client->Abort();
    return true;
}

// Wrong connection settings fail every file alike, so they count as a failed connection too.
void FTPProcess::FailToConnect() {
    AddError("Unable to open " + std::string(details.type == 1 ? "SFTP" : "FTP") + " connection");
    if (!cancelRequested)
        connectionFailure = client && client->ConnectionFailed() ? client->GetConnectionFailure()
                                                                 : ConnectionFailure::NoAnswer;
    RequestStop();
}

void FTPProcess::StartRename() {
    std::string error;
    if (!client->Rename(parms.source, parms.target, parms.overwrite, error, parms.targetSize)) {
        AddError("Unable to rename file: " + error);
        RequestStop();
    }
}

void FTPProcess::StartDelete() {
    std::string error;
    if (!client->Delete(parms.source, error)) {
        AddError("Unable to delete file: " + error);
        RequestStop();
    }
}

void FTPProcess::Step() {
    ApplyQueuedEvents();
    if (IsStopRequested())
        return;
    if (parms.operation == FTPOperation::Upload)
        StepUpload();
    else
        WaitForEvents(); // the rename or delete started in Start; its completion ends the process
}

void FTPProcess::StepUpload() {
    using enum FTPProcessState;
    switch (state) {
    case Prepare:
        if (ChecksumNameTooLong())
            RefuseLongName();
        else
            PrepareFolders();
        break;
    case CreateSubdir:
        CreateCurrentFolder();
        break;
    case WaitSubdir:
    case WaitUpload:
    case WaitChecksum:
        WaitForEvents();
        break;
    case NextSubdir:
        ++folderIndex;
        state = folderIndex < folders.size() ? CreateSubdir : Upload;
        break;
    case Upload:
        StartUpload();
        break;
    case UploadDone:
        if (parms.uploadChecksum) {
            state = PrepareChecksum;
        } else if (!SourceUnchangedSinceUploadStart()) {
            EndUpload(UploadFailed, FileChangedText + parms.source);
        } else {
            succeeded = true;
            state = Finished;
        }
        break;
    case ChecksumDone:
        succeeded = true;
        state = Finished;
        break;
    case UploadFailed:
    case ChecksumFailed:
        state = Finished;
        break;
    case PrepareChecksum:
        WriteChecksum();
        break;
    case UploadChecksum:
        StartChecksumUpload();
        break;
    case Finished:
        RequestStop();
        break;
    }
}

bool FTPProcess::ChecksumNameTooLong() const {
    return parms.uploadChecksum &&
           Utils::GetFileName(Utils::GetChecksumFileName(parms.source)).size() > MaxNameBytes;
}

// The checksum file could not be written beside the file after the upload: nothing is sent.
void FTPProcess::RefuseLongName() {
    EndUpload(FTPProcessState::ChecksumFailed,
              std::string(ChecksumWriteFailedText) + "the name of " + parms.source +
                  " is too long to get its checksum file beside it (" + std::to_string(MaxNameBytes) +
                  " bytes at most with \"." + std::string(Utils::ChecksumSuffix) + "\")");
}

// The folders from the top down to the target's own: for /Other/a/b.txt "/", "/Other" and "/Other/a". Each
// costs the server a round trip, so one the run knows is there is not made again.
void FTPProcess::PrepareFolders() {
    if (parms.createSubdirs)
        chain = Utils::GetFolderChain(Utils::ToForwardSlashes(parms.target), "");
    std::copy_if(chain.begin(), chain.end(), std::back_inserter(folders), [this](const std::string& folder) {
        return !connections || !connections->FolderKnown(server, folder);
    });
    folderIndex = 0;
    state = folders.empty() ? FTPProcessState::Upload : FTPProcessState::CreateSubdir;
}

// A server refuses a folder that exists already; the completion moves on either way, and the client's reason
// for a folder that is still missing is kept for when the upload fails.
void FTPProcess::CreateCurrentFolder() {
    const std::string& folder = folders[folderIndex];
    state = FTPProcessState::WaitSubdir; // the client may report the completion inside the call
    SetStatusText("Creating subdir: " + Utils::GetFileName(folder));
    if (!client->CreateDirectory(folder)) {
        if (!client->FolderRefusal().empty())
            folderRefusal = folder + ": " + client->FolderRefusal();
        ApplyQueuedEvents();
        if (state == FTPProcessState::WaitSubdir) // a refusal that came without its completion
            state = FTPProcessState::NextSubdir;
    }
}

void FTPProcess::StartUpload() {
    uploadStartStamp = ReadFileStamp(parms.source);
    const std::string name = Utils::GetFileName(parms.source);
    std::string* const checksum = parms.uploadChecksum ? &sentChecksum : nullptr;
    if (parms.resume) {
        SendFile(FTPProcessState::WaitUpload, "Uploading file (resumed): " + name,
                 FTPProcessState::UploadFailed, UploadError(UploadFailedText, parms.source),
                 [this, checksum] {
                     return client->UploadResume(parms.source, parms.target, parms.resumeOffset, checksum);
                 });
    } else {
        SendFile(FTPProcessState::WaitUpload, "Uploading file: " + name, FTPProcessState::UploadFailed,
                 UploadError(UploadFailedText, parms.source),
                 [this, checksum] { return client->Upload(parms.source, parms.target, checksum); });
    }
}

// The checksum was computed from the bytes as they were read for sending, so it describes what the server
// got; it is taken only when that is the whole file as it is now.
void FTPProcess::WriteChecksum() {
    if (!SourceUnchangedSinceUploadStart()) {
        EndUpload(FTPProcessState::ChecksumFailed, FileChangedText + parms.source);
        return;
    }
    std::string why = "the checksum of the sent file is unknown";
    if (!sentChecksum.empty())
        localChecksumPath = Utils::SaveChecksumFile(parms.source, sentChecksum, why);
    if (localChecksumPath.empty()) {
        EndUpload(FTPProcessState::ChecksumFailed, ChecksumWriteFailedText + why);
        return;
    }
    remoteChecksumPath = Utils::GetChecksumFileName(parms.target);
    state = FTPProcessState::UploadChecksum;
}

void FTPProcess::StartChecksumUpload() {
    SendFile(FTPProcessState::WaitChecksum, "Uploading file: " + Utils::GetFileName(localChecksumPath),
             FTPProcessState::ChecksumFailed, UploadError(ChecksumUploadFailedText, localChecksumPath),
             [this] { return client->Upload(localChecksumPath, remoteChecksumPath); });
}

// The client may report the completion inside the call; a refusal always brings a Fail completion, which
// ends the upload with the error, and a client that refuses without one is ended here the same way.
void FTPProcess::SendFile(FTPProcessState waiting, const std::string& statusText, FTPProcessState failed,
                          const std::string& error, const std::function<bool()>& send) {
    state = waiting;
    SetStatusText(statusText);
    if (send())
        return;
    ApplyQueuedEvents();
    if (state == waiting)
        EndUpload(failed, error);
}

std::optional<FTPProcess::FileStamp> FTPProcess::ReadFileStamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// A client that counts the bytes it sent (the SFTP client) sends to the end of the file, so the count must
// be the size the upload started with; a client that does not count leaves it at 0.
bool FTPProcess::SourceUnchangedSinceUploadStart() const {
    const auto now = ReadFileStamp(parms.source);
    if (!uploadStartStamp || !now || *now != *uploadStartStamp)
        return false;
    const std::int64_t sent = client->GetBytesSent();
    return sent == 0 || sent == uploadStartStamp->size;
}

// A folder the server refused is why the file could not be written there, so that reason goes first.
void FTPProcess::EndUpload(FTPProcessState next, const std::string& error) {
    if (next == FTPProcessState::UploadFailed) {
        if (connections)
            connections->ForgetFolders(server, chain);
        if (!folderRefusal.empty())
            AddError("Unable to create folder " + folderRefusal);
    }
    AddError(error);
    state = next;
}

void FTPProcess::Finish() {
    if (client) {
        if (!succeeded && !cancelRequested && client->ConnectionFailed())
            connectionFailure = client->GetConnectionFailure();
        if (!succeeded && !cancelRequested && client->StorageRefused())
            storageRefused = true;
        const bool reusable = ConnectionReusable();
        if (!reusable)
            client->Disconnect();
        ApplyQueuedEvents(); // what the client reported while the last step ended
        if (cancelRequested && !succeeded)
            AddError(FTPOperationName(parms.operation) + " cancelled");
        CopyErrorsFrom(*client, false);
        if (reusable && !HandBackClient())
            client->Disconnect();
    }
    ReportUnfinishedWork();
}

// A server that refused a delete answered as it should; the engine deletes names that may not be there.
bool FTPProcess::ConnectionReusable() const {
    return connections && !cancelRequested && !FailedForConnection() && client->IsConnected() &&
           (succeeded || parms.operation == FTPOperation::Delete);
}

// Under the lock: a cancel that comes now must not leave an aborted client for the next step.
bool FTPProcess::HandBackClient() {
    std::unique_ptr<FTP> kept;
    {
        std::lock_guard guard(lock);
        if (cancelRequested)
            return false;
        kept = std::move(client);
    }
    connections->Keep(server, std::move(kept));
    return true;
}

// Whoever reads the step's outcome looks only at the error list, so an operation that did not succeed must
// leave a text there even when the client gave none.
void FTPProcess::ReportUnfinishedWork() {
    if (succeeded || HasErrors())
        return;
    if (parms.operation == FTPOperation::Rename)
        AddError("Unable to rename file");
    else if (parms.operation == FTPOperation::Delete)
        AddError("Unable to delete file");
    else
        AddError(UploadError(UploadFailedText, parms.source));
}

bool FTPProcess::Cancel() {
    std::lock_guard guard(lock);
    cancelRequested = true;
    result = FTPResult::UserAbort;
    if (client)
        client->Abort(); // only a flag: the worker's running call sees it and ends
    eventQueued.notify_all();
    return true;
}

void FTPProcess::OnProgress(int percent) {
    Deliver([this, percent] { ApplyProgress(percent); });
}

void FTPProcess::OnMessage(const std::string& text) {
    Deliver([this, text] { ApplyMessage(text); });
}

void FTPProcess::OnOperationComplete(FTPOperation operation, FTPResult completed) {
    Deliver([this, operation, completed] { ApplyCompletion(operation, completed); });
}

void FTPProcess::ApplyCompletion(FTPOperation operation, FTPResult completed) {
    {
        std::lock_guard guard(lock);
        if (!cancelRequested)
            result = completed;
    }
    if (parms.operation == FTPOperation::Upload) {
        ApplyUploadCompletion(operation, completed);
        return;
    }
    succeeded = operation == parms.operation && completed == FTPResult::Success;
    RequestStop();
}

// Completions that no waiting state expects (a failing client may report twice) change nothing.
void FTPProcess::ApplyUploadCompletion(FTPOperation operation, FTPResult completed) {
    using enum FTPProcessState;
    const bool success = completed == FTPResult::Success;
    if (operation == FTPOperation::CreateDirectory && state == WaitSubdir) {
        if (success) {
            if (connections)
                connections->NoteFolders(server, {folders[folderIndex]});
            folderRefusal.clear(); // the folders above it are there
        }
        state = NextSubdir;
    } else if (operation == FTPOperation::Upload && state == WaitUpload) {
        if (success && connections)
            connections->NoteFolders(server, chain); // the file is in them
        if (success)
            state = UploadDone;
        else
            EndUpload(UploadFailed, UploadError(UploadFailedText, parms.source));
    } else if (operation == FTPOperation::Upload && state == WaitChecksum) {
        if (success)
            state = ChecksumDone;
        else
            EndUpload(ChecksumFailed, UploadError(ChecksumUploadFailedText, localChecksumPath));
    }
}

void FTPProcess::ApplyProgress(int percent) {
    SetProgressPercent(percent);
    HandOverProgress();
}

void FTPProcess::ApplyMessage(const std::string& text) {
    SetStatusText2(text);
    HandOverProgress();
}

// Each report blocks the worker until the GUI thread has taken it: send only what the user would see
// change. A new activity and a new whole percent go at once, as the bar must follow the upload and there
// are at most a hundred of them; a new message alone at most once per interval. A message held back goes
// with the next report, at the latest the one the thread makes after the Step.
void FTPProcess::HandOverProgress() {
    const ProcessProgress now = GetProgress();
    const bool atOnce = now.statusText != handedOver.statusText ||
                        std::floor(now.percentDone) != std::floor(handedOver.percentDone);
    const bool changed = atOnce || now.statusText2 != handedOver.statusText2;
    const auto time = std::chrono::steady_clock::now();
    if (!changed || (!atOnce && time - handedOverAt < progressInterval))
        return;
    handedOver = now;
    handedOverAt = time;
    NotifyView();
}

void FTPProcess::Deliver(Event event) {
    if (OnWorkerThread()) {
        event();
        return;
    }
    std::lock_guard guard(lock);
    events.push_back(std::move(event));
    eventQueued.notify_all();
}

void FTPProcess::ApplyQueuedEvents() {
    std::deque<Event> queued;
    {
        std::lock_guard guard(lock);
        queued.swap(events);
    }
    for (const auto& event : queued)
        event();
}

void FTPProcess::WaitForEvents() {
    {
        std::unique_lock guard(lock);
        eventQueued.wait_for(guard, WaitInterval, [this] { return !events.empty() || cancelRequested; });
    }
    ApplyQueuedEvents();
}

} // namespace App
