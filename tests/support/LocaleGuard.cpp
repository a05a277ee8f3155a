#include "tests/support/LocaleGuard.h"

#include <gtest/gtest.h>

#include <locale>

namespace TestSupport {

CommaLocale::CommaLocale() : previous(std::setlocale(LC_ALL, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            std::locale::global(std::locale(name));
            active = std::localeconv()->decimal_point[0] == ',' &&
                     std::use_facet<std::numpunct<char>>(std::locale()).decimal_point() == ',';
            break;
        }
    }
    if (!active)
        ADD_FAILURE() << "No locale with a comma as decimal separator took effect (scripts/install-deps.sh "
                         "generates de_DE.UTF-8): this test cannot show that the locale changes nothing.";
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, previous.c_str());
    std::locale::global(std::locale::classic());
}

} // namespace TestSupport
