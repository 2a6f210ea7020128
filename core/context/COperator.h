#pragma once

#include "KeyedCollection.h"
#include "SaveScope.h"

#include "core/db/Recordset.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace plankora {

class CoreContext;

// An operator of the program: login name, password, names and four rights.
// The password is kept only as a salted hash; a new password is hashed when
// the operator is saved. The last save wins: operators take no locks.
//
// The stored password is one of three things: a hash; nothing (NULL: no
// password can be typed for the operator, as for the built-in operators); or
// cleared (an empty text): the operator logs in once with an empty password
// and must then choose a new one. An empty password is never hashed, so no
// hash stands for "anyone may log in".
class COperator {
public:
    explicit COperator(CoreContext& context);

    int32_t OperatorID() const { return operatorID_; }
    QString Login() const { return login_; }
    void setLogin(const QString& value);
    QString FirstName() const { return firstName_; }
    void setFirstName(const QString& value);
    QString LastName() const { return lastName_; }
    void setLastName(const QString& value);
    bool CutRights() const { return cutRights_; }
    void setCutRights(bool value);
    bool OrderRights() const { return orderRights_; }
    void setOrderRights(bool value);
    bool InvRights() const { return invRights_; }
    void setInvRights(bool value);
    bool IsAdmin() const { return isAdmin_; }
    void setIsAdmin(bool value);

    // A new password, hashed and stored at the next save. An empty one
    // clears the password instead: the operator chooses one at the next login.
    void setPassword(const QString& password);
    // True when the typed password, trimmed of blanks, is the operator's
    // password (letter case counts). An operator without a password, or
    // whose password is cleared, matches nothing.
    bool VerifyPassword(const QString& typed) const;
    // True when a password (a hash, or a new one not yet saved) is set.
    bool HasPassword() const;
    // True when the password is cleared: the next login takes an empty
    // password and asks for a new one.
    bool PasswordCleared() const;
    // True when the operator can log in at all: a password or a cleared one.
    bool CanLogIn() const { return HasPassword() || PasswordCleared(); }

    bool IsNew() const { return operatorID_ == -1; }
    bool IsDirty() const { return dirty_; }
    QString IsValid();

    // Loads by id when the argument is a whole number, else by login name.
    // 0 when found, 16304 when not (the object is then left as it was).
    int32_t Load(const QString& idOrLogin);
    int32_t Load(int32_t operatorID);
    void LoadFromRecordset(const db::Recordset& rs);
    void CancelEdit();
    void Refresh() { CancelEdit(); }
    // Copies everything but the id.
    void Copy(const COperator& other);
    // 0 or the number of the first rule broken: 16301, 16303, 16302.
    int32_t Validate();
    // Writes a changed operator; an invalid one raises the object-error base
    // plus its message number, and nothing is written.
    void save();
    // Removes the operator and every lock row of his.
    void Delete();

private:
    int32_t loadWhere(const QString& condition, const QVariant& value);
    template <class T>
    void let(T& field, const T& value) {
        if (field != value) {
            field = value;
            dirty_ = true;
        }
    }

    CoreContext& context_;
    int32_t operatorID_ = -1;
    QString login_, passwordHash_, firstName_, lastName_;
    bool passwordCleared_ = false;
    std::optional<QString> newPassword_;
    bool cutRights_ = false, orderRights_ = false, invRights_ = false, isAdmin_ = false;
    bool dirty_ = false;
    WrittenInDoubt written_;
};

// Every operator, keyed "OP" and the id, in login order.
class COperatorsCollection : public KeyedCollection<COperator> {
public:
    explicit COperatorsCollection(CoreContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("OP"); }
    static QString keyOf(int32_t operatorID) { return KeyPrefix() + QString::number(operatorID); }

    // Adds a saved operator; an unsaved one raises 16305.
    void Add(const std::shared_ptr<COperator>& op);
    void Load();
    void Refresh() { Load(); }
    void Unload() { clear(); }
    void Remove(int32_t operatorID) { removeKey(keyOf(operatorID)); }

private:
    CoreContext& context_;
};

// Hashes a password for storage (argon2id, salted).
QString hashPassword(const QString& password);

// Clears one operator's stored password, and nothing else of the row: the
// operator chooses a new password at the next login.
void ClearOperatorPassword(CoreContext& context, int32_t operatorID);

}  // namespace plankora
