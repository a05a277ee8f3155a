/*
 * While each ConfinedFolder lives, its full path stays in a process-wide list guarded by a mutex.
 * IsOpenedWithinConfinedFolders checks an open descriptor against every listed folder whose text
 * contains the given path.
 */
#include "utils/ConfinedFolder.h"

#include "utils/PathUtils.h"
#include "utils/RealPaths.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace Utils {

namespace {

struct Confinement {
    std::mutex lock;
    std::vector<std::string> folders; // full paths by their text; one per living object
};

Confinement& Current() {
    static Confinement confinement;
    return confinement;
}

} // namespace

ConfinedFolder::ConfinedFolder(std::string confined) : folder(GetFullPath(confined)) {
    // A path that cannot be made full is not listed, and the destructor then removes nothing.
    if (folder.empty())
        return;
    Confinement& current = Current();
    const std::lock_guard guard(current.lock);
    current.folders.push_back(folder);
}

ConfinedFolder::~ConfinedFolder() {
    if (folder.empty())
        return;
    Confinement& current = Current();
    const std::lock_guard guard(current.lock);
    // Only one match is erased, so two objects for the same folder each remove their own entry.
    const auto mine = std::find(current.folders.begin(), current.folders.end(), folder);
    if (mine != current.folders.end())
        current.folders.erase(mine);
}

bool IsOpenedWithinConfinedFolders(int fd, const std::string& path) {
    std::vector<std::string> folders;
    {
        Confinement& current = Current();
        const std::lock_guard guard(current.lock);
        if (current.folders.empty())
            return true;
        // The list is copied so that the path lookups below run without holding the lock.
        folders = current.folders;
    }
    const std::string named = GetFullPath(path);
    std::string opened;
    for (const std::string& folder : folders) {
        // Folders that do not contain the named path are skipped, so with none of them the result
        // is true. For each containing folder, the file's actual path must lie within the folder's
        // real path; a link leading out, or a path that cannot be resolved, gives false.
        if (!IsWithinFolder(named, folder))
            continue;
        if (opened.empty())
            opened = GetOpenedPath(fd);
        const std::string real = GetRealPath(folder);
        if (opened.empty() || real.empty() || !IsWithinFolder(opened, real))
            return false;
    }
    return true;
}

} // namespace Utils
