#pragma once

#include "transfer/FTP.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace Gui {

// Why a login failed, in the user's words, from the transfer client's error list ("Error <libcurl code>:
// <detail>"): the login refused, the host not found, no answer, the connection refused, or else the detail as
// libcurl gave it. "" when the list holds no such line.
std::string ConnectionFailureReason(const std::vector<std::string>& errors);

// One connection test on a worker thread of its own: the transfer client connects, logs in and disconnects,
// within the transfer layer's time-outs, and the window stays free meanwhile. The answer (whether the login
// worked, and if not, why) comes on the GUI thread through the context object's event queue, unless the
// test was destroyed first: an answer still queued then is dropped. Make and destroy it on the GUI thread.
class ConnectionTest {
public:
    using Done = std::function<void(bool connected, const std::string& reason)>;

    // Starts at once. A client that could not be made (an unknown protocol) answers false.
    ConnectionTest(std::unique_ptr<App::FTP> client, QObject* context, Done done);
    // Aborts a running test and waits for its thread; the answer is then never delivered.
    ~ConnectionTest();
    ConnectionTest(const ConnectionTest&) = delete;
    ConnectionTest& operator=(const ConnectionTest&) = delete;

private:
    void Run();

    const std::unique_ptr<App::FTP> client;
    QObject* const context;
    const Done done;
    // Set when the test is destroyed; read by the queued answer, both on the GUI thread.
    const std::shared_ptr<bool> ended = std::make_shared<bool>(false);
    std::thread thread;
};

} // namespace Gui
