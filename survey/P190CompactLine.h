#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Domain {

// The compact line that P1/90 decimation writes for a receiver record:
//     "R" number "," easting "," northing "," depth { "," number "," easting "," northing "," depth } ","
//     cable
// with one to three groups, values in tenths ("%d" numbers, "-" below zero, one decimal) and the cable byte
// as it is (which may itself be a comma or a blank). Both sides of the decimator read R lines by it: the
// undecimator to restore them, the decimator to refuse a line that would read as one.
struct P190CompactLine {
    static constexpr size_t MaxGroups = 3;

    struct Group {
        int receiver = 0;
        int64_t easting = 0;
        int64_t northing = 0;
        int64_t depth = 0;
    };

    // What an R line is to the undecimator. The decimator writes compact lines with receivers, and copies R
    // lines that are no compact lines or hold no receiver; a damaged line is neither.
    enum class Kind { NotCompact, NoReceiver, Receivers, Damaged };

    std::array<Group, MaxGroups> groups;
    size_t count = 0;
    char cable = ' ';

    // Parses `line` into this object where it is a compact line.
    Kind Read(std::string_view line);
    // Whether the line would be taken for a compact line holding a receiver, or for a damaged one.
    static bool ReadsAsCompact(std::string_view line);
};

} // namespace Domain
