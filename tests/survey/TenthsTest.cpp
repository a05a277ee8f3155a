#include "survey/Tenths.h"

#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

std::optional<int64_t> Parse(const std::string& text) {
    int64_t tenths = 0;
    if (!Domain::ParseTenths(text, tenths))
        return std::nullopt;
    return tenths;
}

TEST(TenthsTest, ReadsTheNumbersOfSurveyColumnsExactly) {
    const struct {
        std::string text;
        std::optional<int64_t> tenths;
    } cases[] = {
        {" 456826.7", 4'568'267},
        {"9999999.9", 99'999'999},
        {"-999999.9", -9'999'999},
        {" 8.0", 80},
        {"-9.9", -99},
        {" -12", -120},
        {"  12.", 120},
        {".5", 5},
        {"+3.4", 34},
        {"0.05", 1}, // halves away from zero
        {"-0.05", -1},
        {"1.04999", 10},
        {"345678.95", 3'456'790},
        {"0000012.3", 123},
        {"1.5e2", 1500},
        {"-2E-1", -2},
        {"\t7.1 ", 71},
        // What Utils::ToDouble refuses.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1,5", std::nullopt},
        {"12.5A", std::nullopt},
        {"1 2", std::nullopt},
        {"+-1", std::nullopt},
        {"1e", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"0x10", std::nullopt},
        // Beyond any survey value.
        {"100000000000000000", std::nullopt},
        {"9e99", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.text), c.tenths) << '"' << c.text << '"';
        if (c.tenths && std::abs(*c.tenths) < 1'000'000) {
            EXPECT_NEAR(Utils::ToDouble(c.text, NAN) * 10, static_cast<double>(*c.tenths), 0.5) << c.text;
        }
    }
}

TEST(TenthsTest, PrintsOneDecimalWithoutANegativeZero) {
    const struct {
        int64_t tenths;
        std::string text;
    } cases[] = {{0, "0.0"},
                 {5, "0.5"},
                 {-5, "-0.5"},
                 {-10, "-1.0"},
                 {122, "12.2"},
                 {99'999'999, "9999999.9"},
                 {-Domain::MaxTenths + 1, "-99999999999999.9"}};
    for (const auto& c : cases) {
        std::string out = "x";
        Domain::AppendTenths(out, c.tenths);
        EXPECT_EQ(out, "x" + c.text);
    }
}

TEST(TenthsTest, ConvertsToAndFromDoubles) {
    EXPECT_EQ(Domain::RoundToTenths(345.6), 3456);
    EXPECT_EQ(Domain::RoundToTenths(-12.25), -123);
    EXPECT_EQ(Domain::RoundToTenths(-0.04), 0);
    EXPECT_EQ(Domain::RoundToTenths(1e30), Domain::MaxTenths);
    EXPECT_EQ(Domain::RoundToTenths(-1e30), -Domain::MaxTenths);
    EXPECT_EQ(Domain::RoundToTenths(NAN), 0);
    for (const int64_t tenths : {int64_t{99'999'999}, int64_t{-9'999'999}, int64_t{4'568'267}, int64_t{1}})
        EXPECT_EQ(Utils::FormatDouble(Domain::TenthsToDouble(tenths), 1), [&] {
            std::string s;
            Domain::AppendTenths(s, tenths);
            return s;
        }());
}

} // namespace
