#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace App {

// One FTP or SFTP server account, as a project stores it.
struct FTPConnectionDetails {
    int type = 1;  // 0 FTP, 1 SFTP
    int setup = 2; // 0 and 1 the built-in accounts, 2 the custom server below
    std::string host;
    int port = 22;
    std::string user;
    std::string pwd;

    bool operator==(const FTPConnectionDetails&) const = default;
};

// Why the details cannot be used as they stand, as a sentence for the log and the user; "" when they can. A
// protocol or a server choice the program does not know is never taken for another one: nothing is tried.
std::string ConnectionDetailsProblem(const FTPConnectionDetails& details);

enum class FTPOperation : int {
    None = 0,
    Upload = 1,
    Rename = 2,
    Delete = 3,
    GetCurrentDirectory = 4,
    GetDirectoryList = 5,
    CreateDirectory = 6,
};

enum class FTPResult : int {
    Unknown = 0,
    Success = 1,
    Fail = 2,
    UserAbort = 3, // recorded by the transfer process on a cancel; no client reports it
    Disconnected = 4,
};

// The longest name (one step of a path, in bytes) that the local file system and the servers' take.
inline constexpr std::size_t MaxNameBytes = 255;

// Why an operation failed for its connection rather than for what it asked for.
enum class ConnectionFailure : int {
    None = 0,
    NoAnswer = 1,     // the server could not be reached or did not answer in time
    LoginRefused = 2, // the server answered and refused the account
    ServerFailed = 3, // the server answered with an error of its own, or took the login and ended the session
    Broken = 4,       // a working connection broke: reset, closed by the server, or silent mid-request
};

// One remote operation of the transfer process.
struct FTPProcessParms {
    FTPOperation operation = FTPOperation::None;
    std::string source; // upload: local file; rename: old remote name; delete: remote name
    std::string target; // upload: remote name; rename: new remote name
    bool overwrite = false;
    bool createSubdirs = false;
    bool uploadChecksum = false;
    bool resume = false;
    std::int64_t resumeOffset = 0;
    // rename: the bytes the file holds, by which a rename the server did but could not confirm is told;
    // negative when not known.
    std::int64_t targetSize = -1;
};

// Every started operation ends: a connection must be made within `connect`, and an operation during which
// the server moves no data and sends no answer for `idle` fails.
struct TransferTimeouts {
    std::chrono::milliseconds connect = std::chrono::seconds(30);
    std::chrono::milliseconds idle = std::chrono::seconds(180);
};

// "Upload", "Rename", ...; "" for 0 and for values outside the enumeration.
std::string FTPOperationName(int operation);
inline std::string FTPOperationName(FTPOperation operation) {
    return FTPOperationName(static_cast<int>(operation));
}

} // namespace App
