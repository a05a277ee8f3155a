#include "utils/ControlChars.h"

#include "utils/StringUtils.h"

#include <array>

namespace Utils {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

struct HiddenRange {
    char32_t first;
    char32_t last;
    bool strictOnly;
};

// Code points beyond ASCII that hide or rearrange the text around them. The strict-only ones are part of
// ordinary words (the joiners, the Mongolian vowel separator) or not assigned yet.
constexpr std::array<HiddenRange, 12> HiddenRanges{{
    {0x0080, 0x009F, false}, // C1 controls
    {0x061C, 0x061C, false}, // Arabic letter mark
    {0x180E, 0x180E, true},  // Mongolian vowel separator
    {0x200B, 0x200B, false}, // zero-width space
    {0x200C, 0x200D, true},  // zero-width non-joiner and joiner
    {0x200E, 0x200F, false}, // left-to-right and right-to-left marks
    {0x2028, 0x202E, false}, // line and paragraph separators, embeddings and overrides
    {0x2060, 0x2064, false}, // word joiner, invisible operators
    {0x2065, 0x2065, true},  // unassigned
    {0x2066, 0x206F, false}, // isolates, deprecated format characters
    {0xFEFF, 0xFEFF, false}, // zero-width no-break space, the byte order mark
    {0xFFF9, 0xFFFB, false}, // interlinear annotation
}};

// One character at the start of a text: a code point of valid UTF-8, or else a single byte (overlong forms
// and surrogates included), with `valid` false.
struct Character {
    char32_t code = 0;
    std::size_t length = 1;
    bool valid = true;
};

Character NextCharacter(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const Character stray{lead, 1, false};
    if (lead < 0x80)
        return {lead, 1, true};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return stray;
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return stray;
        code = (code << 6) | (next & 0x3F);
    }
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return stray;
    return {code, length, true};
}

bool IsHidden(char32_t code, Strictness strictness) {
    if (code < 0x20 || code == 0x7F)
        return true;
    for (const HiddenRange& range : HiddenRanges) {
        if (code >= range.first && code <= range.last)
            return !range.strictOnly || strictness == Strictness::Strict;
    }
    return false;
}

bool Counts(const Character& c, Strictness strictness) {
    return c.valid ? IsHidden(c.code, strictness) : strictness == Strictness::Strict;
}

bool IsShownEscaped(const Character& c, Strictness strictness) {
    return Counts(c, strictness) && !(c.code == '\t' && strictness == Strictness::Strict);
}

void AppendHex(std::string& out, std::string_view prefix, char32_t value, int digits) {
    out += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += HexDigits[(value >> shift) & 0x0F];
}

void AppendEscaped(std::string& out, const Character& c) {
    if (c.code == '\r')
        out += "\\r";
    else if (c.code == '\n')
        out += "\\n";
    else if (c.code == '\t')
        out += "\\t";
    else if (!c.valid || c.code < 0x80)
        AppendHex(out, "\\x", c.code, 2);
    else
        AppendHex(out, "\\u", c.code, 4);
}

} // namespace

bool HasControlChars(std::string_view text, Strictness strictness) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) { // printable ASCII, the common case of a log line
            ++i;
            continue;
        }
        const Character c = NextCharacter(text.substr(i));
        if (Counts(c, strictness))
            return true;
        i += c.length;
    }
    return false;
}

std::string EscapeControlChars(std::string_view text, Strictness strictness) {
    if (!HasControlChars(text, strictness))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const Character c = NextCharacter(text.substr(i));
        if (IsShownEscaped(c, strictness))
            AppendEscaped(out, c);
        else
            out += text.substr(i, c.length);
        i += c.length;
    }
    return out;
}

std::string EscapeNamesIn(std::string text, std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (HasControlChars(name))
            text = ReplaceText(text, name, EscapeControlChars(name));
    }
    return text;
}

} // namespace Utils
