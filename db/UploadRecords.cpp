#include "db/UploadRecords.h"

#include "app/ZipPaths.h"
#include "utils/PathUtils.h"

#include <algorithm>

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

} // namespace Domain
