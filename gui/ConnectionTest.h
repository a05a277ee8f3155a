#pragma once

#include "transfer/FTP.h"

#include <functional>
#include <memory>
#include <thread>

class QObject;

namespace Gui {

// One connection test on a worker thread of its own: the transfer client connects, logs in and disconnects,
// within the transfer layer's time-outs, and the window stays free meanwhile. The answer (whether the login
// worked) comes on the GUI thread through the context object's event queue. The context owns the test, so
// it outlives the thread, and the answer still queued when the context goes is dropped with it. Make and
// destroy it on the GUI thread.
class ConnectionTest {
public:
    // Starts at once. A client that could not be made (an unknown protocol) answers false.
    ConnectionTest(std::unique_ptr<App::FTP> client, QObject* context, std::function<void(bool)> done);
    // Aborts a running test and waits for its thread; the answer is then never delivered.
    ~ConnectionTest();
    ConnectionTest(const ConnectionTest&) = delete;
    ConnectionTest& operator=(const ConnectionTest&) = delete;

private:
    void Run();

    const std::unique_ptr<App::FTP> client;
    QObject* const context;
    const std::function<void(bool)> done;
    std::thread thread;
};

} // namespace Gui
