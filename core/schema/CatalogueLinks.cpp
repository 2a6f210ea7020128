/*
 * Pairs the rows of five translation tables with the dealer's link rows by source number, maker
 * key and occurrence, and moves link ids between the two databases. The table descriptions near
 * the top drive both the SQL and the key building, so reading, pulling, pushing and comparing name
 * a row the same way. A pull returns the links it read, and a push takes that set to tell unknown
 * rows from changed ones. The rest saves the dealer's link and note rows as JSON and later
 * restores their keys under the catalogue lock, which is held by writing one lock row.
 */
#include "CatalogueLinks.h"

#include "core/db/Cursor.h"
#include "core/db/RowBatch.h"
#include "core/db/Statement.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <array>

namespace plankora::schema {

namespace {

struct KeyColumn {
    const char* name;
    // True folds the value with folded(); false reads it as a whole number, so a Null key part
    // becomes 0.
    bool text;  // compared without regard to letter case, as the file does
};

// The link columns a translation table may carry, in the order of LinkIds.
const std::array<QString, 3> kLinkColumns{QStringLiteral("ProductGroupID"), QStringLiteral("ProductID"), QStringLiteral("LengthID")};

// Each linked table of the translation file: its maker key and its links
// (places in LinkIds).
struct SourceTable {
    LinkSource source;
    const char* table;
    std::vector<KeyColumn> keys;
    std::vector<int> links;
};

// Entries stand in the order of the LinkSource values, because sourceTable() finds them by
// position. A new source needs its entry at the matching place here, and a place in
// allLinkSources() too.
const std::array<SourceTable, 5>& sourceTables() {
    static const std::array<SourceTable, 5> tables{{
        {LinkSource::ProductTypes, "ProductTypeTranslation", {{"ProdTypeTranslationID", false}}, {0}},
        {LinkSource::AccessoryGroups, "AccessoryGroupTranslation", {{"VLSGroupID", false}}, {1}},
        {LinkSource::MiscAccessoryGroups, "MiscAccessoryGroupTranslation", {{"VLSGroupID", false}}, {1}},
        {LinkSource::Items, "ProductTranslationTable", {{"VelstronID", false}}, {1, 2}},
        // A hanger is its id under a product type.
        {LinkSource::Hangers, "HangerTranslation", {{"ProdTypeTranslationID", false}, {"VelstronID", true}}, {1, 2}},
    }};
    return tables;
}

// The enum starts at 1 and the array at 0, so Items (4) is entry 3.
const SourceTable& sourceTable(LinkSource source) { return sourceTables()[static_cast<size_t>(source) - 1]; }

// Letter case folded as the file's text comparison folds it (ASCII only).
QString folded(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 128)
            c = c.toUpper();
    return out;
}

// The maker key of a row from the values of the table's key columns, in
// their order.
template <typename KeyValue>
QString makerKeyOf(const SourceTable& t, KeyValue&& value) {
    // The value callback gets the key column's position, not its name, so the same code serves a
    // cursor, which reads by number, and a row, which reads by name.
    const auto part = [&](size_t i) {
        const QVariant v = value(i);
        return t.keys[i].text ? folded(v.toString()) : QString::number(v.toLongLong());
    };
    if (t.keys.size() == 1)
        return part(0);
    // A hanger under product type 12 with the id hu26 gets the key 12:HU26. The dealer database
    // stores this text, so another separator or another folding would no longer find the links
    // already there.
    QStringList parts;
    for (size_t i = 0; i < t.keys.size(); ++i)
        parts << part(i);
    return parts.join(QLatin1Char(':'));
}

// Each maker key's place among the rows of that key, read in the file's
// order (1 for the first), so that two rows of one key keep a link each.
class Occurrences {
public:
    // A key not seen before starts at 0 in the hash, so its first row gets 1. Call it once for
    // every row of the table, also for rows that turn out to have no link, or the later rows of
    // that key get the wrong number.
    int next(const QString& makerKey) { return ++seen_[makerKey]; }

private:
    QHash<QString, int> seen_;
};

bool sameLink(const QVariant& a, const QVariant& b) {
    // Two Nulls agree, but Null and 0 do not: without this test toLongLong would turn Null into 0
    // and hide a cleared link.
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    return a.toLongLong() == b.toLongLong();
}

// Looks just at the columns this table has. For an accessory group that is ProductID alone, so
// whatever the other two places hold makes no difference.
bool sameLinks(const SourceTable& t, const LinkIds& a, const LinkIds& b) {
    for (const int column : t.links)
        if (!sameLink(a[column], b[column]))
            return false;
    return true;
}

// One row of a translation table as the links see it.
struct HeldLink {
    qint64 rowId = 0;
    QString makerKey;
    int occurrence = 0;
    LinkIds ids;  // Null where the table has no such link
};

// The file's rows of a table with the columns a link needs, in its order.
std::vector<HeldLink> heldLinksOf(db::Database& translation, const SourceTable& t) {
    QStringList columns{QStringLiteral("rowid")};
    for (const auto& k : t.keys)
        columns << QLatin1String(k.name);
    for (const int column : t.links)
        columns << kLinkColumns[column];
    // The order by rowid is what gives an occurrence its meaning; applyTo() counts over rows read
    // in the same order.
    db::Cursor rows(translation, QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columns.join(QStringLiteral(", ")), QLatin1String(t.table)));
    std::vector<HeldLink> out;
    Occurrences occurrences;
    // Column 0 is the rowid, then come the keys, then the links. For hangers, with two keys,
    // ProductID is column 3 and LengthID column 4.
    const int firstLink = 1 + static_cast<int>(t.keys.size());
    while (rows.next()) {
        HeldLink h;
        h.rowId = rows.value(0).toLongLong();
        h.makerKey = makerKeyOf(t, [&](size_t i) { return rows.value(1 + static_cast<int>(i)); });
        h.occurrence = occurrences.next(h.makerKey);
        // Column i of the links goes to its place in LinkIds, not to place i: for items the first
        // link read is ProductID, which belongs in place 1. Places the table lacks stay Null.
        for (size_t i = 0; i < t.links.size(); ++i)
            h.ids[t.links[i]] = rows.value(firstLink + static_cast<int>(i));
        out.push_back(std::move(h));
    }
    return out;
}

}  // namespace

size_t qHash(const CatalogueLinks::Key& key, size_t seed) { return qHashMulti(seed, key.source, key.occurrence, key.makerKey); }

const LinkSources& allLinkSources() {
    static const LinkSources all{LinkSource::ProductTypes, LinkSource::AccessoryGroups, LinkSource::MiscAccessoryGroups, LinkSource::Items,
                                 LinkSource::Hangers};
    return all;
}

CatalogueLinks CatalogueLinks::read(db::Database& dealer, const LinkSources& sources) {
    CatalogueLinks out;
    // Without sources the filter below would have an empty list, so nothing is asked of the
    // database.
    if (sources.empty())
        return out;
    QString sql = QStringLiteral("SELECT SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID FROM CatalogueLink");
    QVariantList params;
    // A list as long as the full one needs no filter and reads the whole table; a shorter one gets
    // one parameter for each source.
    if (sources.size() < allLinkSources().size()) {
        QStringList marks;
        for (const LinkSource source : sources) {
            marks << QStringLiteral("?");
            params << static_cast<int>(source);
        }
        sql += QStringLiteral(" WHERE SourceTable IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    db::Cursor rows(dealer, sql, params);
    // Key takes the occurrence before the maker key, while the query gives them the other way
    // round, hence columns 0, 2, 1.
    while (rows.next())
        out.links_.insert(Key{rows.intValue(0), rows.intValue(2), rows.textValue(1)}, LinkIds{rows.value(3), rows.value(4), rows.value(5)});
    return out;
}

// The pointer leads into the hash of this object, so it is good just as long as the object lives
// unchanged. A row that is known but links nothing gives a pointer to three Nulls, not nullptr.
const LinkIds* CatalogueLinks::find(LinkSource source, const QString& makerKey, int occurrence) const {
    const auto it = links_.constFind(Key{static_cast<int>(source), occurrence, makerKey});
    return it == links_.constEnd() ? nullptr : &*it;
}

void CatalogueLinks::applyTo(LinkSource source, std::vector<db::Row>& rows) const {
    const SourceTable& t = sourceTable(source);
    Occurrences occurrences;
    for (auto& row : rows) {
        const QString key = makerKeyOf(t, [&](size_t i) { return row.value(QLatin1String(t.keys[i].name)); });
        // The occurrence is counted inside the call, so it advances for rows the dealer does not
        // know as well. A known row takes Nulls too, which clears a link the file still holds.
        if (const LinkIds* dealers = find(source, key, occurrences.next(key)))
            for (const int column : t.links)
                row.insert(kLinkColumns[column], (*dealers)[column]);
    }
}

std::vector<db::Row> readLinkedTranslation(db::Database& translation, const CatalogueLinks& links, LinkSource source) {
    auto rows = db::rowsOf(translation, QStringLiteral("SELECT rowid AS RowID, * FROM %1 ORDER BY rowid").arg(QLatin1String(sourceTable(source).table)));
    links.applyTo(source, rows);
    return rows;
}

// Stops at the first row that is unknown or differs. Dealer links for rows this file does not have
// are not looked for, so they do not count as a disagreement.
bool catalogueLinksAgree(db::Database& dealer, db::Database& translation) {
    const CatalogueLinks links = CatalogueLinks::read(dealer);
    for (const SourceTable& t : sourceTables())
        for (const HeldLink& held : heldLinksOf(translation, t)) {
            const LinkIds* dealers = links.find(t.source, held.makerKey, held.occurrence);
            if (!dealers || !sameLinks(t, held.ids, *dealers))
                return false;
        }
    // The query gives a value as soon as one note exists, so Null here means the file's note table
    // is empty.
    return db::scalar(translation, QStringLiteral("SELECT 1 FROM CatalogueLinked LIMIT 1")).isNull();
}

CatalogueLinks pullCatalogueLinks(db::Database& dealer, db::Database& translation, const LinkSources& sources) {
    CatalogueLinks links = CatalogueLinks::read(dealer, sources);
    for (const LinkSource source : sources) {
        const SourceTable& t = sourceTable(source);
        // Prepared at the first row that differs and then used again for the rest of the table. It
        // is made anew for each source because the table name and its link columns change.
        std::optional<db::Statement> update;
        // heldLinksOf() has read all rows into memory before the first update, so no cursor is
        // open on the table while it is written.
        for (const HeldLink& held : heldLinksOf(translation, t)) {
            const LinkIds* dealers = links.find(source, held.makerKey, held.occurrence);
            // Unknown rows are skipped so that the file's own links survive until a push gives
            // them to the dealer.
            if (!dealers || sameLinks(t, held.ids, *dealers))
                continue;
            if (!update) {
                QStringList sets;
                for (const int column : t.links)
                    sets << kLinkColumns[column] + QStringLiteral(" = ?");
                update.emplace(translation,
                               QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(QLatin1String(t.table), sets.join(QStringLiteral(", "))));
            }
            // The values follow the placeholders: the links in the order of t.links, then the
            // rowid for the WHERE clause.
            QVariantList params;
            for (const int column : t.links)
                params << (*dealers)[column];
            params << held.rowId;
            update->execute(params);
        }
    }
    return links;
}

void pushCatalogueLinks(db::Database& translation, db::Database& dealer, const CatalogueLinks& known, bool changedToo,
                        const LinkSources& sources) {
    // Both go in batches of rows a statement: the rows the dealer does not
    // know yet, and the changed links of those it knows.
    const QString head = QStringLiteral("INSERT INTO CatalogueLink (ProductGroupID, ProductID, LengthID, SourceTable, MakerKey, Occurrence)");
    // A key that is already in the table keeps the links it has there; the second batch below
    // overwrites them instead.
    db::RowBatch insert(dealer, head, 6, QStringLiteral(" ON CONFLICT DO NOTHING"));
    db::RowBatch update(dealer, head, 6,
                        QStringLiteral(" ON CONFLICT (SourceTable, MakerKey, Occurrence) DO UPDATE SET ProductGroupID = excluded.ProductGroupID,"
                                       " ProductID = excluded.ProductID, LengthID = excluded.LengthID"));
    for (const LinkSource source : sources) {
        const SourceTable& t = sourceTable(source);
        for (const HeldLink& held : heldLinksOf(translation, t)) {
            const LinkIds* dealers = known.find(source, held.makerKey, held.occurrence);
            // Unknown rows pass always, known ones just when changedToo is set and their links
            // differ. With ProductID 7 known and 9 in the file, the row goes to the update batch
            // if changedToo is true and is skipped otherwise.
            if (dealers && !(changedToo && !sameLinks(t, *dealers, held.ids)))
                continue;
            // In the column order of head, links first. All three links are given, so a column the
            // table lacks is written as Null.
            const QVariantList values{held.ids[0], held.ids[1], held.ids[2], static_cast<int>(source), held.makerKey, held.occurrence};
            (dealers ? update : insert).add(values);
        }
    }
    // The batches may still hold rows that add() has not sent, so both are flushed before the
    // notes are handled.
    insert.flush();
    update.flush();
    // The file's own note of the rows a merge linked, from before the dealer
    // database kept it.
    const auto noted = db::rowsOf(translation, QStringLiteral("SELECT Kind, DealerID FROM CatalogueLinked"));
    if (noted.empty())
        return;
    db::Statement note(dealer, QStringLiteral("INSERT INTO CatalogueLinked (Kind, DealerID) VALUES (?, ?) ON CONFLICT DO NOTHING"));
    for (const auto& r : noted)
        note.execute({r.value(QStringLiteral("Kind")), r.value(QStringLiteral("DealerID"))});
    // Comes after the inserts, so that one that throws leaves the notes in the file for another
    // run. Notes given twice do no harm, since a conflict does nothing.
    translation.execute(QStringLiteral("DELETE FROM CatalogueLinked"));
}

namespace {

// This order is relied on by linkKey(), by the deletes in putBackCatalogueLinkRows() and by rows
// already saved as JSON, which carry no column names. The counts 6 and 2 passed along with these
// texts must match them.
const QString kLinkColumnsText = QStringLiteral("SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID");
const QString kLinkedColumnsText = QStringLiteral("Kind, DealerID");

// A link row's key: its table, its maker key and its occurrence.
QString linkKey(const QVariantList& row) {
    // The maker key comes last: the two numbers before it cannot contain the bar, so no two keys
    // give the same text, and a percent sign in it is not taken for a placeholder. Source 5, key
    // 12:HU26, occurrence 1 gives 5|1|12:HU26.
    return QStringLiteral("%1|%2|%3").arg(row.value(0).toLongLong()).arg(row.value(2).toLongLong()).arg(row.value(1).toString());
}
QString linkedKey(const QVariantList& row) { return QStringLiteral("%1|%2").arg(row.value(0).toLongLong()).arg(row.value(1).toLongLong()); }

std::vector<QVariantList> rowsOfTable(db::Database& dealer, const QString& columns, const QString& table, int count) {
    std::vector<QVariantList> out;
    db::Cursor rows(dealer, QStringLiteral("SELECT %1 FROM %2").arg(columns, table));
    while (rows.next()) {
        QVariantList row;
        for (int i = 0; i < count; ++i)
            row << rows.value(i);
        out.push_back(row);
    }
    return out;
}

// A value of a saved row: a whole number, a text (the maker key) or Null.
QJsonValue jsonOf(const QVariant& v) {
    // Tested first, because a Null would otherwise end as 0 below and come back as a link to id 0.
    if (v.isNull())
        return QJsonValue::Null;
    if (v.typeId() == QMetaType::QString)
        return v.toString();
    return static_cast<qint64>(v.toLongLong());
}

QVariant variantOf(const QJsonValue& v) {
    if (v.isString())
        return v.toString();
    // JSON has one number type, so whole numbers also answer to isDouble(); toInteger() reads them
    // without a detour through a double.
    if (v.isDouble())
        return static_cast<qlonglong>(v.toInteger());
    return QVariant();
}

QJsonArray jsonRows(const std::vector<QVariantList>& rows) {
    QJsonArray out;
    for (const auto& row : rows) {
        QJsonArray cells;
        for (const auto& v : row)
            cells.append(jsonOf(v));
        out.append(cells);
    }
    return out;
}

// Gives nothing rather than a part of the rows when the shape is wrong. A missing table is not an
// array and fails too, while an empty array is a valid table without rows.
std::optional<std::vector<QVariantList>> rowsOfJson(const QJsonValue& value, int columns) {
    if (!value.isArray())
        return std::nullopt;
    std::vector<QVariantList> out;
    for (const auto& row : value.toArray()) {
        // The exact width matters because later code reads the cells by position.
        if (!row.isArray() || row.toArray().size() != columns)
            return std::nullopt;
        QVariantList cells;
        for (const auto& cell : row.toArray())
            cells << variantOf(cell);
        out.push_back(cells);
    }
    return out;
}

}  // namespace

QByteArray CatalogueLinkRows::toJson() const {
    return QJsonDocument(QJsonObject{{QStringLiteral("CatalogueLink"), jsonRows(links)}, {QStringLiteral("CatalogueLinked"), jsonRows(linked)}})
        .toJson(QJsonDocument::Compact);
}

std::optional<CatalogueLinkRows> CatalogueLinkRows::fromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    auto links = rowsOfJson(document.object().value(QStringLiteral("CatalogueLink")), 6);
    auto linked = rowsOfJson(document.object().value(QStringLiteral("CatalogueLinked")), 2);
    if (!links || !linked)
        return std::nullopt;
    return CatalogueLinkRows{std::move(*links), std::move(*linked)};
}

CatalogueLinkRows readCatalogueLinkRows(db::Database& dealer) {
    CatalogueLinkRows out;
    // The result is then the same as for empty tables. If it is put back after the table has come
    // to exist, all rows found there count as added and are removed.
    if (!dealer.tableExists(QStringLiteral("CatalogueLink")))
        return out;
    // One transaction around both reads, so that the links and the notes belong to the same state.
    db::Transaction t(dealer);
    out.links = rowsOfTable(dealer, kLinkColumnsText, QStringLiteral("CatalogueLink"), 6);
    out.linked = rowsOfTable(dealer, kLinkedColumnsText, QStringLiteral("CatalogueLinked"), 2);
    t.commit();
    return out;
}

namespace {

// The rows of `now` whose keys `saved` lacks, and the rows of `saved` whose
// keys `now` lacks.
struct LinkChanges {
    std::vector<QVariantList> added, gone, addedNotes, goneNotes;
    bool empty() const { return added.empty() && gone.empty() && addedNotes.empty() && goneNotes.empty(); }
};

// Compares keys alone, so a row whose links changed lands in neither list. With A and B saved and
// B and C there now, C is added and A is gone.
void compareRows(const std::vector<QVariantList>& saved, const std::vector<QVariantList>& now, QString (*key)(const QVariantList&),
                 std::vector<QVariantList>& added, std::vector<QVariantList>& gone) {
    QSet<QString> savedKeys, nowKeys;
    for (const auto& row : saved)
        savedKeys.insert(key(row));
    for (const auto& row : now) {
        nowKeys.insert(key(row));
        if (!savedKeys.contains(key(row)))
            added.push_back(row);
    }
    for (const auto& row : saved)
        if (!nowKeys.contains(key(row)))
            gone.push_back(row);
}

LinkChanges changesSince(db::Database& dealer, const CatalogueLinkRows& saved) {
    LinkChanges c;
    compareRows(saved.links, rowsOfTable(dealer, kLinkColumnsText, QStringLiteral("CatalogueLink"), 6), linkKey, c.added, c.gone);
    compareRows(saved.linked, rowsOfTable(dealer, kLinkedColumnsText, QStringLiteral("CatalogueLinked"), 2), linkedKey, c.addedNotes,
                c.goneNotes);
    return c;
}

}  // namespace

void putBackCatalogueLinkRows(db::Database& dealer, const CatalogueLinkRows& saved) {
    if (!dealer.tableExists(QStringLiteral("CatalogueLink")))
        return;
    // Nothing written (not even the lock) when nothing was added or lost.
    {
        // In a block of its own, so that this transaction has ended before the one with the lock
        // is opened.
        db::Transaction look(dealer);
        if (changesSince(dealer, saved).empty())
            return;
    }
    CatalogueTransaction t(dealer);
    // Compared again because another workstation may have written between the first look and the
    // lock; the first result is not used for writing.
    const LinkChanges c = changesSince(dealer, saved);
    if (!c.added.empty()) {
        db::Statement drop(dealer, QStringLiteral("DELETE FROM CatalogueLink WHERE SourceTable = ? AND MakerKey = ? AND Occurrence = ?"));
        for (const auto& row : c.added)
            drop.execute({row.value(0), row.value(1), row.value(2)});
    }
    if (!c.addedNotes.empty()) {
        db::Statement drop(dealer, QStringLiteral("DELETE FROM CatalogueLinked WHERE Kind = ? AND DealerID = ?"));
        for (const auto& row : c.addedNotes)
            drop.execute({row.value(0), row.value(1)});
    }
    // A plain insert without a conflict clause: these keys were found missing under the lock that
    // is still held.
    db::RowBatch links(dealer, QStringLiteral("INSERT INTO CatalogueLink (%1)").arg(kLinkColumnsText), 6);
    for (const auto& row : c.gone)
        links.add(row);
    links.flush();
    db::RowBatch linked(dealer, QStringLiteral("INSERT INTO CatalogueLinked (%1)").arg(kLinkedColumnsText), 2);
    for (const auto& row : c.goneNotes)
        linked.add(row);
    linked.flush();
    t.commit();
}

CatalogueTransaction::CatalogueTransaction(db::Database& dealer, int maxWaitSeconds) {
    // The time is checked after a failed try, so even a wait of 0 makes one attempt.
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
            // Ends the failed transaction before the next try opens another, and also before the
            // error is passed on.
            transaction_.reset();
            // Another workstation's catalogue tool, or another save, holds
            // the database for longer than one wait.
            if (e.number() != db::err::WriteConflict || QDateTime::currentDateTimeUtc() > giveUp)
                throw;
        }
        // Sleeps outside the handler, with no transaction open, so the holder of the lock is not
        // held up by this one.
        QThread::msleep(200);
    }
}

}  // namespace plankora::schema
