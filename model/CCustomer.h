#pragma once

#include "CAddress.h"
#include "CEntity.h"

#include "core/context/KeyedCollection.h"

#include <memory>

namespace plankora {

class COrdersCollection;
class CCustLocationsCollection;

// One of a customer's sites: a name unique within the customer, a bill-to
// address and the location's orders, loaded on first use. Locations are
// checked optimistically and take no record lock; deleting one deletes the
// orders its list holds, each under the order's own lock.
class CCustLocation : public CEntity {
public:
    static constexpr int32_t kDuplicateName = 15901;

    explicit CCustLocation(ModelContext& context);
    ~CCustLocation() override;

    int32_t LocationID() const { return key_; }
    int32_t CustomerID() const { return customerID_; }
    // Attaches the location to its customer; does not mark it dirty.
    void setCustomerID(int32_t v) { customerID_ = v; }
    QString Name() const { return name_; }
    void setName(const QString& v) { letAlways(name_, v.trimmed()); }
    CAddress& BillTo() { return billTo_; }
    const CAddress& BillTo() const { return billTo_; }
    COrdersCollection& Orders();
    // Drops the loaded orders: the next use reads them again.
    void Unload();
    void ResetOrders() { Unload(); }
    // Loads the location's orders again, the deducted ones included, without
    // touching the shared open-orders setting.
    COrdersCollection& LoadAllOrders();

    QString ObjType() const override;
    QString ObjDesc() const override { return name_; }
    // The lock of its first order, which a refused delete of its orders names.
    std::optional<LockKey> refusedLock() override;

    // A name of 1 to 49 characters and a valid bill-to address.
    bool IsValid() const;
    // 0, 302, 303, 304 or 15901. A change of the bill-to address alone is
    // saved too.
    int32_t save();
    // Deletes the held orders from the last to the first, then the row; the
    // first refusal stops it and what was deleted stays deleted.
    int32_t Delete();
    // What is still stored of the location, read from the database: after a
    // delete that stopped, what it did not delete.
    struct Stored {
        int orders = 0;
        bool location = true;
    };
    Stored storedNow();
    // The operator's words for a delete of a location that held `ordersBefore`
    // orders and stopped with `left` still stored ("3 of the location's 4
    // orders were deleted; the location and one order remain").
    static QString stoppedDeleteText(int ordersBefore, const Stored& left);
    void CancelEdit();
    void Refresh();
    // Takes the name, bill-to address and copies of the orders: a new
    // location without an owner.
    void Copy(CCustLocation& other);

    // The positions of a location's columns, its bill-to address's among
    // them, in the rows of one read of selectSql.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int customerID, name;
        CAddress::Columns billTo;
    };
    // Fills the location from the current row, as LoadFromRecordset does.
    void loadFrom(const db::Fields& row, const Columns& columns);
    // Every location with its bill-to address; a WHERE may follow.
    static QString selectSql();

protected:
    const Table& table() const override;
    QString loadSql() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;
    int32_t beforeWrite() override;

private:
    friend class CCustLocationsCollection;
    int32_t nameCheck();

    CAddress billTo_;
    int32_t customerID_ = 0;
    QString name_;
    std::unique_ptr<COrdersCollection> orders_;
};

// The locations of one customer, keyed "CL" and the id, in name order.
class CCustLocationsCollection : public KeyedCollection<CCustLocation> {
public:
    explicit CCustLocationsCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("CL"); }
    static QString keyOf(int32_t id) { return KeyPrefix() + QString::number(id == 0 ? -1 : id); }

    void Load(int32_t customerID);
    void Refresh(int32_t customerID);
    void Unload() { clear(); }
    void Clear() { clear(); }
    void Add(const std::shared_ptr<CCustLocation>& location) { addMember(location, keyOf(location->LocationID())); }
    // Adds the location of the current row of a read of every location.
    void addLoaded(const db::Fields& row, const CCustLocation::Columns& columns);
    void Remove(const QString& key) { removeKey(key); }
    void Remove(int index) { removeAt(index); }
    // Removes that very object, when it is a member.
    void Remove(const std::shared_ptr<CCustLocation>& location);
    void save();
    void Copy(const CCustLocationsCollection& other);

private:
    ModelContext& context_;
};

// A customer of the dealer: a name unique among all customers that owns the
// customer's locations, loaded on first use.
class CCustomer : public CEntity {
public:
    static constexpr int32_t kDuplicateName = 15801;

    explicit CCustomer(ModelContext& context);
    ~CCustomer() override;

    int32_t CustomerID() const { return key_; }
    QString Name() const { return name_; }
    void setName(const QString& v) { letAlways(name_, v.trimmed()); }
    CCustLocationsCollection& Locations();
    void Unload();
    bool locationsLoaded() const { return locations_ != nullptr; }
    // Takes locations loaded for the customer elsewhere (the load of every
    // customer's at once) as if Locations had loaded them.
    void setLocations(std::unique_ptr<CCustLocationsCollection> locations) { locations_ = std::move(locations); }

    QString ObjType() const override;
    QString ObjDesc() const override { return name_; }
    // The lock of the first order of its first location.
    std::optional<LockKey> refusedLock() override;

    // A name of 1 to 50 characters.
    bool IsValid() const { return !name_.isEmpty() && name_.size() <= 50; }
    // 0, 303, 304 or 15801.
    int32_t save();
    // Deletes the locations from the last to the first, then the row; the
    // first refusal stops it and what was deleted stays deleted.
    int32_t Delete();
    void CancelEdit();
    void Refresh();
    // Takes the name and copies of the locations: a new customer.
    void Copy(CCustomer& other);

    // The positions of a customer's columns in the rows of one read.
    struct Columns {
        explicit Columns(const db::Fields& row);
        KeyColumns keys;
        int name;
    };
    // Fills the customer from the current row, as LoadFromRecordset does.
    void loadFrom(const db::Fields& row, const Columns& columns);

protected:
    const Table& table() const override;
    void readColumns(const db::Recordset& rs) override;
    void writeColumns(db::Recordset& rs) override;

private:
    QString name_;
    std::unique_ptr<CCustLocationsCollection> locations_;
};

// Every customer, keyed "CU" and the id, in the order the table holds them.
class CCustomersCollection : public KeyedCollection<CCustomer> {
public:
    explicit CCustomersCollection(ModelContext& context) : context_(context) {}

    static QString KeyPrefix() { return QStringLiteral("CU"); }
    static QString keyOf(int32_t id) { return KeyPrefix() + QString::number(id == 0 ? -1 : id); }

    void Load();
    void Refresh() {
        readAgain([this] { Load(); });
    }
    // The locations of every customer whose own are not loaded yet, in one
    // statement: each such customer gets what its first use of Locations
    // would give it, the same locations in the same order. When that read
    // fails, the customers are left to load their own on first use.
    void LoadAllLocations();
    void Unload() { clear(); }
    void Add(const std::shared_ptr<CCustomer>& customer) { addMember(customer, keyOf(customer->CustomerID())); }
    void Remove(const std::shared_ptr<CCustomer>& customer) { removeKey(keyOf(customer->CustomerID())); }
    void save();
    void Copy(const CCustomersCollection& other);

private:
    ModelContext& context_;
};

}  // namespace plankora
