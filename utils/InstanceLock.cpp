/*
 * Takes an exclusive, non-blocking flock on the lock file opened through OpenOwnFile. On success
 * the descriptor is kept in fd, and the destructor's close drops the lock. Every failure closes
 * the descriptor and fills message, so IsHeld depends on fd alone.
 */
#include "utils/InstanceLock.h"

#include "utils/OwnFile.h"
#include "utils/SystemError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace Utils {

InstanceLock::InstanceLock(const std::string& folder) {
    const std::string path = (std::filesystem::path(folder) / FileName).string();
    // Close-on-exec, so that no program started from Korvane keeps the folder locked after Korvane ends.
    std::string why;
    const int opened = OpenOwnFile(path, O_RDWR | O_CREAT, 0644, why);
    if (opened < 0) {
        message = "Unable to lock the application folder " + folder + ": " + why;
        return;
    }
    if (flock(opened, LOCK_EX | LOCK_NB) == 0) {
        fd = opened;
        return;
    }
    // EWOULDBLOCK means another process holds the lock; any other error is reported with the
    // system's text.
    if (errno == EWOULDBLOCK)
        message = "Korvane is already running from the folder:\n\n" + folder +
                  "\n\nOnly one Korvane can use an application folder at a time.";
    else
        FailWithErrno(message, "Unable to lock the application folder", folder);
    close(opened);
}

InstanceLock::~InstanceLock() {
    if (fd >= 0)
        close(fd);
}

} // namespace Utils
