#pragma once

#include "core/context/ErrorSubject.h"
#include "core/context/RuntimeError.h"
#include "core/context/SaveScope.h"
#include "core/db/Recordset.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace plankora {

class ModelContext;

// A row's LastModified as the object holds it. Loads keep it as stored and
// type it on first use: typing a stored time as a local date and time costs
// more than reading the rest of the row, and the stamp is only looked at when
// the row is saved.
class Stamp {
public:
    Stamp() = default;
    Stamp(QVariant typed) : value_(std::move(typed)) {}
    explicit Stamp(db::StoredValue stored) : stored_(std::move(stored)) {}

    QVariant value() const {
        if (stored_) {
            value_ = stored_->typed();
            stored_.reset();
        }
        return value_;
    }
    operator QVariant() const { return value(); }
    bool isNull() const { return value().isNull(); }
    QDateTime toDateTime() const { return value().toDateTime(); }
    friend bool operator==(const Stamp& a, const Stamp& b) { return a.value() == b.value(); }

private:
    mutable QVariant value_;
    mutable std::optional<db::StoredValue> stored_;
};

// One row of a table of the dealer database as an object: it loads, checks,
// saves, deletes and re-reads itself and reports failure by a result code.
// The classes state their table, columns, checks and what they write along
// with their row; the sequence of a save and a delete, its transaction, the
// undo after a rollback, the stamps of optimistic concurrency and the record
// locks are kept here once.
class CEntity : public ErrorSubject {
public:
    // Shared result codes.
    static constexpr int32_t kNotFound = 301;
    static constexpr int32_t kRelatedMissing = 302;
    static constexpr int32_t kDeletedByOther = 303;
    static constexpr int32_t kChangedByOther = 304;
    static constexpr int32_t kInUse = 305;
    static constexpr int32_t kLockRefusedOnDelete = 306;
    static constexpr int32_t kLockRefusedOnSave = 308;
    // A save of an object whose own delete, told that it may have been
    // written, was kept after all (DeletedInDoubt).
    static constexpr int32_t kDeletedByOwnDelete = 310;
    // The same met by a command that changes the object from what it holds
    // (a deduction, a receipt), rather than saving what was typed.
    static constexpr int32_t kUsedAfterOwnDelete = 311;

    ~CEntity() override = default;

    bool IsNew() const { return key_ == -1; }
    virtual bool IsDirty() const { return IsNew() || dirty_; }
    // Whether its row was deleted by a delete of this workstation that was
    // told it may have been written and proved kept after all (settled at
    // the object's next save or delete): what holds it lets it go.
    bool DeletedInDoubt() const { return deletedInDoubt_; }
    // Whether it was changed (typed into) after its delete was undone in
    // doubt, before that delete proved kept: what was typed was lost, and
    // the operator is told.
    bool ChangedSinceOwnDelete() const { return deletedInDoubt_ && changedSinceOwnDelete_; }
    bool Locked() const { return locked_; }

    // Reads the row with the key; 301 when there is none (the object then
    // keeps what it had).
    int32_t Load(int32_t id);
    // Fills the object from the current row: key, stamps and columns.
    void LoadFromRecordset(const db::Recordset& rs);

    // The positions of the key and the stamps in the rows of one read, found
    // once for all of its rows.
    struct KeyColumns {
        KeyColumns(const db::Fields& row, const QString& keyColumn, bool stamped);
        int key;
        int lastModified = -1, lastModifiedBy = -1;
    };

    // After a save refused because another workstation saved the row since
    // it was loaded (304): takes the stamps the row has now, keeping every
    // unsaved change, so that a save made knowing of the other change can
    // write over it. 303 when the row is gone.
    int32_t AdoptStoredStamps();

    // Record locks of the classes that take them.
    bool LockRecord();
    void ReleaseLock();
    // The record locks of many objects taken together (SetDBLocks), each as
    // its LockRecord takes it: the first refused, in the order given, or
    // none. Objects that hold theirs already are passed over, unless taken
    // again (as LockRecord takes them).
    enum class HeldLocks { PassOver, TakeAgain };
    static CEntity* LockRecords(ModelContext& context, const std::vector<CEntity*>& entities,
                                HeldLocks held = HeldLocks::PassOver);
    // ReleaseLock of each object, together.
    // A release never fails the work it ends: why the rows were left to
    // the next lock statement, if they were (ClearDBLocks).
    static std::optional<QString> ReleaseLocks(ModelContext& context, const std::vector<CEntity*>& entities);

    std::optional<LockKey> refusedLock() override { return lockKey(); }

    // Before anything of a save reads or writes this object's row: takes
    // what its last save wrote if that save, undone in doubt, was kept after
    // all (WrittenInDoubt::settle), so that the object is its stored row,
    // and so do the parts it saves with it (settleParts). Every save, check
    // and delete of it does this first; a command that changes it from
    // what it holds (a count less the pieces cut) does it before that.
    // True when that save was kept.
    bool settleOwnSave();
    // For an entry left without saving it (Cancel): settleOwnSave, and
    // whether the save it settled was kept after all, so that what is
    // stored is shown and its lock goes. False when there was none, it was
    // not kept, or the dealer database cannot say now (nothing is raised:
    // the entry is left as it would be without a save in doubt).
    bool keptAfterAll();
    // What the object takes, whatever was done to it since, should the
    // open save prove kept after it was undone in doubt (at its next
    // settleOwnSave): what a command made of it beyond its fields (the
    // stock lengths a deduction added to a product, say).
    void whenSaveKept(std::function<void()> take);
    // The same once the object's last save, told that it may have been
    // written, proves kept after all (a window's new row joins its list):
    // false when no save of it is in doubt.
    bool whenSaveInDoubtKept(std::function<void()> take) { return written_.whenKeptAfterAll(std::move(take)); }
    // After its save raised: puts back what the caller put into the object
    // for that save (a dialog's edit of a shared object) through the settle
    // of the save: at once when nothing of it was kept; when it may have
    // been, only once the dealer database says it was not (kept after all,
    // what it wrote stays, as it does for the save's own fields); never when
    // the server kept it and only its answers were lost.
    void putBackUnlessKept(const std::exception& error, const std::function<void()>& putBack);
    // settleOwnSave of each.
    template <class Entities>
    static void settleOwnSaves(const Entities& entities) {
        for (const auto& entity : entities)
            entity->settleOwnSave();
    }

protected:
    // settleOwnSave of each part an object holds (settleParts), and those
    // whose delete was kept after all, which the object lets go.
    template <class Parts>
    static auto settledDeletedParts(const Parts& parts) {
        std::vector<std::decay_t<decltype(*std::begin(parts))>> deleted;
        for (const auto& part : parts) {
            part->settleOwnSave();
            if (part->DeletedInDoubt())
                deleted.push_back(part);
        }
        return deleted;
    }

    struct Table {
        QString name;
        QString key;
        bool stamped;
    };

    // How one class saves: where its check stands, whether it locks, which
    // database errors become result codes.
    struct SaveRules {
        // InWrite: inside the save's transaction, under the database's
        // write lock, so that no other save comes between the check and
        // the write.
        enum class Check { BeforeLock, AfterLock, InWrite };
        std::function<int32_t()> check;
        Check checkPlace = Check::BeforeLock;
        bool lockNew = false;                 // a new object takes the lock too
        bool mapConflict = false;             // a write conflict gives 304, a busy database its own code
        bool mapRelatedMissing = false;       // a missing related row gives 302
        bool releaseOnError = true;           // release the lock before raising
        bool clearDirty = true;
        bool hourglass = false;
    };

    explicit CEntity(ModelContext& context) : context_(context) {}

    virtual const Table& table() const = 0;
    // Key and stamps from the current row, as LoadFromRecordset takes them;
    // the class reads its own columns and clears the dirty flag.
    void takeKeyAndStamps(const db::Fields& row, const KeyColumns& columns);
    // The statement Load reads the row with; its one parameter is the key.
    virtual QString loadSql() const;
    virtual void readColumns(const db::Recordset& rs) = 0;
    virtual void writeColumns(db::Recordset& rs) = 0;
    // The lock this object takes, for the classes that lock.
    virtual std::optional<LockKey> lockKey() const { return std::nullopt; }
    // What is written before the row, inside the save (rows it refers to);
    // a non-zero code rolls the save back.
    virtual int32_t beforeWrite() { return 0; }
    // What is written after the row, inside the save (rows that refer to
    // it); a non-zero code rolls the save back.
    virtual int32_t afterWrite(bool /*wasNew*/) { return 0; }
    // settleOwnSave of the parts the object holds and saves with it (an
    // order's items): a part whose delete was kept after all leaves it.
    virtual void settleParts() {}

    // The save sequence: nothing for a clean object, the check, the lock, and
    // in one transaction what comes before the row, the row added or edited
    // under the stamps with its key and stamps read back, and what comes
    // after it. A failure rolls all of it back and leaves the objects as
    // they were before the save.
    int32_t saveRow(const SaveRules& rules, bool keepLock);
    // Registers how to put a field back should the save it is changed in roll
    // back (WrittenInDoubt): a save undone in doubt leaves what it wrote with
    // the object, but for the dirty flag, which goes on telling what is not
    // yet stored.
    template <class T>
    void keepForRollback(T& field) {
        written_.keepForRollback(context_, field, static_cast<const void*>(&field) != static_cast<const void*>(&dirty_));
    }
    // The same for a count that commands change by difference
    // (WrittenInDoubt::keepCountForRollback).
    template <class T>
    void keepCountForRollback(T& field) {
        written_.keepCountForRollback(context_, field);
    }
    // Whether a stored row still holds the stamps this object read or
    // wrote (a Null never matches): 0, or kChangedByOther. stamp, the time
    // the write is to be stamped with, is moved past the row's, so every
    // write moves the stamp on, even two in one millisecond.
    int32_t checkStamps(const QVariant& rowTime, const QVariant& rowBy, QDateTime& stamp) const;
    // Deletes the row by its key; a row still used by others gives inUseCode.
    // Told that it may have been written, and kept after all, the object is
    // taken as deleted at its next settle (takenAsDeleted).
    int32_t deleteRow(int32_t inUseCode);
    // Registers with the open save that the object's row is deleted by it:
    // should the save prove kept after it was undone in doubt, the object
    // is taken as deleted.
    void deletedBySave();
    // Takes the lock unless held; false when refused.
    bool ensureLocked();
    // Whether an object holds its lock, as known here (set where its lock
    // was taken or given back together with others').
    static void setLocked(CEntity& entity, bool held) { entity.locked_ = held; }

    // Lets: the classes of the catalogue mark themselves dirty only on a
    // change, the others on every call.
    template <class T>
    void letOnChange(T& field, const T& value) {
        if (!(field == value)) {
            field = value;
            dirty_ = true;
        }
    }
    template <class T>
    void letAlways(T& field, const T& value) {
        field = value;
        dirty_ = true;
    }
    // A trimmed text of at most 50 characters, else the object-error base
    // plus 101 is raised with the class as its source.
    QString checkedName(const QString& text, const QString& source) const;
    // The name let of products and stock lengths: the text is trimmed and
    // checked, an empty one leaves the old name, and either way the object
    // is marked dirty unless the text was the stored name exactly.
    void letNameKeepingOld(QString& field, const QString& text, const QString& source) {
        if (text == field)
            return;
        const QString trimmed = checkedName(text, source);
        if (!trimmed.isEmpty())
            field = trimmed;
        dirty_ = true;
    }
    RuntimeError objectError(int32_t message, const QString& source) const;

    ModelContext& context_;
    int32_t key_ = -1;
    bool dirty_ = false;
    bool locked_ = false;
    bool deletedInDoubt_ = false;
    bool changedSinceOwnDelete_ = false;
    Stamp lastModified_;
    QVariant lastModifiedBy_;
    WrittenInDoubt written_;
};

// The collections of the catalogue: add only saved members (refusedCode,
// a plain number, otherwise) and save the changed ones, asking after an
// error whether to go on with the next.
template <class Collection, class Member>
void addSavedMember(ModelContext& context, Collection& collection, const std::shared_ptr<Member>& member, int32_t id,
                    int32_t refusedCode);
template <class Collection>
void saveChangedMembers(ModelContext& context, Collection& collection);

}  // namespace plankora

#include "CEntityCollections.h"
