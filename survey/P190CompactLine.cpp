#include "survey/P190CompactLine.h"

#include "survey/Tenths.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace Domain {

namespace {

constexpr size_t FieldsPerGroup = 4;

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

// "R" and 4, 8 or 12 fields in the form the decimator writes them, then "," and the cable byte.
bool Parse(std::string_view line, P190CompactLine& parsed) {
    if (line.size() < 3 || line.front() != 'R' || line[line.size() - 2] != ',')
        return false;
    parsed.cable = line.back();
    const std::string_view body = line.substr(1, line.size() - 3);
    std::array<std::string_view, P190CompactLine::MaxGroups * FieldsPerGroup> fields;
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
        P190CompactLine::Group& group = parsed.groups[g];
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

bool HasReceiver(const P190CompactLine& parsed) {
    const auto end = parsed.groups.begin() + static_cast<std::ptrdiff_t>(parsed.count);
    return std::any_of(parsed.groups.begin(), end,
                       [](const P190CompactLine::Group& g) { return g.receiver >= 1; });
}

} // namespace

P190CompactLine::Kind P190CompactLine::Read(std::string_view line) {
    if (Parse(line, *this))
        return HasReceiver(*this) ? Kind::Receivers : Kind::NoReceiver;
    return BeginsAsCompact(line) ? Kind::Damaged : Kind::NotCompact;
}

bool P190CompactLine::ReadsAsCompact(std::string_view line) {
    P190CompactLine parsed;
    const Kind kind = parsed.Read(line);
    return kind == Kind::Receivers || kind == Kind::Damaged;
}

} // namespace Domain
