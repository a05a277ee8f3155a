#include "survey/ProcessorP190UnDecimate.h"

#include "survey/P190CarriedRecord.h"
#include "survey/P190CompactLine.h"
#include "survey/P190FileBuilder.h"
#include "survey/P190PositionFields.h"
#include "survey/Tenths.h"
#include "survey/UkooaFileBuilder.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Domain {

namespace {

constexpr int CoordinateMode = 0;
using CompactGroup = P190CompactLine::Group;
using LineKind = P190CompactLine::Kind;

bool InRange(int64_t tenths) {
    return std::llabs(tenths) < MaxTenths;
}

// Older decimators printed a group missing below the highest one present as its number (below 1) and "0.0"
// three times; no decimator writes one with other values, nor as the last group, nor does today's decimator
// write one at all.
bool IsOlderAbsentGroup(const P190CompactLine& parsed, size_t index) {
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

} // namespace

void ProcessorP190UnDecimate::ProcessR(const std::string& line, bool previousLineWasR,
                                       App::StreamWriter& output) {
    P190CompactLine parsed;
    switch (parsed.Read(line)) {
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
    std::array<UkooaRxRecord, P190CompactLine::MaxGroups> restored;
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
    if (!P190CarriedRecord::IsCarried(line))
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
