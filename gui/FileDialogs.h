#pragma once

#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// File and folder pickers. A form describes the picker it wants in a FileDialogSetup, prepared by the Init
// functions so that every picker starts in a sensible folder, and a FilePicker shows it: the program's is
// Qt's own file dialog, and tests install one that answers without a person. GUI thread only.
namespace Gui {

struct FileDialogSetup {
    enum class Mode { OpenFile, OpenFiles, Folder, SaveFile };

    Mode mode = Mode::OpenFile;
    std::string title;
    // Where the picker starts; empty leaves it to the picker.
    std::string folder;
    // The name offered at the start.
    std::string fileName;
    // Descriptions and patterns separated by bars: "P1 files|*p1*|Zip files|*.zip|".
    std::string filter;
    // The filter selected at the start, counted from 1; out of range selects the first.
    int filterIndex = 1;
    // A save picker asks before it takes the name of an existing file; off for callers that ask themselves.
    bool confirmOverwrite = true;
};

// What a picker returns when the caller also needs the filter the user ended on.
struct PickedFiles {
    std::vector<std::string> paths;
    // Counted from 1, as FileDialogSetup::filterIndex.
    int filterIndex = 1;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen paths in the picker's order; empty when the user cancelled.
    virtual std::vector<std::string> Pick(const FileDialogSetup& setup) = 0;
    // The chosen paths and the selected filter; by default the filter the setup selected.
    virtual PickedFiles PickWithFilter(const FileDialogSetup& setup) {
        return {Pick(setup), setup.filterIndex};
    }
};

// Replaces the picker (tests answer pickers this way); null restores Qt's. Returns the one it replaced, or
// null when Qt's was in place. Not owned.
FilePicker* SetFilePicker(FilePicker* picker);
std::vector<std::string> PickFiles(const FileDialogSetup& setup);
PickedFiles PickFilesWithFilter(const FileDialogSetup& setup);

// The folder a picker starts in for a path and a default folder. A path or default folder holding a
// wildcard counts as empty. For a path: an existing file gives its folder, an existing folder itself, else
// the path's folder when it exists, else the default folder when it exists, else "". Without a path: the
// default folder when it exists, else "". Folders come back as full paths.
std::string ResolveDialogFolder(std::string_view path, std::string_view defaultFolder);

struct SaveLocation {
    std::string fileName;
    std::string folder;
};
// Where a save picker starts: an existing folder gives no name and that folder; otherwise the path's name
// with its folder when that exists, else with the default folder when it exists, else with no folder.
// Without a path: no name, and the default folder when it exists.
SaveLocation ResolveSaveLocation(std::string_view path, std::string_view defaultFolder);

// An open picker at the folder of the path (a zip path "archive > entry" counts as its archive), no name.
void InitOpenDialog(FileDialogSetup& setup, std::string_view path, std::string_view defaultFolder);
// A folder picker with the title, at the given folder when it exists.
void InitFolderDialog(FileDialogSetup& setup, std::string_view title, std::string_view path);
// A save picker at ResolveSaveLocation of the path.
void InitSaveDialog(FileDialogSetup& setup, std::string_view path, std::string_view defaultFolder);

// "desc|*.a;*.b|desc2|*.c|" as Qt's name filters "desc (*.a *.b)", "desc2 (*.c)"; "*.*" becomes "*", which
// also matches names without a dot. A description without patterns is dropped.
QStringList ToQtNameFilters(std::string_view filter);

} // namespace Gui
