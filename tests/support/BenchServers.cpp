/*
 * Starts test FTP and SFTP servers through a shell script that keeps its state in a private
 * temporary folder, reads each server's host, port and login from the settings file the script
 * writes there, and on destruction stops the servers and removes the folder. KillSessions uses the
 * listener's pid file in that folder and a scan of /proc to kill every session process below the
 * listener and wait for each to end. PeerTools writes credential files into a folder of its own
 * and builds shell command lines that upload to one TestServer with curl, lftp or sftp. Each
 * builder rewrites its own script file, so a command should be run before the same kind is built
 * again.
 */
#include "tests/support/BenchServers.h"

#include "tests/support/Shell.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace TestSupport {

namespace fs = std::filesystem;

namespace {

// /dev/shm is used when it exists. mkdtemp fills in the XXXXXX of the buffer in place, which is
// why the pattern is a mutable string whose data() is passed and then returned as the path.
fs::path MakeServerFolder() {
    const fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (parent / "korvane-bench-servers-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("Unable to create a temporary folder in " + parent.string());
    return pattern;
}

// The environment variable overrides the source root compiled into the build.
fs::path SourceRoot() {
    const char* const source = std::getenv("KORVANE_SOURCE_DIR");
    return source ? fs::path(source) : fs::path(KORVANE_SOURCE_ROOT);
}

// Lines without '=' are skipped. The key ends at the first '=', so "A=b=c" gives key "A" and value
// "b=c". A later duplicate key overwrites an earlier one, and a missing file gives an empty map.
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
    // Trailing line ends are stripped first so the last line is not empty: "x\nfailed\n" gives
    // "failed".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const auto start = text.find_last_of('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// The parent process and the state letter of a process, from /proc; false when it is gone.
bool ReadProcessStat(pid_t pid, pid_t& parent, char& state) {
    // The stat line reads "pid (comm) S ppid ...". Searching for the last ')' skips any ')' inside
    // the name, so "42 (a) b) S 7 ..." gives state 'S' and parent 7. The size check makes sure a
    // character exists at end+4. If the parent number does not parse, `parent` keeps what the
    // caller set.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    const auto end = line.rfind(')'); // the command name may hold blanks and parentheses
    if (end == std::string::npos || end + 4 >= line.size())
        return false;
    state = line[end + 2];
    const std::string rest = line.substr(end + 4);
    std::from_chars(rest.data(), rest.data() + rest.size(), parent);
    return true;
}

// Walks /proc again and again, adding any process whose parent is already found, until a pass adds
// nothing. This catches a grandchild that is listed before its parent. Entries whose names are not
// numbers are skipped.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<pid_t> found{root};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            pid_t pid = 0;
            const std::string name = entry.path().filename().string();
            if (std::from_chars(name.data(), name.data() + name.size(), pid).ec != std::errc{} ||
                std::find(found.begin(), found.end(), pid) != found.end())
                continue;
            pid_t parent = 0;
            char state = 0;
            if (ReadProcessStat(pid, parent, state) &&
                std::find(found.begin(), found.end(), parent) != found.end()) {
                found.push_back(pid);
                grew = true;
            }
        }
    }
    // The root sits at the front only to seed the search; it is dropped so that only its
    // descendants are returned.
    found.erase(found.begin());
    return found;
}

// Gone, or a zombie whose parent has not reaped it yet: its files and sockets are closed either way.
bool Ended(pid_t pid) {
    pid_t parent = 0;
    char state = 0;
    // A failed read means the process no longer exists.
    return !ReadProcessStat(pid, parent, state) || state == 'Z' || state == 'X';
}

} // namespace

// Start needs `folder` for StateDir. A start failure is only recorded in startFault, while a
// folder that cannot be made throws.
BenchServers::BenchServers(BenchServerPlace place) : place(std::move(place)), folder(MakeServerFolder()) {
    Start();
}

BenchServers::~BenchServers() {
    // `script` is set only when the script exists, so "stop" runs in that case even if "start"
    // failed.
    if (!script.empty())
        RunCommand(ShellQuote(script.string()) + " stop " + ShellQuote(StateDir()));
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// On failure, `why` holds the recorded start fault or, without one, the note about the missing
// server. On success it is left untouched.
const TestServer* BenchServers::Find(const std::string& protocol, std::string& why) const {
    const auto found = servers.find(protocol);
    if (found != servers.end())
        return &found->second;
    why = "skipped: " +
          (startFault.empty() ? "no " + protocol + " server (the SFTP server needs root)" : startFault);
    return nullptr;
}

// Any protocol other than "FTP" reads sshd.pid. The listener itself is not killed, only its
// descendants. Polling every 5 ms for up to 30 s lets the sessions close their sockets, and the
// count of signalled processes is returned even if some outlive the wait.
int BenchServers::KillSessions(const std::string& protocol) const {
    std::ifstream in(fs::path(StateDir()) / (protocol == "FTP" ? "ftp.pid" : "sshd.pid"));
    pid_t listener = 0;
    if (!(in >> listener) || listener <= 0)
        return 0;
    const std::vector<pid_t> sessions = Descendants(listener);
    for (const pid_t pid : sessions)
        ::kill(pid, SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::all_of(sessions.begin(), sessions.end(), Ended) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return static_cast<int>(sessions.size());
}

std::string BenchServers::StateDir() const {
    return (folder / "servers").string();
}

// Options are passed as an "env VAR=value ..." prefix. commandPrefix goes in front of the whole
// command, and a failure keeps only the script's last output line as the reason.
void BenchServers::Start() {
    const fs::path candidate = SourceRoot() / "scripts/test-servers.sh";
    if (!fs::exists(candidate)) {
        startFault = "scripts/test-servers.sh not found; set KORVANE_SOURCE_DIR to the source tree";
        return;
    }
    script = candidate;
    std::string environment;
    if (!place.address.empty())
        environment += "KORVANE_TEST_SERVER_ADDRESS=" + ShellQuote(place.address) + " ";
    if (place.logRequests)
        environment += "KORVANE_TEST_SERVER_LOG=requests ";
    if (place.ftpSessionProcesses)
        environment += "KORVANE_TEST_FTP_SESSIONS=processes ";
    if (place.ftpReadLimit > 0)
        environment += "KORVANE_FTP_READ_LIMIT=" + std::to_string(place.ftpReadLimit) + " ";
    const CommandResult started =
        RunCommand(place.commandPrefix + "env " + environment + ShellQuote(script.string()) + " start " +
                   ShellQuote(StateDir()));
    if (started.exitCode != 0) {
        startFault = "the test servers did not start: " + LastLine(started.output);
        return;
    }
    const auto values = ReadSettings(fs::path(StateDir()) / "servers.env");
    const auto value = [&values](const std::string& key) {
        const auto found = values.find(key);
        return found == values.end() ? std::string() : found->second;
    };
    // Keys are built as "KORVANE_FTP_HOST", "KORVANE_SFTP_PORT" and so on. Type 0 is FTP and 1 is
    // SFTP. A server is registered only with a nonempty host and a port that is not 0.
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

// Looks for "sftp" in the protocol list that curl prints.
bool CurlCanUpload() {
    return RunCommand("curl --version | grep -q sftp").exitCode == 0;
}

bool HaveCommand(const std::string& name) {
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null").exitCode == 0;
}

namespace {

// Quoted for curl's config file and for lftp: in double quotes, with a backslash before '"' and '\'.
std::string DoubleQuoted(const std::string& text) {
    // For example, a"b becomes "a\"b".
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// The inner scope closes the stream before the mode is set. trunc replaces an earlier file of the
// same name, and `mode` replaces all of the file's permission bits.
void WritePrivateFile(const std::string& path, const std::string& content, fs::perms mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out)
            throw std::runtime_error("Unable to write " + path);
    }
    fs::permissions(path, mode);
}

} // namespace

// The askpass script prints the password file and is used by SftpBatch. Only it gets owner
// execute.
PeerTools::PeerTools(const TestServer& server) : server(server) {
    std::string pattern = (fs::temp_directory_path() / "korvane-peer-tools-XXXXXX").string();
    if (!mkdtemp(pattern.data())) // mode 0700
        throw std::runtime_error("Unable to create a temporary folder");
    folder = pattern;
    const auto owner = fs::perms::owner_read | fs::perms::owner_write;
    WritePrivateFile(File("curl.conf"), "user = " + DoubleQuoted(server.user + ":" + server.password) + "\n",
                     owner);
    WritePrivateFile(File("password"), server.password + "\n", owner);
    WritePrivateFile(File("askpass"), "#!/bin/sh\nexec cat " + ShellQuote(File("password")) + "\n",
                     owner | fs::perms::owner_exec);
}

PeerTools::~PeerTools() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// -K reads the user and password from the config file, which keeps them off the command line.
// --ftp-create-dirs makes missing remote folders.
std::string PeerTools::CurlUpload(const std::string& source, std::string_view remoteName) const {
    return "curl -sS --insecure --ftp-create-dirs -K " + ShellQuote(File("curl.conf")) + " -T " +
           ShellQuote(source) + " " + ShellQuote(ServerUrl(server, remoteName));
}

// set -e stops at the first failed upload. Each remote name is the folder plus the source's file
// name: "/tmp/a.bin" into "up" goes to "up/a.bin", a path relative to the login folder.
std::string PeerTools::CurlUploadEach(const std::vector<std::string>& sources,
                                      std::string_view remoteFolder) const {
    std::string script = "set -e\n";
    for (const std::string& source : sources)
        script +=
            CurlUpload(source, std::string(remoteFolder) + "/" + fs::path(source).filename().string()) + "\n";
    const std::string path = File("curl-each.sh");
    WritePrivateFile(path, script, fs::perms::owner_read | fs::perms::owner_write);
    return "sh " + ShellQuote(path);
}

// The host key of the test server is accepted without a known-hosts file.
std::string PeerTools::LftpScript(const std::string& lines) const {
    // cmd:fail-exit makes lftp quit at the first failing command, and net:max-retries 1 limits
    // retries. The user and password are joined with a comma for open -u.
    const std::string scheme = server.type == 0 ? "ftp" : "sftp";
    const std::string script =
        "set cmd:fail-exit yes\n"
        "set net:max-retries 1\n"
        "set ftp:ssl-allow no\n"
        "set sftp:auto-confirm yes\n"
        "set sftp:connect-program \"ssh -a -x -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null\"\n"
        "open -u " +
        DoubleQuoted(server.user + "," + server.password) + " -p " + std::to_string(server.port) + " " +
        scheme + "://" + server.host + "\n" + lines;
    const std::string path = File("lftp.txt");
    WritePrivateFile(path, script, fs::perms::owner_read | fs::perms::owner_write);
    return "lftp -f " + ShellQuote(path);
}

std::string PeerTools::LftpMirror(const std::string& localFolder, std::string_view remoteFolder) const {
    return LftpScript("mirror -R " + DoubleQuoted(localFolder) + " " +
                      DoubleQuoted(std::string(remoteFolder)) + "\n");
}

// rm -f: the old names are not there at a first upload, and the engine goes on when a delete is refused.
std::string PeerTools::LftpLikeForLike(const std::vector<std::string>& sources,
                                       const std::string& checksumFolder,
                                       std::string_view remoteFolder) const {
    // For "a.bin" into "up", the data goes to "up/a.bin.~uploading" and the checksum from
    // checksumFolder/a.bin.cs.txt goes to "up/a.bin.~uploading.cs.txt". The checksum is then moved
    // into place first, and the data after it, each replacing the old name by rm and mv.
    std::string lines = "mkdir -p -f " + DoubleQuoted(std::string(remoteFolder)) + "\n";
    for (const std::string& source : sources) {
        const std::string name = fs::path(source).filename().string();
        const std::string target = std::string(remoteFolder) + "/" + name;
        const std::string temp = target + ".~uploading";
        const std::string checksum = (fs::path(checksumFolder) / (name + ".cs.txt")).string();
        lines += "put " + DoubleQuoted(source) + " -o " + DoubleQuoted(temp) + "\n";
        lines += "put " + DoubleQuoted(checksum) + " -o " + DoubleQuoted(temp + ".cs.txt") + "\n";
        lines += "rm -f " + DoubleQuoted(target + ".cs.txt") + "\n";
        lines += "mv " + DoubleQuoted(temp + ".cs.txt") + " " + DoubleQuoted(target + ".cs.txt") + "\n";
        lines += "rm -f " + DoubleQuoted(target) + "\n";
        lines += "mv " + DoubleQuoted(temp) + " " + DoubleQuoted(target) + "\n";
    }
    return LftpScript(lines);
}

// sftp -b turns ssh's batch mode on, which allows no password; an earlier -o BatchMode=no wins, and the
// askpass program answers the password prompt without a terminal.
std::string PeerTools::SftpBatch(const std::vector<std::string>& lines, const std::string& options) const {
    // The batch file holds one command per line. stdin comes from /dev/null so nothing waits on a
    // terminal, stdout is discarded, and `options` comes after the fixed -o options.
    std::string batch;
    for (const std::string& line : lines)
        batch += line + "\n";
    const std::string path = File("sftp-batch.txt");
    WritePrivateFile(path, batch, fs::perms::owner_read | fs::perms::owner_write);
    return "SSH_ASKPASS=" + ShellQuote(File("askpass")) +
           " SSH_ASKPASS_REQUIRE=force sftp -q -o BatchMode=no " +
           "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o PubkeyAuthentication=no " +
           options + " -P " + std::to_string(server.port) + " -b " + ShellQuote(path) + " " +
           ShellQuote(server.user + "@" + server.host) + " </dev/null >/dev/null";
}

} // namespace TestSupport
