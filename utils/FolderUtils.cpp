#include "utils/FolderUtils.h"

#include "utils/FileUtils.h"
#include "utils/PendingFile.h"
#include "utils/StringUtils.h"
#include "utils/SystemError.h"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

constexpr mode_t ParentMode = 0755;
constexpr mode_t PrivateMode = 0700;
constexpr mode_t PrivateFileMode = 0600;
constexpr mode_t NoSharedWrite = 022;

bool HasNulByte(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

bool MakeFolders(const std::filesystem::path& folder, mode_t mode) {
    if (IsFolder(folder))
        return true;
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder && !MakeFolders(parent, ParentMode))
        return false;
    if (::mkdir(folder.c_str(), mode & ~NoSharedWrite) != 0 && errno != EEXIST)
        return false;
    return IsFolder(folder);
}

// `folder` below `base` as its steps; false when it is not below it. An empty base is the current folder.
bool StepsBelow(std::string_view base, std::string_view folder, std::vector<std::string>& steps) {
    const std::string root =
        base.empty() || base.ends_with('/') ? std::string(base) : std::string(base) + "/";
    if (!folder.starts_with(root) || (base.empty() && folder.starts_with('/')))
        return false;
    for (std::string& step : SplitString(folder.substr(root.size()), '/')) {
        if (step == "." || step == "..")
            return false;
        if (!step.empty())
            steps.push_back(std::move(step));
    }
    return true;
}

// Takes the access of group and others from the entry open at `fd` (any descriptor, O_PATH included) when
// it is of the `type` wanted and this user owns it. Through the descriptor, so that what is changed is what
// was looked at.
void CloseEntry(int fd, const std::string& path, mode_t type, mode_t mode, std::vector<ModeChange>& changes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (info.st_mode & S_IFMT) != type || info.st_uid != ::geteuid() ||
        (info.st_mode & 077) == 0)
        return;
    // A descriptor opened only as a path cannot take fchmod; its own entry in /proc names the same file.
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    if ((type == S_IFDIR ? ::fchmod(fd, mode) : ::chmod(opened.c_str(), mode)) == 0)
        changes.push_back({path, static_cast<mode_t>(info.st_mode & 07777), mode});
}

// The folder itself, never what a link at its name leads to; -1 for a link or anything but a folder.
int OpenFolderNotFollowing(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

std::vector<ModeChange> ClosePrivateFolder(std::string_view folder, std::string_view fileMask) {
    std::vector<ModeChange> changes;
    const std::string path(folder);
    FileDescriptor top(OpenFolderNotFollowing(path));
    if (top.Get() < 0)
        return changes;
    // The folder first: once it is closed nobody else can put a link in a file's place.
    CloseEntry(top.Get(), path, S_IFDIR, PrivateMode, changes);
    for (const FileAttr& entry : GetFiles(path, fileMask)) {
        const FileDescriptor file(::openat(top.Get(), entry.Name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (file.Get() >= 0)
            CloseEntry(file.Get(), entry.FullPath, S_IFREG, PrivateFileMode, changes);
    }
    return changes;
}

bool MakeFolder(std::string_view folder, mode_t mode) {
    // A NUL would cut the name short and create some other folder.
    if (folder.empty() || folder.find('\0') != std::string_view::npos)
        return false;
    std::filesystem::path target = std::filesystem::path(std::string(folder)).lexically_normal();
    if (!target.has_filename() && target.has_parent_path() && target != target.root_path())
        target = target.parent_path();
    return MakeFolders(target, mode);
}

bool EnsurePrivateFolder(std::string_view folder) {
    if (!MakeFolder(folder, PrivateMode))
        return false;
    const FileDescriptor opened(OpenFolderNotFollowing(std::string(folder)));
    if (opened.Get() < 0)
        return true; // a link to a folder: what it leads to is not the program's to change
    struct stat info {};
    if (::fstat(opened.Get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        return ::fchmod(opened.Get(), PrivateMode) == 0;
    return true;
}

bool IsSymbolicLink(std::string_view path) {
    struct stat info {};
    return !path.empty() && !HasNulByte(path) && ::lstat(std::string(path).c_str(), &info) == 0 &&
           S_ISLNK(info.st_mode);
}

bool MakeFolderWithin(std::string_view base, std::string_view folder, std::string& errorText) {
    if (folder == base)
        return true;
    std::vector<std::string> steps;
    if (!StepsBelow(base, folder, steps)) {
        errorText = "The folder " + std::string(folder) + " is not inside " + std::string(base);
        return false;
    }
    const std::string start = base.empty() ? std::string(".") : std::string(base);
    FileDescriptor current(::open(start.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0)
        return FailWithErrno(errorText, "Cannot open the folder", start);
    std::string reached(base);
    for (const std::string& step : steps) {
        reached += (reached.empty() || reached.ends_with('/') ? "" : "/") + step;
        if (::mkdirat(current.Get(), step.c_str(), ParentMode) != 0 && errno != EEXIST)
            return FailWithErrno(errorText, "Cannot create the folder", reached);
        const int next =
            ::openat(current.Get(), step.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            errorText = "Cannot use the folder " + reached + ": it is a symbolic link or not a folder";
            return false;
        }
        if (next < 0)
            return FailWithErrno(errorText, "Cannot open the folder", reached);
        current.Reset(next);
    }
    return true;
}

} // namespace Utils
