#include "survey/ParallelZipStreamWriter.h"

#include "app/ZipPaths.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>

namespace Domain {

namespace {

constexpr size_t WindowSize = 32 * 1024;
constexpr int RawDeflateBits = -15;
constexpr int MemoryLevel = 8;
constexpr size_t MaxZipWrite = 1u << 30;
constexpr size_t BlocksPerWorker = 2;

int WorkerCount(int requested) {
    if (requested > 0)
        return std::min(requested, ParallelZipStreamWriter::MaxWorkers);
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(processors - 1, 1, ParallelZipStreamWriter::MaxWorkers);
}

class Deflater {
public:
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
        if (!ready || deflateReset(&stream) != Z_OK)
            return false;
        if (!dictionary.empty() && deflateSetDictionary(&stream, Bytes(dictionary), Size(dictionary)) != Z_OK)
            return false;
        stream.next_in = Bytes(input);
        stream.avail_in = Size(input);
        output.resize(deflateBound(&stream, input.size()) + 64);
        size_t produced = 0;
        for (;;) {
            stream.next_out = reinterpret_cast<Bytef*>(output.data() + produced);
            stream.avail_out = static_cast<uInt>(output.size() - produced);
            const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
            produced = output.size() - stream.avail_out;
            if (result == Z_STREAM_ERROR)
                return false;
            if (last ? result == Z_STREAM_END : stream.avail_in == 0 && stream.avail_out != 0)
                break;
            output.resize(output.size() * 2);
        }
        output.resize(produced);
        return true;
    }

private:
    static Bytef* Bytes(const std::string& text) {
        return reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    }
    static uInt Size(const std::string& text) { return static_cast<uInt>(text.size()); }

    z_stream stream{};
    bool ready = false;
};

} // namespace

struct ParallelZipStreamWriter::Block {
    std::string dictionary;
    std::string input;
    bool last = false;
    std::string output;
    unsigned long crc = 0;
    bool done = false;
    bool failed = false;
};

void ParallelZipStreamWriter::ZipCloser::operator()(void* handle) const {
    zipClose(handle, nullptr);
}

ParallelZipStreamWriter::ParallelZipStreamWriter(const std::string& archivePath, const std::string& entry,
                                                 int workerCount)
    : StreamWriter(archivePath, "Unable to write zip file: "), entryName(App::SafeZipEntryName(entry)),
      file(archivePath) {
    if (const std::string error = Open(archivePath, entry); !error.empty()) {
        AddError(error);
        file.Discard();
        return;
    }
    const int count = WorkerCount(workerCount);
    maxPending = static_cast<size_t>(count) * BlocksPerWorker;
    current.reserve(BlockSize);
    for (int i = 0; i < count; ++i)
        workers.emplace_back(&ParallelZipStreamWriter::Work, this);
}

std::string ParallelZipStreamWriter::Open(const std::string& archivePath, const std::string& entry) {
    // minizip creates the archive by name: it replaces the empty temporary file that reserved the name.
    std::unique_ptr<void, ZipCloser> archive;
    if (file.IsOpen() && file.CloseDescriptor())
        archive.reset(zipOpen64(file.TemporaryPath().c_str(), APPEND_STATUS_CREATE));
    if (!archive)
        return "Unable to open output zip file: " + archivePath;
    const App::ZipDate date = App::DateTimeToZipTime(TDateTime::Now());
    // Raw: the data arrives deflated; zip64, as the entry's size is not known in advance.
    if (entryName.empty() ||
        zipOpenNewFileInZip2_64(archive.get(), entryName.c_str(), &date, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1, 1) != ZIP_OK)
        return "Unable to open file in zip file: " + entry;
    zip = std::move(archive);
    return {};
}

ParallelZipStreamWriter::~ParallelZipStreamWriter() {
    Discard();
    StopWorkers();
}

void ParallelZipStreamWriter::WriteLine(std::string_view text) {
    if (!zip || failed || closed)
        return;
    if (current.size() + text.size() < BlockSize) {
        current += text;
        current += '\n';
        return;
    }
    Append(text);
    Append("\n");
}

void ParallelZipStreamWriter::WritePart(std::string_view text) {
    if (zip && !failed && !closed)
        Append(text);
}

void ParallelZipStreamWriter::Append(std::string_view data) {
    while (!data.empty() && !failed) {
        const size_t piece = std::min(data.size(), BlockSize - current.size());
        current.append(data.substr(0, piece));
        data.remove_prefix(piece);
        if (current.size() >= BlockSize)
            Submit(false);
    }
}

void ParallelZipStreamWriter::Submit(bool last) {
    auto block = std::make_unique<Block>();
    block->dictionary = history;
    block->last = last;
    block->input = std::move(current);
    current = std::string();
    current.reserve(BlockSize);
    const size_t keep = std::min(block->input.size(), WindowSize);
    history.append(block->input, block->input.size() - keep, keep);
    history.erase(0, history.size() - std::min(history.size(), WindowSize));
    totalSize += static_cast<int64_t>(block->input.size());
    {
        const std::lock_guard guard(lock);
        waiting.push_back(block.get());
        pending.push_back(std::move(block));
    }
    workAvailable.notify_one();
    WriteReadyBlocks();
    while (pending.size() >= maxPending) {
        WaitForOldestBlock();
        WriteReadyBlocks();
    }
}

void ParallelZipStreamWriter::WaitForOldestBlock() {
    std::unique_lock guard(lock);
    blockDone.wait(guard, [this] { return pending.empty() || pending.front()->done; });
}

void ParallelZipStreamWriter::WriteReadyBlocks() {
    for (;;) {
        std::unique_ptr<Block> block;
        {
            const std::lock_guard guard(lock);
            if (pending.empty() || !pending.front()->done)
                return;
            block = std::move(pending.front());
            pending.pop_front();
        }
        WriteBlock(*block);
    }
}

void ParallelZipStreamWriter::WriteBlock(const Block& block) {
    if (block.failed)
        WriteFailed();
    crc = crc32_combine(crc, block.crc, static_cast<z_off_t>(block.input.size()));
    for (size_t done = 0; !failed && done < block.output.size();) {
        const size_t piece = std::min(block.output.size() - done, MaxZipWrite);
        if (zipWriteInFileInZip(zip.get(), block.output.data() + done, static_cast<unsigned>(piece)) !=
            ZIP_OK)
            WriteFailed();
        done += piece;
    }
}

void ParallelZipStreamWriter::Work() {
    Deflater deflater;
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock guard(lock);
            workAvailable.wait(guard, [this] { return stopping || !waiting.empty(); });
            if (waiting.empty())
                return;
            block = waiting.front();
            waiting.pop_front();
        }
        const bool deflated = deflater.Deflate(block->dictionary, block->input, block->last, block->output);
        block->crc = crc32(0, reinterpret_cast<const Bytef*>(block->input.data()),
                           static_cast<uInt>(block->input.size()));
        {
            const std::lock_guard guard(lock);
            block->failed = !deflated;
            block->done = true;
        }
        blockDone.notify_all();
    }
}

void ParallelZipStreamWriter::StopWorkers() {
    {
        const std::lock_guard guard(lock);
        stopping = true;
    }
    workAvailable.notify_all();
    for (std::thread& worker : workers)
        worker.join();
    workers.clear();
}

bool ParallelZipStreamWriter::Close() {
    if (closed)
        return ClosedResult();
    closed = true;
    if (!zip)
        return false;
    if (!failed)
        Submit(true);
    while (!pending.empty()) {
        WaitForOldestBlock();
        WriteReadyBlocks();
    }
    StopWorkers();
    const int entryClosed =
        failed ? ZIP_OK : zipCloseFileInZipRaw64(zip.get(), static_cast<ZPOS64_T>(totalSize), crc);
    // zipClose writes the central directory: only now is the archive complete.
    const int archiveClosed = zipClose(zip.release(), nullptr);
    if (entryClosed != ZIP_OK || archiveClosed != ZIP_OK)
        WriteFailed();
    return Complete(file);
}

std::unique_ptr<App::StreamWriter> CreateParallelZipStreamWriter(const std::string& zipPath) {
    return std::make_unique<ParallelZipStreamWriter>(App::ZipFilePart(zipPath), App::ZipEntryPart(zipPath));
}

} // namespace Domain
