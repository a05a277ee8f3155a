#include "survey/ProcessorP190UnDecimate.h"

#include "survey/P190FileBuilder.h"
#include "survey/Tenths.h"
#include "survey/UkooaFileBuilder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace Domain {

namespace {

constexpr size_t MaxGroups = 3;
constexpr size_t FieldsPerGroup = 4;
constexpr int CoordinateMode = 0;

struct CompactGroup {
    int receiver = 0;
    int64_t easting = 0;
    int64_t northing = 0;
    int64_t depth = 0;
};

struct CompactLine {
    std::array<CompactGroup, MaxGroups> groups;
    size_t count = 0;
    char cable = ' ';
};

bool ReadInt(std::string_view text, int& value) {
    if (const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        error == std::errc{} && end == text.data() + text.size() && !text.empty())
        return true; // the decimator's own form
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// "R" and 4, 8 or 12 fields, then "," and the cable byte (which may itself be a comma or a blank).
bool ParseCompact(std::string_view line, CompactLine& parsed) {
    if (line.size() < 3 || line.front() != 'R' || line[line.size() - 2] != ',')
        return false;
    parsed.cable = line.back();
    const std::string_view body = line.substr(1, line.size() - 3);
    std::array<std::string_view, MaxGroups * FieldsPerGroup> fields;
    size_t count = 0;
    // Fields are a few bytes long: a plain loop finds their commas faster than a search call per field.
    for (size_t start = 0, i = 0;; ++i) {
        if (i < body.size() && body[i] != ',')
            continue;
        if (count == fields.size())
            return false;
        fields[count++] = body.substr(start, i - start);
        if (i == body.size())
            break;
        start = i + 1;
    }
    if (count % FieldsPerGroup != 0)
        return false;
    parsed.count = count / FieldsPerGroup;
    for (size_t g = 0; g < parsed.count; ++g) {
        const std::string_view* field = &fields[g * FieldsPerGroup];
        CompactGroup& group = parsed.groups[g];
        if (!ReadInt(field[0], group.receiver) || !ParseTenths(field[1], group.easting) ||
            !ParseTenths(field[2], group.northing) || !ParseTenths(field[3], group.depth))
            return false;
    }
    return true;
}

bool InRange(int64_t tenths) {
    return std::llabs(tenths) < MaxTenths;
}

} // namespace

bool ProcessorP190UnDecimate::ReadsAsCompact(std::string_view line) {
    CompactLine parsed;
    if (!ParseCompact(line, parsed))
        return false;
    const auto end = parsed.groups.begin() + static_cast<std::ptrdiff_t>(parsed.count);
    return std::any_of(parsed.groups.begin(), end, [](const CompactGroup& g) { return g.receiver >= 1; });
}

void ProcessorP190UnDecimate::ProcessR(const std::string& line, bool previousLineWasR,
                                       App::StreamWriter& output) {
    CompactLine parsed;
    std::array<UkooaRxRecord, MaxGroups> restored;
    size_t present = 0;
    bool fits = true;
    int64_t easting = previousLineWasR ? previousEasting : 0;
    int64_t northing = previousLineWasR ? previousNorthing : 0;
    if (ParseCompact(line, parsed)) {
        for (size_t g = 0; g < parsed.count && InRange(easting) && InRange(northing); ++g) {
            const CompactGroup& group = parsed.groups[g];
            if (group.receiver < 1) {
                easting = group.easting;
                northing = group.northing;
                continue;
            }
            easting += group.easting;
            northing += group.northing;
            UkooaRxRecord& record = restored[present++];
            record.receiver = group.receiver;
            record.easting = TenthsToDouble(easting);
            record.northing = TenthsToDouble(northing);
            record.depth = TenthsToDouble(group.depth);
            fits = fits && P190FileBuilder::GroupFits({group.receiver, easting, northing, group.depth});
        }
    }
    if (present == 0 || !InRange(easting) || !InRange(northing)) {
        Flush(output);
        output.WriteLine(line);
        return;
    }
    // The chain goes on through a line that cannot be written as a record: the decimator took the next
    // line's differences from it.
    previousEasting = easting;
    previousNorthing = northing;
    if (!fits) {
        Flush(output);
        output.WriteLine(line);
        return;
    }
    // Lines of one cable come one after another: the map is searched only when the cable changes.
    if (!cable || parsed.cable != cableCharacter) {
        cable = &receivers[CableIndex(parsed.cable)];
        cableCharacter = parsed.cable;
    }
    cable->insert(cable->end(), restored.begin(), restored.begin() + static_cast<std::ptrdiff_t>(present));
    collected = true;
    restoredAny = true;
}

void ProcessorP190UnDecimate::Flush(App::StreamWriter& output) {
    if (!collected)
        return;
    UkooaFileBuilderParms parms;
    parms.writeDepth = true;
    parms.writeTime = true;
    parms.coordinateMode = CoordinateMode;
    const auto builder = UkooaFileBuilder::Create(PxP190File, &output, parms);
    builder->WriteReceiverRecords(receivers);
    // The lists keep their room for the next block: a cable writes nothing while its list is empty.
    for (auto& [cable, list] : receivers)
        list.clear();
    collected = false;
}

} // namespace Domain
