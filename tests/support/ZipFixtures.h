#pragma once

#include "tests/support/Shell.h"

#include <string>
#include <vector>

// Zip archives for tests, written with minizip directly, and checks by readers that are not the program's
// own: Info-ZIP's `unzip -t` and Python's zipfile module.
namespace TestSupport {

struct ZipEntryContent {
    std::string name;
    std::string content;
};

// A new archive holding the entries in order; a name ending in "/" is a folder entry. Throws on failure.
void WriteZip(const std::string& path, const std::vector<ZipEntryContent>& entries, bool deflate = true);

// A new deflated archive written by Python's zipfile module, holding each file under its entry name: an
// archive that the program's own code had no hand in. Throws on failure.
struct ZipFileSpec {
    std::string path;
    std::string entryName;
};
void ZipFilesWithPython(const std::string& archivePath, const std::vector<ZipFileSpec>& files);

// `unzip -t -qq`: exit code 0 when every entry's data and checksum are sound.
CommandResult UnzipTest(const std::string& archivePath);

// Python's view of the archive: a first line "ok" (or "bad <entry>" from testzip), then one line per entry,
// "<name>\t<size>\t<crc32 as 8 lower-case hex digits>". Exit code 0 when Python could read the archive.
CommandResult PythonZipSummary(const std::string& archivePath);

// The line PythonZipSummary prints for an entry holding `content`.
std::string ZipSummaryLine(const std::string& name, const std::string& content);

} // namespace TestSupport
