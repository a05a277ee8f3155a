#pragma once

#include "app/ThreadableProcess.h"
#include "app/ZipArchiveWriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace App {

// Zips a list of files into one new archive in steps of at most 32 KiB, for a worker thread. Each listed
// name becomes one deflated entry named after it (relative, without "." and ".." parts), dated with the
// file's last-write time; a folder becomes a folder entry. The steps read; deflating runs on every core
// (ZipArchiveWriter), so a step hands its chunk on and the percentage counts the bytes handed on. With a base
// folder the names are relative to it and the files are read from inside it, so the current folder, which
// other threads share, plays no part. The archive is built under a temporary name and appears under zipPath
// only when Finish has closed and checked it after a run without errors or cancel; any failure (archive not
// creatable, a file missing or unreadable or shorter than when opened, a write error such as a full disk) is
// in the error list and leaves no archive behind.
class ZLibWriterProcess : public ThreadableProcess {
public:
    static constexpr int64_t MaxChunkSize = 0x8000;

    // totalBytes, the sum of the sizes as the caller counts it, drives the percentage; 0 or less turns it
    // off. Without a base folder relative paths resolve against the current folder; with one, each name is
    // read as baseFolder + "/" + name, and a name that would leave the folder (absolute, or with a ".."
    // part) is refused.
    ZLibWriterProcess(std::string zipPath, std::vector<std::string> files, int64_t totalBytes,
                      std::string baseFolder = {});
    ~ZLibWriterProcess() override;

    void Start() override;
    void Step() override;
    void Finish() override;

private:
    void OpenNextFile();
    bool OpenEntry(bool folder, bool large);
    void CopyChunk();
    void CloseCurrentFile();
    void Fail(const std::string& text);
    void WriteFailed();

    const std::string zipPath;
    const std::vector<std::string> files;
    const int64_t totalBytes;
    const std::string baseFolder;
    std::unique_ptr<ZipArchiveWriter> archive;
    bool writeFailed = false;
    int64_t bytesDone = 0;
    int nextIndex = 0;
    int current = -1;
    std::string currentName; // as listed: the progress item and the entry name
    std::string currentPath; // where it is read
    int64_t fileSize = 0;
    int64_t fileRead = 0;
    int64_t chunkSize = 0;
    std::vector<char> buffer;
};

} // namespace App
