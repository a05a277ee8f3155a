#pragma once

#include <string>
#include <string_view>

// Where a path really leads once its links are resolved, and whether that stays inside a folder. Unlike the
// path texts of PathUtils these touch the file system. No state: safe to call from any thread.
namespace Utils {

// The absolute path with every link resolved; "" when it cannot be resolved (missing, a dangling link, a
// folder that cannot be searched).
std::string GetRealPath(std::string_view path);
// The real path of the file an open descriptor refers to, as the system names it; "" when it cannot tell.
std::string GetOpenedPath(int fd);

// `path` is `folder` or lies below it, compared segment by segment as GetRelativePath compares them. An
// empty folder holds nothing.
bool IsWithinFolder(std::string_view path, std::string_view folder);
// `path` lies inside `folder` by its text, but a link on its way leads out of the folder's real path: the
// file it names is elsewhere. False for a path that cannot be resolved (nothing is read through it).
bool LeadsOutOfFolder(std::string_view path, std::string_view folder);

} // namespace Utils
