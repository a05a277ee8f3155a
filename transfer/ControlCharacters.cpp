/*
 * Walks text one UTF-8 character at a time: DecodeUtf8 yields a code point and its byte length,
 * IsControl judges it, and both public functions move on by that length. HasControlCharacters
 * stops at the first invalid or control character. ShowControlCharacters copies the rest and
 * writes each such character out through Visible and Hex, stepping over a stray byte alone.
 */
#include "transfer/ControlCharacters.h"

#include <array>
#include <cstdio>
#include <optional>

namespace App {

namespace {

struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

// The code point at the start of the text; nothing for a byte that does not start a valid UTF-8 sequence
// (overlong forms and surrogates included).
std::optional<Decoded> DecodeUtf8(std::string_view text) {
    // Needs a non-empty text; both callers loop only while some text remains.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return Decoded{lead, 1};
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text.size() < length)
        return std::nullopt;
    // Keeps the payload bits of the lead byte: for "é", C3 A9, 0xC3 & 0x1F is 0x03, then (0x03 <<
    // 6) | 0x29 gives 0xE9.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the least code point each length may carry: C0 80 decodes to 0, which is
    // under 0x80, so it is rejected as overlong.
    constexpr std::array<char32_t, 5> smallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return std::nullopt;
    return Decoded{code, length};
}

bool IsControl(char32_t code) {
    return code < 0x20 || (code >= 0x7F && code <= 0x9F) || code == 0x061C || code == 0x180E ||
           (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
           (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF || (code >= 0xFFF9 && code <= 0xFFFB);
}

std::string Hex(const char* format, unsigned int value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), format, value);
    return text.data();
}

std::string Visible(char32_t code) {
    switch (code) {
    case '\r':
        return "\\r";
    case '\n':
        return "\\n";
    default:
        return Hex(code < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned int>(code));
    }
}

} // namespace

bool HasControlCharacters(std::string_view text) {
    while (!text.empty()) {
        const auto decoded = DecodeUtf8(text);
        if (!decoded || IsControl(decoded->code))
            return true;
        text.remove_prefix(decoded->length);
    }
    return false;
}

std::string ShowControlCharacters(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto decoded = DecodeUtf8(text);
        if (!decoded) {
            // Only this one byte is skipped, so the next byte is tried as a new start.
            shown += Hex("\\x%02X", static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        const std::string_view character = text.substr(0, decoded->length);
        // IsControl counts a tab, but a tab is copied as it stands.
        if (IsControl(decoded->code) && decoded->code != '\t')
            shown += Visible(decoded->code);
        else
            shown += character;
        text.remove_prefix(decoded->length);
    }
    return shown;
}

} // namespace App
