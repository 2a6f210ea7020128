#include "QueryDef.h"

#include "detail.h"

#include <algorithm>

namespace plankora::db {

const StoredQuery* findQuery(const QueryTable& table, const QString& name) {
    for (const auto& q : table)
        if (q.name.compare(name, Qt::CaseInsensitive) == 0)
            return &q;
    return nullptr;
}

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
std::pair<QString, QVariantList> inOrderOfUse(const QString& sql, const QVariantList& values) {
    QString text;
    QVariantList ordered;
    QChar quote;
    int plain = 0;
    for (int i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            text += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            text += c;
            continue;
        }
        if (c != '?') {
            text += c;
            continue;
        }
        int j = i + 1;
        while (j < sql.size() && sql[j].isDigit())
            ++j;
        const int index = j > i + 1 ? sql.mid(i + 1, j - i - 1).toInt() - 1 : plain++;
        if (index < 0 || index >= values.size())
            throw DbError(err::TooFewParameters, QStringLiteral("Too few parameters: the statement uses parameter %1.").arg(index + 1));
        ordered << values[index];
        text += '?';
        i = j - 1;
    }
    return {text, ordered};
}

}  // namespace

QStringList QueryDef::fieldNames() {
    QVariantList values;
    for (const auto& v : values_)
        values << (v ? *v : QVariant());
    const auto [sql, ordered] = inOrderOfUse(query_.sql, values);
    return db_.openRecordset(QStringLiteral("SELECT * FROM (%1) LIMIT 0").arg(sql), ordered, RecordsetType::Snapshot).fieldNames();
}

Recordset QueryDef::openRecordset(RecordsetType type) {
    const auto [sql, values] = inOrderOfUse(query_.sql, boundValues());
    return db_.openRecordset(sql, values, type);
}

int QueryDef::execute(ExecuteOption option) {
    const auto [sql, values] = inOrderOfUse(query_.sql, boundValues());
    recordsAffected_ = db_.execute(sql, values, option);
    return recordsAffected_;
}

}  // namespace plankora::db
