#include "app/StreamWriter.h"

#include "app/ZipPaths.h"

#include <minizip/zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

namespace App {

namespace {

// Lines are gathered into blocks of this size before they go to the file or to deflate.
constexpr size_t BlockSize = 64 * 1024;
// zipWriteInFileInZip counts in unsigned ints; stay well inside them.
constexpr size_t MaxZipWrite = 1u << 30;
constexpr int TemporaryNameAttempts = 100;

std::string RandomSuffix() {
    static constexpr char Symbols[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<size_t> pick(0, sizeof(Symbols) - 2);
    std::string suffix(8, ' ');
    for (char& c : suffix)
        c = Symbols[pick(device)];
    return suffix;
}

// The hidden name ".<name>.<random>.tmp" beside the target: file masks of survey files do not match it.
std::string TemporaryNameFor(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + "." + RandomSuffix() + ".tmp";
}

bool SyncFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && synced;
}

} // namespace

// --- PendingFile

PendingFile::PendingFile(std::string target) : path(std::move(target)) {
    if (path.empty() || path.back() == '/')
        return;
    for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
        std::string candidate = TemporaryNameFor(path);
        // Mode 0666 lets the umask decide, as for any file the user creates.
        descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            temporaryPath = std::move(candidate);
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

PendingFile::~PendingFile() {
    if (!finished)
        Discard();
}

bool PendingFile::Write(std::string_view data) {
    if (!IsOpen() || descriptor < 0)
        return false;
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool PendingFile::CloseDescriptor() {
    if (descriptor < 0)
        return true;
    const bool closed = ::close(descriptor) == 0;
    descriptor = -1;
    return closed;
}

bool PendingFile::Commit() {
    if (!IsOpen())
        return false;
    const bool synced = descriptor >= 0 ? fsync(descriptor) == 0 : SyncFile(temporaryPath);
    const bool committed =
        CloseDescriptor() && synced && std::rename(temporaryPath.c_str(), path.c_str()) == 0;
    if (!committed)
        Discard();
    finished = true;
    return committed;
}

void PendingFile::Discard() {
    CloseDescriptor();
    if (!temporaryPath.empty() && !finished)
        ::unlink(temporaryPath.c_str());
    finished = true;
}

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

TextStreamWriter::TextStreamWriter(const std::string& path) : StreamWriter(path), file(path) {
    if (!file.IsOpen())
        AddError("Unable to open output file: " + path);
}

TextStreamWriter::~TextStreamWriter() {
    Close();
}

void TextStreamWriter::WriteFailed() {
    if (!failed)
        AddError("Unable to write output file: " + outputPath);
    failed = true;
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

bool TextStreamWriter::Close() {
    if (closed)
        return !HasErrors();
    closed = true;
    if (!file.IsOpen())
        return false;
    if (!Flush()) {
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        WriteFailed();
        return false;
    }
    return true;
}

// --- ZipStreamWriter

void ZipStreamWriter::ZipCloser::operator()(void* handle) const {
    zipClose(handle, nullptr);
}

ZipStreamWriter::ZipStreamWriter(const std::string& archivePath, const std::string& entry)
    : StreamWriter(archivePath), entryName(SafeZipEntryName(entry)), file(archivePath) {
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
    Close();
}

void ZipStreamWriter::WriteFailed() {
    if (!failed)
        AddError("Unable to write zip file: " + outputPath);
    failed = true;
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

bool ZipStreamWriter::Close() {
    if (closed)
        return !HasErrors();
    closed = true;
    if (!zip)
        return false;
    Flush();
    const int entryClosed = failed ? ZIP_OK : zipCloseFileInZip(zip.get());
    // zipClose writes the central directory: only now is the archive complete.
    const int archiveClosed = zipClose(zip.release(), nullptr);
    if (entryClosed != ZIP_OK || archiveClosed != ZIP_OK)
        WriteFailed();
    if (failed) {
        file.Discard();
        return false;
    }
    if (!file.Commit()) {
        WriteFailed();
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
