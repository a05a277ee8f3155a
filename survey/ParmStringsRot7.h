#pragma once

#include "survey/DomainDefinitions.h"

#include <string>

namespace Domain {

// One seven-parameter datum shift as the two UKOOA header layouts print it: translations in metres,
// rotations in arc-seconds (radians × App::ArcSecondsPerRadian) and the scale as handed over.
//   standard: "%6.1f%6.1f%6.1f%6.3f%6.3f%6.3f%10.7f"
//   wide:     "%8.3f%8.3f%8.3f%6.3f%6.3f%6.3f%6.3f"
// A value too wide for its columns gets fewer decimals. Both are "N/A" when the shift is not available.
struct ParmStringsRot7 {
    static constexpr const char* NotAvailable = "N/A";

    // With `negate`, all seven values change sign first, in the caller's record.
    ParmStringsRot7(bool available, bool negate, HelmertParameters& parameters);

    std::string standard;
    std::string wide;
};

} // namespace Domain
