/*
 * Downloads a list of update files into one folder on its own thread and reports each step to an
 * observer. Run calls DownloadAll, which checks the names for clashes, makes any missing folders,
 * then fetches each address in order over one HttpSession. After any result but Completed it
 * removes what it made. Every report goes through Synchronize and is skipped while the observer is
 * null. The thread sets ended only after its final report, and the destructor clears the observer,
 * cancels, and waits for ended before joining.
 */
#include "transfer/UpdateDownload.h"

#include "app/Dispatcher.h"
#include "transfer/UpdateControlFile.h"
#include "utils/ControlChars.h"
#include "utils/PathUtils.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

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
    // If DownloadAll throws, the result stays Failed: the exception is reported as Unexpected, and
    // OnDownloadDone still follows.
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
    // Clashes are checked before any folder is made, so a refused list leaves nothing on disk.
    if (const std::string clash = ClashingUpdateFiles(urls); !clash.empty()) {
        Fail(UpdateStatus::FileFailed, clash, EEXIST);
        return UpdateDownloadResult::Failed;
    }
    const UpdateDownloadResult result = MakeFolder() ? DownloadFiles() : UpdateDownloadResult::Failed;
    if (result != UpdateDownloadResult::Completed)
        RemoveWhatWasMade();
    return result;
}

// The missing folders are made one by one, outermost first, so that exactly those go again after a failure.
bool UpdateDownload::MakeFolder() {
    struct stat seen {};
    std::vector<std::string> missing;
    // Walks up until lstat finds a path. For example, for /a/b/c where only /a exists, missing is
    // [/a/b/c, /a/b], and these are made as /a/b, then /a/b/c. A symbolic link is found by lstat
    // and stops the walk.
    for (std::string at = folder; !at.empty() && ::lstat(at.c_str(), &seen) != 0; at = Utils::GetFolder(at))
        missing.push_back(at);
    for (auto at = missing.rbegin(); at != missing.rend(); ++at) {
        // EEXIST is accepted, as the folder may have appeared after the lstat; such a folder is
        // not recorded, so it is never removed.
        if (::mkdir(at->c_str(), 0777) == 0)
            madeFolders.push_back(*at);
        else if (const int code = errno; code != EEXIST)
            return FailFolder("Cannot create the folder ", std::strerror(code), code);
    }
    // Checked again, since the target itself may already exist as a link or a file.
    if (::lstat(folder.c_str(), &seen) != 0) {
        const int code = errno;
        return FailFolder("Cannot create the folder ", std::strerror(code), code);
    }
    if (S_ISLNK(seen.st_mode))
        return FailFolder("Cannot use the folder ", "it is a symbolic link, which is never followed", ELOOP);
    if (!S_ISDIR(seen.st_mode))
        return FailFolder("Cannot use the folder ", std::strerror(ENOTDIR), ENOTDIR);
    return true;
}

bool UpdateDownload::FailFolder(const std::string& what, const std::string& why, int code) {
    return Fail(UpdateStatus::FileFailed, what + folder + ": " + why, code);
}

UpdateDownloadResult UpdateDownload::DownloadFiles() {
    HttpSession session(cancelled, timeouts);
    for (const std::string& url : urls) {
        if (!DownloadOne(session, url))
            return cancelled ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Failed;
    }
    // A cancel that comes after the last file still gives Cancelled.
    return cancelled ? UpdateDownloadResult::Cancelled : UpdateDownloadResult::Completed;
}

// An update that did not arrive whole leaves nothing behind in a folder made for it: the files that came are
// of no use without the rest. Only what this download saved goes, and the folders it made only when that
// empties them. A folder that was there keeps everything, as a file saved there may have replaced one of an
// earlier download of the same update.
void UpdateDownload::RemoveWhatWasMade() const {
    if (madeFolders.empty())
        return;
    for (const std::string& path : saved)
        ::unlink(path.c_str());
    // Deepest first, so each parent is empty by the time it is reached; rmdir fails on a folder
    // that still holds anything, which then stays.
    for (auto made = madeFolders.rbegin(); made != madeFolders.rend(); ++made)
        ::rmdir(made->c_str());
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
    // Reset for each file, so the first progress of every file is reported.
    lastStep = -1;
    const std::string path = Utils::CombinePath(folder, *name);
    const HttpOutcome outcome = session.Download(
        url, path, [&](std::int64_t position, std::int64_t size) { ReportProgress(url, position, size); },
        limits);
    // Cancellation is checked before the outcome, so a cancelled download is not reported as a
    // failure.
    if (cancelled)
        return false;
    if (!outcome.Ok()) {
        // A write error without an HTTP failure status is taken as a failure to save locally and
        // reported as FileFailed with EIO; any other failure is a DownloadFailed with the
        // outcome's code.
        const bool local = outcome.code == CURLE_WRITE_ERROR && outcome.status < 400;
        return local ? Fail(UpdateStatus::FileFailed, outcome.message, EIO)
                     : Fail(UpdateStatus::DownloadFailed, "Cannot download " + *name + ": " + outcome.message,
                            outcome.ErrorCode());
    }
    // A path is recorded only once its download succeeded; this is the list RemoveWhatWasMade
    // deletes.
    saved.push_back(path);
    Report([&](UpdateDownloadObserver& to) { to.OnStatus("Downloaded " + url, UpdateStatus::FileDone, 0); });
    return true;
}

void UpdateDownload::ReportProgress(const std::string& url, std::int64_t position, std::int64_t size) {
    // With a known size, a step is one percent: 1,000,000 of 2,000,000 bytes gives step 50.
    // Without a size, a step is one MiB: 3,500,000 bytes gives step 3.
    const std::int64_t step = size > 0 ? position * 100 / size : position / BytesPerStepWithoutSize;
    if (step == lastStep)
        return;
    lastStep = step;
    Report([&](UpdateDownloadObserver& to) { to.OnFileProgress(url, position, size); });
}

void UpdateDownload::Report(const std::function<void(UpdateDownloadObserver&)>& call) {
    // The observer is checked inside Synchronize, so a clear made by the destructor is seen.
    Synchronize([&] {
        if (observer)
            call(*observer);
    });
}

bool UpdateDownload::Fail(UpdateStatus status, const std::string& text, long errorCode) {
    // Always returns false, so callers can return its result directly.
    Report([&](UpdateDownloadObserver& to) { to.OnStatus(text, status, errorCode); });
    return false;
}

} // namespace App
