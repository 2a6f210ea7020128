#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <memory>

namespace plankora {

class COperator;
class CoreContext;

enum class LoginOutcome {
    LoggedIn,        // operator set, login lock held, user name remembered
    NoSuchOperator,  // 13325
    WrongPassword,   // 13326
    AlreadyLoggedIn, // 13327 answered No, or 13328
    LockRefused,     // 13329
    NoNewPassword,   // a cleared password, and no new one was chosen
};

// Asks the operator whose password is cleared for a new one and saves it;
// false when the operator gave up.
using ChooseNewPassword = std::function<bool(const std::shared_ptr<COperator>& op)>;

// One login attempt with what was typed on the splash. Tells the operator
// why a refusal happened. The operator's mark (Database::holdWhileRunning)
// decides: the login goes in only once it holds it, and is refused as
// already logged in while another running copy holds it; an administrator
// is asked first whether to go on, and going on still needs the mark. A
// login lock left by a run that ended without its exit goes, with that
// run's other locks: one whose mark its workstation no longer holds, and
// does not take back while the login watches it (Database::holdOfEndedRun).
// Only a login that succeeds leaves an operator set in the context; a
// refusal or an error leaves none.
//
// An operator whose password was cleared logs in with an empty password,
// once: chooseNewPassword must then save a new one before the login goes on
// (without it the login is refused).
//
// meanwhile, when given, runs on this thread while the password is checked
// on another (the check takes a good part of a second by design): the start
// reads what the main window shows first. What it fails at is left to the
// window's load, which reads it again and reports.
LoginOutcome AttemptLogin(CoreContext& context, const QString& userName, const QString& password,
                          const ChooseNewPassword& chooseNewPassword = {}, const std::function<void()>& meanwhile = {});

// True when the dealer database was last compacted more than 30 days before
// the given day.
bool CompactionReminderDue(CoreContext& context, const QDate& today);

}  // namespace plankora
