#pragma once

#include "engine/UploadProcessDefinitions.h"

#include <string>

namespace Domain {

// Carries out what the main process state machine decides. Every call comes on the GUI thread.
// The machine never owns its observer, hence the protected destructor.
class MainProcessStateMachineObserver {
public:
    // A MainProcessStateMachine::Action value. An action may report its step's end at once, from inside this
    // call; the machine has already stored its new state, and chooses the next file after the call returns.
    virtual void PerformMainProcessAction(int action) = 0;
    // True while a file of the project waits (Pending or Processing).
    virtual bool HasFilesToProcess() = 0;
    // The file chosen by the latest SelectNextFile action.
    virtual UploadFile GetCurrentFile() = 0;
    // Books the result of the current file.
    virtual void FileProcessed(bool success, const std::string& message) = 0;
    // Writes an information line to the log; the machine itself never calls it.
    virtual void LogMainProcessMessage(const std::string& message) = 0;

protected:
    ~MainProcessStateMachineObserver() = default;
};

} // namespace Domain
