#pragma once

#include "utils/PendingFile.h"
#include "utils/Sha256.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace App {

// The local file an upload sends, read in order, never past the size it had when it was opened: a file that
// grows meanwhile sends what it held then. On request it also computes the SHA-256 of the bytes it hands
// out, counted from the file's first byte, so that the checksum describes exactly what was sent whatever
// happens to the file meanwhile, and the file is read once: into blocks of its own, which a thread of its own
// hashes (for a large file) while the next blocks are sent. Without a checksum the bytes are read straight
// into the caller's buffer. A file that a link leads out of a confined folder (Utils::ConfinedFolder,
// the project folder during a run) is not opened.
//
// Not thread-safe: the upload's thread calls it; the hashing thread is its own business.
class UploadSource {
public:
    UploadSource(const std::string& path, bool withChecksum);
    ~UploadSource();
    UploadSource(const UploadSource&) = delete;
    UploadSource& operator=(const UploadSource&) = delete;

    // Whether the file could be opened as a regular file; Error() tells why not.
    bool IsOpen() const { return file.Get() >= 0; }
    std::int64_t Size() const { return size; }
    // The file offset up to which bytes have been handed out.
    std::int64_t Position() const { return position; }
    const std::string& Error() const { return error; }

    // Goes on from `offset`; the checksum then covers the file's bytes before it, as they read now.
    bool Seek(std::int64_t offset);
    // Copies up to `capacity` bytes; 0 at the end; -1 when the file could not be read (Error() says why)
    // or ended before its opening size.
    std::ptrdiff_t Read(char* buffer, std::size_t capacity);
    // The SHA-256 of the bytes before Position() as 64 lower-case hexadecimal digits; "" when none was asked
    // for or it could not be computed. Reading ends with it.
    std::string Checksum();

private:
    // The blocks sent that the hashing thread has still to take: enough that sending goes on while the
    // hashing falls behind for a moment (another program takes its core), so that it waits only for hashing
    // that is slower than sending all along.
    static constexpr std::size_t BlockCount = 16;
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t length = 0;
        bool hashing = false; // with the hashing thread; guarded by `lock`
    };

    std::ptrdiff_t ReadDirectly(char* buffer, std::size_t capacity);
    bool NextBlock();
    bool Fill(Block& block);
    void HashBlock(std::size_t index);
    void HashBytes(const char* data, std::size_t length);
    bool HashFileRange(std::int64_t from, std::int64_t to);
    void WaitUntilHashed();
    void HashInBackground();
    std::ptrdiff_t Fail(const std::string& text);

    Utils::FileDescriptor file;
    const std::string path;
    std::int64_t size = 0;
    std::int64_t position = 0;     // handed out
    std::int64_t filePosition = 0; // read from the file into blocks
    std::string error;

    std::size_t blockSize = 0;
    std::array<Block, BlockCount> blocks;
    std::size_t current = 0;  // the block bytes are handed out from
    std::size_t consumed = 0; // of the current block

    std::optional<Utils::Sha256> digest;
    bool digestBroken = false; // written by the hashing thread under `lock`
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::size_t> queue; // blocks for the hashing thread, in file order
    bool stopping = false;
    std::thread hasher; // last: it uses everything above
};

} // namespace App
