/*
 * Gathers error texts with their control characters escaped line by line, and hands them out as a
 * list or as one text. CopyErrorsFrom appends another handler's errors and warnings.
 */
#include "app/ModuleErrorHandler.h"

#include "utils/ControlChars.h"
#include "utils/StringUtils.h"

#include <string_view>
#include <vector>

namespace App {

void ModuleErrorHandler::AddError(const std::string& text) {
    std::vector<std::string> lines = Utils::SplitString(text, '\n');
    for (std::string& line : lines) {
        std::string_view piece = line;
        // The trailing CR of each piece is dropped before escaping, including the last piece.
        if (piece.ends_with('\r'))
            piece.remove_suffix(1); // a CR LF line end, as a server's reply has
        line = Utils::EscapeControlChars(piece);
    }
    errors.push_back(Utils::JoinStrings(lines, "\n"));
}

std::string ModuleErrorHandler::GetErrorsText() const {
    std::string text;
    for (const auto& error : errors) {
        text += error;
        text += '\n';
    }
    return text;
}

void ModuleErrorHandler::CopyErrorsFrom(ModuleErrorHandler& other, bool clearOther) {
    // Copying from itself would insert a vector into itself and, with clearOther, would then empty
    // both lists.
    if (&other == this)
        return;
    errors.insert(errors.end(), other.errors.begin(), other.errors.end());
    warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
    if (clearOther)
        other.Clear();
}

} // namespace App
