#pragma once

#include <concepts>
#include <exception>
#include <string>
#include <utility>

// No exception crosses the Qt event loop: a slot that throws shows the error box with the exception's text
// and the program goes on. Wrap slot bodies with Guarded; Gui::Application's notify() catches whatever
// escapes an unwrapped handler as a backstop (Qt's own state around that handler may then be left as it
// was mid-event, so wrapping is the rule). GUI thread only.
namespace Gui {

// The text of the exception being handled: what() of a std::exception, else "Unknown error".
std::string CurrentExceptionText();

// Shows the error box with the text. An error met while such a box is already up goes to stderr instead,
// so a handler that throws on every paint cannot stack boxes without end.
void ShowUnexpectedError(const std::string& text);

// Runs fn and shows any exception it throws; true when it ran without one.
template <typename Fn> bool RunGuarded(Fn&& fn) {
    try {
        std::forward<Fn>(fn)();
        return true;
    } catch (...) {
        ShowUnexpectedError(CurrentExceptionText());
        return false;
    }
}

// A slot that runs fn under RunGuarded: connect(button, &QPushButton::clicked, this, Guarded([this] {...})).
// fn may take fewer arguments than the signal has, as with any functor Qt connects.
template <typename Fn> auto Guarded(Fn fn) {
    return
        [fn = std::move(fn)]<typename... Args>(Args && ... args) requires std::invocable<const Fn&, Args...> {
        RunGuarded([&] { fn(std::forward<Args>(args)...); });
    };
}

} // namespace Gui
