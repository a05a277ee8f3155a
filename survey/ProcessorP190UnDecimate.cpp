#include "survey/ProcessorP190UnDecimate.h"

#include "survey/P190FileBuilder.h"
#include "survey/P190PositionFields.h"
#include "survey/ProcessorP190Decimate.h"
#include "survey/Tenths.h"
#include "survey/UkooaFileBuilder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string>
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

// A receiver number in the form the decimator writes it ("%d"), leading zeros allowed.
bool ReadWrittenInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

// An integer with blanks or a "+" before it, too.
bool ReadInt(std::string_view text, int& value) {
    if (ReadWrittenInt(text, value))
        return true;
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    return ReadWrittenInt(text, value);
}

// "R" and 4, 8 or 12 fields in the form the decimator writes them, then "," and the cable byte (which may
// itself be a comma or a blank).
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
        if (!ReadWrittenInt(field[0], group.receiver) || !ParseWrittenTenths(field[1], group.easting) ||
            !ParseWrittenTenths(field[2], group.northing) || !ParseWrittenTenths(field[3], group.depth))
            return false;
    }
    return true;
}

// Begins as a compact line does: "R", a receiver number, a comma. No P1/90 record does (its receiver number
// is followed by its easting), so a line that begins so and is no compact line is a damaged one.
bool BeginsAsCompact(std::string_view line) {
    const size_t comma = line.find(',');
    int receiver = 0;
    return !line.empty() && line.front() == 'R' && comma != std::string_view::npos &&
           ReadInt(line.substr(1, comma - 1), receiver);
}

bool HasReceiver(const CompactLine& parsed) {
    const auto end = parsed.groups.begin() + static_cast<std::ptrdiff_t>(parsed.count);
    return std::any_of(parsed.groups.begin(), end, [](const CompactGroup& g) { return g.receiver >= 1; });
}

bool InRange(int64_t tenths) {
    return std::llabs(tenths) < MaxTenths;
}

// Older decimators printed a group missing below the highest one present as its number (below 1) and "0.0"
// three times; no decimator writes one with other values, nor as the last group, nor does today's decimator
// write one at all.
bool IsOlderAbsentGroup(const CompactLine& parsed, size_t index) {
    const CompactGroup& group = parsed.groups[index];
    return group.easting == 0 && group.northing == 0 && group.depth == 0 && index + 1 < parsed.count;
}

// Whether the record writes the group's values as they are: within their columns, and a depth beyond -9.9
// to 99.9, which the record holds in whole units, without a fraction.
bool WritesExactly(const P190FileBuilder::GroupTenths& group) {
    constexpr int64_t LowestTenthsDepth = -99, HighestTenthsDepth = 999;
    const bool depthInTenths = group.depth >= LowestTenthsDepth && group.depth <= HighestTenthsDepth;
    return P190FileBuilder::GroupFits(group) && (depthInTenths || group.depth % 10 == 0);
}

// What an R line is to the undecimator. The decimator writes compact lines with receivers, and copies R lines
// that are no compact lines or hold no receiver; a damaged line is neither.
enum class LineKind { NotCompact, NoReceiver, Receivers, Damaged };

LineKind Classify(std::string_view line, CompactLine& parsed) {
    if (ParseCompact(line, parsed))
        return HasReceiver(parsed) ? LineKind::Receivers : LineKind::NoReceiver;
    return BeginsAsCompact(line) ? LineKind::Damaged : LineKind::NotCompact;
}

} // namespace

bool ProcessorP190UnDecimate::ReadsAsCompact(std::string_view line) {
    CompactLine parsed;
    const LineKind kind = Classify(line, parsed);
    return kind == LineKind::Receivers || kind == LineKind::Damaged;
}

void ProcessorP190UnDecimate::ProcessR(const std::string& line, bool previousLineWasR,
                                       App::StreamWriter& output) {
    CompactLine parsed;
    switch (Classify(line, parsed)) {
    case LineKind::NotCompact:
        if (CheckCopiedLine(line); !Refusal().empty())
            return;
        [[fallthrough]];
    case LineKind::NoReceiver:
        // A line the decimator copied: back in its place, and the chain goes on past it.
        Flush(output);
        output.WriteLine(line);
        return;
    case LineKind::Damaged:
        RefuseDamaged(line);
        return;
    case LineKind::Receivers:
        if (!recordBeforeCompactLines.empty()) {
            Refuse(recordBeforeCompactLines);
            return;
        }
        break;
    }
    std::array<UkooaRxRecord, MaxGroups> restored;
    size_t present = 0;
    int64_t easting = previousLineWasR ? previousEasting : 0;
    int64_t northing = previousLineWasR ? previousNorthing : 0;
    for (size_t g = 0; g < parsed.count; ++g) {
        const CompactGroup& group = parsed.groups[g];
        if (group.receiver < 1) {
            if (!IsOlderAbsentGroup(parsed, g)) {
                RefuseDamaged(line);
                return;
            }
            easting = group.easting;
            northing = group.northing;
            continue;
        }
        easting += group.easting;
        northing += group.northing;
        // Every value the decimator writes comes back into its record exactly: one that does not has been
        // damaged, and so may the differences after it be. A record's nine columns hold no northing of
        // 10,000,000 or more: the record would hold it less 10,000,000.
        if (!InRange(easting) || !InRange(northing) || northing >= WideNorthingTenths ||
            !WritesExactly({group.receiver, easting, northing, group.depth})) {
            RefuseDamaged(line);
            return;
        }
        UkooaRxRecord& record = restored[present++];
        record.receiver = group.receiver;
        record.easting = TenthsToDouble(easting);
        record.northing = TenthsToDouble(northing);
        record.depth = TenthsToDouble(group.depth);
    }
    previousEasting = easting;
    previousNorthing = northing;
    // Lines of one cable come one after another: the map is searched only when the cable changes.
    if (!cable || parsed.cable != cableCharacter) {
        cable = &receivers[CableIndex(parsed.cable)];
        cableCharacter = parsed.cable;
    }
    cable->insert(cable->end(), restored.begin(), restored.begin() + static_cast<std::ptrdiff_t>(present));
    collected = true;
    restoredAny = true;
}

// Decimation rewrites every record that comes back as it is, so a decimated file holds none: one there is
// another line overwritten, and the receivers after it would be rebuilt from the wrong one. A file without
// compact lines was never decimated and may hold any; so one found before the first compact line is refused
// only when a compact line follows.
void ProcessorP190UnDecimate::CheckCopiedLine(std::string_view line) {
    if (!restoredAny && !recordBeforeCompactLines.empty())
        return;
    if (!ProcessorP190Decimate::Rewrites(line))
        return;
    if (restoredAny)
        RefuseDamaged(line);
    else
        recordBeforeCompactLines = DamagedText(line);
}

std::string ProcessorP190UnDecimate::DamagedText(std::string_view line) const {
    return "The decimated file is damaged at line " + std::to_string(LineNumber()) + ": " + ShownLine(line);
}

void ProcessorP190UnDecimate::RefuseDamaged(std::string_view line) {
    Refuse(DamagedText(line));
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
