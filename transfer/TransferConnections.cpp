#include "transfer/TransferConnections.h"

#include <algorithm>

namespace App {

namespace {

// An aborted client closes its connection without a goodbye when it goes.
void CloseAtOnce(std::unique_ptr<FTP>& client) {
    if (!client)
        return;
    client->Abort();
    client.reset();
}

} // namespace

TransferConnections::~TransferConnections() {
    CloseAll();
}

std::unique_ptr<FTP> TransferConnections::Take(const FTPConnectionDetails& details) {
    std::lock_guard guard(lock);
    const auto found = std::find_if(idle.begin(), idle.end(),
                                    [&details](const auto& entry) { return entry.first == details; });
    if (found == idle.end())
        return nullptr;
    std::unique_ptr<FTP> client = std::move(found->second);
    idle.erase(found);
    return client;
}

void TransferConnections::Keep(const FTPConnectionDetails& details, std::unique_ptr<FTP> client) {
    if (!client)
        return;
    client->SetObserver(nullptr);
    std::unique_ptr<FTP> replaced;
    {
        std::lock_guard guard(lock);
        const auto found = std::find_if(idle.begin(), idle.end(),
                                        [&details](const auto& entry) { return entry.first == details; });
        if (found != idle.end())
            replaced = std::exchange(found->second, std::move(client));
        else
            idle.emplace_back(details, std::move(client));
    }
    CloseAtOnce(replaced);
}

void TransferConnections::CloseAll() {
    std::vector<std::pair<FTPConnectionDetails, std::unique_ptr<FTP>>> closing;
    {
        std::lock_guard guard(lock);
        closing.swap(idle);
    }
    for (auto& entry : closing)
        CloseAtOnce(entry.second);
}

} // namespace App
