#pragma once

#include <string>
#include <string_view>

// The window caption, the versioned copy of the executable, and where the program lives.
namespace Utils {

// "Brell - Korvane - 1.11"; with a subtitle "Brell - Korvane Log - 1.11".
std::string GetApplicationCaption(std::string_view subtitle);

// Keeps one copy of the running executable per version, named base + "." + suffix (the program passes
// "<application folder>/Korvane" and "1.11"). An existing copy is left alone, even when the executable
// has been rebuilt since. The running image is copied, so an executable replaced on disk while it runs
// is kept under its own version. Never throws: false with `errorText` set when the copy cannot be made.
bool KeepVersionCopy(std::string_view base, std::string_view suffix, std::string& errorText);

// Copies `source` to `target` unless a file of that name exists (following links). The bytes go to a
// temporary name in the target's folder first and are renamed into place, so the target is never half
// written; the copy gets the source's permissions. False with `errorText` set on failure, which leaves no
// file behind.
bool CopyFileIfMissing(std::string_view source, std::string_view target, std::string& errorText);

// The folder of the running executable.
std::string GetApplicationFolderPath();

} // namespace Utils
