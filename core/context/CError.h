#pragma once

#include "Prompter.h"

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace plankora {

class CoreContext;

// The error reporter: error handlers pass it what they caught, and it shows
// the error's description in a warning box titled with the program's name.
class CError {
public:
    explicit CError(Prompter& prompter) : prompter_(prompter) {}

    // moduleAndFunction names the failing procedure for the caller's sake; it
    // is not shown.
    void Handle(const QString& moduleAndFunction, const std::exception& error);
    // The same for a command that only reads (a refresh, a report): the
    // dealer database out of reach is told as data that could not be read,
    // never as nothing saved (there was nothing to save).
    void HandleRead(const QString& moduleAndFunction, const std::exception& error);

    // The description of a caught error as the operator sees it.
    static QString descriptionOf(const std::exception& error);
    // What went wrong, without the description's word on the work it
    // stopped (that nothing was saved): for a command that had stored part
    // of its work, which says what that part was.
    static QString causeOf(const std::exception& error);
    // The description of an error that stopped a command that only reads.
    static QString readDescriptionOf(const std::exception& error);

private:
    Prompter& prompter_;
};

// Whether the error says the dealer database cannot be reached (a server
// that is down or cut off): nothing was saved, and nothing can be read
// again until it answers.
bool isDatabaseOutOfReach(const std::exception& error);
// Whether the error is the dealer database's own account of what became of
// a save: out of reach and nothing saved, that it may have been written,
// that it was stored though its answers were lost, that what became of an
// earlier one cannot be told, the login refused or the session taken over. A window tells its words as they stand, never its
// own "could not be saved" in their place.
bool saysWhatWasStored(const std::exception& error);

// Runs one command of a window: a button, a menu entry, a key, a grid's or a
// list's event. An error the command raises and does not handle itself (a
// dealer database that cannot be reached, above all) is shown as Handle
// shows it, and it ends the command, never the program: Qt's code between
// the event and the slot cannot pass an exception on, so none may leave a
// slot. The window stays as the command left it.
void runCommand(Prompter& prompter, const std::function<void()>& command);

// The guard of a window's commands: each runs as runCommand runs it, and
// the guard watches the dealer database besides. When an error stops a
// command that had stored part of its work (a delete that went some of the
// way, a step after a commit), the message never says that nothing was
// saved: it gives the cause and says that part was, and the window reads
// its lists again (readAgain), so that it shows what is stored. Each command
// ends by sending the lock releases left by it or an earlier one
// (ReleaseLeftLocks).
class CommandGuard {
public:
    explicit CommandGuard(CoreContext& context, std::function<void()> readAgain = {});

    void run(const std::function<void()>& command);

    // What the operator is told when an error stopped a command after part
    // of it was stored; failedToReadAgain, when the window could not read
    // what is stored either, the reason.
    static QString partWayText(const std::exception& error, const QString& failedToReadAgain = {});

private:
    CoreContext& context_;
    std::function<void()> readAgain_;
};

// Runs the command under the window's guard.
inline void runCommand(CommandGuard& guard, const std::function<void()>& command) { guard.run(command); }

namespace detail {
template <class Guard, class F, class R, class C, class... Args>
auto commandSlot(Guard& guard, F f, R (C::*)(Args...) const) {
    return [&guard, f = std::move(f)](Args... args) {
        runCommand(guard, [&] { f(std::forward<Args>(args)...); });
    };
}
}  // namespace detail

// The slot for connect that runs f, with the signal's arguments, as
// runCommand does, or as the window's guard does.
template <class F>
auto asCommand(Prompter& prompter, F f) {
    return detail::commandSlot(prompter, std::move(f), &F::operator());
}
template <class F>
auto asCommand(CommandGuard& guard, F f) {
    return detail::commandSlot(guard, std::move(f), &F::operator());
}

}  // namespace plankora
