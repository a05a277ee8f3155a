#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Utils {

// The fixed part of a version resource: the signature, the record's version, the file and product versions
// and their flags.
struct FixedVersionInfo {
    std::uint32_t Signature = 0;
    std::uint32_t StrucVersion = 0;
    std::uint32_t FileVersionMS = 0;
    std::uint32_t FileVersionLS = 0;
    std::uint32_t ProductVersionMS = 0;
    std::uint32_t ProductVersionLS = 0;
    std::uint32_t FileFlagsMask = 0;
    std::uint32_t FileFlags = 0;
    std::uint32_t FileOS = 0;
    std::uint32_t FileType = 0;
    std::uint32_t FileSubtype = 0;
    std::uint32_t FileDateMS = 0;
    std::uint32_t FileDateLS = 0;
    bool operator==(const FixedVersionInfo&) const = default;
};

// The version texts of an executable file. Executables here carry no resource of their own: the running
// program's texts are compiled in (Version.h), and any other file reads as one without a resource (empty
// texts, a zero fixed part and a non-zero last error). One object per reading; not shared between threads.
class VersionInfo {
public:
    // In the order of the resource's string table.
    enum class Key {
        ProductName,
        ProductVersion,
        OriginalFilename,
        FileDescription,
        FileVersion,
        CompanyName,
        LegalCopyright,
        LegalTrademarks,
        InternalName,
        PrivateBuild,
        SpecialBuild,
        Comments,
    };
    static constexpr size_t KeyCount = static_cast<size_t>(Key::Comments) + 1;

    // Reads the running executable.
    VersionInfo();
    explicit VersionInfo(std::string fileName);

    void SetFileName(std::string fileName);
    const std::string& GetFileName() const { return fileName; }
    // Everything but the file name.
    void Clear();
    void Read();

    const std::string& GetText(Key key) const { return texts[static_cast<size_t>(key)]; }
    std::string GetProductVersion() const { return GetText(Key::ProductVersion); }
    std::string GetLegalCopyright() const { return GetText(Key::LegalCopyright); }
    // The four product version numbers of the fixed part: "1.11.0.0".
    std::string GetVersionNumbers() const;
    const FixedVersionInfo& GetFixedInfo() const { return fixed; }
    std::uint16_t GetLanguage() const { return language; }
    std::uint16_t GetCodePage() const { return codePage; }
    // An errno value after the last reading: 0 on success, ENOENT for a missing file, ENODATA for a file
    // without version texts.
    int GetLastError() const { return lastError; }

private:
    void ReadCompiledIn();

    std::string fileName;
    FixedVersionInfo fixed;
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    std::array<std::string, KeyCount> texts;
    int lastError = 0;
};

} // namespace Utils
