#pragma once

#include "core/context/COperator.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace plankora {

class CoreContext;

// What the user-security dialog shows of one operator: names and rights.
struct OperatorScreen {
    QString firstName, lastName;
    bool isAdmin = false, orderRights = false, cutRights = false, invRights = false;
};

// The administration of operators behind frmNetwork, without widgets: its own
// collection of operators read once, the operator being edited, and the
// guards of the last administrator, the logged-in operator and operators at
// work. Messages and questions go through the context's prompter.
class UserSecurity {
public:
    explicit UserSecurity(CoreContext& context);

    // True when the logged-in operator, as stored now, is an administrator;
    // otherwise tells the operator so.
    bool MayOpen();
    void Load();

    // The listed operators (all but 1 and 2) in login order: login and id.
    struct Entry {
        QString login;
        int32_t id = 0;
    };
    std::vector<Entry> Entries() const;

    std::shared_ptr<COperator> Current() const { return current_; }
    void LoadCurrentOperator(int32_t id);
    void ForgetCurrent() { current_.reset(); }
    // Writes the screen into the operator being edited and saves it. False
    // when the last administrator would lose the right or the save failed
    // (the operator was told).
    bool SaveCurrentOperator(const OperatorScreen& screen);

    bool IsCurrentUser(int32_t id) const;
    bool OperatorHasLocks(int32_t id);
    // True when no administrator who can log in is left besides the
    // operator being edited.
    bool IsLastAdmin() const;
    // A rights box may change for the operator being edited; tells why not.
    bool MayChangeRights();

    // Adds an operator the operator dialog has saved.
    void AddOperator(const std::shared_ptr<COperator>& op);
    // Deletes the operator being edited after the guards and the question.
    bool DeleteCurrent();
    // Clears another operator's password (after the question) and reloads
    // him, so a later save writes nothing of the old one back: the operator
    // chooses a new password at the next login. One's own is refused.
    bool ClearPassword(int32_t id);
    bool ClearUserLocks(int32_t id);
    // Clears every operator's locks but the logged-in operator's.
    bool ClearAllLocks();

    COperatorsCollection& Operators() { return operators_; }

    // Whether anything has been written since the dialog loaded: an operator
    // saved, added, deleted, a password or locks cleared. Closing the dialog
    // takes none of it back.
    bool Wrote() const { return wrote_; }

private:
    void info(int32_t number);
    bool confirm(int32_t number);
    void handle(const QString& where, const std::exception& e);

    CoreContext& context_;
    COperatorsCollection operators_;
    std::shared_ptr<COperator> current_;
    bool wrote_ = false;
};

// The checks of the operator dialog's OK, for a new operator or the change of
// a password: 0 when the operator was saved, else the message number shown
// (13225 wrong old password, 13226 confirmation differs, 13227 an empty new
// password for a cleared one, 16301 to 16303). An empty new password clears
// the password: the operator chooses one at the next login.
int32_t SaveOperatorConfig(CoreContext& context, COperator& op, const QString& login, const QString& firstName,
                           const QString& lastName, const QString& oldPassword, const QString& newPassword,
                           const QString& confirmPassword);

}  // namespace plankora
