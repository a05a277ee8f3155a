#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// UKOOA P1/90 files for tests and benchmarks, written and read here without the program's own code.
// Coordinates and depths are whole tenths, as the one-decimal columns hold them.
namespace TestSupport {

struct P190Receiver {
    int number = 0;
    int64_t easting = 0;
    int64_t northing = 0;
    int64_t depth = 0;

    bool operator==(const P190Receiver&) const = default;
};
std::ostream& operator<<(std::ostream& out, const P190Receiver& receiver);

// 26 columns: "%4d", easting and northing "%9.1f", depth "%4.1f" from -9.9 to 99.9, else "%4.0f".
std::string P190ReceiverGroup(const P190Receiver& receiver);
// "R", three groups (26 blanks for an absent one) and the cable byte: 80 bytes.
std::string P190ReceiverRecord(const std::vector<std::optional<P190Receiver>>& groups, char cable);
// A source record of 80 columns with a latitude and a longitude, as P1/90 data records have.
std::string P190SourceRecord(int shot, int64_t easting, int64_t northing);
std::vector<std::string> P190HeaderRecords();

// An R record that holds only what the P1/90 writer prints: 80 bytes, column 80 not a CR, and each group
// either 26 blanks or a receiver number of 1 or more right-aligned (with or without leading zeros), an
// easting and a northing "%9.1f", and a depth "%4.1f" from -9.9 to 99.9 or "%4.0f" beyond. Its present
// groups, each as the writer prints it (the receiver number "%4d", every other column as it stands), and the
// byte in column 80. Nothing for any other line, and for a record without a present group.
struct P190CanonicalRecord {
    std::vector<std::string> groups;
    char cable = ' ';
};
std::optional<P190CanonicalRecord> ReadCanonicalP190Record(std::string_view line);
// The values of a group as ReadCanonicalP190Record gives it.
P190Receiver ReceiverOfGroup(std::string_view group);

// A survey line: header records, then for each shot a source record and the receiver records of every
// cable, receivers 12.5 m apart with decimetre noise, as towed streamers give them.
struct P190SurveyOptions {
    int64_t minimumBytes = 1 << 20;
    int cables = 12;
    int receiversPerCable = 240;
    uint32_t seed = 1;
    std::string lineEnd = "\r\n";
};
// Hands the text to `sink` in pieces of about 1 MiB, so that files of any size take little memory.
void GenerateP190Survey(const P190SurveyOptions& options, const std::function<void(std::string_view)>& sink);
std::string MakeP190Survey(const P190SurveyOptions& options);
// False when the file could not be written.
bool WriteP190Survey(const std::string& path, const P190SurveyOptions& options);

// Lines (without line ends) of a P1/90 file full of what receiver records can hold: absent groups in any
// place, blank and unusual cable bytes, depths below -9.9 and above 99.9, coordinates at the limits of their
// columns (9,999,999.9 included), receiver numbers up to 9999, zero-padded and left-aligned receiver numbers,
// groups numbered 0 or below, blank and unreadable values, records longer than 80 bytes, R lines shorter than
// 80 bytes or without a receiver, lower-case "r" lines, empty lines and other records between blocks.
std::vector<std::string> MakeP190EdgeCaseLines(uint32_t seed, int records);

// IOGP P1/11 receiver ("R1") records as the decimator reads them: fields 13 and 14 hold the record's
// reference position, and the receivers follow from field 29 on, ten fields each, easting and northing first.
struct P111Receiver {
    std::string easting;
    std::string northing;
};
// The survey's R1 records, each given the receivers that `receiversOf` returns for its fields (which it may
// change: the reference position, say), the other fields of a receiver empty; every line ends with
// `lineEnd`, the other lines as they are.
using P111ReceiversOf = std::function<std::vector<P111Receiver>(std::vector<std::string>& fields)>;
std::string P111WithReceivers(std::string_view survey, const P111ReceiversOf& receiversOf,
                              const std::string& lineEnd = "\r\n");
// The value `units` / 10^decimals with that many decimals ("%.*f", no "-" before zero), right-aligned in at
// least `width` characters: as the undecimator writes a restored coordinate with width 9.
std::string FixedText(int64_t units, int decimals, size_t width = 0);

// Lines of a text, split at LF with one CR before it dropped, as the program's readers see them.
std::vector<std::string> SplitLines(std::string_view text);

} // namespace TestSupport
