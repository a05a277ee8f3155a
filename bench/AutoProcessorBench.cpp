// One auto-processing pass over a project of 10,000 files, half of them already in the database, side by
// side with find(1) over the same tree in the same run. The pass runs on the GUI thread at every tick of the
// auto-process timer, so it must stay in the range of a plain listing of the folders.
#include "app/Logger.h"
#include "db/MainDB.h"
#include "engine/AutoProcessor.h"
#include "engine/KVNProject.h"
#include "engine/UploadFileManager.h"
#include "tests/support/TempDir.h"
#include "utils/FileUtils.h"

#include <benchmark/benchmark.h>
#include <minizip/zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int FileCount = 10'000;
constexpr int ArchiveCount = 100;

// The survey tree and its database, removed at the end. Half of the files (four of every eight, so half of
// the archives too) are stored as processed rows; the rest are new to the pass.
class Project {
public:
    Project() {
        project.project_root_dir = folder.File("survey");
        Domain::UploadProcessParms& parms = project.process_parms;
        parms.p2_run_upload = parms.p1_run_upload = parms.sps_run_upload = parms.other_run_upload = true;
        MakeFiles();
        if (!manager.SetProject(folder.File("main_db.db"), "Bench"))
            throw std::runtime_error("Unable to create the database");
        StoreEveryOther();
    }
    std::string Root() const { return project.project_root_dir; }

    TestSupport::TempDir folder;
    App::KVNProject project;
    Domain::UploadFileManager manager;
    std::vector<std::string> paths;

private:
    // A quarter each for P1, P2, SPS and Other (in ten sub-folders); some P1 files are zip archives.
    void MakeFiles() {
        const std::string other = project.OtherFolder();
        for (const std::string& path : {project.P1Folder(), project.P2Folder(), project.SPSFolder()})
            fs::create_directories(path);
        for (int i = 0; i < 10; ++i)
            fs::create_directories(other + "/day" + std::to_string(i));
        for (int i = 0; i < FileCount; ++i) {
            const std::string n = std::to_string(100000 + i);
            switch (i % 4) {
            case 0:
                paths.push_back(project.P1Folder() + "/L" + n + (i % 8 ? ".p190" : ".P111"));
                break;
            case 1:
                paths.push_back(project.P2Folder() + "/L" + n + (i % 8 == 1 ? ".p294" : ".P211"));
                break;
            case 2:
                paths.push_back(project.SPSFolder() + "/L" + n + (i % 8 == 2 ? ".s" : ".R"));
                break;
            default:
                paths.push_back(other + "/day" + std::to_string(i % 10) + "/note" + n + ".txt");
            }
        }
        for (int i = 0; i < ArchiveCount; ++i)
            paths[i * 4] = project.P1Folder() + "/A" + std::to_string(100000 + i) + ".zip";
        for (const std::string& path : paths) {
            if (path.ends_with(".zip"))
                WriteArchive(path);
            else
                Touch(path);
        }
    }

    static void Touch(const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, "data\n", 5) != 5)
            throw std::runtime_error("Unable to create " + path);
        close(fd);
    }

    static void WriteArchive(const std::string& path) {
        zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
        if (!zip)
            throw std::runtime_error("Unable to create " + path);
        for (const char* name : {"line.p190", "line.p111", "readme.txt"}) {
            zipOpenNewFileInZip64(zip, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
            zipWriteInFileInZip(zip, "data\n", 5);
            zipCloseFileInZip(zip);
        }
        zipClose(zip, nullptr);
    }

    void StoreEveryOther() {
        DB::MainDB db(manager.GetDbPath(), DB::SQLite::ReadWrite);
        db.BeginTransaction();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (i % 8 >= 4)
                continue;
            Domain::UploadFile file;
            file.project_id = manager.GetProject().id;
            file.path = paths[i];
            // As a run books it, so that the pass compares it with the disk and finds it unchanged.
            const Utils::FileAttr attr = Utils::GetFileAttr(paths[i]);
            file.size = attr.Size;
            file.modified_date = attr.LastWriteTime;
            file.upload_status = Domain::ToInt(Domain::UploadStatus::Processed);
            file.DetermineType("");
            if (!db.FileDao()->Insert(file, false))
                throw std::runtime_error("Unable to store " + paths[i]);
        }
        db.EndTransaction();
    }
};

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// A pass of a processor that has not seen the files before: every folder listed, the known half passed
// over, the new half taken into the watch.
void BM_FirstPassAgainstFind(benchmark::State& state) {
    const Project data;
    Logger logger(true);
    const std::string find = "find '" + data.Root() + "' -type f > /dev/null";
    Domain::UploadFileManager manager = data.manager;
    {
        Domain::AutoProcessor warm(&data.project, &manager, &logger);
        warm.Run();
        if (warm.GetMonitoredFiles().size() != FileCount / 2 || std::system(find.c_str()) != 0) {
            state.SkipWithError("the pass or find did not see the expected files");
            return;
        }
    }
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        Domain::AutoProcessor processor(&data.project, &manager, &logger);
        const auto start = Clock::now();
        processor.Run();
        const double pass = Seconds(start);
        const auto findStart = Clock::now();
        if (std::system(find.c_str()) != 0)
            state.SkipWithError("find failed");
        theirs += Seconds(findStart);
        ours += pass;
        state.SetIterationTime(pass);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["files"] = FileCount;
    state.counters["pass_ms"] = ours * 1000 / runs;
    state.counters["find_ms"] = theirs * 1000 / runs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_FirstPassAgainstFind)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The pass after it, which finds the 5,000 new files unchanged and queues each with a save of its own.
void BM_QueueingPass(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const Project data;
        Logger logger(true);
        Domain::UploadFileManager manager = data.manager;
        Domain::AutoProcessor processor(&data.project, &manager, &logger);
        processor.Run();
        state.ResumeTiming();
        processor.Run();
        state.PauseTiming();
        if (manager.CountNotProcessed() != FileCount / 2)
            state.SkipWithError("the pass did not queue the new files");
        state.ResumeTiming();
    }
    state.counters["queued"] = FileCount / 2;
}
BENCHMARK(BM_QueueingPass)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
