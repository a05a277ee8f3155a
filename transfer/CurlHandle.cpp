#include "transfer/CurlHandle.h"

#include "utils/Exception.h"

#include <algorithm>
#include <utility>

#include <sys/select.h>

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

namespace {

// One round of curl_multi_perform: nothing while the transfer runs on, else the code it ended with
// (CURLE_FAILED_INIT when libcurl could not drive it).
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

// Whether libcurl gives no socket to wait for. libcurl 7.88 does so when it must be called again at once
// without saying so by a timer: after an FTP passive-mode reply that came in the round that sent the
// command, it opens the data connection only in the next round. (A socket above FD_SETSIZE is not listed
// either; it is still waited for, so that costs only some early wake-ups.)
bool WaitsForNoSocket(CURLM* multi) {
    fd_set read, write, error;
    FD_ZERO(&read);
    FD_ZERO(&write);
    FD_ZERO(&error);
    int highest = -1;
    return curl_multi_fdset(multi, &read, &write, &error, &highest) == CURLM_OK && highest < 0;
}

} // namespace

CURLcode RunTransfer(CURLM* multi, CURL* easy, const AbortSignal& abort, const std::function<void()>& onAbort,
                     const std::function<std::chrono::milliseconds()>& beforeWait) {
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    curl_waitfd wake{abort.WakeDescriptor(), CURL_WAIT_POLLIN, 0};
    const unsigned wakeCount = wake.fd >= 0 ? 1 : 0;
    // With no socket to wait for, libcurl is called again at once, then after waits that double up to the
    // longest: a state that does need a timer's wait costs a few wake-ups.
    std::chrono::milliseconds blindWait{0};
    CURLcode result = CURLE_FAILED_INIT;
    for (;;) {
        if (const auto ended = PerformStep(multi, easy)) {
            result = *ended;
            break;
        }
        if (abort) {
            if (onAbort)
                onAbort();
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        std::chrono::milliseconds wait = LongestTransferWait;
        if (WaitsForNoSocket(multi)) {
            wait = blindWait;
            blindWait = std::clamp(2 * blindWait, std::chrono::milliseconds(1), LongestTransferWait);
        } else {
            blindWait = std::chrono::milliseconds(0);
        }
        if (beforeWait)
            wait = std::min(wait, beforeWait());
        if (curl_multi_poll(multi, &wake, wakeCount, static_cast<int>(wait.count()), nullptr) != CURLM_OK)
            break;
    }
    curl_multi_remove_handle(multi, easy);
    return result;
}

} // namespace App
