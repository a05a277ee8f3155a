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
#include "tests/support/BenchTiming.h"
#include "tests/support/BenchServers.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"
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
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using TestSupport::Median;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t FileSize = std::int64_t{1} << 30;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A temporary folder with the data file, and the servers the benchmark started.
class BenchEnvironment {
public:
    // The server, or why there is none.
    const TestSupport::TestServer* Find(const std::string& protocol, std::string& why) const {
        if (!curlCanUpload) {
            why = "skipped: the curl command (with SFTP) is missing";
            return nullptr;
        }
        return servers.Find(protocol, why);
    }

    const std::string& DataFile() {
        if (dataFile.empty()) {
            const std::string path = folder.File("LINE_0001.p190");
            TestSupport::WriteNoiseFile(path, FileSize);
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
    const TestSupport::TempDir folder;
    const TestSupport::BenchServers servers;
    const bool curlCanUpload = TestSupport::CurlCanUpload();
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

// One upload through the transfer process on a worker thread, this thread acting as the GUI thread.
ProcessRun UploadThroughProcess(const TestSupport::TestServer& server, const std::string& source,
                                const std::string& target) {
    std::vector<Clock::time_point> handOvers; // written by the worker only, read after it has ended
    handOvers.reserve(100000);
    App::Dispatcher dispatcher([&] { handOvers.push_back(Clock::now()); });
    App::SetDispatcher(&dispatcher);
    App::FTPProcessParms parms;
    parms.operation = App::FTPOperation::Upload;
    parms.source = source;
    parms.target = target;
    parms.createSubdirs = true;
    App::FTPProcess process(TestSupport::ConnectionDetails(server), parms);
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
std::optional<double> UploadWithCurl(const TestSupport::TestServer& server, const std::string& source,
                                     const std::string& target) {
    const std::string command = "curl -sS --insecure --ftp-create-dirs --user " +
                                TestSupport::ShellQuote(server.user + ":" + server.password) + " -T " +
                                TestSupport::ShellQuote(source) + " " +
                                TestSupport::ShellQuote(TestSupport::ServerUrl(server, target));
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return std::nullopt;
    return Seconds(start);
}

// Whether the whole file arrived. The copy is removed and the disk cache written out, so that neither upload
// pays for the other's writes.
bool Landed(const TestSupport::TestServer& server, const std::string& target) {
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
    const TestSupport::TestServer* const server = environment.Find(protocol, why);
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
