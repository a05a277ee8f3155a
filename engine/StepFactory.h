#pragma once

#include "app/ThreadableProcess.h"
#include "transfer/FTPDefinitions.h"
#include "transfer/TransferConnections.h"

#include <memory>
#include <string>

namespace Domain {

// A decimation step and the zip path (archive > entry) of the output it will write.
struct DecimationStep {
    std::unique_ptr<App::ThreadableProcess> process;
    std::string outputPath;
};

// Makes the processes that the main process runs as its steps, one per step, never null. Called on the GUI
// thread; the processes are then run on worker threads. Tests give the main process a factory of their own.
class StepFactory {
public:
    virtual ~StepFactory() = default;

    // Decimates the P1 file `inputPath` (a plain path or a zip path naming one entry) into a new zip
    // archive beside it, holding one entry named after the decimated file.
    virtual DecimationStep CreateDecimation(const std::string& inputPath) = 0;
    // Zips `filePath` into the new archive `zipPath` as one entry named with the bare file name.
    virtual std::unique_ptr<App::ThreadableProcess> CreateZip(const std::string& zipPath,
                                                              const std::string& filePath) = 0;
    // One upload, rename or delete; the transfers of one run may share a connection per server.
    virtual std::unique_ptr<App::ThreadableProcess> CreateTransfer(const App::FTPConnectionDetails& details,
                                                                   const App::FTPProcessParms& parms) = 0;
    // The run has ended: whatever its steps shared is closed.
    virtual void EndRun() {}
};

// The real steps: the P1 decimator, a zip step for one file, and the transfer process. The transfers share a
// logged-in connection per server until the run ends.
class DefaultStepFactory final : public StepFactory {
public:
    // The transfer steps wait for a connection and for a silent server as long as the time-outs say.
    explicit DefaultStepFactory(App::TransferTimeouts timeouts = {}) : timeouts(timeouts) {}

    DecimationStep CreateDecimation(const std::string& inputPath) override;
    std::unique_ptr<App::ThreadableProcess> CreateZip(const std::string& zipPath,
                                                      const std::string& filePath) override;
    std::unique_ptr<App::ThreadableProcess> CreateTransfer(const App::FTPConnectionDetails& details,
                                                           const App::FTPProcessParms& parms) override;
    void EndRun() override;

private:
    App::TransferTimeouts timeouts;
    const std::shared_ptr<App::TransferConnections> connections =
        std::make_shared<App::TransferConnections>();
};

} // namespace Domain
