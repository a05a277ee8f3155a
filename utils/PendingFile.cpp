#include "utils/PendingFile.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

constexpr int TemporaryNameAttempts = 100;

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
    static constexpr char Symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof(Symbols) - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = Symbols[pick(device)];
    return suffix;
}

std::string TemporaryNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + "." + RandomSuffix() + ".tmp";
}

// Gives the new file the mode and owner of the file it replaces, if there is one.
bool TakeOverMode(int fd, const std::string& path) {
    struct stat old {};
    if (::stat(path.c_str(), &old) != 0)
        return true;
    const bool sameOwner = old.st_uid == ::geteuid() && old.st_gid == ::getegid();
    // Only root may give a file away; anyone else keeps the new file as their own.
    [[maybe_unused]] const bool ownerKept = sameOwner || ::fchown(fd, old.st_uid, old.st_gid) == 0;
    return ::fchmod(fd, old.st_mode & 07777) == 0;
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

PendingFile::PendingFile(std::string target, PendingFileOptions options) : path(std::move(target)) {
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
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        std::string candidate = TemporaryNameFor(path);
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.newFileMode);
        if (fd >= 0) {
            descriptor.Reset(fd);
            temporaryPath = std::move(candidate);
            if (options.keepReplacedMode && !TakeOverMode(fd, path))
                Discard();
            return;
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
    return ::fchmod(descriptor.Get(), mode) == 0;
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
    if (!Sync())
        return false;
    if (std::rename(temporaryPath.c_str(), path.c_str()) != 0) {
        Discard();
        return false;
    }
    finished = true;
    return true;
}

void PendingFile::Discard() {
    const ErrnoKeeper keeper;
    descriptor.Close();
    if (IsOpen())
        ::unlink(temporaryPath.c_str());
    finished = true;
}

} // namespace Utils
