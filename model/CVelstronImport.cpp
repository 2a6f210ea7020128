#include "CVelstronImport.h"

#include "ModelContext.h"

namespace plankora {

namespace {

// Empty names are stored as Null.
QVariant nameValue(const QString& name) { return name.isEmpty() ? QVariant() : QVariant(name); }

}  // namespace

void CVelstronImport::Copy(const CVelstronImport& other) {
    jobName_ = other.jobName_;
    levelName_ = other.levelName_;
    dirty_ = true;
}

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

void CVelstronImport::LoadFromRecordset(const db::Recordset& rs) {
    kvJobID_ = rs.value(QStringLiteral("KVJobID")).toInt();
    jobName_ = rs.value(QStringLiteral("Name")).toString();
    levelName_ = rs.value(QStringLiteral("LevelName")).toString();
    dirty_ = false;
}

void CVelstronImport::save() {
    if (!IsDirty())
        return;
    auto& d = context_->Database();
    if (IsNew()) {
        // Empty names are stored as Null and so never match: such a level
        // always gets a row of its own.
        auto rs = d.openRecordset(QStringLiteral("SELECT KVJobID FROM VelstronLevel WHERE Name = ? AND LevelName = ? ORDER BY KVJobID"),
                                  {jobName_, levelName_}, db::RecordsetType::Snapshot);
        if (rs.eof()) {
            d.execute(QStringLiteral("INSERT INTO VelstronLevel (Name, LevelName) VALUES (?, ?)"),
                      {nameValue(jobName_), nameValue(levelName_)});
            kvJobID_ = static_cast<int32_t>(d.lastInsertId());
        } else {
            kvJobID_ = rs.value(0).toInt();
        }
    } else {
        // Renames the shared row for everything that uses it.
        d.execute(QStringLiteral("UPDATE VelstronLevel SET Name = ?, LevelName = ? WHERE KVJobID = ?"), {jobName_, levelName_, kvJobID_});
        if (d.recordsAffected() == 0)
            throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("No current record."));
    }
    dirty_ = false;
}

// ---------------------------------------------------------------------------

void CVelstronImportsCollection::Load(int32_t orderID) {
    auto rs = context_.Database().openRecordset(
        QStringLiteral("SELECT VelstronLevel.KVJobID, OrderID, Name, LevelName FROM VelstronLevel"
                       " INNER JOIN VelstronLink ON VelstronLevel.KVJobID = VelstronLink.KVJobID"
                       " WHERE VelstronLink.OrderID = ? ORDER BY VelstronLink.rowid"),
        {orderID}, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        auto level = std::make_shared<CVelstronImport>(context_);
        level->LoadFromRecordset(rs);
        addMember(level);
    }
}

std::shared_ptr<CVelstronImport> CVelstronImportsCollection::Add(const std::shared_ptr<CVelstronImport>& level) {
    for (const auto& member : *this)
        if (member->JobName() == level->JobName() && member->LevelName() == level->LevelName())
            return member;
    addMember(level);
    return level;
}

void CVelstronImportsCollection::Remove(const std::shared_ptr<CVelstronImport>& level) {
    for (int i = 0; i < Count(); ++i) {
        if (itemAt(i) == level) {
            removeAt(i);
            return;
        }
    }
}

void CVelstronImportsCollection::Copy(const CVelstronImportsCollection& other) {
    clear();
    for (const auto& source : other) {
        auto level = std::make_shared<CVelstronImport>(context_);
        level->Copy(*source);
        addMember(level);
    }
}

void CVelstronImportsCollection::save() {
    for (const auto& level : *this)
        level->save();
}

}  // namespace plankora
