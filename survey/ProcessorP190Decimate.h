#pragma once

#include "survey/P1DecimatorProcessor.h"

#include <cstdint>
#include <string>

namespace Domain {

// Rewrites each 80-column P1/90 receiver record as one compact line,
//     "R" number "," easting "," northing "," depth { "," number "," easting "," northing "," depth } ","
//     cable
// with one to three receiver groups: the record's present groups (receiver number 1 or more), in their
// order. Eastings and northings are differences from the group before; the first group's are differences
// from the last group of the R line before when previousLineWasR, else absolute. Values carry one decimal
// and the differences are exact. The cable character is column 80's byte as it is.
// A line shorter than 80 bytes, or one with no present group, is written unchanged and leaves the chain of
// differences as it was. Bytes after column 80 are dropped. Used by one thread.
class ProcessorP190Decimate final : public P1DecimatorProcessor {
public:
    static constexpr size_t RecordLength = 80;

    void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) override;

private:
    // The last group written, in tenths.
    int64_t previousEasting = 0;
    int64_t previousNorthing = 0;
    std::string compact; // reused, so that a line costs no allocation
};

} // namespace Domain
