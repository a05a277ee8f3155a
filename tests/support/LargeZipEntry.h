#pragma once

#include <cstdint>
#include <string>

namespace TestSupport {

// A new archive of one deflated entry that expands far beyond its own size: `head`, then `repeated` again
// and again until the entry holds `entryBytes` (the last copy cut short). Written with minizip directly, in
// pieces, so that an entry of any size takes little memory. Throws on failure.
void WriteLargeZipEntry(const std::string& path, const std::string& entryName, const std::string& head,
                        const std::string& repeated, std::uint64_t entryBytes);

} // namespace TestSupport
