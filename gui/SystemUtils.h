#pragma once

#include <string>

// Hands documents, folders and links to the desktop, which opens them with their programs (xdg-open and
// the desktop's file associations, through QDesktopServices). They live with the desktop layer because they
// need Qt. GUI thread only.
namespace Utils {

// A link with a scheme ("https://...", "mailto:...") is opened as it is; anything else is taken as a local
// path. The desktop's answer is not examined: a missing file or one without a program fails quietly (the
// desktop may say so itself).
void ShellOpen(const std::string& fileOrLink);
void OpenDocument(const std::string& path);
void OpenFolder(const std::string& path);
// $XDG_DESKTOP_DIR when it is an absolute path, else the desktop folder the user's folder settings name
// (~/Desktop by default).
std::string GetDesktopFolder();

} // namespace Utils
