#pragma once

#include "utils/PendingFile.h"
#include "utils/Sha256.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace App {

// The local file an upload sends, read in order, never past the size it had when it was opened: a file that
// grows meanwhile sends what it held then. On request it also computes the SHA-256 of the bytes it hands
// out, counted from the file's first byte, so that the checksum describes exactly what was sent whatever
// happens to the file meanwhile, and the file is read once. A small file, or one sent without a checksum,
// is read straight into the caller's buffer. A large file with its checksum goes through blocks of its own:
// a thread reads them ahead and another hashes each one once it has been handed out, so that the sending
// thread only copies from a block, as it would read from the file.
//
// A file that a link leads out of a confined folder (Utils::ConfinedFolder, the project folder during a run)
// is not opened.
//
// Not thread-safe: the upload's thread calls it; the reading and hashing threads are its own business.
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
    // The blocks read ahead or sent and not hashed yet: enough that sending goes on while the hashing falls
    // behind for a moment (another program takes its core), so that it waits only for hashing that is slower
    // than sending all along.
    static constexpr std::size_t BlockCount = 16;
    struct Block {
        std::unique_ptr<char[]> data;
        std::size_t length = 0;
    };
    // Blocks are numbered from the file's start (or from the last seek); block n lies in blocks[n %
    // BlockCount]. All but `current` and `consumed` are guarded by `lock`.
    struct Pipeline {
        std::uint64_t read = 0;    // blocks read into their places
        std::uint64_t sent = 0;    // blocks handed out in full
        std::uint64_t hashed = 0;  // blocks hashed
        std::int64_t readFrom = 0; // the file offset of the next block to read
        bool readEnded = false;    // at the end of the file (or where it ended early), or failed
        std::string readError;
        bool reading = false;
        bool held = false; // while a seek starts over
        bool stopping = false;
        std::optional<std::uint64_t> current; // the block being handed out
        std::size_t consumed = 0;             // of it
    };

    std::ptrdiff_t ReadDirectly(char* buffer, std::size_t capacity);
    std::ptrdiff_t ReadFromBlocks(char* buffer, std::size_t capacity);
    bool NextBlock();
    void HoldPipeline();
    void RestartPipeline(std::int64_t offset);
    void StopThreads();
    void ReadAhead();
    void HashInBackground();
    void HashBytes(const char* data, std::size_t length);
    bool HashFileRange(std::int64_t from, std::int64_t to);
    std::ptrdiff_t Fail(const std::string& text);

    Utils::FileDescriptor file;
    const std::string path;
    std::int64_t size = 0;
    std::int64_t position = 0; // handed out
    std::string error;

    std::optional<Utils::Sha256> digest;
    bool digestBroken = false; // written by the hashing thread under `lock`
    std::size_t blockSize = 0;
    std::array<Block, BlockCount> blocks;
    Pipeline pipeline;
    std::mutex lock;
    std::condition_variable changed;
    std::thread reader; // these two last: they use everything above
    std::thread hasher;
};

} // namespace App
