#include "survey/P1FileSPS.h"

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

void P1FileSPS::ReadLineSequenceNumber(const std::string& line) {
    if (GetFileType() != PxSPS2File || !line.starts_with("H023"))
        return;
    const std::string number = line.size() >= LineSequenceColumn ? line.substr(LineSequenceColumn - 1) : "";
    details.lineSequenceNumber = Utils::ToInt(Utils::Trim(Utils::RemoveText(number, ";")), 0);
}

bool P1FileSPS::Scan(App::IStreamSource& source) {
    bool firstTaken = false;
    return ScanUkooaLines(source, "H02", GetScanToEnd(), details, [&](const std::string& line) {
        ReadLineSequenceNumber(line);
        const char recordType = line.front();
        if (recordType != 'R' && recordType != 'S' && recordType != 'X')
            return UkooaLineResult::Read;
        if (details.pointKind == -1)
            details.pointKind = PointKind(recordType);
        if (recordType == 'X')
            return UkooaLineResult::Read;
        const UkooaPointReading record = ReadUkooaPointRecord(line, columns);
        currentPointNumber = record.pointNumber;
        if (firstTaken) {
            TakeLaterRecord(record);
            return UkooaLineResult::Read;
        }
        firstTaken = true;
        details.lineName = ReadUkooaLineName(line, columns);
        TakeFirstRecord(record);
        return UkooaLineResult::FirstRecordsTaken;
    });
}

} // namespace Domain
