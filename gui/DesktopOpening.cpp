#include "gui/DesktopOpening.h"

#include "gui/ExceptionGuard.h"
#include "gui/MessageBoxes.h"
#include "gui/SystemUtils.h"
#include "utils/ControlChars.h"

#include <filesystem>
#include <functional>
#include <system_error>

namespace Gui {

namespace {

using Opener = void (*)(const std::string&, std::function<void(const std::string&)>);

void OpenOrTell(const std::string& path, const std::string& noun, bool there, Opener open) {
    const std::string shown = path.empty() ? "(none is set)" : Utils::EscapeControlChars(path);
    if (!there) {
        ErrorBox("Unable to find " + noun + ":\n\n" + shown, MB_OK);
        return;
    }
    // The box comes once the opener has ended, outside the command that asked.
    open(path, [noun, shown](const std::string& why) {
        RunGuarded([&] {
            ErrorBox("Unable to open " + noun + ":\n\n" + shown + "\n\nNo program could show it: " +
                         Utils::EscapeControlChars(why, Utils::Strictness::Strict),
                     MB_OK);
        });
    });
}

} // namespace

void OpenDocumentOrTell(const std::string& path) {
    std::error_code error;
    OpenOrTell(path, "file", !path.empty() && std::filesystem::is_regular_file(path, error),
               &Utils::OpenDocument);
}

void OpenFolderOrTell(const std::string& path) {
    std::error_code error;
    OpenOrTell(path, "folder", !path.empty() && std::filesystem::is_directory(path, error),
               &Utils::OpenFolder);
}

} // namespace Gui
