#include "survey/P1FileTypeRules.h"

#include "survey/DomainDefinitions.h"
#include "utils/StringUtils.h"

#include <string>
#include <vector>

namespace Domain {

namespace {

constexpr size_t FixedRecordLength = 80;
constexpr size_t MinimumP190DataLength = 47;

bool StartsWith(std::string_view line, std::string_view text) {
    return line.substr(0, text.size()) == text;
}

bool Contains(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Column n counted from 1; the line is long enough wherever this is used.
char Column(std::string_view line, size_t n) {
    return line[n - 1];
}

bool IsFixedRecord(std::string_view line) {
    return line.size() == FixedRecordLength && Column(line, 80) != ' ';
}

int P111HeaderType(std::string_view line) {
    const std::vector<std::string> fields = Utils::SplitString(line, ',', true);
    return fields.size() >= 3 && fields[2] == "1" ? PxP111File : PxUnknownFile;
}

std::optional<int> HeaderType(std::string_view line) {
    if (Contains(line, "2.1"))
        return PxSPS2File;
    if (Contains(line, "SPS001") || Contains(line, "1.0"))
        return PxSPS1File;
    return std::nullopt;
}

bool IsP190DataRecord(std::string_view line) {
    const std::string_view hemispheres = "ENWS";
    return std::string_view("VSZCAETGOQ").find(line.front()) != std::string_view::npos &&
           line.size() >= MinimumP190DataLength &&
           (hemispheres.find(Column(line, 35)) != std::string_view::npos ||
            hemispheres.find(Column(line, 46)) != std::string_view::npos);
}

std::optional<int> PointRecordType(std::string_view line) {
    if (!IsFixedRecord(line))
        return std::nullopt;
    if (IsLetter(Column(line, 25)))
        return PxSPS2File;
    if (IsLetter(Column(line, 27)))
        return PxSPS1File;
    return std::nullopt;
}

int RelationRecordType(std::string_view line) {
    const bool sps2 = Column(line, 25) == '.' && Column(line, 67) == '.' && Column(line, 77) == '.';
    return sps2 ? PxSPS2File : PxSPS1File;
}

} // namespace

std::optional<int> ClassifyP1Line(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    const std::string line = Utils::UpperCaseAscii(text);
    if (StartsWith(line, "IOGP") || StartsWith(line, "OGP"))
        return P111HeaderType(line);
    if (StartsWith(line, "H0000"))
        return PxH0000File;
    if (StartsWith(line, "H0100"))
        return PxP190File;
    if (StartsWith(line, "H00"))
        return HeaderType(line);
    if (IsP190DataRecord(line))
        return PxP190File;
    if (line.front() == 'S' || line.front() == 'R')
        return PointRecordType(line);
    if (line.front() == 'X' && IsFixedRecord(line))
        return RelationRecordType(line);
    return std::nullopt;
}

} // namespace Domain
