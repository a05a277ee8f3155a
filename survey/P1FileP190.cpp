#include "survey/P1FileP190.h"

#include "survey/UkooaPointRecord.h"

namespace Domain {

bool P1FileP190::Scan(App::IStreamSource& source) {
    bool firstTaken = false;
    bool secondTaken = false;
    return ScanUkooaLines(source, "H0200", GetScanToEnd(), details, [&](const std::string& line) {
        if (line.front() == 'H' || line.front() == 'R')
            return UkooaLineResult::Read;
        const UkooaPointReading record = ReadUkooaPointRecord(line, P190PointColumns);
        currentPointNumber = record.pointNumber;
        if (secondTaken) {
            TakeLaterRecord(record);
            return UkooaLineResult::Read;
        }
        // A blank line name is a name like any other: the first record is taken once.
        const std::string lineName = ReadUkooaLineName(line, P190PointColumns);
        if (!firstTaken) {
            firstTaken = true;
            details.lineName = lineName;
            TakeFirstRecord(record);
            return UkooaLineResult::Read;
        }
        secondTaken = true;
        if (lineName != details.lineName) {
            details.lineName = lineName;
            TakeFirstRecord(record);
        }
        return UkooaLineResult::FirstRecordsTaken;
    });
}

} // namespace Domain
