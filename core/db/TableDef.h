#pragma once

#include "Database.h"

#include <QString>
#include <vector>

namespace plankora::db {

// The kinds of column the program's tables use.
enum class FieldType { Boolean, Byte, Integer, Long, Currency, Single, Double, Date, Text, Memo, Binary, Variant };

struct FieldDef {
    QString name;
    FieldType type = FieldType::Text;
    int size = 0;  // characters, for Text
    bool required = false;
    bool primaryKey = false;
};

// The SQL column declaration of a field: name, declared type (which is how
// values are typed when read back), and NOCASE collation for text.
QString columnDeclaration(const FieldDef& field);
// The declared type alone, e.g. "VARCHAR(50)".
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
    // that refer to it. Not allowed inside a transaction.
    void retypeColumn(const QString& name, FieldType type, int size = 0);

private:
    friend class Database;
    TableDef(Database db, QString table);

    Database db_;
    QString table_;
};

}  // namespace plankora::db
