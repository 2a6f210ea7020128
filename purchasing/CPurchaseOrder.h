#pragma once

#include "model/CEntity.h"
#include "model/CLength.h"

#include <QDate>

#include <memory>
#include <optional>
#include <vector>

namespace plankora {

class CProduct;
class LengthSaveBatch;

// One line of a purchase order: a quantity of one stock length, in pieces or
// bundles, and the quantity received. While it is edited the line books its
// pieces on the stock length's on-order count in memory; the stock length is
// a shared object of the catalogue cache, so every line that orders it books
// onto the same count. The stored count moves only with the line's row: its
// save and its delete store the difference between what the row booked and
// what the line books now, in the same transaction as the row, so the stored
// count always holds what the stored lines book.
class CPurchaseOrderDetail : public CEntity {
public:
    explicit CPurchaseOrderDetail(ModelContext& context);

    // The product of the stock length; a new line holds an empty product.
    std::shared_ptr<CProduct> Product() const { return product_; }
    bool IsDirty() const override { return IsNew() || dirty_; }
    void setIsDirty(bool v) { dirty_ = v; }
    std::shared_ptr<CLength> Length() const { return length_; }
    // Moves the booked pieces to the new stock length, in memory.
    void setLength(const std::shared_ptr<CLength>& length);
    int32_t PurchaseOrderID() const { return purchaseOrderID_; }
    void setPurchaseOrderID(int32_t v) { letAlways(purchaseOrderID_, v); }
    int16_t NumRecieved() const { return numRecieved_; }
    void setNumRecieved(int16_t v) { letAlways(numRecieved_, v); }
    bool IsBundles() const { return isBundles_; }
    void setIsBundles(bool v);
    int16_t NumOrdered() const { return numOrdered_; }
    // Refuses (NumberError) a quantity whose pieces would not fit 16 bits or
    // whose on-order count would not fit 32 bits; nothing changes then.
    void setNumOrdered(int16_t v);
    int32_t PODetailsID() const { return key_; }

    // Pieces of a quantity of this line: times pieces per bundle for bundles.
    int16_t pieces(int16_t quantity) const { return piecesOf(quantity, isBundles_, product_.get()); }
    static int16_t piecesOf(int16_t quantity, bool bundles, const CProduct* product);

    void Copy(const CPurchaseOrderDetail& other);
    // Stores a new stock length first, then the line's row with the change
    // of its booking, all or nothing: 0, or the stock length's refusal.
    int32_t save(bool bKeepLock = false);
    // The saves of many lines, in their order, as each line's own save
    // makes it: the first refusal, the lines before it saved and clean
    // (until the caller's transaction, if any, rolls back); 0 when all are
    // saved. The lines go in parts, the rows and bookings of a part written
    // together in one transaction (a savepoint inside the caller's): a part
    // ends before a line whose save might be refused (its lock held by
    // another operator, its stock length gone) or stores a stock length
    // first, and that line is saved by itself.
    static int32_t saveInParts(ModelContext& context, const std::vector<std::shared_ptr<CPurchaseOrderDetail>>& lines,
                               bool keepLocks);
    int32_t Load(int32_t id);
    void LoadFromCollection(const db::Recordset& rs) { LoadFromRecordset(rs); }
    // Drops the edits: the pieces booked in memory are given back and a
    // stored line reads its row again; nothing is written. A new line lets
    // go of its stock length.
    void CancelEdit();
    bool IsValid() const { return length_ != nullptr && numOrdered_ != 0; }
    void Refresh() {
        if (!IsNew())
            Load(key_);
    }
    // Gives back the booked pieces and deletes the stored row, together: 0,
    // or the stock length's refusal with nothing changed. A new line writes
    // nothing, so a stock length it named but that is not stored stays so.
    int32_t Delete();
    // Ordered pieces off the on-order count, received pieces into stock, and
    // the stock length saved.
    int32_t RecieveOrder(bool bKeepLock = false);
    // The same, the stock length saved with others by the batch (whose
    // caller holds its lock): 0, or what its save would refuse it with.
    int32_t RecieveInto(LengthSaveBatch& stock);

    QString ObjType() const override { return QStringLiteral("Purchase Order Line"); }
    QString ObjDesc() const override { return length_ ? length_->ObjDesc() : QString(); }

    // Registers what a receipt changes of the line with the open save
    // (keepForRollback).
    void keepStateForRollback();

protected:
    const Table& table() const override;
    QString loadSql() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    int32_t beforeWrite() override;
    int32_t afterWrite(bool wasNew) override;

private:
    // The columns the line's row is written with, and their values.
    std::vector<std::pair<QString, QVariant>> rowValues() const;
    void rebook(int32_t oldPieces, int32_t newPieces);
    // Ordered pieces off the stock length's on-order count, received pieces
    // into its stock, in memory.
    void receiveCounts();
    // Stores what the line books now in place of what its row booked.
    int32_t storeBookings(bool keepLock);
    // What storeBookings stores: pieces for each stock length, and whether
    // a row gone lets the save go on (what a stock length left behind held).
    struct Booking {
        std::shared_ptr<CLength> length;
        int32_t pieces;
        bool goneLetsBe;
    };
    std::vector<Booking> bookings() const;
    // Whether the save stores the stock length first.
    bool storesLengthFirst() const { return length_ && (length_->IsNew() || length_->IsDirty()); }
    // The rows and bookings of dirty plain lines (no stock length to store
    // first) written together, in a transaction of their own or a savepoint:
    // as many from the first as no lock held elsewhere or stock length gone
    // stops. How many were saved.
    static size_t writeTogether(ModelContext& context, const std::vector<CPurchaseOrderDetail*>& lines, bool keepLocks);
    // Gives back in memory what the line booked beyond its stored row.
    void giveBackUnstored();

    int16_t numOrdered_ = 0;
    bool isBundles_ = false;
    int16_t numRecieved_ = 0;
    int32_t purchaseOrderID_ = 0;
    std::shared_ptr<CLength> length_;
    std::shared_ptr<CProduct> product_;
    // What the stored row books: its stock length and pieces.
    std::shared_ptr<CLength> storedLength_;
    int32_t storedPieces_ = 0;
    bool keepLocks_ = false;  // for the save under way
};

// The lines of one purchase order, by position (from 0), without keys.
class CPurchaseOrderDetailsColl {
public:
    explicit CPurchaseOrderDetailsColl(ModelContext& context) : context_(context) {}

    int32_t PurchaseOrderID() const { return purchaseOrderID_; }
    int Count() const { return static_cast<int>(members_.size()); }
    // An error when there is no line there.
    std::shared_ptr<CPurchaseOrderDetail> Item(int index) const;
    void Add(const std::shared_ptr<CPurchaseOrderDetail>& detail) { members_.push_back(detail); }
    void Unload() { members_.clear(); }
    void Copy(const CPurchaseOrderDetailsColl& other);
    // The first refusal of a line; the later lines stay unsaved.
    int32_t save(bool bKeepLocks = false);
    // Removes the member that is this very line; nothing when none is.
    void Remove(const std::shared_ptr<CPurchaseOrderDetail>& detail);
    void Remove(int index);
    bool contains(const std::shared_ptr<CPurchaseOrderDetail>& detail) const;
    int indexOf(const std::shared_ptr<CPurchaseOrderDetail>& detail) const;
    void Load(int32_t purchaseOrderID);
    void Refresh();
    void RecieveOrder(bool bKeepLocks = false);

    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

private:
    ModelContext& context_;
    int32_t purchaseOrderID_ = -1;
    std::vector<std::shared_ptr<CPurchaseOrderDetail>> members_;
};

// A purchase order for stock lengths. Its save takes no lock and compares no
// stamps: the last save wins.
class CPurchaseOrder : public CEntity {
public:
    static constexpr int32_t kStatusOpen = 1;
    static constexpr int32_t kStatusClosed = 2;
    // The message of a number another purchase order has.
    static constexpr int32_t kNumberTaken = 16001;

    explicit CPurchaseOrder(ModelContext& context);
    ~CPurchaseOrder() override;

    // New, changed, or with a loaded line that is.
    bool IsDirty() const override;
    bool IsValid() const;
    // Drops the edits of the header and of every loaded line.
    void CancelEdit();
    CPurchaseOrderDetailsColl& Details();
    bool detailsLoaded() const { return details_ != nullptr; }
    int32_t Status() const { return status_; }
    // The status the dealer database holds for the order; 0 when its row is gone.
    int32_t storedStatus() const;
    QString VendorName() const { return vendorName_; }
    void setVendorName(const QString& v) { letAlways(vendorName_, v); }
    QString ContactName() const { return contactName_; }
    void setContactName(const QString& v) { letAlways(contactName_, v); }
    QString PONumber() const { return poNumber_; }
    void setPONumber(const QString& v) { letAlways(poNumber_, v); }
    int32_t PurchaseOrderID() const { return key_; }
    QDate DateOrdered() const { return dateOrdered_; }
    void setDateOrdered(const QDate& v) { letAlways(dateOrdered_, v); }
    QDate DateExpected() const { return dateExpected_; }
    void setDateExpected(const QDate& v) { letAlways(dateExpected_, v); }
    QDate DateReceived() const { return dateReceived_; }
    void setDateReceived(const QDate& v) { letAlways(dateReceived_, v); }
    QDateTime LastModified() const { return lastModified_.toDateTime(); }

    void Copy(const CPurchaseOrder& other);
    // 0 when nothing needed writing; a line's refusal otherwise. A number
    // another order has raises the object-error base plus 16001 before
    // anything is written. With bKeepLocks the stock lengths keep the
    // product locks they hold.
    int32_t save(bool bKeepLocks = false);
    void Load(int32_t id) { CEntity::Load(id); }
    void Unload() { details_.reset(); }
    void Refresh();
    QString getStatusAsText() const { return StatusText(status_); }
    static QString StatusText(int32_t status) {
        return status == kStatusOpen ? QStringLiteral("Open") : QStringLiteral("Closed");
    }
    // An open order gives back its lines' pieces and deletes them; a closed
    // one's lines go with its row. All or nothing: 0, or the refusal of a
    // line's stock length.
    int32_t Delete();
    // Receives every line and closes the order in memory; the caller saves.
    void RecieveOrder(bool bKeepLocks = false);

    QString ObjType() const override { return QStringLiteral("Purchase Order"); }
    QString ObjDesc() const override { return poNumber_; }

protected:
    const Table& table() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    // The loaded lines: one whose delete was kept after all leaves the order.
    void settleParts() override;

private:
    friend class PurchaseOrderReceipt;
    bool IsPONumberUnique();

    QString contactName_;
    QDate dateReceived_, dateExpected_, dateOrdered_;
    QString poNumber_;
    QString vendorName_;
    int32_t status_ = kStatusOpen;
    std::unique_ptr<CPurchaseOrderDetailsColl> details_;
};

// The purchase orders ordered after the cut-off day ("AppPODate"), by number.
class CPurchaseOrdersCollection {
public:
    explicit CPurchaseOrdersCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("PO"); }
    int Count() const { return static_cast<int>(members_.size()); }
    std::shared_ptr<CPurchaseOrder> Item(int index) const;
    void Add(const std::shared_ptr<CPurchaseOrder>& po) { members_.push_back(po); }
    void Remove(const std::shared_ptr<CPurchaseOrder>& po);
    void Unload() { members_.clear(); }
    void Load();
    void Copy(const CPurchaseOrdersCollection& other);
    void Refresh();
    void save();
    int indexOf(const std::shared_ptr<CPurchaseOrder>& po) const;

    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

private:
    ModelContext& context_;
    std::vector<std::shared_ptr<CPurchaseOrder>> members_;
};

}  // namespace plankora
