/*
 * Implements the FTP interface over an SFTP session. Each Do* entry parses the remote names with
 * RemotePath, runs a command or an upload through the session, and reports through Finish,
 * OnSuccess, OnError or FailUpload. These set done, log, and call OperationComplete. Exceptions
 * from parsing or resume checks go to FailAtOnce. Failures that lost the connection are passed to
 * NoteFailure, while refusals are passed as ConnectionFailure::None. After an abort the session is
 * closed and the running operation ends as disconnected.
 */
#include "transfer/SFTP.h"

#include "transfer/CurlFailures.h"
#include "utils/Exception.h"

#include <exception>

namespace App {

namespace {

// libcurl reads a name in an SFTP command up to the first blank unless the name is quoted.
std::string Quoted(const RemotePath& path) {
    // Escapes every quote and backslash inside the quotes: a"b c becomes "a\"b c".
    std::string text = "\"";
    for (const char c : path.Text()) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + "\"";
}

std::string OperationText(FTPOperation operation) {
    return "operation " + FTPOperationName(operation);
}

} // namespace

SFTP::SFTP(FTPObserver* observer)
    : FTP(observer, "SFTP"), session(CurlProtocol::Sftp, AbortFlag(), Timeouts()) {}

// The session closes the connection; the observer, which may be the owner being destroyed, hears nothing.
SFTP::~SFTP() = default;

void SFTP::DoSetConnectionDetails(const FTPConnectionDetails& details) {
    session.SetServer(details.host, details.port, details.user, details.pwd);
}

bool SFTP::DoConnect() {
    // An open session returns at once, without logging or opening again.
    if (session.IsOpen())
        return true;
    const auto outcome = session.Open();
    if (!outcome.Ok()) {
        NoteFailure(ConnectionFailureOf(outcome));
        LogError("Error " + std::to_string(outcome.code) + ": " + outcome.Reason());
        return false;
    }
    Log("SFTP connection activated.");
    return true;
}

void SFTP::DoDisconnect() {
    session.Close();
    Log("SFTP connection deactivated.");
}

bool SFTP::DoIsConnected() {
    return session.IsOpen();
}

// OpenSSH's server refuses a folder that exists with the same "Failure" as many other faults, so a refusal
// is taken for one only when the folder then turns out not to be there.
bool SFTP::DoMakeDir(const std::string& remotePath) {
    try {
        const auto folder = RemotePath::Parse(remotePath);
        Log("SFTP directory creation started.");
        const auto outcome = session.Run({"mkdir " + Quoted(folder)});
        // Only a plain refusal, one with no abort and no lost connection, is worth checking with
        // FolderExists; otherwise a second request would run on a dead or aborted session.
        const bool refused = !outcome.Ok() && !AbortFlag() && !LostConnection(outcome);
        if (refused && session.FolderExists(folder)) {
            Log("SFTP directory exists already.");
            OnSuccess(FTPOperation::CreateDirectory);
            return true;
        }
        if (refused)
            SetFolderRefusal(outcome.Reason());
        return Finish(FTPOperation::CreateDirectory, outcome);
    } catch (const std::exception& e) {
        FailAtOnce(FTPOperation::CreateDirectory, e.what());
        return false;
    }
}

bool SFTP::DoUpload(const std::string& localPath, const std::string& remotePath) {
    // A fresh upload resets the count of bytes sent; a resume keeps it.
    bytesSent = 0;
    return SendFile(localPath, remotePath, 0);
}

bool SFTP::DoUploadResume(const std::string& localPath, const std::string& remotePath, std::int64_t offset) {
    return SendFile(localPath, remotePath, offset);
}

bool SFTP::DoRename(const std::string& oldPath, const std::string& newPath, bool, std::int64_t size,
                    std::string& error) {
    try {
        const auto from = RemotePath::Parse(oldPath);
        const auto to = RemotePath::Parse(newPath);
        const auto outcome = session.Rename({"rename " + Quoted(from) + " " + Quoted(to)}, from, to, size,
                                            {"rm " + Quoted(from)});
        if (Succeeded(outcome, error, to.Text())) {
            Log("SFTP file successfully renamed.");
            OnSuccess(FTPOperation::Rename);
            return true;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    Log("SFTP file rename failed: " + error);
    return false;
}

bool SFTP::DoDelete(const std::string& remotePath, std::string& error) {
    try {
        if (RunCommand("rm " + Quoted(RemotePath::Parse(remotePath)), error)) {
            Log("SFTP  file deleted.");
            OnSuccess(FTPOperation::Delete);
            return true;
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    Log("SFTP file delete failed: " + error);
    return false;
}

bool SFTP::SendFile(const std::string& localPath, const std::string& remotePath, std::int64_t offset) {
    try {
        const auto target = RemotePath::Parse(remotePath);
        // The resume check runs before any progress is reported, so a mismatch fails at once
        // through FailAtOnce.
        if (offset > 0)
            CheckResumeOffset(target, offset);
        lastPercent = -1;
        Progress(0);
        Log(offset > 0 ? "SFTP file upload resumed." : "SFTP file upload started.");
        // The session counts bytes from the offset, so the callback adds it: resuming at 1000 with
        // 500 sent reports 1500.
        const auto outcome = session.Upload(
            localPath, target, offset, [this, offset](std::int64_t sent) { OnUploadProgress(offset + sent); },
            SentChecksum());
        // An abort goes through Finish, which closes the session as disconnected. Any other
        // failure goes to FailUpload for a fuller explanation.
        if (outcome.Ok() || AbortFlag())
            return Finish(FTPOperation::Upload, outcome);
        FailUpload(outcome, target, offset);
        return false;
    } catch (const std::exception& e) {
        FailAtOnce(FTPOperation::Upload, e.what());
        return false;
    }
}

// The server appends a resumed upload to the remote file, so the remote file must hold exactly the bytes
// before the offset; anything else would leave a corrupt copy.
void SFTP::CheckResumeOffset(const RemotePath& target, std::int64_t offset) {
    std::int64_t remoteSize = 0;
    const auto outcome = session.RemoteSize(target, remoteSize);
    if (!outcome.Ok())
        throw Exception("cannot resume the upload of " + target.Text() + ": " + outcome.Reason());
    if (remoteSize != offset)
        throw Exception("cannot resume the upload of " + target.Text() + " at byte " +
                        std::to_string(offset) + ": the remote file has " + std::to_string(remoteSize) +
                        " bytes");
    // The remote size is checked first. For example, with remote 4096, offset 4096 and a local
    // file of 3000 bytes, the local check is the one that throws.
    if (offset > fileSize)
        throw Exception("cannot resume the upload of " + target.Text() + " at byte " +
                        std::to_string(offset) + ": the local file has " + std::to_string(fileSize) +
                        " bytes");
}

bool SFTP::RunCommand(const std::string& command, std::string& error) {
    return Succeeded(session.Run({command}), error, {});
}

// name is only used in the refusal text; RunCommand passes an empty one.
bool SFTP::Succeeded(const CurlOutcome& outcome, std::string& error, const std::string& name) {
    if (!outcome.Ok()) {
        NoteFailure(ConnectionFailureIn(outcome));
        error = RefusalReason(outcome, name);
    }
    return outcome.Ok();
}

void SFTP::OnUploadProgress(std::int64_t offset) {
    bytesSent = offset;
    // For example, fileSize 1000 and offset 255 give 25. With fileSize 0 the percent stays 0, so
    // the log line comes once and Progress is never called.
    const int percent = fileSize > 0 ? static_cast<int>(offset * 100 / fileSize) : 0;
    if (percent == lastPercent)
        return; // the observer hears of whole percents only
    lastPercent = percent;
    Log("SFTP client data: " + std::to_string(offset) + " of " + std::to_string(fileSize));
    if (fileSize > 0)
        Progress(percent);
}

// Success wins even when the abort flag is raised; the flag only matters for a failed outcome.
bool SFTP::Finish(FTPOperation operation, const CurlOutcome& outcome) {
    if (outcome.Ok())
        OnSuccess(operation);
    else if (AbortFlag())
        OnDisconnect();
    else
        OnError(operation, outcome);
    return outcome.Ok();
}

// FTPOperation::None is logged only: no progress and no completion is sent.
void SFTP::OnSuccess(FTPOperation operation) {
    done = true;
    Log("SFTP client success: " + OperationText(operation));
    if (operation == FTPOperation::None)
        return;
    Progress(100);
    OperationComplete(operation, FTPResult::Success);
}

void SFTP::OnError(FTPOperation operation, const CurlOutcome& outcome) {
    done = true;
    NoteFailure(ConnectionFailureIn(outcome));
    const std::string text = "Error " + std::to_string(outcome.code) + ": " + outcome.Reason();
    Log("SFTP client error: " + OperationText(operation));
    Log(text);
    if (operation == FTPOperation::None)
        return;
    LogError(text);
    OperationComplete(operation, FTPResult::Fail);
}

// A server whose disk is full fails the write (OpenSSH with a bare "Failure" status), and libcurl then drops
// the connection. Told while the session still shows what the failure did to the connection.
void SFTP::FailUpload(const CurlOutcome& outcome, const RemotePath& target, std::int64_t offset) {
    done = true;
    // The session state and the post-upload probe are both passed in, so ExplainUploadFailure can
    // tell a lost connection from a full disk. A Storage kind flags the disk case to
    // NoteUploadFailure.
    const auto failure = ExplainUploadFailure(outcome, target.Text(), session.IsOpen(),
                                              ProbeAfterUpload(session, target, offset));
    NoteUploadFailure(failure.connection, failure.kind == UploadFailure::Storage);
    const std::string& text = failure.text;
    Log("SFTP client error: " + OperationText(FTPOperation::Upload));
    Log(text);
    LogError(text);
    OperationComplete(FTPOperation::Upload, FTPResult::Fail);
}

// An abort closes the connection, which ends the running operation as disconnected.
void SFTP::OnDisconnect() {
    // Uses currentOperation, not the operation that Finish was given.
    Log("SFTP client disconnect: " + OperationText(currentOperation));
    done = true;
    session.Close();
    if (currentOperation != FTPOperation::None)
        OperationComplete(currentOperation, FTPResult::Disconnected);
}

bool SFTP::LostConnection(const CurlOutcome& outcome) const {
    // CURLE_SSH counts as lost only once the session has closed; with the session still open, it
    // reads as the server refusing.
    return outcome.peerClosed || IsConnectionFailure(outcome.code) || SessionNeverReady(outcome) ||
           (outcome.code == CURLE_SSH && !session.IsOpen());
}

ConnectionFailure SFTP::ConnectionFailureIn(const CurlOutcome& outcome) const {
    // Gives None for a success or a refusal, so only a dropped connection is noted.
    return !outcome.Ok() && LostConnection(outcome) ? ConnectionFailureOf(outcome) : ConnectionFailure::None;
}

// Used for exceptions raised before any transfer, such as a bad remote name or a resume mismatch.
void SFTP::FailAtOnce(FTPOperation operation, const std::string& why) {
    LogError("Error: " + why);
    OperationComplete(operation, FTPResult::Fail);
}

} // namespace App
