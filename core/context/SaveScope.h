#pragma once

#include "core/db/Database.h"
#include "core/db/Recordset.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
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
    explicit SaveScope(CoreContext& context);
    ~SaveScope();
    SaveScope(const SaveScope&) = delete;
    SaveScope& operator=(const SaveScope&) = delete;

    void commit();
    void rollback();

    // Registers with the innermost open scope of the context; outside any
    // scope there is nothing to undo and nothing is kept.
    static void remember(CoreContext& context, std::function<void()> undo);

private:
    void end();

    CoreContext& context_;
    SaveScope* outer_;
    db::Transaction transaction_;
    std::vector<std::function<void()>> undo_;
    bool open_ = true;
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
