#include "gui/ExceptionGuard.h"

#include "gui/MessageBoxes.h"

#include <iostream>

namespace Gui {

namespace {

bool showing = false;

} // namespace

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& e) {
        const std::string text = e.what();
        return text.empty() ? "Unknown error" : text;
    } catch (...) {
        return "Unknown error";
    }
}

void ShowUnexpectedError(const std::string& text) {
    if (showing) {
        std::cerr << "Error: " << text << '\n';
        return;
    }
    showing = true;
    try {
        ErrorBox(text, MB_OK);
    } catch (...) {
        std::cerr << "Error: " << text << '\n';
    }
    showing = false;
}

} // namespace Gui
