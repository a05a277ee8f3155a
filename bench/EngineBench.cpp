// The whole engine as a user runs it: files appear in a project's folders, two auto-processor passes queue
// them and one main-process run sends them, this thread acting as the GUI thread and a stand-in for the
// window storing the rows through the upload-file manager in the project's database (on disk, in the
// system's temporary folder, as the program keeps it beside itself). Every figure is from 5 repetitions in
// the same run, the sides taking turns; each reports its minimum and median wall time, and the ratios are
// ours over the peer's, of the minima and of the medians.
//
// BM_SmallFiles: 1,000 files of 10 KiB in the project's P2 folder, each sent with its checksum file.
//   ours: the two passes queue the files (one database row each), the run takes each file, uploads it and its
//   checksum file (the SHA-256 computed while the file is read for sending) under temporary names into the
//   remote P2 folder, deletes the old checksum file and the old file (neither is there, the server refuses),
//   renames both into place, and books the row: 2,000 files, 5 remote steps per file, over one login.
//   lftp: `lftp mirror -R` of the same folder into a remote folder (one connection, lftp's defaults; it lists
//   the remote folder and sends the 1,000 data files, with no checksum files and no renames).
//   script: one lftp session doing per file what the engine does on the server: put the file and its
//   checksum file (made beforehand) under temporary names, delete the old checksum file and the old file
//   (neither is there), rename both into place.
//   curl: `curl -T` of each data file in turn, one process and one login per file, nothing more.
//   Targets: ours <= 2.5 x script on FTP and SFTP, <= 3 x lftp over FTP, <= 4 x lftp over SFTP, and below
//   curl on both. Also shown: where the
//   run's time went per file (queue, upload step, deletes and renames, and the rest: rows, threads), and how
//   much of the rest the database took (the upload-file manager's calls of the run); and the CPU time per
//   data file on this side of the connection (ours: this process during the two passes and the run, not while
//   the benchmark writes the files or clears the server; lftp and script: lftp and the ssh it runs; the
//   servers are not counted), with ours over script's.
//
// BM_HistoryCost: the check that a file does not land on the remote name of another file already uploaded
//   reads the project's uploaded rows; it does so once per run. 100 new files sent over FTP with 10,000
//   uploaded files in the history, against the same 100 with an empty history: ms per file of each and their
//   ratio. check_reading_history_ms is what reading that history and naming its files' remote names costs
//   once: what the check cost every file when it read the history for each.
//
// BM_OwnFilesCost: the check that keeps the program's own files from being sent, with the program's places
//   registered as the main window registers them. 150 new files sent over FTP with 1,000 project files in
//   the program's Project folder (10 of them links to projects kept elsewhere, which every check resolves
//   again) and 4,000 files in the downloads folder (one of them in an update download folder), against the
//   same 150 with both folders empty: CPU ms per file of each and their ratio. The folders have nothing to do
//   with the files sent, so the ratio should stay near 1.
//
// BM_P1DecimateAndUpload: one generated 1 GiB P1/90 line with decimation and upload on: the time of each
//   step, read from the moments the run logged its steps and showed its progress, and their shares of the
//   whole run; the upload step beside `curl -T` of the same archive.
//
// BM_SmallFilesOverLink: 10 files of 10 KiB (KORVANE_LINK_FILES, 10-20) over a link with a round trip of
//   600 ms, as a vessel's satellite link has: the servers run in a network namespace of the benchmark's own,
//   reached through two tun devices with a relay between them that holds every packet 300 ms each way
//   (tests/support/DelayedLink). 3 rounds (KORVANE_LINK_ROUNDS), the sides taking turns: ours (as in
//   BM_SmallFiles), script and lftp (`lftp mirror -R`) as above; seconds per file, ratios ours over
//   script and over lftp, over FTP the commands each side sent per file, counted in the server's log
//   (login included), and the CPU time per file on this side of the link (as in BM_SmallFiles, less what
//   the link's relay thread spent, which runs in this process), with ours over script's: waiting for the
//   link's round trips must cost next to nothing. Ours includes this thread, the headless stand-in for the
//   window's event loop, which looks for work every 10 ms; its share is shown on its own. Targets:
//   ours <= 0.95 x script over FTP, <= 1.05 x script over SFTP. Needs root, the ip command and lftp; skipped
//   with the reason otherwise.
//
// The servers are started by the benchmark (scripts/test-servers.sh); without them, without curl, or
// without root for the SFTP server the affected runs are skipped with the reason. Without lftp (Debian
// package lftp) its side is left out.
#include "app/LogStream.h"
#include "app/Logger.h"
#include "engine/ApplicationData.h"
#include "engine/AutoProcessor.h"
#include "engine/MainProcess.h"
#include "engine/MainProcessObserver.h"
#include "engine/RemoteSteps.h"
#include "engine/UploadFileManager.h"
#include "tests/support/BenchRounds.h"
#include "tests/support/BenchServers.h"
#include "tests/support/BenchTiming.h"
#include "tests/support/DelayedLink.h"
#include "tests/support/EventPump.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "transfer/CurlGlobal.h"
#include "utils/ProgramFiles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Repetitions = 5;
constexpr std::int64_t SmallFileSize = 10 * 1024;
constexpr int SmallFileCount = 1000;
constexpr int HistoryRows = 10000;
constexpr int HistoryNewFiles = 100;
constexpr int OwnFilesRunFiles = 150;
constexpr int OwnProjectFiles = 1000;
constexpr int OwnProjectLinks = 10;
constexpr int DownloadedFiles = 4000;
constexpr std::int64_t SurveyFileSize = std::int64_t{1} << 30;
constexpr auto RunTimeout = std::chrono::minutes(10);
constexpr auto LinkDelay = std::chrono::milliseconds(300); // each way

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A log line or a progress text, with the moment it was given.
struct Stamped {
    Clock::time_point time;
    std::string text;
};

class TimedLog final : public LogStream {
public:
    explicit TimedLog(std::vector<Stamped>& lines) : lines(lines) {}
    void Write(const std::string& text) override { lines.push_back({Clock::now(), text}); }
    void Clear() override {}
    void WriteProgress(const std::string&, int, int, bool) override {}

private:
    std::vector<Stamped>& lines;
};

// Runs `work`, adding its seconds to `total`, and returns what it returns.
template <typename Work> auto TimedInto(double& total, Work work) {
    struct Add {
        double& total;
        Clock::time_point start;
        ~Add() { total += Seconds(start, Clock::now()); }
    } add{total, Clock::now()};
    return work();
}

// The window's part in a run, as the program's controller plays it: rows are stored and the queue is read
// through the upload-file manager; the progress texts are kept with their moments.
class WindowStandIn final : public Domain::MainProcessObserver {
public:
    explicit WindowStandIn(Domain::UploadFileManager& files) : files(files) {}

    void ShowProgress(const std::string& text, int) override { progress.push_back({Clock::now(), text}); }
    void ReportMessage(const std::string&) override {}
    void ClearProgress() override {}
    // A row that could not be stored shows in the counts the benchmark checks after the run.
    void UpdateFile(Domain::UploadFile& file) override {
        TimedInto(databaseSeconds, [&] { files.SaveFile(file); });
    }
    int NumFilesToProcess() override {
        return TimedInto(databaseSeconds, [&] { return files.CountNotProcessed(); });
    }
    Domain::UploadFile GetNextFile() override {
        return TimedInto(databaseSeconds, [&] { return files.GetNextFileToProcess(); });
    }
    bool ClaimFile(Domain::UploadFile& file, std::int32_t readStatus) override {
        return TimedInto(databaseSeconds, [&] { return files.ClaimFile(file, readStatus); });
    }
    std::vector<Domain::UploadFile> GetProcessedFiles() override {
        return TimedInto(databaseSeconds, [&] { return files.GetProcessedFiles(); });
    }
    void ProcessingComplete() override {
        completedAt = Clock::now();
        completed = true;
    }

    std::vector<Stamped> progress;
    bool completed = false;
    Clock::time_point completedAt;
    double databaseSeconds = 0; // in the upload-file manager's calls of the run

private:
    Domain::UploadFileManager& files;
};

// A project folder with its own database, uploading to one of the servers, and the engine's pieces wired as
// the program wires them.
class Engine {
public:
    Engine(const TestSupport::TestServer& server, const Domain::UploadProcessParms& parms) {
        logger.AddStream(std::make_unique<TimedLog>(logLines));
        App::KVNProject& project = appData.project;
        project.name = "Bench";
        project.project_root_dir = dir.File("survey");
        project.ftp_connection.name = server.protocol;
        project.ftp_connection.details = TestSupport::ConnectionDetails(server);
        project.process_parms = parms;
        for (const std::string& folder :
             {project.P1Folder(), project.P2Folder(), project.SPSFolder(), project.OtherFolder()})
            fs::create_directories(folder);
        if (!files.SetProject(dir.File("main_db.db"), project.name))
            throw std::runtime_error("Unable to select the project in the database");
        process = std::make_unique<Domain::MainProcess>(&appData, &logger, &window);
    }

    const App::KVNProject& Project() const { return appData.project; }
    Domain::UploadFileManager& Files() { return files; }
    const std::vector<Stamped>& LogLines() const { return logLines; }
    const WindowStandIn& Window() const { return window; }

    // Two passes: the first sees the files, the second finds them unchanged and queues them. Returns the
    // seconds both took.
    double Queue() {
        const auto start = Clock::now();
        autoProcessor.Run();
        autoProcessor.Run();
        return Seconds(start, Clock::now());
    }

    // The seconds from the start of the run to its end, or nothing when it did not start or end in time.
    std::optional<double> Run() {
        logLines.clear();
        window.progress.clear();
        window.databaseSeconds = 0;
        window.completed = false;
        const auto startedAt = Clock::now();
        if (!process->Start() ||
            !pump.WaitUntil([this] { return window.completed && !process->IsRunning(); }, RunTimeout))
            return std::nullopt;
        return Seconds(startedAt, window.completedAt);
    }

private:
    TestSupport::TempDir dir;
    std::vector<Stamped> logLines;
    Logger logger{false};
    App::ApplicationData appData;
    Domain::UploadFileManager files;
    WindowStandIn window{files};
    TestSupport::EventPump pump; // outlives the main process, whose destructor waits on it for its steps
    Domain::AutoProcessor autoProcessor{&appData.project, &files, &logger};
    std::unique_ptr<Domain::MainProcess> process;
};

// The regular files below the folder and their total size.
struct FolderCount {
    long files = 0;
    std::uintmax_t bytes = 0;
};

FolderCount CountFiles(const fs::path& folder) {
    FolderCount count;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            ++count.files;
            count.bytes += it->file_size();
        }
    }
    return count;
}

void RemoveRemote(const TestSupport::TestServer& server, const std::string& remoteName) {
    std::error_code ignored;
    fs::remove_all(server.LocalPath(remoteName), ignored);
}

std::vector<std::string> WriteSmallFiles(const std::string& folder, int count, const std::string& extension) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(10000 + i).substr(1);
        paths.push_back(folder + "/line_" + number + extension);
        TestSupport::WriteNoiseFile(paths.back(), SmallFileSize);
    }
    return paths;
}

// The checksum file of each file, as the engine names and fills it, in a folder of their own.
bool WriteChecksumFiles(const std::vector<std::string>& paths, const std::string& folder) {
    fs::create_directories(folder);
    for (const std::string& path : paths) {
        const std::string target =
            (fs::path(folder) / (fs::path(path).filename().string() + ".cs.txt")).string();
        const std::string command = "sha256sum " + TestSupport::ShellQuote(path) + " | cut -c1-64 > " +
                                    TestSupport::ShellQuote(target);
        if (TestSupport::RunCommand(command).exitCode != 0)
            return false;
    }
    return true;
}

// Where the files' time went: the upload step (folder, data and checksum file) of each file, and the remote
// deletes of the old names with the renames into place, summed. The rest is bookkeeping between the steps:
// rows stored and read, the next file chosen, step threads started and ended.
struct FileSteps {
    double uploads = 0;
    double deletesRenames = 0;
};

FileSteps ReadFileSteps(const std::vector<Stamped>& lines) {
    FileSteps steps;
    Clock::time_point uploading;
    Clock::time_point deleting;
    for (const Stamped& line : lines) {
        if (line.text == "Starting file upload:") {
            uploading = line.time;
        } else if (line.text == "Deleting remote target checksum file:") {
            steps.uploads += Seconds(uploading, line.time);
            deleting = line.time;
        } else if (line.text == "File processed successfully") {
            steps.deletesRenames += Seconds(deleting, line.time);
        }
    }
    return steps;
}

const TestSupport::TestServer* FindServer(benchmark::State& state, const TestSupport::BenchServers& servers,
                                          const std::string& protocol) {
    std::string why;
    const TestSupport::TestServer* const server = servers.Find(protocol, why);
    if (!server)
        state.SkipWithError(why.c_str());
    else if (!TestSupport::CurlCanUpload())
        state.SkipWithError("skipped: the curl command (with SFTP) is missing");
    else
        return server;
    return nullptr;
}

// Runs the sides of one round, each round starting with the next side, until one fails; false, with the
// benchmark skipped, when one did (it says why in `fault`).
bool RunRound(benchmark::State& state, std::span<const std::function<void()>> sides, int& turn,
              const std::string& fault) {
    const int count = static_cast<int>(sides.size());
    for (int i = 0; i < count && fault.empty(); ++i)
        sides[static_cast<std::size_t>((turn + i) % count)]();
    ++turn;
    if (fault.empty())
        return true;
    state.SkipWithError(fault.c_str());
    return false;
}

// The times of one side of a comparison.
struct Times {
    std::vector<double> seconds;
    void Add(double value) { seconds.push_back(value); }
    double Min() const { return TestSupport::Min(seconds); }
    double Median() const { return TestSupport::Median(seconds); }
};

void ReportSide(benchmark::State& state, const std::string& name, const Times& times) {
    state.counters[name + "_min_s"] = times.Min();
    state.counters[name + "_median_s"] = times.Median();
}

void ReportRatio(benchmark::State& state, const std::string& name, const Times& ours, const Times& peer) {
    state.counters[name + "_min"] = ours.Min() / peer.Min();
    state.counters[name + "_median"] = ours.Median() / peer.Median();
}

// Milliseconds per file of the rounds' minimum and median.
void ReportPerFile(benchmark::State& state, const std::string& name, const Times& times, int files) {
    state.counters[name + "_ms_per_file_min"] = 1000 * times.Min() / files;
    state.counters[name + "_ms_per_file_median"] = 1000 * times.Median() / files;
}

// Milliseconds of CPU time per data file, the median of the rounds.
void ReportCpuPerFile(benchmark::State& state, const std::string& name, const Times& cpu) {
    state.counters[name + "_cpu_ms_per_file_median"] = 1000 * cpu.Median() / SmallFileCount;
}

// One repetition of the engine's side on a fresh project and database: the seconds from the first pass to the
// end of the run, or why the repetition is void.
struct EngineRun {
    double queue = 0;
    double run = 0;
    double database = 0; // of the run, in the upload-file manager's calls
    double cpu = 0;      // CPU seconds of the passes and the run
    FileSteps steps;
};

std::string RunEngine(const TestSupport::TestServer& server, int fileCount, EngineRun& result) {
    Domain::UploadProcessParms parms;
    parms.p1_run_upload = false;
    parms.p2_run_upload = true;
    Engine engine(server, parms);
    WriteSmallFiles(engine.Project().P2Folder(), fileCount, ".p294");
    sync(); // the files' writes must not be flushed during the run
    const double cpuBefore = TestSupport::CpuSecondsSoFar();
    result.queue = engine.Queue();
    if (engine.Files().CountNotProcessed() != fileCount)
        return "the auto-processor did not queue every file";
    const std::optional<double> run = engine.Run();
    result.cpu = TestSupport::CpuSecondsSoFar() - cpuBefore;
    const FolderCount landed = CountFiles(server.LocalPath("P2"));
    RemoveRemote(server, "P2");
    if (!run || engine.Files().CountProcessed() != fileCount || landed.files != 2 * fileCount)
        return "the engine's run failed or did not send every file with its checksum file";
    result.run = *run;
    result.steps = ReadFileSteps(engine.LogLines());
    result.database = engine.Window().databaseSeconds;
    return "";
}

void BM_SmallFiles(benchmark::State& state, const TestSupport::BenchServers& servers,
                   const std::string& protocol) {
    const TestSupport::TestServer* const server = FindServer(state, servers, protocol);
    if (!server)
        return;
    const TestSupport::PeerTools tools(*server);
    const TestSupport::TempDir local;
    const std::string folder = local.File("batch");
    const std::vector<std::string> paths = WriteSmallFiles(folder, SmallFileCount, ".p294");
    const bool withLftp = TestSupport::HaveCommand("lftp");
    if (!WriteChecksumFiles(paths, local.File("sums"))) {
        state.SkipWithError("could not write the checksum files");
        return;
    }
    Times ours, lftp, script, curl, queue, upload, deletesRenames, rest, database;
    Times oursCpu, scriptCpu, lftpCpu; // CPU seconds on this side of the connection
    int turn = 0;
    for (auto _ : state) {
        std::string fault;
        const auto runOurs = [&] {
            EngineRun run;
            fault = RunEngine(*server, SmallFileCount, run);
            oursCpu.Add(run.cpu);
            ours.Add(run.queue + run.run);
            queue.Add(run.queue);
            upload.Add(run.steps.uploads);
            deletesRenames.Add(run.steps.deletesRenames);
            rest.Add(run.run - run.steps.uploads - run.steps.deletesRenames);
            database.Add(run.database);
        };
        const auto runTool = [&](const std::string& name, const std::string& command, Times& times,
                                 long filesPerFile = 1, Times* cpu = nullptr) {
            const double cpuBefore = TestSupport::CpuSecondsSoFar();
            const std::optional<double> took = TestSupport::TimeCommand(command);
            if (cpu)
                cpu->Add(TestSupport::CpuSecondsSoFar() - cpuBefore);
            const FolderCount landed = CountFiles(server->LocalPath("/Other/" + name));
            RemoveRemote(*server, "/Other/" + name);
            if (!took || landed.files != filesPerFile * SmallFileCount)
                fault = name + " failed";
            else
                times.Add(*took);
        };
        const std::function<void()> sides[] = {
            runOurs,
            [&] {
                if (withLftp)
                    runTool("lftp", tools.LftpMirror(folder, "/Other/lftp"), lftp, 1, &lftpCpu);
            },
            [&] {
                if (withLftp)
                    runTool("script", tools.LftpLikeForLike(paths, local.File("sums"), "/Other/script"),
                            script, 2, &scriptCpu);
            },
            [&] { runTool("curl", tools.CurlUploadEach(paths, "/Other/curl"), curl); },
        };
        if (!RunRound(state, sides, turn, fault))
            return;
        state.SetIterationTime(ours.seconds.back());
    }
    state.counters["files"] = SmallFileCount;
    ReportSide(state, "ours", ours);
    ReportSide(state, "curl", curl);
    ReportRatio(state, "ours/curl", ours, curl);
    if (withLftp) {
        ReportSide(state, "lftp", lftp);
        ReportRatio(state, "ours/lftp", ours, lftp);
        ReportSide(state, "script", script);
        ReportRatio(state, "ours/script", ours, script);
        ReportCpuPerFile(state, "lftp", lftpCpu);
        ReportCpuPerFile(state, "script", scriptCpu);
        ReportRatio(state, "ours_cpu/script_cpu", oursCpu, scriptCpu);
    } else {
        state.SetLabel("lftp not installed (apt-get install -y lftp): no lftp side");
    }
    const auto perFile = [&state](const std::string& name, const Times& times) {
        state.counters[name + "_ms_per_file_median"] = 1000 * times.Median() / SmallFileCount;
    };
    ReportCpuPerFile(state, "ours", oursCpu);
    perFile("queue", queue);
    perFile("upload_step", upload);
    perFile("deletes_renames", deletesRenames);
    perFile("bookkeeping", rest);
    perFile("bookkeeping_database", database);
}

// The CPU seconds of the calling thread so far.
double ThreadCpuSeconds() {
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

// The delayed link and the servers behind it, made when a benchmark first asks for them; the servers stop
// before the link goes.
class LinkServers {
public:
    const TestSupport::BenchServers* Get(std::string& why) {
        if (!link) {
            link.emplace(LinkDelay);
            if (link->Up())
                servers.emplace(TestSupport::BenchServerPlace{link->CommandPrefix(),
                                                              TestSupport::DelayedLink::Address(), true});
        }
        if (!link->Up()) {
            why = "skipped: " + link->Fault();
            return nullptr;
        }
        return &*servers;
    }
    // The CPU seconds the link's relay has spent so far: in this process, but no side's own.
    double RelayCpuSeconds() const { return link ? link->RelayCpuSeconds() : 0; }

private:
    std::optional<TestSupport::DelayedLink> link;
    std::optional<TestSupport::BenchServers> servers;
};

int EnvironmentCount(const char* name, int fallback, int least, int most) {
    const char* const text = std::getenv(name);
    const int value = text ? std::atoi(text) : fallback;
    return std::clamp(value, least, most);
}

// The commands the FTP server's log holds so far ("<- " lines), or 0 without the log.
long CommandsLogged(const fs::path& log) {
    std::ifstream in(log);
    long count = 0;
    for (std::string line; std::getline(in, line);)
        count += line.find(" <- ") != std::string::npos ? 1 : 0;
    return count;
}

void BM_SmallFilesOverLink(benchmark::State& state, LinkServers& link, const std::string& protocol) {
    std::string why;
    const TestSupport::BenchServers* const servers = link.Get(why);
    if (!servers) {
        state.SkipWithError(why.c_str());
        return;
    }
    const TestSupport::TestServer* const server = FindServer(state, *servers, protocol);
    if (!server)
        return;
    if (!TestSupport::HaveCommand("lftp")) {
        state.SkipWithError("skipped: lftp is missing (apt-get install -y lftp)");
        return;
    }
    const int fileCount = EnvironmentCount("KORVANE_LINK_FILES", 10, 1, 20);
    const TestSupport::PeerTools tools(*server);
    const TestSupport::TempDir local;
    const std::vector<std::string> paths = WriteSmallFiles(local.File("batch"), fileCount, ".p294");
    if (!WriteChecksumFiles(paths, local.File("sums"))) {
        state.SkipWithError("could not write the checksum files");
        return;
    }
    const fs::path commandLog = servers->CommandLog();
    Times ours, script, mirror, oursCommands, scriptCommands, mirrorCommands, oursCpu, scriptCpu, mirrorCpu;
    Times oursWindowCpu; // of this thread, the window's stand-in: its share of ours
    int turn = 0;
    for (auto _ : state) {
        std::string fault;
        // Runs one side, counting the FTP commands the server got meanwhile and the CPU seconds the side
        // spent (`side` sets `cpu`).
        const auto measured = [&](Times& times, Times& commands, Times& cpuTimes,
                                  const std::function<std::optional<double>(double& cpu)>& side) {
            const long before = CommandsLogged(commandLog);
            const double relayBefore = link.RelayCpuSeconds();
            double cpu = 0;
            const std::optional<double> took = side(cpu);
            if (!took)
                return;
            times.Add(*took / fileCount);
            commands.Add(static_cast<double>(CommandsLogged(commandLog) - before) / fileCount);
            cpuTimes.Add((cpu - (link.RelayCpuSeconds() - relayBefore)) / fileCount);
        };
        const auto runTool = [&](const std::string& name, const std::string& command, long filesPerFile,
                                 double& cpu) {
            const double cpuBefore = TestSupport::CpuSecondsSoFar();
            const std::optional<double> took = TestSupport::TimeCommand(command);
            cpu = TestSupport::CpuSecondsSoFar() - cpuBefore;
            const FolderCount landed = CountFiles(server->LocalPath("/Other/" + name));
            RemoveRemote(*server, "/Other/" + name);
            if (!took || landed.files != filesPerFile * fileCount) {
                fault = name + " failed";
                return std::optional<double>();
            }
            return took;
        };
        const std::function<void()> sides[] = {
            [&] {
                measured(ours, oursCommands, oursCpu, [&](double& cpu) {
                    EngineRun run;
                    const double windowBefore = ThreadCpuSeconds();
                    fault = RunEngine(*server, fileCount, run);
                    oursWindowCpu.Add((ThreadCpuSeconds() - windowBefore) / fileCount);
                    cpu = run.cpu;
                    return fault.empty() ? std::optional(run.queue + run.run) : std::nullopt;
                });
            },
            [&] {
                measured(script, scriptCommands, scriptCpu, [&](double& cpu) {
                    return runTool("script",
                                   tools.LftpLikeForLike(paths, local.File("sums"), "/Other/script"), 2, cpu);
                });
            },
            [&] {
                measured(mirror, mirrorCommands, mirrorCpu, [&](double& cpu) {
                    return runTool("lftp", tools.LftpMirror(local.File("batch"), "/Other/lftp"), 1, cpu);
                });
            },
        };
        if (!RunRound(state, sides, turn, fault))
            return;
        state.SetIterationTime(ours.seconds.back() * fileCount);
    }
    state.counters["files"] = fileCount;
    state.counters["round_trip_ms"] = 2.0 * static_cast<double>(LinkDelay.count());
    for (const auto& [name, times] : {std::pair{"ours", &ours}, {"script", &script}, {"lftp", &mirror}}) {
        state.counters[std::string(name) + "_s_per_file_min"] = times->Min();
        state.counters[std::string(name) + "_s_per_file_median"] = times->Median();
    }
    for (const auto& [name, cpu] :
         {std::pair{"ours", &oursCpu}, {"script", &scriptCpu}, {"lftp", &mirrorCpu}})
        state.counters[std::string(name) + "_cpu_ms_per_file_median"] = 1000 * cpu->Median();
    state.counters["ours_window_thread_cpu_ms_per_file_median"] = 1000 * oursWindowCpu.Median();
    ReportRatio(state, "ours/script", ours, script);
    ReportRatio(state, "ours/lftp", ours, mirror);
    ReportRatio(state, "ours_cpu/script_cpu", oursCpu, scriptCpu);
    if (protocol == "FTP") {
        state.counters["ours_commands_per_file"] = oursCommands.Median();
        state.counters["script_commands_per_file"] = scriptCommands.Median();
        state.counters["lftp_commands_per_file"] = mirrorCommands.Median();
    }
}

// Rows of files uploaded before, as the database holds them after many runs: P2 files of other names.
std::vector<Domain::UploadFile> History(const std::string& folder, int count) {
    std::vector<Domain::UploadFile> rows;
    for (int i = 0; i < count; ++i) {
        Domain::UploadFile row;
        row.path = folder + "/old_" + std::to_string(100000 + i) + ".p294";
        row.size = SmallFileSize;
        row.modified_date = TDateTime::Now();
        row.uploaded_date = TDateTime::Now();
        row.uploaded_size = SmallFileSize;
        row.upload_file_type = Domain::ToInt(Domain::UploadFileType::P2);
        row.upload_status = Domain::ToInt(Domain::UploadStatus::Processed);
        rows.push_back(row);
    }
    return rows;
}

void BM_HistoryCost(benchmark::State& state, const TestSupport::BenchServers& servers) {
    const TestSupport::TestServer* const server = FindServer(state, servers, "FTP");
    if (!server)
        return;
    Times empty, longHistory, historyRead;
    for (auto _ : state) {
        for (const bool withHistory : {false, true}) {
            Domain::UploadProcessParms parms;
            parms.p1_run_upload = false;
            parms.p2_run_upload = true;
            Engine engine(*server, parms);
            if (withHistory) {
                if (!engine.Files().SaveFilesTogether(History(engine.Project().P2Folder(), HistoryRows))) {
                    state.SkipWithError("could not write the history");
                    return;
                }
                // What the check cost each file when it read the rows for every file.
                historyRead.Add(TestSupport::Seconds([&] {
                    for (const Domain::UploadFile& row : engine.Files().GetProcessedFiles()) {
                        Domain::RemoteNames names;
                        std::string ignored;
                        Domain::BuildRemoteNames(row, Domain::UploadSourceFor(row, parms),
                                                 engine.Project().project_root_dir, names, ignored);
                    }
                }));
            }
            WriteSmallFiles(engine.Project().P2Folder(), HistoryNewFiles, ".p294");
            sync();
            engine.Queue();
            const std::optional<double> run = engine.Run();
            RemoveRemote(*server, "P2");
            if (!run || engine.Files().CountNotProcessed() != 0) {
                state.SkipWithError("the engine's run failed");
                return;
            }
            (withHistory ? longHistory : empty).Add(*run);
        }
        state.SetIterationTime(longHistory.seconds.back());
    }
    state.counters["history_rows"] = HistoryRows;
    state.counters["files"] = HistoryNewFiles;
    ReportPerFile(state, "with_history", longHistory, HistoryNewFiles);
    ReportPerFile(state, "empty_history", empty, HistoryNewFiles);
    ReportRatio(state, "with/without_history", longHistory, empty);
    state.counters["check_reading_history_ms_median"] = 1000 * historyRead.Median();
}

// The program's places as the main window registers them, in a program folder and a downloads folder of
// their own; `full` fills the Project folder and the downloads folder with files unrelated to any survey.
class ProgramPlaces {
public:
    explicit ProgramPlaces(bool full) {
        const std::string program = dir.File("program");
        const std::string downloads = dir.File("Downloads");
        fs::create_directories(program + "/Project");
        fs::create_directories(downloads);
        for (const char* name : {"korvane", "korvane.ini", "main_db.db", "_kvn_log.txt", "korvane.lock"})
            TestSupport::WriteFile(program + "/" + name, "own\n");
        if (full) {
            for (int i = 0; i < OwnProjectFiles - OwnProjectLinks; ++i)
                TestSupport::WriteFile(program + "/Project/P" + std::to_string(i) + ".kvnproj", "[MAIN]\n");
            fs::create_directories(dir.File("elsewhere"));
            for (int i = 0; i < OwnProjectLinks; ++i) {
                const std::string name = "/L" + std::to_string(i) + ".kvnproj";
                TestSupport::WriteFile(dir.File("elsewhere") + name, "[MAIN]\n");
                fs::create_symlink(dir.File("elsewhere") + name, program + "/Project" + name);
            }
            fs::create_directories(downloads + "/Korvane 1.12");
            TestSupport::WriteFile(downloads + "/Korvane 1.12/korvane-1.12-setup.tar.gz", "setup\n");
            for (int i = 1; i < DownloadedFiles; ++i)
                TestSupport::WriteFile(downloads + "/photo_" + std::to_string(i) + ".jpg", "jpg\n");
        }
        // As they are during a run: written long before.
        for (const std::string& folder : {program + "/Project", downloads, downloads + "/Korvane 1.12"}) {
            if (fs::exists(folder))
                fs::last_write_time(folder, fs::file_time_type::clock::now() - std::chrono::hours(1));
        }
        const std::string database = program + "/main_db.db";
        registration.emplace(
            Utils::ProgramFilePlaces{.files = {program + "/korvane", program + "/korvane.ini", database,
                                               database + "-wal", database + "-shm", database + "-journal",
                                               program + "/_kvn_log.txt", program + "/korvane.lock"},
                                     .folders = {program + "/Project"},
                                     .updateDownloads = {{downloads, "Korvane"}}});
    }

private:
    TestSupport::TempDir dir;
    std::optional<Utils::ProgramFilesRegistration> registration;
};

void BM_OwnFilesCost(benchmark::State& state, const TestSupport::BenchServers& servers) {
    const TestSupport::TestServer* const server = FindServer(state, servers, "FTP");
    if (!server)
        return;
    Times emptyCpu, fullCpu;
    int turn = 0;
    for (auto _ : state) {
        std::string fault;
        const auto side = [&](bool full, Times& cpu) {
            const ProgramPlaces places(full);
            EngineRun run;
            fault = RunEngine(*server, OwnFilesRunFiles, run);
            cpu.Add(run.cpu);
        };
        const std::function<void()> sides[] = {[&] { side(false, emptyCpu); }, [&] { side(true, fullCpu); }};
        if (!RunRound(state, sides, turn, fault))
            return;
        state.SetIterationTime(fullCpu.seconds.back());
    }
    state.counters["files"] = OwnFilesRunFiles;
    ReportPerFile(state, "full_cpu", fullCpu, OwnFilesRunFiles);
    ReportPerFile(state, "empty_cpu", emptyCpu, OwnFilesRunFiles);
    ReportRatio(state, "full/empty_cpu", fullCpu, emptyCpu);
}

// The moments that divide one file's run into its steps.
struct StepMoments {
    Clock::time_point decimating;   // "Decimating file:"
    Clock::time_point uploading;    // "Starting file upload:"
    Clock::time_point dataSent;     // the data file's last progress
    Clock::time_point checksumSent; // the checksum file's first progress
    Clock::time_point renaming;     // the first remote delete or rename
    Clock::time_point processed;    // "File processed successfully"
};

std::optional<Clock::time_point> FirstLine(const std::vector<Stamped>& lines, const std::string& text) {
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&text](const Stamped& line) { return line.text == text; });
    return found == lines.end() ? std::nullopt : std::optional(found->time);
}

// The upload step shows "Uploading file: " with the data file's name, then with the checksum file's name.
bool FindUploadMoments(const std::vector<Stamped>& progress, StepMoments& moments) {
    constexpr std::string_view Uploading = "Uploading file: ";
    const auto data = std::find_if(progress.begin(), progress.end(),
                                   [&](const Stamped& shown) { return shown.text.starts_with(Uploading); });
    if (data == progress.end())
        return false;
    const auto checksum = std::find_if(data, progress.end(), [&](const Stamped& shown) {
        return shown.text.starts_with(Uploading) && shown.text != data->text;
    });
    if (checksum == progress.end())
        return false;
    moments.dataSent = std::prev(checksum)->time;
    moments.checksumSent = checksum->time;
    return true;
}

std::optional<StepMoments> FindStepMoments(const Engine& engine) {
    const auto& lines = engine.LogLines();
    const auto decimating = FirstLine(lines, "Decimating file:");
    const auto uploading = FirstLine(lines, "Starting file upload:");
    const auto renaming = FirstLine(lines, "Deleting remote target checksum file:");
    const auto processed = FirstLine(lines, "File processed successfully");
    if (!decimating || !uploading || !renaming || !processed)
        return std::nullopt;
    StepMoments moments{*decimating, *uploading, {}, {}, *renaming, *processed};
    if (!FindUploadMoments(engine.Window().progress, moments))
        return std::nullopt;
    return moments;
}

// The archive the run sent: the one below the server's P1 folder beside its checksum file.
std::optional<fs::path> SentFile(const TestSupport::TestServer& server) {
    std::error_code error;
    for (fs::directory_iterator it(server.LocalPath("P1"), error), end; !error && it != end;
         it.increment(error))
        if (it->path().extension() == ".zip")
            return it->path();
    return std::nullopt;
}

void BM_P1DecimateAndUpload(benchmark::State& state, const TestSupport::BenchServers& servers,
                            const std::string& protocol) {
    const TestSupport::TestServer* const server = FindServer(state, servers, protocol);
    if (!server)
        return;
    const TestSupport::PeerTools tools(*server);
    Domain::UploadProcessParms parms;
    parms.p1_run_upload = true;
    parms.p1_run_decimate = true;
    Engine engine(*server, parms);
    const std::string input = engine.Project().P1Folder() + "/LINE_0001.p190";
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = SurveyFileSize;
    if (!TestSupport::WriteP190Survey(input, options)) {
        state.SkipWithError("could not write the survey file");
        return;
    }
    sync(); // the generator's writes must not be flushed during the run
    Times total, decimate, checksumGap, upload, remote, curl;
    for (auto _ : state) {
        engine.Queue();
        const std::optional<double> run = engine.Run();
        const std::optional<StepMoments> at = FindStepMoments(engine);
        const std::optional<fs::path> sent = SentFile(*server);
        if (!run || !at || !sent || engine.Files().CountProcessed() != 1) {
            state.SkipWithError("the engine's run failed");
            return;
        }
        // The archive the run made is still beside the survey file.
        const std::optional<double> curlTime = TestSupport::TimeCommand(
            tools.CurlUpload(engine.Project().P1Folder() + "/" + sent->filename().string(), "curl.zip"));
        state.counters["input_MiB"] = static_cast<double>(fs::file_size(input)) / (1 << 20);
        state.counters["sent_MiB"] = static_cast<double>(fs::file_size(*sent)) / (1 << 20);
        RemoveRemote(*server, "curl.zip");
        RemoveRemote(*server, "P1");
        if (!curlTime) {
            state.SkipWithError("curl failed");
            return;
        }
        total.Add(*run);
        decimate.Add(Seconds(at->decimating, at->uploading));
        checksumGap.Add(Seconds(at->dataSent, at->checksumSent));
        upload.Add(Seconds(at->uploading, at->dataSent) + Seconds(at->checksumSent, at->renaming));
        remote.Add(Seconds(at->renaming, at->processed));
        curl.Add(*curlTime);
        state.SetIterationTime(*run);
        // The next repetition sends the file again.
        Domain::UploadFile row = engine.Files().GetFileByPath(input);
        row.upload_status = Domain::ToInt(Domain::UploadStatus::Pending);
        engine.Files().SaveFile(row);
    }
    ReportSide(state, "total", total);
    ReportSide(state, "decimate_zip", decimate);
    ReportSide(state, "between_data_and_checksum_file", checksumGap);
    ReportSide(state, "upload", upload);
    ReportSide(state, "renames_deletes", remote);
    ReportSide(state, "curl_upload", curl);
    ReportRatio(state, "upload/curl", upload, curl);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const App::CurlGlobal curl; // before any thread starts
    const TestSupport::BenchServers servers;
    const auto add = [](const std::string& name, const std::function<void(benchmark::State&)>& run) {
        benchmark::RegisterBenchmark(name.c_str(), run)
            ->Iterations(Repetitions)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    };
    for (const std::string protocol : {"FTP", "SFTP"})
        add("BM_SmallFiles/" + protocol,
            [&servers, protocol](benchmark::State& state) { BM_SmallFiles(state, servers, protocol); });
    add("BM_HistoryCost/FTP", [&servers](benchmark::State& state) { BM_HistoryCost(state, servers); });
    add("BM_OwnFilesCost/FTP", [&servers](benchmark::State& state) { BM_OwnFilesCost(state, servers); });
    LinkServers link;
    const int linkRounds = EnvironmentCount("KORVANE_LINK_ROUNDS", 3, 1, 20);
    for (const std::string protocol : {"FTP", "SFTP"})
        benchmark::RegisterBenchmark(
            ("BM_SmallFilesOverLink/" + protocol).c_str(),
            [&link, protocol](benchmark::State& state) { BM_SmallFilesOverLink(state, link, protocol); })
            ->Iterations(linkRounds)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    add("BM_P1DecimateAndUpload/FTP",
        [&servers](benchmark::State& state) { BM_P1DecimateAndUpload(state, servers, "FTP"); });
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
