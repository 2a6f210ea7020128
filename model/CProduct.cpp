/*
 * Moves products between the Products table and memory, checks and saves edits to them, and builds
 * the keyed collection of a group's products. Single loads and bulk loads meet in readRow, which
 * works on column positions resolved once per query. Stock lengths and ranked lengths are fetched
 * at first access, through the loaded catalogue when it can serve several products at once,
 * otherwise for this product alone. Validate serves as the check of a save, and afterWrite then
 * adjusts the on-order counts if the bundle size differs from the one last stored.
 */
#include "CProduct.h"

#include "CLength.h"
#include "CEntityCollections.h"
#include "CatalogueChecks.h"
#include "CProductGroup.h"
#include "CProductRank.h"
#include "ModelContext.h"

#include "core/context/CError.h"
#include "core/db/Cursor.h"
#include "core/db/QueryDef.h"

namespace plankora {

namespace {
const QString kSource = QStringLiteral("CProduct::");
}

CProduct::CProduct(ModelContext& context) : CEntity(context) {}

// Gives back a record lock still held when the object goes. The exception is dealt with here
// because one leaving a destructor would end the program.
CProduct::~CProduct() {
    if (!locked_)
        return;
    try {
        ReleaseLock();
    } catch (const std::exception& e) {
        CError(context_.prompter()).Handle(QStringLiteral("CProduct_Terminate"), e);
    }
}

const CEntity::Table& CProduct::table() const {
    static const Table t{QStringLiteral("Products"), QStringLiteral("ProductID"), true};
    return t;
}

// Products come with their inventory count, which sets HasInventory.
QString CProduct::loadSql() const { return CProductsCollection::selectSql() + QStringLiteral(" WHERE Products.ProductID = ?"); }

CProduct::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("ProductID"), true),
      productRankID(row.fieldIndex(QStringLiteral("ProductRankID"))),
      name(row.fieldIndex(QStringLiteral("Name"))),
      productGroupID(row.fieldIndex(QStringLiteral("ProductGroupID"))),
      sku(row.fieldIndex(QStringLiteral("ProductSKU#"))),
      piecesPerBundle(row.fieldIndex(QStringLiteral("PiecesPerBundle"))),
      increment(row.fieldIndex(QStringLiteral("Increment"))),
      minimumFall(row.fieldIndex(QStringLiteral("MinimumFall"))),
      inventoryCount(row.fieldIndex(QStringLiteral("InventoryCount"))),
      displayInvAsLength(row.fieldIndex(QStringLiteral("DisplayInvAsLength"))) {}

void CProduct::loadFrom(const db::Fields& row, const Columns& columns) {
    takeKeyAndStamps(row, columns.keys);
    readRow(row, columns);
    dirty_ = false;
}

void CProduct::readColumns(const db::Recordset& rs) { readRow(rs, Columns(rs)); }

void CProduct::readRow(const db::Fields& row, const Columns& c) {
    productRankID_ = row.intValue(c.productRankID);
    name_ = row.textValue(c.name);
    productGroupID_ = row.intValue(c.productGroupID);
    sku_ = row.textValue(c.sku);
    piecesPerBundle_ = static_cast<int16_t>(row.intValue(c.piecesPerBundle));
    // Remembers the size the stored row has, so that afterWrite can tell whether an edit changed
    // it.
    bundleAsLoaded_ = piecesPerBundle_;
    increment_ = row.floatValue(c.increment);
    minimumFall_ = row.floatValue(c.minimumFall);
    // The LEFT JOIN in selectSql yields null for a product the count query has no row for. Then,
    // as when the column is absent, hasInventory_ keeps its value, which is false in a new object.
    if (c.inventoryCount >= 0 && !row.isNull(c.inventoryCount))
        hasInventory_ = row.intValue(c.inventoryCount) != 0;
    displayInvAsLength_ = row.boolValue(c.displayInvAsLength);
}

void CProduct::writeColumns(db::Recordset& rs) {
    rs.setValue(QStringLiteral("ProductGroupID"), productGroupID_);
    rs.setValue(QStringLiteral("ProductRankID"), productRankID_);
    rs.setValue(QStringLiteral("Name"), name_);
    // A product without a SKU is stored with null, not with an empty text; Validate likewise
    // leaves an empty SKU out of its uniqueness test.
    rs.setValue(QStringLiteral("ProductSKU#"), sku_.isEmpty() ? QVariant() : QVariant(sku_));
    rs.setValue(QStringLiteral("PiecesPerBundle"), piecesPerBundle_);
    rs.setValue(QStringLiteral("Increment"), increment_);
    rs.setValue(QStringLiteral("MinimumFall"), minimumFall_);
    rs.setValue(QStringLiteral("DisplayInvAsLength"), displayInvAsLength_);
}

void CProduct::setName(const QString& name) { letNameKeepingOld(name_, name, kSource); }

// Works the flag out again from the stock lengths when they are in memory; one length with any of
// the four amounts above zero is enough. Without them it returns the flag as last set and does not
// load them.
bool CProduct::CheckHasInventory() {
    if (lengths_) {
        hasInventory_ = false;
        for (const auto& l : *lengths_)
            if (l->NumberInStock() > 0 || l->NumberAllocated() > 0 || l->OrderAt() > 0 || l->NumberOnOrder() > 0)
                hasInventory_ = true;
    }
    return hasInventory_;
}

// Follows the same pattern, but readRow never sets this flag: it stays false until a call finds
// the lengths loaded.
bool CProduct::CheckHasLowInventory() {
    if (lengths_) {
        hasLowInventory_ = false;
        for (const auto& l : *lengths_)
            if (l->HasLowInventory())
                hasLowInventory_ = true;
    }
    return hasLowInventory_;
}

// Asks for the group in productGroupID_, which may be an edit not yet saved. A new product answers
// false without a query.
bool CProduct::IsKVOProduct() {
    if (IsNew())
        return false;
    auto rs = context_.Database().openRecordset(
        QStringLiteral("SELECT IsKVO FROM ProductGroups WHERE ProductGroupID = ? AND IsKVO <> 0"), {productGroupID_},
        db::RecordsetType::Snapshot);
    return !rs.eof();
}

QString CProduct::ObjType() const { return context_.GetMessage(15700); }

int32_t CProduct::Validate() {
    // Its own row, should a save of it in doubt have been kept, is not another's.
    settleOwnSave();
    if (name_.isEmpty())
        return 15703;
    // Whether another product's row meets the condition.
    auto another = [this](const QString& condition, QVariantList params) {
        // A stored product must not collide with its own row, so its key is excluded. The
        // placeholder is appended last, and so is the parameter: product 12 named Oak in group 3
        // binds Oak, 3, 12.
        QString sql = QStringLiteral("SELECT ProductID FROM Products WHERE ") + condition;
        if (!IsNew()) {
            sql += QStringLiteral(" AND ProductID <> ?");
            params << key_;
        }
        return db::Cursor(context_.Database(), sql, params).next();
    };
    if (another(QStringLiteral("Name = ? AND ProductGroupID = ?"), {name_, productGroupID_}))
        return 15702;
    // The name has to be unique within its group only, the SKU over the whole table. The column
    // name is quoted because of its # sign.
    if (!sku_.isEmpty() && another(QStringLiteral("\"ProductSKU#\" = ?"), {sku_}))
        return 15707;
    return 0;
}

void CProduct::Copy(const CProduct& other) {
    setName(other.name_);
    setPiecesPerBundle(other.piecesPerBundle_);
    // Taking the copied size as the stored one makes the next save see no change of bundle size,
    // so followBundleSize leaves the on-order counts alone.
    bundleAsLoaded_ = piecesPerBundle_;
    setProductGroupID(other.productGroupID_);
    setProductRankID(other.productRankID_);
    setProductSKUNumber(other.sku_);
    setIncrement(other.increment_);
    minimumFall_ = other.minimumFall_;
    displayInvAsLength_ = other.displayInvAsLength_;
    // The minimum fall and the display flag are assigned directly above, without marking anything,
    // so the flag is set outright.
    dirty_ = true;
}

// Lengths that are not loaded need no settling, since their next use reads them from the database.
// The loop walks the returned members, not lengths_, which Remove changes.
void CProduct::settleParts() {
    if (!lengths_)
        return;
    for (const auto& gone : settledDeletedParts(*lengths_))
        lengths_->Remove(gone);
}

CLengthsCollection& CProduct::Lengths() {
    if (!lengths_) {
        // The catalogue answers true only after it has put a collection into lengths_ through
        // setLengths, which is what makes the dereference valid. On false this product reads its
        // own.
        if (auto* catalogue = context_.loadedProductGroups(); catalogue && catalogue->loadLengthsAlongWith(*this))
            return *lengths_;
        readOnFirstUse(lengths_, context_, key_);
    }
    return *lengths_;
}

void CProduct::setLengths(std::unique_ptr<CLengthsCollection> lengths) { lengths_ = std::move(lengths); }
// Destroys the collection, so a reference obtained from Lengths() must not be used afterwards; the
// next call reads the lengths again.
void CProduct::RefreshLengths() { lengths_.reset(); }

void CProduct::setProductRank(std::unique_ptr<CProductRank> rank) { productRank_ = std::move(rank); }

CProductRank& CProduct::ProductRank() {
    if (!productRank_) {
        if (auto* catalogue = context_.loadedProductGroups(); catalogue && catalogue->loadRanksAlongWith(*this))
            return *productRank_;
        productRank_ = std::make_unique<CProductRank>(context_);
        productRank_->Load(key_);
    }
    return *productRank_;
}

int32_t CProduct::save(bool bKeepLock) {
    SaveRules rules;
    rules.check = [this] { return Validate(); };
    rules.checkPlace = SaveRules::Check::AfterLock;
    rules.mapConflict = true;
    rules.mapRelatedMissing = true;
    return saveRow(rules, bKeepLock);
}

int32_t CProduct::afterWrite(bool wasNew) {
    CatalogueChecks::forget(context_);
    // Kept before it is overwritten: if the save rolls back, the row still has the old size, and
    // the next save must compare with that one.
    keepForRollback(bundleAsLoaded_);
    if (!wasNew)
        followBundleSize(bundleAsLoaded_, piecesPerBundle_);
    bundleAsLoaded_ = piecesPerBundle_;
    return 0;
}

// Keeps the on-order pieces of lines ordered in bundles right when the
// bundle size changes: out with the old size, in with the new. It runs in the
// product's save, so the counts and the product row change together or not
// at all.
void CProduct::followBundleSize(int16_t oldSize, int16_t newSize) {
    // From size 10 to 12 the query runs with -10 and then with 12. An old size of 0 contributed no
    // pieces, so there is nothing to take out. The second run is needed only if the first touched
    // a row; loaded lengths are then dropped because their counts are out of date.
    if (oldSize == newSize || oldSize == 0)
        return;
    auto q = context_.Database().queryDef(QStringLiteral("updNumOnOrderAfterBundleCountChange"));
    q.setParameter(QStringLiteral("paramProductID"), key_);
    q.setParameter(QStringLiteral("paramBundleCount"), static_cast<int16_t>(-oldSize));
    if (q.execute() > 0) {
        q.setParameter(QStringLiteral("paramBundleCount"), newSize);
        q.execute();
        RefreshLengths();
    }
}

int32_t CProduct::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    BusyPointer busy(context_.prompter());
    if (IsKVOProduct())
        return 15704;
    // Stands as the result if ensureLocked() fails, since deleteRow is then not reached.
    int32_t result = kLockRefusedOnDelete;
    try {
        if (ensureLocked())
            result = deleteRow(kInUse);
    } catch (...) {
        ReleaseLock();
        throw;
    }
    if (result == 0)
        CatalogueChecks::forget(context_);
    // The lock goes whatever the outcome, even one held before the call. CProductGroup::Delete
    // relies on this and takes such a lock up again when its transaction fails.
    ReleaseLock();
    return result;
}

int32_t CProduct::CancelEdit(bool bKeepLock) {
    if (!bKeepLock)
        ReleaseLock();
    int32_t result = 0;
    // An unedited product is not read again. The result of the reading is passed on, and the dirty
    // flag is cleared in either case.
    if (IsDirty())
        result = Load(key_);
    dirty_ = false;
    return result;
}

int32_t CProduct::Refresh() {
    if (IsNew())
        return 0;
    const int32_t result = Load(key_);
    RefreshLengths();
    return result;
}

// ---------------------------------------------------------------------------

QString CProductsCollection::selectSql() {
    return QStringLiteral("SELECT Products.*, qry.InventoryCount FROM Products"
                          " LEFT JOIN qryProductInventoryCount qry ON Products.ProductID = qry.ProductID");
}

void CProductsCollection::Load(int32_t productGroupID) {
    // A read that fails is told by the command that asked for it, and the
    // group's products are read again at their next use (not taken as none).
    readAgain([&] {
        startLoad(productGroupID);
        db::Cursor rows(context_.Database(), selectSql() + QStringLiteral(" WHERE ProductGroupID = ? ORDER BY Products.ProductID"),
                        {productGroupID});
        // Resolved before the first row is fetched, so the names are looked up once and not for
        // each product.
        const CProduct::Columns columns(rows);
        while (rows.next())
            addLoaded(rows, columns);
    });
}

void CProductsCollection::startLoad(int32_t productGroupID) {
    clear();
    productGroupID_ = productGroupID;
}

void CProductsCollection::addLoaded(const db::Fields& row, const CProduct::Columns& columns) {
    auto product = std::make_shared<CProduct>(context_);
    product->loadFrom(row, columns);
    // The key comes from the row and not from the product, which is moved from in the same call.
    addMember(std::move(product), keyOf(row.intValue(columns.keys.key)));
}

void CProductsCollection::Add(const std::shared_ptr<CProduct>& product) {
    addSavedMember(context_, *this, product, product->ProductID(), 15706);
}

void CProductsCollection::save() { saveChangedMembers(context_, *this); }

}  // namespace plankora
