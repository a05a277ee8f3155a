#pragma once

#include "transfer/AbortSignal.h"
#include "transfer/CurlHandle.h"
#include "transfer/DownloadBudget.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace App {

// Every HTTP request ends: the connection must be made within `connect`; a request that moves no data for
// `idle` fails; a request that has not ended after `total` fails (zero: no limit, as for downloads).
struct HttpTimeouts {
    std::chrono::milliseconds connect = std::chrono::seconds(10);
    std::chrono::milliseconds idle = std::chrono::seconds(30);
    std::chrono::milliseconds total = std::chrono::seconds(30);
};

// What one request ended with.
struct HttpOutcome {
    CURLcode code = CURLE_OK;
    long status = 0;        // the status of the last response; 0 when none came
    std::string message;    // why the request failed; "" on success
    bool connected = false; // a connection to the server was made (the server may still not have answered)

    // The request went through and the answer was a success (2xx).
    bool Ok() const { return code == CURLE_OK && status >= 200 && status < 300; }
    // The status when the server answered with an error, else libcurl's code: the number a user is shown.
    long ErrorCode() const {
        return code == CURLE_OK || code == CURLE_HTTP_RETURNED_ERROR ? status : static_cast<long>(code);
    }
};

// HTTP and HTTPS requests over one libcurl easy handle, kept from one request to the next. Only http:// and
// https:// addresses are accepted, and a request to an https:// address follows redirects only to https://:
// it never falls back to plain http.
//
// Not thread-safe: only the owner's thread calls it. Another thread stops a running request only through the
// abort signal given at construction; a request waiting on the network wakes when it is raised, and once it
// is raised every request ends at once.
class HttpSession {
public:
    // Bytes received so far and the whole size (0 when the server does not say).
    using ProgressFn = std::function<void(std::int64_t received, std::int64_t size)>;

    // The signal must outlive the session.
    HttpSession(const AbortSignal& abortSignal, HttpTimeouts timeouts);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // A HEAD request; redirects are reported, not followed.
    HttpOutcome Head(const std::string& url);
    // The body of a GET request, redirects followed; a body longer than maxBytes fails the request.
    HttpOutcome Get(const std::string& url, std::size_t maxBytes, std::string& body);
    // Saves the body of a GET request to `path`, redirects followed. The bytes go to a DownloadFile, which
    // takes the name only when the whole body has arrived: a body shorter than the server announced fails.
    // After a failure, an abort or a kill nothing is left behind. A file of that name already there is
    // replaced; a folder that is a symbolic link is refused.
    HttpOutcome Download(const std::string& url, const std::string& path, const ProgressFn& progress,
                         const DownloadLimits& limits = {});

    // Certificates to trust instead of the system's, for a server with a certificate of its own (tests).
    void TrustCertificates(std::string caFile) { trustedCertificates = std::move(caFile); }

private:
    struct Request;
    using Configure = std::function<void(CURL*)>;

    HttpOutcome Perform(const std::string& url, Request& request, const Configure& configure);
    void ApplyCommonOptions(CURL* curl, const std::string& url, Request& request) const;
    // The outcome of a download that went through, or a failure when fewer bytes came than were announced.
    HttpOutcome CheckComplete(const HttpOutcome& outcome, std::int64_t received) const;

    const AbortSignal& abortSignal;
    const HttpTimeouts timeouts;
    std::string trustedCertificates;
    std::optional<CurlHandle> handle;
    std::optional<CurlMultiHandle> multi; // keeps the connection for the next request
};

// Whether the address starts with "https://", in any letter case.
bool IsHttpsUrl(std::string_view url);

// Whether the server at the address answers a HEAD request with 200 or 302 within the time-outs. Any
// failure, an unreachable host included, reads as not reachable.
bool IsWebServerReachable(const std::string& url, const HttpTimeouts& timeouts);
// The same, ended at once (as not reachable) when the signal is raised, from any thread.
bool IsWebServerReachable(const std::string& url, const HttpTimeouts& timeouts,
                          const AbortSignal& abortSignal);

// How a server met that request: it answered 200 or 302; it took the connection but sent no answer within the
// time-outs (or closed it without one); or anything else (no connection, another answer, a failure).
enum class WebServerProbe { Reachable, NoAnswer, NotReachable };
WebServerProbe ProbeWebServer(const std::string& url, const HttpTimeouts& timeouts,
                              const AbortSignal& abortSignal);

} // namespace App
