/*
 * Holds, under one mutex, a list of idle clients and a list of known folder sets, each found by
 * comparing connection details with ==. Take removes a matching client, so only one step holds it
 * at a time. Keep puts a client back, replacing any client already stored for equal details and
 * closing that one. CloseAll empties both lists. A client being closed is first moved out of the
 * list and is aborted only after the lock is released.
 */
#include "transfer/TransferConnections.h"

#include <algorithm>

namespace App {

namespace {

// An aborted client closes its connection without a goodbye when it goes.
void CloseAtOnce(std::unique_ptr<FTP>& client) {
    // Null is skipped, so an empty slot or a moved-from pointer can be passed.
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
    // The first match is taken; Keep never stores two entries for equal details, so it is the only
    // one.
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
    // The observer is cleared before the client is stored, so the client reports nothing to a step
    // that has ended.
    client->SetObserver(nullptr);
    std::unique_ptr<FTP> replaced;
    {
        std::lock_guard guard(lock);
        const auto found = std::find_if(idle.begin(), idle.end(),
                                        [&details](const auto& entry) { return entry.first == details; });
        // Equal details keep at most one idle client: the older one is swapped out and closed
        // after the lock is released.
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
        // The swap empties idle under the lock, so Take and Keep on other threads wait only for
        // the swap, not for the aborts.
        closing.swap(idle);
        folders.clear();
    }
    for (auto& entry : closing)
        CloseAtOnce(entry.second);
}

bool TransferConnections::FolderKnown(const FTPConnectionDetails& details, const std::string& folder) {
    std::lock_guard guard(lock);
    return FoldersOf(details).contains(folder);
}

void TransferConnections::NoteFolders(const FTPConnectionDetails& details,
                                      const std::vector<std::string>& made) {
    std::lock_guard guard(lock);
    FoldersOf(details).insert(made.begin(), made.end());
}

void TransferConnections::ForgetFolders(const FTPConnectionDetails& details,
                                        const std::vector<std::string>& gone) {
    std::lock_guard guard(lock);
    std::set<std::string>& known = FoldersOf(details);
    for (const std::string& folder : gone)
        known.erase(folder);
}

// Under the lock.
std::set<std::string>& TransferConnections::FoldersOf(const FTPConnectionDetails& details) {
    // An entry with an empty set is created on first use, so FolderKnown on new details adds an
    // entry and answers false.
    const auto found = std::find_if(folders.begin(), folders.end(),
                                    [&details](const auto& entry) { return entry.first == details; });
    if (found != folders.end())
        return found->second;
    return folders.emplace_back(details, std::set<std::string>{}).second;
}

} // namespace App
