#include "gui/MainFormController.h"

#include "app/ChecksumFileProcess.h"
#include "app/Dispatcher.h"
#include "app/Logger.h"
#include "app/ThreadedProcessThread.h"
#include "app/ZipPaths.h"
#include "gui/MainFormView.h"
#include "gui/MessageBoxes.h"
#include "survey/DomainDefinitions.h"
#include "survey/P1DecimatorOutputNames.h"
#include "survey/P1DecimatorProcess.h"
#include "utils/ControlChars.h"
#include "utils/PendingFile.h"
#include "utils/StringUtils.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace Gui {

namespace {

constexpr char ToolBusyText[] = "Please wait until the current processing has finished.";
constexpr char ToolCancelledText[] = "Process cancelled: no output file was written.";
constexpr char ToolFailedText[] = "Process failed:";
constexpr char NoDecimatedLinesText[] =
    "The file holds no decimated lines, so no undecimated file was written:";

// A decimator run that wrote nothing left an older file under its output name as it was: it must not pass
// for the run's result.
std::string OlderToolOutputNote(App::ThreadableProcess* process) {
    const auto* decimator = dynamic_cast<const Domain::P1DecimatorProcess*>(process);
    if (!decimator || decimator->OlderOutput().empty())
        return "";
    return "\n" + Domain::P1DecimatorOlderOutputText(Utils::EscapeControlChars(decimator->OlderOutput()));
}

// Long enough for a transfer step to reach its own time-outs and end; the step then books nothing.
constexpr std::chrono::minutes StopWaitLimit{3};

} // namespace

void MainFormController::StartTool(int mode, const std::string& path) {
    if (IsProcessing() || IsToolRunning()) {
        WarningBox(ToolBusyText);
        return;
    }
    std::string input = path;
    if (App::IsZipFile(path)) {
        if (std::string entry = App::FirstZipEntryPath(path); !entry.empty())
            input = std::move(entry);
    }
    const int decimatorMode = mode == 0 ? Domain::P1Decimate : Domain::P1UnDecimate;
    auto process = std::make_unique<Domain::P1DecimatorProcess>(input, decimatorMode);
    const std::string output = process->GetOutputPath();
    Info("");
    Info(std::string(mode == 0 ? "Decimating" : "Undecimating") + " file:\n" +
         Utils::EscapeControlChars(input) + "\nto\n" + Utils::EscapeControlChars(output));
    toolInput = input;
    toolOutput = output;
    RunTool(mode == 0 ? Tool::Decimate : Tool::Undecimate, std::move(process));
}

void MainFormController::CreateChecksumFile(const std::string& path) {
    if (IsProcessing() || IsToolRunning()) {
        WarningBox(ToolBusyText);
        return;
    }
    Info("");
    Info("Creating checksum file of:\n" + Utils::EscapeControlChars(path));
    RunTool(Tool::Checksum, std::make_unique<App::ChecksumFileProcess>(path));
}

void MainFormController::RunTool(Tool kind, std::unique_ptr<App::ThreadableProcess> process) {
    ReleaseEndedTool();
    tool = kind;
    toolEnded = false;
    App::ThreadOptions options;
    options.ownsProcess = true;
    options.freeOnTerminate = false;
    toolThread = std::make_unique<App::ThreadedProcessThread>(process.release(), options);
    toolThread->SetClient(this, true);
    view->OnProcessingStarted();
    toolThread->Start();
}

void MainFormController::CancelTool() {
    if (IsToolRunning())
        toolThread->Cancel();
}

bool MainFormController::IsToolRunning() const {
    return toolThread && !toolEnded;
}

// The thread object is released only outside its own reports: its destructor waits for the worker, which
// may still be inside the hand-over that reported its end.
void MainFormController::ReleaseEndedTool() {
    if (toolEnded)
        toolThread.reset();
}

void MainFormController::OnStateChanged(int state) {
    if (state == App::ThreadedProcessThread::Finished && toolThread && !toolEnded)
        ToolEnded();
}

void MainFormController::OnProgress(App::ProcessProgress progress, App::ThreadableProcess*) {
    if (closing)
        return;
    std::string text = progress.statusText;
    if (text.empty() && tool == Tool::Checksum)
        text = "Creating checksum file: " + progress.itemText;
    view->OnProgress(text, static_cast<int>(std::trunc(progress.percentDone)));
}

// A failed or cancelled tool says so and never reports its run as complete.
void MainFormController::ToolEnded() {
    toolEnded = true;
    App::ThreadableProcess* process = toolThread->GetProcess();
    const bool cancelled = process->IsCancelled();
    const std::string errors = Utils::Trim(toolThread->GetErrorsText());
    // Named as the folder pass names what it removes, whatever the run's outcome, also while closing. Only
    // the decimator removes what killed runs left beside its output.
    for (const std::string& removed : Domain::RemovedByDecimator(process)) {
        Info(Utils::RemovedPendingFileText);
        Info(Utils::EscapeControlChars(removed), 4);
    }
    if (closing)
        return;
    view->OnProcessingFinished();
    if (cancelled) {
        const std::string text = ToolCancelledText + OlderToolOutputNote(process);
        Warn(text);
        if (!closeRequested)
            ErrorBox(text);
    } else if (!errors.empty()) {
        ReportToolFailure(errors);
    } else {
        ReportToolDone(process);
    }
}

// Each tool names what it wrote; an undecimation that found nothing to undecimate wrote nothing.
void MainFormController::ReportToolDone(App::ThreadableProcess* process) {
    const bool wroteNothing =
        tool == Tool::Undecimate && static_cast<Domain::P1DecimatorProcess*>(process)->HeldNoDecimatedLines();
    std::string text;
    if (tool == Tool::Checksum)
        text = "Checksum file created: " +
               Utils::EscapeControlChars(static_cast<App::ChecksumFileProcess*>(process)->GetChecksumPath());
    else if (wroteNothing)
        text = std::string(NoDecimatedLinesText) + "\n" + Utils::EscapeControlChars(toolInput) +
               OlderToolOutputNote(process);
    else
        text = std::string(tool == Tool::Decimate ? "Decimated" : "Undecimated") +
               " file created: " + Utils::EscapeControlChars(toolOutput);
    Info(wroteNothing ? text : "Process complete.");
    if (closeRequested)
        return;
    // Nothing written is not what was asked for: a warning, not an information.
    if (wroteNothing)
        WarningBox(text);
    else
        InformationBox(text);
}

void MainFormController::ReportToolFailure(const std::string& text) {
    Warn(std::string(ToolFailedText) + "\n" + text);
    if (!closeRequested)
        ErrorBox(std::string(ToolFailedText) + "\n\n" + text);
}

// Cancels what still runs and serves the workers' hand-overs until it has ended: a cancelled upload first
// removes what it left on the server, and its file stays queued for the next run.
void MainFormController::StopAndWait() {
    if (IsProcessing())
        mainProcess->Stop(false);
    CancelTool();
    App::WaitUntil([this] { return !IsProcessing() && !IsToolRunning(); }, StopWaitLimit);
    if (toolThread)
        toolThread->SetClient(nullptr, false);
    toolThread.reset();
}

} // namespace Gui
