#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The checksum file that travels with every uploaded data file: the SHA-256 digest of the data file as 64
// lower-case hexadecimal digits and one line feed (65 bytes, no byte-order mark), stored beside the data file
// under the data file's name + "." + ChecksumSuffix. No state: any thread may call these, on different files
// at the same time.
namespace Utils {

inline constexpr std::string_view ChecksumSuffix = "cs.txt";

// The path + "." + ChecksumSuffix. Pure text: works on local paths and remote names alike and never looks at
// the file system.
std::string GetChecksumFileName(std::string_view path);

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits. The file is read to its end as it is
// at the time of reading, even while another program writes it. Only regular files are read: a folder, a
// pipe or a device is refused rather than read forever.
// Throws App::Exception when the file cannot be opened or read.
std::string GetChecksum(std::string_view path);
// The same without throwing: "" with `errorText` set on failure, else `errorText` cleared.
std::string GetChecksum(std::string_view path, std::string& errorText);

// Computes the checksum first, then replaces the checksum file of `path` as a whole, through a temporary
// file in the same folder, and returns the checksum file's name. A failure (the data file cannot be read,
// the folder cannot be written, a full disk) leaves an existing checksum file as it was and no partial file
// behind. Throws App::Exception on failure.
std::string WriteChecksumFile(std::string_view path);
// The same without throwing: "" with `errorText` set on failure, else `errorText` cleared.
std::string WriteChecksumFile(std::string_view path, std::string& errorText);

// Replaces the checksum file of `path` as a whole with `checksum`, a digest computed elsewhere (while the
// file was sent), without reading the file; returns the checksum file's name, or "" with `errorText` set.
// The copy is not synced to the disk: the server has the digest of what it received, and the copy is made
// again at the next upload (after a power loss it may be found empty).
std::string SaveChecksumFile(std::string_view path, std::string_view checksum, std::string& errorText);

// Told, on the reading thread, after each block read: the bytes read so far and the file's size when it was
// opened. Returning false stops the reading; the call then fails with ChecksumCancelledText.
using ChecksumProgress = std::function<bool(std::int64_t done, std::int64_t total)>;
inline constexpr std::string_view ChecksumCancelledText = "Checksum cancelled";
// WriteChecksumFile with progress; a cancelled call leaves the checksum file as it was.
std::string WriteChecksumFile(std::string_view path, std::string& errorText,
                              const ChecksumProgress& progress);

} // namespace Utils
