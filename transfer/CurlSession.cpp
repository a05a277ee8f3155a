#include "transfer/CurlSession.h"

#include "transfer/CurlFailures.h"
#include "transfer/SftpCloseWitness.h"
#include "transfer/UploadSource.h"
#include "utils/Exception.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace App {

namespace {

using Clock = std::chrono::steady_clock;
// A server that fails with an error reply may close the connection a moment after the reply (vsftpd's "500
// OOPS: ..."); whether it did tells a failed server from a refused request.
constexpr auto ClosingReplyWait = std::chrono::milliseconds(100);
// libssh2 keeps as many SFTP write requests in flight as one upload buffer holds; this is libcurl's largest.
constexpr long SftpUploadBuffer = 2 * 1024 * 1024;
// libcurl goes once round its loop (the read callback, a send, the progress callback) per upload buffer: a
// block of the file at a time costs a sixteenth of the default's rounds.
constexpr long FtpUploadBuffer = 1024 * 1024;
// libcurl starts its time limit for the FTP server's final reply once it has handed the socket the last byte
// of an upload, and the server answers only once it has read them all: on a slow link the socket may hold
// minutes of the file then. The last byte waits until no more than this is left to reach the server, so that
// the limit counts from there.
constexpr curl_off_t FinalReplyBacklog = 64 * 1024;
// How often a held last byte looks whether the server has taken the rest.
constexpr auto BacklogCheck = std::chrono::milliseconds(20);
// libcurl waits for the SFTP server's answers at the end of a request (to the close of an uploaded file) in a
// loop of its own, each wait as long as the time the request has left, at most a second; with no time limit
// it waits not at all and spins until the answer comes. The largest limit libcurl takes (49 days) lets it
// wait, each wait ending when the answer arrives, and is no limit on any real upload: a stalled one is ended
// by the idle time-out.
constexpr long SftpRequestLimitMs = std::numeric_limits<unsigned int>::max();

using SlistPtr = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

long Seconds(std::chrono::milliseconds duration) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
    return static_cast<long>(std::max<std::chrono::seconds::rep>(seconds, 1));
}

std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

bool IsReplyEnd(std::string_view line) {
    const auto digit = [&](std::size_t i) { return line[i] >= '0' && line[i] <= '9'; };
    return line.size() >= 3 && digit(0) && digit(1) && digit(2) && (line.size() == 3 || line[3] == ' ');
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

// Every host key is accepted and none is stored: the connection settings have no place to keep or confirm
// one.
int AcceptHostKey(void*, int, const char*, size_t) {
    return CURLKHMATCH_OK;
}

} // namespace

struct CurlSession::Request {
    Request(const AbortSignal& abortFlag, std::chrono::milliseconds idle, ProgressFn progress = {})
        : abortFlag(abortFlag), idle(idle), progress(std::move(progress)) {}

    CurlSession* session = nullptr;
    const AbortSignal& abortFlag;
    const std::chrono::milliseconds idle;
    ProgressFn progress;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool stalled = false;
    std::string callbackError;
    UploadSource* source = nullptr;
    std::string readError;
    bool holdsLastByte = false; // an FTP upload larger than FinalReplyBacklog
    bool lastByteHeld = false;  // paused before the last byte until the server has taken the rest
    bool lastByteReleased = false;
    bool loginTaken = false;
    bool sessionReady = false;
    // libcurl made a connection for the request (in place of one it found dead, when one was open).
    bool madeConnection = false;
    // The server had closed or reset the connection when libcurl closed it.
    bool peerGone = false;
    long lateReplyCode = 0;
    std::string lateReply;
    long newConnections = -1; // made by this request; 0 when it reused the open one
    curl_off_t uploaded = -1;
    std::string reply;
    bool replyComplete = true;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};

    // Abort, and a server that neither answers nor takes data for the idle time, both end the request here:
    // libcurl calls this at least once a second while it waits, in every phase of a request.
    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        return static_cast<Request*>(self)->Progress(down, up);
    }

    // An upload counts what the server has taken, not what the socket took: on a slow link the socket's
    // buffers hold seconds of data.
    int Progress(curl_off_t down, curl_off_t up) {
        if (abortFlag)
            return End();
        const auto now = Clock::now();
        if (source && session)
            up -= std::min<curl_off_t>(session->UnacknowledgedBytes(), up);
        if (down != lastDown || up != lastUp) {
            lastDown = down;
            lastUp = up;
            lastActivity = now;
            if (progress && !Report(up))
                return 1;
        } else if (now - lastActivity > idle) {
            stalled = true;
            return End();
        }
        return 0;
    }

    // The server may have stopped answering: whatever libcurl still sends to it (the rest of the transfer,
    // QUIT) must fail at once instead of waiting for a reply.
    int End() {
        if (session)
            session->HangUp();
        return 1;
    }

    bool Report(curl_off_t up) {
        return ReportFromCallback([&] { progress(up); }, callbackError);
    }

    static size_t OnRead(char* buffer, size_t size, size_t count, void* self) {
        Request& request = *static_cast<Request*>(self);
        request.NoteSending();
        std::size_t capacity = size * count;
        if (request.holdsLastByte && !request.lastByteReleased) {
            const std::int64_t left = request.source->Size() - request.source->Position();
            if (left > 1)
                capacity = std::min(capacity, static_cast<std::size_t>(left - 1));
            else if (left == 1 && request.session->BacklogAhead()) {
                request.lastByteHeld = true;
                return CURL_READFUNC_PAUSE;
            } else {
                request.lastByteReleased = true;
            }
        }
        const std::ptrdiff_t read = request.source->Read(buffer, capacity);
        if (read >= 0)
            return static_cast<size_t>(read);
        request.readError = request.source->Error();
        return CURL_READFUNC_ABORT;
    }

    static int OnSeek(void* self, curl_off_t offset, int origin) {
        static_cast<Request*>(self)->lastByteReleased = false;
        UploadSource& source = *static_cast<Request*>(self)->source;
        const std::int64_t target = origin == SEEK_SET   ? offset
                                    : origin == SEEK_CUR ? source.Position() + offset
                                                         : source.Size() + offset;
        return source.Seek(target) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
    }

    // libcurl calls it once the connection is ready for the request: for SFTP, logged in with the session
    // started.
    static int OnConnectionReady(void* self, char*, char*, int, int) {
        static_cast<Request*>(self)->sessionReady = true;
        return CURL_PREREQFUNC_OK;
    }

    // That an SFTP server took the login is told only in libcurl's verbose text: a server that takes the
    // login and then ends the session has failed, where one that never answered could not be reached.
    static int OnDebugText(CURL*, curl_infotype type, char* data, size_t size, void* self) {
        const std::string_view text(data, size);
        if (type != CURLINFO_TEXT)
            return 0;
        Request& request = *static_cast<Request*>(self);
        if (text.starts_with("Authentication complete"))
            request.loginTaken = true;
        return 0;
    }

    // libcurl hands every line of the FTP server's replies to the header callback.
    static size_t OnReplyLine(char* data, size_t size, size_t count, void* self) {
        static_cast<Request*>(self)->AddReplyLine(std::string_view(data, size * count));
        return size * count;
    }

    void AddReplyLine(std::string_view line) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
            line.remove_suffix(1);
        if (replyComplete)
            reply.clear();
        reply += (reply.empty() ? "" : " ") + std::string(line);
        replyComplete = IsReplyEnd(line);
        if (replyComplete && line.starts_with("230"))
            loginTaken = sessionReady = true;
    }

    // What was noted of the connection before was about the one it replaced.
    void NewConnection() {
        madeConnection = true;
        peerGone = false;
        lateReplyCode = 0;
        lateReply.clear();
    }

    // libcurl closes the connection of a request that failed. The server may have closed it first (a
    // crashed or reset session), and an FTP server may have sent a reply that libcurl never read: after a
    // data connection that broke, the server's reason on the control connection (a disk that is full).
    // libcurl ends an SFTP connection with a goodbye, which the server answers by closing its end, so only
    // a reset tells then that the server had gone: one that had closed its end gets a reset for what was
    // sent after that.
    void NoteClosing(curl_socket_t socket, bool ftp) {
        if (abortFlag || stalled)
            return; // closed from this side
        if (ftp)
            ReadLateReply(socket);
        peerGone = peerGone || (ftp ? PeerClosed(socket) : PeerReset(socket));
    }

    // While the file is sent the server has no reason to close the connection.
    void NoteSending() {
        if (session && !peerGone)
            peerGone = PeerClosed(session->controlSocket);
    }

    void ReadLateReply(curl_socket_t socket) {
        pollfd entry{socket, POLLIN | POLLRDHUP, 0};
        if (poll(&entry, 1, static_cast<int>(ClosingReplyWait.count())) != 1 || !(entry.revents & POLLIN))
            return;
        std::array<char, 4096> buffer{};
        const ssize_t got = recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got <= 0)
            return;
        std::string text(buffer.data(), static_cast<std::size_t>(got));
        std::string lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            std::string_view line = std::string_view(text).substr(start, end - start);
            if (line.ends_with('\r'))
                line.remove_suffix(1);
            lines += (lines.empty() ? "" : " ") + std::string(line);
            if (IsReplyEnd(line)) {
                lateReplyCode = std::stol(std::string(line.substr(0, 3)));
                lateReply = lines;
                lines.clear();
            }
            start = end + 1;
        }
    }
};

std::string CurlOutcome::Reason() const {
    return OneLine(replyCode >= 400 && !reply.empty() ? reply : message);
}

CurlSession::CurlSession(CurlProtocol protocol, const AbortSignal& abortFlag,
                         const TransferTimeouts& timeouts)
    : protocol(protocol), abortFlag(abortFlag), timeouts(timeouts) {}

void CurlSession::SetServer(const std::string& newHost, int newPort, const std::string& newUser,
                            const std::string& newPassword) {
    host = newHost;
    port = newPort;
    user = newUser;
    password = newPassword;
}

// The abort flag stays set once raised, so a session that is destroyed after an abort never waits for the
// server's goodbye.
CurlSession::~CurlSession() {
    if (abortFlag)
        HangUp();
}

CurlOutcome CurlSession::Open() {
    if (IsOpen())
        return {};
    return Perform(BaseUrl(), {}, [](CURL* curl, Request&) { curl_easy_setopt(curl, CURLOPT_NOBODY, 1L); });
}

void CurlSession::Close() {
    handle.reset();
    multi.reset();
}

void CurlSession::Drop() {
    HangUp();
    Close();
}

void CurlSession::HangUp() {
    for (const curl_socket_t socket : sockets)
        shutdown(socket, SHUT_RDWR);
    if (drainingSocket.Get() >= 0)
        shutdown(drainingSocket.Get(), SHUT_RDWR);
}

int CurlSession::OnSocketOpened(void* self, curl_socket_t socket, curlsocktype) {
    CurlSession& session = *static_cast<CurlSession*>(self);
    if (session.sockets.empty()) {
        session.controlSocket = socket;
        if (session.running)
            session.running->NewConnection();
    } else {
        session.dataSocket = socket;
    }
    session.sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

int CurlSession::OnSocketClosing(void* self, curl_socket_t socket) {
    CurlSession& session = *static_cast<CurlSession*>(self);
    if (session.running && socket == session.controlSocket)
        session.running->NoteClosing(socket, session.protocol == CurlProtocol::Ftp);
    std::erase(session.sockets, socket);
    if (socket != session.dataSocket)
        return close(socket);
    session.dataSocket = CURL_SOCKET_BAD;
    if (!session.KeepDraining(socket))
        return close(socket);
    return 0;
}

// libcurl lets go of an FTP upload's data connection once the socket has taken the last byte, and then waits
// for the server's reply, which comes once the server has read them all. Ending the sending side tells the
// server that the file is complete, as closing would; the socket is closed when the request ends, so that
// its send queue tells until then what the server has still to take.
bool CurlSession::KeepDraining(curl_socket_t socket) {
    if (protocol != CurlProtocol::Ftp || !running || !running->source || running->stalled || abortFlag ||
        shutdown(socket, SHUT_WR) != 0)
        return false;
    drainingSocket.Reset(socket);
    return true;
}

int CurlSession::UploadSocket() const {
    return dataSocket != CURL_SOCKET_BAD ? dataSocket : drainingSocket.Get();
}

// Whether more than FinalReplyBacklog of the upload is still on its way to the server. A connection that the
// server ended (it closes it when it cannot write the file) keeps the count it had, but nothing more will
// reach the server: the last byte goes, and its send finds the end.
bool CurlSession::BacklogAhead() const {
    if (UnacknowledgedBytes() <= FinalReplyBacklog)
        return false;
    const int socket = UploadSocket();
    return socket < 0 || !PeerClosed(socket);
}

// Lets a held last byte go once the server has taken all but FinalReplyBacklog of the rest; until then the
// next look comes soon.
std::chrono::milliseconds CurlSession::ReleaseLastByte(Request& request, CURL* curl) const {
    if (!request.lastByteHeld)
        return LongestTransferWait;
    if (BacklogAhead())
        return BacklogCheck;
    request.lastByteHeld = false;
    request.lastByteReleased = true;
    curl_easy_pause(curl, CURLPAUSE_CONT);
    return std::chrono::milliseconds(0);
}

// The bytes sent on the upload's data connection that the server has not acknowledged yet; over SFTP
// libssh2 counts a write only once the server has answered it.
curl_off_t CurlSession::UnacknowledgedBytes() const {
    const int socket = UploadSocket();
    int queued = 0;
    if (protocol != CurlProtocol::Ftp || socket < 0 || ioctl(socket, SIOCOUTQ, &queued) != 0)
        return 0;
    return std::max(queued, 0);
}

CurlOutcome CurlSession::Run(const std::vector<std::string>& commands) {
    return RunCommands(commands, true);
}

CurlOutcome CurlSession::RunCommands(const std::vector<std::string>& commands, bool repeatable) {
    SlistPtr list(nullptr, &curl_slist_free_all);
    for (const auto& command : commands) {
        curl_slist* const longer = curl_slist_append(list.get(), command.c_str());
        if (!longer)
            return CurlOutcome(CURLE_OUT_OF_MEMORY, "Out of memory");
        list.release();
        list.reset(longer);
    }
    const auto quote = [&](CURL* curl, Request&) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
    };
    return Perform(BaseUrl(), {}, quote, repeatable);
}

// Made again, the rename may still find its file gone: the old session, had it lived, may have renamed it
// meanwhile.
CurlOutcome CurlSession::Rename(const std::vector<std::string>& commands, const RemotePath& from,
                                const RemotePath& to, std::int64_t size,
                                const std::vector<std::string>& removeFrom) {
    CurlOutcome outcome = RunCommands(commands, false);
    if (outcome.Ok() || !MayHaveBeenDone(outcome))
        return outcome;
    std::int64_t found = 0;
    CurlOutcome source = RemoteSize(from, found);
    if (source.Ok()) {
        outcome = RunCommands(commands, false);
        if (outcome.Ok())
            return outcome;
        const bool refused = outcome.code == CURLE_QUOTE_ERROR && !MayHaveBeenDone(outcome);
        if (refused && !removeFrom.empty() && HalfRenamed(from, to, size))
            return RemoveHalfRenamedSource(removeFrom, from);
        source = RemoteSize(from, found);
    }
    const bool done = source.code == CURLE_REMOTE_FILE_NOT_FOUND && RemoteSize(to, found).Ok() &&
                      (size < 0 || found == size);
    return done ? CurlOutcome() : outcome;
}

// Two names of one file show the same size and modification time. An older file of the same size under the
// new name would have to have been written in the same second as the renamed one.
bool CurlSession::HalfRenamed(const RemotePath& from, const RemotePath& to, std::int64_t size) {
    if (size < 0)
        return false;
    std::int64_t fromSize = -1;
    std::int64_t toSize = -1;
    std::int64_t fromTime = -1;
    std::int64_t toTime = -1;
    return RemoteSize(from, fromSize, &fromTime).Ok() && RemoteSize(to, toSize, &toTime).Ok() &&
           fromSize == size && toSize == size && fromTime == toTime;
}

// Left, the old name would stay the file under the new one, and the next upload to it would write there.
// The removal's own answer may be lost too: the name gone is enough.
CurlOutcome CurlSession::RemoveHalfRenamedSource(const std::vector<std::string>& removeFrom,
                                                 const RemotePath& from) {
    const CurlOutcome removed = Run(removeFrom);
    if (removed.Ok() || !MayHaveBeenDone(removed))
        return removed;
    std::int64_t found = 0;
    return RemoteSize(from, found).code == CURLE_REMOTE_FILE_NOT_FOUND ? CurlOutcome() : removed;
}

// A server that fell silent is not asked again: a new connection would most likely wait as long.
bool CurlSession::MayHaveBeenDone(const CurlOutcome& outcome) const {
    return !abortFlag && outcome.code != CURLE_OPERATION_TIMEDOUT &&
           (outcome.peerClosed || IsConnectionFailure(outcome.code) || outcome.code == CURLE_SSH);
}

CurlOutcome CurlSession::Upload(const std::string& localPath, const RemotePath& target, std::int64_t offset,
                                const ProgressFn& progress, std::string* sentChecksum) {
    if (sentChecksum)
        sentChecksum->clear();
    UploadSource source(localPath, sentChecksum != nullptr);
    if (!source.IsOpen())
        return CurlOutcome(CURLE_READ_ERROR, source.Error());
    if (offset < 0 || offset > source.Size())
        return CurlOutcome(CURLE_BAD_FUNCTION_ARGUMENT, "The resume offset lies outside the local file");

    auto outcome = Perform(FileUrl(target), progress, [&](CURL* curl, Request& request) {
        // Every attempt starts at the offset; the checksum then covers the bytes before it.
        if (!source.Seek(offset))
            throw Exception(source.Error());
        request.source = &source;
        request.holdsLastByte = protocol == CurlProtocol::Ftp && source.Size() - offset > FinalReplyBacklog;
        // libcurl's speed check counts what it hands the socket, which stops while the last byte is held: the
        // request's own check, on what the server has taken, watches that time.
        if (request.holdsLastByte)
            curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 0L);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Request::OnRead);
        curl_easy_setopt(curl, CURLOPT_READDATA, &request);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &Request::OnSeek);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &request);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(source.Size()));
        curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE,
                         protocol == CurlProtocol::Sftp ? SftpUploadBuffer : FtpUploadBuffer);
        if (offset > 0)
            curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    });
    if (outcome.Ok() && source.Position() != source.Size())
        outcome = CurlOutcome(CURLE_UPLOAD_FAILED, "Not all of the local file " + localPath + " was sent");
    if (outcome.Ok() && sentChecksum) {
        *sentChecksum = source.Checksum();
        if (sentChecksum->empty())
            outcome = CurlOutcome(CURLE_READ_ERROR, "Cannot compute the checksum of " + localPath);
    }
    return outcome;
}

CurlOutcome CurlSession::RemoteSize(const RemotePath& path, std::int64_t& size, std::int64_t* modified) {
    auto outcome = Perform(FileUrl(path), {}, [modified](CURL* curl, Request&) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        if (modified)
            curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
    });
    curl_off_t length = -1;
    if (outcome.Ok() &&
        (curl_easy_getinfo(handle->Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
         length < 0))
        outcome =
            CurlOutcome(CURLE_REMOTE_FILE_NOT_FOUND, "The server did not tell the size of " + path.Text());
    size = length;
    curl_off_t time = -1;
    if (modified)
        *modified = outcome.Ok() && curl_easy_getinfo(handle->Get(), CURLINFO_FILETIME_T, &time) == CURLE_OK
                        ? time
                        : -1;
    return outcome;
}

// libcurl stats the URL's path for its time before it looks at what the request asks, and a name ending in
// "/" is taken for a folder that a request without a body does not even open: the stat is all that is sent,
// and a path that is not a folder fails it.
bool CurlSession::FolderExists(const RemotePath& folder) {
    if (protocol == CurlProtocol::Ftp)
        return FtpFolderExists(folder);
    const std::string url = FileUrl(folder);
    const auto outcome = Perform(url.ends_with('/') ? url : url + "/", {}, [](CURL* curl, Request&) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_FILETIME, 1L);
    });
    curl_off_t time = -1;
    return outcome.Ok() && curl_easy_getinfo(handle->Get(), CURLINFO_FILETIME_T, &time) == CURLE_OK &&
           time >= 0;
}

// FTP has no command that asks about a folder alone, but entering it tells. The server is sent back to the
// login folder at once, since every name of the session is taken from there; a session that cannot go back
// is closed.
bool CurlSession::FtpFolderExists(const RemotePath& folder) {
    if (loginFolder.empty())
        return false;
    const auto entered = Run({"*CWD " + folder.Text()});
    if (!entered.Ok())
        return false;
    if (entered.replyCode / 100 == 2 && !Run({"CWD " + loginFolder}).Ok())
        Drop();
    return entered.replyCode / 100 == 2;
}

CurlOutcome CurlSession::Perform(const std::string& url, const ProgressFn& progress,
                                 const Configure& configure, bool repeatable) {
    if (abortFlag)
        return CurlOutcome(CURLE_ABORTED_BY_CALLBACK, "Aborted");
    if (const auto fault = CheckServer())
        return CurlOutcome(CURLE_URL_MALFORMAT, *fault);
    const bool reusing = IsOpen();
    Request request{abortFlag, timeouts.idle, progress};
    CurlOutcome outcome = Attempt(url, request, configure);
    if (reusing && repeatable && BrokeBeforeSending(outcome, request)) {
        Drop();
        Request again{abortFlag, timeouts.idle, progress};
        outcome = Attempt(url, again, configure);
        Describe(outcome, again);
    } else {
        outcome.connected = outcome.connected || (reusing && !request.madeConnection);
        Describe(outcome, request);
    }
    return outcome;
}

CurlOutcome CurlSession::Attempt(const std::string& url, Request& request, const Configure& configure) {
    try {
        if (!multi)
            multi.emplace();
        if (!handle)
            handle.emplace();
        CURL* const curl = handle->Get();
        curl_easy_reset(curl); // options only: the connection stays with the multi handle
        request.session = this;
        ApplyCommonOptions(curl, url, request);
        configure(curl, request);
        std::optional<SftpCloseWitness> closes;
        if (protocol == CurlProtocol::Sftp && request.source)
            closes.emplace();
        running = &request;
        // An aborted request may have left the server in the middle of its protocol: no goodbye.
        CurlOutcome outcome(RunTransfer(
            multi->Get(), curl, abortFlag, [this] { HangUp(); },
            [this, &request, curl] { return ReleaseLastByte(request, curl); }));
        running = nullptr;
        drainingSocket.Reset(-1);
        if (closes && outcome.Ok())
            CheckClose(*closes, outcome);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.replyCode);
        curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &request.newConnections);
        curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &request.uploaded);
        if (protocol == CurlProtocol::Ftp && request.newConnections > 0)
            NoteLoginFolder(curl);
        outcome.reply = request.reply;
        outcome.sent = std::max<std::int64_t>(request.uploaded, 0);
        outcome.connected = request.sessionReady;
        outcome.loginTaken = request.loginTaken;
        if (outcome.Ok())
            return outcome;
        if (outcome.replyCode < 400 && request.lateReplyCode >= 400) {
            outcome.replyCode = request.lateReplyCode;
            outcome.reply = request.lateReply;
        }
        // A write that found the SFTP session ended: whatever libcurl made of it, the connection ended.
        outcome.peerClosed = request.peerGone || (closes && closes->WriteFoundSessionEnded());
        outcome.writeRefused = closes && closes->WriteRefused();
        if (PeerClosed(outcome.replyCode >= 400 ? ClosingReplyWait : Clock::duration{})) {
            outcome.peerClosed = true;
            Drop();
        }
        return outcome;
    } catch (const std::exception& e) {
        return CurlOutcome(CURLE_FAILED_INIT, e.what());
    }
}

// libcurl books an SFTP upload as done whatever the server answered to the close of the file; an upload is
// done only when the server is seen to have closed it.
void CurlSession::CheckClose(const SftpCloseWitness& closes, CurlOutcome& outcome) {
    if (!closes.SawClose()) {
        outcome = CurlOutcome(CURLE_UPLOAD_FAILED, "Cannot tell whether the server closed the file");
        return;
    }
    if (closes.Failure() == 0)
        return;
    if (closes.Failure() == SftpCloseWitness::ServerRefused) {
        outcome = CurlOutcome(CURLE_SSH, "The server refused to close the file");
        outcome.closeRefused = true;
        return;
    }
    // No answer came: the connection broke (or timed out) while the server closed the file.
    outcome = CurlOutcome(CURLE_RECV_ERROR, "The server did not close the file (libssh2 error " +
                                                std::to_string(closes.Failure()) + ")");
}

// libcurl asks for the folder the login leads to on every new connection.
void CurlSession::NoteLoginFolder(CURL* curl) {
    const char* folder = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_FTP_ENTRY_PATH, &folder) == CURLE_OK && folder)
        loginFolder = folder;
}

// The server closed the connection while it was idle, or it broke: nothing of this request reached the
// server, so it can be made again as it was.
bool CurlSession::BrokeBeforeSending(const CurlOutcome& outcome, const Request& request) const {
    if (outcome.Ok() || abortFlag || request.stalled || outcome.code == CURLE_OPERATION_TIMEDOUT ||
        IsOpen() || !(outcome.peerClosed || IsConnectionFailure(outcome.code) || outcome.code == CURLE_SSH))
        return false;
    return request.newConnections == 0 && request.uploaded == 0;
}

// The end of the stream from the server, or an error on the socket, waiting to be read, or coming within
// the wait.
bool CurlSession::PeerClosed(Clock::duration wait) const {
    if (PeerClosed())
        return true;
    if (wait <= Clock::duration{} || sockets.empty())
        return false;
    std::vector<pollfd> entries;
    for (const curl_socket_t socket : sockets)
        entries.push_back({socket, POLLRDHUP, 0});
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    return poll(entries.data(), entries.size(), static_cast<int>(milliseconds)) > 0;
}

bool CurlSession::PeerClosed() const {
    return std::any_of(sockets.begin(), sockets.end(),
                       [](curl_socket_t socket) { return PeerClosed(socket); });
}

bool CurlSession::PeerReset(curl_socket_t socket) {
    pollfd entry{socket, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR));
}

bool CurlSession::PeerClosed(curl_socket_t socket) {
    pollfd entry{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&entry, 1, 0) != 1)
        return false;
    if (entry.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    char byte = 0;
    return (entry.revents & POLLIN) && recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void CurlSession::Describe(CurlOutcome& outcome, const Request& request) {
    if (outcome.Ok())
        return;
    if (request.stalled || outcome.Aborted() || outcome.code == CURLE_OPERATION_TIMEDOUT) {
        // A connection left in the middle of a request is of no further use: close it without a goodbye.
        Drop();
    }
    if (request.stalled) {
        outcome.code = CURLE_OPERATION_TIMEDOUT;
        outcome.message = "The server did not answer for " + std::to_string(Seconds(timeouts.idle)) + " s";
    } else if (!request.readError.empty()) {
        outcome.code = CURLE_READ_ERROR;
        outcome.message = request.readError;
    } else if (!request.callbackError.empty()) {
        outcome.message = request.callbackError;
    } else if (outcome.Aborted() && abortFlag) {
        outcome.message = "Aborted";
    } else if (outcome.message.empty()) {
        outcome.message = FailureInWords(outcome, request.errorBuffer[0] ? request.errorBuffer.data()
                                                                         : curl_easy_strerror(outcome.code));
    }
    outcome.message = OneLine(outcome.message);
}

void CurlSession::ApplyCommonOptions(CURL* curl, const std::string& url, Request& request) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocol == CurlProtocol::Ftp ? "ftp" : "sftp");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &CurlSession::OnSocketOpened);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &CurlSession::OnSocketClosing);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, request.errorBuffer.data());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, Seconds(timeouts.idle));
    // Keep-alive probes stand in for SSH server-alive messages and keep idle FTP control connections open.
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPINTVL, 30L);
    if (protocol == CurlProtocol::Ftp) {
        curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
        curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
        curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L);
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, Seconds(timeouts.idle));
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Request::OnReplyLine);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &request);
    } else {
        curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                         static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
        curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, &AcceptHostKey);
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &Request::OnConnectionReady);
        curl_easy_setopt(curl, CURLOPT_PREREQDATA, &request);
        // The verbose text costs time on every request; only a login needs it: on a new connection, or in
        // place of one the server has closed, which libcurl replaces.
        if (!IsOpen() || PeerClosed()) {
            curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &Request::OnDebugText);
            curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &request);
            curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        }
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, SftpRequestLimitMs);
    }
}

std::optional<std::string> CurlSession::CheckServer() const {
    if (host.empty())
        return "No server host name";
    const bool badHost = std::any_of(host.begin(), host.end(), [](char c) {
        return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F ||
               std::string_view("/?#@\\[]").find(c) != std::string_view::npos;
    });
    if (badHost)
        return "Invalid server host name \"" + OneLine(host) + "\"";
    if (port < 1 || port > 65535)
        return "Invalid server port " + std::to_string(port);
    return std::nullopt;
}

std::string CurlSession::BaseUrl() const {
    const bool ipv6 = host.find(':') != std::string::npos;
    const std::string server = (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    return protocol == CurlProtocol::Ftp ? "ftp://" + server + "/" : "sftp://" + server + "/~/";
}

std::string CurlSession::FileUrl(const RemotePath& path) const {
    const std::string base = BaseUrl();
    if (protocol == CurlProtocol::Ftp) // no CWD: libcurl sends the decoded path as it stands
        return base + (path.IsAbsolute() ? "%2F" : "") + path.EncodedSegments();
    if (path.IsAbsolute())
        return base.substr(0, base.size() - 2) + path.EncodedSegments();
    return base + path.EncodedSegments();
}

} // namespace App
