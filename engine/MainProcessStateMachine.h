#pragma once

#include "engine/MainProcessStateMachineObserver.h"
#include "engine/UploadProcessDefinitions.h"

#include <string>

namespace Domain {

// Decides, during one processing run, which step of which queued file runs next: decimation (P1 only),
// zipping and the remote upload as the project's switches say. It does no work itself: each decision goes to
// the observer as an action, and the observer reports the end of every step back as an event.
//
// Not thread-safe: every call comes on the GUI thread. Actions may deliver events re-entrantly.
class MainProcessStateMachine {
public:
    enum class State : int {
        Idle = 0,
        Decimating = 1,
        Zipping = 2,
        Uploading = 3,
        CancellingDecimation = 4,
        CancellingZip = 5,
        CancellingUpload = 6,
    };

    enum class Event : int {
        Start = 0,
        DecimateDone = 1,
        ZipDone = 2,
        UploadDone = 3,
        Stop = 4,
        DecimateCancelled = 5,
        ZipCancelled = 6,
        UploadCancelled = 7,
        // The current file went back to the queue without being booked (it changed while it was prepared,
        // or the server could not be reached); the run goes on with the next file unless a stop was asked.
        Deferred = 8,
    };

    enum class Action : int {
        SelectNextFile = 0,
        StartDecimate = 1,
        StartZip = 2,
        StartUpload = 3,
        Complete = 4,
        CancelDecimate = 5,
        CancelZip = 6,
        CancelUpload = 7,
    };

    explicit MainProcessStateMachine(MainProcessStateMachineObserver& observer);
    MainProcessStateMachine(const MainProcessStateMachine&) = delete;
    MainProcessStateMachine& operator=(const MainProcessStateMachine&) = delete;

    // Copies the switches for the next run and returns to Idle with both stop flags cleared.
    void SetProcessParms(const UploadProcessParms& parms);
    // True from Start until the run's Complete action, also while a cancel is pending.
    bool IsRunning() const { return state != State::Idle; }
    // Events that the current state does not expect, and values outside Event, are ignored.
    void HandleEvent(int event, bool success, const std::string& message);
    void HandleEvent(Event event, bool success, const std::string& message);
    // letCurrentFinish: let a running step and the rest of its file finish, else cancel the step.
    // Either way the run ends after the current file.
    void Stop(bool letCurrentFinish);
    // A stop was asked for since the run started.
    bool IsStopRequested() const { return stopRequested; }

    State GetState() const { return state; }

private:
    void OnStart();
    void OnStop();
    void OnPreparedStepDone(bool success, const std::string& message);
    void OnUploadDone(bool success, const std::string& message);
    void StartCancel(State next, Action action);
    void StartStep(State next, Action action);
    void NextFile();
    void RunPendingNextFile();
    bool ChooseNextFile();
    void Perform(Action action);

    MainProcessStateMachineObserver& observer;
    UploadProcessParms parms;
    State state = State::Idle;
    bool stopRequested = false;
    bool letCurrentFinish = false;

    // A step may end from inside the action that started it, and files may need no step at all. Choosing the
    // next file is then deferred to the loop further up the stack, so a long run of such files keeps the
    // stack flat while actions, bookings and state changes keep their order.
    int stepActionDepth = 0;
    bool choosingFiles = false;
    bool nextFilePending = false;
};

} // namespace Domain
