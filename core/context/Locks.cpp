#include "Locks.h"

#include "COperator.h"
#include "CoreContext.h"

#include "core/db/Cursor.h"
#include "core/db/WriteBatch.h"

#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>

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

namespace plankora {

namespace {

using Key = std::pair<int32_t, int32_t>;

std::vector<Key> distinctKeys(const std::vector<ErrorSubject::LockKey>& keys) {
    std::vector<Key> distinct;
    std::set<Key> seen;
    for (const auto& key : keys)
        if (seen.insert({key.lockType, key.objectID}).second)
            distinct.emplace_back(key.lockType, key.objectID);
    return distinct;
}

// Who holds each of the locks, read in parts so that no statement binds
// more values than an engine takes.
std::set<Key> heldByOthers(CoreContext& context, const std::vector<Key>& keys) {
    const int32_t me = context.Operator() ? context.Operator()->OperatorID() : 0;
    std::set<Key> refused;
    constexpr size_t kPart = 300;
    for (size_t from = 0; from < keys.size(); from += kPart) {
        QStringList matches;
        QVariantList values;
        std::set<Key> unseen;
        for (size_t i = from; i < std::min(keys.size(), from + kPart); ++i) {
            matches << QStringLiteral("(LockType = ? AND ObjectID = ?)");
            values << keys[i].first << keys[i].second;
            unseen.insert(keys[i]);
        }
        db::Cursor owners(context.Database(),
                          QStringLiteral("SELECT LockType, ObjectID, OperatorID FROM ResourceLocks WHERE %1")
                              .arg(matches.join(QStringLiteral(" OR "))),
                          values);
        while (owners.next()) {
            const Key key{owners.intValue(0), owners.intValue(1)};
            unseen.erase(key);
            const int32_t owner = owners.intValue(2);
            if (!(owner > 0 && me > 0 && owner == me))
                refused.insert(key);
        }
        // A row let go since the write is no lock of the operator's either:
        // refused, as SetDBLock refuses it.
        refused.insert(unseen.begin(), unseen.end());
    }
    return refused;
}

}  // namespace

std::vector<ErrorSubject::LockKey> SetDBLocks(CoreContext& context, const std::vector<ErrorSubject::LockKey>& keys,
                                              int32_t operatorID) {
    if (context.SingleUserMode() || keys.empty())
        return {};
    for (const auto& key : keys)
        if ((key.lockType == kLockOrder || key.lockType == kLockProduct) && key.objectID <= 0)
            context.prompter().message(QStringLiteral("Programming Error - object ID in SetDBLock is zero or less!"), kAppTitle,
                                       Prompter::Icon::Information);
    const std::vector<Key> distinct = distinctKeys(keys);
    std::vector<Key> held;
    {
        const db::Bookkeeping lockRows(context.Database());
        db::WriteBatch rows(context.Database(), db::WriteBatch::Together::EachOnItsOwn);
        for (const Key& key : distinct)
            rows.execute(QStringLiteral("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?) ON CONFLICT DO NOTHING"),
                         {key.first, operatorID, key.second}, [&held, key](int written) {
                             if (written == 0)
                                 held.push_back(key);
                         });
        rows.flush();
    }
    const std::set<Key> refused = held.empty() ? std::set<Key>() : heldByOthers(context, held);
    std::vector<ErrorSubject::LockKey> inOrder;
    for (const Key& key : distinct)
        if (refused.count(key))
            inOrder.push_back({key.first, key.second});
    return inOrder;
}

void ClearDBLocks(CoreContext& context, const std::vector<ErrorSubject::LockKey>& keys, int32_t operatorID) {
    if (context.SingleUserMode() || keys.empty())
        return;
    const db::Bookkeeping lockRows(context.Database());
    db::WriteBatch rows(context.Database(), db::WriteBatch::Together::EachOnItsOwn);
    for (const Key& key : distinctKeys(keys))
        rows.execute(QStringLiteral("DELETE FROM ResourceLocks WHERE LockType = ? AND ObjectID = ? AND OperatorID = ?"),
                     {key.first, key.second, operatorID});
    rows.flush();
}

}  // namespace plankora
