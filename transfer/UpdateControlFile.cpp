/*
 * Parses and checks the update control file, and derives download addresses and saved names from
 * it. ParseUpdateControlFile splits the text into lines and follows the current section from its
 * headers: lines of [update] go to ReadUpdateLine, lines of [whats_new] go to the what's-new list.
 * VersionNumbers serves both to check a version and to compare two. File entries are resolved
 * against the control file's address with libcurl's URL parser. RefuseUpdateFiles and
 * ClashingUpdateFiles then check that each entry names a usable file and that no two collide on
 * disk.
 */
#include "transfer/UpdateControlFile.h"

#include "transfer/HttpSession.h"
#include "utils/ControlChars.h"
#include "utils/StringUtils.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>

namespace App {

namespace {

constexpr int MaxVersionNumbers = 4;

// Only A to Z change, whatever the locale; bytes of UTF-8 characters pass through as they are.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::optional<std::vector<long>> VersionNumbers(std::string_view version) {
    const std::vector<std::string> parts = Utils::SplitString(Utils::Trim(version), '.');
    if (parts.size() > MaxVersionNumbers)
        return std::nullopt;
    std::vector<long> numbers;
    for (const std::string& part : parts) {
        long number = 0;
        // The end must reach the end of the part, so "12a" is refused; a value too large for long
        // sets an error and is refused too.
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), number);
        if (part.empty() || error != std::errc() || end != part.data() + part.size() || number < 0)
            return std::nullopt;
        numbers.push_back(number);
    }
    numbers.resize(MaxVersionNumbers, 0);
    return numbers;
}

// "[name]" alone on its line, the name in lower case.
std::optional<std::string> SectionHeader(std::string_view line) {
    const std::string trimmed = Utils::Trim(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']')
        return std::nullopt;
    // Spaces inside the brackets are trimmed as well, so "[ Update ]" names the section update.
    return LowerAscii(Utils::Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2)));
}

void ReadUpdateLine(std::string_view line, UpdateControlFile& control) {
    const std::string trimmed = Utils::Trim(line);
    if (trimmed.empty() || trimmed.front() == '#' || trimmed.front() == ';')
        return;
    std::string key, value;
    // Only the key is lowered; the value is kept as given. A repeated version line leaves the last
    // value, and each non-empty file line adds one entry.
    Utils::SplitAt(trimmed, key, value, '=', true);
    key = LowerAscii(key);
    if (key == "version")
        control.version = value;
    else if (key == "file" && !value.empty())
        control.files.push_back(value);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    // A leading UTF-8 byte-order mark is dropped so that a header on the first line still matches.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        // A last line without a newline is still taken, and a trailing newline adds no empty line.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

UrlHandle ParseUrl(std::string_view url) {
    UrlHandle handle(curl_url(), &curl_url_cleanup);
    // A text that does not parse gives a null handle, the same as a failed allocation, so callers
    // check only for null.
    if (handle && curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        handle.reset();
    return handle;
}

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part, unsigned int flags) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK)
        return std::nullopt;
    std::string value(text);
    curl_free(text);
    return value;
}

bool IsWebAddress(std::string_view text) {
    const std::string lower = LowerAscii(text);
    return lower.starts_with("http://") || lower.starts_with("https://");
}

} // namespace

bool ParseUpdateControlFile(std::string_view text, UpdateControlFile& control, std::string& errorText) {
    UpdateControlFile read;
    std::string section;
    // Lines before the first header, and lines in an unknown section, are ignored until a known
    // header comes.
    for (const std::string_view line : SplitLines(text)) {
        if (const auto header = SectionHeader(line)) {
            section = *header;
        } else if (section == "update") {
            ReadUpdateLine(line, read);
        } else if (section == "whats_new") {
            read.whatsNew.emplace_back(line);
        }
    }
    // Only trailing blank lines are dropped; leading and inner blank lines stay in the text.
    while (!read.whatsNew.empty() && Utils::Trim(read.whatsNew.back()).empty())
        read.whatsNew.pop_back();
    // The check uses the same rules as the comparison, so any accepted version can be compared.
    if (!VersionNumbers(read.version)) {
        errorText = "The update control file gives no valid version";
        return false;
    }
    if (read.files.empty()) {
        errorText = "The update control file names no file to download";
        return false;
    }
    if (read.files.size() > MaxUpdateFiles) {
        errorText = "The update control file names " + std::to_string(read.files.size()) +
                    " files to download, more than an update has (at most " + std::to_string(MaxUpdateFiles) +
                    ")";
        return false;
    }
    // control is assigned only on success; on failure the caller's value stays as it was.
    control = std::move(read);
    return true;
}

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
    const auto left = VersionNumbers(a);
    const auto right = VersionNumbers(b);
    if (!left || !right)
        return std::nullopt;
    // Vectors compare number by number: "1.2.10" against "1.2.9" compares 10 with 9 and gives 1.
    if (*left == *right)
        return 0;
    return *left < *right ? -1 : 1;
}

std::string UpdateControlFileUrl(std::string_view website, std::string_view productName) {
    std::string base(website);
    while (base.ends_with('/'))
        base.pop_back();
    return base + "/media/software/" + LowerAscii(productName) + "/" + std::string(productName) + ".inf";
}

std::string ResolveUpdateFileUrl(std::string_view controlUrl, std::string_view entry) {
    // The scheme is matched without regard to case.
    if (IsWebAddress(entry))
        return std::string(entry);
    // For example, the control address ".../korvane/Korvane.inf" with the entry "setup.tar.gz"
    // gives ".../korvane/setup.tar.gz". An address that cannot be resolved gives an empty string.
    const UrlHandle url = ParseUrl(controlUrl);
    // A relative reference set on a parsed address is resolved against it, as a browser resolves a link.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(entry).c_str(), 0) != CURLUE_OK)
        return {};
    return UrlPart(url.get(), CURLUPART_URL, 0).value_or(std::string());
}

std::string RefuseUpdateFiles(std::string_view controlUrl, const std::vector<std::string>& entries) {
    std::vector<std::string> urls;
    for (const std::string& entry : entries) {
        const std::string url = ResolveUpdateFileUrl(controlUrl, entry);
        // An empty address from a failed resolve has no name, so it is refused here.
        if (!UpdateFileName(url))
            return "The update control file names a file that cannot be saved under its name: " +
                   Utils::EscapeControlChars(entry, Utils::Strictness::Strict);
        if (IsHttpsUrl(controlUrl) && !IsHttpsUrl(url))
            return "The update control file came over https but names a file on plain http: " +
                   Utils::EscapeControlChars(url, Utils::Strictness::Strict);
        urls.push_back(url);
    }
    // The clash check runs only once every entry has passed, on the resolved addresses.
    return ClashingUpdateFiles(urls);
}

std::string ClashingUpdateFiles(const std::vector<std::string>& urls) {
    std::map<std::string, std::string> taken; // lower-case name: the name as given
    for (const std::string& url : urls) {
        const auto name = UpdateFileName(url);
        if (!name)
            continue;
        // Each name claims itself and its ".part" name. For example, "a.tar" claims "a.tar.part",
        // so a second file "A.TAR.part" lowers to the same key and clashes.
        for (const std::string& key : {LowerAscii(*name), LowerAscii(*name + ".part")}) {
            const auto [at, added] = taken.emplace(key, *name);
            if (!added)
                return "The update names files that would overwrite each other: " + at->second + " and " +
                       *name;
        }
    }
    return {};
}

std::optional<std::string> UpdateFileName(std::string_view address) {
    const UrlHandle url = ParseUrl(address);
    const auto path = url ? UrlPart(url.get(), CURLUPART_PATH, CURLU_URLDECODE) : std::nullopt;
    if (!path)
        return std::nullopt;
    // With no slash in the path, npos + 1 wraps to 0 and the whole path is the name; a path ending
    // in "/" gives an empty name, which is refused below.
    const std::string name = path->substr(path->rfind('/') + 1);
    const bool unsafe = Utils::HasControlChars(name, Utils::Strictness::Strict) ||
                        name.find_first_of("/\\") != std::string::npos;
    if (name.empty() || name == "." || name == ".." || unsafe)
        return std::nullopt;
    return name;
}

} // namespace App
