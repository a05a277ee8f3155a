#pragma once

// Small definitions shared by the survey-data readers, writers and the P1 decimator.
namespace Domain {

// Survey file type codes. The UKOOA writers reuse 4 for P6/98 bin-grid files, which no reader produces.
enum PxFileType : int {
    PxUnknownFile = -1,
    PxP190File = 0,
    PxSPS1File = 1,
    PxSPS2File = 2,
    PxH0000File = 3, // a header beginning with "H0000": recognised, but there is no reader for it
    PxP111File = 4,
};

enum P1DecimatorMode : int {
    P1Decimate = 0,
    P1UnDecimate = 1,
};

// SPS records have widths of their own (the UKOOA writers choose them by this).
constexpr bool IsSPSFileType(int fileType) {
    return fileType == PxSPS1File || fileType == PxSPS2File;
}

// The time of a survey record.
struct UkooaTime {
    int year = 0;
    int dayOfYear = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    double seconds = 0.0; // with its fraction

    bool operator==(const UkooaTime&) const = default;
};

inline void ClearRecord32(UkooaTime& time) {
    time = UkooaTime{};
}

} // namespace Domain
