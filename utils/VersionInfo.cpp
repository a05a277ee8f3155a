/*
 * Fills a VersionInfo from numbers and texts compiled into the program, but only when the named
 * file is the running program; any other name leaves the fields zeroed and an errno value in
 * lastError. Construction and SetFileName both call Read. Read clears everything but the file
 * name, checks the file against the running image and, on success, copies the Version constants
 * in. GetVersionNumbers turns the packed 16-bit halves of the product version back into four
 * dotted numbers.
 */
#include "utils/VersionInfo.h"

#include "utils/PathUtils.h"

#include "Version.h"

#include <cerrno>
#include <utility>

#include <sys/stat.h>

namespace Utils {

namespace {

constexpr std::uint32_t FixedSignature = 0xFEEF04BD;
constexpr std::uint32_t FixedStructureVersion = 0x00010000;
constexpr std::uint32_t ApplicationFileType = 1;
constexpr std::uint16_t EnglishUS = 0x0409;
constexpr std::uint16_t Utf8CodePage = 65001;

// Puts high in the upper 16 bits and the low 16 bits of low below it, so Pack(1, 11) is
// 0x0001000B.
std::uint32_t Pack(int high, int low) {
    return (static_cast<std::uint32_t>(high) << 16) | (static_cast<std::uint32_t>(low) & 0xFFFF);
}

// 0 when `name` is the running executable, else an errno value. The program's own name counts even after
// an update replaced the file under it; otherwise the file must be the running image itself (a link to it
// counts, a copy does not).
int CompareWithRunningImage(const std::string& name) {
    if (!name.empty() && name == GetApplicationFileName())
        return 0;
    struct stat file {};
    struct stat image {};
    if (name.empty() || stat(name.c_str(), &file) != 0)
        return ENOENT;
    // /proc/self/exe leads to the running image, and stat follows it, so matching device and inode
    // numbers mean the same file.
    if (stat("/proc/self/exe", &image) != 0)
        return ENODATA;
    return file.st_dev == image.st_dev && file.st_ino == image.st_ino ? 0 : ENODATA;
}

} // namespace

VersionInfo::VersionInfo() : VersionInfo(GetApplicationFileName()) {}

VersionInfo::VersionInfo(std::string fileName) : fileName(std::move(fileName)) {
    Read();
}

void VersionInfo::SetFileName(std::string name) {
    fileName = std::move(name);
    Read();
}

void VersionInfo::Clear() {
    fixed = FixedVersionInfo{};
    language = 0;
    codePage = 0;
    texts.fill({});
    lastError = 0;
}

void VersionInfo::Read() {
    // Clearing first means a failed check leaves zeros and empty texts, with only lastError saying
    // why.
    Clear();
    lastError = CompareWithRunningImage(fileName);
    if (lastError == 0)
        ReadCompiledIn();
}

void VersionInfo::ReadCompiledIn() {
    fixed.Signature = FixedSignature;
    fixed.StrucVersion = FixedStructureVersion;
    fixed.FileVersionMS = Pack(Version::Major, Version::Minor);
    fixed.FileVersionLS = Pack(Version::Patch, Version::Build);
    // The product version repeats the file version, so GetVersionNumbers shows
    // Major.Minor.Patch.Build.
    fixed.ProductVersionMS = fixed.FileVersionMS;
    fixed.ProductVersionLS = fixed.FileVersionLS;
    fixed.FileType = ApplicationFileType;
    language = EnglishUS;
    codePage = Utf8CodePage;
    // This order must follow Key, since GetText indexes texts by the Key's value.
    texts = {Version::ProductName,     Version::ProductVersion,  Version::OriginalFilename,
             Version::FileDescription, Version::FileVersion,     Version::CompanyName,
             Version::LegalCopyright,  Version::LegalTrademarks, Version::InternalName,
             Version::PrivateBuild,    Version::SpecialBuild,    Version::Comments};
}

std::string VersionInfo::GetVersionNumbers() const {
    // Undoes Pack: 0x0001000B gives "1" from the upper half and "11" from the lower.
    const auto part = [](std::uint32_t word, int shift) { return std::to_string((word >> shift) & 0xFFFF); };
    return part(fixed.ProductVersionMS, 16) + "." + part(fixed.ProductVersionMS, 0) + "." +
           part(fixed.ProductVersionLS, 16) + "." + part(fixed.ProductVersionLS, 0);
}

} // namespace Utils
