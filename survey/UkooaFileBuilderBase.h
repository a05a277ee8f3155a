#pragma once

#include "survey/UkooaFileBuilder.h"
#include "survey/UkooaRecordText.h"
#include "utils/TDateTime.h"

namespace Domain {

class UkooaGeodeticsStrings;

// What the UKOOA formats share: the line and record widths, comments, waypoints, details, file and end
// records, day-time and height fields, and the reporting of what could not be written. Each format supplies
// its records through the hooks.
class UkooaFileBuilderBase : public UkooaFileBuilder {
public:
    static constexpr int RecordWidth = 80;
    static constexpr int MaxTimeRecordTag = 7;

    UkooaFileBuilderBase(int fileType, App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms);

    bool WriteHeader(const UkooaHeaderData& header) override;
    bool WriteSurveyHeader(const UkooaHeaderData& header) override;
    bool WriteGeodeticHeader(const UkooaGeodeticData& geodetics) override;
    bool WriteEpsgHeader(const UkooaEpsgIdentification& identification) override;
    bool WriteWaypoint(double easting, double northing) override;
    bool WriteHeaderLine(std::string_view text) override;
    bool WriteLine(std::string_view text) override;
    bool WriteHeaderRecord(std::string_view code, std::string_view caption, std::string_view value) override;
    bool WriteComment(std::string_view text) override;
    bool WriteComments(const std::vector<std::string>& comments) override;
    bool WriteCommentRecord(std::string_view caption, std::string_view value) override;
    bool WriteCommentRecordIfSet(std::string_view caption, std::string_view value) override;
    bool WritePositionRecord(const UkooaPositionRecord& position) override;
    bool WritePointRecord(const UkooaPointRecord& point) override;
    bool WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) override;
    bool WriteFileRecord(const UkooaFileRecord& record) override;
    bool WriteEof() override;
    std::string GetCommentCode() const override;
    bool WriteDetailsRecord(std::string_view code, std::string_view caption,
                            const UkooaDetails& details) override;
    virtual bool WriteHeaderLines(const std::vector<std::string>& lines);

    // A depth or height in exactly `width` columns (4, or 6 for any other width): one decimal while that
    // fits (-9.9 to 99.9, -999.9 to 9999.9), else whole numbers (-999 to 9999, -99999 to 999999), else
    // blanks when `blankWhenOut`, else nines. Bounds are inclusive.
    static std::string FormatHeightField(double value, int width, bool blankWhenOut);
    // "dddd dd mmmm yyyy - hh:nnam/pm" in English, whatever the locale: "Tuesday 05 March 2024 - 02:07pm".
    static std::string IssueDateText(TDateTime time);

protected:
    // The per-format hooks.
    virtual void WriteSurveyHeaderRecords(const UkooaHeaderData& header) = 0;
    virtual void WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                            const UkooaGeodeticsStrings& strings) = 0;
    virtual void WriteEpsgHeaderRecords(const UkooaEpsgIdentification& identification) = 0;
    // Formats the header record and writes it.
    virtual void FormatHeaderRecord(std::string_view code, std::string_view caption,
                                    std::string_view value) = 0;
    virtual UkooaRecordText FormatPositionRecord(const UkooaPositionRecord& position) = 0;
    virtual UkooaRecordText FormatPointRecord(const UkooaPointRecord& point) = 0;
    virtual void WriteReceiverRecordLines(const UkooaRxRecordsForShot& receivers) = 0;
    virtual std::string GetFormatCommentCode() const = 0;

    // Pads or cuts the text to the record width of the file type: SPS 107 columns when extended, else 87
    // when wide, else 80; other formats 86 when wide, else 80.
    bool WriteFixedWidthLine(std::string_view text, bool wide, bool extended);
    int FixedWidth(bool wide, bool extended) const;
    // WriteFixedWidthLine, and the record reported when a value did not fit its columns.
    bool WriteRecord(const UkooaRecordText& record, bool wide, bool extended);

    // Whether times print their seconds with six decimals (the wide point records).
    bool FractionalTimes() const;
    // Day of year, hour, minute and second: "%03d%02d%02d%02d" of the whole second, or with `fraction` and
    // FractionalTimes "%03d%02d%02d%09.6f" of the seconds, carried so that they never read 60.
    UkooaRecordText FormatDayTime(const UkooaTime& time, bool fraction = true) const;

    // The header's issue date, or the current date and time of the program's clock.
    static std::string IssueDate(const UkooaHeaderData& header);
    // The datum transformation comments, for the geodetic headers that describe a missing shift.
    void WriteDatumTransformations(const UkooaGeodeticData& geodetics);

    // The record did not fit: it is named in the error list and the write fails.
    void ReportUnfit(std::string_view record);
    // Geodetic values that could not be worked out: each is named in the error list and the write fails.
    void ReportProblems(const std::vector<std::string>& problems);
    // The number of failures so far: a write succeeded when it did not change.
    size_t Failures() const { return failures; }

    const UkooaFileBuilderParms& Parms() const { return parms; }
    int FileType() const { return fileType; }

private:
    void Fail(const std::string& error);

    UkooaFileBuilderParms parms;
    int fileType;
    App::StreamWriter* lineWriter;
    size_t failures = 0;
    bool outputFailed = false;
};

} // namespace Domain
