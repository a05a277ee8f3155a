#include "utils/ProgramFiles.h"

#include "utils/FileUtils.h"
#include "utils/ProgramFolderContents.h"
#include "utils/RealPaths.h"
#include "utils/StringUtils.h"
#include "utils/VersionInfoUtils.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace Utils {

namespace {

// One living registration: its places, and what their folders held when last read, kept while it is current.
struct Registered {
    ProgramFilePlaces places;
    std::shared_ptr<const ProgramFolderContents> folders;
};

struct Registry {
    std::mutex lock;
    int lastId = 0;
    std::map<int, Registered> entries;
};

Registry& Places() {
    static Registry registry;
    return registry;
}

// The folders are read again only when they have changed, outside the lock: a reader on another thread waits
// for no listing. A read made while a folder was still changing serves this once and is not kept.
std::shared_ptr<const ProgramFolderContents> CurrentFolders(int id, const Registered& entry) {
    if (entry.folders && entry.folders->Current())
        return entry.folders;
    auto folders = std::make_shared<const ProgramFolderContents>(entry.places);
    if (folders->Settled()) {
        Registry& registry = Places();
        const std::lock_guard guard(registry.lock);
        if (const auto found = registry.entries.find(id); found != registry.entries.end())
            found->second.folders = folders;
    }
    return folders;
}

} // namespace

bool IsUpdateDownloadFolderName(std::string_view name, std::string_view product) {
    if (product.empty() || name.size() <= product.size() + 1 || !name.starts_with(product) ||
        name[product.size()] != ' ')
        return false;
    const std::string_view version = name.substr(product.size() + 1);
    const bool digitsAndOneDot =
        std::count(version.begin(), version.end(), '.') == 1 &&
        std::all_of(version.begin(), version.end(), [](char c) { return c == '.' || IsDigit(c); });
    return digitsAndOneDot && FormatVersion(version) == version;
}

void ProgramFiles::AddFiles(const std::vector<std::string>& paths) {
    identities.merge(RegularFileIdentities(paths));
}

bool ProgramFiles::Holds(const struct stat& info, const std::string& realPath) const {
    return identities.contains({info.st_dev, info.st_ino}) ||
           std::any_of(folders.begin(), folders.end(), [&](const auto& contents) {
               return contents->Holds(info.st_dev, info.st_ino, realPath);
           });
}

bool ProgramFiles::Holds(const std::string& path) const {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return false;
    return Holds(info, GetRealPath(path));
}

bool ProgramFiles::HoldsOpened(int fd) const {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    return Holds(info, GetOpenedPath(fd));
}

bool ProgramFiles::Empty() const {
    return identities.empty() && std::all_of(folders.begin(), folders.end(),
                                             [](const auto& contents) { return contents->Empty(); });
}

ProgramFilesRegistration::ProgramFilesRegistration(ProgramFilePlaces places) {
    Registry& registry = Places();
    const std::lock_guard guard(registry.lock);
    id = ++registry.lastId;
    registry.entries.emplace(id, Registered{std::move(places), nullptr});
}

ProgramFilesRegistration::~ProgramFilesRegistration() {
    Registry& registry = Places();
    const std::lock_guard guard(registry.lock);
    registry.entries.erase(id);
}

ProgramFiles CurrentProgramFiles() {
    std::map<int, Registered> entries;
    {
        Registry& registry = Places();
        const std::lock_guard guard(registry.lock);
        entries = registry.entries;
    }
    ProgramFiles own;
    for (const auto& [id, entry] : entries) {
        own.AddFiles(entry.places.files);
        std::shared_ptr<const ProgramFolderContents> folders = CurrentFolders(id, entry);
        // Where each link leads now: a target written since the folders were listed, or reached through a
        // link outside them that was pointed elsewhere, is the program's; the file it led to before is not.
        own.AddFiles(folders->Links());
        own.folders.push_back(std::move(folders));
    }
    return own;
}

bool IsOpenedProgramFile(int fd) {
    return CurrentProgramFiles().HoldsOpened(fd);
}

} // namespace Utils
