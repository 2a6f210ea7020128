/*
 * Runs the load, save, delete and record-lock sequences that row objects share, and leaves the
 * table, the columns and the checks to virtual methods and SaveRules. A load fills key, stamps and
 * columns and drops whatever an earlier save left pending. A save settles an earlier one in doubt,
 * takes the lock and writes inside one SaveScope, comparing the stamps held here with those of the
 * stored row. written_ carries field undo and callbacks from a save to the later settle, so
 * settling has to come before the row is used again.
 */
#include "CEntity.h"

#include "ModelContext.h"

#include "core/context/Locks.h"
#include "core/db/QueryDef.h"

#include <algorithm>

namespace plankora {

// The table name is quoted but the key column goes in as it stands, so a class must name a key
// that is valid SQL unquoted.
QString CEntity::loadSql() const {
    return QStringLiteral("SELECT * FROM %1 WHERE %2 = ?").arg(context_.Database().quoteName(table().name), table().key);
}

int32_t CEntity::Load(int32_t id) {
    auto rs = context_.Database().openRecordset(loadSql(), {id});
    if (rs.eof())
        return kNotFound;
    LoadFromRecordset(rs);
    return 0;
}

void CEntity::LoadFromRecordset(const db::Recordset& rs) {
    key_ = rs.value(table().key).toInt();
    if (table().stamped) {
        lastModified_ = rs.value(QStringLiteral("LastModified"));
        lastModifiedBy_ = rs.value(QStringLiteral("LastModifiedBy"));
    }
    readColumns(rs);
    // The fields now equal the stored row, so flags and callbacks of an earlier save or delete
    // must not act on them at a later settle. locked_ is left alone: a reload does not give up a
    // held lock.
    dirty_ = false;
    deletedInDoubt_ = false;
    changedSinceOwnDelete_ = false;
    written_.forget();
}

CEntity::KeyColumns::KeyColumns(const db::Fields& row, const QString& keyColumn, bool stamped)
    : key(row.fieldIndex(keyColumn)) {
    if (stamped) {
        lastModified = row.fieldIndex(QStringLiteral("LastModified"));
        lastModifiedBy = row.fieldIndex(QStringLiteral("LastModifiedBy"));
    }
}

void CEntity::takeKeyAndStamps(const db::Fields& row, const KeyColumns& columns) {
    key_ = row.intValue(columns.key);
    // Goes by the table's own flag, so the columns must have been built with the same one; built
    // with stamped false, both positions are still -1.
    if (table().stamped) {
        lastModified_ = Stamp(row.storedValue(columns.lastModified));
        lastModifiedBy_ = row.value(columns.lastModifiedBy);
    }
}

// The result speaks for this object's own save; what settling the parts finds is not in it.
bool CEntity::settleOwnSave() {
    const bool kept = written_.settle(context_);
    settleParts();
    return kept;
}

bool CEntity::keptAfterAll() {
    try {
        return settleOwnSave();
    } catch (const db::DbError&) {
        return false;
    }
}

int32_t CEntity::AdoptStoredStamps() {
    const Table& t = table();
    if (!t.stamped || IsNew())
        return 0;
    auto rs = context_.Database().openRecordset(
        QStringLiteral("SELECT LastModified, LastModifiedBy FROM %1 WHERE %2 = ?").arg(context_.Database().quoteName(t.name), t.key),
        {key_}, db::RecordsetType::Snapshot);
    if (rs.eof())
        return kDeletedByOther;
    lastModified_ = rs.value(0);
    lastModifiedBy_ = rs.value(1);
    return 0;
}

// False means either a refused lock or a class without a lock key, so a caller that must tell them
// apart tests lockKey first, as saveRow does.
bool CEntity::LockRecord() {
    const auto key = lockKey();
    if (!key)
        return false;
    locked_ = SetDBLock(context_, key->lockType, key->objectID, context_.CurrentUserID());
    return locked_;
}

void CEntity::ReleaseLock() {
    if (const auto key = lockKey())
        ClearDBLock(context_, key->lockType, key->objectID, context_.CurrentUserID());
    locked_ = false;
}

bool CEntity::ensureLocked() { return locked_ || LockRecord(); }

// One refusal does not undo the rest: with A, B and C asked and B refused, A and C are marked
// locked and B is returned, so a caller that gives up has to release the others. An object without
// a lock key counts as refused.
CEntity* CEntity::LockRecords(ModelContext& context, const std::vector<CEntity*>& entities, HeldLocks held) {
    std::vector<CEntity*> asked;
    std::vector<LockKey> keys;
    for (CEntity* entity : entities) {
        if (entity->locked_ && held == HeldLocks::PassOver)
            continue;
        asked.push_back(entity);
        if (const auto key = entity->lockKey())
            keys.push_back(*key);
    }
    const std::vector<LockKey> refused = SetDBLocks(context, keys, context.CurrentUserID());
    const auto isRefused = [&](const LockKey& key) {
        return std::any_of(refused.begin(), refused.end(),
                           [&](const LockKey& r) { return r.lockType == key.lockType && r.objectID == key.objectID; });
    };
    CEntity* first = nullptr;
    for (CEntity* entity : asked) {
        const auto key = entity->lockKey();
        entity->locked_ = key && !isRefused(*key);
        if (!entity->locked_ && !first)
            first = entity;
    }
    return first;
}

std::optional<QString> CEntity::ReleaseLocks(ModelContext& context, const std::vector<CEntity*>& entities) {
    std::vector<LockKey> keys;
    for (const CEntity* entity : entities)
        if (const auto key = entity->lockKey())
            keys.push_back(*key);
    // Marked unlocked before the statement runs, so the objects count as unlocked even when their
    // lock rows are left behind.
    for (CEntity* entity : entities)
        entity->locked_ = false;
    return ClearDBLocks(context, keys, context.CurrentUserID());
}

int32_t CEntity::saveRow(const SaveRules& rules, bool keepLock) {
    std::optional<BusyPointer> busy;
    if (rules.hourglass)
        busy.emplace(context_.prompter());
    const bool locks = lockKey().has_value();
    // Returns through here give the lock back unless keepLock is set, even for a clean object that
    // wrote nothing.
    auto finish = [&](int32_t result) {
        if (locks && !keepLock)
            ReleaseLock();
        return result;
    };

    if (!IsDirty())
        return finish(0);
    // Comes before the check and the lock because it can change key_: a new object whose earlier
    // save was kept is then edited, not added a second time.
    settleOwnSave();
    if (deletedInDoubt_)
        return finish(kDeletedByOwnDelete);
    if (rules.check && rules.checkPlace == SaveRules::Check::BeforeLock)
        if (const int32_t n = rules.check())
            return finish(n);
    // A database kept busy by another workstation refuses the save as it
    // stands: a release would wait just as long, and the operator's next try
    // finds the lock row (if any) his own.
    try {
        if (locks && (!IsNew() || rules.lockNew) && !ensureLocked())
            return finish(kLockRefusedOnSave);
    } catch (const db::DbError& e) {
        // Of the mapped codes, Busy alone is returned here; a write conflict at the lock step is
        // raised even with mapConflict set.
        if (mappedSaveError(e, rules.mapConflict, false) == db::err::Busy)
            return db::err::Busy;
        throw;
    }
    if (rules.check && rules.checkPlace == SaveRules::Check::AfterLock)
        if (const int32_t n = rules.check())
            return finish(n);

    int32_t result = 0;
    try {
        // The scope ends (committed or rolled back) before the lock goes.
        SaveScope scope(context_);
        // Registered before any step of the scope can change them. A class whose check or write
        // hooks change further fields must register those itself.
        keepForRollback(key_);
        keepForRollback(dirty_);
        keepForRollback(lastModified_);
        keepForRollback(lastModifiedBy_);
        if (rules.check && rules.checkPlace == SaveRules::Check::InWrite)
            result = rules.check();
        if (result == 0)
            result = beforeWrite();
        // Read before writeRow, which is handed key_ and fills it for an added row; afterWrite
        // could not tell an added row from an edited one otherwise.
        const bool wasNew = IsNew();
        if (result == 0) {
            const Table& t = table();
            // Both callbacks capture stamp by reference, so the time that checkStamps moves on is
            // the one written to the row.
            QDateTime stamp = QDateTime::currentDateTime();
            std::function<int32_t(const db::Recordset&)> stampCheck;
            if (t.stamped) {
                stampCheck = [&](const db::Recordset& rs) -> int32_t {
                    return checkStamps(rs.value(QStringLiteral("LastModified")), rs.value(QStringLiteral("LastModifiedBy")), stamp);
                };
            }
            // The stamp as the database keeps it comes back with the write,
            // so the next comparison matches.
            QVariant stored;
            result = writeRow(context_.Database(), {t.name, t.key}, key_,
                              [&](db::Recordset& rs) {
                                  writeColumns(rs);
                                  if (t.stamped) {
                                      rs.setValue(QStringLiteral("LastModifiedBy"), context_.CurrentUserID());
                                      rs.setValue(QStringLiteral("LastModified"), stamp);
                                  }
                              },
                              stampCheck, MissingRow::Gone, QStringLiteral("LastModified"), t.stamped ? &stored : nullptr);
            if (result == 0 && t.stamped) {
                lastModified_ = stored;
                lastModifiedBy_ = context_.CurrentUserID();
            }
        }
        if (result == 0)
            result = afterWrite(wasNew);
        if (result == 0) {
            // Cleared before the commit, so a commit that fails and rolls back restores the flag
            // too.
            if (rules.clearDirty)
                dirty_ = false;
            scope.commit();
        }
    } catch (const db::DbError& e) {
        // Busy skips finish and leaves the lock, for the reason given at the lock step; the other
        // mapped codes release it.
        if (const auto code = mappedSaveError(e, rules.mapConflict, rules.mapRelatedMissing))
            return *code == db::err::Busy ? *code : finish(*code);
        // With the server gone the release is left to the next lock
        // statement (ClearDBLock); the lock row, if the server kept it, is
        // this operator's own meanwhile.
        if (rules.releaseOnError && locks && !keepLock)
            ReleaseLock();
        throw;
    } catch (...) {
        if (rules.releaseOnError && locks && !keepLock)
            ReleaseLock();
        throw;
    }
    return finish(result);
}

int32_t CEntity::checkStamps(const QVariant& rowTime, const QVariant& rowBy, QDateTime& stamp) const {
    // Only the two stamps are compared.
    const bool same = !rowTime.isNull() && !rowBy.isNull() && !lastModified_.isNull() && !lastModifiedBy_.isNull() &&
                      rowTime.toDateTime() == lastModified_.toDateTime() && rowBy.toInt() == lastModifiedBy_.toInt();
    if (!same)
        return kChangedByOther;
    // Covers a workstation clock that runs behind: with the row at 10:00:00.500 and stamp at
    // 10:00:00.200, the write is stamped 10:00:00.501.
    if (stamp <= rowTime.toDateTime())
        stamp = rowTime.toDateTime().addMSecs(1);
    return 0;
}

void CEntity::whenSaveKept(std::function<void()> take) { written_.whenKept(context_, std::move(take)); }

void CEntity::putBackUnlessKept(const std::exception& error, const std::function<void()>& putBack) {
    const auto* e = dynamic_cast<const db::DbError*>(&error);
    if (e && e->number() == db::err::StoredAnswersLost)
        return;
    // whenNotKept returning false means the undo was not deferred, so it falls through and runs at
    // once, as for errors that are not a DbError.
    if (e && e->number() == db::err::SaveMayBeWritten && written_.whenNotKept(putBack))
        return;
    putBack();
}

void CEntity::deletedBySave() {
    whenSaveKept([this] {
        deletedInDoubt_ = true;
        // Takes dirty_ before the next line clears it; swapped, the changes typed after the delete
        // would go unreported.
        changedSinceOwnDelete_ = dirty_;
        dirty_ = false;
    });
}

int32_t CEntity::deleteRow(int32_t inUseCode) {
    try {
        // A statement of its own, in doubt like a save when its answer is lost.
        SaveScope scope(context_, SaveScope::Commits::ByTheWrites);
        // Needs the open scope and has to precede the DELETE, so that the callback is in place if
        // the answer is lost.
        deletedBySave();
        scope.commitWith([&] {
            auto& d = context_.Database();
            // Neither stamps nor lock are looked at here, and the number of rows deleted is
            // ignored: a row already gone gives 0 as well.
            d.execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(d.quoteName(table().name), table().key), {key_});
        });
        return 0;
    } catch (const db::DbError& e) {
        if (e.number() == db::err::HasRelatedRecords)
            return inUseCode;
        throw;
    }
}

RuntimeError CEntity::objectError(int32_t message, const QString& source) const {
    return RuntimeError(RuntimeError::kObjectErrorBase + message, context_.GetMessage(message), source);
}

QString CEntity::checkedName(const QString& text, const QString& source) const {
    const QString trimmed = text.trimmed();
    // Measured after trimming: 50 characters between two spaces pass, 51 raise. Empty text passes
    // and is left to the caller.
    if (trimmed.size() > 50)
        throw objectError(101, source);
    return trimmed;
}

}  // namespace plankora
