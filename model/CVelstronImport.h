#pragma once

#include "core/context/KeyedCollection.h"
#include "core/db/Recordset.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace plankora {

class ModelContext;

// One level of a job designed in the Velstron framing-design program that
// order items were imported from: the job's name and the level's name. A
// job and level pair is one shared row of VelstronLevel; the row KVJobID 1
// stands for the items that were not imported.
class CVelstronImport {
public:
    static constexpr int32_t kNotImported = 1;

    explicit CVelstronImport(ModelContext& context) : context_(&context) {}

    // The order the level was handed to: kept in memory only.
    int32_t OrderID() const { return orderID_; }
    void setOrderID(int32_t v) { orderID_ = v; }
    int32_t KVJobID() const { return kvJobID_; }
    void setKVJobID(int32_t v) { kvJobID_ = v; }
    QString LevelName() const { return levelName_; }
    void setLevelName(const QString& v) {
        levelName_ = v;
        dirty_ = true;
    }
    QString JobName() const { return jobName_; }
    void setJobName(const QString& v) {
        jobName_ = v;
        dirty_ = true;
    }

    // Takes the job and level names of another level (not its id or order).
    void Copy(const CVelstronImport& other);
    void CancelEdit();
    bool IsNew() const { return kvJobID_ == -1; }
    bool IsDirty() const { return IsNew() || dirty_; }
    // A job name of at most 255 characters and a level name of at most 30.
    bool IsValid() const { return jobName_.size() <= 255 && levelName_.size() <= 30; }
    // Reads the row; an id without a row leaves the object as it was.
    void Load(int32_t kvJobID);
    void LoadFromRecordset(const db::Recordset& rs);
    // Where a read of levels (selectSql) has each column.
    struct Columns {
        explicit Columns(const db::Fields& row);
        int kvJobID, orderID, name, levelName;
    };
    void loadFrom(const db::Fields& row, const Columns& columns);
    // From a row that carries the level's columns under the names of
    // joinedColumns (an item list reads its levels with its own rows).
    void LoadFromJoinedRow(const db::Fields& row);
    static QString joinedColumns(const QString& alias);
    void Refresh() {}
    void Unload() {}
    // A new level takes the row with the same names (letter case aside) or
    // adds one; a stored level renames its shared row. The save of the
    // order it belongs to puts it back should that roll back.
    void save();

private:
    ModelContext* context_;
    QString jobName_, levelName_;
    int32_t kvJobID_ = -1;
    int32_t orderID_ = 0;
    bool dirty_ = false;
};

// The design-job levels of one order, in the order they were added, reached
// by position; members carry no keys.
class CVelstronImportsCollection : public KeyedCollection<CVelstronImport> {
public:
    explicit CVelstronImportsCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("XI"); }

    // Appends the levels linked to the order.
    void Load(int32_t orderID);
    // The levels of orders: the columns of Columns, joined to the links
    // (VelstronLink) that name each level's order.
    static QString selectSql();
    // The order in which one order's levels are appended (imported ones as
    // they were made, the built-in level last).
    static QString orderBy();
    void addLoaded(const db::Fields& row, const CVelstronImport::Columns& columns);
    void Refresh() {}
    void Unload() { clear(); }
    // Appends the level, unless a member has the same job and level names
    // (letter case counts): that member is handed back instead.
    std::shared_ptr<CVelstronImport> Add(const std::shared_ptr<CVelstronImport>& level);
    // Removes the member at the position (from 0).
    void Remove(int index) { removeAt(index); }
    // Removes that very object, when it is a member.
    void Remove(const std::shared_ptr<CVelstronImport>& level);
    // New levels carrying the names of the other collection's levels.
    void Copy(const CVelstronImportsCollection& other);
    void save();

private:
    ModelContext& context_;
};

}  // namespace plankora
