#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace Utils {

// Owns an open file descriptor and closes it when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd; }
    // Closes the descriptor held so far and takes `newFd`.
    void Reset(int newFd);
    // Closes now, so that a failing close (a full disk on some file systems) can be seen. Closing a
    // descriptor that is not open succeeds.
    bool Close();

private:
    int fd;
};

struct PendingFileOptions {
    // Permission bits of a file that replaces nothing, less the umask. Group and world write are always
    // taken off, here and in every mode below.
    mode_t newFileMode = 0666;
    // A file already under the name passes its mode, and where the system allows its owner, to the file
    // that replaces it.
    bool keepReplacedMode = false;
    // Commit brings the data to the disk before the rename. Without it a power loss soon after can leave the
    // file empty under its name: only for a file that is made again whenever it is needed.
    bool syncOnCommit = true;
};

// A file written under a hidden temporary name in its own folder (".<name>.~korvane-<random>.tmp", which the
// file masks of a folder listing do not match) and renamed into place by Commit, so that a crash, a full disk
// or an abandoned write never leaves half a file under the real name. A name too long for that gets the short
// temporary name ".~korvane-<random>.tmp" instead. The temporary file is removed unless committed; one that
// a killed process left behind is recognised by IsPendingFileName, and told from a live one by a lock
// (flock) that its writer holds until it is committed or discarded, and that the system releases when the
// writer's process ends. Failing calls leave errno telling why. Not thread-safe.
class PendingFile {
public:
    // Creates the empty temporary file; IsOpen tells whether that worked (the folder may be missing).
    explicit PendingFile(std::string path, PendingFileOptions options = {});
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // True from a successful creation until Commit or Discard.
    bool IsOpen() const { return !temporaryPath.empty() && !finished; }
    const std::string& Path() const { return path; }
    const std::string& TemporaryPath() const { return temporaryPath; }

    // All of `data` goes to the temporary file, or false (a full disk, a file size limit).
    bool Write(std::string_view data);
    // Sets exactly these permission bits (less group and world write), whatever the umask.
    bool SetMode(mode_t mode);
    // Closes this object's descriptor, for a library that writes the temporary file by its name.
    bool CloseDescriptor();
    // Brings the data to the disk and closes the file; Commit does this itself when it was not done. On
    // failure the temporary file is removed.
    bool Sync();
    // Syncs unless that was done (or the options said not to), then renames the file to Path(); on failure
    // the temporary file is removed.
    bool Commit();
    void Discard();

private:
    void Create(const PendingFileOptions& options);

    std::string path;
    std::string temporaryPath;
    FileDescriptor descriptor;
    FileDescriptor lock; // holds the temporary file's lock until Commit or Discard
    bool synced = false;
    bool syncOnCommit = true;
    bool finished = false;
};

// True for a name (without folder) that PendingFile makes for its temporary files.
bool IsPendingFileName(std::string_view name);

// Removes the temporary files that PendingFile left in the folder (not its sub-folders) when the process that
// wrote them was killed; nothing else is touched. A temporary file that a PendingFile of a live process (this
// one or another) still writes is left alone: its lock is held. So is each file of `kept`, under any of its
// names (links followed): the files a run reads and writes, which an operator may have named like a
// temporary file. Returns the paths removed, which the caller logs (RemovedPendingFileText).
std::vector<std::string> RemoveAbandonedPendingFiles(const std::string& folder,
                                                     const std::vector<std::string>& kept = {});
// The log line before the path of each file such a clean-up removed.
inline constexpr char RemovedPendingFileText[] = "Removed a temporary file left by an interrupted run:";

} // namespace Utils
