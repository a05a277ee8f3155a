// Cost of the upload-file manager's database operations on a history of 100,000 rows of one project, each
// set beside the same statement run by the sqlite3 shell on the same file. Every manager operation opens and
// closes the database, so the shell reopens the file before each statement too.
#include "db/MainDBFilters.h"
#include "engine/UploadFileManager.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using TestSupport::Shell;
using TestSupport::ShellQuote;

constexpr int Rows = 100'000;

// The database and a manager on it, made once and removed at exit.
class Fixture {
public:
    Fixture() {
        if (!manager.SetProject(dbPath, "Bench"))
            std::abort();
        const std::string fill =
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
            std::to_string(Rows - 1) +
            ") insert into upload_file select null, 1, '/survey/line_' || i || '.p190', 1000000 + i, "
            "1000 + i, strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || i || ' seconds'), "
            "'2024-06-01 00:00:00.000', 2, 2 + i % 3, '', 0 from n order by random();";
        // The shell prints nothing for an insert that works.
        if (!Shell(dbPath, fill).empty())
            std::abort();
        shellStart = ShellSeconds("", 1, 5);
    }

    // Wall time of one shell run of script repeated reps times, less the shell's own start, per repetition.
    double ShellSeconds(const std::string& script, int reps, int runs = 1) {
        const std::string file = folder.File("script.sql");
        {
            std::ofstream out(file, std::ios::binary);
            for (int i = 0; i < reps; ++i)
                out << script;
        }
        const auto start = Clock::now();
        for (int i = 0; i < runs; ++i)
            Shell(dbPath, ".read " + file + "\n");
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count() / runs;
        return std::max(0.0, seconds - shellStart) / reps;
    }

    std::string ReadOnlyOpen() const { return ".open --readonly " + ShellQuote(dbPath) + "\n"; }
    std::string WritableOpen() const {
        // The manager's connection settings, so the comparison is not one of disk syncs.
        return ".open " + ShellQuote(dbPath) + "\npragma synchronous = off;\npragma journal_mode = memory;\n";
    }

    TestSupport::TempDir folder;
    std::string dbPath = folder.File("main_db.db");
    Domain::UploadFileManager manager;
    double shellStart = 0;
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

template <class Work> double SecondsPerCall(benchmark::State& state, Work&& work) {
    const auto start = Clock::now();
    for (auto _ : state)
        work();
    return std::chrono::duration<double>(Clock::now() - start).count() /
           static_cast<double>(state.iterations());
}

void Report(benchmark::State& state, double ours, double shell) {
    state.counters["us"] = ours * 1e6;
    state.counters["shell_us"] = shell * 1e6;
    state.counters["ratio_to_shell"] = shell > 0 ? ours / shell : 0;
}

std::string HistoryAt(int offset) {
    return "select * from upload_file " + std::string(DB::UploadFilesProcessedFilter(1, true, true, offset)) +
           ";\n";
}

int ShellReps(int offset) {
    return offset > 1000 ? 10 : 200;
}

// The steady cost: the list's ids are read once after each change of the file.
void BM_GetProcessedAt(benchmark::State& state) {
    Fixture& data = Data();
    const int offset = static_cast<int>(state.range(0));
    Domain::UploadFileManager manager = data.manager;
    manager.GetProcessedAt(offset);
    const double ours =
        SecondsPerCall(state, [&] { benchmark::DoNotOptimize(manager.GetProcessedAt(offset)); });
    Report(state, ours, data.ShellSeconds(data.ReadOnlyOpen() + HistoryAt(offset), ShellReps(offset)));
}
BENCHMARK(BM_GetProcessedAt)->Arg(0)->Arg(50'000)->Arg(Rows - 1)->Unit(benchmark::kMicrosecond);

// The first call after a change of the file, which reads the list's ids again.
void BM_GetProcessedAtAfterChange(benchmark::State& state) {
    Fixture& data = Data();
    const int offset = static_cast<int>(state.range(0));
    const double ours = SecondsPerCall(state, [&] {
        Domain::UploadFileManager fresh = data.manager;
        benchmark::DoNotOptimize(fresh.GetProcessedAt(offset));
    });
    Report(state, ours, data.ShellSeconds(data.ReadOnlyOpen() + HistoryAt(offset), ShellReps(offset)));
}
BENCHMARK(BM_GetProcessedAtAfterChange)->Arg(50'000)->Arg(Rows - 1)->Unit(benchmark::kMicrosecond);

void BM_CountProcessed(benchmark::State& state) {
    Fixture& data = Data();
    const double ours =
        SecondsPerCall(state, [&] { benchmark::DoNotOptimize(data.manager.CountProcessed()); });
    const std::string count = "select count(*) from upload_file " +
                              std::string(DB::UploadFilesProcessedFilter(1, false, false, 0)) + ";\n";
    Report(state, ours, data.ShellSeconds(data.ReadOnlyOpen() + count, 100));
}
BENCHMARK(BM_CountProcessed)->Unit(benchmark::kMicrosecond);

void BM_CountFailed(benchmark::State& state) {
    Fixture& data = Data();
    const double ours = SecondsPerCall(state, [&] { benchmark::DoNotOptimize(data.manager.CountFailed()); });
    const std::string count =
        "select count(*) from upload_file " + std::string(DB::UploadFilesProcessedFailedFilter(1)) + ";\n";
    Report(state, ours, data.ShellSeconds(data.ReadOnlyOpen() + count, 100));
}
BENCHMARK(BM_CountFailed)->Unit(benchmark::kMicrosecond);

// Saving a row that is already stored: the status changes the engine makes all the time.
void BM_SaveFile(benchmark::State& state) {
    Fixture& data = Data();
    Domain::UploadFile file = data.manager.GetFileByPath("/survey/line_50000.p190");
    const double ours = SecondsPerCall(state, [&] {
        ++file.num_failed_uploads;
        benchmark::DoNotOptimize(data.manager.SaveFile(file));
    });
    const std::string update =
        "update upload_file set project_id = 1, path = '/survey/line_50000.p190', size = 1050000, "
        "uploaded_size = 51000, modified_date = '2024-01-01 13:53:20.000', uploaded_date = '2024-06-01 "
        "00:00:00.000', upload_file_type = 2, upload_status = 4, err_msg = '', num_failed_uploads = 1 "
        "where id = " +
        std::to_string(file.id) + " ;\n";
    Report(state, ours, data.ShellSeconds(data.WritableOpen() + update, 200));
}
BENCHMARK(BM_SaveFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
