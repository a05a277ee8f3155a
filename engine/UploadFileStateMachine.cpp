#include "engine/UploadFileStateMachine.h"

namespace Domain {

namespace {

constexpr int FirstEvent = static_cast<int>(UploadFileStateMachine::Event::Start);
constexpr int LastEvent = static_cast<int>(UploadFileStateMachine::Event::Cancelled);

bool IsCleanUpState(UploadFileStateMachine::State state) {
    using State = UploadFileStateMachine::State;
    return state == State::DeletingUploadedFileAfterError ||
           state == State::DeletingUploadedChecksumAfterError ||
           state == State::DeletingRemoteChecksumAfterError;
}

} // namespace

UploadFileStateMachine::UploadFileStateMachine(UploadFileStateMachineObserver& observer)
    : observer(observer) {
    Reset();
}

void UploadFileStateMachine::Reset() {
    state = State::Idle;
    lastError.clear();
    touchedFinalNames = false;
}

void UploadFileStateMachine::HandleEvent(int event, bool success, const std::string& message) {
    if (event < FirstEvent || event > LastEvent) {
        return;
    }
    HandleEvent(static_cast<Event>(event), success, message);
}

void UploadFileStateMachine::HandleEvent(Event event, bool success, const std::string& message) {
    if (state == State::Idle) {
        if (event == Event::Start) {
            lastError.clear();
            touchedFinalNames = false;
            Go(State::Uploading, Action::Upload);
        }
        return;
    }
    if (event == Event::Cancel) {
        // A cancel during a cancel or during the clean-up gives up at once; a step still running then reports
        // its end in Idle, where it is ignored.
        if (state == State::CancellingUpload || IsCleanUpState(state)) {
            FinishCancelled();
        } else {
            Go(State::CancellingUpload, Action::CancelUpload);
        }
        return;
    }
    switch (state) {
    case State::Uploading:
        if (event == Event::UploadDone && success) {
            touchedFinalNames = true;
        }
        OnStepDone(Event::UploadDone, event, success, message, State::DeletingRemoteTargetChecksum,
                   Action::DeleteRemoteTargetChecksum);
        break;
    case State::DeletingRemoteTargetChecksum:
        OnStepDone(Event::DeleteDone, event, success, message, State::DeletingRemoteTarget,
                   Action::DeleteRemoteTarget);
        break;
    case State::DeletingRemoteTarget:
        OnStepDone(Event::DeleteDone, event, success, message, State::RenamingUpload, Action::RenameUpload);
        break;
    case State::RenamingUpload:
        OnStepDone(Event::RenameDone, event, success, message, State::RenamingChecksum,
                   Action::RenameChecksum);
        break;
    case State::RenamingChecksum:
        if (event == Event::RenameDone) {
            OnFinalRenameDone(success, message);
        }
        break;
    case State::CancellingUpload:
        // Whatever step was running, its end, with any result, ends the cancel.
        if (event == Event::Cancelled || event == Event::UploadDone || event == Event::DeleteDone ||
            event == Event::RenameDone) {
            Go(State::DeletingUploadedFileAfterError, Action::DeleteUploadedFileAfterError);
        }
        break;
    case State::DeletingUploadedFileAfterError:
    case State::DeletingUploadedChecksumAfterError:
    case State::DeletingRemoteChecksumAfterError:
        if (event == Event::DeleteDone) {
            OnCleanUpDeleteDone();
        }
        break;
    case State::Idle:
        break;
    }
}

void UploadFileStateMachine::OnStepDone(Event expected, Event event, bool success, const std::string& message,
                                        State next, Action action) {
    if (event != expected) {
        return;
    }
    if (success) {
        Go(next, action);
    } else {
        Fail(message);
    }
}

void UploadFileStateMachine::OnFinalRenameDone(bool success, const std::string& message) {
    if (success) {
        Finish(true, "");
    } else {
        Fail(message);
    }
}

// The clean-up never fails: each delete's result is ignored and the chain goes on. The checksum file under
// its final name is the previous upload's as long as this attempt has not touched the final names.
void UploadFileStateMachine::OnCleanUpDeleteDone() {
    switch (state) {
    case State::DeletingUploadedFileAfterError:
        Go(State::DeletingUploadedChecksumAfterError, Action::DeleteUploadedChecksumAfterError);
        break;
    case State::DeletingUploadedChecksumAfterError:
        if (touchedFinalNames) {
            Go(State::DeletingRemoteChecksumAfterError, Action::DeleteRemoteChecksumAfterError);
        } else {
            Finish(false, lastError);
        }
        break;
    default:
        Finish(false, lastError);
        break;
    }
}

void UploadFileStateMachine::Fail(const std::string& message) {
    lastError = message;
    Go(State::DeletingUploadedFileAfterError, Action::DeleteUploadedFileAfterError);
}

void UploadFileStateMachine::FinishCancelled() {
    Finish(false, "");
}

// The observer may start the next file from inside UploadFinished, which clears lastError; it gets a copy.
void UploadFileStateMachine::Finish(bool success, const std::string& message) {
    const std::string text = message;
    state = State::Idle;
    observer.UploadFinished(success, text);
}

void UploadFileStateMachine::Go(State next, Action action) {
    state = next;
    observer.PerformUploadFileAction(static_cast<int>(action));
}

} // namespace Domain
