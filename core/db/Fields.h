#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>

namespace plankora::db {

// How a column's declared type types its stored values: Yes/No columns as
// bool, date columns as dates, the others as stored.
enum class ColumnKind { Plain, Bool, Date };

// A field as stored, with its typing left for later: typed() gives what
// Fields::value gives. Typing a stored time as a local date and time costs
// more than reading a whole row, so values that are seldom looked at can be
// kept this way.
struct StoredValue {
    QVariant stored;
    ColumnKind kind = ColumnKind::Plain;
    QVariant typed() const;
};

// The fields of a current row, by position: what the program's classes fill
// themselves from, whether the row stands in a Recordset or a Cursor.
// Positions are looked up once by name (fieldIndex) and then used for every
// row. value() gives a field typed as Recordset describes; the typed reads
// give exactly what value() converted to that type would give (a Null gives
// 0, False or a null text), without building a QVariant where the stored
// value already has the type.
class Fields {
public:
    virtual ~Fields() = default;

    virtual int fieldIndex(const QString& field) const = 0;  // -1 when absent
    virtual QVariant value(int index) const = 0;

    virtual bool isNull(int index) const { return value(index).isNull(); }
    virtual int32_t intValue(int index) const { return value(index).toInt(); }
    virtual double doubleValue(int index) const { return value(index).toDouble(); }
    virtual float floatValue(int index) const { return value(index).toFloat(); }
    virtual bool boolValue(int index) const { return value(index).toBool(); }
    virtual QString textValue(int index) const { return value(index).toString(); }
    virtual StoredValue storedValue(int index) const { return {value(index), ColumnKind::Plain}; }

protected:
    Fields() = default;
    Fields(const Fields&) = default;
    Fields& operator=(const Fields&) = default;
    Fields(Fields&&) = default;
    Fields& operator=(Fields&&) = default;
};

}  // namespace plankora::db
