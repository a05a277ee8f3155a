#pragma once

#include <string>

namespace Utils {

// Keeps a second Korvane off an application folder that one is using: an exclusive lock on the file
// "korvane.lock" in the folder, held while the object lives. The system drops the lock when the process ends
// in any way, a kill included, so no stale lock outlives its process; the file itself stays. A link at the
// file's name is never followed: the lock is then not held and the message says why. Made once at
// start, before anything in the folder is opened:
//
//     Utils::InstanceLock lock(Utils::GetApplicationFolderPath());
//     if (!lock.IsHeld()) { show lock.GetMessage(); end the program; }
class InstanceLock {
public:
    static constexpr char FileName[] = "korvane.lock";

    // Never blocks: when another process holds the lock, IsHeld is false at once.
    explicit InstanceLock(const std::string& folder);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    bool IsHeld() const { return fd >= 0; }
    // What to tell the user when the lock is not held; empty when it is.
    const std::string& GetMessage() const { return message; }

private:
    int fd = -1;
    std::string message;
};

} // namespace Utils
