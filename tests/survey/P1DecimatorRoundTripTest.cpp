// Decimating a P1/90 file and undecimating the result gives back the original bytes. Every line and every R
// record comes back byte for byte, except in the ways undecimation is meant to differ, which each case
// names:
//  - receiver numbers come back as "%4d": a zero-padded "0468" as " 468";
//  - the records of a block of consecutive R lines come back cable by cable, three receivers to a record;
//  - every line ends as the output's lines end (CR LF from the tools), the last one too.
// A record that the compact line cannot carry exactly (a blank or unreadable value, a group numbered 0 or
// left-aligned, bytes past column 80) is copied as it is, both ways.
#include "survey/P1DecimatorProcess.h"

#include "app/ZipPaths.h"

#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "utils/Base62.h"
#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace {

using TestSupport::P190Receiver;
using Lines = std::vector<std::string>;

std::string RunProcess(const std::string& input, int mode) {
    Domain::P1DecimatorProcess process(input, mode);
    const std::string output = process.GetOutputPath();
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    EXPECT_EQ(process.GetErrorsText(), "") << input;
    return output;
}

// The restored file's bytes, through a decimated file.
std::string RoundTrip(const std::string& path, const std::string& content) {
    TestSupport::WriteFile(path, content);
    return TestSupport::ReadFile(RunProcess(RunProcess(path, 0), 1));
}

// How the decimated file is written: a plain file as the tools write it, or the zipped one the main process
// uploads.
enum class Path { Plain, Zipped };

struct ProcessRun {
    std::string output;
    std::string errors;
    int fileType = -1;
};

ProcessRun Decimate(const std::string& input, Path path) {
    Domain::P1DecimatorProcess process(input, 0);
    process.zipOutput = path == Path::Zipped;
    ProcessRun run{process.GetOutputPath(), ""};
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    run.errors = process.GetErrorsText();
    run.fileType = process.GetFileType();
    return run;
}

// The restored bytes of `content` through a decimated file written on `path`; the undecimated file is plain.
std::string RoundTripOn(Path path, const std::string& file, const std::string& content) {
    TestSupport::WriteFile(file, content);
    const ProcessRun decimated = Decimate(file, path);
    EXPECT_EQ(decimated.errors, "") << file;
    return TestSupport::ReadFile(RunProcess(decimated.output, 1));
}

std::string Joined(const Lines& lines, const std::string& lineEnd) {
    std::string text;
    for (const std::string& line : lines)
        text += line + lineEnd;
    return text;
}

std::string Padded(std::string text) {
    text.resize(80, ' ');
    return text;
}

std::string Blanks(size_t count) {
    return std::string(count, ' ');
}

// --- files with what real files hold

// How the file's lines end. The last line, "EOF", has no line end in any of them.
enum class Layout { Lf, CrLf, Cr, FixedRecords };

struct LayoutCase {
    const char* name;
    Layout layout;
};

std::string Encoded(const Lines& lines, Layout layout) {
    const std::string end = layout == Layout::Lf     ? "\n"
                            : layout == Layout::CrLf ? "\r\n"
                            : layout == Layout::Cr   ? "\r"
                                                     : "";
    std::string text = Joined(Lines(lines.begin(), lines.end() - 1), end);
    return text + lines.back();
}

// Receiver groups as they stand in real files.
const std::string Group1 = "   1 456801.56543210.2 8.0";
const std::string Group2 = "   2 456814.06543210.4 8.1";
const std::string Group3 = "   3 456826.56543210.6 7.9";
const std::string Group4 = "   4 456839.06543210.8 8.0";
const std::string BlankDepth = "   5 456851.56543211.0    ";
const std::string BlankEasting = "   6         6543211.2 8.0";
const std::string NumberedZero = "   0 456876.56543211.4 8.0";
const std::string LeftAligned = "7    456889.06543211.6 8.0";
const std::string Unreadable = "   8 5000x0.06543211.8 8.0";
const std::string ZeroPadded = "0468 456901.56543212.0 8.1";
const std::string ZeroPaddedBack = " 468 456901.56543212.0 8.1";
const std::string WholeDepth = " 469 456914.06543212.2 100";
const std::string LongNorthing = " 470 456926.59999999.9-9.9";

struct FileCase {
    std::string why;
    Lines original;
    Lines restored; // empty: byte for byte the original lines
};

// Records that come back exactly as they were, in blocks whose records are already in the order and the
// packing that undecimation writes.
const FileCase Survey = {
    "records the compact line carries exactly, and records it cannot carry, which are copied",
    {
        Padded("H0100SURVEY AREA                 NORTH SEA BLOCK 12/34"),
        Padded("H2600 RECEIVERS ARE 12.5 M APART"),
        Padded("SLINE001        111     1581012.34N0020506.78E 456789.06543210.0 100.0100000000"),
        // The first shot of a real line: every depth blank.
        "R" + BlankDepth + BlankDepth + BlankDepth + "1",
        "R" + Group1 + Group2 + Group3 + "1",
        "R" + Group4 + Group1 + WholeDepth + "1",
        "R" + LongNorthing + Blanks(52) + "1",
        "R" + Group1 + BlankEasting + Group3 + "2",
        "R" + NumberedZero + Group2 + Group3 + "2",
        "R" + LeftAligned + Blanks(52) + "2",
        "R" + Unreadable + Blanks(52) + "2",
        "R" + Group1 + Group2 + Group3 + "A",
        Padded("SLINE001        111     2581012.34N0020506.78E 456801.56543210.0 100.0100000001"),
        "R" + Group2 + Group3 + Group4 + "B",
        "R" + Group1 + Blanks(52) + "B",
        Padded("EOF"),
    },
    {},
};

// Only the receiver numbers' padding differs.
const FileCase ZeroPaddedNumbers = {
    "zero-padded receiver numbers come back blank-padded",
    {Padded("H0100"), "R" + ZeroPadded + Group2 + Group3 + "1", "R" + Group1 + ZeroPadded + Blanks(26) + "1",
     Padded("EOF")},
    {Padded("H0100"), "R" + ZeroPaddedBack + Group2 + Group3 + "1",
     "R" + Group1 + ZeroPaddedBack + Blanks(26) + "1", Padded("EOF")},
};

// One block, cables out of order, records not full: it comes back cable by cable, three to a record.
const FileCase Regrouped = {
    "a block comes back cable by cable, three receivers to a record",
    {Padded("H0100"), "R" + Group1 + Blanks(26) + Group2 + "B", "R" + Group1 + Group2 + Group3 + "A",
     "R" + Group3 + Blanks(52) + "B", "R" + Group4 + Blanks(52) + "B", Padded("EOF")},
    {Padded("H0100"), "R" + Group1 + Group2 + Group3 + "A", "R" + Group1 + Group2 + Group3 + "B",
     "R" + Group4 + Blanks(52) + "B", Padded("EOF")},
};

class RealFileTraitsTest : public ::testing::TestWithParam<LayoutCase> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(RealFileTraitsTest, EveryRecordComesBackAsItWasOrAsIntended) {
    for (const FileCase& c : {Survey, ZeroPaddedNumbers, Regrouped}) {
        Lines original = c.original;
        Lines restored = c.restored.empty() ? c.original : c.restored;
        // Line files end with a bare "EOF"; a record file's last record is padded like the others.
        if (GetParam().layout != Layout::FixedRecords)
            original.back() = restored.back() = "EOF";
        EXPECT_EQ(RoundTrip(dir.File("L01.p190"), Encoded(original, GetParam().layout)),
                  Joined(restored, "\r\n"))
            << c.why;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RealFileTraitsTest,
                         ::testing::Values(LayoutCase{"Lf", Layout::Lf}, LayoutCase{"CrLf", Layout::CrLf},
                                           LayoutCase{"CrOnly", Layout::Cr},
                                           LayoutCase{"FixedRecords", Layout::FixedRecords}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(P1DecimatorRoundTrip, BytesPastColumnEightyStay) {
    const TestSupport::TempDir dir;
    const Lines original = {Padded("H0100"), "R" + Group1 + Group2 + Group3 + "1  TRAILING BYTES\t\xE9",
                            "R" + Group4 + Blanks(52) + "1", "R" + Group1 + Blanks(52) + "1 ", "EOF"};
    for (const Layout layout : {Layout::Lf, Layout::CrLf, Layout::Cr})
        EXPECT_EQ(RoundTrip(dir.File("L01.p190"), Encoded(original, layout)), Joined(original, "\r\n"));
}

TEST(P1DecimatorRoundTrip, LinesLongerThanTheReadWindowAreCopiedWhole) {
    const TestSupport::TempDir dir;
    // A first line far longer than the first 1000 bytes, and an R line longer than the 1 MiB window.
    std::string header = Padded("H0100SURVEY AREA") + std::string(3'000'000, 'h');
    std::string longR = "R" + Group1 + Group2 + Group3 + "1";
    for (int i = 0; longR.size() < 2'500'000; ++i)
        longR += Group1;
    const Lines original = {header, "R" + Group1 + Group2 + Group3 + "1", longR,
                            "R" + Group4 + Blanks(52) + "1", "EOF"};
    const std::string input = dir.File("L01.p190");
    EXPECT_EQ(RoundTrip(input, Encoded(original, Layout::CrLf)), Joined(original, "\r\n"));
    // The ordinary records were decimated around the long line.
    const Lines decimated = TestSupport::SplitLines(TestSupport::ReadFile(input + ".~decimated_v1"));
    ASSERT_EQ(decimated.size(), original.size());
    EXPECT_EQ(decimated[2], longR);
    EXPECT_EQ(decimated[3], "R4,12.5,0.2,8.0,1");
}

// An R line that decimation copies but undecimation would read as a compact line would come back as a
// receiver that never was, and move every receiver after it; one that begins as a compact line does and is
// none would be taken for a damaged one. Such a file is refused on both paths, with no output, and lines like
// it that undecimation copies back come back as they were.
TEST(P1DecimatorRoundTrip, LinesThatReadAsDecimatedAreRefusedOthersLikeThemComeBack) {
    const TestSupport::TempDir dir;
    const std::string head = Padded("H0100") + "\r\n" + "R" + Group1 + Group2 + Group3 + "1\r\n";
    const std::string tail = "R" + Group4 + Blanks(52) + "1\r\n" + Padded("EOF") + "\r\n";
    const std::string refused =
        "The file is decimated already, or holds a receiver line that reads as a decimated one: ";
    const struct {
        std::string line;
        bool refused;
    } cases[] = {
        {"R7,1.0,2.0,3.0,1", true},
        {"R   7,   1.0,   2.0,   3.0,1", true},
        // Padded to a record's length, in its first field.
        {"R" + Blanks(64) + "7,1.0,2.0,3.0,1", true},
        {"R7,1.0,2.0,3.0,8,1.0,2.0,3.0,A", true},
        {"R0,1.0,2.0,3.0,8,1.0,2.0,3.0,A", true},
        // Beginning as a compact line, these would read as damaged ones: the wrong number of fields, no
        // number, no cable after a comma.
        {"R7,1.0,2.0,1", true},
        {"R7,1.0,2.0,3.0,9,1", true},
        {"R7,1.0,x,3.0,1", true},
        {"R7,1.0,2.0,3.0,1" + Blanks(64), true},
        // Undecimation copies these: no receiver numbered 1 or more, no receiver number before the comma.
        {"R0,1.0,2.0,3.0,1", false},
        {"Rx,1.0,2.0,3.0,1", false},
        {"R,1.0,2.0,3.0,1", false},
        {"R 7.0,1.0,2.0,3.0,1", false},
    };
    for (const Path path : {Path::Plain, Path::Zipped}) {
        for (const auto& c : cases) {
            const std::string input = dir.File("L01.p190");
            const std::string content = head + c.line + "\r\n" + tail;
            if (!c.refused) {
                EXPECT_EQ(RoundTripOn(path, input, content), content) << c.line;
                continue;
            }
            TestSupport::WriteFile(input, content);
            const ProcessRun run = Decimate(input, path);
            EXPECT_EQ(run.errors, refused + c.line + "\n") << c.line;
            EXPECT_FALSE(std::filesystem::exists(run.output.substr(0, run.output.find(" > ")))) << c.line;
            EXPECT_EQ(TestSupport::ReadFile(input), content);
        }
        // A decimated file given again, under a name of its own.
        const std::string input = dir.File("L02.p190");
        TestSupport::WriteFile(input, head + tail);
        const ProcessRun once = Decimate(input, Path::Plain);
        ASSERT_EQ(once.errors, "");
        std::filesystem::rename(once.output, dir.File("L03.p190"));
        const ProcessRun twice = Decimate(dir.File("L03.p190"), path);
        EXPECT_EQ(twice.errors.substr(0, refused.size()), refused);
        EXPECT_FALSE(std::filesystem::exists(twice.output.substr(0, twice.output.find(" > "))));
    }
}

// A line whose own text ends with a CR (a CR in a record's column 80, a line ending CR CR LF) keeps it on
// both paths, though the zipped file ends its lines with LF.
TEST(P1DecimatorRoundTrip, ACarriageReturnAtTheEndOfALineComesBackOnBothPaths) {
    const TestSupport::TempDir dir;
    const std::string content = Padded("H0100") + "\r\r\n" + "R" + Group1 + Group2 + Group3 + "\r\r\n" + "R" +
                                Group4 + Blanks(52) + "1\r\n" + "R" + Group1 + Blanks(52) + "\r\r\n" +
                                "H2600 TWO\r\r\r\n" + Padded("EOF") + "\r\n";
    for (const Path path : {Path::Plain, Path::Zipped})
        EXPECT_EQ(RoundTripOn(path, dir.File("L01.p190"), content), content)
            << (path == Path::Plain ? "plain" : "zipped");
}

// --- IOGP P1/11 files

// An R1 record with receivers from field 29 on, every tenth pair, against the reference at fields 13 and 14.
// Values are written as undecimation writes them (one decimal, at least nine characters), or with an
// exponent, so that the record comes back byte for byte.
std::string P111Record(const std::vector<std::pair<std::string, std::string>>& receivers) {
    std::vector<std::string> fields(28 + 10 * receivers.size(), "0");
    fields[0] = "R1";
    fields[2] = "LINE001";
    fields[12] = " 401880.1";
    fields[13] = "6543210.1";
    for (size_t i = 0; i < receivers.size(); ++i) {
        fields[28 + 10 * i] = receivers[i].first;
        fields[29 + 10 * i] = receivers[i].second;
    }
    return Utils::JoinStrings(fields, ",");
}

struct P111Run {
    int fileType = -1;
    std::string decimated;
    std::string restored;
};

P111Run P111RoundTrip(const std::string& input, Path path) {
    const ProcessRun decimated = Decimate(input, path);
    EXPECT_EQ(decimated.errors, "") << input;
    const std::string decimatedFile = App::ZipFilePart(decimated.output);
    return {decimated.fileType, path == Path::Plain ? TestSupport::ReadFile(decimatedFile) : "",
            TestSupport::ReadFile(RunProcess(decimated.output, 1))};
}

// A file saved as UTF-8 with a byte-order mark is told by its first line as any other and keeps the mark; a
// receiver's value with an exponent is carried as it is. Either way the file comes back byte for byte.
TEST(P1DecimatorRoundTrip, P111FilesComeBackByteForByte) {
    const TestSupport::TempDir dir;
    const std::string bom = "\xEF\xBB\xBF";
    const std::string header = "IOGP,P1/11,1,1.1,0,2024:01:15,10:00:00,Korvane\r\n";
    // A comment that, by itself, reads as a P1/90 data record.
    const std::string comment = "CC,1,0,0,Positions are given in the WGS 84 / UTM zone 31N grid\r\n";
    const std::string plain = P111Record({{" 401892.6", "6543211.4"}, {" 401905.1", "6543212.9"}}) + "\r\n";
    const std::string exponents = P111Record({{"4.018923123456789012E5", "1.2345678901234567E20"},
                                              {" 401905.1", "6543212.9"},
                                              {"4.019176E5", "6543214.4"}}) +
                                  "\r\n";
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> decimatedReceivers; // fields 29, 30, 39, 40, ...
    } cases[] = {
        {"plain", header + comment + plain, {"12.5", "1.3", "12.5", "1.5"}},
        {"byte-order mark", bom + header + plain, {"12.5", "1.3", "12.5", "1.5"}},
        {"byte-order mark and a comment",
         bom + header + comment + plain + plain,
         {"12.5", "1.3", "12.5", "1.5"}},
        {"exponents",
         bom + header + comment + exponents,
         {"4.018923123456789012E5", "1.2345678901234567E20", "25.0", "2.8", "4.019176E5", "1.5"}},
    };
    for (const Path path : {Path::Plain, Path::Zipped}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string input = dir.File("L01.p111");
            TestSupport::WriteFile(input, c.content);
            const P111Run run = P111RoundTrip(input, path);
            EXPECT_EQ(run.fileType, Domain::PxP111File);
            EXPECT_EQ(run.restored, c.content);
            if (path == Path::Zipped)
                continue;
            // Decimated indeed, not copied: the receivers are differences.
            const Lines lines = TestSupport::SplitLines(run.decimated);
            const std::vector<std::string> fields = Utils::SplitString(lines.at(lines.size() - 1), ',');
            std::vector<std::string> receivers;
            for (size_t i = 28; i + 1 < fields.size(); i += 10)
                receivers.insert(receivers.end(), {fields[i], fields[i + 1]});
            EXPECT_EQ(receivers, c.decimatedReceivers);
        }
    }
}

// --- generated files full of edge cases

// What a file holds once undecimation may have regrouped it: every line that is not a record the compact
// line carries, as it is, and between them the blocks of such records, each as the groups of every cable in
// order, with their bytes as the writer prints them.
using Block = std::map<char, std::vector<std::string>>;
using Item = std::variant<std::string, Block>;

std::vector<Item> View(const Lines& lines) {
    std::vector<Item> items;
    for (const std::string& line : lines) {
        const auto record = TestSupport::ReadCanonicalP190Record(line);
        if (!record) {
            items.emplace_back(line);
            continue;
        }
        if (items.empty() || !std::holds_alternative<Block>(items.back()))
            items.emplace_back(Block{});
        auto& cable = std::get<Block>(items.back())[record->cable];
        cable.insert(cable.end(), record->groups.begin(), record->groups.end());
    }
    return items;
}

// The receivers of each block of R lines, as a reader that follows the compact line grammar to the letter
// sees them (the shore side's reader): fields by count, receiver default 1, differences added in doubles,
// the cable from the 62-symbol alphabet. Lines it cannot use give no receiver.
using Receivers = std::map<char, std::vector<P190Receiver>>;

std::vector<Receivers> ReaderBlocks(const Lines& decimated) {
    std::vector<Receivers> blocks(1);
    double previousEasting = 0, previousNorthing = 0;
    bool previousLineWasR = false;
    for (const std::string& line : decimated) {
        if (line.empty() || line.front() != 'R') {
            if (!blocks.back().empty())
                blocks.emplace_back();
            previousLineWasR = false;
            continue;
        }
        const std::vector<std::string> fields = Utils::SplitString(line, ',');
        const size_t n = fields.size();
        const size_t groups = n >= 13 ? 3 : n >= 9 ? 2 : n >= 5 ? 1 : 0;
        const int cable = fields.back().empty() ? 1 : Utils::Base62Value(fields.back().front());
        for (size_t g = 0; g < groups; ++g) {
            const std::string number = g == 0 ? fields[0].substr(1) : fields[4 * g];
            double easting = Utils::ToDouble(fields[4 * g + 1], 0);
            double northing = Utils::ToDouble(fields[4 * g + 2], 0);
            if (g > 0 || previousLineWasR) {
                easting += previousEasting;
                northing += previousNorthing;
            }
            previousEasting = easting;
            previousNorthing = northing;
            blocks.back()[Utils::Base62Char(static_cast<unsigned>(cable))].push_back(
                P190Receiver{Utils::ToInt(number, 1), std::llround(easting * 10), std::llround(northing * 10),
                             std::llround(Utils::ToDouble(fields[4 * g + 3], 0) * 10)});
        }
        previousLineWasR = true;
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

// The same from the original records: the carried ones, with the cable bytes that reader cannot tell apart
// mapped as it maps them.
std::vector<Receivers> ExpectedReaderBlocks(const Lines& original) {
    std::vector<Receivers> blocks(1);
    for (const std::string& line : original) {
        if (line.empty() || line.front() != 'R') {
            if (!blocks.back().empty())
                blocks.emplace_back();
            continue;
        }
        const auto record = TestSupport::ReadCanonicalP190Record(line);
        if (!record)
            continue;
        const char cable = record->cable;
        const char seen = cable == ',' ? '1' : Utils::Base62Value(cable) == 0 ? '0' : cable;
        for (const std::string& group : record->groups)
            blocks.back()[seen].push_back(TestSupport::ReceiverOfGroup(group));
    }
    if (blocks.back().empty())
        blocks.pop_back();
    return blocks;
}

class P1DecimatorRoundTripTest : public ::testing::TestWithParam<uint32_t> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(P1DecimatorRoundTripTest, EveryByteComesBackAsItWasOrAsIntended) {
    const Lines original = TestSupport::MakeP190EdgeCaseLines(GetParam(), 3000);
    const std::string input = dir.File("L01.p190");
    TestSupport::WriteFile(input, Joined(original, GetParam() % 2 ? "\r\n" : "\n"));

    const std::string decimated = RunProcess(input, 0);
    const std::string restored = RunProcess(decimated, 1);
    EXPECT_EQ(View(TestSupport::SplitLines(TestSupport::ReadFile(restored))), View(original));

    // Every record that the compact line carries was decimated.
    const Lines compact = TestSupport::SplitLines(TestSupport::ReadFile(decimated));
    for (const std::string& line : compact)
        EXPECT_FALSE(TestSupport::ReadCanonicalP190Record(line)) << line;
    // One chain of differences runs through a whole block, so the reader's sums cannot be checked
    // one line at a time.
    EXPECT_EQ(ReaderBlocks(compact), ExpectedReaderBlocks(original));
}

INSTANTIATE_TEST_SUITE_P(Seeds, P1DecimatorRoundTripTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

TEST(P1DecimatorRoundTrip, ASurveyLineComesBackByteForByte) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 3'000'000;
    options.cables = 6;
    options.receiversPerCable = 300;
    const TestSupport::TempDir dir;
    const std::string input = dir.File("L01.p190");
    ASSERT_TRUE(TestSupport::WriteP190Survey(input, options));
    const std::string decimated = RunProcess(input, 0);
    EXPECT_LT(std::filesystem::file_size(decimated), std::filesystem::file_size(input) * 2 / 3);
    EXPECT_EQ(TestSupport::ReadFile(RunProcess(decimated, 1)), TestSupport::ReadFile(input));
}

} // namespace
