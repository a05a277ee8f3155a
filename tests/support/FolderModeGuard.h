#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <utility>

namespace TestSupport {

// Gives a folder other permission bits while the guard lives, then its own back: for one, an SFTP server's
// chroot that its group may write, which OpenSSH refuses to enter.
class FolderModeGuard {
public:
    FolderModeGuard(std::filesystem::path folder, mode_t mode) : folder(std::move(folder)) {
        struct stat info {};
        if (::stat(this->folder.c_str(), &info) == 0) {
            before = info.st_mode & 07777;
            changed = ::chmod(this->folder.c_str(), mode) == 0;
        }
    }
    ~FolderModeGuard() {
        if (changed)
            ::chmod(folder.c_str(), before);
    }
    FolderModeGuard(const FolderModeGuard&) = delete;
    FolderModeGuard& operator=(const FolderModeGuard&) = delete;

    bool Changed() const { return changed; }

private:
    std::filesystem::path folder;
    mode_t before = 0;
    bool changed = false;
};

} // namespace TestSupport
