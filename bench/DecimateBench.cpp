// Decimating a 210 MB UKOOA P1/90 line, run as the program runs it (a P1DecimatorProcess on a
// ThreadedProcessThread, its hand-overs served by a dispatcher on this thread), against `gzip -6` on the same
// file in the same run. Counters: seconds of each, the ratios to gzip (aims: at most 0.1 into a plain file,
// 0.4 into a zip archive), the hand-overs per run and the peak resident memory of this process (aim: under
// 64 MB; the file itself is generated in pieces of 1 MiB).
#include "app/Dispatcher.h"
#include "app/ThreadedProcessThread.h"
#include "survey/P1DecimatorProcess.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr int64_t DataBytes = 210'000'000;

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

class FinishedClient : public App::ThreadedProcessClient {
public:
    void OnStateChanged(int state) override {
        finished = finished || state == App::ThreadedProcessThread::Finished;
    }
    void OnProgress(App::ProcessProgress, App::ThreadableProcess*) override { ++reports; }

    bool finished = false;
    long reports = 0;
};

struct Run {
    double seconds = 0;
    long handOvers = 0;
    bool failed = false;
    uintmax_t outputBytes = 0;
};

Run Decimate(const std::string& input, bool zipOutput) {
    std::atomic<long> handOvers{0};
    App::Dispatcher dispatcher([&] { ++handOvers; });
    App::SetDispatcher(&dispatcher);
    Run run;
    auto* process = new Domain::P1DecimatorProcess(input, 0);
    process->zipOutput = zipOutput;
    const std::string output = App::ZipFilePart(process->GetOutputPath());
    run.seconds = Seconds([&] {
        FinishedClient client;
        App::ThreadedProcessThread thread(process, {});
        thread.SetClient(&client, true);
        thread.Start();
        dispatcher.WaitUntil([&] { return client.finished; });
        run.failed = thread.HasErrors();
    });
    App::SetDispatcher(nullptr);
    run.handOvers = handOvers.load();
    std::error_code error;
    run.outputBytes = std::filesystem::file_size(output, error);
    return run;
}

void BM_DecimateAgainstGzip(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("L01.p190");
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = DataBytes;
    if (!TestSupport::WriteP190Survey(input, options)) {
        state.SkipWithError("could not write the survey file");
        return;
    }
    const std::string gzipped = folder.File("L01.p190.gz");

    double gzip = 0;
    Run plain, zipped;
    bool failed = false;
    for (auto _ : state) {
        gzip = Seconds([&] {
            failed = std::system(("gzip -6 -c '" + input + "' > '" + gzipped + "'").c_str()) != 0 || failed;
        });
        plain = Decimate(input, false);
        zipped = Decimate(input, true);
    }
    if (failed || plain.failed || zipped.failed)
        state.SkipWithError("a run failed");
    const double inputMB = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
    state.counters["input_MB"] = inputMB;
    state.counters["gzip_s"] = gzip;
    state.counters["plain_s"] = plain.seconds;
    state.counters["zip_s"] = zipped.seconds;
    state.counters["plain_ratio"] = gzip > 0 ? plain.seconds / gzip : 0;
    state.counters["zip_ratio"] = gzip > 0 ? zipped.seconds / gzip : 0;
    state.counters["plain_MB"] = static_cast<double>(plain.outputBytes) / 1e6;
    state.counters["zip_MB"] = static_cast<double>(zipped.outputBytes) / 1e6;
    state.counters["gz_MB"] = static_cast<double>(std::filesystem::file_size(gzipped)) / 1e6;
    state.counters["plain_handovers"] = static_cast<double>(plain.handOvers);
    state.counters["zip_handovers"] = static_cast<double>(zipped.handOvers);
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_DecimateAgainstGzip)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
