#include "transfer/CurlSession.h"

#include "utils/FileUtils.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace App {

namespace {

using Clock = std::chrono::steady_clock;
using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;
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

size_t ReadFromFile(char* buffer, size_t size, size_t count, void* file) {
    const size_t read = std::fread(buffer, size, count, static_cast<std::FILE*>(file));
    return std::ferror(static_cast<std::FILE*>(file)) ? CURL_READFUNC_ABORT : read;
}

int SeekInFile(void* file, curl_off_t offset, int origin) {
    return fseeko(static_cast<std::FILE*>(file), offset, origin) == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

// Every host key is accepted and none is stored: the connection settings have no place to keep or confirm
// one.
int AcceptHostKey(void*, int, const char*, size_t) {
    return CURLKHMATCH_OK;
}

} // namespace

struct CurlSession::Request {
    Request(const std::atomic<bool>& abortFlag, std::chrono::milliseconds idle, ProgressFn progress = {})
        : abortFlag(abortFlag), idle(idle), progress(std::move(progress)) {}

    CurlSession* session = nullptr;
    const std::atomic<bool>& abortFlag;
    const std::chrono::milliseconds idle;
    ProgressFn progress;
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    bool stalled = false;
    std::string callbackError;
    std::string reply;
    bool replyComplete = true;
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};

    // Abort, and a server that neither answers nor takes data for the idle time, both end the request here:
    // libcurl calls this at least once a second while it waits, in every phase of a request.
    static int OnProgress(void* self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        return static_cast<Request*>(self)->Progress(down, up);
    }

    int Progress(curl_off_t down, curl_off_t up) {
        if (abortFlag)
            return End();
        const auto now = Clock::now();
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
        try {
            progress(up);
            return true;
        } catch (const std::exception& e) {
            callbackError = e.what();
        } catch (...) {
            callbackError = "Unknown error in the progress report";
        }
        return false;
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
    }
};

std::string CurlOutcome::Reason() const {
    return OneLine(replyCode >= 400 && !reply.empty() ? reply : message);
}

CurlSession::CurlSession(CurlProtocol protocol, const std::atomic<bool>& abortFlag,
                         const TransferTimeouts& timeouts)
    : protocol(protocol), abortFlag(abortFlag), timeouts(timeouts) {}

CurlSession::~CurlSession() = default;

void CurlSession::SetServer(const std::string& newHost, int newPort, const std::string& newUser,
                            const std::string& newPassword) {
    host = newHost;
    port = newPort;
    user = newUser;
    password = newPassword;
}

bool CurlSession::IsOpen() const {
    if (!handle)
        return false;
    curl_socket_t socket = CURL_SOCKET_BAD;
    const auto code = curl_easy_getinfo(handle->Get(), CURLINFO_ACTIVESOCKET, &socket);
    return code == CURLE_OK && socket != CURL_SOCKET_BAD;
}

CurlOutcome CurlSession::Open() {
    if (IsOpen())
        return {};
    Request request{abortFlag, timeouts.idle};
    return Perform(BaseUrl(), request, [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_NOBODY, 1L); });
}

void CurlSession::Close() {
    handle.reset();
}

void CurlSession::HangUp() {
    for (const curl_socket_t socket : sockets)
        shutdown(socket, SHUT_RDWR);
}

int CurlSession::OnSocketOpened(void* session, curl_socket_t socket, curlsocktype) {
    static_cast<CurlSession*>(session)->sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

int CurlSession::OnSocketClosing(void* session, curl_socket_t socket) {
    std::erase(static_cast<CurlSession*>(session)->sockets, socket);
    return close(socket);
}

CurlOutcome CurlSession::Run(const std::vector<std::string>& commands) {
    SlistPtr list(nullptr, &curl_slist_free_all);
    for (const auto& command : commands) {
        curl_slist* const longer = curl_slist_append(list.get(), command.c_str());
        if (!longer)
            return CurlOutcome(CURLE_OUT_OF_MEMORY, "Out of memory");
        list.release();
        list.reset(longer);
    }
    Request request{abortFlag, timeouts.idle};
    return Perform(BaseUrl(), request, [&](CURL* curl) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
    });
}

CurlOutcome CurlSession::Upload(const std::string& localPath, const RemotePath& target, std::int64_t offset,
                                const ProgressFn& progress) {
    const FilePtr file(Utils::OpenFile(localPath, "rb"), &std::fclose);
    if (!file)
        return CurlOutcome(CURLE_READ_ERROR, "Cannot open the local file " + localPath);
    if (fseeko(file.get(), 0, SEEK_END) != 0)
        return CurlOutcome(CURLE_READ_ERROR, "Cannot read the local file " + localPath);
    const curl_off_t size = ftello(file.get());
    std::rewind(file.get());
    if (offset < 0 || offset > size)
        return CurlOutcome(CURLE_BAD_FUNCTION_ARGUMENT, "The resume offset lies outside the local file");

    Request request{abortFlag, timeouts.idle, progress};
    return Perform(FileUrl(target), request, [&](CURL* curl) {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadFromFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, file.get());
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekInFile);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, file.get());
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, size);
        if (offset > 0)
            curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset));
    });
}

CurlOutcome CurlSession::RemoteSize(const RemotePath& path, std::int64_t& size) {
    Request request{abortFlag, timeouts.idle};
    auto outcome =
        Perform(FileUrl(path), request, [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_NOBODY, 1L); });
    curl_off_t length = -1;
    if (outcome.Ok() &&
        (curl_easy_getinfo(handle->Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
         length < 0))
        outcome =
            CurlOutcome(CURLE_REMOTE_FILE_NOT_FOUND, "The server did not tell the size of " + path.Text());
    size = length;
    return outcome;
}

CurlOutcome CurlSession::Perform(const std::string& url, Request& request, const Configure& configure) {
    if (abortFlag)
        return CurlOutcome(CURLE_ABORTED_BY_CALLBACK, "Aborted");
    if (const auto fault = CheckServer())
        return CurlOutcome(CURLE_URL_MALFORMAT, *fault);
    try {
        if (!handle)
            handle.emplace();
    } catch (const std::exception& e) {
        return CurlOutcome(CURLE_FAILED_INIT, e.what());
    }
    CURL* const curl = handle->Get();
    curl_easy_reset(curl); // options only: the connection and the caches stay
    request.session = this;
    ApplyCommonOptions(curl, url, request);
    configure(curl);

    CurlOutcome outcome(curl_easy_perform(curl));
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.replyCode);
    outcome.reply = request.reply;
    if (outcome.Ok())
        return outcome;
    if (request.stalled || outcome.Aborted() || outcome.code == CURLE_OPERATION_TIMEDOUT) {
        // A connection left in the middle of a request is of no further use: close it without a goodbye.
        HangUp();
        handle.reset();
    }
    if (request.stalled) {
        outcome.code = CURLE_OPERATION_TIMEDOUT;
        outcome.message = "The server did not answer for " + std::to_string(Seconds(timeouts.idle)) + " s";
    } else if (!request.callbackError.empty()) {
        outcome.message = request.callbackError;
    } else if (outcome.Aborted() && abortFlag) {
        outcome.message = "Aborted";
    } else {
        outcome.message =
            request.errorBuffer[0] ? request.errorBuffer.data() : curl_easy_strerror(outcome.code);
    }
    outcome.message = OneLine(outcome.message);
    return outcome;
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
