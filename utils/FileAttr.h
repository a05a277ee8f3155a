#pragma once

#include "utils/TDateTime.h"

#include <cstdint>
#include <string>

namespace Utils {

// One entry found on disk, as the folder listings and GetFileAttr give it.
struct FileAttr {
    std::string FullPath;
    std::string Name;
    // Without its dot; empty when the name has none.
    std::string Extension;
    bool IsDirectory = false;
    std::int64_t Size = 0;
    // Local time; 0 when unknown.
    TDateTime LastWriteTime;
};

} // namespace Utils
