#pragma once

#include "tests/support/ServerScript.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace TestSupport {

// A certificate for 127.0.0.1 and its key, made by openssl in a folder of the caller's for one test and
// signed by itself: only a client told to trust this very file accepts it.
struct SelfSignedCertificate {
    explicit SelfSignedCertificate(const std::filesystem::path& folder);
    std::string certificate;
    std::string key;
};

// tests/scripts/http-test-server.py serving a folder on 127.0.0.1, on a port the system picks, from
// construction to destruction: what Python's http.server serves, plus an endless body ("/_endless"), a body
// shorter than announced ("/_short?sent=N&length=M") and a redirect ("/_redirect?to=URL"). With a
// certificate it speaks https. Throws std::runtime_error when it does not start.
class LocalHttpServer {
public:
    explicit LocalHttpServer(const std::filesystem::path& root, const SelfSignedCertificate* tls = nullptr);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int Port() const { return script.Port(); }
    // "http://127.0.0.1:<port>" (https with a certificate) followed by the path, which starts with "/".
    std::string Url(std::string_view path) const;

private:
    bool https = false;
    ServerScript script;
};

// A loopback port that takes connections into its backlog but never answers: a server that has hung.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int Port() const { return port; }

private:
    int socket = -1;
    int port = 0;
};

// A loopback port on which nothing listens, so a connection is refused at once.
int DeadLoopbackPort();

} // namespace TestSupport
