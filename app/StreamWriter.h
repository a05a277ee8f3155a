#pragma once

#include "app/ModuleErrorHandler.h"

#include <memory>
#include <string>
#include <string_view>

// Line sinks for the survey-data processors: a plain text file (lines end with CR LF) or one deflated entry
// of a new zip archive (lines end with LF). Texts are written as bytes, unchanged. Failures, write errors
// included, go to the writer's error list; nothing throws. A writer is used by one thread.
namespace App {

// A file written under a temporary name in its own folder and renamed into place by Commit, so that a crash,
// a full disk or an abandoned write never leaves half a file under the real name. The temporary file is
// removed unless committed.
class PendingFile {
public:
    // Creates the empty temporary file; IsOpen tells whether that worked (the folder may be missing).
    explicit PendingFile(std::string path);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    bool IsOpen() const { return !temporaryPath.empty() && !finished; }
    const std::string& Path() const { return path; }
    const std::string& TemporaryPath() const { return temporaryPath; }
    // All of `data` goes to the temporary file, or false (a full disk, a file size limit).
    bool Write(std::string_view data);
    // Closes this object's descriptor, for a library that writes the temporary file by its name.
    bool CloseDescriptor();
    // Brings the data to the disk and renames the file to Path(); on failure the temporary file is removed.
    bool Commit();
    void Discard();

private:
    std::string path;
    std::string temporaryPath;
    int descriptor = -1;
    bool finished = false;
};

class StreamWriter : public ModuleErrorHandler {
public:
    explicit StreamWriter(std::string path) : outputPath(std::move(path)) {}
    virtual ~StreamWriter() = default;
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    virtual void WriteLine(std::string_view text) = 0;
    // Completes the output and puts it under its name; true when it is complete. After a failure nothing is
    // left under the name and the error list says why. The destructor closes a writer that is still open,
    // but only an explicit Close lets the owner learn the outcome.
    virtual bool Close() = 0;

    // `indent` blanks (none when 0 or less), then the text.
    void WriteIndented(std::string_view text, int indent);
    const std::string& OutputPath() const { return outputPath; }

protected:
    std::string outputPath;
};

class TextStreamWriter final : public StreamWriter {
public:
    explicit TextStreamWriter(const std::string& path);
    ~TextStreamWriter() override;

    void WriteLine(std::string_view text) override;
    bool Close() override;

private:
    bool Flush();
    void WriteFailed();

    PendingFile file;
    std::string buffer;
    bool failed = false;
    bool closed = false;
};

// Writes the one entry of a new archive; the archive is complete only after Close (or the destructor).
class ZipStreamWriter final : public StreamWriter {
public:
    ZipStreamWriter(const std::string& archivePath, const std::string& entryName);
    ~ZipStreamWriter() override;

    void WriteLine(std::string_view text) override;
    bool Close() override;
    const std::string& EntryName() const { return entryName; }

private:
    struct ZipCloser {
        void operator()(void* zip) const;
    };

    bool Flush();
    void WriteFailed();

    std::string entryName;
    PendingFile file;
    std::unique_ptr<void, ZipCloser> zip;
    std::string buffer;
    bool failed = false;
    bool closed = false;
};

// New writers owned by the caller; check HasErrors before writing.
std::unique_ptr<StreamWriter> CreateTextStreamWriter(const std::string& path);
// On ZipFilePart and ZipEntryPart of a zip path ("out.zip > out.txt"); a path without ">" is both.
std::unique_ptr<StreamWriter> CreateZipStreamWriter(const std::string& zipPath);

} // namespace App
