/*
 * Opens a file with O_NOFOLLOW, O_CLOEXEC and O_NONBLOCK, with group and world write taken from
 * the mode. It then checks through fstat that the opened descriptor is a regular file, so the
 * check concerns the very object that was opened. It clears O_NONBLOCK before returning the
 * descriptor.
 */
#include "utils/OwnFile.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

int Refuse(int fd, const std::string& path, const char* reason, std::string& why) {
    if (fd >= 0)
        ::close(fd);
    // Only the file name is given: "/data/app.log" gives "app.log is not a regular file".
    why = std::filesystem::path(path).filename().string() + reason;
    return -1;
}

} // namespace

int OpenOwnFile(const std::string& path, int flags, mode_t mode, std::string& why) {
    // Non-blocking, so that a pipe put under the name cannot stall the open.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode & ~mode_t{022});
    // With O_NOFOLLOW, ELOOP means the path's last step is a link.
    if (fd < 0 && errno == ELOOP)
        return Refuse(fd, path, " is a symbolic link, which is never followed", why);
    if (fd < 0) {
        why = std::error_code(errno, std::generic_category()).message();
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return Refuse(fd, path, " is not a regular file", why);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace Utils
