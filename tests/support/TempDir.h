#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace TestSupport {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path; }
    std::string File(const std::string& name) const { return (path / name).string(); }

private:
    std::filesystem::path path;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// `size` pseudo-random bytes, the same on every call, that no compressor can shrink. Throws on failure.
void WriteNoiseFile(const std::string& path, std::int64_t size);

// The names of what a folder holds, without the folder: as a set, and as a sorted list.
std::set<std::string> FolderEntries(const std::filesystem::path& folder);
std::vector<std::string> FolderNames(const std::filesystem::path& folder);

} // namespace TestSupport
