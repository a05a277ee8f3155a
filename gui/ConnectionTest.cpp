#include "gui/ConnectionTest.h"

#include <QMetaObject>
#include <QObject>

#include <curl/curl.h>

#include <regex>

namespace Gui {

namespace {

std::string ReasonFor(long code, const std::string& detail) {
    switch (code) {
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
        return "Login refused: check the user and the password.";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "Host not found: check the host name.";
    case CURLE_OPERATION_TIMEDOUT:
        return "No answer from the server: check the host, the port and the network.";
    case CURLE_COULDNT_CONNECT:
        return "Connection refused: check the host and the port, and that the server is running.";
    case CURLE_URL_MALFORMAT:
        return "No valid host name given.";
    default:
        return detail;
    }
}

} // namespace

std::string ConnectionFailureReason(const std::vector<std::string>& errors) {
    static const std::regex line(R"(Error (\d+): (.*))");
    for (const std::string& error : errors)
        if (std::smatch match; std::regex_match(error, match, line))
            return ReasonFor(std::stol(match[1].str()), match[2].str());
    return {};
}

ConnectionTest::ConnectionTest(std::unique_ptr<App::FTP> testClient, QObject* testContext, Done onDone)
    : client(std::move(testClient)), context(testContext), done(std::move(onDone)) {
    thread = std::thread(&ConnectionTest::Run, this);
}

ConnectionTest::~ConnectionTest() {
    *ended = true;
    if (client)
        client->Abort();
    thread.join();
}

void ConnectionTest::Run() {
    bool connected = false;
    std::string reason;
    try {
        if (client) {
            connected = client->Connect() && client->IsConnected();
            if (!connected)
                reason = ConnectionFailureReason(client->GetErrors());
            client->Disconnect();
        }
    } catch (const std::exception& e) {
        connected = false;
        reason = e.what();
    } catch (...) {
        connected = false;
    }
    QMetaObject::invokeMethod(
        context,
        [report = done, ended = ended, connected, reason] {
            if (!*ended)
                report(connected, reason);
        },
        Qt::QueuedConnection);
}

} // namespace Gui
