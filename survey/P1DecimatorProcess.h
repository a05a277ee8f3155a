#pragma once

#include "app/StreamSource.h"
#include "app/StreamWriter.h"
#include "app/ThreadableProcess.h"
#include "survey/DomainDefinitions.h"
#include "survey/P1DecimatorProcessor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Domain {

// Decimates or undecimates one P1 file (UKOOA P1/90 or IOGP P1/11) on a worker thread: recognises the
// format, streams the input line by line through the format's processor into a new output file and
// reports the progress in whole percents. Receiver ("R") lines go to the processor; every other line is
// copied unchanged, after the processor has written out what it held back. Memory does not grow with the
// length of a line: lines are read in pieces, and a line longer than a piece is copied piece by piece, or
// handed to a processor that rewrites R lines of any length piece by piece.
// The output appears under its name only when the run completed without an error: a failure (the input
// cannot be read to its end, a write error, a full disk), a cancel or an undecimation that found nothing to
// undecimate writes none, and leaves a file that was under the name already as it was; the error text then
// says that file is older. A failed write ends the run at once. The input is
// never written: a run whose output would be the input is refused. So is an input that the processor cannot
// rewrite so that it comes back as it was (a P1/90 file decimated already), and a decimated file that has
// been damaged or cut short (the error names the line). Before it writes, a run removes what runs that were
// killed left in the output's folder: their temporary files, never one that a live run still writes, nor its
// own input or output whatever their names; the creator logs what was removed (RemovedFiles).
// The creator constructs the process and calls GetOutputPath on its thread; Start, Step and Finish run on
// the worker thread; the error list tells the outcome after the run.
class P1DecimatorProcess : public App::ThreadableProcess {
public:
    // `inputPath` is a plain path or a zip path naming one entry; a bare archive path is read from its first
    // entry. `mode` is a P1DecimatorMode. Nothing is opened.
    P1DecimatorProcess(std::string inputPath, int mode);
    ~P1DecimatorProcess() override;

    // Set by the creator before GetOutputPath. The main process sets all three; the tools keep these.
    bool useUndecimatedSuffix = true;
    bool zipOutput = false;
    bool entryNamedAfterOutput = true;

    // Computes the output's name from the input, the mode and the flags (P1DecimatorOutputPath).
    std::string GetOutputPath();
    int GetFileType() const { return fileType; }
    // After an undecimation that completed: the input held no decimated line, so no output was written.
    bool HeldNoDecimatedLines() const { return noDecimatedLines; }
    // After a run that wrote no output: the older file that stays under the output name; "" when none.
    const std::string& OlderOutput() const { return olderOutput; }
    // The temporary files of killed runs that Start removed from the output's folder; read after the run.
    const std::vector<std::string>& RemovedFiles() const { return removedFiles; }

    void Start() override;
    // Processes lines up to the next whole percent, or to the end of the input, where it completes the
    // output and requests the stop. The thread hands the progress over after every step, so each step
    // is a change worth showing; a cancel is noticed within the step.
    void Step() override;
    void Finish() override;

private:
    bool CreateProcessor(std::string& statusText);
    bool CheckOutputPath();
    // The source, its line layout searched for as far as the limit.
    bool OpenInput(int64_t lineEndSearchLimit);
    bool OpenOutput();
    void ProcessLine();
    void HandOverLine();
    bool UpdatePercent();
    void EndOfInput();
    bool EndsInsideLine();
    std::string CutShortText() const;
    void CopyInputErrors();
    void CloseOutput(bool keep);
    void NoteOlderOutput();

    const std::string inputPath;
    std::string sourcePath; // what is read: inputPath, or the first entry of a bare archive path
    std::string outputPath;
    const int mode;
    int fileType = PxUnknownFile;
    std::unique_ptr<P1DecimatorProcessor> processor;
    std::unique_ptr<App::IStreamSource> input;
    int64_t inputSize = 0;
    std::unique_ptr<App::StreamWriter> writer;
    bool previousLineWasR = false;
    int64_t lineNumber = 0;           // of the last line read, counted from 1
    std::optional<char> lastTextByte; // of the last line read; none for an empty line
    int percent = 0;
    bool noDecimatedLines = false;
    bool outputWritten = false;
    std::string olderOutput;
    std::vector<std::string> removedFiles;
    std::string line; // reused: a line costs no allocation
};

// The temporary files that a decimator run removed (RemovedFiles); none for any other process.
std::vector<std::string> RemovedByDecimator(const App::ThreadableProcess* process);

} // namespace Domain
