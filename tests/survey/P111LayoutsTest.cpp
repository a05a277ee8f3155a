// P1/11 files over the layouts of real surveys, decimated and undecimated by the decimator process: every
// decimated file comes back byte for byte, whatever the grid, its origin, the unit or where the reference
// position lies; a file never decimated is told for one where its values show it, and undecimated as before
// where they cannot; and files decimated by the release before the rule that tells them apart still come
// back.
#include "survey/P1DecimatorOutputNames.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/survey/DecimatorRun.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using SurveyTest::RunDecimator;
using TestSupport::FixedText;
using Receivers = std::vector<TestSupport::P111Receiver>;
using Fields = std::vector<std::string>;

const std::string DataFolder = KORVANE_SURVEY_TEST_DATA;

// In units of the last decimal.
struct Point {
    int64_t easting = 0;
    int64_t northing = 0;

    Point operator+(const Point& other) const { return {easting + other.easting, northing + other.northing}; }
    Point operator*(int64_t factor) const { return {easting * factor, northing * factor}; }
};

struct Layout {
    const char* name;
    int decimals;
    std::optional<Point> reference; // none: blank fields
    Point first;                    // the first receiver as the record lists it
    Point step;                     // from one receiver to the next
    int count;                      // receivers of each line
    Point bend = {};                // added to the step at each receiver: a curve
    int lines = 1;                  // receiver lines of a record, one after the other
    Point lineStep = {};            // from one line's first receiver to the next's
    int records = 3;
    Point advance = {}; // from one record's positions to the next's
    int64_t noise = 0;  // placement noise, either way
    int missingEvery = 0;
    bool told = true; // never decimated, the file shows it

    // Copies with one trait changed, for the table below.
    Layout Bend(Point b) const {
        Layout l = *this;
        l.bend = b;
        return l;
    }
    Layout Lines(int n, Point offset) const {
        Layout l = *this;
        l.lines = n;
        l.lineStep = offset;
        return l;
    }
    Layout Records(int n, Point offset = {}) const {
        Layout l = *this;
        l.records = n;
        l.advance = offset;
        return l;
    }
    Layout Noise(int64_t units) const {
        Layout l = *this;
        l.noise = units;
        return l;
    }
    Layout MissingEvery(int n) const {
        Layout l = *this;
        l.missingEvery = n;
        return l;
    }
    Layout CannotBeTold() const {
        Layout l = *this;
        l.told = false;
        return l;
    }
};

void PrintTo(const Layout& layout, std::ostream* out) {
    *out << layout.name;
}

// Receivers are written as the undecimator writes them (right-aligned in nine characters, the reference
// easting's decimals), so that a decimated file comes back byte for byte.
Receivers Place(const Layout& layout, int record, std::mt19937& random) {
    const auto noise = [&] {
        return std::uniform_int_distribution<int64_t>(-layout.noise, layout.noise)(random);
    };
    Receivers receivers;
    for (int line = 0; line < layout.lines; ++line) {
        Point position = layout.first + layout.advance * record + layout.lineStep * line;
        Point step = layout.step;
        for (int k = 0; k < layout.count; ++k) {
            const bool missing = layout.missingEvery != 0 && receivers.size() % layout.missingEvery == 1;
            const Point placed = position + Point{noise(), noise()};
            receivers.push_back(
                missing ? TestSupport::P111Receiver{}
                        : TestSupport::P111Receiver{FixedText(placed.easting, layout.decimals, 9),
                                                    FixedText(placed.northing, layout.decimals, 9)});
            position = position + step;
            step = step + layout.bend;
        }
    }
    return receivers;
}

// The sample survey with its first `records` receiver records, holding the layout's receivers.
std::string LayoutFile(const Layout& layout) {
    std::string survey;
    int kept = 0;
    for (const std::string& line :
         TestSupport::SplitLines(TestSupport::ReadFile(DataFolder + "/line4001.p111")))
        if (!line.starts_with("R1,") || kept++ < layout.records)
            survey += line + "\n";
    std::mt19937 random(7);
    int record = 0;
    return TestSupport::P111WithReceivers(survey, [&](Fields& fields) {
        const std::optional<Point> reference =
            layout.reference ? std::optional<Point>(*layout.reference + layout.advance * record)
                             : std::nullopt;
        fields[12] = reference ? FixedText(reference->easting, layout.decimals) : "";
        fields[13] = reference ? FixedText(reference->northing, layout.decimals) : "";
        return Place(layout, record++, random);
    });
}

Layout Line(const char* name, int decimals, std::optional<Point> reference, Point first, Point step,
            int count) {
    return Layout{name, decimals, reference, first, step, count};
}

const Layout Layouts[] = {
    // A local grid: the reference at 2000.00,1000.00, receivers from 4000.00,2000.00 eastward every 12.5 m.
    Line("FarSideLocalGrid", 2, Point{200000, 100000}, {400000, 200000}, {1250, 0}, 24).Records(1),
    // Streamers that trail away from the grid's origin, listed from their tail, and a land patch on the far
    // side of its source: the first receiver lies near twice the reference.
    Line("FarSideStreamerFromItsTail", 1, Point{30000, 0}, {91375, 0}, {-125, 0}, 480).Records(2, {-250, 0}),
    Line("FarSideLandPatch", 1, Point{30000, 40000}, {60000, 80000}, {300, 400}, 30)
        .Lines(3, {-2400, 1800})
        .Records(2, {300, 400})
        .Noise(5),
    // A grid centred on its origin: a streamer passing the origin, and one listed from its tail.
    Line("CentredGridThroughTheOrigin", 1, Point{5000, -400}, {3500, -400}, {-125, 0}, 480)
        .Records(3, {250, 0}),
    Line("CentredGridFromItsTail", 1, Point{-30000, 15000}, {31375, 15000}, {-125, 0}, 480)
        .Records(2, {-250, 0}),
    Line("NearTheOrigin", 1, Point{-1200, 3000}, {-1200, 1500}, {0, -125}, 24).Records(3, {0, 250}),
    Line("Degrees", 8, Point{208512340, 5817015110}, {208362340, 5816915110}, {-15000, -10000}, 48)
        .Bend({0, 3})
        .Records(3, {2000, 1000}),
    Line("BlankReference", 1, std::nullopt, {5121100, 67120040}, {125, 3}, 12).Records(3, {250, 5}),
    Line("UtmCurvedStreamer", 2, Point{51200000, 671200000}, {51188000, 671195000}, {-1210, -320}, 240)
        .Bend({1, -2})
        .Records(3, {-500, 0}),
    Line("UtmSouthNearTenMillion", 2, Point{68700000, 999990000}, {68680000, 999995000}, {-1250, 30}, 24)
        .Records(3, {0, -1000}),
    Line("StatePlaneFeet", 1, Point{21500000, 6500000}, {21495000, 6500000}, {-410, 0}, 60)
        .Records(3, {0, 500})
        .Noise(1),
    // The reference at the first receiver (its decimated value is 0), and one receiver ahead of it: a
    // decimated record whose second value lies nearer the first than the origin.
    Line("ReferenceAtTheFirstReceiver", 1, Point{5121100, 67120040}, {5121100, 67120040}, {125, 3}, 12)
        .Records(3, {250, 5}),
    Line("ReferenceOneReceiverAhead", 2, Point{51211000, 671200400}, {51212250, 671200430}, {1250, 30}, 48)
        .Bend({1, -2})
        .Records(3, {2500, 0}),
    // Nodes placed within 1.5 m, every seventh one missing, the source off the line.
    Line("NodeLineWithGaps", 1, Point{5120000, 67125000}, {5115000, 67120000}, {250, 0}, 40)
        .Noise(15)
        .MissingEvery(7),
    // One receiver a record: told where the reference lies thousands of the survey's spacings from the grid's
    // origin, or where the receivers move with their references; in a local grid with references that stay,
    // and in a file of one record, a receiver near its reference cannot be told from a decimated one near
    // twice its reference, and the file is undecimated as before.
    Line("OneReceiverEach", 1, Point{5121000, 67120000}, {5121100, 67120030}, {}, 1).Records(3, {250, 0}),
    Line("OneReceiverEachFarSide", 2, Point{200000, 100000}, {400000, 200000}, {}, 1).Records(3, {1250, 0}),
    Line("OneReceiverEachFarSideOneShot", 2, Point{200000, 100000}, {400000, 200000}, {}, 1)
        .Records(3, {0, 0})
        .CannotBeTold(),
    // One record of one receiver is told only as far from the origin as a projected grid lies.
    Line("OneReceiverInOneRecord", 1, Point{5121000, 67120000}, {5121100, 67120030}, {}, 1).Records(1),
    Line("OneReceiverInOneRecordLocalGrid", 1, Point{200000, 100000}, {200100, 100030}, {}, 1)
        .Records(1)
        .CannotBeTold(),
    Line("OneReceiverInOneRecordFarSide", 1, Point{20000, 10000}, {40000, 20000}, {}, 1)
        .Records(1)
        .CannotBeTold(),
};

class LayoutTest : public ::testing::TestWithParam<Layout> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(LayoutTest, DecimatedComesBackByteForByte) {
    const std::string input = dir.File("L.p111");
    const std::string content = LayoutFile(GetParam());
    TestSupport::WriteFile(input, content);
    const SurveyTest::DecimatorRun decimated = RunDecimator(input, Domain::P1Decimate);
    ASSERT_EQ(decimated.errors, "");
    ASSERT_NE(TestSupport::ReadFile(decimated.output), content) << "decimated indeed";
    const SurveyTest::DecimatorRun restored = RunDecimator(decimated.output, Domain::P1UnDecimate);
    ASSERT_EQ(restored.errors, "");
    EXPECT_FALSE(restored.heldNoDecimatedLines);
    EXPECT_TRUE(TestSupport::ReadFile(restored.output) == content);
}

TEST_P(LayoutTest, NeverDecimatedIsToldWhereItShows) {
    const std::string input = dir.File("L.p111");
    TestSupport::WriteFile(input, LayoutFile(GetParam()));
    const SurveyTest::DecimatorRun run = RunDecimator(input, Domain::P1UnDecimate);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.heldNoDecimatedLines, GetParam().told);
    EXPECT_EQ(std::filesystem::exists(run.output), !GetParam().told);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(Layouts),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that the release before this rule decimated, kept with the originals they came from: a local grid
// whose first receiver lies at twice its reference, a land patch on the far side of its source, a streamer
// listed from its tail in a grid centred on its origin, and geographic degrees. Each comes back byte for
// byte, the decimator still writes the same bytes, and the original is told for a file never decimated.
class EarlierDecimatedTest : public ::testing::TestWithParam<const char*> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(EarlierDecimatedTest, ComesBackAndIsWrittenAlike) {
    const std::string name = GetParam();
    const std::string original = TestSupport::ReadFile(DataFolder + "/" + name);
    const std::string earlier = TestSupport::ReadFile(DataFolder + "/" + name + ".~decimated_v1");

    TestSupport::WriteFile(dir.File("earlier.p111.~decimated_v1"), earlier);
    const SurveyTest::DecimatorRun restored =
        RunDecimator(dir.File("earlier.p111.~decimated_v1"), Domain::P1UnDecimate);
    ASSERT_EQ(restored.errors, "");
    EXPECT_TRUE(TestSupport::ReadFile(restored.output) == original);

    TestSupport::WriteFile(dir.File(name), original);
    const SurveyTest::DecimatorRun decimated = RunDecimator(dir.File(name), Domain::P1Decimate);
    ASSERT_EQ(decimated.errors, "");
    EXPECT_TRUE(TestSupport::ReadFile(decimated.output) == earlier);

    const SurveyTest::DecimatorRun plain = RunDecimator(dir.File(name), Domain::P1UnDecimate);
    EXPECT_EQ(plain.errors, "");
    EXPECT_TRUE(plain.heldNoDecimatedLines);
}

INSTANTIATE_TEST_SUITE_P(Files, EarlierDecimatedTest,
                         ::testing::Values("line5001.p111", "line5002.p111", "line5003.p111",
                                           "line5004.p111"),
                         [](const auto& info) { return std::string(info.param).substr(0, 8); });

} // namespace
