#include "Locks.h"

#include "COperator.h"
#include "CoreContext.h"

#include "core/db/Cursor.h"
#include "core/db/WriteBatch.h"

#include <QDebug>
#include <QStringList>

#include <algorithm>
#include <set>
#include <utility>

namespace plankora {

bool SetDBLock(CoreContext& context, int32_t lockType, int32_t objectID, int32_t operatorID) {
    if (context.SingleUserMode())
        return true;
    return SetDBLocks(context, {{lockType, objectID}}, operatorID).empty();
}

std::optional<QString> ClearDBLock(CoreContext& context, int32_t lockType, int32_t objectID, int32_t operatorID) {
    return ClearDBLocks(context, {{lockType, objectID}}, operatorID);
}

void ClearOperatorLocks(CoreContext& context, int32_t operatorID) {
    const db::Bookkeeping lockRows(context.Database());
    context.Database().execute(QStringLiteral("DELETE FROM ResourceLocks WHERE OperatorID = ?"), {operatorID});
    if (context.Operator() && context.Operator()->OperatorID() == operatorID)
        context.lockRows() = {};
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

// Whether the workstation works alone (single-user mode takes no lock rows)
// as far as a release can learn: a release never fails the work it ends,
// so where the dealer database cannot say now (its first question is not
// answered) the release is left as any other, which in single-user mode
// finds no row to remove.
bool aloneAsFarAsKnown(CoreContext& context) {
    try {
        return context.SingleUserMode();
    } catch (const db::DbError&) {
        return false;
    }
}

// The releases left, in a batch of lock statements.
void addReleases(db::WriteBatch& rows, const std::vector<Key>& keys, int32_t operatorID) {
    for (const Key& key : keys)
        rows.execute(QStringLiteral("DELETE FROM ResourceLocks WHERE LockType = ? AND ObjectID = ? AND OperatorID = ?"),
                     {key.first, key.second, operatorID});
}

// When the releases left are sent: in the middle of a command, unless the
// server is known to be out of reach (it is not waited for twice in a
// command); at its end, once more over a connection made again, a session
// given up included (a server that answers takes a new connection at
// once), unless a new connection has just waited its whole limit in vain.
enum class Sending { UnlessOutOfReach, AtCommandEnd };

// Sends every release left. A connection lost with them and made again
// meanwhile (the server asked what became of their COMMIT) takes them once
// more at once: a release sent twice removes nothing more, and the rows of
// a command stored go within moments rather than at the next lock
// statement. What stays is written to the log with its reason.
std::optional<QString> releaseLeft(CoreContext& context, int32_t operatorID, Sending sending) {
    auto& known = context.lockRows();
    db::Database& database = context.Database();
    QString why = QStringLiteral("The dealer database %1 cannot be reached.").arg(database.location().describe());
    for (int round = 0; round < 2 && !known.releaseDue.empty(); ++round) {
        const bool mayWait = round == 0 && sending == Sending::AtCommandEnd ? !database.newConnectionUnanswered()
                                                                            : !database.serverOutOfReach();
        if (!mayWait)
            break;
        const std::vector<Key> releasing(known.releaseDue.begin(), known.releaseDue.end());
        try {
            const db::Bookkeeping lockRows(database);
            db::WriteBatch rows(database, db::WriteBatch::Together::EachOnItsOwn);
            addReleases(rows, releasing, operatorID);
            rows.flush();
            for (const Key& key : releasing)
                known.releaseDue.erase(key);
            return std::nullopt;
        } catch (const db::DbError& e) {
            why = e.cause();
            if (!db::err::serverGone(e.number()))
                break;
        }
    }
    if (known.releaseDue.empty())
        return std::nullopt;
    qWarning().noquote() << QStringLiteral("%1 record lock(s) of this workstation stay for now, to be released at the end "
                                           "of the command or with its next lock statement: %2")
                                .arg(known.releaseDue.size())
                                .arg(why);
    return why;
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
    auto& known = context.lockRows();
    // A row left to release that is taken again is the new taker's.
    for (const Key& key : distinct)
        known.releaseDue.erase(key);
    const std::vector<Key> releasing(known.releaseDue.begin(), known.releaseDue.end());
    std::vector<Key> held;
    try {
        const db::Bookkeeping lockRows(context.Database());
        db::WriteBatch rows(context.Database(), db::WriteBatch::Together::EachOnItsOwn);
        addReleases(rows, releasing, operatorID);
        for (const Key& key : distinct)
            rows.execute(QStringLiteral("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?) ON CONFLICT DO NOTHING"),
                         {key.first, operatorID, key.second}, [&held, key](int written) {
                             if (written == 0)
                                 held.push_back(key);
                         });
        rows.flush();
    } catch (const db::DbError& e) {
        // What the statements wrote, if the server kept them, this
        // workstation held none of before: let go with its next lock
        // statement, unless it takes them again.
        if (db::err::serverGone(e.number()))
            for (const Key& key : distinct)
                if (!known.held.count(key))
                    known.releaseDue.insert(key);
        throw;
    }
    for (const Key& key : releasing)
        known.releaseDue.erase(key);
    const std::set<Key> refused = held.empty() ? std::set<Key>() : heldByOthers(context, held);
    std::vector<ErrorSubject::LockKey> inOrder;
    for (const Key& key : distinct) {
        if (refused.count(key))
            inOrder.push_back({key.first, key.second});
        else
            known.held.insert(key);
    }
    return inOrder;
}

std::optional<QString> ClearDBLocks(CoreContext& context, const std::vector<ErrorSubject::LockKey>& keys, int32_t operatorID) {
    if (keys.empty() || aloneAsFarAsKnown(context))
        return std::nullopt;
    auto& known = context.lockRows();
    for (const Key& key : distinctKeys(keys)) {
        known.held.erase(key);
        known.releaseDue.insert(key);
    }
    return releaseLeft(context, operatorID, Sending::UnlessOutOfReach);
}

std::optional<QString> ReleaseLeftLocks(CoreContext& context) {
    if (!context.Operator() || context.lockRows().releaseDue.empty() || aloneAsFarAsKnown(context))
        return std::nullopt;
    return releaseLeft(context, context.Operator()->OperatorID(), Sending::AtCommandEnd);
}

bool HoldsDBLock(CoreContext& context, const ErrorSubject::LockKey& key) {
    return context.lockRows().held.count({key.lockType, key.objectID}) > 0;
}

}  // namespace plankora
