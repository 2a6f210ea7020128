#pragma once

#include "CEntity.h"

#include "core/context/KeyedCollection.h"

#include <memory>
#include <variant>

namespace plankora {

class CLength;
class CProduct;
class CVelstronImport;

// What an order item asks for: a product of a cuttable group to be cut to a
// length, or a stock length sold whole. The objects are the catalogue
// cache's own.
using ProductReference = std::variant<std::monostate, std::shared_ptr<CProduct>, std::shared_ptr<CLength>>;

// One item of an order. A cuttable item (a product of a cuttable group, a
// desired length and a blocking flag) lives in CuttableOrderDetails, any
// other in NonCuttableOrderDetails; the two tables number their rows each on
// its own. The item remembers which table holds its row, so a change of kind
// moves exactly that row at the next save. Items carry no stamps: the order's
// record lock, which they share, serialises their editing.
class COrderDetail : public CEntity {
public:
    static constexpr int32_t kNoStockLength = kRelatedMissing;

    explicit COrderDetail(ModelContext& context);
    ~COrderDetail() override;

    int32_t OrderDetailID() const { return key_; }
    int32_t OrderID() const { return orderID_; }
    void setOrderID(int32_t v) { letAlways(orderID_, v); }
    int16_t Qty() const { return qty_; }
    void setQty(int16_t v) { letAlways(qty_, v); }
    // Lowers the quantity to what a command ships; should the command's
    // save scope roll back, the quantity and the dirty flag are put back.
    void shipOnly(int16_t qty) {
        keepForRollback(qty_);
        keepForRollback(dirty_);
        setQty(qty);
    }
    // The cut engine's name for the number of pieces.
    int16_t Quantity() const { return qty_; }
    float DesiredLength() const { return desiredLength_; }
    void setDesiredLength(float v) { letAlways(desiredLength_, v); }
    bool IsBlocking() const { return isBlocking_; }
    void setIsBlocking(bool v) { letAlways(isBlocking_, v); }
    QString PlotLabel() const { return plotLabel_; }
    void setPlotLabel(const QString& v) { letAlways(plotLabel_, v); }
    const std::shared_ptr<CVelstronImport>& KVOImportRef() const { return kvoImportRef_; }
    void setKVOImportRef(std::shared_ptr<CVelstronImport> level);

    const ProductReference& ProductRef() const { return productRef_; }
    void setProductRef(std::shared_ptr<CProduct> product);
    void setProductRef(std::shared_ptr<CLength> length);
    void clearProductRef();
    std::shared_ptr<CProduct> ProductRefAsProduct() const;
    std::shared_ptr<CLength> ProductRefAsLength() const;

    // Cuttable when the item refers to a product whose group cuts to length.
    bool IsCuttable() const;
    // Whether the referenced product or stock length is of the maker's catalogue.
    bool IsKVO() const;
    // Which table holds the item's row: none while new.
    std::optional<bool> StoredAsCuttable() const { return rowCuttable_; }

    QString ObjType() const override;
    QString ObjDesc() const override;

    bool IsValid() const;
    // Takes the item's content, not its ids: the same catalogue object and a
    // new design-job level with the same names.
    void Copy(const COrderDetail& other);

    // Reads the item's own row again (by its own order and key) from the
    // table of the kind given; 301 when it is not there.
    int32_t Load(int32_t orderDetailID, bool isCuttable);
    void LoadFromRecordset(const db::Recordset& rs, bool isCuttable);
    // 0, 302 (a related row is missing, or a product of a group that is not
    // cuttable, which has no stock length to store), 303 (the row is gone),
    // 304 or 308.
    int32_t save(bool bKeepLock = false);
    // The saves of an order's items inside the order's save: each item as
    // its own save makes it (its level and catalogue object saved first),
    // the rows written together, in one batch. The result is the first
    // item's refusal, in their order; nothing of the items is kept then.
    // lockHeld: the order holds the record lock the items share.
    static int32_t saveAll(ModelContext& context, const std::vector<std::shared_ptr<COrderDetail>>& items, bool keepLock,
                           bool lockHeld);
    // 0, 305 or 306. With bKeepLock the order's lock stays held afterwards
    // (the order is being edited under it).
    int32_t Delete(bool bKeepLock = false);
    void CancelEdit();
    int32_t Refresh();

    // The columns of an item list's query beyond the item's own: the
    // product's group and the design-job level's names.
    static QString listSql(bool cuttable);

    // The positions of an item's columns in the rows of an item list's
    // query (listSql) of either kind.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int orderID, plotLabel, qty, kvJobID, levelKVJobID, productGroupID, desiredLength, isBlocking, productID, lengthID;
    };
    // Fills the item from the current row of a list of its kind.
    void loadFrom(const db::Fields& row, const Columns& columns, bool isCuttable);

protected:
    const Table& table() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    std::optional<LockKey> lockKey() const override { return LockKey{1, orderID_}; }
    // Moves the row when the kind changed, and saves the level and the
    // catalogue object the row refers to.
    int32_t beforeWrite() override;

private:
    friend class COrder;  // puts an item's order back when its save rolls back
    static QString tableOf(bool cuttable);
    // The columns the item's row is written with, and their values.
    std::vector<std::pair<QString, QVariant>> rowValues() const;
    void readRow(const db::Fields& row, const Columns& c);

    int16_t qty_ = 0;
    ProductReference productRef_;
    float desiredLength_ = 0;
    std::shared_ptr<CVelstronImport> kvoImportRef_;
    QString plotLabel_;
    bool isBlocking_ = false;
    int32_t orderID_ = -1;
    std::optional<bool> rowCuttable_;
    bool loadingCuttable_ = false;
};

// The items of one order, cuttable ones first, in insertion order; members
// carry no keys. It also holds the import filter that decides which items of
// a design job come in.
class COrderDetailsCollection : public KeyedCollection<COrderDetail> {
public:
    explicit COrderDetailsCollection(ModelContext& context) : context_(context) {}

    int32_t OrderID() const { return orderID_; }
    // Appends the order's items: the cuttable ones, then the others.
    void Load(int32_t orderID);
    void Refresh();
    void Unload() { clear(); }
    // Appends the item; with the filter, only when the import filter accepts it.
    void Add(const std::shared_ptr<COrderDetail>& item, bool bAddWithFilter = false);
    void Remove(int index) { removeAt(index); }
    void Remove(const std::shared_ptr<COrderDetail>& item);
    void Copy(const COrderDetailsCollection& other);
    // Saves the valid items in order and stops at the first refusal; when an
    // invalid item was skipped, reads the items again. lockHeld: the order
    // whose save this is holds the record lock the items share.
    int32_t save(bool bKeepLock = false, bool lockHeld = false);

    // Whether a design-job item comes in: by its use, read from the start of
    // its plot label, and by the brand of its product, each under an import
    // switch. Items outside the maker's catalogue pass unless asked about
    // explicitly (extended).
    bool PassesImportFilter(const COrderDetail& item, bool extended);

    // The members, for an owner that has to put them back.
    std::vector<std::shared_ptr<COrderDetail>> members() const;
    void setMembers(const std::vector<std::shared_ptr<COrderDetail>>& members);

private:
    bool passesBrand(const COrderDetail& item);

    ModelContext& context_;
    int32_t orderID_ = -1;
};

}  // namespace plankora
