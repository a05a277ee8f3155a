/*
 * Writes a zip archive whose entries are raw deflate data produced block by block. Write gathers
 * bytes into `current`, and Submit cuts a block and primes it with the entry's last 32 KiB as a
 * dictionary. Submit then either deflates the block at once on the caller's thread or queues it
 * for the worker threads. `pending` owns queued blocks in submission order and `waiting` lists
 * those no worker has taken yet; both, with `stopping` and each block's `done`, are guarded by
 * `lock`. Only the caller's thread writes, taking finished blocks from the front of `pending` and
 * folding each CRC into the entry's. CloseEntry drains every block before closing the entry, and
 * Commit or Discard joins the workers before the archive is closed.
 */
#include "app/ZipArchiveWriter.h"

#include <cerrno>

#include <minizip/zip.h>
#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace App {

namespace {

// Deflate's largest back-reference distance: a block never needs more than this many preceding
// bytes as its dictionary.
constexpr size_t WindowSize = 32 * 1024;
// Negative window bits make zlib write raw deflate data with no zlib header or trailer, as a zip
// entry's data must be; 15 gives the 32 KiB window.
constexpr int RawDeflateBits = -15;
constexpr int MemoryLevel = 8;
// With 4 workers, Submit returns only once fewer than 8 blocks of up to 512 KiB input are
// outstanding.
constexpr size_t BlocksPerWorker = 2;
// zipWriteInFileInZip counts in unsigned ints: a block's deflated output stays far below that.
static_assert(ZipArchiveWriter::BlockSize < (1u << 30));

// Prefers the CPUs this process's affinity mask allows, which can be fewer than the machine has;
// otherwise uses hardware_concurrency, and 1 when that reports 0.
int ProcessorCount() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

Bytef* Bytes(const std::string& text) {
    return reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
}

// Block inputs are at most BlockSize and dictionaries at most 32 KiB, so the narrowing to uInt
// keeps every value.
uInt Size(const std::string& text) {
    return static_cast<uInt>(text.size());
}

} // namespace

class ZipArchiveWriter::Deflater {
public:
    // ready stays false when deflateInit2 fails, and Deflate then refuses without touching the
    // stream.
    Deflater() {
        ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, RawDeflateBits, MemoryLevel,
                             Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ready)
            deflateEnd(&stream);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // A piece of one raw deflate stream: it ends on a byte boundary (sync flush), or closes the stream.
    bool Deflate(const std::string& dictionary, const std::string& input, bool last, std::string& output) {
        // The reset drops the previous block's history while keeping the allocated state, so each
        // piece depends only on its own dictionary and input; this is why the output does not
        // depend on which worker ran it.
        if (!ready || deflateReset(&stream) != Z_OK)
            return false;
        // An entry's first block has an empty dictionary and starts cold.
        if (!dictionary.empty() && deflateSetDictionary(&stream, Bytes(dictionary), Size(dictionary)) != Z_OK)
            return false;
        stream.next_in = Bytes(input);
        stream.avail_in = Size(input);
        // deflateBound assumes a single finishing call; the 64 extra bytes leave room beyond it,
        // and the loop doubles the buffer if that still runs short.
        output.resize(deflateBound(&stream, input.size()) + 64);
        size_t produced = 0;
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
            stream.avail_out = static_cast<uInt>(output.size() - produced);
            // Z_SYNC_FLUSH ends a middle piece on a byte boundary without marking a final block,
            // so pieces written one after another form one stream; only the entry's last block
            // uses Z_FINISH.
            const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = output.size() - stream.avail_out;
            if (result == Z_STREAM_ERROR)
                return false;
            // A flushed piece is complete only when all input is consumed and output space
            // remained, since a full buffer may mean deflate has more to emit; otherwise the
            // buffer doubles and deflate continues from `produced`.
            if (last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0)
                break;
            output.resize(output.size() * 2);
        }
        output.resize(produced);
        return true;
    }

private:
    z_stream stream{};
    bool ready = false;
};

// The submitting thread fills dictionary, input and last; a worker fills output, crc and failed,
// then sets done under the lock, after which only the caller's thread reads the block.
struct ZipArchiveWriter::Block {
    std::string dictionary;
    std::string input;
    bool last = false;
    std::string output;
    unsigned long crc = 0;
    bool done = false;
    bool failed = false;

    void DeflateWith(Deflater& deflater) {
        failed = !deflater.Deflate(dictionary, input, last, output);
        // The CRC covers this block alone, seeded with 0; WriteBlock joins it to the entry's.
        crc = crc32(0, Bytes(input), Size(input));
    }
};

void ZipArchiveWriter::ZipCloser::operator()(void* handle) const {
    zipClose(handle, nullptr);
}

ZipArchiveWriter::ZipArchiveWriter(const std::string& archivePath, int workerCount)
    : file(archivePath), workerLimit(workerCount > 0 ? workerCount : ProcessorCount()) {
    // minizip creates the archive by name: it replaces the empty temporary file that reserved the name.
    if (file.IsOpen() && file.CloseDescriptor())
        zip.reset(zipOpen64(file.TemporaryPath().c_str(), APPEND_STATUS_CREATE));
    // errno from a failed open or zipOpen64 becomes failureCode and the temporary file is removed;
    // with no zip handle, OpenEntry, Write and Commit all return false.
    if (!zip) {
        failureCode = errno;
        file.Discard();
    }
}

ZipArchiveWriter::~ZipArchiveWriter() {
    Discard();
}

bool ZipArchiveWriter::OpenEntry(const std::string& name, const ZipDate& date, bool zip64) {
    // A failure while completing the previous entry sets failed, and the check below then refuses
    // the new one.
    if (entryOpen)
        CloseEntry();
    if (!zip || failed || finished)
        return false;
    // Raw: the data arrives deflated.
    if (zipOpenNewFileInZip2_64(zip.get(), name.c_str(), &date, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 1, zip64 ? 1 : 0) != ZIP_OK)
        return false;
    entryOpen = true;
    entrySize = 0;
    entryCrc = 0;
    // Each entry is a fresh deflate stream: no dictionary carries over from the previous entry.
    history.clear();
    current.clear();
    return true;
}

bool ZipArchiveWriter::Write(std::string_view data) {
    if (!entryOpen || failed)
        return false;
    while (!data.empty() && !failed) {
        // Reserving the whole block once avoids repeated growth while small writes fill it; Submit
        // moves the buffer away, so this runs once per block.
        if (current.capacity() < BlockSize)
            current.reserve(BlockSize);
        // With 500 KiB buffered and 100 KiB written, 12 KiB fill the 512 KiB block, it is
        // submitted, and the other 88 KiB start the next block.
        const size_t piece = std::min(data.size(), BlockSize - current.size());
        current.append(data.substr(0, piece));
        data.remove_prefix(piece);
        if (current.size() >= BlockSize)
            Submit(false);
    }
    return !failed;
}

bool ZipArchiveWriter::CloseEntry() {
    if (!entryOpen)
        return !failed;
    entryOpen = false;
    // The last block is sent even when empty, so Z_FINISH always closes the stream; an entry with
    // no data still gets a final deflate block.
    if (!failed)
        Submit(true);
    // Every queued block must be written first, since zipCloseFileInZipRaw64 takes the total size
    // and the CRC over all blocks.
    while (!pending.empty()) {
        WaitForOldestBlock();
        WriteReadyBlocks();
    }
    if (!failed && zipCloseFileInZipRaw64(zip.get(), static_cast<ZPOS64_T>(entrySize), entryCrc) != ZIP_OK)
        NoteWriteFailure();
    return !failed;
}

void ZipArchiveWriter::Submit(bool last) {
    auto block = std::make_unique<Block>();
    // The dictionary is taken before this block's bytes join history, so it holds the 32 KiB
    // preceding the block.
    block->dictionary = history;
    block->last = last;
    block->input = std::move(current);
    current = std::string();
    // With 20 KiB of history and a 512 KiB block, the block's last 32 KiB are appended (52 KiB),
    // and the erase trims the front back to 32 KiB.
    const size_t keep = std::min(block->input.size(), WindowSize);
    history.append(block->input, block->input.size() - keep, keep);
    history.erase(0, history.size() - std::min(history.size(), WindowSize));
    entrySize += static_cast<int64_t>(block->input.size());
    // An entry's only block, or any block when no thread could be started, costs no hand-over.
    if (pending.empty() && (last || !StartWorkers())) {
        DeflateHere(*block);
        WriteBlock(*block);
        return;
    }
    {
        // Once any block is queued, later ones, the last included, also go through the queue,
        // because blocks are written strictly in order.
        const std::lock_guard guard(lock);
        waiting.push_back(block.get());
        pending.push_back(std::move(block));
    }
    workAvailable.notify_one();
    WriteReadyBlocks();
    // Back-pressure: the caller waits for the oldest block and writes it until fewer than
    // BlocksPerWorker blocks per worker are outstanding.
    while (pending.size() >= workers.size() * BlocksPerWorker) {
        WaitForOldestBlock();
        WriteReadyBlocks();
    }
}

bool ZipArchiveWriter::StartWorkers() {
    // Threads are tried once per writer; if none started, every later block is deflated on the
    // caller's thread.
    if (!workersTried) {
        workersTried = true;
        try {
            for (int i = 0; i < workerLimit; ++i)
                workers.emplace_back(&ZipArchiveWriter::Work, this);
        } catch (const std::system_error&) {
            // Fewer threads than asked for, or none: the caller's thread deflates what they cannot.
        }
    }
    return !workers.empty();
}

void ZipArchiveWriter::DeflateHere(Block& block) {
    if (!ownDeflater)
        ownDeflater = std::make_unique<Deflater>();
    block.DeflateWith(*ownDeflater);
}

void ZipArchiveWriter::WaitForOldestBlock() {
    std::unique_lock guard(lock);
    // Waits only for the front of pending, since blocks are written in order; a later block that
    // finishes first leaves the wait going.
    blockDone.wait(guard, [this] { return pending.empty() || pending.front()->done; });
}

void ZipArchiveWriter::WriteReadyBlocks() {
    for (;;) {
        std::unique_ptr<Block> block;
        {
            const std::lock_guard guard(lock);
            // Stops at the first block not yet done; the write happens outside the lock so workers
            // can keep finishing blocks meanwhile.
            if (pending.empty() || !pending.front()->done)
                return;
            block = std::move(pending.front());
            pending.pop_front();
        }
        WriteBlock(*block);
    }
}

void ZipArchiveWriter::WriteBlock(const Block& block) {
    // failed is sticky: after one failure every later block is dropped unwritten.
    if (block.failed)
        failed = true;
    if (failed)
        return;
    // crc32_combine extends the entry's CRC by this block's, given the block's input length;
    // blocks arriving in entry order keep it equal to the CRC of the whole data.
    entryCrc = crc32_combine(entryCrc, block.crc, static_cast<z_off_t>(block.input.size()));
    if (zipWriteInFileInZip(zip.get(), block.output.data(), static_cast<unsigned>(block.output.size())) !=
        ZIP_OK)
        NoteWriteFailure();
}

// errno still holds the failed call's reason: minizip writes through stdio, which sets it.
void ZipArchiveWriter::NoteWriteFailure() {
    // Saved before anything else can change errno; only the first failure's code is kept.
    const int error = errno;
    if (!failed)
        failureCode = error;
    failed = true;
}

void ZipArchiveWriter::Work() {
    Deflater deflater;
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock guard(lock);
            // A worker exits only when stopping is set and no block waits; StopWorkers empties
            // waiting when it sets stopping.
            workAvailable.wait(guard, [this] { return stopping || !waiting.empty(); });
            if (waiting.empty())
                return;
            block = waiting.front();
            waiting.pop_front();
        }
        // Deflating runs outside the lock, each worker with a Deflater of its own.
        block->DeflateWith(deflater);
        {
            const std::lock_guard guard(lock);
            // Setting done under the lock means WaitForOldestBlock, which checks it under the same
            // lock, cannot miss the notification that follows.
            block->done = true;
        }
        blockDone.notify_all();
    }
}

// Blocks not yet taken are dropped; those being deflated are finished first.
void ZipArchiveWriter::StopWorkers() {
    {
        const std::lock_guard guard(lock);
        stopping = true;
        waiting.clear();
    }
    workAvailable.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
    // After the joins no worker refers to any block, so unwritten blocks can be freed.
    pending.clear();
}

bool ZipArchiveWriter::Commit() {
    if (finished)
        return false;
    if (entryOpen)
        CloseEntry();
    // CloseEntry above has drained every block, so stopping the workers here drops nothing.
    StopWorkers();
    finished = true;
    if (!zip)
        return false;
    // zipClose writes the central directory: only now is the archive complete.
    if (zipClose(zip.release(), nullptr) != ZIP_OK)
        NoteWriteFailure();
    if (failed) {
        file.Discard();
        return false;
    }
    // Only an archive whose every write and close succeeded reaches file.Commit, which puts it
    // under its name.
    if (!file.Commit()) {
        NoteWriteFailure();
        return false;
    }
    return true;
}

void ZipArchiveWriter::Discard() {
    // Workers are joined before the minizip handle is closed through ZipCloser and the temporary
    // file is removed.
    StopWorkers();
    entryOpen = false;
    finished = true;
    zip.reset();
    file.Discard();
}

} // namespace App
