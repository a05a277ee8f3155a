#include "utils/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset where character `index` starts; the text's size when it has fewer characters.
size_t CharOffset(std::string_view text, size_t index) {
    size_t pos = 0;
    for (size_t n = 0; n < index && pos < text.size(); ++n) {
        ++pos;
        while (pos < text.size() && IsContinuation(text[pos]))
            ++pos;
    }
    return pos;
}

size_t SkipDigits(std::string_view text, size_t pos) {
    while (pos < text.size() && Utils::IsDigit(text[pos]))
        ++pos;
    return pos;
}

// from_chars would also take "inf", "infinity" and "nan"; only plain decimal numbers pass here.
bool IsPlainNumber(std::string_view text) {
    size_t pos = SkipDigits(text, 0);
    size_t mantissaDigits = pos;
    if (pos < text.size() && text[pos] == '.') {
        const size_t after = SkipDigits(text, pos + 1);
        mantissaDigits += after - pos - 1;
        pos = after;
    }
    if (mantissaDigits == 0)
        return false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        const size_t after = SkipDigits(text, pos);
        if (after == pos)
            return false;
        pos = after;
    }
    return pos == text.size();
}

std::string Piece(std::string_view piece, bool trim) {
    return trim ? Utils::Trim(piece) : std::string(piece);
}

std::string PluralOf(std::string_view singular, std::string_view plural) {
    return plural.empty() ? std::string(singular) + "s" : std::string(plural);
}

} // namespace

namespace Utils {

std::string_view TrimView(std::string_view text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsBlank);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlank).base();
    return first < last ? std::string_view(first, last) : std::string_view();
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string UpperCaseAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

double ToDouble(std::string_view text, double def) {
    std::string_view body = TrimView(text);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (!IsPlainNumber(body))
        return def;
    double value = 0.0;
    const char* end = body.data() + body.size();
    const auto [ptr, ec] = std::from_chars(body.data(), end, value);
    if (ec != std::errc{} || ptr != end)
        return def;
    return negative ? -value : value;
}

int ToInt(std::string_view text, int def) {
    std::string_view body = text;
    while (!body.empty() && IsBlank(body.front()))
        body.remove_prefix(1);
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        // from_chars would take the "-5" of "+-5".
        if (body.empty() || !IsDigit(body.front()))
            return def;
    }
    int value = 0;
    const char* end = body.data() + body.size();
    const auto [ptr, ec] = std::from_chars(body.data(), end, value, 10);
    return ec == std::errc{} && ptr == end ? value : def;
}

std::string FormatDouble(double value, int decimals) {
    const int places = std::max(decimals, 0);
    std::string out(static_cast<size_t>(places) + std::numeric_limits<double>::max_exponent10 + 8, '\0');
    const auto result =
        std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed, places);
    out.resize(static_cast<size_t>(result.ptr - out.data()));
    // "-0.00" in a file reads as a different value from "0.00" to some tools.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}

int GetTrailingNumber(std::string_view text) {
    size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1]))
        --start;
    if (start == text.size())
        return -1;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return ec == std::errc{} ? value : -1;
}

int CountDecimals(std::string_view text) {
    const size_t dot = text.find('.');
    return dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

std::vector<std::string> SplitString(std::string_view text, char delimiter, bool trim) {
    std::vector<std::string> items;
    size_t start = 0;
    for (size_t found = text.find(delimiter); found != std::string_view::npos;
         found = text.find(delimiter, start)) {
        items.push_back(Piece(text.substr(start, found - start), trim));
        start = found + 1;
    }
    items.push_back(Piece(text.substr(start), trim));
    return items;
}

void SplitAt(std::string_view text, std::string& left, std::string& right, char delimiter, bool trim) {
    // Built aside first: `text` may view one of the outputs.
    const size_t found = text.find(delimiter);
    std::string before = Piece(text.substr(0, found), trim);
    std::string after = found == std::string_view::npos ? std::string() : Piece(text.substr(found + 1), trim);
    left = std::move(before);
    right = std::move(after);
}

std::string JoinStrings(const std::vector<std::string>& items, std::string_view separator, bool trim) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += separator;
        out += trim ? TrimView(items[i]) : std::string_view(items[i]);
    }
    return out;
}

std::string PadString(std::string_view text, int width, bool onLeft) {
    const size_t length = text.size();
    if (width <= 0 || static_cast<size_t>(width) <= length)
        return std::string(text);
    const std::string fill(static_cast<size_t>(width) - length, ' ');
    return onLeft ? fill + std::string(text) : std::string(text) + fill;
}

std::string TruncateString(std::string_view text, int maximum, bool ellipsis) {
    if (maximum <= 0)
        return {};
    const auto limit = static_cast<size_t>(maximum);
    if (text.size() <= limit)
        return std::string(text);
    if (ellipsis && limit > 3)
        return std::string(text.substr(0, limit - 3)) + "...";
    return std::string(text.substr(0, limit));
}

std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText, bool all) {
    if (oldText.empty())
        return std::string(text);
    std::string out;
    size_t start = 0;
    for (size_t found = text.find(oldText); found != std::string_view::npos;
         found = text.find(oldText, start)) {
        out.append(text.substr(start, found - start)).append(newText);
        start = found + oldText.size();
        if (!all)
            break;
    }
    out.append(text.substr(start));
    return out;
}

std::string ReplaceChars(std::string_view text, std::string_view characters, std::string_view replacement) {
    std::string out(text);
    for (size_t pos = 0; pos < characters.size();) {
        const size_t next = pos + CharOffset(characters.substr(pos), 1);
        out = ReplaceText(out, characters.substr(pos, next - pos), replacement, true);
        pos = next;
    }
    return out;
}

std::string RemoveText(std::string_view text, std::string_view part, bool all) {
    return ReplaceText(text, part, {}, all);
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return !text.empty() && !suffix.empty() && text.ends_with(suffix);
}

std::string SingularOrPlural(long long count, std::string_view singular, std::string_view plural) {
    if (singular.empty())
        return {};
    return count == 1 ? std::string(singular) : PluralOf(singular, plural);
}

std::string FormatCount(long long count, std::string_view singular, std::string_view plural) {
    std::string out = std::to_string(count);
    if (!singular.empty())
        out += " " + SingularOrPlural(count, singular, plural);
    return out;
}

std::string OnOff(bool flag) {
    return flag ? "On" : "Off";
}

} // namespace Utils
