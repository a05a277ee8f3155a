#include "engine/MainProcessStateMachine.h"

namespace Domain {

namespace {

// Keeps the bookkeeping of nested calls right when an observer call throws.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth(depth) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth;
};

class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag(flag) { flag = true; }
    ~FlagGuard() { flag = false; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    bool& flag;
};

constexpr int FirstEvent = static_cast<int>(MainProcessStateMachine::Event::Start);
constexpr int LastEvent = static_cast<int>(MainProcessStateMachine::Event::Deferred);

} // namespace

MainProcessStateMachine::MainProcessStateMachine(MainProcessStateMachineObserver& observer)
    : observer(observer) {}

void MainProcessStateMachine::SetProcessParms(const UploadProcessParms& newParms) {
    parms = newParms;
    state = State::Idle;
    stopRequested = false;
    letCurrentFinish = false;
    nextFilePending = false;
}

void MainProcessStateMachine::HandleEvent(int event, bool success, const std::string& message) {
    if (event < FirstEvent || event > LastEvent) {
        return;
    }
    HandleEvent(static_cast<Event>(event), success, message);
}

void MainProcessStateMachine::HandleEvent(Event event, bool success, const std::string& message) {
    // A deferred file is not booked, whatever step it was in.
    if (event == Event::Deferred) {
        if (state != State::Idle) {
            NextFile();
        }
        return;
    }
    switch (state) {
    case State::Idle:
        if (event == Event::Start) {
            OnStart();
        }
        break;
    case State::Decimating:
        if (event == Event::DecimateDone) {
            OnPreparedStepDone(success, message);
        } else if (event == Event::Stop && !letCurrentFinish) {
            StartCancel(State::CancellingDecimation, Action::CancelDecimate);
        }
        break;
    case State::Zipping:
        if (event == Event::ZipDone) {
            OnPreparedStepDone(success, message);
        } else if (event == Event::Stop && !letCurrentFinish) {
            StartCancel(State::CancellingZip, Action::CancelZip);
        }
        break;
    case State::Uploading:
        if (event == Event::UploadDone) {
            OnUploadDone(success, message);
        } else if (event == Event::Stop && !letCurrentFinish) {
            StartCancel(State::CancellingUpload, Action::CancelUpload);
        }
        break;
    // A step's ordinary end also ends its cancel: it may have finished before the cancel reached it. The
    // cancelled file is not booked, so it stays Processing and heads the next run.
    case State::CancellingDecimation:
        if (event == Event::DecimateDone || event == Event::DecimateCancelled) {
            NextFile();
        }
        break;
    case State::CancellingZip:
        if (event == Event::ZipDone || event == Event::ZipCancelled) {
            NextFile();
        }
        break;
    case State::CancellingUpload:
        if (event == Event::UploadDone || event == Event::UploadCancelled) {
            NextFile();
        }
        break;
    }
}

void MainProcessStateMachine::Stop(bool letFinish) {
    stopRequested = true;
    letCurrentFinish = letFinish;
    HandleEvent(Event::Stop, true, "");
}

void MainProcessStateMachine::OnStart() {
    stopRequested = false;
    letCurrentFinish = false;
    nextFilePending = false;
    NextFile();
}

// The end of a decimation or zip step: the file goes on to its upload when that is switched on.
void MainProcessStateMachine::OnPreparedStepDone(bool success, const std::string& message) {
    if (!success) {
        observer.FileProcessed(false, message);
        NextFile();
        return;
    }
    if (parms.UploadForType(observer.GetCurrentFile().upload_file_type)) {
        StartStep(State::Uploading, Action::StartUpload);
        return;
    }
    observer.FileProcessed(true, "");
    NextFile();
}

void MainProcessStateMachine::OnUploadDone(bool success, const std::string& message) {
    observer.FileProcessed(success, success ? std::string() : message);
    NextFile();
}

void MainProcessStateMachine::StartCancel(State next, Action action) {
    state = next;
    Perform(action);
}

void MainProcessStateMachine::StartStep(State next, Action action) {
    state = next;
    {
        const DepthGuard guard(stepActionDepth);
        Perform(action);
    }
    RunPendingNextFile();
}

void MainProcessStateMachine::NextFile() {
    nextFilePending = true;
    RunPendingNextFile();
}

// Only the outermost caller chooses files; a request from inside a step action or from the loop itself waits
// until control is back here. Complete is performed outside the loop, so its owner may start a new run at
// once.
void MainProcessStateMachine::RunPendingNextFile() {
    if (stepActionDepth > 0 || choosingFiles) {
        return;
    }
    bool complete = false;
    {
        const FlagGuard guard(choosingFiles);
        while (nextFilePending && !complete) {
            nextFilePending = false;
            complete = ChooseNextFile();
        }
    }
    if (complete) {
        Perform(Action::Complete);
    }
}

// Returns true when the run is over; the caller then performs Complete. The stop is looked at first: looking
// for a file may take it for processing.
bool MainProcessStateMachine::ChooseNextFile() {
    if (stopRequested || !observer.HasFilesToProcess()) {
        state = State::Idle;
        return true;
    }
    Perform(Action::SelectNextFile);
    const std::int32_t type = observer.GetCurrentFile().upload_file_type;
    // Decimation wins over zipping: its output is already a zip archive.
    if (parms.DecimateForType(type)) {
        StartStep(State::Decimating, Action::StartDecimate);
    } else if (parms.ZipForType(type)) {
        StartStep(State::Zipping, Action::StartZip);
    } else if (parms.UploadForType(type)) {
        StartStep(State::Uploading, Action::StartUpload);
    } else {
        // No switch on for this type: booked without any step.
        state = State::Idle;
        observer.FileProcessed(true, "");
        NextFile();
    }
    return false;
}

void MainProcessStateMachine::Perform(Action action) {
    observer.PerformMainProcessAction(static_cast<int>(action));
}

} // namespace Domain
