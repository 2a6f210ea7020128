#include "TranslationMerge.h"

#include "core/db/Recordset.h"
#include "core/db/Rows.h"
#include "core/db/TableDef.h"
#include "core/schema/CatalogueLinks.h"

#include <QFile>
#include <QHash>
#include <QTextStream>

#include <stdexcept>

namespace plankora::glossmend {

namespace {

using db::Row;
using db::rowsOf;
using db::scalar;

// An update row is withdrawn when IsDeleted reads True; Null is not.
bool withdrawn(const Row& r) { return !r["IsDeleted"].isNull() && r["IsDeleted"].toBool(); }

QString quotedList(const QStringList& columns) {
    QStringList q;
    for (const auto& c : columns)
        q << db::quoteIdentifier(c);
    return q.join(QStringLiteral(", "));
}

void insertRow(db::Database& d, const QString& table, const QStringList& columns, const QVariantList& values) {
    d.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(table, quotedList(columns), QStringLiteral("?, ").repeated(columns.size() - 1) + QStringLiteral("?")),
              values);
}

void updateRow(db::Database& d, const QString& table, const QStringList& columns, QVariantList values, const QVariant& rowid) {
    QStringList sets;
    for (const auto& c : columns)
        sets << db::quoteIdentifier(c) + QStringLiteral(" = ?");
    values << rowid;
    d.execute(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(table, sets.join(QStringLiteral(", "))), values);
}

QVariantList valuesOf(const Row& r, const QStringList& columns) {
    QVariantList out;
    for (const auto& c : columns)
        out << r[c];
    return out;
}

// Steps 1 and 3: accessory groups, found by VLSGroupID.
void mergeAccessoryGroups(db::Database& target, db::Database& source, const QString& table, const QStringList& copied) {
    for (const auto& r : rowsOf(source, QStringLiteral("SELECT * FROM ADD%1 ORDER BY rowid").arg(table))) {
        const QVariant found = scalar(target, QStringLiteral("SELECT rowid FROM %1 WHERE VLSGroupID = ? ORDER BY rowid LIMIT 1").arg(table),
                                      {r["VLSGroupID"]});
        if (!found.isNull()) {
            updateRow(target, table, copied, valuesOf(r, copied), found);
        } else {
            QStringList columns = copied;
            columns << QStringLiteral("VLSGroupID") << QStringLiteral("ProductID") << QStringLiteral("ProdTypeTranslationID");
            QVariantList values = valuesOf(r, columns);
            if (withdrawn(r))
                values[columns.indexOf(QStringLiteral("ProductID"))] = QVariant();
            insertRow(target, table, columns, values);
        }
    }
}

// Step 2: hangers, found by their id and product type. The searches see the
// rows the table held when the step began, not those the step adds.
void mergeHangers(db::Database& target, db::Database& source) {
    const qint64 lastBefore = scalar(target, QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM HangerTranslation")).toLongLong();
    for (const auto& r : rowsOf(source, QStringLiteral("SELECT * FROM ADDHangerTranslation ORDER BY rowid"))) {
        const QVariant found = scalar(target, QStringLiteral("SELECT rowid FROM HangerTranslation WHERE VelstronID = ? AND ProdTypeTranslationID = ?"
                                                             " AND rowid <= ? ORDER BY rowid LIMIT 1"),
                                      {r["VelstronID"], r["ProdTypeTranslationID"], lastBefore});
        if (!found.isNull()) {
            const QStringList columns{QStringLiteral("VelstronGroupID"), QStringLiteral("IsDeleted"), QStringLiteral("RevisionCode")};
            updateRow(target, QStringLiteral("HangerTranslation"), columns, valuesOf(r, columns), found);
            continue;
        }
        // A new hanger joins the dealer product of its group when the group
        // is known under its product type.
        const auto group = rowsOf(target, QStringLiteral("SELECT ProductID FROM HangerTranslation WHERE VelstronGroupID = ? AND ProdTypeTranslationID = ?"
                                                         " AND rowid <= ? ORDER BY rowid LIMIT 1"),
                                  {r["VelstronGroupID"], r["ProdTypeTranslationID"], lastBefore});
        const QStringList columns{QStringLiteral("VelstronID"), QStringLiteral("VelstronGroupID"), QStringLiteral("LengthID"),
                                  QStringLiteral("ProductID"), QStringLiteral("ProdTypeTranslationID"), QStringLiteral("IsDeleted"),
                                  QStringLiteral("RevisionCode")};
        QVariantList values = valuesOf(r, columns);
        if (!group.empty())
            values[3] = group.front()["ProductID"];
        if (withdrawn(r))
            values[2] = values[3] = QVariant();
        insertRow(target, QStringLiteral("HangerTranslation"), columns, values);
    }
}

// Step 4: product types, found by their dealer group, else by their key,
// and either way renamed and withdrawn as the update says (the maker ships
// its types without a dealer group, so most are found by key). A type keeps
// its group, withdrawn or not.
void mergeProductTypes(db::Database& target, db::Database& source) {
    for (const auto& r : rowsOf(source, QStringLiteral("SELECT * FROM ADDProductTypeTranslation ORDER BY rowid"))) {
        QVariant found =
            r["ProductGroupID"].isNull()
                ? QVariant()
                : scalar(target, QStringLiteral("SELECT rowid FROM ProductTypeTranslation WHERE ProductGroupID = ? ORDER BY rowid LIMIT 1"),
                         {r["ProductGroupID"]});
        if (found.isNull())
            found = scalar(target, QStringLiteral("SELECT rowid FROM ProductTypeTranslation WHERE ProdTypeTranslationID = ?"),
                           {r["ProdTypeTranslationID"]});
        if (!found.isNull()) {
            const QStringList columns{QStringLiteral("Name"), QStringLiteral("ProductTypeID"), QStringLiteral("IsDeleted"), QStringLiteral("IsCuttable")};
            updateRow(target, QStringLiteral("ProductTypeTranslation"), columns, valuesOf(r, columns), found);
            continue;
        }
        const QStringList columns{QStringLiteral("ProdTypeTranslationID"), QStringLiteral("ProductTypeID"), QStringLiteral("Name"),
                                  QStringLiteral("ProductGroupID"), QStringLiteral("IsDeleted"), QStringLiteral("IsCuttable")};
        insertRow(target, QStringLiteral("ProductTypeTranslation"), columns, valuesOf(r, columns));
    }
}

// Step 5: the design program's products, found by VelstronID. The searches
// see the rows added earlier in this step.
void mergeProducts(db::Database& target, db::Database& source) {
    const QStringList all{QStringLiteral("VelstronID"), QStringLiteral("IsAccessoryInVLS"), QStringLiteral("AccessoryGroupTranslationID"),
                          QStringLiteral("IsMiscAccessoryInVLS"), QStringLiteral("MiscAccessoryGroupTranslationID"), QStringLiteral("VelstronLabel"),
                          QStringLiteral("VelstronProductType"), QStringLiteral("IsCuttable"), QStringLiteral("DisplayInvAsLength"),
                          QStringLiteral("LengthID"), QStringLiteral("ProductID"), QStringLiteral("RevisionCode"),
                          QStringLiteral("ProdTypeTranslationID"), QStringLiteral("IsDeleted"), QStringLiteral("BundleCount"),
                          QStringLiteral("ProductDepth"), QStringLiteral("ProductWeight")};
    const QStringList copied{QStringLiteral("IsAccessoryInVLS"), QStringLiteral("AccessoryGroupTranslationID"), QStringLiteral("IsMiscAccessoryInVLS"),
                             QStringLiteral("MiscAccessoryGroupTranslationID"), QStringLiteral("VelstronLabel"), QStringLiteral("VelstronProductType"),
                             QStringLiteral("IsCuttable"), QStringLiteral("DisplayInvAsLength"), QStringLiteral("RevisionCode"),
                             QStringLiteral("IsDeleted"), QStringLiteral("BundleCount"), QStringLiteral("ProductDepth"), QStringLiteral("ProductWeight")};
    for (const auto& r : rowsOf(source, QStringLiteral("SELECT * FROM ADDProductTranslationTable ORDER BY rowid"))) {
        const QVariant found = scalar(target, QStringLiteral("SELECT rowid FROM ProductTranslationTable WHERE VelstronID = ? ORDER BY rowid LIMIT 1"),
                                      {r["VelstronID"]});
        if (!found.isNull()) {
            updateRow(target, QStringLiteral("ProductTranslationTable"), copied, valuesOf(r, copied), found);
            continue;
        }
        // A new id for a label the dealer already stocks joins its product.
        const QVariant sameLabel = scalar(target, QStringLiteral("SELECT ProductID FROM ProductTranslationTable WHERE VelstronLabel = ?"
                                                                 " AND ProductID IS NOT NULL ORDER BY rowid LIMIT 1"),
                                          {r["VelstronLabel"]});
        QVariantList values = valuesOf(r, all);
        if (!sameLabel.isNull())
            values[all.indexOf(QStringLiteral("ProductID"))] = sameLabel;
        if (withdrawn(r))
            values[all.indexOf(QStringLiteral("ProductID"))] = values[all.indexOf(QStringLiteral("LengthID"))] = QVariant();
        insertRow(target, QStringLiteral("ProductTranslationTable"), all, values);
    }
    // Only the first occurrence of the old brand word, in exact case.
    target.execute(QStringLiteral("UPDATE ProductTranslationTable SET VelstronLabel = substr(VelstronLabel, 1, instr(VelstronLabel, ?) - 1)"
                                  " || ? || substr(VelstronLabel, instr(VelstronLabel, ?) + ?) WHERE instr(VelstronLabel, ?) > 0"),
                   {kOldBrandWord, kNewBrandWord, kOldBrandWord, kOldBrandWord.size(), kOldBrandWord});
}

// Step 6: the two version rows, by position.
void mergeVersionRows(db::Database& target, db::Database& source) {
    const auto from = rowsOf(source, QStringLiteral("SELECT \"Program Name\", Version, Date FROM ADDKVOInfo ORDER BY rowid LIMIT 2"));
    const auto to = rowsOf(target, QStringLiteral("SELECT rowid AS RowID FROM KVOInfo ORDER BY rowid LIMIT 2"));
    if (from.size() < 2 || to.size() < 2)
        throw db::DbError(db::err::NoCurrentRecord, QStringLiteral("The version table of the update or of the translation database holds fewer than two rows."));
    const QStringList columns{QStringLiteral("Program Name"), QStringLiteral("Version"), QStringLiteral("Date")};
    for (int i = 0; i < 2; ++i)
        updateRow(target, QStringLiteral("KVOInfo"), columns, valuesOf(from[size_t(i)], columns), to[size_t(i)]["RowID"]);
}

}  // namespace

void MergeTranslationTables(db::Database& target, db::Database& source) {
    db::Transaction t(target);
    mergeAccessoryGroups(target, source, QStringLiteral("AccessoryGroupTranslation"),
                         {QStringLiteral("ProductJoinField"), QStringLiteral("Name"), QStringLiteral("IsCuttable"), QStringLiteral("DisplayInvAsLength"),
                          QStringLiteral("IsDeleted"), QStringLiteral("AddAsProduct")});
    mergeHangers(target, source);
    mergeAccessoryGroups(target, source, QStringLiteral("MiscAccessoryGroupTranslation"),
                         {QStringLiteral("Name"), QStringLiteral("IsCuttable"), QStringLiteral("IsDeleted"), QStringLiteral("AddAsProduct")});
    mergeProductTypes(target, source);
    mergeProducts(target, source);
    mergeVersionRows(target, source);
    t.commit();
}

void MergeTranslationUpdate(db::Database& target, db::Database& source, db::Database& dealer,
                            const std::function<void(const char*)>& at) {
    schema::CatalogueTransaction dealerTx(dealer);
    db::Transaction t(target);
    const auto known = schema::pullCatalogueLinks(dealer, target);
    MergeTranslationTables(target, source);
    schema::pushCatalogueLinks(target, dealer, known, false);
    // A new row the dealer knew already takes the dealer's links.
    schema::pullCatalogueLinks(dealer, target);
    dealerTx.commit();
    if (at)
        at("dealer-committed");
    t.commit();
    if (at)
        at("translation-committed");
}

// ---------------------------------------------------------------------------

std::vector<CatalogueTable> readCatalogueText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw std::runtime_error(QStringLiteral("cannot read %1").arg(path).toStdString());
    QTextStream in(&file);
    std::vector<CatalogueTable> tables;
    int lineNo = 0;
    auto fail = [&](const QString& why) {
        throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(path).arg(lineNo).arg(why).toStdString());
    };
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.trimmed().endsWith(QLatin1Char(']'))) {
            tables.push_back({line.trimmed().mid(1).chopped(1), {}, {}});
            continue;
        }
        if (tables.empty())
            fail(QStringLiteral("a row before the first [table]"));
        auto& t = tables.back();
        const QStringList cells = line.split(QLatin1Char('\t'));
        if (t.columns.isEmpty()) {
            t.columns = cells;
            continue;
        }
        if (cells.size() != t.columns.size())
            fail(QStringLiteral("%1 values for %2 columns").arg(cells.size()).arg(t.columns.size()));
        QVariantList values;
        for (const auto& c : cells)
            values << (c.isEmpty() ? QVariant() : QVariant(c));
        t.rows.push_back(values);
    }
    return tables;
}

void writeCatalogue(db::Database& database, const std::vector<CatalogueTable>& tables) {
    db::Transaction t(database);
    const QStringList known = database.tableNames();
    for (const auto& table : tables) {
        if (!known.contains(table.table, Qt::CaseInsensitive))
            throw std::runtime_error(QStringLiteral("no table %1 in %2").arg(table.table, database.path()).toStdString());
        const auto def = database.tableDef(table.table);
        for (const auto& c : table.columns)
            if (!def.field(c))
                throw std::runtime_error(QStringLiteral("no column %1 in table %2").arg(c, table.table).toStdString());
        for (const auto& row : table.rows)
            insertRow(database, db::quoteIdentifier(table.table), table.columns, row);
    }
    t.commit();
}

}  // namespace plankora::glossmend
