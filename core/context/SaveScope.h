#pragma once

#include "core/db/Database.h"
#include "core/db/Recordset.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <vector>

namespace plankora {

class CoreContext;

// One save of a business object and of everything written with it: a
// transaction (a savepoint inside an outer one) and what the objects changed
// in memory on the way. Every object that changes its key, stamps or flags
// while it is written registers how to put them back; a rollback undoes them
// newest first, so after a failed save the objects are exactly as before it,
// unsaved values and dirty flags included. An inner scope's commit hands its
// undo to the outer scope, which may still roll back. A commit the database
// refuses (or never hears) is a rollback: the objects are put back and the
// error is raised. Nothing here throws from the destructor.
class SaveScope {
public:
    // Where the save's writes are kept: in the transaction the scope opens,
    // or by the writes themselves (a statement or batch sent outside any
    // transaction, which a server runs as a transaction of its own), sent
    // in commitWith.
    enum class Commits { InScope, ByTheWrites };
    explicit SaveScope(CoreContext& context, Commits commits = Commits::InScope);
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

    void commit() { commitWith({}); }
    // Sends the writes, then commits: a write that fails is a rollback, and
    // one whose answer was lost while the server may have kept it is in
    // doubt as a COMMIT's would be.
    void commitWith(const std::function<void()>& send);
    void rollback();

    // Registers with the innermost open scope of the context; outside any
    // scope there is nothing to undo and nothing is kept.
    static void remember(CoreContext& context, std::function<void()> undo);

    // A save whose COMMIT the dealer database may or may not have kept (told
    // SaveMayBeWritten) is undone in memory like any save that failed, and
    // stays in doubt until the server says what became of it. While it is
    // undone, the objects it wrote keep what it gave them (their key, their
    // stamps, what it changed of them), under the number this returns; 0 at
    // any other time.
    static quint64 inDoubtBeingUndone(CoreContext& context);
    // While a save is undone in doubt: what runs once its whole undo has
    // run (WrittenInDoubt notes what each field was left holding).
    static void whenUndone(CoreContext& context, std::function<void()> note);
    // What an object that keeps what the save of that number gave it does
    // at its own next save, before anything of that save reads or writes:
    // Kept, when the dealer database kept that save after all (the object
    // takes what it wrote, so that it is neither stored twice nor its own
    // row read as another's); Stands otherwise (it was not kept, or was
    // never in doubt: the object is saved as it is). Asks the dealer
    // database first when it has not said yet. Where it cannot tell, the
    // first object to ask is refused with SaveFateUnknown, saying so once:
    // the objects of that save are saved as they are from then on.
    enum class EarlierSave { Stands, Kept };
    static EarlierSave earlierSave(CoreContext& context, quint64 save);

    // Whether a save is open on the context.
    static bool isOpen(const CoreContext& context);
    // Whether a save told SaveMayBeWritten waits for the dealer database to
    // say what became of it.
    static bool savesToLearn(CoreContext& context);
    // Once the dealer database answers again: asks what became of each save
    // in doubt and settles at once every object that keeps what one of them
    // wrote (WrittenInDoubt::settle), rather than at each object's next
    // save, so that what the windows show is what is stored. A save still
    // open on the server, or one whose fate cannot be learned, is left to
    // be asked again (or told at the next save of its objects). Nothing
    // while a save is open. Raises ServerUnreachable when the server does
    // not answer. True when the fate of some save was learned now.
    static bool learnSavesInDoubt(CoreContext& context);

private:
    void end();
    // Settles every object that keeps what one of the saves wrote.
    static void settleObjectsOf(CoreContext& context, const std::set<quint64>& saves);

    CoreContext& context_;
    SaveScope* outer_;
    quint64 save_;  // the outermost scope's number, shared by the scopes inside it
    std::optional<db::Transaction> transaction_;
    std::vector<std::function<void()>> undo_;
    bool open_ = true;
};

// What a save undone in doubt gave one object: the values it wrote into the
// fields it changed, kept with the object (never with the save, which the
// object may outlive or not) until the object is saved again, when they are
// taken back if the dealer database kept that save after all. The one way
// an object registers how to put its fields back after a failed save.
//
// Taking them back merges what the save wrote with what happened since: a
// field that still holds what the undo left in it takes the value the save
// wrote; one changed since (typed, or changed by another command) keeps its
// new value, which the next save writes.
class WrittenInDoubt {
public:
    WrittenInDoubt() = default;
    // What a save wrote belongs to the object it wrote: a copy starts with none.
    WrittenInDoubt(const WrittenInDoubt&) {}
    WrittenInDoubt& operator=(const WrittenInDoubt&) { return *this; }
    ~WrittenInDoubt() { forget(); }

    // Registers with the open scope how to put the field back should the
    // save roll back (SaveScope::remember). Undone in doubt, the save leaves
    // the value it wrote here, unless takenBack is false (a flag that tells
    // what is not yet stored, which goes on telling it).
    template <class T>
    void keepForRollback(CoreContext& context, T& field, bool takenBack = true) {
        SaveScope::remember(context, [this, &context, &field, value = field, takenBack] {
            if (const quint64 save = SaveScope::inDoubtBeingUndone(context); save != 0 && takenBack)
                keepField(context, save, field, Merge::TakeUnlessChangedSince);
            field = value;
        });
    }
    // The same for a count that commands change by difference (pieces
    // booked in memory): should the save prove kept, the change made to it
    // since the undo is added to what the save wrote, rather than taking
    // either.
    template <class T>
    void keepCountForRollback(CoreContext& context, T& field) {
        SaveScope::remember(context, [this, &context, &field, value = field] {
            if (const quint64 save = SaveScope::inDoubtBeingUndone(context); save != 0)
                keepField(context, save, field, Merge::AddChangeSince);
            field = value;
        });
    }
    // What the object becomes should the save, undone in doubt, prove kept
    // after all, whatever was done to it since: a delete's object is taken
    // as deleted.
    void whenKept(CoreContext& context, std::function<void()> take) {
        SaveScope::remember(context, [this, &context, take = std::move(take)] {
            if (const quint64 save = SaveScope::inDoubtBeingUndone(context); save != 0)
                keep(context, save, Take{nullptr, {}, take});
        });
    }
    // Before anything of a new save reads or writes the object: when the
    // save it was last written in was undone in doubt and the dealer
    // database kept it after all, the fields take what that save wrote
    // (those changed since keep their new values), so that the object is
    // what is stored (its key, its stamps) and the new save writes only
    // over its own stored row. SaveScope::earlierSave says what is known,
    // and raises where it cannot be. True when the save was kept.
    bool settle(CoreContext& context);
    // What the object does once the save it was last written in, undone in
    // doubt, proves not kept (at the settle): false, and nothing kept, when
    // it keeps nothing of a save in doubt.
    bool whenNotKept(std::function<void()> putBack);
    // What the object takes, after all the save wrote, once that save in
    // doubt proves kept: false, and nothing kept, when it keeps nothing of
    // a save in doubt.
    bool whenKeptAfterAll(std::function<void()> take);
    // The object was read again: what is stored is what it holds.
    void forget();
    // The save whose undo it keeps what was written of, if any.
    std::optional<quint64> save() const { return written_ ? std::optional(written_->save) : std::nullopt; }

private:
    struct Take {
        const void* field;  // none: what the save made of the object as a whole
        // Whether the field still holds what the undo left in it; none: always.
        std::function<bool()> unchangedSinceUndo;
        std::function<void()> take;
    };
    // The field's first registration met by the undo is its newest: it
    // holds the last value the save wrote. What the field holds once the
    // whole undo has run (other undos of the save may change it too) is
    // what a later change is told from.
    enum class Merge { TakeUnlessChangedSince, AddChangeSince };
    template <class T>
    void keepField(CoreContext& context, quint64 save, T& field, Merge merge) {
        if (holds(save, &field))
            return;
        auto undone = std::make_shared<std::optional<T>>();
        SaveScope::whenUndone(context, [&field, undone] { *undone = field; });
        if constexpr (std::is_arithmetic_v<T>) {
            if (merge == Merge::AddChangeSince) {
                keep(context, save, Take{&field, {}, [&field, undone, written = field] {
                                             if (undone->has_value())
                                                 field = static_cast<T>(written + (field - **undone));
                                         }});
                return;
            }
        }
        keep(context, save, Take{&field, [&field, undone] { return undone->has_value() && field == **undone; },
                        [&field, written = field] { field = written; }});
    }
    bool holds(quint64 save, const void* field) const;
    void keep(CoreContext& context, quint64 save, Take take);

    // In the order the undo met them: the last change first.
    struct Written {
        quint64 save = 0;
        std::vector<Take> takes;
        std::vector<std::function<void()>> notKept;
    };
    std::optional<Written> written_;
    // Where the object is listed while it keeps what a save wrote
    // (SaveScope::learnSavesInDoubt finds it there).
    std::weak_ptr<std::set<WrittenInDoubt*>> listedIn_;
};

// The table of a business object: its name and key column.
struct RowTable {
    QString name;
    QString key;
};

// How a row is written when it is not there.
enum class MissingRow { Gone, Add };

// The one way a business object's row is written. A key of -1 adds a row and
// takes its new key. Any other key edits the row with that key: check, when
// given, looks at the stored row first and a non-zero code ends the write;
// a missing row gives 303, or with MissingRow::Add is added under that key.
// columns sets the data columns. Database errors are raised.
// With a column to give back, the write gives its value as stored into
// returned (a stamp the database may round), in the same round trip.
int32_t writeRow(db::Database& database, const RowTable& table, int32_t& key,
                 const std::function<void(db::Recordset&)>& columns,
                 const std::function<int32_t(const db::Recordset&)>& check = {}, MissingRow missing = MissingRow::Gone,
                 const QString& returnColumn = {}, QVariant* returned = nullptr);

// The result code a save gives for a database error it maps: a change of the
// same rows by another transaction 304, a database another workstation kept
// busy beyond the wait db::err::Busy (its message says so), a missing
// related row 302; none for any other error.
std::optional<int32_t> mappedSaveError(const db::DbError& error, bool mapConflict, bool mapRelatedMissing);

}  // namespace plankora
