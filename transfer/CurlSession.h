#pragma once

#include "transfer/CurlHandle.h"
#include "transfer/FTPDefinitions.h"
#include "transfer/RemotePath.h"
#include "utils/PendingFile.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace App {

class SftpCloseWitness;

enum class CurlProtocol { Ftp, Sftp };

// What one request to the server ended with.
struct CurlOutcome {
    CurlOutcome() = default;
    explicit CurlOutcome(CURLcode code, std::string message = {}) : code(code), message(std::move(message)) {}

    CURLcode code = CURLE_OK;
    std::string message; // libcurl's reason, or ours; "" on success
    long replyCode = 0;  // FTP: the code of the server's last reply
    std::string reply;   // FTP: the server's last reply, its lines joined by blanks
    // The server had closed the connection when the request failed, whatever libcurl made of that (over
    // SFTP a command then fails as if the server had refused it).
    bool peerClosed = false;
    // SFTP: the server refused to close the file that the upload wrote (libcurl takes that for a success), or
    // the close failed otherwise.
    bool closeRefused = false;
    // SFTP: the server answered a write of the upload with a failure status.
    bool writeRefused = false;
    std::int64_t sent = 0; // bytes of the file that an upload sent
    // The request had a working connection when it failed: one open before it, or one it made in full.
    bool connected = false;
    // The server took the login in this request (FTP's 230, SFTP's completed authentication).
    bool loginTaken = false;

    bool Ok() const { return code == CURLE_OK; }
    bool Aborted() const { return code == CURLE_ABORTED_BY_CALLBACK; }
    // One line saying why the request failed: the server's refusal when it sent one, else the message.
    std::string Reason() const;
};

// The connection of one transfer client to one server. Every call blocks until the request has ended, and
// the connection stays open from one request to the next. A request waits on its sockets and libcurl's
// timers, so waiting for a server costs next to nothing.
//
// Not thread-safe: only the owner's thread calls it; the owner may hand it to another thread between calls.
// Another thread stops a running request only through the abort signal given at construction, which wakes
// a waiting request; once the signal is raised every request ends at once, and the connection is closed
// without a goodbye.
//
// A request that fails because the connection it reused had broken before anything of it was sent is made
// once more over a new connection; a connection that the server closed is not used again. A rename is never
// simply made again: the server may have carried it out and lost only its answer (see Rename).
//
// FTP names go without changing folders (no CWD), so relative names, in URLs and in commands alike, are
// relative to the login folder; SFTP relative names are relative to the login folder as well.
class CurlSession {
public:
    // Bytes of the file the server has taken so far in the running upload (acknowledged, not only handed to
    // the socket).
    using ProgressFn = std::function<void(std::int64_t taken)>;

    // The signal and the time-outs are read at every request; both must outlive the session.
    CurlSession(CurlProtocol protocol, const AbortSignal& abortFlag, const TransferTimeouts& timeouts);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    void SetServer(const std::string& host, int port, const std::string& user, const std::string& password);

    // Whether a connection is open, as far as this side knows: a server that closed it is found out by the
    // next request, which then connects anew.
    bool IsOpen() const { return !sockets.empty(); }
    // Connects and logs in, unless the connection is open.
    CurlOutcome Open();
    void Close();

    // Sends commands in order (FTP commands, or libcurl's SFTP commands such as mkdir, rename and rm); the
    // first refused one ends the request, unless its text starts with "*".
    CurlOutcome Run(const std::vector<std::string>& commands);
    // Renames `from` to `to` with the protocol's commands (FTP's RNFR and RNTO, SFTP's rename). When the
    // connection breaks once the commands may have reached the server, the server may have renamed the file
    // and only its answer was lost: sent again, the commands would find nothing to rename. So the server is
    // asked over a new connection: the rename is done when `from` is gone and `to` holds `size` bytes (any
    // size when `size` is negative); a file still under `from` is renamed again; anything else is the broken
    // connection's failure.
    //
    // `removeFrom` removes `from` alone, for a server that renames a file by linking the new name and then
    // unlinking the old one (OpenSSH's SFTP server): a session that ends between the two leaves both names on
    // one file, and the rename sent again is refused because `to` is there. When both names then hold `size`
    // bytes and show one modification time, the rename was carried out half: `from` is removed and the rename
    // is done. This takes for granted that the caller deleted any older file under `to` before the rename.
    // Without `removeFrom` (a server that renames in one step) a refusal stays one.
    CurlOutcome Rename(const std::vector<std::string>& commands, const RemotePath& from, const RemotePath& to,
                       std::int64_t size, const std::vector<std::string>& removeFrom = {});
    // Uploads the local file to the remote name from the byte offset on: 0 replaces the remote file, a
    // greater offset appends to the remote file the bytes from that offset of the local file. No more is
    // sent than the file held when the upload started. With `sentChecksum`, it receives the SHA-256 of the
    // file's bytes up to the end of what was sent, computed as they were read for sending ("" unless the
    // upload succeeded).
    CurlOutcome Upload(const std::string& localPath, const RemotePath& target, std::int64_t offset,
                       const ProgressFn& progress, std::string* sentChecksum = nullptr);
    // The size of a remote file, and with `modified` its last modification time as the server tells it (-1
    // when it does not).
    CurlOutcome RemoteSize(const RemotePath& path, std::int64_t& size, std::int64_t* modified = nullptr);
    // Whether the remote folder is there: over SFTP one request (a stat of the folder), over FTP one or two
    // (the folder is entered, then the login folder again); false when that cannot be told.
    bool FolderExists(const RemotePath& folder);

private:
    struct Request;
    using Configure = std::function<void(CURL*, Request&)>;

    // `repeatable`: a request whose reused connection broke before anything of it was sent is made again.
    CurlOutcome Perform(const std::string& url, const ProgressFn& progress, const Configure& configure,
                        bool repeatable = true);
    CurlOutcome RunCommands(const std::vector<std::string>& commands, bool repeatable);
    // The failure left it open whether the server carried the request out: the connection ended or failed.
    bool MayHaveBeenDone(const CurlOutcome& outcome) const;
    bool HalfRenamed(const RemotePath& from, const RemotePath& to, std::int64_t size);
    CurlOutcome RemoveHalfRenamedSource(const std::vector<std::string>& removeFrom, const RemotePath& from);
    CurlOutcome Attempt(const std::string& url, Request& request, const Configure& configure);
    bool BrokeBeforeSending(const CurlOutcome& outcome, const Request& request) const;
    static bool PeerClosed(curl_socket_t socket);
    // The connection was reset, or closed at both ends.
    static bool PeerReset(curl_socket_t socket);
    bool PeerClosed() const;
    bool PeerClosed(std::chrono::steady_clock::duration wait) const;
    bool FtpFolderExists(const RemotePath& folder);
    static void CheckClose(const SftpCloseWitness& closes, CurlOutcome& outcome);
    void NoteLoginFolder(CURL* curl);
    void Describe(CurlOutcome& outcome, const Request& request);
    // Leaves the server without a goodbye: after an abort or a time-out the server may never answer, and
    // libcurl's QUIT would wait a whole idle time for it.
    void HangUp();
    void Drop();
    static int OnSocketOpened(void* session, curl_socket_t socket, curlsocktype purpose);
    static int OnSocketClosing(void* session, curl_socket_t socket);
    bool KeepDraining(curl_socket_t socket);
    int UploadSocket() const;
    curl_off_t UnacknowledgedBytes() const;
    bool BacklogAhead() const;
    std::chrono::milliseconds ReleaseLastByte(Request& request, CURL* curl) const;
    void ApplyCommonOptions(CURL* curl, const std::string& url, Request& request);
    std::optional<std::string> CheckServer() const;
    std::string BaseUrl() const;
    std::string FileUrl(const RemotePath& path) const;

    const CurlProtocol protocol;
    const AbortSignal& abortFlag;
    const TransferTimeouts& timeouts;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    std::string loginFolder; // FTP: where the server put the session at its login
    // The sockets libcurl holds open for this session; declared before the handles, whose clean-up closes
    // them.
    std::vector<curl_socket_t> sockets;
    // The connection's first socket: FTP's control connection, SFTP's only one.
    curl_socket_t controlSocket = CURL_SOCKET_BAD;
    // FTP's data connection while libcurl uses it, and an upload's after libcurl let go of it, until the
    // request ends.
    curl_socket_t dataSocket = CURL_SOCKET_BAD;
    Utils::FileDescriptor drainingSocket;
    Request* running = nullptr; // the request being driven, which hears of its connection being closed
    // The multi handle keeps the connection between requests; the easy handle is added to it for each one.
    std::optional<CurlMultiHandle> multi;
    std::optional<CurlHandle> handle;
};

} // namespace App
