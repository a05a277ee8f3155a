#include "utils/ControlChars.h"

#include "utils/StringUtils.h"

#include <cstdint>

namespace Utils {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// The code point of a two- or three-byte UTF-8 sequence at the start of `text` that is to be shown escaped,
// with its length; length 0 when there is none.
struct Escaped {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;
};

bool IsContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

bool IsHiddenCodePoint(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

Escaped HiddenSequenceAt(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    Escaped found;
    if (text.size() >= 2 && (byte(0) & 0xE0) == 0xC0 && IsContinuation(byte(1)))
        found = {static_cast<std::uint32_t>(((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    else if (text.size() >= 3 && (byte(0) & 0xF0) == 0xE0 && IsContinuation(byte(1)) &&
             IsContinuation(byte(2)))
        found = {
            static_cast<std::uint32_t>(((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F)),
            3};
    return IsHiddenCodePoint(found.codePoint) ? found : Escaped{};
}

bool IsControlByte(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

void AppendControlByte(std::string& out, unsigned char c) {
    switch (c) {
    case '\r':
        out += "\\r";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        out += "\\x";
        out += HexDigits[c >> 4];
        out += HexDigits[c & 0x0F];
    }
}

void AppendCodePoint(std::string& out, std::uint32_t c) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += HexDigits[(c >> shift) & 0x0F];
}

// Only the lead bytes of the escaped sequences (C1 controls, U+061C, U+20xx) need a closer look.
bool MayStartHidden(unsigned char c) {
    return c == 0xC2 || c == 0xD8 || c == 0xE2;
}

} // namespace

bool HasControlChars(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsControlByte(c) || (MayStartHidden(c) && HiddenSequenceAt(text.substr(i)).length > 0))
            return true;
    }
    return false;
}

std::string EscapeControlChars(std::string_view text) {
    if (!HasControlChars(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsControlByte(c)) {
            AppendControlByte(out, c);
            ++i;
            continue;
        }
        const Escaped hidden = MayStartHidden(c) ? HiddenSequenceAt(text.substr(i)) : Escaped{};
        if (hidden.length > 0) {
            AppendCodePoint(out, hidden.codePoint);
            i += hidden.length;
            continue;
        }
        out += static_cast<char>(c);
        ++i;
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
