// The zip step of an upload on 1 GiB (the first half random bytes, the second UKOOA P1/90 survey lines),
// against `gzip -6` and `pigz -6` of the same file, in the same run, five rounds each (interleaved).
//
// What each side does, from the same file in the page cache to an output file in the same folder:
// - ours: the zip step as the main process runs it (the step factory's ZLibWriterProcess on a
//   ThreadedProcessThread, its hand-overs served by this thread): the worker thread reads the file in steps
//   of 32 KiB, the zip writer deflates blocks of 512 KiB on one thread per processor (level 6, the zlib
//   default) and writes a zip archive under a temporary name, which it syncs to the disk (fsync) and renames
//   into place;
// - gzip: `gzip -6 -c file > file.gz` on one core, and `sync file.gz` (fsync), so that both outputs are on
//   the disk when their time ends;
// - pigz: `pigz -6 -c file > file.gz` on every core (its default: one thread per processor), then the same
//   `sync`.
// Counters: per side the minimum and the median seconds and the cores it kept busy in its median round
// (CPU seconds over wall seconds, its threads and child processes included); the ratios of the medians,
// ours over gzip (aim: at most 0.25) and ours over pigz; the processors this process may use; the output
// sizes; `zip_ok` is 1 when `unzip -t` accepts the last archive. Run it alone (`build/bench/bench_ZipBench`):
// it takes some minutes, 3 GB of /tmp, and every core.
#include "app/Dispatcher.h"
#include "app/ThreadedProcessThread.h"
#include "app/ZipArchiveWriter.h"
#include "engine/StepFactory.h"
#include "tests/support/BenchRounds.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFixtures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr int64_t DataBytes = int64_t{1} << 30;
constexpr int Rounds = 5;

// Random bytes (xorshift64), then survey lines, DataBytes in all.
bool WriteMixedFile(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    std::string block(1 << 20, '\0');
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int64_t written = 0; written < DataBytes / 2; written += static_cast<int64_t>(block.size())) {
        for (size_t i = 0; i < block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            for (size_t b = 0; b < 8; ++b)
                block[i + b] = static_cast<char>(state >> (8 * b));
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    TestSupport::P190SurveyOptions survey;
    survey.minimumBytes = DataBytes - DataBytes / 2;
    int64_t left = survey.minimumBytes;
    TestSupport::GenerateP190Survey(survey, [&](std::string_view piece) {
        const auto take = static_cast<int64_t>(std::min<size_t>(piece.size(), static_cast<size_t>(left)));
        out.write(piece.data(), take);
        left -= take;
    });
    return static_cast<bool>(out) && left == 0;
}

class FinishedClient : public App::ThreadedProcessClient {
public:
    void OnStateChanged(int state) override {
        finished = finished || state == App::ThreadedProcessThread::Finished;
    }
    void OnProgress(App::ProcessProgress, App::ThreadableProcess*) override {}

    bool finished = false;
};

bool ZipStep(const std::string& input) {
    App::Dispatcher dispatcher;
    App::SetDispatcher(&dispatcher);
    Domain::DefaultStepFactory factory;
    FinishedClient client;
    App::ThreadedProcessThread thread(factory.CreateZip(input + ".zip", input).release(), {});
    thread.SetClient(&client, true);
    thread.Start();
    dispatcher.WaitUntil([&] { return client.finished; });
    App::SetDispatcher(nullptr);
    return !thread.HasErrors();
}

double MegaBytes(const std::string& path) {
    std::error_code error;
    return static_cast<double>(std::filesystem::file_size(path, error)) / (1 << 20);
}

void BM_ZipStepAgainstGzipAndPigz(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("survey.bin");
    if (!WriteMixedFile(input)) {
        state.SkipWithError("could not write the input file");
        return;
    }
    const std::string gzipped = folder.File("gzip.gz"), pigzipped = folder.File("pigz.gz");
    TestSupport::SideRuns runs;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            runs.Add("gzip", TestSupport::MeasureSide(
                                 [&] { return TestSupport::CompressWithTool("gzip -6", input, gzipped); }));
            runs.Add("pigz", TestSupport::MeasureSide(
                                 [&] { return TestSupport::CompressWithTool("pigz -6", input, pigzipped); }));
            runs.Add("ours", TestSupport::MeasureSide([&] { return ZipStep(input); }));
        }
    }
    if (runs.Failed())
        state.SkipWithError("a run failed");
    for (const auto& [name, value] : runs.Counters())
        state.counters[name] = value;
    state.counters["ours_over_gzip"] = runs.MedianSeconds("ours") / runs.MedianSeconds("gzip");
    state.counters["ours_over_pigz"] = runs.MedianSeconds("ours") / runs.MedianSeconds("pigz");
    state.counters["processors"] = App::ZipArchiveWriter(folder.File("unused.zip")).WorkerLimit();
    state.counters["input_MiB"] = MegaBytes(input);
    state.counters["zip_MiB"] = MegaBytes(input + ".zip");
    state.counters["gzip_MiB"] = MegaBytes(gzipped);
    state.counters["pigz_MiB"] = MegaBytes(pigzipped);
    state.counters["zip_ok"] = TestSupport::UnzipTest(input + ".zip").exitCode == 0;
}
BENCHMARK(BM_ZipStepAgainstGzipAndPigz)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
