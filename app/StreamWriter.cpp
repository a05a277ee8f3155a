#include "app/StreamWriter.h"

#include "app/ZipPaths.h"

#include <minizip/zip.h>

#include <algorithm>

namespace App {

namespace {

// Lines are gathered into blocks of this size before they go to the file or to deflate.
constexpr size_t BlockSize = 64 * 1024;
// zipWriteInFileInZip counts in unsigned ints; stay well inside them.
constexpr size_t MaxZipWrite = 1u << 30;

} // namespace

// --- StreamWriter

void StreamWriter::WriteIndented(std::string_view text, int indent) {
    if (indent <= 0) {
        WriteLine(text);
        return;
    }
    std::string line(static_cast<size_t>(indent), ' ');
    line += text;
    WriteLine(line);
}

// --- TextStreamWriter

void StreamWriter::WriteFailed() {
    if (!failed)
        AddError(writeError + outputPath);
    failed = true;
}

bool StreamWriter::Complete(Utils::PendingFile& file) {
    if (failed || discarding) {
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        WriteFailed();
        return false;
    }
    return true;
}

TextStreamWriter::TextStreamWriter(const std::string& path) : StreamWriter(path), file(path) {
    if (!file.IsOpen())
        AddError("Unable to open output file: " + path);
}

TextStreamWriter::~TextStreamWriter() {
    Discard();
}

bool TextStreamWriter::Flush() {
    if (!failed && !buffer.empty() && !file.Write(buffer))
        WriteFailed();
    buffer.clear();
    return !failed;
}

void TextStreamWriter::WriteLine(std::string_view text) {
    if (!file.IsOpen() || failed || closed)
        return;
    buffer += text;
    buffer += "\r\n";
    if (buffer.size() >= BlockSize)
        Flush();
}

void TextStreamWriter::WritePart(std::string_view text) {
    if (!file.IsOpen() || failed || closed)
        return;
    buffer += text;
    if (buffer.size() >= BlockSize)
        Flush();
}

bool TextStreamWriter::Close() {
    if (closed)
        return ClosedResult();
    closed = true;
    if (!file.IsOpen())
        return false;
    Flush();
    return Complete(file);
}

// --- ZipStreamWriter

void ZipStreamWriter::ZipCloser::operator()(void* handle) const {
    zipClose(handle, nullptr);
}

ZipStreamWriter::ZipStreamWriter(const std::string& archivePath, const std::string& entry)
    : StreamWriter(archivePath, "Unable to write zip file: "), entryName(SafeZipEntryName(entry)),
      file(archivePath) {
    // minizip creates the archive by name: it replaces the empty temporary file that reserved the name.
    if (file.IsOpen() && file.CloseDescriptor())
        zip.reset(zipOpen64(file.TemporaryPath().c_str(), APPEND_STATUS_CREATE));
    if (!zip) {
        AddError("Unable to open output zip file: " + archivePath);
        file.Discard();
        return;
    }
    const ZipDate date = DateTimeToZipTime(TDateTime::Now());
    // zip64: the entry's size is not known in advance and may pass 4 GiB.
    if (entryName.empty() ||
        zipOpenNewFileInZip64(zip.get(), entryName.c_str(), &date, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1) != ZIP_OK) {
        AddError("Unable to open file in zip file: " + entry);
        zip.reset();
        file.Discard();
    }
}

ZipStreamWriter::~ZipStreamWriter() {
    Discard();
}

bool ZipStreamWriter::Flush() {
    for (size_t done = 0; !failed && done < buffer.size();) {
        const size_t piece = std::min(buffer.size() - done, MaxZipWrite);
        if (zipWriteInFileInZip(zip.get(), buffer.data() + done, static_cast<unsigned>(piece)) != ZIP_OK)
            WriteFailed();
        done += piece;
    }
    buffer.clear();
    return !failed;
}

void ZipStreamWriter::WriteLine(std::string_view text) {
    if (!zip || failed || closed)
        return;
    buffer += text;
    buffer += '\n';
    if (buffer.size() >= BlockSize)
        Flush();
}

void ZipStreamWriter::WritePart(std::string_view text) {
    if (!zip || failed || closed)
        return;
    buffer += text;
    if (buffer.size() >= BlockSize)
        Flush();
}

bool ZipStreamWriter::Close() {
    if (closed)
        return ClosedResult();
    closed = true;
    if (!zip)
        return false;
    Flush();
    const int entryClosed = failed ? ZIP_OK : zipCloseFileInZip(zip.get());
    // zipClose writes the central directory: only now is the archive complete.
    const int archiveClosed = zipClose(zip.release(), nullptr);
    if (entryClosed != ZIP_OK || archiveClosed != ZIP_OK)
        WriteFailed();
    return Complete(file);
}

std::unique_ptr<StreamWriter> CreateTextStreamWriter(const std::string& path) {
    return std::make_unique<TextStreamWriter>(path);
}

std::unique_ptr<StreamWriter> CreateZipStreamWriter(const std::string& zipPath) {
    return std::make_unique<ZipStreamWriter>(ZipFilePart(zipPath), ZipEntryPart(zipPath));
}

} // namespace App
