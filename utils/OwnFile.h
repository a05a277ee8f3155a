#pragma once

#include <string>

#include <sys/types.h>

namespace Utils {

// Opens a file the program keeps in its own folder (the log, the lock file) without following a link at its
// name, so that a link planted there cannot send the program's writes elsewhere. Close-on-exec; a new file
// gets `mode` without group or world write, whatever the umask. Anything under the name but a regular file
// (a link, a folder, a pipe) is refused: -1, with `why` telling the reason ("<file name> is a symbolic link,
// which is never followed", "<file name> is not a regular file", or the system's text).
int OpenOwnFile(const std::string& path, int flags, mode_t mode, std::string& why);

} // namespace Utils
