#include "db/SQLiteDateTime.h"

#include <charconv>

namespace DB {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the text as a scanf pattern of "%d-%02d-%02d %02d:%02d:%02d.%03d" would, without the locale.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text(text) {}

    // Up to maxDigits digits (any number when 0) after optional white space.
    bool Number(int& value, size_t maxDigits) {
        SkipSpace();
        size_t end = pos;
        while (end < text.size() && (maxDigits == 0 || end - pos < maxDigits) && text[end] >= '0' &&
               text[end] <= '9')
            ++end;
        if (end == pos)
            return false;
        const auto result = std::from_chars(text.data() + pos, text.data() + end, value);
        pos = end;
        return result.ec == std::errc();
    }

    bool Literal(char c) {
        if (pos >= text.size() || text[pos] != c)
            return false;
        ++pos;
        return true;
    }

    void SkipSpace() {
        while (pos < text.size() && IsSpace(text[pos]))
            ++pos;
    }

private:
    std::string_view text;
    size_t pos = 0;
};

} // namespace

std::string FormatDateTimeText(TDateTime value) {
    return value.Format("yyyy-mm-dd hh:nn:ss.zzz");
}

std::optional<TDateTime::Parts> ScanDateTimeText(std::string_view text) {
    Scanner in(text);
    TDateTime::Parts p;
    const bool ok = in.Number(p.year, 0) && in.Literal('-') && in.Number(p.month, 2) && in.Literal('-') &&
                    in.Number(p.day, 2) && (in.SkipSpace(), in.Number(p.hour, 2)) && in.Literal(':') &&
                    in.Number(p.minute, 2) && in.Literal(':') && in.Number(p.second, 2) && in.Literal('.') &&
                    in.Number(p.millisecond, 3);
    if (!ok)
        return std::nullopt;
    return p;
}

TDateTime ParseDateTimeText(std::string_view text) {
    const auto parts = ScanDateTimeText(text);
    if (!parts)
        return TDateTime();
    return TDateTime::Encode(parts->year, parts->month, parts->day, parts->hour, parts->minute, parts->second,
                             parts->millisecond);
}

} // namespace DB
