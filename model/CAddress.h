#pragma once

#include "core/db/Recordset.h"

#include <QString>

#include <cstdint>

namespace plankora {

class ModelContext;

// A postal address with telephone and fax. Address rows are shared values:
// saving points the object to an existing row whose seven fields are all
// equal, or adds one; a row is never changed or deleted. Its owner (a
// location's bill-to address, an order's ship-to address) saves it inside
// its own save and writes the id into its own row.
class CAddress {
public:
    explicit CAddress(ModelContext& context) : context_(&context) {}

    int32_t AddressID() const { return addressID_; }
    QString Street() const { return street_; }
    void setStreet(const QString& v) { let(street_, v.trimmed()); }
    QString City() const { return city_; }
    void setCity(const QString& v) { let(city_, v.trimmed()); }
    QString State() const { return state_; }
    void setState(const QString& v) { let(state_, v.trimmed()); }
    QString ZIP() const { return zip_; }
    void setZIP(const QString& v) { let(zip_, v.trimmed()); }
    int32_t CountryID() const { return countryID_; }
    void setCountryID(int32_t v) { let(countryID_, v); }
    QString Phone() const { return phone_; }
    void setPhone(const QString& v) { let(phone_, v.trimmed()); }
    QString Fax() const { return fax_; }
    void setFax(const QString& v) { let(fax_, v.trimmed()); }

    bool IsNew() const { return addressID_ == -1; }
    bool IsDirty() const { return IsNew() || dirty_; }
    // Every field within its column's width; every field may be empty.
    bool IsValid() const;

    // Takes the seven fields of another address (not its id) and is dirty.
    void Copy(const CAddress& other);
    // A stored, changed address reads its row again.
    void CancelEdit();
    // Points the address to the row with the same seven fields, adding one
    // when there is none. Database errors reach the owner's save, whose
    // rollback puts the address back as it was.
    void save();
    // Reads the row; an id without a row leaves the object as it was.
    void Load(int32_t addressID);
    // Fills the address from a row that carries its columns, each under the
    // prefix (an owner's list reads its addresses with its own rows); a row
    // without an address leaves it as it was.
    void LoadFromRecordset(const db::Recordset& rs, const QString& prefix = QString());
    // The positions of the address columns under the prefix, found once for
    // the rows of one read.
    struct Columns {
        Columns(const db::Fields& row, const QString& prefix);
        int addressID, street, city, state, zip, phone, countryID, fax;
    };
    void loadFrom(const db::Fields& row, const Columns& columns);
    // The address columns under the prefix, for an owner's query that joins
    // Address.
    static QString joinedColumns(const QString& alias, const QString& prefix);

private:
    template <class T>
    void let(T& field, const T& value) {
        field = value;
        dirty_ = true;
    }

    ModelContext* context_;
    int32_t addressID_ = -1;
    QString street_, city_, state_, zip_;
    int32_t countryID_ = 0;
    QString phone_, fax_;
    bool dirty_ = false;
};

}  // namespace plankora
