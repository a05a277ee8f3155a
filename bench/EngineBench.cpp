// The whole engine as a user runs it: files appear in a project's folders, two auto-processor passes queue
// them and one main-process run sends them, this thread acting as the GUI thread and a stand-in for the
// window storing the rows through the upload-file manager.
//
// BM_OtherFilesAgainstTools: small files in the project's Other folder (no checksum files, so the work is
// the same as the tools'), in files per second, beside `curl -T` of the same files one by one (one
// connection each) and `lftp mirror -R` of the same folder, to the same server in the same run. Each file
// costs the engine three logins (upload, delete of an old target, rename), which over SFTP take about 0.1 s
// each on the loopback server, so the SFTP run sends fewer files to stay within a few minutes.
//
// BM_P1DecimateAndUpload: one generated 1 GiB P1/90 line with decimation and upload on: the time of each
// step, read from the moments the run logged its steps and showed its progress, and their shares of the
// whole run; the upload step beside `curl -T` of the same archive.
//
// The servers are started by the benchmark (scripts/test-servers.sh); without them, without curl, or
// without root for the SFTP server the affected runs are skipped with the reason. Without lftp (Debian
// package lftp) its column is left out.
#include "app/LogStream.h"
#include "app/Logger.h"
#include "engine/ApplicationData.h"
#include "engine/AutoProcessor.h"
#include "engine/MainProcess.h"
#include "engine/MainProcessObserver.h"
#include "engine/UploadFileManager.h"
#include "tests/support/BenchServers.h"
#include "tests/support/EventPump.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
#include "transfer/CurlGlobal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t SmallFileSize = 10 * 1024;
constexpr int FtpFileCount = 1000;
// Each SFTP login costs the loopback server about 0.1 s (its password hash), and the engine logs in three
// times per file: 1,000 files would take six minutes.
constexpr int SftpFileCount = 250;
constexpr std::int64_t SurveyFileSize = std::int64_t{1} << 30;
constexpr auto RunTimeout = std::chrono::minutes(10);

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

// The window's part in a run, as the program's controller plays it: rows are stored and the queue is read
// through the upload-file manager; the progress texts are kept with their moments.
class WindowStandIn final : public Domain::MainProcessObserver {
public:
    explicit WindowStandIn(Domain::UploadFileManager& files) : files(files) {}

    void ShowProgress(const std::string& text, int) override { progress.push_back({Clock::now(), text}); }
    void ReportMessage(const std::string&) override {}
    void ClearProgress() override {}
    // A row that could not be stored shows in the counts the benchmark checks after the run.
    void UpdateFile(Domain::UploadFile& file) override { files.SaveFile(file); }
    int NumFilesToProcess() override { return files.CountNotProcessed(); }
    Domain::UploadFile GetNextFile() override { return files.GetNextFileToProcess(); }
    bool ClaimFile(Domain::UploadFile& file, std::int32_t readStatus) override {
        return files.ClaimFile(file, readStatus);
    }
    std::vector<Domain::UploadFile> GetProcessedFiles() override { return files.GetProcessedFiles(); }
    void ProcessingComplete() override {
        completedAt = Clock::now();
        completed = true;
    }

    std::vector<Stamped> progress;
    bool completed = false;
    Clock::time_point completedAt;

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

bool AllLanded(const TestSupport::TestServer& server, const std::string& remoteFolder, long files) {
    const FolderCount count = CountFiles(server.LocalPath(remoteFolder));
    return count.files == files && count.bytes == static_cast<std::uintmax_t>(files * SmallFileSize);
}

void RemoveRemote(const TestSupport::TestServer& server, const std::string& remoteName) {
    std::error_code ignored;
    fs::remove_all(server.LocalPath(remoteName), ignored);
}

// The seconds a command took, or nothing when it failed.
std::optional<double> TimeCommand(const std::string& command) {
    const auto start = Clock::now();
    if (TestSupport::RunCommand(command).exitCode != 0)
        return std::nullopt;
    return Seconds(start, Clock::now());
}

// One curl process, and so one connection, per file, all from one shell script.
std::optional<double> UploadEachWithCurl(const TestSupport::TestServer& server,
                                         const std::vector<std::string>& paths,
                                         const std::string& remoteFolder, const std::string& script) {
    std::string text = "set -e\n";
    for (const std::string& path : paths) {
        const std::string url =
            TestSupport::ServerUrl(server, remoteFolder + "/" + fs::path(path).filename().string());
        text += "curl -sS --insecure --ftp-create-dirs --user " +
                TestSupport::ShellQuote(server.user + ":" + server.password) + " -T " +
                TestSupport::ShellQuote(path) + " " + TestSupport::ShellQuote(url) + "\n";
    }
    TestSupport::WriteFile(script, text);
    return TimeCommand("sh " + TestSupport::ShellQuote(script));
}

bool HaveLftp() {
    return TestSupport::RunCommand("command -v lftp").exitCode == 0;
}

// lftp's words are quoted its own way: in double quotes, with a backslash before '"' and '\'.
std::string LftpQuote(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// `lftp mirror -R` of the folder with lftp's default settings (one connection), from a script file so that
// no password goes through the shell. The host key of the test server is accepted without a known-hosts file.
std::optional<double> MirrorWithLftp(const TestSupport::TestServer& server, const std::string& folder,
                                     const std::string& remoteFolder, const std::string& script) {
    const std::string scheme = server.type == 0 ? "ftp" : "sftp";
    const std::string text =
        "set cmd:fail-exit yes\n"
        "set net:max-retries 1\n"
        "set ftp:ssl-allow no\n"
        "set sftp:auto-confirm yes\n"
        "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null\"\n"
        "open -u " +
        LftpQuote(server.user + "," + server.password) + " -p " + std::to_string(server.port) + " " + scheme +
        "://" + server.host + "\n" + "mirror -R " + LftpQuote(folder) + " " + LftpQuote(remoteFolder) + "\n";
    TestSupport::WriteFile(script, text);
    return TimeCommand("lftp -f " + TestSupport::ShellQuote(script));
}

std::vector<std::string> WriteSmallFiles(const std::string& folder, int count) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const std::string number = std::to_string(10000 + i).substr(1);
        paths.push_back(folder + "/note_" + number + ".dat");
        TestSupport::WriteNoiseFile(paths.back(), SmallFileSize);
    }
    return paths;
}

// Where the files' time went: the upload step (login, folders, transfer) of each file, and the remote
// delete of an old target with the rename into place, summed. The rest is bookkeeping between the steps:
// rows stored and read, the next file chosen, step threads started and ended.
struct FileSteps {
    std::vector<double> uploads;
    double deleteRename = 0;
};

FileSteps ReadFileSteps(const std::vector<Stamped>& lines) {
    FileSteps steps;
    Clock::time_point uploading;
    Clock::time_point deleting;
    for (const Stamped& line : lines) {
        if (line.text == "Starting file upload:") {
            uploading = line.time;
        } else if (line.text == "Deleting remote target file:") {
            steps.uploads.push_back(Seconds(uploading, line.time));
            deleting = line.time;
        } else if (line.text == "File processed successfully") {
            steps.deleteRename += Seconds(deleting, line.time);
        }
    }
    return steps;
}

struct BatchRun {
    double queue = 0;
    double ours = 0;
    FileSteps steps;
    double curl = 0;
    std::optional<double> lftp; // without lftp, nothing
};

// The engine's run, then curl's and lftp's of the same files; each must land every file. Empty on
// success, else why the run is void.
std::string RunBatch(Engine& engine, const TestSupport::TestServer& server,
                     const std::vector<std::string>& paths, const std::string& localFolder, bool withLftp,
                     BatchRun& run) {
    const long count = static_cast<long>(paths.size());
    run.queue = engine.Queue();
    if (engine.Files().CountNotProcessed() != count)
        return "the auto-processor did not queue every file";
    const std::optional<double> ours = engine.Run();
    if (!ours || engine.Files().CountProcessed() != count || !AllLanded(server, "/Other/batch", count))
        return "the engine's run failed or did not send every file";
    run.ours = *ours;
    run.steps = ReadFileSteps(engine.LogLines());
    const TestSupport::TempDir scripts;
    const std::optional<double> curl =
        UploadEachWithCurl(server, paths, "/Other/curl", scripts.File("curl.sh"));
    if (!curl || !AllLanded(server, "/Other/curl", count))
        return "curl failed";
    run.curl = *curl;
    if (withLftp) {
        run.lftp = MirrorWithLftp(server, localFolder, "/Other/lftp", scripts.File("lftp.txt"));
        if (!run.lftp || !AllLanded(server, "/Other/lftp", count))
            return "lftp failed";
    }
    return "";
}

void ReportBatch(benchmark::State& state, const BatchRun& run, int fileCount) {
    const double files = fileCount;
    const auto perFile = [files](double seconds) { return 1000 * seconds / files; };
    state.counters["files"] = files;
    state.counters["queue_s"] = run.queue;
    state.counters["ours_files_per_s"] = files / run.ours;
    state.counters["curl_files_per_s"] = files / run.curl;
    state.counters["ratio_to_curl"] = run.curl / run.ours;
    if (run.lftp) {
        state.counters["lftp_files_per_s"] = files / *run.lftp;
        state.counters["ratio_to_lftp"] = *run.lftp / run.ours;
    }
    std::vector<double> uploads = run.steps.uploads;
    const double upload = std::accumulate(uploads.begin(), uploads.end(), 0.0);
    std::sort(uploads.begin(), uploads.end());
    state.counters["upload_ms_per_file"] = perFile(upload);
    state.counters["upload_median_ms"] = uploads.empty() ? 0 : 1000 * uploads[uploads.size() / 2];
    // A mean far above the median comes from a few uploads that stood still.
    state.counters["uploads_over_half_s"] =
        static_cast<double>(uploads.end() - std::upper_bound(uploads.begin(), uploads.end(), 0.5));
    state.counters["delete_rename_ms_per_file"] = perFile(run.steps.deleteRename);
    state.counters["bookkeeping_ms_per_file"] = perFile(run.ours - upload - run.steps.deleteRename);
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

void BM_OtherFilesAgainstTools(benchmark::State& state, const TestSupport::BenchServers& servers,
                               const std::string& protocol, int fileCount) {
    const TestSupport::TestServer* const server = FindServer(state, servers, protocol);
    if (!server)
        return;
    Domain::UploadProcessParms parms;
    parms.p1_run_upload = false;
    parms.other_run_upload = true;
    Engine engine(*server, parms);
    const std::string localFolder = engine.Project().OtherFolder() + "/batch";
    const std::vector<std::string> paths = WriteSmallFiles(localFolder, fileCount);
    const bool withLftp = HaveLftp();
    for (auto _ : state) {
        BatchRun run;
        const std::string fault = RunBatch(engine, *server, paths, localFolder, withLftp, run);
        for (const char* folder : {"/Other/batch", "/Other/curl", "/Other/lftp"})
            RemoveRemote(*server, folder);
        if (!fault.empty()) {
            state.SkipWithError(fault.c_str());
            return;
        }
        state.SetIterationTime(run.ours);
        ReportBatch(state, run, fileCount);
    }
    if (!withLftp)
        state.SetLabel("lftp not installed (apt-get install -y lftp): no lftp column");
}

// The moments that divide one file's run into its steps.
struct StepMoments {
    Clock::time_point decimating;   // "Decimating file:"
    Clock::time_point uploading;    // "Starting file upload:"
    Clock::time_point dataSent;     // the data file's last progress
    Clock::time_point checksumSent; // the checksum file's first progress, just after its checksum
    Clock::time_point renaming;     // the first remote delete or rename
    Clock::time_point processed;    // "File processed successfully"
};

std::optional<Clock::time_point> FirstLine(const std::vector<Stamped>& lines, const std::string& text) {
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&text](const Stamped& line) { return line.text == text; });
    return found == lines.end() ? std::nullopt : std::optional(found->time);
}

// The upload step shows "Uploading file: " with the data file's name, then, once the checksum has been
// computed, with the checksum file's name.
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

// Milliseconds, so that the table shows plain numbers from a few milliseconds to many seconds.
void ReportShares(benchmark::State& state, const StepMoments& at, double total) {
    const double decimate = Seconds(at.decimating, at.uploading);
    const double checksum = Seconds(at.dataSent, at.checksumSent);
    const double upload = Seconds(at.uploading, at.dataSent) + Seconds(at.checksumSent, at.renaming);
    const double remote = Seconds(at.renaming, at.processed);
    const double rest = total - decimate - checksum - upload - remote;
    const auto report = [&state, total](const std::string& name, double seconds) {
        state.counters[name + "_ms"] = 1000 * seconds;
        state.counters[name + "_pct"] = 100 * seconds / total;
    };
    report("decimate_zip", decimate);
    report("checksum", checksum);
    report("upload", upload);
    report("renames_deletes", remote);
    report("bookkeeping", rest);
    state.counters["total_ms"] = 1000 * total;
}

std::optional<double> UploadWithCurl(const TestSupport::TestServer& server, const std::string& path,
                                     const std::string& remoteName) {
    return TimeCommand("curl -sS --insecure --user " +
                       TestSupport::ShellQuote(server.user + ":" + server.password) + " -T " +
                       TestSupport::ShellQuote(path) + " " +
                       TestSupport::ShellQuote(TestSupport::ServerUrl(server, remoteName)));
}

void BM_P1DecimateAndUpload(benchmark::State& state, const TestSupport::BenchServers& servers,
                            const std::string& protocol) {
    const TestSupport::TestServer* const server = FindServer(state, servers, protocol);
    if (!server)
        return;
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
    for (auto _ : state) {
        engine.Queue();
        const std::optional<double> total = engine.Run();
        const std::optional<StepMoments> moments = FindStepMoments(engine);
        const std::optional<fs::path> sent = SentFile(*server);
        if (!total || !moments || !sent || engine.Files().CountProcessed() != 1) {
            state.SkipWithError("the engine's run failed");
            return;
        }
        // The archive the run made is still beside the survey file.
        const std::optional<double> curl = UploadWithCurl(
            *server, engine.Project().P1Folder() + "/" + sent->filename().string(), "curl.zip");
        state.SetIterationTime(*total);
        ReportShares(state, *moments, *total);
        state.counters["input_MiB"] = static_cast<double>(fs::file_size(input)) / (1 << 20);
        state.counters["sent_MiB"] = static_cast<double>(fs::file_size(*sent)) / (1 << 20);
        if (curl) {
            state.counters["curl_upload_ms"] = 1000 * *curl;
            state.counters["upload_ratio_to_curl"] = 1000 * *curl / state.counters["upload_ms"];
        }
        RemoveRemote(*server, "curl.zip");
        RemoveRemote(*server, "P1");
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const App::CurlGlobal curl; // before any thread starts
    const TestSupport::BenchServers servers;
    const std::pair<std::string, int> batches[] = {{"FTP", FtpFileCount}, {"SFTP", SftpFileCount}};
    for (const auto& [protocol, files] : batches) {
        benchmark::RegisterBenchmark(("BM_OtherFilesAgainstTools/" + protocol).c_str(),
                                     [&servers, protocol, files](benchmark::State& state) {
                                         BM_OtherFilesAgainstTools(state, servers, protocol, files);
                                     })
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
    benchmark::RegisterBenchmark(
        "BM_P1DecimateAndUpload/FTP",
        [&servers](benchmark::State& state) { BM_P1DecimateAndUpload(state, servers, "FTP"); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
