#include "transfer/CurlHandle.h"

#include "utils/Exception.h"

#include <utility>

namespace App {

CurlHandle::CurlHandle() : handle(curl_easy_init()) {
    if (!handle)
        throw Exception("Unable to create a libcurl handle");
}

CurlHandle::~CurlHandle() {
    if (handle)
        curl_easy_cleanup(handle);
}

CurlHandle::CurlHandle(CurlHandle&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}

CurlHandle& CurlHandle::operator=(CurlHandle&& other) noexcept {
    if (this != &other) {
        if (handle)
            curl_easy_cleanup(handle);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

CurlMultiHandle::CurlMultiHandle() : handle(curl_multi_init()) {
    if (!handle)
        throw Exception("Unable to create a libcurl multi handle");
}

CurlMultiHandle::~CurlMultiHandle() {
    curl_multi_cleanup(handle);
}

} // namespace App
