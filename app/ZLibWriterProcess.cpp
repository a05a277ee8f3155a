#include "app/ZLibWriterProcess.h"

#include "app/ZipPaths.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/ProgramFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

namespace App {

namespace {

// " (" and the system's reason ")" for an errno value; "" for 0.
std::string SystemReason(int error) {
    return error != 0 ? " (" + std::error_code(error, std::generic_category()).message() + ")" : "";
}

// From this size on an entry carries zip64 fields: deflate may make incompressible data a little larger, so
// the limit lies well below 4 GiB.
constexpr int64_t Zip64Threshold = int64_t{1} << 31;
constexpr uLong DosFolderAttribute = 0x10;

// All `count` bytes, or fewer at the end of the file; -1 on a read error.
int64_t ReadFully(int descriptor, char* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(descriptor, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Absolute, or with a ".." part: the name would reach outside the folder it is relative to.
bool LeavesFolder(std::string_view name) {
    if (name.starts_with('/'))
        return true;
    while (!name.empty()) {
        const size_t slash = name.find('/');
        if (name.substr(0, slash) == "..")
            return true;
        name = slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    }
    return false;
}

} // namespace

ZLibWriterProcess::ZLibWriterProcess(std::string archivePath, std::vector<std::string> paths, int64_t total,
                                     std::string base)
    : zipPath(std::move(archivePath)), files(std::move(paths)), totalBytes(total),
      baseFolder(std::move(base)) {}

ZLibWriterProcess::~ZLibWriterProcess() {
    if (current >= 0)
        ::close(current);
}

void ZLibWriterProcess::Start() {
    nextIndex = 0;
    // The archive could be written under a short temporary name, but never put under its own.
    if (Utils::FileNameTooLong(zipPath)) {
        Fail("Unable to write zip file: " + zipPath + " (the file name is too long)");
        return;
    }
    archive = std::make_unique<ZipArchiveWriter>(zipPath);
    if (!archive->IsOpen()) {
        const int error = archive->FailureCode();
        archive.reset();
        Fail("Unable to open output zip file: " + zipPath + SystemReason(error));
    }
}

void ZLibWriterProcess::Step() {
    if (current < 0)
        OpenNextFile();
    if (current >= 0 && !IsStopRequested())
        CopyChunk();
}

void ZLibWriterProcess::Finish() {
    if (current >= 0)
        ::close(current);
    current = -1;
    if (!archive)
        return;
    if (HasErrors() || IsCancelled())
        archive->Discard();
    else if (!archive->Commit())
        WriteFailed();
    archive.reset();
}

void ZLibWriterProcess::OpenNextFile() {
    if (nextIndex >= static_cast<int>(files.size())) {
        RequestStop();
        return;
    }
    currentName = files[static_cast<size_t>(nextIndex)];
    SetProgressItem(nextIndex, currentName);
    ++nextIndex;
    if (!baseFolder.empty() && LeavesFolder(currentName)) {
        Fail("Unable to open file in zip file: " + currentName);
        return;
    }
    currentPath = Utils::CombinePath(baseFolder, currentName);

    struct stat status {};
    if (stat(currentPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        if (OpenEntry(true, false) && !archive->CloseEntry())
            WriteFailed();
        return;
    }
    // A regular file only: a named pipe would block the step.
    const int descriptor = Utils::OpenRegularFile(currentPath);
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        const int error = errno;
        if (descriptor >= 0)
            ::close(descriptor);
        Fail("Unable to open input file: " + currentPath + " (" +
             Utils::OpenFailureReason(currentPath, error) + ")");
        return;
    }
    if (Utils::IsOpenedProgramFile(descriptor)) {
        ::close(descriptor);
        Fail("Unable to open input file: " + currentPath + " (" + Utils::ProgramFileReason + ")");
        return;
    }
    fileSize = status.st_size;
    fileRead = 0;
    chunkSize = std::min(MaxChunkSize, fileSize);
    buffer.resize(static_cast<size_t>(chunkSize));
    if (!OpenEntry(false, fileSize >= Zip64Threshold)) {
        ::close(descriptor);
        return;
    }
    current = descriptor;
}

bool ZLibWriterProcess::OpenEntry(bool folder, bool large) {
    std::string name = SafeZipEntryName(currentName);
    if (name.empty()) {
        Fail("Unable to open file in zip file: " + currentName);
        return false;
    }
    if (folder)
        name += '/';
    ZipDate date = FileDateToZipTime(currentPath);
    if (folder)
        date.external_fa = DosFolderAttribute;
    if (!archive->OpenEntry(name, date, large)) {
        Fail("Unable to open file in zip file: " + currentName);
        return false;
    }
    return true;
}

void ZLibWriterProcess::CopyChunk() {
    if (fileRead >= fileSize) {
        CloseCurrentFile();
        return;
    }
    const int64_t wanted = std::min(chunkSize, fileSize - fileRead);
    // A file that shrank since it was opened is as incomplete as one that cannot be read.
    if (ReadFully(current, buffer.data(), wanted) != wanted) {
        Fail("Unable to read input file: " + currentPath);
        return;
    }
    fileRead += wanted;
    if (!archive->Write(std::string_view(buffer.data(), static_cast<size_t>(wanted)))) {
        WriteFailed();
        return;
    }
    if (totalBytes > 0) {
        bytesDone += wanted;
        SetProgressPercent(static_cast<double>(std::min<int64_t>(100, bytesDone * 100 / totalBytes)));
    }
}

void ZLibWriterProcess::CloseCurrentFile() {
    ::close(current);
    current = -1;
    if (!archive->CloseEntry())
        WriteFailed();
    buffer = {};
}

void ZLibWriterProcess::Fail(const std::string& text) {
    AddError(text);
    RequestStop();
}

void ZLibWriterProcess::WriteFailed() {
    if (!writeFailed) {
        const int error = archive ? archive->FailureCode() : 0;
        AddError("Unable to write zip file: " + zipPath + SystemReason(error));
    }
    writeFailed = true;
    RequestStop();
}

} // namespace App
