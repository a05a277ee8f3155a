#include "survey/ProcessorP111.h"

#include "tests/support/LocaleGuard.h"
#include "tests/support/TempDir.h"
#include "tests/survey/RecordingWriter.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Domain::ProcessorP111Decimate;
using Domain::ProcessorP111UnDecimate;
using Fields = std::vector<std::string>;
using SurveyTest::RecordingWriter;

template <typename Processor> std::string Run(const std::string& line, bool previousLineWasR = false) {
    const std::unique_ptr<Domain::P1DecimatorProcessor> processor = std::make_unique<Processor>();
    RecordingWriter writer;
    processor->ProcessR(line, previousLineWasR, writer);
    EXPECT_EQ(writer.lines.size(), 1u) << line;
    return writer.lines.empty() ? std::string() : writer.lines.front();
}

std::string Decimate(const std::string& line) {
    return Run<ProcessorP111Decimate>(line);
}

std::string UnDecimate(const std::string& line) {
    return Run<ProcessorP111UnDecimate>(line);
}

std::string Join(const Fields& fields) {
    return Utils::JoinStrings(fields, ",");
}

Fields Split(const std::string& line) {
    return Utils::SplitString(line, ',');
}

// An R record whose fields other than the reference position and the receivers hold numbers, blanks and
// other bytes, so that a rewrite of the wrong field shows.
Fields Record(size_t count) {
    Fields fields(count);
    fields[0] = "R";
    for (size_t i = 1; i < count; ++i)
        fields[i] = i % 3 == 0   ? " " + std::to_string(i + 1) + ".5 "
                    : i % 3 == 1 ? ""
                                 : "x\xC3\xA9" + std::to_string(i);
    return fields;
}

// Field numbers count from 1, as in the record layout.
Fields WithFields(Fields fields, const std::vector<std::pair<size_t, std::string>>& values) {
    for (const auto& [number, text] : values)
        fields.at(number - 1) = text;
    return fields;
}

const Fields ThreeReceivers = WithFields(Record(52), {{13, "1000.0"},
                                                      {14, "2000.0"},
                                                      {29, "1010.0"},
                                                      {30, "2005.0"},
                                                      {39, "1020.0"},
                                                      {40, "1990.0"},
                                                      {49, "1020.0"},
                                                      {50, "1990.0"}});

TEST(ProcessorP111Test, DecimatesEachReceiverAgainstTheOneBeforeAndKeepsEveryOtherField) {
    const Fields expected = WithFields(
        ThreeReceivers, {{29, "10.0"}, {30, "5.0"}, {39, "10.0"}, {40, "-15.0"}, {49, "0.0"}, {50, "0.0"}});
    EXPECT_EQ(Decimate(Join(ThreeReceivers)), Join(expected));
}

TEST(ProcessorP111Test, UnDecimatesRightAlignedInNineCharacters) {
    const Fields decimated = WithFields(ThreeReceivers, {{13, "123456.7"},
                                                         {14, "6543210.9"},
                                                         {29, "10.0"},
                                                         {30, "-0.9"},
                                                         {39, "-123466.7"},
                                                         {40, "10.0"},
                                                         {49, "0.0"},
                                                         {50, "-6543220.0"}});
    const Fields expected = WithFields(decimated, {{29, " 123466.7"},
                                                   {30, "6543210.0"},
                                                   {39, "      0.0"},
                                                   {40, "6543220.0"},
                                                   {49, "      0.0"},
                                                   {50, "      0.0"}});
    EXPECT_EQ(UnDecimate(Join(decimated)), Join(expected));
}

// A receiver's easting against the record's reference easting: how it is decimated and how it comes back.
struct EastingCase {
    std::string reference;
    std::string receiver;
    std::string decimated;
    std::string restored;
};

// Returns the restored record's fields.
Fields CheckEasting(const EastingCase& c) {
    const Fields record = WithFields(Record(30), {{13, c.reference}, {14, "0"}, {29, c.receiver}, {30, "0"}});
    const Fields decimated = Split(Decimate(Join(record)));
    EXPECT_EQ(decimated.at(28), c.decimated);
    Fields restored = Split(UnDecimate(Join(decimated)));
    EXPECT_EQ(restored.at(28), c.restored);
    return restored;
}

TEST(ProcessorP111Test, DecimalsFollowTheReferenceEastingAndNeverLoseDigits) {
    const EastingCase cases[] = {
        {"1000.25", "1010.25", "10.00", "  1010.25"},
        {"1000", "1010", "10.0", "   1010.0"},
        // Every byte after the point counts, a trailing blank included.
        {"1000.125 ", "1010.125", "10.0000", "1010.1250"},
        {"abc", "1010", "1010.0", "   1010.0"},
        // More decimals than the reference: carried, not rounded away.
        {"1000.0", "1000.04", "0.04", "  1000.04"},
        {"500000.0", "500010.123456789", "10.123456789", "500010.123456789"},
        // With an exponent, the decimals of the value ("4.0189231E5" is 401892.31), not those of the text.
        {"4.0189231E5", "401890.12", "-2.19", "401890.12"},
        {"4.0189231E+5 ", "401890.12", "-2.19", "401890.12"},
        {"1.0E3", "1010", "10.0", "   1010.0"},
        {"401892e-2", "4020.00", "1.08", "  4020.00"},
        {"4.5E-2", "1.045", "1.000", "    1.045"},
        {"0.0E-30", "1", "1.0000000000000000", "1.0000000000000000"},
    };
    for (const EastingCase& c : cases) {
        SCOPED_TRACE(c.reference + " " + c.receiver);
        EXPECT_EQ(CheckEasting(c).at(12), c.reference);
    }
}

TEST(ProcessorP111Test, ReadsEveryNumberFormAtItsValue) {
    struct Case {
        std::string receiver;
        std::string decimated;
    };
    const Case cases[] = {
        {"+12.5", "12.5"}, {".5", "0.5"}, {"5.", "5.0"}, {" -7 ", "-7.0"}, {"-0.0", "0.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receiver);
        const Fields record = WithFields(Record(40), {{13, "0.0"}, {14, "0.0"}, {29, c.receiver}, {30, "1"}});
        const Fields decimated = Split(Decimate(Join(record)));
        EXPECT_EQ(decimated.at(28), c.decimated);
        EXPECT_EQ(Utils::ToDouble(Split(UnDecimate(Join(decimated))).at(28), -1.0),
                  Utils::ToDouble(c.receiver, -2.0));
    }
}

// The engineering format writes coordinates with an exponent. In plain digits, or through a double, such a
// value would come back as another text ("401892.3123456789" for "4.018923123456789012E5"), so a receiver's
// value with an exponent is carried as it is and the chain passes over it. A reference position with an
// exponent still counts at its value, as in the files decimated so far, and its decimals are its value's.
TEST(ProcessorP111Test, ReceiverValuesWithAnExponentAreCarriedAsTheyAre) {
    const Fields record = WithFields(Record(50), {{13, "401880.1"},
                                                  {14, "6543210.1"},
                                                  {29, "4.018923123456789012E5"},
                                                  {30, "1.2345678901234567E20"},
                                                  {39, " 401905.1"},
                                                  {40, "6543215.1"},
                                                  {49, "1.5E3"},
                                                  {50, "-2.5e-1"}});
    const Fields decimated = WithFields(record, {{39, "25.0"}, {40, "5.0"}});
    ASSERT_EQ(Decimate(Join(record)), Join(decimated));
    EXPECT_EQ(UnDecimate(Join(decimated)), Join(record));

    const Fields exponentReference =
        WithFields(Record(30), {{13, "1.0E3"}, {14, "0"}, {29, "1010"}, {30, "0"}});
    EXPECT_EQ(Split(Decimate(Join(exponentReference))).at(28), "10.0");
}

TEST(ProcessorP111Test, FieldsWithoutNumbersStayAsTheyAreAndTheChainPassesOverThem) {
    const Fields record = WithFields(Record(60), {{13, "1000.0"},
                                                  {14, "2000.0"},
                                                  {29, ""},
                                                  {30, "2005.0"},
                                                  {39, "1020.0"},
                                                  {40, ""},
                                                  {49, "n/a"},
                                                  {50, "   "},
                                                  {59, "1030.0"},
                                                  {60, "1980.0"}});
    const Fields decimated = WithFields(record, {{30, "5.0"}, {39, "20.0"}, {59, "10.0"}, {60, "-25.0"}});
    ASSERT_EQ(Decimate(Join(record)), Join(decimated));
    const Fields restored =
        WithFields(record, {{30, "   2005.0"}, {39, "   1020.0"}, {59, "   1030.0"}, {60, "   1980.0"}});
    EXPECT_EQ(UnDecimate(Join(decimated)), Join(restored));
}

TEST(ProcessorP111Test, LinesWithoutWholeReceiversAreCopiedUnchangedBothWays) {
    const std::string lines[] = {
        "R",
        "",
        "R,1,2,3",
        Join(WithFields(Record(25), {{13, "1000.0"}, {14, "2000.0"}})),
        Join(WithFields(Record(26), {{13, "1000.0"}, {14, "2000.0"}})),
        // The last pair lacks its northing.
        Join(WithFields(Record(29), {{13, "1000.0"}, {14, "2000.0"}, {29, "1010.0"}})),
        Join(WithFields(Record(39), {{13, "1000.0"}, {14, "2000.0"}, {29, "a"}, {30, ""}, {39, "1010.0"}})),
    };
    for (const std::string& line : lines) {
        EXPECT_EQ(Decimate(line), line);
        EXPECT_EQ(UnDecimate(line), line);
    }
}

TEST(ProcessorP111Test, EachLineStandsAlone) {
    const std::string first = Join(ThreeReceivers);
    const std::string second = Join(WithFields(ThreeReceivers, {{29, "1500.0"}, {30, "2500.0"}}));
    for (const bool previousLineWasR : {false, true}) {
        ProcessorP111Decimate decimate;
        ProcessorP111UnDecimate undecimate;
        RecordingWriter decimated;
        RecordingWriter restored;
        decimate.ProcessR(first, false, decimated);
        decimate.ProcessR(second, previousLineWasR, decimated);
        undecimate.ProcessR(decimated.lines.at(0), false, restored);
        undecimate.ProcessR(decimated.lines.at(1), previousLineWasR, restored);
        ASSERT_EQ(decimated.lines.size(), 2u);
        EXPECT_EQ(decimated.lines[1], Decimate(second));
        EXPECT_EQ(restored.lines.at(1), UnDecimate(Decimate(second)));
    }
}

TEST(ProcessorP111Test, WritesThroughAFileWriterWhateverTheLocale) {
    const TestSupport::CommaLocale locale;
    const TestSupport::TempDir dir;
    const std::string path = dir.File("out.p111");
    const Fields record =
        WithFields(Record(30), {{13, "1000.0"}, {14, "2000.5"}, {29, "1010.5"}, {30, "1999.25"}});
    {
        const std::unique_ptr<App::StreamWriter> writer = App::CreateTextStreamWriter(path);
        ASSERT_FALSE(writer->HasErrors());
        ProcessorP111Decimate processor;
        processor.ProcessR(Join(record), false, *writer);
        processor.ProcessR("R,short", true, *writer);
        processor.Flush(*writer);
        ASSERT_TRUE(writer->Close());
    }
    const Fields decimated = WithFields(record, {{29, "10.5"}, {30, "-1.25"}});
    EXPECT_EQ(TestSupport::ReadFile(path), Join(decimated) + "\r\nR,short\r\n");
}

// Generated records: numbers of all signs, sizes and decimal counts, empty, blank and text fields.
class RecordGenerator {
public:
    explicit RecordGenerator(unsigned seed) : random(seed) {}

    std::string Line() {
        Fields fields(Uniform(20, 130));
        fields[0] = "R";
        for (size_t i = 1; i < fields.size(); ++i)
            fields[i] = Field();
        if (fields.size() > 13) {
            fields[12] = Number(Uniform(0, 4)) + (Uniform(0, 5) == 0 ? " " : "");
            fields[13] = Number(Uniform(0, 4));
        }
        return Join(fields);
    }

private:
    size_t Uniform(size_t low, size_t high) {
        return std::uniform_int_distribution<size_t>(low, high)(random);
    }

    std::string Digits(size_t count) {
        std::string digits;
        for (size_t i = 0; i < count; ++i)
            digits += static_cast<char>('0' + Uniform(0, 9));
        return digits;
    }

    std::string Number(size_t decimals) {
        std::string text = Uniform(0, 3) == 0 ? "-" : "";
        text += std::to_string(Uniform(0, 1) == 0 ? Uniform(0, 9'999'999) : Uniform(0, 999));
        if (decimals > 0 || Uniform(0, 9) == 0)
            text += "." + Digits(decimals);
        return text;
    }

    std::string Field() {
        switch (Uniform(0, 9)) {
        case 0:
            return "";
        case 1:
            return "  ";
        case 2:
            return "n/a";
        default:
            return Number(Uniform(0, 9));
        }
    }

    std::mt19937 random;
};

bool IsReceiverCoordinate(size_t index, size_t count) {
    if (count < 26 || index < 28 || (index - 28) % 10 > 1)
        return false;
    const size_t easting = index - (index - 28) % 10;
    return easting + 1 < count;
}

TEST(ProcessorP111Test, UndecimatingADecimatedRecordGivesBackEveryValue) {
    RecordGenerator generator(20240611);
    constexpr double NoNumber = std::numeric_limits<double>::quiet_NaN();
    for (int n = 0; n < 400; ++n) {
        const std::string line = generator.Line();
        SCOPED_TRACE(line);
        const std::string decimated = Decimate(line);
        const Fields original = Split(line);
        const Fields restored = Split(UnDecimate(decimated));
        ASSERT_EQ(restored.size(), original.size());
        for (size_t i = 0; i < original.size(); ++i) {
            const double value = Utils::ToDouble(original[i], NoNumber);
            if (IsReceiverCoordinate(i, original.size()) && !std::isnan(value)) {
                EXPECT_EQ(Utils::ToDouble(restored[i], NoNumber), value) << "field " << i + 1;
                EXPECT_GE(restored[i].size(), 9u);
            } else {
                EXPECT_EQ(restored[i], original[i]) << "field " << i + 1;
            }
        }
    }
}

// The decimator hands a long line over in pieces: cut anywhere, a line comes out as it does whole.
TEST(ProcessorP111Test, ALineInPiecesComesOutAsTheWholeLine) {
    RecordGenerator generator(7);
    std::vector<std::string> lines = {Join(ThreeReceivers)};
    for (int n = 0; n < 20; ++n)
        lines.push_back(generator.Line());
    const auto inPieces = [](Domain::P1DecimatorProcessor& processor, const std::string& line,
                             const std::vector<size_t>& cuts) {
        RecordingWriter writer;
        size_t from = 0;
        for (const size_t cut : cuts) {
            processor.ProcessRPiece(std::string_view(line).substr(from, cut - from), false, writer);
            from = cut;
        }
        processor.ProcessRPiece(std::string_view(line).substr(from), true, writer);
        EXPECT_EQ(writer.lines.size(), 1u);
        return writer.lines.empty() ? std::string() : writer.lines.front();
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const std::string decimated = Decimate(line);
        const std::string restored = UnDecimate(decimated);
        std::vector<size_t> everyByte;
        for (size_t cut = 0; cut <= line.size(); ++cut) {
            ProcessorP111Decimate decimate;
            ASSERT_EQ(inPieces(decimate, line, {cut}), decimated) << "cut at " << cut;
            everyByte.push_back(cut);
        }
        ProcessorP111Decimate decimate;
        EXPECT_EQ(inPieces(decimate, line, everyByte), decimated);
        ProcessorP111UnDecimate undecimate;
        EXPECT_EQ(inPieces(undecimate, decimated, {decimated.size() / 3, decimated.size() / 2}), restored);
    }
}

// A field is held only while it may be a number; what cannot be one, or no longer can, goes out as it came,
// on both sides alike.
TEST(ProcessorP111Test, GarbageFieldsComeThroughAsTheyAre) {
    const std::string manyBlanks(5000, '\0');
    const EastingCase cases[] = {
        {"1000.0", "  1010.0  ", "10.0", "   1010.0"},
        {"1000.0", manyBlanks + "1010.0", manyBlanks + "1010.0", manyBlanks + "1010.0"},
        {"1000.0", "1010.0" + manyBlanks, "1010.0" + manyBlanks, "1010.0" + manyBlanks},
        {"1000.0", "10.10.0", "10.10.0", "10.10.0"},
        {"1000.0", "1e1e1", "1e1e1", "1e1e1"},
        {"1000.0", "1010.0 x", "1010.0 x", "1010.0 x"},
        // A reference easting with a long tail after its point (no number, so 0) asks for many decimals: no
        // more than 16.
        {"1000." + std::string(200, 'x'), "1010", "1010.0000000000000000", "1010.0000000000000000"},
    };
    for (const EastingCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.receiver.substr(0, 20)));
        CheckEasting(c);
    }
}

} // namespace
