#pragma once

#include "transfer/CurlHandle.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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
    long status = 0;     // the status of the last response; 0 when none came
    std::string message; // why the request failed; "" on success

    // The request went through and the answer was a success (2xx).
    bool Ok() const { return code == CURLE_OK && status >= 200 && status < 300; }
    // The status when the server answered with an error, else libcurl's code: the number a user is shown.
    long ErrorCode() const {
        return code == CURLE_OK || code == CURLE_HTTP_RETURNED_ERROR ? status : static_cast<long>(code);
    }
};

// HTTP and HTTPS requests over one libcurl easy handle, kept from one request to the next. Only http:// and
// https:// addresses are accepted, redirects included.
//
// Not thread-safe: only the owner's thread calls it. Another thread stops a running request only through the
// abort flag given at construction, which libcurl's progress callback returns; once the flag is set every
// request ends at once.
class HttpSession {
public:
    // Bytes received so far and the whole size (0 when the server does not say).
    using ProgressFn = std::function<void(std::int64_t received, std::int64_t size)>;

    // The flag must outlive the session.
    HttpSession(const std::atomic<bool>& abortFlag, HttpTimeouts timeouts);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    // A HEAD request; redirects are reported, not followed.
    HttpOutcome Head(const std::string& url);
    // The body of a GET request, redirects followed; a body longer than maxBytes fails the request.
    HttpOutcome Get(const std::string& url, std::size_t maxBytes, std::string& body);
    // Saves the body of a GET request to `path`, redirects followed. The bytes go to a temporary name beside
    // it that is renamed into place only when the whole body has arrived; after a failure or an abort
    // neither name is left behind. A file of that name already there is replaced.
    HttpOutcome Download(const std::string& url, const std::string& path, const ProgressFn& progress);

private:
    struct Request;
    using Configure = std::function<void(CURL*)>;

    HttpOutcome Perform(const std::string& url, Request& request, const Configure& configure);
    void ApplyCommonOptions(CURL* curl, const std::string& url, Request& request) const;

    const std::atomic<bool>& abortFlag;
    const HttpTimeouts timeouts;
    std::optional<CurlHandle> handle;
};

// Whether the server at the address answers a HEAD request with 200 or 302 within the time-outs. Any
// failure, an unreachable host included, reads as not reachable.
bool IsWebServerReachable(const std::string& url, const HttpTimeouts& timeouts);

} // namespace App
