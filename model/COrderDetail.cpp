/*
 * Holds the items of an order: how they are read, checked, copied, saved and deleted, and which of
 * them an import lets in. An item is stored in one of two tables, chosen by whether the group of
 * its product is cuttable, and rowCuttable_ remembers the table its row was last read from or
 * written to. The list reads both tables with listSql and fills each item through loadFrom. Its
 * save passes the valid items to saveAll, which writes them as a batch, while save() writes one
 * item through the base class and beforeWrite. Both ways need the design-job level and the table
 * settled first, because rowValues builds the row from them.
 */
#include "COrderDetail.h"

#include "CLength.h"
#include "CatalogueChecks.h"
#include "CProduct.h"
#include "CProductGroup.h"
#include "CVelstronImport.h"
#include "ModelContext.h"

#include "core/context/Locks.h"
#include "core/db/Cursor.h"
#include "core/db/WriteBatch.h"

#include <algorithm>

namespace plankora {

namespace {

// listSql spells both table names out in its own SQL, so a renamed table has to be changed there
// as well.
const QString kCuttable = QStringLiteral("CuttableOrderDetails");
const QString kNonCuttable = QStringLiteral("NonCuttableOrderDetails");

}  // namespace

COrderDetail::COrderDetail(ModelContext& context) : CEntity(context) {}
COrderDetail::~COrderDetail() = default;

QString COrderDetail::tableOf(bool cuttable) { return cuttable ? kCuttable : kNonCuttable; }

// The table of the stored row comes first, and the kind of the present product counts only when
// there is no such row yet. After an unsaved change of kind a delete therefore still finds the old
// row. IsCuttable() is evaluated in either case, as it is an ordinary argument of value_or.
const CEntity::Table& COrderDetail::table() const {
    static const Table cuttable{kCuttable, QStringLiteral("OrderDetailsID"), false};
    static const Table nonCuttable{kNonCuttable, QStringLiteral("OrderDetailsID"), false};
    const bool c = rowCuttable_.value_or(IsCuttable());
    return c ? cuttable : nonCuttable;
}

// Marks the item changed even when the level is the same. A null level is allowed: the next write
// puts level 1 in its place.
void COrderDetail::setKVOImportRef(std::shared_ptr<CVelstronImport> level) {
    kvoImportRef_ = std::move(level);
    dirty_ = true;
}

// Product and stock length share one variant, so setting either drops the other. rowCuttable_ is
// left alone on purpose of the save, which compares it with the new kind to see whether the row
// has to move.
void COrderDetail::setProductRef(std::shared_ptr<CProduct> product) {
    productRef_ = product ? ProductReference(std::move(product)) : ProductReference();
    dirty_ = true;
}

void COrderDetail::setProductRef(std::shared_ptr<CLength> length) {
    productRef_ = length ? ProductReference(std::move(length)) : ProductReference();
    dirty_ = true;
}

void COrderDetail::clearProductRef() {
    productRef_ = std::monostate{};
    dirty_ = true;
}

// Null when the reference is empty or holds a stock length; the other methods tell the two kinds
// apart by testing these pointers.
std::shared_ptr<CProduct> COrderDetail::ProductRefAsProduct() const {
    if (const auto* p = std::get_if<std::shared_ptr<CProduct>>(&productRef_))
        return *p;
    return nullptr;
}

std::shared_ptr<CLength> COrderDetail::ProductRefAsLength() const {
    if (const auto* l = std::get_if<std::shared_ptr<CLength>>(&productRef_))
        return *l;
    return nullptr;
}

// The group of the product decides. A stock length or an empty reference is never cuttable, so a
// true result also means that ProductRefAsProduct() is not null, which the save and the brand
// check rely on.
bool COrderDetail::IsCuttable() const {
    const auto product = ProductRefAsProduct();
    if (!product)
        return false;
    return context_.ProductGroups().Item(CProductGroupsCollection::keyOf(product->ProductGroupID()))->IsCuttable();
}

// Unlike IsCuttable, this asks the group for a stock length too; an item without a reference is in
// no group and gives false.
bool COrderDetail::IsKVO() const {
    int32_t groupID = 0;
    if (const auto product = ProductRefAsProduct())
        groupID = product->ProductGroupID();
    else if (const auto length = ProductRefAsLength())
        groupID = length->ProductGroupID();
    else
        return false;
    return context_.ProductGroups().Item(CProductGroupsCollection::keyOf(groupID))->IsKVO();
}

QString COrderDetail::ObjType() const { return context_.GetMessage(16100); }

QString COrderDetail::ObjDesc() const {
    if (const auto length = ProductRefAsLength())
        return length->ObjDesc();
    if (const auto product = ProductRefAsProduct())
        return product->ObjDesc();
    return QString();
}

// The list's save writes only items that pass here. The tests run from the reference outward,
// since the catalogue check needs one of the two pointers.
bool COrderDetail::IsValid() const {
    const auto product = ProductRefAsProduct();
    const auto length = ProductRefAsLength();
    if (!product && !length)
        return false;
    if (product ? !CatalogueChecks::isValid(context_, product) : !CatalogueChecks::isValid(context_, length))
        return false;
    // Only an item cut from a product must state a length; for a stock length the field is not
    // looked at.
    if (product && desiredLength_ == 0.0f)
        return false;
    if (kvoImportRef_ && !kvoImportRef_->IsValid())
        return false;
    // A label of 255 characters passes and one of 256 does not; a missing level is no obstacle,
    // but a quantity of 0 is.
    return plotLabel_.size() <= 255 && qty_ != 0;
}

// Takes the content but not the key, the order or rowCuttable_, so this item keeps its own place
// in the database. The product or length object is shared with the other item.
void COrderDetail::Copy(const COrderDetail& other) {
    desiredLength_ = other.desiredLength_;
    isBlocking_ = other.isBlocking_;
    plotLabel_ = other.plotLabel_;
    productRef_ = other.productRef_;
    qty_ = other.qty_;
    kvoImportRef_.reset();
    if (other.kvoImportRef_) {
        // The level gets an object of its own under this item's order, so that a later change to
        // one item's level does not show in the other's.
        kvoImportRef_ = std::make_shared<CVelstronImport>(context_);
        kvoImportRef_->setOrderID(orderID_);
        kvoImportRef_->Copy(*other.kvoImportRef_);
    }
    dirty_ = true;
}

// isCuttable picks the table to search. A new item has no row and returns 0 unread; when the row
// is missing, kNotFound comes back before any field is touched.
int32_t COrderDetail::Load(int32_t /*orderDetailID*/, bool isCuttable) {
    if (IsNew())
        return 0;
    // Always the item's own row: its own order and key.
    auto rs = context_.Database().openRecordset(listSql(isCuttable) + QStringLiteral(" WHERE d.OrderID = ? AND d.OrderDetailsID = ?"),
                                                {orderID_, key_}, db::RecordsetType::Snapshot);
    if (rs.eof())
        return kNotFound;
    LoadFromRecordset(rs, isCuttable);
    return 0;
}

// loadingCuttable_ has to be set before the base class reads, because readRow chooses its columns
// by it. rowCuttable_ follows only after the read, so an exception leaves the earlier value.
void COrderDetail::LoadFromRecordset(const db::Recordset& rs, bool isCuttable) {
    loadingCuttable_ = isCuttable;
    CEntity::LoadFromRecordset(rs);
    rowCuttable_ = isCuttable;
}

// Looks the column names up once for a whole read instead of once a row. The two queries differ in
// their columns, so positions found for one must not be used with the other.
COrderDetail::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("OrderDetailsID"), false),
      orderID(row.fieldIndex(QStringLiteral("OrderID"))),
      plotLabel(row.fieldIndex(QStringLiteral("PlotLabel"))),
      qty(row.fieldIndex(QStringLiteral("Qty"))),
      kvJobID(row.fieldIndex(QStringLiteral("KVJobID"))),
      levelKVJobID(row.fieldIndex(QStringLiteral("LevelKVJobID"))),
      productGroupID(row.fieldIndex(QStringLiteral("ProductGroupID"))),
      desiredLength(row.fieldIndex(QStringLiteral("DesiredLength"))),
      isBlocking(row.fieldIndex(QStringLiteral("IsBlocking"))),
      productID(row.fieldIndex(QStringLiteral("ProductID"))),
      lengthID(row.fieldIndex(QStringLiteral("LengthID"))) {}

// The list's counterpart of LoadFromRecordset: the caller passes positions worked out once, and
// the item ends up clean and tied to the table it was read from.
void COrderDetail::loadFrom(const db::Fields& row, const Columns& columns, bool isCuttable) {
    loadingCuttable_ = isCuttable;
    takeKeyAndStamps(row, columns.keys);
    readRow(row, columns);
    dirty_ = false;
    rowCuttable_ = isCuttable;
}

// A single row has no positions prepared, so they are worked out here for it.
void COrderDetail::readColumns(const db::Recordset& rs) { readRow(rs, Columns(rs)); }

void COrderDetail::readRow(const db::Fields& row, const Columns& c) {
    orderID_ = row.intValue(c.orderID);
    plotLabel_ = row.textValue(c.plotLabel);
    qty_ = static_cast<int16_t>(row.intValue(c.qty));
    // The level comes with the row; a level whose row is gone is none.
    if (!row.isNull(c.kvJobID) && row.intValue(c.kvJobID) != -1 && !row.isNull(c.levelKVJobID)) {
        // A KVJobID of -1 counts as no level, just as null does. LevelKVJobID comes from the
        // joined table and is null when that row is missing, even if the item still carries a
        // number.
        auto level = std::make_shared<CVelstronImport>(context_);
        level->setOrderID(orderID_);
        level->LoadFromJoinedRow(row);
        kvoImportRef_ = level;
    }
    // Products and lengths come from the context's groups rather than being built from the row.
    // One that is not found there leaves the reference empty, and IsValid then refuses the item.
    auto& groups = context_.ProductGroups();
    const int32_t groupID = row.intValue(c.productGroupID);
    if (loadingCuttable_) {
        desiredLength_ = row.floatValue(c.desiredLength);
        isBlocking_ = row.boolValue(c.isBlocking);
        auto product = groups.GetProductByID(row.intValue(c.productID), groupID);
        productRef_ = product ? ProductReference(product) : ProductReference();
    } else {
        // The product ID of a stock length comes from the joined Lengths row, not from the item's
        // own columns.
        auto length = groups.GetLengthByID(row.intValue(c.lengthID), row.intValue(c.productID), groupID);
        productRef_ = length ? ProductReference(length) : ProductReference();
    }
}

// The left joins keep an item whose product, length or level is gone; each caller decides in its
// own WHERE, using the aliases d, p and l, whether to leave it out. The product group is read from
// the catalogue, as the item's part of the row is not relied on for it.
QString COrderDetail::listSql(bool cuttable) {
    const QString level = CVelstronImport::joinedColumns(QStringLiteral("v")) + QStringLiteral(", v.KVJobID AS LevelKVJobID");
    return cuttable ? QStringLiteral("SELECT d.*, p.ProductGroupID, %1 FROM CuttableOrderDetails d"
                                     " LEFT JOIN Products p ON p.ProductID = d.ProductID"
                                     " LEFT JOIN VelstronLevel v ON v.KVJobID = d.KVJobID")
                          .arg(level)
                    : QStringLiteral("SELECT d.*, l.ProductID, l.ProductGroupID, %1 FROM NonCuttableOrderDetails d"
                                     " LEFT JOIN Lengths l ON l.LengthsID = d.LengthID"
                                     " LEFT JOIN VelstronLevel v ON v.KVJobID = d.KVJobID")
                          .arg(level);
}

// Prepares everything rowValues needs: the table, the level and the catalogue object. The old
// values are kept first so that a rollback can restore them.
int32_t COrderDetail::beforeWrite() {
    const bool cuttable = IsCuttable();
    keepForRollback(rowCuttable_);
    keepForRollback(kvoImportRef_);
    if (!IsNew() && rowCuttable_ && *rowCuttable_ != cuttable) {
        // The kind changed: the row moves, and only this item's row.
        auto& d = context_.Database();
        d.execute(QStringLiteral("DELETE FROM %1 WHERE OrderDetailsID = ? AND OrderID = ?").arg(tableOf(*rowCuttable_)), {key_, orderID_});
        // Nothing deleted means that the old row is already gone, so the save is refused before a
        // second row could appear in the other table.
        if (d.recordsAffected() == 0)
            return kDeletedByOther;
        // Without a key the item counts as new and is inserted. Say item 57 was cuttable and now
        // has a stock length: row 57 leaves CuttableOrderDetails and the row in
        // NonCuttableOrderDetails gets a key of its own.
        key_ = -1;
    }
    rowCuttable_ = cuttable;

    // Every item written has a design-job level: level 1 when it was not imported.
    if (!kvoImportRef_) {
        auto level = std::make_shared<CVelstronImport>(context_);
        level->setOrderID(orderID_);
        level->Load(CVelstronImport::kNotImported);
        kvoImportRef_ = level;
    }
    // The level goes before the item, whose row stores the level's KVJobID.
    kvoImportRef_->save();
    // The catalogue object is saved with the item; its own save puts it back
    // should this one roll back.
    if (cuttable)
        ProductRefAsProduct()->save(false);
    else
        ProductRefAsLength()->save(false);
    return 0;
}

// Both ways of saving take their columns from here, so a new column needs adding only once.
// rowCuttable_ and kvoImportRef_ must be set beforehand, as both are dereferenced without a test.
std::vector<std::pair<QString, QVariant>> COrderDetail::rowValues() const {
    std::vector<std::pair<QString, QVariant>> values = {{QStringLiteral("OrderID"), orderID_},
                                                        {QStringLiteral("PlotLabel"), plotLabel_},
                                                        {QStringLiteral("Qty"), qty_},
                                                        {QStringLiteral("KVJobID"), kvoImportRef_->KVJobID()}};
    if (*rowCuttable_) {
        values.emplace_back(QStringLiteral("DesiredLength"), desiredLength_);
        values.emplace_back(QStringLiteral("IsBlocking"), isBlocking_);
        values.emplace_back(QStringLiteral("ProductID"), ProductRefAsProduct()->ProductID());
    } else {
        values.emplace_back(QStringLiteral("LengthID"), ProductRefAsLength()->LengthsID());
    }
    return values;
}

void COrderDetail::writeColumns(db::Recordset& rs) {
    for (const auto& [column, value] : rowValues())
        rs.setValue(column, value);
}

// The steps are those of saveRow, which the rules below adjust for items; beforeWrite and
// writeColumns supply the parts that are particular to them.
int32_t COrderDetail::save(bool bKeepLock) {
    SaveRules rules;
    // A product of a group that is not cuttable has no stock length to store.
    rules.check = [this] { return (IsCuttable() ? !ProductRefAsProduct() : !ProductRefAsLength()) ? kNoStockLength : 0; };
    rules.checkPlace = SaveRules::Check::AfterLock;
    rules.lockNew = true;
    rules.mapConflict = true;
    rules.mapRelatedMissing = true;
    rules.releaseOnError = false;  // the lock stays with the item
    rules.hourglass = true;
    return saveRow(rules, bKeepLock);
}

// The steps of save() for each item, in the same order and with the same
// refusals, but the round trips to the server: the lock the items share is
// taken once, the design-job level of items without one is read once, the
// catalogue objects' locks are given back together with the rows, and the
// rows (a kind's move, an edit, a new row) go in one batch.
int32_t COrderDetail::saveAll(ModelContext& context, const std::vector<std::shared_ptr<COrderDetail>>& items, bool keepLock,
                              bool lockHeld) {
    if (items.empty())
        return 0;
    BusyPointer busy(context.prompter());
    auto& d = context.Database();
    const bool singleUser = context.SingleUserMode();
    // Only changed items are written, but the clean ones still take part in finish, which handles
    // the lock flags of the whole list.
    std::vector<COrderDetail*> dirty;
    for (const auto& item : items)
        if (item->IsDirty())
            dirty.push_back(item.get());
    // What each item's save ends with: its lock kept or given back.
    const auto finish = [&](int32_t result) {
        for (const auto& item : items)
            if (!keepLock)
                item->locked_ = false;
        return result;
    };
    if (dirty.empty())
        return finish(0);
    // Settling earlier saves can show that an item is deleted after all, so the filter comes after
    // it and the list is tested for empty again before front() is used.
    settleOwnSaves(dirty);
    // One whose delete was kept after all has nothing left to write.
    std::erase_if(dirty, [](const COrderDetail* item) { return item->DeletedInDoubt(); });
    if (dirty.empty())
        return finish(0);

    // The lock: the order's own, held by the order or taken here once.
    bool locked = lockHeld || dirty.front()->locked_;
    try {
        // The items share one lock, so the first item's key stands for all of them. An empty
        // answer from SetDBLocks counts as granted.
        if (!locked)
            locked = SetDBLocks(context, {*dirty.front()->lockKey()}, context.CurrentUserID()).empty();
    } catch (const db::DbError& e) {
        // Busy returns without finish, which leaves the items' lock flags as they were.
        if (mappedSaveError(e, true, false) == db::err::Busy)
            return db::err::Busy;
        throw;
    }
    if (!locked)
        return finish(kLockRefusedOnSave);
    // Runs through all items before anything is written, so one without the object its kind needs
    // stops the save while no row has changed.
    for (COrderDetail* item : dirty) {
        item->locked_ = true;
        const bool cuttable = item->IsCuttable();
        if (cuttable ? !item->ProductRefAsProduct() : !item->ProductRefAsLength())
            return finish(kNoStockLength);
    }

    try {
        // One place for each changed item, filled by the callbacks of the batch. It is declared
        // before the batch because those callbacks refer to it.
        std::vector<int32_t> refusals(dirty.size(), 0);
        db::WriteBatch rows(d);
        // The design-job level of items without one: level 1, read once.
        std::shared_ptr<CVelstronImport> notImported;
        std::vector<CEntity*> cleanCatalogue;
        for (size_t i = 0; i < dirty.size(); ++i) {
            COrderDetail& item = *dirty[i];
            // Each value is kept before the steps below change it; kept later, a rollback would
            // restore the changed value.
            item.keepForRollback(item.key_);
            item.keepForRollback(item.dirty_);
            item.keepForRollback(item.lastModified_);
            item.keepForRollback(item.lastModifiedBy_);
            item.keepForRollback(item.rowCuttable_);
            item.keepForRollback(item.kvoImportRef_);
            const bool cuttable = item.IsCuttable();
            // The values for the delete are copied into the batch here, so setting key_ to -1
            // afterwards does not affect it. The second loop then sees a new item and inserts it
            // into the other table.
            if (!item.IsNew() && item.rowCuttable_ && *item.rowCuttable_ != cuttable) {
                // The kind changed: the row moves, and only this item's row.
                rows.execute(QStringLiteral("DELETE FROM %1 WHERE OrderDetailsID = ? AND OrderID = ?").arg(tableOf(*item.rowCuttable_)),
                             {item.key_, item.orderID_}, [&refusals, i](int deleted) {
                                 if (deleted == 0)
                                     refusals[i] = kDeletedByOther;
                             });
                item.key_ = -1;
            }
            item.rowCuttable_ = cuttable;
            if (!item.kvoImportRef_) {
                // Level 1 is read for the first item that lacks a level and copied for the rest,
                // so ten such items cost one read but still have ten separate objects.
                if (!notImported) {
                    notImported = std::make_shared<CVelstronImport>(context);
                    notImported->setOrderID(item.orderID_);
                    notImported->Load(CVelstronImport::kNotImported);
                }
                auto level = std::make_shared<CVelstronImport>(*notImported);
                level->setOrderID(item.orderID_);
                item.kvoImportRef_ = level;
            }
            // Saved in this loop because the next one puts the level's KVJobID into the row.
            item.kvoImportRef_->save();
            // The catalogue object is saved with the item; its own save puts
            // it back should this one roll back. One that is not changed
            // only gives its lock back, with the rows.
            const std::shared_ptr<CEntity> object = cuttable ? std::shared_ptr<CEntity>(item.ProductRefAsProduct())
                                                             : std::shared_ptr<CEntity>(item.ProductRefAsLength());
            if (object->IsDirty()) {
                if (cuttable)
                    item.ProductRefAsProduct()->save(false);
                else
                    item.ProductRefAsLength()->save(false);
            } else if (std::find(cleanCatalogue.begin(), cleanCatalogue.end(), object.get()) == cleanCatalogue.end()) {
                // Items may refer to the same object; listing it once gives its lock back once.
                cleanCatalogue.push_back(object.get());
            }
        }
        for (CEntity* object : cleanCatalogue) {
            // In single-user mode no lock rows are deleted and only the flag is cleared. Otherwise
            // the statement matches the current operator's row alone, leaving the locks of others
            // in place.
            if (!singleUser)
                if (const auto key = object->refusedLock())
                    rows.execute(QStringLiteral("DELETE FROM ResourceLocks WHERE LockType = ? AND ObjectID = ? AND OperatorID = ?"),
                                 {key->lockType, key->objectID, context.CurrentUserID()});
            setLocked(*object, false);
        }
        // By now each item has its table, level and catalogue object, so its row can be put
        // together.
        for (size_t i = 0; i < dirty.size(); ++i) {
            COrderDetail& item = *dirty[i];
            QStringList columns, marks;
            QVariantList values;
            // Names, marks and values grow together and must stay in step: a stock length gives
            // five of each, a cuttable item seven.
            for (const auto& [column, value] : item.rowValues()) {
                columns << d.quoteName(column);
                marks << QStringLiteral("?");
                values << value;
            }
            const QString table = d.quoteName(tableOf(*item.rowCuttable_));
            // Also true for an item whose kind changed, since its key was reset above.
            if (item.IsNew()) {
                rows.insert(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING OrderDetailsID")
                                .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                            values, [&item](qint64 key) { item.key_ = static_cast<int32_t>(key); });
            } else {
                // The key goes last, as its mark in the WHERE clause follows those of the columns.
                values << item.key_;
                // The separator supplies every mark but the last, which the text itself holds:
                // columns A and B become "A = ?, B = ?".
                rows.execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE OrderDetailsID = ?").arg(table, columns.join(QStringLiteral(" = ?, "))),
                             values, [&refusals, i](int updated) {
                                 if (updated == 0 && refusals[i] == 0)
                                     refusals[i] = kDeletedByOther;
                             });
            }
        }
        // The callbacks have to have run before refusals is read, so the batch is sent first.
        rows.flush();
        // The first refusal in item order is the result, and the items stay dirty because the
        // flags are cleared only further down.
        for (const int32_t refusal : refusals)
            if (refusal != 0)
                return finish(refusal);
        for (COrderDetail* item : dirty)
            item->dirty_ = false;
    } catch (const db::DbError& e) {
        // An error with a refusal code becomes the result and any other is thrown on. Busy again
        // skips finish, so the lock flags stay set.
        if (const auto code = mappedSaveError(e, true, true))
            return *code == db::err::Busy ? *code : finish(*code);
        throw;
    }
    return finish(0);
}

int32_t COrderDetail::Delete(bool bKeepLock) {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    BusyPointer busy(context_.prompter());
    // Stays 0 for an item that was never stored, as there is no row to delete.
    int32_t result = 0;
    try {
        // The row lies in the table it was last written to (table()).
        if (!IsNew())
            result = ensureLocked() ? deleteRow(kInUse) : kLockRefusedOnDelete;
    } catch (...) {
        // An exception must not leave the lock behind when the caller did not ask to keep it.
        if (!bKeepLock)
            ReleaseLock();
        throw;
    }
    if (bKeepLock)
        locked_ = false;  // the lock row is the order's: it stays
    else
        ReleaseLock();
    return result;
}

void COrderDetail::CancelEdit() {
    // The row is read from the table that holds it, so a change of kind is
    // undone too.
    if (dirty_ && rowCuttable_)
        Load(key_, *rowCuttable_);
    // Runs after the reload, so it reaches the level and the product or length of the stored row
    // rather than those chosen during the edit.
    if (kvoImportRef_)
        kvoImportRef_->CancelEdit();
    if (const auto product = ProductRefAsProduct())
        product->CancelEdit();
    else if (const auto length = ProductRefAsLength())
        length->CancelEdit();
}

// Reads from the table that holds the row, even when an unsaved edit has changed the item's kind.
int32_t COrderDetail::Refresh() {
    if (IsNew())
        return 0;
    return Load(key_, rowCuttable_.value_or(IsCuttable()));
}

// ---------------------------------------------------------------------------

void COrderDetailsCollection::Load(int32_t orderID) {
    // Kept for Refresh, which reads the same order again.
    orderID_ = orderID;
    auto& d = context_.Database();
    // Items whose product or stock length is gone are left out.
    for (const bool cuttable : {true, false}) {
        // The cuttable items come first and then the others, each by key: cuttable 4 and 9 with
        // non-cuttable 2 give the order 4, 9, 2.
        db::Cursor rows(d, COrderDetail::listSql(cuttable) +
                               (cuttable ? QStringLiteral(" WHERE d.OrderID = ? AND p.ProductID IS NOT NULL ORDER BY d.OrderDetailsID")
                                         : QStringLiteral(" WHERE d.OrderID = ? AND l.LengthsID IS NOT NULL ORDER BY d.OrderDetailsID")),
                        {orderID});
        const COrderDetail::Columns columns(rows);
        while (rows.next()) {
            auto item = std::make_shared<COrderDetail>(context_);
            item->loadFrom(rows, columns, cuttable);
            addMember(std::move(item));
        }
    }
}

// A list built by Add, Copy or setMembers alone has no order to read from, so it is left as it is.
void COrderDetailsCollection::Refresh() {
    if (orderID_ <= 0)
        return;
    readAgain([this] { Load(orderID_); });
}

// With the filter on, an item that does not pass is dropped without any word to the caller. Items
// outside the KVO groups pass in any case.
void COrderDetailsCollection::Add(const std::shared_ptr<COrderDetail>& item, bool bAddWithFilter) {
    if (bAddWithFilter && !PassesImportFilter(*item, false))
        return;
    addMember(item);
}

// Compares the objects themselves, not their keys, so new items that have no key yet can be told
// apart.
void COrderDetailsCollection::Remove(const std::shared_ptr<COrderDetail>& item) {
    for (int i = 0; i < Count(); ++i) {
        if (itemAt(i) == item) {
            removeAt(i);
            return;
        }
    }
}

// Clears first, so the other list must not be this one. The copies are new items and are not given
// an order here.
void COrderDetailsCollection::Copy(const COrderDetailsCollection& other) {
    clear();
    for (const auto& source : other) {
        auto item = std::make_shared<COrderDetail>(context_);
        item->Copy(*source);
        addMember(item);
    }
}

int32_t COrderDetailsCollection::save(bool bKeepLock, bool lockHeld) {
    // Stays open to the end of the method, covering the validity tests as well as the save.
    CatalogueChecks checks(context_);
    bool skipped = false;
    std::vector<std::shared_ptr<COrderDetail>> valid;
    for (const auto& item : members()) {
        if (item->IsValid())
            valid.push_back(item);
        else
            skipped = true;
    }
    // A refusal returns before the list is read again, so the skipped items keep their edits in
    // that case.
    if (const int32_t result = COrderDetail::saveAll(context_, valid, bKeepLock, lockHeld))
        return result;
    // Items that were not valid have not been written; reading again brings the list back to what
    // is stored.
    if (skipped)
        Refresh();
    return 0;
}

std::vector<std::shared_ptr<COrderDetail>> COrderDetailsCollection::members() const {
    std::vector<std::shared_ptr<COrderDetail>> all;
    for (const auto& item : *this)
        all.push_back(item);
    return all;
}

// Takes a list as members() returned it, which is separate from this one and so survives the
// clear.
void COrderDetailsCollection::setMembers(const std::vector<std::shared_ptr<COrderDetail>>& members) {
    clear();
    for (const auto& item : members)
        addMember(item);
}

// Chooses an import switch by the start of the plot label; the item passes when that switch is on
// and its brand is let in as well. With extended set, items outside the KVO groups are tested too.
bool COrderDetailsCollection::PassesImportFilter(const COrderDetail& item, bool extended) {
    if (!extended && !item.IsKVO())
        return true;
    const QString label = item.PlotLabel();
    const QString two = label.left(2);
    // An empty label gives a null character that matches no letter, so the item falls under the
    // joists, the default below.
    const QChar first = label.isEmpty() ? QChar() : label.front();
    auto is = [&](std::initializer_list<const char*> prefixes) {
        for (const char* p : prefixes)
            if (two == QLatin1String(p))
                return true;
        return false;
    };
    ImportSwitch use = ImportSwitch::ImportJoists;
    // The pairs are compared with upper and lower case as written and come before the single
    // letters: "Pc12" is closure, while "P3" reaches the rule for P and is rectangular.
    if (is({"Hd"}))
        use = ImportSwitch::ImportHeaders;
    else if (is({"Rm", "Cc", "Pc"}))
        use = ImportSwitch::ImportClosure;
    else if (is({"Bk", "Eb"}))
        use = ImportSwitch::ImportBlocking;
    else if (is({"Sb"}))
        use = ImportSwitch::ImportSquashBlocks;
    else if (is({"Cr"}))
        use = ImportSwitch::ImportCantileverReinforcement;
    else if (is({"Xb"}))
        use = ImportSwitch::ImportCrossBracing;
    else if (is({"Cf"}))
        use = ImportSwitch::ImportJoists;
    else if (is({"Oh"}))
        use = ImportSwitch::ImportOverhangs;
    else if (is({"Sh"}))
        use = ImportSwitch::ImportSheathing;
    else if (is({"Bb"}))
        use = ImportSwitch::ImportBackerBlocks;
    else if (is({"Wb"}))
        use = ImportSwitch::ImportWebStiffeners;
    else if (is({"Fb"}))
        use = ImportSwitch::ImportFillerBlocks;
    else if (is({"Bg", "Am"}))
        use = ImportSwitch::ImportAdditionalMaterials;
    else if (is({"TS"}) || first == QLatin1Char('M') || first == QLatin1Char('P'))
        use = ImportSwitch::ImportRectangular;
    else if (first == QLatin1Char('H'))
        use = item.IsCuttable() ? ImportSwitch::ImportJoists : ImportSwitch::ImportHangers;
    if (!context_.importSwitch(use))
        return false;
    return passesBrand(item);
}

// Concerns cuttable KVO items only. A product without a row in the cross-reference table passes,
// whereas one with a row of a type not listed below is refused, as is a value that is not a
// number, which toInt turns into 0.
bool COrderDetailsCollection::passesBrand(const COrderDetail& item) {
    if (!item.IsKVO() || !item.IsCuttable())
        return true;
    auto& translations = context_.getCrossRefTable();
    // Moves the table to the matching row, from which the type is then read.
    if (!translations.findFirst(QStringLiteral("ProductID"), item.ProductRefAsProduct()->ProductID()))
        return true;
    switch (translations.value(QStringLiteral("VelstronProductType")).toInt()) {
    case 100:
        return context_.importSwitch(ImportSwitch::ImportOstrel);
    case 200:
        return context_.importSwitch(ImportSwitch::ImportBrevalt);
    case 300:
        return context_.importSwitch(ImportSwitch::ImportQuennor);
    case 400:
        return context_.importSwitch(ImportSwitch::ImportLindevo);
    case 500:
        return context_.importSwitch(ImportSwitch::ImportHestrel);
    default:
        return false;
    }
}

}  // namespace plankora
