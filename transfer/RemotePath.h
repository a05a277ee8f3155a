#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace App {

// A remote name split into its folder and file names, each checked, so that no name can reach another folder
// than the one it says or smuggle a command through a control connection. A name that starts with "/" is
// absolute; any other is relative to the folder the server puts the account in after login.
class RemotePath {
public:
    // Throws App::Exception naming the fault for an empty name, an empty, "." or ".." part, or a control
    // character. "/" alone is the server's root.
    static RemotePath Parse(std::string_view path);

    bool IsAbsolute() const { return absolute; }
    const std::vector<std::string>& Segments() const { return segments; }
    // The name as the server takes it in a command: "P2/a b.txt", "/Other/x".
    std::string Text() const;
    // The parts percent-encoded and joined by "/", without a leading "/".
    std::string EncodedSegments() const;

private:
    bool absolute = false;
    std::vector<std::string> segments;
};

// Every byte but letters, digits and "-._~" as %XX.
std::string PercentEncode(std::string_view text);

} // namespace App
