#include "transfer/UploadSource.h"

#include "utils/ConfinedFolder.h"
#include "utils/ProgramFiles.h"
#include "utils/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

// Large enough that the hand-overs between the threads cost nothing, small enough that a block is still in
// the processor's cache when the next thread takes it.
constexpr std::size_t LargestBlock = 1024 * 1024;

// The whole range from `offset`, or false with errno set; a file that ends early reads short without an
// error.
bool ReadFully(int fd, char* buffer, std::size_t wanted, std::int64_t offset, std::size_t& got) {
    got = 0;
    while (got < wanted) {
        const ssize_t n = pread(fd, buffer + got, wanted - got, offset + static_cast<std::int64_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

UploadSource::UploadSource(const std::string& path, bool withChecksum) : path(path) {
    file.Reset(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.Get() < 0 || fstat(file.Get(), &info) != 0) {
        Utils::FailWithErrno(error, "Cannot open the local file", path);
        file.Reset(-1);
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "Cannot open the local file " + path + ": not a regular file";
        file.Reset(-1);
        return;
    }
    if (!Utils::IsOpenedWithinConfinedFolders(file.Get(), path)) {
        error = "Cannot open the local file " + path + ": it is a link to a file outside the project folder";
        file.Reset(-1);
        return;
    }
    if (Utils::IsOpenedProgramFile(file.Get())) {
        error = "Cannot open the local file " + path + ": " + Utils::ProgramFileReason;
        file.Reset(-1);
        return;
    }
    posix_fadvise(file.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    size = info.st_size;
    blockSize = static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, LargestBlock));
    if (!withChecksum)
        return;
    digest.emplace();
    if (size <= static_cast<std::int64_t>(blockSize))
        return;
    reader = std::thread([this] {
        pthread_setname_np(pthread_self(), "Brell read");
        ReadAhead();
    });
    try {
        hasher = std::thread([this] {
            pthread_setname_np(pthread_self(), "Brell hash");
            HashInBackground();
        });
    } catch (...) {
        // The system has no thread to spare: the reader must end before the source goes, or the program
        // would.
        StopThreads();
        throw;
    }
}

UploadSource::~UploadSource() {
    StopThreads();
}

void UploadSource::StopThreads() {
    {
        std::lock_guard guard(lock);
        pipeline.stopping = true;
    }
    changed.notify_all();
    if (reader.joinable())
        reader.join();
    if (hasher.joinable())
        hasher.join();
}

bool UploadSource::Seek(std::int64_t offset) {
    if (!IsOpen() || offset < 0 || offset > size)
        return false;
    if (digest) {
        const bool pipelined = reader.joinable();
        if (pipelined)
            HoldPipeline();
        if (offset >= position) {
            if (pipeline.current)
                HashBytes(blocks[*pipeline.current % BlockCount].data.get(), pipeline.consumed);
            if (!HashFileRange(position, offset))
                return false;
        } else {
            digest->Reset();
            if (!HashFileRange(0, offset))
                return false;
        }
        if (pipelined)
            RestartPipeline(offset);
    }
    position = offset;
    return true;
}

std::ptrdiff_t UploadSource::Read(char* buffer, std::size_t capacity) {
    if (!IsOpen() || !error.empty())
        return -1;
    if (reader.joinable())
        return ReadFromBlocks(buffer, capacity);
    const std::ptrdiff_t n = ReadDirectly(buffer, capacity);
    if (n > 0 && digest)
        HashBytes(buffer, static_cast<std::size_t>(n));
    return n;
}

std::ptrdiff_t UploadSource::ReadDirectly(char* buffer, std::size_t capacity) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(capacity), size - position));
    std::size_t got = 0;
    if (!ReadFully(file.Get(), buffer, wanted, position, got)) {
        Utils::FailWithErrno(error, "Cannot read the local file", path);
        return -1;
    }
    if (got == 0 && wanted > 0)
        return Fail("The local file " + path + " became shorter while it was sent");
    position += static_cast<std::int64_t>(got);
    return static_cast<std::ptrdiff_t>(got);
}

std::ptrdiff_t UploadSource::ReadFromBlocks(char* buffer, std::size_t capacity) {
    if ((!pipeline.current || pipeline.consumed == blocks[*pipeline.current % BlockCount].length) &&
        !NextBlock())
        return -1;
    if (!pipeline.current) {
        if (position < size)
            return Fail("The local file " + path + " became shorter while it was sent");
        return 0;
    }
    const Block& block = blocks[*pipeline.current % BlockCount];
    const std::size_t n = std::min(capacity, block.length - pipeline.consumed);
    std::memcpy(buffer, block.data.get() + pipeline.consumed, n);
    pipeline.consumed += n;
    position += static_cast<std::int64_t>(n);
    return static_cast<std::ptrdiff_t>(n);
}

// The block handed out in full goes to the hashing, and the next one is taken once it has been read; none is
// current at the end of what could be read.
bool UploadSource::NextBlock() {
    std::unique_lock guard(lock);
    if (pipeline.current) {
        ++pipeline.sent;
        changed.notify_all();
    }
    const std::uint64_t next = pipeline.sent;
    changed.wait(guard, [&] { return pipeline.read > next || pipeline.readEnded || pipeline.stopping; });
    pipeline.consumed = 0;
    if (pipeline.read > next) {
        pipeline.current = next;
        return true;
    }
    pipeline.current.reset();
    if (pipeline.readError.empty())
        return true;
    error = pipeline.readError;
    return false;
}

std::string UploadSource::Checksum() {
    if (!digest)
        return {};
    std::unique_lock guard(lock);
    changed.wait(guard, [this] { return pipeline.sent == pipeline.hashed; });
    if (pipeline.current)
        HashBytes(blocks[*pipeline.current % BlockCount].data.get(), pipeline.consumed);
    pipeline.stopping = true; // nothing more is read, handed out or hashed
    changed.notify_all();
    std::string checksum;
    if (!digestBroken) {
        try {
            checksum = digest->HexDigest();
        } catch (const std::exception&) {
        }
    }
    digest.reset();
    return checksum;
}

// Once every block handed out has been hashed and no block is being read, nothing moves until the restart.
void UploadSource::HoldPipeline() {
    std::unique_lock guard(lock);
    pipeline.held = true;
    changed.wait(guard, [this] { return !pipeline.reading && pipeline.sent == pipeline.hashed; });
}

// What was read ahead is dropped: reading starts over at `offset`.
void UploadSource::RestartPipeline(std::int64_t offset) {
    {
        std::lock_guard guard(lock);
        pipeline.read = pipeline.sent = pipeline.hashed = 0;
        pipeline.current.reset();
        pipeline.consumed = 0;
        pipeline.readFrom = offset;
        pipeline.readEnded = false;
        pipeline.readError.clear();
        pipeline.held = false;
    }
    changed.notify_all();
}

// The reading thread: fills the places of blocks that have been hashed, in file order, up to the size the
// file had when it was opened.
void UploadSource::ReadAhead() {
    std::unique_lock guard(lock);
    while (true) {
        changed.wait(guard, [this] {
            return pipeline.stopping ||
                   (!pipeline.held && !pipeline.readEnded && pipeline.read - pipeline.hashed < BlockCount);
        });
        if (pipeline.stopping)
            return;
        Block& block = blocks[pipeline.read % BlockCount];
        const std::int64_t from = pipeline.readFrom;
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), size - from));
        pipeline.reading = true;
        guard.unlock();
        std::string failure;
        std::size_t got = 0;
        try {
            if (!block.data)
                block.data = std::make_unique_for_overwrite<char[]>(blockSize);
            if (!ReadFully(file.Get(), block.data.get(), wanted, from, got))
                Utils::FailWithErrno(failure, "Cannot read the local file", path);
        } catch (const std::exception& e) {
            failure = "Cannot read the local file " + path + ": " + e.what();
        }
        guard.lock();
        pipeline.reading = false;
        if (!failure.empty()) {
            pipeline.readError = failure;
            pipeline.readEnded = true;
        } else {
            if (got > 0) {
                block.length = got;
                ++pipeline.read;
                pipeline.readFrom += static_cast<std::int64_t>(got);
            }
            pipeline.readEnded = got < wanted || pipeline.readFrom == size; // the end, or it came early
        }
        changed.notify_all();
    }
}

// The hashing thread: hashes the blocks handed out, in order.
void UploadSource::HashInBackground() {
    std::unique_lock guard(lock);
    while (true) {
        changed.wait(guard, [this] { return pipeline.stopping || pipeline.hashed < pipeline.sent; });
        if (pipeline.stopping)
            return;
        const Block& block = blocks[pipeline.hashed % BlockCount];
        const bool broken = digestBroken;
        guard.unlock();
        bool failed = false;
        if (!broken) {
            try {
                digest->Update(block.data.get(), block.length);
            } catch (const std::exception&) {
                failed = true;
            }
        }
        guard.lock();
        digestBroken = digestBroken || failed;
        ++pipeline.hashed;
        changed.notify_all();
    }
}

// On the upload's thread, while the hashing thread is idle.
void UploadSource::HashBytes(const char* data, std::size_t length) {
    if (length == 0 || digestBroken)
        return;
    try {
        digest->Update(data, length);
    } catch (const std::exception&) {
        digestBroken = true;
    }
}

// Reads the range anew; only for a seek, which libcurl makes before it sends the first byte.
bool UploadSource::HashFileRange(std::int64_t from, std::int64_t to) {
    std::vector<char> buffer(std::min<std::size_t>(LargestBlock, static_cast<std::size_t>(to - from) + 1));
    while (from < to) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), to - from));
        std::size_t got = 0;
        if (!ReadFully(file.Get(), buffer.data(), wanted, from, got) || got == 0) {
            Fail("Cannot read the local file " + path);
            return false;
        }
        HashBytes(buffer.data(), got);
        from += static_cast<std::int64_t>(got);
    }
    return true;
}

std::ptrdiff_t UploadSource::Fail(const std::string& text) {
    if (error.empty())
        error = text;
    return -1;
}

} // namespace App
