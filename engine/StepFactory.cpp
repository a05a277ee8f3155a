#include "engine/StepFactory.h"

#include "app/ZipPaths.h"
#include "survey/DomainDefinitions.h"
#include "survey/P1DecimatorProcess.h"
#include "transfer/FTPProcess.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/PendingFile.h"

#include <minizip/zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

namespace Domain {

namespace {

constexpr std::int64_t ChunkSize = 0x8000;
// Deflate may make incompressible data a little larger, so zip64 fields start well below 4 GiB.
constexpr std::int64_t Zip64Threshold = std::int64_t{1} << 31;

// All `count` bytes, or fewer at the end of the file; -1 on a read error.
std::int64_t ReadFully(int descriptor, char* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(descriptor, buffer + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? -1 : done;
        done += got;
    }
    return done;
}

struct ZipCloser {
    void operator()(void* zip) const { zipClose(zip, nullptr); }
};

// Zips one file into a new archive as one entry named with the bare file name, in steps of at most 32 KiB.
// The file is read by its full path and the entry named from its folder, so the process's current folder,
// which other threads share, plays no part. The archive appears under its name only after a complete run:
// a failure (input missing, unreadable or shorter than when opened, a write error) or a cancel leaves
// nothing behind, and the error list says why.
class FileZipProcess final : public App::ThreadableProcess {
public:
    FileZipProcess(std::string zipPath, std::string filePath, std::int64_t totalBytes)
        : zipPath(std::move(zipPath)), filePath(std::move(filePath)),
          entryName(Utils::GetFileName(this->filePath)), totalBytes(totalBytes) {}

    void Start() override {
        SetProgressItem(0, entryName);
        if (OpenArchive() && OpenInput())
            OpenEntry();
    }

    void Step() override {
        const std::int64_t wanted = std::min(ChunkSize, fileSize - done);
        if (wanted <= 0) {
            RequestStop();
            return;
        }
        buffer.resize(static_cast<size_t>(wanted));
        if (ReadFully(input.Get(), buffer.data(), wanted) != wanted) {
            Fail("Unable to read input file: " + filePath);
            return;
        }
        if (zipWriteInFileInZip(zip.get(), buffer.data(), static_cast<unsigned>(wanted)) != ZIP_OK) {
            WriteFailed();
            return;
        }
        done += wanted;
        if (totalBytes > 0)
            SetProgressPercent(static_cast<double>(std::min<std::int64_t>(100, done * 100 / totalBytes)));
    }

    void Finish() override {
        input.Reset(-1);
        if (zip) {
            if (entryOpen && !HasErrors() && zipCloseFileInZip(zip.get()) != ZIP_OK)
                WriteFailed();
            // Only now, with the central directory, is the archive complete.
            if (zipClose(zip.release(), nullptr) != ZIP_OK)
                WriteFailed();
        }
        if (!output)
            return;
        if (HasErrors() || IsCancelled())
            output->Discard();
        else if (!output->Commit())
            WriteFailed();
    }

private:
    bool OpenArchive() {
        output = std::make_unique<Utils::PendingFile>(zipPath);
        // minizip creates the archive by name: it replaces the empty temporary file that reserved the name.
        if (output->IsOpen() && output->CloseDescriptor())
            zip.reset(zipOpen64(output->TemporaryPath().c_str(), APPEND_STATUS_CREATE));
        if (zip)
            return true;
        output->Discard();
        Fail("Unable to open output zip file: " + zipPath);
        return false;
    }

    bool OpenInput() {
        input.Reset(::open(filePath.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat status {};
        if (input.Get() >= 0 && fstat(input.Get(), &status) == 0 && S_ISREG(status.st_mode)) {
            fileSize = status.st_size;
            return true;
        }
        Fail("Unable to open input file: " + filePath);
        return false;
    }

    void OpenEntry() {
        const App::ZipDate date = App::FileDateToZipTime(filePath);
        if (entryName.empty() || zipOpenNewFileInZip64(zip.get(), entryName.c_str(), &date, nullptr, 0,
                                                       nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION,
                                                       fileSize >= Zip64Threshold ? 1 : 0) != ZIP_OK) {
            Fail("Unable to open file in zip file: " + filePath);
            return;
        }
        entryOpen = true;
    }

    void Fail(const std::string& text) {
        AddError(text);
        RequestStop();
    }

    void WriteFailed() {
        if (!writeFailed)
            AddError("Unable to write zip file: " + zipPath);
        writeFailed = true;
        RequestStop();
    }

    const std::string zipPath;
    const std::string filePath;
    const std::string entryName;
    const std::int64_t totalBytes;
    std::unique_ptr<Utils::PendingFile> output;
    std::unique_ptr<void, ZipCloser> zip;
    Utils::FileDescriptor input;
    bool entryOpen = false;
    bool writeFailed = false;
    std::int64_t fileSize = 0;
    std::int64_t done = 0;
    std::vector<char> buffer;
};

} // namespace

DecimationStep DefaultStepFactory::CreateDecimation(const std::string& inputPath) {
    auto process = std::make_unique<P1DecimatorProcess>(inputPath, P1Decimate);
    process->useUndecimatedSuffix = true;
    process->zipOutput = true;
    process->entryNamedAfterOutput = true;
    DecimationStep step;
    step.outputPath = process->GetOutputPath();
    step.process = std::move(process);
    return step;
}

std::unique_ptr<App::ThreadableProcess> DefaultStepFactory::CreateZip(const std::string& zipPath,
                                                                      const std::string& filePath) {
    return std::make_unique<FileZipProcess>(zipPath, filePath, Utils::GetFileSize(filePath));
}

std::unique_ptr<App::ThreadableProcess>
DefaultStepFactory::CreateTransfer(const App::FTPConnectionDetails& details,
                                   const App::FTPProcessParms& parms) {
    return std::make_unique<App::FTPProcess>(details, parms);
}

} // namespace Domain
