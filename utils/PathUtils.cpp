/*
 * Handles '/'-separated paths mostly as plain text; only GetFullPath, EnsureFolder and the
 * application and home-folder functions consult the system. ExtensionDot accepts only a dot inside
 * the last name, and every extension and numbered-file helper builds on it. Normalise splits a
 * path into segments for GetFullPath and GetRelativePath, and Join writes them back. The
 * configuration home comes from XDG_CONFIG_HOME, then HOME, then the password database, each taken
 * only when absolute.
 */
#include "utils/PathUtils.h"

#include "utils/FolderUtils.h"
#include "utils/StringUtils.h"
#include "utils/VersionInfoUtils.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace Utils {

namespace {

constexpr char Separator = '/';
// The kernel marks the link of an executable that was replaced or removed while it runs.
constexpr std::string_view DeletedMark = " (deleted)";

// A path as its segments, without empty and "." steps; ".." cancels the segment before it where there is one.
struct NormalPath {
    bool absolute = false;
    // These are views into the text given to Normalise, so the result must be used while that text
    // lives; GetFullPath joins them within the same expression as its temporary.
    std::vector<std::string_view> segments;
};

NormalPath Normalise(std::string_view path) {
    NormalPath result;
    result.absolute = !path.empty() && path.front() == Separator;
    size_t start = 0;
    // The test is <= so that the text after the last separator still counts as a segment; the loop
    // ends once start passes the end.
    while (start <= path.size()) {
        const size_t end = std::min(path.find(Separator, start), path.size());
        const std::string_view segment = path.substr(start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".")
            continue;
        // A '..' after a kept '..' stacks, and in an absolute path a '..' with nothing to cancel
        // is dropped at the root: "a/../../b" gives "../b", "/../a" gives "/a".
        if (segment == ".." && !result.segments.empty() && result.segments.back() != "..")
            result.segments.pop_back();
        else if (segment != ".." || !result.absolute)
            result.segments.push_back(segment);
    }
    return result;
}

std::string Join(const std::vector<std::string_view>& segments, size_t from, bool absolute) {
    std::string out = absolute ? std::string(1, Separator) : std::string();
    for (size_t i = from; i < segments.size(); ++i) {
        if (i > from)
            out += Separator;
        out += segments[i];
    }
    return out;
}

size_t NameStart(std::string_view path) {
    const size_t slash = path.rfind(Separator);
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Position of the dot that starts the name's extension, or npos.
size_t ExtensionDot(std::string_view path) {
    const size_t dot = path.rfind('.');
    // A dot in a folder name does not count: "v1.2/readme" has no extension, while ".profile" has
    // the extension "profile".
    return dot == std::string_view::npos || dot < NameStart(path) ? std::string_view::npos : dot;
}

std::string PadNumber(long long number, size_t width) {
    std::string digits = std::to_string(number);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string UserHome() {
    if (const char* home = std::getenv("HOME"); home && *home == Separator)
        return home;
    // The password database is asked only when HOME is unset, empty or relative; an empty result
    // means no home is known.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir == Separator)
        return entry->pw_dir;
    return {};
}

} // namespace

std::string GetFileName(std::string_view path) {
    return std::string(path.substr(NameStart(path)));
}

std::string GetFileNameWithoutExtension(std::string_view path) {
    const size_t start = NameStart(path);
    const size_t dot = ExtensionDot(path);
    // Only the last extension goes: "d/archive.tar.gz" gives "archive.tar".
    return std::string(
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

std::string GetFolder(std::string_view path) {
    const size_t slash = path.rfind(Separator);
    if (slash == std::string_view::npos)
        return {};
    // The run of separators before the last name is dropped: "a//b" gives "a", and "a/" gives "a".
    const size_t end = path.find_last_not_of(Separator, slash);
    if (end != std::string_view::npos)
        return std::string(path.substr(0, end + 1));
    // Only separators in front: "/a" lies in the root, "/" is the root itself.
    return slash + 1 < path.size() ? std::string(1, Separator) : std::string();
}

std::string GetFullPath(std::string_view path) {
    if (path.empty())
        return {};
    if (path.front() == Separator)
        return Join(Normalise(path).segments, 0, true);
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    // Without a readable current folder, the path comes back normalised but still relative.
    if (error)
        return Join(Normalise(path).segments, 0, false);
    return Join(Normalise(current + Separator + std::string(path)).segments, 0, true);
}

std::string GetExtension(std::string_view path) {
    const size_t dot = ExtensionDot(path);
    // The extension is returned without its dot; a name ending in '.' has an empty extension.
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot + 1));
}

std::string CombinePath(std::string_view folder, std::string_view name) {
    if (name.empty())
        return std::string(folder);
    // An absolute name replaces the folder, and an empty folder adds nothing: ("a", "/b") gives
    // "/b", ("a", "b") gives "a/b".
    if (folder.empty() || name.front() == Separator)
        return std::string(name);
    std::string out(folder);
    if (out.back() != Separator)
        out += Separator;
    out += name;
    return out;
}

std::string RemoveExtension(std::string_view path) {
    const size_t dot = ExtensionDot(path);
    return std::string(dot == std::string_view::npos ? path : path.substr(0, dot));
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
    if (path.empty())
        return {};
    std::string out = RemoveExtension(path);
    if (!extension.empty())
        out.append(".").append(extension);
    return out;
}

std::string AddExtension(std::string_view path, std::string_view extension) {
    // Extensions are compared with their case: ("x.TXT", "txt") gives "x.TXT.txt".
    if (path.empty() || extension.empty() || GetExtension(path) == extension)
        return std::string(path);
    return std::string(path) + "." + std::string(extension);
}

bool HasExtension(std::string_view path, std::string_view extension) {
    return !path.empty() && GetExtension(path) == extension;
}

std::string NumberedFile(std::string_view path, int step) {
    if (ExtensionDot(path) == std::string_view::npos)
        return std::string(path);
    const std::string outer = GetExtension(path);
    const std::string inner = RemoveExtension(path);
    const std::string digits = GetExtension(inner);
    // Digits of one or two characters keep their width; any other length, an empty one included,
    // is padded to three.
    const size_t width = digits.size() == 1 || digits.size() == 2 ? digits.size() : 3;
    // Wide arithmetic: the number may be as large as an int holds.
    const long long number = static_cast<long long>(GetTrailingNumber(digits)) + step;
    // A step below zero gives the path back unchanged, rather than putting a negative number in
    // the name.
    if (number < 0)
        return std::string(path);
    // Only the middle extension is replaced: "L1.07.p190" keeps "L1" and ".p190" around the new
    // two-digit number.
    return RemoveExtension(inner) + "." + PadNumber(number, width) + "." + outer;
}

std::string GetNextNumberedFile(std::string_view path) {
    return NumberedFile(path, 1);
}

std::string GetPreviousNumberedFile(std::string_view path) {
    return NumberedFile(path, -1);
}

std::string GetRelativePath(std::string_view path, std::string_view root) {
    if (root.empty())
        return std::string(path);
    const NormalPath inner = Normalise(path);
    const NormalPath outer = Normalise(root);
    const size_t depth = outer.segments.size();
    // Segments are compared whole, so "/ab/c" is not below "/a"; a path equal to the root gives an
    // empty text.
    if (inner.absolute != outer.absolute || inner.segments.size() < depth ||
        !std::equal(outer.segments.begin(), outer.segments.end(), inner.segments.begin()))
        return std::string(path);
    // Relative paths keep their ".." steps in front: "../../x" climbs out of "..", it is not below it.
    if (inner.segments.size() > depth && inner.segments[depth] == "..")
        return std::string(path);
    // The result is always relative: "/a/b/c" under "/a/" gives "b/c".
    return Join(inner.segments, depth, false);
}

std::string ToForwardSlashes(std::string_view path) {
    return ReplaceText(path, "\\", "/");
}

std::vector<std::string> GetFolderChain(std::string_view path, std::string_view stop) {
    std::vector<std::string> chain;
    // GetFolder always returns a shorter text, so the walk ends at the root at the latest.
    for (std::string folder = GetFolder(path); !folder.empty() && folder != stop; folder = GetFolder(folder))
        chain.push_back(folder);
    // Outermost first: "/a/b/c.txt" gives "/", "/a", "/a/b", while a stop of "/a" leaves only
    // "/a/b".
    return {chain.rbegin(), chain.rend()};
}

bool EnsureFolder(std::string_view folder) {
    return MakeFolder(folder, 0755);
}

std::string GetApplicationFileName() {
    std::error_code error;
    // /proc/self/exe is the kernel's link to the running executable; when it cannot be read, the
    // result is empty.
    std::string name = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error)
        return {};
    if (EndsWith(name, DeletedMark))
        name.resize(name.size() - DeletedMark.size());
    return name;
}

std::string GetApplicationName() {
    return GetFileName(GetApplicationFileName());
}

std::string GetApplicationFolder() {
    return GetFolder(GetApplicationFileName());
}

std::string GetHomeFolder() {
    // XDG treats a relative value as invalid: it must be ignored.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == Separator)
        return config;
    // The home folder is asked for only when XDG_CONFIG_HOME is unset or relative; its ".config"
    // is used without checking that it exists.
    const std::string home = UserHome();
    return home.empty() ? std::string() : CombinePath(home, ".config");
}

std::string GetUserDataFolder(std::string_view subPath) {
    const std::string home = GetHomeFolder();
    if (home.empty())
        return {};
    // The sub-path follows a separator even when it is empty, which leaves a trailing '/'; with no
    // home known, the result is empty.
    return home + Separator + GetMakerName() + Separator + std::string(subPath);
}

} // namespace Utils
