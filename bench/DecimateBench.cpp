// Decimating a 210 MB UKOOA P1/90 line as the program runs it, against `gzip -6` on the same file in the same
// run, five rounds each (interleaved).
//
// What each side does, from the same file in the page cache to an output file in the same folder:
// - plain: a P1DecimatorProcess on a ThreadedProcessThread (its hand-overs served by a dispatcher on this
//   thread) decimates into a plain file, on one core: the worker thread reads, rewrites and writes;
// - zip: the same into a zip archive, as the main process runs it: the worker thread reads and rewrites, and
//   the zip writer deflates the output on one thread per processor beside it;
// - gzip: `gzip -6 -c file > file.gz` on one core, then `sync file.gz`. It compresses the whole input; the
//   decimator shrinks it first, so the zip side deflates less than gzip does.
// Each side's output is on the disk when its time ends: ours write under a temporary name, sync it (fsync)
// and rename it into place; gzip's is synced by `sync`. Counters: per side the minimum and the median seconds
// and the cores it kept busy in its median round (CPU seconds over wall seconds); the ratios of the medians
// to gzip (aims: at most 0.1 into a plain file, 0.4 into a zip archive); the hand-overs of one run; the peak
// resident memory of this process over all rounds (aim: under 64 MB; the file itself is generated in pieces
// of 1 MiB).
#include "app/Dispatcher.h"
#include "app/ThreadedProcessThread.h"
#include "survey/P1DecimatorProcess.h"
#include "tests/support/BenchRounds.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace {

constexpr int64_t DataBytes = 210'000'000;
constexpr int Rounds = 5;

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
    long handOvers = 0;
    uintmax_t outputBytes = 0;
};

TestSupport::SideRun Decimate(const std::string& input, bool zipOutput, Run& run) {
    std::atomic<long> handOvers{0};
    App::Dispatcher dispatcher([&] { ++handOvers; });
    App::SetDispatcher(&dispatcher);
    auto* process = new Domain::P1DecimatorProcess(input, 0);
    process->zipOutput = zipOutput;
    const std::string output = App::ZipFilePart(process->GetOutputPath());
    const TestSupport::SideRun side = TestSupport::MeasureSide([&] {
        FinishedClient client;
        App::ThreadedProcessThread thread(process, {});
        thread.SetClient(&client, true);
        thread.Start();
        dispatcher.WaitUntil([&] { return client.finished; });
        return !thread.HasErrors();
    });
    App::SetDispatcher(nullptr);
    run.handOvers = handOvers.load();
    std::error_code error;
    run.outputBytes = std::filesystem::file_size(output, error);
    return side;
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

    TestSupport::SideRuns runs;
    Run plain, zipped;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            runs.Add("gzip", TestSupport::MeasureSide(
                                 [&] { return TestSupport::CompressWithTool("gzip -6", input, gzipped); }));
            runs.Add("plain", Decimate(input, false, plain));
            runs.Add("zip", Decimate(input, true, zipped));
        }
    }
    if (runs.Failed())
        state.SkipWithError("a run failed");
    for (const auto& [name, value] : runs.Counters())
        state.counters[name] = value;
    const double gzip = runs.MedianSeconds("gzip");
    state.counters["plain_over_gzip"] = runs.MedianSeconds("plain") / gzip;
    state.counters["zip_over_gzip"] = runs.MedianSeconds("zip") / gzip;
    state.counters["input_MB"] = static_cast<double>(std::filesystem::file_size(input)) / 1e6;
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
