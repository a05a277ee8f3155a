#pragma once

#include "app/ZipPaths.h"
#include "utils/PendingFile.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace App {

// A new zip archive of deflated entries, deflated on every core, for the zip step and the zipped decimation
// output. An entry's data gathers into blocks; each block is deflated by itself on a worker thread, primed
// with the 32 KiB before it so that the ratio stays that of one stream, and the pieces are written in order
// as the entry's one deflate stream. At most two blocks per worker are in flight, so memory stays flat. An
// entry that fits in one block is deflated on the caller's thread: the workers start with the first entry
// that does not. The output does not depend on the number of workers. The archive is written under a
// temporary name and appears under its own only through a successful Commit; a failure, a Discard or
// destruction without Commit leaves a file already under the name as it was. Used by one thread; nothing
// throws.
class ZipArchiveWriter {
public:
    static constexpr size_t BlockSize = 512 * 1024;

    // Creates the temporary file; IsOpen tells whether that worked. workerCount 0 or less takes one worker
    // per processor that this process may run on.
    explicit ZipArchiveWriter(const std::string& archivePath, int workerCount = 0);
    ~ZipArchiveWriter();
    ZipArchiveWriter(const ZipArchiveWriter&) = delete;
    ZipArchiveWriter& operator=(const ZipArchiveWriter&) = delete;

    bool IsOpen() const { return zip != nullptr; }
    // A write failed (a full disk, say): the archive can only be discarded.
    bool Failed() const { return failed; }
    // The system's error number of the failed creation, or of the first failed write (ENOSPC for a full
    // disk); 0 when it gave none.
    int FailureCode() const { return failureCode; }
    // The worker threads that deflate an entry of more than one block.
    int WorkerLimit() const { return workerLimit; }

    // Starts the next entry, completing the one before. The name is stored as given (a folder's ends in "/"
    // and the entry gets no data). `zip64` reserves the fields for sizes past 4 GiB, needed whenever the
    // entry may grow that large.
    bool OpenEntry(const std::string& name, const ZipDate& date, bool zip64);
    // Appends to the open entry; false once a write has failed.
    bool Write(std::string_view data);
    // Completes the open entry; false once a write has failed.
    bool CloseEntry();
    // Completes the archive and puts it under its name; false after any failure, which leaves nothing.
    bool Commit();
    // Ends the archive without leaving anything; deflating in flight is dropped.
    void Discard();

private:
    struct Block;
    class Deflater;
    struct ZipCloser {
        void operator()(void* zip) const;
    };

    void Submit(bool last);
    bool StartWorkers();
    void DeflateHere(Block& block);
    void WriteReadyBlocks();
    void WaitForOldestBlock();
    void WriteBlock(const Block& block);
    void NoteWriteFailure();
    void StopWorkers();
    void Work();

    Utils::PendingFile file;
    std::unique_ptr<void, ZipCloser> zip;
    const int workerLimit;
    bool entryOpen = false;
    bool failed = false;
    int failureCode = 0;
    bool finished = false;
    bool workersTried = false;
    std::string current;
    std::string history; // the last 32 KiB of the entry submitted so far: the next block's dictionary
    int64_t entrySize = 0;
    unsigned long entryCrc = 0;
    std::unique_ptr<Deflater> ownDeflater; // the caller's, for entries of one block

    std::mutex lock;
    std::condition_variable workAvailable;
    std::condition_variable blockDone;
    std::deque<std::unique_ptr<Block>> pending; // submitted, in order, not yet written
    std::deque<Block*> waiting;                 // submitted, not yet taken by a worker
    bool stopping = false;
    std::vector<std::thread> workers;
};

} // namespace App
