#pragma once

#include <functional>

namespace Gui {

// Runs work on a worker thread and waits for it under the hourglass while the event loop goes on (windows
// repaint, workers' hand-overs run, timers fire) but takes no mouse or key input. For short network work
// that has its own time-outs, such as the look for a new version. An exception of work is thrown again
// here. GUI thread only.
void RunWhileWaiting(const std::function<void()>& work);

} // namespace Gui
