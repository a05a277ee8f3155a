#include "survey/P1FileSPS.h"

#include "app/StreamSource.h"
#include "survey/P1FileTypeRules.h"
#include "survey/P1ScanLines.h"
#include "utils/StringUtils.h"

namespace Domain {

namespace {

constexpr size_t LineSequenceColumn = 33;

int PointKind(char recordType) {
    switch (recordType) {
    case 'S':
        return 0;
    case 'R':
        return 1;
    default:
        return 2;
    }
}

} // namespace

void P1FileSPS::ReadHeader(const std::string& line, SurveyYear& year) {
    if (!line.starts_with("H02"))
        return;
    year.Examine(line);
    if (GetFileType() == PxSPS2File && line.starts_with("H023")) {
        const std::string number =
            line.size() >= LineSequenceColumn ? line.substr(LineSequenceColumn - 1) : "";
        details.lineSequenceNumber = Utils::ToInt(Utils::Trim(Utils::RemoveText(number, ";")), 0);
    }
}

bool P1FileSPS::Scan(App::IStreamSource& source) {
    P1ScanLines lines(source);
    SurveyYear year;
    bool firstTaken = false;
    std::string text;
    while (lines.Next(text)) {
        if (text.empty())
            continue;
        const std::string line = UpperCasedLine(text);
        ReadHeader(line, year);
        if (line.starts_with("EOF"))
            break;
        const char recordType = line.front();
        if (recordType != 'R' && recordType != 'S' && recordType != 'X')
            continue;
        if (details.pointKind == -1)
            details.pointKind = PointKind(recordType);
        if (recordType == 'X')
            continue;
        const UkooaPointRecord record = ReadUkooaPointRecord(line, columns);
        currentPointNumber = record.pointNumber;
        if (firstTaken) {
            TakeLaterRecord(record);
            continue;
        }
        firstTaken = true;
        details.lineName = ReadUkooaLineName(line, columns);
        TakeFirstRecord(record);
        if (!GetScanToEnd())
            break;
        lines.EnterTail();
    }
    year.ApplyTo(details);
    return lines.Succeeded();
}

} // namespace Domain
