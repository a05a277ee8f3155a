#include "utils/SystemError.h"

#include <cerrno>
#include <system_error>

namespace Utils {

bool FailWithErrno(std::string& errorText, std::string_view what, std::string_view name) {
    const int error = errno;
    errorText = std::string(what) + " " + std::string(name) + ": " +
                std::error_code(error, std::generic_category()).message();
    return false;
}

} // namespace Utils
