#include "gui/ConnectionTest.h"

#include <QMetaObject>
#include <QObject>

namespace Gui {

ConnectionTest::ConnectionTest(std::unique_ptr<App::FTP> testClient, QObject* testContext,
                               std::function<void(bool)> onDone)
    : client(std::move(testClient)), context(testContext), done(std::move(onDone)) {
    thread = std::thread(&ConnectionTest::Run, this);
}

ConnectionTest::~ConnectionTest() {
    if (client)
        client->Abort();
    thread.join();
}

void ConnectionTest::Run() {
    bool connected = false;
    try {
        if (client) {
            connected = client->Connect() && client->IsConnected();
            client->Disconnect();
        }
    } catch (...) {
        connected = false; // every failure reads the same to the user
    }
    QMetaObject::invokeMethod(
        context, [report = done, connected] { report(connected); }, Qt::QueuedConnection);
}

} // namespace Gui
