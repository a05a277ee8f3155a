#include "tests/support/BenchServers.h"

#include "tests/support/Shell.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

fs::path MakeServerFolder() {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (parent / "korvane-bench-servers-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Unable to create a temporary folder in " + parent.string());
    return pattern;
}

fs::path SourceRoot() {
    const char* const source = std::getenv("KORVANE_SOURCE_DIR");
    return source ? fs::path(source) : fs::path(__FILE__).parent_path().parent_path().parent_path();
}

std::map<std::string, std::string> ReadSettings(const fs::path& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = line.substr(equals + 1);
    return values;
}

// The script's own reason is the last line it printed.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

} // namespace

BenchServers::BenchServers() : folder(MakeServerFolder()) {
    Start();
}

BenchServers::~BenchServers() {
    if (!script.empty())
        RunCommand(ShellQuote(script.string()) + " stop " + ShellQuote(StateDir()));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

const TestServer* BenchServers::Find(const std::string& protocol, std::string& why) const {
    const auto found = servers.find(protocol);
    if (found != servers.end())
        return &found->second;
    why = "skipped: " +
          (startFault.empty() ? "no " + protocol + " server (the SFTP server needs root)" : startFault);
    return nullptr;
}

std::string BenchServers::StateDir() const {
    return (folder / "servers").string();
}

void BenchServers::Start() {
    const fs::path candidate = SourceRoot() / "scripts/test-servers.sh";
    if (!fs::exists(candidate)) {
        startFault = "scripts/test-servers.sh not found; set KORVANE_SOURCE_DIR to the source tree";
        return;
    }
    script = candidate;
    const CommandResult started =
        RunCommand(ShellQuote(script.string()) + " start " + ShellQuote(StateDir()));
    if (started.exitCode != 0) {
        startFault = "the test servers did not start: " + LastLine(started.output);
        return;
    }
    const auto values = ReadSettings(fs::path(StateDir()) / "servers.env");
    const auto value = [&values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    for (const std::string protocol : {"FTP", "SFTP"}) {
        const std::string prefix = "KORVANE_" + protocol + "_";
        TestServer server;
        server.protocol = protocol;
        server.type = protocol == "FTP" ? 0 : 1;
        server.host = value(prefix + "HOST");
        const std::string port = value(prefix + "PORT");
        std::from_chars(port.data(), port.data() + port.size(), server.port);
        server.user = value(prefix + "USER");
        server.password = value(prefix + "PASSWORD");
        server.loginDir = value(prefix + "LOGIN_DIR");
        server.rootDir = value(prefix + "ROOT_DIR");
        if (!server.host.empty() && server.port != 0)
            servers[protocol] = server;
    }
}

std::string ServerUrl(const TestServer& server, std::string_view remoteName) {
    const std::string address = server.host + ":" + std::to_string(server.port);
    const bool absolute = !remoteName.empty() && remoteName.front() == '/';
    const std::string_view rest = absolute ? remoteName.substr(1) : remoteName;
    // An FTP URL's path is taken from the login folder; "%2F" starts it at the root.
    if (server.type == 0)
        return "ftp://" + address + (absolute ? "/%2F" : "/") + std::string(rest);
    return "sftp://" + address + (absolute ? "/" : "/~/") + std::string(rest);
}

bool CurlCanUpload() {
    return RunCommand("curl --version | grep -q sftp").exitCode == 0;
}

} // namespace TestSupport
