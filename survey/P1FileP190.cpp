#include "survey/P1FileP190.h"

#include "app/StreamSource.h"
#include "survey/P1FileTypeRules.h"
#include "survey/P1ScanLines.h"

namespace Domain {

bool P1FileP190::Scan(App::IStreamSource& source) {
    P1ScanLines lines(source);
    SurveyYear year;
    bool firstTaken = false;
    bool secondTaken = false;
    std::string text;
    while (lines.Next(text)) {
        if (text.empty())
            continue;
        const std::string line = UpperCasedLine(text);
        if (line.starts_with("H0200"))
            year.Examine(line);
        if (line.front() == 'H' || line.front() == 'R')
            continue;
        if (line.starts_with("EOF"))
            break;
        const UkooaPointRecord record = ReadUkooaPointRecord(line, P190PointColumns);
        currentPointNumber = record.pointNumber;
        if (secondTaken) {
            TakeLaterRecord(record);
            continue;
        }
        // A blank line name is a name like any other: the first record is taken once.
        const std::string lineName = ReadUkooaLineName(line, P190PointColumns);
        if (!firstTaken) {
            firstTaken = true;
            details.lineName = lineName;
            TakeFirstRecord(record);
            continue;
        }
        secondTaken = true;
        if (lineName != details.lineName) {
            details.lineName = lineName;
            TakeFirstRecord(record);
        }
        if (!GetScanToEnd())
            break;
        lines.EnterTail();
    }
    year.ApplyTo(details);
    return lines.Succeeded();
}

} // namespace Domain
