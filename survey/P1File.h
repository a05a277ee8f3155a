#pragma once

#include "survey/DomainDefinitions.h"
#include "survey/P1FileDetails.h"

#include <memory>
#include <string>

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
    // A zip path is read from its entry, a bare archive path (".zip" in any case) from its first entry.
    static std::unique_ptr<P1File> Create(const std::string& path, bool scanToEnd, int defaultType);
    // Reads lines until one decides the format; no reader for a folder, for type 3 or an unknown type.
    static std::unique_ptr<P1File> CreateReader(const std::string& name, const std::string& entryName,
                                                bool scanToEnd, int defaultType);

    bool GetScanToEnd() const { return scanToEnd; }
    const P1FileDetails& GetDetails() const { return details; }

protected:
    P1File(std::string name, std::string entryName, bool scanToEndFlag, int type)
        : PxFileBase(std::move(name), std::move(entryName), type), scanToEnd(scanToEndFlag) {}

    P1FileDetails details;
    int currentPointNumber = 0;
    int previousPointNumber = 0;

private:
    bool scanToEnd;
};

class P1FileP190 final : public P1File {
public:
    P1FileP190(std::string name, std::string entryName, bool scanToEnd)
        : P1File(std::move(name), std::move(entryName), scanToEnd, PxP190File) {}
};

class P1FileSPS1 final : public P1File {
public:
    P1FileSPS1(std::string name, std::string entryName, bool scanToEnd)
        : P1File(std::move(name), std::move(entryName), scanToEnd, PxSPS1File) {}
};

class P1FileSPS2 final : public P1File {
public:
    P1FileSPS2(std::string name, std::string entryName, bool scanToEnd)
        : P1File(std::move(name), std::move(entryName), scanToEnd, PxSPS2File) {}
};

class P1FileP111 final : public P1File {
public:
    P1FileP111(std::string name, std::string entryName, bool scanToEnd)
        : P1File(std::move(name), std::move(entryName), scanToEnd, PxP111File) {}
};

} // namespace Domain
