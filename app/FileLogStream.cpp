#include "app/FileLogStream.h"

namespace {

constexpr std::ios::openmode AppendMode = std::ios::binary | std::ios::app;
constexpr std::ios::openmode TruncateMode = std::ios::binary | std::ios::trunc;

} // namespace

FileLogStream::FileLogStream(const std::string& filePath, bool keep) : path(filePath), keepOpen(keep) {
    if (!Open(AppendMode))
        SetNotOk();
    else if (!keepOpen)
        file.close();
}

bool FileLogStream::Open(std::ios::openmode mode) {
    if (file.is_open())
        file.close();
    // A failed line must never silence the lines after it.
    file.clear();
    file.open(path, mode | std::ios::out);
    return file.is_open();
}

void FileLogStream::Write(const std::string& text) {
    std::lock_guard guard(lock);
    if (!keepOpen && !Open(AppendMode))
        return;
    file << text << "\r\n";
    file.flush();
    if (!keepOpen)
        file.close();
    else if (!file)
        Open(AppendMode);
}

void FileLogStream::Clear() {
    std::lock_guard guard(lock);
    if (Open(TruncateMode) && !keepOpen)
        file.close();
    if (keepOpen)
        Open(AppendMode);
}

void FileLogStream::WriteProgress(const std::string& text, int, int, bool final) {
    if (!final)
        return;
    std::lock_guard guard(lock);
    Write(text);
}
