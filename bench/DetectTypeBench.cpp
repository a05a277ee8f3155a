// Telling that a 10 GB file of NUL bytes (sparse: it costs no disk) is not a P1 file, against `head -c 10M`
// of the same file, five rounds each (interleaved). Detection looks at the first 10 MB of a file, so it
// should cost about what reading 10 MB costs, not what reading 10 GB does.
//
// Sides:
// - detect: P1File::DetectFileType on the file, as the decimator calls it;
// - decimate: a P1DecimatorProcess's Start on the file, up to its "File is not a P1 file" (what a user waits
//   for when a file of the wrong kind reaches the decimator);
// - head: `head -c 10M file > /dev/null`.
// Counters: per side the minimum and the median seconds; the ratios of the medians to head (aim: a few, far
// from the thousand a read of the whole file would take).
#include "survey/DomainDefinitions.h"
#include "survey/P1DecimatorProcess.h"
#include "survey/P1File.h"
#include "tests/support/BenchRounds.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

constexpr uintmax_t FileBytes = 10'000'000'000;
constexpr int Rounds = 5;

bool Detect(const std::string& path) {
    return Domain::P1File::DetectFileType(path, Domain::PxUnknownFile) == Domain::PxUnknownFile;
}

bool StartDecimator(const std::string& path) {
    Domain::P1DecimatorProcess process(path, Domain::P1Decimate);
    process.GetOutputPath();
    process.Start();
    const bool refused = process.IsStopRequested() &&
                         process.GetErrorsText() == "File is not a P1 file and will not be processed\n";
    process.Finish();
    return refused;
}

void BM_DetectTypeOfALargeFileAgainstHead(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("nul.p190");
    std::error_code error;
    TestSupport::WriteFile(input, "");
    std::filesystem::resize_file(input, FileBytes, error);
    if (error) {
        state.SkipWithError("could not make the sparse file");
        return;
    }
    const std::string head = "head -c 10M " + TestSupport::ShellQuote(input) + " > /dev/null";

    TestSupport::SideRuns runs;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            runs.Add("head",
                     TestSupport::MeasureSide([&] { return TestSupport::TimeCommand(head).has_value(); }));
            runs.Add("detect", TestSupport::MeasureSide([&] { return Detect(input); }));
            runs.Add("decimate", TestSupport::MeasureSide([&] { return StartDecimator(input); }));
        }
    }
    if (runs.Failed())
        state.SkipWithError("a run failed");
    for (const auto& [name, value] : runs.Counters())
        state.counters[name] = value;
    const double headSeconds = runs.MedianSeconds("head");
    state.counters["detect_over_head"] = runs.MedianSeconds("detect") / headSeconds;
    state.counters["decimate_over_head"] = runs.MedianSeconds("decimate") / headSeconds;
    state.counters["file_GB"] = static_cast<double>(FileBytes) / 1e9;
}
BENCHMARK(BM_DetectTypeOfALargeFileAgainstHead)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
