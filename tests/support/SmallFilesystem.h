#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace TestSupport {

// A file system of a few megabytes (tmpfs) mounted on a new folder for the lifetime of the object, so that a
// test can fill a disk without filling the machine's. Mounting needs root; Mounted() tells whether it worked
// and Error() why not. The folder belongs to `owner` and `group`, so that a server running as that user can
// write it. The destructor unmounts it and removes the folder with what is in it.
class SmallFilesystem {
public:
    SmallFilesystem(std::filesystem::path folder, std::uint64_t bytes, uid_t owner, gid_t group);
    ~SmallFilesystem();
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool Mounted() const { return mounted; }
    const std::string& Error() const { return error; }
    // Gives the file system a new size, keeping what is in it; false with Error() set when refused.
    bool Resize(std::uint64_t bytes);

private:
    const std::filesystem::path folder;
    bool mounted = false;
    std::string error;
};

} // namespace TestSupport
