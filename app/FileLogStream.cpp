#include "app/FileLogStream.h"

#include "utils/OwnFile.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int AppendMode = O_WRONLY | O_CREAT | O_APPEND;
constexpr int TruncateMode = O_WRONLY | O_CREAT | O_TRUNC;
// The log names the survey's files and folders; only its owner writes it.
constexpr mode_t LogFileMode = 0644;

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

FileLogStream::FileLogStream(const std::string& filePath, bool keep) : path(filePath), keepOpen(keep) {
    if (!Open(AppendMode))
        SetNotOk();
    else if (!keepOpen)
        Close();
}

FileLogStream::~FileLogStream() {
    Close();
}

bool FileLogStream::Open(int mode) {
    Close();
    // A failed line must never silence the lines after it: every open starts afresh.
    std::string why;
    fd = Utils::OpenOwnFile(path, mode, LogFileMode, why);
    if (fd < 0)
        errorText = "Unable to open the log file " + path + ": " + why;
    return fd >= 0;
}

void FileLogStream::Close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void FileLogStream::Write(const std::string& text) {
    std::lock_guard guard(lock);
    if (fd < 0 && !Open(AppendMode))
        return;
    const bool written = WriteAll(fd, text + "\r\n");
    if (!keepOpen || !written)
        Close();
}

void FileLogStream::Clear() {
    std::lock_guard guard(lock);
    if (Open(TruncateMode) && !keepOpen)
        Close();
    if (keepOpen)
        Open(AppendMode);
}

void FileLogStream::WriteProgress(const std::string& text, int, int, bool final) {
    if (!final)
        return;
    std::lock_guard guard(lock);
    Write(text);
}
