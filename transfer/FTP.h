#pragma once

#include "app/ModuleErrorHandler.h"
#include "transfer/AbortSignal.h"
#include "transfer/FTPDefinitions.h"
#include "transfer/FTPObserver.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace App {

// A transfer client: one connection to one FTP or SFTP server, used by one owner on one thread. Each call
// starts with an empty error list, so the errors after a call are that call's own.
//
// Every call blocks until its operation has ended, and the client reports the operation's completion to the
// observer inside the call. Upload, UploadResume and CreateDirectory always report a completion; false means
// a Fail (or, after an abort, Disconnected) completion has been reported. Rename and Delete report Success
// inside the call and return true, or return false without a completion: the server's refusal is then in
// the error text, a failed connection in the error list. A rename whose connection broke after it may have
// reached the server succeeds only when the server, asked again, shows it done. Remote names may use "\" for
// "/"; a name starting with "/" is absolute, any other relative to the folder the server logs the account
// into.
class FTP : public ModuleErrorHandler {
public:
    // protocolName ("FTP", "SFTP") begins the texts the client sends to the observer.
    explicit FTP(FTPObserver* observer, std::string protocolName = "FTP");
    virtual ~FTP() = default;
    FTP(const FTP&) = delete;
    FTP& operator=(const FTP&) = delete;

    // The client for details.type (0 FTP, 1 SFTP), with the details applied; null for details that are not
    // valid (ConnectionDetailsProblem): another type, or a server choice other than 0, 1 and 2.
    static std::unique_ptr<FTP> Create(FTPConnectionDetails& details, FTPObserver* observer);

    // Disconnects, replaces host, port and account for a built-in account (setup 0 or 1) in details, and
    // uses them for the next connection.
    void SetConnectionDetails(FTPConnectionDetails& details);
    void SetNonBlocking(bool nonBlocking) { DoSetNonBlocking(nonBlocking); }
    void SetTimeouts(const TransferTimeouts& value) { timeouts = value; }
    // Clears the error list, then connects and logs in unless connected.
    bool Connect();
    // Whether the last call failed because of the connection (no connection, login refused, connection lost
    // or silent, or ended by the server with an error) rather than because of what it asked for; false
    // after a cancel.
    bool ConnectionFailed() const { return connectionFailure != ConnectionFailure::None; }
    ConnectionFailure GetConnectionFailure() const { return connectionFailure; }
    // Whether the last upload failed because the server refused to write or to close the file over a
    // connection it kept open (its disk may be full); false after a cancel.
    bool StorageRefused() const { return storageRefused; }
    void Disconnect() { DoDisconnect(); }
    bool IsConnected() { return DoIsConnected(); }

    bool CreateDirectory(const std::string& remotePath);
    // Why the server refused the last CreateDirectory: "" when it made the folder or the folder is there.
    const std::string& FolderRefusal() const { return folderRefusal; }
    // With `sentChecksum`, it receives the SHA-256 of the local file's bytes up to the end of what the upload
    // sent, computed from the bytes as they were read for sending, so that it describes what the server got
    // even when the file changed meanwhile; "" unless the upload succeeded.
    bool Upload(const std::string& localPath, const std::string& remotePath,
                std::string* sentChecksum = nullptr);
    bool UploadResume(const std::string& localPath, const std::string& remotePath, std::int64_t offset,
                      std::string* sentChecksum = nullptr);
    // `size`: the bytes the file holds, by which a rename the server did but could not confirm is told; any
    // size when negative.
    bool Rename(const std::string& oldPath, const std::string& newPath, bool overwrite, std::string& error,
                std::int64_t size = -1);
    bool Delete(const std::string& remotePath, std::string& error);

    // Any thread: ends the running call soon (an upload with its cancelled completion), and makes every later
    // call fail at once. The call that is ended closes the connection on the owner's thread; no other thread
    // touches it. An aborted client is not used again.
    void Abort();

    // Who hears of the calls from now on; a client that one owner kept for the next is handed over with it.
    void SetObserver(FTPObserver* value) { observer = value; }

    bool IsDone() const { return done; }
    std::int64_t GetFileSize() const { return fileSize; }
    std::int64_t GetBytesSent() const { return bytesSent; }
    FTPOperation GetCurrentOperation() const { return currentOperation; }

protected:
    virtual void DoSetConnectionDetails(const FTPConnectionDetails& details) = 0;
    virtual void DoSetNonBlocking(bool nonBlocking) = 0;
    virtual bool DoConnect() = 0;
    virtual void DoDisconnect() = 0;
    virtual bool DoIsConnected() = 0;
    virtual bool DoMakeDir(const std::string& remotePath) = 0;
    virtual bool DoUpload(const std::string& localPath, const std::string& remotePath) = 0;
    virtual bool DoUploadResume(const std::string& localPath, const std::string& remotePath,
                                std::int64_t offset) = 0;
    virtual bool DoRename(const std::string& oldPath, const std::string& newPath, bool overwrite,
                          std::int64_t size, std::string& error) = 0;
    virtual bool DoDelete(const std::string& remotePath, std::string& error) = 0;

    // Ends the operation: no operation is current any more when the observer hears of it.
    void OperationComplete(FTPOperation operation, FTPResult result);
    // Every "\" becomes "/"; nothing else changes.
    static std::string NormalisePath(std::string_view path);
    void Progress(int percent);
    void Log(const std::string& text);
    // Adds the text to the error list and sends it with the protocol's name in front to the observer.
    void LogError(const std::string& text);
    void SetFolderRefusal(std::string reason) { folderRefusal = std::move(reason); }
    // Tells how the call that failed now failed because of the connection (None: it did not).
    void NoteFailure(ConnectionFailure ofConnection) {
        connectionFailure = aborted ? ConnectionFailure::None : ofConnection;
    }
    // Tells how the upload that failed now failed because of the connection, or that the server, which
    // still answers, would not store the file.
    void NoteUploadFailure(ConnectionFailure ofConnection, bool ofStorage) {
        NoteFailure(ofStorage ? ConnectionFailure::None : ofConnection);
        storageRefused = ofStorage && !aborted;
    }
    const std::string& ProtocolName() const { return protocolName; }
    // The user name and password of built-in account 0 or 1; any other setup leaves both unchanged.
    static void GetBuiltInAccount(int setup, std::string& user, std::string& password);

    const AbortSignal& AbortFlag() const { return aborted; }
    // Where the running upload puts the checksum of what it sends; null when none was asked for.
    std::string* SentChecksum() const { return sentChecksum; }
    const TransferTimeouts& Timeouts() const { return timeouts; }

    std::atomic<bool> done{false};
    std::int64_t fileSize = 0;
    std::int64_t bytesSent = 0;
    FTPOperation currentOperation = FTPOperation::None;
    FTPObserver* observer;

private:
    template <typename Start>
    bool StartUpload(const std::string& localPath, const std::string& remotePath, std::string* checksum,
                     Start start);

    const std::string protocolName;
    AbortSignal aborted;
    ConnectionFailure connectionFailure = ConnectionFailure::None;
    bool storageRefused = false;
    TransferTimeouts timeouts;
    std::string* sentChecksum = nullptr;
    std::string folderRefusal;
};

// Host of the server that the built-in accounts log in to.
extern const char* const BuiltInServerHost;

} // namespace App
