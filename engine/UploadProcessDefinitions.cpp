#include "engine/UploadProcessDefinitions.h"

#include "app/ZipPaths.h"
#include "utils/PathUtils.h"

#include <algorithm>
#include <tuple>

namespace Domain {

std::string UploadFileTypeName(int type) {
    switch (static_cast<UploadFileType>(type)) {
    case UploadFileType::P2:
        return "P2";
    case UploadFileType::P1:
        return "P1";
    case UploadFileType::SPS:
        return "SPS";
    case UploadFileType::Other:
        return "Other";
    case UploadFileType::P2LineList:
        return "P2 line list";
    case UploadFileType::NotSet:
        break;
    }
    return "";
}

std::string UploadStatusName(int status) {
    switch (static_cast<UploadStatus>(status)) {
    case UploadStatus::Pending:
        return "Pending";
    case UploadStatus::Processing:
        return "Processing";
    case UploadStatus::Processed:
        return "Processed";
    case UploadStatus::Failed:
        return "Failed";
    case UploadStatus::DoNotUpload:
        return "Do not upload";
    }
    return "";
}

bool UploadFile::UsesChecksum() const {
    switch (static_cast<UploadFileType>(upload_file_type)) {
    case UploadFileType::P2:
    case UploadFileType::P1:
    case UploadFileType::SPS:
    case UploadFileType::P2LineList:
        return true;
    case UploadFileType::NotSet:
    case UploadFileType::Other:
        break;
    }
    return false;
}

std::string UploadFile::DisplayPath() const {
    if (!App::IsZipFile(path))
        return path;
    std::string first = App::FirstZipEntryPath(path);
    return first.empty() ? path : first;
}

std::string UploadFile::DisplayName() const {
    return App::ZipPathDisplayName(DisplayPath());
}

namespace {

UploadFileType TypeFromExtension(std::string extension) {
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; });
    if (extension == "p190" || extension == "p111")
        return UploadFileType::P1;
    if (extension == "p294" || extension == "p211")
        return UploadFileType::P2;
    if (extension == "s" || extension == "r")
        return UploadFileType::SPS;
    return UploadFileType::NotSet;
}

} // namespace

// The extension wins over the line-list path, so a line list named like a survey file takes the survey type.
void UploadFile::DetermineType(const std::string& lineListPath) {
    const std::string filePart = App::ZipEntryPart(DisplayPath());
    UploadFileType type = TypeFromExtension(Utils::GetExtension(filePart));
    if (type == UploadFileType::NotSet)
        type = filePart == lineListPath ? UploadFileType::P2LineList : UploadFileType::Other;
    upload_file_type = ToInt(type);
}

bool FTPConnection::operator==(const FTPConnection& other) const {
    const auto fields = [](const FTPConnection& c) {
        const App::FTPConnectionDetails& d = c.details;
        return std::tie(c.name, d.type, d.setup, d.host, d.port, d.user, d.pwd);
    };
    return fields(*this) == fields(other);
}

bool UploadProcessParms::AnyProcessingForP2() const {
    return p2_run_upload || p2_run_zip;
}

bool UploadProcessParms::AnyProcessingForLineList() const {
    return p2_run_line_list_upload;
}

bool UploadProcessParms::AnyProcessingForP1() const {
    return p1_run_upload || p1_run_zip || p1_run_decimate;
}

bool UploadProcessParms::AnyProcessingForSPS() const {
    return sps_run_upload || sps_run_zip;
}

bool UploadProcessParms::AnyProcessingForOther() const {
    return other_run_upload;
}

bool UploadProcessParms::AnyProcessingSelected() const {
    return AnyProcessingForP2() || AnyProcessingForLineList() || AnyProcessingForP1() ||
           AnyProcessingForSPS() || AnyProcessingForOther();
}

bool UploadProcessParms::AnyProcessingForType(std::int32_t type) const {
    switch (static_cast<UploadFileType>(type)) {
    case UploadFileType::P2:
        return AnyProcessingForP2();
    case UploadFileType::P1:
        return AnyProcessingForP1();
    case UploadFileType::SPS:
        return AnyProcessingForSPS();
    case UploadFileType::Other:
        return AnyProcessingForOther();
    case UploadFileType::P2LineList:
        return AnyProcessingForLineList();
    case UploadFileType::NotSet:
        break;
    }
    return false;
}

bool UploadProcessParms::UploadForType(std::int32_t type) const {
    switch (static_cast<UploadFileType>(type)) {
    case UploadFileType::P2:
        return p2_run_upload;
    case UploadFileType::P1:
        return p1_run_upload;
    case UploadFileType::SPS:
        return sps_run_upload;
    case UploadFileType::Other:
        return other_run_upload;
    case UploadFileType::P2LineList:
        return p2_run_line_list_upload;
    case UploadFileType::NotSet:
        break;
    }
    return false;
}

// Other files and the line list are never zipped.
bool UploadProcessParms::ZipForType(std::int32_t type) const {
    switch (static_cast<UploadFileType>(type)) {
    case UploadFileType::P2:
        return p2_run_zip;
    case UploadFileType::P1:
        return p1_run_zip;
    case UploadFileType::SPS:
        return sps_run_zip;
    default:
        return false;
    }
}

// Only P1 files can be decimated.
bool UploadProcessParms::DecimateForType(std::int32_t type) const {
    return type == ToInt(UploadFileType::P1) && p1_run_decimate;
}

} // namespace Domain
