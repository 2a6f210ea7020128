/*
 * Reads, saves, copies and deletes customers and their locations, and reaches the locations'
 * orders through their collection. Children are read on first use and dropped by Unload(), after
 * which the next use reads them again. A location's save brings its bill-to address along, while a
 * customer's save writes the customer row alone. Deleting works from the bottom up, orders before
 * their location and locations before their customer, and stops at the first result other than 0.
 */
#include "CCustomer.h"

#include "CEntityCollections.h"
#include "COrder.h"
#include "ModelContext.h"

#include "core/db/Cursor.h"

#include <algorithm>

namespace plankora {

CCustLocation::CCustLocation(ModelContext& context) : CEntity(context), billTo_(context) {}
CCustLocation::~CCustLocation() = default;

// The LEFT JOIN keeps locations that have no address row. The prefix Bill must be the same here,
// in readColumns() and in Columns; it yields BillAddressID, which is not the location's own
// BillToAddressID.
QString CCustLocation::selectSql() {
    return QStringLiteral("SELECT Location.*, %1 FROM Location LEFT JOIN Address BillAddress ON BillAddress.AddressID = Location.BillToAddressID")
        .arg(CAddress::joinedColumns(QStringLiteral("BillAddress"), QStringLiteral("Bill")));
}

QString CCustLocation::loadSql() const { return selectSql() + QStringLiteral(" WHERE Location.LocationID = ?"); }

const CEntity::Table& CCustLocation::table() const {
    static const Table t{QStringLiteral("Location"), QStringLiteral("LocationID"), true};
    return t;
}

// The column BillAddressID tells a joined row from a plain Location row. For a plain row the
// address costs a second query.
void CCustLocation::readColumns(const db::Recordset& rs) {
    customerID_ = rs.value(QStringLiteral("CustomerID")).toInt();
    name_ = rs.value(QStringLiteral("Name")).toString();
    // A location's row comes with its bill-to address.
    if (rs.fieldIndex(QStringLiteral("BillAddressID")) >= 0)
        billTo_.LoadFromRecordset(rs, QStringLiteral("Bill"));
    else
        billTo_.Load(rs.value(QStringLiteral("BillToAddressID")).toInt());
}

// This has to run before writeColumns(), which stores billTo_.AddressID(): saving the address can
// change that id, and a new address has only -1 until then.
int32_t CCustLocation::beforeWrite() {
    // The address row comes first, in the location's save.
    if (billTo_.IsDirty())
        billTo_.save();
    return 0;
}

void CCustLocation::writeColumns(db::Recordset& rs) {
    rs.setValue(QStringLiteral("Name"), name_);
    rs.setValue(QStringLiteral("BillToAddressID"), billTo_.AddressID());
    rs.setValue(QStringLiteral("CustomerID"), customerID_);
}

// The first call can read the database and so can throw. The reference lasts until Unload(),
// LoadAllOrders() or Copy() replaces the collection.
COrdersCollection& CCustLocation::Orders() { return readOnFirstUse(orders_, context_, key_); }

void CCustLocation::Unload() { orders_.reset(); }

COrdersCollection& CCustLocation::LoadAllOrders() {
    // The orders read before stay where this read fails.
    auto all = std::make_unique<COrdersCollection>(context_);
    all->Load(key_, false);
    orders_ = std::move(all);
    return *orders_;
}


QString CCustLocation::ObjType() const { return context_.GetMessage(15900); }

// Answers with the key of the first order, or with none for a location without orders. Asking may
// itself read the orders.
std::optional<ErrorSubject::LockKey> CCustLocation::refusedLock() {
    if (Orders().Count() == 0)
        return std::nullopt;
    return LockKey{1, Orders().itemAt(0)->OrderID()};
}

// The name needs 1 to 49 characters. The address has upper limits only, so an empty one does not
// make the location invalid.
bool CCustLocation::IsValid() const { return !name_.isEmpty() && name_.size() <= 49 && billTo_.IsValid(); }

int32_t CCustLocation::nameCheck() {
    // Names compare without regard to letter case, within the customer.
    auto rs = context_.Database().openRecordset(
        QStringLiteral("SELECT LocationID FROM Location WHERE Name = ? AND CustomerID = ? ORDER BY LocationID"), {name_, customerID_},
        db::RecordsetType::Snapshot);
    // Only the lowest matching id is compared. For location 7, a first match of 7 is its own row
    // and passes, while a first match of 3 is a duplicate. A new location has no row of its own,
    // so a match refuses it.
    return rs.eof() || rs.value(0).toInt() == key_ ? 0 : kDuplicateName;
}

int32_t CCustLocation::save() {
    // Both flags are needed, since a setter on the address does not touch the location's. As
    // dirty_ stays set after a save, a second save() does the full work again until the row is
    // reloaded or the edit cancelled.
    if (!IsDirty() && !billTo_.IsDirty())
        return 0;
    // A change of the bill-to address alone saves the location in full; the
    // location stays dirty after a save in any case.
    dirty_ = true;
    SaveRules rules;
    // Handed over as a callback, so saveRow() decides when the name is checked; a duplicate comes
    // back as kDuplicateName.
    rules.check = [this] { return nameCheck(); };
    rules.mapConflict = true;
    rules.mapRelatedMissing = true;
    rules.clearDirty = false;
    return saveRow(rules, false);
}

int32_t CCustLocation::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    try {
        // The orders go last first, those before a refusal deleted.
        auto& orders = Orders();
        // This list holds its own references in the order of deletion, so the orders stay alive
        // while the collection is trimmed below. Orders A, B, C are tried as C, B, A.
        std::vector<std::shared_ptr<COrder>> inTurn;
        for (int i = orders.Count() - 1; i >= 0; --i)
            inTurn.push_back(orders.itemAt(i));
        size_t deleted = 0;
        const int32_t result = COrder::DeleteAll(context_, inTurn, deleted);
        // DeleteAll works from the front of inTurn, which is the back of the collection. With A,
        // B, C and two deleted, C and B are removed and A stays. This comes before the result is
        // looked at, so that after a refusal the collection still matches what was deleted.
        for (size_t i = 0; i < deleted; ++i)
            orders.Remove(orders.Count() - 1);
        if (result != 0)
            return result;
        return deleteRow(kInUse);
    } catch (const db::DbError& e) {
        // A refusal by the database because other rows refer to this one becomes the ordinary
        // result kInUse; other errors go on to the caller.
        if (e.number() == db::err::HasRelatedRecords)
            return kInUse;
        throw;
    }
}

// Counts in the database and not in the loaded collection, which can differ from it after a delete
// that stopped halfway. COUNT(*) gives one row even when nothing matches, so eof() needs no test.
// Order is quoted because it is an SQL keyword.
CCustLocation::Stored CCustLocation::storedNow() {
    auto& d = context_.Database();
    Stored left;
    auto orders = d.openRecordset(QStringLiteral("SELECT COUNT(*) FROM \"Order\" WHERE LocationID = ?"), {key_},
                                  db::RecordsetType::Snapshot);
    left.orders = orders.value(0).toInt();
    auto row = d.openRecordset(QStringLiteral("SELECT COUNT(*) FROM Location WHERE LocationID = ?"), {key_},
                               db::RecordsetType::Snapshot);
    left.location = row.value(0).toInt() > 0;
    return left;
}

// Builds one sentence from the count before and what is stored now. With 5 orders before and 3
// left beside the location: "2 of the location's 5 orders were deleted; the location and 3 orders
// remain."
QString CCustLocation::stoppedDeleteText(int ordersBefore, const Stored& left) {
    // Orders added in the meantime could make the difference negative: 2 before and 3 now count as
    // 0 deleted.
    const int deleted = std::max(0, ordersBefore - left.orders);
    const auto orders = [](int n) {
        return n == 1 ? QStringLiteral("one order") : QString::number(n) + QStringLiteral(" orders");
    };
    QString done;
    // The order of the cases matters. Zero is handled first, so a single order before means here
    // that this one was deleted, and the wording "All 1" cannot come up.
    if (deleted == 0)
        done = QStringLiteral("None of the location's orders was deleted");
    else if (ordersBefore == 1)
        done = QStringLiteral("The location's order was deleted");
    else if (deleted == ordersBefore)
        done = QStringLiteral("All %1 of the location's orders were deleted").arg(ordersBefore);
    else
        done = QStringLiteral("%1 of the location's %2 orders %3 deleted")
                   .arg(deleted)
                   .arg(ordersBefore)
                   .arg(deleted == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    QString remain;
    if (left.location && left.orders > 0)
        remain = QStringLiteral("the location and %1 remain").arg(orders(left.orders));
    else if (left.location)
        remain = QStringLiteral("the location remains");
    else if (left.orders > 0)
        remain = QStringLiteral("%1 remain").arg(orders(left.orders));
    else
        remain = QStringLiteral("nothing of it remains");
    return done + QStringLiteral("; ") + remain + QLatin1Char('.');
}

void CCustLocation::CancelEdit() {
    // When the location itself changed, loading its joined row brings the stored address back too.
    // When only the address changed, this load is skipped and the address's own CancelEdit() below
    // reads its row.
    if (dirty_)
        Load(key_);
    billTo_.CancelEdit();
    dirty_ = false;
}

void CCustLocation::Refresh() {
    if (IsNew())
        return;
    Load(key_);
    // Orders that were not read yet are left alone; their first use will read them fresh.
    if (orders_)
        orders_->Refresh();
}

// The key and customerID_ stay those of this object. The source is not const because Orders() may
// have to read its orders first.
void CCustLocation::Copy(CCustLocation& other) {
    billTo_.Copy(other.billTo_);
    name_ = other.name_;
    orders_ = std::make_unique<COrdersCollection>(context_);
    orders_->Copy(other.Orders());
}

// Looks the positions up once for a whole read. The row must come from selectSql() or carry the
// same column names.
CCustLocation::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("LocationID"), true),
      customerID(row.fieldIndex(QStringLiteral("CustomerID"))),
      name(row.fieldIndex(QStringLiteral("Name"))),
      billTo(row, QStringLiteral("Bill")) {}

// Unlike readColumns(), this has no second query for the address, so the Bill columns must be in
// the row.
void CCustLocation::loadFrom(const db::Fields& row, const Columns& columns) {
    takeKeyAndStamps(row, columns.keys);
    customerID_ = row.intValue(columns.customerID);
    name_ = row.textValue(columns.name);
    billTo_.loadFrom(row, columns.billTo);
    dirty_ = false;
}

// ---------------------------------------------------------------------------

void CCustLocationsCollection::Load(int32_t customerID) {
    // Adds to what the collection already holds; Refresh() clears it first so that no location is
    // listed twice.
    auto rs = context_.Database().openRecordset(CCustLocation::selectSql() + QStringLiteral(" WHERE CustomerID = ? ORDER BY Name"),
                                                {customerID}, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        auto location = std::make_shared<CCustLocation>(context_);
        location->LoadFromRecordset(rs);
        Add(location);
    }
}

void CCustLocationsCollection::addLoaded(const db::Fields& row, const CCustLocation::Columns& columns) {
    auto location = std::make_shared<CCustLocation>(context_);
    location->loadFrom(row, columns);
    Add(location);
}

void CCustLocationsCollection::Refresh(int32_t customerID) {
    clear();
    Load(customerID);
}

void CCustLocationsCollection::Remove(const std::shared_ptr<CCustLocation>& location) {
    for (int i = 0; i < Count(); ++i) {
        // Compares the objects and not their ids, because new locations all share the id -1.
        if (itemAt(i) == location) {
            removeAt(i);
            return;
        }
    }
}

void CCustLocationsCollection::save() {
    for (const auto& location : *this)
        location->save();
}

void CCustLocationsCollection::Copy(const CCustLocationsCollection& other) {
    clear();
    for (const auto& source : other) {
        auto location = std::make_shared<CCustLocation>(context_);
        // Brings the name, the bill-to address and the orders along, so copying a list can read
        // the orders of each source location.
        location->Copy(*source);
        // Copies are new locations: each would take the key of id -1, so
        // they are held by position.
        addMember(location);
    }
}

// ---------------------------------------------------------------------------

CCustomer::CCustomer(ModelContext& context) : CEntity(context) {}
CCustomer::~CCustomer() = default;

const CEntity::Table& CCustomer::table() const {
    static const Table t{QStringLiteral("Customer"), QStringLiteral("CustomerID"), true};
    return t;
}

CCustomer::Columns::Columns(const db::Fields& row)
    : keys(row, QStringLiteral("CustomerID"), true), name(row.fieldIndex(QStringLiteral("Name"))) {}

void CCustomer::loadFrom(const db::Fields& row, const Columns& columns) {
    takeKeyAndStamps(row, columns.keys);
    name_ = row.textValue(columns.name);
    dirty_ = false;
}

void CCustomer::readColumns(const db::Recordset& rs) { name_ = rs.value(QStringLiteral("Name")).toString(); }

void CCustomer::writeColumns(db::Recordset& rs) { rs.setValue(QStringLiteral("Name"), name_); }

// As with a location's orders, the reference ends when Unload(), Copy() or setLocations() replaces
// the collection.
CCustLocationsCollection& CCustomer::Locations() { return readOnFirstUse(locations_, context_, key_); }

void CCustomer::Unload() { locations_.reset(); }


QString CCustomer::ObjType() const { return context_.GetMessage(15800); }

std::optional<ErrorSubject::LockKey> CCustomer::refusedLock() {
    if (Locations().Count() == 0)
        return std::nullopt;
    return Locations().itemAt(0)->refusedLock();
}

// The locations are not saved here; their collection has a save() of its own.
int32_t CCustomer::save() {
    SaveRules rules;
    rules.check = [this]() -> int32_t {
        // Names compare without regard to letter case.
        auto rs = context_.Database().openRecordset(QStringLiteral("SELECT CustomerID FROM Customer WHERE Name = ? ORDER BY CustomerID"),
                                                    {name_}, db::RecordsetType::Snapshot);
        // Same test as for a location's name, but across all customers: the lowest matching id
        // must be this customer's own, or there must be no match.
        return rs.eof() || rs.value(0).toInt() == key_ ? 0 : kDuplicateName;
    };
    rules.mapConflict = true;
    // The customer stays dirty after a save, as a location does.
    rules.clearDirty = false;
    return saveRow(rules, false);
}

int32_t CCustomer::Delete() {
    // The row as stored, should a save of it in doubt have been kept.
    settleOwnSave();
    try {
        auto& locations = Locations();
        // Going backwards keeps the remaining positions valid while locations are removed. If
        // location 1 of 0, 1, 2 refuses, location 2 is already deleted and out of the list, and 0
        // and 1 stay. The refused location may have lost some of its orders by then.
        for (int i = locations.Count() - 1; i >= 0; --i) {
            if (const int32_t result = locations.itemAt(i)->Delete())
                return result;
            locations.Remove(i);
        }
        return deleteRow(kInUse);
    } catch (const db::DbError& e) {
        // Covers the customer's own row, for instance when it is still referred to by a location
        // that is not in the loaded list.
        if (e.number() == db::err::HasRelatedRecords)
            return kInUse;
        throw;
    }
}

void CCustomer::CancelEdit() {
    if (dirty_)
        Load(key_);
    dirty_ = false;
}

void CCustomer::Refresh() {
    if (IsNew())
        return;
    Load(key_);
    // Only locations already read are read again; this replaces their objects, so pointers held to
    // the old ones no longer belong to the collection.
    if (locations_)
        locations_->Refresh(key_);
}

// Copies in depth, down to the orders, and may read the source's locations to do so. This customer
// keeps its own key.
void CCustomer::Copy(CCustomer& other) {
    name_ = other.name_;
    locations_ = std::make_unique<CCustLocationsCollection>(context_);
    locations_->Copy(other.Locations());
}

// ---------------------------------------------------------------------------

void CCustomersCollection::Load() {
    db::Cursor rows(context_.Database(), QStringLiteral("SELECT * FROM Customer ORDER BY CustomerID"));
    // The positions are found once, before the first row, and serve the whole read.
    const CCustomer::Columns columns(rows);
    while (rows.next()) {
        auto customer = std::make_shared<CCustomer>(context_);
        customer->loadFrom(rows, columns);
        Add(customer);
    }
}

void CCustomersCollection::LoadAllLocations() {
    // One query replaces one per customer. Customers whose locations are already loaded are left
    // out, so objects in use and their unsaved changes survive. Each of the others gets a
    // collection up front, so one without locations ends with an empty list.
    ChildrenByParent<CCustLocationsCollection> loaded;
    for (const auto& customer : *this)
        if (!customer->IsNew() && !customer->locationsLoaded())
            loaded.add(customer->CustomerID(), std::make_unique<CCustLocationsCollection>(context_));
    // Each customer's in the order of its own load.
    loaded.fill(context_.Database(), CCustLocation::selectSql() + QStringLiteral(" ORDER BY Location.CustomerID, Location.Name"),
                &CCustLocation::Columns::customerID);
    // take() yields a collection only where one was added above, so the customers passed over
    // there keep what they have.
    for (const auto& customer : *this)
        if (auto locations = loaded.take(customer->CustomerID()))
            customer->setLocations(std::move(locations));
}

void CCustomersCollection::save() {
    for (const auto& customer : *this)
        customer->save();
}

void CCustomersCollection::Copy(const CCustomersCollection& other) {
    clear();
    for (const auto& source : other) {
        auto customer = std::make_shared<CCustomer>(context_);
        customer->Copy(*source);
        // Held by position, as the copied locations are: new customers have no id yet to tell them
        // apart.
        addMember(customer);
    }
}

}  // namespace plankora
