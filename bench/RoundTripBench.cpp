// Decimation and undecimation of UKOOA P1/90 files, each run in a child process of its own so that its time,
// its CPU time and its peak resident memory are its own.
//
// BM_RoundTripAgainstGzip: a 1 GB survey line, decimated into a plain file, the result undecimated into a
// plain file, and `gzip -6` on the same input (then `sync` of its output, as ours sync theirs), five rounds
// each (interleaved), min and median seconds. Aim: undecimation within 2 x decimation. Decimation into a zip
// archive (as the main process runs it) is reported beside them. `*_cores` is CPU time over wall time of the
// median round: decimation and undecimation into a plain file and gzip each run on one core; into a zip
// archive the decimator runs on one core and the zip writer deflates its output on one thread per processor
// beside it. `restored_same` is 1 when the undecimated file equals the input byte for byte (`cmp`).
// Run it alone: `build/bench/bench_RoundTripBench` (it takes some minutes and 3 GB of /tmp).
//
// BM_HugeLines: a small survey line holding a 300 MB R line, alone and behind a 300 MB header line (so that
// the stream source looks past the first 1000 bytes for the first line end, and type detection decides on a
// line it holds only the start of). The peak resident memory of type detection, decimation and undecimation:
// it must stay flat, far below the line's length.
//
// BM_HugeP111Line: the same for a P1/11 file with a 300 MB R line, which the P1/11 processors rewrite in
// pieces.
#include "survey/P1DecimatorProcess.h"
#include "survey/P1File.h"
#include "tests/support/BenchRounds.h"
#include "tests/support/P1Fixtures.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int64_t DataBytes = 1'000'000'000;
constexpr int Rounds = 5;
constexpr size_t HugeLineBytes = 300'000'000;

using TestSupport::MeasureSideInChild;

bool RunDecimator(const std::string& input, int mode, bool zipOutput) {
    Domain::P1DecimatorProcess process(input, mode);
    process.zipOutput = zipOutput;
    process.GetOutputPath();
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    return !process.HasErrors();
}

// Whether the first `bytes` bytes of both files are the same (`cmp`).
bool SameStart(const std::string& a, const std::string& b, uintmax_t bytes) {
    return std::system(("cmp -s -n " + std::to_string(bytes) + " '" + a + "' '" + b + "'").c_str()) == 0;
}

uintmax_t Size(const std::string& path) {
    std::error_code error;
    return std::filesystem::file_size(path, error);
}

double MegaBytes(const std::string& path) {
    return static_cast<double>(Size(path)) / 1e6;
}

void BM_RoundTripAgainstGzip(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("L01.p190");
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = DataBytes;
    if (!TestSupport::WriteP190Survey(input, options)) {
        state.SkipWithError("could not write the survey file");
        return;
    }
    const std::string decimated = input + ".~decimated_v1";
    const std::string restored = input + ".~undecimated";
    const std::string gzipped = folder.File("L01.p190.gz");
    TestSupport::SideRuns rounds;
    for (auto _ : state) {
        for (int round = 0; round < Rounds; ++round) {
            rounds.Add("gzip", MeasureSideInChild(
                                   [&] { return TestSupport::CompressWithTool("gzip -6", input, gzipped); }));
            rounds.Add("zipped",
                       MeasureSideInChild([&] { return RunDecimator(input, Domain::P1Decimate, true); }));
            rounds.Add("decimate",
                       MeasureSideInChild([&] { return RunDecimator(input, Domain::P1Decimate, false); }));
            rounds.Add("undecimate", MeasureSideInChild([&] {
                           return RunDecimator(decimated, Domain::P1UnDecimate, false);
                       }));
        }
    }
    if (rounds.Failed())
        state.SkipWithError("a run failed");
    for (const auto& [name, value] : rounds.Counters())
        state.counters[name] = value;
    const double gzip = rounds.MedianSeconds("gzip");
    state.counters["undecimate_over_decimate"] =
        rounds.MedianSeconds("undecimate") / rounds.MedianSeconds("decimate");
    state.counters["decimate_over_gzip"] = rounds.MedianSeconds("decimate") / gzip;
    state.counters["zipped_over_gzip"] = rounds.MedianSeconds("zipped") / gzip;
    state.counters["undecimate_over_gzip"] = rounds.MedianSeconds("undecimate") / gzip;
    state.counters["input_MB"] = MegaBytes(input);
    state.counters["gz_MB"] = MegaBytes(gzipped);
    state.counters["decimated_MB"] = MegaBytes(decimated);
    state.counters["zipped_MB"] = MegaBytes(decimated + ".zip");
    state.counters["restored_same"] =
        Size(input) == Size(restored) && SameStart(input, restored, Size(input));
}
BENCHMARK(BM_RoundTripAgainstGzip)->Iterations(1)->Unit(benchmark::kSecond);

// A survey line with a huge R record amid ordinary ones, and the same behind a huge header line.
bool WriteHugeLineFile(const std::string& path, bool hugeFirstLine) {
    TestSupport::P190SurveyOptions options;
    options.minimumBytes = 2'000'000;
    std::vector<std::string> lines = TestSupport::SplitLines(TestSupport::MakeP190Survey(options));
    const std::string record = lines[10];
    std::ofstream out(path, std::ios::binary);
    const auto writeHuge = [&](const std::string& start) {
        out << start;
        const std::string piece(1 << 20, '9');
        for (size_t written = start.size(); written < HugeLineBytes; written += piece.size())
            out << piece;
        out << "\r\n";
    };
    if (hugeFirstLine)
        writeHuge("H0100SURVEY AREA");
    for (size_t i = 0; i < lines.size(); ++i) {
        out << lines[i] << "\r\n";
        if (i == lines.size() / 2)
            writeHuge(record);
    }
    out << "EOF";
    return static_cast<bool>(out);
}

void BM_HugeLines(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const bool hugeFirstLine = state.range(0) != 0;
    const std::string input = folder.File("L01.p190");
    if (!WriteHugeLineFile(input, hugeFirstLine)) {
        state.SkipWithError("could not write the file");
        return;
    }
    TestSupport::SideRun detect, decimate, undecimate;
    for (auto _ : state) {
        detect =
            MeasureSideInChild([&] { return Domain::P1File::DetectFileType(input) == Domain::PxP190File; });
        decimate = MeasureSideInChild([&] { return RunDecimator(input, Domain::P1Decimate, false); });
        undecimate = MeasureSideInChild(
            [&] { return RunDecimator(input + ".~decimated_v1", Domain::P1UnDecimate, false); });
    }
    if (!detect.ok || !decimate.ok || !undecimate.ok)
        state.SkipWithError("a run failed");
    state.counters["input_MB"] = MegaBytes(input);
    state.counters["detect_peak_MB"] = detect.peakMB;
    state.counters["decimate_peak_MB"] = decimate.peakMB;
    state.counters["undecimate_peak_MB"] = undecimate.peakMB;
    state.counters["decimate_s"] = decimate.seconds;
    state.counters["undecimate_s"] = undecimate.seconds;
    // The input ends with a bare "EOF"; the restored file ends that line with CR LF, as it ends every line.
    const std::string restored = input + ".~undecimated";
    state.counters["restored_same"] =
        Size(restored) == Size(input) + 2 && SameStart(input, restored, Size(input));
}
BENCHMARK(BM_HugeLines)->Arg(0)->Arg(1)->ArgName("huge_first_line")->Iterations(1)->Unit(benchmark::kSecond);

// A P1/11 file whose one R record goes on for 300 MB: receivers, then a region of zeros (as a crash leaves
// in a file) and bytes that hold no number. P1/11 R lines are rewritten whatever their length.
bool WriteHugeP111File(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "IOGP,P1/"
           "11,1,1.1\nH1,x\nR1,0,0,1,L1,1001,1,2,3,0,1,1,456789.1,6543210.3,1,2,3,4,5,6,7,8,9,10,11,12,13,14";
    for (int receiver = 0; receiver < 1000; ++receiver)
        out << "," << 456789 + receiver << ".5,6543210.7,1,2,3,4,5,6,7,8";
    const std::string zeros(1 << 20, '\0');
    const std::string text(1 << 20, 'x');
    for (size_t written = 0; written < HugeLineBytes; written += 2 * zeros.size())
        out << "," << zeros << "," << text;
    out << "\nEOF\n";
    return static_cast<bool>(out);
}

void BM_HugeP111Line(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("L01.p111");
    if (!WriteHugeP111File(input)) {
        state.SkipWithError("could not write the file");
        return;
    }
    TestSupport::SideRun decimate, undecimate;
    for (auto _ : state) {
        decimate = MeasureSideInChild([&] { return RunDecimator(input, Domain::P1Decimate, false); });
        undecimate = MeasureSideInChild(
            [&] { return RunDecimator(input + ".~decimated_v1", Domain::P1UnDecimate, false); });
    }
    if (!decimate.ok || !undecimate.ok)
        state.SkipWithError("a run failed");
    state.counters["input_MB"] = MegaBytes(input);
    state.counters["decimate_peak_MB"] = decimate.peakMB;
    state.counters["undecimate_peak_MB"] = undecimate.peakMB;
    state.counters["decimate_s"] = decimate.seconds;
    state.counters["undecimate_s"] = undecimate.seconds;
}
BENCHMARK(BM_HugeP111Line)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
