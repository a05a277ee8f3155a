#include "survey/P190FileBuilder.h"

#include "survey/P190PositionFields.h"
#include "survey/Tenths.h"
#include "survey/UkooaGeodeticsStrings.h"
#include "utils/FieldFormat.h"
#include "utils/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace Domain {

namespace {

constexpr int CoordinateWidth = 9;
constexpr int DepthWidth = 4;
constexpr int NumberWidth = 4;

std::string RightAligned(std::string text, int width) {
    return Utils::PadString(text, width, true);
}

std::string FormatGridPair(double easting, double northing, int coordinateMode) {
    const bool wide = IsWideNorthing(northing);
    int decimals = 1;
    if (coordinateMode == 0 && wide)
        northing -= NorthingReduction;
    else if (coordinateMode != 0 && (coordinateMode != 1 || wide))
        decimals = 0;
    return RightAligned(Utils::FormatDouble(easting, decimals), CoordinateWidth) +
           RightAligned(Utils::FormatDouble(northing, decimals), CoordinateWidth);
}

// One decimal while it fits the four columns (-9.9 to 99.9), then whole numbers (-999 to 9999); beyond
// that the field's maximum, as the P1/90 height fields print out-of-range values.
std::string FormatDepth(double depth, bool& fits) {
    fits = true;
    for (const int decimals : {1, 0}) {
        std::string text = Utils::FormatDouble(depth, decimals);
        if (text.size() <= static_cast<size_t>(DepthWidth))
            return RightAligned(std::move(text), DepthWidth);
    }
    fits = false;
    return "9999";
}

// Writes the number right-aligned into the `width` columns of `out`, its digits from the right, a "." before
// the last `decimals` of them and a "-" only below zero; false when it is wider. Undecimation writes millions
// of values: this spares each a text of its own.
bool PutRightAligned(int64_t value, int decimals, size_t width, char* out) {
    const bool negative = value < 0;
    uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char text[24];
    char* const end = text + sizeof text;
    char* p = end;
    for (int digit = 0; digit <= decimals || magnitude > 0; ++digit) {
        if (digit == decimals && decimals > 0)
            *--p = '.';
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (negative)
        *--p = '-';
    const auto length = static_cast<size_t>(end - p);
    if (length > width)
        return false;
    for (size_t i = 0; i < width - length; ++i)
        out[i] = ' ';
    for (size_t i = 0; i < length; ++i)
        out[width - length + i] = p[i];
    return true;
}

// The whole number of tenths nearest to a value of survey magnitude (0 beyond); whether the value is exactly
// that number is for the caller to check.
int64_t NearestTenths(double value) {
    const double scaled = value * 10.0;
    return std::fabs(scaled) < 1e15 ? static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5)) : 0;
}

// The northing as nine columns hold it, in tenths: 10,000,000.0 is 100,000,000 tenths.
int64_t ReducedNorthing(int64_t tenths) {
    return tenths >= WideNorthingTenths ? tenths - WideNorthingTenths : tenths;
}

bool PutTenths(int64_t tenths, size_t width, char* out) {
    return PutRightAligned(tenths, 1, width, out);
}

// A whole number of tenths rounded to units as fixed-point printing rounds it: halves to the even unit.
int64_t RoundedUnits(int64_t tenths) {
    int64_t units = tenths / 10;
    const int64_t rest = tenths % 10;
    const int64_t away = rest < 0 ? -rest : rest;
    if (away > 5 || (away == 5 && units % 2 != 0))
        units += tenths < 0 ? -1 : 1;
    return units;
}

// The depth as FormatDepth writes it: one decimal where that fits, else whole units.
bool PutDepth(int64_t tenths, char* out) {
    if (tenths >= -99 && tenths <= 999)
        return PutTenths(tenths, DepthWidth, out);
    return PutRightAligned(RoundedUnits(tenths), 0, DepthWidth, out);
}

using Utils::IsDigit;

// Digits without a leading zero (a lone "0" apart), as whole numbers print.
bool ReadPrintedWhole(std::string_view digits, int64_t& value) {
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0'))
        return false;
    value = 0;
    for (const char c : digits) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Blanks, then the text; the text alone.
std::string_view RightAlignedText(std::string_view field) {
    const size_t start = field.find_first_not_of(' ');
    return start == std::string_view::npos ? std::string_view() : field.substr(start);
}

// A sign only below zero, then the magnitude: the way fixed-point numbers print.
bool ReadPrintedNumber(std::string_view text, bool oneDecimal, int64_t& tenths) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    int64_t whole = 0;
    int64_t tenth = 0;
    if (oneDecimal) {
        if (text.size() < 3 || text[text.size() - 2] != '.' || !IsDigit(text.back()))
            return false;
        tenth = text.back() - '0';
        text.remove_suffix(2);
    }
    if (!ReadPrintedWhole(text, whole))
        return false;
    tenths = whole * 10 + tenth;
    if (negative && tenths == 0)
        return false;
    tenths = negative ? -tenths : tenths;
    return true;
}

// One decimal from -9.9 to 99.9, whole units beyond, as PutDepth writes.
bool ReadPrintedDepth(std::string_view field, int64_t& tenths) {
    const std::string_view text = RightAlignedText(field);
    if (ReadPrintedNumber(text, true, tenths))
        return tenths >= -99 && tenths <= 999;
    return ReadPrintedNumber(text, false, tenths) && (tenths < -99 || tenths > 999);
}

} // namespace

bool P190FileBuilder::ReadGroupColumns(std::string_view columns, GroupTenths& group) {
    if (columns.size() != static_cast<size_t>(ReceiverGroupWidth))
        return false;
    int64_t number = 0;
    const std::string_view digits = RightAlignedText(columns.substr(0, NumberWidth));
    const bool numberRead =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), IsDigit) &&
        std::from_chars(digits.data(), digits.data() + digits.size(), number).ec == std::errc{};
    group.receiver = static_cast<int>(number);
    return numberRead && number >= 1 &&
           ReadPrintedNumber(RightAlignedText(columns.substr(NumberWidth, CoordinateWidth)), true,
                             group.easting) &&
           ReadPrintedNumber(RightAlignedText(columns.substr(NumberWidth + CoordinateWidth, CoordinateWidth)),
                             true, group.northing) &&
           ReadPrintedDepth(columns.substr(NumberWidth + 2 * CoordinateWidth, DepthWidth), group.depth);
}

bool P190FileBuilder::GroupFits(const GroupTenths& group) {
    // From "-999999.9" to "9999999.9" in nine columns.
    const auto coordinateFits = [](int64_t tenths) { return tenths >= -9'999'999 && tenths <= 99'999'999; };
    const int64_t northing = ReducedNorthing(group.northing);
    const int64_t units = RoundedUnits(group.depth);
    const bool depthFits = (group.depth >= -99 && group.depth <= 999) || (units >= -999 && units <= 9999);
    return group.receiver >= 0 && group.receiver <= 9999 && coordinateFits(group.easting) &&
           coordinateFits(northing) && depthFits;
}

bool P190FileBuilder::FormatGroupColumns(const GroupTenths& group, char* out) {
    if (group.receiver < 0)
        return false;
    const int64_t northing = ReducedNorthing(group.northing);
    return PutRightAligned(group.receiver, 0, NumberWidth, out) &&
           PutTenths(group.easting, CoordinateWidth, out + NumberWidth) &&
           PutTenths(northing, CoordinateWidth, out + NumberWidth + CoordinateWidth) &&
           PutDepth(group.depth, out + NumberWidth + 2 * CoordinateWidth);
}

P190FileBuilder::P190FileBuilder(App::StreamWriter* lineWriter, const UkooaFileBuilderParms& parms)
    : UkooaFileBuilderBase(PxP190File, lineWriter, parms) {}

void P190FileBuilder::FormatHeaderRecord(std::string_view code, std::string_view caption,
                                         std::string_view value) {
    const auto field = [](std::string_view text, int width) {
        return Utils::PadString(text.empty() ? std::string_view(" ") : text, width, false);
    };
    WriteHeaderLine(field(code, 5) + field(caption, 27) + field(value, 48));
}

void P190FileBuilder::WriteVessel(const UkooaVesselDetails& vessel) {
    WriteDetailsRecord("H0102", "VESSEL DETAILS", vessel.vessel);
    for (const UkooaDetails& source : vessel.sources)
        WriteDetailsRecord("H0103", "SOURCE DETAILS", source);
    for (const UkooaDetails& streamer : vessel.streamers)
        WriteDetailsRecord("H0104", "STREAMER DETAILS", streamer);
    for (const UkooaDetails& other : vessel.others)
        WriteDetailsRecord("H0105", "OTHER DETAILS", other);
    if (!vessel.comment.empty())
        WriteComment(vessel.comment);
}

void P190FileBuilder::WriteSurveyHeaderRecords(const UkooaHeaderData& header) {
    WriteHeaderRecord("H0100", "SURVEY AREA", header.surveyArea);
    WriteHeaderRecord("H0101", "SURVEY DETAILS", header.surveyDetails);
    bool sources = false;
    bool streamers = false;
    bool others = false;
    for (const UkooaVesselDetails& vessel : header.vessels) {
        WriteVessel(vessel);
        sources = sources || !vessel.sources.empty();
        streamers = streamers || !vessel.streamers.empty();
        others = others || !vessel.others.empty();
    }
    if (!sources)
        WriteHeaderRecord("H0103", "SOURCE DETAILS", "N/A");
    if (!streamers)
        WriteHeaderRecord("H0104", "STREAMER DETAILS", "N/A");
    if (!others)
        WriteHeaderRecord("H0105", "OTHER DETAILS", "N/A");
    const auto orDefault = [](const std::string& text, const char* fallback) {
        return text.empty() ? std::string(fallback) : text;
    };
    WriteHeaderRecord("H0200", "SURVEY DATE", header.surveyDate);
    WriteHeaderRecord("H0201", orDefault(header.issueDateCaption, "TAPE DATE"), IssueDate(header));
    WriteHeaderRecord("H0202", "TAPE VERSION", orDefault(header.tapeVersion, "UK00A P1/90"));
    WriteHeaderRecord("H0203", "LINE PREFIX", orDefault(header.linePrefix, "N/A"));
    WriteHeaderRecord("H0300", "CLIENT", header.client);
    WriteHeaderRecord("H0400", "GEOPHYSICAL CONTRACTOR", header.geophysicalContractor);
    WriteHeaderRecord("H0500", "POSITIONING CONTRACTOR", header.positioningContractor);
    WriteHeaderRecord("H0600", "POSITIONING PROCESSING", header.positioningProcessing);
    WriteHeaderRecord("H0700", "POSITIONING SYSTEM", header.positioningSystem);
    WriteHeaderRecord("H0800", "COORDINATE POSITION", header.coordinateLocation);
    for (size_t k = 0; k < header.offsets.size(); ++k)
        WriteOffsetRecord(static_cast<int>(k), header.offsets[k]);
    WriteHeaderRecord("H1000", "CLOCK TIME", header.clockTime);
    WriteHeaderRecord("H1100", "RECEIVER GROUPS PER SHOT", Utils::FormatInt(header.receiverGroupsPerShot, 4));
}

bool P190FileBuilder::WriteOffsetRecord(int index, const UkooaOffsetRecord& offset) {
    return WriteHeaderRecord("H09" + Utils::FormatIntZero(index, 2), offset.caption,
                             Utils::FormatInt(offset.first, 4) + Utils::FormatInt(offset.second, 4) +
                                 Utils::FormatFixed(offset.x, 8, 2) + Utils::FormatFixed(offset.y, 8, 2));
}

void P190FileBuilder::WriteGeodeticHeaderRecords(const UkooaGeodeticData& geodetics,
                                                 const UkooaGeodeticsStrings& s) {
    WriteHeaderRecord("H1400", "GEODETIC DATUM AS SURVEYED", s.surveyDatumText);
    WriteHeaderRecord("H1401", "DATUM SHIFT SURVEY TO WGS84", s.surveyToWgs84);
    WriteHeaderRecord("H1500", "GEODETIC DATUM AS PLOTTED", s.plotDatumText);
    WriteHeaderRecord("H1501", "DATUM SHIFT PLOT TO WGS84", s.plotToWgs84);
    WriteHeaderRecord("H1510", "TOWNSHIP SYSTEM", "N/A");
    WriteHeaderRecord("H1600", "DATUM SHIFT SURVEY TO PLOT", s.surveyToPlot);
    WriteHeaderRecord("H1700", "VERTICAL DATUM", s.verticalDatum);
    WriteComments(geodetics.comments);
    WriteHeaderRecord("H1800", "PROJECTION TYPE", s.projectionType);
    WriteHeaderRecord("H1810", "TOWNSHIP RELATIVE COORDS", "N/A");
    WriteHeaderRecord("H1900", "PROJECTION ZONE", s.projectionZone);
    WriteHeaderRecord("H1910", "TOWNSHIP PRINCIPLE MERIDIAN", "N/A");
    WriteHeaderRecord("H2000", "GRID UNITS", s.gridUnits);
    WriteHeaderRecord("H2001", "HEIGHT UNITS", s.heightUnits);
    WriteHeaderRecord("H2002", "ANGULAR UNITS", "1Degrees");
    if (!s.standardParallels.empty())
        WriteHeaderRecord("H2100", "LATITUDE STANDARD PARALLELS", s.standardParallels);
    if (!s.centralMeridian.empty())
        WriteHeaderRecord("H2200", "LONGITUDE OF CM", s.centralMeridian);
    WriteHeaderRecord("H2301", "GRID ORIGIN (LAT, LON)", s.gridOriginLatLon);
    WriteHeaderRecord("H2302", "GRID ORIGIN (E, N)", s.gridOriginEN);
    if (!s.scaleFactor.empty()) {
        WriteHeaderRecord("H2401", "SCALE FACTOR", s.scaleFactor);
        WriteHeaderRecord("H2402", "SCALE ORIGIN (LAT, LON)", s.gridOriginLatLon);
    }
    if (!s.initialLineBearing.empty()) {
        WriteHeaderRecord("H2507", "BEARING OF INITIAL LINE", s.initialLineBearing);
        WriteHeaderRecord("H2509", "ANGLE SKEW TO RECTIFIED", s.skewAngle);
    }
    if (s.transformationsIncomplete)
        WriteDatumTransformations(geodetics);
}

UkooaRecordText P190FileBuilder::FormatPositionRecord(const UkooaPositionRecord& position) {
    UkooaRecordText record;
    record.Text(Utils::PadString(position.name, 25, false));
    AppendP190LatLon(record, position.latitude, position.longitude);
    AppendP190Grid(record, position.easting, position.northing, Parms().coordinateMode);
    return record.Text(position.suffix);
}

// A record without a depth keeps its time in columns 71-79, where every P1/90 reader looks for it.
UkooaRecordText P190FileBuilder::FormatPointRecord(const UkooaPointRecord& point) {
    const UkooaFileBuilderParms& parms = Parms();
    UkooaRecordText record;
    record.Char(point.recordId).Left(Utils::TruncateString(point.lineName, 12, false), 12);
    record.Right(point.spare.size() > 3 ? std::string_view() : std::string_view(point.spare), 3);
    record.Char(point.vesselId).Char(point.sourceId).Char(point.otherId).Fixed(point.pointNumber, 6, 0);
    AppendP190LatLon(record, point.latitude, point.longitude);
    AppendP190Grid(record, point.easting, point.northing, parms.coordinateMode);
    if (parms.writeDepth)
        record.Text(FormatHeightField(point.waterDepth, 6, false));
    else if (parms.writeTime)
        record.Text("      ");
    if (parms.writeTime)
        record.Append(FormatDayTime(point.time));
    else if (point.hasExtraValue)
        record.Fixed(point.extraValue, 16, 3);
    else if (point.hasShortValue)
        record.Fixed(point.shortValue, 6, 1);
    return record;
}

namespace {

// Values that print within their columns in every coordinate mode; only others need formatting to tell.
bool PlainlyFits(const UkooaRxRecord& r) {
    return r.receiver >= 0 && r.receiver <= 9999 && std::fabs(r.easting) < 999'999.0 &&
           r.northing > -999'999.0 && r.northing < 9'999'999.0 && r.depth >= -9.9 && r.depth <= 99.9;
}

} // namespace

bool P190FileBuilder::WriteReceiverRecords(const UkooaRxRecordsForShot& receivers) {
    const size_t before = Failures();
    UkooaFileBuilderBase::WriteReceiverRecords(receivers);
    const int mode = Parms().coordinateMode;
    for (const auto& [cable, list] : receivers) {
        for (const UkooaRxRecord& receiver : list) {
            if (!PlainlyFits(receiver) && !FitsReceiverGroup(receiver, mode))
                ReportUnfit(std::string("R") + FormatReceiverGroup(receiver, mode) + " (cable " +
                            CableCharacter(cable) + ")");
        }
    }
    return Failures() == before;
}

std::string P190FileBuilder::FormatReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode) {
    bool depthFits = true;
    return RightAligned(std::to_string(receiver.receiver), NumberWidth) +
           FormatGridPair(receiver.easting, receiver.northing, coordinateMode) +
           FormatDepth(receiver.depth, depthFits);
}

bool P190FileBuilder::FitsReceiverGroup(const UkooaRxRecord& receiver, int coordinateMode) {
    bool depthFits = true;
    FormatDepth(receiver.depth, depthFits);
    return depthFits && receiver.receiver >= 0 &&
           FormatReceiverGroup(receiver, coordinateMode).size() == static_cast<size_t>(ReceiverGroupWidth);
}

void P190FileBuilder::WriteReceiverRecordLines(const UkooaRxRecordsForShot& receivers) {
    std::string line;
    for (const auto& [cable, list] : receivers) {
        for (size_t first = 0; first < list.size(); first += GroupsPerRecord) {
            line.assign(1, 'R');
            for (size_t k = first; k < first + GroupsPerRecord; ++k)
                AppendReceiverGroup(line, k < list.size() ? &list[k] : nullptr);
            line += CableCharacter(cable);
            if (line.size() == static_cast<size_t>(RecordWidth))
                WriteLine(line);
            else
                WriteFixedWidthLine(line, false, false); // an overlong value, reported with its group
        }
    }
}

// Values that are whole tenths, as the undecimator's are, are written without a detour through text
// objects: undecimation writes millions of them.
void P190FileBuilder::AppendReceiverGroup(std::string& line, const UkooaRxRecord* receiver) const {
    if (!receiver) {
        line.append(ReceiverGroupWidth, ' ');
        return;
    }
    const GroupTenths tenths{receiver->receiver, NearestTenths(receiver->easting),
                             NearestTenths(receiver->northing), NearestTenths(receiver->depth)};
    const bool exact = TenthsToDouble(tenths.easting) == receiver->easting &&
                       TenthsToDouble(tenths.northing) == receiver->northing &&
                       TenthsToDouble(tenths.depth) == receiver->depth;
    char columns[ReceiverGroupWidth];
    if (Parms().coordinateMode == 0 && exact && FormatGroupColumns(tenths, columns))
        line.append(columns, ReceiverGroupWidth);
    else
        line += FormatReceiverGroup(*receiver, Parms().coordinateMode);
}

} // namespace Domain
