#pragma once

#include <charconv>
#include <string>

namespace SurveyTest {

// A value as a receiver field holds it: the shortest text that reads back as exactly this double.
inline std::string PlainNumberText(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace SurveyTest
