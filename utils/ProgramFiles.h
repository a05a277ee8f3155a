#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace Utils {

// Where the program keeps files of its own: its executable, settings, projects (with their passwords),
// database, log, lock and update downloads. None of them is ever sent, wherever the project folder lies.
struct ProgramFilePlaces {
    // Files by name; a link at one of these names makes what it leads to the program's.
    std::vector<std::string> files;
    // Folders that are wholly the program's (the projects folder): every file below them.
    std::vector<std::string> folders;
    // A folder and a name prefix: each sub-folder of it whose name begins with the prefix is wholly the
    // program's (the update downloads, one sub-folder per version).
    std::vector<std::pair<std::string, std::string>> folderFamilies;
};

// The program's own files as they are at one moment: by identity (device and inode, so that a hard link or
// any other name of one of them is known too) and by the real paths of its folders. A file put under one of
// the names later is not known to it: take a new one for every use. Nothing here throws.
class ProgramFiles {
public:
    ProgramFiles() = default;
    explicit ProgramFiles(const std::vector<ProgramFilePlaces>& places);

    // The file at `path` (links followed) is one of the program's; false for a path that cannot be examined.
    bool Holds(const std::string& path) const;
    // The file open at `fd` is one of the program's.
    bool HoldsOpened(int fd) const;
    bool Empty() const { return identities.empty() && realFolders.empty(); }

private:
    void AddFile(const std::string& path);
    void AddFolder(const std::string& folder);
    bool WithinFolders(const std::string& realPath) const;

    std::set<std::pair<dev_t, ino_t>> identities;
    std::vector<std::string> realFolders;
};

// While an object lives its places are the program's own: CurrentProgramFiles and IsOpenedProgramFile know
// them, so that a reader on any thread can refuse a file of the program's whatever name it was given. The
// main window's controller keeps one for the life of the program. Objects may overlap. Thread-safe.
class ProgramFilesRegistration {
public:
    explicit ProgramFilesRegistration(ProgramFilePlaces places);
    ~ProgramFilesRegistration();
    ProgramFilesRegistration(const ProgramFilesRegistration&) = delete;
    ProgramFilesRegistration& operator=(const ProgramFilesRegistration&) = delete;

private:
    int id = 0;
};

// The program's own files of every living registration, as they are now.
ProgramFiles CurrentProgramFiles();
// The file open at `fd` is one of the program's own (CurrentProgramFiles).
bool IsOpenedProgramFile(int fd);
// Why a file of the program's own is refused, for the texts that name the file.
inline constexpr char ProgramFileReason[] = "it is one of the program's own files, which are never sent";

} // namespace Utils
