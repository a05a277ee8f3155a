/*
 * Runs HTTP and HTTPS requests through one libcurl easy handle and one multi handle, both created
 * on first use and kept between requests. Head, Get and Download each fill a Request and pass
 * Perform a lambda with their own options. Perform clears the handle's options, applies the shared
 * ones, runs the transfer, and then turns libcurl's code, the last status and anything the
 * callbacks noted into one HttpOutcome with a message. The Request is what libcurl's write and
 * progress callbacks reach: body bytes go to a bounded string or to a file checked against a
 * DownloadBudget. The progress callback watches the abort signal, the announced size and idle
 * time.
 */
#include "transfer/HttpSession.h"

#include "transfer/DownloadFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace App {

namespace {

using Clock = std::chrono::steady_clock;

// Passed as CURLOPT_MAXREDIRS; it only matters for Get and Download, which follow redirects.
constexpr long MaxRedirects = 5;

// Rounds up to whole seconds and never goes below 1: 1500 ms gives 2 and 200 ms gives 1, so a
// short idle limit still gives a nonzero stall time and message.
long Seconds(std::chrono::milliseconds duration) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(duration).count();
    return static_cast<long>(std::max<std::chrono::seconds::rep>(seconds, 1));
}

// An error status in words; libcurl's own text only says that the address returned one.
std::string ErrorStatusText(long status) {
    if (status == 404)
        return "The server has no such file (404)";
    return "The server answered " + std::to_string(status);
}

} // namespace

// Per-request state that libcurl's callbacks reach through the pointer set as WRITEDATA and
// XFERINFODATA. It lives on the caller's stack for the whole Perform call, and the error buffer
// points into it.
struct HttpSession::Request {
    Request(const AbortSignal& abortSignal, std::chrono::milliseconds idle)
        : abortSignal(abortSignal), idle(idle) {}

    const AbortSignal& abortSignal;
    const std::chrono::milliseconds idle;
    ProgressFn progress;
    // Where the body goes: a text of at most maxBytes, or a file.
    std::string* body = nullptr;
    std::size_t maxBytes = 0;
    std::FILE* file = nullptr;
    // A download's handle and bounds.
    CURL* curl = nullptr;
    std::optional<DownloadBudget> budget;
    Clock::time_point lastActivity = Clock::now();
    // It starts at -1 so the first progress call always counts as activity: down is 0 or more, so
    // the idle clock and the first report start there.
    curl_off_t lastDown = -1;
    bool stalled = false;
    // Why a callback stopped the request, when it was not the abort flag, and the code it ends with.
    std::string callbackError;
    CURLcode callbackCode = CURLE_OK;
    // Registered as CURLOPT_ERRORBUFFER and zero-filled, so errorBuffer[0] is 0 unless libcurl
    // wrote a detail.
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};

    static int OnProgress(void* self, curl_off_t size, curl_off_t down, curl_off_t, curl_off_t) {
        return static_cast<Request*>(self)->Progress(down, size);
    }

    // Any nonzero return makes libcurl stop the transfer. The abort signal is checked first. The
    // announced size is checked next, once per download, and only for a 2xx response, so a
    // redirect's length is never held against the budget. Idle time is checked last, and stalled
    // is set so that Perform can tell a stall from an abort.
    int Progress(curl_off_t down, curl_off_t size) {
        if (abortSignal)
            return 1;
        // size is 0 while the length is unknown; the check is then left to Save, which reads the
        // length from the handle.
        if (budget && !budget->AnnouncedSeen() && size > 0 && IsAnswerBody() && !AdmitAnnounced(size))
            return 1;
        const auto now = Clock::now();
        if (down != lastDown) {
            lastDown = down;
            lastActivity = now;
            return progress && !Report(down, size) ? 1 : 0;
        }
        // Only a change in received bytes resets the clock: with idle 30 s and the last change at
        // 0 s, a call at 30.5 s ends the request as stalled.
        if (now - lastActivity > idle) {
            stalled = true;
            return 1;
        }
        return 0;
    }

    bool Report(curl_off_t down, curl_off_t size) {
        return ReportFromCallback([&] { progress(down, size); }, callbackError);
    }

    static size_t OnData(char* data, size_t size, size_t count, void* self) {
        return static_cast<Request*>(self)->Take(data, size * count);
    }

    // Anything but `length` makes libcurl end the request with a write error.
    size_t Take(const char* data, size_t length) {
        if (file)
            return Save(data, length);
        // For example, with maxBytes 1000, 900 bytes already held and 200 arriving, 1100 exceeds
        // 1000. Returning 0 ends the request, and callbackError carries the reason instead of
        // libcurl's write error.
        if (body->size() + length > maxBytes) {
            callbackError = "The answer is longer than " + std::to_string(maxBytes) + " bytes";
            return 0;
        }
        body->append(data, length);
        return length;
    }

    size_t Save(const char* data, size_t length) {
        // This covers bytes arriving before any progress call has checked the announced length.
        // The length is -1 when the server gave none, and the budget decides what that means.
        if (!budget->AnnouncedSeen()) {
            curl_off_t announced = -1;
            curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (!AdmitAnnounced(announced))
                return 0;
        }
        // Counts these bytes against the budget before they are written, so a refused chunk never
        // reaches the file.
        if (!budget->Admit(static_cast<std::int64_t>(length))) {
            Refuse();
            return 0;
        }
        if (std::fwrite(data, 1, length, file) != length) {
            callbackError = std::string("Cannot write the file: ") + std::strerror(errno);
            return 0;
        }
        return length;
    }

    // Whether the answer's announced size fits the download's budget; the answer only, not a redirect.
    bool AdmitAnnounced(curl_off_t announced) { return budget->AdmitAnnounced(announced) || Refuse(); }

    // Always returns false, so a caller can write "|| Refuse()" and keep the budget's verdict.
    // callbackCode makes Perform report the budget's code rather than libcurl's write or abort
    // code.
    bool Refuse() {
        callbackError = budget->Reason();
        callbackCode = budget->Code();
        return false;
    }

    // Whether the response coming in is the answer, not a redirect or an error whose body is not saved.
    bool IsAnswerBody() const {
        // status stays 0 before any response arrives, so an early call reads as not the answer.
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        return status >= 200 && status < 300;
    }
};

HttpSession::HttpSession(const AbortSignal& abortSignal, HttpTimeouts timeouts)
    : abortSignal(abortSignal), timeouts(timeouts) {}

HttpSession::~HttpSession() = default;

// Without FOLLOWLOCATION or FAILONERROR, a 3xx or 4xx comes back as CURLE_OK with its status.
// Perform then words the 4xx and leaves the 3xx without a message.
HttpOutcome HttpSession::Head(const std::string& url) {
    Request request{abortSignal, timeouts.idle};
    return Perform(url, request, [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_NOBODY, 1L); });
}

HttpOutcome HttpSession::Get(const std::string& url, std::size_t maxBytes, std::string& body) {
    // The body is cleared both before and after a failure, so the caller never keeps part of a
    // body.
    body.clear();
    Request request{abortSignal, timeouts.idle};
    request.body = &body;
    request.maxBytes = maxBytes;
    HttpOutcome outcome = Perform(url, request, [](CURL* curl) {
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    });
    if (!outcome.Ok())
        body.clear();
    return outcome;
}

HttpOutcome HttpSession::Download(const std::string& url, const std::string& path, const ProgressFn& progress,
                                  const DownloadLimits& limits) {
    // A null Stream means the file could not be opened; the error is returned before any network
    // work.
    DownloadFile file(path);
    if (!file.Stream())
        return {CURLE_WRITE_ERROR, 0, file.Error()};
    Request request{abortSignal, timeouts.idle};
    request.file = file.Stream();
    request.progress = progress;
    request.budget.emplace(limits, std::filesystem::path(path).parent_path().string());
    HttpOutcome outcome = Perform(url, request, [&request](CURL* curl) {
        // The handle is known only inside Perform, and Save and IsAnswerBody need it from the
        // first callback on, so it is stored here.
        request.curl = curl;
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    });
    // The length check runs only after a transfer that went through, and Commit only after both
    // have passed. On every other path the DownloadFile is left uncommitted.
    if (outcome.Ok())
        outcome = CheckComplete(outcome, request.budget->Received());
    if (outcome.Ok() && !file.Commit())
        outcome = {CURLE_WRITE_ERROR, outcome.status, file.Error()};
    return outcome;
}

HttpOutcome HttpSession::Perform(const std::string& url, Request& request, const Configure& configure) {
    // An abort raised before the start ends the request without creating any handle.
    if (abortSignal)
        return {CURLE_ABORTED_BY_CALLBACK, 0, "Aborted"};
    // Creation failures surface as exceptions and become CURLE_FAILED_INIT. A failed creation is
    // retried on the next request, since the optional stays empty.
    try {
        if (!handle)
            handle.emplace();
        if (!multi)
            multi.emplace();
    } catch (const std::exception& e) {
        return {CURLE_FAILED_INIT, 0, e.what()};
    }
    CURL* const curl = handle->Get();
    curl_easy_reset(curl); // options only: the connection stays
    ApplyCommonOptions(curl, url, request);
    configure(curl);

    HttpOutcome outcome{RunTransfer(multi->Get(), curl, abortSignal), 0, {}};
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &outcome.status);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    outcome.connected = connectTime > 0;
    // CURLE_OK with a status outside 2xx only comes from Head, which sets no FAILONERROR. For
    // example, 404 becomes the "no such file" text, 500 becomes "The server answered 500", and a
    // 3xx is left without a message.
    if (outcome.code == CURLE_OK) {
        if (!outcome.Ok() && !(outcome.status >= 300 && outcome.status < 400))
            outcome.message = ErrorStatusText(outcome.status);
        return outcome;
    }
    // A stall is checked first because it leaves no callback text. The callback's reason comes
    // before libcurl's code because that code is only the generic write or abort error it caused.
    if (request.stalled) {
        outcome.code = CURLE_OPERATION_TIMEDOUT;
        outcome.message = "The server did not answer for " + std::to_string(Seconds(timeouts.idle)) + " s";
    } else if (!request.callbackError.empty()) {
        outcome.message = request.callbackError;
        if (request.callbackCode != CURLE_OK)
            outcome.code = request.callbackCode;
    } else if (outcome.code == CURLE_UNSUPPORTED_PROTOCOL && IsHttpsUrl(url)) {
        char* last = nullptr;
        curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last);
        outcome.message = "The server redirected to " + std::string(last ? last : "another address") +
                          ", which is not https; the redirect was refused";
    } else if (outcome.code == CURLE_ABORTED_BY_CALLBACK && abortSignal) {
        outcome.message = "Aborted";
    } else if (outcome.code == CURLE_HTTP_RETURNED_ERROR) {
        outcome.message = ErrorStatusText(outcome.status);
    } else if (outcome.code == CURLE_PARTIAL_FILE) {
        outcome.message = "The download ended early";
    } else {
        // The error buffer's detail is preferred to libcurl's generic text for the code.
        outcome.message =
            request.errorBuffer[0] ? request.errorBuffer.data() : curl_easy_strerror(outcome.code);
    }
    return outcome;
}

// Must follow curl_easy_reset, which clears every option, including the callbacks that point at
// the previous Request.
void HttpSession::ApplyCommonOptions(CURL* curl, const std::string& url, Request& request) const {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, IsHttpsUrl(url) ? "https" : "http,https");
    if (!trustedCertificates.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, trustedCertificates.c_str());
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, request.errorBuffer.data());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Request::OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &request);
    // The transfer-info callback is only called when progress is switched on.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Request::OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connect.count()));
    // A total of zero sets no limit; the reset has already cleared any limit left from an earlier
    // request.
    if (timeouts.total.count() > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    // libcurl's own stall check of 1 byte/s over the idle time, whole seconds, runs alongside the
    // one in Progress. For example, idle 30000 ms gives 30 s.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, Seconds(timeouts.idle));
}

// Reads the length from the handle after the transfer, so it must run before the handle serves
// another request. For example, announced 1000 and received 900 gives CURLE_PARTIAL_FILE; an
// unknown length, -1, always passes.
HttpOutcome HttpSession::CheckComplete(const HttpOutcome& outcome, std::int64_t received) const {
    curl_off_t announced = -1;
    curl_easy_getinfo(handle->Get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced < 0 || received == announced)
        return outcome;
    return {CURLE_PARTIAL_FILE, outcome.status,
            "The server announced " + std::to_string(announced) + " bytes but sent " +
                std::to_string(received)};
}

bool IsHttpsUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return url.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), url.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

bool IsWebServerReachable(const std::string& url, const HttpTimeouts& timeouts) {
    const AbortSignal never;
    return IsWebServerReachable(url, timeouts, never);
}

bool IsWebServerReachable(const std::string& url, const HttpTimeouts& timeouts,
                          const AbortSignal& abortSignal) {
    return ProbeWebServer(url, timeouts, abortSignal) == WebServerProbe::Reachable;
}

// Head does not follow redirects, so a 302 arrives as its own status and counts as reachable.
// NoAnswer needs a made connection, a timeout or empty reply, and no abort. For example, a server
// that accepts the connection but sends nothing within idle stalls into CURLE_OPERATION_TIMEDOUT
// and gives NoAnswer. Any aborted probe reads as NotReachable.
WebServerProbe ProbeWebServer(const std::string& url, const HttpTimeouts& timeouts,
                              const AbortSignal& abortSignal) {
    HttpSession session(abortSignal, timeouts);
    const HttpOutcome outcome = session.Head(url);
    if (outcome.code == CURLE_OK && (outcome.status == 200 || outcome.status == 302))
        return WebServerProbe::Reachable;
    const bool silent = outcome.code == CURLE_OPERATION_TIMEDOUT || outcome.code == CURLE_GOT_NOTHING;
    return outcome.connected && silent && !abortSignal ? WebServerProbe::NoAnswer
                                                       : WebServerProbe::NotReachable;
}

} // namespace App
