#pragma once

#include "engine/KVNProject.h"

#include <string>
#include <string_view>
#include <vector>

class Logger;

namespace App {

// Keeps one .ini file per project in the projects folder, named after the project with the extension
// "kvnproj", with the sections "MAIN", "FTP" and "PROCESS". Keys the program does not know are kept when a
// file is rewritten. The password is stored as typed, so a written file is always readable by its owner only
// (whatever mode the file it replaces had) and the projects folder is kept 0700; a file is always replaced
// whole through a temporary file.
//
// Creating never overwrites a file and saving never creates one. A name that could reach outside the
// projects folder (see IsValidName) is refused by every operation, so no file is ever read, written or
// deleted elsewhere. Used on one thread at a time.
class KVNProjectManager {
public:
    explicit KVNProjectManager(std::string projectsFolder);

    static constexpr std::string_view Extension = "kvnproj";

    // Not empty, not "." or "..", and free of "/", "\" and control characters.
    static bool IsValidName(std::string_view name);

    // projectsFolder + "/" + name + ".kvnproj", as plain text whatever the name holds.
    std::string ProjectFilePath(const std::string& name) const;
    // A regular file (links followed) lies at ProjectFilePath(name) and the name is valid.
    bool ProjectExists(const std::string& name) const;

    // False when the project exists already, the name is invalid or the file could not be written.
    bool CreateProject(const KVNProject& project) const;
    // False, leaving `project` unchanged, when the project does not exist or its file cannot be read.
    // Otherwise every field comes from the file (missing keys give the defaults) and `name` becomes name.
    bool OpenProject(const std::string& name, KVNProject& project) const;
    // False when the project does not exist or its file could not be written.
    bool SaveProject(const KVNProject& project) const;
    // False when the project does not exist or its file could not be deleted.
    bool DeleteProject(const std::string& name) const;

    // The names of the project files, sorted by CompareNames; a missing folder gives none. Files whose
    // name could not be opened as a project are left out.
    std::vector<std::string> ListProjects() const;

    // Write the file of project.name / read it into every field but name; false for an invalid name or a
    // file that cannot be written / read.
    bool WriteProject(const KVNProject& project) const;
    bool ReadProject(KVNProject& project) const;

    // At start-up: takes from group and others the access that an earlier version, under a permissive umask,
    // left to the projects folder (now 0700) and to the project files (now 0600), and logs a warning for
    // each. Files and folders of another user are left alone, and so is a projects folder that is a symbolic
    // link, with a warning naming the link. A null logger logs nothing.
    void CloseToOtherUsers(Logger* logger) const;

    // Lower-cased a sorts before lower-cased b.
    static bool CompareNames(const std::string& a, const std::string& b);

    const std::string& GetProjectsFolder() const { return projectsFolder; }

private:
    std::string projectsFolder;
};

} // namespace App
