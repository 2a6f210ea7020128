/*
 * Finds stored queries by name and runs them with values given by parameter name. The values sit
 * in one slot per parameter, in the order of the parameter list, so the first slot belongs to ?1.
 * A run first demands a value in every slot, then rewrites the SQL so that its placeholders and
 * values stand in the same order, and hands both to the database. Reading the column names skips
 * that demand and puts Null in the empty slots.
 */
#include "QueryDef.h"

#include "SqlText.h"
#include "detail.h"

#include <algorithm>

namespace plankora::db {

const StoredQuery* findQuery(const QueryTable& table, const QString& name) {
    for (const auto& q : table)
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    return nullptr;
}

// The slots are counted from query_, not from the moved-from argument, which relies on query_
// being declared before values_.
QueryDef::QueryDef(Database db, StoredQuery query)
    : db_(std::move(db)), query_(std::move(query)), values_(static_cast<size_t>(query_.parameters.size())) {}

int QueryDef::parameterIndex(const QString& name) const {
    for (int i = 0; i < query_.parameters.size(); ++i)
        if (query_.parameters[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    throw DbError(err::ItemNotFound,
                  QStringLiteral("Item not found in this collection: the query '%1' has no parameter '%2'.").arg(query_.name, name));
}

void QueryDef::setParameter(const QString& name, const QVariant& value) {
    values_[static_cast<size_t>(parameterIndex(name))] = value;
}

QVariant QueryDef::parameter(const QString& name) const {
    const auto& v = values_[static_cast<size_t>(parameterIndex(name))];
    return v ? *v : QVariant();
}

QVariantList QueryDef::boundValues() const {
    QVariantList values;
    for (size_t i = 0; i < values_.size(); ++i) {
        // An empty slot means never set. A Null given to setParameter fills its slot and passes.
        if (!values_[i])
            throw DbError(err::TooFewParameters, QStringLiteral("Too few parameters: '%1' of the query '%2' has no value.")
                                                     .arg(query_.parameters[static_cast<int>(i)], query_.name));
        values << *values_[i];
    }
    return values;
}

namespace {

// The driver renumbers placeholders in the order they stand, so "?2 ... ?1"
// would bind the wrong values: each numbered placeholder becomes a plain one,
// with its value put in that place.
std::pair<QString, QVariantList> inOrderOfUse(const QString& text, const QVariantList& values) {
    QString plainText;
    QVariantList ordered;
    int plain = 0;
    sql::scan(text, [&](sql::Token token, int start, int length) {
        if (token != sql::Token::Parameter) {
            plainText += QStringView(text).mid(start, length);
            return;
        }
        // "?2" has length 2 and gives index 1; a bare "?" takes the next place of its own count.
        // With the values 10 and 20, "a = ?2 AND b = ?1" becomes "a = ? AND b = ?" with 20, 10.
        const int index = length > 1 ? text.mid(start + 1, length - 1).toInt() - 1 : plain++;
        if (index < 0 || index >= values.size())
            throw DbError(err::TooFewParameters, QStringLiteral("Too few parameters: the statement uses parameter %1.").arg(index + 1));
        // A placeholder used twice adds its value twice, since each plain mark binds its own.
        ordered << values[index];
        plainText += QLatin1Char('?');
    });
    return {plainText, ordered};
}

}  // namespace

QStringList QueryDef::fieldNames() {
    const QString word = sql::firstWord(query_.sql);
    if (word != QLatin1String("SELECT") && word != QLatin1String("WITH"))
        throw DbError(err::General, QStringLiteral("The query '%1' returns no rows.").arg(query_.name));
    QVariantList values;
    for (const auto& v : values_)
        values << (v ? *v : QVariant());
    const auto [sql, ordered] = inOrderOfUse(query_.sql, values);
    return db_.openRecordset(QStringLiteral("SELECT * FROM (%1) AS q LIMIT 0").arg(sql), ordered, RecordsetType::Snapshot).fieldNames();
}

Recordset QueryDef::openRecordset(RecordsetType type) {
    const auto [sql, values] = inOrderOfUse(query_.sql, boundValues());
    return db_.openRecordset(sql, values, type);
}

Cursor QueryDef::openCursor() {
    const auto [sql, values] = inOrderOfUse(query_.sql, boundValues());
    return Cursor(db_, sql, values);
}

int QueryDef::execute(ExecuteOption option) {
    const auto [sql, values] = inOrderOfUse(query_.sql, boundValues());
    // If this throws, the count of the previous run stays.
    recordsAffected_ = db_.execute(sql, values, option);
    return recordsAffected_;
}

}  // namespace plankora::db
