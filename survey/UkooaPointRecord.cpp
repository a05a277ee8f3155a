#include "survey/UkooaPointRecord.h"

#include "survey/P1ScanLines.h"
#include "utils/StringUtils.h"
#include "utils/TDateTime.h"

#include <cmath>
#include <limits>

namespace Domain {

namespace {

constexpr size_t FirstYearColumn = 33;
constexpr size_t LastYearColumn = 77;
constexpr size_t YearWidth = 4;
constexpr int EarliestSurveyYear = 1980; // exclusive

int ColumnInt(std::string_view line, ColumnRange range) {
    return Utils::ToInt(ColumnText(line, range), 0);
}

double ColumnDouble(std::string_view line, ColumnRange range) {
    return Utils::ToDouble(ColumnText(line, range), 0.0);
}

// The whole part of a decimal number, cut toward zero; 0 when it does not fit an int.
int WholePart(double value) {
    const double whole = std::trunc(value);
    if (!(whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max()))
        return 0;
    return static_cast<int>(whole);
}

} // namespace

std::string_view ColumnText(std::string_view line, ColumnRange range) {
    if (range.first < 1 || range.first > line.size() || range.last < range.first)
        return {};
    return line.substr(range.first - 1, range.last - range.first + 1);
}

UkooaPointReading ReadUkooaPointRecord(std::string_view line, const UkooaPointColumns& columns) {
    UkooaPointReading record;
    record.pointNumber = columns.decimalPointNumber ? WholePart(ColumnDouble(line, columns.pointNumber))
                                                    : ColumnInt(line, columns.pointNumber);
    record.easting = ColumnDouble(line, columns.easting);
    record.northing = ColumnDouble(line, columns.northing);
    record.time.isDateTime = false;
    record.time.dayOfYear = ColumnInt(line, columns.dayOfYear);
    record.time.hour = ColumnInt(line, columns.hour);
    record.time.minute = ColumnInt(line, columns.minute);
    record.time.second = ColumnInt(line, columns.second);
    return record;
}

std::string ReadUkooaLineName(std::string_view line, const UkooaPointColumns& columns) {
    return Utils::Trim(ColumnText(line, columns.lineName));
}

std::optional<int> FindSurveyYear(std::string_view line) {
    const int currentYear = TDateTime::Now().Decode().year;
    std::optional<int> found;
    for (size_t column = FirstYearColumn; column <= LastYearColumn; ++column) {
        const int year = Utils::ToInt(ColumnText(line, {column, column + YearWidth - 1}), 0);
        if (year > EarliestSurveyYear && year <= currentYear)
            found = year;
    }
    return found;
}

bool ScanUkooaLines(App::IStreamSource& source, std::string_view yearHeader, bool scanToEnd,
                    P1FileDetails& details,
                    const std::function<UkooaLineResult(const std::string& line)>& take) {
    P1ScanLines lines(source);
    std::optional<int> year;
    std::string text;
    while (lines.Next(text)) {
        if (text.empty())
            continue;
        const std::string line = Utils::UpperCaseAscii(text);
        if (!year && line.starts_with(yearHeader))
            year = FindSurveyYear(line);
        if (line.starts_with("EOF"))
            break;
        if (take(line) == UkooaLineResult::FirstRecordsTaken) {
            if (!scanToEnd)
                break;
            lines.EnterTail();
        }
    }
    if (year) {
        for (PxTimeStamp* stamp : {&details.firstTimeStamp, &details.lastTimeStamp})
            if (!stamp->isDateTime)
                stamp->SetYear(*year);
    }
    return lines.Succeeded();
}

} // namespace Domain
