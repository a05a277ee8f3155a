/*
 * Runs each client call the same way and hands the protocol's part to the subclass: it clears the
 * error list, sets the current operation, turns "\" into "/" in remote names, connects, then calls
 * the matching Do* hook. Create checks the details, then builds BasicFTP or SFTP by type.
 * SetConnectionDetails swaps in the built-in server and account for any setup other than 2. Both
 * uploads pass through StartUpload, which checks the local file, notes its size and lends the
 * checksum pointer to the hook only while it runs.
 */
#include "transfer/FTP.h"

#include "transfer/BasicFTP.h"
#include "transfer/SFTP.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

namespace App {

const char* const BuiltInServerHost = "sftp.brell.example";

namespace {

// The built-in accounts are not kept as text: each name is a list of 1-based positions in this alphabet.
constexpr std::string_view accountAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789-_.";
constexpr std::array<int, 18> user0 = {11, 15, 18, 22, 1, 14, 5, 37, 19, 21, 18, 22, 5, 25, 37, 15, 14, 5};
constexpr std::array<int, 11> password0 = {17, 34, 24, 39, 13, 29, 11, 38, 36, 22, 2};
constexpr std::array<int, 17> user1 = {11, 15, 18, 22, 1, 14, 5, 37, 6, 9, 5, 12, 4, 37, 20, 23, 15};
constexpr std::array<int, 9> password1 = {20, 31, 14, 38, 18, 35, 39, 23, 26};

// Positions are 1-based: {1, 27} gives "a0". A position outside 1 to 39 indexes outside the
// alphabet.
std::string FromPositions(std::span<const int> positions) {
    std::string text;
    for (const int position : positions)
        text += accountAlphabet[static_cast<std::size_t>(position - 1)];
    return text;
}

} // namespace

FTP::FTP(FTPObserver* observer, std::string protocolName)
    : observer(observer), protocolName(std::move(protocolName)) {}

std::unique_ptr<FTP> FTP::Create(FTPConnectionDetails& details, FTPObserver* observer) {
    std::unique_ptr<FTP> client;
    // Validation runs first, so type 0 builds BasicFTP and every other type that passes it builds
    // SFTP.
    if (!ConnectionDetailsProblem(details).empty())
        return nullptr;
    if (details.type == 0)
        client = std::make_unique<BasicFTP>(observer);
    else
        client = std::make_unique<SFTP>(observer);
    client->SetConnectionDetails(details);
    return client;
}

void FTP::SetConnectionDetails(FTPConnectionDetails& details) {
    // The old connection is dropped first, so the next Connect logs in with the new details.
    Disconnect();
    // The caller's details are overwritten, so after the call the caller sees the host, port 22
    // and account that are really used.
    if (details.setup != 2) {
        details.host = BuiltInServerHost;
        details.port = 22;
        GetBuiltInAccount(details.setup, details.user, details.pwd);
    }
    DoSetConnectionDetails(details);
}

// A client that cannot tell how its connection failed has found no server that answers.
bool FTP::Connect() {
    ClearErrors();
    storageRefused = false;
    // Resets the last call's failure, so a DoConnect that fails without noting a cause is counted
    // as NoAnswer. While aborted, NoteFailure keeps None.
    NoteFailure(ConnectionFailure::None);
    const bool connected = DoConnect();
    if (connected)
        NoteFailure(ConnectionFailure::None);
    else if (connectionFailure == ConnectionFailure::None)
        NoteFailure(ConnectionFailure::NoAnswer);
    return connected;
}

bool FTP::CreateDirectory(const std::string& remotePath) {
    ClearErrors();
    folderRefusal.clear();
    currentOperation = FTPOperation::CreateDirectory;
    const std::string path = NormalisePath(remotePath);
    // When connected, DoMakeDir reports the completion itself; only a failed connection is
    // reported here.
    if (Connect())
        return DoMakeDir(path);
    OperationComplete(FTPOperation::CreateDirectory, FTPResult::Fail);
    return false;
}

template <typename Start>
bool FTP::StartUpload(const std::string& localPath, const std::string& remotePath, std::string* checksum,
                      Start start) {
    ClearErrors();
    if (checksum)
        checksum->clear();
    done = false;
    currentOperation = FTPOperation::Upload;
    const std::string path = NormalisePath(remotePath);
    std::error_code error;
    // Any error from the file system, including a missing file, counts as no regular file.
    if (!std::filesystem::is_regular_file(localPath, error)) {
        LogError("Cannot find file: \n    " + localPath);
        OperationComplete(FTPOperation::Upload, FTPResult::Fail);
        return false;
    }
    fileSize = static_cast<std::int64_t>(std::filesystem::file_size(localPath, error));
    if (!Connect()) {
        OperationComplete(FTPOperation::Upload, FTPResult::Fail);
        return false;
    }
    // Set only around the start call, so a later call's hook sees null and never writes to a
    // checksum string its caller no longer expects.
    sentChecksum = checksum;
    const bool started = start(path);
    sentChecksum = nullptr;
    return started;
}

bool FTP::Upload(const std::string& localPath, const std::string& remotePath, std::string* checksum) {
    return StartUpload(localPath, remotePath, checksum,
                       [&](const std::string& path) { return DoUpload(localPath, path); });
}

bool FTP::UploadResume(const std::string& localPath, const std::string& remotePath, std::int64_t offset,
                       std::string* checksum) {
    return StartUpload(localPath, remotePath, checksum,
                       [&](const std::string& path) { return DoUploadResume(localPath, path, offset); });
}

bool FTP::Rename(const std::string& oldPath, const std::string& newPath, bool overwrite, std::string& error,
                 std::int64_t size) {
    ClearErrors();
    currentOperation = FTPOperation::Rename;
    // The && makes DoRename run only when the connection is there.
    const bool renamed =
        Connect() && DoRename(NormalisePath(oldPath), NormalisePath(newPath), overwrite, size, error);
    currentOperation = FTPOperation::None; // ended without a completion when it failed
    return renamed;
}

bool FTP::Delete(const std::string& remotePath, std::string& error) {
    ClearErrors();
    currentOperation = FTPOperation::Delete;
    const bool deleted = Connect() && DoDelete(NormalisePath(remotePath), error);
    currentOperation = FTPOperation::None;
    return deleted;
}

void FTP::Abort() {
    // Set before the signal is raised, so IsDone already reads true on any thread that sees the
    // abort.
    done = true;
    aborted.Raise();
}

void FTP::OperationComplete(FTPOperation operation, FTPResult result) {
    currentOperation = FTPOperation::None;
    if (observer)
        observer->OnOperationComplete(operation, result);
}

std::string FTP::NormalisePath(std::string_view path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

void FTP::Progress(int percent) {
    if (observer)
        observer->OnProgress(percent);
}

void FTP::Log(const std::string& text) {
    if (observer)
        observer->OnMessage(text);
}

void FTP::LogError(const std::string& text) {
    AddError(text);
    // The error list keeps the bare text; the observer gets it with the protocol's name in front,
    // e.g. "SFTP Cannot find file: …".
    Log(protocolName + " " + text);
}

void FTP::GetBuiltInAccount(int setup, std::string& user, std::string& password) {
    if (setup == 0) {
        user = FromPositions(user0);
        password = FromPositions(password0);
    } else if (setup == 1) {
        user = FromPositions(user1);
        password = FromPositions(password1);
    }
}

} // namespace App
