#pragma once

#include "survey/DomainDefinitions.h"
#include "survey/P1FileDetails.h"
#include "survey/UkooaPointRecord.h"

#include <memory>
#include <string>

namespace App {
class IStreamSource;
}

namespace Domain {

// The root of the survey-file readers: which file (a plain file, or an entry of a zip archive) and its
// recognised type.
class PxFileBase {
public:
    virtual ~PxFileBase() = default;
    PxFileBase(const PxFileBase&) = delete;
    PxFileBase& operator=(const PxFileBase&) = delete;

    int GetFileType() const { return fileType; }
    const std::string& GetName() const { return name; }
    const std::string& GetEntryName() const { return entryName; }

protected:
    PxFileBase(std::string fileName, std::string entry, int type)
        : name(std::move(fileName)), entryName(std::move(entry)), fileType(type) {}

private:
    std::string name;      // the file, or the zip archive that holds it
    std::string entryName; // empty for a plain file
    int fileType;
};

// A positioning file reader, and the recognition of survey file formats by their content. Stateless
// between calls: safe to call from any thread, each call opening and releasing its own source.
class P1File : public PxFileBase {
public:
    // The type of the reader that Create builds for the path, or defaultType when none results (a folder,
    // a file that cannot be read, no deciding line, a header beginning with "H0000").
    static int DetectFileType(const std::string& path, int defaultType = PxUnknownFile);
    // What is read for a path: a bare archive path (".zip" in any case) is read from its first entry, any
    // other path (a zip path naming its entry included) is read as it is.
    static std::string SourcePath(const std::string& path);
    // A zip path is read from its entry, a bare archive path from its first entry (SourcePath).
    static std::unique_ptr<P1File> Create(const std::string& path, bool scanToEnd, int defaultType);
    // Reads lines until one decides the format; no reader for a folder, for type 3 or an unknown type.
    static std::unique_ptr<P1File> CreateReader(const std::string& name, const std::string& entryName,
                                                bool scanToEnd, int defaultType);

    bool GetScanToEnd() const { return scanToEnd; }
    const P1FileDetails& GetDetails() const { return details; }

    // Reads the file from the source's start into the details: the first records, and with scan-to-end on
    // the last ones too, from the last part of the file. Meant for a freshly made reader. Memory stays
    // bounded whatever the file holds, and a file without the records of its format is read no further
    // than its first part. False when the source could not be opened or read as far as the scan needed:
    // the details then hold only what was read before.
    virtual bool Scan(App::IStreamSource& source) = 0;
    // Scan on a source of its own over the file or zip entry that the reader was made for.
    bool ScanFile();

protected:
    P1File(std::string name, std::string entryName, bool scanToEndFlag, int type)
        : PxFileBase(std::move(name), std::move(entryName), type), scanToEnd(scanToEndFlag) {}

    // The record becomes the first record: its point number, time and position.
    void TakeFirstRecord(const UkooaPointReading& record);
    // A later record gives the last point number and time, and the last position when its point number
    // differs from the one whose position was taken last.
    void TakeLaterRecord(const UkooaPointReading& record);

    P1FileDetails details;
    int currentPointNumber = 0;
    int previousPointNumber = 0;

private:
    bool scanToEnd;
};

} // namespace Domain
