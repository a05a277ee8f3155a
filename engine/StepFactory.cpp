/*
 * Builds the real steps of a run: a P1 decimation that zips its output beside the input and
 * reports that output's zip path before running, a zip of one file read by full path, and
 * transfers that share this factory's time-outs and one connection pool until EndRun closes it.
 */
#include "engine/StepFactory.h"

#include "app/ZLibWriterProcess.h"
#include "survey/DomainDefinitions.h"
#include "survey/P1DecimatorProcess.h"
#include "transfer/FTPProcess.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"

#include <memory>
#include <vector>

namespace Domain {

DecimationStep DefaultStepFactory::CreateDecimation(const std::string& inputPath) {
    auto process = std::make_unique<P1DecimatorProcess>(inputPath, P1Decimate);
    process->useUndecimatedSuffix = true;
    process->zipOutput = true;
    process->entryNamedAfterOutput = true;
    DecimationStep step;
    // Read the output path before the move below, which leaves `process` null.
    step.outputPath = process->GetOutputPath();
    step.process = std::move(process);
    return step;
}

std::unique_ptr<App::ThreadableProcess> DefaultStepFactory::CreateZip(const std::string& zipPath,
                                                                      const std::string& filePath) {
    // Read from inside its folder by full path: the current folder is shared with other threads.
    return std::make_unique<App::ZLibWriterProcess>(zipPath,
                                                    std::vector<std::string>{Utils::GetFileName(filePath)},
                                                    Utils::GetFileSize(filePath), Utils::GetFolder(filePath));
}

std::unique_ptr<App::ThreadableProcess>
DefaultStepFactory::CreateTransfer(const App::FTPConnectionDetails& details,
                                   const App::FTPProcessParms& parms) {
    auto process = std::make_unique<App::FTPProcess>(details, parms);
    // Every transfer gets the same pool object, so transfers of one run can reuse a connection per
    // server.
    process->SetTimeouts(timeouts);
    process->SetConnections(connections);
    return process;
}

void DefaultStepFactory::EndRun() {
    // The pool object itself stays, so the next run's transfers share it again.
    connections->CloseAll();
}

} // namespace Domain
