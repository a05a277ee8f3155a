#pragma once

#include <string>
#include <vector>

namespace Gui {

// One-call pickers: the form fills the record and asks for a file, several files or a folder, through the
// installed FilePicker (FileDialogs.h). Each returns whether the user chose something; the output is left
// alone otherwise.
struct FileDialogParms {
    std::string Title;
    std::string DefaultFolder;
    // Descriptions and patterns separated by bars: "P1 files|*p1*|Zip files|*.zip|".
    std::string Filter;
    // Offer the file name of the path given to SelectFile.
    bool UseFileName = false;

    // Starts at the path's folder (else DefaultFolder); the chosen file replaces the path.
    bool SelectFile(std::string& path) const;
    // Starts at DefaultFolder; the chosen files in the picker's order.
    bool SelectFiles(std::vector<std::string>& paths) const;
    // Starts at DefaultFolder; the chosen folder.
    bool SelectFolder(std::string& path) const;
};

} // namespace Gui
