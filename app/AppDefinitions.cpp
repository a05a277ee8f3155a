#include "app/AppDefinitions.h"

namespace App {

std::string SubString(std::string_view text, int start, int count) {
    if (count <= 0 || text.empty())
        return {};
    // Positions count from 1; a start before the first character counts from the first.
    const size_t first = start < 1 ? 0 : static_cast<size_t>(start) - 1;
    if (first >= text.size())
        return {};
    return std::string(text.substr(first, static_cast<size_t>(count)));
}

} // namespace App
