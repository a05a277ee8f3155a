#pragma once

#include <string>

namespace App {

class ThreadableProcess;

// A progress snapshot, copied from a worker's process to its client on the GUI thread.
struct ProcessProgress {
    double percentDone = 0.0;
    int itemIndex = 0;
    std::string itemText;
    std::string statusText;
    std::string statusText2;

    bool operator==(const ProcessProgress&) const = default;
};

struct ThreadOptions {
    bool ownsProcess = true;
    // The thread object deletes itself (and an owned process) once its run has ended and been reported.
    bool freeOnTerminate = false;
    bool reportProgress = true;
    // Empties the process's two status texts after each progress report.
    bool resetProgressTexts = false;
};

// Receives a worker thread's reports, always on the GUI thread. Must not destroy the thread inside a
// callback.
class ThreadedProcessClient {
public:
    virtual void OnStateChanged(int state) = 0;
    virtual void OnProgress(ProcessProgress progress, ThreadableProcess* process) = 0;

protected:
    ~ThreadedProcessClient() = default;
};

} // namespace App
