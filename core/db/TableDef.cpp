/*
 * Translates between field types and declared type names, and reads or changes one table's columns
 * through the connection's engine. TableDef keeps no copy of the columns: fields() asks the engine
 * at each call, and field() searches that fresh list. Column changes are handed to the engine,
 * except that dropColumn writes its own ALTER TABLE. columnRules builds the text that follows a
 * column's name and type.
 */
#include "TableDef.h"

#include "SqlText.h"
#include "detail.h"

#include <QRegularExpression>

namespace plankora::db {

QString declaredType(FieldType type, int size) {
    switch (type) {
    case FieldType::Boolean: return QStringLiteral("BOOLEAN");
    case FieldType::Byte: return QStringLiteral("TINYINT");
    case FieldType::Integer: return QStringLiteral("SMALLINT");
    case FieldType::Long: return QStringLiteral("INTEGER");
    case FieldType::Currency: return QStringLiteral("CURRENCY");
    case FieldType::Single: return QStringLiteral("FLOAT");
    case FieldType::Double: return QStringLiteral("DOUBLE");
    case FieldType::Date: return QStringLiteral("DATETIME");
    // A size of 0 or less is declared as VARCHAR(255), so it reads back through fieldTypeOf as
    // 255, not 0.
    case FieldType::Text: return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case FieldType::Memo: return QStringLiteral("TEXT");
    case FieldType::Binary: return QStringLiteral("BLOB");
    // No declared type at all; fieldTypeOf turns the empty text back into Variant.
    case FieldType::Variant: return QString();
    }
    return QString();
}

// Ignores letter case and outer blanks. BOOL and VARCHAR match by their beginning, the others only
// whole, so "varchar(50)" gives Text with size 50 while "DECIMAL(10,2)" falls through to Variant.
FieldType fieldTypeOf(const QString& declared, int* size) {
    const QString t = declared.trimmed().toUpper();
    if (size)
        *size = 0;
    if (t.startsWith(QLatin1String("BOOL"))) return FieldType::Boolean;
    if (t == QLatin1String("TINYINT")) return FieldType::Byte;
    if (t == QLatin1String("SMALLINT")) return FieldType::Integer;
    if (t == QLatin1String("INTEGER") || t == QLatin1String("INT")) return FieldType::Long;
    if (t == QLatin1String("CURRENCY")) return FieldType::Currency;
    if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL")) return FieldType::Single;
    if (t == QLatin1String("DOUBLE")) return FieldType::Double;
    if (t == QLatin1String("DATETIME") || t == QLatin1String("DATE")) return FieldType::Date;
    if (t.startsWith(QLatin1String("VARCHAR"))) {
        static const QRegularExpression n(QStringLiteral(R"(\((\d+)\))"));
        const auto m = n.match(t);
        if (size && m.hasMatch())
            *size = m.captured(1).toInt();
        return FieldType::Text;
    }
    if (t == QLatin1String("TEXT")) return FieldType::Memo;
    if (t == QLatin1String("BLOB")) return FieldType::Binary;
    return FieldType::Variant;
}

TableDef::TableDef(Database db, QString table) : db_(std::move(db)), table_(std::move(table)) {}

std::vector<FieldDef> TableDef::fields() const {
    std::vector<FieldDef> result;
    for (const auto& column : db_.state().engineOf().tableColumns(table_)) {
        // Only name, type, size, required and primaryKey are filled; autoIncrement, defaultValue
        // and references keep their defaults, so this result cannot recreate the column in full.
        FieldDef f;
        f.name = column.name;
        f.type = fieldTypeOf(column.type, &f.size);
        f.required = column.notNull;
        f.primaryKey = column.keyPosition > 0;
        result.push_back(f);
    }
    return result;
}

std::optional<FieldDef> TableDef::field(const QString& name) const {
    for (const auto& f : fields())
        if (f.name.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return std::nullopt;
}

void TableDef::addColumn(const FieldDef& field) { db_.state().engineOf().addColumn(table_, field); }

void TableDef::dropColumn(const QString& name) {
    auto& state = db_.state();
    Engine& engine = state.engineOf();
    detail::run(state, QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(engine.quoteName(table_), engine.quoteName(name)));
}

void TableDef::renameColumn(const QString& from, const QString& to) { db_.state().engineOf().renameColumn(table_, from, to); }

void TableDef::retypeColumn(const QString& name, FieldType type, int size) {
    // Checked before the field is looked up, so inside a transaction even an unknown name raises
    // InTransaction.
    if (db_.state().depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("A column cannot change its type inside a transaction."));
    if (!field(name))
        throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: no field '%1'.").arg(name));
    db_.state().engineOf().retypeColumn(table_, name, type, size);
}

QString columnRules(const FieldDef& field, const std::function<QString(const QString&)>& stored) {
    QString rules;
    if (field.required)
        rules += QStringLiteral(" NOT NULL");
    // An unset QVariant writes no DEFAULT, but 0 is a valid value: a field made with orZero()
    // gives " NOT NULL DEFAULT 0".
    if (field.defaultValue.isValid())
        rules += QStringLiteral(" DEFAULT ") + sql::literal(field.defaultValue);
    if (field.references) {
        // stored() gets the plain names and quoting comes after it, so its lookup never sees quote
        // marks.
        rules += QStringLiteral(" REFERENCES %1 (%2)")
                     .arg(quoteIdentifier(stored(field.references->table)), quoteIdentifier(stored(field.references->column)));
        // Refuse adds no clause, which leaves SQL's default of NO ACTION.
        if (field.references->onDelete == OnDelete::Cascade)
            rules += QStringLiteral(" ON DELETE CASCADE");
        else if (field.references->onDelete == OnDelete::SetNull)
            rules += QStringLiteral(" ON DELETE SET NULL");
    }
    return rules;
}

}  // namespace plankora::db
