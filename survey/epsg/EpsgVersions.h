#pragma once

#include "utils/TDateTime.h"

#include <span>
#include <string_view>

namespace Domain::EPSG {

// One published release of the EPSG Geodetic Parameter Dataset.
struct EPSGVersion {
    std::string_view version; // the label as published: "7.5.0.1", "8.2a", "10.001"
    TDateTime releaseDate;    // the day, no time of day
};

// The newest release this program knows; the label of the last row of EpsgVersions.
inline constexpr std::string_view LatestEpsgVersion = "12.047";

// Releases published up to LatestEpsgVersion.
inline constexpr int PublishedEpsgVersionCount = 377;

// The releases whose label and date are confirmed, oldest first: dates never decrease, and releases of one
// day keep their published order. Not every published release is here yet (see PublishedEpsgVersionCount).
std::span<const EPSGVersion> EpsgVersions();

} // namespace Domain::EPSG
