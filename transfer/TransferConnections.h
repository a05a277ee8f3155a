#pragma once

#include "transfer/FTP.h"
#include "transfer/FTPDefinitions.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace App {

// What the transfer steps of one run share per server: the logged-in connection, which a step takes from an
// earlier step and leaves for the next when it ended well (used by one step at a time), and the remote
// folders known to be there, so that each folder is made once per run and not before every file.
// Thread-safe.
class TransferConnections {
public:
    TransferConnections() = default;
    ~TransferConnections();
    TransferConnections(const TransferConnections&) = delete;
    TransferConnections& operator=(const TransferConnections&) = delete;

    // The client an earlier step left for exactly these details, or null.
    std::unique_ptr<FTP> Take(const FTPConnectionDetails& details);
    // Leaves the client, connected, for the next step to the same server; its observer is cleared.
    void Keep(const FTPConnectionDetails& details, std::unique_ptr<FTP> client);
    // Closes every connection that is left, at once: without waiting for a goodbye from a server that may
    // no longer answer, since the caller may be the thread that serves the window. The folders are
    // forgotten: the next run makes them again.
    void CloseAll();

    // Whether the folder is known to be on the server: made, found there, or a file was sent into it.
    bool FolderKnown(const FTPConnectionDetails& details, const std::string& folder);
    void NoteFolders(const FTPConnectionDetails& details, const std::vector<std::string>& folders);
    // After a failed upload: a folder may have gone from the server meanwhile, so the next upload makes it.
    void ForgetFolders(const FTPConnectionDetails& details, const std::vector<std::string>& folders);

private:
    std::set<std::string>& FoldersOf(const FTPConnectionDetails& details);

    std::mutex lock;
    std::vector<std::pair<FTPConnectionDetails, std::unique_ptr<FTP>>> idle;
    std::vector<std::pair<FTPConnectionDetails, std::set<std::string>>> folders;
};

} // namespace App
