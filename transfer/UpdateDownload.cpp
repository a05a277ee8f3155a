#include "transfer/UpdateDownload.h"

#include "app/Dispatcher.h"
#include "transfer/UpdateControlFile.h"
#include "utils/ControlChars.h"
#include "utils/PathUtils.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace App {

namespace {

constexpr std::int64_t BytesPerStepWithoutSize = 1 << 20;

} // namespace

UpdateDownload::UpdateDownload(std::vector<std::string> urls, std::string folder,
                               UpdateDownloadObserver* observer, HttpTimeouts timeouts, DownloadLimits limits)
    : urls(std::move(urls)), folder(std::move(folder)), observer(observer), timeouts(timeouts),
      limits(limits) {}

UpdateDownload::~UpdateDownload() {
    observer = nullptr;
    Cancel();
    if (thread.joinable()) {
        WaitUntil([this] { return ended.load(); });
        thread.join();
    }
}

void UpdateDownload::Start() {
    thread = std::thread(&UpdateDownload::Run, this);
}

void UpdateDownload::Run() {
    UpdateDownloadResult result = UpdateDownloadResult::Failed;
    try {
        result = DownloadAll();
    } catch (const std::exception& e) {
        Fail(UpdateStatus::Unexpected, e.what(), 0);
    } catch (...) {
        Fail(UpdateStatus::Unexpected, "Unknown error", 0);
    }
    try {
        Report([result](UpdateDownloadObserver& to) { to.OnDownloadDone(result); });
    } catch (...) {
        // The observer's own failure; it has been told all there is.
    }
    ended = true;
    NotifyDispatcher();
}

UpdateDownloadResult UpdateDownload::DownloadAll() {
    std::error_code error;
    // A folder that cannot be looked at counts as one that was there.
    const bool folderExisted = std::filesystem::exists(folder, error) || error;
    errno = 0;
    if (!Utils::EnsureFolder(folder)) {
        const int code = errno;
        Fail(UpdateStatus::FileFailed,
             "Cannot create the folder " + folder +
                 (code != 0 ? ": " + std::string(std::strerror(code)) : ""),
             code);
        return UpdateDownloadResult::Failed;
    }
    const UpdateDownloadResult result = DownloadFiles();
    if (result != UpdateDownloadResult::Completed && !folderExisted)
        RemoveFolder();
    return result;
}

UpdateDownloadResult UpdateDownload::DownloadFiles() {
    HttpSession session(cancelled, timeouts);
    for (const std::string& url : urls) {
        if (!DownloadOne(session, url))
            return cancelled ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Failed;
    }
    return cancelled ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Completed;
}

// An update that did not arrive whole leaves nothing behind in a folder made for it: the files that came are
// of no use without the rest. Only what this download saved goes, and the folder only when that empties it.
void UpdateDownload::RemoveFolder() const {
    std::error_code ignored;
    for (const std::string& path : saved)
        std::filesystem::remove(path, ignored);
    std::filesystem::remove(folder, ignored);
}

bool UpdateDownload::DownloadOne(HttpSession& session, const std::string& url) {
    const auto name = UpdateFileName(url);
    if (!name)
        return Fail(UpdateStatus::FileFailed,
                    "The update names no valid file in " +
                        Utils::EscapeControlChars(url, Utils::Strictness::Strict),
                    EINVAL);
    Report(
        [&](UpdateDownloadObserver& to) { to.OnStatus("Downloading " + url, UpdateStatus::FileStarted, 0); });
    lastStep = -1;
    const std::string path = Utils::CombinePath(folder, *name);
    const HttpOutcome outcome = session.Download(
        url, path, [&](std::int64_t position, std::int64_t size) { ReportProgress(url, position, size); },
        limits);
    if (cancelled)
        return false;
    if (!outcome.Ok()) {
        const bool local = outcome.code == CURLE_WRITE_ERROR && outcome.status < 400;
        return local ? Fail(UpdateStatus::FileFailed, outcome.message, EIO)
                     : Fail(UpdateStatus::DownloadFailed, "Cannot download " + *name + ": " + outcome.message,
                            outcome.ErrorCode());
    }
    saved.push_back(path);
    Report([&](UpdateDownloadObserver& to) { to.OnStatus("Downloaded " + url, UpdateStatus::FileDone, 0); });
    return true;
}

void UpdateDownload::ReportProgress(const std::string& url, std::int64_t position, std::int64_t size) {
    const std::int64_t step = size > 0 ? position * 100 / size : position / BytesPerStepWithoutSize;
    if (step == lastStep)
        return;
    lastStep = step;
    Report([&](UpdateDownloadObserver& to) { to.OnFileProgress(url, position, size); });
}

void UpdateDownload::Report(const std::function<void(UpdateDownloadObserver&)>& call) {
    Synchronize([&] {
        if (observer)
            call(*observer);
    });
}

bool UpdateDownload::Fail(UpdateStatus status, const std::string& text, long errorCode) {
    Report([&](UpdateDownloadObserver& to) { to.OnStatus(text, status, errorCode); });
    return false;
}

} // namespace App
