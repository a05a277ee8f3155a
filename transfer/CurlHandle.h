#pragma once

#include <curl/curl.h>

#include <exception>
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

// One round of curl_multi_perform for a transfer added to `multi`: nothing while it runs on, else the code it
// ended with (CURLE_FAILED_INIT when libcurl could not drive it).
std::optional<CURLcode> PerformStep(CURLM* multi, CURL* easy);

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
