#pragma once

#include "app/StreamWriter.h"
#include "app/ThreadableProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace App {

// Zips a list of files into one new archive in steps of at most 32 KiB, for a worker thread. Each path
// becomes one deflated entry named after the path (relative, without "." and ".." parts), dated with the
// file's last-write time; a folder becomes a folder entry. The archive is built under a temporary name and
// appears under zipPath only when Finish has closed and checked it after a run without errors or cancel;
// any failure (archive not creatable, a file missing or unreadable or shorter than when opened, a write
// error such as a full disk) is in the error list and leaves no archive behind.
class ZLibWriterProcess : public ThreadableProcess {
public:
    static constexpr int64_t MaxChunkSize = 0x8000;

    // totalBytes, the sum of the sizes as the caller counts it, drives the percentage; 0 or less turns it
    // off. Relative paths resolve against the current folder.
    ZLibWriterProcess(std::string zipPath, std::vector<std::string> files, int64_t totalBytes);
    ~ZLibWriterProcess() override;

    void Start() override;
    void Step() override;
    void Finish() override;

private:
    struct ZipCloser {
        void operator()(void* zip) const;
    };

    void OpenNextFile();
    bool OpenEntry(const std::string& path, bool folder, bool large);
    void CopyChunk();
    void CloseCurrentFile();
    void CloseArchive();
    void Fail(const std::string& text);
    void WriteFailed();

    const std::string zipPath;
    const std::vector<std::string> files;
    const int64_t totalBytes;
    std::unique_ptr<PendingFile> output;
    std::unique_ptr<void, ZipCloser> zip;
    bool entryOpen = false;
    bool writeFailed = false;
    int64_t bytesDone = 0;
    int nextIndex = 0;
    int current = -1;
    std::string currentPath;
    int64_t fileSize = 0;
    int64_t fileRead = 0;
    int64_t chunkSize = 0;
    std::vector<char> buffer;
};

} // namespace App
