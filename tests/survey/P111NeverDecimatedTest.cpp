// Nothing marks a P1/11 file as decimated but its values: a decimated record holds receiver spacings after
// its first receiver, a record never decimated holds positions one spacing apart. Undecimating a file never
// decimated would add every receiver's position onto its reference position, so such a file is not
// undecimated: the run warns that it holds no decimated lines and writes nothing. Every file the decimator
// writes still comes back as it was, references near the grid's origin included.
#include "survey/P1DecimatorOutputNames.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "tests/survey/DecimatorRun.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Outcome = SurveyTest::DecimatorRun;
using SurveyTest::RunDecimator;
using TestSupport::FixedText;
using TestSupport::P111Receiver;
using Receivers = std::vector<P111Receiver>;
using Fields = std::vector<std::string>;

const std::string DataFolder = KORVANE_SURVEY_TEST_DATA;
const std::string Older = "an older undecimated file\n";

std::string Sha256Sum(const std::string& path) {
    return TestSupport::RunCommand("sha256sum -- " + TestSupport::ShellQuote(path)).output.substr(0, 64);
}

std::string Survey() {
    return TestSupport::ReadFile(DataFolder + "/line4001.p111");
}

// The survey with its R1 records repeated after it: many records to generate.
std::string ManyRecords(int copies) {
    const std::string survey = Survey();
    std::string records;
    for (const std::string& line : TestSupport::SplitLines(survey)) {
        if (line.starts_with("R1,"))
            records += line + "\n";
    }
    std::string text = survey;
    for (int i = 0; i < copies; ++i)
        text += records;
    return text;
}

int64_t Units(const std::string& text, int decimals) {
    return std::llround(std::stod(text) * std::pow(10.0, decimals));
}

// Receivers east of the record's reference position, 12.5 m apart, as a streamer lies; the northings drift
// by a few decimetres.
Receivers Streamer(const Fields& fields, int count, size_t width, int64_t firstOffset = 100) {
    const int64_t easting = Units(fields.at(12), 1), northing = Units(fields.at(13), 1);
    Receivers receivers;
    for (int i = 0; i < count; ++i)
        receivers.push_back({FixedText(easting + firstOffset + 125 * i, 1, width),
                             FixedText(northing + 15 + 3 * (i % 5), 1, width)});
    return receivers;
}

// --- files never decimated

struct PlainCase {
    const char* name;
    std::string content;
};

void PrintTo(const PlainCase& c, std::ostream* out) {
    *out << c.name;
}

// What real files hold: coordinates at the edges of their grids, fields without a number, more decimals than
// the reference easting has, records without receivers.
std::string Edges() {
    int record = 0;
    return TestSupport::P111WithReceivers(Survey(), [&](Fields& fields) -> Receivers {
        switch (record++ % 5) {
        case 0: // a southern grid, its northings near 10,000,000
            fields[13] = "9999990.5";
            return {{" 512110.0", "9999993.0"}, {" 512122.5", "9999999.9"}};
        case 1: // west of a grid's origin, two decimals
            fields[12] = "-12345.25";
            return {{"-12335.25", "6712005.00"}, {"-12322.75", "6712006.50"}};
        case 2: // the first receiver without numbers: the second is taken against the reference
            return {{"", "n/a"}, {" 512122.5", "6712004.5"}};
        case 3: // three decimals on a reference with one
            return {{"512110.125", "6712004.375"}};
        default:
            return {};
        }
    });
}

// Reference and receivers written with an exponent; the later receivers in plain digits.
std::string Exponents() {
    return TestSupport::P111WithReceivers(Survey(), [](Fields& fields) -> Receivers {
        fields[12] = "5.121E5";
        fields[13] = "6.712003E6";
        return {{"5.12110E5", "6.7120045E6"}, {" 512122.5", "6712006.0"}, {" 512135.0", "6712006.3"}};
    });
}

// One record of 20,000 receivers: a line far longer than the piece the decimator reads at once.
std::string LongLine() {
    bool first = true;
    return TestSupport::P111WithReceivers(Survey(), [&](Fields& fields) {
        return std::exchange(first, false) ? Streamer(fields, 20'000, 9) : Streamer(fields, 2, 9);
    });
}

// The first record without its reference position: its receivers cannot be told, and the others still tell
// the file for one never decimated.
std::string FirstRecordWithoutReference() {
    bool first = true;
    return TestSupport::P111WithReceivers(Survey(), [&](Fields& fields) {
        const Receivers receivers = Streamer(fields, 3, 9);
        if (std::exchange(first, false))
            fields[12] = fields[13] = "";
        return receivers;
    });
}

const PlainCase PlainCases[] = {
    {"CrLf", TestSupport::P111WithReceivers(Survey(), [](Fields& f) { return Streamer(f, 3, 9); })},
    {"Lf", TestSupport::P111WithReceivers(
               Survey(), [](Fields& f) { return Streamer(f, 3, 9); }, "\n")},
    {"ByteOrderMark",
     "\xEF\xBB\xBF" + TestSupport::P111WithReceivers(Survey(), [](Fields& f) { return Streamer(f, 2, 9); })},
    // No blanks before a number.
    {"CompactLayout", TestSupport::P111WithReceivers(Survey(), [](Fields& f) { return Streamer(f, 3, 0); })},
    // Receivers up to 15 km out, as on land or a large node patch.
    {"FarReceivers",
     TestSupport::P111WithReceivers(Survey(), [](Fields& f) { return Streamer(f, 2, 9, 150'000); })},
    {"Edges", Edges()},
    {"Exponents", Exponents()},
    {"LongLine", LongLine()},
    {"FirstRecordWithoutReference", FirstRecordWithoutReference()},
};

// Every field of every line as it was, but the receivers' coordinates, which need only keep their values
// (the undecimator right-aligns them in nine characters).
void ExpectSameValues(const std::string& original, const std::string& restored) {
    const std::vector<std::string> a = TestSupport::SplitLines(original);
    const std::vector<std::string> b = TestSupport::SplitLines(restored);
    ASSERT_EQ(a.size(), b.size());
    for (size_t line = 0; line < a.size(); ++line) {
        const Fields x = Utils::SplitString(a[line], ',');
        const Fields y = Utils::SplitString(b[line], ',');
        ASSERT_EQ(x.size(), y.size()) << "line " << line + 1;
        for (size_t i = 0; i < x.size(); ++i) {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            const bool coordinate = i >= 28 && (i - 28) % 10 < 2;
            if (coordinate && !std::isnan(Utils::ToDouble(x[i], nan)))
                EXPECT_EQ(Utils::ToDouble(x[i], nan), Utils::ToDouble(y[i], nan)) << line + 1 << ":" << i + 1;
            else
                EXPECT_EQ(x[i], y[i]) << "line " << line + 1 << ", field " << i + 1;
        }
    }
}

class NeverDecimatedTest : public ::testing::TestWithParam<PlainCase> {};

TEST_P(NeverDecimatedTest, IsNotUndecimatedAndAnOlderOutputStaysButItsDecimatedFormComesBack) {
    const TestSupport::TempDir dir;
    const std::string input = dir.File("L.p111");
    TestSupport::WriteFile(input, GetParam().content);
    TestSupport::WriteFile(input + ".~undecimated", Older);
    const std::string older = Sha256Sum(input + ".~undecimated");

    const Outcome plain = RunDecimator(input, Domain::P1UnDecimate);
    EXPECT_EQ(plain.errors, "");
    EXPECT_TRUE(plain.heldNoDecimatedLines);
    EXPECT_EQ(Sha256Sum(input + ".~undecimated"), older);
    EXPECT_EQ(TestSupport::FolderNames(dir.Path()),
              (std::vector<std::string>{"L.p111", "L.p111.~undecimated"}));

    const Outcome decimated = RunDecimator(input, Domain::P1Decimate);
    ASSERT_EQ(decimated.errors, "");
    const Outcome restored = RunDecimator(decimated.output, Domain::P1UnDecimate);
    ASSERT_EQ(restored.errors, "");
    EXPECT_FALSE(restored.heldNoDecimatedLines);
    ExpectSameValues(GetParam().content, TestSupport::ReadFile(restored.output));
}

INSTANTIATE_TEST_SUITE_P(Layouts, NeverDecimatedTest, ::testing::ValuesIn(PlainCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- generated files decimated by the program

// Records whose reference position lies within `referenceLimit` units of the grid's origin, and whose
// receivers lie on a grid of `count` receivers `spacing` units apart, which begins near the reference, near
// the origin, or at twice the reference (where a difference and a position near the reference are the same
// numbers). Written as the undecimator writes them, so that they come back byte for byte.
struct GridCase {
    const char* name;
    int decimals;
    int64_t referenceLimit;
    int maxReceivers;
    int64_t spacing;
    uint32_t seed;
};

void PrintTo(const GridCase& c, std::ostream* out) {
    *out << c.name;
}

std::string GeneratedFile(const GridCase& c) {
    std::mt19937 random(c.seed);
    const auto uniform = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    const int d = c.decimals;
    return TestSupport::P111WithReceivers(ManyRecords(25), [&](Fields& fields) {
        const int64_t referenceEasting = uniform(-c.referenceLimit, c.referenceLimit);
        const int64_t referenceNorthing = uniform(-c.referenceLimit, c.referenceLimit);
        fields[12] = FixedText(referenceEasting, d);
        fields[13] = FixedText(referenceNorthing, d);
        int64_t easting = 0, northing = 0;
        switch (uniform(0, 3)) {
        case 0:
            easting = referenceEasting + uniform(-c.spacing, c.spacing);
            northing = referenceNorthing + uniform(-c.spacing, c.spacing);
            break;
        case 1:
            easting = uniform(-c.spacing, c.spacing);
            northing = uniform(-c.spacing, c.spacing);
            break;
        default:
            easting = 2 * referenceEasting;
            northing = 2 * referenceNorthing;
            break;
        }
        Receivers receivers;
        const int64_t count = uniform(1, c.maxReceivers);
        for (int64_t i = 0; i < count; ++i) {
            receivers.push_back({FixedText(easting, d, 9), FixedText(northing, d, 9)});
            easting += uniform(0, c.spacing);
            northing += uniform(-c.spacing / 10, c.spacing / 10);
        }
        return receivers;
    });
}

class DecimatedGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(DecimatedGridTest, ComesBackByteForByte) {
    const TestSupport::TempDir dir;
    const std::string input = dir.File("G.p111");
    const std::string content = GeneratedFile(GetParam());
    TestSupport::WriteFile(input, content);
    const Outcome decimated = RunDecimator(input, Domain::P1Decimate);
    ASSERT_EQ(decimated.errors, "");
    ASSERT_NE(TestSupport::ReadFile(decimated.output), content) << "decimated indeed";
    const Outcome restored = RunDecimator(decimated.output, Domain::P1UnDecimate);
    ASSERT_EQ(restored.errors, "");
    EXPECT_FALSE(restored.heldNoDecimatedLines);
    EXPECT_TRUE(TestSupport::ReadFile(restored.output) == content);
}

INSTANTIATE_TEST_SUITE_P(
    Grids, DecimatedGridTest,
    ::testing::Values(GridCase{"ReferenceAtTheOriginSmallGrid", 1, 0, 3, 10, 1},
                      GridCase{"ReferenceNearTheOriginSmallGrid", 1, 5, 3, 10, 2},
                      GridCase{"ReferenceNearTheOriginTinyGrid", 3, 9, 4, 2, 3},
                      GridCase{"ReferenceNearTheOriginLargeGrid", 1, 50, 300, 2'000'000, 4},
                      GridCase{"ReferenceJustInsideAKilometreOfTheOrigin", 1, 9'999, 3, 20'000, 5},
                      GridCase{"ReferenceJustInsideAKilometreLargeGrid", 2, 99'999, 200, 50'000'000, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// Each first receiver at exactly twice its reference position, near the grid's origin and far from it:
// the decimated file comes back, and the file itself is told for one never decimated (one record of a
// single receiver cannot be told and does not count).
TEST(P111DecimatedOrNot, FirstReceiversAtTwiceTheReferenceComeBackNearTheOriginAndFarFromIt) {
    const TestSupport::TempDir dir;
    const auto twice = [](int64_t reference, bool oneNormal) {
        int record = 0;
        return TestSupport::P111WithReceivers(Survey(), [=](Fields& fields) mutable -> Receivers {
            fields[12] = FixedText(reference, 1);
            fields[13] = FixedText(reference + 10, 1);
            if (oneNormal && record++ == 1)
                return {{FixedText(reference + 5, 1, 9), FixedText(reference + 15, 1, 9)}};
            return {{FixedText(2 * reference, 1, 9), FixedText(2 * reference + 20, 1, 9)},
                    {FixedText(2 * reference + 125, 1, 9), FixedText(2 * reference + 20, 1, 9)}};
        });
    };
    const std::string input = dir.File("T.p111");
    for (const int64_t reference : {int64_t{9'989}, int64_t{5'121'000}}) {
        for (const bool oneNormal : {false, true}) {
            SCOPED_TRACE(std::to_string(reference) + (oneNormal ? ", one record of one receiver" : ""));
            const std::string content = twice(reference, oneNormal);
            TestSupport::WriteFile(input, content);
            const Outcome decimated = RunDecimator(input, Domain::P1Decimate);
            ASSERT_EQ(decimated.errors, "");
            const Outcome restored = RunDecimator(decimated.output, Domain::P1UnDecimate);
            ASSERT_EQ(restored.errors, "");
            EXPECT_TRUE(TestSupport::ReadFile(restored.output) == content);
            EXPECT_TRUE(RunDecimator(input, Domain::P1UnDecimate).heldNoDecimatedLines);
        }
    }
}

// A file whose receivers add up like running sums of positions decimates into positions: the decimated file
// would read as one never decimated and not come back, so the decimator refuses it and writes nothing.
TEST(P111DecimatedOrNot, AFileWhoseDecimatedFormWouldReadAsNeverDecimatedIsRefused) {
    const TestSupport::TempDir dir;
    const std::string input = dir.File("S.p111");
    TestSupport::WriteFile(input, TestSupport::P111WithReceivers(Survey(), [](Fields& fields) {
                               const Receivers positions = Streamer(fields, 3, 0);
                               int64_t easting = Units(fields[12], 1), northing = Units(fields[13], 1);
                               Receivers sums;
                               for (const P111Receiver& position : positions) {
                                   easting += Units(position.easting, 1);
                                   northing += Units(position.northing, 1);
                                   sums.push_back({FixedText(easting, 1, 9), FixedText(northing, 1, 9)});
                               }
                               return sums;
                           }));
    TestSupport::WriteFile(input + ".~decimated_v1", Older);
    const std::string older = Sha256Sum(input + ".~decimated_v1");
    const Outcome refused = RunDecimator(input, Domain::P1Decimate);
    EXPECT_EQ(Sha256Sum(refused.output), older);
    EXPECT_EQ(refused.errors,
              "The file cannot be decimated: most of its records, once decimated, would read as "
              "receiver positions never decimated, so the decimated file could not be "
              "undecimated\n" +
                  Domain::P1DecimatorOlderOutputText(refused.output) + "\n");
}

} // namespace
