/*
 * Builds the window caption from the version-info names and keeps one copy of the running
 * executable per version. The copy reads the running image and writes it through a PendingFile, a
 * temporary file in the target's folder. That file is given its mode and synced, and only then
 * committed under the target name, so a failure at any step leaves no target behind.
 */
#include "utils/ApplicationUtils.h"
#include "utils/SystemError.h"

#include "utils/PathUtils.h"
#include "utils/PendingFile.h"
#include "utils/VersionInfoUtils.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

// The kernel's link to the image this process runs, valid even after the file was replaced.
constexpr const char* RunningImage = "/proc/self/exe";

// Copies in 64 KiB chunks until the end of the input and retries reads cut short by a signal. It
// returns true only at a clean end and false on a read error, with errno from the read, or on a
// failed write.
bool CopyBytes(int from, PendingFile& to) {
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // A return of 0 is the end of the file and gives true; a negative one is a read error and
        // gives false.
        if (got <= 0)
            return got == 0;
        if (!to.Write(std::string_view(buffer, static_cast<size_t>(got))))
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
    // stat follows links, so any name that resolves, whatever its type or content, counts as
    // already copied.
    if (stat(targetName.c_str(), &info) == 0)
        return true;
    // The regular-file check uses fstat on the opened descriptor, so it describes the file that is
    // read, not whatever the name points to later.
    const FileDescriptor in(open(std::string(source).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0 || fstat(in.Get(), &info) != 0)
        return Utils::FailWithErrno(errorText, "Cannot read", source);
    if (!S_ISREG(info.st_mode)) {
        errorText = "Cannot read " + std::string(source) + ": not a regular file";
        return false;
    }
    const std::string folder = GetFolder(targetName);
    // Owner-only until complete; the copy takes the source's permissions just before it is renamed.
    PendingFile copy(targetName, {.newFileMode = 0600});
    if (!copy.IsOpen())
        return Utils::FailWithErrno(errorText, "Cannot create a file in",
                                    folder.empty() ? std::string_view(".") : std::string_view(folder));
    // The mask drops the setuid, setgid and sticky bits and write access for group and others:
    // 04775 becomes 0755.
    if (!CopyBytes(in.Get(), copy) || !copy.SetMode(info.st_mode & 0755) || !copy.Sync())
        return Utils::FailWithErrno(errorText, "Cannot write", copy.TemporaryPath());
    if (!copy.Commit())
        return Utils::FailWithErrno(errorText, "Cannot create", targetName);
    return true;
}

std::string GetApplicationFolderPath() {
    return GetApplicationFolder();
}

} // namespace Utils
