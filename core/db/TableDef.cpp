#include "TableDef.h"

#include "detail.h"

#include <QRegularExpression>
#include <QSqlQuery>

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
    case FieldType::Text: return QStringLiteral("VARCHAR(%1)").arg(size > 0 ? size : 255);
    case FieldType::Memo: return QStringLiteral("TEXT");
    case FieldType::Binary: return QStringLiteral("BLOB");
    case FieldType::Variant: return QString();
    }
    return QString();
}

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

static bool isText(FieldType type) { return type == FieldType::Text || type == FieldType::Memo; }

QString columnDeclaration(const FieldDef& field) {
    QString decl = quoteIdentifier(field.name);
    const QString type = declaredType(field.type, field.size);
    if (!type.isEmpty())
        decl += QLatin1Char(' ') + type;
    if (field.primaryKey) {
        decl += QStringLiteral(" PRIMARY KEY");
        if (field.type == FieldType::Long)
            decl += QStringLiteral(" AUTOINCREMENT");
    }
    if (field.required && !field.primaryKey)
        decl += QStringLiteral(" NOT NULL");
    if (isText(field.type))
        decl += QStringLiteral(" COLLATE NOCASE");
    return decl;
}

TableDef::TableDef(Database db, QString table) : db_(std::move(db)), table_(std::move(table)) {}

std::vector<FieldDef> TableDef::fields() const {
    std::vector<FieldDef> result;
    for (const auto& column : detail::tableColumns(db_.state(), table_)) {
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

void TableDef::addColumn(const FieldDef& field) {
    db_.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(detail::quoteName(db_.state(), table_), columnDeclaration(field)));
}

void TableDef::dropColumn(const QString& name) {
    auto& s = db_.state();
    db_.execute(QStringLiteral("ALTER TABLE %1 DROP COLUMN %2").arg(detail::quoteName(s, table_), detail::quoteName(s, name)));
}

void TableDef::renameColumn(const QString& from, const QString& to) {
    auto& s = db_.state();
    // The new name is spelled as a new column's would be.
    const QString newName = s.isServer() ? to.toLower() : to;
    db_.execute(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                    .arg(detail::quoteName(s, table_), detail::quoteName(s, from), quoteIdentifier(newName)));
}

namespace {

// Reads the identifier at the start of a column definition; end receives
// where it stops.
QString leadingIdentifier(const QString& def, int* end) {
    int i = 0;
    while (i < def.size() && def[i].isSpace())
        ++i;
    if (i >= def.size())
        return {};
    const QChar open = def[i];
    if (open == '"' || open == '`' || open == '[') {
        const QChar close = open == '[' ? QChar(']') : open;
        const int j = def.indexOf(close, i + 1);
        *end = j + 1;
        return def.mid(i + 1, j - i - 1);
    }
    int j = i;
    while (j < def.size() && (def[j].isLetterOrNumber() || def[j] == '_'))
        ++j;
    *end = j;
    return def.mid(i, j - i);
}

QString retypedDefinition(const QString& def, const QString& type, bool text) {
    int nameEnd = 0;
    leadingIdentifier(def, &nameEnd);
    static const QRegularExpression constraint(
        QStringLiteral(R"(\b(CONSTRAINT|PRIMARY|NOT|NULL|UNIQUE|CHECK|DEFAULT|COLLATE|REFERENCES|GENERATED|AS)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString rest = def.mid(nameEnd);
    const auto m = constraint.match(rest);
    QString constraints = m.hasMatch() ? rest.mid(m.capturedStart()) : QString();
    if (text && !constraints.contains(QLatin1String("COLLATE"), Qt::CaseInsensitive))
        constraints += QStringLiteral(" COLLATE NOCASE");
    return def.left(nameEnd) + QLatin1Char(' ') + type + (constraints.isEmpty() ? QString() : QLatin1Char(' ') + constraints.trimmed());
}

}  // namespace

void TableDef::retypeColumn(const QString& name, FieldType type, int size) {
    auto& s = db_.state();
    if (s.depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("A column cannot change its type inside a transaction."));
    if (!field(name))
        throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: no field '%1'.").arg(name));
    if (s.isServer())
        throw DbError(err::General, QStringLiteral("A column of a database on a server is not rebuilt by Plankora."));

    QSqlQuery t = detail::run(s, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table_});
    t.next();
    const QString createSql = t.value(0).toString();
    t.finish();
    QStringList dependents;  // indexes and triggers of the table
    QSqlQuery dq = detail::run(s, QStringLiteral(
        "SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger') AND sql IS NOT NULL"), {table_});
    while (dq.next())
        dependents << dq.value(0).toString();
    QStringList views;  // views name the table and are rebuilt around it
    QStringList viewNames;
    QSqlQuery vq = detail::run(s, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'view' ORDER BY rowid"));
    while (vq.next()) {
        viewNames << vq.value(0).toString();
        views << vq.value(1).toString();
    }
    vq.finish();

    const int open = createSql.indexOf(QLatin1Char('('));
    const int close = createSql.lastIndexOf(QLatin1Char(')'));
    QStringList columns = detail::splitTopLevel(createSql.mid(open + 1, close - open - 1));
    for (auto& def : columns) {
        int end = 0;
        if (leadingIdentifier(def, &end).compare(name, Qt::CaseInsensitive) == 0) {
            def = retypedDefinition(def, declaredType(type, size), isText(type));
            break;
        }
    }
    const QString temp = table_ + QStringLiteral("__rebuild");
    const QString newSql = QStringLiteral("CREATE TABLE %1 (%2)%3")
                               .arg(quoteIdentifier(temp), columns.join(QLatin1Char(',')), createSql.mid(close + 1));

    // Relations must not act while the table is dropped and rebuilt; the
    // switch only works outside a transaction.
    detail::run(s, QStringLiteral("PRAGMA foreign_keys = OFF"));
    try {
        db_.beginTrans();
        try {
            for (const auto& v : viewNames)
                detail::run(s, QStringLiteral("DROP VIEW %1").arg(quoteIdentifier(v)));
            detail::run(s, newSql);
            detail::run(s, QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoteIdentifier(temp), quoteIdentifier(table_)));
            detail::run(s, QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(table_)));
            detail::run(s, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(temp), quoteIdentifier(table_)));
            for (const auto& sql : dependents)
                detail::run(s, sql);
            for (const auto& sql : views)
                detail::run(s, sql);
            QSqlQuery check = detail::run(s, QStringLiteral("PRAGMA foreign_key_check"));
            const bool orphans = check.next();
            const QString orphanTable = orphans ? check.value(0).toString() : QString();
            check.finish();
            if (orphans)
                throw DbError(err::RelatedRecordRequired,
                              QStringLiteral("Changing '%1' would leave rows of '%2' without their related record.")
                                  .arg(table_, orphanTable));
            db_.commitTrans();
        } catch (...) {
            db_.rollback();
            throw;
        }
    } catch (...) {
        detail::run(s, QStringLiteral("PRAGMA foreign_keys = ON"));
        throw;
    }
    detail::run(s, QStringLiteral("PRAGMA foreign_keys = ON"));
}

namespace detail {

QStringList splitTopLevel(const QString& body) {
    QStringList parts;
    int depth = 0;
    QChar quote;
    int start = 0;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == '"' || c == '\'' || c == '`')
            quote = c;
        else if (c == '[')
            quote = QChar(']');
        else if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        else if (c == ',' && depth == 0) {
            parts << body.mid(start, i - start);
            start = i + 1;
        }
    }
    parts << body.mid(start);
    return parts;
}

}  // namespace detail

}  // namespace plankora::db
