#pragma once

#include <string>
#include <string_view>
#include <vector>

// Operations on path texts. Paths are POSIX paths separated by "/"; a backslash is an ordinary character.
// An empty path always gives an empty text (or false, or an empty vector). Extensions are handled without
// their dot and compared case-sensitively. Only EnsureFolder and the fixed places touch the file system.
// No state: safe to call from any thread.
namespace Utils {

// Parts of a path

// The name after the last "/", with its extension.
std::string GetFileName(std::string_view path);
// The name without its last extension: "a/x.tar.gz" gives "x.tar".
std::string GetFileNameWithoutExtension(std::string_view path);
// The folder part without a trailing "/": "/a/b" gives "/a", "/a" gives "/"; a root or a bare name gives "".
std::string GetFolder(std::string_view path);
// Absolute, resolved against the current folder, with "." and ".." steps and doubled or trailing "/"
// removed; links are not resolved. Stays relative only when the current folder is gone.
std::string GetFullPath(std::string_view path);
// From the last dot of the name, without the dot; "" when the name has no dot or ends in one.
std::string GetExtension(std::string_view path);

// Joining and changing

// One "/" between the parts; an absolute name wins; either part empty gives the other. Masks are allowed.
std::string CombinePath(std::string_view folder, std::string_view name);
std::string RemoveExtension(std::string_view path);
// An empty extension removes the current one.
std::string ChangeExtension(std::string_view path, std::string_view extension);
// Appends ".extension" unless the path already has exactly that extension.
std::string AddExtension(std::string_view path, std::string_view extension);
bool HasExtension(std::string_view path, std::string_view extension);

// Numbered files are named name.number.extension ("log.12.txt"); the number keeps its width (at least the
// digits it had: 1, 2, or 3 for any other width). A step below 0 gives the path unchanged.
std::string NumberedFile(std::string_view path, int step);
std::string GetNextNumberedFile(std::string_view path);
std::string GetPreviousNumberedFile(std::string_view path);

// Forms for the remote server

// The rest of `path` below `root` when `path` lies inside `root` (compared whole segment by segment, case-
// sensitively, after removing "." steps, ".." steps and doubled or trailing "/"): "/P/Other/a/b.txt" below
// "/P/Other" gives "a/b.txt", the root itself gives "". Otherwise, or with an empty root, `path` unchanged.
std::string GetRelativePath(std::string_view path, std::string_view root);
std::string ToForwardSlashes(std::string_view path);
// The folders above `path`, top first, ending with its own folder and stopping below `stop` (exact
// comparison): "/Other/a/b.txt" with an empty stop gives "/", "/Other", "/Other/a".
std::vector<std::string> GetFolderChain(std::string_view path, std::string_view stop);

// Folders and fixed places

// Creates the folder with any missing parents, never writable by group or others (MakeFolder, 0755);
// never throws. True when the folder exists afterwards.
bool EnsureFolder(std::string_view folder);
// The running executable, from /proc/self/exe; "" when the system cannot tell.
std::string GetApplicationFileName();
// The executable's file name. Executables carry no extension here, so nothing is cut off.
std::string GetApplicationName();
std::string GetApplicationFolder();
// $XDG_CONFIG_HOME when it is absolute, else ~/.config; "" when no home folder is known.
std::string GetHomeFolder();
// GetHomeFolder() + "/Brell/" + subPath; "" when no home folder is known, so nothing lands under "/".
std::string GetUserDataFolder(std::string_view subPath);

} // namespace Utils
