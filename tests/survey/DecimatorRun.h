#pragma once

#include "survey/P1DecimatorProcess.h"

#include <string>
#include <vector>

namespace SurveyTest {

struct DecimatorRun {
    std::string output; // the output's path, as the process names it
    std::string errors;
    bool heldNoDecimatedLines = false;
    std::vector<std::string> removed; // what the run's clean-up removed beside its output
};

// One decimator run with the tools' settings (a plain output file), stepped through on the test's thread.
inline DecimatorRun RunDecimator(const std::string& input, int mode, bool useUndecimatedSuffix = true) {
    Domain::P1DecimatorProcess process(input, mode);
    process.useUndecimatedSuffix = useUndecimatedSuffix;
    DecimatorRun run;
    run.output = process.GetOutputPath();
    process.Start();
    while (!process.IsStopRequested())
        process.Step();
    process.Finish();
    run.errors = process.GetErrorsText();
    run.heldNoDecimatedLines = process.HeldNoDecimatedLines();
    run.removed = process.RemovedFiles();
    return run;
}

} // namespace SurveyTest
