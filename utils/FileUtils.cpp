#include "utils/FileUtils.h"

#include "utils/ConfinedFolder.h"
#include "utils/PathUtils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cmath>
#include <memory>
#include <set>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

constexpr std::int64_t KB = 1024;
constexpr std::int64_t MB = KB * 1024;
constexpr std::int64_t GB = MB * 1024;

bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// "*" and "?" with backtracking to the last star only, which is enough for these two wildcards.
bool Wildcard(std::string_view name, std::string_view mask) {
    size_t n = 0;
    size_t m = 0;
    size_t starMask = std::string_view::npos;
    size_t starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || Lower(mask[m]) == Lower(name[n]))) {
            ++n;
            ++m;
        } else if (starMask != std::string_view::npos) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

TDateTime TimeOf(const struct stat& info) {
    return TDateTime::FromUnixTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

// One pass over each folder: the matching records, and the sub-folders to enter afterwards.
class FolderLister {
public:
    FolderLister(const ListOptions& options, std::vector<FileAttr>& out) : options(options), out(out) {}

    void ListTop(const std::string& folder) {
        // The folder the caller names may itself be a link; only links found inside are not followed.
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        List(fd, folder);
    }

private:
    void List(int fd, const std::string& folder) {
        if (fd < 0) {
            // A folder that is gone, or is not one, holds nothing to miss.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                Unreadable(folder);
            return;
        }
        DirHandle dir{fdopendir(fd)};
        if (!dir) {
            close(fd);
            Unreadable(folder);
            return;
        }
        if (options.recursive && !FirstVisit(fd))
            return;
        std::vector<std::string> subFolders;
        errno = 0;
        while (const dirent* entry = readdir(dir.get())) {
            if (IsDots(entry->d_name))
                continue;
            const std::string_view name = entry->d_name;
            if (Matches(name))
                AddRecord(fd, folder, name);
            if (options.recursive && name.front() != '.' && IsRealFolder(fd, *entry))
                subFolders.push_back(ChildPath(folder, name));
            errno = 0;
        }
        if (errno != 0 || entriesRefused)
            Unreadable(folder);
        entriesRefused = false;
        // Closed before going deeper, so a deep tree never runs out of file handles.
        dir.reset();
        for (const std::string& sub : subFolders)
            List(open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), sub);
    }

    // Guards against a folder met twice (a bind mount of a parent inside itself).
    bool FirstVisit(int fd) {
        struct stat info {};
        return fstat(fd, &info) == 0 && visited.emplace(info.st_dev, info.st_ino).second;
    }

    bool Matches(std::string_view name) const {
        return std::any_of(options.masks.begin(), options.masks.end(),
                           [&](const std::string& mask) { return MatchesMask(name, mask); });
    }

    void AddRecord(int fd, const std::string& folder, std::string_view name) {
        std::string path = ChildPath(folder, name);
        if (options.skip && options.skip(path))
            return;
        struct stat info {};
        const std::string entryName(name);
        if (fstatat(fd, entryName.c_str(), &info, 0) != 0 &&
            fstatat(fd, entryName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // A folder that may be listed but not searched hides what its entries are.
            entriesRefused = entriesRefused || errno == EACCES;
            return; // else removed since the folder was read
        }
        if (options.filesOnly && !S_ISREG(info.st_mode))
            return;
        FileAttr record;
        record.FullPath = std::move(path);
        record.Name = entryName;
        record.Extension = GetExtension(name);
        record.IsDirectory = S_ISDIR(info.st_mode);
        record.Size = record.IsDirectory ? 0 : static_cast<std::int64_t>(info.st_size);
        record.LastWriteTime = TimeOf(info);
        out.push_back(std::move(record));
    }

    void Unreadable(const std::string& folder) {
        if (options.unreadableFolders)
            options.unreadableFolders->push_back(folder);
    }

    // A folder of its own, not a link to one.
    static bool IsRealFolder(int fd, const dirent& entry) {
        if (entry.d_type != DT_UNKNOWN)
            return entry.d_type == DT_DIR;
        struct stat info {};
        return fstatat(fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }

    const ListOptions& options;
    std::vector<FileAttr>& out;
    std::set<std::pair<dev_t, ino_t>> visited;
    bool entriesRefused = false; // an entry of the folder being read could not be examined
};

std::vector<FileAttr> List(std::string_view folder, std::string_view mask, bool recursive) {
    std::vector<FileAttr> result;
    if (mask.empty() || HasNul(folder) || HasNul(mask))
        return result;
    const std::string pattern = CombinePath(folder, mask);
    const std::string nameMask = GetFileName(pattern);
    if (nameMask.empty())
        return result;
    const std::string where = GetFolder(pattern);
    return ListFiles(where.empty() ? "." : where, {{nameMask}, recursive, false, {}});
}

// Non-blocking, or opening a pipe would wait for a writer; on a regular file the flag changes nothing.
int OpenRegular(const std::string& path, int access) {
    if (path.empty() || HasNul(path))
        return -1;
    const int fd = open(path.c_str(), access | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// OpenRegular for a reader: a file that a link leads out of a confined folder is refused as well.
int OpenForReading(const std::string& path, int access) {
    const int fd = OpenRegular(path, access);
    if (fd < 0 || IsOpenedWithinConfinedFolders(fd, path))
        return fd;
    close(fd);
    errno = EACCES;
    return -1;
}

FileAttr NamedRecord(std::string_view path) {
    FileAttr record;
    record.FullPath = GetFullPath(path);
    record.Name = GetFileName(path);
    record.Extension = GetExtension(path);
    return record;
}

bool StatFollowing(std::string_view path, struct stat& info) {
    return !path.empty() && !HasNul(path) && stat(std::string(path).c_str(), &info) == 0;
}

} // namespace

bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::string ChildPath(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/')
        out += '/';
    out += name;
    return out;
}

bool MatchesMask(std::string_view name, std::string_view mask) {
    constexpr std::string_view AnyExtension = ".*";
    if (Wildcard(name, mask))
        return true;
    return mask.ends_with(AnyExtension) && name.find('.') == std::string_view::npos &&
           Wildcard(name, mask.substr(0, mask.size() - AnyExtension.size()));
}

std::vector<FileAttr> ListFiles(std::string_view folder, const ListOptions& options) {
    std::vector<FileAttr> result;
    if (options.masks.empty() || HasNul(folder))
        return result;
    FolderLister(options, result).ListTop(GetFullPath(folder));
    return result;
}

std::vector<FileAttr> GetFiles(std::string_view folder, std::string_view mask) {
    return List(folder, mask, false);
}

std::vector<FileAttr> GetFilesRecursive(std::string_view folder, std::string_view mask) {
    return List(folder, mask, true);
}

FileAttr GetFileAttr(std::string_view path) {
    if (path.empty())
        return {};
    FileAttr record = NamedRecord(path);
    struct stat info {};
    record.IsDirectory = StatFollowing(path, info) && S_ISDIR(info.st_mode);
    record.Size = GetFileSize(path);
    record.LastWriteTime = GetFileTime(path);
    return record;
}

std::int64_t GetFileSize(std::string_view path) {
    const int fd = OpenRegular(std::string(path), O_RDONLY);
    if (fd < 0)
        return 0;
    struct stat info {};
    const bool measured = fstat(fd, &info) == 0;
    close(fd);
    return measured ? static_cast<std::int64_t>(info.st_size) : 0;
}

FileAttr GetFileRecord(std::string_view path) {
    struct stat info {};
    if (!StatFollowing(path, info))
        return {};
    FileAttr record = NamedRecord(path);
    record.IsDirectory = S_ISDIR(info.st_mode);
    record.Size = S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0;
    record.LastWriteTime = record.IsDirectory ? TDateTime{} : TimeOf(info);
    return record;
}

TDateTime GetFileTime(std::string_view path) {
    struct stat info {};
    if (!StatFollowing(path, info) || S_ISDIR(info.st_mode))
        return TDateTime{};
    return TimeOf(info);
}

std::string FormatFileSize(std::int64_t size) {
    if (size < 1)
        return "0 KB";
    if (size < KB)
        return "1 KB";
    if (size < MB)
        return std::to_string(size / KB) + " KB";
    if (size < GB)
        return std::to_string(size / MB) + " MB";
    const auto tenths = static_cast<std::int64_t>(std::round(static_cast<double>(size) / GB * 10.0));
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        const char* separator = std::localeconv()->decimal_point;
        text += separator && *separator ? separator : ".";
        text += static_cast<char>('0' + tenths % 10);
    }
    return text + " GB";
}

int OpenRegularFile(const std::string& path) {
    return OpenForReading(path, O_RDONLY);
}

bool FileNameTooLong(const std::string& path) {
    const std::string folder = GetFolder(path);
    const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return GetFileName(path).size() >
           (longest > 0 ? static_cast<std::size_t>(longest) : std::size_t{NAME_MAX});
}

std::string OpenFailureReason(const std::string& path, int error) {
    if (error == EACCES) {
        // Refused for where it leads, or for its mode: only a second look tells.
        const int fd = OpenRegular(path, O_RDONLY);
        const bool outside = fd >= 0 && !IsOpenedWithinConfinedFolders(fd, path);
        if (fd >= 0)
            close(fd);
        if (outside)
            return "it is a link to a file outside the project folder";
    }
    if (error == EINVAL)
        return "it is not a regular file";
    if (error == ENAMETOOLONG)
        return "the file name is too long";
    return std::error_code(error, std::generic_category()).message();
}

namespace {

// A stream over an opened descriptor (none for a failed open), which it then owns.
std::FILE* StreamOf(int fd, const std::string& flags) {
    if (fd < 0)
        return nullptr;
    std::FILE* file = fdopen(fd, flags.c_str());
    if (!file)
        close(fd);
    return file;
}

// fopen's "w" and "a", with a new file never writable by group or others whatever the umask.
std::FILE* OpenForWriting(const std::string& path, const std::string& mode, const std::string& flags) {
    const bool update = mode.find('+') != std::string::npos;
    int openFlags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_CLOEXEC;
    openFlags |= mode.front() == 'a' ? O_APPEND : O_TRUNC;
    if (mode.find('x') != std::string::npos)
        openFlags |= O_EXCL;
    return StreamOf(::open(path.c_str(), openFlags, 0644), flags);
}

} // namespace

std::FILE* OpenFile(const std::string& path, const std::string& mode) {
    if (path.empty() || mode.empty() || HasNul(path))
        return nullptr;
    const std::string flags = mode.find('e') == std::string::npos ? mode + "e" : mode;
    if (mode.front() == 'w' || mode.front() == 'a')
        return OpenForWriting(path, mode, flags);
    if (mode.front() != 'r')
        return std::fopen(path.c_str(), flags.c_str());
    // Checked on the descriptor that is read, so that nothing can be swapped in between.
    return StreamOf(OpenForReading(path, mode.find('+') == std::string::npos ? O_RDONLY : O_RDWR), flags);
}

std::FILE* OpenFileChecked(const std::string& path, const std::string& mode) {
    return OpenFile(path, mode);
}

std::int64_t GetFileSizeOf(std::FILE* file) {
    if (!file)
        return 0;
    const off_t position = ftello(file);
    if (position < 0 || fseeko(file, 0, SEEK_END) != 0)
        return 0;
    const off_t end = ftello(file);
    fseeko(file, position, SEEK_SET);
    return end < 0 ? 0 : static_cast<std::int64_t>(end);
}

void CloseFile(std::FILE*& file) {
    if (file)
        std::fclose(file);
    file = nullptr;
}

std::set<FileIdentity> RegularFileIdentities(const std::vector<std::string>& paths) {
    std::set<FileIdentity> identities;
    for (const std::string& path : paths) {
        struct stat info {};
        if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            identities.emplace(info.st_dev, info.st_ino);
    }
    return identities;
}

bool FileExists(std::string_view path) {
    struct stat info {};
    return !path.empty() && stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace Utils
