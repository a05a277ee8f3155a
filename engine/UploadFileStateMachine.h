#pragma once

#include "engine/UploadFileStateMachineObserver.h"

#include <string>

namespace Domain {

// Sequences the remote steps of one file: upload under temporary names, delete the old checksum file and the
// old file, then rename the file into place and its checksum file last. So the final name never holds a
// partly written file, and a checksum file under its final name always describes the file under its final
// name: a reader that waits for the checksum file finds the matching data. A failed step starts a clean-up
// of what the attempt left on the server; the checksum file under its final name is deleted only when the
// attempt had begun to replace the old pair, so a failed upload leaves the previous pair as it was. It does
// no work itself: each step is an action of the observer, whose end comes back as an event.
//
// Not thread-safe: every call comes on the GUI thread. Actions may deliver events re-entrantly.
class UploadFileStateMachine {
public:
    enum class State : int {
        Idle = 0,
        Uploading = 1,
        DeletingRemoteTargetChecksum = 2,
        RenamingChecksum = 3,
        DeletingRemoteTarget = 4,
        RenamingUpload = 5,
        CancellingUpload = 6,
        DeletingUploadedFileAfterError = 7,
        DeletingUploadedChecksumAfterError = 8,
        DeletingRemoteChecksumAfterError = 9,
    };

    enum class Event : int {
        Start = 0,
        UploadDone = 1,
        DeleteDone = 2,
        RenameDone = 3,
        Cancel = 4,
        Cancelled = 5,
    };

    enum class Action : int {
        Upload = 0,
        DeleteRemoteTargetChecksum = 1,
        RenameChecksum = 2,
        DeleteRemoteTarget = 3,
        RenameUpload = 4,
        CancelUpload = 5,
        DeleteUploadedFileAfterError = 6,
        DeleteUploadedChecksumAfterError = 7,
        DeleteRemoteChecksumAfterError = 8,
    };

    explicit UploadFileStateMachine(UploadFileStateMachineObserver& observer);
    UploadFileStateMachine(const UploadFileStateMachine&) = delete;
    UploadFileStateMachine& operator=(const UploadFileStateMachine&) = delete;

    void Reset();
    // Events that the current state does not expect, and values outside Event, are ignored.
    void HandleEvent(int event, bool success, const std::string& message);
    void HandleEvent(Event event, bool success, const std::string& message);

    State GetState() const { return state; }
    // The message of the failure that started the clean-up; cleared by Start.
    const std::string& GetLastError() const { return lastError; }
    // Whether the current attempt has begun to change the final names (its upload succeeded).
    bool TouchedFinalNames() const { return touchedFinalNames; }

private:
    void OnStepDone(Event expected, Event event, bool success, const std::string& message, State next,
                    Action action);
    void OnFinalRenameDone(bool success, const std::string& message);
    void OnCleanUpDeleteDone();
    void Fail(const std::string& message);
    void FinishCancelled();
    void Finish(bool success, const std::string& message);
    void Go(State next, Action action);

    UploadFileStateMachineObserver& observer;
    State state = State::Idle;
    std::string lastError;
    bool touchedFinalNames = false;
};

} // namespace Domain
