#pragma once

#include "engine/UploadProcessDefinitions.h"

#include <string>

namespace App {

// One project: the root folder of its survey files, its server connection and its processing switches. A
// plain value; the project manager stores it in a file named after `name`.
struct KVNProject {
    std::string name; // the project file's name without its extension; not stored inside the file
    std::string project_root_dir;
    Domain::FTPConnection ftp_connection;
    Domain::UploadProcessParms process_parms;

    // The survey sub-folders: the root plus "/P2" and so on, joined as plain text (a root ending in "/"
    // gives a doubled "/", which the file system reads as one).
    std::string P2Folder() const;
    std::string P1Folder() const;
    std::string SPSFolder() const;
    std::string OtherFolder() const;

    bool operator==(const KVNProject&) const = default;
};

} // namespace App
