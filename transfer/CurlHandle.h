#pragma once

#include <curl/curl.h>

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

} // namespace App
