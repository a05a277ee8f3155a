#pragma once

#include "survey/P190CarriedRecord.h"
#include "survey/P1DecimatorProcessor.h"

#include <cstdint>
#include <string>

namespace Domain {

// Rewrites each 80-column P1/90 receiver record as one compact line,
//     "R" number "," easting "," northing "," depth { "," number "," easting "," northing "," depth } ","
//     cable
// with one to three receiver groups: the record's present groups, in their order. Eastings and northings
// are differences from the group before; the first group's are differences from the last group of the R
// line before when previousLineWasR, else absolute. Values carry one decimal and the differences are exact.
// The cable character is column 80's byte as it is.
// A record is rewritten only when undecimation gives it back (P190CarriedRecord). Any other R line (a blank
// or unreadable value, a group numbered 0 or left-aligned, a length other than 80 bytes, no present group) is
// written unchanged and leaves the chain of differences as it was; but one that undecimation would read as a
// compact line, or as a damaged one (a file decimated already), makes the processor refuse the input. Used by
// one thread.
class ProcessorP190Decimate final : public P1DecimatorProcessor {
public:
    void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) override;

private:
    // The last group written, in tenths.
    int64_t previousEasting = 0;
    int64_t previousNorthing = 0;
    P190CarriedRecord record;
    std::string compact; // reused, so that a line costs no allocation
};

} // namespace Domain
