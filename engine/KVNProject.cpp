/*
 * Appends a fixed sub-folder name to project_root_dir; an empty root gives "/P2" and the like, at
 * the file-system root.
 */
#include "engine/KVNProject.h"

namespace App {

std::string KVNProject::P2Folder() const {
    return project_root_dir + "/P2";
}

std::string KVNProject::P1Folder() const {
    return project_root_dir + "/P1";
}

std::string KVNProject::SPSFolder() const {
    return project_root_dir + "/SPS";
}

std::string KVNProject::OtherFolder() const {
    return project_root_dir + "/Other";
}

} // namespace App
