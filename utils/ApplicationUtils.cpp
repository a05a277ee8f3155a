#include "utils/ApplicationUtils.h"

#include "utils/PathUtils.h"
#include "utils/VersionInfoUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

// The kernel's link to the image this process runs, valid even after the file was replaced.
constexpr const char* RunningImage = "/proc/self/exe";

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    // Closes now, so that a failing close (a full disk on some file systems) can be seen.
    bool Close() {
        const int closing = fd;
        fd = -1;
        return close(closing) == 0;
    }

private:
    int fd;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryName {
public:
    explicit TemporaryName(std::string name) : name(std::move(name)) {}
    ~TemporaryName() {
        if (!kept)
            unlink(name.c_str());
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;

    const std::string& Name() const { return name; }
    void Keep() { kept = true; }

private:
    std::string name;
    bool kept = false;
};

std::string Reason(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Takes only views, so that nothing allocates (and might touch errno) before the code is read.
bool Fail(std::string& errorText, std::string_view what, std::string_view name) {
    const int error = errno;
    errorText = std::string(what) + " " + std::string(name) + ": " + Reason(error);
    return false;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool CopyBytes(int from, int to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, buffer, static_cast<size_t>(got)))
            return false;
    }
}

} // namespace

std::string GetApplicationCaption(std::string_view subtitle) {
    std::string caption = GetMakerName() + " - " + GetProductName();
    if (!subtitle.empty())
        caption.append(" ").append(subtitle);
    return caption + " - " + GetProductVersion();
}

bool KeepVersionCopy(std::string_view base, std::string_view suffix, std::string& errorText) {
    const std::string copy = std::string(base) + "." + std::string(suffix);
    return CopyFileIfMissing(RunningImage, copy, errorText);
}

bool CopyFileIfMissing(std::string_view source, std::string_view target, std::string& errorText) {
    errorText.clear();
    const std::string targetName(target);
    if (source.empty() || target.empty() || source.find('\0') != std::string_view::npos ||
        target.find('\0') != std::string_view::npos) {
        errorText = "Cannot copy \"" + std::string(source) + "\" to \"" + targetName + "\": invalid name";
        return false;
    }
    struct stat info {};
    if (stat(targetName.c_str(), &info) == 0)
        return true;
    const FileDescriptor in(open(std::string(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0 || fstat(in.Get(), &info) != 0)
        return Fail(errorText, "Cannot read", source);
    if (!S_ISREG(info.st_mode)) {
        errorText = "Cannot read " + std::string(source) + ": not a regular file";
        return false;
    }
    const std::string folder = GetFolder(targetName);
    std::string pattern = CombinePath(folder, "." + GetFileName(targetName) + ".XXXXXX");
    FileDescriptor out(mkostemp(pattern.data(), O_CLOEXEC));
    if (out.Get() < 0)
        return Fail(errorText, "Cannot create a file in",
                    folder.empty() ? std::string_view(".") : std::string_view(folder));
    TemporaryName temporary(pattern);
    if (!CopyBytes(in.Get(), out.Get()) || fchmod(out.Get(), info.st_mode & 0777) != 0 ||
        fsync(out.Get()) != 0 || !out.Close())
        return Fail(errorText, "Cannot write", temporary.Name());
    if (rename(temporary.Name().c_str(), targetName.c_str()) != 0)
        return Fail(errorText, "Cannot create", targetName);
    temporary.Keep();
    return true;
}

std::string GetApplicationFolderPath() {
    return GetApplicationFolder();
}

} // namespace Utils
