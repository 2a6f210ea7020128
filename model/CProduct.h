#pragma once

#include "CEntity.h"

#include "core/context/KeyedCollection.h"

#include <memory>

namespace plankora {

class CLengthsCollection;
class CProductRank;

// A product of a group: name, SKU, pieces per bundle and the cutting
// settings (length increment, minimum fall). It owns its stock lengths and
// ranked lengths, both loaded on first use, and shares one record lock (on
// the product) with its stock lengths.
class CProduct : public CEntity {
public:
    explicit CProduct(ModelContext& context);
    ~CProduct() override;

    int32_t ProductID() const { return key_; }
    int32_t ProductGroupID() const { return productGroupID_; }
    void setProductGroupID(int32_t v) { letOnChange(productGroupID_, v); }
    int32_t ProductRankID() const { return productRankID_; }
    void setProductRankID(int32_t v) { letOnChange(productRankID_, v); }
    QString Name() const { return name_; }
    // Trims; an empty text is ignored but marks the product dirty; more than
    // 50 characters raise the object-error base plus 101.
    void setName(const QString& name);
    QString ProductSKUNumber() const override { return sku_; }
    void setProductSKUNumber(const QString& v) { letOnChange(sku_, v); }
    int16_t PiecesPerBundle() const { return piecesPerBundle_; }
    void setPiecesPerBundle(int16_t v) { letOnChange(piecesPerBundle_, v); }
    float Increment() const { return increment_; }
    void setIncrement(float v) { letOnChange(increment_, v); }
    float MinimumFall() const { return minimumFall_; }
    void setMinimumFall(float v) { minimumFall_ = v; }
    bool DisplayInvAsLength() const { return displayInvAsLength_; }
    // Does not mark the product dirty.
    void setDisplayInvAsLength(bool v) { displayInvAsLength_ = v; }

    bool HasInventory() const { return hasInventory_; }
    bool HasLowInventory() const { return hasLowInventory_; }
    bool CheckHasInventory();
    bool CheckHasLowInventory();
    // Read from the database on every call.
    bool IsKVOProduct();

    QString ObjType() const override;
    QString ObjDesc() const override { return name_; }

    // The positions of a product's columns in the rows of one read; the
    // inventory count may be absent.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int productRankID, name, productGroupID, sku, piecesPerBundle, increment, minimumFall, inventoryCount,
            displayInvAsLength;
    };
    // Fills the product from the current row, as LoadFromRecordset does.
    void loadFrom(const db::Fields& row, const Columns& columns);

    // 0, 15703 (no name), 15702 (name taken in the group), 15707 (SKU taken).
    int32_t Validate();
    bool IsValid() { return Validate() == 0; }
    void Copy(const CProduct& other);

    CLengthsCollection& Lengths();
    void setLengths(std::unique_ptr<CLengthsCollection> lengths);
    bool lengthsLoaded() const { return lengths_ != nullptr; }
    void RefreshLengths();
    CProductRank& ProductRank();
    bool productRankLoaded() const { return productRank_ != nullptr; }
    // Takes ranked lengths loaded elsewhere as if ProductRank had loaded them.
    void setProductRank(std::unique_ptr<CProductRank> rank);

    int32_t save(bool bKeepLock = false);
    int32_t Delete();
    int32_t CancelEdit(bool bKeepLock = false);
    int32_t Refresh();

protected:
    const Table& table() const override;
    QString loadSql() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    std::optional<LockKey> lockKey() const override { return LockKey{2, key_}; }
    int32_t afterWrite(bool wasNew) override;
    // Its stock lengths, loaded: one whose delete was kept after all goes.
    void settleParts() override;

private:
    void readRow(const db::Fields& row, const Columns& c);
    void followBundleSize(int16_t oldSize, int16_t newSize);

    int32_t productGroupID_ = 0, productRankID_ = 0;
    QString name_, sku_;
    int16_t piecesPerBundle_ = 0, bundleAsLoaded_ = 0;
    float increment_ = 0, minimumFall_ = 0;
    bool hasInventory_ = false, hasLowInventory_ = false, displayInvAsLength_ = false;
    std::unique_ptr<CLengthsCollection> lengths_;
    std::unique_ptr<CProductRank> productRank_;
};

// The products of one group, keyed "PR" and the id. A missing key or
// position gives no product, never an error.
class CProductsCollection : public KeyedCollection<CProduct> {
public:
    explicit CProductsCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("PR"); }
    static QString keyOf(int32_t id) { return KeyPrefix() + QString::number(id); }

    int32_t ProductGroupID() const { return productGroupID_; }
    // Reads the group's products; an error is shown and the products read
    // so far stay.
    void Load(int32_t productGroupID);
    void Refresh() { Load(productGroupID_); }
    // The products with their inventory count, for a condition to follow.
    static QString selectSql();
    // Load in parts, for rows read elsewhere (the catalogue's load of every
    // group at once): an empty collection of the group, then each product.
    void startLoad(int32_t productGroupID);
    void addLoaded(const db::Fields& row, const CProduct::Columns& columns);
    void Unload() { clear(); }
    std::shared_ptr<CProduct> Item(const QString& key) const { return find(key); }
    std::shared_ptr<CProduct> itemAt(int index) const { return findAt(index); }
    // Raises 15706 for an unsaved product.
    void Add(const std::shared_ptr<CProduct>& product);
    void Remove(int32_t productID) { removeKey(keyOf(productID)); }
    void Remove(const std::shared_ptr<CProduct>& product) { Remove(product->ProductID()); }
    void save();

private:
    ModelContext& context_;
    int32_t productGroupID_ = 0;
};

}  // namespace plankora
