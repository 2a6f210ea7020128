#pragma once

#include "CAddress.h"
#include "CEntity.h"

#include "core/context/KeyedCollection.h"

#include <QDate>
#include <QDateTime>

#include <memory>
#include <vector>
#include <optional>

namespace plankora {

namespace db {
class WriteBatch;
}

class COrderDetail;
class COrderDetailsCollection;
class CVelstronImportsCollection;

// One order of a customer location: its number, ship date or will-call, the
// ship-to name and address, a description, shipping-ticket notes, its status
// and the cut order it was deducted in. It owns its items and the design-job
// levels they came from, both loaded on first use, and records the levels in
// VelstronLink whenever a save writes its items or levels. Orders are not
// shared objects: each list loads its own.
class COrder : public CEntity {
public:
    enum Status : int32_t { kNew = 1, kEntered = 2, kDeducted = 3 };
    static constexpr int32_t kDuplicateNumber = 16001;

    // A new order ships today.
    explicit COrder(ModelContext& context);
    // A new order shipping on the date: a list that loads many orders asks
    // the clock once, not once an order.
    COrder(ModelContext& context, const QDate& shipsOn);
    ~COrder() override;

    int32_t OrderID() const { return key_; }
    QString Number() const { return number_; }
    void setNumber(const QString& v) { letAlways(number_, v); }
    // The suggested number for a new order: one above the highest number
    // that reads as a number, worked out when first asked and then kept.
    QString NextOrderNumber();
    // None for a will-call order or one without a date.
    std::optional<QDate> ShipDate() const { return shipDate_; }
    QString ShipDateText() const;
    // Takes a text only when it is a date; anything else changes nothing.
    void setShipDate(const QString& text);
    void setShipDate(const QDate& date);
    QString Description() const { return description_; }
    void setDescription(const QString& v) { letAlways(description_, v.trimmed()); }
    QString ShipTo() const { return shipTo_; }
    void setShipTo(const QString& v) { letAlways(shipTo_, v); }
    bool WillCall() const { return willCall_; }
    void setWillCall(bool v) { letAlways(willCall_, v); }
    QString ShippingTicketNotes() const { return notes_; }
    void setShippingTicketNotes(const QString& v) { letAlways(notes_, v); }
    int32_t LocationID() const { return locationID_; }
    void setLocationID(int32_t v) { letAlways(locationID_, v); }
    // 0 while the order has not been deducted.
    int32_t CutOrderID() const { return cutOrderID_; }
    void setCutOrderID(int32_t v) { letAlways(cutOrderID_, v); }
    // When the cut order was made; none when there is none.
    std::optional<QDateTime> CutDate() const { return cutDate_; }
    // After a deduction that saved the order has committed: the cut order
    // and its date as stored, as a new read of the order's row would give
    // them.
    void deductedIn(int32_t cutOrderID, const QVariant& storedCutDate);
    // Marks the order deducted in the cut order, with the shipping notes,
    // inside a deduction's save scope: a rollback puts status, cut order,
    // notes and the dirty flag back.
    void deducting(int32_t cutOrderID, const QString& shippingNotes);
    QDate DateEntered() const { return dateEntered_; }
    QString DateEnteredText() const;
    // A text that is no date raises a type mismatch.
    void setDateEntered(const QString& text);
    void setDateEntered(const QDate& date) { letAlways(dateEntered_, date); }

    // The status, after the rule that follows the loaded items: a new order
    // with items is entered, an entered one without items is new again; a
    // deducted order stays deducted.
    int32_t Status();
    void setStatus(int32_t v) { letAlways(status_, v); }
    // "New", "Entered", "Deducted From Inventory".
    QString StatusText();

    CAddress& ShipToAddress() { return shipToAddress_; }
    const CAddress& ShipToAddress() const { return shipToAddress_; }
    COrderDetailsCollection& OrderDetails();
    CVelstronImportsCollection& VelstronLevels();
    bool HasOrderDetailsLoaded() const { return details_ != nullptr; }

    QString ObjType() const override;
    QString ObjDesc() const override { return number_; }

    bool IsDirty() const override;
    bool IsValid() const;

    // 0 or 301; the loaded items and levels stay.
    using CEntity::Load;
    // 0, 302, 303, 304, 308, 16001 or an item's refusal. The row, the
    // ship-to address, the items and the design-job links are written
    // together or not at all. The links are written again only when the
    // items or the levels were loaded: a save of the header keeps them.
    int32_t save(bool bKeepLock = false);
    // The rows of many orders written as their saves write them, inside a
    // command's transaction and batches (a deduction's): whether the save
    // of the order would write its row alone (a stored order whose address,
    // items and levels are unchanged) ...
    bool onlyRowChanged() const;
    // ... the reads of what their saves check, added to the batch: once it
    // has run, refusals holds for each order 0, 16001 (its number used by
    // another order), 303 (its row gone) or 304 (stored since it was read),
    // and stamp, a time for their writes, is later than any of their rows'
    // ...
    static void checkRows(db::WriteBatch& batch, const std::vector<std::shared_ptr<COrder>>& orders,
                          std::vector<int32_t>& refusals, QDateTime& stamp);
    // ... and the rows' writes, stamped with that time, and the read of the
    // stamp as stored, added to the batch; once it has run the orders hold
    // that stamp and are clean. A rollback of the save scope open puts the
    // orders' stamps and flags back.
    static void writeRows(db::WriteBatch& batch, const std::vector<std::shared_ptr<COrder>>& orders, const QDateTime& stamp);
    // Deletes the order's row (its items and links go with it): 0, 305, 306.
    int32_t Delete();
    // Checks the catalogue objects the items refer to together, within the
    // open CatalogueChecks (see there).
    static void checkCatalogueOf(ModelContext& context, const std::vector<std::shared_ptr<COrderDetail>>& items);
    // Deletes the orders in turn as Delete() does each, stopping at the
    // first refusal (the orders before it deleted): their locks taken
    // together, their rows deleted together, the locks given back together.
    // The refusal or 0; deleted, how many of them were deleted.
    static int32_t DeleteAll(ModelContext& context, const std::vector<std::shared_ptr<COrder>>& orders, size_t& deleted);
    void CancelEdit();
    void Refresh();
    void Unload();
    // Takes another order's content as a new order: not its id, status,
    // stamps or cut order.
    void Copy(COrder& other);

    // The positions of an order's columns in the rows of one read; a list's
    // rows also carry the ship-to address and the cut order's date.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int number, shipDate, description, status, shipTo, dateEntered, willCall, notes, shipToAddressID, locationID,
            cutOrderID, cutDate;
        std::optional<CAddress::Columns> shipAddress;
    };
    // Fills the order from the current row, as LoadFromRecordset does.
    void loadFrom(const db::Fields& row, const Columns& columns);

protected:
    const Table& table() const override;
    QString loadSql() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    std::optional<LockKey> lockKey() const override { return LockKey{1, key_}; }
    int32_t beforeWrite() override;
    int32_t afterWrite(bool wasNew) override;
    // The loaded items: one whose delete was kept after all leaves the order.
    void settleParts() override;

private:
    friend class COrdersCollection;
    static QString selectSql();
    void readRow(const db::Fields& row, const Columns& c);
    // The data columns a save writes, with their values.
    std::vector<std::pair<QString, QVariant>> rowValues();
    // The ship-to address, a level or an item changed since read or saved.
    bool partsDirty() const;
    void takeCutDate(const QVariant& stored);
    QString GetNextOrderNumber();
    // What a save checks under the write lock, in one round trip: the number
    // (16001 when another order has it) and the rows of the items the save
    // does not write (303 when one is gone).
    int32_t checkNumberAndStoredItems();
    // Add to the batch the reads of those two checks: the first sets
    // refusal to 16001 when another order has the number; the second, to
    // 303 when refusal is still 0 then and the row of a loaded item the save
    // leaves as it is (itemUnchanged) is gone.
    void readNumberTaken(db::WriteBatch& batch, int32_t& refusal) const;
    void readUnchangedItemsGone(db::WriteBatch& batch, int32_t& refusal) const;
    int32_t writeItemsAndLinks();
    // Whether a level loaded or referred to by an item is new or changed.
    bool levelsChanged() const;
    // Whether the item is stored under this order as it is, so its save
    // would write nothing (an invalid one is not written either).
    bool itemUnchanged(const COrderDetail& item) const;

    bool keepLockInSave_ = false;

    CAddress shipToAddress_;
    QString number_;
    std::optional<QDate> shipDate_;
    QString description_;
    int32_t status_ = kNew;
    int32_t locationID_ = 0;
    QDate dateEntered_;
    bool willCall_ = false;
    QString notes_;
    QString shipTo_;
    std::optional<QString> nextOrderNumber_;
    std::unique_ptr<CVelstronImportsCollection> levels_;
    std::unique_ptr<COrderDetailsCollection> details_;
    // The items as last read or written, with the links derived from them:
    // a save that finds the same items, none of them or their levels
    // changed, writes nothing for them.
    std::vector<std::shared_ptr<COrderDetail>> itemsStored_;
    int32_t cutOrderID_ = 0;
    std::optional<QDateTime> cutDate_;
};

// An ordered list of orders: a location's open orders, loaded without keys,
// or a list built with Add, whose members are keyed "OR" and the id.
class COrdersCollection : public KeyedCollection<COrder> {
public:
    explicit COrdersCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("OR"); }
    static QString keyOf(int32_t id) { return KeyPrefix() + QString::number(id == 0 ? -1 : id); }

    // The open-order cut-off date (global default AppOpenOrderDate); the
    // shipped default 2003-12-31 when it is missing or is not a date.
    static QDate CutOffDate(CoreContext& context);
    // The one rule of which orders are open by their ship date: on or after
    // the cut-off date, or none. The condition's one value is the cut-off.
    static QString openShipDateCondition(const QString& column);

    // The location's open orders (by the rule above), by number; deducted
    // ones are left out while only open orders are shown, or as onlyOpen
    // says when given (the shared setting is then left alone).
    void Load(int32_t locationID, std::optional<bool> onlyOpen = std::nullopt);
    // The design-job levels of every member that has not read its own, in
    // one statement (the orders of a location shown with their levels).
    void LoadAllLevels();
    void Refresh();
    void Unload() { clear(); }
    void Add(const std::shared_ptr<COrder>& order) { addMember(order, keyOf(order->OrderID())); }
    void Remove(int index) { removeAt(index); }
    void Remove(const QString& key) { removeKey(key); }
    // Removes that very object, when it is a member.
    void Remove(const std::shared_ptr<COrder>& order);
    // Saves every member without keeping its lock; results are not looked at.
    void save();
    void Copy(const COrdersCollection& other);

private:
    ModelContext& context_;
    std::optional<int32_t> loadedLocation_;  // the location Load read the members of
};

}  // namespace plankora
