#pragma once

#include "utils/TDateTime.h"

#include <minizip/zip.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Zip paths address one entry of a zip archive like a file of its own: the archive's path, " > " and the
// entry's name as stored in the archive ("/data/line12.zip > line12.p190"). Any text holding ">" is a zip
// path; the parts are split at the first ">" and trimmed, so "a.zip>b" and "a.zip   >  b" address the same
// entry. Entry names are bytes, compared without regard to ASCII letter case.
// All functions are stateless and safe to call from any thread; none of them reports errors.
namespace App {

// minizip's record for a new entry: date fields (month from 0, full year), DOS date 0 (derived from the
// fields) and both attribute words 0.
using ZipDate = zip_fileinfo;

inline constexpr std::string_view ZipPathSeparator = " > ";

// archivePath + " > " + entryName; archivePath alone when entryName is empty; "" when archivePath is.
std::string MakeZipPath(const std::string& archivePath, const std::string& entryName);
bool IsZipEntryPath(std::string_view path);
// The trimmed text before the first ">" of a zip path; any other path unchanged.
std::string ZipFilePart(std::string_view path);
// The trimmed text after the first ">" of a zip path (later ">" stay in it); any other path unchanged.
std::string ZipEntryPart(std::string_view path);
// The archive's file name, then " > " and the entry for a zip path: "a.zip > b.p190", or "c.p190".
std::string ZipPathDisplayName(std::string_view path);
// The extension of a plain path's file name is ".zip" in any letter case.
bool IsZipFile(std::string_view path);

// Names of the archive's file entries in the archive's order; folder entries (ending in "/" or "\") are
// left out. A missing or damaged archive gives no names, or the names before the damage.
std::vector<std::string> ListZipEntries(const std::string& archivePath);
// The zip path of every file entry when `path` is a zip file; otherwise empty.
std::vector<std::string> ZipEntryPaths(const std::string& path);
// The first of ZipEntryPaths, or "".
std::string FirstZipEntryPath(const std::string& path);

// Where and how one entry's data lies in its archive. Sizes and offsets are read in full from the zip64
// fields, which the system's minizip reader does not apply on 64-bit Linux.
struct ZipEntryInfo {
    std::string name;
    int method = 0; // 0 stored, 8 deflated
    bool encrypted = false;
    uint32_t crc = 0;
    int64_t compressedSize = 0;
    int64_t size = 0;
    int64_t dataOffset = 0; // of the (compressed) data, from the archive's start
    // As stored: month 1 to 12; not checked.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Finds the entry without regard to ASCII letter case (as unzLocateFile with case argument 2, also for names
// of 256 bytes and more). False, with `error` set to a text for the user, when the archive cannot be opened
// or is damaged, or holds no such entry.
bool LocateZipEntry(const std::string& archivePath, const std::string& entryName, ZipEntryInfo& info,
                    std::string& error);

// The entry name as a relative path that stays inside any folder it is joined to: its "/"-separated parts
// without the empty, "." and ".." ones ("../../etc/x" gives "etc/x", "/srv/y" gives "srv/y"). A backslash is
// an ordinary character of a name here. "" when nothing is left.
std::string SafeZipEntryName(std::string_view entryName);
// Where an entry goes when it becomes a file in `folder`: folder + "/" + SafeZipEntryName(entryName), never
// outside the folder; "" when the entry name has nothing left or holds control characters (Utils::
// HasControlChars). The folders below `folder` must be made with Utils::MakeFolderWithin, which never
// follows a link planted there.
std::string ZipEntryLocalPath(const std::string& folder, std::string_view entryName);
// A file beside the archive named after the entry: the archive's folder + "/" + the last part of
// SafeZipEntryName(entryName). A folder inside the archive makes no local folder. "" as ZipEntryLocalPath.
std::string ZipEntryPathBesideArchive(const std::string& archivePath, std::string_view entryName);

// Milliseconds are dropped; dates outside what a zip entry can hold (1980 to 2107) are clamped into it.
ZipDate DateTimeToZipTime(TDateTime dateTime);
// The file's last-write time in local time; the current time when the file cannot be examined.
ZipDate FileDateToZipTime(const std::string& path);

} // namespace App
