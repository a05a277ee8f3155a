#pragma once

#include "survey/P111RecordReading.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Domain {

// Tells a decimated P1/11 file from one that was never decimated, by its records (P111RecordReading): the
// file reads as never decimated when more of its records read so than as decimated. Records of one receiver
// cannot be told by themselves, and count only in a file none of whose records holds two: there, a record
// reads as never decimated when its receiver lies at least twice as near its reference position as the
// grid's origin, and the reference lies farther from the origin than thousands of the survey's own
// spacings (the steps from one such record to the next, of the reference positions or of the values), or as
// far as a projected grid's references lie, or when the values move with their references from record to
// record. Decimated, the receiver's value is its difference from the reference; it could lie near the
// reference only for a receiver that far from its reference, which no survey has, while in a local grid a
// receiver near twice its reference is common; and it stays while the reference moves. A file that cannot be
// told reads as decimated. Only the first records of one receiver are kept, so a file of any length takes the
// same memory.
class P111FileReading {
public:
    // Once the record's line has ended.
    void Take(const P111RecordReading& record);
    bool ReadsAsNeverDecimated() const;

private:
    using Point = P111RecordReading::Point;
    struct Single {
        Point value;
        Point reference;
    };

    static constexpr size_t MostSingles = 64;

    bool SinglesReadAsNeverDecimated() const;
    bool ValuesFollowReferences() const;
    double SurveySpacing() const;

    std::int64_t recordsReadDecimated = 0;
    std::int64_t recordsReadNeverDecimated = 0;
    std::array<Single, MostSingles> singles; // the first records of one receiver
    size_t singleCount = 0;
};

} // namespace Domain
