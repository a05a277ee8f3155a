// What the decimator refuses or carries at the edges of its input: numbers far longer than any coordinate in
// a P1/11 record, P1/11 files that hold nothing to undecimate, and P1/90 files of 80-byte records after a
// byte-order mark.
// Checked against the survey files in tests/survey/data and mutations of them.
#include "survey/P1DecimatorProcess.h"
#include "survey/ProcessorP111.h"

#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/survey/DecimatorRun.h"
#include "tests/survey/RecordingWriter.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Domain::ProcessorP111Decimate;
using Domain::ProcessorP111UnDecimate;
using Fields = std::vector<std::string>;
using Lines = std::vector<std::string>;
using SurveyTest::RecordingWriter;

// More digits than this are no coordinate's.
constexpr size_t NumberDigits = 4096;

std::string DataFile(const std::string& name) {
    return TestSupport::ReadFile(std::string(KORVANE_SURVEY_TEST_DATA) + "/" + name);
}

std::string Join(const Fields& fields) {
    return Utils::JoinStrings(fields, ",");
}

Fields Split(const std::string& line) {
    return Utils::SplitString(line, ',');
}

// An R1 record with `count` fields, the reference position and receivers set as given (fields from 1).
Fields Record(size_t count, const std::vector<std::pair<size_t, std::string>>& values) {
    Fields fields(count);
    fields[0] = "R1";
    for (const auto& [number, text] : values)
        fields.at(number - 1) = text;
    return fields;
}

struct Processed {
    std::string line; // empty when refused
    std::string refusal;
};

template <typename Processor> Processed Process(const std::string& line) {
    Processor processor;
    RecordingWriter writer;
    processor.AtLine(7);
    processor.ProcessR(line, false, writer);
    return {writer.lines.empty() ? std::string() : writer.lines.front(), processor.Refusal()};
}

// --- numbers longer than any coordinate

std::string Digits(size_t count) {
    std::string digits;
    for (size_t i = 0; i < count; ++i)
        digits += static_cast<char>('1' + i % 9);
    return digits;
}

TEST(P1DecimatorInputLimitsTest,
     ANumberLongerThanAnyCoordinateIsRefusedWhereItWouldBeReadAndCarriedElsewhere) {
    const std::string longest = Digits(NumberDigits - 2) + ".5";
    const std::string tooLong = Digits(NumberDigits) + ".5";
    const std::string reference = "1000.0";
    // As undecimation writes it, so that the record comes back byte for byte.
    const std::string northing = "   2005.0";
    struct Case {
        const char* why;
        Fields record;
        std::string refusal; // empty: decimated, and undecimated back to the record's bytes
    };
    const Case cases[] = {
        {"the longest number is a receiver's value",
         Record(40, {{13, reference}, {14, "2000.0"}, {29, longest}, {30, northing}}), ""},
        {"a receiver easting too long",
         Record(40, {{13, reference}, {14, "2000.0"}, {29, tooLong}, {30, northing}}),
         "Line 7 holds a number too long for a coordinate, in field 29"},
        {"a receiver northing too long",
         Record(40, {{13, reference}, {14, "2000.0"}, {29, "1010.0"}, {30, "-" + tooLong}}),
         "Line 7 holds a number too long for a coordinate, in field 30"},
        {"a reference easting too long, with a receiver to take from it",
         Record(40, {{13, tooLong}, {14, "2000.0"}, {29, "1010.0"}, {30, northing}}),
         "Line 7 holds a number too long for a coordinate, in field 13"},
        {"a reference northing too long, the receiver northing a number",
         Record(40, {{13, reference}, {14, tooLong + "E2"}, {29, "n/a"}, {30, northing}}),
         "Line 7 holds a number too long for a coordinate, in field 14"},
        // Text, whatever its length, is carried, and so is what nothing is read from.
        {"a long receiver field that is text",
         Record(40, {{13, reference}, {29, tooLong + "x"}, {30, northing}}), ""},
        {"a long receiver field with an exponent",
         Record(40, {{13, reference}, {29, tooLong + "E1"}, {30, "      1.0"}}), ""},
        {"a long last easting without its northing", Record(29, {{13, reference}, {29, tooLong}}), ""},
        {"a long reference without receivers", Record(20, {{13, tooLong}, {14, tooLong}}), ""},
        // Its two bytes after the point ask for two decimals.
        {"a long reference that is text",
         Record(40, {{13, tooLong + "x"}, {29, "  1010.00"}, {30, "  2005.00"}}), ""},
        {"receivers that are text after a long reference", Record(40, {{13, tooLong}, {29, "-"}, {30, ""}}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string line = Join(c.record);
        const Processed decimated = Process<ProcessorP111Decimate>(line);
        EXPECT_EQ(decimated.refusal, c.refusal);
        if (!c.refusal.empty())
            continue;
        const Processed restored = Process<ProcessorP111UnDecimate>(decimated.line);
        EXPECT_EQ(restored.refusal, "");
        EXPECT_TRUE(restored.line == line);
    }
}

// A difference has up to twice the digits of the numbers it is taken between; the undecimator reads it, and
// refuses a longer one, which no decimation writes.
TEST(P1DecimatorInputLimitsTest, TheWidestDifferenceComesBackALongerOneIsRefused) {
    const std::string whole = std::string(NumberDigits, '9');
    const std::string tiny = "-0." + std::string(NumberDigits - 2, '0') + "1";
    const std::string line = Join(Record(40, {{13, tiny}, {14, "0"}, {29, whole}, {30, "0"}}));
    const Processed decimated = Process<ProcessorP111Decimate>(line);
    ASSERT_EQ(decimated.refusal, "");
    EXPECT_GT(Split(decimated.line).at(28).size(), 2 * NumberDigits - 2);
    const Processed restored = Process<ProcessorP111UnDecimate>(decimated.line);
    EXPECT_EQ(restored.refusal, "");
    // The value as written, with the decimals the reference asks for (at most 16).
    EXPECT_EQ(Split(restored.line).at(28), whole + "." + std::string(16, '0'));

    const std::string longer =
        Join(Record(40, {{13, "0.0"}, {14, "0"}, {29, "0"}, {30, Digits(2 * NumberDigits + 65)}}));
    EXPECT_EQ(Process<ProcessorP111UnDecimate>(longer).refusal,
              "Line 7 holds a number too long for a coordinate, in field 30");
}

// A field of many megabytes goes through in pieces, as the process hands a long line over.
TEST(P1DecimatorInputLimitsTest, AHugeFieldInPiecesIsRefusedOrCarriedWithoutBeingHeld) {
    const std::string head = Join(Record(28, {{13, "1000.0"}, {14, "2000.0"}})) + ",";
    const std::string piece(64 * 1024, '7');
    for (const bool text : {false, true}) {
        SCOPED_TRACE(text ? "text" : "digits");
        ProcessorP111Decimate processor;
        RecordingWriter writer;
        processor.AtLine(3);
        processor.ProcessRPiece(head, false, writer);
        for (int i = 0; i < 256; ++i) // 16 MiB
            processor.ProcessRPiece(piece, false, writer);
        processor.ProcessRPiece(text ? "x,5" : ",5", true, writer);
        if (text) {
            EXPECT_EQ(processor.Refusal(), "");
            ASSERT_EQ(writer.lines.size(), 1u);
            std::string expected = head;
            for (int i = 0; i < 256; ++i)
                expected += piece;
            EXPECT_TRUE(writer.lines[0] == expected + "x,-1995.0");
        } else {
            EXPECT_EQ(processor.Refusal(), "Line 3 holds a number too long for a coordinate, in field 29");
            EXPECT_TRUE(writer.lines.empty());
        }
    }
}

// --- whole files through the process

using ProcessRun = SurveyTest::DecimatorRun;
using SurveyTest::RunDecimator;

// The survey's R1 records given receivers from field 29 on, relative to their own position.
std::string WithReceivers(const std::string& survey, const std::string& longField = "") {
    std::string text;
    for (const std::string& line : TestSupport::SplitLines(survey)) {
        Fields fields = Split(line);
        if (line.starts_with("R1,")) {
            fields.resize(28, "");
            fields.insert(fields.end(), {" 512110.0", "6712004.5", "", "", "", "", "", "", "", "",
                                         longField.empty() ? " 512122.5" : longField, "6712006.0"});
        }
        text += Join(fields) + "\r\n";
    }
    return text;
}

TEST(P1DecimatorInputLimitsTest, AP111FileWithoutDecimatedReceiversIsNotUndecimated) {
    const TestSupport::TempDir dir;
    const std::string survey = DataFile("line4001.p111");
    const std::string withReceivers = WithReceivers(survey);
    // Decimated first, it holds receivers as differences; the real file's records hold none.
    const std::string plain = dir.File("plain.p111");
    const std::string decimatedPlain = dir.File("receivers.p111");
    TestSupport::WriteFile(plain, survey);
    TestSupport::WriteFile(decimatedPlain, withReceivers);
    const ProcessRun decimated = RunDecimator(decimatedPlain, Domain::P1Decimate);
    ASSERT_EQ(decimated.errors, "");
    const ProcessRun restored = RunDecimator(decimated.output, Domain::P1UnDecimate);
    EXPECT_EQ(restored.errors, "");
    EXPECT_FALSE(restored.heldNoDecimatedLines);
    EXPECT_TRUE(TestSupport::ReadFile(restored.output) == withReceivers);

    const ProcessRun decimatedSurvey = RunDecimator(plain, Domain::P1Decimate);
    ASSERT_EQ(decimatedSurvey.errors, "");
    for (const std::string& input : {plain, decimatedSurvey.output}) {
        SCOPED_TRACE(input);
        const ProcessRun run = RunDecimator(input, Domain::P1UnDecimate);
        EXPECT_EQ(run.errors, "");
        EXPECT_TRUE(run.heldNoDecimatedLines);
        EXPECT_FALSE(std::filesystem::exists(run.output));
    }
}

TEST(P1DecimatorInputLimitsTest, AP111FileWithANumberTooLongIsRefusedAndLeavesNoOutput) {
    const TestSupport::TempDir dir;
    const std::string input = dir.File("L01.p111");
    TestSupport::WriteFile(input, WithReceivers(DataFile("line4001.p111"), std::string(1 << 20, '4')));
    const ProcessRun run = RunDecimator(input, Domain::P1Decimate);
    // The first R1 record is the survey's 16th line.
    EXPECT_EQ(run.errors, "Line 16 holds a number too long for a coordinate, in field 39\n");
    EXPECT_EQ(TestSupport::FolderNames(dir.Path()), std::vector<std::string>{"L01.p111"});
}

// --- P1/90 records without line ends

TEST(P1DecimatorInputLimitsTest, RecordsAfterAByteOrderMarkAreDecimatedAndKeepTheMark) {
    const TestSupport::TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    std::string records;
    for (const std::string& line : TestSupport::SplitLines(DataFile("line1001.p190"))) {
        ASSERT_EQ(line.size(), 80u);
        records += line;
    }
    const std::string input = dir.File("L01.p190");
    TestSupport::WriteFile(input, records);
    const ProcessRun decimated = RunDecimator(input, Domain::P1Decimate);
    ASSERT_EQ(decimated.errors, "");
    const std::string decimatedText = TestSupport::ReadFile(decimated.output);
    const std::string restored =
        TestSupport::ReadFile(RunDecimator(decimated.output, Domain::P1UnDecimate).output);
    ASSERT_LT(decimatedText.size(), records.size()); // decimated indeed

    TestSupport::WriteFile(input, bom + records);
    const ProcessRun marked = RunDecimator(input, Domain::P1Decimate);
    ASSERT_EQ(marked.errors, "");
    EXPECT_TRUE(TestSupport::ReadFile(marked.output) == bom + decimatedText);
    EXPECT_TRUE(TestSupport::ReadFile(RunDecimator(marked.output, Domain::P1UnDecimate).output) ==
                bom + restored);

    // The mark does not make data of other sizes records.
    for (const std::string& broken : {bom + records + "R", bom.substr(0, 2) + records + "R"}) {
        TestSupport::WriteFile(input, broken);
        // The output of the runs above stays, named as older than this run.
        EXPECT_EQ(RunDecimator(input, Domain::P1Decimate).errors,
                  "The input file holds neither lines nor records of 80 bytes: " + input +
                      "\nThe file already under the output name is older and is not this run's result: " +
                      marked.output + "\n");
    }
}

} // namespace
