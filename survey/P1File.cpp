#include "survey/P1File.h"

#include "app/StreamSource.h"
#include "app/ZipPaths.h"
#include "survey/P1FileP111.h"
#include "survey/P1FileP190.h"
#include "survey/P1FileSPS.h"
#include "survey/P1FileTypeRules.h"
#include "survey/P1ScanLines.h"

#include <filesystem>
#include <optional>

namespace Domain {

namespace {

std::optional<int> ReadFileType(const std::string& path) {
    // A file that no line recognises is read only as far as a survey file holds its first records, and so
    // is one without a line end there.
    const std::unique_ptr<App::IStreamSource> source = App::CreateStreamSource(path, P1ScanLines::LeadLimit);
    if (!source || !source->IsOpen())
        return std::nullopt;
    P1ScanLines lines(*source);
    std::string line;
    while (lines.Next(line)) {
        if (const std::optional<int> type = ClassifyP1Line(line))
            return type;
    }
    return std::nullopt;
}

bool IsFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

int P1File::DetectFileType(const std::string& path, int defaultType) {
    const std::unique_ptr<P1File> reader = Create(path, false, defaultType);
    return reader ? reader->GetFileType() : defaultType;
}

std::string P1File::SourcePath(const std::string& path) {
    if (App::IsZipEntryPath(path) || !App::IsZipFile(path))
        return path;
    const std::string first = App::FirstZipEntryPath(path);
    return first.empty() ? path : first;
}

std::unique_ptr<P1File> P1File::Create(const std::string& path, bool scanToEnd, int defaultType) {
    const std::string zipPath = SourcePath(path);
    if (App::IsZipEntryPath(zipPath))
        return CreateReader(App::ZipFilePart(zipPath), App::ZipEntryPart(zipPath), scanToEnd, defaultType);
    return CreateReader(path, "", scanToEnd, defaultType);
}

std::unique_ptr<P1File> P1File::CreateReader(const std::string& name, const std::string& entryName,
                                             bool scanToEnd, int defaultType) {
    if (IsFolder(name))
        return nullptr;
    int type = ReadFileType(App::MakeZipPath(name, entryName)).value_or(PxUnknownFile);
    if (type != PxP190File && type != PxSPS1File && type != PxSPS2File && type != PxP111File &&
        type != PxH0000File)
        type = defaultType;
    switch (type) {
    case PxP190File:
        return std::make_unique<P1FileP190>(name, entryName, scanToEnd);
    case PxSPS1File:
        return std::make_unique<P1FileSPS1>(name, entryName, scanToEnd);
    case PxSPS2File:
        return std::make_unique<P1FileSPS2>(name, entryName, scanToEnd);
    case PxP111File:
        return std::make_unique<P1FileP111>(name, entryName, scanToEnd);
    default:
        return nullptr;
    }
}

bool P1File::ScanFile() {
    const std::unique_ptr<App::IStreamSource> source =
        App::CreateStreamSource(App::MakeZipPath(GetName(), GetEntryName()));
    return source && Scan(*source);
}

void P1File::TakeFirstRecord(const UkooaPointReading& record) {
    details.firstPointNumber = currentPointNumber;
    details.firstTimeStamp = record.time;
    details.firstEasting = record.easting;
    details.firstNorthing = record.northing;
    details.firstPositionSet = true;
    previousPointNumber = currentPointNumber;
}

void P1File::TakeLaterRecord(const UkooaPointReading& record) {
    details.lastPointNumber = currentPointNumber;
    details.lastTimeStamp = record.time;
    if (currentPointNumber == previousPointNumber)
        return;
    details.lastEasting = record.easting;
    details.lastNorthing = record.northing;
    details.lastPositionSet = true;
    previousPointNumber = currentPointNumber;
}

} // namespace Domain
