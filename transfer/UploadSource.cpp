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
#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

// Large enough that the hand-overs to the hashing thread cost nothing, small enough that a block is still in
// the processor's cache when the hashing thread takes it.
constexpr std::size_t LargestBlock = 1024 * 1024;

// The whole range, or false with errno set; a file that ends early reads short without an error.
bool ReadFully(int fd, char* buffer, std::size_t wanted, std::size_t& got) {
    got = 0;
    while (got < wanted) {
        const ssize_t n = read(fd, buffer + got, wanted - got);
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
    if (size > static_cast<std::int64_t>(blockSize))
        hasher = std::thread([this] { HashInBackground(); });
}

UploadSource::~UploadSource() {
    if (hasher.joinable()) {
        {
            std::lock_guard guard(lock);
            stopping = true;
        }
        changed.notify_all();
        hasher.join();
    }
}

bool UploadSource::Seek(std::int64_t offset) {
    if (!IsOpen() || offset < 0 || offset > size)
        return false;
    if (digest) {
        WaitUntilHashed();
        if (offset >= position) {
            HashBytes(blocks[current].data.get(), consumed);
            if (!HashFileRange(position, offset))
                return false;
        } else {
            digest->Reset();
            if (!HashFileRange(0, offset))
                return false;
        }
    }
    if (lseek(file.Get(), offset, SEEK_SET) != offset) {
        Fail("Cannot read the local file " + path);
        return false;
    }
    position = filePosition = offset;
    blocks[current].length = 0;
    consumed = 0;
    return true;
}

std::ptrdiff_t UploadSource::Read(char* buffer, std::size_t capacity) {
    if (!IsOpen() || !error.empty())
        return -1;
    if (!digest)
        return ReadDirectly(buffer, capacity);
    if (consumed == blocks[current].length && !NextBlock())
        return -1;
    const Block& block = blocks[current];
    if (block.length == 0) {
        if (position < size)
            return Fail("The local file " + path + " became shorter while it was sent");
        return 0;
    }
    const std::size_t n = std::min(capacity, block.length - consumed);
    std::memcpy(buffer, block.data.get() + consumed, n);
    consumed += n;
    position += static_cast<std::int64_t>(n);
    return static_cast<std::ptrdiff_t>(n);
}

// Without a checksum nothing else needs the bytes: they go straight into the caller's buffer.
std::ptrdiff_t UploadSource::ReadDirectly(char* buffer, std::size_t capacity) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(capacity), size - position));
    std::size_t got = 0;
    if (!ReadFully(file.Get(), buffer, wanted, got)) {
        Utils::FailWithErrno(error, "Cannot read the local file", path);
        return -1;
    }
    if (got == 0 && wanted > 0)
        return Fail("The local file " + path + " became shorter while it was sent");
    position += static_cast<std::int64_t>(got);
    filePosition = position;
    return static_cast<std::ptrdiff_t>(got);
}

std::string UploadSource::Checksum() {
    if (!digest)
        return {};
    WaitUntilHashed();
    HashBytes(blocks[current].data.get(), consumed);
    blocks[current].length = consumed;
    std::string checksum;
    if (!digestBroken) {
        try {
            checksum = digest->HexDigest();
        } catch (const std::exception&) {
        }
    }
    digest.reset(); // nothing more is handed out or hashed
    return checksum;
}

// The block handed out so far goes to the checksum, and the next one is read once the checksum is done
// with it.
bool UploadSource::NextBlock() {
    if (blocks[current].length > 0 && digest)
        HashBlock(current);
    current = (current + 1) % BlockCount;
    consumed = 0;
    Block& next = blocks[current];
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&next] { return !next.hashing; });
    }
    return Fill(next);
}

bool UploadSource::Fill(Block& block) {
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(blockSize), size - filePosition));
    block.length = 0;
    if (wanted == 0)
        return true;
    if (!block.data)
        block.data = std::make_unique_for_overwrite<char[]>(blockSize);
    std::size_t got = 0;
    if (!ReadFully(file.Get(), block.data.get(), wanted, got)) {
        Utils::FailWithErrno(error, "Cannot read the local file", path);
        return false;
    }
    block.length = got;
    filePosition += static_cast<std::int64_t>(got);
    return true;
}

void UploadSource::HashBlock(std::size_t index) {
    Block& block = blocks[index];
    if (!hasher.joinable()) {
        HashBytes(block.data.get(), block.length);
        return;
    }
    {
        std::lock_guard guard(lock);
        block.hashing = true;
        queue.push_back(index);
    }
    changed.notify_all();
}

// Only while the hashing thread is idle.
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
        const ssize_t n = pread(file.Get(), buffer.data(), wanted, from);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            Fail("Cannot read the local file " + path);
            return false;
        }
        HashBytes(buffer.data(), static_cast<std::size_t>(n));
        from += n;
    }
    return true;
}

void UploadSource::WaitUntilHashed() {
    std::unique_lock guard(lock);
    changed.wait(guard, [this] {
        return queue.empty() &&
               std::none_of(blocks.begin(), blocks.end(), [](const Block& b) { return b.hashing; });
    });
}

void UploadSource::HashInBackground() {
    std::unique_lock guard(lock);
    while (true) {
        changed.wait(guard, [this] { return stopping || !queue.empty(); });
        if (stopping)
            return;
        const std::size_t index = queue.front();
        queue.pop_front();
        Block& block = blocks[index];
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
        block.hashing = false;
        changed.notify_all();
    }
}

std::ptrdiff_t UploadSource::Fail(const std::string& text) {
    if (error.empty())
        error = text;
    return -1;
}

} // namespace App
