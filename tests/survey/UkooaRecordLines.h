#pragma once

#include <string>

// Expected lines of the UKOOA writers, put together from the formats' columns.
namespace SurveyTest {

inline std::string Blanks(size_t count) {
    return std::string(count, ' ');
}

// A header record: the code in its `codeWidth` columns (P1/90 5, SPS 4, P6/98 6), the caption up to column
// 32 and the value in columns 33 to 80.
inline std::string HeaderRecordLine(size_t codeWidth, const std::string& code, const std::string& caption,
                                    const std::string& value) {
    return code + Blanks(codeWidth - code.size()) + caption + Blanks(32 - codeWidth - caption.size()) +
           value + Blanks(48 - value.size());
}

} // namespace SurveyTest
