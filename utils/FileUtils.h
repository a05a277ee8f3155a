#pragma once

#include "utils/FileAttr.h"
#include "utils/TDateTime.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/types.h>

// Folder listings, the size and time of a file, the size text of the file lists, and C file handles for the
// zip writer. Nothing here keeps state or throws; every function may run on any thread.
namespace Utils {

// Masks use "*" and "?" and ignore the letter case of ASCII letters, since survey files come from Windows
// machines that do not keep it:
// "*.p190" finds "L01.P190". A mask ending in ".*" also takes names without an extension ("*.*" takes all).
bool MatchesMask(std::string_view name, std::string_view mask);

// An open folder of readdir(), closed with its handle.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;
// Whether an entry's name is "." or "..".
bool IsDots(const char* name);
// The path of the entry `name` of the folder.
std::string ChildPath(const std::string& folder, std::string_view name);

// What ListFiles lists: names matching any of the masks, in the folder and, when recursive, in its
// sub-folders (hidden folders and links to folders are not entered).
struct ListOptions {
    std::vector<std::string> masks;
    bool recursive = false;
    // Regular files only (links followed): leaves out folders, named pipes, sockets and devices.
    bool filesOnly = false;
    // Asked with the full path before a matching entry is examined; true leaves it out without a stat.
    std::function<bool(const std::string&)> skip;
    // When set, receives each folder of the listing (the folder itself or a sub-folder) that exists but whose
    // entries could not all be read, so that what lies in it is missing from the listing.
    std::vector<std::string>* unreadableFolders = nullptr;
};
std::vector<FileAttr> ListFiles(std::string_view folder, const ListOptions& options);

// The entries of one folder that match the mask, folders and hidden entries included, in the order the file
// system gives them (never sorted); never "." or "..". The mask may carry folder steps ("sub/*.txt").
// Links are followed for the record: a link to a folder is flagged IsDirectory, a link to a file has the
// file's size. A missing folder, an empty mask or an unmatched mask gives an empty vector.
std::vector<FileAttr> GetFiles(std::string_view folder, std::string_view mask);
// GetFiles of the folder, then the complete result of each sub-folder in turn (depth first). Hidden
// sub-folders and links to folders are listed when they match but never entered, so a link cycle ends.
std::vector<FileAttr> GetFilesRecursive(std::string_view folder, std::string_view mask);

// A file as the system knows it, whatever name reaches it: its device and inode.
using FileIdentity = std::pair<dev_t, ino_t>;
// The identities of the regular files the paths lead to (links followed); other paths add nothing.
std::set<FileIdentity> RegularFileIdentities(const std::vector<std::string>& paths);

// True for a regular file (links followed); false for an empty path, a folder or a missing path.
bool FileExists(std::string_view path);
// The record of one path. A folder gets Size 0 and LastWriteTime 0; a missing path false, 0 and 0.
FileAttr GetFileAttr(std::string_view path);
// The record of one path as a folder listing makes it: size and time from the file system's record of the
// file (links followed), whether or not the file can be read. A missing path gives a default record.
FileAttr GetFileRecord(std::string_view path);
// Size of a regular file that can be opened for reading (following links); 0 otherwise.
std::int64_t GetFileSize(std::string_view path);
// Last write time of a file (following links), local time; 0 for a missing path or a folder.
TDateTime GetFileTime(std::string_view path);

// "0 KB", "1 KB" (any size from 1 to 1024 bytes), "1023 KB", "5 MB" (whole units, cut off), and from 1 GB
// up one rounded decimal at most with the decimal separator of the process locale: "1.5 GB" or "1,5 GB".
std::string FormatFileSize(std::int64_t size);

// The file name of `path` is longer than its folder's file system takes (NAME_MAX when it cannot tell), so
// nothing can be written under it.
bool FileNameTooLong(const std::string& path);

// A descriptor for reading a regular file (links followed), close-on-exec; -1 for anything else. A named
// pipe is never waited for: it is opened without blocking and refused. A file that a link leads out of a
// confined folder (ConfinedFolder) is refused with EACCES.
int OpenRegularFile(const std::string& path);
// Why OpenRegularFile or OpenFile could not open `path` for reading, given errno as the failed call left it:
// "it is a link to a file outside the project folder", "it is not a regular file", "the file name is too
// long", or the system's text ("Permission denied", "No such file or directory").
std::string OpenFailureReason(const std::string& path, int error);
// fopen with close-on-exec. A read mode ("r...") opens only an existing regular file, as OpenRegularFile
// does (confined folders included), and returns null for anything else, so a folder or a pipe is never read
// and nothing is created. A file that a write mode creates is never writable by group or others, whatever the
// umask.
std::FILE* OpenFile(const std::string& path, const std::string& mode);
// The same: texts are 8-bit UTF-8 here as everywhere.
std::FILE* OpenFileChecked(const std::string& path, const std::string& mode);
// The size of an open file; the file position is left where it was. 0 for null or a file that cannot seek.
std::int64_t GetFileSizeOf(std::FILE* file);
// Closes the file unless it is null, and sets the handle to null.
void CloseFile(std::FILE*& file);

} // namespace Utils
