#pragma once

#include <string>

namespace Domain {

// Carries out the remote steps that the upload file state machine decides. Every call comes on the GUI
// thread. The machine never owns its observer, hence the protected destructor.
class UploadFileStateMachineObserver {
public:
    // An UploadFileStateMachine::Action value. A step with nothing to do may report its end at once, from
    // inside this call; the machine has already stored its new state.
    virtual void PerformUploadFileAction(int action) = 0;
    // The remote steps of the current file have ended; called exactly once per Start.
    virtual void UploadFinished(bool success, const std::string& message) = 0;
    // Writes an information line to the log; the machine itself never calls it.
    virtual void LogUploadFileMessage(const std::string& message) = 0;

protected:
    ~UploadFileStateMachineObserver() = default;
};

} // namespace Domain
