#include "tests/support/P1Fixtures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>

namespace TestSupport {

namespace {

constexpr size_t RecordLength = 80;
constexpr size_t GroupWidth = 26;
constexpr size_t PieceSize = 1 << 20;

std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string TenthsText(int64_t tenths) {
    const int64_t magnitude = tenths < 0 ? -tenths : tenths;
    return (tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// Whole numbers are given as multiples of ten tenths.
std::string DepthText(int64_t tenths) {
    if (tenths >= -99 && tenths <= 999)
        return RightAligned(TenthsText(tenths), 4);
    return RightAligned(std::to_string(tenths / 10), 4);
}

bool IsDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The field without its leading blanks; nothing when it is all blanks.
std::optional<std::string_view> RightAlignedText(std::string_view field) {
    const size_t start = field.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return std::nullopt;
    return field.substr(start);
}

// "-"? whole "." digit, as "%0.1f" prints: no leading zeros, no "-0.0".
std::optional<int64_t> PrintedTenths(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view body = negative ? text.substr(1) : text;
    if (body.size() < 3 || body[body.size() - 2] != '.')
        return std::nullopt;
    const std::string_view whole = body.substr(0, body.size() - 2);
    const std::string_view tenth = body.substr(body.size() - 1);
    if (!IsDigits(whole) || !IsDigits(tenth) || (whole.size() > 1 && whole.front() == '0'))
        return std::nullopt;
    const int64_t value = std::stoll(std::string(whole)) * 10 + (tenth[0] - '0');
    if (negative && value == 0)
        return std::nullopt;
    return negative ? -value : value;
}

// "-"? whole, as "%0.0f" prints.
std::optional<int64_t> PrintedUnits(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    const std::string_view body = negative ? text.substr(1) : text;
    if (!IsDigits(body) || (body.size() > 1 && body.front() == '0') || (negative && body == "0"))
        return std::nullopt;
    const int64_t value = std::stoll(std::string(body));
    return negative ? -value : value;
}

std::optional<int64_t> ReadCoordinate(std::string_view field) {
    const auto text = RightAlignedText(field);
    return text ? PrintedTenths(*text) : std::nullopt;
}

// One decimal from -9.9 to 99.9, whole units beyond.
std::optional<int64_t> ReadDepth(std::string_view field) {
    const auto text = RightAlignedText(field);
    if (!text)
        return std::nullopt;
    if (const auto tenths = PrintedTenths(*text))
        return *tenths >= -99 && *tenths <= 999 ? tenths : std::nullopt;
    if (const auto units = PrintedUnits(*text))
        return *units * 10 < -99 || *units * 10 > 999 ? std::optional<int64_t>(*units * 10) : std::nullopt;
    return std::nullopt;
}

std::optional<int> ReadReceiverNumber(std::string_view field) {
    const auto text = RightAlignedText(field);
    if (!text || !IsDigits(*text) || std::stoi(std::string(*text)) < 1)
        return std::nullopt;
    return std::stoi(std::string(*text));
}

std::string Fixed(std::string text) {
    text.resize(RecordLength, ' ');
    return text;
}

class Random {
public:
    explicit Random(uint32_t seed) : engine(seed) {}
    int64_t Between(int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(engine);
    }
    bool Chance(int percent) { return Between(1, 100) <= percent; }
    template <typename T> const T& Pick(const std::vector<T>& items) {
        return items[static_cast<size_t>(Between(0, static_cast<int64_t>(items.size()) - 1))];
    }

private:
    std::mt19937 engine;
};

} // namespace

std::ostream& operator<<(std::ostream& out, const P190Receiver& receiver) {
    return out << "{" << receiver.number << ", " << TenthsText(receiver.easting) << ", "
               << TenthsText(receiver.northing) << ", " << TenthsText(receiver.depth) << "}";
}

std::string P190ReceiverGroup(const P190Receiver& receiver) {
    return RightAligned(std::to_string(receiver.number), 4) + RightAligned(TenthsText(receiver.easting), 9) +
           RightAligned(TenthsText(receiver.northing), 9) + DepthText(receiver.depth);
}

std::string P190ReceiverRecord(const std::vector<std::optional<P190Receiver>>& groups, char cable) {
    std::string line = "R";
    for (size_t k = 0; k < 3; ++k)
        line += k < groups.size() && groups[k] ? P190ReceiverGroup(*groups[k]) : std::string(GroupWidth, ' ');
    return line + cable;
}

std::string P190SourceRecord(int shot, int64_t easting, int64_t northing) {
    char time[16];
    std::snprintf(time, sizeof time, "%03d%02d%02d%02d", 100 + shot % 200, shot % 24, shot % 60, shot % 60);
    return Fixed("SLINE001        111" + RightAligned(std::to_string(shot), 6) + "581012.34N0020506.78E" +
                 RightAligned(TenthsText(easting), 9) + RightAligned(TenthsText(northing), 9) + " 100.0" +
                 time);
}

std::vector<std::string> P190HeaderRecords() {
    return {Fixed("H0100SURVEY AREA                 NORTH SEA BLOCK 12/34"),
            Fixed("H0200SURVEY DATE                 12.10.2023"),
            Fixed("H1100RECEIVER GROUPS PER SHOT     2880"), Fixed("H2600 RECEIVERS ARE 12.5 M APART")};
}

std::optional<P190CanonicalRecord> ReadCanonicalP190Record(std::string_view line) {
    if (line.size() != RecordLength || line.front() != 'R' || line.back() == '\r')
        return std::nullopt;
    P190CanonicalRecord record;
    record.cable = line.back();
    for (size_t k = 0; k < 3; ++k) {
        const std::string_view group = line.substr(1 + k * GroupWidth, GroupWidth);
        if (!RightAlignedText(group))
            continue;
        const auto number = ReadReceiverNumber(group.substr(0, 4));
        if (!number || !ReadCoordinate(group.substr(4, 9)) || !ReadCoordinate(group.substr(13, 9)) ||
            !ReadDepth(group.substr(22, 4)))
            return std::nullopt;
        record.groups.push_back(RightAligned(std::to_string(*number), 4) + std::string(group.substr(4)));
    }
    if (record.groups.empty())
        return std::nullopt;
    return record;
}

P190Receiver ReceiverOfGroup(std::string_view group) {
    return P190Receiver{
        ReadReceiverNumber(group.substr(0, 4)).value_or(0), ReadCoordinate(group.substr(4, 9)).value_or(0),
        ReadCoordinate(group.substr(13, 9)).value_or(0), ReadDepth(group.substr(22, 4)).value_or(0)};
}

void GenerateP190Survey(const P190SurveyOptions& options, const std::function<void(std::string_view)>& sink) {
    Random random(options.seed);
    std::string piece;
    int64_t written = 0;
    const auto add = [&](const std::string& line) {
        piece += line;
        piece += options.lineEnd;
        if (piece.size() >= PieceSize) {
            written += static_cast<int64_t>(piece.size());
            sink(piece);
            piece.clear();
        }
    };
    for (const std::string& header : P190HeaderRecords())
        add(header);
    for (int shot = 1; written + static_cast<int64_t>(piece.size()) < options.minimumBytes; ++shot) {
        const int64_t shotEasting = 4'567'890 + int64_t{shot} * 250;
        const int64_t shotNorthing = 65'432'100;
        add(P190SourceRecord(shot, shotEasting, shotNorthing));
        for (int cable = 0; cable < options.cables; ++cable) {
            std::vector<std::optional<P190Receiver>> groups;
            for (int r = 1; r <= options.receiversPerCable; ++r) {
                P190Receiver receiver;
                receiver.number = r;
                receiver.easting = shotEasting + 125 * r + random.Between(-1, 1);
                receiver.northing = shotNorthing + 1000 * cable + 2 * r + random.Between(-1, 1);
                receiver.depth = 80 + random.Between(-2, 2);
                groups.push_back(receiver);
                if (groups.size() == 3 || r == options.receiversPerCable) {
                    add(P190ReceiverRecord(groups, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[cable % 36]));
                    groups.clear();
                }
            }
        }
    }
    if (!piece.empty())
        sink(piece);
}

std::string MakeP190Survey(const P190SurveyOptions& options) {
    std::string text;
    GenerateP190Survey(options, [&](std::string_view piece) { text += piece; });
    return text;
}

bool WriteP190Survey(const std::string& path, const P190SurveyOptions& options) {
    std::ofstream out(path, std::ios::binary);
    GenerateP190Survey(options, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    out.close();
    return static_cast<bool>(out);
}

std::vector<std::string> MakeP190EdgeCaseLines(uint32_t seed, int records) {
    Random random(seed);
    const std::vector<int64_t> eastings = {0, 1, -1, 4'567'891, 99'999'999, -9'999'999, 12'345};
    const std::vector<int64_t> northings = {0, -5, 65'432'109, 99'999'999, 99'999'998, -9'999'999, 7};
    const std::vector<int64_t> depths = {0, 125, -99, 999, -100, -120, -9'990, 1'000, 12'340, 99'990, 55};
    const std::vector<char> cables = {'0', '9', 'A', 'Z', 'a', 'z', ' ', ',', '#', '.', '\xE9', '\x7F', 'R'};
    // Put over four columns of a group: at its receiver number, or over the end of a value.
    const std::vector<std::string> oddColumns = {"  -3", "0468", "0007", "   0", "12  ", "    ",
                                                 "5x00", " 0.0", "-0.0", "1e2 ", "+468", "1.25"};
    const auto value = [&](const std::vector<int64_t>& choices, int64_t spread) {
        return random.Chance(50) ? random.Pick(choices)
                                 : random.Pick(choices) / 2 + random.Between(-spread, spread);
    };
    std::vector<std::string> lines = P190HeaderRecords();
    for (int i = 0; i < records; ++i) {
        const int64_t kind = random.Between(1, 100);
        if (kind <= 75) {
            std::vector<std::optional<P190Receiver>> groups(3);
            for (auto& group : groups) {
                if (random.Chance(20))
                    continue;
                group = P190Receiver{static_cast<int>(random.Between(1, 9999)), value(eastings, 5000),
                                     value(northings, 5000), random.Pick(depths)};
            }
            std::string line = P190ReceiverRecord(groups, random.Pick(cables));
            if (random.Chance(25)) // what real files hold in their columns
                line.replace(1 + 26 * static_cast<size_t>(random.Between(0, 2)) +
                                 static_cast<size_t>(random.Pick(std::vector<int64_t>{0, 0, 4, 13, 22})),
                             4, random.Pick(oddColumns));
            if (random.Chance(5))
                line += "  TRAILING";
            lines.push_back(line);
        } else if (kind <= 80) {
            lines.push_back("R   1 4567890.1 6543210.9 8.1" + std::string(random.Between(0, 40), ' '));
        } else if (kind <= 84) {
            const P190Receiver numberZero{0, 4'567'890, 65'432'100, 81};
            lines.push_back(random.Chance(50) ? Fixed("R") : P190ReceiverRecord({numberZero}, 'A'));
        } else if (kind <= 88) {
            lines.push_back("r   1 lower-case r is not a receiver record");
        } else if (kind <= 92) {
            lines.push_back("");
        } else {
            lines.push_back(P190SourceRecord(i, 4'567'890, 65'432'100));
        }
    }
    return lines;
}

std::string P111WithReceivers(std::string_view survey, const P111ReceiversOf& receiversOf,
                              const std::string& lineEnd) {
    constexpr size_t FirstReceiverField = 28, FieldsPerReceiver = 10;
    std::string text;
    for (const std::string& line : SplitLines(survey)) {
        if (!line.starts_with("R1,")) {
            text += line + lineEnd;
            continue;
        }
        std::vector<std::string> fields;
        for (size_t start = 0;;) {
            const size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        fields.resize(FirstReceiverField);
        const std::vector<P111Receiver> receivers = receiversOf(fields);
        for (const P111Receiver& receiver : receivers) {
            fields.resize(fields.size() + FieldsPerReceiver);
            fields[fields.size() - FieldsPerReceiver] = receiver.easting;
            fields[fields.size() - FieldsPerReceiver + 1] = receiver.northing;
        }
        // A record's last receiver ends with its northing.
        if (!receivers.empty())
            fields.resize(fields.size() - FieldsPerReceiver + 2);
        for (size_t i = 0; i < fields.size(); ++i)
            text += (i == 0 ? "" : ",") + fields[i];
        text += lineEnd;
    }
    return text;
}

std::string FixedText(int64_t units, int decimals, size_t width) {
    const uint64_t magnitude = units < 0 ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
    std::string digits = std::to_string(magnitude);
    const auto places = static_cast<size_t>(decimals);
    if (digits.size() <= places)
        digits.insert(0, places + 1 - digits.size(), '0');
    if (places > 0)
        digits.insert(digits.size() - places, 1, '.');
    return RightAligned((units < 0 ? "-" : "") + digits, width);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    }
    return lines;
}

} // namespace TestSupport
