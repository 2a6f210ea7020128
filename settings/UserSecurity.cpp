/*
 * Lets an administrator edit, delete and unlock operators, and writes an operator's own login data
 * and password. Load fills the operator collection, LoadCurrentOperator picks one entry from it,
 * and saving, deleting and the rights check then work on that selection, so they depend on this
 * order. Refusals are shown to the user by message number, and exceptions from the writing methods
 * go to CError and become a failure result. Successful changes set wrote_. The free function
 * SaveOperatorConfig works without this state, on the operator it is handed.
 */
#include "UserSecurity.h"

#include "core/context/CError.h"
#include "core/context/CoreContext.h"
#include "core/context/Locks.h"
#include "core/context/WorkstationStores.h"

namespace plankora {

UserSecurity::UserSecurity(CoreContext& context) : context_(context), operators_(context) {}

void UserSecurity::info(int32_t number) {
    context_.prompter().message(context_.GetMessage(number), kAppTitle, Prompter::Icon::Information);
}

bool UserSecurity::confirm(int32_t number) {
    return context_.prompter().ask(context_.GetMessage(number), kAppTitle, Prompter::Buttons::DestructiveYesNo,
                                   Prompter::Icon::Question) ==
           Prompter::Answer::Yes;
}

void UserSecurity::handle(const QString& where, const std::exception& e) { CError(context_.prompter()).Handle(where, e); }

// Fails closed: with nobody logged in, a Load result other than 0 or an exception, admin stays
// false and message 11435 is shown.
bool UserSecurity::MayOpen() {
    // The right is read from the row: it may have been taken away since the
    // login, and the menu entry alone is no guard.
    bool admin = false;
    try {
        if (const auto op = context_.Operator()) {
            COperator stored(context_);
            admin = stored.Load(op->OperatorID()) == 0 && stored.IsAdmin();
        }
    } catch (const std::exception&) {
        admin = false;
    }
    if (!admin)
        info(11435);
    return admin;
}

void UserSecurity::Load() {
    operators_.Load();
    // The selection belongs to the earlier load, so LoadCurrentOperator has to run again before
    // anything can be edited or deleted.
    current_.reset();
}

// Operators 1 and 2 are left out of the list, though they remain in operators_; positions in the
// list therefore need not match those in the collection, and callers should go by the id.
std::vector<UserSecurity::Entry> UserSecurity::Entries() const {
    std::vector<Entry> list;
    for (int i = 0; i < operators_.Count(); ++i) {
        const auto& op = operators_.itemAt(i);
        if (op->OperatorID() != 1 && op->OperatorID() != 2)
            list.push_back({op->Login(), op->OperatorID()});
    }
    return list;
}

void UserSecurity::LoadCurrentOperator(int32_t id) { current_ = operators_.find(COperatorsCollection::keyOf(id)); }

bool UserSecurity::SaveCurrentOperator(const OperatorScreen& screen) {
    // Nothing selected counts as success, because false tells the caller that a save was refused
    // or failed.
    if (!current_)
        return true;
    try {
        // Must run before the setters, while IsAdmin still gives the old value. The query in
        // IsLastAdmin is only made when the admin flag is being taken away.
        if (current_->IsAdmin() && !screen.isAdmin && IsLastAdmin()) {
            info(11428);
            return false;
        }
        current_->setFirstName(screen.firstName.trimmed());
        current_->setLastName(screen.lastName.trimmed());
        current_->setIsAdmin(screen.isAdmin);
        current_->setOrderRights(screen.orderRights);
        current_->setCutRights(screen.cutRights);
        current_->setInvRights(screen.invRights);
        // An unchanged screen writes nothing and leaves wrote_ as it was, yet still returns true.
        if (current_->IsDirty()) {
            current_->save();
            wrote_ = true;
        }
        return true;
    } catch (const std::exception& e) {
        handle(QStringLiteral("SaveCurrentOperator"), e);
        return false;
    }
}

// Gives false when nobody is logged in, so callers then treat every id as somebody else's.
bool UserSecurity::IsCurrentUser(int32_t id) const { return context_.Operator() && id == context_.Operator()->OperatorID(); }

// Locks held by the logged-in user are not reported, so they block neither a change of one's own
// rights nor, at this step, a deletion.
bool UserSecurity::OperatorHasLocks(int32_t id) {
    auto rs = context_.Database().openRecordset(QStringLiteral("SELECT * FROM ResourceLocks WHERE OperatorID = ?"), {id},
                                                db::RecordsetType::Snapshot);
    return !rs.eof() && !IsCurrentUser(id);
}

// Answers whether no administrator would be left besides the selected one. Example: the admins are
// 1, 5 and 7, 5 is selected and 7 has no password. The query returns only 7, CanLogIn is false for
// it, and the result is true. The selected operator's own admin flag is not looked at.
bool UserSecurity::IsLastAdmin() const {
    // Only an administrator who can log in keeps the system administered:
    // the built-in operators 1 and 2 and operators without any password do
    // not count. The stored rows are read, so that what another workstation
    // changed meanwhile counts too.
    const int32_t editedID = current_ ? current_->OperatorID() : 0;
    auto rs = context_.Database().openRecordset(
        QStringLiteral("SELECT * FROM Operator WHERE IsAdmin <> 0 AND OperatorID NOT IN (1, 2) AND OperatorID <> ?"),
        {editedID}, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        COperator admin(context_);
        admin.LoadFromRecordset(rs);
        if (admin.CanLogIn())
            return false;
    }
    return true;
}

// A failed lock query also returns false, so rights stay unchanged when the lock state is unknown.
bool UserSecurity::MayChangeRights() {
    try {
        if (current_ && OperatorHasLocks(current_->OperatorID())) {
            info(11434);
            return false;
        }
    } catch (const std::exception& e) {
        handle(QStringLiteral("chkRights_Click"), e);
        return false;
    }
    return true;
}

// Only puts the operator into the loaded collection; it neither writes to the database nor selects
// the operator.
void UserSecurity::AddOperator(const std::shared_ptr<COperator>& op) {
    operators_.Add(op);
    wrote_ = true;  // the operator dialog saved it
}

bool UserSecurity::DeleteCurrent() {
    if (!current_)
        return false;
    try {
        const int32_t id = current_->OperatorID();
        // The refusals come before the question, so the user is never asked to confirm a deletion
        // that would then be turned down.
        if (OperatorHasLocks(id)) {
            info(11434);
            return false;
        }
        if (IsLastAdmin()) {
            info(11427);
            return false;
        }
        if (IsCurrentUser(id)) {
            info(11433);
            return false;
        }
        if (!confirm(11429))
            return false;
        // The stored operator goes first: if Delete throws, the collection and the selection still
        // hold it and wrote_ is not set here.
        current_->Delete();
        wrote_ = true;
        operators_.Remove(id);
        current_.reset();
        return true;
    } catch (const std::exception& e) {
        handle(QStringLiteral("cmdDelete_Click"), e);
        return false;
    }
}

bool UserSecurity::ClearPassword(int32_t id) {
    // One's own password is changed, never cleared: a cleared one lets
    // whoever types the login first choose the password.
    if (IsCurrentUser(id)) {
        info(11436);
        return false;
    }
    if (!confirm(11431))
        return false;
    try {
        ClearOperatorPassword(context_, id);
        wrote_ = true;
        // The loaded object still holds the old hash, and a save writes every
        // column: take the row back in. The screen keeps any unsaved edits.
        if (const auto op = operators_.find(COperatorsCollection::keyOf(id)))
            op->Load(id);
        return true;
    } catch (const std::exception& e) {
        handle(QStringLiteral("cmdClearPwd_Click"), e);
        return false;
    }
}

bool UserSecurity::ClearUserLocks(int32_t id) {
    // For one's own id this returns false without a message or a question.
    if (IsCurrentUser(id) || !confirm(11432))
        return false;
    try {
        ClearOperatorLocks(context_, id);
        wrote_ = true;
        return true;
    } catch (const std::exception& e) {
        handle(QStringLiteral("cmdClearUserLocks_Click"), e);
        return false;
    }
}

bool UserSecurity::ClearAllLocks() {
    if (!confirm(11430))
        return false;
    // Created after the confirmation, so it spans the clearing but not the question.
    BusyPointer busy(context_.prompter());
    try {
        // Goes through the context's operators, not operators_, and refreshes them first.
        // Operators 1 and 2 are not skipped here; the logged-in user's locks are kept.
        auto& all = context_.Operators();
        all.Refresh();
        for (int i = 0; i < all.Count(); ++i) {
            const int32_t id = all.itemAt(i)->OperatorID();
            if (!IsCurrentUser(id))
                ClearOperatorLocks(context_, id);
        }
        wrote_ = true;
        context_.prompter().letEventsRun();
        return true;
    } catch (const std::exception& e) {
        handle(QStringLiteral("cmdClearDBLocks_Click"), e);
        return false;
    }
}

// Returns 0 once saved, the number of the message already shown when the input is refused, or -1
// after an exception.
int32_t SaveOperatorConfig(CoreContext& context, COperator& op, const QString& login, const QString& firstName,
                           const QString& lastName, const QString& oldPassword, const QString& newPassword,
                           const QString& confirmPassword) {
    auto tell = [&](int32_t n) {
        context.prompter().message(context.GetMessage(n), kAppTitle, Prompter::Icon::Information);
        return n;
    };
    try {
        // New operators skip this check. For others a failed verification is forgiven only if no
        // password is stored and the old one was left blank: blanks alone pass, while "x" gives
        // 13225.
        if (!op.IsNew() && !op.VerifyPassword(oldPassword)) {
            // An operator without a password is asked for an empty old one.
            if (op.HasPassword() || !oldPassword.trimmed().isEmpty())
                return tell(13225);
        }
        // Both entries are compared trimmed, as the password is also stored trimmed; "abc " and
        // "abc" match.
        if (newPassword.trimmed() != confirmPassword.trimmed())
            return tell(13226);
        // A cleared password is replaced by a real one, never by another
        // empty one.
        if (!op.IsNew() && op.PasswordCleared() && newPassword.trimmed().isEmpty())
            return tell(13227);
        // Validate takes no arguments and judges what op holds, so the new values must be set
        // before it runs. Any result other than 0 is a message number and stops the save.
        op.setLogin(login.trimmed());
        op.setFirstName(firstName.trimmed());
        op.setLastName(lastName.trimmed());
        op.setPassword(newPassword.trimmed());
        if (const int32_t n = op.Validate())
            return tell(n);
        op.save();
        return 0;
    } catch (const std::exception& e) {
        CError(context.prompter()).Handle(QStringLiteral("SaveConfig"), e);
        return -1;
    }
}

}  // namespace plankora
