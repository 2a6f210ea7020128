#include "ServerCatalogue.h"

#include "detail.h"

namespace plankora::db::server {

namespace {

quint64 columnKey(unsigned table, int column) { return (static_cast<quint64>(table) << 16) | static_cast<quint64>(column); }

// Only the current schema's relations: the server's own and those of other
// schemas are none of the program's.
const QString kSchema = QStringLiteral("c.relnamespace = current_schema()::regnamespace");

}  // namespace

// In one round trip. The names the program spelled and the database's own
// values are read last: a database the layer has not made its tables in
// yet has neither.
void Catalogue::load() {
    spelling_.clear();
    stored_.clear();
    keyColumn_.clear();
    declared_.clear();
    columnsRead_.clear();
    isTable_.clear();
    columns_.clear();
    indexes_.clear();
    const std::vector<Rows> read = read_(
        {QStringLiteral("SELECT c.relname, c.relkind FROM pg_class c WHERE %1 AND c.relkind IN ('r', 'v')").arg(kSchema),
         QStringLiteral("SELECT c.oid, a.attnum, a.attname, t.typname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
                        "JOIN pg_type t ON t.oid = a.atttypid WHERE %1 AND c.relkind IN ('r', 'v') AND a.attnum > 0 "
                        "AND NOT a.attisdropped")
             .arg(kSchema),
         QStringLiteral("SELECT c.relname, a.attname FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
                        "JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[0] "
                        "WHERE %1 AND i.indisprimary AND i.indnatts = 1 "
                        "AND a.atttypid IN ('integer'::regtype, 'bigint'::regtype, 'smallint'::regtype)")
             .arg(kSchema),
         // The spellings and the database's own values: the layer makes
         // both tables together.
         QStringLiteral("SELECT folded, name, NULL, NULL FROM plankora_names UNION ALL"
                        " SELECT NULL, NULL, user_version, application_id FROM plankora_file")},
        true);
    for (const QVariantList& r : read.at(0)) {
        stored_.insert(r[0].toString());
        isTable_.insert(r[0].toString(), r[1].toString() == QLatin1String("r"));
    }
    for (const QVariantList& r : read.at(1)) {
        stored_.insert(r[2].toString());
        columnsRead_.insert(columnKey(r[0].toUInt(), r[1].toInt()));
        const QString type = r[3].toString();
        if (type == QLatin1String("yesno"))
            declared_.insert(columnKey(r[0].toUInt(), r[1].toInt()), QStringLiteral("BOOLEAN"));
        else if (type == QLatin1String("datetime"))
            declared_.insert(columnKey(r[0].toUInt(), r[1].toInt()), QStringLiteral("DATETIME"));
    }
    for (const QVariantList& r : read.at(2))
        keyColumn_.insert(r[0].toString(), r[1].toString());
    userVersion_.reset();
    applicationId_.reset();
    for (const QVariantList& r : read.at(3)) {
        if (!r[0].isNull()) {
            spelling_.insert(r[0].toString(), r[1].toString());
        } else {
            userVersion_ = r[2].toInt();
            applicationId_ = r[3].toInt();
        }
    }
    loaded_ = true;
}

std::optional<int> Catalogue::fileValue(FileValue which) {
    loadIfStale();
    return which == FileValue::UserVersion ? userVersion_ : applicationId_;
}

QString Catalogue::storedName(const QString& name) {
    const QString plain = detail::unquote(name);
    if (knows(plain))
        return plain;
    return plain.toLower();
}

bool Catalogue::knows(const QString& stored) {
    loadIfStale();
    return stored_.contains(stored);
}

QString Catalogue::spelling(const QString& stored) {
    if (stored != stored.toLower())
        return stored;  // quoted when made: kept as it was written
    loadIfStale();
    return spelling_.value(stored, stored);
}

QString Catalogue::keyColumn(const QString& table) {
    const QString stored = storedName(table);
    return keyColumn_.value(stored);
}

bool Catalogue::isTable(const QString& name) {
    const QString stored = storedName(name);
    return isTable_.value(stored, false);
}

bool Catalogue::isView(const QString& name) {
    const QString stored = storedName(name);
    const auto it = isTable_.constFind(stored);
    return it != isTable_.cend() && !*it;
}

QStringList Catalogue::relationNames(bool tables) {
    loadIfStale();
    QStringList names;
    for (auto it = isTable_.cbegin(); it != isTable_.cend(); ++it)
        if (it.value() == tables && !it.key().startsWith(QLatin1String("plankora_")))
            names << spelling(it.key());
    names.sort(Qt::CaseInsensitive);
    return names;
}

const std::vector<ColumnInfo>* Catalogue::keptColumns(const QString& stored) {
    loadIfStale();
    const auto it = columns_.constFind(stored);
    return it == columns_.cend() ? nullptr : &*it;
}

const QStringList* Catalogue::keptIndex(const QString& stored, const QString& indexName) {
    loadIfStale();
    const auto it = indexes_.constFind(indexKey(stored, indexName));
    return it == indexes_.cend() ? nullptr : &*it;
}

QString Catalogue::declaredType(unsigned table, int column) {
    loadIfStale();
    return declared_.value(columnKey(table, column));
}

bool Catalogue::knowsColumn(unsigned table, int column) {
    loadIfStale();
    return columnsRead_.contains(columnKey(table, column));
}

}  // namespace plankora::db::server
