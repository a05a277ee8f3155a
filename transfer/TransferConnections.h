#pragma once

#include "transfer/FTP.h"
#include "transfer/FTPDefinitions.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace App {

// The logged-in connections that the transfer steps of one run share, one per server: a step takes the one
// an earlier step left for its server, and leaves it for the next when it ended well. A connection is used by
// one step at a time. Thread-safe.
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
    // no longer answer, since the caller may be the thread that serves the window.
    void CloseAll();

private:
    std::mutex lock;
    std::vector<std::pair<FTPConnectionDetails, std::unique_ptr<FTP>>> idle;
};

} // namespace App
