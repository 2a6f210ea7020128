/*
 * Keeps the product groups and the catalogue they form, a tree of groups, products, stock lengths
 * and ranked lengths. Each level below the groups is read at first use; when other loaded members
 * lack the same level, the collection reads it for all of them in one query and hands each its
 * part. Deleting a group locks its products first, then removes them and the group's row in one
 * transaction. The lookups by id and SKU walk the same tree, so they can set off these reads.
 */
#include "CProductGroup.h"

#include "CEntityCollections.h"
#include "CLength.h"
#include "CProduct.h"
#include "CProductRank.h"
#include "ModelContext.h"

#include "core/db/Cursor.h"
#include "core/db/Database.h"

#include <array>
#include <unordered_map>
#include <vector>


namespace plankora {

namespace {
const QString kSource = QStringLiteral("CProductGroup::");
}

CProductGroup::CProductGroup(ModelContext& context) : CEntity(context) {}
CProductGroup::~CProductGroup() = default;

const CEntity::Table& CProductGroup::table() const {
    static const Table t{QStringLiteral("ProductGroups"), QStringLiteral("ProductGroupID"), true};
    return t;
}

CProductGroup::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("ProductGroupID"), true),
      name(row.fieldIndex(QStringLiteral("Name"))),
      binSize(row.fieldIndex(QStringLiteral("BinSize"))),
      maxWaste(row.fieldIndex(QStringLiteral("MaxWaste"))),
      isKVO(row.fieldIndex(QStringLiteral("IsKVO"))),
      sawKerf(row.fieldIndex(QStringLiteral("SawKerf"))),
      minCut(row.fieldIndex(QStringLiteral("MinCut"))),
      isCuttable(row.fieldIndex(QStringLiteral("IsCuttable"))) {}

void CProductGroup::loadFrom(const db::Fields& row, const Columns& columns) {
    takeKeyAndStamps(row, columns.keys);
    readRow(row, columns);
    dirty_ = false;
}

void CProductGroup::readColumns(const db::Recordset& rs) { readRow(rs, Columns(rs)); }

void CProductGroup::readRow(const db::Fields& row, const Columns& c) {
    name_ = row.textValue(c.name);
    binSize_ = row.floatValue(c.binSize);
    maxWaste_ = row.floatValue(c.maxWaste);
    isKVO_ = row.boolValue(c.isKVO);
    sawKerf_ = row.floatValue(c.sawKerf);
    minCut_ = row.floatValue(c.minCut);
    isCuttable_ = row.boolValue(c.isCuttable);
}

void CProductGroup::writeColumns(db::Recordset& rs) {
    rs.setValue(QStringLiteral("Name"), name_);
    rs.setValue(QStringLiteral("BinSize"), binSize_);
    rs.setValue(QStringLiteral("MaxWaste"), maxWaste_);
    rs.setValue(QStringLiteral("IsKVO"), isKVO_);
    rs.setValue(QStringLiteral("SawKerf"), sawKerf_);
    rs.setValue(QStringLiteral("MinCut"), minCut_);
    rs.setValue(QStringLiteral("IsCuttable"), isCuttable_);
}

void CProductGroup::setName(const QString& name) {
    // Setting the same name again passes even for a group whose name is fixed; only a real change
    // raises 15605.
    if (name == name_)
        return;
    if (isKVO_)
        throw objectError(15605, kSource);
    // If checkedName raises, neither the name nor the dirty flag has changed.
    name_ = checkedName(name, kSource);
    dirty_ = true;
}

QString CProductGroup::ObjType() const { return context_.GetMessage(15600); }

// Names the product lock to report: the key has the form CProduct::lockKey uses. After a refused
// delete it is the product that stopped it, otherwise the group's first product. A group without
// products has no such lock. Asking may read the products.
std::optional<ErrorSubject::LockKey> CProductGroup::refusedLock() {
    if (refusedProductID_ != 0)
        return LockKey{2, refusedProductID_};
    if (Products().Count() == 0)
        return std::nullopt;
    return LockKey{2, Products().itemAt(0)->ProductID()};
}

int32_t CProductGroup::Validate() {
    // Its own row, should a save of it in doubt have been kept, is not another's.
    settleOwnSave();
    int32_t result = name_.isEmpty() ? 15603 : 0;
    // The name test runs in every case, so a taken empty name gives 15602.
    auto rs = context_.Database().openRecordset(
        IsNew() ? QStringLiteral("SELECT * FROM ProductGroups WHERE Name = ?")
                : QStringLiteral("SELECT * FROM ProductGroups WHERE Name = ? AND ProductGroupID <> ?"),
        IsNew() ? QVariantList{name_} : QVariantList{name_, key_}, db::RecordsetType::Snapshot);
    if (rs.recordCount() > 0)
        result = 15602;
    return result;
}

void CProductGroup::Copy(const CProductGroup& other) {
    // The name comes first because it can raise, and then none of the other settings has been
    // taken over. Bin size, the IsKVO flag and the products are not copied.
    setName(other.name_);
    setIsCuttable(other.isCuttable_);
    setMaxWaste(other.maxWaste_);
    setMinCut(other.minCut_);
    setSawKerf(other.sawKerf_);
    dirty_ = true;
}

// Uses the flag each product got when it was read or last checked; stock lengths are not loaded
// for it. The products themselves are read if they are not in memory yet.
bool CProductGroup::HasInventory() {
    for (const auto& product : Products())
        if (product->HasInventory())
            return true;
    return false;
}

CProductsCollection& CProductGroup::Products() {
    if (!products_) {
        // True means that LoadAllProducts has filled products_ through setProducts. Otherwise, for
        // instance when this group is the only one still without products, it reads just its own.
        if (auto* catalogue = context_.loadedProductGroups(); catalogue && catalogue->loadProductsAlongWith(*this))
            return *products_;
        readOnFirstUse(products_, context_, key_);
    }
    return *products_;
}

void CProductGroup::setProducts(std::unique_ptr<CProductsCollection> products) { products_ = std::move(products); }

void CProductGroup::CancelEdit() {
    if (dirty_)
        Load(key_);
    dirty_ = false;
}

void CProductGroup::settleParts() {
    if (!products_)
        return;
    for (const auto& gone : settledDeletedParts(*products_))
        products_->Remove(gone);
}

int32_t CProductGroup::save() {
    SaveRules rules;
    rules.check = [this] { return Validate(); };
    rules.clearDirty = false;
    return saveRow(rules, false);
}

int32_t CProductGroup::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    if (isKVO_)
        return 15604;
    // Cleared so that refusedLock() does not name a product from an earlier attempt.
    refusedProductID_ = 0;
    auto& products = Products();
    // Holds its own shared pointers, so the products stay alive and the loops below are unaffected
    // when members leave the collection at the end.
    std::vector<std::shared_ptr<CProduct>> all;
    for (int i = 0; i < products.Count(); ++i)
        all.push_back(products.itemAt(i));
    // Every product is checked and locked before anything is deleted, and
    // the deletes run in one transaction: the group goes with all its
    // products or nothing is deleted at all.
    for (const auto& product : all)
        if (product->IsKVOProduct())
            return 15704;
    // Separates locks the products already held from those taken here, as they are given back
    // differently. With products 4, 7 and 9, where 4 is locked already and 9 is refused,
    // heldBefore is {4}, taken is {7} and refusedProductID_ is 9; 7 is then released and 4 stays
    // locked.
    std::vector<std::shared_ptr<CProduct>> heldBefore, taken;
    int32_t result = 0;
    for (const auto& product : all) {
        if (product->Locked()) {
            heldBefore.push_back(product);
        } else if (product->LockRecord()) {
            taken.push_back(product);
        } else {
            refusedProductID_ = product->ProductID();
            result = kLockRefusedOnDelete;
            break;
        }
    }
    // Locks taken here are released in any case. Those held before are released only after a
    // successful delete; otherwise LockRecord is called again, because CProduct::Delete lets go of
    // the lock even when it fails. The cast gives both branches of the conditional the type void.
    auto giveBackLocks = [&](bool deleted) {
        for (const auto& product : taken)
            product->ReleaseLock();
        // A product deleted in a transaction that rolled back had its lock
        // row put back; its owner's hold is taken up again.
        for (const auto& product : heldBefore)
            deleted ? product->ReleaseLock() : static_cast<void>(product->LockRecord());
    };
    if (result != 0) {
        giveBackLocks(false);
        return result;
    }
    try {
        // Ends with this block, without a commit unless every delete returned 0. Both calls of
        // giveBackLocks after it therefore run once a rollback is over and the lock rows are back.
        db::Transaction transaction(context_.Database());
        // Goes from the last product to the first and stops at the first refusal, whose product is
        // noted for refusedLock(). The group's own row follows only when all products are gone,
        // since they refer to it.
        for (auto it = all.rbegin(); it != all.rend() && result == 0; ++it)
            if ((result = (*it)->Delete()) != 0)
                refusedProductID_ = (*it)->ProductID();
        if (result == 0)
            result = deleteRow(kInUse);
        if (result == 0)
            transaction.commit();
    } catch (...) {
        giveBackLocks(false);
        throw;
    }
    giveBackLocks(result == 0);
    // The products leave memory only after the commit, so a failed delete leaves the collection as
    // it was.
    if (result == 0)
        for (const auto& product : all)
            products.Remove(product->ProductID());
    return result;
}

int32_t CProductGroup::Refresh() {
    if (IsNew())
        return 0;
    const int32_t result = Load(key_);
    // Destroys the products held here, so references from Products() end with this call. The next
    // use reads them again.
    products_.reset();
    return result;
}

// ---------------------------------------------------------------------------

void CProductGroupsCollection::Load() {
    // In the order they were made, on either engine (a server returns a row it
    // has changed last when no order is asked for).
    readAgain([&] {
        db::Cursor rows(context_.Database(), QStringLiteral("SELECT * FROM ProductGroups ORDER BY ProductGroupID"));
        const CProductGroup::Columns columns(rows);
        while (rows.next()) {
            auto group = std::make_shared<CProductGroup>(context_);
            group->loadFrom(rows, columns);
            addMember(group, keyOf(group->ProductGroupID()));
        }
    });
    // Reached only if the reading did not raise; otherwise the flag keeps its value, and a
    // catalogue that was unloaded is tried again by the next Count().
    unloaded_ = false;
}

// Fills every group that has no products yet with a single query. Groups already loaded are passed
// over, which keeps their product objects and any unsaved edits in them.
void CProductGroupsCollection::LoadAllProducts() {
    ChildrenByParent<CProductsCollection> loaded;
    for (const auto& group : *this) {
        if (group->productsLoaded())
            continue;
        auto products = std::make_unique<CProductsCollection>(context_);
        // An empty collection is prepared for each such group before any row arrives, so a group
        // without products ends up loaded and empty and does not ask the database again.
        products->startLoad(group->ProductGroupID());
        loaded.add(group->ProductGroupID(), std::move(products));
    }
    // A group's own load reads its products in the order of the table.
    loaded.fill(context_.Database(), CProductsCollection::selectSql() + QStringLiteral(" ORDER BY Products.ProductGroupID, Products.ProductID"),
                &CProduct::Columns::productGroupID);
    // A group passed over above has no entry to take and keeps the products it has.
    for (const auto& group : *this)
        if (auto products = loaded.take(group->ProductGroupID()))
            group->setProducts(std::move(products));
}

namespace {

// Every loaded product of the groups for which wanted is true, by id.
template <class Wanted>
std::unordered_map<int32_t, CProduct*> loadedProducts(const CProductGroupsCollection& groups, Wanted wanted) {
    std::unordered_map<int32_t, CProduct*> found;
    for (const auto& group : groups) {
        // Tested first because Products() would otherwise read them, and this search must cover
        // only what is in memory.
        if (!group->productsLoaded())
            continue;
        // The map holds plain pointers, which are valid only while the groups keep these products;
        // the callers use them at once and replace nothing but lengths or ranks.
        for (const auto& product : group->Products())
            if (wanted(*product))
                found.emplace(product->ProductID(), product.get());
    }
    return found;
}

}  // namespace

// Serves only products already in memory that lack their lengths, so the products have to be
// loaded before. Lengths that are present, with their edits, are left alone.
void CProductGroupsCollection::LoadAllLengths() {
    const auto needLengths = loadedProducts(*this, [](const CProduct& p) { return !p.lengthsLoaded(); });
    ChildrenByParent<CLengthsCollection> loaded;
    for (const auto& [productID, product] : needLengths) {
        auto lengths = std::make_unique<CLengthsCollection>(context_);
        lengths->startLoad(productID);
        loaded.add(productID, std::move(lengths));
    }
    // Each product's in the order of its own load.
    loaded.fill(context_.Database(), QStringLiteral("SELECT * FROM Lengths ORDER BY ProductID, ") + CLengthsCollection::orderBy(),
                &CLength::Columns::productID);
    for (const auto& [productID, product] : needLengths)
        if (auto lengths = loaded.take(productID))
            product->setLengths(std::move(lengths));
}

void CProductGroupsCollection::LoadAllRanks() {
    const auto needRank = loadedProducts(*this, [](const CProduct& p) { return !p.productRankLoaded(); });
    // Spares reading the whole table when no loaded product needs it.
    if (needRank.empty())
        return;
    std::unordered_map<int32_t, std::array<float, 10>> ranks;
    try {
        db::Cursor rows(context_.Database(), QStringLiteral("SELECT * FROM ProductRank"));
        // The values of this column are matched with product ids: a row belongs to the product
        // with the same number.
        const int key = rows.requireField(QStringLiteral("ProductRankID"));
        std::array<int, 10> rankColumns{};
        // Ranks count from 1 and array places from 0: Length1 goes to place 0, Length10 to place
        // 9.
        for (int rank = 1; rank <= 10; ++rank)
            rankColumns[static_cast<size_t>(rank - 1)] = rows.requireField(QStringLiteral("Length%1").arg(rank));
        while (rows.next()) {
            const int32_t productID = rows.intValue(key);
            if (needRank.count(productID) == 0)
                continue;
            std::array<float, 10> values{};
            for (size_t i = 0; i < values.size(); ++i)
                values[i] = rows.floatValue(rankColumns[i]);
            ranks.emplace(productID, values);
        }
    } catch (const std::exception&) {
        return;  // each product reads its own on first use
    }
    // Products are touched only after the whole table has been read, so an error on the way leaves
    // none of them with ranks from a partial read.
    for (const auto& [productID, product] : needRank) {
        auto rank = std::make_unique<CProductRank>(context_);
        const auto it = ranks.find(productID);
        // A product without a row has ten empty ranks.
        rank->fill(productID, it == ranks.end() ? std::array<float, 10>{} : it->second);
        product->setProductRank(std::move(rank));
    }
}

// The order matters: each step fills only members that the steps before it have brought into
// memory. With the products not loaded, the lengths and ranks would find nobody to serve.
void CProductGroupsCollection::LoadWhole() {
    Load();
    LoadAllProducts();
    LoadAllLengths();
    LoadAllRanks();
}

// Compares the object itself, not just its id, because a bulk load fills the catalogue's own
// objects and would leave another object of the same product empty. A product of group 3 set to
// group 5 in memory is looked for in group 5, is not found there and reads its parts alone.
bool CProductGroupsCollection::holds(const CProduct& product) const {
    const auto group = find(keyOf(product.ProductGroupID()));
    return group && group->productsLoaded() &&
           group->Products().Item(CProductsCollection::keyOf(product.ProductID())).get() == &product;
}

bool CProductGroupsCollection::loadProductsAlongWith(const CProductGroup& group) {
    if (find(keyOf(group.ProductGroupID())).get() != &group)
        return false;
    bool othersLack = false;
    // With three groups and none loaded, the first request reads the products of all three. If the
    // other two have theirs, the answer is false and the group reads only its own rows instead of
    // the whole table.
    for (const auto& member : *this)
        othersLack = othersLack || (member.get() != &group && !member->productsLoaded());
    if (!othersLack)
        return false;
    LoadAllProducts();
    // Asked again rather than assumed, since the caller dereferences its collection on true.
    return group.productsLoaded();
}

namespace {

// Whether a loaded product other than this one lacks what lacks() looks for.
template <class Lacks>
bool othersLack(const CProductGroupsCollection& groups, const CProduct& product, Lacks lacks) {
    // Groups without loaded products are skipped, as the bulk loads do not serve them either;
    // counting them would start a read of a whole table for one product.
    for (const auto& group : groups) {
        if (!group->productsLoaded())
            continue;
        for (const auto& other : group->Products())
            if (other.get() != &product && lacks(*other))
                return true;
    }
    return false;
}

}  // namespace

bool CProductGroupsCollection::loadLengthsAlongWith(const CProduct& product) {
    if (!holds(product) || !othersLack(*this, product, [](const CProduct& p) { return !p.lengthsLoaded(); }))
        return false;
    LoadAllLengths();
    return product.lengthsLoaded();
}

bool CProductGroupsCollection::loadRanksAlongWith(const CProduct& product) {
    if (!holds(product) || !othersLack(*this, product, [](const CProduct& p) { return !p.productRankLoaded(); }))
        return false;
    // LoadAllRanks returns quietly when its read fails. The flag then is still false, and
    // ProductRank() goes on to read this product's row itself.
    LoadAllRanks();
    return product.productRankLoaded();
}

void CProductGroupsCollection::Unload() {
    clear();
    // Lets Count() tell an emptied catalogue from one that has no groups.
    unloaded_ = true;
}

int CProductGroupsCollection::Count() {
    if (unloaded_)
        Load();
    // The class is named because a plain Count() would call this method again.
    return KeyedCollection::Count();
}

void CProductGroupsCollection::Add(const std::shared_ptr<CProductGroup>& group) {
    addSavedMember(context_, *this, group, group->ProductGroupID(), 15606);
}

void CProductGroupsCollection::save() { saveChangedMembers(context_, *this); }

std::shared_ptr<CProduct> CProductGroupsCollection::GetProductByID(int32_t productID, int32_t groupID) {
    const QString productKey = CProductsCollection::keyOf(productID);
    // -1 searches all groups, reading products where needed, and an unknown id gives null. Any
    // other group id must be one the catalogue holds, as the group is used without a test.
    if (groupID == -1) {
        for (const auto& group : *this)
            if (auto product = group->Products().Item(productKey))
                return product;
        return nullptr;
    }
    return Item(keyOf(groupID))->Products().Item(productKey);
}

std::shared_ptr<CProduct> CProductGroupsCollection::GetProductBySku(const QString& sku) {
    // Products without a SKU carry an empty text, so an empty search would match the first of
    // them.
    if (sku.isEmpty())
        return nullptr;
    // Both sides are put in upper case, so ab-10 finds AB-10. Groups that are not cuttable are
    // passed over before their products would be read.
    const QString wanted = sku.toUpper();
    for (const auto& group : *this) {
        if (!group->IsCuttable())
            continue;
        for (const auto& product : group->Products())
            if (product->ProductSKUNumber().toUpper() == wanted)
                return product;
    }
    return nullptr;
}

std::shared_ptr<CLength> CProductGroupsCollection::GetLengthByID(int32_t lengthID, int32_t productID, int32_t groupID) {
    const QString lengthKey = CLengthsCollection::keyOf(lengthID);
    // With both ids -1 the search goes through every product and may load the lengths of all of
    // them; giving the product id limits that to one product.
    if (groupID == -1 && productID == -1) {
        for (const auto& group : *this)
            for (const auto& product : group->Products())
                if (auto length = product->Lengths().Item(lengthKey))
                    return length;
        return nullptr;
    }
    std::shared_ptr<CProduct> product;
    if (groupID == -1) {
        // Without a group an unknown product gives null, while with a group given it raises an
        // error. A group id together with product id -1 looks for the key PR-1 in that group and
        // is not a search of all its products.
        product = GetProductByID(productID, -1);
        if (!product)
            return nullptr;
    } else {
        product = Item(keyOf(groupID))->Products().Item(CProductsCollection::keyOf(productID));
        if (!product)
            throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable not set: no product %1 in group %2.")
                                                                .arg(productID)
                                                                .arg(groupID));
    }
    return product->Lengths().Item(lengthKey);
}

}  // namespace plankora
