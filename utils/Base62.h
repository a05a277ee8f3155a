#pragma once

// The 62-symbol digit alphabet ("0"-"9", "A"-"Z", "a"-"z") that names streamer cables in receiver records.
namespace Utils {

// The symbol of the index; ' ' for 62 and above.
char Base62Char(unsigned index);
// ' ' for a negative value, else Base62Char of it.
char Base62Digit(int value);
// The index of the symbol; 0 for a character outside the alphabet (so indistinguishable from '0').
int Base62Value(char symbol);

} // namespace Utils
