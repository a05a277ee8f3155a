#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

// Folders the program creates. None is ever writable by group or others, whatever the umask: another local
// user must not be able to put files into them. Nothing here throws; safe from any thread.
namespace Utils {

// Creates the folder and any missing parents; the parents get 0755 and the folder itself `mode`, both
// without group or world write and less the umask. True when the folder exists afterwards (links followed).
bool MakeFolder(std::string_view folder, mode_t mode);

// A folder that holds secrets (project files hold a password): created 0700 when missing, and when it
// exists, belongs to this user and is open to group or others, closed to 0700. A link at the folder's name
// is used as it is: the folder it leads to keeps its mode.
bool EnsurePrivateFolder(std::string_view folder);

// A symbolic link lies at the path itself (the folders above it may be links too).
bool IsSymbolicLink(std::string_view path);

// A folder or file whose access ClosePrivateFolder took from group and others: its mode before and after.
struct ModeChange {
    std::string path;
    mode_t before = 0;
    mode_t after = 0;
};
// Closes a folder that holds secrets, and its files matching `fileMask`, to everybody but their owner, as
// writing them leaves them: the folder 0700, each file 0600. Only what this user owns and what group or
// others have any access to is changed. The folders above it may be links; a link at the folder's own name,
// or inside it, is never followed, so a folder or file elsewhere is never changed. Returns the changes in
// folder order, the folder first; a missing or linked folder gives none.
std::vector<ModeChange> ClosePrivateFolder(std::string_view folder, std::string_view fileMask);

// Creates `folder`, which must lie below `base` (or be it), one step at a time from `base` down without
// following a link at any step, so that nothing is ever created or written through a linked folder. False,
// with errorText set, when `folder` is outside `base`, a step is a link or not a folder, or it cannot be
// made. `base` itself is taken as it is.
bool MakeFolderWithin(std::string_view base, std::string_view folder, std::string& errorText);

} // namespace Utils
