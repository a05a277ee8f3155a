#pragma once

#include <string>

namespace Utils {

// While an object lives, a file whose path lies inside its folder is read only when what was opened really
// lies inside the folder: OpenRegularFile and OpenFile in a read mode refuse a file that a link inside the
// folder leads out of, and so does every reader that asks IsOpenedWithinConfinedFolders. The check is made
// on the opened descriptor, so a link put in the file's place after any earlier check is refused too. Files
// named outside every confined folder are not checked. The main process confines the project folder during
// a run, so that no step sends or reads a file from elsewhere through a link.
//
// Objects may overlap, each adding its folder. Thread-safe: the folders are read by the workers that open
// files while the GUI thread makes and drops the objects.
class ConfinedFolder {
public:
    // An empty folder confines nothing.
    explicit ConfinedFolder(std::string folder);
    ~ConfinedFolder();
    ConfinedFolder(const ConfinedFolder&) = delete;
    ConfinedFolder& operator=(const ConfinedFolder&) = delete;

private:
    std::string folder;
};

// False when `path` lies inside a confined folder but the file open at `fd` (opened for `path`) does not.
bool IsOpenedWithinConfinedFolders(int fd, const std::string& path);

} // namespace Utils
