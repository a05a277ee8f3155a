#include "utils/Base62.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(Base62, CharOfIndex) {
    const std::pair<unsigned, char> cases[] = {{0, '0'},  {9, '9'},  {10, 'A'}, {35, 'Z'},
                                               {36, 'a'}, {61, 'z'}, {62, ' '}, {UINT_MAX, ' '}};
    for (const auto& [index, expected] : cases)
        EXPECT_EQ(Utils::Base62Char(index), expected) << index;
}

TEST(Base62, DigitOfSignedValue) {
    const std::pair<int, char> cases[] = {{-1, ' '}, {INT_MIN, ' '}, {0, '0'}, {61, 'z'}, {62, ' '}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(Utils::Base62Digit(value), expected) << value;
}

TEST(Base62, ValueOfCharacter) {
    const std::pair<char, int> cases[] = {{'z', 61}, {'A', 10},   {'0', 0}, {'#', 0},
                                          {' ', 0},  {'\xff', 0}, {'\0', 0}};
    for (const auto& [symbol, expected] : cases)
        EXPECT_EQ(Utils::Base62Value(symbol), expected) << static_cast<int>(symbol);
}

TEST(Base62, EveryIndexReadsBack) {
    for (unsigned index = 0; index < 62; ++index)
        EXPECT_EQ(Utils::Base62Value(Utils::Base62Char(index)), static_cast<int>(index));
}

} // namespace
