#pragma once

#include "survey/P1FileDetails.h"
#include "survey/PxTimeStamp.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace App {
class IStreamSource;
}

// The fixed-column point records of UKOOA P1/90 and SPS files, as their readers take them. Columns are
// counted from 1 on the upper-cased line; a range beyond the end of a short line holds what is there, so a
// short record reads 0 for what it lacks.
namespace Domain {

struct ColumnRange {
    size_t first = 1;
    size_t last = 1;
};

// Where one format keeps the values of its point records.
struct UkooaPointColumns {
    ColumnRange lineName;
    ColumnRange pointNumber;
    bool decimalPointNumber = false; // SPS 2.1 writes the point number as a decimal number
    ColumnRange easting;
    ColumnRange northing;
    ColumnRange dayOfYear;
    ColumnRange hour;
    ColumnRange minute;
    ColumnRange second;
};

inline constexpr UkooaPointColumns P190PointColumns{{2, 13},  {20, 25}, false,    {47, 55}, {56, 64},
                                                    {71, 73}, {74, 75}, {76, 77}, {78, 79}};
inline constexpr UkooaPointColumns SPS1PointColumns{{2, 17},  {18, 25}, false,    {47, 55}, {56, 65},
                                                    {72, 74}, {75, 76}, {77, 78}, {79, 80}};
inline constexpr UkooaPointColumns SPS2PointColumns{{2, 11},  {12, 21}, true,     {47, 55}, {56, 65},
                                                    {72, 74}, {75, 76}, {77, 78}, {79, 80}};

// The number, time and position that a reader takes from one point record (the writers take theirs from a
// UkooaPointRecord). The time is in its year and day-of-year form, year 0 until the survey year is known.
struct UkooaPointReading {
    int pointNumber = 0;
    PxTimeStamp time;
    double easting = 0.0;
    double northing = 0.0;
};

// The text of the columns, possibly shorter or empty on a short line.
std::string_view ColumnText(std::string_view line, ColumnRange range);
// Fields that do not convert read 0.
UkooaPointReading ReadUkooaPointRecord(std::string_view line, const UkooaPointColumns& columns);
std::string ReadUkooaLineName(std::string_view line, const UkooaPointColumns& columns);

// The survey year that a year header names: of the four characters from each column 33 to 77 read as an
// integer, the last that lies after 1980 and not after the current year (of the program's clock).
std::optional<int> FindSurveyYear(std::string_view line);

// What a fixed-column reader made of a line.
enum class UkooaLineResult {
    Read,
    FirstRecordsTaken, // the scan ends now, or with scan-to-end goes on in the last part of the file
};

// The scan that the fixed-column formats share: the non-empty lines, upper-cased, go to `take`, after the
// survey year has been looked for in lines that begin with `yearHeader`; a line that begins with "EOF" ends
// the scan. The survey year goes into the time stamps that the scan read from records; a time stamp that no
// record wrote stays without a time rather than becoming a made-up date. False when the source could not be
// read as far as the scan needed.
bool ScanUkooaLines(App::IStreamSource& source, std::string_view yearHeader, bool scanToEnd,
                    P1FileDetails& details,
                    const std::function<UkooaLineResult(const std::string& line)>& take);

} // namespace Domain
