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

std::optional<CURLcode> PerformStep(CURLM* multi, CURL* easy) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK)
        return CURLE_FAILED_INIT;
    if (running)
        return std::nullopt;
    CURLcode result = CURLE_FAILED_INIT;
    int left = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            result = message->data.result;
    return result;
}

} // namespace App
