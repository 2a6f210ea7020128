/*
 * Holds one postal address and stores it as a shared value in the Address table. The setters and
 * Copy() only change fields and mark the address dirty; save() then moves the object to a row that
 * matches, so its id can change and the owner has to write the new one. Reading ends in loadFrom()
 * whether the row comes from Load()'s own query or from an owner's join.
 */
#include "CAddress.h"

#include "ModelContext.h"

#include "core/context/SaveScope.h"

#include <QStringList>

namespace plankora {

// The limits count QString units: a ZIP of 15 passes, one of 16 does not. The country id is not
// checked.
bool CAddress::IsValid() const {
    return city_.size() <= 50 && fax_.size() <= 25 && phone_.size() <= 25 && state_.size() <= 50 && street_.size() <= 255 &&
           zip_.size() <= 15;
}

// The id stays, so a stored address still names its old row until save() finds or adds one for the
// new values.
void CAddress::Copy(const CAddress& other) {
    city_ = other.city_;
    countryID_ = other.countryID_;
    fax_ = other.fax_;
    phone_ = other.phone_;
    state_ = other.state_;
    street_ = other.street_;
    zip_ = other.zip_;
    dirty_ = true;
}

// A new address has no row to read again and keeps what was entered.
void CAddress::CancelEdit() {
    if (!IsNew() && dirty_)
        Load(addressID_);
}

void CAddress::save() {
    if (!IsDirty())
        return;
    auto& d = context_->Database();
    // The id and flag are captured by value before the lines below change them. The callback also
    // holds this, so the address must outlive the save it takes part in.
    SaveScope::remember(*context_, [this, id = addressID_, dirty = dirty_] {
        addressID_ = id;
        dirty_ = dirty;
    });
    // Texts compare without regard to letter case; a Null equals nothing, so
    // a row with a Null in it is never reused.
    auto rs = d.openRecordset(QStringLiteral("SELECT AddressID FROM Address WHERE Street = ? AND City = ? AND State = ? AND ZIP = ?"
                                             " AND CountryID = ? AND Phone = ? AND Fax = ? ORDER BY AddressID"),
                              {street_, city_, state_, zip_, countryID_, phone_, fax_}, db::RecordsetType::Snapshot);
    // Where several rows match, the lowest id wins: of equal rows 12 and 40 the address takes 12.
    if (!rs.eof()) {
        addressID_ = rs.value(0).toInt();
    } else {
        // Rows are never changed, only added.
        int32_t added = -1;
        writeRow(d, {QStringLiteral("Address"), QStringLiteral("AddressID")}, added, [this](db::Recordset& row) {
            row.setValue(QStringLiteral("Street"), street_);
            row.setValue(QStringLiteral("City"), city_);
            row.setValue(QStringLiteral("State"), state_);
            row.setValue(QStringLiteral("ZIP"), zip_);
            row.setValue(QStringLiteral("CountryID"), countryID_);
            row.setValue(QStringLiteral("Phone"), phone_);
            row.setValue(QStringLiteral("Fax"), fax_);
        });
        addressID_ = added;
    }
    dirty_ = false;
}

void CAddress::Load(int32_t addressID) {
    auto rs = context_->Database().openRecordset(QStringLiteral("SELECT * FROM Address WHERE AddressID = ?"), {addressID},
                                                 db::RecordsetType::Snapshot);
    if (!rs.eof())
        LoadFromRecordset(rs);
}

namespace {
// These names have to agree with those looked up in the Columns constructor, which finds each one
// again under the prefix.
const char* const kColumns[] = {"AddressID", "Street", "City", "State", "ZIP", "Phone", "CountryID", "Fax"};
}

QString CAddress::joinedColumns(const QString& alias, const QString& prefix) {
    QStringList columns;
    // With alias BillAddress and prefix Bill, the first column becomes "BillAddress.AddressID AS
    // BillAddressID". The prefix keeps the address columns apart from the owner's own.
    for (const char* c : kColumns)
        columns << QStringLiteral("%1.%2 AS %3%2").arg(alias, QLatin1String(c), prefix);
    return columns.join(QStringLiteral(", "));
}

void CAddress::LoadFromRecordset(const db::Recordset& rs, const QString& prefix) { loadFrom(rs, Columns(rs, prefix)); }

CAddress::Columns::Columns(const db::Fields& row, const QString& prefix)
    : addressID(row.fieldIndex(prefix + QStringLiteral("AddressID"))),
      street(row.fieldIndex(prefix + QStringLiteral("Street"))),
      city(row.fieldIndex(prefix + QStringLiteral("City"))),
      state(row.fieldIndex(prefix + QStringLiteral("State"))),
      zip(row.fieldIndex(prefix + QStringLiteral("ZIP"))),
      phone(row.fieldIndex(prefix + QStringLiteral("Phone"))),
      countryID(row.fieldIndex(prefix + QStringLiteral("CountryID"))),
      fax(row.fieldIndex(prefix + QStringLiteral("Fax"))) {}

void CAddress::loadFrom(const db::Fields& row, const Columns& c) {
    // A LEFT JOIN that finds no address gives Null in all its columns. Returning here keeps the
    // fields, the id and the dirty flag untouched.
    if (row.isNull(c.addressID))
        return;
    addressID_ = row.intValue(c.addressID);
    street_ = row.textValue(c.street);
    city_ = row.textValue(c.city);
    state_ = row.textValue(c.state);
    zip_ = row.textValue(c.zip);
    phone_ = row.textValue(c.phone);
    countryID_ = row.intValue(c.countryID);
    fax_ = row.textValue(c.fax);
    dirty_ = false;
}

}  // namespace plankora
