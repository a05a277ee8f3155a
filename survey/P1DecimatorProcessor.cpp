#include "survey/P1DecimatorProcessor.h"

#include "utils/ControlChars.h"

namespace Domain {

std::string P1DecimatorProcessor::ShownLine(std::string_view line) {
    constexpr size_t Shown = 80;
    std::string text = Utils::EscapeControlChars(line.substr(0, Shown));
    if (line.size() > Shown)
        text += "...";
    return text;
}

} // namespace Domain
