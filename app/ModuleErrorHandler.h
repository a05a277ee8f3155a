#pragma once

#include <string>
#include <vector>

namespace App {

// Collects the error texts of work done in steps or layers, so that callers ask afterwards instead of
// catching.
class ModuleErrorHandler {
public:
    // Control characters a name or a server's reply brought into the text are shown escaped ("\r", "\x01");
    // line feeds are kept, a carriage return before one is dropped. A name that may hold a line feed is
    // escaped where the text is made (Utils::EscapeControlChars).
    void AddError(const std::string& text);
    bool HasErrors() const { return !errors.empty(); }
    std::vector<std::string> GetErrors() const { return errors; }
    std::vector<std::string> GetWarnings() const { return warnings; }
    // Every error followed by a line feed; "" when there is none.
    std::string GetErrorsText() const;
    void ClearErrors() { errors.clear(); }
    void ClearWarnings() { warnings.clear(); }
    void Clear() {
        ClearErrors();
        ClearWarnings();
    }
    void CopyErrorsFrom(ModuleErrorHandler& other, bool clearOther);

private:
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

} // namespace App
