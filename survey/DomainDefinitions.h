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

// The index of a P1/11 format version: 1.0 gives 0, 1.1 gives 1, any other value 2 (compared exactly).
constexpr int P111VersionIndex(double version) {
    return version == 1.0 ? 0 : version == 1.1 ? 1 : 2;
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

// A seven-parameter datum shift: translations in metres, rotations in radians and the scale as a difference
// from 1, unless a user of the record says otherwise.
struct HelmertParameters {
    double dX = 0.0;
    double dY = 0.0;
    double dZ = 0.0;
    double rX = 0.0;
    double rY = 0.0;
    double rZ = 0.0;
    double scale = 0.0;

    bool operator==(const HelmertParameters&) const = default;
};

inline void ClearRecord56(HelmertParameters& parameters) {
    parameters = HelmertParameters{};
}

// The coefficients A0 to A14 of a polynomial datum transformation: row 0 for the latitude, row 1 for the
// longitude; position k holds the term of the same place in the order 1, u, v, u², uv, v², u³, u²v, uv², v³,
// u⁴, u³v, u²v², uv³, v⁴.
struct PolynomialCoefficients {
    static constexpr int Rows = 2;
    static constexpr int Terms = 15;
    double values[Rows][Terms] = {};
};

inline void ClearPolynomialTable(PolynomialCoefficients& table) {
    table = PolynomialCoefficients{};
}

} // namespace Domain
