// How one P1/11 receiver record reads, from its receivers' values as the decimated record would hold them and
// its reference position: the layouts that real records hold, and the ones where a decimated record comes
// nearest to reading as positions.
#include "survey/P111RecordReading.h"
#include "tests/survey/PlainNumberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Domain::P111RecordReading;
using Verdict = P111RecordReading::Verdict;
using Axis = P111RecordReading::Axis;

struct Point {
    double easting = 0;
    double northing = 0;
};

// The receivers in the record's slots `slots` (by default one after the other).
Verdict Read(const Point& reference, const std::vector<Point>& values, std::vector<size_t> slots = {}) {
    for (size_t i = slots.size(); i < values.size(); ++i)
        slots.push_back(i);
    P111RecordReading reading;
    reading.TakeReference(Axis::Easting, reference.easting);
    reading.TakeReference(Axis::Northing, reference.northing);
    for (size_t i = 0; i < values.size(); ++i) {
        reading.TakeReceiver(Axis::Easting, slots[i], SurveyTest::PlainNumberText(values[i].easting));
        reading.TakeReceiver(Axis::Northing, slots[i], SurveyTest::PlainNumberText(values[i].northing));
    }
    return reading.Read();
}

// `count` receivers from `first`, `step` apart, the step turning by `bend` at each receiver.
std::vector<Point> Line(Point first, Point step, int count, Point bend = {}) {
    std::vector<Point> points;
    for (int i = 0; i < count; ++i) {
        points.push_back(first);
        first = {first.easting + step.easting, first.northing + step.northing};
        step = {step.easting + bend.easting, step.northing + bend.northing};
    }
    return points;
}

// The values a decimated record holds for the positions: the first against the reference, each later one
// against the one before.
std::vector<Point> Decimated(const Point& reference, const std::vector<Point>& positions) {
    std::vector<Point> values;
    Point previous = reference;
    for (const Point& p : positions) {
        values.push_back({p.easting - previous.easting, p.northing - previous.northing});
        previous = p;
    }
    return values;
}

std::vector<Point> Reversed(std::vector<Point> points) {
    return {points.rbegin(), points.rend()};
}

std::vector<Point> Scaled(std::vector<Point> points, double factor) {
    for (Point& p : points)
        p = {p.easting * factor, p.northing * factor};
    return points;
}

struct Case {
    const char* name;
    Point reference;
    std::vector<Point> positions;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Point Vessel{512000.0, 6712000.0};
const Point Origin{};
const Point Degrees{2.0851202, 58.1701511};

// Never decimated, each reads as such; its decimated form reads as decimated.
const Case Layouts[] = {
    {"UtmStreamer", Vessel, Line({512100.0, 6712003.0}, {12.5, 0.3}, 240)},
    {"UtmStreamerFromItsTail", Vessel, Reversed(Line({512150.0, 6712000.0}, {12.5, 0.0}, 480))},
    {"CurvedStreamer", Vessel, Line({511880.0, 6711950.0}, {-12.1, -3.2}, 480, {0.001, -0.004})},
    // The first receiver twice as far from the origin as the reference: the streamer trails away from it.
    {"FarSideLocalGrid", {2000.0, 1000.0}, Line({4000.0, 2000.0}, {12.5, 0.0}, 24)},
    {"FarSideFromItsTail", {3000.0, 0.0}, Reversed(Line({3150.0, 0.0}, {12.5, 0.0}, 480))},
    {"CentredGridThroughTheOrigin", {500.0, -40.0}, Line({350.0, -40.0}, {-12.5, 0.0}, 480)},
    {"CentredGridFromItsTail", {-3000.0, 1500.0}, Reversed(Line({-2850.0, 1500.0}, {12.5, 0.0}, 480))},
    {"NearTheOrigin", {-120.0, 300.0}, Line({-120.0, 150.0}, {0.0, -12.5}, 24)},
    {"BlankReference", Origin, Line({512110.0, 6712004.0}, {12.5, 0.3}, 12)},
    {"ReferenceAtTheFirstReceiver", {512110.0, 6712004.0}, Line({512110.0, 6712004.0}, {12.5, 0.3}, 12)},
    {"ReferenceOneReceiverAhead",
     {512097.5, 6712003.7},
     Line({512110.0, 6712004.0}, {12.5, 0.3}, 48, {0.01, -0.02})},
    {"TwoReceivers", Vessel, Line({512100.0, 6712003.0}, {12.5, 0.3}, 2)},
    {"Degrees", Degrees, Line({2.0836202, 58.1691511}, {-0.00015, -0.0001}, 48)},
    {"StatePlaneFeet", {2150000.0, 650000.0}, Line({2149500.0, 650000.0}, {-41.0, 0.1}, 60)},
};

class LayoutReadingTest : public ::testing::TestWithParam<Case> {};

TEST_P(LayoutReadingTest, PositionsReadAsNeverDecimatedAndTheirDecimatedFormAsDecimated) {
    const Case& c = GetParam();
    EXPECT_EQ(Read(c.reference, c.positions), Verdict::NeverDecimated);
    EXPECT_EQ(Read(c.reference, Decimated(c.reference, c.positions)), Verdict::Decimated);
    // The same shapes in other units: no threshold is in metres.
    for (const double factor : {1e-5, 3.2808, 1e4}) {
        SCOPED_TRACE(factor);
        const Point reference{c.reference.easting * factor, c.reference.northing * factor};
        const std::vector<Point> positions = Scaled(c.positions, factor);
        EXPECT_EQ(Read(reference, positions), Verdict::NeverDecimated);
        EXPECT_EQ(Read(reference, Decimated(reference, positions)), Verdict::Decimated);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutReadingTest, ::testing::ValuesIn(Layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Values that look like a line of positions beside the origin, far from the reference, are spacings.
TEST(P111RecordReading, SpacingsBesideTheOriginReadAsDecimated) {
    const struct {
        const char* why;
        std::vector<Point> values;
    } cases[] = {
        {"all receivers at one place", {{12.5, 0.3}, {12.5, 0.3}, {12.5, 0.3}, {12.5, 0.3}}},
        {"spacings turning along a curve", Line({12.5, 0.0}, {-0.01, 0.2}, 24)},
        {"two receivers one spacing apart", {{12.5, 0.0}, {12.5, 0.3}}},
        {"spacings with placement noise",
         {{25.3, 1.1}, {24.2, -0.8}, {26.0, 0.4}, {24.9, -1.3}, {25.6, 0.9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Read(Vessel, c.values), Verdict::Decimated);
    }
}

// Receivers missing from the record (blank fields) leave gaps of several spacings between the ones present;
// per slot they are spacings like the others.
TEST(P111RecordReading, ReceiversMissingAfterTheFirstKeepTheRecordTold) {
    const std::vector<size_t> slots = {0, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15};
    std::vector<Point> positions;
    for (const size_t slot : slots)
        positions.push_back({608901.91 + 0.3 * slot, 8151164.88 - 12.5 * slot});
    const Point source{608887.04, 8151231.93};
    EXPECT_EQ(Read(source, positions, slots), Verdict::NeverDecimated);
    EXPECT_EQ(Read(source, Decimated(source, positions), slots), Verdict::Decimated);
}

TEST(P111RecordReading, ARecordWithoutTwoWholeReceiversCannotBeTold) {
    EXPECT_EQ(Read(Vessel, {}), Verdict::CannotTell);
    EXPECT_EQ(Read(Vessel, {{512100.0, 6712003.0}}), Verdict::CannotTell);
    // A receiver whose northing holds no number does not count.
    P111RecordReading reading;
    reading.TakeReceiver(Axis::Easting, 0, SurveyTest::PlainNumberText(512100.0));
    reading.TakeReceiver(Axis::Easting, 1, SurveyTest::PlainNumberText(512112.5));
    reading.TakeReceiver(Axis::Northing, 1, SurveyTest::PlainNumberText(6712003.0));
    EXPECT_EQ(reading.Read(), Verdict::CannotTell);
    reading.TakeReceiver(Axis::Easting, 2, SurveyTest::PlainNumberText(512125.0));
    reading.TakeReceiver(Axis::Northing, 2, SurveyTest::PlainNumberText(6712003.0));
    EXPECT_EQ(reading.Read(), Verdict::NeverDecimated);
    reading.Clear();
    EXPECT_EQ(reading.Read(), Verdict::CannotTell);
    // A value beyond a double's range tells nothing.
    const double huge = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Read(Vessel, {{huge, 6712003.0}, {512112.5, 6712003.0}}), Verdict::CannotTell);
    EXPECT_EQ(Read({huge, 0.0}, Line({512100.0, 6712003.0}, {12.5, 0.3}, 3)), Verdict::CannotTell);
}

} // namespace
