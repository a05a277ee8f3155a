#include "utils/FileChecksums.h"
#include "utils/SystemError.h"

#include "utils/Exception.h"
#include "utils/PendingFile.h"
#include "utils/Sha256.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

// Large reads keep the system-call count negligible next to the hashing itself.
constexpr size_t BlockSize = 1024 * 1024;

bool ValidName(std::string_view path) {
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

// Non-blocking, so that a pipe without a writer cannot stall the open; regular files ignore the flag.
int OpenForReading(const std::string& path, std::string& errorText) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        Utils::FailWithErrno(errorText, "Cannot read", path);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errorText = "Cannot read " + path + ": not a regular file";
        return -1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

std::string DigestFile(int fd, const std::string& path, std::string& errorText,
                       const ChecksumProgress& progress) {
    Sha256 digest;
    const auto buffer = std::make_unique_for_overwrite<unsigned char[]>(BlockSize);
    struct stat info {};
    const std::int64_t total = fstat(fd, &info) == 0 ? info.st_size : 0;
    std::int64_t done = 0;
    for (;;) {
        const ssize_t got = read(fd, buffer.get(), BlockSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Utils::FailWithErrno(errorText, "Cannot read", path);
            return {};
        }
        if (got == 0)
            break;
        digest.Update(buffer.get(), static_cast<size_t>(got));
        done += got;
        if (progress && !progress(done, total)) {
            errorText = ChecksumCancelledText;
            return {};
        }
    }
    return digest.HexDigest();
}

bool ReplaceFile(const std::string& target, std::string_view content, bool sync, std::string& errorText) {
    PendingFile file(target, {.syncOnCommit = sync});
    if (!file.IsOpen() || !file.Write(content) || !file.Commit())
        return Utils::FailWithErrno(errorText, "Cannot write", target);
    return true;
}

std::string SaveChecksum(std::string_view path, std::string_view checksum, bool sync,
                         std::string& errorText) {
    errorText.clear();
    const std::string name = GetChecksumFileName(path);
    if (!ReplaceFile(name, std::string(checksum) + "\n", sync, errorText))
        return {};
    return name;
}

std::string Checksum(std::string_view path, std::string& errorText, const ChecksumProgress& progress) {
    errorText.clear();
    const std::string name(path);
    if (!ValidName(path)) {
        errorText = "Cannot read \"" + name + "\": invalid name";
        return {};
    }
    const FileDescriptor file(OpenForReading(name, errorText));
    if (file.Get() < 0)
        return {};
    try {
        return DigestFile(file.Get(), name, errorText, progress);
    } catch (const App::Exception& e) {
        errorText = "Cannot compute the checksum of " + name + ": " + e.what();
        return {};
    }
}

} // namespace

std::string GetChecksumFileName(std::string_view path) {
    std::string name(path);
    name += '.';
    name += ChecksumSuffix;
    return name;
}

std::string GetChecksum(std::string_view path, std::string& errorText) {
    return Checksum(path, errorText, {});
}

std::string GetChecksum(std::string_view path) {
    std::string errorText;
    std::string checksum = GetChecksum(path, errorText);
    if (checksum.empty())
        throw App::Exception(errorText);
    return checksum;
}

std::string WriteChecksumFile(std::string_view path, std::string& errorText,
                              const ChecksumProgress& progress) {
    const std::string checksum = Checksum(path, errorText, progress);
    if (checksum.empty())
        return {};
    return SaveChecksum(path, checksum, true, errorText);
}

std::string SaveChecksumFile(std::string_view path, std::string_view checksum, std::string& errorText) {
    return SaveChecksum(path, checksum, false, errorText);
}

std::string WriteChecksumFile(std::string_view path, std::string& errorText) {
    return WriteChecksumFile(path, errorText, {});
}

std::string WriteChecksumFile(std::string_view path) {
    std::string errorText;
    std::string name = WriteChecksumFile(path, errorText);
    if (name.empty())
        throw App::Exception(errorText);
    return name;
}

} // namespace Utils
