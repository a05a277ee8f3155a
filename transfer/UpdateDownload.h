#pragma once

#include "transfer/HttpSession.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace App {

// The status codes of UpdateDownloadObserver::OnStatus. 1, 2 and 255 are failures that end the download;
// 0 and 3 only tell where it is.
enum class UpdateStatus : int {
    FileStarted = 0,
    DownloadFailed = 1, // error code: the HTTP status the server answered with, else libcurl's code
    FileFailed = 2,     // error code: the system's (errno)
    FileDone = 3,
    Unexpected = 255,
};

enum class UpdateDownloadResult { Completed, Cancelled, Failed };

// What a running download reports. Every call comes on the GUI thread, through the blocking hand-over
// (App::Synchronize), while the download waits.
class UpdateDownloadObserver {
public:
    // Reported when the shown percent changes (or, when the server gives no size, for each further MiB).
    virtual void OnFileProgress(const std::string& url, std::int64_t position, std::int64_t size) = 0;
    virtual void OnStatus(const std::string& text, UpdateStatus status, long errorCode) = 0;
    // The last report of every started download.
    virtual void OnDownloadDone(UpdateDownloadResult result) = 0;

protected:
    ~UpdateDownloadObserver() = default;
};

// Downloads the files of an update, one after the other, into a folder on a worker thread of its own. Each
// file arrives whole under its own name or not at all (HttpSession::Download, within the limits), so even a
// kill of the program leaves no part of one behind; a failure ends the download. A list whose files would
// overwrite each other (ClashingUpdateFiles) is refused before anything is made. The folder and the missing
// folders above it are made as needed; a symbolic link at the folder's own name is refused, never followed.
// A download that fails or is cancelled removes the folders it made, with the files it saved there; a folder
// that was there before is kept with what it holds.
// Make, start, cancel and destroy it on the GUI thread.
class UpdateDownload {
public:
    // Timeouts for files of any size: no total limit.
    static constexpr HttpTimeouts DefaultTimeouts{std::chrono::seconds(10), std::chrono::seconds(30),
                                                  std::chrono::milliseconds(0)};

    UpdateDownload(std::vector<std::string> urls, std::string folder, UpdateDownloadObserver* observer,
                   HttpTimeouts timeouts = DefaultTimeouts, DownloadLimits limits = {});
    // Tells the observer nothing more, cancels, and waits (serving hand-overs) for the worker to end.
    ~UpdateDownload();
    UpdateDownload(const UpdateDownload&) = delete;
    UpdateDownload& operator=(const UpdateDownload&) = delete;

    void Start();
    // Any thread: the running file stops at once, and the download ends as cancelled.
    void Cancel() { cancelled.Raise(); }
    // Started and not yet ended: the worker has not made its last report.
    bool IsRunning() const { return thread.joinable() && !ended; }

private:
    void Run();
    UpdateDownloadResult DownloadAll();
    bool MakeFolder();
    UpdateDownloadResult DownloadFiles();
    void RemoveWhatWasMade() const;
    bool DownloadOne(HttpSession& session, const std::string& url);
    void ReportProgress(const std::string& url, std::int64_t position, std::int64_t size);
    void Report(const std::function<void(UpdateDownloadObserver&)>& call);
    bool Fail(UpdateStatus status, const std::string& text, long errorCode);
    bool FailFolder(const std::string& what, const std::string& why, int code);

    const std::vector<std::string> urls;
    const std::string folder;
    UpdateDownloadObserver* observer; // GUI thread only
    const HttpTimeouts timeouts;
    const DownloadLimits limits;
    AbortSignal cancelled;
    std::atomic<bool> ended{false};
    std::int64_t lastStep = -1;
    // Worker only.
    std::vector<std::string> madeFolders; // outermost first
    std::vector<std::string> saved;
    std::thread thread;
};

} // namespace App
