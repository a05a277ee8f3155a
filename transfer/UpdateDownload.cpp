#include "transfer/UpdateDownload.h"

#include "app/Dispatcher.h"
#include "transfer/UpdateControlFile.h"
#include "utils/ControlChars.h"
#include "utils/PathUtils.h"

#include <cerrno>
#include <exception>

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
    if (!Utils::EnsureFolder(folder)) {
        Fail(UpdateStatus::FileFailed, "Cannot create the folder " + folder, errno);
        return UpdateDownloadResult::Failed;
    }
    HttpSession session(cancelled, timeouts);
    for (const std::string& url : urls) {
        if (!DownloadOne(session, url))
            return cancelled ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Failed;
    }
    return cancelled ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Completed;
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
    const HttpOutcome outcome = session.Download(
        url, Utils::CombinePath(folder, *name),
        [&](std::int64_t position, std::int64_t size) { ReportProgress(url, position, size); }, limits);
    if (cancelled)
        return false;
    if (!outcome.Ok()) {
        const bool local = outcome.code == CURLE_WRITE_ERROR && outcome.status < 400;
        return local ? Fail(UpdateStatus::FileFailed, outcome.message, EIO)
                     : Fail(UpdateStatus::DownloadFailed,
                            "Download of " + url + " failed: " + outcome.message, outcome.ErrorCode());
    }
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
