#pragma once

#include "Database.h"
#include "Fields.h"

#include <QString>
#include <QVariantList>

#include <memory>
#include <vector>

namespace plankora::db {

// A forward-only read of a query's rows, for loading many rows into objects:
// the statement runs as the rows are read, nothing is copied on the way, and
// a field whose stored value has the type asked for is read straight from
// the engine. Values are typed like those of a Recordset (Fields).
//
//     Cursor rows(database, "SELECT Name, Length FROM Lengths WHERE ProductID = ?", {id});
//     const int name = rows.fieldIndex("Name");
//     while (rows.next())
//         use(rows.textValue(name));
//
// A Cursor stands before its first row until next() is called. It must not
// outlive the connection it reads.
class Cursor final : public Fields {
public:
    // Prepares and binds the statement; a statement the engine refuses
    // raises DbError, as does a failure while the rows are read.
    Cursor(const Database& database, const QString& sql, const QVariantList& params = {});
    ~Cursor() override;
    Cursor(Cursor&&) noexcept;
    Cursor& operator=(Cursor&&) noexcept;
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Moves to the next row; false after the last one.
    bool next();

    int fieldCount() const;
    QString fieldName(int index) const;
    // Looked up without regard to letter case, as Recordset does.
    int fieldIndex(const QString& field) const override;
    // -1 raises ItemNotFound, naming the field.
    int requireField(const QString& field) const;

    QVariant value(int index) const override;
    bool isNull(int index) const override;
    int32_t intValue(int index) const override;
    double doubleValue(int index) const override;
    float floatValue(int index) const override;
    bool boolValue(int index) const override;
    QString textValue(int index) const override;
    StoredValue storedValue(int index) const override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace plankora::db
