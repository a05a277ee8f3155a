/*
 * Tests Logger's line formatting and its fan-out to streams. RecordingStream collects lines in
 * memory, and a fixed TestClock supplies the time stamp. The FileLogStream tests run once for each
 * value of its second constructor argument. They check appending with CRLF, escaping, progress and
 * Clear, refusal of symbolic links and missing folders, file modes, and recovery after a failed
 * write.
 */
#include "app/Logger.h"
#include "app/FileLogStream.h"
#include "app/LoggerFactory.h"

#include "tests/support/TempDir.h"
#include "tests/support/TestClock.h"
#include "tests/support/UmaskGuard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

// Holds a reference to a vector owned by the test, which must outlive the stream; progress reports
// are dropped.
class RecordingStream : public LogStream {
public:
    explicit RecordingStream(std::vector<std::string>& lines) : lines(lines) {}
    void Write(const std::string& text) override { lines.push_back(text); }
    void Clear() override { lines.clear(); }
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    std::vector<std::string>& lines;
};

class LoggerTest : public ::testing::Test {
protected:
    // The stamp shows 09:05:04 for 09:05:04.900, so milliseconds are cut off, not rounded.
    TestSupport::TestClock clock{TDateTime::Encode(2024, 3, 7, 9, 5, 4, 900)};
    std::vector<std::string> lines;

    std::unique_ptr<Logger> MakeLogger(bool timestamps) {
        auto logger = std::make_unique<Logger>(timestamps);
        logger->AddStream(std::make_unique<RecordingStream>(lines));
        return logger;
    }
};

TEST_F(LoggerTest, LineFormatByLevelIndentAndLineFeeds) {
    enum Level { Info, Warn };
    struct Case {
        Level level;
        std::string text;
        int indent;
        std::vector<std::string> expected;
    };
    const std::string stamp = "2024-03-07 09:05:04";
    // Warn uses the prefix " WARN: " where Info uses " : ". The indent adds that many spaces after
    // the prefix, and a negative indent adds none. Each line feed starts a new line with the same
    // prefix, so a trailing "\n" yields an empty last line.
    const Case cases[] = {
        {Info, "", 0, {stamp + " : "}},
        {Info, "Korvane started.", 0, {stamp + " : Korvane started."}},
        {Warn, "disk full", 2, {stamp + " WARN:   disk full"}},
        {Info, "two\nwords", 3, {stamp + " :    two", stamp + " :    words"}},
        {Info, "end\n", 0, {stamp + " : end", stamp + " : "}},
        {Info, "a\n\nb", 0, {stamp + " : a", stamp + " : ", stamp + " : b"}},
        // Every control character but the line feed is shown escaped, so no text can forge or hide a line.
        {Info, "cr\r", -4, {stamp + " : cr\\r"}},
        {Warn,
         "x.p190\rRN: DELE x.p190\x01\xE2\x80\xAE",
         0,
         {stamp + " WARN: x.p190\\rRN: DELE x.p190\\x01\\u202E"}},
    };
    for (const auto& c : cases) {
        lines.clear();
        auto logger = MakeLogger(true);
        if (c.level == Info)
            logger->Info(c.text, c.indent);
        else
            logger->Warn(c.text, c.indent);
        EXPECT_EQ(lines, c.expected) << c.text;
    }
}

TEST_F(LoggerTest, WithoutTimestampsOnlyIndentAndText) {
    auto logger = MakeLogger(false);
    // Without time stamps the level prefix goes too, even for Warn.
    logger->Warn("x", 2);
    EXPECT_EQ(lines, std::vector<std::string>{"  x"});
}

TEST_F(LoggerTest, DebugLinesAreWrittenOnlyWhileEnabled) {
    auto logger = MakeLogger(false);
    logger->Debug("hidden", 0);
    logger->SetDebugEnabled(true);
    logger->Debug("shown", 0);
    logger->SetDebugEnabled(false);
    logger->Debug("hidden again", 0);
    EXPECT_EQ(lines, std::vector<std::string>{"shown"});
}

TEST_F(LoggerTest, EverySinkGetsAllLinesOfAMessageInOrder) {
    std::vector<std::string> second;
    auto logger = MakeLogger(false);
    // AddStream returns the new stream's index: the fixture's stream is 0, this one is 1.
    EXPECT_EQ(logger->AddStream(std::make_unique<RecordingStream>(second)), 1);
    logger->Info("a\nb", 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(second, lines);
}

// The bool parameter is FileLogStream's second constructor argument; both values must behave the
// same.
class FileLogStreamTest : public ::testing::TestWithParam<bool> {
protected:
    TestSupport::TempDir dir;
};

TEST_P(FileLogStreamTest, AppendsCrLfLinesAcrossRuns) {
    const std::string path = dir.File("_kvn_log.txt");
    TestSupport::WriteFile(path, "earlier run\r\n");
    {
        Logger logger(false);
        // The earlier run's line is kept and new lines are appended, each ending in CRLF. The
        // indent of 1 gives one space, and UTF-8 text is not escaped.
        ASSERT_EQ(logger.AddFileStream(path, GetParam()), 0);
        logger.Info("first\nsecond", 0);
        logger.Info("caf\xc3\xa9", 1);
    }
    EXPECT_EQ(TestSupport::ReadFile(path), "earlier run\r\nfirst\r\nsecond\r\n caf\xc3\xa9\r\n");
}

TEST_P(FileLogStreamTest, ProgressLinesOnlyWhenFinalAndClearEmptiesTheFile) {
    const std::string path = dir.File("log.txt");
    FileLogStream stream(path, GetParam());
    stream.Write("kept until clear");
    // A progress report that is not final writes nothing. Clear truncates the file to zero bytes,
    // and a final report is written as a normal line.
    stream.WriteProgress("interim", 3, 0, false);
    EXPECT_EQ(TestSupport::ReadFile(path), "kept until clear\r\n");
    stream.Clear();
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    stream.WriteProgress("done", 3, 0, true);
    stream.Write("after");
    EXPECT_EQ(TestSupport::ReadFile(path), "done\r\nafter\r\n");
}

TEST_P(FileLogStreamTest, ControlCharactersAreEscapedInTheFile) {
    const std::string path = dir.File("_kvn_log.txt");
    {
        Logger logger(false);
        ASSERT_EQ(logger.AddFileStream(path, GetParam()), 0);
        // The CR is escaped while the LF still splits the line. Tab and DEL become \t and \x7F,
        // and both lines get the indent of 4.
        logger.Info("a\r\nb\tc\x7F", 4);
    }
    EXPECT_EQ(TestSupport::ReadFile(path), "    a\\r\r\n    b\\tc\\x7F\r\n");
}

// A link planted at the log's name is never followed: its target stays as it was, the link stays a link, and
// the other sinks are told why there is no log file.
TEST_P(FileLogStreamTest, ALinkAtTheLogsNameIsRefusedAndLeftAlone) {
    const std::string target = dir.File("elsewhere.txt");
    TestSupport::WriteFile(target, "not a log\n");
    const std::string path = dir.File("_kvn_log.txt");
    std::filesystem::create_symlink(target, path);
    const std::string dangling = dir.File("dangling_log.txt");
    std::filesystem::create_symlink(dir.File("created-through-link.txt"), dangling);
    std::vector<std::string> lines;
    Logger logger(false);
    logger.AddStream(std::make_unique<RecordingStream>(lines));
    // An existing link and a dangling link are both refused with -1. Each refusal is logged to the
    // other streams ahead of later lines.
    EXPECT_EQ(logger.AddFileStream(path, GetParam()), -1);
    EXPECT_EQ(logger.AddFileStream(dangling, GetParam()), -1);
    logger.Info("a line", 0);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Unable to open the log file " + path +
                                            ": _kvn_log.txt is a symbolic link, which is never followed",
                                        "Unable to open the log file " + dangling +
                                            ": dangling_log.txt is a symbolic link, which is never followed",
                                        "a line"}));
    EXPECT_EQ(TestSupport::ReadFile(target), "not a log\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(std::filesystem::exists(dir.File("created-through-link.txt")));
}

// Whatever the umask, no one but the owner may write the log.
TEST_P(FileLogStreamTest, ANewLogIsNeverWritableByOthers) {
    const std::string path = dir.File("_kvn_log.txt");
    {
        // With umask 0 the file would be writable by group and others unless the stream limits its
        // own mode; 644 shows that it does.
        const TestSupport::UmaskGuard open(0);
        FileLogStream stream(path, GetParam());
        stream.Write("line");
    }
    EXPECT_EQ(TestSupport::StatMode(path), "644");
}

INSTANTIATE_TEST_SUITE_P(KeepOpenAndPerLine, FileLogStreamTest, ::testing::Bool());

TEST(FileLogStream, ALogFileInAMissingFolderIsRefusedAndNothingIsCreated) {
    TestSupport::TempDir dir;
    const auto folder = dir.Path() / "missing";
    Logger logger(true);
    // The folder is not created, and logging with no file stream still works. CreateFileLogger
    // still returns a logger for that path.
    EXPECT_EQ(logger.AddFileStream((folder / "log.txt").string(), false), -1);
    EXPECT_FALSE(std::filesystem::exists(folder));
    logger.Info("goes nowhere", 0);

    auto fileLogger = LoggerFactory::CreateFileLogger((folder / "log.txt").string(), true, true);
    ASSERT_NE(fileLogger, nullptr);
    fileLogger->Warn("still usable", 0);
}

TEST(FileLogStream, ALineThatCannotBeWrittenDoesNotSilenceLaterLines) {
    TestSupport::TempDir dir;
    const auto path = dir.File("log.txt");
    FileLogStream stream(path, false);
    // Replacing the file with a directory makes the next write fail. Once the directory is gone,
    // the following write recreates the file holding only the later line.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    stream.Write("lost");
    std::filesystem::remove(path);
    stream.Write("kept");
    EXPECT_EQ(TestSupport::ReadFile(path), "kept\r\n");
}

} // namespace
