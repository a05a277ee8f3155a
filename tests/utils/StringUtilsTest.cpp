#include "utils/StringUtils.h"

#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr double DoubleDefault = -999.0;
constexpr int IntDefault = -1;

// Number texts must read and write the same under a comma locale, so the machine must have one.
constexpr const char* NoCommaLocale = "no locale with a comma decimal separator is installed";

struct DoubleCase {
    const char* text;
    double expected;
};

class ToDoubleCases : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(ToDoubleCases, ReadsOnlyPlainDecimalNumbersInEveryLocale) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(Utils::ToDouble(c.text, DoubleDefault), c.expected) << "'" << c.text << "'";
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << NoCommaLocale;
    EXPECT_DOUBLE_EQ(Utils::ToDouble(c.text, DoubleDefault), c.expected)
        << "'" << c.text << "' (comma locale)";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToDoubleCases,
    ::testing::Values(DoubleCase{"12.5", 12.5}, DoubleCase{"  -3.25e2  ", -325.0}, DoubleCase{"+7", 7.0},
                      DoubleCase{".5", 0.5}, DoubleCase{"5.", 5.0}, DoubleCase{"1E-3", 0.001},
                      DoubleCase{"\t42\r\n", 42.0}, DoubleCase{"-0", 0.0}, DoubleCase{"12,5", DoubleDefault},
                      DoubleCase{"", DoubleDefault}, DoubleCase{"   ", DoubleDefault},
                      DoubleCase{"inf", DoubleDefault}, DoubleCase{"-infinity", DoubleDefault},
                      DoubleCase{"nan", DoubleDefault}, DoubleCase{"0x1A", DoubleDefault},
                      DoubleCase{"1e", DoubleDefault}, DoubleCase{"1e+", DoubleDefault},
                      DoubleCase{"-", DoubleDefault}, DoubleCase{".", DoubleDefault},
                      DoubleCase{"1.2.3", DoubleDefault}, DoubleCase{"1 2", DoubleDefault},
                      DoubleCase{"--1", DoubleDefault}, DoubleCase{"+-1", DoubleDefault},
                      DoubleCase{"- 1", DoubleDefault}, DoubleCase{"1e400", DoubleDefault},
                      DoubleCase{"1,000.5", DoubleDefault}));

struct IntCase {
    const char* text;
    int expected;
};

class ToIntCases : public ::testing::TestWithParam<IntCase> {};

TEST_P(ToIntCases, ReadsOnlyDecimalIntegersInEveryLocale) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::ToInt(c.text, IntDefault), c.expected) << "'" << c.text << "'";
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << NoCommaLocale;
    EXPECT_EQ(Utils::ToInt(c.text, IntDefault), c.expected) << "'" << c.text << "' (comma locale)";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToIntCases,
    ::testing::Values(IntCase{"", IntDefault}, IntCase{"42", 42}, IntCase{"   -17", -17}, IntCase{"+8", 8},
                      IntCase{"007", 7}, IntCase{"2147483647", INT_MAX}, IntCase{"-2147483648", INT_MIN},
                      IntCase{"2147483648", IntDefault}, IntCase{"-2147483649", IntDefault},
                      IntCase{"42 ", IntDefault}, IntCase{"12.0", IntDefault}, IntCase{"1,000", IntDefault},
                      IntCase{"0x10", IntDefault}, IntCase{"$10", IntDefault}, IntCase{"+-5", IntDefault},
                      IntCase{"- 5", IntDefault}, IntCase{"+", IntDefault}, IntCase{"   ", IntDefault}));

struct FormatCase {
    double value;
    int decimals;
    const char* expected;
};

class FormatDoubleCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDoubleCases, WritesFixedNotationWithADotInEveryLocale) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::FormatDouble(c.value, c.decimals), c.expected);
    const TestSupport::CommaLocale comma;
    ASSERT_TRUE(comma.Active()) << NoCommaLocale;
    EXPECT_EQ(Utils::FormatDouble(c.value, c.decimals), c.expected) << "(comma locale)";
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatDoubleCases,
                         ::testing::Values(FormatCase{12.5, 2, "12.50"}, FormatCase{-3.14159, 3, "-3.142"},
                                           FormatCase{1.0 / 3.0, 5, "0.33333"}, FormatCase{7.0, 0, "7"},
                                           FormatCase{7.6, -1, "8"}, FormatCase{2.5, 0, "2"},
                                           FormatCase{1e21, 1, "1000000000000000000000.0"},
                                           FormatCase{-0.001, 2, "0.00"}, FormatCase{-0.0, 1, "0.0"},
                                           FormatCase{-0.5, 0, "0"}));

TEST(StringUtils, FormatDoubleWritesTheWholeLargestDouble) {
    const std::string text = Utils::FormatDouble(-1.7976931348623157e308, 2);
    EXPECT_EQ(text.size(), 1 + 309 + 3);
    EXPECT_EQ(text.substr(0, 6), "-17976");
    EXPECT_EQ(Utils::ToDouble(text, 0.0), -1.7976931348623157e308);
}

TEST(StringUtils, FormattedNumbersReadBackExactly) {
    for (const double value : {0.1, -123456.789, 1e-7, 98765.4321}) {
        EXPECT_EQ(Utils::ToDouble(Utils::FormatDouble(value, 17), 0.0), value);
    }
}

TEST(StringUtils, GetTrailingNumber) {
    const std::pair<const char*, int> cases[] = {{"log12", 12},       {"0042", 42},
                                                 {"12a", -1},         {"", -1},
                                                 {"a", -1},           {"x2147483647", INT_MAX},
                                                 {"x2147483648", -1}, {"000000000000000000007", 7},
                                                 {"a-5", 5}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Utils::GetTrailingNumber(text), expected) << "'" << text << "'";
}

TEST(StringUtils, CountDecimalsCountsBytesAfterTheFirstDot) {
    const std::pair<const char*, int> cases[] = {{"3.250", 3}, {"7", 0}, {".", 0},  {"1.5E3", 3},
                                                 {"1.2.3", 3}, {"", 0},  {"1.", 0}, {"0.\xB0", 1}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Utils::CountDecimals(text), expected) << "'" << text << "'";
}

TEST(StringUtils, TrimRemovesBlanksAndControlCharactersOnly) {
    EXPECT_EQ(Utils::Trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(Utils::Trim("\x01x\x7f"), "x\x7f");
    EXPECT_EQ(Utils::Trim("   "), "");
    EXPECT_EQ(Utils::Trim(""), "");
    EXPECT_EQ(Utils::Trim(" \xC3\xA9 "), "\xC3\xA9");
}

struct SplitCase {
    const char* text;
    char delimiter;
    bool trim;
    std::vector<std::string> expected;
};

class SplitStringCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitStringCases, KeepsEveryFieldInPlace) {
    const auto& c = GetParam();
    EXPECT_EQ(Utils::SplitString(c.text, c.delimiter, c.trim), c.expected) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitStringCases,
                         ::testing::Values(SplitCase{"", ',', false, {""}},
                                           SplitCase{"R1,2,,4,", ',', false, {"R1", "2", "", "4", ""}},
                                           SplitCase{" a , b ", ',', true, {"a", "b"}},
                                           SplitCase{" a , b ", ',', false, {" a ", " b "}},
                                           SplitCase{",a", ',', false, {"", "a"}},
                                           SplitCase{"abc", ',', false, {"abc"}},
                                           SplitCase{"  x  ", ',', true, {"x"}},
                                           SplitCase{",", ',', false, {"", ""}},
                                           SplitCase{"one\ntwo\n", '\n', false, {"one", "two", ""}},
                                           // Survey bytes are split as bytes, never decoded.
                                           SplitCase{"1\xB0,2\xB0", ',', false, {"1\xB0", "2\xB0"}}));

TEST(StringUtils, SplitAtCutsAtTheFirstDelimiter) {
    struct Case {
        const char* text;
        bool trim;
        const char* left;
        const char* right;
    };
    const Case cases[] = {{"x.zip > y.p190", true, "x.zip", "y.p190"},
                          {"x.zip>", true, "x.zip", ""},
                          {"plain", false, "plain", ""},
                          {"", false, "", ""},
                          {"a>b>c", false, "a", "b>c"},
                          {" a > b ", false, " a ", " b "},
                          {"  only  ", true, "only", ""}};
    for (const auto& c : cases) {
        std::string left = "old left";
        std::string right = "old right";
        Utils::SplitAt(c.text, left, right, '>', c.trim);
        EXPECT_EQ(left, c.left) << "'" << c.text << "'";
        EXPECT_EQ(right, c.right) << "'" << c.text << "'";
    }
}

TEST(StringUtils, SplitAtMayReadFromItsOwnOutput) {
    std::string left = "archive.zip > entry.p190";
    std::string right;
    Utils::SplitAt(left, left, right, '>', true);
    EXPECT_EQ(left, "archive.zip");
    EXPECT_EQ(right, "entry.p190");
}

TEST(StringUtils, JoinStrings) {
    EXPECT_EQ(Utils::JoinStrings({}, ","), "");
    EXPECT_EQ(Utils::JoinStrings({"a"}, ","), "a");
    EXPECT_EQ(Utils::JoinStrings({"a", "", "b"}, ", "), "a, , b");
    EXPECT_EQ(Utils::JoinStrings({" a ", "b\t"}, "|", true), "a|b");
    const std::string record = "R1,2,,4,";
    EXPECT_EQ(Utils::JoinStrings(Utils::SplitString(record, ','), ","), record);
}

TEST(StringUtils, PadStringFillsToTheWidthAndNeverCuts) {
    EXPECT_EQ(Utils::PadString("ab", 5, true), "   ab");
    EXPECT_EQ(Utils::PadString("ab", 5, false), "ab   ");
    EXPECT_EQ(Utils::PadString("abcdef", 5, true), "abcdef");
    EXPECT_EQ(Utils::PadString("", 3, false), "   ");
    EXPECT_EQ(Utils::PadString("ab", -3, true), "ab");
    // Record columns are bytes: a Latin-1 degree sign in a survey record is one column.
    EXPECT_EQ(Utils::PadString("12\xB0", 5, true), "  12\xB0");
}

TEST(StringUtils, TruncateStringCutsToTheMaximum) {
    struct Case {
        const char* text;
        int maximum;
        bool ellipsis;
        const char* expected;
    };
    const Case cases[] = {{"abcdefgh", 6, true, "abc..."},
                          {"abcdefgh", 3, true, "abc"},
                          {"abcdefgh", 4, true, "a..."},
                          {"abc", 3, true, "abc"},
                          {"abcdefgh", 6, false, "abcdef"},
                          {"abc", 0, false, ""},
                          {"abc", -1, true, ""},
                          {"\xB0\xB0\xB0\xB0", 2, false, "\xB0\xB0"}};
    for (const auto& c : cases)
        EXPECT_EQ(Utils::TruncateString(c.text, c.maximum, c.ellipsis), c.expected)
            << "'" << c.text << "' to " << c.maximum;
}

TEST(StringUtils, ReplaceAndRemoveText) {
    EXPECT_EQ(Utils::ReplaceText("a\\b\\c", "\\", "/", true), "a/b/c");
    EXPECT_EQ(Utils::ReplaceText("a\\b\\c", "\\", "/", false), "a/b\\c");
    EXPECT_EQ(Utils::ReplaceText("Abc", "a", "x", true), "Abc");
    EXPECT_EQ(Utils::ReplaceText("abc", "", "x", true), "abc");
    EXPECT_EQ(Utils::ReplaceText("aa", "a", "aa", true), "aaaa");
    EXPECT_EQ(Utils::RemoveText("a--b--c", "--", true), "abc");
    EXPECT_EQ(Utils::RemoveText("a--b--c", "--", false), "ab--c");
}

TEST(StringUtils, ReplaceCharsReplacesEachCharacterOfTheSetInTurn) {
    EXPECT_EQ(Utils::ReplaceChars("a:b*c?", ":*?", "_"), "a_b_c_");
    EXPECT_EQ(Utils::ReplaceChars("Aa", "a", "_"), "A_");
    // The replacement for 'a' is itself seen by the later 'b'.
    EXPECT_EQ(Utils::ReplaceChars("a", "ab", "bx"), "bxx");
    EXPECT_EQ(Utils::ReplaceChars("x\xC2\xB0y", "\xC2\xB0", "d"), "xdy");
    EXPECT_EQ(Utils::ReplaceChars("\xC3\xA9\xC2\xA9", "\xC2\xA9", "c"), std::string("\xC3\xA9") + "c");
}

TEST(StringUtils, EndsWithIsCaseSensitiveAndFalseForEmptyTexts) {
    EXPECT_FALSE(Utils::EndsWith("a.P190", "p190"));
    EXPECT_TRUE(Utils::EndsWith("a.p190", "p190"));
    EXPECT_TRUE(Utils::EndsWith("abc", "abc"));
    EXPECT_FALSE(Utils::EndsWith("bc", "abc"));
    EXPECT_FALSE(Utils::EndsWith("abc", ""));
    EXPECT_FALSE(Utils::EndsWith("", "a"));
    EXPECT_FALSE(Utils::EndsWith("", ""));
}

TEST(StringUtils, CountedWords) {
    EXPECT_EQ(Utils::SingularOrPlural(1, "file"), "file");
    EXPECT_EQ(Utils::SingularOrPlural(0, "file"), "files");
    EXPECT_EQ(Utils::SingularOrPlural(-1, "file"), "files");
    EXPECT_EQ(Utils::SingularOrPlural(2, "entry", "entries"), "entries");
    EXPECT_EQ(Utils::SingularOrPlural(2, "", "entries"), "");
    EXPECT_EQ(Utils::FormatCount(1, "file"), "1 file");
    EXPECT_EQ(Utils::FormatCount(0, "file"), "0 files");
    EXPECT_EQ(Utils::FormatCount(2, "entry", "entries"), "2 entries");
    EXPECT_EQ(Utils::FormatCount(5, ""), "5");
    EXPECT_EQ(Utils::FormatCount(-3, "item"), "-3 items");
    EXPECT_EQ(Utils::OnOff(true), "On");
    EXPECT_EQ(Utils::OnOff(false), "Off");
}

} // namespace
