// A 1 GiB upload through the transfer process on its worker thread, side by side with `curl -T` sending the
// same file to the same loopback server in the same run, over FTP and SFTP. The process should reach at least
// 0.9 of curl's throughput. The checksum file is left out of the comparison (curl has none) and timed apart.
// Also counted: the blocking hand-overs the worker makes to the GUI thread while it uploads.
//
// The benchmark starts its own FTP and SFTP servers with scripts/test-servers.sh in a temporary folder and
// stops them at the end; without the script, curl, or root for the SFTP server, the affected runs are skipped
// with the reason.
#include "app/Dispatcher.h"
#include "app/ThreadedProcessThread.h"
#include "transfer/CurlGlobal.h"
#include "transfer/FTPProcess.h"
#include "utils/FileChecksums.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t FileSize = std::int64_t{1} << 30;
constexpr std::size_t FillBlock = 1 << 20;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

void FillFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("Unable to create " + path);
    std::vector<std::uint64_t> block(FillBlock / sizeof(std::uint64_t));
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (std::int64_t written = 0; written < FileSize; written += FillBlock) {
        for (auto& word : block) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        if (write(fd, block.data(), FillBlock) != static_cast<ssize_t>(FillBlock)) {
            close(fd);
            throw std::runtime_error("Unable to write " + path);
        }
    }
    close(fd);
}

struct Server {
    App::FTPConnectionDetails details;
    std::string scheme;  // "ftp" or "sftp"
    std::string urlBase; // the folder relative names land in, as a URL
    fs::path loginDir;   // that folder on the local disk
};

fs::path MakeTemporaryFolder(const fs::path& parent) {
    std::string pattern = (parent / "korvane-upload-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Unable to create a temporary folder in " + parent.string());
    return pattern;
}

// A temporary folder with the data file, and the servers that test-servers.sh started. The FTP server keeps
// its files in memory when the machine has a tmpfs, so that the disk's write-back, which varies by seconds
// from run to run, does not drown the difference between the two uploaders.
class BenchEnvironment {
public:
    BenchEnvironment()
        : folder(MakeTemporaryFolder(fs::temp_directory_path())),
          serverFolder(fs::is_directory("/dev/shm") ? MakeTemporaryFolder("/dev/shm") : folder) {
        StartServers();
    }
    ~BenchEnvironment() {
        if (!script.empty())
            std::system(
                (Quoted(script.string()) + " stop " + Quoted(StateDir()) + " >/dev/null 2>&1").c_str());
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::remove_all(serverFolder, ignored);
    }
    BenchEnvironment(const BenchEnvironment&) = delete;
    BenchEnvironment& operator=(const BenchEnvironment&) = delete;

    // The server, or why there is none.
    const Server* Find(const std::string& protocol, std::string& why) const {
        const auto found = servers.find(protocol);
        if (found != servers.end())
            return &found->second;
        why = "skipped: " +
              (startFault.empty() ? "no " + protocol + " server (the SFTP server needs root)" : startFault);
        return nullptr;
    }

    const std::string& DataFile() {
        if (dataFile.empty()) {
            const std::string path = (folder / "LINE_0001.p190").string();
            FillFile(path);
            dataFile = path;
        }
        return dataFile;
    }

    // Computed once: how long the checksum file of the data file takes to write.
    double ChecksumSeconds() {
        if (!checksumSeconds) {
            const auto start = Clock::now();
            Utils::WriteChecksumFile(DataFile());
            checksumSeconds = Seconds(start);
        }
        return *checksumSeconds;
    }

private:
    std::string StateDir() const { return (serverFolder / "servers").string(); }

    void StartServers() {
        const char* const source = std::getenv("KORVANE_SOURCE_DIR");
        const fs::path root = source ? fs::path(source) : fs::path(__FILE__).parent_path().parent_path();
        if (!fs::exists(root / "scripts/test-servers.sh")) {
            startFault = "scripts/test-servers.sh not found; set KORVANE_SOURCE_DIR to the source tree";
            return;
        }
        if (std::system("curl --version 2>/dev/null | grep -q sftp") != 0) {
            startFault = "the curl command (with SFTP) is missing";
            return;
        }
        script = root / "scripts/test-servers.sh";
        const std::string log = (folder / "servers.log").string();
        if (std::system(
                (Quoted(script.string()) + " start " + Quoted(StateDir()) + " >" + Quoted(log) + " 2>&1")
                    .c_str()) != 0) {
            startFault = "the test servers did not start; see " + log;
            return;
        }
        ReadServers(StateDir() + "/servers.env");
    }

    void ReadServers(const std::string& file) {
        std::map<std::string, std::string> values;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = line.substr(equals + 1);
        for (const std::string protocol : {"FTP", "SFTP"}) {
            const std::string prefix = "KORVANE_" + protocol + "_";
            if (values[prefix + "HOST"].empty())
                continue;
            Server server;
            server.details.type = protocol == "FTP" ? 0 : 1;
            server.details.host = values[prefix + "HOST"];
            server.details.port = std::stoi(values[prefix + "PORT"]);
            server.details.user = values[prefix + "USER"];
            server.details.pwd = values[prefix + "PASSWORD"];
            server.loginDir = values[prefix + "LOGIN_DIR"];
            server.scheme = protocol == "FTP" ? "ftp" : "sftp";
            const std::string address = server.details.host + ":" + std::to_string(server.details.port);
            server.urlBase = protocol == "FTP" ? "ftp://" + address + "/" : "sftp://" + address + "/~/";
            servers[protocol] = server;
        }
    }

    const fs::path folder;
    const fs::path serverFolder;
    fs::path script;
    std::string startFault;
    std::map<std::string, Server> servers;
    std::string dataFile;
    std::optional<double> checksumSeconds;
};

class FinishWatcher : public App::ThreadedProcessClient {
public:
    std::atomic<bool> finished{false};
    long reports = 0;
    void OnStateChanged(int state) override {
        if (state == App::ThreadedProcessThread::Finished)
            finished = true;
    }
    void OnProgress(App::ProcessProgress, App::ThreadableProcess*) override { ++reports; }
};

struct ProcessRun {
    double seconds = 0;
    long handOvers = 0;     // every blocking exchange with the GUI thread
    long peakHandOvers = 0; // the most in any one second
    long viewReports = 0;
    std::string errors;
};

long MostInOneSecond(const std::vector<Clock::time_point>& times) {
    long most = 0;
    auto first = times.begin();
    for (auto last = times.begin(); last != times.end(); ++last) {
        while (*last - *first >= std::chrono::seconds(1))
            ++first;
        most = std::max(most, static_cast<long>(last - first + 1));
    }
    return most;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One upload through the transfer process on a worker thread, this thread acting as the GUI thread.
ProcessRun UploadThroughProcess(const Server& server, const std::string& source, const std::string& target) {
    std::vector<Clock::time_point> handOvers; // written by the worker only, read after it has ended
    handOvers.reserve(100000);
    App::Dispatcher dispatcher([&] { handOvers.push_back(Clock::now()); });
    App::SetDispatcher(&dispatcher);
    App::FTPProcessParms parms;
    parms.operation = App::FTPOperation::Upload;
    parms.source = source;
    parms.target = target;
    parms.createSubdirs = true;
    App::FTPProcess process(server.details, parms);
    FinishWatcher watcher;
    ProcessRun run;
    {
        App::ThreadOptions options;
        options.ownsProcess = false;
        App::ThreadedProcessThread thread(&process, options);
        thread.SetClient(&watcher, true);
        const auto start = Clock::now();
        thread.Start();
        dispatcher.WaitUntil([&] { return watcher.finished.load(); });
        run.seconds = Seconds(start);
    }
    App::SetDispatcher(nullptr);
    run.handOvers = static_cast<long>(handOvers.size());
    run.peakHandOvers = MostInOneSecond(handOvers);
    run.viewReports = watcher.reports;
    run.errors = process.GetErrorsText();
    return run;
}

// The seconds curl took, or nothing when it failed.
std::optional<double> UploadWithCurl(const Server& server, const std::string& source,
                                     const std::string& target) {
    const std::string command = "curl -sS --insecure --ftp-create-dirs --user " +
                                Quoted(server.details.user + ":" + server.details.pwd) + " -T " +
                                Quoted(source) + " " + Quoted(server.urlBase + target);
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return Seconds(start);
}

// Whether the whole file arrived. The copy is removed and the disk cache written out, so that neither upload
// pays for the other's writes.
bool Landed(const Server& server, const std::string& target) {
    std::error_code error;
    const bool whole =
        fs::file_size(server.loginDir / target, error) == static_cast<std::uintmax_t>(FileSize);
    fs::remove(server.loginDir / target, error);
    sync();
    return whole;
}

void BM_Upload1GiBAgainstCurl(benchmark::State& state, BenchEnvironment& environment,
                              const std::string& protocol) {
    std::string why;
    const Server* const server = environment.Find(protocol, why);
    if (!server) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string& source = environment.DataFile();
    const double checksum = environment.ChecksumSeconds(); // also brings the file into the page cache
    std::vector<double> ours;
    std::vector<double> curl;
    std::vector<double> ratios;
    long handOvers = 0;
    long peakHandOvers = 0;
    long viewReports = 0;
    bool curlFirst = true;
    for (auto _ : state) {
        // Taking turns to go first evens out whatever the machine does in the background.
        std::optional<double> curlTime;
        bool curlLanded = false;
        const auto runCurl = [&] {
            curlTime = UploadWithCurl(*server, source, "bench/curl.p190");
            curlLanded = curlTime && Landed(*server, "bench/curl.p190");
        };
        if (curlFirst)
            runCurl();
        const ProcessRun run = UploadThroughProcess(*server, source, "bench/process.p190");
        const bool oursLanded = run.errors.empty() && Landed(*server, "bench/process.p190");
        if (!curlFirst)
            runCurl();
        curlFirst = !curlFirst;
        if (!oursLanded || !curlLanded) {
            state.SkipWithError(("an upload failed: " + (oursLanded ? "curl" : run.errors)).c_str());
            return;
        }
        state.SetIterationTime(run.seconds);
        ours.push_back(run.seconds);
        curl.push_back(*curlTime);
        ratios.push_back(*curlTime / run.seconds);
        handOvers += run.handOvers;
        peakHandOvers = std::max(peakHandOvers, run.peakHandOvers);
        viewReports += run.viewReports;
    }
    // Medians: a single upload that the machine slowed down says nothing about either uploader.
    const double runs = static_cast<double>(state.iterations());
    const double mebibytes = static_cast<double>(FileSize) / (1 << 20);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FileSize);
    state.counters["ours_MiBps"] = mebibytes / Median(ours);
    state.counters["curl_MiBps"] = mebibytes / Median(curl);
    state.counters["ratio_to_curl"] = Median(ratios);
    state.counters["handovers_per_upload"] = static_cast<double>(handOvers) / runs;
    state.counters["handovers_peak_per_s"] = static_cast<double>(peakHandOvers);
    state.counters["view_reports_per_upload"] = static_cast<double>(viewReports) / runs;
    state.counters["checksum_ms_apart"] = checksum * 1000;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const App::CurlGlobal curl; // before any thread starts
    BenchEnvironment environment;
    for (const std::string protocol : {"FTP", "SFTP"}) {
        benchmark::RegisterBenchmark(("BM_Upload1GiBAgainstCurl/" + protocol).c_str(),
                                     [&environment, protocol](benchmark::State& state) {
                                         BM_Upload1GiBAgainstCurl(state, environment, protocol);
                                     })
            ->Iterations(7)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
