#include "tests/support/SmallFilesystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace TestSupport {

namespace {

std::string SizeOption(std::uint64_t bytes) {
    return "size=" + std::to_string(bytes);
}

} // namespace

SmallFilesystem::SmallFilesystem(std::filesystem::path mountFolder, std::uint64_t bytes, uid_t owner,
                                 gid_t group)
    : folder(std::move(mountFolder)) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string options =
        SizeOption(bytes) + ",mode=0755,uid=" + std::to_string(owner) + ",gid=" + std::to_string(group);
    if (::mount("korvane-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
        mounted = true;
    else
        error = "cannot mount a small file system on " + folder.string() + ": " + std::strerror(errno);
}

SmallFilesystem::~SmallFilesystem() {
    if (mounted && ::umount2(folder.c_str(), 0) != 0)
        ::umount2(folder.c_str(), MNT_DETACH); // a server may still hold a file open in it
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool SmallFilesystem::Resize(std::uint64_t bytes) {
    const std::string options = SizeOption(bytes);
    if (::mount("korvane-test", folder.c_str(), "tmpfs", MS_REMOUNT | MS_NOSUID | MS_NODEV,
                options.c_str()) == 0)
        return true;
    error = "cannot resize the small file system on " + folder.string() + ": " + std::strerror(errno);
    return false;
}

} // namespace TestSupport
