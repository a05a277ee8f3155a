#include "transfer/BasicFTP.h"

#include "transfer/CurlFailures.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace App {

namespace {

constexpr long directoryCreated = 257;

// Most servers say so when a folder is refused because it exists ("550 File exists", "Directory already
// exists"); that refusal is no reason for a later failure.
bool SaysItExists(std::string reply) {
    std::transform(reply.begin(), reply.end(), reply.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return reply.find("exist") != std::string::npos;
}

// How the request failed for its connection: None when the connection held.
ConnectionFailure ConnectionFailureIn(const CurlOutcome& outcome) {
    const bool lost = !outcome.Ok() && (outcome.peerClosed || IsConnectionFailure(outcome.code));
    return lost ? ConnectionFailureOf(outcome) : ConnectionFailure::None;
}

} // namespace

BasicFTP::BasicFTP(FTPObserver* observer)
    : FTP(observer, "FTP"), session(CurlProtocol::Ftp, AbortFlag(), Timeouts()) {}

// The session closes the connection; the observer, which may be the owner being destroyed, hears nothing.
BasicFTP::~BasicFTP() = default;

void BasicFTP::DoSetConnectionDetails(const FTPConnectionDetails& details) {
    session.SetServer(details.host, details.port, details.user, details.pwd);
}

bool BasicFTP::DoConnect() {
    const auto outcome = session.Open();
    if (!outcome.Ok()) {
        NoteFailure(ConnectionFailureOf(outcome));
        AddError("Error " + std::to_string(outcome.code) + ": " + outcome.Reason());
    }
    return outcome.Ok();
}

void BasicFTP::DoDisconnect() {
    session.Close();
}

bool BasicFTP::DoIsConnected() {
    return session.IsOpen();
}

// A folder that exists already is refused with a reply other than 257; the "*" keeps that refusal from
// failing the request, so the connection stays open for the upload that follows. Some servers refuse a
// folder that exists as they refuse one they may not make (vsftpd: "550 Create directory operation
// failed."), so a refusal is kept only for a folder that is still missing.
bool BasicFTP::DoMakeDir(const std::string& remotePath) {
    try {
        const auto folder = RemotePath::Parse(remotePath);
        const auto outcome = session.Run({"*MKD " + folder.Text()});
        if (!outcome.Ok()) {
            NoteFailure(ConnectionFailureIn(outcome));
            LogError("Error: " + outcome.Reason());
        }
        const bool made = outcome.Ok() && outcome.replyCode == directoryCreated;
        if (outcome.Ok() && !made && !SaysItExists(outcome.reply) && !session.FolderExists(folder))
            SetFolderRefusal(outcome.Reason());
        OperationComplete(FTPOperation::CreateDirectory, made ? FTPResult::Success : FTPResult::Fail);
        return made;
    } catch (const std::exception& e) {
        LogError(std::string("Error: ") + e.what());
        OperationComplete(FTPOperation::CreateDirectory, FTPResult::Fail);
        return false;
    }
}

bool BasicFTP::DoUpload(const std::string& localPath, const std::string& remotePath) {
    try {
        const auto target = RemotePath::Parse(remotePath);
        lastPercent = 0;
        Progress(0);
        const auto outcome = session.Upload(
            localPath, target, 0, [this](std::int64_t sent) { OnUploadProgress(sent); }, SentChecksum());
        if (!outcome.Ok()) {
            FailUpload(outcome, target);
            return false;
        }
        done = true;
        Progress(100);
        OperationComplete(FTPOperation::Upload, FTPResult::Success);
        return true;
    } catch (const std::exception& e) {
        LogError(std::string("Error: ") + e.what());
        OperationComplete(FTPOperation::Upload, FTPResult::Fail);
        return false;
    }
}

bool BasicFTP::DoUploadResume(const std::string&, const std::string&, std::int64_t) {
    LogError("Error: upload resume not implemented for basic FTP");
    OperationComplete(FTPOperation::Upload, FTPResult::Fail);
    return false;
}

// The server's rename has no overwrite switch; whether it replaces an existing name is the server's choice.
bool BasicFTP::DoRename(const std::string& oldPath, const std::string& newPath, bool, std::int64_t size,
                        std::string& error) {
    try {
        const auto from = RemotePath::Parse(oldPath);
        const auto to = RemotePath::Parse(newPath);
        if (!Succeeded(session.Rename({"RNFR " + from.Text(), "RNTO " + to.Text()}, from, to, size),
                       to.Text(), error))
            return false;
        OperationComplete(FTPOperation::Rename, FTPResult::Success);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

// A delete is refused whenever there is nothing to delete (every first upload of a file meets that); the
// "*" keeps the refusal from failing the request, which would close the connection, and the reply tells it.
bool BasicFTP::DoDelete(const std::string& remotePath, std::string& error) {
    try {
        const auto outcome = session.Run({"*DELE " + RemotePath::Parse(remotePath).Text()});
        NoteFailure(ConnectionFailureIn(outcome));
        if (!outcome.Ok() || outcome.replyCode < 200 || outcome.replyCode >= 300) {
            error = outcome.Reason();
            return false;
        }
        OperationComplete(FTPOperation::Delete, FTPResult::Success);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool BasicFTP::Succeeded(const CurlOutcome& outcome, const std::string& name, std::string& error) {
    if (!outcome.Ok()) {
        NoteFailure(ConnectionFailureIn(outcome));
        error = RefusalReason(outcome, name);
    }
    return outcome.Ok();
}

void BasicFTP::OnUploadProgress(std::int64_t sent) {
    if (currentOperation != FTPOperation::Upload)
        return;
    const int percent = fileSize > 0 ? static_cast<int>(sent * 100 / fileSize) : 0;
    if (percent == lastPercent)
        return; // the observer hears of whole percents only
    lastPercent = percent;
    Progress(percent);
}

// A server whose disk fills closes the data connection and answers 451, 452 or 552 on the control
// connection, which libcurl may not read when the data connection broke first; the session reads it.
void BasicFTP::FailUpload(const CurlOutcome& outcome, const RemotePath& target) {
    done = true;
    const auto failure =
        ExplainUploadFailure(outcome, target.Text(), session.IsOpen(), ProbeAfterUpload(session, target, 0));
    NoteUploadFailure(failure.connection, failure.kind == UploadFailure::Storage);
    LogError(failure.text);
    OperationComplete(currentOperation, FTPResult::Fail);
}

} // namespace App
