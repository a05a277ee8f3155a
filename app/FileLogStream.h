#pragma once

#include "app/LogStream.h"

#include <mutex>
#include <string>

// Appends log lines to a text file, each ending with CR LF. Without keepOpen the file is opened and closed
// around every line, so every line is on disk when Write returns. A link at the file's name is never
// followed: such a sink is not ok, and ErrorText says why. Thread-safe.
class FileLogStream : public LogStream {
public:
    FileLogStream(const std::string& path, bool keepOpen);
    ~FileLogStream() override;
    FileLogStream(const FileLogStream&) = delete;
    FileLogStream& operator=(const FileLogStream&) = delete;

    void Write(const std::string& text) override;
    void Clear() override;
    void WriteProgress(const std::string& text, int length, int start, bool final) override;

    // Why the last open of the file failed; "" while none has.
    const std::string& ErrorText() const { return errorText; }

private:
    bool Open(int mode);
    void Close();

    const std::string path;
    const bool keepOpen;
    std::recursive_mutex lock;
    int fd = -1;
    std::string errorText;
};
