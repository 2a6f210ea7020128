#pragma once

#include "Database.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace plankora::db {

// The kinds of column the program's tables use. Each engine writes them in
// its own form; the file declares them as BOOLEAN, TINYINT, SMALLINT,
// INTEGER, CURRENCY, FLOAT, DOUBLE, DATETIME, VARCHAR(size), TEXT, BLOB and
// no type.
enum class FieldType { Boolean, Byte, Integer, Long, Currency, Single, Double, Date, Text, Memo, Binary, Variant };

// What a relation does to the rows that refer to a row being deleted.
enum class OnDelete { Refuse, Cascade, SetNull };

struct Reference {
    QString table;
    QString column;
    OnDelete onDelete = OnDelete::Refuse;
};

// A column: its name, kind and the rules it keeps. Text columns compare
// without regard to letter case on either engine.
struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters, for Text
    bool required = false;
    bool primaryKey = false;
    // A key the database gives a new row that names none, never one it
    // gave before (the integer key of most tables).
    bool autoIncrement = false;
    // The value a new row takes when it names none: a number or a text.
    QVariant defaultValue;
    std::optional<Reference> references;

    FieldDef notNull() const {
        FieldDef f = *this;
        f.required = true;
        return f;
    }
    FieldDef byDefault(const QVariant& value) const {
        FieldDef f = *this;
        f.defaultValue = value;
        return f;
    }
    // Never Null: 0 (or No) unless a value is given.
    FieldDef orZero() const { return notNull().byDefault(0); }
    FieldDef referencing(const QString& table, const QString& column, OnDelete onDelete = OnDelete::Refuse) const {
        FieldDef f = *this;
        f.references = Reference{table, column, onDelete};
        return f;
    }
    FieldDef key() const {
        FieldDef f = *this;
        f.primaryKey = true;
        return f;
    }
};

// What follows a column's name and type in a table's definition, written
// alike by both engines: NOT NULL, the default, the key it refers to, with
// the names the engine stores them under.
QString columnRules(const FieldDef& field, const std::function<QString(const QString&)>& stored);

// The columns of the program's tables, as the schema modules write them:
//     d.createTable("ProductGroups", {autoKey("ProductGroupID"), text("Name", 50).notNull(),
//                                     yesNo("IsKVO").orZero()});
namespace columns {
inline FieldDef column(const QString& name, FieldType type, int size = 0) {
    FieldDef f;
    f.name = name;
    f.type = type;
    f.size = size;
    return f;
}
inline FieldDef autoKey(const QString& name) {
    FieldDef f = column(name, FieldType::Long).key();
    f.autoIncrement = true;
    return f;
}
inline FieldDef yesNo(const QString& name) { return column(name, FieldType::Boolean); }
inline FieldDef shortInt(const QString& name) { return column(name, FieldType::Integer); }
inline FieldDef longInt(const QString& name) { return column(name, FieldType::Long); }
inline FieldDef single(const QString& name) { return column(name, FieldType::Single); }
inline FieldDef date(const QString& name) { return column(name, FieldType::Date); }
inline FieldDef text(const QString& name, int size) { return column(name, FieldType::Text, size); }
inline FieldDef memo(const QString& name) { return column(name, FieldType::Memo); }
// A column that keeps a value of any kind as it is given.
inline FieldDef untyped(const QString& name) { return column(name, FieldType::Variant); }
}  // namespace columns

// The declared type of a column on the file, e.g. "VARCHAR(50)": how its
// values are typed when they are read.
QString declaredType(FieldType type, int size = 0);
// Reads a declared type back into a field type.
FieldType fieldTypeOf(const QString& declaredType, int* size = nullptr);

// The definition of one table: its columns, and the changes the schema steps
// make to them.
class TableDef {
public:
    QString name() const { return table_; }
    std::vector<FieldDef> fields() const;
    std::optional<FieldDef> field(const QString& name) const;

    void addColumn(const FieldDef& field);
    void dropColumn(const QString& name);
    void renameColumn(const QString& from, const QString& to);
    // Changes a column's type by rebuilding the table. Keeps its rows, its
    // indexes and triggers, the views over it and the rows of other tables
    // that refer to it. Not allowed inside a transaction, nor on a server.
    void retypeColumn(const QString& name, FieldType type, int size = 0);

private:
    friend class Database;
    TableDef(Database db, QString table);

    Database db_;
    QString table_;
};

}  // namespace plankora::db
