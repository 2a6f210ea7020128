/*
 * Reads and writes rows that pair a job name with a level name, and gathers the ones linked to an
 * order. The collection's Load joins selectSql and orderBy into one query, finds the column
 * positions once, and passes each row through addLoaded to loadFrom. On saving, each level decides
 * for itself whether to do nothing, adopt an existing row, add one or rename its own. That choice
 * rests on two things: an id of -1, which marks a new level, and the dirty flag, which loading
 * clears.
 */
#include "CVelstronImport.h"

#include "ModelContext.h"

#include "core/context/SaveScope.h"
#include "core/db/Cursor.h"

namespace plankora {

namespace {

// Empty names are stored as Null.
QVariant nameValue(const QString& name) { return name.isEmpty() ? QVariant() : QVariant(name); }

}  // namespace

// The id stays as it is, so copying into a stored level makes its next save rename that row, while
// copying into a new one makes save look the names up.
void CVelstronImport::Copy(const CVelstronImport& other) {
    jobName_ = other.jobName_;
    levelName_ = other.levelName_;
    dirty_ = true;
}

// Edits are undone by reading the row again. A new level still counts as dirty afterwards, because
// IsDirty also tests for the id -1.
void CVelstronImport::CancelEdit() {
    if (dirty_)
        Load(kvJobID_);
    dirty_ = false;
}

void CVelstronImport::Load(int32_t kvJobID) {
    auto rs = context_->Database().openRecordset(QStringLiteral("SELECT * FROM VelstronLevel WHERE KVJobID = ?"), {kvJobID},
                                                 db::RecordsetType::Snapshot);
    if (!rs.eof())
        LoadFromRecordset(rs);
}

// The aliases keep these columns apart from a Name column of the query they are joined into.
// KVJobID is not among them, so that query must select it itself for LoadFromJoinedRow.
QString CVelstronImport::joinedColumns(const QString& alias) {
    return QStringLiteral("%1.Name AS LevelJobName, %1.LevelName AS LevelLevelName").arg(alias);
}

void CVelstronImport::LoadFromJoinedRow(const db::Fields& row) {
    auto field = [&row](const QString& name) {
        const int i = row.fieldIndex(name);
        if (i < 0)
            throw db::DbError(db::err::ItemNotFound, QStringLiteral("Item not found in this collection: no field '%1'.").arg(name));
        return i;
    };
    kvJobID_ = row.intValue(field(QStringLiteral("KVJobID")));
    jobName_ = row.textValue(field(QStringLiteral("LevelJobName")));
    levelName_ = row.textValue(field(QStringLiteral("LevelLevelName")));
    dirty_ = false;
}

void CVelstronImport::LoadFromRecordset(const db::Recordset& rs) {
    kvJobID_ = rs.value(QStringLiteral("KVJobID")).toInt();
    jobName_ = rs.value(QStringLiteral("Name")).toString();
    levelName_ = rs.value(QStringLiteral("LevelName")).toString();
    dirty_ = false;
}

// Looked up once per read, so that loadFrom can take values by position for each row. loadFrom
// leaves orderID_ alone, although the row's position for it is kept here.
CVelstronImport::Columns::Columns(const db::Fields& row)
    : kvJobID(row.fieldIndex(QStringLiteral("KVJobID"))),
      orderID(row.fieldIndex(QStringLiteral("OrderID"))),
      name(row.fieldIndex(QStringLiteral("Name"))),
      levelName(row.fieldIndex(QStringLiteral("LevelName"))) {}

void CVelstronImport::loadFrom(const db::Fields& row, const Columns& columns) {
    kvJobID_ = row.intValue(columns.kvJobID);
    jobName_ = row.textValue(columns.name);
    levelName_ = row.textValue(columns.levelName);
    dirty_ = false;
}

void CVelstronImport::save() {
    if (!IsDirty())
        return;
    auto& d = context_->Database();
    // Registered before anything below changes the id or the flag, with both captured by value.
    // The names need no copy, since save does not alter them. The callback holds a plain this
    // pointer, so the level must outlive any use of it.
    SaveScope::remember(*context_, [this, id = kvJobID_, dirty = dirty_] {
        kvJobID_ = id;
        dirty_ = dirty;
    });
    const RowTable table{QStringLiteral("VelstronLevel"), QStringLiteral("KVJobID")};
    if (IsNew()) {
        // Empty names are stored as Null and so never match: such a level
        // always gets a row of its own.
        auto rs = d.openRecordset(QStringLiteral("SELECT KVJobID FROM VelstronLevel WHERE Name = ? AND LevelName = ? ORDER BY KVJobID"),
                                  {jobName_, levelName_}, db::RecordsetType::Snapshot);
        if (rs.eof()) {
            writeRow(d, table, kvJobID_, [this](db::Recordset& row) {
                row.setValue(QStringLiteral("Name"), nameValue(jobName_));
                row.setValue(QStringLiteral("LevelName"), nameValue(levelName_));
            });
        } else {
            // Adopts the stored row without writing to it, so levels with the same names share one
            // id. If several rows match, the query's ordering makes this the lowest id.
            kvJobID_ = rs.value(0).toInt();
        }
    } else {
        // Renames the shared row for everything that uses it.
        const int32_t result = writeRow(d, table, kvJobID_, [this](db::Recordset& row) {
            row.setValue(QStringLiteral("Name"), jobName_);
            row.setValue(QStringLiteral("LevelName"), levelName_);
        });
        // Throwing here skips the reset below, so a failed rename leaves the level dirty.
        if (result != 0)
            throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("No current record."));
    }
    dirty_ = false;
}

// ---------------------------------------------------------------------------

void CVelstronImportsCollection::Load(int32_t orderID) {
    // The job files' levels in the order they were imported (a level is made
    // as its job file is read), and the built-in level of items without one
    // (no name) after them.
    db::Cursor rows(context_.Database(), selectSql() + QStringLiteral(" WHERE VelstronLink.OrderID = ? ORDER BY ") + orderBy(), {orderID});
    const CVelstronImport::Columns columns(rows);
    while (rows.next())
        addLoaded(rows, columns);
}

QString CVelstronImportsCollection::selectSql() {
    // The inner join leaves out levels without a link and repeats a level once for each link it
    // has, with OrderID telling the repeats apart.
    return QStringLiteral("SELECT VelstronLevel.KVJobID, VelstronLink.OrderID, VelstronLevel.Name, VelstronLevel.LevelName FROM VelstronLevel"
                          " INNER JOIN VelstronLink ON VelstronLevel.KVJobID = VelstronLink.KVJobID");
}

QString CVelstronImportsCollection::orderBy() {
    // The CASE sorts before the id does: named rows 7 and 9 come ahead of a nameless row 1.
    return QStringLiteral("CASE WHEN VelstronLevel.Name IS NULL THEN 1 ELSE 0 END, VelstronLevel.KVJobID");
}

// Makes every row a member without the name comparison that Add does. The new members start out
// unchanged, so save passes over them until they are edited.
void CVelstronImportsCollection::addLoaded(const db::Fields& row, const CVelstronImport::Columns& columns) {
    auto level = std::make_shared<CVelstronImport>(context_);
    level->loadFrom(row, columns);
    addMember(level);
}

// Callers should go on with the returned level, as the one passed in is not a member when its
// names were already present.
std::shared_ptr<CVelstronImport> CVelstronImportsCollection::Add(const std::shared_ptr<CVelstronImport>& level) {
    for (const auto& member : *this)
        if (member->JobName() == level->JobName() && member->LevelName() == level->LevelName())
            return member;
    addMember(level);
    return level;
}

// Compares pointers, so a different object with equal names stays. Returning at once avoids going
// on with positions that the removal has shifted.
void CVelstronImportsCollection::Remove(const std::shared_ptr<CVelstronImport>& level) {
    for (int i = 0; i < Count(); ++i) {
        if (itemAt(i) == level) {
            removeAt(i);
            return;
        }
    }
}

// Clearing comes first, so the source has to be a different collection. The copies begin with the
// id -1, which makes save find or add their rows by name.
void CVelstronImportsCollection::Copy(const CVelstronImportsCollection& other) {
    clear();
    for (const auto& source : other) {
        auto level = std::make_shared<CVelstronImport>(context_);
        level->Copy(*source);
        addMember(level);
    }
}

// Members are saved in order, so a new level can adopt the row that an earlier one with the same
// nonempty names has just added. An exception leaves the later members unsaved.
void CVelstronImportsCollection::save() {
    for (const auto& level : *this)
        level->save();
}

}  // namespace plankora
