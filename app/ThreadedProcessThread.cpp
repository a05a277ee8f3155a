#include "app/ThreadedProcessThread.h"

#include "app/Dispatcher.h"
#include "app/Logger.h"

#include <cmath>
#include <iostream>
#include <pthread.h>

namespace App {

namespace {

std::mutex errorHandlerLock;
ThreadedProcessThread::ErrorHandler errorHandler;

ThreadedProcessThread::ErrorHandler CurrentErrorHandler() {
    std::lock_guard lock(errorHandlerLock);
    return errorHandler;
}

} // namespace

void ThreadedProcessThread::SetErrorHandler(ErrorHandler handler) {
    std::lock_guard lock(errorHandlerLock);
    errorHandler = std::move(handler);
}

ThreadedProcessThread::ThreadedProcessThread(ThreadableProcess* runProcess, ThreadOptions threadOptions)
    : process(runProcess), options(threadOptions), reportProgress(threadOptions.reportProgress) {
    if (options.ownsProcess)
        ownedProcess.reset(process);
    if (process)
        process->SetView(this);
}

ThreadedProcessThread::~ThreadedProcessThread() {
    if (thread.joinable()) {
        // The worker may still be handing over its last report: keep serving until its body has returned.
        WaitUntil([this] { return ended.load(); });
        thread.join();
    }
}

void ThreadedProcessThread::SetClient(ThreadedProcessClient* newClient, bool report) {
    client = newClient;
    reportProgress = report;
}

void ThreadedProcessThread::Start() {
    // Read before the worker exists: with free-on-terminate it may delete this object at any moment after.
    const bool detach = options.freeOnTerminate;
    std::thread worker(&ThreadedProcessThread::Run, this);
    if (detach)
        worker.detach();
    else
        thread = std::move(worker);
}

void ThreadedProcessThread::Run() {
    pthread_setname_np(pthread_self(), "Brell process");
    Execute();
    if (options.freeOnTerminate) {
        delete this;
        return;
    }
    ended = true;
    NotifyDispatcher();
}

void ThreadedProcessThread::Execute() {
    if (!process)
        return;
    try {
        ChangeState(Created, Running);
        RunSteps();
    } catch (const std::exception& e) {
        HandleException(e.what());
    } catch (...) {
        HandleException("Unknown error");
    }
    HandOver([this] {
        state = Finished;
        if (client)
            client->OnStateChanged(Finished);
    });
}

void ThreadedProcessThread::RunSteps() {
    process->Start();
    ReportProgress(true);
    if (process->IsStopRequested())
        terminated = true;
    while (!terminated) {
        WaitWhilePaused();
        process->Step();
        ReportProgress(false);
        if (process->IsStopRequested())
            terminated = true;
    }
    process->Finish();
    ReportProgress(true);
}

void ThreadedProcessThread::WaitWhilePaused() {
    std::unique_lock lock(pauseLock);
    if (!paused)
        return;
    lock.unlock();
    ChangeState(Running, Paused);
    lock.lock();
    resumeEvent.wait(lock, [this] { return !paused || terminated; });
    lock.unlock();
    ChangeState(Paused, Running);
}

void ThreadedProcessThread::HandleException(const std::string& what) {
    const std::string text = what.empty() ? "Unknown error" : what;
    HandOver([&] {
        // In the error list the step counts as failed, whatever it reported before.
        process->AddError(text);
        if (const auto handler = CurrentErrorHandler())
            handler(text);
        else if (Logger* logger = process->GetLogger())
            logger->Warn(text, 0);
        else
            std::cerr << text << '\n';
    });
}

void ThreadedProcessThread::HandOver(const std::function<void()>& report) {
    try {
        Synchronize([&] {
            try {
                report();
            } catch (const std::exception& e) {
                ReportFailedHandOver(e.what());
            } catch (...) {
                ReportFailedHandOver("Unknown error");
            }
        });
    } catch (...) {
        // Only the log itself can fail here; the run must still end normally.
    }
}

// Runs on the GUI thread, where the logger lives.
void ThreadedProcessThread::ReportFailedHandOver(const std::string& what) const {
    const std::string text = "Error in a report of a worker thread: " + what;
    if (Logger* logger = process->GetLogger())
        logger->Warn(text, 0);
    else
        std::cerr << text << '\n';
}

void ThreadedProcessThread::Cancel() {
    if (!process)
        return;
    const int now = state.load();
    if (now == Cancelled || now == Finished)
        return;
    if (!process->Cancel())
        return;
    // The worker's own transitions also run on the GUI thread, so nothing slips in between check and store.
    int expected = state.load();
    do {
        if (expected == Cancelled || expected == Finished)
            return;
    } while (!state.compare_exchange_weak(expected, Cancelled));
    process->SetCancelled();
    terminated = true;
    Resume();
    if (client)
        client->OnStateChanged(Cancelled);
}

void ThreadedProcessThread::Resume() {
    SetPaused(false);
    resumeEvent.notify_all();
}

void ThreadedProcessThread::SetPaused(bool pause) {
    std::lock_guard lock(pauseLock);
    paused = pause;
}

bool ThreadedProcessThread::HasErrors() const {
    return process && process->HasErrors();
}

std::string ThreadedProcessThread::GetErrorsText() const {
    return process ? process->GetErrorsText() : std::string();
}

void ThreadedProcessThread::Update() {
    ReportProgress(false);
}

void ThreadedProcessThread::ChangeState(int from, int to) {
    // Changed and reported inside one hand-over, so a cancel on the GUI thread is either before or after it,
    // and the client never sees a state after the cancel that the cancel replaced.
    HandOver([&] {
        if (state.compare_exchange_strong(from, to) && client)
            client->OnStateChanged(to);
    });
}

void ThreadedProcessThread::ReportProgress(bool always) {
    if (reportProgress) {
        // The worker owns the progress, so it compares here: a step that changed nothing the user would see
        // costs no hand-over at all.
        const ProcessProgress now = process->GetProgress();
        if (always || ProgressChanged(now)) {
            lastReported = now;
            reportedOnce = true;
            HandOver([&] {
                if (client)
                    client->OnProgress(now, process);
            });
        }
    }
    if (options.resetProgressTexts)
        process->ResetProgressTexts();
}

bool ThreadedProcessThread::ProgressChanged(const ProcessProgress& now) {
    // With the texts emptied after every report, a status text that is there again was set again: it is news
    // even when it reads as before.
    if (options.resetProgressTexts && (!now.statusText.empty() || !now.statusText2.empty()))
        return true;
    return !reportedOnce || std::floor(now.percentDone) != std::floor(lastReported.percentDone) ||
           now.itemIndex != lastReported.itemIndex || now.itemText != lastReported.itemText ||
           now.statusText != lastReported.statusText || now.statusText2 != lastReported.statusText2;
}

} // namespace App
