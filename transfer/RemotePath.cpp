/*
 * Parses remote names into checked segments and writes them back out, either plain or
 * percent-encoded. Parse rejects control characters in the whole text, notes a leading "/", then
 * splits on "/" and checks each piece, so "a//b", "a/" and "../x" all fail. Text rebuilds the name
 * with its leading "/". EncodedSegments encodes each segment on its own and joins them with "/",
 * without a leading one.
 */
#include "transfer/RemotePath.h"

#include "utils/Exception.h"

#include <algorithm>

namespace App {

namespace {

// The cast keeps bytes of 0x80 and above from reading as negative, so those bytes pass. Only 0x00
// to 0x1F and DEL are control characters.
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The whole path is passed only so that the message names it.
void CheckSegment(std::string_view segment, std::string_view path) {
    const auto fail = [&](const std::string& why) {
        throw Exception("Invalid remote name \"" + std::string(path) + "\": " + why);
    };
    if (segment.empty())
        fail("empty folder or file name");
    if (segment == "." || segment == "..")
        fail("\"" + std::string(segment) + "\" is not allowed");
}

} // namespace

RemotePath RemotePath::Parse(std::string_view path) {
    if (path.empty())
        throw Exception("Invalid remote name: the name is empty");
    // Checked on the whole name first, so the message never echoes a line break into a log line.
    if (std::any_of(path.begin(), path.end(), IsControl))
        throw Exception("Invalid remote name: it contains a control character");
    RemotePath result;
    result.absolute = path.front() == '/';
    std::string_view rest = result.absolute ? path.substr(1) : path;
    // "/" alone gives an absolute name with no segments, so Text returns "/".
    if (result.absolute && rest.empty())
        return result;
    // A trailing "/" leaves an empty last segment, which CheckSegment rejects. For example, "a/b"
    // gives "a" then "b", and "a/" fails on the second pass.
    while (true) {
        const auto slash = rest.find('/');
        const auto segment = rest.substr(0, slash);
        CheckSegment(segment, path);
        result.segments.emplace_back(segment);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return result;
}

std::string RemotePath::Text() const {
    std::string text = absolute ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i)
        text += (i ? "/" : "") + segments[i];
    return text;
}

std::string RemotePath::EncodedSegments() const {
    std::string text;
    for (std::size_t i = 0; i < segments.size(); ++i)
        text += (i ? "/" : "") + PercentEncode(segments[i]);
    return text;
}

// Each segment is encoded before joining because "/" itself becomes %2F. For example, "a b" gives
// "a%20b".
std::string PercentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            result += c;
        } else {
            result += '%';
            // The high nibble comes first, so byte 0xC3 gives "%C3".
            result += hex[byte >> 4];
            result += hex[byte & 0x0F];
        }
    }
    return result;
}

} // namespace App
