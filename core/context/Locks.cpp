#include "Locks.h"

#include "COperator.h"
#include "CoreContext.h"

namespace plankora {

bool SetDBLock(CoreContext& context, int32_t lockType, int32_t objectID, int32_t operatorID) {
    if (context.SingleUserMode())
        return true;
    if ((lockType == kLockOrder || lockType == kLockProduct) && objectID <= 0)
        context.prompter().message(QStringLiteral("Programming Error - object ID in SetDBLock is zero or less!"), kAppTitle,
                                   Prompter::Icon::Information);
    try {
        const db::Bookkeeping lockRow(context.Database());
        context.Database().execute(QStringLiteral("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?)"),
                                   {lockType, operatorID, objectID});
        return true;
    } catch (const db::DbError& e) {
        if (e.number() != db::err::DuplicateKey)
            throw;
    }
    // Someone holds it: success only when that is the logged-in operator.
    // The holder is compared by id, so one added at another workstation since
    // the operators were read is still a plain refusal.
    const int32_t owner = GetDBLockOwner(context, lockType, objectID);
    return owner > 0 && context.Operator() && owner == context.Operator()->OperatorID();
}

void ClearDBLock(CoreContext& context, int32_t lockType, int32_t objectID, int32_t operatorID) {
    if (context.SingleUserMode())
        return;
    const db::Bookkeeping lockRow(context.Database());
    context.Database().execute(QStringLiteral("DELETE FROM ResourceLocks WHERE LockType = ? AND ObjectID = ? AND OperatorID = ?"),
                               {lockType, objectID, operatorID});
}

void ClearOperatorLocks(CoreContext& context, int32_t operatorID) {
    const db::Bookkeeping lockRows(context.Database());
    context.Database().execute(QStringLiteral("DELETE FROM ResourceLocks WHERE OperatorID = ?"), {operatorID});
}

void ClearCurrentOperatorLocks(CoreContext& context) {
    if (!context.Operator())
        return;
    // Only a run that holds its operator's mark now, as the dealer database
    // has it, is the one the operator's locks are of: one whose login
    // another workstation took over, or that cannot tell, leaves them (the
    // next login clears them once the mark has been found free).
    const int32_t id = context.Operator()->OperatorID();
    if (!context.Database().holdsNow(kLockLogin, id))
        return;
    ClearOperatorLocks(context, id);
}

int32_t GetDBLockOwner(CoreContext& context, int32_t lockType, int32_t objectID) {
    auto rs = context.Database().openRecordset(QStringLiteral("SELECT OperatorID FROM ResourceLocks WHERE LockType = ? AND ObjectID = ?"),
                                               {lockType, objectID}, db::RecordsetType::Snapshot);
    return rs.eof() ? 0 : rs.value(0).toInt();
}

}  // namespace plankora
