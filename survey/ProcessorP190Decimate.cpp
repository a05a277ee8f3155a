#include "survey/ProcessorP190Decimate.h"

#include "survey/Tenths.h"
#include "utils/StringUtils.h"

#include <charconv>
#include <string_view>

namespace Domain {

namespace {

constexpr size_t GroupCount = 3;
constexpr size_t GroupWidth = 26;
// 0-based offsets inside a group, which starts at column 2.
constexpr size_t NumberOffset = 0, NumberWidth = 4;
constexpr size_t EastingOffset = 4, NorthingOffset = 13, CoordinateWidth = 9;
constexpr size_t DepthOffset = 22, DepthWidth = 4;
constexpr size_t CableColumn = 79;

// An unreadable value counts as 0.
int64_t ReadTenths(std::string_view field) {
    int64_t tenths = 0;
    return ParseTenths(field, tenths) ? tenths : 0;
}

void AppendInt(std::string& out, int value) {
    char buffer[16];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

} // namespace

void ProcessorP190Decimate::ProcessR(const std::string& line, bool previousLineWasR,
                                     App::StreamWriter& output) {
    if (line.size() < RecordLength) {
        output.WriteLine(line);
        return;
    }
    const std::string_view record(line.data(), RecordLength);
    int64_t easting = previousLineWasR ? previousEasting : 0;
    int64_t northing = previousLineWasR ? previousNorthing : 0;
    compact.assign(1, 'R');
    bool any = false;
    for (size_t k = 0; k < GroupCount; ++k) {
        const std::string_view group = record.substr(1 + k * GroupWidth, GroupWidth);
        const int number = Utils::ToInt(group.substr(NumberOffset, NumberWidth), 0);
        if (number < 1)
            continue;
        const int64_t groupEasting = ReadTenths(group.substr(EastingOffset, CoordinateWidth));
        const int64_t groupNorthing = ReadTenths(group.substr(NorthingOffset, CoordinateWidth));
        if (any)
            compact += ',';
        AppendInt(compact, number);
        compact += ',';
        AppendTenths(compact, groupEasting - easting);
        compact += ',';
        AppendTenths(compact, groupNorthing - northing);
        compact += ',';
        AppendTenths(compact, ReadTenths(group.substr(DepthOffset, DepthWidth)));
        easting = groupEasting;
        northing = groupNorthing;
        any = true;
    }
    if (!any) {
        // An empty line here would end the block for the undecimator and break the next line's differences.
        output.WriteLine(line);
        return;
    }
    compact += ',';
    compact += record[CableColumn];
    previousEasting = easting;
    previousNorthing = northing;
    output.WriteLine(compact);
}

} // namespace Domain
