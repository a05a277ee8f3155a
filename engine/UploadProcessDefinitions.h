#pragma once

#include "db/UploadRecords.h"
#include "transfer/FTPDefinitions.h"
#include "utils/TDateTime.h"

#include <cstdint>
#include <string>

// The plain records the upload engine passes between its pieces (the stored rows are in db/UploadRecords.h).
// All are value types; none is shared between threads.
namespace Domain {

// A project's processing switches; the field names are also the keys of the project file.
struct UploadProcessParms {
    bool delete_intermediate = false;
    bool attempt_resume_on_disconnect = false; // kept and edited, read by no processing step
    bool auto_process = false;
    std::int32_t auto_process_time_secs = 60;
    bool retry_failed_uploads = false;
    std::int32_t num_upload_failures_allowed = 3;
    bool p2_run_upload = false;
    bool p2_run_zip = false;
    bool p2_run_line_list_upload = false;
    std::string p2_line_list_file_path;
    bool p1_run_upload = true;
    bool p1_run_zip = false;
    bool p1_run_decimate = false;
    bool sps_run_upload = false;
    bool sps_run_zip = false;
    bool other_run_upload = false;

    bool AnyProcessingForP2() const;
    bool AnyProcessingForLineList() const;
    bool AnyProcessingForP1() const;
    bool AnyProcessingForSPS() const;
    bool AnyProcessingForOther() const;
    bool AnyProcessingSelected() const;

    // A type argument is an UploadFileType value; values outside it answer false.
    bool AnyProcessingForType(std::int32_t type) const;
    bool UploadForType(std::int32_t type) const;
    bool ZipForType(std::int32_t type) const;
    bool DecimateForType(std::int32_t type) const;

    bool operator==(const UploadProcessParms&) const = default;
};

// The named server connection of a project.
struct FTPConnection {
    std::string name;
    App::FTPConnectionDetails details;

    bool operator==(const FTPConnection& other) const;
};

// A file the folder scan has found and watches until its size stops changing; kept in memory only.
struct PotentialUploadFile {
    std::string path;
    TDateTime last_write_time; // as the scan that found the file saw it
    std::int64_t size = 0;     // as the scan that found the file saw it
    std::int64_t previous_size = 0;
    std::int32_t upload_file_type = ToInt(UploadFileType::NotSet);

    bool operator==(const PotentialUploadFile&) const = default;
};

// Whether a file's last-write time is the one a row keeps: the database keeps dates to the millisecond.
bool SameFileTime(TDateTime a, TDateTime b);

// Appended to a remote name while the file is being uploaded.
inline constexpr char UploadingSuffix[] = ".~uploading";

// The longest name (one path step, in bytes) that the servers' file systems take.
inline constexpr std::size_t MaxRemoteNameBytes = App::MaxNameBytes;

// Appended to a queued file's path for the archive the zip step makes beside it: a name of the engine's own,
// so that a user's "<file>.zip" is never written over nor deleted. The archive is sent as "<file name>.zip".
inline constexpr char ZippedFileSuffix[] = ".~zipped.zip";

// Proposed name of the line-list file in the project's P2 folder.
inline constexpr char DefaultLineListFileName[] = "ostrel_line_list.csv";

// Shown by the project dialog's "Format..." button.
inline constexpr char LineListFormatHelp[] =
    "\n"
    "The file should contain lines with either 3 or 5 fields as follows:\n"
    "\n"
    "EITHER\n"
    "Linename, FGSP, LGSP\n"
    "OR\n"
    "Linename, FSP, LSP, FGSP, LGSP\n"
    "\n"
    "The line name should match one of the P2 files in the project P2 folder.\n"
    "\n"
    "\n"
    "Examples:\n"
    "\n"
    "# Line name and FGSP,LGSP\n"
    "ABC1001P001, 1990, 1910\n"
    "\n"
    "# Line name and FSP,LSP,FGSP,LGSP\n"
    "ABC2002P002, 2000, 1900, 1990, 1910\n"
    "\n";

} // namespace Domain
