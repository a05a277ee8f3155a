#pragma once

#include "survey/P1DecimatorProcessor.h"
#include "survey/UkooaRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Domain {

// Rebuilds 80-column P1/90 receiver records from the compact lines of ProcessorP190Decimate. The receivers
// of a block of consecutive compact lines are collected per cable and written, cable by cable in ascending
// order and three to a record, when the block ends (Flush). A group whose receiver number is below 1 and
// whose values are 0.0, as older decimators wrote for an absent group below a present one, adds no
// receiver; the group after it is taken relative to the values it printed.
// An R line that does not begin as a compact line does ("R", a receiver number, ","), or a compact line
// without a receiver, is one the decimator copied: it is written unchanged, after the receivers collected
// before it, so undecimating a file that was never decimated changes nothing. Any other line that begins so
// the decimator never writes: a value missing or in another form than it writes ("6.07", " 1.0"), or a value
// that its record cannot hold exactly (an easting of 99999999.9, a depth of 1234.5, a northing of
// 10,000,000 or more), or a group numbered below 1 beside a receiver in any other form; nor does a decimated
// file hold an 80-column record that decimation rewrites. The file has been
// damaged, and every receiver after such a line would be rebuilt from wrong values: the processor refuses
// it, naming the line's number.
// Used by one thread.
class ProcessorP190UnDecimate final : public P1DecimatorProcessor {
public:
    void ProcessR(const std::string& line, bool previousLineWasR, App::StreamWriter& output) override;
    void Flush(App::StreamWriter& output) override;
    bool FoundLinesToRewrite() const override { return restoredAny; }

private:
    void CheckCopiedLine(std::string_view line);
    std::string DamagedText(std::string_view line) const;
    void RefuseDamaged(std::string_view line);

    // The last receiver restored, in tenths.
    int64_t previousEasting = 0;
    int64_t previousNorthing = 0;
    UkooaRxRecordsForShot receivers;
    bool collected = false; // some list of `receivers` holds a receiver
    bool restoredAny = false;
    // The refusal of a record that decimation rewrites, found before the first compact line.
    std::string recordBeforeCompactLines;
    // The list of the cable of the last line; the map's lists stay where they are.
    std::vector<UkooaRxRecord>* cable = nullptr;
    char cableCharacter = 0;
};

} // namespace Domain
