#include "survey/P1FileP111.h"

#include "app/StreamSource.h"
#include "survey/P1ScanLines.h"
#include "survey/Px11Variant.h"
#include "utils/StringUtils.h"

#include <optional>

namespace Domain {

namespace {

constexpr size_t IdentifierLength = 8;
constexpr size_t DataRecordSplitLength = 200;
constexpr size_t DataRecordFields = 14;
constexpr size_t TimeFields = 12;
constexpr double SecondsPerDay = 86'400.0;

// Field n counted from 1; the caller has checked the count.
const std::string& Field(const std::vector<std::string>& fields, size_t n) {
    return fields[n - 1];
}

int IntField(const std::vector<std::string>& fields, size_t n) {
    return Utils::ToInt(Field(fields, n), 0);
}

double DoubleField(const std::vector<std::string>& fields, size_t n) {
    return Utils::ToDouble(Field(fields, n), 0.0);
}

std::vector<std::string> SplitFields(std::string_view line) {
    return Utils::SplitString(line, ',', true);
}

int Lookup(const std::map<int, int>& map, int key) {
    const auto found = map.find(key);
    return found == map.end() ? 0 : found->second;
}

// "YYYY:MM:DD", a date of the calendar.
std::optional<TDateTime> ReadEpoch(const std::string& text) {
    const std::vector<std::string> parts = Utils::SplitString(text, ':');
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].empty() || parts[1].size() > 2 ||
        parts[2].empty() || parts[2].size() > 2)
        return std::nullopt;
    for (const std::string& part : parts)
        if (part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
    return TDateTime::TryEncode(
        {Utils::ToInt(parts[0], 0), Utils::ToInt(parts[1], 0), Utils::ToInt(parts[2], 0)});
}

bool IsDataRecord(std::string_view line) {
    const std::string kind = Utils::UpperCaseAscii(line.substr(0, 2));
    return kind == "S1" || kind == "P1" || kind == "R1";
}

} // namespace

void P1FileP111::ReadHeader(const std::string& line) {
    if (line.starts_with("IOGP") || line.starts_with("OGP")) {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() >= 4 && !Field(fields, 4).empty())
            details.formatVersionIndex = P111VersionIndex(DoubleField(fields, 4));
        return;
    }
    const std::string identifier = Utils::UpperCaseAscii(std::string_view(line).substr(0, IdentifierLength));
    if (identifier == "HC,1,1,0") {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() >= 10 && !Field(fields, 6).empty())
            unitDataTypes[IntField(fields, 6)] = IntField(fields, 9);
    } else if (identifier == "HC,1,2,0") {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() < 12)
            return;
        TRS_details system;
        if (IntField(fields, 10) == 1) {
            if (const std::optional<TDateTime> epoch = ReadEpoch(Field(fields, 11))) {
                system.dateBased = true;
                system.epoch = epoch->Value();
            }
        }
        system.timeDataType = Lookup(unitDataTypes, IntField(fields, 12));
        timeReferenceSystems[IntField(fields, 6)] = system;
    } else if (identifier == "H1,0,2,0") {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() >= 8 && Field(fields, 6) == "8")
            details.lineSequenceNumber = IntField(fields, 7);
    } else if (identifier == "H1,1,0,0") {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() >= 11)
            positionRecordTypes[IntField(fields, 6)] = IntField(fields, 10);
    } else if (identifier == "H1,2,0,0") {
        const std::vector<std::string> fields = SplitFields(line);
        if (fields.size() >= 12)
            receiverRecordTypes[IntField(fields, 6)] = IntField(fields, 11);
    }
}

void P1FileP111::TakeDataRecord(const std::vector<std::string>& fields, bool first) {
    currentPointNumber = IntField(fields, 5);
    const bool position = Field(fields, 1) == "P1";
    if (first) {
        details.firstPointNumber = currentPointNumber;
        details.lineName = Field(fields, 3);
        details.firstTimeStamp = PxTimeStamp(TDateTime(GetRecordTime(fields)));
    } else {
        details.lastPointNumber = currentPointNumber;
        if (currentPointNumber == previousPointNumber)
            return;
    }
    if (!position)
        return;
    if (first || !details.firstPositionSet) {
        details.firstEasting = DoubleField(fields, 13);
        details.firstNorthing = DoubleField(fields, 14);
        details.firstPositionSet = true;
    } else {
        details.lastEasting = DoubleField(fields, 13);
        details.lastNorthing = DoubleField(fields, 14);
        details.lastPositionSet = true;
    }
    previousPointNumber = currentPointNumber;
}

bool P1FileP111::Scan(App::IStreamSource& source) {
    P1ScanLines lines(source);
    bool firstTaken = false;
    std::vector<std::string> lastTaken;
    std::string line;
    while (lines.Next(line)) {
        if (line.empty())
            continue;
        if (!firstTaken)
            ReadHeader(line);
        if (!IsDataRecord(line))
            continue;
        std::vector<std::string> fields =
            SplitFields(std::string_view(line).substr(0, DataRecordSplitLength));
        if (fields.size() < DataRecordFields)
            continue; // a short or cut record: the last record taken keeps its place
        TakeDataRecord(fields, !firstTaken);
        lastTaken = std::move(fields);
        if (firstTaken)
            continue;
        firstTaken = true;
        if (!GetScanToEnd())
            break;
        lines.EnterTail();
    }
    details.lastTimeStamp = PxTimeStamp(TDateTime(GetRecordTime(lastTaken)));
    return lines.Succeeded();
}

double P1FileP111::GetRecordTime(const std::vector<std::string>& fields) const {
    if (fields.size() < TimeFields)
        return 0.0;
    const std::string kind = Utils::UpperCaseAscii(Field(fields, 1));
    int code = 0;
    if (kind == "S1" || kind == "P1")
        code = Lookup(positionRecordTypes, IntField(fields, 11));
    else if (kind == "R1")
        code = Lookup(receiverRecordTypes, IntField(fields, 11));
    if (code <= 0 || Field(fields, 8).empty())
        return 0.0;
    const auto found = timeReferenceSystems.find(code);
    const TRS_details system = found == timeReferenceSystems.end() ? TRS_details{} : found->second;
    const Px11::Variant time(Field(fields, 8), system.timeDataType);
    if (!time.HasValue())
        return 0.0; // no time, rather than a date made of the null value
    switch (time.GetDataType()) {
    case Px11::IntegerType:
    case Px11::FloatType:
        return system.epoch + time.GetValue() / SecondsPerDay;
    case Px11::DateTimeType:
    case Px11::JulianDateTimeType:
        return time.GetValue(); // a calendar date carries its own origin
    default:
        return time.GetValue() + (system.dateBased ? system.epoch : 0.0);
    }
}

} // namespace Domain
