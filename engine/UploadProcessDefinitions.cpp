#include "engine/UploadProcessDefinitions.h"

#include <cmath>
#include <tuple>

namespace Domain {

bool SameFileTime(TDateTime a, TDateTime b) {
    constexpr double MillisecondsPerDay = 86400000.0;
    return std::abs(a.Value() - b.Value()) * MillisecondsPerDay < 1.0;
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
