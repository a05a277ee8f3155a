#include "survey/P1DecimatorOutputNames.h"

#include "app/ZipPaths.h"
#include "survey/DomainDefinitions.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"

namespace Domain {

namespace {

std::string BaseName(const std::string& inputPath) {
    if (!App::IsZipEntryPath(inputPath))
        return inputPath;
    return App::ZipEntryPathBesideArchive(App::ZipFilePart(inputPath), App::ZipEntryPart(inputPath));
}

std::string OutputFile(const std::string& base, const P1DecimatorOutputOptions& options) {
    const bool decimated = Utils::HasExtension(base, DecimatedExtension);
    if (options.mode == P1Decimate)
        return Utils::AddExtension(base, DecimatedExtension);
    if (options.mode != P1UnDecimate)
        return {};
    if (options.useUndecimatedSuffix)
        return decimated ? Utils::ChangeExtension(base, UndecimatedExtension)
                         : Utils::AddExtension(base, UndecimatedExtension);
    return decimated ? Utils::RemoveExtension(base) : base;
}

std::string EntryName(const std::string& base, const std::string& outputFile,
                      const P1DecimatorOutputOptions& options) {
    std::string name = Utils::GetFileName(outputFile);
    if (options.mode == P1Decimate)
        return options.entryNamedAfterOutput ? name : Utils::GetFileName(base);
    if (options.useUndecimatedSuffix && options.entryNamedAfterOutput)
        return Utils::AddExtension(name, UndecimatedExtension);
    if (Utils::HasExtension(name, DecimatedExtension))
        name = Utils::RemoveExtension(name);
    if (Utils::HasExtension(name, UndecimatedExtension))
        name = Utils::RemoveExtension(name);
    return name;
}

} // namespace

bool P1DecimatorOutputNameTooLong(const std::string& outputPath) {
    return Utils::FileNameTooLong(App::ZipFilePart(outputPath));
}

std::string P1DecimatorOlderOutputText(const std::string& shownPath) {
    return "The file already under the output name is older and is not this run's result: " + shownPath;
}

std::string P1DecimatorOutputPath(const std::string& inputPath, const P1DecimatorOutputOptions& options) {
    const std::string base = BaseName(inputPath);
    if (base.empty())
        return {};
    const std::string outputFile = OutputFile(base, options);
    if (outputFile.empty() || !options.zipOutput)
        return outputFile;
    return App::MakeZipPath(outputFile + ".zip", EntryName(base, outputFile, options));
}

} // namespace Domain
