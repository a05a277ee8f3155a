#pragma once

#include "utils/TDateTime.h"

#include <cstdint>
#include <string>

// The rows the database stores, with their types and statuses. Value types; none is shared between threads.
namespace Domain {

// Stored as its int32 value in records and in the database.
enum class UploadFileType : std::int32_t {
    NotSet = 0,
    P2 = 1,
    P1 = 2,
    SPS = 3,
    Other = 4,
    P2LineList = 5,
};

// Stored as its int32 value. Pending and Processing form the queue; the rest form the history.
enum class UploadStatus : std::int32_t {
    Pending = 0,
    Processing = 1,
    Processed = 2,
    Failed = 3,
    DoNotUpload = 4,
};

constexpr std::int32_t ToInt(UploadFileType type) {
    return static_cast<std::int32_t>(type);
}
constexpr std::int32_t ToInt(UploadStatus status) {
    return static_cast<std::int32_t>(status);
}

// Display names; "" for a value outside the enumeration.
std::string UploadFileTypeName(int type);
std::string UploadStatusName(int status);

// One row of table upload_file, fields in column order.
struct UploadFile {
    std::int32_t id = 0; // 0 until the row is inserted
    std::int32_t project_id = 0;
    std::string path; // for a file inside a zip archive, the archive's path
    std::int64_t size = 0;
    std::int64_t uploaded_size = 0; // of what was sent: zipped, decimated or the file itself
    TDateTime modified_date;        // the queue is ordered by it
    TDateTime uploaded_date;        // 0 means never
    std::int32_t upload_file_type = ToInt(UploadFileType::NotSet);
    std::int32_t upload_status = ToInt(UploadStatus::Pending);
    std::string err_msg;
    std::int32_t num_failed_uploads = 0;

    // Whether a checksum file is uploaded beside the file: every known type except Other.
    bool UsesChecksum() const;

    // A queued zip archive stands for the first file it holds: its zip path ("a.zip > l1.p190") is what is
    // shown and processed. Any other path, and an archive that is empty or cannot be read, stands for itself.
    // The archive is opened on every call; nothing is cached.
    std::string DisplayPath() const;
    // "a.zip > l1.p190" for an archive, else the file name.
    std::string DisplayName() const;
    // Sets upload_file_type from the extension of the file DisplayPath names (any letter case); a file
    // without a survey extension whose path equals `lineListPath` exactly is the P2 line list.
    void DetermineType(const std::string& lineListPath);

    bool operator==(const UploadFile&) const = default;
};

// One row of table upload_project.
struct UploadProject {
    std::int32_t id = 0;
    std::string project_name;

    bool operator==(const UploadProject&) const = default;
};

} // namespace Domain
