#pragma once

#include <QDate>
#include <QString>

namespace plankora {

class CoreContext;

enum class LoginOutcome {
    LoggedIn,        // operator set, login lock held, user name remembered
    NoSuchOperator,  // 13325
    WrongPassword,   // 13326
    AlreadyLoggedIn, // 13327 answered No, or 13328
    LockRefused,     // 13329
};

// One login attempt with what was typed on the splash. Tells the operator
// why a refusal happened; an administrator whose login lock is still held is
// asked whether to go on. Only a login that succeeds leaves an operator set
// in the context; a refusal or an error leaves none.
LoginOutcome AttemptLogin(CoreContext& context, const QString& userName, const QString& password);

// True when the dealer database was last compacted more than 30 days before
// the given day.
bool CompactionReminderDue(CoreContext& context, const QDate& today);

}  // namespace plankora
