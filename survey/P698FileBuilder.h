#pragma once

#include "survey/UkooaFileBuilderBase.h"

namespace Domain {

// Writes the header records of a UKOOA P6/98 bin-grid file ("%-6s%-26s%-48s" of code, caption and value):
// survey and bin-grid names, the geodetic and projection description, the bin-grid definition and the EPSG
// identification of the projected CRS. It writes no point or receiver records.
class P698FileBuilder final : public UkooaFileBuilderBase {
public:
    // The writers' file type for P6/98, which no reader produces (see PxFileType).
    static constexpr int FileType = 4;

    P698FileBuilder(App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms);

protected:
    void WriteSurveyHeaderRecords(const UkooaHeaderData& header) override;
    void WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                    const UkooaGeodeticsStrings& strings) override;
    void WriteEpsgHeaderRecords(const UkooaEpsgIdentification& identification) override;
    void FormatHeaderRecord(std::string_view code, std::string_view caption, std::string_view value) override;
    UkooaRecordText FormatPositionRecord(const UkooaPositionRecord&) override { return {}; }
    UkooaRecordText FormatPointRecord(const UkooaPointRecord&) override { return {}; }
    void WriteReceiverRecordLines(const UkooaRxRecordsForShot&) override {}
    std::string GetFormatCommentCode() const override { return "H2100"; }

private:
    void WriteBinGridRecords(const UkooaGeodeticData& geodetics);
};

} // namespace Domain
