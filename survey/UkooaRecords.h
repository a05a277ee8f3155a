#pragma once

#include "app/AppDefinitions.h"
#include "survey/DomainDefinitions.h"
#include "survey/UkooaGeodeticData.h"

#include <array>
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

// A name and five identifiers, as the P1/90 details records (vessel, source, streamer, other) print them.
struct UkooaDetails {
    std::string name;
    std::array<std::string, 5> identifiers;
};

struct UkooaVesselDetails {
    UkooaDetails vessel;
    std::vector<UkooaDetails> sources;
    std::vector<UkooaDetails> streamers;
    std::vector<UkooaDetails> others;
    std::string comment; // written as a comment record after the vessel's details, when not empty
};

// One P1/90 offset record: a caption, two whole numbers and two offsets.
struct UkooaOffsetRecord {
    std::string caption;
    int first = 0;
    int second = 0;
    double x = 0.0;
    double y = 0.0;
};

// What the header records of the UKOOA formats say. Each format prints its own part (see its builder).
struct UkooaHeaderData {
    std::string surveyName; // P6/98
    std::string surveyArea;
    std::string surveyDetails;
    std::string surveyDate;
    std::string issueDate;        // empty: the current date and time when the header is written
    std::string issueDateCaption; // P1/90; empty: "TAPE DATE"
    std::string tapeVersion;      // P1/90: empty gives "UK00A P1/90"
    std::string linePrefix;       // P1/90: empty gives "N/A"
    int lineSequenceNumber = 0;   // SPS 2.1
    std::string client;
    std::string geophysicalContractor;
    std::string positioningContractor;
    std::string positioningProcessing;
    std::string positioningSystem;
    std::string coordinateLocation;
    std::string offsetFromCoordinateLocation; // SPS: empty gives "None"
    std::string clockTime;
    std::string fieldComputerSystems;
    int receiverGroupsPerShot = 0;
    std::vector<UkooaVesselDetails> vessels;
    std::vector<UkooaOffsetRecord> offsets;
    UkooaGeodeticData geodetics;
    std::vector<std::string> headerLines; // written as they are after the geodetic header
    std::vector<std::string> comments;    // comment records at the end of the header
    std::string binGridDescriptor;        // P6/98
};

// What the EPSG records of a P6/98 header identify: the projected CRS and the release of the dataset it was
// taken from, as the dataset labels it ("IOGP (EPSG) 12.047").
struct UkooaEpsgIdentification {
    const EPSG::Crs* projectedCrs = nullptr; // not owned; may be absent
    std::string datasetVersion;
};

// One point (a shot or a receiver station). The P1/90 and SPS point writers each read their part.
struct UkooaPointRecord {
    char recordId = ' ';
    std::string lineName;
    std::string spare; // P1/90 columns 14-16
    char vesselId = ' ';
    char sourceId = ' ';
    char otherId = ' ';
    double pointNumber = 0.0;
    double latitude = 0.0;  // radians, positive north
    double longitude = 0.0; // radians, positive east
    double easting = 0.0;
    double northing = 0.0;
    double waterDepth = 0.0; // the six-column depth or height field
    double pointDepth = 0.0; // SPS
    double elevation = 0.0;  // SPS surface elevation
    UkooaTime time;
    // P1/90 records without a time may end in one of these instead.
    bool hasExtraValue = false;
    double extraValue = 0.0; // "%16.3f"
    bool hasShortValue = false;
    double shortValue = 0.0; // "%6.1f"
    // SPS
    int pointIndex = 0;
    std::array<char, 2> pointCode{' ', ' '};
    bool hasSeismicDatum = false;
    int seismicDatum = 0;
    bool hasPreciseTime = false; // written as a "C" time record when the builder separates time records
    // The SPS 107-column tail: a character, three numbers, five states (0, 1, 2; any other value prints a
    // blank) and a last number (NoTailValue prints blank).
    static constexpr int NoTailValue = -999'999'999;
    char tailCode = ' ';
    std::array<int, 3> tailValues{};
    std::array<int, 5> tailStates{};
    int tailLast = NoTailValue;
};

// A P1/90 position line: a name, a position and a free suffix.
struct UkooaPositionRecord {
    std::string name;
    std::string suffix;
    double latitude = 0.0; // radians
    double longitude = 0.0;
    double easting = 0.0;
    double northing = 0.0;
};

struct UkooaFileRecord {
    std::string name;
    int number = 0;
    std::string description;
    double value = App::NullDouble; // App::NullDouble: none
    UkooaTime time;
};

// Number of symbols of the cable alphabet "0"-"9", "A"-"Z", "a"-"z".
inline constexpr int CableAlphabetSize = 62;

// The index of a cable character: its place in the 62-symbol alphabet, and for any other byte (a blank,
// punctuation, a byte above 127) 62 plus the byte's value, so that every cable character keeps its own
// cable and comes back unchanged, after the alphabet's cables.
int CableIndex(char cable);
// The character of a cable index: the inverse of CableIndex; a blank for an index outside its range.
char CableCharacter(int index);

} // namespace Domain
