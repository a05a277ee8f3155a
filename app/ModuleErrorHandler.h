#pragma once

#include <string>
#include <vector>

namespace App {

// Collects the error texts of work done in steps or layers, so that callers ask afterwards instead of
// catching.
class ModuleErrorHandler {
public:
    void AddError(const std::string& text) { errors.push_back(text); }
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
