#include "utils/PendingFile.h"

#include "utils/FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

constexpr int TemporaryNameAttempts = 100;
constexpr std::string_view TemporaryMarker = "~korvane-";
constexpr std::string_view TemporaryExtension = ".tmp";
constexpr std::size_t RandomLength = 8;
constexpr char RandomSymbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// No file the program writes is ever writable by group or others, whatever the umask or the file replaced.
constexpr mode_t NoSharedWrite = 022;

// Keeps errno across clean-up, so that the caller still learns why the step before it failed.
class ErrnoKeeper {
public:
    ErrnoKeeper() = default;
    ~ErrnoKeeper() { errno = saved; }
    ErrnoKeeper(const ErrnoKeeper&) = delete;
    ErrnoKeeper& operator=(const ErrnoKeeper&) = delete;

private:
    int saved = errno;
};

std::string RandomSuffix() {
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof(RandomSymbols) - 2);
    std::string suffix(RandomLength, ' ');
    for (char& c : suffix)
        c = RandomSymbols[pick(device)];
    return suffix;
}

// ".<name>.~korvane-<random>.tmp", or without the name (".~korvane-<random>.tmp") when `shortName` is set:
// the full form adds 23 bytes, which a name near the file system's limit has no room for.
std::string TemporaryNameFor(const std::string& path, bool shortName) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = shortName ? std::string() : path.substr(nameStart) + ".";
    return path.substr(0, nameStart) + "." + name + std::string(TemporaryMarker) + RandomSuffix() +
           std::string(TemporaryExtension);
}

// Gives the new file the mode and owner of the file it replaces, if there is one.
bool TakeOverMode(int fd, const std::string& path) {
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0)
        return true;
    const bool sameOwner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    // Only root may give a file away; anyone else keeps the new file as their own.
    [[maybe_unused]] const bool ownerKept = sameOwner || ::fchown(fd, old.st_uid, old.st_gid) == 0;
    return ::fchmod(fd, old.st_mode & 07777 & ~NoSharedWrite) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open at `fd`.
bool StillNamed(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

enum class NewFileLock { Held, NameTaken, Failed };

// Takes the lock that marks the new temporary file as written by a live process, and keeps it on a
// descriptor of its own, so that closing the one written through (or a library writing the file by its
// name) does not release it. The system releases it when the process ends, however it ends. A clean-up
// (RemoveAbandonedPendingFiles) may have taken the file between its creation and the lock, and removes it:
// its name is then given up. A file system without locks gives none, and the file is written all the same.
NewFileLock LockNewFile(int fd, const std::string& path, FileDescriptor& lock) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK || errno == EINTR ? NewFileLock::NameTaken : NewFileLock::Held;
    if (!StillNamed(fd, path))
        return NewFileLock::NameTaken;
    lock.Reset(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return lock.Get() >= 0 ? NewFileLock::Held : NewFileLock::Failed;
}

// For a file another library wrote by its name.
bool SyncByName(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0)
        return false;
    const bool synced = ::fsync(file.Get()) == 0;
    return file.Close() && synced;
}

} // namespace

// --- FileDescriptor

FileDescriptor::~FileDescriptor() {
    Close();
}

void FileDescriptor::Reset(int newFd) {
    Close();
    fd = newFd;
}

bool FileDescriptor::Close() {
    if (fd < 0)
        return true;
    return ::close(std::exchange(fd, -1)) == 0;
}

// --- PendingFile

PendingFile::PendingFile(std::string target, PendingFileOptions options)
    : path(std::move(target)), syncOnCommit(options.syncOnCommit) {
    Create(options);
}

PendingFile::~PendingFile() {
    Discard();
}

void PendingFile::Create(const PendingFileOptions& options) {
    if (path.empty() || path.back() == '/') {
        errno = path.empty() ? ENOENT : EISDIR;
        return;
    }
    bool shortName = false;
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        std::string candidate = TemporaryNameFor(path, shortName);
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              options.newFileMode & ~NoSharedWrite);
        if (fd >= 0) {
            descriptor.Reset(fd);
            const NewFileLock locked = LockNewFile(fd, candidate, lock);
            if (locked == NewFileLock::NameTaken) {
                // The clean-up that took the file removes it.
                descriptor.Close();
                continue;
            }
            if (locked == NewFileLock::Failed) {
                const ErrnoKeeper keeper;
                descriptor.Close();
                ::unlink(candidate.c_str());
                return;
            }
            temporaryPath = std::move(candidate);
            if (options.keepReplacedMode && !TakeOverMode(fd, path))
                Discard();
            return;
        }
        if (errno == ENAMETOOLONG && !shortName) {
            shortName = true;
            continue;
        }
        if (errno != EEXIST)
            return;
    }
}

bool PendingFile::Write(std::string_view data) {
    if (!IsOpen() || descriptor.Get() < 0) {
        errno = EBADF;
        return false;
    }
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor.Get(), data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool PendingFile::SetMode(mode_t mode) {
    if (!IsOpen() || descriptor.Get() < 0) {
        errno = EBADF;
        return false;
    }
    return ::fchmod(descriptor.Get(), mode & ~NoSharedWrite) == 0;
}

bool PendingFile::CloseDescriptor() {
    return descriptor.Close();
}

bool PendingFile::Sync() {
    if (!IsOpen()) {
        errno = EBADF;
        return false;
    }
    if (!synced) {
        synced = descriptor.Get() >= 0 ? ::fsync(descriptor.Get()) == 0 && descriptor.Close()
                                       : SyncByName(temporaryPath);
        if (!synced)
            Discard();
    }
    return synced;
}

bool PendingFile::Commit() {
    if (!syncOnCommit && IsOpen() && !descriptor.Close()) {
        Discard();
        return false;
    }
    if (syncOnCommit && !Sync())
        return false;
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        Discard();
        return false;
    }
    lock.Close();
    finished = true;
    return true;
}

void PendingFile::Discard() {
    const ErrnoKeeper keeper;
    descriptor.Close();
    if (IsOpen())
        ::unlink(temporaryPath.c_str());
    lock.Close();
    finished = true;
}

// --- Files left behind

bool IsPendingFileName(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(TemporaryExtension))
        return false;
    name.remove_suffix(TemporaryExtension.size());
    if (name.size() < 1 + TemporaryMarker.size() + RandomLength)
        return false;
    const std::string_view random = name.substr(name.size() - RandomLength);
    if (random.find_first_not_of(RandomSymbols) != std::string_view::npos)
        return false;
    name.remove_suffix(RandomLength);
    if (!name.ends_with(TemporaryMarker))
        return false;
    name.remove_suffix(TemporaryMarker.size());
    // What is left is the leading dot of the short form, or ".<name>." of the full form.
    return name == "." || (name.size() >= 3 && name.ends_with('.'));
}

namespace {

// The file is removed while this holds its lock, and only when the name still names it: a live writer
// holds the lock from before it writes until its file is under its own name or gone.
bool RemoveIfAbandoned(const std::string& path, const std::set<FileIdentity>& kept) {
    // A link is never followed, nor removed: PendingFile makes none. O_NONBLOCK: a FIFO put in the file's
    // place must not stop the clean-up.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        kept.contains({info.st_dev, info.st_ino}))
        return false;
    // A file whose lock cannot be taken, for whatever reason, may be a live one.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0 || !StillNamed(file.Get(), path))
        return false;
    return ::unlink(path.c_str()) == 0;
}

} // namespace

std::vector<std::string> RemoveAbandonedPendingFiles(const std::string& folder,
                                                     const std::vector<std::string>& kept) {
    const std::set<FileIdentity> keptFiles = RegularFileIdentities(kept);
    std::vector<std::string> removed;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path& path = it->path();
        if (IsPendingFileName(path.filename().string()) && RemoveIfAbandoned(path.string(), keptFiles))
            removed.push_back(path.string());
    }
    return removed;
}

} // namespace Utils
