#pragma once

#include "CEntity.h"

#include "core/context/KeyedCollection.h"

#include <memory>

namespace plankora {

class CLength;
class CProduct;
class CProductsCollection;

// A group of the dealer's products with the settings the cut optimisation
// applies to all of them. Groups of the maker's catalogue (IsKVO) can be
// neither renamed nor deleted. Its products load on first use.
class CProductGroup : public CEntity {
public:
    explicit CProductGroup(ModelContext& context);
    ~CProductGroup() override;

    int32_t ProductGroupID() const { return key_; }
    QString Name() const { return name_; }
    // Trims; raises the object-error base plus 15605 for a maker group and
    // plus 101 for more than 50 characters.
    void setName(const QString& name);
    float BinSize() const { return binSize_; }
    void setBinSize(float v) { letOnChange(binSize_, v); }
    float MaxWaste() const { return maxWaste_; }
    void setMaxWaste(float v) { letOnChange(maxWaste_, v); }
    bool IsKVO() const { return isKVO_; }
    void setIsKVO(bool v) { letOnChange(isKVO_, v); }
    float SawKerf() const { return sawKerf_; }
    void setSawKerf(float v) { letOnChange(sawKerf_, v); }
    float MinCut() const { return minCut_; }
    void setMinCut(float v) { letOnChange(minCut_, v); }
    bool IsCuttable() const { return isCuttable_; }
    void setIsCuttable(bool v) { letOnChange(isCuttable_, v); }

    QString ObjType() const override;
    QString ObjDesc() const override { return name_; }
    std::optional<LockKey> refusedLock() override;

    // The positions of a group's columns in the rows of one read.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int name, binSize, maxWaste, isKVO, sawKerf, minCut, isCuttable;
    };
    // Fills the group from the current row, as LoadFromRecordset does.
    void loadFrom(const db::Fields& row, const Columns& columns);

    bool IsDirty() const override { return dirty_; }
    // 0, 15602 (another group has the name) or 15603 (no name).
    int32_t Validate();
    bool IsValid() { return Validate() == 0; }
    void Copy(const CProductGroup& other);
    bool HasInventory();
    CProductsCollection& Products();
    bool productsLoaded() const { return products_ != nullptr; }
    // Takes products loaded for the group elsewhere (the catalogue's load of
    // every group at once) as if Products had loaded them.
    void setProducts(std::unique_ptr<CProductsCollection> products);

    void CancelEdit();
    // A saved group stays dirty until it is loaded again.
    int32_t save();
    // Deletes the group with all its products, or nothing: 15604 for a maker
    // group, 15704 when a product is the maker's, 306 when another operator
    // holds a product's lock (refusedLock then names that product), 305 when
    // rows still use a product or the group.
    int32_t Delete();
    int32_t Refresh();

protected:
    const Table& table() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    // Its products, loaded: one whose delete was kept after all goes.
    void settleParts() override;

private:
    void readRow(const db::Fields& row, const Columns& c);

    QString name_;
    float binSize_ = 0, maxWaste_ = 0, sawKerf_ = 0, minCut_ = 0;
    bool isKVO_ = false, isCuttable_ = false;
    int32_t refusedProductID_ = 0;  // the product that stopped the last delete
    std::unique_ptr<CProductsCollection> products_;
};

// Every product group, keyed "PG" and the id: the program's catalogue cache,
// with the lookups of products and stock lengths through it.
class CProductGroupsCollection : public KeyedCollection<CProductGroup> {
public:
    explicit CProductGroupsCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("PG"); }
    static QString keyOf(int32_t id) { return KeyPrefix() + QString::number(id); }

    void Load();
    void Refresh() { Load(); }
    // The products of every group whose own are not loaded yet, in one
    // statement: each such group gets what its first use of Products would
    // give it, the same products in the same order. When that read fails,
    // the groups are left to load their own on first use.
    void LoadAllProducts();
    // The same for the stock lengths of every loaded product, and for their
    // ranked lengths: one statement each.
    void LoadAllLengths();
    void LoadAllRanks();
    // The whole catalogue, in four statements: the groups, their products,
    // and the products' stock lengths and ranked lengths.
    void LoadWhole();
    // The first use of a member's products, or of the stock lengths or the
    // ranked lengths of a product a member holds: when others lack theirs
    // too, as after a Refresh, one of the loads above brings them all.
    // True when the one asked for came with them; false for an object the
    // cache does not hold, or the only one lacking, which loads its own.
    bool loadProductsAlongWith(const CProductGroup& group);
    bool loadLengthsAlongWith(const CProduct& product);
    bool loadRanksAlongWith(const CProduct& product);
    // Drops the groups; Count reads them again.
    void Unload();
    int Count();
    // Raises 15606 for an unsaved group.
    void Add(const std::shared_ptr<CProductGroup>& group);
    void Remove(int32_t groupID) { removeKey(keyOf(groupID)); }
    void Remove(const std::shared_ptr<CProductGroup>& group) { Remove(group->ProductGroupID()); }
    // Saves the changed groups, asking whether to go on after an error.
    void save();

    // groupID -1 searches every group.
    std::shared_ptr<CProduct> GetProductByID(int32_t productID, int32_t groupID = -1);
    // The first product of a cuttable group with the SKU, in any letter case.
    std::shared_ptr<CProduct> GetProductBySku(const QString& sku);
    // productID and groupID -1 search everywhere.
    std::shared_ptr<CLength> GetLengthByID(int32_t lengthID, int32_t productID = -1, int32_t groupID = -1);

private:
    bool holds(const CProduct& product) const;

    ModelContext& context_;
    bool unloaded_ = false;
};

}  // namespace plankora
