#pragma once

#include "app/ThreadableProcess.h"
#include "app/ZipPaths.h"
#include "engine/StepFactory.h"
#include "survey/P1DecimatorOutputNames.h"
#include "tests/support/TempDir.h"
#include "transfer/ConnectionFailureSource.h"
#include "utils/Exception.h"
#include "utils/FileChecksums.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

// Fake steps for the main process: processes that run on the real worker threads and do what a test's
// script says, a factory that records every step it makes, and an in-memory server the transfer steps act on.
namespace FakeSteps {

// Where a fake step waits until the test lets it end.
class Gate {
public:
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    // A short wait, so that a step can return to its thread and notice a cancel.
    bool WaitBriefly() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(1), [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

enum class StepType { Decimate, Zip, Upload, Rename, Delete };

// What a fake step does before its work: end at once or wait at a gate, then succeed, fail or throw. A step
// that is not made has the factory throw instead of making it.
struct Script {
    // LoseConnection fails like Fail, as a transfer step fails whose server could not be reached; ServerFull
    // as one whose server would not store the file for lack of room.
    enum class Ending { Succeed, Fail, Throw, NotMade, LoseConnection, ServerFull };
    Ending ending = Ending::Succeed;
    std::string error = "Step failed"; // the error added (Fail) or thrown (Throw)
    // How the server failed the step (LoseConnection).
    App::ConnectionFailure connectionFailure = App::ConnectionFailure::None;
    std::shared_ptr<Gate> gate;
    // With a gate: the step stays in its Step call until the gate opens, even after a cancel.
    bool lateEnd = false;
    // Reported one per Step before the step ends.
    std::vector<App::ProcessProgress> progress;

    static Script Fail(std::string text) {
        Script script;
        script.ending = Ending::Fail;
        script.error = std::move(text);
        return script;
    }
    static Script LoseConnection(std::string text,
                                 App::ConnectionFailure failure = App::ConnectionFailure::NoAnswer) {
        Script script;
        script.ending = Ending::LoseConnection;
        script.error = std::move(text);
        script.connectionFailure = failure;
        return script;
    }
    static Script ServerFull(std::string text) {
        Script script;
        script.ending = Ending::ServerFull;
        script.error = std::move(text);
        return script;
    }
    static Script Throw(std::string text) {
        Script script;
        script.ending = Ending::Throw;
        script.error = std::move(text);
        return script;
    }
    static Script NotMade(std::string text) {
        Script script;
        script.ending = Ending::NotMade;
        script.error = std::move(text);
        return script;
    }
    static Script Held(std::shared_ptr<Gate> gate, bool lateEnd = false) {
        Script script;
        script.gate = std::move(gate);
        script.lateEnd = lateEnd;
        return script;
    }
};

// One step the factory made; the flags are set by the worker.
struct StepRecord {
    StepType type = StepType::Upload;
    std::string description; // "Upload a -> b", "Delete x", "Rename x -> y", "Zip a -> b", "Decimate a"
    App::FTPConnectionDetails details;
    App::FTPProcessParms parms;
    std::atomic<bool> started{false};
    std::atomic<bool> cancelled{false};
};

// Remote files by name. Thread-safe: the steps use it on their workers.
class FakeServer {
public:
    void Put(const std::string& name, const std::string& content) {
        std::lock_guard lock(mutex);
        files[name] = content;
    }
    bool Remove(const std::string& name) {
        std::lock_guard lock(mutex);
        return files.erase(name) > 0;
    }
    bool Move(const std::string& from, const std::string& to) {
        std::lock_guard lock(mutex);
        const auto found = files.find(from);
        if (found == files.end())
            return false;
        files[to] = found->second;
        files.erase(from);
        return true;
    }
    std::map<std::string, std::string> Files() {
        std::lock_guard lock(mutex);
        return files;
    }

private:
    std::mutex mutex;
    std::map<std::string, std::string> files;
};

class FakeProcess : public App::ThreadableProcess, public App::ConnectionFailureSource {
public:
    using Work = std::function<void(FakeProcess&)>;

    FakeProcess(std::shared_ptr<StepRecord> record, Script script, Work work)
        : record(std::move(record)), script(std::move(script)), work(std::move(work)) {}

    void Start() override { record->started = true; }
    void Step() override {
        if (next < script.progress.size()) {
            const App::ProcessProgress& progress = script.progress[next++];
            SetProgressPercent(progress.percentDone);
            SetProgressItem(progress.itemIndex, progress.itemText);
            SetStatusText(progress.statusText);
            SetStatusText2(progress.statusText2);
            return;
        }
        if (script.gate && !WaitAtGate())
            return;
        End();
        RequestStop();
    }
    void Finish() override {}
    bool Cancel() override {
        record->cancelled = true;
        return true;
    }
    bool FailedForConnection() const override { return connectionLost; }
    App::ConnectionFailure GetConnectionFailure() const override {
        return connectionLost ? script.connectionFailure : App::ConnectionFailure::None;
    }
    bool FailedForServerStorage() const override { return serverFull; }

private:
    bool WaitAtGate() {
        if (!script.lateEnd)
            return script.gate->WaitBriefly();
        script.gate->Wait();
        return true;
    }
    void End() {
        switch (script.ending) {
        case Script::Ending::Succeed:
            work(*this);
            break;
        case Script::Ending::Fail:
            AddError(script.error);
            break;
        case Script::Ending::LoseConnection:
            AddError(script.error);
            connectionLost = true;
            break;
        case Script::Ending::ServerFull:
            AddError(script.error);
            serverFull = true;
            break;
        case Script::Ending::Throw:
            throw App::Exception(script.error);
        case Script::Ending::NotMade:
            break;
        }
    }

    std::shared_ptr<StepRecord> record;
    Script script;
    Work work;
    std::size_t next = 0;
    bool connectionLost = false;
    bool serverFull = false;
};

// Decimation and zip steps write stand-ins for their outputs; transfer steps act on the server and write
// the local checksum file as the real upload does.
class FakeStepFactory : public Domain::StepFactory {
public:
    explicit FakeStepFactory(FakeServer& server) : server(server) {}

    // Chooses each new step's script; every step succeeds at once without one.
    std::function<Script(const StepRecord&)> scripts;

    const std::vector<std::shared_ptr<StepRecord>>& Records() const { return records; }
    std::vector<std::string> Descriptions() const {
        std::vector<std::string> out;
        for (const auto& record : records)
            out.push_back(record->description);
        return out;
    }

    Domain::DecimationStep CreateDecimation(const std::string& inputPath) override {
        Domain::DecimationStep step;
        step.outputPath = Domain::P1DecimatorOutputPath(inputPath, {0, true, true, true});
        const std::string archive = App::ZipFilePart(step.outputPath);
        step.process = Make(StepType::Decimate, "Decimate " + inputPath, {}, {},
                            [archive](FakeProcess&) { TestSupport::WriteFile(archive, "decimated"); });
        return step;
    }
    std::unique_ptr<App::ThreadableProcess> CreateZip(const std::string& zipPath,
                                                      const std::string& filePath) override {
        return Make(StepType::Zip, "Zip " + filePath + " -> " + zipPath, {}, {},
                    [zipPath](FakeProcess&) { TestSupport::WriteFile(zipPath, "zipped!"); });
    }
    std::unique_ptr<App::ThreadableProcess> CreateTransfer(const App::FTPConnectionDetails& details,
                                                           const App::FTPProcessParms& parms) override {
        switch (parms.operation) {
        case App::FTPOperation::Upload:
            return Make(StepType::Upload, "Upload " + parms.source + " -> " + parms.target, details, parms,
                        [this, parms](FakeProcess& process) { Upload(process, parms); });
        case App::FTPOperation::Rename:
            return Make(StepType::Rename, "Rename " + parms.source + " -> " + parms.target, details, parms,
                        [this, parms](FakeProcess& process) {
                            if (!server.Move(parms.source, parms.target))
                                process.AddError("No such file: " + parms.source);
                        });
        default:
            return Make(StepType::Delete, "Delete " + parms.source, details, parms,
                        [this, parms](FakeProcess& process) {
                            if (!server.Remove(parms.source))
                                process.AddError("No such file: " + parms.source);
                        });
        }
    }

private:
    std::unique_ptr<FakeProcess> Make(StepType type, std::string description,
                                      const App::FTPConnectionDetails& details,
                                      const App::FTPProcessParms& parms, FakeProcess::Work work) {
        auto record = std::make_shared<StepRecord>();
        record->type = type;
        record->description = std::move(description);
        record->details = details;
        record->parms = parms;
        records.push_back(record);
        Script script = scripts ? scripts(*record) : Script{};
        if (script.ending == Script::Ending::NotMade)
            throw App::Exception(script.error);
        return std::make_unique<FakeProcess>(record, std::move(script), std::move(work));
    }

    void Upload(FakeProcess& process, const App::FTPProcessParms& parms) {
        std::error_code error;
        // As the real transfer meets a file it cannot read: a user whom permissions bind is refused.
        if (!std::filesystem::is_regular_file(parms.source, error) ||
            access(parms.source.c_str(), R_OK) != 0) {
            process.AddError("Unable to upload file");
            return;
        }
        server.Put(parms.target, TestSupport::ReadFile(parms.source));
        if (parms.uploadChecksum) {
            TestSupport::WriteFile(Utils::GetChecksumFileName(parms.source), "checksum\n");
            server.Put(Utils::GetChecksumFileName(parms.target), "checksum\n");
        }
    }

    FakeServer& server;
    std::vector<std::shared_ptr<StepRecord>> records;
};

} // namespace FakeSteps
