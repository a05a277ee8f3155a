#pragma once

#include <cstdio>
#include <string>

namespace App {

// The file a download writes, which takes its name only once it is whole. It is made without a name in the
// target's folder (O_TMPFILE), so a download that ends in any way, a kill of the program or a power cut
// included, leaves nothing behind; Commit gives it the target's name. Where the file system cannot make such
// a file, it is written under the target's name plus ".part" instead, made exclusively and renamed into place
// by Commit. Whatever is at the part name when the file is made (one a killed download left, a planted link)
// is removed, never written through. The folder is opened once and every name is made relative to it; a
// folder that is a symbolic link is refused, never followed. Failing calls set the reason in Error(). Not
// thread-safe.
class DownloadFile {
public:
    explicit DownloadFile(std::string path);
    // Removes what is not committed.
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Where the bytes go; null when the file could not be made (Error says why).
    std::FILE* Stream() const { return stream; }
    // The data on the disk, then the file under the target's name, replacing a file of that name. False, with
    // nothing left behind, when that fails.
    bool Commit();
    const std::string& Error() const { return error; }

private:
    bool OpenFolder();
    bool CreateNameless();
    bool CreatePart();
    bool Fail(const std::string& what, int code);
    bool Flush();
    bool LinkInPlace();
    void Discard();

    const std::string path;
    const std::string name;
    const std::string partName;
    int folderFd = -1;
    int fd = -1;
    std::FILE* stream = nullptr;
    bool named = false; // written under the ".part" name
    bool committed = false;
    std::string error;
};

} // namespace App
