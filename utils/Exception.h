#pragma once

#include <stdexcept>
#include <string>

namespace App {

// The one exception type the program's own code throws where a platform call would have raised one.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace App
