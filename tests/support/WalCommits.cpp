#include "tests/support/WalCommits.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

namespace TestSupport {

namespace {

constexpr std::size_t HeaderSize = 32;
constexpr std::size_t FrameHeaderSize = 24;

std::uint32_t BigEndian(const unsigned char* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
           std::uint32_t{bytes[3]};
}

} // namespace

int CountWalCommits(const std::string& dbPath) {
    std::ifstream in(dbPath + "-wal", std::ios::binary);
    std::vector<unsigned char> header(HeaderSize);
    if (!in.read(reinterpret_cast<char*>(header.data()), HeaderSize))
        return 0;
    const std::uint32_t pageSize = BigEndian(&header[8]);
    std::vector<unsigned char> frame(FrameHeaderSize + pageSize);
    int commits = 0;
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
        const bool currentSalt = std::equal(&frame[8], &frame[16], &header[16]);
        if (!currentSalt)
            break;
        commits += BigEndian(&frame[4]) != 0; // the database's size in pages, given by a commit's last frame
    }
    return commits;
}

} // namespace TestSupport
