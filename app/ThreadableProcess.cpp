#include "app/ThreadableProcess.h"

#include "app/Logger.h"

namespace App {

ThreadableProcess::ThreadableProcess() = default;
ThreadableProcess::~ThreadableProcess() = default;

void ThreadableProcess::SetLogger(Logger* newLogger, bool owns) {
    if (ownedLogger.get() != newLogger)
        ownedLogger.reset(owns ? newLogger : nullptr);
    else if (!owns)
        ownedLogger.release();
    logger = newLogger;
}

void ThreadableProcess::SetProgressItem(int index, const std::string& text) {
    progress.itemIndex = index;
    progress.itemText = text;
}

void ThreadableProcess::ResetProgressTexts() {
    progress.statusText.clear();
    progress.statusText2.clear();
}

void ThreadableProcess::NotifyView() {
    if (view)
        view->Update();
}

} // namespace App
