#include "utils/ProgramFiles.h"

#include "utils/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/RealPaths.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <sys/stat.h>

namespace Utils {

namespace {

struct Registry {
    std::mutex lock;
    int lastId = 0;
    std::map<int, ProgramFilePlaces> places; // one per living registration
};

Registry& Places() {
    static Registry registry;
    return registry;
}

} // namespace

ProgramFiles::ProgramFiles(const std::vector<ProgramFilePlaces>& places) {
    for (const ProgramFilePlaces& place : places) {
        for (const std::string& file : place.files)
            AddFile(file);
        for (const std::string& folder : place.folders)
            AddFolder(folder);
        for (const auto& [parent, prefix] : place.folderFamilies) {
            for (const FileAttr& entry : GetFiles(parent, prefix + "*")) {
                if (entry.IsDirectory)
                    AddFolder(entry.FullPath);
            }
        }
    }
}

void ProgramFiles::AddFile(const std::string& path) {
    struct stat info {};
    if (!path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        identities.emplace(info.st_dev, info.st_ino);
}

// Its files by identity too: a hard link elsewhere to a project file is that file.
void ProgramFiles::AddFolder(const std::string& folder) {
    const std::string real = GetRealPath(folder);
    if (real.empty())
        return;
    realFolders.push_back(real);
    for (const FileAttr& entry : GetFilesRecursive(real, "*"))
        AddFile(entry.FullPath);
}

bool ProgramFiles::WithinFolders(const std::string& realPath) const {
    return !realPath.empty() &&
           std::any_of(realFolders.begin(), realFolders.end(),
                       [&](const std::string& f) { return IsWithinFolder(realPath, f); });
}

bool ProgramFiles::Holds(const std::string& path) const {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    return identities.contains({info.st_dev, info.st_ino}) || WithinFolders(GetRealPath(path));
}

bool ProgramFiles::HoldsOpened(int fd) const {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    return identities.contains({info.st_dev, info.st_ino}) || WithinFolders(GetOpenedPath(fd));
}

ProgramFilesRegistration::ProgramFilesRegistration(ProgramFilePlaces places) {
    Registry& registry = Places();
    const std::lock_guard guard(registry.lock);
    id = ++registry.lastId;
    registry.places.emplace(id, std::move(places));
}

ProgramFilesRegistration::~ProgramFilesRegistration() {
    Registry& registry = Places();
    const std::lock_guard guard(registry.lock);
    registry.places.erase(id);
}

ProgramFiles CurrentProgramFiles() {
    std::vector<ProgramFilePlaces> places;
    {
        Registry& registry = Places();
        const std::lock_guard guard(registry.lock);
        for (const auto& entry : registry.places)
            places.push_back(entry.second);
    }
    return ProgramFiles(places);
}

bool IsOpenedProgramFile(int fd) {
    return CurrentProgramFiles().HoldsOpened(fd);
}

} // namespace Utils
