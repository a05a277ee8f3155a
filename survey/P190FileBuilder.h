#pragma once

#include "survey/UkooaFileBuilderBase.h"

#include <string>

namespace Domain {

// Writes UKOOA P1/90 records. Receiver ("R") records: "R", three receiver groups of 26 columns (number
// "%4d", easting and northing, depth) and the cable character in column 80.
class P190FileBuilder final : public UkooaFileBuilderBase {
public:
    static constexpr int ReceiverGroupWidth = 26;
    static constexpr int GroupsPerRecord = 3;

    P190FileBuilder(App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms);

    // The 26 columns of one receiver group, or more when a value is too wide for its field.
    static std::string FormatReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode);
    // Whether every value of the receiver prints as it is into its columns: the number from 0 to 9999,
    // the easting and the (possibly reduced) northing within nine columns, the depth within -999 to 9999.
    static bool FitsReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode);

protected:
    void WriteReceiverRecordLines(const UkooaRxRecordsForShot& receivers) override;
    std::string GetFormatCommentCode() const override { return "H2600"; }
};

} // namespace Domain
