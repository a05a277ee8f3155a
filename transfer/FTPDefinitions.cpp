#include "transfer/FTPDefinitions.h"

#include <array>

namespace App {

std::string FTPOperationName(int operation) {
    static constexpr std::array<const char*, 7> names = {
        "", "Upload", "Rename", "Delete", "Get Current Directory", "Get Directory List", "Create Directory"};
    if (operation < 0 || operation >= static_cast<int>(names.size()))
        return "";
    return names[static_cast<std::size_t>(operation)];
}

} // namespace App
