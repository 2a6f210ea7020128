#pragma once

#include "CEntity.h"

#include "core/context/KeyedCollection.h"

namespace plankora {

// One stock length of a product: its length in decimal inches, an optional
// name and the counts in stock, allocated and on order with a reorder point.
// Every change of a stock count is written through its save. It locks its
// product's record lock.
class CLength : public CEntity {
public:
    explicit CLength(ModelContext& context);

    int32_t LengthsID() const { return key_; }
    QString Name() const { return name_; }
    // Trims; an empty text is ignored but marks the length dirty; more than
    // 50 characters raise the object-error base plus 101.
    void setName(const QString& name);
    float Length() const { return length_; }
    void setLength(float v) { letOnChange(length_, v); }
    int32_t ProductID() const { return productID_; }
    void setProductID(int32_t v) { letOnChange(productID_, v); }
    int32_t ProductGroupID() const { return productGroupID_; }
    void setProductGroupID(int32_t v) { letOnChange(productGroupID_, v); }
    int32_t NumberInStock() const { return numberInStock_; }
    void setNumberInStock(int32_t v) { letOnChange(numberInStock_, v); }
    int16_t NumberAllocated() const { return numberAllocated_; }
    void setNumberAllocated(int16_t v) { letOnChange(numberAllocated_, v); }
    int16_t OrderAt() const { return orderAt_; }
    void setOrderAt(int16_t v) { letOnChange(orderAt_, v); }
    // The stored count and the pieces booked on it in memory (BookOnOrder).
    int32_t NumberOnOrder() const { return numberOnOrder_; }
    // A count set outright; it is stored, less the pieces booked in memory,
    // with the length's save.
    void setNumberOnOrder(int32_t v) { letOnChange(numberOnOrder_, v); }
    // Pieces that purchase-order lines booked on order in memory and have not
    // stored yet; NumberOnOrder includes them.
    int32_t OnOrderBooked() const { return booked_; }
    // Books pieces on order in memory (negative gives them back). The row is
    // not changed by it, so the length does not become dirty: the pieces are
    // stored by StoreBooking, or given back. An overflowing count raises
    // NumberError and changes nothing.
    void BookOnOrder(int32_t pieces);
    // BookOnOrder within the open save: put back should it roll back, and
    // booked again should it prove kept after it was undone in doubt.
    void BookOnOrderInSave(int32_t pieces) {
        keepOnOrderForRollback();
        BookOnOrder(pieces);
    }
    // Adds booked pieces to the stored on-order count by difference, so that
    // what other workstations stored meanwhile stays counted; the stamps move
    // on. Runs inside the caller's save when there is one. 0; 303 when the
    // row is gone; 308 when another operator holds the product's lock.
    int32_t StoreBooking(int32_t pieces, bool bKeepLock = false);

    // What the cut engine may pull: in stock less allocated.
    int32_t Available() const { return numberInStock_ - numberAllocated_; }
    bool HasLowInventory() const { return orderAt_ > 0 && orderAt_ >= Available(); }
    // Whether the product's group cuts to length (from the catalogue cache).
    bool IsCuttable();

    // The positions of a length's columns in the rows of one read.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int name, length, productID, productGroupID, numInStock, numAllocated, numOnOrder, orderAt;
    };
    // Fills the length from the current row, as LoadFromRecordset does.
    void loadFrom(const db::Fields& row, const Columns& columns);
    // The columns a save writes besides the key and the stamps, and what it
    // writes into them.
    static const QStringList& dataColumns();
    QVariantList dataValues() const;

    QString ObjType() const override;
    // The name, or the length in the current display unit.
    QString ObjDesc() const override;

    // 0, 302 (the product is gone), 16201 (a name is needed) or
    // kSameLengthStored (the same name and length exist); a database error
    // is raised.
    static constexpr int32_t kSameLengthStored = 16202;
    int32_t Validate();
    bool IsValid() { return Validate() == 0; }
    // Takes over the values of another length (not its id, stamps or lock).
    void Copy(const CLength& other);

    int32_t save(bool bKeepLock = false);
    int32_t Delete();
    int32_t CancelEdit(bool bKeepLock = false);
    // A new length has nothing to read: 0. The pieces booked in memory stay
    // booked on the count read.
    int32_t Refresh() { return IsNew() ? 0 : Load(key_); }
    // Refresh of each, their rows read together.
    static void RefreshAll(ModelContext& context, const std::vector<std::shared_ptr<CLength>>& lengths);

    // What a rolled-back write puts back in memory: key, stamps, values.
    struct SavedState {
        int32_t key;
        bool dirty;
        int32_t booked;
        QVariant lastModified, lastModifiedBy;
        std::shared_ptr<CLength> values;
    };
    SavedState savedState() const;
    void restore(const SavedState& s);
    // Registers every field with the open save (keepForRollback), for a
    // save that changes the length's values in many places: all of them go
    // back, and those not changed since take what it wrote should it prove
    // kept after all.
    void keepStateForRollback();
    // Registers the on-order count and the pieces booked in memory with the
    // open save. Both change by difference (bookings made in memory, even
    // while a save is in doubt): should the save prove kept after it was
    // undone in doubt, a booking made since is added to what it wrote.
    void keepOnOrderForRollback() {
        keepCountForRollback(booked_);
        keepCountForRollback(numberOnOrder_);
    }

protected:
    const Table& table() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    std::optional<LockKey> lockKey() const override { return LockKey{2, productID_}; }
    // A written row may change what the checks of other lengths find.
    int32_t afterWrite(bool wasNew) override;

private:
    friend class LengthSaveBatch;  // checks and writes many lengths as their saves would
    friend class OnOrderBookings;  // stores many bookings as StoreBooking does
    void readRow(const db::Fields& row, const Columns& c);

    QString name_;
    float length_ = 0;
    int32_t productID_ = -1, productGroupID_ = 0, numberInStock_ = 0, numberOnOrder_ = 0;
    int16_t numberAllocated_ = 0, orderAt_ = 0;
    int32_t booked_ = 0;
};

// The stock lengths of one product, keyed "LE" and the id; loaded longest
// first. A missing key or position gives no length, never an error.
class CLengthsCollection : public KeyedCollection<CLength> {
public:
    explicit CLengthsCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("LE"); }
    static QString keyOf(int32_t id) { return KeyPrefix() + QString::number(id); }

    int32_t ProductID() const { return productID_; }
    void Load(int32_t productID);
    void Refresh() { Load(productID_); }
    // The order of a product's lengths: longest first, equal lengths by
    // name, then as they were added.
    static QString orderBy();
    // Load in parts, for rows read elsewhere (the catalogue's load of every
    // product at once): an empty collection of the product, then each length.
    void startLoad(int32_t productID);
    void addLoaded(const db::Fields& row, const CLength::Columns& columns);
    void Unload() { clear(); }
    std::shared_ptr<CLength> Item(const QString& key) const { return find(key); }
    std::shared_ptr<CLength> itemAt(int index) const { return findAt(index); }
    // Inserts a saved length before the first member whose name (or, for an
    // unnamed length, whose length) is not smaller; raises 16203 for an
    // unsaved one.
    void Add(const std::shared_ptr<CLength>& length);
    void Remove(int32_t lengthID) { removeKey(keyOf(lengthID)); }
    void Remove(const std::shared_ptr<CLength>& length) { Remove(length->LengthsID()); }

private:
    ModelContext& context_;
    int32_t productID_ = 0;
};

}  // namespace plankora
