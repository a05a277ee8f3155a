#include "survey/ProcessorP190Decimate.h"

#include "survey/P190CompactLine.h"
#include "survey/Tenths.h"

#include <charconv>

namespace Domain {

namespace {

void AppendInt(std::string& out, int value) {
    char buffer[16];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

} // namespace

// Only a record that comes back as it is is rewritten; anything else is copied, so no value, blank or byte
// is lost.
void ProcessorP190Decimate::ProcessR(const std::string& line, bool previousLineWasR,
                                     App::StreamWriter& output) {
    if (!record.Read(line)) {
        // Undecimation would rewrite such a line, or take it for a damaged one, instead of copying it back: a
        // file decimated already, or one that only looks so in places, is refused rather than changed.
        if (P190CompactLine::ReadsAsCompact(line)) {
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
    for (size_t k = 0; k < record.present; ++k) {
        const P190FileBuilder::GroupTenths& group = record.groups[k];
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
    compact += line[P190CarriedRecord::CableColumn];
    previousEasting = easting;
    previousNorthing = northing;
    output.WriteLine(compact);
}

} // namespace Domain
