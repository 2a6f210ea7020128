#include "CAddress.h"

#include "ModelContext.h"

namespace plankora {

bool CAddress::IsValid() const {
    return city_.size() <= 50 && fax_.size() <= 25 && phone_.size() <= 25 && state_.size() <= 50 && street_.size() <= 255 &&
           zip_.size() <= 15;
}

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

void CAddress::CancelEdit() {
    if (!IsNew() && dirty_)
        Load(addressID_);
}

void CAddress::save() {
    if (!IsDirty())
        return;
    auto& d = context_->Database();
    // Texts compare without regard to letter case; a Null equals nothing, so
    // a row with a Null in it is never reused.
    auto rs = d.openRecordset(QStringLiteral("SELECT AddressID FROM Address WHERE Street = ? AND City = ? AND State = ? AND ZIP = ?"
                                             " AND CountryID = ? AND Phone = ? AND Fax = ? ORDER BY AddressID"),
                              {street_, city_, state_, zip_, countryID_, phone_, fax_}, db::RecordsetType::Snapshot);
    if (!rs.eof()) {
        addressID_ = rs.value(0).toInt();
    } else {
        d.execute(QStringLiteral("INSERT INTO Address (Street, City, State, ZIP, CountryID, Phone, Fax) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                  {street_, city_, state_, zip_, countryID_, phone_, fax_});
        addressID_ = static_cast<int32_t>(d.lastInsertId());
    }
    dirty_ = false;
}

void CAddress::Load(int32_t addressID) {
    auto rs = context_->Database().openRecordset(QStringLiteral("SELECT * FROM Address WHERE AddressID = ?"), {addressID},
                                                 db::RecordsetType::Snapshot);
    if (rs.eof())
        return;
    addressID_ = rs.value(QStringLiteral("AddressID")).toInt();
    street_ = rs.value(QStringLiteral("Street")).toString();
    city_ = rs.value(QStringLiteral("City")).toString();
    state_ = rs.value(QStringLiteral("State")).toString();
    zip_ = rs.value(QStringLiteral("ZIP")).toString();
    phone_ = rs.value(QStringLiteral("Phone")).toString();
    countryID_ = rs.value(QStringLiteral("CountryID")).toInt();
    fax_ = rs.value(QStringLiteral("Fax")).toString();
    dirty_ = false;
}

}  // namespace plankora
