#include "transfer/DownloadBudget.h"

#include <filesystem>
#include <system_error>

namespace App {

namespace {

constexpr std::int64_t BytesPerMib = 1 << 20;
// How often a download looks at the free space left on its disk.
constexpr std::int64_t SpaceCheckStep = 4 * BytesPerMib;

std::string Mib(std::int64_t bytes) {
    return std::to_string(bytes / BytesPerMib) + " MiB";
}

} // namespace

DownloadBudget::DownloadBudget(DownloadLimits limits, std::string folder)
    : limits(limits), folder(folder.empty() ? "." : std::move(folder)) {}

bool DownloadBudget::AdmitAnnounced(std::int64_t announced) {
    if (announcedSeen)
        return true;
    announcedSeen = true;
    nextSpaceCheck = SpaceCheckStep;
    if (announced > limits.maxBytes)
        return TooLarge();
    // Without a size the disk is judged on the first step's bytes, before the first of them is written.
    return LeavesSpaceFor(announced > 0 ? announced : SpaceCheckStep);
}

bool DownloadBudget::Admit(std::int64_t length) {
    if (received + length > limits.maxBytes)
        return TooLarge();
    received += length;
    if (received < nextSpaceCheck)
        return true;
    nextSpaceCheck = received + SpaceCheckStep;
    return LeavesSpaceFor(SpaceCheckStep);
}

bool DownloadBudget::TooLarge() {
    code = CURLE_FILESIZE_EXCEEDED;
    reason = "The file is larger than " + Mib(limits.maxBytes) + ", the most a download may be";
    return false;
}

bool DownloadBudget::LeavesSpaceFor(std::int64_t bytes) {
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // A disk that cannot say still fails the write once it is full.
    if (error || static_cast<std::int64_t>(space.available) - bytes >= limits.keepFree)
        return true;
    code = CURLE_WRITE_ERROR;
    reason = "Not enough free disk space: the download would leave less than " + Mib(limits.keepFree) +
             " free in " + folder;
    return false;
}

} // namespace App
