#include "utils/RealPaths.h"

#include "utils/PathUtils.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace Utils {

std::string GetRealPath(std::string_view path) {
    if (path.empty() || path.find('\0') != std::string_view::npos)
        return {};
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(std::string(path).c_str(), nullptr),
                                                               &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string GetOpenedPath(int fd) {
    if (fd < 0)
        return {};
    std::error_code error;
    const std::filesystem::path opened =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
    // A file removed since it was opened is named with " (deleted)"; it is still where it was.
    return error || !opened.is_absolute() ? std::string() : opened.string();
}

bool IsWithinFolder(std::string_view path, std::string_view folder) {
    if (path.empty() || folder.empty())
        return false;
    const std::string relative = GetRelativePath(path, folder);
    return relative.empty() || relative != path;
}

bool LeadsOutOfFolder(std::string_view path, std::string_view folder) {
    if (!IsWithinFolder(GetFullPath(path), GetFullPath(folder)))
        return false;
    const std::string real = GetRealPath(path);
    return !real.empty() && !IsWithinFolder(real, GetRealPath(folder));
}

} // namespace Utils
