#include "survey/P1File.h"

#include "survey/P1FileTypeRules.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

using namespace Domain;
using TestSupport::TempDir;

// `length` bytes starting with `first`, blanks elsewhere, with the given characters at 1-based columns.
std::string Line(char first, size_t length, const std::map<size_t, char>& columns = {}) {
    std::string line(length, ' ');
    line[0] = first;
    for (const auto& [column, c] : columns)
        line[column - 1] = c;
    return line;
}

std::string Cut(std::string line, size_t length) {
    line.resize(length);
    return line;
}

TEST(P1FileTest, EachLineRuleDecidesAsItShould) {
    const std::string p190Data = Line('V', 47, {{35, 'N'}});
    const std::string sps2Point = Line('R', 80, {{25, 'A'}, {80, '1'}});
    const std::string sps1Point = Line('S', 80, {{25, '1'}, {27, 'P'}, {80, '1'}});
    const std::string sps2Relation = Line('X', 80, {{25, '.'}, {67, '.'}, {77, '.'}, {80, '1'}});
    const struct {
        std::string line;
        std::optional<int> type;
    } cases[] = {
        {"IOGP,P1,1,0,0,LINE", PxP111File},
        {"ogp , p1 ,  1  ", PxP111File},
        {"IOGP,P1,2,0", PxUnknownFile}, // stops the reading without a type
        {"IOGP,P1", PxUnknownFile},
        {"H0000 SOMETHING", PxH0000File},
        {"H0100SURVEY AREA", PxP190File},
        {"h0100survey area", PxP190File},
        {"H00 SPS FORMAT 2.1 AND 1.0", PxSPS2File},
        {"H00 SPS001", PxSPS1File},
        {"H00 FORMAT 1.0", PxSPS1File},
        {"H00 DATE 12.10.90", PxSPS2File}, // the whole line is searched
        {"H00 NOTHING HERE", std::nullopt},
        {p190Data, PxP190File},
        {Line('S', 47, {{46, 'W'}}), PxP190File},
        {Line('q', 60, {{35, 's'}}), PxP190File},
        {Cut(p190Data, 46), std::nullopt},
        {Line('V', 80, {{35, 'X'}, {46, '1'}}), std::nullopt},
        {sps2Point, PxSPS2File},
        {Line('r', 80, {{25, 'a'}, {80, '1'}}), PxSPS2File},
        {sps1Point, PxSPS1File},
        {Line('S', 80, {{25, 'A'}}), std::nullopt}, // column 80 blank
        {Cut(sps2Point, 79), std::nullopt},
        {sps2Point + "1", std::nullopt},
        {Line('R', 80, {{25, '1'}, {27, '2'}, {80, '1'}}), std::nullopt},
        {TestSupport::P190ReceiverRecord({TestSupport::P190Receiver{1, 4'567'890, 65'432'100, 80}}, 'A'),
         std::nullopt}, // a P1/90 receiver record decides nothing by itself
        {sps2Relation, PxSPS2File},
        {Line('X', 80, {{25, '.'}, {67, '.'}, {80, '1'}}), PxSPS1File},
        {Line('X', 80, {{25, '.'}, {67, '.'}, {77, '.'}}), std::nullopt},
        {"", std::nullopt},
        {"C COMMENT", std::nullopt},
        {"Q", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyP1Line(c.line), c.type) << '"' << c.line << '"';
}

class P1FileDetectionTest : public ::testing::Test {
protected:
    TempDir dir;

    std::string Write(const std::string& name, const std::string& content) {
        TestSupport::WriteFile(dir.File(name), content);
        return dir.File(name);
    }
};

TEST_F(P1FileDetectionTest, FilesAreRecognisedByTheirFirstDecidingLine) {
    const std::string sps2Point = Line('R', 80, {{25, 'A'}, {80, '1'}});
    const std::string p190Data = Line('S', 80, {{35, 'N'}});
    const std::string bom = "\xEF\xBB\xBF";
    const std::string p190Comment = "CC,1,0,0,Positions are given in the WGS 84 / UTM zone 31N grid";
    ASSERT_EQ(Domain::ClassifyP1Line(p190Comment), PxP190File);
    std::filesystem::create_directory(dir.File("folder.p190"));
    const struct {
        std::string name;
        std::string content;
        int defaultType;
        int expected;
    } cases[] = {
        {"a.p190", "H0100SURVEY AREA\r\n" + p190Data + "\r\n", -1, PxP190File},
        {"b.sps", "\n\n\r\n" + sps2Point + "\n", -1, PxSPS2File},
        {"c.txt", "H00 NOTHING\nC COMMENT\n" + p190Data, -1, PxP190File},
        {"d.p111", "IOGP,P1,1,0\n", -1, PxP111File},
        {"e.p111", "IOGP,P1,2,0\n" + p190Data + "\n", -1, -1},
        {"f.txt", "H0000 HEADER\n" + p190Data + "\n", -1, -1}, // recognised, but no reader
        {"g.txt", "\n\n\n", -1, -1},
        {"h.txt", "", -1, -1},
        {"i.txt", "C NOTHING DECIDES\n", -1, -1},
        {"j.txt", "C NOTHING DECIDES\n", PxSPS1File, PxSPS1File},
        {"k.sps", sps2Point + sps2Point + sps2Point, -1, PxSPS2File},   // no line feeds: 80-byte records
        {"l.p190", "C\rH0100SURVEY AREA\r" + p190Data, -1, PxP190File}, // lines ended by CR
        // Long lines are judged by their start.
        {"m.p190", "C" + std::string(3'000'000, 'c') + "\nH0100SURVEY AREA\n", -1, PxP190File},
        {"n.p190", "H0100SURVEY AREA" + std::string(3'000'000, 'h') + "\n", -1, PxP190File},
        {"o.p190", sps2Point + std::string(100'000, 'r') + "\nH0100\n", -1, PxP190File},
        // A UTF-8 byte-order mark before the first line is passed over, also when a later line would
        // decide otherwise (a comment that reads as a P1/90 data record).
        {"p.p111", bom + "IOGP,P1,1,0\r\n", -1, PxP111File},
        {"q.p111", bom + "IOGP,P1,1,0\n" + p190Comment + "\n", -1, PxP111File},
        {"r.p190", bom + "H0100SURVEY AREA\r\n", -1, PxP190File},
        {"s.txt", bom + "\n" + bom + "IOGP,P1,1,0\n", -1, -1}, // only before the first line
    };
    for (const auto& c : cases)
        EXPECT_EQ(P1File::DetectFileType(Write(c.name, c.content), c.defaultType), c.expected) << c.name;

    EXPECT_EQ(P1File::DetectFileType(dir.File("folder.p190")), -1);
    EXPECT_EQ(P1File::Create(dir.File("folder.p190"), false, PxP190File), nullptr); // whatever the default
    EXPECT_EQ(P1File::DetectFileType(dir.File("missing.p190")), -1);
    EXPECT_EQ(P1File::DetectFileType(dir.File("missing.p190"), PxP111File), PxP111File);
}

// Large sparse files (they cost no disk): detection looks at their first 10 MB, whether or not they hold a
// line end, and records without line ends are still read as records.
TEST_F(P1FileDetectionTest, LargeFilesAreJudgedByTheirStart) {
    constexpr uintmax_t Size = 10'000'000'000; // a whole number of 80-byte records
    const std::string sps2Point = Line('R', 80, {{25, 'A'}, {80, '1'}});
    const struct {
        std::string name;
        std::string start;
        uintmax_t size;
        int expected;
    } cases[] = {
        {"nul.p190", "", Size, -1},
        {"nul-odd.p190", "", Size + 1, -1}, // neither records nor a line end
        {"records.sps", sps2Point + sps2Point, Size, PxSPS2File},
        {"header.p190", "H0100SURVEY AREA\n", Size, PxP190File},
        {"endless.p190", "C\n", Size, -1}, // then a line of NUL bytes that never ends
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.name, c.start);
        std::filesystem::resize_file(path, c.size);
        EXPECT_EQ(P1File::DetectFileType(path, -1), c.expected) << c.name;
    }
}

TEST_F(P1FileDetectionTest, ZipEntriesAreReadByNameOrTheFirstOne) {
    const std::string archive = dir.File("LINES.ZIP");
    TestSupport::WriteZip(archive, {{"sub/", ""},
                                    {"first.sps", Line('R', 80, {{25, 'A'}, {80, '1'}}) + "\n"},
                                    {"second.p190", "H0100SURVEY AREA\n"}});
    TestSupport::WriteZip(dir.File("empty.zip"), {});

    EXPECT_EQ(P1File::DetectFileType(archive + " > second.p190"), PxP190File);
    EXPECT_EQ(P1File::DetectFileType(archive + ">SECOND.P190"), PxP190File);
    EXPECT_EQ(P1File::DetectFileType(archive), PxSPS2File);
    EXPECT_EQ(P1File::DetectFileType(archive + " > missing.p190"), -1);
    EXPECT_EQ(P1File::DetectFileType(dir.File("empty.zip")), -1);

    const auto reader = P1File::Create(archive, true, -1);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetName(), archive);
    EXPECT_EQ(reader->GetEntryName(), "first.sps");
    EXPECT_TRUE(reader->GetScanToEnd());
    EXPECT_EQ(reader->GetDetails().pointKind, -1);
}

} // namespace
