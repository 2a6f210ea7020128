#pragma once

#include "Prompter.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace plankora {

// The error reporter: error handlers pass it what they caught, and it shows
// the error's description in a warning box titled with the program's name.
class CError {
public:
    explicit CError(Prompter& prompter) : prompter_(prompter) {}

    // moduleAndFunction names the failing procedure for the caller's sake; it
    // is not shown.
    void Handle(const QString& moduleAndFunction, const std::exception& error);

    // The description of a caught error as the operator sees it.
    static QString descriptionOf(const std::exception& error);

private:
    Prompter& prompter_;
};

// Whether the error says the dealer database cannot be reached (a server
// that is down or cut off): nothing was saved, and nothing can be read
// again until it answers.
bool isDatabaseOutOfReach(const std::exception& error);

// Runs one command of a window: a button, a menu entry, a key, a grid's or a
// list's event. An error the command raises and does not handle itself (a
// dealer database that cannot be reached, above all) is shown as Handle
// shows it, and it ends the command, never the program: Qt's code between
// the event and the slot cannot pass an exception on, so none may leave a
// slot. The window stays as the command left it.
void runCommand(Prompter& prompter, const std::function<void()>& command);

namespace detail {
template <class F, class R, class C, class... Args>
auto commandSlot(Prompter& prompter, F f, R (C::*)(Args...) const) {
    return [&prompter, f = std::move(f)](Args... args) { runCommand(prompter, [&] { f(std::forward<Args>(args)...); }); };
}
}  // namespace detail

// The slot for connect that runs f, with the signal's arguments, as
// runCommand does.
template <class F>
auto asCommand(Prompter& prompter, F f) {
    return detail::commandSlot(prompter, std::move(f), &F::operator());
}

}  // namespace plankora
