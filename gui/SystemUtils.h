#pragma once

#include <functional>
#include <string>

// Hands documents, folders and links to the desktop, which opens them with their programs (xdg-open and
// the desktop's file associations, through QDesktopServices). They live with the desktop layer because they
// need Qt. GUI thread only.
namespace Utils {

// A link with a scheme ("https://...", "mailto:...") is opened as it is; anything else is taken as a local
// path. The desktop's answer is not examined: a missing file or one without a program fails quietly (the
// desktop may say so itself).
void ShellOpen(const std::string& fileOrLink);
// A document goes to the desktop's opener program (xdg-open) run here, so that a failure can be told:
// `failed` runs, with what the opener said, when it cannot be started or ends with an error while it is
// still finding the program (an opener that is still running after a few seconds has shown the document).
// What the opener leaves running (the viewer) keeps the opener's output, which is a file, not a pipe, so it
// runs on after the opener and after this program.
void OpenDocument(const std::string& path, std::function<void(const std::string& why)> failed = {});
// The program OpenDocument runs (normally "xdg-open", found on PATH); returns the one it replaces. Tests put
// their own here.
std::string SetDocumentOpener(std::string program);
// A folder goes to the same opener, and a failure is told the same way.
void OpenFolder(const std::string& path, std::function<void(const std::string& why)> failed = {});
// $XDG_DESKTOP_DIR when it is an absolute path, else the desktop folder the user's folder settings name
// (~/Desktop by default).
std::string GetDesktopFolder();
// The user's downloads folder (~/Downloads by default), else the home folder: where updates are downloaded.
std::string GetDownloadsFolder();

} // namespace Utils
