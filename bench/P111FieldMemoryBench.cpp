// Peak memory of decimating a P1/11 file whose one R1 record holds a field of 16, 64 and 256 MiB of digits,
// against `wc -l` reading the same file, each in a process of its own measured by GNU time's maximum resident
// set size (`/usr/bin/time -f %M`).
//
// Two records, each in a file of its own:
// - receiver: the digits are a receiver's easting; the decimator reads the record through to the field's end
//   and refuses the file (no coordinate has as many digits), writing nothing that stays;
// - reference: the digits are the reference easting of a record without receivers, which is carried as it
//   is: the whole field goes to the output file.
// Counters per record and size: our peak and that of `wc -l` in MB, and their ratio (aim: under 4, the same
// at every size, so memory does not grow with the field). The file is written in pieces of 1 MiB.
#include "survey/P1DecimatorProcess.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace {

constexpr size_t MiB = 1 << 20;
constexpr const char* DecimateCommand = "--decimate";

// Decimates the file, in this process: what the child that GNU time measures runs.
int DecimateHere(const std::string& input) {
    Domain::P1DecimatorProcess process(input, Domain::P1Decimate);
    process.GetOutputPath();
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    std::cout << process.GetErrorsText();
    return 0;
}

// An IOGP header line, then one R1 record with `fieldMiB` MiB of digits in the field `fieldNumber`.
bool WriteSurvey(const std::string& path, size_t fieldMiB, int fieldNumber) {
    std::ofstream file(path, std::ios::binary);
    file << "IOGP,P1/11,1,1.1,0,2024:01:15,10:00:00,Korvane\n";
    file << "R1,0,LINE001,,2101,1,1,2024:015:12:00:06.25,,,1,1";
    for (int field = 13; field <= fieldNumber; ++field)
        file << (field == fieldNumber ? "," : ",0.0");
    const std::string piece(MiB, '7');
    for (size_t i = 0; i < fieldMiB; ++i)
        file << piece;
    file << ",6712004.5\n";
    return static_cast<bool>(file);
}

// GNU time's maximum resident set size of the command, in MB; -1 when it cannot be read. The command's
// output goes to `output`.
double PeakMB(const std::string& command, const std::string& report, const std::string& output) {
    const TestSupport::CommandResult result =
        TestSupport::RunCommand("/usr/bin/time -f %M -o " + TestSupport::ShellQuote(report) + " " + command +
                                " > " + TestSupport::ShellQuote(output));
    std::ifstream file(report);
    double kilobytes = -1;
    if (result.exitCode != 0 || !(file >> kilobytes))
        return -1;
    return kilobytes / 1024.0;
}

std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

void BM_P111FieldPeakMemory(benchmark::State& state) {
    const auto fieldMiB = static_cast<size_t>(state.range(0));
    const int fieldNumber = static_cast<int>(state.range(1));
    const TestSupport::TempDir folder;
    const std::string input = folder.File("L01.p111");
    if (!WriteSurvey(input, fieldMiB, fieldNumber)) {
        state.SkipWithError("could not write the survey file");
        return;
    }
    const std::string report = folder.File("time.txt");
    const std::string said = folder.File("said.txt");
    double ours = -1;
    double wc = -1;
    for (auto _ : state) {
        ours = PeakMB(TestSupport::ShellQuote(SelfPath()) + " " + DecimateCommand + " " +
                          TestSupport::ShellQuote(input),
                      report, said);
        wc = PeakMB("wc -l " + TestSupport::ShellQuote(input), report, folder.File("wc.txt"));
    }
    if (ours < 0 || wc <= 0) {
        state.SkipWithError("GNU time gave no peak");
        return;
    }
    // The run did what the record asks for: refused it, or carried the field into the output.
    const std::string errors = TestSupport::ReadFile(said);
    std::error_code ignored;
    const bool refused = errors.find("holds a number too long for a coordinate") != std::string::npos;
    const bool carried =
        errors.empty() && std::filesystem::file_size(input + ".~decimated_v1", ignored) > fieldMiB * MiB;
    if (fieldNumber == 29 ? !refused : !carried) {
        state.SkipWithError(("the decimation did not do what was expected: " + errors).c_str());
        return;
    }
    state.counters["field_MiB"] = static_cast<double>(fieldMiB);
    state.counters["peak_MB"] = ours;
    state.counters["wc_peak_MB"] = wc;
    state.counters["peak_over_wc"] = ours / wc;
}

// Field 29: a receiver's easting; field 13: the reference easting of a record without receivers.
BENCHMARK(BM_P111FieldPeakMemory)
    ->ArgNames({"MiB", "field"})
    ->ArgsProduct({{16, 64, 256}, {29, 13}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], DecimateCommand) == 0)
        return DecimateHere(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
