#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace App {

// An .ini file held whole in memory: "[section]" lines, "key=value" lines, and everything else (comments,
// lines of unknown form) kept as it was, all in file order. Section and key names are compared without
// regard to ASCII letter case; a name keeps the spelling it was first written with. A value is everything
// after the first "=" of its line, kept byte for byte, so "=", ";" and "#" may appear in it; a key name has
// its surrounding blanks removed. Reading accepts LF and CR LF and skips a UTF-8 byte-order mark; writing
// uses LF and puts an empty line between sections. A section that appears twice is read as one.
// Not thread-safe; a plain value type.
class IniFile {
public:
    using KeyValue = std::pair<std::string, std::string>;

    IniFile() = default;
    explicit IniFile(std::string_view text);

    std::string ToText() const;

    // Reads the whole file; a missing file gives an empty one. False with `errorText` set when the file
    // exists but cannot be read, which leaves this object unchanged.
    bool Load(const std::string& path, std::string& errorText);
    // Replaces the file as a whole through a temporary file in the same folder, so a crash or a full disk
    // never leaves part of a file under the name. A link is followed and stays a link. A file without any
    // write permission is refused rather than replaced. An existing file keeps its mode, less group and
    // world write; a new one is made readable by its owner only, and so is every file saved `ownerOnly` (one
    // that holds a password), whatever mode the file it replaces had. False with `errorText` set on failure.
    bool Save(const std::string& path, std::string& errorText, bool ownerOnly = false) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Replaces the first value of the key in place, or appends the key to its section (appending the section
    // when it is new). A line break cannot be stored in a line: each CR or LF in a name or value becomes a
    // space.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of the key; true when there was one.
    bool DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    std::vector<std::string> ReadSections() const;
    // The key lines of a section in file order, duplicates included.
    std::vector<KeyValue> ReadSectionValues(std::string_view section) const;

private:
    struct Line {
        std::string key;
        // The value of a key line, or the whole text of any other line.
        std::string text;
        bool isKey = false;
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    void Parse(std::string_view text);
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    Section& SectionFor(std::string_view name);

    // Lines above the first section header.
    std::vector<std::string> preamble;
    std::vector<Section> sections;
};

} // namespace App
