#pragma once

#include "app/ThreadableProcess.h"
#include "app/ThreadedProcessDefinitions.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace App {

// Runs one ThreadableProcess on a thread of its own and reports every state change and the progress after
// each step to its client on the GUI thread, through the blocking hand-over (App::Synchronize). Construct,
// start, cancel and destroy it on the GUI thread. An exception that a client callback (or the error handler)
// throws during a hand-over is logged and the run goes on: nothing can catch it on the worker's side.
class ThreadedProcessThread final : public ThreadableProcessView {
public:
    enum State { Created = 0, Running = 1, Paused = 2, Cancelled = 4, Finished = 5 };

    // Shows the text of an exception that escaped a process; runs on the GUI thread. The GUI installs its
    // error box; without one the text goes to the process's logger as a warning.
    using ErrorHandler = std::function<void(const std::string&)>;
    static void SetErrorHandler(ErrorHandler handler);

    // The process is owned when options.ownsProcess is set.
    ThreadedProcessThread(ThreadableProcess* process, ThreadOptions options);
    // Waits, serving hand-overs, for a started run to end.
    ~ThreadedProcessThread();
    ThreadedProcessThread(const ThreadedProcessThread&) = delete;
    ThreadedProcessThread& operator=(const ThreadedProcessThread&) = delete;

    void SetClient(ThreadedProcessClient* client, bool reportProgress);
    // With freeOnTerminate the object must not be touched after Start: it deletes itself after state 5.
    void Start();
    void Cancel();
    void Resume();
    void SetPaused(bool paused);

    int GetState() const { return state.load(); }
    bool HasErrors() const;
    std::string GetErrorsText() const;
    ThreadableProcess* GetProcess() const { return process; }

    void Update() override;

private:
    void Run();
    void Execute();
    void RunSteps();
    void WaitWhilePaused();
    void HandleException(const std::string& text);
    void HandOver(const std::function<void()>& report);
    void ReportFailedHandOver(const std::string& what) const;
    void ChangeState(int from, int to);
    void ReportProgress(bool always);
    bool ProgressChanged(const ProcessProgress& now);

    ThreadableProcess* process;
    std::unique_ptr<ThreadableProcess> ownedProcess;
    ThreadedProcessClient* client = nullptr;
    const ThreadOptions options;
    std::atomic<bool> reportProgress;
    std::atomic<int> state{Created};
    std::atomic<bool> terminated{false};
    std::atomic<bool> ended{false};
    std::mutex pauseLock;
    std::condition_variable resumeEvent;
    bool paused = false;
    bool reportedOnce = false;
    ProcessProgress lastReported;
    std::thread thread;
};

} // namespace App
