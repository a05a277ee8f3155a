#include "app/ZLibWriterProcess.h"

#include "app/StreamSource.h"
#include "app/ThreadedProcessThread.h"
#include "app/ZipPaths.h"
#include "tests/support/DiskLimits.h"
#include "tests/support/EventPump.h"
#include "tests/support/NamedPipe.h"
#include "tests/support/TempDir.h"
#include "tests/support/Unprivileged.h"
#include "tests/support/ZipFixtures.h"
#include "utils/ConfinedFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using App::ZLibWriterProcess;
using TestSupport::FolderNames;
using TestSupport::TempDir;

std::string Bytes(size_t size, uint32_t seed) {
    std::string text(size, '\0');
    for (char& c : text) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>('0' + (seed >> 24) % 10);
    }
    return text;
}

// Bytes that deflate cannot shrink.
std::string Noise(size_t size, uint32_t seed) {
    std::string noise(size, '\0');
    for (char& c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return noise;
}

// Several blocks of the parallel deflater: noise, then text.
std::string ManyBlocks() {
    return Noise(3 * App::ZipArchiveWriter::BlockSize, 12) +
           Bytes(2 * App::ZipArchiveWriter::BlockSize + 7, 13);
}

// The main process zips a file by its bare name from inside its folder.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder() { std::filesystem::current_path(previous); }

private:
    std::filesystem::path previous;
};

class RecordingClient : public App::ThreadedProcessClient {
public:
    std::vector<App::ProcessProgress> progress;
    bool finished = false;
    bool cancelled = false;
    // Cancels the run, as the GUI thread does, once the percentage has reached this.
    App::ThreadedProcessThread* cancelThread = nullptr;
    double cancelAtPercent = 0;

    void OnStateChanged(int state) override {
        finished = finished || state == App::ThreadedProcessThread::Finished;
        cancelled = cancelled || state == App::ThreadedProcessThread::Cancelled;
    }
    void OnProgress(App::ProcessProgress p, App::ThreadableProcess*) override {
        progress.push_back(p);
        if (cancelThread && p.percentDone >= cancelAtPercent)
            std::exchange(cancelThread, nullptr)->Cancel();
    }
};

class ZLibWriterProcessTest : public ::testing::Test {
protected:
    TempDir dir;
    TestSupport::EventPump pump;
    RecordingClient client;

    // Runs the process on a real worker thread and returns its error text; cancels it at the percentage when
    // one is given.
    std::string RunThreaded(std::string zipPath, std::vector<std::string> files, int64_t total,
                            double cancelAtPercent = -1) {
        App::ThreadedProcessThread thread(new ZLibWriterProcess(std::move(zipPath), std::move(files), total),
                                          {});
        thread.SetClient(&client, true);
        if (cancelAtPercent >= 0) {
            client.cancelThread = &thread;
            client.cancelAtPercent = cancelAtPercent;
        }
        thread.Start();
        EXPECT_TRUE(pump.WaitUntil([&] { return client.finished; }));
        return thread.GetErrorsText();
    }

    // Steps the process on this thread; the percentage after each step.
    static std::vector<int> StepThrough(ZLibWriterProcess& process) {
        std::vector<int> percents;
        process.Start();
        while (!process.IsStopRequested()) {
            process.Step();
            percents.push_back(static_cast<int>(process.GetProgress().percentDone));
        }
        process.Finish();
        return percents;
    }
};

TEST_F(ZLibWriterProcessTest, ZipsFilesFoldersAndEmptyFilesIntoAnArchiveOthersCanRead) {
    const std::string large = Bytes(70000, 1), exact = Bytes(32768, 2), many = ManyBlocks();
    TestSupport::WriteFile(dir.File("L01.p190"), large);
    TestSupport::WriteFile(dir.File("exact.bin"), exact);
    TestSupport::WriteFile(dir.File("empty.txt"), "");
    TestSupport::WriteFile(dir.File("many.bin"), many);
    std::filesystem::create_directory(dir.File("sub"));
    const std::string archive = dir.File("L01.p190.zip");
    {
        const CurrentFolder inside(dir.Path());
        EXPECT_EQ(RunThreaded(archive, {"L01.p190", "empty.txt", "sub", "exact.bin", "many.bin"},
                              static_cast<int64_t>(70000 + 32768 + many.size())),
                  "");
    }

    const auto python = TestSupport::PythonZipSummary(archive);
    EXPECT_EQ(python.output, "ok\n" + TestSupport::ZipSummaryLine("L01.p190", large) + "\n" +
                                 TestSupport::ZipSummaryLine("empty.txt", "") + "\n" +
                                 TestSupport::ZipSummaryLine("sub/", "") + "\n" +
                                 TestSupport::ZipSummaryLine("exact.bin", exact) + "\n" +
                                 TestSupport::ZipSummaryLine("many.bin", many) + "\n");
    const auto unzip = TestSupport::UnzipTest(archive);
    EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    EXPECT_EQ(App::ListZipEntries(archive),
              (std::vector<std::string>{"L01.p190", "empty.txt", "exact.bin", "many.bin"}));
    // Each entry is dated with its file's last-write time in local time (a zip time counts seconds in twos).
    const auto dates = TestSupport::RunCommand(
        "/usr/bin/python3 -c 'import sys,zipfile,os,time\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  t = os.path.getmtime(os.path.join(sys.argv[2], i.filename))\n"
        "  print(i.date_time == time.localtime(t // 2 * 2)[:6])' " +
        TestSupport::ShellQuote(archive) + " " + TestSupport::ShellQuote(dir.Path().string()));
    EXPECT_EQ(dates.output, "True\nTrue\nTrue\nTrue\nTrue\n");

    // Each file's index and name was reported in turn, and the percentage rose to 100.
    std::vector<std::string> items;
    for (const auto& p : client.progress)
        if (items.empty() || items.back() != std::to_string(p.itemIndex) + " " + p.itemText)
            items.push_back(std::to_string(p.itemIndex) + " " + p.itemText);
    EXPECT_EQ(items, (std::vector<std::string>{"0 ", "0 L01.p190", "1 empty.txt", "2 sub", "3 exact.bin",
                                               "4 many.bin"}));
    EXPECT_EQ(client.progress.back().percentDone, 100.0);
}

TEST_F(ZLibWriterProcessTest, CopiesAtMost32KiBPerStepAndClosesInAStepOfItsOwn) {
    const struct {
        size_t size;
        std::vector<int> percents; // after each step; the last step finds the list exhausted
    } cases[] = {
        {70000, {46, 93, 100, 100, 100}}, // 32768, 32768 and 4464 bytes, then the close
        {32768, {100, 100, 100}},
        {0, {0, 0}}, // an empty file opens and closes in one step
    };
    for (const auto& c : cases) {
        TestSupport::WriteFile(dir.File("f.bin"), Bytes(c.size, 3));
        ZLibWriterProcess process(dir.File("f.zip"), {dir.File("f.bin")}, static_cast<int64_t>(c.size));
        EXPECT_EQ(StepThrough(process), c.percents) << c.size;
        EXPECT_FALSE(process.HasErrors());
        EXPECT_EQ(TestSupport::UnzipTest(dir.File("f.zip")).exitCode, 0);
    }
}

TEST_F(ZLibWriterProcessTest, WithoutTotalThePercentageStaysZero) {
    TestSupport::WriteFile(dir.File("a.bin"), Bytes(40000, 4));
    TestSupport::WriteFile(dir.File("b.bin"), Bytes(10, 5));
    ZLibWriterProcess process(dir.File("ab.zip"), {dir.File("a.bin"), dir.File("b.bin")}, 0);
    const std::vector<int> percents = StepThrough(process);
    EXPECT_TRUE(std::all_of(percents.begin(), percents.end(), [](int p) { return p == 0; }));
    EXPECT_EQ(process.GetProgress().itemIndex, 1);
    EXPECT_EQ(process.GetProgress().itemText, dir.File("b.bin"));
    // Absolute paths become relative entry names.
    EXPECT_EQ(App::ListZipEntries(dir.File("ab.zip")),
              (std::vector<std::string>{dir.File("a.bin").substr(1), dir.File("b.bin").substr(1)}));
}

TEST_F(ZLibWriterProcessTest, EmptyListGivesAnEmptyArchive) {
    ZLibWriterProcess process(dir.File("none.zip"), {}, 0);
    EXPECT_EQ(StepThrough(process).size(), 1u);
    EXPECT_FALSE(process.HasErrors());
    EXPECT_EQ(TestSupport::PythonZipSummary(dir.File("none.zip")).output, "ok\n");
}

TEST_F(ZLibWriterProcessTest, FailuresAreReportedAndLeaveNoArchive) {
    TestSupport::WriteFile(dir.File("present.bin"), Bytes(100, 6));
    TestSupport::WriteFile(dir.File("not-a-folder"), "x");
    const struct {
        std::string zipPath;
        std::vector<std::string> files;
        std::string error;
    } cases[] = {
        {dir.File("missing/out.zip"),
         {dir.File("present.bin")},
         "Unable to open output zip file: " + dir.File("missing/out.zip") + " (No such file or directory)\n"},
        {dir.File("not-a-folder/out.zip"),
         {dir.File("present.bin")},
         "Unable to open output zip file: " + dir.File("not-a-folder/out.zip") + " (Not a directory)\n"},
        {dir.File("out.zip"),
         {dir.File("present.bin"), dir.File("gone.bin")},
         "Unable to open input file: " + dir.File("gone.bin") + " (No such file or directory)\n"},
        {dir.File("out.zip"), {".."}, "Unable to open file in zip file: ..\n"},
    };
    for (const auto& c : cases) {
        client = {};
        EXPECT_EQ(RunThreaded(c.zipPath, c.files, 100), c.error);
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"not-a-folder", "present.bin"}));
    }
}

TEST_F(ZLibWriterProcessTest, ANamedPipeIsRefusedWithoutWaitingForAWriter) {
    const TestSupport::NamedPipe pipe(dir.File("pipe.p190"));
    const std::string archive = dir.File("pipe.p190.zip");
    ZLibWriterProcess process(archive, {pipe.Path()}, 100);
    EXPECT_TRUE(pipe.ReturnsPromptly([&] { StepThrough(process); }));
    EXPECT_EQ(process.GetErrorsText(),
              "Unable to open input file: " + pipe.Path() + " (it is not a regular file)\n");
    EXPECT_FALSE(std::filesystem::exists(archive));
}

// Each refusal says why, as the upload of an unzipped file does: the system's text, a link out of the folder
// being sent from, or an archive name longer than the file system takes (an input name of 244 to 255 bytes
// plus the zip step's suffix). Root reads any file, so the table runs in a child process as a user whom
// permissions bind; the child's exit code is the number of cases that failed.
TEST_F(ZLibWriterProcessTest, ARefusedInputOrArchiveNameSaysWhy) {
    const std::string project = dir.File("project");
    std::filesystem::create_directories(project);
    const std::string closed = project + "/closed.s";
    TestSupport::WriteFile(closed, "closed");
    TestSupport::WriteFile(dir.File("secret.s"), "secret");
    const std::string linked = project + "/linked.s";
    std::filesystem::create_symlink(dir.File("secret.s"), linked);
    const std::string longName = project + "/" + std::string(250, 'n') + ".s";
    TestSupport::WriteFile(longName, "long");
    const struct {
        std::string input;
        std::string archive;
        std::string error;
    } cases[] = {
        {closed, closed + ".zip", "Unable to open input file: " + closed + " (Permission denied)\n"},
        {linked, linked + ".zip",
         "Unable to open input file: " + linked + " (it is a link to a file outside the project folder)\n"},
        {longName, longName + ".~zipped.zip",
         "Unable to write zip file: " + longName + ".~zipped.zip (the file name is too long)\n"},
    };
    const int failures = TestSupport::RunAsUnprivilegedUser(
        [&] {
            if (chmod(closed.c_str(), 0) != 0)
                return 100;
            const Utils::ConfinedFolder confined(project);
            int failed = 0;
            for (const auto& c : cases) {
                ZLibWriterProcess process(c.archive, {c.input}, 10);
                StepThrough(process);
                std::error_code unused;
                if (process.GetErrorsText() != c.error || std::filesystem::exists(c.archive, unused)) {
                    ADD_FAILURE() << process.GetErrorsText();
                    ++failed;
                }
            }
            return failed;
        },
        dir.Path());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(FolderNames(project),
              (std::vector<std::string>{"closed.s", "linked.s", std::string(250, 'n') + ".s"}));
}

// With a base folder the names are relative to it, whatever the current folder, which stays as it was.
TEST_F(ZLibWriterProcessTest, WithABaseFolderNamesAreRelativeToItAndReadFromIt) {
    const std::string base = dir.File("base");
    std::filesystem::create_directories(base + "/sub");
    const std::string a = Bytes(40000, 10), b = Bytes(10, 11);
    TestSupport::WriteFile(base + "/a.bin", a);
    TestSupport::WriteFile(base + "/sub/b.bin", b);
    const auto folder = std::filesystem::current_path();
    for (const std::string& baseFolder : {base, base + "/"}) {
        const std::string archive = dir.File("out.zip");
        ZLibWriterProcess process(archive, {"a.bin", "sub", "./sub//b.bin"}, 40010, baseFolder);
        StepThrough(process);
        EXPECT_EQ(process.GetErrorsText(), "") << baseFolder;
        EXPECT_EQ(process.GetProgress().itemText, "./sub//b.bin");
        EXPECT_EQ(std::filesystem::current_path(), folder);
        EXPECT_EQ(TestSupport::PythonZipSummary(archive).output,
                  "ok\n" + TestSupport::ZipSummaryLine("a.bin", a) + "\n" +
                      TestSupport::ZipSummaryLine("sub/", "") + "\n" +
                      TestSupport::ZipSummaryLine("sub/b.bin", b) + "\n")
            << baseFolder;
        std::filesystem::remove(archive);
    }
}

// Nothing outside the base folder is read, even a file that is there.
TEST_F(ZLibWriterProcessTest, WithABaseFolderNamesThatLeaveItAreRefused) {
    const std::string base = dir.File("base");
    std::filesystem::create_directories(base + "/sub");
    TestSupport::WriteFile(base + "/a.bin", "a");
    TestSupport::WriteFile(dir.File("outside.bin"), "outside");
    const struct {
        std::string name;
        std::string error;
    } cases[] = {
        {"../outside.bin", "Unable to open file in zip file: ../outside.bin\n"},
        {"sub/../../outside.bin", "Unable to open file in zip file: sub/../../outside.bin\n"},
        {"..", "Unable to open file in zip file: ..\n"},
        {dir.File("outside.bin"), "Unable to open file in zip file: " + dir.File("outside.bin") + "\n"},
        {".", "Unable to open file in zip file: .\n"},
        {"gone.bin", "Unable to open input file: " + base + "/gone.bin (No such file or directory)\n"},
    };
    for (const auto& c : cases) {
        ZLibWriterProcess process(dir.File("out.zip"), {"a.bin", c.name}, 0, base);
        StepThrough(process);
        EXPECT_EQ(process.GetErrorsText(), c.error) << c.name;
        EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"base", "outside.bin"})) << c.name;
    }
}

TEST_F(ZLibWriterProcessTest, CancelledRunLeavesNoArchive) {
    TestSupport::WriteFile(dir.File("a.bin"), Bytes(100000, 7));
    ZLibWriterProcess process(dir.File("a.zip"), {dir.File("a.bin")}, 100000);
    process.Start();
    process.Step();
    process.SetCancelled();
    process.Finish();
    EXPECT_FALSE(process.HasErrors());
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.bin"});
}

// Cancelled from the GUI thread while blocks are being deflated: the run ends without an error, the older
// archive stays as it was and no temporary file is left.
TEST_F(ZLibWriterProcessTest, CancelMidwayLeavesTheOlderArchiveAlone) {
    const std::string many = ManyBlocks() + ManyBlocks();
    TestSupport::WriteFile(dir.File("many.bin"), many);
    TestSupport::WriteFile(dir.File("many.bin.zip"), "older archive");
    EXPECT_EQ(
        RunThreaded(dir.File("many.bin.zip"), {dir.File("many.bin")}, static_cast<int64_t>(many.size()), 40),
        "");
    EXPECT_TRUE(client.cancelled);
    EXPECT_LT(client.progress.back().percentDone, 100);
    EXPECT_EQ(FolderNames(dir.Path()), (std::vector<std::string>{"many.bin", "many.bin.zip"}));
    EXPECT_EQ(TestSupport::ReadFile(dir.File("many.bin.zip")), "older archive");
}

TEST_F(ZLibWriterProcessTest, FileThatShrinksWhileCopiedIsAnError) {
    TestSupport::WriteFile(dir.File("a.bin"), Bytes(100000, 8));
    ZLibWriterProcess process(dir.File("a.zip"), {dir.File("a.bin")}, 100000);
    process.Start();
    process.Step();
    ASSERT_EQ(truncate(dir.File("a.bin").c_str(), 40000), 0);
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    EXPECT_EQ(process.GetErrorsText(), "Unable to read input file: " + dir.File("a.bin") + "\n");
    EXPECT_EQ(FolderNames(dir.Path()), std::vector<std::string>{"a.bin"});
}

// A file size limit stands in for a full disk; 0 when the write error was reported and nothing is left.
int ZipUnderSizeLimit(const TempDir& dir) {
    const TestSupport::FileSizeLimit limit(64 * 1024);
    if (!limit.Active())
        return 2;
    ZLibWriterProcess process(dir.File("out.zip"), {dir.File("noise.bin")}, 0);
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    const bool reported =
        process.GetErrorsText() == "Unable to write zip file: " + dir.File("out.zip") + " (File too large)\n";
    return reported && FolderNames(dir.Path()) == std::vector<std::string>{"noise.bin"} ? 0 : 1;
}

// Past the limit while several blocks are being deflated.
TEST(ZLibWriterProcessDeathTest, WriteErrorIsReportedAndLeavesNoArchive) {
    const TempDir dir;
    TestSupport::WriteFile(dir.File("noise.bin"), Noise(4 * App::ZipArchiveWriter::BlockSize, 9));
    EXPECT_EXIT(std::_Exit(ZipUnderSizeLimit(dir)), ::testing::ExitedWithCode(0), "");
}

// A sparse file, on tmpfs when there is one: a hole in a tmpfs file reads as zeros at memory speed, while
// ext4 zero-fills every page of a hole and takes twice as long overall.
class SparseFile {
public:
    SparseFile(const TempDir& fallback, const std::string& name, int64_t size, const std::string& tail) {
        std::string pattern = "/dev/shm/korvane-test-XXXXXX";
        folder = mkdtemp(pattern.data()) ? std::filesystem::path(pattern) : fallback.Path();
        path = (folder / name).string();
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const auto end = static_cast<off_t>(size - static_cast<int64_t>(tail.size()));
        ok = descriptor >= 0 && ftruncate(descriptor, end) == 0 &&
             pwrite(descriptor, tail.data(), tail.size(), end) == static_cast<ssize_t>(tail.size());
        if (descriptor >= 0)
            ::close(descriptor);
    }
    ~SparseFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (folder.string().starts_with("/dev/shm/"))
            std::filesystem::remove(folder, ignored);
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    std::filesystem::path folder;
    std::string path;
    bool ok = false;
};

// Slow (about 20 s): an entry past 4 GiB needs zip64 fields. It is a sparse file of zeros, which reads and
// deflates fastest. The entry is then inflated by three readers at once: Info-ZIP's `unzip -t` and Python's
// zipfile (testzip), which check every byte against the checksum, and the stream source, which reads the
// tail.
TEST_F(ZLibWriterProcessTest, EntryOfMoreThan4GiBGivesAValidZip64ArchiveSlow) {
    const int64_t size = (int64_t{1} << 32) + 4096;
    const std::string archive = dir.File("big.zip");
    {
        const SparseFile big(dir, "big.bin", size, "TAIL\n");
        ASSERT_TRUE(big.ok);
        const CurrentFolder inside(big.folder);
        ZLibWriterProcess process(archive, {"big.bin"}, size);
        StepThrough(process);
        ASSERT_EQ(process.GetErrorsText(), "");
    }

    const auto listing = TestSupport::RunCommand("unzip -l " + TestSupport::ShellQuote(archive));
    EXPECT_EQ(listing.exitCode, 0) << listing.output;
    EXPECT_NE(listing.output.find(std::to_string(size) + "  "), std::string::npos) << listing.output;
    auto unzip = std::async(std::launch::async, [&] { return TestSupport::UnzipTest(archive); });
    auto python = std::async(std::launch::async, [&] { return TestSupport::PythonZipSummary(archive); });

    const auto source = App::CreateStreamSource(App::FirstZipEntryPath(archive));
    ASSERT_TRUE(source->IsOpen()) << source->GetErrorsText();
    EXPECT_EQ(source->Size(), size);
    ASSERT_TRUE(source->Seek(size - 5));
    std::string tail(5, '\0');
    EXPECT_EQ(source->ReadBytes(tail.data(), 5), 5);
    EXPECT_EQ(tail, "TAIL\n");
    EXPECT_FALSE(source->HasErrors());

    const auto unzipResult = unzip.get();
    EXPECT_EQ(unzipResult.exitCode, 0) << unzipResult.output;
    const std::string summary = python.get().output;
    EXPECT_EQ(summary.substr(0, summary.rfind('\t')), "ok\nbig.bin\t" + std::to_string(size));
}

} // namespace
