/*
 * Maps operation numbers to display names, and checks connection details for a protocol or server
 * choice outside the known values, returning a sentence that explains the problem or an empty
 * string.
 */
#include "transfer/FTPDefinitions.h"

#include <array>
#include <string>

namespace App {

std::string FTPOperationName(int operation) {
    // The order follows the FTPOperation values, and index 0 (None) gives "".
    static constexpr std::array<const char*, 7> names = {
        "", "Upload", "Rename", "Delete", "Get Current Directory", "Get Directory List", "Create Directory"};
    if (operation < 0 || operation >= static_cast<int>(names.size()))
        return "";
    return names[static_cast<std::size_t>(operation)];
}

std::string ConnectionDetailsProblem(const FTPConnectionDetails& details) {
    constexpr char Heading[] = "The connection is not valid: ";
    // The protocol is checked first, so type 5 with setup 9 reports only the protocol.
    if (details.type != 0 && details.type != 1)
        return Heading + std::string("the protocol (type ") + std::to_string(details.type) +
               ") is unknown, it is 0 (FTP) or 1 (SFTP)";
    if (details.setup < 0 || details.setup > 2)
        return Heading + std::string("the server choice (setup ") + std::to_string(details.setup) +
               ") is unknown, it is 0 or 1 (a built-in account) or 2 (a custom server)";
    // Empty means usable.
    return {};
}

} // namespace App
