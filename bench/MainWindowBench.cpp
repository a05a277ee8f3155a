// The main window's lists and list commands on large projects, each beside the sqlite3 shell doing the same
// database work on the same file in the same run. Each side runs `Repetitions` times, the two sides taking
// turns; each figure is the minimum and the median of its runs, and ratio_median is ours over the shell's.
//
// BM_PaintHistory: one screen of a 100,000-row history drawn at the top, the middle and the end, right after
// the count was set again (the list then fetches every visible row afresh, each through the controller and
// the upload-file manager, which opens the database for every row). The shell selects the same page of rows
// in one query; its process start, measured alone, is taken off. A frame lasts 16 ms.
// BM_CountUpdate: what the window does after each file of a run has been booked (one row saved): the three
// counts, the row counts of both lists set, and both lists drawn, the history scrolled to its top or its end
// (where the changed file makes the list read the ids of the whole history again), beside the shell's three
// counts and the same history page in one run (start taken off).
// BM_ProcessAllAgain: "Process All Again" on 20,000 history rows (read the list, save every row Pending in
// one transaction) beside the shell's one update statement in a transaction (start included). The database is
// copied back from a template before each run of either side, untimed.
// BM_AddFiles: 5,000 chosen files queued into a project with 50,000 history rows (read the history for files
// chosen again, then save the new ones in one transaction) beside the shell inserting the same rows, each
// only when its path is not in the project yet, in one transaction (start included).
// BM_FirstPaint: the main window shown on a project with 128,000 history rows, beside the same window on a
// fresh installation (no rows): the time from show() to the window's first paint, and to the history's rows
// drawn (the window filled). ratio_median is the large project's first paint over the fresh one's: a window
// that paints before it reads its project shows in the same time whatever the project holds. Run it on a
// display with a window manager (QT_QPA_PLATFORM=xcb under Xvfb and openbox) to see what an operator sees.
#include "app/Logger.h"
#include "bench/GuiBenchSupport.h"
#include "gui/AdvListViewMediator.h"
#include "gui/MainForm.h"
#include "gui/MainFormController.h"
#include "gui/MainFormDialogs.h"
#include "gui/MainFormLists.h"
#include "gui/MainFormView.h"
#include "tests/support/BenchTiming.h"
#include "tests/support/Shell.h"
#include "tests/support/TempDir.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Domain::UploadFile;
using TestSupport::Median;
using TestSupport::Min;
using TestSupport::Seconds;

constexpr int Repetitions = 7;
constexpr int ScreenRows = 30;
// The program's write settings; the journal pragma prints its mode, which goes nowhere.
constexpr char WriteSettings[] =
    ".output /dev/null\npragma journal_mode = wal;\npragma synchronous = normal;\n"
    "pragma foreign_keys = on;\n";
constexpr char HistoryWhere[] = "where project_id = 1 and upload_status in (2, 3, 4)";

class NullView : public Gui::MainFormView {
public:
    void OnProjectLoaded() override {}
    void OnProcessingStarted() override {}
    void OnProcessingFinished() override {}
    void OnFilesChanged() override {}
    void OnProgress(const std::string&, int) override {}
    void OnProgressComplete() override {}
    void OnRunStatus(const std::string&, bool) override {}
};

class NullDialogs : public Gui::MainFormDialogs {
public:
    bool NewProject(const std::string&, App::KVNProject&) override { return false; }
    bool EditProject(App::KVNProject&) override { return false; }
    bool EditOptions(App::ApplicationSettings&) override { return false; }
    void ScheduledUpdateCheck(int&, TDateTime&) override {}
    void ManualUpdateCheck() override {}
    void ShowAbout(const std::string&, const std::string&, int) override {}
};

// The scripts print nothing (their reads go to /dev/null): any output is the shell's error.
void RunShellScript(const std::string& dbPath, const std::string& script) {
    if (const std::string output = TestSupport::Shell(dbPath, script); !output.empty()) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", output.c_str());
        std::abort();
    }
}

// Rows of project 1 made by the shell: `history` rows Processed, Failed or Do not upload, `pending` rows
// Pending, their modified dates one second apart and stored in random order, as a long survey leaves them.
std::string FillScript(int history, int pending) {
    const auto rows = [](int count, const char* prefix, const char* status) {
        return "with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
               std::to_string(count - 1) + ") insert into upload_file select null, 1, '/survey/" + prefix +
               "_' || i || '.p190', 1000000 + i, 1000 + i, strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' "
               "|| i "
               "|| ' seconds'), '2024-06-01 00:00:00.000', 2, " +
               status + ", 'Upload refused', i % 4 from n order by random();\n";
    };
    std::string script = "begin;\n" + rows(history, "line", "2 + i % 3");
    if (pending > 0)
        script += rows(pending, "queued", "0");
    return script + "commit;\n";
}

// The controller on an application folder of its own, as the window has it, its project holding the rows.
class Window {
public:
    Window(int history, int pending) {
        fs::create_directories(folder.Path() / "app");
        TestSupport::WriteFile(AppFile("Korvane.1.11"), "kept by an earlier start");
        Gui::MainFormController::Setup setup{(folder.Path() / "app").string(), AppFile("Korvane.ini")};
        controller = std::make_unique<Gui::MainFormController>(&view, &logger, &dialogs, setup);
        controller->Initialise();
        RunShellScript(Database(), FillScript(history, pending));
        fs::copy_file(Database(), folder.File("template.db"));
        for (int i = 0; i < 5; ++i)
            starts.push_back(Seconds([&] { RunShellScript(Database(), ""); }));
    }

    std::string AppFile(const std::string& name) const { return (folder.Path() / "app" / name).string(); }
    std::string Database() const { return AppFile("main_db.db"); }
    void RestoreDatabase() const {
        fs::copy_file(folder.File("template.db"), Database(), fs::copy_options::overwrite_existing);
    }
    double Shell(const std::string& script) {
        return Seconds([&] { RunShellScript(Database(), script); });
    }
    // The shell's time for the script less its own start.
    double ShellWork(const std::string& script) { return std::max(0.0, Shell(script) - Median(starts)); }

    TestSupport::TempDir folder;
    Logger logger{true};
    NullView view;
    NullDialogs dialogs;
    std::unique_ptr<Gui::MainFormController> controller;
    std::vector<double> starts;
};

// A list of the window, drawn offscreen at the size of the main window's history list.
class List {
public:
    List(Gui::MainFormController& controller, bool history)
        : source(
              history
                  ? Gui::UploadListSource(
                        [&](int first, int count) { return controller.GetProcessedRange(first, count); },
                        &Gui::HistoryListRow)
                  : Gui::UploadListSource(
                        [&](int first, int count) { return controller.GetNotProcessedRange(first, count); },
                        &Gui::PendingListRow)),
          mediator(&view, &source) {
        mediator.AddColumn("File", 0, 0);
        for (const char* caption : {"Type", "Status", "Modified", "Uploaded", "Size", "Upload Size"})
            mediator.AddColumn(caption, 100, 0);
        view.resize(1000, ScreenRows * view.verticalHeader()->defaultSectionSize());
        view.show();
        QApplication::processEvents();
    }

    void ScrollTo(int row) {
        view.scrollTo(view.model()->index(row, 0), QAbstractItemView::PositionAtTop);
        QApplication::processEvents();
    }
    // Set again after the rows changed, as the window does.
    void SetCount(int count) {
        source.Invalidate();
        mediator.SetItemCount(count);
    }
    void Paint() { view.viewport()->repaint(); }

    Gui::UploadListSource source;
    QTableView view;
    Gui::AdvListViewMediator mediator;
};

void Report(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& shell,
            double scale, const std::string& unit) {
    state.counters["ours_min_" + unit] = Min(ours) * scale;
    state.counters["ours_median_" + unit] = Median(ours) * scale;
    state.counters["shell_min_" + unit] = Min(shell) * scale;
    state.counters["shell_median_" + unit] = Median(shell) * scale;
    state.counters["ratio_median"] = Median(ours) / Median(shell);
}

void SideBySide(benchmark::State& state, const std::function<double()>& ours,
                const std::function<double()>& shell, double scale, const std::string& unit) {
    std::vector<double> oursTimes;
    std::vector<double> shellTimes;
    for (auto _ : state) {
        for (int i = 0; i < Repetitions; ++i) {
            oursTimes.push_back(ours());
            shellTimes.push_back(shell());
        }
    }
    Report(state, oursTimes, shellTimes, scale, unit);
}

std::string HistoryPage(int offset) {
    return "select * from upload_file " + std::string(HistoryWhere) + " order by modified_date, id limit " +
           std::to_string(ScreenRows) + " offset " + std::to_string(offset) + ";\n";
}

std::string ReadOnly(const std::string& script) {
    return ".output /dev/null\n" + script;
}

constexpr int HistoryRows = 100'000;

Window& LargeHistory() {
    static Window window(HistoryRows, 1'000);
    return window;
}

void BM_PaintHistory(benchmark::State& state) {
    Window& window = LargeHistory();
    List list(*window.controller, true);
    const int count = window.controller->CountProcessed();
    const int top = std::min(static_cast<int>(state.range(0)), count - ScreenRows);
    SideBySide(
        state,
        [&] {
            list.SetCount(count);
            list.ScrollTo(top);
            list.SetCount(count);
            return Seconds([&] { list.Paint(); });
        },
        [&] { return window.ShellWork(ReadOnly(HistoryPage(top))); }, 1e3, "ms");
    state.counters["frame_budget_ms"] = 16;
}
BENCHMARK(BM_PaintHistory)
    ->Arg(0)
    ->Arg(HistoryRows / 2)
    ->Arg(HistoryRows)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_CountUpdate(benchmark::State& state) {
    Window& window = LargeHistory();
    Gui::MainFormController& controller = *window.controller;
    List pending(controller, false);
    List history(controller, true);
    pending.SetCount(controller.CountNotProcessed());
    history.SetCount(controller.CountProcessed());
    const int top = std::min(static_cast<int>(state.range(0)), HistoryRows - ScreenRows);
    history.ScrollTo(top);
    UploadFile booked = controller.GetNotProcessedAt(0);
    const std::string counts =
        "select count(*) from upload_file where project_id = 1 and upload_status in (0, 1);\n"
        "select count(*) from upload_file " +
        std::string(HistoryWhere) +
        ";\nselect count(*) from upload_file where project_id = 1 and upload_status = 3;\n";
    SideBySide(
        state,
        [&] {
            // The run books a file, which changes the database under the lists.
            booked.num_failed_uploads ^= 1;
            controller.UpdateFile(booked);
            return Seconds([&] {
                const int queued = controller.CountNotProcessed();
                const int done = controller.CountProcessed();
                benchmark::DoNotOptimize(controller.CountFailed());
                pending.SetCount(queued);
                history.SetCount(done);
                pending.Paint();
                history.Paint();
            });
        },
        [&] { return window.ShellWork(ReadOnly(counts + HistoryPage(top))); }, 1e3, "ms");
    state.counters["frame_budget_ms"] = 16;
}
BENCHMARK(BM_CountUpdate)->Arg(0)->Arg(HistoryRows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ProcessAllAgain(benchmark::State& state) {
    static Window window(20'000, 0);
    const std::string update = std::string(WriteSettings) +
                               "begin;\nupdate upload_file set upload_status = 0, num_failed_uploads = 0 " +
                               HistoryWhere + ";\ncommit;\n";
    SideBySide(
        state,
        [&] {
            window.RestoreDatabase();
            const double seconds = Seconds([&] { window.controller->ProcessAllAgain(); });
            if (window.controller->CountProcessed() != 0)
                std::abort();
            return seconds;
        },
        [&] {
            window.RestoreDatabase();
            return window.Shell(update);
        },
        1e3, "ms");
}
BENCHMARK(BM_ProcessAllAgain)->Iterations(1)->Unit(benchmark::kMillisecond);

std::vector<UploadFile> ChosenFiles(int count) {
    std::vector<UploadFile> files;
    for (int i = 0; i < count; ++i) {
        UploadFile& file = files.emplace_back();
        file.path = "/survey/chosen_" + std::to_string(i) + ".p190";
        file.size = 2'000'000 + i;
        file.modified_date = TDateTime(TDateTime::Encode(2025, 1, 1).Value() + i / 86400.0);
        file.upload_file_type = Domain::ToInt(Domain::UploadFileType::P1);
    }
    return files;
}

void BM_AddFiles(benchmark::State& state) {
    static Window window(50'000, 0);
    const std::vector<UploadFile> files = ChosenFiles(5'000);
    std::string inserts = std::string(WriteSettings) + "begin;\n";
    for (const UploadFile& file : files) {
        inserts +=
            "insert into upload_file select null, 1, '" + file.path + "', " + std::to_string(file.size) +
            ", 0, '2025-01-01 00:00:00.000', '', 2, 0, '', 0 where not exists (select 1 from upload_file "
            "where project_id = 1 and path = '" +
            file.path + "');\n";
    }
    inserts += "commit;\n";
    SideBySide(
        state,
        [&] {
            window.RestoreDatabase();
            const double seconds = Seconds([&] { window.controller->AddFiles(files); });
            if (window.controller->CountNotProcessed() != static_cast<int>(files.size()))
                std::abort();
            return seconds;
        },
        [&] {
            window.RestoreDatabase();
            return window.Shell(inserts);
        },
        1e3, "ms");
}
BENCHMARK(BM_AddFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// Notes when a widget of the window first paints, and when the history list first paints rows.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget& window, QTableView& history) : window(window), history(history) {
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::Paint || !widget || widget->window() != &window)
            return false;
        const auto now = GuiBench::Clock::now();
        if (!firstPaint)
            firstPaint = now;
        if (!rowsPainted && widget == history.viewport() && history.model()->rowCount() > 0)
            rowsPainted = now;
        return false;
    }

    QWidget& window;
    QTableView& history;
    std::optional<GuiBench::Clock::time_point> firstPaint;
    std::optional<GuiBench::Clock::time_point> rowsPainted;
};

// An installation whose default project holds the history rows.
class Installation {
public:
    explicit Installation(int history) : rows(history) {
        Window filled(history, 0);
        filled.controller.reset(); // the database closed, the settings written
        fs::copy(filled.folder.Path() / "app", folder.Path() / "app", fs::copy_options::recursive);
        fs::remove(AppFile("_kvn_log.txt"));
    }
    std::string AppFile(const std::string& name) const { return (folder.Path() / "app" / name).string(); }

    // Seconds from show() to the first paint and to the history's rows drawn (or to the count set, for an
    // empty history).
    std::pair<double, double> Show() const {
        Gui::TMainForm::Setup setup;
        setup.applicationFolder = (folder.Path() / "app").string();
        setup.settingsFile = AppFile("Korvane.ini");
        setup.dialogs = std::make_unique<NullDialogs>();
        Gui::TMainForm form(std::move(setup));
        auto* history = form.findChild<QTableView*>("FileListHistory");
        PaintWatch watch(form, *history);
        const auto shown = GuiBench::Clock::now();
        form.show();
        const auto filled = [&] {
            return rows > 0 ? watch.rowsPainted.has_value()
                            : watch.firstPaint && form.Controller().GetProject().name == "default";
        };
        const auto until = shown + std::chrono::seconds(30);
        while (!filled() && GuiBench::Clock::now() < until)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        if (!filled())
            std::abort();
        const auto seconds = [&](GuiBench::Clock::time_point at) {
            return std::chrono::duration<double>(at - shown).count();
        };
        return {seconds(*watch.firstPaint), seconds(rows > 0 ? *watch.rowsPainted : *watch.firstPaint)};
    }

private:
    TestSupport::TempDir folder;
    const int rows;
};

void BM_FirstPaint(benchmark::State& state) {
    const Installation large(128'000);
    const Installation fresh(0);
    std::vector<double> largePaint;
    std::vector<double> largeFilled;
    std::vector<double> freshPaint;
    for (auto _ : state) {
        for (int i = 0; i < Repetitions; ++i) {
            const auto [paint, filled] = large.Show();
            largePaint.push_back(paint);
            largeFilled.push_back(filled);
            freshPaint.push_back(fresh.Show().first);
        }
    }
    state.counters["large_first_paint_median_ms"] = Median(largePaint) * 1e3;
    state.counters["large_filled_median_ms"] = Median(largeFilled) * 1e3;
    state.counters["fresh_first_paint_median_ms"] = Median(freshPaint) * 1e3;
    state.counters["ratio_median"] = Median(largePaint) / Median(freshPaint);
}
BENCHMARK(BM_FirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    return GuiBench::Main(argc, argv);
}
