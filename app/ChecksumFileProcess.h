#pragma once

#include "app/ThreadableProcess.h"

#include <cstdint>
#include <string>

namespace App {

// Writes the checksum file of one file on a worker thread, with the progress of the reading in whole
// percents; the work is one step, which a cancel interrupts between blocks. The checksum file appears only
// after the whole file was read (see Utils::WriteChecksumFile): a failure or a cancel leaves an earlier
// checksum file as it was, and the file itself is only ever read.
class ChecksumFileProcess : public ThreadableProcess {
public:
    explicit ChecksumFileProcess(std::string path);

    // The checksum file's name once the run has succeeded; empty before and after a failure.
    const std::string& GetChecksumPath() const { return checksumPath; }
    const std::string& GetPath() const { return path; }

    void Start() override;
    void Step() override;
    void Finish() override {}

private:
    bool OnRead(std::int64_t done, std::int64_t total);

    const std::string path;
    std::string checksumPath;
    int percent = -1;
};

} // namespace App
