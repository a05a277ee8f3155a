#include "survey/UkooaFileBuilderBase.h"

#include "app/StreamWriter.h"
#include "survey/DatumTransformationComments.h"
#include "survey/UkooaGeodeticsStrings.h"
#include "survey/UkooaTimeCarry.h"
#include "utils/FieldFormat.h"
#include "utils/StringUtils.h"

#include <array>
#include <cmath>

namespace Domain {

namespace {

constexpr int WaypointCaptionWidth = 45;
constexpr std::array<const char*, 7> WeekdayNames = {"Saturday",  "Sunday",   "Monday", "Tuesday",
                                                     "Wednesday", "Thursday", "Friday"};
constexpr std::array<const char*, 12> MonthNames = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};

// What a four- and a six-column height field hold with one decimal and as whole numbers.
struct HeightRanges {
    double lowestTenths;
    double highestTenths;
    double lowestWhole;
    double highestWhole;
};
constexpr HeightRanges NarrowHeight{-9.9, 99.9, -999.0, 9999.0};
constexpr HeightRanges WideHeight{-999.9, 9999.9, -99999.0, 999999.0};

// 1899-12-30, day 0 of TDateTime, was a Saturday.
int WeekdayIndex(const TDateTime::Parts& parts) {
    const auto days = static_cast<long long>(TDateTime::Encode(parts.year, parts.month, parts.day).Value());
    return static_cast<int>(((days % 7) + 7) % 7);
}

} // namespace

UkooaFileBuilderBase::UkooaFileBuilderBase(int type, App::StreamWriter* writer,
                                           const UkooaFileBuilderParms& options)
    : parms(options), fileType(type), lineWriter(writer) {
    parms.timeRecordTag = Utils::TruncateString(parms.timeRecordTag, MaxTimeRecordTag, false);
}

bool UkooaFileBuilderBase::WriteHeader(const UkooaHeaderData& header) {
    const size_t before = failures;
    WriteSurveyHeader(header);
    WriteGeodeticHeader(header.geodetics);
    WriteHeaderLines(header.headerLines);
    WriteComments(header.comments);
    return failures == before;
}

bool UkooaFileBuilderBase::WriteSurveyHeader(const UkooaHeaderData& header) {
    const size_t before = failures;
    WriteSurveyHeaderRecords(header);
    return failures == before;
}

bool UkooaFileBuilderBase::WriteGeodeticHeader(const UkooaGeodeticData& geodetics) {
    const size_t before = failures;
    const UkooaGeodeticsStrings strings(geodetics);
    WriteGeodeticHeaderRecords(geodetics, strings);
    ReportProblems(strings.problems);
    return failures == before;
}

bool UkooaFileBuilderBase::WriteEpsgHeader(const UkooaEpsgIdentification& identification) {
    const size_t before = failures;
    WriteEpsgHeaderRecords(identification);
    return failures == before;
}

bool UkooaFileBuilderBase::WriteWaypoint(double easting, double northing) {
    const int decimals = parms.coordinateMode == 0 || parms.coordinateMode == 1 ? 1 : 0;
    UkooaRecordText record;
    record.Left(GetCommentCode() + " WAYPOINT (E, N)", WaypointCaptionWidth)
        .Fixed(easting, 10, decimals)
        .Fixed(northing, 10, decimals);
    return WriteRecord(record, false, false);
}

// A text that reaches past the record is still written cut, but the cut is reported: it loses a value.
bool UkooaFileBuilderBase::WriteHeaderLine(std::string_view text) {
    return WriteRecord(UkooaRecordText().Text(text), false, false);
}

bool UkooaFileBuilderBase::WriteLine(std::string_view text) {
    if (lineWriter) {
        lineWriter->WriteIndented(text, 0);
        if (!lineWriter->HasErrors())
            return true;
    }
    ++failures;
    if (!outputFailed) {
        if (lineWriter)
            CopyErrorsFrom(*lineWriter, false);
        else
            AddError("No output to write the records to");
    }
    outputFailed = true;
    return false;
}

bool UkooaFileBuilderBase::WriteHeaderRecord(std::string_view code, std::string_view caption,
                                             std::string_view value) {
    const size_t before = failures;
    FormatHeaderRecord(code, caption, value);
    return failures == before;
}

bool UkooaFileBuilderBase::WriteComment(std::string_view text) {
    std::string line = GetCommentCode();
    line += ' ';
    line += text;
    return WriteHeaderLine(line);
}

bool UkooaFileBuilderBase::WriteComments(const std::vector<std::string>& comments) {
    const size_t before = failures;
    for (const std::string& comment : comments)
        WriteComment(comment);
    return failures == before;
}

bool UkooaFileBuilderBase::WriteCommentRecord(std::string_view caption, std::string_view value) {
    return WriteHeaderRecord(GetCommentCode(), caption, value);
}

bool UkooaFileBuilderBase::WriteCommentRecordIfSet(std::string_view caption, std::string_view value) {
    return value.empty() || WriteCommentRecord(caption, value);
}

bool UkooaFileBuilderBase::WritePositionRecord(const UkooaPositionRecord& position) {
    const UkooaRecordText record = FormatPositionRecord(position);
    if (!record.Fits())
        ReportUnfit(record.Str());
    return WriteLine(record.Str()) && record.Fits();
}

bool UkooaFileBuilderBase::WritePointRecord(const UkooaPointRecord& point) {
    return WriteRecord(FormatPointRecord(point), parms.fractionalSeconds && !parms.separateTimeRecords,
                       parms.spsExtended);
}

bool UkooaFileBuilderBase::WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) {
    const size_t before = failures;
    WriteReceiverRecordLines(receivers);
    return failures == before;
}

// The time goes in whole seconds: the fraction would reach past the record's 80 columns.
bool UkooaFileBuilderBase::WriteFileRecord(const UkooaFileRecord& file) {
    UkooaRecordText record;
    record.Char('F').Left(file.name, 12).Text("      ").Int(file.number, 6).Char(' ');
    record.Left(file.description, 17).Text("   ");
    if (file.value == App::NullDouble)
        record.Right(" ", 10);
    else
        record.Fixed(file.value, 10, 2);
    record.Text(std::string(14, ' ')).Append(FormatDayTime(file.time, false));
    return WriteRecord(record, false, false);
}

bool UkooaFileBuilderBase::WriteEof() {
    return WriteHeaderLine("EOF");
}

std::string UkooaFileBuilderBase::GetCommentCode() const {
    return GetFormatCommentCode();
}

bool UkooaFileBuilderBase::WriteDetailsRecord(std::string_view code, std::string_view caption,
                                              const UkooaDetails& details) {
    const auto text = [](const std::string& value) { return value.empty() ? std::string(" ") : value; };
    std::string value = Utils::PadString(text(details.name), 24, false);
    for (const std::string& identifier : details.identifiers)
        value += Utils::PadString(text(identifier), 4, true);
    return WriteHeaderRecord(code, caption, value);
}

bool UkooaFileBuilderBase::WriteHeaderLines(const std::vector<std::string>& lines) {
    const size_t before = failures;
    for (const std::string& line : lines)
        WriteHeaderLine(line);
    return failures == before;
}

std::string UkooaFileBuilderBase::FormatHeightField(double value, int width, bool blankWhenOut) {
    const HeightRanges& r = width == 4 ? NarrowHeight : WideHeight;
    if (value >= r.lowestTenths && value <= r.highestTenths)
        return Utils::FormatFixed(value, width, 1);
    if (value >= r.lowestWhole && value <= r.highestWhole)
        return Utils::FormatFixed(value, width, 0);
    return std::string(static_cast<size_t>(width), blankWhenOut ? ' ' : '9');
}

std::string UkooaFileBuilderBase::IssueDateText(TDateTime time) {
    const TDateTime::Parts p = time.Decode();
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    return std::string(WeekdayNames[static_cast<size_t>(WeekdayIndex(p))]) + " " +
           Utils::FormatIntZero(p.day, 2) + " " + MonthNames[static_cast<size_t>(p.month - 1)] + " " +
           Utils::FormatIntZero(p.year, 4) + " - " + Utils::FormatIntZero(hour12, 2) + ":" +
           Utils::FormatIntZero(p.minute, 2) + (p.hour < 12 ? "am" : "pm");
}

int UkooaFileBuilderBase::FixedWidth(bool wide, bool extended) const {
    if (IsSPSFileType(fileType))
        return extended ? 107 : wide ? 87 : RecordWidth;
    return wide ? 86 : RecordWidth;
}

bool UkooaFileBuilderBase::WriteFixedWidthLine(std::string_view text, bool wide, bool extended) {
    const int width = FixedWidth(wide, extended);
    return WriteLine(Utils::PadString(Utils::TruncateString(text, width, false), width, false));
}

bool UkooaFileBuilderBase::WriteRecord(const UkooaRecordText& record, bool wide, bool extended) {
    const std::string& text = record.Str();
    const auto width = static_cast<size_t>(FixedWidth(wide, extended));
    // Blanks beyond the width are the layout's own padding; anything else would be lost.
    const bool fits = record.Fits() && (text.size() <= width || Utils::Trim(text.substr(width)).empty());
    if (!fits)
        ReportUnfit(text);
    return WriteFixedWidthLine(text, wide, extended) && fits;
}

bool UkooaFileBuilderBase::FractionalTimes() const {
    return parms.fractionalSeconds && !parms.spsExtended && !parms.separateTimeRecords;
}

UkooaRecordText UkooaFileBuilderBase::FormatDayTime(const UkooaTime& time, bool fraction) const {
    UkooaRecordText text;
    if (!fraction || !FractionalTimes())
        return text.IntZero(time.dayOfYear, 3)
            .IntZero(time.hour, 2)
            .IntZero(time.minute, 2)
            .IntZero(time.second, 2);
    UkooaTime carried = time;
    long long microseconds = 0;
    const bool rounded = RoundSecondsToMicroseconds(carried, microseconds);
    text.IntZero(carried.dayOfYear, 3).IntZero(carried.hour, 2).IntZero(carried.minute, 2);
    return text.FixedZero(rounded ? static_cast<double>(microseconds) / 1e6 : time.seconds, 9, 6);
}

std::string UkooaFileBuilderBase::IssueDate(const UkooaHeaderData& header) {
    return header.issueDate.empty() ? IssueDateText(TDateTime::Now()) : header.issueDate;
}

void UkooaFileBuilderBase::WriteDatumTransformations(const UkooaGeodeticData& geodetics) {
    std::vector<std::string> problems;
    WriteComments(DatumTransformationComments(geodetics, problems));
    ReportProblems(problems);
}

void UkooaFileBuilderBase::ReportUnfit(std::string_view record) {
    Fail("A value does not fit its columns in the record: " + Utils::Trim(record));
}

void UkooaFileBuilderBase::ReportProblems(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems)
        Fail("Geodetic value not available: " + problem);
}

void UkooaFileBuilderBase::Fail(const std::string& error) {
    ++failures;
    AddError(error);
}

} // namespace Domain
