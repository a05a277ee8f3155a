#include "Version.h"

#include <cstdio>

int main() {
    std::printf("%s %s: the desktop window is not built yet; the engine and its tests are.\n", Version::ProductName,
                Version::ProductVersion);
    return 0;
}
