#pragma once

#include <optional>
#include <string_view>

namespace Domain {

// What one line of a survey file says about the file's format, by the recognition rules of the readers:
// nothing (read on), a file type code, or PxUnknownFile for a line that ends the reading without a type
// (an "IOGP" or "OGP" header that is not P1/11). Letters are compared without regard to ASCII case;
// columns are bytes.
std::optional<int> ClassifyP1Line(std::string_view line);

} // namespace Domain
