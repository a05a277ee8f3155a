#pragma once

#include "survey/UkooaFileBuilderBase.h"

namespace Domain {

// Writes SPS 1 (file type 1) and SPS 2.1 (file type 2) records: header records ("%-4s%-28s%-48s" of code,
// caption and value, with ";" after the values of the codes that carry it) and source or receiver point
// records of 80 columns (87 with fractional seconds, 107 with the extended tail), in the normal or the
// short layout, or as "C" time records.
class SPSFileBuilder final : public UkooaFileBuilderBase {
public:
    SPSFileBuilder(int fileType, App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms);

protected:
    void WriteSurveyHeaderRecords(const UkooaHeaderData& header) override;
    void WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                    const UkooaGeodeticsStrings& strings) override;
    void WriteEpsgHeaderRecords(const UkooaEpsgIdentification&) override {}
    void FormatHeaderRecord(std::string_view code, std::string_view caption, std::string_view value) override;
    UkooaRecordText FormatPositionRecord(const UkooaPositionRecord&) override { return {}; }
    UkooaRecordText FormatPointRecord(const UkooaPointRecord& point) override;
    void WriteReceiverRecordLines(const UkooaRxRecordsForShot&) override {}
    std::string GetFormatCommentCode() const override { return "H26"; }

private:
    bool IsSPS2() const { return FileType() == PxSPS2File; }
    UkooaRecordText FormatNormalRecord(const UkooaPointRecord& point) const;
    UkooaRecordText FormatShortRecord(const UkooaPointRecord& point) const;
    UkooaRecordText FormatTimeRecord(const UkooaPointRecord& point) const;
    void AppendGrid(UkooaRecordText& record, const UkooaPointRecord& point) const;
    void AppendExtendedTail(UkooaRecordText& record, const UkooaPointRecord& point,
                            long long microseconds) const;
};

} // namespace Domain
