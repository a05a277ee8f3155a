// The upload-file manager's database operations, each beside the sqlite3 shell doing the same work on the
// same kind of file in the same run. Each side runs `Repetitions` times, the two sides taking turns, and each
// figure is given as the minimum and the median of its runs; ratio_median is ours over the shell's.
//
// Both sides write with the program's settings: a write-ahead log and synchronous=NORMAL, so every commit
// costs the same disk syncs on either side. The manager keeps one connection open across its operations,
// with its settings applied and its statements prepared once; the shell likewise opens the file once per run
// and repeats its statements in it, and the shell's own start, measured alone, is taken off its time.
//
// BM_SaveQueuedFiles: 10,000 new files queued one call each (SaveFile: look the path up, insert in a
// transaction of its own) beside one shell run that inserts the same rows one transaction each (its start, a
// few milliseconds, is left in); ours_extra_us_per_file is what the manager adds to each insert.
// BM_PagingRefill: the first row shown at a position of a 100,000-row history after the file changed: a new
// manager opens the file, reads the ids of the whole list in its order (the cache refill) and then the row by
// id; the shell opens the file, selects the same ids in the same order and then the same row.
// BM_PagingCached: the same position with the ids cached: the manager sees that the file has not changed and
// reads the row by id; the shell reads the row by id.
// BM_CountProcessed, BM_CountFailed: count, on both sides.
// BM_UpdateFile: saving a changed stored row again (look up, update in a transaction of its own) beside the
// shell's same update.
#include "db/MainDBFilters.h"
#include "db/SQLiteDateTime.h"
#include "engine/UploadFileManager.h"
#include "tests/support/BenchTiming.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using TestSupport::Median;
using TestSupport::Min;
using TestSupport::Seconds;
using TestSupport::ShellQuote;

using Clock = std::chrono::steady_clock;
using Domain::UploadFile;
using Domain::UploadFileManager;

constexpr int Repetitions = 5;
constexpr int HistoryRows = 100'000;
constexpr int QueuedFiles = 10'000;

// The statements that give the shell the program's write settings.
constexpr char WriteSettings[] = ".output /dev/null\npragma journal_mode = wal;\n.output stdout\n"
                                 "pragma synchronous = normal;\n"
                                 "pragma foreign_keys = on;\n";

// Runs a script through one shell process on dbPath; aborts when the shell reports an error.
void RunShellScript(const std::string& dbPath, const std::string& script, const std::string& scriptPath) {
    {
        std::ofstream out(scriptPath, std::ios::binary);
        out << script;
    }
    const auto result = TestSupport::RunCommand("sqlite3 -batch -bail " + ShellQuote(dbPath) + " < " +
                                                ShellQuote(scriptPath));
    if (result.exitCode != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", result.output.c_str());
        std::abort();
    }
}

// Seconds per call on both sides, each side run `Repetitions` times in turns.
struct SideBySide {
    std::vector<double> ours;
    std::vector<double> shell;
};

// Runs both sides and reports them in `unit` (seconds times scale).
SideBySide Measure(benchmark::State& state, const std::function<double()>& ours,
                   const std::function<double()>& shell, double scale, const std::string& unit) {
    SideBySide times;
    for (auto _ : state) {
        for (int i = 0; i < Repetitions; ++i) {
            times.ours.push_back(ours());
            times.shell.push_back(shell());
        }
    }
    state.counters["ours_min_" + unit] = Min(times.ours) * scale;
    state.counters["ours_median_" + unit] = Median(times.ours) * scale;
    state.counters["shell_min_" + unit] = Min(times.shell) * scale;
    state.counters["shell_median_" + unit] = Median(times.shell) * scale;
    state.counters["ratio_min"] = Min(times.ours) / Min(times.shell);
    state.counters["ratio_median"] = Median(times.ours) / Median(times.shell);
    return times;
}

UploadFile QueuedFile(int i) {
    UploadFile file;
    char path[64];
    std::snprintf(path, sizeof path, "/survey/line_%05d.p190", i);
    file.path = path;
    file.size = 1'000'000 + i;
    file.modified_date = TDateTime(TDateTime::Encode(2024, 1, 1).Value() + i / 86400.0);
    file.upload_file_type = Domain::ToInt(Domain::UploadFileType::P1);
    file.upload_status = Domain::ToInt(Domain::UploadStatus::Pending);
    return file;
}

std::string InsertStatement(const UploadFile& file) {
    return "insert into upload_file values (NULL," + std::to_string(file.project_id) + "," +
           DB::SqlTextLiteral(file.path) + "," + std::to_string(file.size) + "," +
           std::to_string(file.uploaded_size) + "," +
           DB::SqlTextLiteral(DB::FormatDateTimeText(file.modified_date)) + "," +
           DB::SqlTextLiteral(DB::FormatDateTimeText(file.uploaded_date)) + "," +
           std::to_string(file.upload_file_type) + "," + std::to_string(file.upload_status) + "," +
           DB::SqlTextLiteral(file.err_msg) + "," + std::to_string(file.num_failed_uploads) + ");\n";
}

// A new database file with the program's schema and one project, as the manager makes it.
std::string NewProjectFile(const TestSupport::TempDir& folder, const std::string& name) {
    const std::string path = folder.File(name);
    std::filesystem::remove(path);
    UploadFileManager manager;
    if (!manager.SetProject(path, "Bench"))
        std::abort();
    return path;
}

void BM_SaveQueuedFiles(benchmark::State& state) {
    TestSupport::TempDir folder;
    std::string inserts = WriteSettings;
    for (int i = 0; i < QueuedFiles; ++i) {
        UploadFile file = QueuedFile(i);
        file.project_id = 1;
        inserts += InsertStatement(file);
    }
    const SideBySide times = Measure(
        state,
        [&] {
            UploadFileManager manager;
            if (!manager.SetProject(NewProjectFile(folder, "ours.db"), "Bench"))
                std::abort();
            return Seconds([&] {
                for (int i = 0; i < QueuedFiles; ++i) {
                    UploadFile file = QueuedFile(i);
                    if (!manager.SaveFile(file))
                        std::abort();
                }
            });
        },
        [&] {
            const std::string path = NewProjectFile(folder, "shell.db");
            return Seconds([&] { RunShellScript(path, inserts, folder.File("inserts.sql")); });
        },
        1e3, "ms");
    state.counters["ours_extra_us_per_file"] = (Median(times.ours) - Median(times.shell)) / QueuedFiles * 1e6;
}
BENCHMARK(BM_SaveQueuedFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// A 100,000-row history of one project, made once and removed at exit.
class History {
public:
    History() {
        if (!manager.SetProject(dbPath, "Bench"))
            std::abort();
        coldManager = manager;
        RunShellScript(
            dbPath,
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
                std::to_string(HistoryRows - 1) +
                ") insert into upload_file select null, 1, '/survey/line_' || i || '.p190', 1000000 + "
                "i, 1000 + i, strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || i || ' seconds'), "
                "'2024-06-01 00:00:00.000', 2, 2 + i % 3, '', 0 from n order by random();",
            folder.File("fill.sql"));
        for (int i = 0; i < 5; ++i)
            starts.push_back(Seconds([&] { RunShellScript(dbPath, "", folder.File("empty.sql")); }));
        shellStart = Median(starts);
    }

    // Seconds per repetition of one shell run that opens the file and repeats script reps times, less the
    // shell's own start.
    double ShellSeconds(const std::string& open, const std::string& script, int reps) {
        std::string all = open;
        for (int i = 0; i < reps; ++i)
            all += script;
        const double seconds = Seconds([&] { RunShellScript(dbPath, all, folder.File("script.sql")); });
        return std::max(0.0, seconds - shellStart) / reps;
    }

    std::string ReadOnlyOpen() const { return ".open --readonly " + ShellQuote(dbPath) + "\n"; }
    std::string WritableOpen() const { return ".open " + ShellQuote(dbPath) + "\n" + WriteSettings; }

    TestSupport::TempDir folder;
    std::string dbPath = folder.File("main_db.db");
    UploadFileManager manager;
    UploadFileManager coldManager; // copied before any list was read: its copies start with no cached ids
    std::vector<double> starts;
    double shellStart = 0;
};

History& Data() {
    static History history;
    return history;
}

// Seconds per call of work, over reps calls.
double PerCall(int reps, const std::function<void()>& work) {
    return Seconds([&] {
               for (int i = 0; i < reps; ++i)
                   work();
           }) /
           reps;
}

std::string HistoryIds() {
    return "select id from upload_file " + std::string(DB::UploadFilesProcessedFilter(1, true, false, 0)) +
           ";\n";
}

std::string RowById(std::int32_t id) {
    return "select * from upload_file " + std::string(DB::IdFilter(id)) + ";\n";
}

void BM_PagingRefill(benchmark::State& state) {
    History& data = Data();
    const int offset = static_cast<int>(state.range(0));
    const std::int32_t id = data.manager.GetProcessedAt(offset).id;
    // The shell prints the ids and the row where nobody reads them, as the manager keeps the ids where nobody
    // shows them.
    const std::string shell = ".output /dev/null\n" + HistoryIds() + RowById(id) + ".output stdout\n";
    constexpr int Reps = 10;
    Measure(
        state,
        [&] {
            return PerCall(Reps, [&] {
                UploadFileManager cold = data.coldManager;
                benchmark::DoNotOptimize(cold.GetProcessedAt(offset));
            });
        },
        [&] {
            std::string opened;
            for (int i = 0; i < Reps; ++i)
                opened += data.ReadOnlyOpen() + shell;
            return data.ShellSeconds("", opened, 1) / Reps;
        },
        1e6, "us");
}
// Positions near the top are read with an offset query and never fill the cache.
BENCHMARK(BM_PagingRefill)->Arg(50'000)->Arg(HistoryRows - 1)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_PagingCached(benchmark::State& state) {
    History& data = Data();
    const int offset = static_cast<int>(state.range(0));
    const std::int32_t id = data.manager.GetProcessedAt(offset).id;
    const std::string shell = ".output /dev/null\n" + RowById(id) + ".output stdout\n";
    constexpr int Reps = 200;
    Measure(
        state,
        [&] { return PerCall(Reps, [&] { benchmark::DoNotOptimize(data.manager.GetProcessedAt(offset)); }); },
        [&] { return data.ShellSeconds(data.ReadOnlyOpen(), shell, Reps); }, 1e6, "us");
}
BENCHMARK(BM_PagingCached)
    ->Arg(0)
    ->Arg(50'000)
    ->Arg(HistoryRows - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

void CountSideBySide(benchmark::State& state, int (UploadFileManager::*count)(), const std::string& where) {
    History& data = Data();
    const std::string shell = "select count(*) from upload_file " + where + ";\n";
    constexpr int Reps = 50;
    Measure(
        state, [&] { return PerCall(Reps, [&] { benchmark::DoNotOptimize((data.manager.*count)()); }); },
        [&] { return data.ShellSeconds(data.ReadOnlyOpen(), shell, Reps); }, 1e6, "us");
}

void BM_CountProcessed(benchmark::State& state) {
    CountSideBySide(state, &UploadFileManager::CountProcessed,
                    DB::UploadFilesProcessedFilter(1, false, false, 0));
}
BENCHMARK(BM_CountProcessed)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_CountFailed(benchmark::State& state) {
    CountSideBySide(state, &UploadFileManager::CountFailed, DB::UploadFilesProcessedFailedFilter(1));
}
BENCHMARK(BM_CountFailed)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_UpdateFile(benchmark::State& state) {
    History& data = Data();
    UploadFile file = data.manager.GetFileByPath("/survey/line_50000.p190");
    constexpr int Reps = 100;
    Measure(
        state,
        [&] {
            return PerCall(Reps, [&] {
                ++file.num_failed_uploads;
                if (!data.manager.SaveFile(file))
                    std::abort();
            });
        },
        [&] {
            ++file.num_failed_uploads;
            const std::string update =
                "update upload_file set project_id = 1, path = " + DB::SqlTextLiteral(file.path) +
                ", size = " + std::to_string(file.size) +
                ", uploaded_size = " + std::to_string(file.uploaded_size) +
                ", modified_date = " + DB::SqlTextLiteral(DB::FormatDateTimeText(file.modified_date)) +
                ", uploaded_date = " + DB::SqlTextLiteral(DB::FormatDateTimeText(file.uploaded_date)) +
                ", upload_file_type = " + std::to_string(file.upload_file_type) +
                ", upload_status = " + std::to_string(file.upload_status) +
                ", err_msg = '', num_failed_uploads = " + std::to_string(file.num_failed_uploads) +
                " where id = " + std::to_string(file.id) + " ;\n";
            return data.ShellSeconds(data.WritableOpen(), update, Reps);
        },
        1e6, "us");
}
BENCHMARK(BM_UpdateFile)->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
