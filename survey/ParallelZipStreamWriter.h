#pragma once

#include "app/StreamWriter.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Domain {

// Writes the one deflated entry of a new zip archive, as App::ZipStreamWriter does (lines end with LF, the
// same errors, the archive built under a temporary name and put in place by a successful Close), with the
// deflating spread over worker threads of its own: deflate is several times slower than the decimator that
// feeds it. Lines gather into blocks; each block is deflated by itself, primed with the 32 KiB before it so
// that the ratio stays that of one stream, and the pieces are written in order as one deflate stream. At most
// a few blocks are in flight, so memory stays flat. The output does not depend on the number of workers.
// Used by one thread.
class ParallelZipStreamWriter final : public App::StreamWriter {
public:
    static constexpr size_t BlockSize = 512 * 1024;

    // workerCount 0 or less takes one worker per processor beyond the caller's, from 1 to MaxWorkers.
    ParallelZipStreamWriter(const std::string& archivePath, const std::string& entryName,
                            int workerCount = 0);
    ~ParallelZipStreamWriter() override;

    void WriteLine(std::string_view text) override;
    void WritePart(std::string_view text) override;
    bool Close() override;
    const std::string& EntryName() const { return entryName; }

    static constexpr int MaxWorkers = 4;

private:
    struct Block;
    struct ZipCloser {
        void operator()(void* zip) const;
    };

    // "" when the archive and its entry are open, else the error text.
    std::string Open(const std::string& archivePath, const std::string& entry);
    void Append(std::string_view data);
    void Submit(bool last);
    void WriteReadyBlocks();
    void WaitForOldestBlock();
    void WriteBlock(const Block& block);
    void StopWorkers();
    void Work();

    std::string entryName;
    App::PendingFile file;
    std::unique_ptr<void, ZipCloser> zip;
    std::string current;
    std::string history; // the last 32 KiB submitted: the next block's dictionary
    int64_t totalSize = 0;
    unsigned long crc = 0;
    size_t maxPending = 0;

    std::mutex lock;
    std::condition_variable workAvailable;
    std::condition_variable blockDone;
    std::deque<std::unique_ptr<Block>> pending; // submitted, in order, not yet written
    std::deque<Block*> waiting;                 // submitted, not yet taken by a worker
    bool stopping = false;
    std::vector<std::thread> workers;
};

// On ZipFilePart and ZipEntryPart of a zip path, as App::CreateZipStreamWriter.
std::unique_ptr<App::StreamWriter> CreateParallelZipStreamWriter(const std::string& zipPath);

} // namespace Domain
