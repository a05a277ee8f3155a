#include "tests/support/LocaleGuard.h"

#include <locale>

namespace TestSupport {

CommaLocale::CommaLocale() : previous(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            std::locale::global(std::locale(name));
            active = std::localeconv()->decimal_point[0] == ',';
            return;
        }
    }
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, previous.c_str());
    std::locale::global(std::locale::classic());
}

} // namespace TestSupport
