#pragma once

#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace Utils {

struct ProgramFilePlaces;

// What the folders of one registration of the program's places hold, read by listing them once: the identity
// of every file below them (a hard link elsewhere is that file), and the links there, whose targets are as
// much the program's as a file named in the places. The update download folders are found by listing their
// downloads folder. Listing is the cost: a read is kept for as long as none of the folders it listed has
// changed (Current), which costs a stat of each of them, whatever they hold. Where a link leads can change
// while its folder stays as it is (its target written later, a link on its way pointed elsewhere), so only
// the links are kept, never their targets. Build it on one thread; const use from any thread.
class ProgramFolderContents {
public:
    explicit ProgramFolderContents(const ProgramFilePlaces& places);

    // The file (its identity, and the real path it was reached by) lies in the folders or is one they hold.
    // What the links lead to is not known here: resolve them at each check (Links).
    bool Holds(dev_t device, ino_t inode, const std::string& realPath) const;
    // The links in the folders, by their paths there.
    const std::vector<std::string>& Links() const { return links; }
    // No folder it listed, nor where its folders lead, has changed since; nothing else is read.
    bool Current() const;
    // Every folder could be read, and none had changed just before it was listed, so that a change made in
    // the same tick of the file system's clock cannot be missed by Current: only such a read may be kept.
    bool Settled() const { return settled; }
    bool Empty() const { return realFolders.empty() && realDownloads.empty(); }

private:
    struct FolderState {
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
    };

    void ReadFolderTree(const std::string& folder);
    void ReadDownloads(const std::string& folder, const std::string& product);
    bool Remember(const std::string& folder, std::vector<std::string>& names);
    void AddEntry(const std::string& path, const struct stat& entry);
    static bool SameState(const FolderState& state);
    bool WithinFolders(const std::string& realPath) const;
    bool WithinUpdateDownload(const std::string& realPath) const;

    // The places' folders as given, each with where it led when it was read.
    std::vector<std::pair<std::string, std::string>> roots;
    std::vector<std::string> realFolders;
    // The real downloads folder and the product whose update download folders it holds.
    std::vector<std::pair<std::string, std::string>> realDownloads;
    std::vector<FolderState> listed;
    std::set<std::pair<dev_t, ino_t>> identities;
    std::vector<std::string> links;
    bool settled = true;
};

} // namespace Utils
