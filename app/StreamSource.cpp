/*
 * Reads an input file, plain or a zip entry, and hands it out as lines or as fixed-length records.
 * CreateStreamFilter chooses the filter: UncompressedStreamFilter reads a regular file with pread
 * at a kept position, while ZlibStreamFilter reads a stored or raw-deflate entry, checks its CRC
 * at the end and seeks back by inflating again from the start. StreamSource keeps one window of
 * filter bytes (windowStart, windowLength), refills it on demand, and on opening chooses between
 * LF lines, lone-CR lines and records. A read error closes the source and records its text, after
 * which reads return nothing. The fields position, lineNumber and midLine are shared by every
 * reading method.
 */
#include "app/StreamSource.h"

#include "app/StreamWriter.h"
#include "app/ZipPaths.h"
#include "utils/ControlChars.h"
#include "utils/DateTimeUtils.h"
#include "utils/FileUtils.h"
#include "utils/ProgramFiles.h"

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace App {

namespace {

// zlib counts in unsigned ints; stay well inside them.
constexpr int64_t MaxInflateOutput = 1 << 30;
// Skip discards the bytes of a forward seek in pieces of at most this size, so a long skip needs
// only 1 MiB of memory.
constexpr int64_t SkipBufferSize = 1 << 20;
// The number of compressed bytes FillInput reads per call into the inflater's input buffer.
constexpr size_t InputBufferSize = 256 * 1024;
// Put before the first line by editors that save a file as UTF-8.
constexpr std::string_view Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Takes the nanosecond modification time, so the fraction of a second is kept.
TDateTime ModificationTime(const struct stat& status) {
    return TDateTime::FromUnixTime(status.st_mtim.tv_sec, status.st_mtim.tv_nsec);
}

// Gives the file name without its folder and last extension: "/d/in.txt.zip" gives "in.txt", and
// "/d.x/in" gives "in", because a dot before the last slash is not an extension.
std::string WithoutLastExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start)
        return path.substr(start);
    return path.substr(start, dot - start);
}

// What ReadLinePrefix reads at a time of the part of a line that it passes over.
constexpr size_t PassOverPiece = 64 * 1024;

// The first CR or LF in the bytes; null when there is none.
const char* FirstCrOrLf(const char* begin, size_t length) {
    // The LF search stops at the first CR, so the earlier of the two is returned: "ab\r\n" gives
    // the CR at 2, and "a\nb\r" gives the LF at 1.
    const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', length));
    const auto* lf =
        static_cast<const char*>(std::memchr(begin, '\n', cr ? static_cast<size_t>(cr - begin) : length));
    return lf ? lf : cr;
}

bool StartsWith(const std::string& text, const char* prefix, size_t length) {
    return text.size() >= length && std::memcmp(text.data(), prefix, length) == 0;
}

} // namespace

// --- plain files

UncompressedStreamFilter::UncompressedStreamFilter(const std::string& filePath) : path(filePath) {
    // A regular file only: a named pipe would block the reader.
    descriptor = Utils::OpenRegularFile(path);
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        // errno is saved before Close, because the close call inside it could change errno.
        const int error = errno;
        Close("Unable to open input file: " + path + " (" + Utils::OpenFailureReason(path, error) + ")");
        return;
    }
    if (Utils::IsOpenedProgramFile(descriptor)) {
        Close("Unable to open input file: " + path + " (" + Utils::ProgramFileReason + ")");
        return;
    }
    // The size is fixed here. Read never reads past it and fails when the file ends sooner, while
    // Eof asks for the file's current size each time.
    size = status.st_size;
}

UncompressedStreamFilter::~UncompressedStreamFilter() {
    if (descriptor >= 0)
        ::close(descriptor);
}

void UncompressedStreamFilter::Close(const std::string& text) {
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
    error = text;
}

bool UncompressedStreamFilter::Seek(int64_t newPosition) {
    // Seek only records the position, which pread then uses. The end itself, position == size, is
    // a valid place.
    if (!IsOpen() || newPosition < 0 || newPosition > size)
        return false;
    position = newPosition;
    return true;
}

int64_t UncompressedStreamFilter::Read(char* buffer, int64_t count) {
    if (!IsOpen() || !buffer)
        return 0;
    // A negative count reads nothing, and a count past the end is cut: with size 100, position 90
    // and count 50, it reads 10 bytes.
    const int64_t wanted = std::clamp<int64_t>(size - position, 0, std::max<int64_t>(count, 0));
    int64_t done = 0;
    while (done < wanted) {
        const ssize_t got =
            pread(descriptor, buffer + done, static_cast<size_t>(wanted - done), position + done);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Close("Unable to read input file: " + path + " (" + std::strerror(errno) + ")");
            return -1;
        }
        if (got == 0) {
            Close("The input file became shorter while it was read: " + path);
            return -1;
        }
        done += got;
    }
    position += done;
    return done;
}

bool UncompressedStreamFilter::Eof() const {
    struct stat status {};
    if (!IsOpen() || fstat(descriptor, &status) != 0)
        return true;
    return position >= status.st_size;
}

TDateTime UncompressedStreamFilter::FileDate() const {
    struct stat status {};
    if (!IsOpen() || fstat(descriptor, &status) != 0)
        return TDateTime();
    return ModificationTime(status);
}

// --- zip entries

struct ZlibStreamFilter::Inflater {
    // Owns the z_stream and its compressed input buffer. ready is false when initialisation
    // failed, and then neither inflateEnd nor Reset touches the stream.
    z_stream stream{};
    bool ready = false;
    std::vector<unsigned char> input = std::vector<unsigned char>(InputBufferSize);

    // Raw deflate data: a zip entry has no zlib header.
    Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (ready)
            inflateEnd(&stream);
    }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool Reset() {
        // Dropping the pointer into the old input keeps compressed bytes read before a restart
        // from being fed in again.
        stream.next_in = nullptr;
        stream.avail_in = 0;
        return ready && inflateReset(&stream) == Z_OK;
    }
};

ZlibStreamFilter::ZlibStreamFilter(const std::string& archive, const std::string& name)
    : archivePath(archive), entryName(name) {
    // Open's result decides isOpen; on failure, error holds the reason.
    isOpen = Open();
}

ZlibStreamFilter::~ZlibStreamFilter() {
    if (descriptor >= 0)
        ::close(descriptor);
}

std::string ZlibStreamFilter::Where() const {
    return MakeZipPath(archivePath, entryName);
}

bool ZlibStreamFilter::Open() {
    if (!LocateZipEntry(archivePath, entryName, entry, error))
        return false;
    // Method Z_DEFLATED is deflate and method 0 is stored. Any other method, and any encrypted
    // entry, is refused.
    const bool deflated = entry.method == Z_DEFLATED;
    if (entry.encrypted || (!deflated && entry.method != 0)) {
        error =
            "Unable to read the entry in the zip file (encrypted or of an unknown compression): " + Where();
        return false;
    }
    // Stored data is copied as it is, so its compressed size and its real size must match.
    if (!deflated && entry.compressedSize != entry.size) {
        error = "The zip file is damaged: " + archivePath;
        return false;
    }
    descriptor = Utils::OpenRegularFile(archivePath);
    // Only a deflated entry gets an inflater; Read takes the stored path when the inflater is
    // null.
    if (deflated)
        inflater = std::make_unique<Inflater>();
    if (descriptor < 0 || (inflater && !inflater->ready)) {
        error = "Unable to read the entry in the zip file: " + Where();
        return false;
    }
    // The entry's date fields go through Utils::NormaliseDateTime before encoding, and the
    // fraction of the seconds is dropped.
    int year = entry.year, month = entry.month, day = entry.day, hour = entry.hour, minute = entry.minute;
    double seconds = entry.second;
    Utils::NormaliseDateTime(year, month, day, hour, minute, seconds);
    date = TDateTime::Encode(year, month, day, hour, minute, static_cast<int>(seconds));
    return true;
}

void ZlibStreamFilter::Close(const std::string& text) {
    // The descriptor stays open until destruction. Only isOpen is cleared, which makes Read and
    // Seek refuse.
    isOpen = false;
    error = text;
}

bool ZlibStreamFilter::Restart() {
    // Goes back to the entry's first byte and starts the checksum over, so a later read to the end
    // still checks the whole entry.
    position = 0;
    compressedRead = 0;
    crc = 0;
    if (inflater && !inflater->Reset()) {
        Close("Unable to read the entry in the zip file: " + Where());
        return false;
    }
    return true;
}

bool ZlibStreamFilter::Skip(int64_t count) {
    // The buffer holds at most SkipBufferSize bytes, and a count of 0 gives an empty buffer and
    // reads nothing. Skipped bytes pass through Read, so the CRC still covers them.
    std::vector<char> discard(static_cast<size_t>(std::min(count, SkipBufferSize)));
    while (count > 0) {
        const int64_t piece = std::min<int64_t>(count, static_cast<int64_t>(discard.size()));
        if (Read(discard.data(), piece) != piece)
            return false; // Read has closed the filter and said why
        count -= piece;
    }
    return true;
}

bool ZlibStreamFilter::Seek(int64_t newPosition) {
    if (!isOpen || newPosition < 0 || newPosition > entry.size)
        return false;
    // Going back restarts inflation and reads forward: at position 5000, seeking to 1000 restarts
    // at 0 and skips 1000 bytes. Going forward skips only the difference.
    if (newPosition < position && !Restart())
        return false;
    return Skip(newPosition - position);
}

int64_t ZlibStreamFilter::Read(char* buffer, int64_t count) {
    if (!isOpen || !buffer)
        return 0;
    // wanted is what remains of the recorded size, at most count. At the entry's end, Read returns
    // 0 without an error.
    const int64_t wanted = std::clamp<int64_t>(entry.size - position, 0, std::max<int64_t>(count, 0));
    if (wanted == 0)
        return 0;
    const int64_t got = inflater ? ReadDeflated(buffer, wanted) : ReadStored(buffer, wanted);
    if (got < 0)
        return -1;
    // The CRC covers every byte handed out, in order, and is compared only when the position
    // reaches the recorded size. Reading the whole entry, by any mix of reads and skips, is
    // therefore what checks it.
    crc =
        static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<size_t>(got)));
    position += got;
    if (got < wanted) {
        Close("The entry in the zip file is shorter than its recorded size: " + Where());
        return -1;
    }
    if (position == entry.size && crc != entry.crc) {
        Close("The entry in the zip file is damaged (checksum error): " + Where());
        return -1;
    }
    return got;
}

int64_t ZlibStreamFilter::ReadStored(char* buffer, int64_t count) {
    int64_t done = 0;
    while (done < count) {
        const ssize_t got = pread(descriptor, buffer + done, static_cast<size_t>(count - done),
                                  entry.dataOffset + position + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Close("Unable to read the zip file: " + archivePath + " (" + std::strerror(errno) + ")");
            return -1;
        }
        // A zero read ends the copy early; Read then reports the entry as shorter than its
        // recorded size.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

bool ZlibStreamFilter::FillInput() {
    z_stream& stream = inflater->stream;
    // Reads only once the inflater has used all its input, and no longer once all compressedSize
    // bytes are read, which leaves inflate to report the end.
    if (stream.avail_in > 0 || compressedRead >= entry.compressedSize)
        return true;
    // Reads at most one buffer and never beyond the entry's compressed bytes, so data of the next
    // entry is never fed in.
    const auto wanted = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(inflater->input.size()),
                                                              entry.compressedSize - compressedRead));
    ssize_t got = 0;
    do
        got = pread(descriptor, inflater->input.data(), wanted, entry.dataOffset + compressedRead);
    while (got < 0 && errno == EINTR);
    // A zero read here means the archive ended before compressedSize bytes were read.
    if (got <= 0) {
        Close("Unable to read the zip file: " + archivePath);
        return false;
    }
    compressedRead += got;
    stream.next_in = inflater->input.data();
    stream.avail_in = static_cast<uInt>(got);
    return true;
}

int64_t ZlibStreamFilter::ReadDeflated(char* buffer, int64_t count) {
    z_stream& stream = inflater->stream;
    int64_t done = 0;
    while (done < count) {
        if (!FillInput())
            return -1;
        // avail_out is an unsigned int, so one call is offered at most MaxInflateOutput bytes and
        // the loop offers the rest.
        const auto room = static_cast<uInt>(std::min<int64_t>(count - done, MaxInflateOutput));
        stream.next_out = reinterpret_cast<Bytef*>(buffer + done);
        stream.avail_out = room;
        const int result = inflate(&stream, Z_NO_FLUSH);
        // The bytes inflate wrote are the room offered minus the room it left.
        done += room - stream.avail_out;
        // Z_BUF_ERROR with no input left means no further progress is possible, which at this
        // point is the end of the data.
        if (result == Z_STREAM_END || (result == Z_BUF_ERROR && stream.avail_in == 0))
            break; // the end of the data: Read compares the count with the recorded size
        if (result != Z_OK) {
            Close("The entry in the zip file is damaged: " + Where());
            return -1;
        }
    }
    return done;
}

std::unique_ptr<IStreamFilter> CreateStreamFilter(const std::string& path) {
    if (path.empty())
        return nullptr;
    const std::string archivePath = ZipFilePart(path);
    if (!IsZipFile(archivePath))
        return std::make_unique<UncompressedStreamFilter>(path);
    // A path naming an entry reads that entry. A bare archive reads the entry named like the
    // archive without its last extension, so "/d/in.txt.zip" gives "in.txt".
    const std::string entry = IsZipEntryPath(path) ? ZipEntryPart(path) : WithoutLastExtension(archivePath);
    return std::make_unique<ZlibStreamFilter>(archivePath, entry);
}

// --- the source

StreamSource::StreamSource(const std::string& sourcePath, int64_t lineEndSearchLimit)
    : path(sourcePath), filter(CreateStreamFilter(path)), lineEndSearch(lineEndSearchLimit) {
    // A null filter (from an empty path) leaves the source closed with no error.
    isOpen = filter && filter->IsOpen();
    if (filter && !isOpen)
        AddError(filter->ErrorText());
    if (isOpen)
        DetectLayout();
}

void StreamSource::DetectLayout() {
    // A line feed within the first StructureProbeBytes leaves the layout as it was.
    if (CountLinesTo(std::min(StructureProbeBytes, Size())) > 0)
        return;
    int64_t at = 0;
    if (FindFirstLineEnd(0, at)) {
        // A CR LF is a line end of the usual kind; only a lone CR makes a file of CR-ended lines.
        if (ByteAt(at) == '\r' && ByteAt(at + 1) != '\n')
            layout = Layout::CrLines;
        return;
    }
    if (!isOpen || Size() <= RecordLength)
        return; // one short line without a line end, or nothing
    // With no line end at all, a size that is a whole number of records makes a record file.
    if (Size() % RecordLength == 0) {
        layout = Layout::Records;
        return;
    }
    // The same holds after a UTF-8 byte-order mark: with record length R, a file of 3 + 4R bytes
    // that starts with the mark holds four records, and recordOrigin 3 marks where the first one
    // begins.
    if (static_cast<size_t>(Size() % RecordLength) == Utf8ByteOrderMark.size() && StartsWithByteOrderMark()) {
        layout = Layout::Records;
        recordOrigin = static_cast<int>(Utf8ByteOrderMark.size());
        return;
    }
    if (Size() > lineEndSearch)
        return; // the search stopped short: a first line longer than the reader will look
    AddError("The input file holds neither lines nor records of " + std::to_string(RecordLength) +
             " bytes: " + path);
    isOpen = false;
    windowLength = 0;
}

bool StreamSource::StartsWithByteOrderMark() {
    // ByteAt gives -1 beyond the end, so a file shorter than the mark fails this test.
    for (size_t i = 0; i < Utf8ByteOrderMark.size(); ++i)
        if (ByteAt(static_cast<int64_t>(i)) != static_cast<unsigned char>(Utf8ByteOrderMark[i]))
            return false;
    return true;
}

// The first CR or LF from `from` on, searched window by window, so that a first line of any length costs
// time but no memory.
bool StreamSource::FindFirstLineEnd(int64_t from, int64_t& at) {
    const int64_t stop = std::min(Size(), lineEndSearch);
    // Each step loads the window that starts where the previous one ended. Nothing before `from`
    // or past lineEndSearch is read.
    for (int64_t pos = from; pos < stop && PlaceInWindow(pos); pos = windowStart + windowLength) {
        const char* begin = window.data() + (pos - windowStart);
        const int64_t length = std::min(windowStart + windowLength, stop) - pos;
        if (const char* end = FirstCrOrLf(begin, static_cast<size_t>(length))) {
            at = pos + (end - begin);
            return true;
        }
    }
    return false;
}

// The source's own names in an error are shown escaped, so that a line feed in one cannot split the text.
void StreamSource::AddError(const std::string& text) {
    errors.AddError(Utils::EscapeNamesIn(text, {path, ZipFilePart(path), ZipEntryPart(path)}));
}

void StreamSource::Fail() {
    const std::string text = filter->ErrorText();
    // A filter that gave no reason gets a general one, and emptying the window means no stale
    // bytes are served afterwards.
    AddError(text.empty() ? "Unable to read input file: " + path : text);
    isOpen = false;
    windowLength = 0;
}

// The bytes now in the window from pos on: 0 at the end of the data or when not open, -1 after a read error,
// which closes the source so that nothing read wrongly is handed out.
int64_t StreamSource::FillWindow(int64_t pos, int64_t length) {
    // The window is emptied first, so a failed fill leaves no old bytes behind.
    windowLength = 0;
    if (!isOpen)
        return 0;
    // The filter is sought only when it is not already at pos. Windows filled in order therefore
    // read straight on, which for a zip entry avoids restarting inflation.
    if (filter->Position() != pos && !filter->Seek(pos)) {
        Fail();
        return -1;
    }
    windowStart = pos;
    // Never more than WindowSize or what remains: a call at Size() - 10 asks for 10 bytes, and a
    // call at Size() asks for none and returns 0.
    const int64_t wanted = std::min({length, WindowSize, Size() - pos});
    if (wanted <= 0)
        return 0;
    if (filter->Read(window.data(), wanted) != wanted) {
        Fail();
        return -1;
    }
    windowLength = wanted;
    return windowLength;
}

bool StreamSource::PlaceInWindow(int64_t pos) {
    // When pos lies outside the current window, a full window is loaded starting at pos.
    return InWindow(pos) || FillWindow(pos, WindowSize) > 0;
}

int StreamSource::ByteAt(int64_t pos) {
    if (pos < 0 || pos >= Size() || !PlaceInWindow(pos))
        return -1;
    // Returns the byte as 0 to 255, so a 0xFF byte is not mistaken for the -1 of failure.
    return static_cast<unsigned char>(window[static_cast<size_t>(pos - windowStart)]);
}

bool StreamSource::Seek(int64_t pos) {
    if (!IsValidPosition(pos))
        return false;
    position = pos;
    // The next read starts a new line. lineNumber restarts only at position 0 and otherwise keeps
    // its count.
    midLine = false;
    if (pos == 0)
        lineNumber = 0;
    return true;
}

int StreamSource::CountLines(int64_t from, int64_t to) {
    if (!IsValidPosition(from) || !IsValidPosition(to) || to < from)
        return -1;
    int count = 0;
    while (from < to) {
        if (!PlaceInWindow(from))
            return -1;
        const char* begin = window.data() + (from - windowStart);
        const int64_t length = std::min(to - from, windowStart + windowLength - from);
        // Only LFs are counted, so lines ended by lone CRs count as 0; "a\nb\nc" from 0 to 5 gives
        // 2.
        count += static_cast<int>(std::count(begin, begin + length, '\n'));
        from += length;
    }
    return count;
}

std::string StreamSource::ReadLine() {
    if (layout == Layout::Records && !midLine) {
        ++lineNumber;
        std::string mark;
        // In a record file with a byte-order mark, the first record's read moves past the mark
        // and, unless bomHandling is set, puts the mark's bytes from the position onward in front
        // of the record.
        if (position < recordOrigin) {
            mark = Utf8ByteOrderMark.substr(static_cast<size_t>(position));
            position = recordOrigin;
        }
        std::string record = ReadRecord(RecordLength);
        return bomHandling || record.empty() ? record : mark + record;
    }
    // When ReadLinePiece left a line unfinished, this returns the rest of that line, and the line
    // is not counted again.
    if (!midLine)
        ++lineNumber;
    std::string text;
    const PieceEnd end = layout == Layout::Records ? ReadRecordBytes(text, std::string::npos)
                                                   : ReadLineBytes(text, std::string::npos);
    midLine = false;
    if (!isOpen)
        return {}; // a read error: nothing read wrongly is handed out
    // The last line, without a line end, is returned as it is.
    if (bomHandling && end == PieceEnd::LineEnd)
        ApplyBomRule(text);
    return text;
}

bool StreamSource::ReadLinePiece(std::string& text, size_t limit) {
    if (!midLine) {
        ++lineNumber;
        // recordLeft is the record length plus any mark bytes still before recordOrigin, so with
        // origin 3 at position 0 the first piece reads RecordLength + 3 bytes.
        recordLeft = RecordLength + static_cast<int>(std::max<int64_t>(0, recordOrigin - position));
    }
    const PieceEnd end =
        layout == Layout::Records ? ReadRecordBytes(text, limit) : ReadLineBytes(text, limit);
    // True once the line is complete or the data has ended; false while ReadLinePiece must be
    // called again for the rest.
    midLine = end == PieceEnd::More;
    return !midLine;
}

const char* StreamSource::FindLineEnd(const char* begin, size_t length) const {
    // In CR-ended lines both CR and LF end a line. Otherwise only LF does, and ReadLineBytes trims
    // a CR before it.
    return layout == Layout::CrLines ? FirstCrOrLf(begin, length)
                                     : static_cast<const char*>(std::memchr(begin, '\n', length));
}

// Appends up to `limit` bytes of the line at the position. The search looks one byte beyond the limit, so
// that a line end right after `limit` bytes still ends the line and a CR LF is never cut in two.
StreamSource::PieceEnd StreamSource::ReadLineBytes(std::string& text, size_t limit) {
    const size_t start = text.size();
    size_t room = limit;
    while (PlaceInWindow(position)) {
        const char* begin = window.data() + (position - windowStart);
        const auto available = static_cast<size_t>(windowStart + windowLength - position);
        // With limit 4 and "abcd\nxy" in the window, the span is 5; it finds the LF and returns
        // "abcd" as a whole line. With "abcde\n", no end lies within 5 bytes, so 4 bytes are kept
        // and More is returned.
        const size_t span = room < available ? room + 1 : available;
        if (const char* stop = FindLineEnd(begin, span)) {
            text.append(begin, stop);
            position += (stop - begin) + 1;
            if (*stop == '\r') {
                // A CR LF split across a window's edge is still one line end, because ByteAt loads
                // the next window.
                if (ByteAt(position) == '\n')
                    ++position;
            } else if (layout == Layout::Lines && text.size() > start && text.back() == '\r') {
                text.pop_back();
            }
            return PieceEnd::LineEnd;
        }
        if (span > room) {
            text.append(begin, room);
            position += static_cast<int64_t>(room);
            return PieceEnd::More;
        }
        text.append(begin, span);
        position += static_cast<int64_t>(span);
        // The window held no line end within the room, so all of it is taken and the search goes
        // on in the next window.
        room -= span;
    }
    // The data ended without a line end.
    return PieceEnd::DataEnd;
}

// Records are exact: a record file holds no line ends, and its size is a whole number of records.
StreamSource::PieceEnd StreamSource::ReadRecordBytes(std::string& text, size_t limit) {
    // recordLeft must already have been set by ReadLinePiece, and a limit of npos reads to the
    // record's end. A limit used up with record bytes left gives More, and data ending mid-record
    // gives DataEnd.
    while (recordLeft > 0) {
        if (limit == 0)
            return PieceEnd::More;
        if (!PlaceInWindow(position))
            return PieceEnd::DataEnd;
        const char* begin = window.data() + (position - windowStart);
        const size_t piece = std::min({static_cast<size_t>(recordLeft), limit,
                                       static_cast<size_t>(windowStart + windowLength - position)});
        text.append(begin, piece);
        position += static_cast<int64_t>(piece);
        recordLeft -= static_cast<int>(piece);
        limit -= piece;
    }
    return PieceEnd::LineEnd;
}

// Collects up to `length` bytes or up to the next line feed into `text`; `stop` is the byte where collecting
// ended. False when the data ends first, or cannot be read.
bool StreamSource::CollectRecord(std::string& text, int length, int64_t& stop) {
    int64_t pos = position;
    const auto wanted = static_cast<size_t>(length);
    while (text.size() < wanted) {
        if (!PlaceInWindow(pos)) {
            stop = pos;
            return false;
        }
        const char* begin = window.data() + (pos - windowStart);
        const int64_t available = std::min<int64_t>(windowStart + windowLength - pos, wanted - text.size());
        if (const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', available))) {
            text.append(begin, feed);
            // stop is the LF itself, which ReadRecord then passes over.
            stop = pos + (feed - begin);
            return true;
        }
        text.append(begin, available);
        pos += available;
    }
    stop = pos;
    return true;
}

std::string StreamSource::ReadRecord(int length) {
    if (length <= 0 || !PlaceInWindow(position))
        return {};
    std::string text;
    int64_t stop = position;
    if (!CollectRecord(text, length, stop)) {
        // When the data ends before length bytes with no line feed, the position moves to the end
        // and the fragment is dropped; after a read error the position stays where it was.
        position = isOpen ? stop : position; // a final fragment without line end is dropped
        return {};
    }
    // One line end after the record is consumed, and after a line feed an empty line as well.
    int64_t next = stop;
    const int stopByte = ByteAt(stop);
    // Given "abc\r\n\n" and length 8: text is "abc\r" and stop is the LF at 4. Both line feeds are
    // passed, so the position becomes 6, the CR is stripped and the text is padded to "abc"
    // followed by five blanks.
    if (stopByte == '\r' || stopByte == '\n') {
        ++next;
        if (ByteAt(next) == '\n')
            ++next;
    }
    if (!isOpen)
        return {};
    position = next;
    for (int i = 0; i < 2 && !text.empty() && (text.back() == '\r' || text.back() == '\n'); ++i)
        text.pop_back();
    if (bomHandling)
        ApplyBomRule(text);
    // Short lines are padded with blanks to the record length.
    if (text.size() < static_cast<size_t>(length))
        text.resize(static_cast<size_t>(length), ' ');
    return text;
}

void StreamSource::ApplyBomRule(std::string& text) const {
    // A UTF-8 mark (3 bytes) and then a UTF-16 mark (2 bytes) are taken off the front in turn. A
    // line that is only the UTF-8 mark becomes empty.
    if (text.size() > 2 && StartsWith(text, "\xEF\xBB\xBF", 3))
        text.erase(0, 3);
    if (text.size() > 1 && (StartsWith(text, "\xFE\xFF", 2) || StartsWith(text, "\xFF\xFE", 2)))
        text.erase(0, 2);
}

int64_t StreamSource::FindPreviousNewline(int64_t pos) {
    if (!isOpen || Size() <= 0 || pos < 0 || pos >= Size())
        return -1;
    // The byte at pos itself is not searched: in "ab\ncd", pos 4 finds the LF at 2, while pos 0
    // finds nothing and gives -1.
    for (int64_t end = pos; end > 0;) {
        const int64_t start = std::max<int64_t>(0, end - WindowSize);
        // A window that already holds the piece is searched as it is; otherwise load one that ends at the
        // piece's end, so that a zip entry is not re-inflated for every small step back.
        if (!(InWindow(start) && InWindow(end - 1)) && FillWindow(start, end - start) <= 0)
            return -1;
        const char* begin = window.data() + (start - windowStart);
        const void* feed = memrchr(begin, '\n', static_cast<size_t>(end - start));
        // The match is turned back into a file position through windowStart, whichever window was
        // searched.
        if (feed)
            return windowStart + (static_cast<const char*>(feed) - window.data());
        end = start;
    }
    return -1;
}

int64_t StreamSource::StartOfLine(int64_t pos) {
    const int64_t feed = FindPreviousNewline(pos);
    // A position on the first line has no line feed before it, so it gives -1 rather than 0.
    return feed >= 0 && feed + 1 <= Size() ? feed + 1 : -1;
}

// Copies raw bytes from the position whatever the layout, leaving lineNumber and midLine
// unchanged. It returns fewer than count at the end of the data or after a read error.
int StreamSource::ReadBytes(char* buffer, int count) {
    if (!buffer || count <= 0)
        return 0;
    int copied = 0;
    while (copied < count && position < Size()) {
        if (!InWindow(position)) {
            // Near the end, load the last whole window so that reads at the end of a zip entry inflate once.
            const int64_t start =
                Size() - position < WindowSize ? std::max<int64_t>(0, Size() - WindowSize) : position;
            if (FillWindow(start, WindowSize) <= 0)
                break;
        }
        const int64_t offset = position - windowStart;
        const int piece = static_cast<int>(std::min<int64_t>(count - copied, windowLength - offset));
        std::memcpy(buffer + copied, window.data() + offset, static_cast<size_t>(piece));
        copied += piece;
        position += piece;
    }
    return copied;
}

bool StreamSource::SaveToFile(const std::string& target) {
    PendingFile file(target);
    if (!file.IsOpen())
        return false;
    // Every line is written from the start with a CR LF end, whatever line ends the input used;
    // the buffer is written out each time it reaches WindowSize.
    Seek(0);
    std::string buffer;
    bool written = true;
    while (written && !Eof()) {
        buffer += ReadLine();
        buffer += "\r\n";
        if (buffer.size() >= static_cast<size_t>(WindowSize)) {
            written = file.Write(buffer);
            buffer.clear();
        }
    }
    // The file is committed only when every write worked and the source recorded no error.
    written = written && !HasErrors() && file.Write(buffer);
    return written && file.Commit();
}

// Returns at most keep bytes of the next line and passes over the rest, reading no more than limit
// bytes from the position. Later pieces go into passed, which is cleared each round, so a long
// line costs only PassOverPiece bytes of memory.
std::string StreamSource::ReadLinePrefix(size_t keep, int64_t limit) {
    if (layout == Layout::Records) {
        std::string record = ReadLine();
        record.resize(std::min(record.size(), keep));
        return record;
    }
    ++lineNumber;
    midLine = false;
    if (!isOpen)
        return {};
    // stop bounds the pass; when the line goes on past it, the rest stays unread at the position.
    const int64_t stop = position + std::clamp<int64_t>(limit, 0, Size() - position);
    // A few bytes more than kept, for the byte-order-mark rule to take its bytes off the front.
    const size_t held = std::min(keep, std::string().max_size() - 8) + (bomHandling ? 5 : 0);
    std::string text;
    std::string passed;
    PieceEnd end = PieceEnd::More;
    for (bool first = true; end == PieceEnd::More && position < stop; first = false) {
        passed.clear();
        const size_t room = first ? held : PassOverPiece;
        end = ReadLineBytes(first ? text : passed, static_cast<size_t>(std::min<int64_t>(
                                                       static_cast<int64_t>(room), stop - position)));
    }
    if (!isOpen)
        return {}; // a read error has closed the source
    if (bomHandling && end == PieceEnd::LineEnd)
        ApplyBomRule(text);
    text.resize(std::min(text.size(), keep));
    return text;
}

std::unique_ptr<IStreamSource> CreateStreamSource(const std::string& path, int64_t lineEndSearchLimit) {
    // A source that failed to open is still returned, with the reason held in its errors.
    if (path.empty())
        return nullptr;
    return std::make_unique<StreamSource>(path, lineEndSearchLimit);
}

} // namespace App
