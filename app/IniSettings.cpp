#include "app/IniSettings.h"

#include "utils/PathUtils.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

using namespace std::chrono;

constexpr std::string_view CountSuffix = "_Count";
constexpr std::string_view QuoteStart = "<<";
constexpr std::string_view QuoteEnd = ">>";

std::string IntegerText(long long value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

std::optional<int> ParseInteger(std::string_view text) {
    const std::string trimmed = Utils::Trim(text);
    std::string_view digits = trimmed;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

bool SameAscii(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

// The index of a list item named prefix + index, written as std::to_chars writes it ("7", never "07").
std::optional<int> ItemIndex(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || !SameAscii(name.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string_view digits = name.substr(prefix.size());
    if (digits.front() < '0' || digits.front() > '9' || (digits.front() == '0' && digits.size() > 1))
        return std::nullopt;
    int index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return index;
}

std::string ItemName(std::string_view key, bool underscore, int index) {
    return std::string(key) + (underscore ? "_" : "") + IntegerText(index);
}

// --- date-time texts

void AppendPadded(std::string& text, int value, int width) {
    const std::string digits = IntegerText(value);
    text.append(static_cast<size_t>(std::max(0, width - static_cast<int>(digits.size()))), '0')
        .append(digits);
}

std::string FormatIsoDateTime(TDateTime value) {
    // Far wider than the calendar; it only keeps NaN and huge values away from Decode.
    if (!(std::fabs(value.Value()) < 1e7))
        return {};
    const TDateTime::Parts p = value.Decode();
    if (p.year < 1 || p.year > 9999)
        return {};
    std::string text;
    AppendPadded(text, p.year, 4);
    text += '-';
    AppendPadded(text, p.month, 2);
    text += '-';
    AppendPadded(text, p.day, 2);
    text += 'T';
    AppendPadded(text, p.hour, 2);
    text += ':';
    AppendPadded(text, p.minute, 2);
    text += ':';
    AppendPadded(text, p.second, 2);
    text += '.';
    AppendPadded(text, p.millisecond, 3);
    text += 'Z';
    return text;
}

// Reads ISO 8601 text one field at a time.
class IsoReader {
public:
    explicit IsoReader(std::string_view text) : text(text) {}

    bool AtEnd() const { return position == text.size(); }
    bool Skip(char c) {
        if (AtEnd() || text[position] != c)
            return false;
        ++position;
        return true;
    }
    bool SkipAny(std::string_view characters) {
        if (AtEnd() || characters.find(text[position]) == std::string_view::npos)
            return false;
        ++position;
        return true;
    }
    char Peek() const { return AtEnd() ? '\0' : text[position]; }
    // Exactly `count` digits.
    bool Number(int count, int& value) {
        value = 0;
        for (int i = 0; i < count; ++i, ++position) {
            if (AtEnd() || text[position] < '0' || text[position] > '9')
                return false;
            value = value * 10 + (text[position] - '0');
        }
        return true;
    }
    // A decimal fraction as whole milliseconds; digits beyond the third are cut off.
    bool Milliseconds(int& value) {
        int digits = 0;
        value = 0;
        for (; !AtEnd() && text[position] >= '0' && text[position] <= '9'; ++position, ++digits) {
            if (digits < 3)
                value = value * 10 + (text[position] - '0');
        }
        for (int i = digits; i < 3; ++i)
            value *= 10;
        return digits > 0;
    }

private:
    std::string_view text;
    size_t position = 0;
};

bool ReadTime(IsoReader& reader, TDateTime::Parts& parts) {
    if (!reader.Number(2, parts.hour) || !reader.Skip(':') || !reader.Number(2, parts.minute))
        return false;
    if (reader.Skip(':') && !reader.Number(2, parts.second))
        return false;
    return !reader.SkipAny(".,") || reader.Milliseconds(parts.millisecond);
}

// The designator's offset from UTC in minutes: 0 for "Z" or none.
bool ReadZone(IsoReader& reader, int& offsetMinutes) {
    offsetMinutes = 0;
    if (reader.SkipAny("Zz") || reader.AtEnd())
        return true;
    const int sign = reader.Peek() == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    if (!reader.SkipAny("+-") || !reader.Number(2, hours))
        return false;
    if (!reader.AtEnd()) {
        reader.Skip(':');
        if (!reader.Number(2, minutes))
            return false;
    }
    offsetMinutes = sign * (hours * 60 + minutes);
    return hours < 24 && minutes < 60;
}

// Takes the offset off on the calendar rather than on the day count, whose fraction runs backwards before
// 1900.
std::optional<TDateTime> ApplyOffset(const TDateTime::Parts& p, int offsetMinutes) {
    if (offsetMinutes == 0)
        return TDateTime::TryEncode(p);
    const year_month_day date{year{p.year}, month{static_cast<unsigned>(p.month)},
                              day{static_cast<unsigned>(p.day)}};
    if (!date.ok())
        return std::nullopt;
    const auto time = sys_days{date} + hours{p.hour} + minutes{p.minute - offsetMinutes} + seconds{p.second} +
                      milliseconds{p.millisecond};
    const auto dayStart = floor<days>(time);
    const year_month_day shifted{dayStart};
    const hh_mm_ss clock{floor<milliseconds>(time - dayStart)};
    return TDateTime::TryEncode(
        {static_cast<int>(shifted.year()), static_cast<int>(unsigned(shifted.month())),
         static_cast<int>(unsigned(shifted.day())), static_cast<int>(clock.hours().count()),
         static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()),
         static_cast<int>(clock.subseconds().count())});
}

std::optional<TDateTime> ParseIsoDateTime(std::string_view text) {
    IsoReader reader(text);
    TDateTime::Parts parts;
    parts.millisecond = 0;
    if (!reader.Number(4, parts.year) || !reader.Skip('-') || !reader.Number(2, parts.month) ||
        !reader.Skip('-') || !reader.Number(2, parts.day))
        return std::nullopt;
    parts.hour = parts.minute = parts.second = 0;
    if (reader.SkipAny("Tt ") && !ReadTime(reader, parts))
        return std::nullopt;
    int offsetMinutes = 0;
    if (!ReadZone(reader, offsetMinutes) || !reader.AtEnd())
        return std::nullopt;
    if (!TDateTime::TryEncode(parts))
        return std::nullopt;
    return ApplyOffset(parts, offsetMinutes);
}

// The date and time forms of the process locale (LC_TIME), as an older program version wrote them.
std::optional<TDateTime> ParseLocaleDateTime(const std::string& text) {
    for (const char* format : {"%x %X", "%x %H:%M", "%x"}) {
        std::tm parsed{};
        const char* rest = strptime(text.c_str(), format, &parsed);
        if (rest && Utils::Trim(rest).empty())
            return TDateTime::TryEncode({parsed.tm_year + 1900, parsed.tm_mon + 1, parsed.tm_mday,
                                         parsed.tm_hour, parsed.tm_min, std::min(parsed.tm_sec, 59), 0});
    }
    return std::nullopt;
}

bool RegularFileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

// --- lifetime

IniSettings::IniSettings(const std::string& filePath, bool readOnly, int defaultListCount, Access writeAccess)
    : path(Utils::GetFullPath(filePath.empty() ? DefaultPath() : filePath)), readOnly(readOnly),
      defaultListCount(defaultListCount), fileAccess(writeAccess) {
    const std::string folder = Utils::GetFolder(path);
    if (!readOnly && !folder.empty() && !Utils::EnsureFolder(folder)) {
        Fail("Cannot create folder " + folder);
        return;
    }
    std::string loadError;
    if (!file.Load(path, loadError)) {
        Fail(loadError);
        return;
    }
    loaded = true;
    if (access(path.c_str(), F_OK) == 0)
        savedText = file.ToText();
    if (!readOnly)
        SaveIfChanged();
}

IniSettings::~IniSettings() {
    if (Writable() && !SaveIfChanged())
        std::fprintf(stderr, "Settings not saved: %s\n", errorText.c_str());
}

bool IniSettings::Fail(std::string text) {
    ok = false;
    errorText = std::move(text);
    return false;
}

bool IniSettings::UpdateFile() {
    if (!Writable())
        return false;
    std::string text = file.ToText();
    std::string saveError;
    if (!file.Save(path, saveError, fileAccess == Access::OwnerOnly))
        return Fail(saveError);
    savedText = std::move(text);
    return true;
}

bool IniSettings::SaveIfChanged() {
    return savedText == file.ToText() || UpdateFile();
}

// --- plain values

bool IniSettings::ValueExists(std::string_view section, std::string_view key) const {
    return file.ValueExists(section, key) || file.ValueExists(section, std::string(key) + "_0");
}

void IniSettings::DeleteKey(std::string_view section, std::string_view key) {
    if (loaded)
        file.DeleteKey(section, key);
}

void IniSettings::WriteString(std::string_view section, std::string_view key, std::string_view text,
                              int quote) {
    if (!loaded)
        return;
    if (quote == 1)
        file.WriteString(section, key, std::string(QuoteStart) + std::string(text) + std::string(QuoteEnd));
    else
        file.WriteString(section, key, text);
}

std::string IniSettings::ReadString(std::string_view section, std::string_view key, std::string_view def,
                                    int quote) const {
    std::string text = file.ReadString(section, key, def);
    if (quote == 1) {
        if (text.starts_with(QuoteStart))
            text.erase(0, QuoteStart.size());
        if (text.ends_with(QuoteEnd))
            text.erase(text.size() - QuoteEnd.size());
    }
    return text;
}

void IniSettings::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, IntegerText(value));
}

int IniSettings::ReadInteger(std::string_view section, std::string_view key, int def) const {
    return ParseInteger(file.ReadString(section, key, "")).value_or(def);
}

void IniSettings::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool IniSettings::ReadBool(std::string_view section, std::string_view key, bool def) const {
    const std::string text = Utils::Trim(file.ReadString(section, key, ""));
    if (const std::optional<int> number = ParseInteger(text))
        return *number != 0;
    if (SameAscii(text, "true"))
        return true;
    if (SameAscii(text, "false"))
        return false;
    return def;
}

// --- lists

void IniSettings::WriteStringList(std::string_view section, std::string_view key,
                                  const std::vector<std::string>& items, bool underscore) {
    if (!loaded)
        return;
    // Found by name rather than counted up to the stored count, which a hand edit may have made huge.
    const std::string withUnderscore = std::string(key) + "_";
    for (const auto& [name, value] : file.ReadSectionValues(section)) {
        if (ItemIndex(name, withUnderscore) || (!underscore && ItemIndex(name, key)))
            file.DeleteKey(section, name);
    }
    WriteInteger(section, std::string(key) + std::string(CountSuffix), static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        WriteString(section, ItemName(key, underscore, static_cast<int>(i)), items[i]);
}

std::vector<std::string> IniSettings::ReadStringList(std::string_view section, std::string_view key,
                                                     bool underscore) const {
    const int count = ReadInteger(section, std::string(key) + std::string(CountSuffix), defaultListCount);
    const std::string prefix = std::string(key) + (underscore ? "_" : "");
    std::vector<std::pair<int, std::string>> found;
    for (auto& [name, value] : file.ReadSectionValues(section)) {
        const std::optional<int> index = ItemIndex(name, prefix);
        if (index && *index < count)
            found.emplace_back(*index, std::move(value));
    }
    // Stable, so that of two lines with one index the first wins, as a plain read would find it.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> items;
    for (size_t i = 0; i < found.size(); ++i) {
        if (i == 0 || found[i].first != found[i - 1].first)
            items.push_back(std::move(found[i].second));
    }
    return items;
}

// --- date-times

void IniSettings::WriteDateTime(std::string_view section, std::string_view key, TDateTime value) {
    WriteString(section, key, FormatIsoDateTime(value));
}

TDateTime IniSettings::ReadDateTime(std::string_view section, std::string_view key, TDateTime def,
                                    bool migrateLocaleText) {
    if (migrateLocaleText) {
        const std::string text = Utils::Trim(file.ReadString(section, key, ""));
        const std::optional<TDateTime> old = text.empty() ? std::nullopt : ParseLocaleDateTime(text);
        if (old && *old != def)
            WriteDateTime(section, key, *old);
    }
    const std::string text = Utils::Trim(file.ReadString(section, key, ""));
    if (text.empty())
        return def;
    return ParseIsoDateTime(text).value_or(def);
}

// --- window placements

void IniSettings::WriteWindowPlacement(std::string_view section, std::string_view name,
                                       const FormPlacement& placement) {
    const std::string prefix(name);
    WriteInteger(section, prefix + "_Top", placement.Top);
    WriteInteger(section, prefix + "_Left", placement.Left);
    WriteInteger(section, prefix + "_Height", placement.Height);
    WriteInteger(section, prefix + "_Width", placement.Width);
    WriteInteger(section, prefix + "_State", placement.State);
    WriteBool(section, prefix + "_Visible", placement.Visible);
}

FormPlacement IniSettings::ReadWindowPlacement(std::string_view section, std::string_view name,
                                               const FormPlacement& def) const {
    const std::string prefix(name);
    FormPlacement placement;
    placement.Top = ReadInteger(section, prefix + "_Top", def.Top);
    placement.Left = ReadInteger(section, prefix + "_Left", def.Left);
    placement.Height = ReadInteger(section, prefix + "_Height", def.Height);
    placement.Width = ReadInteger(section, prefix + "_Width", def.Width);
    placement.State = ReadInteger(section, prefix + "_State", def.State);
    placement.Visible = ReadBool(section, prefix + "_Visible", def.Visible);
    return placement;
}

bool IniSettings::HasWindowPlacement(std::string_view section, std::string_view name) const {
    return ValueExists(section, std::string(name) + "_Top");
}

// --- default location

std::string IniSettings::DefaultFileName() {
    return Utils::GetApplicationName() + ".ini";
}

std::string IniSettings::DefaultFolder() {
    const std::string userFolder = Utils::GetUserDataFolder(Utils::GetApplicationName());
    if (!userFolder.empty() && RegularFileExists(Utils::CombinePath(userFolder, DefaultFileName())))
        return userFolder;
    return Utils::GetApplicationFolder();
}

std::string IniSettings::DefaultPath() {
    return Utils::CombinePath(DefaultFolder(), DefaultFileName());
}

} // namespace App
