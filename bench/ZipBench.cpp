// Zipping a 512 MiB survey-like text file (80-column numeric records) with the zip writer process, against
// `gzip -6` on the same file in the same run. The counter `ratio` is our time over gzip's; the aim is at most
// 1.1. Both write their output into the same temporary folder; ours also syncs it to disk before the rename.
#include "app/ZLibWriterProcess.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

constexpr int64_t DataBytes = int64_t{512} << 20;

void AppendNumber(std::string& line, int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        line.append(width - digits.size(), ' ');
    line += digits;
}

// Receiver records in the spirit of UKOOA P1/90: a line name, a point number, coordinates that drift from
// point to point and a depth, padded to 80 columns.
void WriteSurveyText(const std::string& path, int64_t bytes) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    uint32_t seed = 2024;
    int64_t easting = 4563217, northing = 61234567, written = 0;
    for (int64_t point = 1000; written < bytes; ++point) {
        seed = seed * 1664525u + 1013904223u;
        easting += 125 + static_cast<int64_t>(seed >> 28) - 8;
        northing += static_cast<int64_t>((seed >> 20) & 0x3F) - 32;
        std::string line = "RL1234P1";
        AppendNumber(line, point, 6);
        AppendNumber(line, easting, 10);
        AppendNumber(line, northing, 11);
        AppendNumber(line, 100 + static_cast<int64_t>((seed >> 8) & 0xFF), 6);
        AppendNumber(line, point % 360, 4);
        line.append(80 - line.size(), ' ');
        line += '\n';
        block += line;
        written += static_cast<int64_t>(line.size());
        if (block.size() >= (1u << 20)) {
            out << block;
            block.clear();
        }
    }
    out << block;
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ZipSurveyFileAgainstGzip(benchmark::State& state) {
    const TestSupport::TempDir folder;
    const std::string input = folder.File("survey.p190");
    WriteSurveyText(input, DataBytes);
    const std::string archive = folder.File("survey.p190.zip");
    const std::string gzipped = folder.File("survey.p190.gz");

    double ours = 0, gzip = 0;
    bool failed = false;
    for (auto _ : state) {
        ours = Seconds([&] {
            App::ZLibWriterProcess process(archive, {input}, DataBytes);
            process.Start();
            while (!process.IsStopRequested())
                process.Step();
            process.Finish();
            failed = failed || process.HasErrors();
        });
        gzip = Seconds([&] {
            failed = std::system(("gzip -6 -c '" + input + "' > '" + gzipped + "'").c_str()) != 0 || failed;
        });
    }
    if (failed)
        state.SkipWithError("zipping failed");
    state.counters["ours_s"] = ours;
    state.counters["gzip_s"] = gzip;
    state.counters["ratio"] = gzip > 0 ? ours / gzip : 0;
    state.counters["zip_MiB"] = static_cast<double>(std::filesystem::file_size(archive)) / (1 << 20);
    state.counters["gz_MiB"] = static_cast<double>(std::filesystem::file_size(gzipped)) / (1 << 20);
    state.SetBytesProcessed(DataBytes * state.iterations());
}
BENCHMARK(BM_ZipSurveyFileAgainstGzip)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
