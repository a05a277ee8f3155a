#include "app/ModuleErrorHandler.h"

namespace App {

std::string ModuleErrorHandler::GetErrorsText() const {
    std::string text;
    for (const auto& error : errors) {
        text += error;
        text += '\n';
    }
    return text;
}

void ModuleErrorHandler::CopyErrorsFrom(ModuleErrorHandler& other, bool clearOther) {
    if (&other == this)
        return;
    errors.insert(errors.end(), other.errors.begin(), other.errors.end());
    warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
    if (clearOther)
        other.Clear();
}

} // namespace App
