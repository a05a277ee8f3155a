#include "app/StreamWriter.h"

#include "app/ZipPaths.h"

#include <cerrno>
#include <system_error>

namespace App {

namespace {

// Lines are gathered into blocks of this size before they go to the file.
constexpr size_t BlockSize = 64 * 1024;

// " (" and the system's reason ")" for an errno value; "" for 0.
std::string Reason(int error) {
    return error != 0 ? " (" + std::error_code(error, std::generic_category()).message() + ")" : "";
}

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

void StreamWriter::WriteFailed(int error) {
    if (!failed)
        AddError(writeError + outputPath + Reason(error));
    failed = true;
}

bool StreamWriter::Complete(Utils::PendingFile& file) {
    if (failed || discarding) {
        file.Discard();
        return false;
    }
    // errno is still the failing call's: the file keeps it through its clean-up.
    if (!file.Commit()) {
        WriteFailed(errno);
        return false;
    }
    return true;
}

// errno is still the failed creation's: nothing runs between it and this.
TextStreamWriter::TextStreamWriter(const std::string& path) : StreamWriter(path), file(path) {
    if (const int error = errno; !file.IsOpen())
        AddError("Unable to open output file: " + path + Reason(error));
}

TextStreamWriter::~TextStreamWriter() {
    Discard();
}

bool TextStreamWriter::Flush() {
    if (!failed && !buffer.empty() && !file.Write(buffer))
        WriteFailed(errno);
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

ZipStreamWriter::ZipStreamWriter(const std::string& archivePath, const std::string& entry, int workerCount)
    : StreamWriter(archivePath, "Unable to write zip file: "), entryName(SafeZipEntryName(entry)),
      archive(archivePath, workerCount) {
    if (!archive.IsOpen()) {
        AddError("Unable to open output zip file: " + archivePath + Reason(archive.FailureCode()));
        return;
    }
    // zip64: the entry's size is not known in advance and may pass 4 GiB.
    if (entryName.empty() || !archive.OpenEntry(entryName, DateTimeToZipTime(TDateTime::Now()), true)) {
        AddError("Unable to open file in zip file: " + entry);
        archive.Discard();
        return;
    }
    ready = true;
}

ZipStreamWriter::~ZipStreamWriter() {
    Discard();
}

// A line whose text ends with a CR is ended with CR LF: a reader takes the CR before an LF for part of the
// line end, and the line would lose its own.
void ZipStreamWriter::WriteLine(std::string_view text) {
    WritePart(text);
    WritePart(endsWithCr ? "\r\n" : "\n");
}

void ZipStreamWriter::WritePart(std::string_view text) {
    if (!text.empty())
        endsWithCr = text.back() == '\r';
    if (ready && !failed && !closed && !archive.Write(text))
        WriteFailed(archive.FailureCode());
}

bool ZipStreamWriter::Close() {
    if (closed)
        return ClosedResult();
    closed = true;
    if (!ready)
        return false;
    if (failed || discarding) {
        archive.Discard();
        return false;
    }
    if (!archive.Commit()) {
        WriteFailed(archive.FailureCode());
        return false;
    }
    return true;
}

std::unique_ptr<StreamWriter> CreateTextStreamWriter(const std::string& path) {
    return std::make_unique<TextStreamWriter>(path);
}

std::unique_ptr<StreamWriter> CreateZipStreamWriter(const std::string& zipPath) {
    return std::make_unique<ZipStreamWriter>(ZipFilePart(zipPath), ZipEntryPart(zipPath));
}

} // namespace App
