/*
 * Tests StreamSource, which reads bytes from a plain file or from one entry of a zip archive
 * addressed as "archive > entry", and hands them out as lines or as fixed 80-byte records. Most
 * tests run twice through Place, once on a plain file and once on a deflated archive, and expect
 * the same results from both. Reading goes through a window of WindowSize bytes, so the contents
 * are built to cross window ends. CountLines, FindPreviousNewline and StartOfLine are checked to
 * leave Position and LineNumber where reading left them. Damaged archives, shrinking files, pipes
 * and paths that do not open must stop reading with an error text rather than give wrong lines.
 */
#include "app/StreamSource.h"

#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace {

using App::CreateStreamSource;
using App::IStreamSource;
using App::StreamSource;
using TestSupport::TempDir;

// Contents sized in multiples of this make lines straddle the points where the source refills its
// window.
constexpr int64_t Window = StreamSource::WindowSize;

// The same bytes as a plain file or as the one entry of a deflated archive (addressed by a zip path).
std::string Place(const TempDir& dir, const std::string& content, bool zipped) {
    // The plain variant hands back the file path itself.
    if (!zipped) {
        const std::string path = dir.File("data.p190");
        TestSupport::WriteFile(path, content);
        return path;
    }
    const std::string archive = dir.File("data.zip");
    TestSupport::WriteZip(archive, {{"data.p190", content}});
    // The " > " joins archive and entry name; ZipEntriesAreFoundByPathWithoutRegardToCase shows
    // that the spaces are optional.
    return archive + " > data.p190";
}

std::vector<std::string> ReadAllLines(IStreamSource& source) {
    std::vector<std::string> lines;
    // Reading until Eof also collects a last line that has no line end; there is one entry per
    // ReadLine call.
    while (!source.Eof())
        lines.push_back(source.ReadLine());
    return lines;
}

// Deterministic survey-like lines of varying length (digits, blanks, letters).
std::string SurveyText(size_t bytes) {
    std::string text;
    uint32_t seed = 12345;
    while (text.size() < bytes) {
        // The fixed seed and unsigned wrap-around make every run give the same text.
        seed = seed * 1103515245u + 12345u;
        // (seed >> 16) % 100 is 0 to 99, so each line is at least 20 bytes long. A blank after the
        // last digit can add one more byte, so a line is at most 120 bytes. The whole text may run
        // past the requested size by part of a line.
        const size_t length = 20 + (seed >> 16) % 100;
        std::string line = "R" + std::to_string(seed % 100000);
        while (line.size() < length) {
            seed = seed * 1103515245u + 12345u;
            line += static_cast<char>('0' + (seed >> 16) % 10);
            // Blanks are scattered among the digits so that lines hold spaces, as the sample lines
            // do.
            if ((seed >> 8) % 7 == 0)
                line += ' ';
        }
        text += line + "\n";
    }
    return text;
}

// Splits on LF only and keeps any CR. A final line feed adds no empty entry, and a tail without
// one becomes the last line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t feed; (feed = text.find('\n', start)) != std::string::npos; start = feed + 1)
        lines.push_back(text.substr(start, feed - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

struct LineCase {
    const char* name;
    std::string content;
    bool bomHandling;
    std::vector<std::string> lines;
};

// Only one CR is taken off before an LF, so "H1\r\r\n" leaves "H1\r". A final CR without an LF
// stays with the last line in a file of LF lines. The mark is removed only after
// EnableBomHandling, and then a following UTF-16 mark goes too.
const LineCase lineCases[] = {
    {"Lf", "H1\nR2\n", false, {"H1", "R2"}},
    {"CrLf", "H1\r\nR2\r\n", false, {"H1", "R2"}},
    {"CrCrLfKeepsOneCr", "H1\r\r\nR2\n", false, {"H1\r", "R2"}},
    {"EmptyLines", "\n\r\nH1\n", false, {"", "", "H1"}},
    {"LastLineUntrimmed", "H1\nlast \r", false, {"H1", "last \r"}},
    {"Utf8MarkKeptWithoutHandling", "\xEF\xBB\xBFH1\nR2\n", false, {"\xEF\xBB\xBFH1", "R2"}},
    {"Utf8MarkRemovedWithHandling", "\xEF\xBB\xBFH1\r\nR2\n", true, {"H1", "R2"}},
    {"Utf16MarkAfterUtf8Mark", "\xEF\xBB\xBF\xFF\xFEH1\nR2\n", true, {"H1", "R2"}},
    {"BytesStayUnchanged", "H1 \xC3\xA9\xFF\x01\n", false, {"H1 \xC3\xA9\xFF\x01"}},
};

class StreamSourceLineTest : public ::testing::TestWithParam<std::tuple<LineCase, bool>> {};

TEST_P(StreamSourceLineTest, ReadsLinesWithoutTheirLineEnds) {
    // The parameter pairs a line case with the zipped flag passed to Place.
    const auto& [c, zipped] = GetParam();
    const TempDir dir;
    const auto source = CreateStreamSource(Place(dir, c.content, zipped));
    ASSERT_TRUE(source && source->IsOpen()) << source->GetErrorsText();
    if (c.bomHandling)
        source->EnableBomHandling();
    EXPECT_TRUE(source->IsLineStructured());
    // Size counts every byte of the data, marks and line ends included, even with mark handling
    // on.
    EXPECT_EQ(source->Size(), static_cast<int64_t>(c.content.size()));
    EXPECT_EQ(ReadAllLines(*source), c.lines);
    EXPECT_EQ(source->LineNumber(), static_cast<int>(c.lines.size()));
    // Reading past the end gives an empty string and raises no error.
    EXPECT_EQ(source->ReadLine(), "");
    EXPECT_FALSE(source->HasErrors());
}

// Each line case runs on plain and zipped data. The name generator appends Zipped or Plain so that
// every instantiated test has a unique name.
INSTANTIATE_TEST_SUITE_P(Endings, StreamSourceLineTest,
                         ::testing::Combine(::testing::ValuesIn(lineCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Zipped" : "Plain");
                         });

class StreamSourceContainerTest : public ::testing::TestWithParam<bool> {
protected:
    TempDir dir;
    std::unique_ptr<IStreamSource> Open(const std::string& content) {
        auto source = CreateStreamSource(Place(dir, content, GetParam()));
        // EXPECT rather than ASSERT, so the source is returned even when it did not open, and the
        // test goes on to fail on its reads.
        EXPECT_TRUE(source->IsOpen()) << source->GetErrorsText();
        return source;
    }
};

TEST_P(StreamSourceContainerTest, LinesAcrossWindowsMatchTheData) {
    // A line longer than the whole window, and many lines that straddle window ends.
    const std::string content =
        SurveyText(Window + 1000) + std::string(Window + 10, 'L') + "\r\n" + SurveyText(Window / 2);
    const auto source = Open(content);
    // The expected lines drop the CR of the single CR LF: erase removes that one byte.
    // CountLinesTo(Size) must equal the number of line feeds in the whole data.
    EXPECT_EQ(ReadAllLines(*source), SplitLines(std::string(content).erase(content.find("\r\n"), 1)));
    EXPECT_EQ(source->CountLinesTo(source->Size()),
              static_cast<int>(std::count(content.begin(), content.end(), '\n')));
}

TEST_P(StreamSourceContainerTest, CountLinesCountsEachLineFeedOnceAndKeepsThePosition) {
    const std::string content = SurveyText(3 * Window);
    const auto source = Open(content);
    source->ReadLine(); // the window now holds the first MiB
    const int64_t before = source->Position();
    // Counts line feeds in the half-open range [from, to), the same range CountLines is given.
    const auto expected = [&](int64_t from, int64_t to) {
        return static_cast<int>(std::count(content.begin() + from, content.begin() + to, '\n'));
    };
    // The range starts 500 bytes before one window end and finishes 700 bytes past the next, so
    // the count is taken across window refills.
    EXPECT_EQ(source->CountLines(Window - 500, 2 * Window + 700), expected(Window - 500, 2 * Window + 700));
    // An empty range counts nothing.
    EXPECT_EQ(source->CountLines(10, 10), 0);
    EXPECT_EQ(source->CountLines(0, source->Size()), expected(0, source->Size()));
    // A reversed range, an end past Size and a negative start each give -1.
    EXPECT_EQ(source->CountLines(20, 10), -1);
    EXPECT_EQ(source->CountLines(0, source->Size() + 1), -1);
    EXPECT_EQ(source->CountLines(-1, 10), -1);
    // The counts leave the read position and line number as the first ReadLine left them, so the
    // next ReadLine still gives the second line.
    EXPECT_EQ(source->Position(), before);
    EXPECT_EQ(source->LineNumber(), 1);
    EXPECT_EQ(source->ReadLine(), SplitLines(content)[1]);
}

TEST_P(StreamSourceContainerTest, SeekAndLineStarts) {
    // "H1\n" takes offsets 0 to 2, "R22\n" takes 3 to 6 and "R333\n" takes 7 to 11, so Size is 12.
    const std::string content = "H1\nR22\nR333\n";
    const auto source = Open(content);
    source->ReadLine();
    source->ReadLine();
    EXPECT_EQ(source->LineNumber(), 2);

    // Seeking past Size or before 0 fails and changes nothing: Position stays 7, the 3 + 4 bytes
    // of the two lines read.
    EXPECT_FALSE(source->Seek(source->Size() + 1));
    EXPECT_FALSE(source->Seek(-1));
    EXPECT_EQ(source->Position(), 7);
    EXPECT_EQ(source->LineNumber(), 2);
    // After Seek(3) the following read counts on from 2 to 3; Seek(0) sets the count back to 0.
    EXPECT_TRUE(source->Seek(3));
    EXPECT_EQ(source->ReadLine(), "R22");
    EXPECT_EQ(source->LineNumber(), 3);
    EXPECT_TRUE(source->Seek(0));
    EXPECT_EQ(source->LineNumber(), 0);

    // FindPreviousNewline looks strictly before the given offset, and StartOfLine is one past what
    // it finds, or -1 in the first line. So StartOfLine(11), at the LF that ends "R333", finds the
    // LF at 6 and gives 7.
    EXPECT_EQ(source->StartOfLine(1), -1); // the first line
    EXPECT_EQ(source->StartOfLine(2), -1); // its line feed
    EXPECT_EQ(source->FindPreviousNewline(3), 2);
    EXPECT_EQ(source->StartOfLine(3), 3);
    EXPECT_EQ(source->StartOfLine(4), 3);
    EXPECT_EQ(source->StartOfLine(11), 7);
    // An offset of Size or beyond, or a negative one, finds nothing.
    EXPECT_EQ(source->FindPreviousNewline(source->Size()), -1);
    EXPECT_EQ(source->FindPreviousNewline(-1), -1);
    // None of these searches moved the read position.
    EXPECT_EQ(source->Position(), 0);
}

TEST_P(StreamSourceContainerTest, FindPreviousNewlineSearchesBackAcrossWindows) {
    // One line feed near the start, then more than two windows without one.
    const std::string content = "H1\n" + std::string(2 * Window + 100, 'x') + "\nR2\n";
    const auto source = Open(content);
    const int64_t end = source->Size() - 1;
    EXPECT_EQ(source->FindPreviousNewline(end), static_cast<int64_t>(content.size() - 4));
    // From the LF before "R2", the search has to walk back over more than two windows of 'x' to
    // find offset 2.
    EXPECT_EQ(source->FindPreviousNewline(end - 3), 2);
    EXPECT_EQ(source->StartOfLine(2 * Window), 3);
    // The backward searches reload windows, yet the next ReadLine still starts at offset 0.
    EXPECT_EQ(source->Position(), 0);
    EXPECT_EQ(source->ReadLine(), "H1");
}

TEST_P(StreamSourceContainerTest, ReadBytesCopiesAcrossWindowsAndStopsAtTheEnd) {
    const std::string content = SurveyText(2 * Window + 333);
    const auto source = Open(content);
    // The buffer is longer than one window, and the read starts in the middle of one, so the copy
    // spans a refill.
    std::string bytes(Window + 1000, '\0');
    ASSERT_TRUE(source->Seek(Window / 2));
    EXPECT_EQ(source->ReadBytes(bytes.data(), static_cast<int>(bytes.size())),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(bytes, content.substr(Window / 2, bytes.size()));

    ASSERT_TRUE(source->Seek(source->Size() - 10));
    std::string tail(50, '\0');
    // Only 10 bytes remain: ReadBytes returns how many it copied and leaves the source at Eof.
    EXPECT_EQ(source->ReadBytes(tail.data(), 50), 10);
    EXPECT_EQ(tail.substr(0, 10), content.substr(content.size() - 10));
    EXPECT_TRUE(source->Eof());
    EXPECT_EQ(source->ReadBytes(tail.data(), 50), 0);
    // At the end, even a null buffer gives 0.
    EXPECT_EQ(source->ReadBytes(nullptr, 50), 0);
}

// 15 records of 80 bytes without line ends: a line feed follows only at byte 1200.
std::string RecordsThenLines() {
    // Records run to byte 1200, where the first LF is. Then come 47 lines of 79 bytes plus LF, and
    // a 39-byte tail without a line end.
    std::string content;
    for (int i = 0; i < 15; ++i)
        content += "S" + std::string(78, static_cast<char>('a' + i)) + "E";
    content += "\n";
    for (int i = 0; i < 47; ++i)
        content += "R" + std::string(78, static_cast<char>('A' + i % 26)) + "\n";
    return content + std::string(39, 'f');
}

struct LayoutCase {
    const char* name;
    std::string content;
    StreamSource::Layout layout;
    std::vector<std::string> lines;
};

// 240 bytes with no line end, a multiple of 80, give Records. With the 3-byte mark in front, the
// 163 bytes still give Records, so the mark is not counted against the record size. CrLines is
// chosen where the first line end is a bare CR, even though LF and CR LF follow; there a final CR
// is taken off, unlike a final CR in a file of LF lines. Three bytes with no line end read as one
// line, unlike the 200 bytes refused below.
const LayoutCase layoutCases[] = {
    {"FixedRecords",
     std::string(80, 'H') + std::string(80, 'R') + "EOF" + std::string(77, ' '),
     StreamSource::Layout::Records,
     {std::string(80, 'H'), std::string(80, 'R'), "EOF" + std::string(77, ' ')}},
    // A byte-order mark before them stays with the first record.
    {"FixedRecordsAfterAByteOrderMark",
     "\xEF\xBB\xBF" + std::string(80, 'H') + std::string(80, 'R'),
     StreamSource::Layout::Records,
     {"\xEF\xBB\xBF" + std::string(80, 'H'), std::string(80, 'R')}},
    // A line end anywhere makes a file of lines, however long its first line.
    {"RecordsThenLines", RecordsThenLines(), StreamSource::Layout::Lines, SplitLines(RecordsThenLines())},
    {"LongFirstLine",
     std::string(1500, 'H') + "\r\nR2\r\nEOF",
     StreamSource::Layout::Lines,
     {std::string(1500, 'H'), "R2", "EOF"}},
    {"CrOnly", "H1\rR2\r\rEOF", StreamSource::Layout::CrLines, {"H1", "R2", "", "EOF"}},
    {"CrOnlyAlsoEndsAtCrLfAndLf",
     std::string(1200, 'H') + "\rR2\r\nR3\nEOF\r",
     StreamSource::Layout::CrLines,
     {std::string(1200, 'H'), "R2", "R3", "EOF"}},
    {"OneShortLineWithoutEnd", "EOF", StreamSource::Layout::Lines, {"EOF"}},
};

class StreamSourceLayoutTest : public ::testing::TestWithParam<std::tuple<LayoutCase, bool>> {};

TEST_P(StreamSourceLayoutTest, EachLayoutGivesTheLinesOfTheData) {
    const auto& [c, zipped] = GetParam();
    const TempDir dir;
    // Built directly as StreamSource so that the test can compare GetLayout with the case.
    StreamSource source(Place(dir, c.content, zipped));
    ASSERT_TRUE(source.IsOpen()) << source.GetErrorsText();
    EXPECT_EQ(source.GetLayout(), c.layout);
    // Only a record file is not line-structured.
    EXPECT_EQ(source.IsLineStructured(), c.layout != StreamSource::Layout::Records);
    EXPECT_EQ(ReadAllLines(source), c.lines);
    EXPECT_EQ(source.LineNumber(), static_cast<int>(c.lines.size()));
    EXPECT_FALSE(source.HasErrors());
}

INSTANTIATE_TEST_SUITE_P(Layouts, StreamSourceLayoutTest,
                         ::testing::Combine(::testing::ValuesIn(layoutCases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Zipped" : "Plain");
                         });

TEST_P(StreamSourceContainerTest, DataThatFitsNeitherLinesNorRecordsIsRefused) {
    // No line end at all, and 2.5 records.
    const auto source = CreateStreamSource(Place(dir, std::string(200, 'R'), GetParam()));
    EXPECT_FALSE(source->IsOpen());
    EXPECT_TRUE(source->Eof());
    EXPECT_EQ(source->ReadLine(), "");
    EXPECT_EQ(source->GetErrorsText(), "The input file holds neither lines nor records of 80 bytes: " +
                                           Place(dir, std::string(200, 'R'), GetParam()) + "\n");
}

// A name holding a line feed cannot split the error into lines that read as others.
TEST(StreamSourceErrors, ANameInAnErrorIsShownEscaped) {
    const TestSupport::TempDir temp;
    // The file name itself holds a line feed, which the error shows as a backslash and n.
    const std::string path = temp.File("x\nRN: DELE x.p190");
    TestSupport::WriteFile(path, std::string(200, 'R'));
    const auto source = CreateStreamSource(path);
    EXPECT_EQ(source->GetErrorsText(), "The input file holds neither lines nor records of 80 bytes: " +
                                           temp.File("x\\nRN: DELE x.p190") + "\n");
}

TEST_P(StreamSourceContainerTest, CrOnlyLinesAcrossWindowsMatchTheData) {
    // Mostly CR, and now and then a CR LF or a bare LF, which end a line too, wherever the window ends.
    std::vector<std::string> lines = SplitLines(SurveyText(2 * Window + 1000));
    // The first window ends between the CR and the LF of a line end.
    lines.insert(lines.begin(), {"H", std::string(Window - 3, 'A')});
    // The first line end is a bare CR, which makes the layout CrLines.
    std::string content = "H\r" + lines[1] + "\r\n";
    for (size_t i = 2; i < lines.size(); ++i)
        content += lines[i] + (i % 97 == 50 ? "\r\n" : i % 89 == 40 ? "\n" : "\r");
    const auto source = Open(content);
    EXPECT_EQ(ReadAllLines(*source), lines);
}

TEST_P(StreamSourceContainerTest, LongLinesAreReadInPiecesOfTheirBytes) {
    // Exactly 3 * Window bytes; replacing its line feeds with blanks turns it into one long line.
    const std::string longLine = SurveyText(3 * Window).substr(0, 3 * Window);
    std::string flat = longLine;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    // A CR LF right after a piece's limit, and a line of exactly one piece.
    const std::string content =
        flat + "\r\n" + std::string(999, 'x') + "\r\n" + std::string(1000, 'y') + "\r\nshort\r\n" + "last";
    const auto source = Open(content);
    std::vector<std::string> lines;
    while (!source->Eof()) {
        std::string line, piece;
        // Pieces are appended to the string given, so piece is cleared after each call to check
        // each call's size alone. A call returns true once the line end has been consumed, which
        // ends the inner loop.
        for (bool ended = false; !ended; piece.clear()) {
            ended = source->ReadLinePiece(piece, 1000);
            EXPECT_LE(piece.size(), 1000u);
            line += piece;
        }
        lines.push_back(line);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{flat, std::string(999, 'x'), std::string(1000, 'y'), "short",
                                               "last"}));
    // Each line counts once, however many pieces it took.
    EXPECT_EQ(source->LineNumber(), 5);

    // A line cut short goes on with ReadLine; a seek starts afresh.
    ASSERT_TRUE(source->Seek(0));
    std::string start;
    // Ten bytes do not reach the line end, so the call returns false and ReadLine returns the rest
    // of the line.
    EXPECT_FALSE(source->ReadLinePiece(start, 10));
    EXPECT_EQ(start + source->ReadLine(), flat);
    EXPECT_EQ(source->ReadLine(), std::string(999, 'x'));
    // The line finished by ReadLine and the 999-byte line make the count 2.
    EXPECT_EQ(source->LineNumber(), 2);
}

TEST(StreamSourceTest, RecordsAreReadInPiecesToo) {
    const TempDir dir;
    StreamSource source(Place(dir, std::string(80, 'H') + std::string(80, 'R'), false));
    ASSERT_EQ(source.GetLayout(), StreamSource::Layout::Records);
    std::string first, second;
    // A 50-byte piece leaves 30 bytes of the 80-byte record, so the first call returns false. The
    // second appends the rest and returns true.
    EXPECT_FALSE(source.ReadLinePiece(first, 50));
    EXPECT_TRUE(source.ReadLinePiece(first, 50));
    EXPECT_TRUE(source.ReadLinePiece(second, 1000));
    EXPECT_EQ(first, std::string(80, 'H'));
    EXPECT_EQ(second, std::string(80, 'R'));
    EXPECT_TRUE(source.Eof());

    // The mark goes with the first record; the byte-order handling takes it off.
    const std::string marked =
        Place(dir, "\xEF\xBB\xBF" + std::string(80, 'H') + std::string(80, 'R'), false);
    StreamSource pieces(marked);
    std::string piece;
    // The 3 mark bytes and the 80-byte record come out as one 83-byte piece.
    EXPECT_TRUE(pieces.ReadLinePiece(piece, 1000));
    EXPECT_EQ(piece, "\xEF\xBB\xBF" + std::string(80, 'H'));
    StreamSource handled(marked);
    // Turned on before the first read, the handling strips the mark, and records keep their
    // 80-byte bounds after it.
    handled.EnableBomHandling();
    EXPECT_EQ(handled.ReadLine(), std::string(80, 'H'));
    EXPECT_EQ(handled.ReadLine(), std::string(80, 'R'));
    EXPECT_TRUE(handled.Eof());
}

TEST_P(StreamSourceContainerTest, ReadRecordConsumesOneLineEnd) {
    const std::string full(80, '9');
    const std::string content =
        full + "\r\n" + "short line of thirty bytes....\n" + "next\n\n" + "after\n" + full;
    const auto source = Open(content);
    // An 80-byte line is returned whole, and its CR LF is consumed: Position becomes 82.
    EXPECT_EQ(source->ReadRecord(80), full);
    EXPECT_EQ(source->Position(), 82);
    // A shorter line is padded with blanks up to the asked length.
    EXPECT_EQ(source->ReadRecord(80), "short line of thirty bytes...." + std::string(50, ' '));
    EXPECT_EQ(source->ReadRecord(80), "next" + std::string(76, ' '));
    EXPECT_EQ(source->ReadRecord(80), "after" + std::string(75, ' ')); // the empty line went with "next"
    EXPECT_EQ(source->ReadRecord(80), full);                           // data ends right after it
    EXPECT_TRUE(source->Eof());
    // At the end an empty string is returned.
    EXPECT_EQ(source->ReadRecord(80), "");
    EXPECT_TRUE(source->Seek(0));
    // A length of 0 gives "", and a length of 10 takes only the front of the 80-byte line.
    EXPECT_EQ(source->ReadRecord(0), "");
    EXPECT_EQ(source->ReadRecord(10), std::string(10, '9'));
}

TEST_P(StreamSourceContainerTest, SaveToFileWritesEveryLineWithCrLf) {
    // One line has been read, yet the whole data is saved. Each line, the last one included, ends
    // in CR LF, and the longer old content is replaced completely.
    const auto source = Open("H1\nR2\r\nlast");
    source->ReadLine();
    const std::string target = dir.File("saved.txt");
    TestSupport::WriteFile(target, "old content that is longer than the new one");
    ASSERT_TRUE(source->SaveToFile(target));
    EXPECT_EQ(TestSupport::ReadFile(target), "H1\r\nR2\r\nlast\r\n");
    // A target in a directory that does not exist fails.
    EXPECT_FALSE(source->SaveToFile(dir.File("missing/saved.txt")));
    // The directory holds only the data file or archive and saved.txt.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}),
              2); // no temporary file left behind
}

TEST_P(StreamSourceContainerTest, ReadLinePrefixKeepsTheFrontOfEachLineWithinItsLimits) {
    const std::string huge(2 * Window + 7, 'A');
    const std::string content = "short\r\n" + huge + "\r\n0123456789\r\n0123456789X\r\nx\r\r\nlast line\r";
    const auto source = Open(content);
    std::vector<std::string> lines;
    // The first argument is how many bytes of each line to keep and the second is how many bytes
    // at most to read. An unlimited read consumes every line whole.
    while (!source->Eof())
        lines.push_back(source->ReadLinePrefix(10, std::numeric_limits<int64_t>::max()));
    // What ReadLine gives, cut to ten bytes: a line end is dropped only from a line kept whole.
    const std::vector<std::string> expected = {"short", std::string(10, 'A'), "0123456789", "0123456789",
                                               "x\r",   "last line\r"};
    // "x\r\r\n" keeps one CR, as ReadLine does, and the final "last line\r" keeps its CR.
    // "0123456789X" is cut to ten bytes.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(source->LineNumber(), 6);
    EXPECT_FALSE(source->HasErrors());

    // The limit stops inside a line; the next read goes on from there.
    ASSERT_TRUE(source->Seek(0));
    // A read limit of 3 stops after "sho" at Position 3. A limit of 0 reads nothing. The next call
    // returns "rt" and consumes the CR LF, ending at Position 7.
    EXPECT_EQ(source->ReadLinePrefix(100, 3), "sho");
    EXPECT_EQ(source->Position(), 3);
    EXPECT_EQ(source->ReadLinePrefix(100, 0), "");
    EXPECT_EQ(source->Position(), 3);
    EXPECT_EQ(source->ReadLinePrefix(100, 100), "rt");
    EXPECT_EQ(source->Position(), 7);
    // A line passed over without keeping anything.
    EXPECT_EQ(source->ReadLinePrefix(0, std::numeric_limits<int64_t>::max()), "");
    EXPECT_EQ(source->Position(), static_cast<int64_t>(7 + huge.size() + 2));
    EXPECT_EQ(source->ReadLine(), "0123456789");
}

TEST_P(StreamSourceContainerTest, ReadLinePrefixOfARecordFileCutsTheRecord) {
    // 1120 bytes are 14 records of 80.
    const auto source = Open(std::string(80, '1') + std::string(80, '2') + std::string(960, '3'));
    ASSERT_FALSE(source->IsLineStructured());
    // In a record file the read limit of 1 does not stop the record: each call consumes a whole
    // record, so Position reaches 160 after two calls.
    EXPECT_EQ(source->ReadLinePrefix(5, 1), "11111");
    EXPECT_EQ(source->ReadLinePrefix(100, 1), std::string(80, '2'));
    EXPECT_EQ(source->Position(), 160);
}

INSTANTIATE_TEST_SUITE_P(Containers, StreamSourceContainerTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Zipped" : "Plain"; });

TEST(StreamSourceTest, SourceThatDidNotOpenReadsNothing) {
    const TempDir dir;
    // An empty path gives no source at all; the other failures give a source that did not open.
    EXPECT_EQ(CreateStreamSource(""), nullptr);
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("missing.p190"), "No such file or directory"},
        {dir.Path().string(), "it is not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        const auto source = CreateStreamSource(path);
        ASSERT_TRUE(source);
        EXPECT_FALSE(source->IsOpen());
        // A closed source reports Size -1, and every read or search gives an empty result, 0, -1
        // or false.
        EXPECT_EQ(source->Size(), -1);
        EXPECT_TRUE(source->Eof());
        EXPECT_EQ(source->ReadLine(), "");
        EXPECT_EQ(source->ReadRecord(80), "");
        char byte = 0;
        EXPECT_EQ(source->ReadBytes(&byte, 1), 0);
        EXPECT_EQ(source->CountLinesTo(0), -1);
        EXPECT_EQ(source->FindPreviousNewline(0), -1);
        EXPECT_FALSE(source->Seek(0));
        EXPECT_EQ(source->GetErrorsText(), "Unable to open input file: " + path + " (" + reason + ")\n");
    }
}

TEST(StreamSourceTest, ZipEntriesAreFoundByPathWithoutRegardToCase) {
    const TempDir dir;
    const std::string archive = dir.File("L01.p190.zip");
    TestSupport::WriteZip(
        archive, {{"readme.txt", "other\n"}, {"L01.p190", "H1 bare\n"}, {"sub/L02.P190", "H1 sub\n"}});
    const struct {
        std::string path;
        std::string firstLine;
    } cases[] = {
        {archive, "H1 bare"},                 // a bare archive reads the entry named like it
        {archive + " > l01.P190", "H1 bare"}, // letter case does not matter
        {archive + ">sub/l02.p190", "H1 sub"},
    };
    for (const auto& c : cases) {
        const auto source = CreateStreamSource(c.path);
        ASSERT_TRUE(source->IsOpen()) << c.path << ": " << source->GetErrorsText();
        EXPECT_EQ(source->ReadLine(), c.firstLine) << c.path;
    }
}

TEST(StreamSourceTest, FileDateIsTheFilesOrTheEntrysDate) {
    const TempDir dir;
    const std::string archive = dir.File("dated.zip");
    TestSupport::WriteZip(archive, {{"a.p190", "H1\n"}});
    EXPECT_EQ(CreateStreamSource(archive + " > a.p190")->FileDate(),
              TDateTime::Encode(2023, 6, 15, 12, 30, 0));

    const std::string plain = dir.File("a.p190");
    TestSupport::WriteFile(plain, "H1\n");
    const TDateTime when = TDateTime::Encode(2021, 3, 4, 5, 6, 7);
    // Sets both access and modification times of the plain file to the chosen moment, in whole
    // seconds.
    const auto seconds = std::chrono::system_clock::to_time_t(when.ToTimePoint());
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, plain.c_str(), times, 0), 0);
    EXPECT_EQ(CreateStreamSource(plain)->FileDate(), when);

    // After 2262 a nanosecond clock overflows: 2300-07-15 12:00:00 UTC must stay in 2300.
    const timespec future[2] = {{10'430'683'200, 0}, {10'430'683'200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, plain.c_str(), future, 0), 0);
    EXPECT_EQ(CreateStreamSource(plain)->FileDate(), TDateTime::FromUnixTime(10'430'683'200));
    EXPECT_EQ(CreateStreamSource(plain)->FileDate().Decode().year, 2300);
}

// A self-extracting archive is a program followed by the archive, whose offsets leave the program out; the
// entries are read as unzip and Python's zipfile read them.
TEST(StreamSourceTest, ArchiveWithLeadingBytesIsReadLikeAnyOther) {
    const TempDir dir;
    const std::string first = SurveyText(300'000), second = SurveyText(1000);
    for (const bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        const std::string plain = dir.File("plain.zip");
        TestSupport::WriteZip(plain, {{"a.p190", first}, {"sub/b.p190", second}}, deflate);
        const std::string archive = dir.File("self-extracting.zip");
        // A shell script and 5000 filler bytes come before the zip bytes, so every offset stored
        // in the archive is short by the length of this prefix.
        TestSupport::WriteFile(archive, "#!/bin/sh\necho unpacking\nexit 0\n" + std::string(5000, '\x90') +
                                            TestSupport::ReadFile(plain));
        // Python's zipfile must first read the archive as expected, so a failure further down lies
        // in StreamSource.
        const auto python = TestSupport::PythonZipSummary(archive);
        ASSERT_EQ(python.output, "ok\n" + TestSupport::ZipSummaryLine("a.p190", first) + "\n" +
                                     TestSupport::ZipSummaryLine("sub/b.p190", second) + "\n");

        EXPECT_EQ(App::ListZipEntries(archive), (std::vector<std::string>{"a.p190", "sub/b.p190"}));
        for (const auto& [name, content] : {std::pair{"a.p190", first}, std::pair{"sub/b.p190", second}}) {
            const auto source = CreateStreamSource(App::MakeZipPath(archive, name));
            ASSERT_TRUE(source->IsOpen()) << name << ": " << source->GetErrorsText();
            // The buffer is one byte longer than the content, so a return of content.size() shows
            // that reading stops at the entry's end.
            std::string read(content.size() + 1, '\0');
            EXPECT_EQ(source->ReadBytes(read.data(), static_cast<int>(read.size())),
                      static_cast<int>(content.size()));
            read.resize(content.size());
            EXPECT_EQ(read, content) << name;
            EXPECT_FALSE(source->HasErrors()) << source->GetErrorsText();
        }
    }
}

// Opening a named pipe for reading waits for a writer: a pipe is refused before it is opened, as a plain
// file and as an archive, so the reader never hangs.
TEST(StreamSourceTest, NamedPipesAreRefusedWithoutWaitingForAWriter) {
    const TempDir dir;
    const TestSupport::NamedPipe plain(dir.File("pipe.p190"));
    const TestSupport::NamedPipe archive(dir.File("pipe.zip"));
    const struct {
        const TestSupport::NamedPipe& pipe;
        std::string path;
    } cases[] = {{plain, plain.Path()}, {archive, archive.Path() + " > a.p190"}, {archive, archive.Path()}};
    for (const auto& c : cases) {
        std::unique_ptr<App::IStreamSource> source;
        EXPECT_TRUE(c.pipe.ReturnsPromptly([&] { source = CreateStreamSource(c.path); })) << c.path;
        ASSERT_TRUE(source);
        EXPECT_FALSE(source->IsOpen()) << c.path;
        EXPECT_TRUE(source->HasErrors()) << c.path;
    }
    std::vector<std::string> entries{"untouched"};
    // Seeded with "untouched", so the empty result shows that the listing really returned and
    // replaced it.
    EXPECT_TRUE(archive.ReturnsPromptly([&] { entries = App::ListZipEntries(archive.Path()); }));
    EXPECT_TRUE(entries.empty());
}

TEST(StreamSourceTest, ZipProblemsGiveClearErrors) {
    const TempDir dir;
    const std::string archive = dir.File("good.zip");
    TestSupport::WriteZip(archive, {{"a.p190", "H1\n"}});
    const std::string garbage = dir.File("garbage.zip");
    // Begins with the local header signature but holds nothing else of an archive.
    TestSupport::WriteFile(garbage, "PK\x03\x04 not really an archive");
    const std::string truncated = dir.File("truncated.zip");
    // The first 40 bytes of a good archive: part of the local header, and no directory.
    TestSupport::WriteFile(truncated, TestSupport::ReadFile(archive).substr(0, 40));
    const struct {
        std::string path;
        std::string error;
    } cases[] = {
        {archive + " > b.p190", "Unable to find the entry in the zip file: " + archive + " > b.p190\n"},
        {dir.File("missing.zip") + " > a.p190",
         "Unable to open zip file (missing, unreadable or damaged): " + dir.File("missing.zip") + "\n"},
        {garbage + " > a.p190",
         "Unable to open zip file (missing, unreadable or damaged): " + garbage + "\n"},
        {truncated + " > a.p190",
         "Unable to open zip file (missing, unreadable or damaged): " + truncated + "\n"},
    };
    for (const auto& c : cases) {
        const auto source = CreateStreamSource(c.path);
        EXPECT_FALSE(source->IsOpen()) << c.path;
        EXPECT_EQ(source->GetErrorsText(), c.error);
    }
}

// Zip headers store sizes as little-endian 32-bit fields.
void PutLittleEndian32(std::string& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t GetLittleEndian32(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

// Archives whose directory is intact, so that the source opens, but whose entry is damaged: its data
// overwritten near the end, or its recorded size a window larger than its data.
class DamagedEntryTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string content = SurveyText(3 * Window);
    std::string garbled = dir.File("garbled.zip");
    std::string shortened = dir.File("short.zip");

    void SetUp() override {
        TestSupport::WriteZip(garbled, {{"d.p190", content}});
        std::string bytes = TestSupport::ReadFile(garbled);
        const size_t dataStart = 30 + 6; // local header and the name "d.p190", no extra field
        // The archive has one entry, so the last central directory signature marks its directory
        // header.
        const size_t directory = bytes.rfind("PK\x01\x02");
        // The shortened copy records one window more than the data holds.
        TestSupport::WriteFile(shortened, WithRecordedSize(bytes, directory, content.size() + Window));
        // The garbled copy gets 4096 bytes of 0xFF at nine tenths of the way through the
        // compressed data, close to its end.
        const size_t spot = dataStart + (directory - dataStart) * 9 / 10;
        std::fill_n(bytes.begin() + static_cast<long>(spot), 4096, '\xFF');
        TestSupport::WriteFile(garbled, bytes);
    }

    static std::string WithRecordedSize(std::string bytes, size_t directory, size_t size) {
        // Offset 22 of the local header and offset 24 of the central directory header each hold
        // the uncompressed size. The check makes sure they agree before both are rewritten.
        EXPECT_EQ(GetLittleEndian32(bytes, 22), GetLittleEndian32(bytes, directory + 24));
        PutLittleEndian32(bytes, 22, static_cast<uint32_t>(size));
        PutLittleEndian32(bytes, directory + 24, static_cast<uint32_t>(size));
        return bytes;
    }
};

TEST_F(DamagedEntryTest, GarbledDataEndsTheSourceWithAnError) {
    const auto source = CreateStreamSource(garbled + " > d.p190");
    ASSERT_TRUE(source->IsOpen());
    // Reading everything reaches the garbled bytes, which closes the source with an error naming
    // the damage.
    ReadAllLines(*source);
    EXPECT_TRUE(source->HasErrors());
    EXPECT_FALSE(source->IsOpen());
    EXPECT_TRUE(source->Eof());
    EXPECT_NE(source->GetErrorsText().find("damaged"), std::string::npos) << source->GetErrorsText();
}

TEST_F(DamagedEntryTest, MissingDataEndsTheSourceInsteadOfGivingGarbledLines) {
    const auto source = CreateStreamSource(shortened + " > d.p190");
    ASSERT_TRUE(source->IsOpen());
    // Size reports the recorded, enlarged size, not what the data holds.
    EXPECT_EQ(source->Size(), static_cast<int64_t>(content.size() + Window));
    std::vector<std::string> lines = ReadAllLines(*source);
    EXPECT_TRUE(source->HasErrors());
    EXPECT_NE(source->GetErrorsText().find("shorter"), std::string::npos) << source->GetErrorsText();
    // Everything handed out before the damage is exact; the read that met it gave "".
    const std::vector<std::string> expected = SplitLines(content);
    ASSERT_FALSE(lines.empty());
    ASSERT_LE(lines.size(), expected.size());
    EXPECT_EQ(lines.back(), "");
    lines.pop_back();
    EXPECT_TRUE(std::equal(lines.begin(), lines.end(), expected.begin()));
}

TEST_F(DamagedEntryTest, ShortReadWhileSeekingClosesTheSource) {
    const auto source = CreateStreamSource(shortened + " > d.p190");
    ASSERT_TRUE(source->IsOpen());
    EXPECT_EQ(source->ReadLine(), SplitLines(content)[0]);
    // Searching back from near the recorded end needs bytes past the real data. The short read
    // closes the source, and the search gives -1.
    EXPECT_EQ(source->FindPreviousNewline(source->Size() - 1), -1);
    EXPECT_TRUE(source->HasErrors());
    EXPECT_TRUE(source->Eof());
    EXPECT_EQ(source->ReadLine(), "");

    // The zlib filter alone shows the same thing: a seek near the recorded end fails and closes
    // it.
    App::ZlibStreamFilter filter(shortened, "d.p190");
    ASSERT_TRUE(filter.IsOpen());
    EXPECT_FALSE(filter.Seek(filter.Size() - 10));
    EXPECT_FALSE(filter.IsOpen());
    EXPECT_NE(filter.ErrorText(), "");
}

TEST(StreamSourceTest, ChecksumErrorOfAStoredEntryEndsTheSource) {
    const TempDir dir;
    const std::string archive = dir.File("crc.zip");
    TestSupport::WriteZip(archive, {{"c.p190", "H1 first\nR2 second\n"}}, false);
    std::string bytes = TestSupport::ReadFile(archive);
    // The entry is stored, so the changed byte appears as it is and only the checksum can reveal
    // it.
    bytes[bytes.find("second")] = 'S';
    TestSupport::WriteFile(archive, bytes);

    // The whole entry fits the first window, which the source reads as it opens.
    const auto source = CreateStreamSource(archive + " > c.p190");
    EXPECT_FALSE(source->IsOpen());
    EXPECT_EQ(source->ReadLine(), "");
    EXPECT_NE(source->GetErrorsText().find("checksum"), std::string::npos);
}

TEST(StreamSourceTest, ShrinkingFileEndsTheSourceWithAnError) {
    const TempDir dir;
    const std::string path = dir.File("shrinks.p190");
    const std::string content = SurveyText(2 * Window);
    TestSupport::WriteFile(path, content);
    const auto source = CreateStreamSource(path);
    ASSERT_TRUE(source->IsOpen());
    // The file shrinks to Window + 10 bytes after opening, so reading past that point ends with an
    // error and fewer lines.
    ASSERT_EQ(truncate(path.c_str(), Window + 10), 0);
    std::vector<std::string> lines = ReadAllLines(*source);
    EXPECT_TRUE(source->HasErrors());
    EXPECT_LT(lines.size(), SplitLines(content).size());
}

} // namespace
