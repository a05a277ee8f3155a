#include "app/IniFile.h"

#include "utils/PendingFile.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Settings and project files are a few kilobytes; anything this large is not one of them.
constexpr off_t MaxFileSize = 64 * 1024 * 1024;
// New files, and always a file that holds a password: readable by its owner only.
constexpr mode_t OwnerOnlyMode = 0600;

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string SingleLine(std::string_view text) {
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

bool Fail(std::string& errorText, std::string_view what, std::string_view path) {
    const int error = errno;
    errorText = std::string(what) + " " + std::string(path) + ": " +
                std::error_code(error, std::generic_category()).message();
    return false;
}

// Non-blocking, so that a pipe put under the name cannot stall the open; regular files ignore the flag.
bool ReadWholeFile(const std::string& path, std::string& content, bool& missing, std::string& errorText) {
    const Utils::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    missing = file.Get() < 0 && errno == ENOENT;
    if (file.Get() < 0)
        return missing || Fail(errorText, "Cannot read", path);
    struct stat info {};
    if (fstat(file.Get(), &info) != 0)
        return Fail(errorText, "Cannot read", path);
    if (!S_ISREG(info.st_mode) || info.st_size > MaxFileSize) {
        errorText =
            "Cannot read " + path + (S_ISREG(info.st_mode) ? ": file too large" : ": not a regular file");
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = read(file.Get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return Fail(errorText, "Cannot read", path);
        if (got == 0)
            return true;
        content.append(buffer, static_cast<size_t>(got));
    }
}

// The file a name stands for: the target of a link, so that replacing it leaves the link in place.
std::string ResolveLink(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    std::error_code error;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

bool ReplaceFile(const std::string& path, std::string_view content, bool ownerOnly, std::string& errorText) {
    const std::string target = ResolveLink(path);
    struct stat old {};
    if (stat(target.c_str(), &old) == 0 && ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)) {
        errno = EACCES;
        return Fail(errorText, "Cannot write", path);
    }
    Utils::PendingFile file(target, {.newFileMode = OwnerOnlyMode, .keepReplacedMode = true});
    // The mode is set before a byte is written, so the content is never readable by others.
    if (!file.IsOpen() || (ownerOnly && !file.SetMode(OwnerOnlyMode)) || !file.Write(content) ||
        !file.Commit())
        return Fail(errorText, "Cannot write", path);
    return true;
}

} // namespace

IniFile::IniFile(std::string_view text) {
    Parse(text);
}

void IniFile::Parse(std::string_view text) {
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    Section* current = nullptr;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::string trimmed = Utils::Trim(line);
        if (trimmed.empty())
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            current = &SectionFor(Utils::Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2)));
            continue;
        }
        Line entry{{}, std::string(line), false};
        const size_t equals = line.find('=');
        if (trimmed.front() != ';' && trimmed.front() != '#' && equals != std::string_view::npos) {
            entry.key = Utils::Trim(line.substr(0, equals));
            entry.text = line.substr(equals + 1);
            entry.isKey = !entry.key.empty();
            if (!entry.isKey)
                entry.text = line;
        }
        if (current)
            current->lines.push_back(std::move(entry));
        else
            preamble.push_back(std::string(line));
    }
}

std::string IniFile::ToText() const {
    std::string text;
    for (const std::string& line : preamble)
        text.append(line).append("\n");
    for (const Section& section : sections) {
        if (!text.empty())
            text += '\n';
        text.append("[").append(section.name).append("]\n");
        for (const Line& line : section.lines) {
            if (line.isKey)
                text.append(line.key).append("=");
            text.append(line.text).append("\n");
        }
    }
    return text;
}

bool IniFile::Load(const std::string& path, std::string& errorText) {
    errorText.clear();
    std::string content;
    bool missing = false;
    if (!ReadWholeFile(path, content, missing, errorText))
        return false;
    *this = IniFile(content);
    return true;
}

bool IniFile::Save(const std::string& path, std::string& errorText, bool ownerOnly) const {
    errorText.clear();
    return ReplaceFile(path, ToText(), ownerOnly, errorText);
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
    const auto found = std::find_if(sections.begin(), sections.end(),
                                    [&](const Section& section) { return SameName(section.name, name); });
    return found == sections.end() ? nullptr : &*found;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
    return const_cast<Section*>(std::as_const(*this).FindSection(name));
}

IniFile::Section& IniFile::SectionFor(std::string_view name) {
    if (Section* section = FindSection(name))
        return *section;
    return sections.emplace_back(Section{SingleLine(name), {}});
}

bool IniFile::SectionExists(std::string_view section) const {
    return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    return found && std::any_of(found->lines.begin(), found->lines.end(),
                                [&](const Line& line) { return line.isKey && SameName(line.key, key); });
}

std::string IniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    if (const Section* found = FindSection(section)) {
        for (const Line& line : found->lines) {
            if (line.isKey && SameName(line.key, key))
                return line.text;
        }
    }
    return std::string(def);
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    Section& target = SectionFor(section);
    for (Line& line : target.lines) {
        if (line.isKey && SameName(line.key, key)) {
            line.text = SingleLine(value);
            return;
        }
    }
    target.lines.push_back(Line{SingleLine(key), SingleLine(value), true});
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Section* found = FindSection(section);
    return found && std::erase_if(found->lines, [&](const Line& line) {
                        return line.isKey && SameName(line.key, key);
                    }) > 0;
}

void IniFile::EraseSection(std::string_view section) {
    std::erase_if(sections, [&](const Section& candidate) { return SameName(candidate.name, section); });
}

std::vector<std::string> IniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const Section& section : sections)
        names.push_back(section.name);
    return names;
}

std::vector<IniFile::KeyValue> IniFile::ReadSectionValues(std::string_view section) const {
    std::vector<KeyValue> values;
    if (const Section* found = FindSection(section)) {
        for (const Line& line : found->lines) {
            if (line.isKey)
                values.emplace_back(line.key, line.text);
        }
    }
    return values;
}

} // namespace App
