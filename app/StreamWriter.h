#pragma once

#include "app/ModuleErrorHandler.h"
#include "app/ZipArchiveWriter.h"
#include "utils/PendingFile.h"

#include <memory>
#include <string>
#include <string_view>

// Line sinks for the survey-data processors: a plain text file (lines end with CR LF) or one deflated entry
// of a new zip archive (lines end with LF, or CR LF where the line's own text ends with a CR). Texts are
// written as bytes, unchanged. Failures, write errors included, go to the writer's error list; nothing
// throws. A writer is used by one thread.
namespace App {

// The name the stream sources know the helper by.
using PendingFile = Utils::PendingFile;

class StreamWriter : public ModuleErrorHandler {
public:
    explicit StreamWriter(std::string path, std::string writeErrorText = "Unable to write output file: ")
        : outputPath(std::move(path)), writeError(std::move(writeErrorText)) {}
    virtual ~StreamWriter() = default;
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    virtual void WriteLine(std::string_view text) = 0;
    // The bytes of a line without its line end; the next WriteLine adds its text and ends the line. So a line
    // of any length can be copied in pieces.
    virtual void WritePart(std::string_view text) = 0;
    // Completes the output and puts it under its name; true when it is complete. After a failure nothing is
    // left under the name and the error list says why. A writer destroyed without Close is discarded: its
    // owner never said the output was complete (an exception may have skipped the rest of the writing).
    virtual bool Close() = 0;
    // Ends the writer without putting anything under the name, for a run that failed or was cancelled.
    void Discard() {
        discarding = true;
        Close();
    }

    // `indent` blanks (none when 0 or less), then the text.
    void WriteIndented(std::string_view text, int indent);
    const std::string& OutputPath() const { return outputPath; }

protected:
    // Adds the writer's write error once, with the system's reason when `error` (an errno value) is not 0;
    // the output is then discarded at Close.
    void WriteFailed(int error = 0);
    // Close's last step: puts the file under its name, or removes it after a failure or a Discard.
    bool Complete(Utils::PendingFile& file);
    // What a second Close answers.
    bool ClosedResult() const { return !HasErrors() && !discarding; }

    std::string outputPath;
    bool discarding = false;
    bool failed = false;
    bool closed = false;

private:
    std::string writeError;
};

class TextStreamWriter final : public StreamWriter {
public:
    explicit TextStreamWriter(const std::string& path);
    ~TextStreamWriter() override;

    void WriteLine(std::string_view text) override;
    void WritePart(std::string_view text) override;
    bool Close() override;

private:
    bool Flush();

    Utils::PendingFile file;
    std::string buffer;
};

// Writes the one entry of a new archive, deflated on every core (ZipArchiveWriter); the archive is complete
// only after Close.
class ZipStreamWriter final : public StreamWriter {
public:
    // workerCount 0 or less takes one deflating thread per processor.
    ZipStreamWriter(const std::string& archivePath, const std::string& entryName, int workerCount = 0);
    ~ZipStreamWriter() override;

    void WriteLine(std::string_view text) override;
    void WritePart(std::string_view text) override;
    bool Close() override;
    const std::string& EntryName() const { return entryName; }

private:
    std::string entryName;
    ZipArchiveWriter archive;
    bool ready = false;
    bool endsWithCr = false; // the text written so far ends with a CR
};

// New writers owned by the caller; check HasErrors before writing.
std::unique_ptr<StreamWriter> CreateTextStreamWriter(const std::string& path);
// On ZipFilePart and ZipEntryPart of a zip path ("out.zip > out.txt"); a path without ">" is both.
std::unique_ptr<StreamWriter> CreateZipStreamWriter(const std::string& zipPath);

} // namespace App
