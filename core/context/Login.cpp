#include "Login.h"

#include "COperator.h"
#include "CoreContext.h"
#include "Locks.h"

#include <QScopeGuard>

#include <future>

namespace plankora {

namespace {

bool verifiedWhile(const COperator& op, const QString& password, const std::function<void()>& meanwhile) {
    if (!meanwhile)
        return op.VerifyPassword(password);
    auto check = std::async(std::launch::async, [&op, password] { return op.VerifyPassword(password); });
    try {
        meanwhile();
    } catch (...) {
        // Read again, and reported, by the window's load.
    }
    return check.get();
}

LoginOutcome attempt(CoreContext& context, const QString& userName, const QString& password,
                     const ChooseNewPassword& chooseNewPassword, const std::function<void()>& meanwhile) {
    Prompter& prompter = context.prompter();
    const QString login = userName.trimmed();

    auto op = std::make_shared<COperator>(context);
    if (op->Load(login) != 0)
        op.reset();
    context.setOperator(op);
    if (!op) {
        prompter.message(context.GetMessage(13325), kAppTitle, Prompter::Icon::Information);
        return LoginOutcome::NoSuchOperator;
    }
    // The session the operator's mark is kept on is made while the password
    // is checked.
    context.Database().prepareHolds();
    // A login that does not go in keeps nothing of it open.
    bool loggedIn = false;
    auto forgo = qScopeGuard([&] {
        if (!loggedIn)
            context.Database().forgoHolds();
    });
    // A cleared password takes an empty one, and nothing else.
    const bool mustChoosePassword = op->PasswordCleared();
    const bool accepted = mustChoosePassword ? password.trimmed().isEmpty() : verifiedWhile(*op, password, meanwhile);
    if (!accepted) {
        prompter.message(context.GetMessage(13326), kAppTitle, Prompter::Icon::Information);
        context.setOperator(nullptr);
        return LoginOutcome::WrongPassword;
    }
    // One login per operator, decided where the dealer database is: a login
    // takes the operator's mark first and goes in only while it holds it;
    // a workstation holds it for as long as it runs logged in
    // (Database::holdWhileRunning). Two logins at the same moment cannot
    // both have it, whatever the network between. A login lock found
    // standing may be a running workstation's, or one left by a run that
    // ended (its mark free): then its mark must stay free long enough that a
    // run only reconnecting is never taken for an ended one
    // (Database::holdOfEndedRun). A login that does not go through lets the
    // mark go again.
    db::Database& database = context.Database();
    const int32_t id = op->OperatorID();
    bool markTaken = false;
    auto letMarkGo = qScopeGuard([&] {
        if (!markTaken)
            return;
        try {
            database.releaseHold(kLockLogin, id);
        } catch (const std::exception&) {
            // It goes with the connection at the latest.
        }
    });
    const auto takeMark = [&] {
        if (GetDBLockOwner(context, kLockLogin, id) != id)
            return database.holdWhileRunning(kLockLogin, id);
        if (!database.holdOfEndedRun(kLockLogin, id))
            return false;
        // The run ended without its exit (the program stopped, or the dealer
        // database could not be reached at its end): its lock rows are left
        // over, and go.
        markTaken = true;
        ClearOperatorLocks(context, id);
        return true;
    };
    markTaken = takeMark();
    // Another copy runs under this name. An administrator is asked whether
    // to go on, as before; going on still needs the mark (that copy may have
    // ended meanwhile).
    if (!markTaken && op->IsAdmin()) {
        if (prompter.ask(context.GetMessage(13327), kAppTitle, Prompter::Buttons::YesNo, Prompter::Icon::Warning) !=
            Prompter::Answer::Yes) {
            context.setOperator(nullptr);
            return LoginOutcome::AlreadyLoggedIn;
        }
        markTaken = takeMark();
    }
    if (!markTaken) {
        prompter.message(context.GetMessage(13328), kAppTitle, Prompter::Icon::Warning);
        context.setOperator(nullptr);
        return LoginOutcome::AlreadyLoggedIn;
    }
    // The new password is saved before the login lock is taken, so giving up
    // here leaves nothing behind: the password stays cleared.
    if (mustChoosePassword && !(chooseNewPassword && chooseNewPassword(op) && op->HasPassword() && !op->IsDirty())) {
        context.setOperator(nullptr);
        return LoginOutcome::NoNewPassword;
    }
    if (!SetDBLock(context, kLockLogin, id, id)) {
        prompter.message(context.GetMessage(13329), kAppTitle, Prompter::Icon::Warning);
        context.setOperator(nullptr);
        return LoginOutcome::LockRefused;
    }
    context.SaveDefault(QStringLiteral("frmLogin_UserName"), login);
    letMarkGo.dismiss();
    loggedIn = true;
    return LoginOutcome::LoggedIn;
}

}  // namespace

LoginOutcome AttemptLogin(CoreContext& context, const QString& userName, const QString& password,
                          const ChooseNewPassword& chooseNewPassword, const std::function<void()>& meanwhile) {
    // Whatever stops a login, nobody is logged in after it.
    try {
        return attempt(context, userName, password, chooseNewPassword, meanwhile);
    } catch (...) {
        context.setOperator(nullptr);
        throw;
    }
}

bool CompactionReminderDue(CoreContext& context, const QDate& today) {
    QDate lastCompacted;
    if (!context.GetGlobalDefault(QStringLiteral("DateLastCompacted"), lastCompacted))
        return false;
    return lastCompacted.daysTo(today) > 30;
}

}  // namespace plankora
