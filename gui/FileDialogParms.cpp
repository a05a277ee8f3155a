#include "gui/FileDialogParms.h"

#include "app/ZipPaths.h"
#include "gui/FileDialogs.h"
#include "utils/PathUtils.h"
#include "utils/StringUtils.h"

namespace Gui {

namespace {

FileDialogSetup OpenSetup(const FileDialogParms& parms, FileDialogSetup::Mode mode, std::string_view path) {
    FileDialogSetup setup;
    setup.mode = mode;
    InitOpenDialog(setup, path, parms.DefaultFolder);
    setup.title = parms.Title;
    setup.filter = parms.Filter;
    return setup;
}

} // namespace

bool FileDialogParms::SelectFile(std::string& path) const {
    FileDialogSetup setup = OpenSetup(*this, FileDialogSetup::Mode::OpenFile, path);
    if (UseFileName)
        setup.fileName = Utils::GetFileName(Utils::Trim(App::ZipFilePart(path)));
    const std::vector<std::string> chosen = PickFiles(setup);
    if (chosen.empty())
        return false;
    path = chosen.front();
    return true;
}

bool FileDialogParms::SelectFiles(std::vector<std::string>& paths) const {
    const std::vector<std::string> chosen = PickFiles(OpenSetup(*this, FileDialogSetup::Mode::OpenFiles, {}));
    if (chosen.empty())
        return false;
    paths = chosen;
    return true;
}

bool FileDialogParms::SelectFolder(std::string& path) const {
    FileDialogSetup setup;
    InitFolderDialog(setup, Title, DefaultFolder);
    const std::vector<std::string> chosen = PickFiles(setup);
    if (chosen.empty())
        return false;
    path = chosen.front();
    return true;
}

} // namespace Gui
