#include "survey/UkooaRecords.h"

#include "utils/Base62.h"

namespace Domain {

namespace {

bool IsCableSymbol(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

int CableIndex(char cable) {
    if (IsCableSymbol(cable))
        return Utils::Base62Value(cable);
    return CableAlphabetSize + static_cast<unsigned char>(cable);
}

char CableCharacter(int index) {
    if (index >= 0 && index < CableAlphabetSize)
        return Utils::Base62Digit(index);
    if (index >= CableAlphabetSize && index < CableAlphabetSize + 256)
        return static_cast<char>(static_cast<unsigned char>(index - CableAlphabetSize));
    return ' ';
}

} // namespace Domain
