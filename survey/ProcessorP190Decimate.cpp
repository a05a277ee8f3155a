#include "survey/ProcessorP190Decimate.h"

#include "survey/P190FileBuilder.h"
#include "survey/ProcessorP190UnDecimate.h"
#include "survey/Tenths.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace Domain {

namespace {

constexpr size_t GroupCount = 3;
constexpr size_t GroupWidth = P190FileBuilder::ReceiverGroupWidth;
constexpr size_t CableColumn = 79;

enum class Group { Absent, Carried, NotCarried };

bool AllSpaces(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// A group is carried when undecimation writes its columns back as they are, the receiver number apart,
// which it writes as "%4d" (a zero-padded number comes back blank-padded). Its receiver number must be 1
// or more: undecimation takes a group numbered below 1 for an absent one.
Group ReadGroup(std::string_view columns, P190FileBuilder::GroupTenths& group) {
    if (AllSpaces(columns))
        return Group::Absent;
    return P190FileBuilder::ReadGroupColumns(columns, group) ? Group::Carried : Group::NotCarried;
}

void AppendInt(std::string& out, int value) {
    char buffer[16];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

} // namespace

// Only a record that comes back as it is (receiver-number padding and the order of the records apart) is
// rewritten; anything else is copied, so no value, blank or byte is lost.
bool ProcessorP190Decimate::ReadRecord(std::string_view line) {
    present = 0;
    // A CR in column 80 would be taken for a line end once the compact line is read back.
    if (line.size() != RecordLength || line[CableColumn] == '\r')
        return false;
    for (size_t k = 0; k < GroupCount; ++k) {
        switch (ReadGroup(line.substr(1 + k * GroupWidth, GroupWidth), groups[present])) {
        case Group::Absent:
            break;
        case Group::Carried:
            ++present;
            break;
        case Group::NotCarried:
            return false;
        }
    }
    return present > 0;
}

bool ProcessorP190Decimate::Rewrites(std::string_view line) {
    ProcessorP190Decimate reader;
    return reader.ReadRecord(line);
}

void ProcessorP190Decimate::ProcessR(const std::string& line, bool previousLineWasR,
                                     App::StreamWriter& output) {
    if (!ReadRecord(line)) {
        // Undecimation would rewrite such a line, or take it for a damaged one, instead of copying it back: a
        // file decimated already, or one that only looks so in places, is refused rather than changed.
        if (ProcessorP190UnDecimate::ReadsAsCompact(line)) {
            Refuse("The file is decimated already, or holds a receiver line that reads as a decimated one: " +
                   ShownLine(line));
            return;
        }
        // Unchanged, and the chain of differences goes on past it: undecimation copies it the same way.
        output.WriteLine(line);
        return;
    }
    int64_t easting = previousLineWasR ? previousEasting : 0;
    int64_t northing = previousLineWasR ? previousNorthing : 0;
    compact.assign(1, 'R');
    for (size_t k = 0; k < present; ++k) {
        const P190FileBuilder::GroupTenths& group = groups[k];
        if (k > 0)
            compact += ',';
        AppendInt(compact, group.receiver);
        compact += ',';
        AppendTenths(compact, group.easting - easting);
        compact += ',';
        AppendTenths(compact, group.northing - northing);
        compact += ',';
        AppendTenths(compact, group.depth);
        easting = group.easting;
        northing = group.northing;
    }
    compact += ',';
    compact += line[CableColumn];
    previousEasting = easting;
    previousNorthing = northing;
    output.WriteLine(compact);
}

} // namespace Domain
