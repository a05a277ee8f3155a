#pragma once

#include "survey/UkooaFileBuilderBase.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Domain {

// Writes UKOOA P1/90 records. Receiver ("R") records: "R", three receiver groups of 26 columns (number
// "%4d", easting and northing, depth) and the cable character in column 80. Header records H0100 to H2509
// ("%-5s%-27s%-48s" of code, caption and value), point records of 80 columns (86 with fractional seconds)
// and position lines.
class P190FileBuilder final : public UkooaFileBuilderBase {
public:
    static constexpr int ReceiverGroupWidth = 26;
    static constexpr int GroupsPerRecord = 3;

    P190FileBuilder(App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms);

    // The records as the format lays them out; a receiver whose values do not fit its group is reported.
    bool WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) override;
    // "H09" and the index as "%02d": the caption and "%4d%4d%8.2f%8.2f" of the offset's values.
    bool WriteOffsetRecord(int index, const UkooaOffsetRecord& offset);

    // The 26 columns of one receiver group, or more when a value is too wide for its field.
    static std::string FormatReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode);
    // Whether every value of the receiver prints as it is into its columns: the number from 0 to 9999,
    // the easting and the (possibly reduced) northing within nine columns, the depth within -999 to 9999.
    static bool FitsReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode);

    // A receiver group in whole tenths, as the decimator's compact lines carry it.
    struct GroupTenths {
        int receiver = 0;
        int64_t easting = 0;
        int64_t northing = 0;
        int64_t depth = 0;
    };
    // Writes the group's 26 columns into `out`, byte for byte as FormatReceiverGroup writes them in
    // coordinate mode 0, without allocating. False when a value does not fit its columns; `out` then holds
    // nothing of use.
    static bool FormatGroupColumns(const GroupTenths& group, char* out);
    // Whether FormatGroupColumns succeeds for the group, by the values alone.
    static bool GroupFits(const GroupTenths& group);
    // The inverse: reads the 26 columns of a group and is true only when FormatGroupColumns writes them back
    // as they stand, apart from the receiver number, which may carry leading zeros. The number must be 1 or
    // more.
    static bool ReadGroupColumns(std::string_view columns, GroupTenths& group);

protected:
    void WriteSurveyHeaderRecords(const UkooaHeaderData& header) override;
    void WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                    const UkooaGeodeticsStrings& strings) override;
    void WriteEpsgHeaderRecords(const UkooaEpsgIdentification&) override {}
    void FormatHeaderRecord(std::string_view code, std::string_view caption, std::string_view value) override;
    UkooaRecordText FormatPositionRecord(const UkooaPositionRecord& position) override;
    UkooaRecordText FormatPointRecord(const UkooaPointRecord& point) override;
    void WriteReceiverRecordLines(const UkooaRxRecordsForShot& receivers) override;
    // The receiver's 26 columns, or 26 blanks for none.
    void AppendReceiverGroup(std::string& line, const UkooaRxRecord* receiver) const;
    std::string GetFormatCommentCode() const override { return "H2600"; }

private:
    void WriteVessel(const UkooaVesselDetails& vessel);
};

} // namespace Domain
