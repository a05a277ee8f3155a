#include "tests/support/LargeZipEntry.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace TestSupport {

namespace {

struct ZipCloser {
    void operator()(void* zip) const { zipClose(zip, nullptr); }
};

constexpr std::uint64_t PieceBytes = 1 << 20;

} // namespace

void WriteLargeZipEntry(const std::string& path, const std::string& entryName, const std::string& head,
                        const std::string& repeated, std::uint64_t entryBytes) {
    std::unique_ptr<void, ZipCloser> zip(zipOpen64(path.c_str(), APPEND_STATUS_CREATE));
    zip_fileinfo info{};
    info.tmz_date = {0, 30, 12, 15, 5, 2023}; // 2023-06-15 12:30:00
    if (!zip || repeated.empty() ||
        zipOpenNewFileInZip64(zip.get(), entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, entryBytes >= 0xFFFFFFFFu) != ZIP_OK)
        throw std::runtime_error("Unable to create test archive " + path);
    std::string piece = head;
    while (piece.size() < PieceBytes)
        piece += repeated;
    // Whole copies after the head, so that every piece goes on where the one before ended.
    const std::string next =
        piece.substr(head.size(), (piece.size() - head.size()) / repeated.size() * repeated.size());
    for (std::uint64_t written = 0; written < entryBytes;) {
        const std::string& data = written == 0 ? piece : next;
        const auto count = static_cast<unsigned>(std::min<std::uint64_t>(data.size(), entryBytes - written));
        if (zipWriteInFileInZip(zip.get(), data.data(), count) != ZIP_OK)
            throw std::runtime_error("Unable to write test archive " + path);
        written += count;
    }
    if (zipCloseFileInZip(zip.get()) != ZIP_OK || zipClose(zip.release(), nullptr) != ZIP_OK)
        throw std::runtime_error("Unable to close test archive " + path);
}

} // namespace TestSupport
