#pragma once

#include "tests/support/TestServers.h"
#include "transfer/FTPDefinitions.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// Where a benchmark's servers run: by default on 127.0.0.1 here; otherwise inside a network namespace
// (the command prefix that runs a command there) on one of its addresses.
struct BenchServerPlace {
    std::string commandPrefix{};
    std::string address{};
    bool logRequests = false;         // the FTP server logs every command it gets (CommandLog)
    bool ftpSessionProcesses = false; // the FTP server serves each connection in a process of its own
    int ftpReadLimit = 0;             // bytes a second the FTP server takes on a data connection; 0: no limit
};

// The loopback FTP and SFTP servers of a benchmark, which starts them itself with scripts/test-servers.sh
// (of the source tree it was built from, or under KORVANE_SOURCE_DIR) and stops them at the end. Their state
// and the FTP server's files live in memory when the machine has /dev/shm, so that the disk's write-back,
// which varies by seconds from run to run, does not drown what is measured. The SFTP server needs root.
class BenchServers {
public:
    explicit BenchServers(BenchServerPlace place = {});
    ~BenchServers();
    BenchServers(const BenchServers&) = delete;
    BenchServers& operator=(const BenchServers&) = delete;

    // The server of the protocol ("FTP" or "SFTP"), or null with `why` saying why the run is skipped.
    const TestServer* Find(const std::string& protocol, std::string& why) const;
    // The FTP server's log, which holds a line with "<- " for every command when the place asks for it.
    std::filesystem::path CommandLog() const { return std::filesystem::path(StateDir()) / "ftp.log"; }
    // Kills (SIGKILL) every process the server of the protocol runs beside its listener, as a crash of its
    // sessions would, and waits until they are gone: their connections are closed by then. The listener
    // stays. The number of processes killed (over FTP none unless each session has a process of its own).
    int KillSessions(const std::string& protocol) const;

private:
    std::string StateDir() const;
    void Start();

    const BenchServerPlace place;
    const std::filesystem::path folder;
    std::filesystem::path script; // set once the script has been started
    std::string startFault;
    std::map<std::string, TestServer> servers;
};

// The URL curl uploads to for a remote name of the server: relative names land in the login folder, names
// starting with "/" below the server's root.
std::string ServerUrl(const TestServer& server, std::string_view remoteName);

// The account the program's transfer steps use for the server.
inline App::FTPConnectionDetails ConnectionDetails(const TestServer& server) {
    App::FTPConnectionDetails details;
    details.type = server.type;
    details.setup = 2; // the custom server
    details.host = server.host;
    details.port = server.port;
    details.user = server.user;
    details.pwd = server.password;
    return details;
}

// Whether the curl command is there and speaks SFTP.
bool CurlCanUpload();

// The standard tools a benchmark compares with, logged in to one server with the server's account. The
// password goes on no command line (where every local user could read it): curl reads it from a config
// file, OpenSSH's sftp from an askpass program that prints a file, lftp from its script, each of them kept
// in a folder of the object's own (mode 0700) that goes with it.
class PeerTools {
public:
    explicit PeerTools(const TestServer& server);
    ~PeerTools();
    PeerTools(const PeerTools&) = delete;
    PeerTools& operator=(const PeerTools&) = delete;

    // `curl -T` of one file to the remote name (one process, one connection, folders created as needed).
    std::string CurlUpload(const std::string& source, std::string_view remoteName) const;
    // One shell command that runs `curl -T` once per file, each to the remote folder under its own name.
    std::string CurlUploadEach(const std::vector<std::string>& sources, std::string_view remoteFolder) const;
    // `lftp mirror -R` of the folder into the remote folder, with lftp's default settings (one connection).
    std::string LftpMirror(const std::string& folder, std::string_view remoteFolder) const;
    // One lftp session that sends each file as the engine does: the file and then its checksum file (the
    // file's name plus ".cs.txt" in `checksumFolder`) under temporary names, then the old checksum file
    // deleted and the new one renamed into place, then the old file deleted and the new one renamed into
    // place. The remote folder is made first.
    std::string LftpLikeForLike(const std::vector<std::string>& sources, const std::string& checksumFolder,
                                std::string_view remoteFolder) const;
    // OpenSSH's `sftp -b` running the batch lines (SFTP servers only); `options` go to ssh as they are, as
    // "-c aes128-ctr" does.
    std::string SftpBatch(const std::vector<std::string>& lines, const std::string& options = "") const;

private:
    std::string File(const std::string& name) const { return (folder / name).string(); }
    // An lftp script file that logs in to the server and runs the lines; the command that runs it.
    std::string LftpScript(const std::string& lines) const;

    const TestServer server;
    std::filesystem::path folder;
};

// Whether a command is on the path.
bool HaveCommand(const std::string& name);

} // namespace TestSupport
