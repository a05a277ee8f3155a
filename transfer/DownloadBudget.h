#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace App {

// What a download may take: it fails once the body passes maxBytes, or when it would leave less than keepFree
// bytes free on the disk it goes to.
struct DownloadLimits {
    std::int64_t maxBytes = std::int64_t{1} << 30;
    std::int64_t keepFree = std::int64_t{256} << 20;
};

// Keeps one download within its limits. The size the server announces is judged before the first byte, and
// the bytes that really come as they come, since a server may announce nothing or lie; the free space is
// looked at before the first byte (for the announced size, or for the first few MiB when none was) and again
// every few MiB, as other programs write to the same disk. Says why a download must stop.
class DownloadBudget {
public:
    // `folder`: where the download is saved, on the disk whose free space counts.
    DownloadBudget(DownloadLimits limits, std::string folder);

    // The size announced for the answer, 0 or less when none was; judged once, later calls change nothing.
    bool AdmitAnnounced(std::int64_t announced);
    bool AnnouncedSeen() const { return announcedSeen; }
    // `length` more bytes, counted as received when admitted.
    bool Admit(std::int64_t length);
    std::int64_t Received() const { return received; }

    // Why the last refusal came, and the code the download ends with.
    const std::string& Reason() const { return reason; }
    CURLcode Code() const { return code; }

private:
    bool TooLarge();
    bool LeavesSpaceFor(std::int64_t bytes);

    const DownloadLimits limits;
    const std::string folder;
    std::int64_t received = 0;
    std::int64_t nextSpaceCheck = 0;
    bool announcedSeen = false;
    std::string reason;
    CURLcode code = CURLE_OK;
};

} // namespace App
