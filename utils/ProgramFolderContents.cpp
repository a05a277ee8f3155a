#include "utils/ProgramFolderContents.h"

#include "utils/FileUtils.h"
#include "utils/ProgramFiles.h"
#include "utils/RealPaths.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Utils {

namespace {

// Longer than the coarsest clock a file system keeps folder times with (two seconds on FAT).
constexpr time_t SettleSeconds = 3;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The names of the entries of a folder that is not a link, with the folder's own state taken before they
// were read; nothing when it cannot be read.
bool ReadNames(const std::string& folder, struct stat& state, std::vector<std::string>& names) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DirHandle dir{fdopendir(fd)};
    if (!dir) {
        close(fd);
        return false;
    }
    if (fstat(fd, &state) != 0)
        return false;
    while (const dirent* entry = readdir(dir.get())) {
        if (!IsDots(entry->d_name))
            names.emplace_back(entry->d_name);
    }
    return true;
}

} // namespace

ProgramFolderContents::ProgramFolderContents(const ProgramFilePlaces& places) {
    for (const std::string& folder : places.folders) {
        const std::string real = GetRealPath(folder);
        roots.emplace_back(folder, real);
        if (real.empty())
            continue;
        realFolders.push_back(real);
        ReadFolderTree(real);
    }
    for (const auto& [folder, product] : places.updateDownloads) {
        const std::string real = GetRealPath(folder);
        roots.emplace_back(folder, real);
        if (real.empty())
            continue;
        realDownloads.emplace_back(real, product);
        ReadDownloads(real, product);
    }
}

void ProgramFolderContents::ReadFolderTree(const std::string& folder) {
    std::vector<std::string> names;
    if (!Remember(folder, names))
        return;
    std::vector<std::string> subFolders;
    for (const std::string& name : names) {
        const std::string path = ChildPath(folder, name);
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            subFolders.push_back(path);
        else
            AddEntry(path, info);
    }
    for (const std::string& sub : subFolders)
        ReadFolderTree(sub);
}

// Only the folders named as the update download names them are the program's; the rest of the downloads
// folder is not even examined.
void ProgramFolderContents::ReadDownloads(const std::string& folder, const std::string& product) {
    std::vector<std::string> names;
    if (!Remember(folder, names))
        return;
    for (const std::string& name : names) {
        struct stat info {};
        const std::string path = ChildPath(folder, name);
        if (IsUpdateDownloadFolderName(name, product) && lstat(path.c_str(), &info) == 0 &&
            S_ISDIR(info.st_mode))
            ReadFolderTree(path);
    }
}

// A folder met again (a bind mount of a parent inside itself) is not read twice. One that cannot be read
// now may be readable at the next check: such a read is not kept.
bool ProgramFolderContents::Remember(const std::string& folder, std::vector<std::string>& names) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    struct stat info {};
    if (!ReadNames(folder, info, names)) {
        settled = false;
        return false;
    }
    const bool seen = std::any_of(listed.begin(), listed.end(), [&](const FolderState& state) {
        return state.device == info.st_dev && state.inode == info.st_ino;
    });
    if (seen)
        return false;
    listed.push_back({folder, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim});
    settled = settled && info.st_mtim.tv_sec + SettleSeconds < now.tv_sec;
    return true;
}

// A link is kept whatever it leads to now, a missing file or a folder included: that may change while the
// folder stays as it is.
void ProgramFolderContents::AddEntry(const std::string& path, const struct stat& entry) {
    if (S_ISREG(entry.st_mode))
        identities.emplace(entry.st_dev, entry.st_ino);
    else if (S_ISLNK(entry.st_mode))
        links.push_back(path);
}

bool ProgramFolderContents::SameState(const FolderState& state) {
    struct stat info {};
    return lstat(state.path.c_str(), &info) == 0 && info.st_dev == state.device &&
           info.st_ino == state.inode && SameTime(info.st_mtim, state.modified) &&
           SameTime(info.st_ctim, state.changed);
}

bool ProgramFolderContents::Current() const {
    const bool sameRoots = std::all_of(
        roots.begin(), roots.end(), [](const auto& root) { return GetRealPath(root.first) == root.second; });
    return sameRoots && std::all_of(listed.begin(), listed.end(), SameState);
}

bool ProgramFolderContents::Holds(dev_t device, ino_t inode, const std::string& realPath) const {
    if (identities.contains({device, inode}))
        return true;
    return !realPath.empty() && (WithinFolders(realPath) || WithinUpdateDownload(realPath));
}

bool ProgramFolderContents::WithinFolders(const std::string& realPath) const {
    return std::any_of(realFolders.begin(), realFolders.end(),
                       [&](const std::string& folder) { return IsWithinFolder(realPath, folder); });
}

// Below a folder of the downloads folder that the update download names as it does, at any depth.
bool ProgramFolderContents::WithinUpdateDownload(const std::string& realPath) const {
    const std::string_view path = realPath;
    for (const auto& [folder, product] : realDownloads) {
        const std::string prefix = folder.ends_with('/') ? folder : folder + "/";
        if (!path.starts_with(prefix))
            continue;
        const std::string_view rest = path.substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash != std::string_view::npos && IsUpdateDownloadFolderName(rest.substr(0, slash), product))
            return true;
    }
    return false;
}

} // namespace Utils
