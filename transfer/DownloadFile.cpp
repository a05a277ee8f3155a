#include "transfer/DownloadFile.h"

#include "utils/PathUtils.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

constexpr char PartSuffix[] = ".part";
constexpr mode_t FileMode = 0644;

// What open() says when the file system (or the kernel) cannot make a file without a name.
bool NamelessUnsupported(int code) {
    return code == EOPNOTSUPP || code == EISDIR || code == EINVAL;
}

} // namespace

// A file at the part name is one a killed download left where files without a name cannot be made, or a
// link planted there: it goes either way.
DownloadFile::DownloadFile(std::string target)
    : path(std::move(target)), name(Utils::GetFileName(path)), partName(name + PartSuffix) {
    if (!OpenFolder())
        return;
    if (::unlinkat(folderFd, partName.c_str(), 0) != 0 && errno != ENOENT) {
        Fail("Cannot remove the file " + path + PartSuffix, errno);
        return;
    }
    fd = ::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, FileMode);
    if (fd < 0 && NamelessUnsupported(errno) && !CreatePart())
        return;
    if (fd < 0) {
        Fail("Cannot create the file " + path, errno);
        return;
    }
    stream = ::fdopen(fd, "wb");
    if (!stream)
        Fail("Cannot create the file " + path, errno);
}

DownloadFile::~DownloadFile() {
    Discard();
    if (folderFd >= 0)
        ::close(folderFd);
}

bool DownloadFile::OpenFolder() {
    const std::string folder = Utils::GetFolder(path);
    folderFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd >= 0)
        return true;
    struct stat seen {};
    if (errno == ELOOP || (errno == ENOTDIR && ::lstat(folder.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode)))
        return Fail("Cannot create the file " + path + ": " + folder +
                        " is a symbolic link, which is never followed",
                    0);
    return Fail("Cannot create the file " + path, errno);
}

// The exclusive creation refuses a link planted since the part name was cleared instead of following it.
bool DownloadFile::CreatePart() {
    named = true;
    fd = ::openat(folderFd, partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (fd < 0)
        return Fail("Cannot create the file " + path + PartSuffix, errno);
    return true;
}

bool DownloadFile::Fail(const std::string& what, int code) {
    error = code != 0 ? what + ": " + std::strerror(code) : what;
    return false;
}

bool DownloadFile::Commit() {
    if (!stream || committed)
        return committed;
    if (!Flush() || !LinkInPlace()) {
        Discard();
        return false;
    }
    committed = true;
    Discard(); // closes; the file stays under its name
    return true;
}

// On the disk before the name is given, so a power cut cannot leave an empty file under it.
bool DownloadFile::Flush() {
    if (std::fflush(stream) != 0 || ::fsync(fd) != 0)
        return Fail("Cannot write the file " + path, errno);
    return true;
}

// A file of that name is replaced as a whole: the new file takes the part name, then is renamed over it.
bool DownloadFile::LinkInPlace() {
    if (!named) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::linkat(AT_FDCWD, self.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return Fail("Cannot save the file " + path, errno);
        named = true;
        if ((::unlinkat(folderFd, partName.c_str(), 0) != 0 && errno != ENOENT) ||
            ::linkat(AT_FDCWD, self.c_str(), folderFd, partName.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return Fail("Cannot save the file " + path, errno);
    }
    if (::renameat(folderFd, partName.c_str(), folderFd, name.c_str()) != 0)
        return Fail("Cannot rename " + path + PartSuffix, errno);
    return true;
}

void DownloadFile::Discard() {
    if (stream)
        std::fclose(stream);
    else if (fd >= 0)
        ::close(fd);
    stream = nullptr;
    fd = -1;
    if (named && !committed)
        ::unlinkat(folderFd, partName.c_str(), 0);
    named = false;
}

} // namespace App
