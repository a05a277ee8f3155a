#pragma once

#include "app/ModuleErrorHandler.h"
#include "app/ThreadedProcessDefinitions.h"

#include <atomic>
#include <memory>
#include <string>

class Logger;

namespace App {

class ThreadableProcessView {
public:
    // The process's progress changed and is to be reported now, from the worker thread.
    virtual void Update() = 0;

protected:
    ~ThreadableProcessView() = default;
};

// Work done in small steps on a worker thread: Start once, Step until a stop is requested or the thread is
// cancelled, Finish once. Errors go to the inherited error list; the owner reads them after the run.
// Only Cancel and SetCancelled are called from the GUI thread while the worker runs.
class ThreadableProcess : public ModuleErrorHandler {
public:
    ThreadableProcess();
    virtual ~ThreadableProcess();
    ThreadableProcess(const ThreadableProcess&) = delete;
    ThreadableProcess& operator=(const ThreadableProcess&) = delete;

    // Opens what the work needs; on failure adds an error and requests a stop.
    virtual void Start() = 0;
    // One bounded piece of work; requests a stop when the work is complete or has failed.
    virtual void Step() = 0;
    // Runs after the last step whatever happened, and closes what Start opened.
    virtual void Finish() = 0;
    // Called on the GUI thread; true accepts the cancel. A process that can interrupt its step does so here.
    virtual bool Cancel() { return true; }
    // After a failed run: true when the work failed because a server could not be reached, refused the login
    // or lost the connection, not because of what the work was given; the same work may then succeed later.
    virtual bool FailedForConnection() const { return false; }
    // After a failed run: true when a server that still answers would not store what was sent (its disk is
    // full); no fault of what the work was given either.
    virtual bool FailedForServerStorage() const { return false; }

    void SetLogger(Logger* logger, bool owns);
    Logger* GetLogger() const { return logger; }
    void SetView(ThreadableProcessView* processView) { view = processView; }

    void RequestStop() { stopRequested = true; }
    bool IsStopRequested() const { return stopRequested; }
    void SetCancelled() { cancelled = true; }
    bool IsCancelled() const { return cancelled; }

    void SetProgressPercent(double percent) { progress.percentDone = percent; }
    void SetProgressItem(int index, const std::string& text);
    void SetStatusText(const std::string& text) { progress.statusText = text; }
    void SetStatusText2(const std::string& text) { progress.statusText2 = text; }
    ProcessProgress GetProgress() const { return progress; }
    void ResetProgressTexts();
    // Reports the progress at once, in the middle of a long step.
    void NotifyView();

private:
    Logger* logger = nullptr;
    std::unique_ptr<Logger> ownedLogger;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> cancelled{false};
    ProcessProgress progress;
    ThreadableProcessView* view = nullptr;
};

} // namespace App
