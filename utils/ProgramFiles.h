#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace Utils {

// Where the program keeps files of its own: its executable, settings, projects (with their passwords),
// database, log, lock and update downloads. None of them is ever sent, wherever the project folder lies.
struct ProgramFilePlaces {
    // Files by name; a link at one of these names makes what it leads to the program's.
    std::vector<std::string> files;
    // Folders that are wholly the program's (the projects folder): every file below them, and what a link
    // there leads to.
    std::vector<std::string> folders;
    // A downloads folder and the product name: each folder in it that the update download makes, named
    // after the product and a version (IsUpdateDownloadFolderName), is wholly the program's; nothing else in
    // the downloads folder is.
    std::vector<std::pair<std::string, std::string>> updateDownloads;
};

// The name the update download gives its folder: the product, a space and the version as FormatVersion
// writes it ("Korvane 1.12"). A survey folder that only begins like one ("Korvane survey 2026") is not.
bool IsUpdateDownloadFolderName(std::string_view name, std::string_view product);

class ProgramFolderContents;

// The program's own files as they are at one moment: by identity (device and inode, so that a hard link or
// any other name of one of them is known too) and by the real paths of its folders. A file put under one of
// the names later is not known to it: take a new one for every use (a pass, a file checked or opened). What
// the folders hold is read when they have changed, not for every object, so that the cost of a check does not
// grow with the folders; where the links in them lead is looked up for every object. Nothing here throws.
class ProgramFiles {
public:
    ProgramFiles() = default;

    // The file at `path` (links followed) is one of the program's; false for a path that cannot be examined.
    bool Holds(const std::string& path) const;
    // The file open at `fd` is one of the program's.
    bool HoldsOpened(int fd) const;
    bool Empty() const;

private:
    friend ProgramFiles CurrentProgramFiles();

    void AddFiles(const std::vector<std::string>& paths);
    bool Holds(const struct stat& info, const std::string& realPath) const;

    std::set<std::pair<dev_t, ino_t>> identities;
    std::vector<std::shared_ptr<const ProgramFolderContents>> folders;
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
