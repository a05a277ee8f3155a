#pragma once

#include <string>
#include <string_view>

// The system's names for decimated and undecimated files.
namespace Domain {

inline constexpr std::string_view DecimatedExtension = "~decimated_v1";
inline constexpr std::string_view UndecimatedExtension = "~undecimated";

struct P1DecimatorOutputOptions {
    int mode = 0; // P1DecimatorMode
    bool useUndecimatedSuffix = true;
    bool zipOutput = false;
    bool entryNamedAfterOutput = true;
};

// The output of decimating or undecimating `inputPath`: a plain path, or with zipOutput a zip path (the
// output file + ".zip", " > ", the entry). The output of a zip-path input lies beside its archive, named
// after the entry's file name (App::ZipEntryPathBesideArchive): a folder inside the archive makes no local
// folder, and the name sent to the server is the same as for an entry at the archive's top.
// "" for an unknown mode or an entry name with nothing usable. Extensions are compared case-sensitively.
std::string P1DecimatorOutputPath(const std::string& inputPath, const P1DecimatorOutputOptions& options);

// Whether the name of the output file (the archive of a zip path) is longer than the file system of its
// folder takes, so that it could never be written.
bool P1DecimatorOutputNameTooLong(const std::string& outputPath);

// Says that the file under an output name, after a run that wrote no output there, is not that run's.
std::string P1DecimatorOlderOutputText(const std::string& shownPath);

} // namespace Domain
