#pragma once

#include "transfer/AbortSignal.h"

#include <curl/curl.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace App {

// Sole owner of one libcurl easy handle; the handle keeps the connection libcurl made with it, so destroying
// the owner closes that connection.
class CurlHandle {
public:
    // Throws App::Exception when libcurl cannot make a handle (out of memory).
    CurlHandle();
    ~CurlHandle();
    CurlHandle(CurlHandle&& other) noexcept;
    CurlHandle& operator=(CurlHandle&& other) noexcept;
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    CURL* Get() const { return handle; }

private:
    CURL* handle;
};

// Sole owner of one libcurl multi handle, which keeps the connections its transfers made for the next
// transfer; destroying it closes them.
class CurlMultiHandle {
public:
    // Throws App::Exception when libcurl cannot make a handle (out of memory).
    CurlMultiHandle();
    ~CurlMultiHandle();
    CurlMultiHandle(const CurlMultiHandle&) = delete;
    CurlMultiHandle& operator=(const CurlMultiHandle&) = delete;

    CURLM* Get() const { return handle; }

private:
    CURLM* handle;
};

// Runs the transfer of `easy` through `multi` to its end on this thread, as curl_easy_perform would. Between
// two rounds it waits for what libcurl waits for (its sockets, its next timer) and for the abort signal, so
// a request that waits on a silent server costs a wake-up a second (LongestTransferWait, which keeps
// libcurl's progress callback, with its stall and abort checks, coming as often as curl_easy_perform
// would), and a raised signal ends the wait at once. The signal ends the transfer with
// CURLE_ABORTED_BY_CALLBACK, after `onAbort`.
// `beforeWait`, when given, is called before every wait and returns the longest that wait may last: it may
// resume a paused transfer.
CURLcode RunTransfer(CURLM* multi, CURL* easy, const AbortSignal& abort,
                     const std::function<void()>& onAbort = {},
                     const std::function<std::chrono::milliseconds()>& beforeWait = {});
inline constexpr std::chrono::milliseconds LongestTransferWait{1000};

// Runs a client's report from inside a libcurl callback, where no exception may pass: false, with the reason
// in `error`, when it threw, so that the callback can end the request.
template <class Report> bool ReportFromCallback(Report&& report, std::string& error) {
    try {
        report();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
    } catch (...) {
        error = "Unknown error in the progress report";
    }
    return false;
}

} // namespace App
