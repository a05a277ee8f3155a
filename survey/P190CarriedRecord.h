#pragma once

#include "survey/P190FileBuilder.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace Domain {

// An 80-column P1/90 receiver record that the decimator's compact line carries exactly, so that
// undecimation gives it back as it was (receiver-number padding and the order of the records apart): every
// group is either all blanks (absent) or holds a receiver number of 1 or more, right-aligned (leading zeros
// are allowed, and come back as blanks), and an easting, a northing and a depth whose columns read exactly
// as the P1/90 writer prints their values; at least one group is present and column 80 is no CR. The
// decimator rewrites such records and copies every other R line; a decimated file therefore holds none.
struct P190CarriedRecord {
    static constexpr size_t RecordLength = 80;
    static constexpr size_t CableColumn = 79;

    std::array<P190FileBuilder::GroupTenths, P190FileBuilder::GroupsPerRecord> groups;
    size_t present = 0; // the present groups, first in `groups`, in their order

    // Reads the present groups; false when the line is no such record.
    bool Read(std::string_view line);
    static bool IsCarried(std::string_view line);
};

} // namespace Domain
