#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The update control file the maker publishes for each product, a small INI-style text in UTF-8:
//
//   [update]
//   version=1.12.0.0
//   file=korvane-1.12-setup.tar.gz
//   file=https://downloads.example.com/korvane/Korvane_Release.pdf
//
//   [whats_new]
//   Version: 1.12
//   ...
//
// [update] holds "key=value" lines: `version`, the newest version as dotted numbers, and one `file` line per
// file to download, in order: a name or path relative to the control file's folder, or a full http(s)
// address. Blank lines and lines starting with "#" or ";" are skipped there, and unknown keys and sections
// are ignored; an update names at most MaxUpdateFiles files. Every line of [whats_new] up to the next section
// header is a line of the what's-new text, taken as it stands. Section and key names ignore letter case; LF
// and CR LF both end a line.
namespace App {

// More files than any release brings: a control file listing more is refused, not downloaded from.
constexpr std::size_t MaxUpdateFiles = 32;

struct UpdateControlFile {
    std::string version;
    std::vector<std::string> files;
    std::vector<std::string> whatsNew;
};

// False with `errorText` set when the text has no valid version, names no file or more than MaxUpdateFiles.
bool ParseUpdateControlFile(std::string_view text, UpdateControlFile& control, std::string& errorText);

// Dotted versions compared number by number, a missing number counting as 0: -1, 0 or 1. Nothing when either
// is not one to four dot-separated whole numbers.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

// website + "/media/software/" + the product name in lower case + "/" + the product name + ".inf".
std::string UpdateControlFileUrl(std::string_view website, std::string_view productName);

// A `file` entry as a full address: a full http(s) address stays as it is; anything else is taken relative
// to the folder of the control file's address.
std::string ResolveUpdateFileUrl(std::string_view controlUrl, std::string_view entry);

// Why the files a control file names may not be downloaded, empty when they may: a name that would not be
// saved as it shows (UpdateFileName), a plain http address in a control file that came over https, or names
// that would overwrite each other (ClashingUpdateFiles).
std::string RefuseUpdateFiles(std::string_view controlUrl, const std::vector<std::string>& entries);

// Why the files at these addresses cannot all be saved in one folder, empty when they can: two that would be
// saved under one name (letter case aside, since some disks ignore it), or one saved under the name another
// takes while it comes (its name and ".part"). Addresses that name no valid file are left to the caller.
std::string ClashingUpdateFiles(const std::vector<std::string>& urls);

// The name a download is saved under: the last segment of the address's path, percent-decoded. Nothing for
// a name that is empty, "." or "..", or holds "/", "\" or a control character (Utils::HasControlChars,
// strict), so a download never lands outside its folder and its name shows as what it is.
std::optional<std::string> UpdateFileName(std::string_view url);

} // namespace App
