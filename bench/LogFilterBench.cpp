// The log window's filter on a 1,000,000-line log: filtering by a phrase without case sensitivity and
// removing the filter again, with the process's resident memory, side by side in the same run with
// `grep -c -i` of the same phrase on the same text saved to a file (its time and peak memory). The kept
// lines are checked against grep's count. A second measure shows that the view stays responsive: the
// longest the event loop waits while a filter keeping every line runs, and how soon Esc stops it.
#include "gui/LogViewFrame.h"

#include "bench/GuiBenchSupport.h"
#include "tests/support/TempDir.h"

extern char** environ;

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

using GuiBench::Clock;
using GuiBench::Seconds;

constexpr int LineCount = 1'000'000;
constexpr std::chrono::milliseconds EscAfter(300);
const char* const Phrase = "upload failed";

std::string LogLine(int i) {
    const std::string time = "2024-05-01 1" + std::to_string(i / 360'000 % 10) + ":" +
                             std::to_string(10 + i / 6000 % 50) + ":" + std::to_string(10 + i / 100 % 50);
    const std::string file = "/data/survey/P1/L" + std::to_string(1000 + i / 40 % 900) + ".p190";
    switch (i % 100) {
    case 7:
        return time + " WARN:     Upload failed: " + file + " (550 Permission denied)";
    case 8:
        return time + " WARN:     upload FAILED after retry: " + file;
    case 0:
        return time + " : Processing: " + file;
    default:
        return time + " :     Uploaded " + std::to_string(i % 977) + " of 977 blocks of " + file;
    }
}

class LogWindow {
public:
    LogWindow()
        : panel(new QWidget(&window)), frame(new Gui::TLogViewFrame(&window, panel, {}, "Korvane Log")) {
        (new QVBoxLayout(&window))->addWidget(panel);
        frame->UseFixedFont();
        window.resize(976, 561);
        window.show();
        QCoreApplication::processEvents();
    }

    QPlainTextEdit& Log() const { return *frame->findChild<QPlainTextEdit*>("Log"); }

    QWidget window;
    QWidget* panel;
    Gui::TLogViewFrame* frame;
};

struct ToolRun {
    double seconds = 0;
    double peakMiB = 0;
    long count = 0;
};

// grep -c -i on the file, timed, with its peak resident memory as GNU time reports it (the peak that
// the kernel reports for a child of this process would start at this process's own).
ToolRun Grep(const std::string& path) {
    int output[2];
    if (pipe(output) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string pathArgument = path;
    std::string phrase = Phrase;
    char timeTool[] = "/usr/bin/time";
    char format[] = "-f";
    char maxRss[] = "%M";
    char grep[] = "grep";
    char count[] = "-c";
    char ignoreCase[] = "-i";
    char* arguments[] = {
        timeTool, format, maxRss, grep, count, ignoreCase, phrase.data(), pathArgument.data(), nullptr};
    const auto start = Clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, timeTool, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot run /usr/bin/time");
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(output[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(output[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ToolRun run;
    run.seconds = Seconds(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("grep failed: " + text);
    // grep's count, then time's peak in KiB.
    std::istringstream lines(text);
    double kib = 0;
    lines >> run.count >> kib;
    run.peakMiB = kib / 1024;
    return run;
}

void BM_FilterAMillionLinesAgainstGrep(benchmark::State& state) {
    LogWindow view;
    const TestSupport::TempDir folder;
    const std::string path = folder.File("_kvn_log.txt");
    QString text;
    {
        std::ofstream file(path, std::ios::binary);
        for (int i = 0; i < LineCount; ++i) {
            const std::string line = LogLine(i);
            file << line << '\n';
            text += QString::fromStdString(line);
            if (i + 1 < LineCount)
                text += u'\n';
        }
    }
    auto start = Clock::now();
    view.frame->Core().SetText(text);
    text.clear();
    text.squeeze();
    // Shown once, as the operator sees it: Qt lays out every line then.
    QCoreApplication::processEvents();
    state.counters["load_s"] = Seconds(start);
    state.counters["shown_rss_mib"] = GuiBench::StatusMiB("VmRSS");

    std::vector<double> filterSeconds, removeSeconds, grepSeconds, filterPeak, filteredRss, removedRss,
        grepPeak;
    for (auto _ : state) {
        GuiBench::ResetPeakMemory();
        start = Clock::now();
        view.frame->Filter(Phrase, false);
        filterSeconds.push_back(Seconds(start));
        filterPeak.push_back(GuiBench::StatusMiB("VmHWM"));
        filteredRss.push_back(GuiBench::StatusMiB("VmRSS"));
        const long kept = view.Log().blockCount();

        start = Clock::now();
        view.frame->RemoveFilter();
        removeSeconds.push_back(Seconds(start));
        removedRss.push_back(GuiBench::StatusMiB("VmRSS"));
        if (view.Log().blockCount() != LineCount)
            throw std::runtime_error("lines went missing");

        const ToolRun grep = Grep(path);
        grepSeconds.push_back(grep.seconds);
        grepPeak.push_back(grep.peakMiB);
        if (grep.count != kept)
            throw std::runtime_error("the filter kept " + std::to_string(kept) + " lines, grep counted " +
                                     std::to_string(grep.count));
        state.counters["kept_lines"] = static_cast<double>(kept);
        state.SetIterationTime(filterSeconds.back());
    }
    GuiBench::Report(state, "filter_s", filterSeconds);
    GuiBench::Report(state, "remove_s", removeSeconds);
    GuiBench::Report(state, "grep_s", grepSeconds);
    GuiBench::Report(state, "filter_peak_rss_mib", filterPeak);
    GuiBench::Report(state, "filtered_rss_mib", filteredRss);
    GuiBench::Report(state, "removed_rss_mib", removedRss);
    GuiBench::Report(state, "grep_peak_rss_mib", grepPeak);
    state.counters["ratio_filter_to_grep_median"] =
        GuiBench::Median(filterSeconds) / GuiBench::Median(grepSeconds);
}
BENCHMARK(BM_FilterAMillionLinesAgainstGrep)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A filter that keeps every line is the slowest; Esc comes 300 ms into it. Measures the longest pause of
// the event loop while the filter runs, and the time from the key press to the filter's end.
void BM_EscDuringAFilterOfAMillionLines(benchmark::State& state) {
    LogWindow view;
    QString text;
    for (int i = 0; i < LineCount; ++i) {
        text += QString::fromStdString(LogLine(i));
        if (i + 1 < LineCount)
            text += u'\n';
    }
    view.frame->Core().SetText(text);
    text.clear();
    QCoreApplication::processEvents();
    std::vector<double> longestPause, escToEnd, keptBeforeEsc;
    for (auto _ : state) {
        QTimer heartbeat;
        heartbeat.setInterval(1);
        auto last = Clock::now();
        double longest = 0;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longest = std::max(longest, Seconds(last));
            last = Clock::now();
        });
        QTimer::singleShot(EscAfter, &view.Log(), [&] {
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(&view.Log(), &key);
            }
        });
        const auto start = Clock::now();
        const auto pressed = start + EscAfter;
        heartbeat.start();
        last = start;
        view.frame->Filter(":", true);
        const double sincePress = Seconds(pressed);
        longest = std::max(longest, Seconds(last));
        heartbeat.stop();
        state.SetIterationTime(Seconds(start));
        longestPause.push_back(longest * 1000);
        escToEnd.push_back(sincePress * 1000);
        keptBeforeEsc.push_back(view.Log().blockCount());
        view.frame->RemoveFilter();
        if (view.Log().blockCount() != LineCount)
            throw std::runtime_error("lines went missing");
    }
    GuiBench::Report(state, "longest_pause_ms", longestPause);
    state.counters["longest_pause_ms_max"] = *std::max_element(longestPause.begin(), longestPause.end());
    GuiBench::Report(state, "esc_to_end_ms", escToEnd);
    GuiBench::Report(state, "lines_kept_before_esc", keptBeforeEsc);
}
BENCHMARK(BM_EscDuringAFilterOfAMillionLines)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    return GuiBench::Main(argc, argv);
}
