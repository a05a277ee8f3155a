#pragma once

#include "survey/DomainDefinitions.h"

#include <map>
#include <string>
#include <vector>

// The input records of the UKOOA file builders.
namespace Domain {

// Builder options, passed by value.
struct UkooaFileBuilderParms {
    bool writeDepth = false;          // P1/90 point records carry the depth or height field
    bool writeTime = false;           // P1/90 point records carry day of year and time
    bool spsShortRecords = false;     // SPS point records in the short layout
    bool fractionalSeconds = false;   // times with six decimals of seconds, in the wide point records
    bool spsExtended = false;         // SPS point records with the extended tail (107 columns)
    bool separateTimeRecords = false; // SPS precise times as "C" time records
    std::string timeRecordTag;        // printed in those "C" records; at most its first 7 characters
    // Decimals of grid coordinates: 0 one decimal, with northings too large for the field reduced by
    // 10,000,000; 1 one decimal, whole numbers at such northings; any other value whole numbers.
    int coordinateMode = 0;
    bool spsWholeCoordinates = false;
};

// One receiver group. The time is carried, but no receiver writer prints it.
struct UkooaRxRecord {
    int receiver = 0;
    double easting = 0.0;
    double northing = 0.0;
    double depth = 0.0;
    UkooaTime time;
};

// The receivers of one shot: cable index (see CableIndex), ascending, to the cable's receivers in the order
// they were added.
using UkooaRxRecordsForShot = std::map<int, std::vector<UkooaRxRecord>>;

// Number of symbols of the cable alphabet "0"-"9", "A"-"Z", "a"-"z".
inline constexpr int CableAlphabetSize = 62;

// The index of a cable character: its place in the 62-symbol alphabet, and for any other byte (a blank,
// punctuation, a byte above 127) 62 plus the byte's value, so that every cable character keeps its own
// cable and comes back unchanged, after the alphabet's cables.
int CableIndex(char cable);
// The character of a cable index: the inverse of CableIndex; a blank for an index outside its range.
char CableCharacter(int index);

} // namespace Domain
