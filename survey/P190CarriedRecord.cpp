#include "survey/P190CarriedRecord.h"

#include <algorithm>

namespace Domain {

namespace {

constexpr size_t GroupWidth = P190FileBuilder::ReceiverGroupWidth;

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

} // namespace

bool P190CarriedRecord::Read(std::string_view line) {
    present = 0;
    // A CR in column 80 would be taken for a line end once the compact line is read back.
    if (line.size() != RecordLength || line[CableColumn] == '\r')
        return false;
    for (size_t k = 0; k < groups.size(); ++k) {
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

bool P190CarriedRecord::IsCarried(std::string_view line) {
    P190CarriedRecord record;
    return record.Read(line);
}

} // namespace Domain
