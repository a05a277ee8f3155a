/*
 * Splits and builds zip paths, lists an archive's entries through minizip, and locates one entry's
 * data. LocateZipEntry finds the entry by a case-insensitive scan, then reads its central and
 * local headers from the file itself. It corrects their offsets for bytes in front of the archive
 * and applies any zip64 extra fields. The local-path helpers reduce entry names to relative paths
 * without empty, "." or ".." parts before joining them to a folder. The date helpers fill
 * minizip's new-entry date record from a TDateTime, clamped into the DOS date range.
 */
#include "app/ZipPaths.h"

#include "utils/ControlChars.h"
#include "utils/FileUtils.h"
#include "utils/PathUtils.h"
#include "utils/StringUtils.h"

#include <minizip/unzip.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace App {

namespace {

// Zip paths are recognised and split at this single character; ZipPathSeparator only adds the
// spaces around it when a path is built.
constexpr char ZipSeparatorChar = '>';

struct UnzipCloser {
    void operator()(void* handle) const { unzClose(handle); }
};
using UnzipHandle = std::unique_ptr<void, UnzipCloser>;

// minizip's own file functions, but an archive is opened only when it is a regular file: opening a named
// pipe would wait for a writer.
voidpf ZCALLBACK OpenRegularArchive(voidpf, const void* path, int mode) {
    // Only a plain read is let through: any write or create mode, or a null path, makes the open
    // fail.
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ || !path)
        return nullptr;
    return Utils::OpenFile(static_cast<const char*>(path), "rb");
}

UnzipHandle OpenArchive(const std::string& path) {
    zlib_filefunc64_def functions{};
    // Starts from minizip's stdio functions and replaces only the open one, so reading, seeking
    // and closing stay as minizip does them.
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = &OpenRegularArchive;
    return UnzipHandle(unzOpen2_64(path.c_str(), &functions));
}

std::string_view FileNameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // Folds only ASCII A to Z; every other byte, including the bytes of multibyte UTF-8
    // characters, must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

bool IsFolderEntry(std::string_view name) {
    // A trailing "/" or "\" marks a folder; an empty name is not one.
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The current entry's full name, however long; nullopt when its information cannot be read.
std::optional<std::string> CurrentEntryName(void* archive) {
    unz_file_info64 info{};
    // The first call only learns the name's length; the second reads the name into a buffer of
    // that size, so long names are not cut. An empty name skips the second call.
    if (unzGetCurrentFileInfo64(archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return std::nullopt;
    std::string name(info.size_filename, '\0');
    if (!name.empty() && unzGetCurrentFileInfo64(archive, &info, name.data(), name.size() + 1, nullptr, 0,
                                                 nullptr, 0) != UNZ_OK)
        return std::nullopt;
    return name;
}

constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr size_t CentralHeaderSize = 46;
constexpr size_t LocalHeaderSize = 30;
constexpr uint32_t EndRecordSignature = 0x06054b50;
constexpr size_t EndRecordSize = 22;
constexpr size_t MaxCommentSize = 0xFFFF;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr size_t Zip64LocatorSize = 20;
constexpr uint32_t Zip64EndRecordSignature = 0x06064b50;
constexpr size_t Zip64EndRecordSize = 56;
constexpr uint16_t Zip64ExtraId = 0x0001;
constexpr uint32_t Zip64Marker = 0xFFFFFFFF;

// Assembles count bytes stored least significant first: the bytes 50 4B 03 04 give 0x04034B50.
uint64_t LittleEndian(const unsigned char* bytes, int count) {
    uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

class Descriptor {
public:
    // A negative fd makes ReadAt return false and Size return -1.
    explicit Descriptor(const std::string& path) : fd(Utils::OpenRegularFile(path)) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    bool ReadAt(int64_t offset, void* buffer, size_t count) const {
        // pread reads at an absolute offset without moving a file position; a short read counts as
        // failure, so callers get all count bytes or false.
        return fd >= 0 && offset >= 0 && pread(fd, buffer, count, offset) == static_cast<ssize_t>(count);
    }
    int64_t Size() const {
        struct stat status {};
        return fd >= 0 && fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
    }

private:
    int fd;
};

bool EntryNamed(void* archive, const std::string& wanted, std::string& name) {
    // Scans from the first entry, so the match is the first in archive order; entries whose
    // information cannot be read are passed over. The name stored in the archive is returned,
    // whose case may differ from wanted.
    if (unzGoToFirstFile(archive) != UNZ_OK)
        return false;
    do {
        const auto current = CurrentEntryName(archive);
        if (current && EqualsIgnoringCase(*current, wanted)) {
            name = *current;
            return true;
        }
    } while (unzGoToNextFile(archive) == UNZ_OK);
    return false;
}

// The zip64 extra block holds, in this order, only the fields whose 32-bit value is the marker.
void ApplyZip64Extra(const std::vector<unsigned char>& extra, ZipEntryInfo& info, uint64_t& localOffset) {
    // Walks the extra field as records of id, length and data; a record claiming more than is left
    // is cut at the field's end, and the walk stops once fewer than 4 bytes remain.
    for (size_t at = 0; at + 4 <= extra.size();) {
        const auto id = static_cast<uint16_t>(LittleEndian(&extra[at], 2));
        const auto length = static_cast<size_t>(LittleEndian(&extra[at + 2], 2));
        size_t field = at + 4;
        const size_t end = std::min(field + length, extra.size());
        if (id == Zip64ExtraId) {
            const auto take = [&](auto& value) {
                // A value is replaced only when its 32-bit value was the marker and 8 bytes
                // remain: with only the size at 0xFFFFFFFF, the record's first 8 bytes become the
                // size, and compressedSize and localOffset keep their values.
                if (static_cast<uint64_t>(value) == Zip64Marker && field + 8 <= end) {
                    value =
                        static_cast<std::remove_reference_t<decltype(value)>>(LittleEndian(&extra[field], 8));
                    field += 8;
                }
            };
            take(info.size);
            take(info.compressedSize);
            take(localOffset);
        }
        at += 4 + length;
    }
}

// Bytes in front of the archive proper (the program of a self-extracting archive, or any other prefix),
// which the archive's own offsets do not count: where the end record lies, less where the central
// directory's offset and size put it, as unzip and minizip reckon it. 0 when the end record is not found.
int64_t LeadingBytes(const Descriptor& file) {
    const int64_t size = file.Size();
    // The 22-byte end record may be followed by a comment of up to 65535 bytes, so it lies within
    // the last 65557 bytes; a smaller file is read whole. A failed Size gives -1, which returns 0
    // below.
    const int64_t tail = std::min<int64_t>(size, EndRecordSize + MaxCommentSize);
    if (tail < static_cast<int64_t>(EndRecordSize))
        return 0;
    std::vector<unsigned char> bytes(static_cast<size_t>(tail));
    if (!file.ReadAt(size - tail, bytes.data(), bytes.size()))
        return 0;
    // Searches backwards from the last place a whole record fits, so the end record nearest the
    // file's end is taken.
    for (int64_t at = tail - static_cast<int64_t>(EndRecordSize); at >= 0; --at) {
        const unsigned char* record = &bytes[static_cast<size_t>(at)];
        if (LittleEndian(record, 4) != EndRecordSignature)
            continue;
        const int64_t recordPos = size - tail + at;
        // Offset 12 holds the central directory's size and offset 16 its start, both counted from
        // the archive's own start.
        uint64_t directorySize = LittleEndian(record + 12, 4);
        uint64_t directoryOffset = LittleEndian(record + 16, 4);
        int64_t directoryEnd = recordPos;
        // A zip64 archive keeps the real values in its own end record, which the locator before this one
        // points to.
        std::array<unsigned char, Zip64LocatorSize> locator{};
        std::array<unsigned char, Zip64EndRecordSize> record64{};
        // Either value at the marker sends the lookup through the zip64 locator, whose offset 8
        // holds where the zip64 end record lies; the directory then ends at that record instead of
        // this one.
        if ((directorySize == Zip64Marker || directoryOffset == Zip64Marker) &&
            file.ReadAt(recordPos - static_cast<int64_t>(Zip64LocatorSize), locator.data(), locator.size()) &&
            LittleEndian(locator.data(), 4) == Zip64LocatorSignature) {
            const auto record64Pos = static_cast<int64_t>(LittleEndian(&locator[8], 8));
            if (!file.ReadAt(record64Pos, record64.data(), record64.size()) ||
                LittleEndian(record64.data(), 4) != Zip64EndRecordSignature)
                return 0;
            // In the zip64 end record the directory's size is at offset 40 and its start at offset
            // 48.
            directorySize = LittleEndian(&record64[40], 8);
            directoryOffset = LittleEndian(&record64[48], 8);
            directoryEnd = record64Pos;
        }
        // A 4096-byte prefix before an archive whose directory is stored at offset 1000 with size
        // 200 puts the end record at 5296, giving 5296 - 1200 = 4096; a negative result counts as
        // none.
        const auto leading = directoryEnd - static_cast<int64_t>(directoryOffset + directorySize);
        return leading > 0 ? leading : 0;
    }
    return 0;
}

// Reads the entry's central and local headers itself, from the central header minizip located (whose offset
// leaves out any leading bytes).
bool ReadEntryHeaders(const std::string& archivePath, uint64_t centralOffset, ZipEntryInfo& info) {
    const Descriptor file(archivePath);
    // Adding the leading bytes turns the central header's offset, and the local header's offset
    // below, into positions in the file.
    const auto leading = static_cast<uint64_t>(LeadingBytes(file));
    centralOffset += leading;
    std::array<unsigned char, CentralHeaderSize> central{};
    if (!file.ReadAt(static_cast<int64_t>(centralOffset), central.data(), central.size()) ||
        LittleEndian(&central[0], 4) != CentralHeaderSignature)
        return false;
    // Bit 0 of the general-purpose flags marks encryption; method, CRC and the 32-bit sizes lie at
    // the central header's fixed offsets.
    const auto flags = LittleEndian(&central[8], 2);
    info.encrypted = (flags & 1) != 0;
    info.method = static_cast<int>(LittleEndian(&central[10], 2));
    info.crc = static_cast<uint32_t>(LittleEndian(&central[16], 4));
    info.compressedSize = static_cast<int64_t>(LittleEndian(&central[20], 4));
    info.size = static_cast<int64_t>(LittleEndian(&central[24], 4));
    const auto nameLength = LittleEndian(&central[28], 2);
    // The extra field follows the fixed header and the name; its length is at offset 30 and the
    // local header's offset at 42.
    std::vector<unsigned char> extra(LittleEndian(&central[30], 2));
    uint64_t localOffset = LittleEndian(&central[42], 4);
    if (!extra.empty() && !file.ReadAt(static_cast<int64_t>(centralOffset + CentralHeaderSize + nameLength),
                                       extra.data(), extra.size()))
        return false;
    // Values at the 32-bit marker are replaced from the zip64 record before the leading bytes are
    // added.
    ApplyZip64Extra(extra, info, localOffset);
    localOffset += leading;

    std::array<unsigned char, LocalHeaderSize> local{};
    if (!file.ReadAt(static_cast<int64_t>(localOffset), local.data(), local.size()) ||
        LittleEndian(&local[0], 4) != LocalHeaderSignature)
        return false;
    // The data follows the local header's own name and extra field, whose lengths at offsets 26
    // and 28 may differ from the central header's.
    info.dataOffset = static_cast<int64_t>(localOffset + LocalHeaderSize + LittleEndian(&local[26], 2) +
                                           LittleEndian(&local[28], 2));
    // The entry is accepted only when its compressed data ends within the file; a failed Size (-1)
    // rejects it.
    return info.compressedSize >= 0 && info.size >= 0 && info.dataOffset + info.compressedSize <= file.Size();
}

std::optional<TDateTime> LastWriteTime(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return TDateTime::FromUnixTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

} // namespace

std::string MakeZipPath(const std::string& archivePath, const std::string& entryName) {
    if (archivePath.empty() || entryName.empty())
        return archivePath;
    return archivePath + std::string(ZipPathSeparator) + entryName;
}

bool IsZipEntryPath(std::string_view path) {
    return path.find(ZipSeparatorChar) != std::string_view::npos;
}

std::string ZipFilePart(std::string_view path) {
    if (!IsZipEntryPath(path))
        return std::string(path);
    std::string archive, entry;
    Utils::SplitAt(path, archive, entry, ZipSeparatorChar, true);
    return archive;
}

std::string ZipEntryPart(std::string_view path) {
    if (!IsZipEntryPath(path))
        return std::string(path);
    std::string archive, entry;
    Utils::SplitAt(path, archive, entry, ZipSeparatorChar, true);
    return entry;
}

std::string ZipPathDisplayName(std::string_view path) {
    std::string name(FileNameOf(ZipFilePart(path)));
    // A plain path shows only its file name; for a zip path whose archive part has no file name,
    // the entry is shown without the separator.
    if (IsZipEntryPath(path)) {
        if (!name.empty())
            name += ZipPathSeparator;
        name += ZipEntryPart(path);
    }
    return name;
}

bool IsZipFile(std::string_view path) {
    const std::string_view name = FileNameOf(path);
    const size_t dot = name.rfind('.');
    // The extension is what follows the name's last dot: "a.tar.zip" and ".zip" qualify, "zip"
    // with no dot does not.
    return dot != std::string_view::npos && EqualsIgnoringCase(name.substr(dot), ".zip");
}

std::vector<std::string> ListZipEntries(const std::string& archivePath) {
    std::vector<std::string> names;
    const UnzipHandle archive = OpenArchive(archivePath);
    // An archive that cannot be opened, or has no first entry, gives an empty list.
    if (!archive || unzGoToFirstFile(archive.get()) != UNZ_OK)
        return names;
    do {
        const auto name = CurrentEntryName(archive.get());
        if (name && !IsFolderEntry(*name))
            names.push_back(*name);
    } while (unzGoToNextFile(archive.get()) == UNZ_OK);
    return names;
}

bool LocateZipEntry(const std::string& archivePath, const std::string& entryName, ZipEntryInfo& info,
                    std::string& error) {
    const UnzipHandle archive = OpenArchive(archivePath);
    if (!archive) {
        error = "Unable to open zip file (missing, unreadable or damaged): " + archivePath;
        return false;
    }
    // info starts cleared; EntryNamed stores the name as found in the archive into it.
    info = {};
    if (!EntryNamed(archive.get(), entryName, info.name)) {
        error = "Unable to find the entry in the zip file: " + MakeZipPath(archivePath, entryName);
        return false;
    }
    unz_file_info64 found{};
    // minizip's record is used only for the date; unzGetOffset64 gives the current entry's central
    // header offset, from which ReadEntryHeaders reads the rest.
    if (unzGetCurrentFileInfo64(archive.get(), &found, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !ReadEntryHeaders(archivePath, unzGetOffset64(archive.get()), info)) {
        error = "The zip file is damaged: " + archivePath;
        return false;
    }
    const tm_unz& date = found.tmu_date;
    info.year = static_cast<int>(date.tm_year);
    // minizip's month counts from 0, so 1 is added to give 1 to 12.
    info.month = static_cast<int>(date.tm_mon) + 1;
    info.day = static_cast<int>(date.tm_mday);
    info.hour = static_cast<int>(date.tm_hour);
    info.minute = static_cast<int>(date.tm_min);
    info.second = static_cast<int>(date.tm_sec);
    return true;
}

std::vector<std::string> ZipEntryPaths(const std::string& path) {
    std::vector<std::string> paths;
    // Only a name ending in ".zip" is opened; any other path gives no entries, whatever its
    // content.
    if (!IsZipFile(path))
        return paths;
    for (const std::string& name : ListZipEntries(path))
        paths.push_back(MakeZipPath(path, name));
    return paths;
}

std::string FirstZipEntryPath(const std::string& path) {
    const std::vector<std::string> paths = ZipEntryPaths(path);
    return paths.empty() ? std::string() : paths.front();
}

std::string SafeZipEntryName(std::string_view entryName) {
    std::vector<std::string> parts;
    // Empty parts come from leading, trailing or doubled slashes; "a//./b/../c" keeps a, b and c
    // and becomes "a/b/c", as ".." is dropped rather than resolved.
    for (const std::string& part : Utils::SplitString(entryName, '/'))
        if (!part.empty() && part != "." && part != "..")
            parts.push_back(part);
    return Utils::JoinStrings(parts, "/");
}

std::string ZipEntryLocalPath(const std::string& folder, std::string_view entryName) {
    // Such a name would become a local file name that no one can read or type.
    if (Utils::HasControlChars(entryName))
        return {};
    const std::string relative = SafeZipEntryName(entryName);
    if (relative.empty())
        return {};
    // An empty folder gives the relative path alone, and a folder already ending in "/" gets no
    // second one.
    if (folder.empty() || folder.back() == '/')
        return folder + relative;
    return folder + "/" + relative;
}

std::string ZipEntryPathBesideArchive(const std::string& archivePath, std::string_view entryName) {
    const std::string relative = SafeZipEntryName(entryName);
    // rfind gives npos when there is no "/", and npos + 1 is 0, so the whole name is kept;
    // "dir/sub/f.txt" gives "f.txt", and an empty name stays empty and makes ZipEntryLocalPath
    // return "".
    const std::string_view name = std::string_view(relative).substr(relative.rfind('/') + 1);
    return ZipEntryLocalPath(Utils::GetFolder(archivePath), name);
}

ZipDate DateTimeToZipTime(TDateTime dateTime) {
    // A zip entry's DOS date holds the years 1980 to 2107 only.
    static constexpr TDateTime::Parts Earliest{1980, 1, 1, 0, 0, 0, 0};
    // Second 58 is the last a DOS time can hold, as it stores seconds in 2-second steps.
    static constexpr TDateTime::Parts Latest{2107, 12, 31, 23, 59, 58, 0};
    TDateTime::Parts p = dateTime.Decode();
    // Only the year is compared: a date before 1980 becomes 1 January 1980 00:00:00, one after
    // 2107 becomes 31 December 2107 23:59:58, and dates in range keep every field.
    if (p.year < Earliest.year)
        p = Earliest;
    else if (p.year > Latest.year)
        p = Latest;
    ZipDate date{};
    date.tmz_date.tm_sec = static_cast<uInt>(p.second);
    date.tmz_date.tm_min = static_cast<uInt>(p.minute);
    date.tmz_date.tm_hour = static_cast<uInt>(p.hour);
    date.tmz_date.tm_mday = static_cast<uInt>(p.day);
    // Months go in from 0, so December (12) is stored as 11.
    date.tmz_date.tm_mon = static_cast<uInt>(p.month - 1);
    date.tmz_date.tm_year = static_cast<uInt>(p.year);
    return date;
}

ZipDate FileDateToZipTime(const std::string& path) {
    return DateTimeToZipTime(LastWriteTime(path).value_or(TDateTime::Now()));
}

} // namespace App
