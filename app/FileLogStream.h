#pragma once

#include "app/LogStream.h"

#include <fstream>
#include <mutex>
#include <string>

// Appends log lines to a text file, each ending with CR LF. Without keepOpen the file is opened and closed
// around every line, so every line is on disk when Write returns. Thread-safe.
class FileLogStream : public LogStream {
public:
    FileLogStream(const std::string& path, bool keepOpen);

    void Write(const std::string& text) override;
    void Clear() override;
    void WriteProgress(const std::string& text, int length, int start, bool final) override;

private:
    bool Open(std::ios::openmode mode);

    const std::string path;
    const bool keepOpen;
    std::recursive_mutex lock;
    std::ofstream file;
};
