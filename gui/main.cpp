#include "Version.h"
#include "gui/Application.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    const Gui::Application application(argc, argv);
    std::printf("%s %s: the main window is not built yet; the engine, its tests and the desktop layer are.\n",
                Version::ProductName, Version::ProductVersion);
    return 0;
}
