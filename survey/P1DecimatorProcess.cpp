#include "survey/P1DecimatorProcess.h"

#include "app/ZipPaths.h"
#include "survey/P1DecimatorOutputNames.h"
#include "survey/P1File.h"
#include "survey/P1ScanLines.h"
#include "survey/ProcessorP111.h"
#include "survey/ProcessorP190Decimate.h"
#include "survey/ProcessorP190UnDecimate.h"
#include "utils/ControlChars.h"
#include "utils/PathUtils.h"
#include "utils/PendingFile.h"
#include "utils/StringUtils.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace Domain {

namespace {

// How often, in lines, a step looks for a cancel.
constexpr unsigned CancelCheckLines = 4096;
// Lines are read in pieces of this size; a longer line is copied piece by piece, so that memory stays flat
// whatever a line's length.
constexpr size_t LinePieceBytes = 64 * 1024;
constexpr const char* NotP1Text = "File is not a P1 file and will not be processed";

// A name in an error text: a line feed in it must not split the text into lines that read as others.
std::string Shown(const std::string& name) {
    return Utils::EscapeControlChars(name);
}

bool IsFolder(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// Also through links and different spellings of one path; a path that does not exist yet is compared by
// its normalised form.
bool IsSameFile(const std::string& a, const std::string& b) {
    std::error_code ignored, errorA, errorB;
    if (std::filesystem::equivalent(a, b, ignored))
        return true;
    const auto normalA = std::filesystem::weakly_canonical(a, errorA);
    const auto normalB = std::filesystem::weakly_canonical(b, errorB);
    return !errorA && !errorB && normalA == normalB;
}

// A bare name lies in the current folder. Only a bare name is made absolute: GetFullPath drops ".." by the
// text, which after a link is not the folder the system finds.
std::string FolderOf(const std::string& file) {
    const std::string folder = Utils::GetFolder(file);
    return folder.empty() ? Utils::GetFolder(Utils::GetFullPath(file)) : folder;
}

} // namespace

P1DecimatorProcess::P1DecimatorProcess(std::string path, int processMode)
    : inputPath(std::move(path)), sourcePath(inputPath), mode(processMode) {}

P1DecimatorProcess::~P1DecimatorProcess() {
    CloseOutput(false);
}

std::string P1DecimatorProcess::GetOutputPath() {
    sourcePath = P1File::SourcePath(inputPath);
    outputPath =
        P1DecimatorOutputPath(sourcePath, {mode, useUndecimatedSuffix, zipOutput, entryNamedAfterOutput});
    return outputPath;
}

void P1DecimatorProcess::Start() {
    GetOutputPath();
    std::string status;
    // The input is looked at before it is opened for the whole read: a file that is not a P1 file is told
    // from its start, while finding how a file without line ends is cut reads all of it.
    if (!OpenInput(P1ScanLines::LeadLimit) || !CreateProcessor(status) ||
        !OpenInput(App::StreamSource::WholeData) || !CheckOutputPath() || !OpenOutput()) {
        input.reset();
        RequestStop();
        return;
    }
    const std::string inputName = App::ZipEntryPart(sourcePath);
    SetProgressItem(0, inputName);
    SetStatusText(status + ": " + inputName + " to " + App::ZipEntryPart(outputPath));
    SetProgressPercent(0);
}

bool P1DecimatorProcess::CreateProcessor(std::string& statusText) {
    fileType = P1File::DetectFileType(sourcePath, PxUnknownFile);
    if (fileType != PxP190File && fileType != PxP111File) {
        AddError(NotP1Text);
        return false;
    }
    const bool p190 = fileType == PxP190File;
    if (mode == P1Decimate) {
        processor = p190 ? std::unique_ptr<P1DecimatorProcessor>(std::make_unique<ProcessorP190Decimate>())
                         : std::make_unique<ProcessorP111Decimate>();
        statusText = p190 ? "Decimating P190 File" : "Decimating P111 File";
    } else if (mode == P1UnDecimate) {
        processor = p190 ? std::unique_ptr<P1DecimatorProcessor>(std::make_unique<ProcessorP190UnDecimate>())
                         : std::make_unique<ProcessorP111UnDecimate>();
        statusText = p190 ? "Undecimating P190 File" : "Undecimating P111 File";
    }
    return processor != nullptr;
}

bool P1DecimatorProcess::CheckOutputPath() {
    if (outputPath.empty()) {
        AddError(App::IsZipEntryPath(sourcePath)
                     ? "Unable to open output file for the zip entry: " + Shown(App::ZipEntryPart(sourcePath))
                     : "Unable to open output file for the input file: " + Shown(inputPath));
        return false;
    }
    const std::string outputFile = App::ZipFilePart(outputPath);
    if (P1DecimatorOutputNameTooLong(outputPath)) {
        AddError((zipOutput ? "Unable to write zip file: " : "Unable to write output file: ") +
                 Shown(outputFile) + " (the file name is too long)");
        return false;
    }
    if (IsSameFile(outputFile, App::ZipFilePart(sourcePath))) {
        AddError("The output file would replace the input file: " + Shown(outputFile));
        return false;
    }
    return true;
}

// Opened first, so that a file that has gone, or cannot be read, is reported as such rather than as a file of
// the wrong kind.
bool P1DecimatorProcess::OpenInput(int64_t lineEndSearchLimit) {
    input = App::CreateStreamSource(sourcePath, lineEndSearchLimit);
    if (input && input->IsOpen()) {
        inputSize = input->Size();
        return true;
    }
    const std::string file = App::ZipFilePart(sourcePath);
    if (IsFolder(file))
        AddError(NotP1Text);
    else if (!Exists(file))
        AddError("Unable to open input file: " + Shown(inputPath) + " (the file does not exist)");
    else if (input)
        CopyInputErrors();
    if (!HasErrors())
        AddError("Unable to open input file: " + Shown(inputPath));
    input.reset();
    return false;
}

bool P1DecimatorProcess::OpenOutput() {
    // A run that was killed left its temporary output file beside the output; a live run's is left alone, and
    // so are this run's input and output, which an operator may have named like temporary files.
    const std::string outputFile = App::ZipFilePart(outputPath);
    removedFiles =
        Utils::RemoveAbandonedPendingFiles(FolderOf(outputFile), {App::ZipFilePart(sourcePath), outputFile});
    writer = zipOutput ? App::CreateZipStreamWriter(outputPath) : App::CreateTextStreamWriter(outputPath);
    if (!writer)
        AddError("Unable to open output file: " + Shown(outputPath));
    else
        CopyErrorsFrom(*writer, false);
    if (HasErrors()) {
        writer.reset();
        return false;
    }
    return true;
}

void P1DecimatorProcess::Step() {
    if (!input || !writer) {
        RequestStop();
        return;
    }
    for (unsigned lines = 1; !input->Eof(); ++lines) {
        ProcessLine();
        const bool percentChanged = UpdatePercent();
        if (!processor->Refusal().empty())
            AddError(EndsInsideLine() ? CutShortText() : processor->Refusal());
        // After a refusal or a failed write (a full disk) the output can never be complete: it goes at once,
        // freeing the disk, rather than after the rest of the input has been read.
        if (HasErrors() || writer->HasErrors()) {
            CloseOutput(false);
            RequestStop();
            return;
        }
        if (percentChanged || (lines % CancelCheckLines == 0 && IsCancelled()))
            return;
    }
    EndOfInput();
}

void P1DecimatorProcess::ProcessLine() {
    HandOverLine();
    // `line` holds the line's last piece.
    lastTextByte = line.empty() ? std::nullopt : std::optional<char>(line.back());
}

void P1DecimatorProcess::HandOverLine() {
    processor->AtLine(++lineNumber);
    line.clear();
    bool ended = input->ReadLinePiece(line, LinePieceBytes);
    const bool receiver = !line.empty() && line.front() == 'R';
    if (receiver && processor->RewritesLongLines()) {
        processor->ProcessRPiece(line, ended, *writer);
        // A line may be longer than the disk: the step sees a failed write only after it. A refused line
        // writes nothing and ends the run, so the rest of it is not read.
        while (!ended && !writer->HasErrors() && processor->Refusal().empty()) {
            line.clear();
            ended = input->ReadLinePiece(line, LinePieceBytes);
            processor->ProcessRPiece(line, ended, *writer);
        }
        previousLineWasR = true;
        return;
    }
    if (receiver && ended) {
        processor->ProcessR(line, previousLineWasR, *writer);
        previousLineWasR = true;
        return;
    }
    // Any other line, and an R line too long for any record, is copied unchanged; the processor writes out
    // what it held back first, as it does before an R line that it copies itself.
    previousLineWasR = receiver;
    processor->Flush(*writer);
    while (!ended && !writer->HasErrors()) {
        writer->WritePart(line);
        line.clear();
        ended = input->ReadLinePiece(line, LinePieceBytes);
    }
    writer->WriteLine(line);
}

// True when the whole percent changed.
bool P1DecimatorProcess::UpdatePercent() {
    if (inputSize <= 0)
        return false;
    const int now = static_cast<int>(input->Position() * 100 / inputSize);
    if (now == percent)
        return false;
    percent = now;
    SetProgressPercent(percent);
    return true;
}

void P1DecimatorProcess::EndOfInput() {
    processor->Flush(*writer);
    processor->InputEnded();
    if (!processor->Refusal().empty())
        AddError(processor->Refusal());
    // A damaged input ends early, looking like a complete one: only the source's errors tell.
    CopyInputErrors();
    // An unchanged copy of a file that was never decimated would pass for its undecimated form.
    noDecimatedLines = mode == P1UnDecimate && !HasErrors() && !processor->FoundLinesToRewrite();
    if (!HasErrors() && !noDecimatedLines && EndsInsideLine())
        AddError(CutShortText());
    CloseOutput(!HasErrors() && !noDecimatedLines);
    RequestStop();
}

// The decimator ends every line it writes, so a decimated file whose last line has no line end was never
// written whole (an interrupted copy): its last line would be restored from what is left of it. A cut on a
// line end cannot be told. A zipped decimated file cut short fails its archive's checks instead; a file of
// fixed records has no line ends. Asked once the last line has been read.
bool P1DecimatorProcess::EndsInsideLine() {
    if (mode != P1UnDecimate || !input->Eof() || !lastTextByte || App::IsZipEntryPath(sourcePath) ||
        !input->IsLineStructured() || inputSize <= 0)
        return false;
    // A line's text never holds the line end that follows it: when the text ends with the data's last byte,
    // no line end followed.
    char last = 0;
    return input->Seek(inputSize - 1) && input->ReadBytes(&last, 1) == 1 && last == *lastTextByte;
}

std::string P1DecimatorProcess::CutShortText() const {
    return "The decimated file is damaged at line " + std::to_string(lineNumber) +
           ": the file ends inside a line: it was cut short";
}

void P1DecimatorProcess::CopyInputErrors() {
    for (const std::string& error : Utils::SplitString(input->GetErrorsText(), '\n'))
        if (!error.empty())
            AddError(error);
}

// The writers write under a temporary name and put the output in place only on a successful close: a run
// that fails or is cancelled leaves whatever was under the name before as it was.
void P1DecimatorProcess::CloseOutput(bool keep) {
    if (!writer)
        return;
    if (!keep)
        writer->Discard();
    outputWritten = keep && writer->Close();
    CopyErrorsFrom(*writer, false);
    writer.reset();
}

void P1DecimatorProcess::Finish() {
    // Still open here: the run was cancelled before the end of the input.
    CloseOutput(false);
    input.reset();
    processor.reset();
    NoteOlderOutput();
}

// A file that stays under the output name after a run that wrote none would pass for its result.
void P1DecimatorProcess::NoteOlderOutput() {
    const std::string outputFile = App::ZipFilePart(outputPath);
    std::error_code ignored;
    if (outputWritten || outputFile.empty() ||
        std::filesystem::is_directory(std::filesystem::symlink_status(outputFile, ignored)) ||
        !Exists(outputFile) || IsSameFile(outputFile, App::ZipFilePart(sourcePath)))
        return;
    olderOutput = outputFile;
    if (HasErrors())
        AddError(P1DecimatorOlderOutputText(Shown(olderOutput)));
}

std::vector<std::string> RemovedByDecimator(const App::ThreadableProcess* process) {
    const auto* decimator = dynamic_cast<const P1DecimatorProcess*>(process);
    return decimator ? decimator->RemovedFiles() : std::vector<std::string>{};
}

} // namespace Domain
