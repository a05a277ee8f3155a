#include "utils/ControlChars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ControlCharsTest, ControlCharactersAreShownAndEverythingElseIsKept) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"L01.p190", "L01.p190"},
        // Ordinary UTF-8, a backslash and bytes that are not UTF-8 stay as they are.
        {"caf\xC3\xA9 \xE6\x97\xA5 \\x01 \xFF\xC2", "caf\xC3\xA9 \xE6\x97\xA5 \\x01 \xFF\xC2"},
        {"x.p190\r\nRN: DELE x.p190", "x.p190\\r\\nRN: DELE x.p190"},
        {std::string("a\0b", 3) + "\x01\x1F\x7F\t", "a\\x00b\\x01\\x1F\\x7F\\t"},
        // C1 controls, line and paragraph separators and the characters that reorder text.
        {"\xC2\x85|\xC2\x9F|\xC2\xA0", "\\u0085|\\u009F|\xC2\xA0"},
        {"x\xE2\x80\xAE"
         "fdp.sh",
         "x\\u202Efdp.sh"},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\x8E\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C",
         "\\u2028\\u2029\\u200E\\u2066\\u2069\\u061C"},
        // Near neighbours that are ordinary characters.
        {"\xE2\x80\x94\xE2\x80\xAF\xE2\x81\xA5", "\xE2\x80\x94\xE2\x80\xAF\xE2\x81\xA5"},
        // A sequence cut off at the end stays as bytes.
        {"x\xE2\x80", "x\xE2\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utils::EscapeControlChars(c.text), c.shown) << c.shown;
        EXPECT_EQ(Utils::HasControlChars(c.text), c.text != c.shown) << c.shown;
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
