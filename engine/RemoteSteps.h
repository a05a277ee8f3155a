#pragma once

#include "engine/UploadProcessDefinitions.h"

#include <cstdint>
#include <string>

// The remote layout of the server: where each queued file goes, under which temporary name it is uploaded,
// and the names of its checksum files. P2, P1, SPS and line-list files go to the remote folder of their type
// (relative to the login folder) under the name of the file that is sent, with a checksum file beside them;
// other files go under "/" plus their path below the project root, without a checksum file. A temporary name
// is the final name plus ".~uploading" unless that, or its checksum file's name, would pass the longest name
// a server takes; then it is a short name in the same folder, the same for the same file. Names are built
// from path components: a name that is empty, "." or "..", or holds a control character, is refused, and so
// is an other file that does not lie below the project root. Pure text: nothing touches the file system.
namespace Domain {

// The size of every checksum file: 64 hexadecimal digits and a line feed.
inline constexpr std::int64_t ChecksumFileBytes = 65;

struct RemoteNames {
    std::string uploadSourcePath;       // the local file that is sent
    std::string remoteTargetPath;       // its final remote name
    std::string remoteTempPath;         // the name it is uploaded under
    std::string localChecksumPath;      // the checksum file written beside the local file; "" without one
    std::string remoteChecksumPath;     // the checksum file's final remote name; "" without one
    std::string remoteTempChecksumPath; // the name the checksum file is uploaded under; "" without one

    bool operator==(const RemoteNames&) const = default;
};

// The file that is sent: the decimated archive when the decimation made one, else the zip archive when the
// zip step gave one, else the queued file itself.
std::string UploadSourcePath(const UploadFile& file, const std::string& decimatedPath,
                             const std::string& zippedPath);

// The archive the zip step makes of a queued file that is not an archive itself.
std::string ZippedPathOf(const UploadFile& file);
// The file a run would send for `file` under these switches, named as the steps name their outputs; only
// the first entry of an archive that would be decimated is read, nothing is written.
std::string UploadSourceFor(const UploadFile& file, const UploadProcessParms& parms);

// Fills `names` for `file` sent as `uploadSourcePath`. The zip step's archive is sent as the file's name
// plus ".zip". On a refused name returns false with `error` set to the text the file fails with, and leaves
// every name empty, so nothing on the server is touched.
bool BuildRemoteNames(const UploadFile& file, const std::string& uploadSourcePath,
                      const std::string& projectRoot, RemoteNames& names, std::string& error);

} // namespace Domain
