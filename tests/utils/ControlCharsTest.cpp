#include "utils/ControlChars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each text as the log shows it (lenient) and as text from an update server shows (strict).
TEST(ControlCharsTest, ControlCharactersAreShownAndEverythingElseIsKept) {
    const struct {
        std::string text;
        std::string lenient;
        std::string strict;
    } cases[] = {
        {"", "", ""},
        {"L01.p190", "L01.p190", "L01.p190"},
        {"plain text, r\u00E9sum\u00E9 \u66F4\u65B0 \\ kept",
         "plain text, r\u00E9sum\u00E9 \u66F4\u65B0 \\ kept",
         "plain text, r\u00E9sum\u00E9 \u66F4\u65B0 \\ kept"},
        // Ordinary UTF-8 and a backslash stay as they are; bytes that are not UTF-8 too, unless strict.
        {"caf\xC3\xA9 \xE6\x97\xA5 \\x01 \xFF\xC2", "caf\xC3\xA9 \xE6\x97\xA5 \\x01 \xFF\xC2",
         "caf\xC3\xA9 \xE6\x97\xA5 \\x01 \\xFF\\xC2"},
        {"stray \xFF and cut \xE2\x80", "stray \xFF and cut \xE2\x80", "stray \\xFF and cut \\xE2\\x80"},
        {"x\xE2\x80", "x\xE2\x80", "x\\xE2\\x80"},
        // Overlong forms and surrogates are not UTF-8, even where they would spell a control.
        {"overlong \xC0\xAF", "overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"\xE0\x82\x85|\xED\xA0\x80", "\xE0\x82\x85|\xED\xA0\x80", "\\xE0\\x82\\x85|\\xED\\xA0\\x80"},
        // A stray lead byte does not swallow the override after it.
        {"\xF0\xE2\x80\xAE|", "\xF0\\u202E|", "\\xF0\\u202E|"},
        {"x.p190\r\nRN: DELE x.p190", "x.p190\\r\\nRN: DELE x.p190", "x.p190\\r\\nRN: DELE x.p190"},
        {"line\r\nnext\x1B[31m\x7F", "line\\r\\nnext\\x1B[31m\\x7F", "line\\r\\nnext\\x1B[31m\\x7F"},
        {std::string("a\0b", 3) + "\x01\x1F\x7F\t", "a\\x00b\\x01\\x1F\\x7F\\t", "a\\x00b\\x01\\x1F\\x7F\t"},
        {"tab\there", "tab\\there", "tab\there"},
        // C1 controls, line and paragraph separators and the characters that reorder text.
        {"\xC2\x85|\xC2\x9F|\xC2\xA0", "\\u0085|\\u009F|\xC2\xA0", "\\u0085|\\u009F|\xC2\xA0"},
        {"x\xE2\x80\xAE"
         "fdp.sh",
         "x\\u202Efdp.sh", "x\\u202Efdp.sh"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\x8E\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C",
         "\\u2028\\u2029\\u200E\\u2066\\u2069\\u061C", "\\u2028\\u2029\\u200E\\u2066\\u2069\\u061C"},
        {"a\u2066b\u2069c\u200Fd\u061C", "a\\u2066b\\u2069c\\u200Fd\\u061C",
         "a\\u2066b\\u2069c\\u200Fd\\u061C"},
        // Invisible characters: zero-width space, word joiner, invisible times, a deprecated format
        // character, an annotation mark and the byte order mark.
        {"a\u200Bb\u2060c\u2062d\u206Ae\uFFF9f", "a\\u200Bb\\u2060c\\u2062d\\u206Ae\\uFFF9f",
         "a\\u200Bb\\u2060c\\u2062d\\u206Ae\\uFFF9f"},
        {"c1 \u0085 and bom \uFEFF", "c1 \\u0085 and bom \\uFEFF", "c1 \\u0085 and bom \\uFEFF"},
        // Joiners that ordinary words need (Persian, an emoji sequence, Mongolian) count only when strict.
        {"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F469\u200D\U0001F4BB \u1820\u180E\u1821",
         "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F469\u200D\U0001F4BB \u1820\u180E\u1821",
         "\u0645\u06CC\\u200C\u062E\u0648\u0627\u0647\u0645 \U0001F469\\u200D\U0001F4BB \u1820\\u180E\u1821"},
        // Near neighbours that are ordinary characters; U+2065 is not assigned yet.
        {"\xE2\x80\x94\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\x94\xE2\x80\xAF\xE2\x81\xA5",
         "\xE2\x80\x94\xE2\x80\xAF\\u2065"},
    };
    using Utils::Strictness;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strict);
        EXPECT_EQ(Utils::EscapeControlChars(c.text), c.lenient);
        EXPECT_EQ(Utils::HasControlChars(c.text), c.text != c.lenient);
        EXPECT_EQ(Utils::EscapeControlChars(c.text, Strictness::Strict), c.strict);
        // A tab counts when strict, though it is kept.
        EXPECT_EQ(Utils::HasControlChars(c.text, Strictness::Strict),
                  c.text != c.strict || c.text.find('\t') != std::string::npos);
    }
}

// Only the names are escaped: the text's own line feeds stay.
TEST(ControlCharsTest, NamesInATextAreShownEscaped) {
    EXPECT_EQ(
        Utils::EscapeNamesIn("Cannot find file: \n    /s/a\nb.zip and /s/a\nb", {"/s/a\nb", "", "/s/c"}),
        "Cannot find file: \n    /s/a\\nb.zip and /s/a\\nb");
    EXPECT_EQ(Utils::EscapeNamesIn("plain \r text", {"plain"}), "plain \r text");
}

} // namespace
