/*
 * Keeps one row of the Operator table in memory, together with its password, and builds a
 * collection of such rows. The field setters mark the object changed when a value differs; save()
 * then validates, hashes a waiting new password and writes the row inside a SaveScope, after
 * noting the old member values so that a rollback can restore them. A password can sit in two
 * places: the stored hash, and a plain new one that takes precedence until it is saved. Reading a
 * row through either Load drops the waiting password and the changed mark.
 */
#include "COperator.h"

#include "SaveScope.h"

#include "CoreContext.h"
#include "Locks.h"

#include <QRegularExpression>

#include <sodium.h>

#include <climits>

#include <stdexcept>

namespace plankora {

namespace {

// The static is set once, on the first call. sodium_init() gives 0 on first success and 1 when the
// library already runs, so both pass; a failure is remembered, and each later call throws again.
void initSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("the password library could not be started");
}

// A whole number by the strict rule: optional sign, digits only.
std::optional<int32_t> strictWholeNumber(const QString& text) {
    // Ten digits are enough for the largest int32_t, 2147483647, and keep the parse below far from
    // overflowing. A text such as 3000000000 passes the pattern and is then refused by the range
    // check.
    static const QRegularExpression whole(QStringLiteral(R"(^\s*[+-]?\d{1,10}\s*$)"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < INT32_MIN || n > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(n);
}

}  // namespace

QString hashPassword(const QString& password) {
    initSodium();
    // VerifyPassword has to encode the typed text in the same way, or passwords with letters
    // outside ASCII would stop matching.
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    // The result is a zero-ended ASCII text that carries its own salt and cost settings. No
    // separate salt column is needed, and hashes made earlier can still be verified after these
    // two limits are changed.
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("not enough memory to hash a password");
    return QString::fromLatin1(hash);
}

namespace {

// What the Password column holds: the hash, an empty text when cleared, or
// NULL when the operator has no password at all.
QVariant storedPassword(const QString& hash, bool cleared) {
    // Tested first because a cleared operator has an empty hash too, and would otherwise be stored
    // as NULL, the state of an operator without a password.
    if (cleared)
        return QString(QLatin1String(""));
    return hash.isEmpty() ? QVariant() : QVariant(hash);
}

}  // namespace

// Works on the table alone: a COperator already in memory keeps the hash it read until it is
// loaded again.
void ClearOperatorPassword(CoreContext& context, int32_t operatorID) {
    context.Database().execute(QStringLiteral("UPDATE Operator SET Password = ? WHERE OperatorID = ?"),
                               {storedPassword({}, true), operatorID});
}

COperator::COperator(CoreContext& context) : context_(context) {}

// The setters go through let(), so assigning the value already held does not mark the object
// changed, and a save() after it does nothing.
void COperator::setLogin(const QString& v) { let(login_, v); }
void COperator::setFirstName(const QString& v) { let(firstName_, v); }
void COperator::setLastName(const QString& v) { let(lastName_, v); }
void COperator::setCutRights(bool v) { let(cutRights_, v); }
void COperator::setOrderRights(bool v) { let(orderRights_, v); }
void COperator::setInvRights(bool v) { let(invRights_, v); }
void COperator::setIsAdmin(bool v) { let(isAdmin_, v); }

// An unset newPassword_ means the password was not touched, while a set but empty one asks for it
// to be cleared. Blanks alone count as empty. The object is marked changed in either case.
void COperator::setPassword(const QString& password) {
    newPassword_ = password.trimmed().isEmpty() ? QString() : password;
    dirty_ = true;
}

// A waiting new password decides alone when there is one; the stored hash counts only without it.
// PasswordCleared() follows the same order, so the two are not both true.
bool COperator::HasPassword() const { return newPassword_ ? !newPassword_->isEmpty() : !passwordHash_.isEmpty(); }

bool COperator::PasswordCleared() const { return newPassword_ ? newPassword_->isEmpty() : passwordCleared_; }

bool COperator::VerifyPassword(const QString& typed) const {
    const QString candidate = typed.trimmed();
    // A new password has no hash before the save, so it is compared as plain text.
    if (newPassword_)
        return !newPassword_->isEmpty() && *newPassword_ == candidate;
    // An empty hash stands for NULL as well as for cleared, and neither may match, not even an
    // empty text typed.
    if (passwordHash_.isEmpty())
        return false;
    initSodium();
    const QByteArray hash = passwordHash_.toLatin1();
    const QByteArray utf8 = candidate.toUtf8();
    // Salt and cost are read from the stored text itself, so it must be zero-ended, as the data of
    // a QByteArray is. Zero means a match.
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

// Gives text rather than a bool, and may query the database each time through Validate().
QString COperator::IsValid() { return Validate() == 0 ? QStringLiteral("True") : QStringLiteral("False"); }

void COperator::LoadFromRecordset(const db::Recordset& rs) {
    written_.forget();
    operatorID_ = rs.value(QStringLiteral("OperatorID")).toInt();
    login_ = rs.value(QStringLiteral("Login")).toString();
    // NULL: no password at all; an empty text: cleared.
    const QVariant password = rs.value(QStringLiteral("Password"));
    // NULL turns into an empty text here, so the next line has to look at the variant itself to
    // tell no password from a cleared one.
    passwordHash_ = password.toString();
    passwordCleared_ = !password.isNull() && passwordHash_.isEmpty();
    firstName_ = rs.value(QStringLiteral("FirstName")).toString();
    lastName_ = rs.value(QStringLiteral("LastName")).toString();
    cutRights_ = rs.value(QStringLiteral("CutRights")).toBool();
    orderRights_ = rs.value(QStringLiteral("OrderRights")).toBool();
    invRights_ = rs.value(QStringLiteral("InvRights")).toBool();
    isAdmin_ = rs.value(QStringLiteral("IsAdmin")).toBool();
    newPassword_.reset();
    dirty_ = false;
}

// The condition goes into the SQL as it stands, so pass fixed text only; the value is bound as a
// parameter. Without a row the members are not touched.
int32_t COperator::loadWhere(const QString& condition, const QVariant& value) {
    auto rs = context_.Database().openRecordset(QStringLiteral("SELECT * FROM Operator WHERE ") + condition, {value});
    if (rs.eof())
        return 16304;
    LoadFromRecordset(rs);
    return 0;
}

// The text " 42 " loads the operator with id 42, while "42a" or "3000000000" is looked up as a
// login name.
int32_t COperator::Load(const QString& idOrLogin) {
    if (const auto id = strictWholeNumber(idOrLogin))
        return Load(*id);
    return loadWhere(QStringLiteral("Login = ?"), idOrLogin);
}

int32_t COperator::Load(int32_t operatorID) { return loadWhere(QStringLiteral("OperatorID = ?"), operatorID); }

void COperator::CancelEdit() {
    // For a new operator, or one whose row is gone, this finds nothing and leaves the fields as
    // edited. The two lines below still drop the waiting password and the changed mark.
    Load(operatorID_);
    newPassword_.reset();
    dirty_ = false;
}

// Hash, cleared mark and waiting password are taken together, since they only make sense as a set.
// The copy is marked changed even if nothing differs, so that save() writes it.
void COperator::Copy(const COperator& other) {
    login_ = other.login_;
    passwordHash_ = other.passwordHash_;
    passwordCleared_ = other.passwordCleared_;
    newPassword_ = other.newPassword_;
    firstName_ = other.firstName_;
    lastName_ = other.lastName_;
    cutRights_ = other.cutRights_;
    orderRights_ = other.orderRights_;
    invRights_ = other.invRights_;
    isAdmin_ = other.isAdmin_;
    dirty_ = true;
}

int32_t COperator::Validate() {
    if (login_.isEmpty())
        return 16301;
    if (firstName_.isEmpty() || lastName_.isEmpty())
        return 16303;
    // The operator's own row is left out, so he can be saved again under the login he already has.
    // This check comes last because it is the one that needs the database.
    auto rs = context_.Database().openRecordset(QStringLiteral("SELECT * FROM Operator WHERE Login = ? AND OperatorID <> ?"),
                                                {login_, operatorID_}, db::RecordsetType::Snapshot);
    if (!rs.eof())
        return 16302;
    return 0;
}

void COperator::save() {
    // An unchanged operator is not even validated.
    if (!dirty_)
        return;
    // The operator's row as stored, should a save of it in doubt have been
    // kept, before the login's check reads the table.
    written_.settle(context_);
    if (const int32_t n = Validate())
        throw RuntimeError(RuntimeError::kObjectErrorBase + n, context_.GetMessage(n), QStringLiteral("COperator::"));
    // Worked out in locals, so that a failed hash or write leaves the members and the waiting
    // password as they were. Without a new password the old hash is written back unchanged.
    QString hash = passwordHash_;
    bool cleared = passwordCleared_;
    if (newPassword_) {
        cleared = newPassword_->isEmpty();
        hash = cleared ? QString() : hashPassword(*newPassword_);
    }
    SaveScope scope(context_);
    // Has to come before writeRow and the assignments after it, while the members still hold the
    // values to go back to.
    written_.keepForRollback(context_, operatorID_);
    for (bool* flag : {&passwordCleared_, &dirty_})
        written_.keepForRollback(context_, *flag, false);
    written_.keepForRollback(context_, passwordHash_, false);
    written_.keepForRollback(context_, newPassword_, false);
    // Operators carry no stamps: the last save wins. A row deleted meanwhile
    // is not written again.
    const int32_t result = writeRow(context_.Database(), {QStringLiteral("Operator"), QStringLiteral("OperatorID")}, operatorID_,
                                    [&](db::Recordset& rs) {
                                        rs.setValue(QStringLiteral("Login"), login_);
                                        rs.setValue(QStringLiteral("Password"), storedPassword(hash, cleared));
                                        rs.setValue(QStringLiteral("FirstName"), firstName_);
                                        rs.setValue(QStringLiteral("LastName"), lastName_);
                                        rs.setValue(QStringLiteral("CutRights"), cutRights_);
                                        rs.setValue(QStringLiteral("OrderRights"), orderRights_);
                                        rs.setValue(QStringLiteral("InvRights"), invRights_);
                                        rs.setValue(QStringLiteral("IsAdmin"), isAdmin_);
                                    });
    if (result != 0)
        throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("No current record."));
    // The members take over the stored state before the commit; the values noted above cover the
    // case that it is rolled back.
    passwordHash_ = hash;
    passwordCleared_ = cleared;
    newPassword_.reset();
    dirty_ = false;
    scope.commit();
}

void COperator::Delete() {
    ClearOperatorLocks(context_, operatorID_);
    // The row count tells the outcome: with errors ignored here, anything but exactly one deleted
    // row raises message 102.
    const int deleted = context_.Database().execute(QStringLiteral("DELETE FROM Operator WHERE OperatorID = ?"),
                                                    {operatorID_}, db::ExecuteOption::IgnoreErrors);
    if (deleted != 1)
        throw RuntimeError(RuntimeError::kObjectErrorBase + 102, context_.GetMessage(102), QStringLiteral("Operator::"));
}

void COperatorsCollection::Add(const std::shared_ptr<COperator>& op) {
    // A new operator has id -1 and so no key of his own yet. The number is raised as it is,
    // without the object-error base that save() adds.
    if (op->OperatorID() <= 0)
        throw RuntimeError(16305, context_.GetMessage(16305));
    addMember(op, keyOf(op->OperatorID()));
}

void COperatorsCollection::Load() {
    // Emptied before the query, so after a failed read the collection holds a part of the
    // operators or none, and the caller gets no error.
    clear();
    try {
        auto rs = context_.Database().openRecordset(QStringLiteral("SELECT * FROM Operator ORDER BY Login"), {},
                                                    db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext()) {
            auto op = std::make_shared<COperator>(context_);
            op->LoadFromRecordset(rs);
            // Operator 7 gets the key "OP7". The rows come sorted by login, which gives the
            // collection its order.
            addMember(op, keyOf(op->OperatorID()));
        }
    } catch (const std::exception&) {
        // The members read so far stay.
    }
}

}  // namespace plankora
