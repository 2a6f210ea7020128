#include "CatalogueLinks.h"

#include "core/db/Statement.h"

#include <QThread>

#include <array>

namespace plankora::schema {

namespace {

struct KeyColumn {
    const char* name;
    bool text;  // compared without regard to letter case, as the file does
};

// Each linked table of the translation file: its maker key and its links.
struct SourceTable {
    LinkSource source;
    const char* table;
    std::vector<KeyColumn> keys;
    QStringList links;
};

const std::array<SourceTable, 5>& sourceTables() {
    static const std::array<SourceTable, 5> tables{{
        {LinkSource::ProductTypes, "ProductTypeTranslation", {{"ProdTypeTranslationID", false}}, {QStringLiteral("ProductGroupID")}},
        {LinkSource::AccessoryGroups, "AccessoryGroupTranslation", {{"VLSGroupID", false}}, {QStringLiteral("ProductID")}},
        {LinkSource::MiscAccessoryGroups, "MiscAccessoryGroupTranslation", {{"VLSGroupID", false}}, {QStringLiteral("ProductID")}},
        {LinkSource::Items, "ProductTranslationTable", {{"VelstronID", false}}, {QStringLiteral("ProductID"), QStringLiteral("LengthID")}},
        // A hanger is its id under a product type.
        {LinkSource::Hangers,
         "HangerTranslation",
         {{"ProdTypeTranslationID", false}, {"VelstronID", true}},
         {QStringLiteral("ProductID"), QStringLiteral("LengthID")}},
    }};
    return tables;
}

const SourceTable& sourceTable(LinkSource source) { return sourceTables()[static_cast<size_t>(source) - 1]; }


// Letter case folded as the file's text comparison folds it (ASCII only).
QString folded(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 128)
            c = c.toUpper();
    return out;
}

QString makerKeyOf(const SourceTable& t, const db::Row& row) {
    QStringList parts;
    for (const auto& k : t.keys) {
        const QVariant v = row.value(QLatin1String(k.name));
        parts << (k.text ? folded(v.toString()) : QString::number(v.toLongLong()));
    }
    return parts.join(QLatin1Char(':'));
}

// The keys of the rows of one table, read in the file's order: the maker key
// and the row's place among the rows of that key (1 for the first), so that
// two rows of one key keep a link each.
std::vector<std::pair<QString, int>> keysOf(const SourceTable& t, const std::vector<db::Row>& rows) {
    std::vector<std::pair<QString, int>> keys;
    keys.reserve(rows.size());
    QHash<QString, int> seen;
    for (const auto& row : rows) {
        const QString key = makerKeyOf(t, row);
        keys.emplace_back(key, ++seen[key]);
    }
    return keys;
}

QString mapKey(LinkSource source, int occurrence, const QString& makerKey) {
    return QStringLiteral("%1|%2|%3").arg(static_cast<int>(source)).arg(occurrence).arg(makerKey);
}

// The file's rows of a table with the columns a link needs, in its order.
std::vector<db::Row> linkRowsOf(db::Database& translation, const SourceTable& t) {
    QStringList columns{QStringLiteral("rowid AS RowID")};
    for (const auto& k : t.keys)
        columns << QLatin1String(k.name);
    columns << t.links;
    return db::rowsOf(translation,
                      QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QStringLiteral(", ")), QLatin1String(t.table)));
}

bool sameLink(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toLongLong() == b.toLongLong();
}

const QStringList kLinkColumns{QStringLiteral("ProductGroupID"), QStringLiteral("ProductID"), QStringLiteral("LengthID")};

bool sameLinks(const SourceTable& t, const db::Row& a, const db::Row& b) {
    for (const auto& column : t.links)
        if (!sameLink(a.value(column), b.value(column)))
            return false;
    return true;
}

}  // namespace

const LinkSources& allLinkSources() {
    static const LinkSources all{LinkSource::ProductTypes, LinkSource::AccessoryGroups, LinkSource::MiscAccessoryGroups, LinkSource::Items,
                                 LinkSource::Hangers};
    return all;
}

CatalogueLinks CatalogueLinks::read(db::Database& dealer, const LinkSources& sources) {
    CatalogueLinks out;
    for (const LinkSource source : sources)
        for (auto& r : db::rowsOf(dealer,
                                  QStringLiteral("SELECT MakerKey, Occurrence, ProductGroupID, ProductID, LengthID FROM CatalogueLink"
                                                 " WHERE SourceTable = ?"),
                                  {static_cast<int>(source)}))
            out.links_.insert(mapKey(source, r.value(QStringLiteral("Occurrence")).toInt(), r.value(QStringLiteral("MakerKey")).toString()),
                              std::move(r));
    return out;
}

const db::Row* CatalogueLinks::find(LinkSource source, const QString& makerKey, int occurrence) const {
    const auto it = links_.constFind(mapKey(source, occurrence, makerKey));
    return it == links_.constEnd() ? nullptr : &*it;
}

void CatalogueLinks::applyTo(LinkSource source, std::vector<db::Row>& rows) const {
    const SourceTable& t = sourceTable(source);
    const auto keys = keysOf(t, rows);
    for (size_t i = 0; i < rows.size(); ++i) {
        if (const db::Row* dealers = find(source, keys[i].first, keys[i].second))
            for (const auto& column : t.links)
                rows[i].insert(column, dealers->value(column));
    }
}

std::vector<db::Row> readLinkedTranslation(db::Database& translation, const CatalogueLinks& links, LinkSource source) {
    auto rows = db::rowsOf(translation, QStringLiteral("SELECT rowid AS RowID, * FROM %1 ORDER BY rowid").arg(QLatin1String(sourceTable(source).table)));
    links.applyTo(source, rows);
    return rows;
}

CatalogueLinks pullCatalogueLinks(db::Database& dealer, db::Database& translation, const LinkSources& sources) {
    CatalogueLinks links = CatalogueLinks::read(dealer, sources);
    for (const LinkSource source : sources) {
        const SourceTable& t = sourceTable(source);
        const auto held = linkRowsOf(translation, t);
        auto shared = held;
        links.applyTo(t.source, shared);
        std::optional<db::Statement> update;
        for (size_t i = 0; i < held.size(); ++i) {
            if (sameLinks(t, held[i], shared[i]))
                continue;
            if (!update) {
                QStringList sets;
                for (const auto& column : t.links)
                    sets << column + QStringLiteral(" = ?");
                update.emplace(translation,
                               QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(QLatin1String(t.table), sets.join(QStringLiteral(", "))));
            }
            QVariantList params;
            for (const auto& column : t.links)
                params << shared[i].value(column);
            params << held[i].value(QStringLiteral("RowID"));
            update->execute(params);
        }
    }
    return links;
}

void pushCatalogueLinks(db::Database& translation, db::Database& dealer, const CatalogueLinks& known, bool changedToo,
                        const LinkSources& sources) {
    // Each statement is prepared once, when the first row needs it.
    std::optional<db::Statement> insert;
    std::optional<db::Statement> update;
    for (const LinkSource source : sources) {
        const SourceTable& t = sourceTable(source);
        const auto rows = linkRowsOf(translation, t);
        const auto keys = keysOf(t, rows);
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& [makerKey, occurrence] = keys[i];
            const db::Row* dealers = known.find(t.source, makerKey, occurrence);
            QVariantList values;
            for (const auto& column : kLinkColumns)
                values << rows[i].value(column);  // Null where the table has no such link
            values << static_cast<int>(t.source) << makerKey << occurrence;
            if (!dealers) {
                if (!insert)
                    insert.emplace(dealer, QStringLiteral("INSERT INTO CatalogueLink (ProductGroupID, ProductID, LengthID, SourceTable, MakerKey,"
                                                          " Occurrence) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING"));
                insert->execute(values);
            } else if (changedToo && !sameLinks(t, *dealers, rows[i])) {
                if (!update)
                    update.emplace(dealer, QStringLiteral("UPDATE CatalogueLink SET ProductGroupID = ?, ProductID = ?, LengthID = ?"
                                                          " WHERE SourceTable = ? AND MakerKey = ? AND Occurrence = ?"));
                update->execute(values);
            }
        }
    }
    // The file's own note of the rows a merge linked, from before the dealer
    // database kept it.
    const auto noted = db::rowsOf(translation, QStringLiteral("SELECT Kind, DealerID FROM CatalogueLinked"));
    if (noted.empty())
        return;
    db::Statement note(dealer, QStringLiteral("INSERT INTO CatalogueLinked (Kind, DealerID) VALUES (?, ?) ON CONFLICT DO NOTHING"));
    for (const auto& r : noted)
        note.execute({r.value(QStringLiteral("Kind")), r.value(QStringLiteral("DealerID"))});
    translation.execute(QStringLiteral("DELETE FROM CatalogueLinked"));
}

CatalogueTransaction::CatalogueTransaction(db::Database& dealer, int maxWaitSeconds) {
    const QDateTime giveUp = QDateTime::currentDateTimeUtc().addSecs(maxWaitSeconds);
    for (;;) {
        try {
            transaction_.emplace(dealer);
            // The lock row: whoever writes it holds it until the end of the
            // transaction.
            dealer.execute(QStringLiteral("INSERT INTO CatalogueMergeLock (LockID, LastTaken) VALUES (1, ?)"
                                          " ON CONFLICT (LockID) DO UPDATE SET LastTaken = excluded.LastTaken"),
                           {QDateTime::currentDateTime()});
            return;
        } catch (const db::DbError& e) {
            transaction_.reset();
            // Another workstation's catalogue tool, or another save, holds
            // the database for longer than one wait.
            if (e.number() != db::err::WriteConflict || QDateTime::currentDateTimeUtc() > giveUp)
                throw;
        }
        QThread::msleep(200);
    }
}

}  // namespace plankora::schema
