#pragma once

#include "survey/P1File.h"

#include <map>
#include <string>
#include <vector>

namespace Domain {

// The reader of IOGP P1/11 files: comma-separated header records define units, time reference systems and
// record types; "S1", "P1" and "R1" data records give the line, the points, their times (through the time
// reference system that the record's type names) and, from "P1" records, positions.
class P1FileP111 final : public P1File {
public:
    struct TRS_details {
        bool dateBased = false; // the system counts time from a calendar epoch
        double epoch = 0.0;     // days since 1899-12-30, when date based
        int timeDataType = 0;   // the data type in which record times of the system are written
    };

    P1FileP111(std::string name, std::string entryName, bool scanToEnd)
        : P1File(std::move(name), std::move(entryName), scanToEnd, PxP111File) {}

    // Header records count until the first data record. The last time is that of the last data record
    // taken, the record that gave the last point number.
    bool Scan(App::IStreamSource& source) override;
    // The record's time as a date-time value; 0 (no time) when the record has fewer than 12 fields, names no
    // time reference system, has an empty time field, or a time that does not convert.
    double GetRecordTime(const std::vector<std::string>& fields) const;

private:
    void ReadHeader(const std::string& line);
    void TakeDataRecord(const std::vector<std::string>& fields, bool first);

    std::map<int, int> unitDataTypes;
    std::map<int, TRS_details> timeReferenceSystems;
    std::map<int, int> positionRecordTypes;
    std::map<int, int> receiverRecordTypes;
};

} // namespace Domain
