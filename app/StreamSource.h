#pragma once

#include "app/ModuleErrorHandler.h"
#include "app/ZipPaths.h"
#include "utils/TDateTime.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

// Buffered line and record reading over a plain file or one entry of a zip archive. A source is used by one
// thread at a time. Bytes are handed out unchanged: survey files are never re-encoded.
namespace App {

// Raw bytes of a plain file or of a zip entry.
class IStreamFilter {
public:
    virtual ~IStreamFilter() = default;
    virtual bool IsOpen() const = 0;
    // Bytes in the data; -1 when not open.
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    // False when the position lies outside the data or could not be reached; a filter that could not reach
    // it is closed, with its error text set.
    virtual bool Seek(int64_t position) = 0;
    // Up to `count` bytes, fewer only at the end of the data; -1 on a read error, after which the filter is
    // closed with its error text set.
    virtual int64_t Read(char* buffer, int64_t count) = 0;
    virtual bool Eof() const = 0;
    virtual TDateTime FileDate() const = 0;
    // Why the filter did not open or was closed; "" while all is well.
    virtual std::string ErrorText() const = 0;
};

// A plain file, read with positioned reads; the size is measured at opening.
class UncompressedStreamFilter final : public IStreamFilter {
public:
    explicit UncompressedStreamFilter(const std::string& path);
    ~UncompressedStreamFilter() override;
    UncompressedStreamFilter(const UncompressedStreamFilter&) = delete;
    UncompressedStreamFilter& operator=(const UncompressedStreamFilter&) = delete;

    bool IsOpen() const override { return descriptor >= 0; }
    int64_t Size() const override { return IsOpen() ? size : -1; }
    int64_t Position() const override { return IsOpen() ? position : -1; }
    bool Seek(int64_t newPosition) override;
    int64_t Read(char* buffer, int64_t count) override;
    bool Eof() const override;
    TDateTime FileDate() const override;
    std::string ErrorText() const override { return error; }

private:
    void Close(const std::string& text);

    std::string path;
    int descriptor = -1;
    int64_t size = -1;
    int64_t position = 0;
    std::string error;
};

// One entry of a zip archive, stored or deflated. minizip finds the entry; its data is read from the archive
// and inflated here, with the zip64 sizes applied, so that entries of 4 GiB and more are read in full. The
// checksum is compared when the end of the entry is reached. Seeking backwards re-inflates from the
// entry's start, seeking forwards inflates up to the target.
class ZlibStreamFilter final : public IStreamFilter {
public:
    // The entry is found without regard to ASCII letter case.
    ZlibStreamFilter(const std::string& archivePath, const std::string& entryName);
    ~ZlibStreamFilter() override;
    ZlibStreamFilter(const ZlibStreamFilter&) = delete;
    ZlibStreamFilter& operator=(const ZlibStreamFilter&) = delete;

    bool IsOpen() const override { return isOpen; }
    int64_t Size() const override { return isOpen ? entry.size : -1; }
    int64_t Position() const override { return isOpen ? position : -1; }
    bool Seek(int64_t newPosition) override;
    int64_t Read(char* buffer, int64_t count) override;
    bool Eof() const override { return !isOpen || position >= entry.size; }
    TDateTime FileDate() const override { return date; }
    std::string ErrorText() const override { return error; }

private:
    struct Inflater;

    bool Open();
    bool Restart();
    bool Skip(int64_t count);
    int64_t ReadStored(char* buffer, int64_t count);
    int64_t ReadDeflated(char* buffer, int64_t count);
    bool FillInput();
    void Close(const std::string& text);
    std::string Where() const;

    std::string archivePath;
    std::string entryName;
    ZipEntryInfo entry;
    int descriptor = -1;
    std::unique_ptr<Inflater> inflater;
    bool isOpen = false;
    int64_t position = 0;
    int64_t compressedRead = 0;
    uint32_t crc = 0;
    TDateTime date;
    std::string error;
};

// The filter for a path: a zip entry for a zip path (or, for a bare "x.p190.zip", its entry "x.p190"), a
// plain file otherwise; null for an empty path.
std::unique_ptr<IStreamFilter> CreateStreamFilter(const std::string& path);

class IStreamSource {
public:
    virtual ~IStreamSource() = default;
    virtual bool IsOpen() const = 0;
    virtual int64_t Size() const = 0;
    virtual int64_t Position() const = 0;
    virtual bool Seek(int64_t position) = 0;
    virtual bool IsValidPosition(int64_t position) const = 0;
    virtual bool Eof() const = 0;
    virtual int CountLinesTo(int64_t to) = 0;
    virtual int CountLines(int64_t from, int64_t to) = 0;
    virtual std::string ReadLine() = 0;
    // Line reading for lines of any length in bounded memory: appends at most `limit` further bytes of the
    // current line to `text`, without its line end, and returns true when the line ended there (its line end
    // consumed, or the data ended). A line read in pieces is finished by further calls; the first piece of
    // a line counts it. Lines are cut as ReadLine cuts them, but no byte-order mark is removed.
    virtual bool ReadLinePiece(std::string& text, size_t limit) = 0;
    virtual int64_t FindPreviousNewline(int64_t position) = 0;
    virtual int64_t StartOfLine(int64_t position) = 0;
    virtual std::string ReadRecord(int length) = 0;
    virtual int ReadBytes(char* buffer, int count) = 0;
    virtual int LineNumber() const = 0;
    virtual bool IsLineStructured() const = 0;
    virtual bool SaveToFile(const std::string& path) = 0;
    virtual TDateTime FileDate() const = 0;
    virtual void EnableBomHandling() = 0;
    // A source that could not open, or whose data could not be read to the end, says why here. A read
    // error closes the source (Eof is then true), so a reader that stops at Eof must check this to tell a
    // damaged input from a complete one.
    virtual bool HasErrors() const = 0;
    virtual std::string GetErrorsText() const = 0;
    // ReadLine with bounded cost: at most `keep` bytes of the line are returned and no more than `limit`
    // bytes are read, apart from a line end right after them, which is consumed with them. The rest of a
    // longer line is passed over without being held; a line that goes on past `limit` is returned as far as
    // it was read, and the next read goes on from there. A record-structured source gives the next record,
    // cut to `keep` bytes.
    virtual std::string ReadLinePrefix(size_t keep, int64_t limit) = 0;
};

// Reads through one window of 1 MiB held inside the object, refilled in whole windows, so that reading
// lines touches the file once per MiB and memory stays flat whatever the file's size.
// How the data is cut is found when the source opens. A line feed in the first 1000 bytes, or else a first
// line end that is a line feed or CR LF, gives lines ended by LF or CR LF (a lone CR stays in its line). A
// first line end that is a CR alone gives lines ended by CR, CR LF or LF. Data without any line end is read
// as records of 80 bytes when its size is a whole number of records (after a UTF-8 byte-order mark, which
// then stays with the first record), and as one line when it is shorter than a record; any other data fits
// neither, and the source refuses it (not open, with the reason).
// Finding the first line end may read the whole data. A reader that looks only at the start of the data
// bounds that search: without a line end within the limit, data of whole records is read as records and any
// other as lines.
class StreamSource final : public IStreamSource {
public:
    static constexpr int64_t WindowSize = 1 << 20;
    static constexpr int64_t StructureProbeBytes = 1000;
    static constexpr int RecordLength = 80;
    static constexpr int64_t WholeData = std::numeric_limits<int64_t>::max();

    enum class Layout { Lines, CrLines, Records };

    explicit StreamSource(const std::string& path, int64_t lineEndSearchLimit = WholeData);
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    bool IsOpen() const override { return isOpen; }
    int64_t Size() const override { return isOpen ? filter->Size() : -1; }
    int64_t Position() const override { return position; }
    // Pos 0 also restarts the line count. False, with nothing changed, for a position outside 0 to Size.
    bool Seek(int64_t pos) override;
    bool IsValidPosition(int64_t pos) const override { return pos >= 0 && pos <= Size(); }
    bool Eof() const override { return position >= Size(); }
    int CountLinesTo(int64_t to) override { return CountLines(0, to); }
    // Line feeds in [from, to); -1 for an invalid range. The read position is kept.
    int CountLines(int64_t from, int64_t to) override;
    // The next line without its line end; the last line of the data, without a line end, is returned as it
    // is. A record-structured source gives the next 80-byte record instead.
    std::string ReadLine() override;
    bool ReadLinePiece(std::string& text, size_t limit) override;
    // The last line feed before pos; -1 when there is none or pos is outside the data. Position kept.
    int64_t FindPreviousNewline(int64_t pos) override;
    // The byte after the line feed that precedes pos; -1 in the first line and outside the data.
    int64_t StartOfLine(int64_t pos) override;
    // The next record of `length` bytes, padded with blanks: it ends after `length` bytes or at a line feed,
    // and the one line end that follows it is consumed. A final fragment without line end gives "".
    std::string ReadRecord(int length) override;
    int ReadBytes(char* buffer, int count) override;
    int LineNumber() const override { return lineNumber; }
    bool IsLineStructured() const override { return layout != Layout::Records; }
    Layout GetLayout() const { return layout; }
    // Every line from the start, each ended with CR LF, into a file that replaces `path` only when complete.
    bool SaveToFile(const std::string& path) override;
    TDateTime FileDate() const override { return filter ? filter->FileDate() : TDateTime(); }
    // Lines then lose a leading UTF-8 byte-order mark and a UTF-16 one after it.
    void EnableBomHandling() override { bomHandling = true; }
    bool HasErrors() const override { return errors.HasErrors(); }
    std::string GetErrorsText() const override { return errors.GetErrorsText(); }
    std::string ReadLinePrefix(size_t keep, int64_t limit) override;

private:
    bool InWindow(int64_t pos) const {
        return windowLength > 0 && pos >= windowStart && pos < windowStart + windowLength;
    }
    int64_t FillWindow(int64_t pos, int64_t length);
    bool PlaceInWindow(int64_t pos);
    int ByteAt(int64_t pos);
    bool CollectRecord(std::string& text, int length, int64_t& stop);
    void DetectLayout();
    bool StartsWithByteOrderMark();
    bool FindFirstLineEnd(int64_t from, int64_t& at);
    enum class PieceEnd { More, LineEnd, DataEnd };
    PieceEnd ReadLineBytes(std::string& text, size_t limit);
    PieceEnd ReadRecordBytes(std::string& text, size_t limit);
    const char* FindLineEnd(const char* begin, size_t length) const;
    void ApplyBomRule(std::string& text) const;
    void AddError(const std::string& text);
    void Fail();

    std::string path;
    std::unique_ptr<IStreamFilter> filter;
    bool isOpen = false;
    bool bomHandling = false;
    Layout layout = Layout::Lines;
    bool midLine = false; // a line was begun by ReadLinePiece and not finished
    int recordLeft = 0;   // bytes of the current record that ReadLinePiece has not handed out
    int recordOrigin = 0; // where the records begin: after a byte-order mark
    int64_t windowStart = 0;
    int64_t windowLength = 0;
    int64_t position = 0;
    int lineNumber = 0;
    int64_t lineEndSearch; // bytes searched for the first line end
    ModuleErrorHandler errors;
    std::array<char, WindowSize> window;
};

// A new source on the path, owned by the caller; null for an empty path. Check IsOpen before reading.
std::unique_ptr<IStreamSource> CreateStreamSource(const std::string& path,
                                                  int64_t lineEndSearchLimit = StreamSource::WholeData);

} // namespace App
