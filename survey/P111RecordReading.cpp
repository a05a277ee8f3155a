#include "survey/P111RecordReading.h"

#include "utils/StringUtils.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace Domain {

namespace {

using Point = P111RecordReading::Point;

// How much nearer v1 than the origin v2 lies, at the least: a margin that a receiver more than two spacings
// from the origin keeps, while a decimated record's v1 has to lie within half a spacing of its v2 to pass.
constexpr double NearerThanOrigin = 2.0;
// How far apart the first gap and the typical later one may be, either way, per receiver slot: spacings vary
// along a line, a curve or a node patch.
constexpr double GapRatio = 4.0;
// The typical turn from one gap to the next that a line of receivers stays within (60 degrees): curves,
// feathering and placement noise turn far less, while differences of steps point anywhere.
constexpr double LeastTurnCosine = 0.5;

// A zero gap has no direction: it counts as turning back.
double TurnCosine(const Point& a, const Point& b) {
    const double lengths = a.Length() * b.Length();
    return lengths > 0 ? (a.easting * b.easting + a.northing * b.northing) / lengths : -1.0;
}

} // namespace

double P111RecordReading::Point::Length() const {
    return std::hypot(easting, northing);
}

bool P111RecordReading::Point::Finite() const {
    return std::isfinite(easting) && std::isfinite(northing);
}

double LowerMedian(std::span<double> values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

double PlainValue(std::string_view text) {
    text = Utils::TrimView(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        return !text.empty() && text.front() == '-' ? -std::numeric_limits<double>::infinity()
                                                    : std::numeric_limits<double>::infinity();
    return value;
}

void P111RecordReading::TakeReference(Axis axis, double value) {
    (axis == Axis::Easting ? reference.easting : reference.northing) = value;
}

void P111RecordReading::TakeReceiver(Axis axis, size_t receiver, std::string_view text) {
    if (axis == Axis::Easting) {
        eastingOf = receiver;
        easting.assign(text);
        return;
    }
    if (eastingOf == receiver) {
        if (count < MostReceivers) {
            values[count] = Point{PlainValue(easting), PlainValue(text)};
            slots[count] = receiver;
        } else {
            lastEasting.swap(easting);
            lastNorthing.assign(text);
        }
        ++count;
    }
    eastingOf.reset();
}

P111RecordReading::Point P111RecordReading::Last() const {
    return count > MostReceivers ? Point{PlainValue(lastEasting), PlainValue(lastNorthing)}
                                 : values[count - 1];
}

P111RecordReading::Verdict P111RecordReading::Read() const {
    if (count < 2 || !AllFinite())
        return Verdict::CannotTell;
    const Point& first = values[0];
    const Point& second = values[1];
    const bool secondNearFirst = NearerThanOrigin * second.DistanceTo(first) < second.Length();
    const bool positions = secondNearFirst && (NearReference(first) || NearReference(Last())) &&
                           (count == 2 || RunsAlongALine());
    return positions ? Verdict::NeverDecimated : Verdict::Decimated;
}

// A value beyond a double's range tells nothing.
bool P111RecordReading::AllFinite() const {
    return reference.Finite() && Last().Finite() &&
           std::all_of(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(Kept()),
                       [](const Point& p) { return p.Finite(); });
}

bool P111RecordReading::NearReference(const Point& value) const {
    return value.DistanceTo(reference) <= value.Length();
}

bool P111RecordReading::RunsAlongALine() const {
    std::array<Point, MostReceivers> gaps;
    const size_t gapCount = Kept() - 1;
    // Per receiver slot: a receiver missing between two makes their gap one spacing per slot.
    for (size_t k = 0; k < gapCount; ++k) {
        const Point gap = values[k + 1] - values[k];
        const auto apart = static_cast<double>(slots[k + 1] - slots[k]);
        gaps[k] = {gap.easting / apart, gap.northing / apart};
    }
    std::array<double, MostReceivers> measures;
    for (size_t k = 1; k < gapCount; ++k)
        measures[k - 1] = gaps[k].Length();
    const double later = LowerMedian(std::span(measures.data(), gapCount - 1));
    const double first = gaps[0].Length();
    if (!(later > 0) || first > GapRatio * later || later > GapRatio * first)
        return false;
    for (size_t k = 0; k + 1 < gapCount; ++k)
        measures[k] = TurnCosine(gaps[k], gaps[k + 1]);
    return LowerMedian(std::span(measures.data(), gapCount - 1)) > LeastTurnCosine;
}

} // namespace Domain
