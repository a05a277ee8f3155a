/*
 * Maps indexes 0 to 61 to the alphabet's symbols and back. An index out of range or a negative
 * value gives ' '; an unknown symbol gives 0.
 */
#include "utils/Base62.h"

#include <string_view>

namespace {

constexpr std::string_view Alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

} // namespace

namespace Utils {

char Base62Char(unsigned index) {
    return index < Alphabet.size() ? Alphabet[index] : ' ';
}

char Base62Digit(int value) {
    return value < 0 ? ' ' : Base62Char(static_cast<unsigned>(value));
}

int Base62Value(char symbol) {
    const size_t index = Alphabet.find(symbol);
    // The position in the alphabet is the value: 'a' follows 10 digits and 26 capitals, so it
    // gives 36.
    return index == std::string_view::npos ? 0 : static_cast<int>(index);
}

} // namespace Utils
