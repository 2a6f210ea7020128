#include "CatalogueMerge.h"

#include "core/db/Cursor.h"
#include "core/db/Recordset.h"
#include "core/db/RowBatch.h"
#include "core/schema/CatalogueLinks.h"
#include "core/db/Rows.h"
#include "core/db/Statement.h"
#include "core/text/NumberRules.h"

#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <limits>
#include <map>
#include <optional>
#include <set>

namespace plankora::stockmend {

namespace {

using db::Row;
using db::rowsOf;
using db::scalar;

QStringList texts(db::Database& d, const QString& sql, const QVariantList& params) {
    QStringList out;
    for (const auto& row : rowsOf(d, sql, params))
        out << row.begin().value().toString();
    return out;
}

// A translation row is live only when IsDeleted reads False; Null counts as
// withdrawn.
bool isLive(const QVariant& isDeleted) { return !isDeleted.isNull() && !isDeleted.toBool(); }

// Names differ only by an exact comparison; a Null on either side renames
// nothing.
bool namesDiffer(const QVariant& a, const QVariant& b) {
    return !a.isNull() && !b.isNull() && a.toString().compare(b.toString(), Qt::CaseSensitive) != 0;
}

QString quoted(const QString& name) { return QStringLiteral("\"%1\"").arg(name); }

QString listed(const QStringList& items) {
    QStringList unique = items;
    unique.removeDuplicates();
    return unique.join(QStringLiteral(", "));
}

QString kindKey(ItemKind kind, qint64 id) { return QStringLiteral("%1:%2").arg(static_cast<int>(kind)).arg(id); }

// What a start without anything new to merge stops at: the first write of a
// step compared without the catalogue's lock.
struct SomethingNew {};

// What stops a merge whose translation file may not merge: nothing of the
// step that finds it is written.
struct OlderThanDealer {
    CatalogueVersion dealer;
};

bool mayMerge(VersionStanding standing) {
    return standing == VersionStanding::NothingRecorded || standing == VersionStanding::Same || standing == VersionStanding::Newer;
}

// A version that cannot be read is not recorded: it could never be told
// older or newer than the next.
bool toBeRecorded(VersionStanding standing, const CatalogueVersion& file) {
    return standing == VersionStanding::Newer || (standing == VersionStanding::NothingRecorded && file.readable());
}

}  // namespace

// The dealer's groups, and the products and stock lengths the catalogue
// links, read in a statement a table when a step first asks about one; the
// steps keep them up to date with what they add, rename and remove. A row
// the links do not name (one the file linked before the dealer database knew
// it) is read when asked for.
class CatalogueMerge::DealerRows {
public:
    struct Product {
        QVariant name;
        QVariant group;
    };

    explicit DealerRows(db::Database& dealer) : dealer_(dealer) {}

    QHash<qint64, QVariant>& groups() {
        if (!groups_)
            groups_ = namesByKey<QVariant>(QStringLiteral("SELECT ProductGroupID, Name FROM ProductGroups"));
        return *groups_;
    }
    // Null: not there.
    QHash<qint64, std::optional<Product>>& products() {
        if (!products_) {
            products_.emplace();
            db::Cursor rows(dealer_, QStringLiteral("SELECT ProductID, Name, ProductGroupID FROM Products"
                                                    " WHERE ProductID IN (SELECT ProductID FROM CatalogueLink)"));
            while (rows.next())
                products_->insert(rows.value(0).toLongLong(), Product{rows.value(1), rows.value(2)});
        }
        return *products_;
    }
    const Product* product(qint64 id) {
        auto it = products().find(id);
        if (it == products().end()) {
            const auto rows = rowsOf(dealer_, QStringLiteral("SELECT Name, ProductGroupID FROM Products WHERE ProductID = ?"), {id});
            it = products().insert(id, rows.empty() ? std::nullopt : std::optional(Product{rows[0]["Name"], rows[0]["ProductGroupID"]}));
        }
        return it->has_value() ? &**it : nullptr;
    }
    QHash<qint64, std::optional<QVariant>>& lengths() {
        if (!lengths_)
            lengths_ = namesByKey<std::optional<QVariant>>(
                QStringLiteral("SELECT LengthsID, Name FROM Lengths WHERE LengthsID IN (SELECT LengthID FROM CatalogueLink)"));
        return *lengths_;
    }
    const QVariant* length(qint64 id) {
        auto it = lengths().find(id);
        if (it == lengths().end()) {
            const auto rows = rowsOf(dealer_, QStringLiteral("SELECT Name FROM Lengths WHERE LengthsID = ?"), {id});
            it = lengths().insert(id, rows.empty() ? std::nullopt : std::optional(rows[0]["Name"]));
        }
        return it->has_value() ? &**it : nullptr;
    }

private:
    // The rows of a key and a name.
    template <typename Name>
    QHash<qint64, Name> namesByKey(const QString& sql) {
        QHash<qint64, Name> out;
        db::Cursor rows(dealer_, sql);
        while (rows.next())
            out.insert(rows.value(0).toLongLong(), Name(rows.value(1)));
        return out;
    }

    db::Database& dealer_;
    std::optional<QHash<qint64, QVariant>> groups_;
    std::optional<QHash<qint64, std::optional<Product>>> products_;
    std::optional<QHash<qint64, std::optional<QVariant>>> lengths_;
};

// One step's work on both databases, with the withdrawals' rules. A step
// that only compares (without the catalogue's lock, for a start that may
// have nothing new) throws SomethingNew at its first write.
class CatalogueMerge::Step {
public:
    Step(db::Database& dealer, db::Database& translation, QDateTime now, DealerRows& rows, bool onlyCompares)
        : dealer_(dealer),
          xlt_(translation),
          // A stamp with the offset fixed moves on without a time-zone look-up;
          // it reads as the same local time.
          now_(now.toOffsetFromUtc(now.offsetFromUtc())),
          rows_(rows),
          onlyCompares_(onlyCompares),
          linked_(dealer, QStringLiteral("INSERT INTO CatalogueLinked (Kind, DealerID)"), 2, QStringLiteral(" ON CONFLICT DO NOTHING")) {}

    MergeReport report;

    QDateTime now() {
        // Every stamp of a run moves on, so two rows stamped in one
        // millisecond still tell their order.
        const QDateTime stamp = now_;
        now_ = now_.addMSecs(1);
        return stamp;
    }

    db::Database& dealer() { return dealer_; }
    db::Database& xlt() { return xlt_; }

    // Runs a write through a statement prepared once for the step: a step
    // writes many rows with a handful of statements.
    int run(db::Database& d, const QString& sql, const QVariantList& params) { return prepared(d, sql).execute(params); }

    // Records that the merge has linked a dealer row; the records are
    // written in batches, the last by finish().
    void linked(ItemKind kind, qint64 id) {
        if (onlyCompares_)
            throw SomethingNew{};
        linked_.add({static_cast<int>(kind), id});
    }
    // Writes what the step still holds back.
    void finish() { linked_.flush(); }

    // The dealer's groups, and the products and stock lengths the catalogue
    // links, are read once a step, a statement a table, when the step first
    // asks about one; the step keeps them up to date with what it adds,
    // renames and removes.
    bool groupExists(const QVariant& id) { return !id.isNull() && groups().contains(id.toLongLong()); }
    bool productExists(const QVariant& id) { return !id.isNull() && product(id.toLongLong()); }
    bool lengthExists(const QVariant& id) { return !id.isNull() && length(id.toLongLong()); }
    QVariant groupName(const QVariant& id) { return groups().value(id.toLongLong()); }
    QVariant productName(const QVariant& id) {
        const ProductRow* p = product(id.toLongLong());
        return p ? p->name : QVariant();
    }
    QVariant productGroup(const QVariant& id) {
        const ProductRow* p = product(id.toLongLong());
        return p ? p->group : QVariant();
    }
    QVariant lengthName(const QVariant& id) {
        const QVariant* name = length(id.toLongLong());
        return name ? *name : QVariant();
    }

    // The first product in key order whose name is the same, letter case
    // too. The table's own comparison ignores case, on a file and on a
    // server alike, so it only narrows the search.
    QVariant productNamedExactly(const QString& name) {
        if (const auto it = named_.constFind(name); it != named_.constEnd())
            return it->empty() ? QVariant() : QVariant(*it->begin());
        for (const auto& row : rowsOf(dealer_, QStringLiteral("SELECT ProductID, Name FROM Products WHERE Name = ? ORDER BY ProductID"), {name}))
            if (row["Name"].toString() == name)
                return row["ProductID"];
        return {};
    }
    // Reads the products of the names at once, a statement for many names,
    // for productNamedExactly to find; the step keeps them up to date with
    // what it adds, renames and removes.
    void readProductsNamed(QStringList names) {
        names.removeDuplicates();
        constexpr qsizetype kNames = 200;
        for (qsizetype at = 0; at < names.size(); at += kNames) {
            const QStringList part = names.mid(at, kNames);
            QVariantList params;
            for (const QString& name : part) {
                params << name;
                named_.insert(name, {});
            }
            db::Cursor rows(dealer_, QStringLiteral("SELECT ProductID, Name FROM Products WHERE Name IN (%1)")
                                         .arg(QStringLiteral("?, ").repeated(part.size() - 1) + QStringLiteral("?")),
                            params);
            while (rows.next())
                if (const auto it = named_.find(rows.textValue(1)); it != named_.end())
                    it->insert(rows.value(0).toLongLong());
        }
    }

    // ---- changes of dealer rows the step knows

    void renameGroup(const QVariant& id, const QVariant& name) {
        run(dealer_, QStringLiteral("UPDATE ProductGroups SET Name = ?, LastModifiedBy = ?, LastModified = ? WHERE ProductGroupID = ?"),
            {name, kCatalogueOperator, now(), id});
        groups()[id.toLongLong()] = name;
    }
    void renameProduct(const QVariant& id, const QVariant& name) {
        run(dealer_, QStringLiteral("UPDATE Products SET Name = ?, LastModifiedBy = ?, LastModified = ? WHERE ProductID = ?"),
            {name, kCatalogueOperator, now(), id});
        productRenamed(id, name);
    }
    void rewriteTranslatedProduct(const QVariant& id, const QVariant& name, int bundle, float minimumFall) {
        run(dealer_, QStringLiteral("UPDATE Products SET Name = ?, PiecesPerBundle = ?, MinimumFall = ?, LastModifiedBy = ?,"
                                    " LastModified = ? WHERE ProductID = ?"),
            {name, bundle, minimumFall, kCatalogueOperator, now(), id});
        productRenamed(id, name);
    }
    void renameLength(const QVariant& id, const QVariant& name) {
        run(dealer_, QStringLiteral("UPDATE Lengths SET Name = ?, LastModifiedBy = ?, LastModified = ? WHERE LengthsID = ?"),
            {name, kCatalogueOperator, now(), id});
        lengths()[id.toLongLong()] = name;
    }

    // ---- new dealer rows

    qint64 addGroup(const QVariant& name, bool cuttable) {
        const qint64 id = added(QStringLiteral("INSERT INTO ProductGroups (Name, IsKVO, IsCuttable, LastModifiedBy, LastModified)"
                                               " VALUES (?, 1, ?, ?, ?) RETURNING ProductGroupID"),
                                {name, cuttable, kCatalogueOperator, now()});
        groups().insert(id, name);
        return linkedNew(ItemKind::Group, id);
    }

    qint64 addProduct(const QVariant& group, const QVariant& name, int piecesPerBundle, bool displayInvAsLength,
                      const QVariant& minimumFall = {}, const QVariant& increment = {}) {
        QString sql = QStringLiteral(
            "INSERT INTO Products (ProductGroupID, Name, DisplayInvAsLength, PiecesPerBundle, ProductRankID, LastModifiedBy, LastModified");
        QVariantList params{group, name, displayInvAsLength, piecesPerBundle, 0, kCatalogueOperator, now()};
        if (!minimumFall.isNull()) {
            sql += QStringLiteral(", MinimumFall, Increment");
            params << minimumFall << increment;
        }
        sql += QStringLiteral(") VALUES (") + QStringLiteral("?, ").repeated(params.size() - 1) + QStringLiteral("?) RETURNING ProductID");
        const qint64 id = added(sql, params);
        products().insert(id, ProductRow{name, group});
        productNamed(id, name);
        return linkedNew(ItemKind::Product, id);
    }

    qint64 addLength(const QVariant& product, const QVariant& group, const QVariant& name) {
        const qint64 id = added(QStringLiteral("INSERT INTO Lengths (ProductID, ProductGroupID, Name, LastModifiedBy, LastModified)"
                                               " VALUES (?, ?, ?, ?, ?) RETURNING LengthsID"),
                                {product, group, name, kCatalogueOperator, now()});
        lengths().insert(id, name);
        return linkedNew(ItemKind::Length, id);
    }

    // ---- descriptions for the report

    QString groupText(const QVariant& id) {
        return QStringLiteral("product group %1")
            .arg(quoted(scalar(dealer_, QStringLiteral("SELECT Name FROM ProductGroups WHERE ProductGroupID = ?"), {id}).toString()));
    }
    QString productText(const QVariant& id) {
        const auto rows = rowsOf(dealer_, QStringLiteral("SELECT p.Name AS Name, g.Name AS GroupName FROM Products p"
                                                         " LEFT JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
                                                         " WHERE p.ProductID = ?"),
                                 {id});
        if (rows.empty())
            return QStringLiteral("product %1").arg(id.toLongLong());
        return QStringLiteral("product %1 in group %2").arg(quoted(rows[0]["Name"].toString()), quoted(rows[0]["GroupName"].toString()));
    }
    QString lengthText(const QVariant& id) {
        const auto rows = rowsOf(dealer_, QStringLiteral("SELECT l.Name AS Name, l.Length AS Length, l.NumInStock AS NumInStock,"
                                                         " p.Name AS ProductName FROM Lengths l"
                                                         " LEFT JOIN Products p ON p.ProductID = l.ProductID WHERE l.LengthsID = ?"),
                                 {id});
        if (rows.empty())
            return QStringLiteral("stock length %1").arg(id.toLongLong());
        const Row& r = rows[0];
        QString name = r["Name"].toString();
        if (name.trimmed().isEmpty())
            name = singleText(r["Length"].toFloat()) + QStringLiteral(" in.");
        QString text = QStringLiteral("stock length %1 of product %2").arg(quoted(name), quoted(r["ProductName"].toString()));
        if (const int inStock = r["NumInStock"].toInt(); inStock != 0)
            text += QStringLiteral(" (%1 in stock)").arg(inStock);
        return text;
    }

    // ---- withdrawals

    void withdrawn(ItemKind kind, const QVariant& id, const QString& description) {
        report.withdrawn.push_back({kind, id.toLongLong(), description});
    }

    // The length cascade. True when the stock length went.
    bool withdrawLength(const QVariant& id) {
        const QString text = lengthText(id);
        QStringList reasons;
        const QStringList openOrders = texts(
            dealer_, QStringLiteral("SELECT o.Number FROM NonCuttableOrderDetails d JOIN \"Order\" o ON o.OrderID = d.OrderID"
                                    " WHERE d.LengthID = ? AND o.Status <> 3 ORDER BY o.Number"),
            {id});
        if (!openOrders.isEmpty())
            reasons << QStringLiteral("on open order %1").arg(listed(openOrders));
        const QStringList openPOs = texts(
            dealer_, QStringLiteral("SELECT COALESCE(p.PONum, '') FROM PODetails d JOIN PO p ON p.PurchaseOrderID = d.PurchaseOrderID"
                                    " WHERE d.LengthID = ? AND p.Status = 1 ORDER BY p.PONum"),
            {id});
        if (!openPOs.isEmpty())
            reasons << QStringLiteral("on open purchase order %1").arg(listed(openPOs));
        if (!scalar(dealer_, QStringLiteral("SELECT 1 FROM ShippedNonCuttableItems WHERE LengthID = ? LIMIT 1"), {id}).isNull())
            reasons << QStringLiteral("in the cut history");
        if (!reasons.isEmpty()) {
            report.kept.push_back({{ItemKind::Length, id.toLongLong(), text}, reasons});
            return false;
        }

        QStringList also;
        const QStringList doneOrders = texts(
            dealer_, QStringLiteral("SELECT o.Number FROM NonCuttableOrderDetails d JOIN \"Order\" o ON o.OrderID = d.OrderID"
                                    " WHERE d.LengthID = ? ORDER BY o.Number"),
            {id});
        if (!doneOrders.isEmpty())
            also << QStringLiteral("%1 item(s) of deducted order %2").arg(doneOrders.size()).arg(listed(doneOrders));
        const QStringList receivedPOs = texts(
            dealer_, QStringLiteral("SELECT COALESCE(p.PONum, '') FROM PODetails d JOIN PO p ON p.PurchaseOrderID = d.PurchaseOrderID"
                                    " WHERE d.LengthID = ? ORDER BY p.PONum"),
            {id});
        if (!receivedPOs.isEmpty())
            also << QStringLiteral("%1 line(s) of received purchase order %2").arg(receivedPOs.size()).arg(listed(receivedPOs));
        run(dealer_, QStringLiteral("DELETE FROM PODetails WHERE LengthID = ?"), {id});
        run(dealer_, QStringLiteral("DELETE FROM NonCuttableOrderDetails WHERE LengthID = ?"), {id});
        run(dealer_, QStringLiteral("DELETE FROM Lengths WHERE LengthsID = ?"), {id});
        lengths()[id.toLongLong()] = std::nullopt;
        report.removed.push_back({{ItemKind::Length, id.toLongLong(), text}, also});
        return true;
    }

    // The product cascade. True when the product went.
    bool withdrawProduct(const QVariant& id, bool keepDealersOwn) {
        const QString text = productText(id);
        QStringList reasons;
        if (keepDealersOwn && isDealersOwn(id))
            reasons << QStringLiteral("you added this product yourself; it is not from the maker's catalogue");
        const QStringList openOrders = texts(
            dealer_, QStringLiteral("SELECT o.Number FROM CuttableOrderDetails d JOIN \"Order\" o ON o.OrderID = d.OrderID"
                                    " WHERE d.ProductID = ? AND o.Status <> 3 ORDER BY o.Number"),
            {id});
        if (!openOrders.isEmpty())
            reasons << QStringLiteral("on open order %1").arg(listed(openOrders));
        if (!scalar(dealer_, QStringLiteral("SELECT 1 FROM CutPattern WHERE ProductID = ? LIMIT 1"), {id}).isNull())
            reasons << QStringLiteral("in the cut history");
        if (!reasons.isEmpty()) {
            // Its stock lengths stay with it, untouched.
            report.kept.push_back({{ItemKind::Product, id.toLongLong(), text}, reasons});
            return false;
        }

        bool lengthKept = false;
        for (const auto& row : rowsOf(dealer_, QStringLiteral("SELECT LengthsID FROM Lengths WHERE ProductID = ? ORDER BY LengthsID"), {id}))
            lengthKept = !withdrawLength(row["LengthsID"]) || lengthKept;
        if (lengthKept) {
            report.kept.push_back({{ItemKind::Product, id.toLongLong(), text}, {QStringLiteral("some of its stock lengths are kept")}});
            return false;
        }

        QStringList also;
        const QStringList doneOrders = texts(
            dealer_, QStringLiteral("SELECT o.Number FROM CuttableOrderDetails d JOIN \"Order\" o ON o.OrderID = d.OrderID"
                                    " WHERE d.ProductID = ? ORDER BY o.Number"),
            {id});
        if (!doneOrders.isEmpty())
            also << QStringLiteral("%1 item(s) of deducted order %2").arg(doneOrders.size()).arg(listed(doneOrders));
        run(dealer_, QStringLiteral("DELETE FROM CuttableOrderDetails WHERE ProductID = ?"), {id});
        run(dealer_, QStringLiteral("DELETE FROM Products WHERE ProductID = ?"), {id});
        products()[id.toLongLong()] = std::nullopt;
        productNamed(id.toLongLong(), {});
        report.removed.push_back({{ItemKind::Product, id.toLongLong(), text}, also});
        return true;
    }

    // The group cascade. True when the group went.
    bool withdrawGroup(const QVariant& id) {
        const QString text = groupText(id);
        bool productKept = false;
        for (const auto& row : rowsOf(dealer_, QStringLiteral("SELECT ProductID FROM Products WHERE ProductGroupID = ? ORDER BY ProductID"), {id}))
            productKept = !withdrawProduct(row["ProductID"], true) || productKept;
        if (productKept) {
            report.kept.push_back({{ItemKind::Group, id.toLongLong(), text}, {QStringLiteral("it holds products that are kept")}});
            return false;
        }
        run(dealer_, QStringLiteral("DELETE FROM ProductGroups WHERE ProductGroupID = ?"), {id});
        groups().remove(id.toLongLong());
        report.removed.push_back({{ItemKind::Group, id.toLongLong(), text}, {}});
        return true;
    }

private:
    using ProductRow = DealerRows::Product;

    QHash<qint64, QVariant>& groups() { return rows_.groups(); }
    QHash<qint64, std::optional<ProductRow>>& products() { return rows_.products(); }
    const ProductRow* product(qint64 id) { return rows_.product(id); }
    QHash<qint64, std::optional<QVariant>>& lengths() { return rows_.lengths(); }
    const QVariant* length(qint64 id) { return rows_.length(id); }
    void productRenamed(const QVariant& id, const QVariant& name) {
        if (auto& p = products()[id.toLongLong()])
            p->name = name;
        productNamed(id.toLongLong(), name);
    }
    // Keeps the products read by name up to date; a Null name: removed.
    void productNamed(qint64 id, const QVariant& name) {
        for (auto& ids : named_)
            ids.erase(id);
        if (const auto it = named_.find(name.toString()); !name.isNull() && it != named_.end())
            it->insert(id);
    }

    // Every write of a step goes through here.
    db::Statement& prepared(db::Database& d, const QString& sql) {
        if (onlyCompares_)
            throw SomethingNew{};
        auto& statements = &d == &dealer_ ? dealerStatements_ : xltStatements_;
        auto it = statements.find(sql);
        if (it == statements.end())
            it = statements.emplace(sql, db::Statement(d, sql)).first;
        return it->second;
    }
    qint64 added(const QString& sql, const QVariantList& params) { return prepared(dealer_, sql).insert(params); }

    qint64 linkedNew(ItemKind kind, qint64 id) {
        linked(kind, id);
        return id;
    }

    // A product that no translation row names and the merge never linked.
    bool isDealersOwn(const QVariant& id) {
        linked_.flush();
        if (!scalar(dealer_, QStringLiteral("SELECT 1 FROM CatalogueLinked WHERE Kind = ? AND DealerID = ?"),
                    {static_cast<int>(ItemKind::Product), id})
                 .isNull())
            return false;
        for (const char* table : {"AccessoryGroupTranslation", "MiscAccessoryGroupTranslation", "ProductTranslationTable", "HangerTranslation"})
            if (!scalar(xlt_, QStringLiteral("SELECT 1 FROM %1 WHERE ProductID = ? LIMIT 1").arg(QLatin1String(table)), {id}).isNull())
                return false;
        return true;
    }

    db::Database& dealer_;
    db::Database& xlt_;
    QDateTime now_;
    DealerRows& rows_;
    bool onlyCompares_;
    QHash<QString, std::set<qint64>> named_;  // the products of each name read by name, all of them
    db::RowBatch linked_;
    std::map<QString, db::Statement> dealerStatements_;
    std::map<QString, db::Statement> xltStatements_;
};

// ---------------------------------------------------------------------------

void MergeReport::append(const MergeReport& other) {
    withdrawn.insert(withdrawn.end(), other.withdrawn.begin(), other.withdrawn.end());
    removed.insert(removed.end(), other.removed.begin(), other.removed.end());
    kept.insert(kept.end(), other.kept.begin(), other.kept.end());
}

QString MergeReport::text() const {
    if (empty())
        return {};
    QStringList lines;
    lines << QStringLiteral("The maker's catalogue has withdrawn products from your catalogue.");
    if (!withdrawn.empty()) {
        lines << QString() << QStringLiteral("Withdrawn by the maker:");
        for (const auto& w : withdrawn)
            lines << QStringLiteral("  ") + w.description;
    }
    if (!removed.empty()) {
        lines << QString() << QStringLiteral("Removed, since nothing uses them any more:");
        for (const auto& r : removed) {
            QString line = QStringLiteral("  ") + r.item.description;
            if (!r.alsoRemoved.isEmpty())
                line += QStringLiteral(", together with ") + r.alsoRemoved.join(QStringLiteral(" and "));
            lines << line;
        }
    }
    if (!kept.empty()) {
        lines << QString() << QStringLiteral("Kept, because they are still in use (removed at a later start once nothing uses them):");
        for (const auto& k : kept)
            lines << QStringLiteral("  %1: %2").arg(k.item.description, k.reasons.join(QStringLiteral("; ")));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString OlderCatalogue::text() const {
    QString what;
    if (standingOf(workstation, dealer) == VersionStanding::Older)
        what = QStringLiteral("This workstation's copy of the maker's catalogue is version %1, older than version %2, from which your"
                              " catalogue has already been brought up to date.")
                   .arg(workstation.text(), dealer.text());
    else if (workstation.readable())
        what = QStringLiteral("This workstation's copy of the maker's catalogue is version %1, which cannot be compared with version %2,"
                              " from which your catalogue has already been brought up to date.")
                   .arg(workstation.text(), dealer.text());
    else
        what = QStringLiteral("The version of this workstation's copy of the maker's catalogue cannot be read, and your catalogue has"
                              " already been brought up to date from version %1.")
                   .arg(dealer.text());
    return what + QStringLiteral(" So as not to undo its newer names and products, this start left your catalogue as it is.\n\n"
                                 "To update this workstation, close Plankora and run Patchwell from the maker's update that your other"
                                 " workstations have had; until then this message comes at every start of this workstation.\n");
}

// ---------------------------------------------------------------------------

CatalogueMerge::CatalogueMerge(db::Database dealer, db::Database translation)
    : dealer_(std::move(dealer)), translation_(std::move(translation)), clock_([] { return QDateTime::currentDateTime(); }) {}

float CatalogueMerge::RoundUp(float x) {
    return static_cast<float>(toInt16(static_cast<double>(x) + 0.9999));
}

namespace {

// The names the merge gives dealer groups, products and stock lengths, which
// none may be without: the dealer database holds no Null name, and the
// program refuses an empty one, or one of blanks, at every later save (a
// stock length without a name cannot be counted, and in the maker's group
// it cannot be renamed either). Each source lists the live rows whose name
// would be written empty or blank, or Null where the row would add a group,
// product or stock length (a Null name on a linked row leaves its name as it
// is; a Null label or hanger group adds nothing). A row is named by its key
// or, where the key is the name that is missing, by what else tells it.
struct NeededName {
    const char* what;   // the maker's row, before its key
    const char* field;  // the column of the translation file
    const char* needs;  // what takes the name
    const char* sql;    // key (or description), IsDeleted of the rows without one
};
// A name of blanks, tabs or line ends is as empty as none: the SQL literal
// ' \t\r\n' holds those four characters.
constexpr NeededName kNeededNames[] = {
    {"product type", "Name", "its product group",
     "SELECT ProdTypeTranslationID, IsDeleted FROM ProductTypeTranslation"
     " WHERE TRIM(Name, ' \t\r\n') = '' OR (Name IS NULL AND ProductGroupID IS NULL) ORDER BY rowid"},
    {"accessory group", "Name", "its product",
     "SELECT VLSGroupID, IsDeleted FROM AccessoryGroupTranslation"
     " WHERE TRIM(Name, ' \t\r\n') = '' OR (Name IS NULL AND ProductID IS NULL AND COALESCE(AddAsProduct, 0) <> 0) ORDER BY rowid"},
    {"misc. accessory group", "Name", "its product",
     "SELECT VLSGroupID, IsDeleted FROM MiscAccessoryGroupTranslation"
     " WHERE TRIM(Name, ' \t\r\n') = '' OR (Name IS NULL AND ProductID IS NULL AND COALESCE(AddAsProduct, 0) <> 0) ORDER BY rowid"},
    {"item", "VelstronLabel", "its product",
     "SELECT (SELECT MIN(p.VelstronID) FROM ProductTranslationTable p WHERE p.VelstronLabel IS u.VelstronLabel"
     " AND p.BundleCount IS u.BundleCount), u.IsDeleted FROM qryUniqueProductsForDealer u"
     " WHERE TRIM(u.VelstronLabel, ' \t\r\n') = ''"},
    // An accessory item's label names its stock length; only the first row
    // of an item id makes one.
    {"accessory item", "VelstronLabel", "its stock length",
     "SELECT a.VelstronID, a.IsDeleted FROM qryAccessoryLengthsForDealer a"
     " WHERE (TRIM(a.VelstronLabel, ' \t\r\n') = '' OR (a.VelstronLabel IS NULL AND a.LengthID IS NULL))"
     " AND a.ItemRowID = (SELECT MIN(p.rowid) FROM ProductTranslationTable p WHERE p.VelstronID = a.VelstronID)"
     " ORDER BY a.ItemRowID"},
    {"misc. accessory item", "VelstronLabel", "its stock length",
     "SELECT a.VelstronID, a.IsDeleted FROM qryMiscAccessoryLengthsForDealer a"
     " WHERE (TRIM(a.VelstronLabel, ' \t\r\n') = '' OR (a.VelstronLabel IS NULL AND a.LengthID IS NULL))"
     " AND a.ItemRowID = (SELECT MIN(p.rowid) FROM ProductTranslationTable p WHERE p.VelstronID = a.VelstronID)"
     " ORDER BY a.ItemRowID"},
    {"hanger", "VelstronGroupID", "its group's product",
     "SELECT VelstronID, IsDeleted FROM HangerTranslation WHERE TRIM(VelstronGroupID, ' \t\r\n') = '' ORDER BY rowid"},
    // A hanger's own id names its stock length; without one, the row is told
    // by its group and its place in the file.
    {"hanger", "VelstronID", "its stock length",
     "SELECT 'of VelstronGroupID \"' || VelstronGroupID || '\" (row ' || rowid || ')', IsDeleted FROM HangerTranslation"
     " WHERE TRIM(VelstronID, ' \t\r\n') = '' AND LengthID IS NULL AND VelstronGroupID IS NOT NULL"
     " ORDER BY rowid"},
};

}  // namespace

void CatalogueMerge::RefuseUnusableValues() {
    const auto refuse = [&](const QString& what) {
        throw UnusableCatalogue(
            QStringLiteral("The maker's catalogue in %1 cannot be merged: %2.\n\n"
                           "Nothing of it was merged, and your catalogue stays as it is. Ask the maker for a corrected "
                           "catalogue update; until it is in place this message comes at every start of this workstation.\n")
                .arg(translation_.path(), what));
    };
    const auto beyond = [&](const QVariant& label, const QString& field, const QVariant& value, const QString& limit) {
        refuse(QStringLiteral("product %1 has a %2 of %3, beyond %4")
                   .arg(label.isNull() ? QStringLiteral("(without a label)") : quoted(label.toString()), field, value.toString(), limit));
    };
    const auto fits = [](const auto& convert) {
        try {
            convert();
            return true;
        } catch (const NumberError&) {
            return false;
        }
    };
    db::Cursor rows(translation_, QStringLiteral("SELECT IsDeleted, VelstronLabel, BundleCount, ProductDepth FROM qryUniqueProductsForDealer"));
    while (rows.next()) {
        if (!isLive(rows.value(0)))
            continue;
        if (!fits([&] { RoundUp(rows.value(3).toFloat()); }))
            beyond(rows.value(1), QStringLiteral("ProductDepth"), rows.value(3),
                   QStringLiteral("the %1 inches a product's depth may be").arg(std::numeric_limits<int16_t>::max() - 1));
        bool number = false;
        const double bundle = rows.value(2).toDouble(&number);
        if (number && !fits([&] { toInt16(bundle); }))
            beyond(rows.value(1), QStringLiteral("BundleCount"), rows.value(2),
                   QStringLiteral("the %1 pieces a bundle may hold").arg(std::numeric_limits<int16_t>::max()));
    }
    for (const NeededName& name : kNeededNames) {
        db::Cursor without(translation_, QString::fromLatin1(name.sql));
        while (without.next())
            if (isLive(without.value(1)))
                refuse(QStringLiteral("%1 %2 has no %3, which %4 must have")
                           .arg(QLatin1String(name.what), without.value(0).toString(), QLatin1String(name.field),
                                QLatin1String(name.needs)));
    }
}

void CatalogueMerge::committed() {
    if (afterCommit_)
        afterCommit_();
}

template <typename F>
MergeReport CatalogueMerge::inStep(const schema::LinkSources& sources, F&& body) {
    // Under the catalogue's lock the step takes the dealer's links of the
    // tables it reads into the translation file, works with SQL over both,
    // and gives the links it changed back to the dealer database in the
    // transaction that writes the rows they name. The dealer's is committed
    // first: a stop before the translation file's commit leaves the file
    // behind, and the next step takes the links in again.
    //
    // A step that only compares finds the links taken in already and shares
    // the dealer's rows with the steps before it: nothing changes them.
    if (comparing_) {
        Step step(dealer_, translation_, clock_(), *comparing_, true);
        body(step);
        return std::move(step.report);
    }
    schema::CatalogueTransaction dealerTx(dealer_);
    settleVersion();
    db::Transaction xltTx(translation_);
    const auto known = schema::pullCatalogueLinks(dealer_, translation_, sources);
    DealerRows rows(dealer_);
    Step step(dealer_, translation_, clock_(), rows, false);
    body(step);
    step.finish();
    schema::pushCatalogueLinks(translation_, dealer_, known, true, sources);
    dealerTx.commit();
    committed();
    xltTx.commit();
    committed();
    return std::move(step.report);
}

MergeReport CatalogueMerge::UpdateProductGroups() {
    // A withdrawn type's products are told from the dealer's own by the links
    // of every table.
    return inStep(schema::allLinkSources(), [](Step& s) {
        const auto types = rowsOf(s.xlt(), QStringLiteral("SELECT ProdTypeTranslationID, Name, ProductGroupID, IsDeleted, IsCuttable"
                                                          " FROM ProductTypeTranslation ORDER BY ProdTypeTranslationID"));
        for (const auto& t : types) {
            const QVariant link = t["ProductGroupID"];
            const bool live = isLive(t["IsDeleted"]);
            const auto unlink = [&] {
                s.run(s.xlt(), QStringLiteral("UPDATE ProductTypeTranslation SET ProductGroupID = NULL WHERE ProdTypeTranslationID = ?"),
                                {t["ProdTypeTranslationID"]});
            };
            if (link.isNull()) {
                if (!live)
                    continue;
                const qint64 id = s.addGroup(t["Name"], t["IsCuttable"].toBool());
                s.run(s.xlt(), QStringLiteral("UPDATE ProductTypeTranslation SET ProductGroupID = ? WHERE ProdTypeTranslationID = ?"),
                                {id, t["ProdTypeTranslationID"]});
                continue;
            }
            if (!s.groupExists(link)) {
                if (!live)
                    unlink();
                continue;
            }
            if (live) {
                if (namesDiffer(s.groupName(link), t["Name"]))
                    s.renameGroup(link, t["Name"]);
            } else {
                s.withdrawn(ItemKind::Group, link, s.groupText(link));
                if (s.withdrawGroup(link))
                    unlink();
            }
        }
    });
}

MergeReport CatalogueMerge::UpdateProducts(const QString& source, bool displayInvAsLength) {
    // The sources are fixed names; a view names its base row, the table its
    // own row id.
    QString sql;
    QString baseTable;
    if (source == QLatin1String("MiscAccessoryGroupTranslation")) {
        sql = QStringLiteral("SELECT rowid AS SourceRowID, VLSGroupID, ProductID, AddAsProduct, Name, ProdTypeTranslationID, IsDeleted"
                             " FROM MiscAccessoryGroupTranslation ORDER BY rowid");
        baseTable = source;
    } else if (source == QLatin1String("qryPredefinedProductsWithInv") || source == QLatin1String("qryProductsWithInvLengths")) {
        sql = QStringLiteral("SELECT SourceRowID, VLSGroupID, ProductID, AddAsProduct, Name, ProdTypeTranslationID, IsDeleted FROM %1"
                             " ORDER BY SourceRowID")
                  .arg(source);
        baseTable = QStringLiteral("AccessoryGroupTranslation");
    } else {
        throw db::DbError(db::err::ItemNotFound, QStringLiteral("'%1' is no product source of the catalogue.").arg(source));
    }

    using schema::LinkSource;
    const LinkSource links = baseTable == QLatin1String("AccessoryGroupTranslation") ? LinkSource::AccessoryGroups : LinkSource::MiscAccessoryGroups;
    return inStep({LinkSource::ProductTypes, links}, [&](Step& s) {
        const auto rows = rowsOf(s.xlt(), sql);
        QStringList names;
        for (const auto& r : rows)
            if (r["ProductID"].isNull() && isLive(r["IsDeleted"]) && r["AddAsProduct"].toBool() && !r["Name"].isNull())
                names << r["Name"].toString();
        s.readProductsNamed(names);
        // The dealer group of each product type, read once when a product
        // is first added; the first row of a type answers for it.
        std::optional<QHash<qint64, QVariant>> groupsOfTypes;
        const auto groupOfType = [&](const QVariant& type) -> QVariant {
            if (!groupsOfTypes) {
                groupsOfTypes.emplace();
                db::Cursor types(s.xlt(), QStringLiteral("SELECT ProdTypeTranslationID, ProductGroupID FROM ProductTypeTranslation ORDER BY rowid"));
                while (types.next())
                    if (!types.isNull(0) && !groupsOfTypes->contains(types.value(0).toLongLong()))
                        groupsOfTypes->insert(types.value(0).toLongLong(), types.value(1));
            }
            return type.isNull() ? QVariant() : groupsOfTypes->value(type.toLongLong());
        };
        for (const auto& r : rows) {
            const QVariant link = r["ProductID"];
            const bool live = isLive(r["IsDeleted"]);
            const auto setLink = [&](const QVariant& product) {
                s.run(s.xlt(), QStringLiteral("UPDATE %1 SET ProductID = ? WHERE rowid = ?").arg(baseTable), {product, r["SourceRowID"]});
            };
            if (link.isNull()) {
                // A withdrawn group is not added only to be removed at the
                // next start.
                if (r["AddAsProduct"].isNull() || !r["AddAsProduct"].toBool() || !live)
                    continue;
                QVariant product;
                if (!r["Name"].isNull())
                    product = s.productNamedExactly(r["Name"].toString());
                if (product.isNull()) {
                    // A type without a dealer group gives the product no
                    // place: the row waits for a later run.
                    const QVariant group = groupOfType(r["ProdTypeTranslationID"]);
                    if (!s.groupExists(group))
                        continue;
                    product = s.addProduct(group, r["Name"], 1, displayInvAsLength);
                } else {
                    s.linked(ItemKind::Product, product.toLongLong());
                }
                setLink(product);
                continue;
            }
            if (!s.productExists(link)) {
                if (!live)
                    setLink({});
                continue;
            }
            if (live) {
                if (namesDiffer(s.productName(link), r["Name"]))
                    s.renameProduct(link, r["Name"]);
            } else {
                s.withdrawn(ItemKind::Product, link, s.productText(link));
                if (s.withdrawProduct(link, false))
                    setLink({});
            }
        }
    });
}

MergeReport CatalogueMerge::UpdateTranslatedProducts() {
    return inStep({schema::LinkSource::ProductTypes, schema::LinkSource::Items}, [](Step& s) {
        const auto rows = rowsOf(s.xlt(), QStringLiteral("SELECT ProductID, IsDeleted, VelstronLabel, BundleCount, ProductGroupID, ProductDepth"
                                                         " FROM qryUniqueProductsForDealer"));
        for (const auto& r : rows) {
            const QVariant link = r["ProductID"];
            const bool live = isLive(r["IsDeleted"]);
            // Only a live row's depth and bundle count are written (the run
            // has refused the file when one of those is out of range).
            const auto minimumFall = [&] { return 12.0f * RoundUp(r["ProductDepth"].toFloat()); };
            const int bundle = r["BundleCount"].toInt();
            // The rows of the label and bundle count that name the product.
            const auto unlink = [&] {
                s.run(s.xlt(), QStringLiteral("UPDATE ProductTranslationTable SET ProductID = NULL WHERE ProductID = ? AND VelstronLabel = ?"
                                               " AND BundleCount IS NOT DISTINCT FROM ?"),
                                {link, r["VelstronLabel"], r["BundleCount"]});
            };
            if (link.isNull()) {
                if (!live || r["VelstronLabel"].isNull() || !s.groupExists(r["ProductGroupID"]))
                    continue;
                const qint64 id = s.addProduct(r["ProductGroupID"], r["VelstronLabel"], bundle,
                                               true, minimumFall(), 12.0f);
                // Every row of the label and bundle count is linked,
                // withdrawn ones too. A Null bundle count matches Null.
                s.run(s.xlt(), QStringLiteral("UPDATE ProductTranslationTable SET ProductID = ? WHERE VelstronLabel = ?"
                                               " AND BundleCount IS NOT DISTINCT FROM ?"),
                                {id, r["VelstronLabel"], r["BundleCount"]});
                continue;
            }
            if (!s.productExists(link)) {
                if (!live)
                    unlink();
                continue;
            }
            if (live) {
                if (namesDiffer(s.productName(link), r["VelstronLabel"]))
                    s.rewriteTranslatedProduct(link, r["VelstronLabel"], bundle, minimumFall());
            } else {
                s.withdrawn(ItemKind::Product, link, s.productText(link));
                if (s.withdrawProduct(link, false))
                    unlink();
            }
        }
    });
}

MergeReport CatalogueMerge::UpdateAccessoryLengths(const QString& query) {
    if (query != QLatin1String("qryAccessoryLengthsForDealer") && query != QLatin1String("qryMiscAccessoryLengthsForDealer"))
        throw db::DbError(db::err::ItemNotFound, QStringLiteral("'%1' is no accessory query of the catalogue.").arg(query));
    using schema::LinkSource;
    const LinkSource groups = query == QLatin1String("qryAccessoryLengthsForDealer") ? LinkSource::AccessoryGroups : LinkSource::MiscAccessoryGroups;
    return inStep({LinkSource::ProductTypes, groups, LinkSource::Items}, [&](Step& s) {
        const auto rows = rowsOf(s.xlt(), QStringLiteral("SELECT ItemRowID, LengthID, IsDeleted, VelstronID, ProductID, ProductGroupID, VelstronLabel"
                                                         " FROM %1 ORDER BY ItemRowID")
                                              .arg(query));
        // The first row of an item id answers for it, as it does in the job
        // import; a second row of the id would add a stock length of its own
        // at every start and rename it back and forth.
        QHash<qint64, qint64> firstRowOf;
        db::Cursor first(s.xlt(), QStringLiteral("SELECT VelstronID, MIN(rowid) AS FirstRow FROM ProductTranslationTable GROUP BY VelstronID"));
        while (first.next())
            firstRowOf.insert(first.value(0).toLongLong(), first.value(1).toLongLong());
        for (const auto& r : rows) {
            if (r["VelstronID"].isNull() || firstRowOf.value(r["VelstronID"].toLongLong(), -1) != r["ItemRowID"].toLongLong())
                continue;
            const QVariant link = r["LengthID"];
            const bool live = isLive(r["IsDeleted"]);
            const auto unlink = [&] {
                s.run(s.xlt(), QStringLiteral("UPDATE ProductTranslationTable SET LengthID = NULL WHERE rowid = ?"), {r["ItemRowID"]});
            };
            if (link.isNull()) {
                // An item whose group has no product yet waits.
                if (!live || !s.productExists(r["ProductID"]))
                    continue;
                QVariant group = r["ProductGroupID"];
                if (group.isNull())
                    group = s.productGroup(r["ProductID"]);
                const qint64 id = s.addLength(r["ProductID"], group, r["VelstronLabel"]);
                s.run(s.xlt(), QStringLiteral("UPDATE ProductTranslationTable SET LengthID = ?, ProductID = ? WHERE rowid = ?"),
                                {id, r["ProductID"], r["ItemRowID"]});
                continue;
            }
            if (!s.lengthExists(link)) {
                if (!live)
                    unlink();
                continue;
            }
            if (live) {
                if (namesDiffer(s.lengthName(link), r["VelstronLabel"]))
                    s.renameLength(link, r["VelstronLabel"]);
            } else {
                s.withdrawn(ItemKind::Length, link, s.lengthText(link));
                if (s.withdrawLength(link))
                    unlink();
            }
        }
    });
}

MergeReport CatalogueMerge::UpdateHangers() {
    return inStep({schema::LinkSource::ProductTypes, schema::LinkSource::Hangers}, [](Step& s) {
        const auto groups = rowsOf(
            s.xlt(), QStringLiteral("SELECT DISTINCT t.ProdTypeTranslationID AS ProdTypeTranslationID, h.VelstronGroupID AS VelstronGroupID,"
                                    " h.ProductID AS ProductID, h.IsDeleted AS IsDeleted, t.ProductGroupID AS ProductGroupID"
                                    " FROM HangerTranslation h JOIN ProductTypeTranslation t ON h.ProdTypeTranslationID = t.ProdTypeTranslationID"));
        for (const auto& g : groups) {
            const QVariant product = g["ProductID"];
            if (g["VelstronGroupID"].isNull())
                continue;
            if (product.isNull()) {
                if (!isLive(g["IsDeleted"]) || !s.groupExists(g["ProductGroupID"]))
                    continue;
                const qint64 id = s.addProduct(g["ProductGroupID"], g["VelstronGroupID"], 1,
                                               false);
                // The group's hangers that no product holds yet; a withdrawn
                // one joins the product but takes no stock length.
                const auto hangers = rowsOf(s.xlt(), QStringLiteral("SELECT rowid AS RowID, VelstronID, IsDeleted FROM HangerTranslation"
                                                                    " WHERE VelstronGroupID = ? AND ProdTypeTranslationID = ? AND ProductID IS NULL"
                                                                    " ORDER BY rowid"),
                                            {g["VelstronGroupID"], g["ProdTypeTranslationID"]});
                for (const auto& h : hangers) {
                    if (!isLive(h["IsDeleted"])) {
                        s.run(s.xlt(), QStringLiteral("UPDATE HangerTranslation SET ProductID = ? WHERE rowid = ?"), {id, h["RowID"]});
                        continue;
                    }
                    const qint64 length = s.addLength(id, g["ProductGroupID"], h["VelstronID"]);
                    s.run(s.xlt(), QStringLiteral("UPDATE HangerTranslation SET ProductID = ?, LengthID = ? WHERE rowid = ?"),
                                    {id, length, h["RowID"]});
                }
                continue;
            }
            // An existing hanger group: its product is never renamed or
            // deleted here; a product that has gone takes no new lengths.
            if (!s.productExists(product))
                continue;
            const auto hangers = rowsOf(s.xlt(), QStringLiteral("SELECT rowid AS RowID, VelstronID, IsDeleted, LengthID, ProdTypeTranslationID"
                                                                " FROM HangerTranslation WHERE VelstronGroupID = ? ORDER BY rowid"),
                                        {g["VelstronGroupID"]});
            for (const auto& h : hangers) {
                const QVariant length = h["LengthID"];
                if (isLive(h["IsDeleted"])) {
                    if (!length.isNull())
                        continue;
                    const qint64 id = s.addLength(product, g["ProductGroupID"], h["VelstronID"]);
                    s.run(s.xlt(), QStringLiteral("UPDATE HangerTranslation SET ProductID = ?, LengthID = ? WHERE rowid = ?"),
                                    {product, id, h["RowID"]});
                    continue;
                }
                if (length.isNull())
                    continue;
                bool gone = true;
                if (s.lengthExists(length)) {
                    s.withdrawn(ItemKind::Length, length, s.lengthText(length));
                    gone = s.withdrawLength(length);
                }
                // The hanger keeps its group's product, so that it joins it
                // again should the maker bring it back.
                if (gone)
                    s.run(s.xlt(), QStringLiteral("UPDATE HangerTranslation SET LengthID = NULL WHERE rowid = ?"), {h["RowID"]});
            }
        }
    });
}

MergeReport CatalogueMerge::ReduceToNews(const MergeReport& full) {
    // One entry per dealer row: the last word of the run on it counts.
    MergeReport merged;
    std::map<QString, size_t> keptAt;
    QSet<QString> removedKeys;
    for (const auto& r : full.removed)
        if (!removedKeys.contains(kindKey(r.item.kind, r.item.id))) {
            removedKeys.insert(kindKey(r.item.kind, r.item.id));
            merged.removed.push_back(r);
        }
    for (const auto& k : full.kept) {
        const QString key = kindKey(k.item.kind, k.item.id);
        if (removedKeys.contains(key))
            continue;
        if (auto it = keptAt.find(key); it != keptAt.end())
            merged.kept[it->second] = k;
        else {
            keptAt[key] = merged.kept.size();
            merged.kept.push_back(k);
        }
    }
    QSet<QString> withdrawnKeys;
    for (const auto& w : full.withdrawn)
        if (!withdrawnKeys.contains(kindKey(w.kind, w.id))) {
            withdrawnKeys.insert(kindKey(w.kind, w.id));
            merged.withdrawn.push_back(w);
        }

    // What the operator was told last time.
    QHash<QString, QString> told;
    for (const auto& row : rowsOf(translation_, QStringLiteral("SELECT Kind, DealerID, Reasons FROM CatalogueKept")))
        told.insert(kindKey(static_cast<ItemKind>(row["Kind"].toInt()), row["DealerID"].toLongLong()), row["Reasons"].toString());
    bool news = !merged.removed.empty();
    bool keptChanged = told.size() != static_cast<qsizetype>(merged.kept.size());
    for (const auto& k : merged.kept) {
        const auto it = told.constFind(kindKey(k.item.kind, k.item.id));
        if (it == told.constEnd() || *it != k.reasons.join(QLatin1Char('\n'))) {
            news = true;
            keptChanged = true;
        }
    }

    // A start that keeps what the last one kept writes nothing.
    if (keptChanged) {
        db::Transaction t(translation_);
        translation_.execute(QStringLiteral("DELETE FROM CatalogueKept"));
        db::Statement keep(translation_, QStringLiteral("INSERT INTO CatalogueKept (Kind, DealerID, Reasons) VALUES (?, ?, ?)"));
        for (const auto& k : merged.kept)
            keep.execute({static_cast<int>(k.item.kind), k.item.id, k.reasons.join(QLatin1Char('\n'))});
        t.commit();
        committed();
    }
    return news ? merged : MergeReport{};
}

void CatalogueMerge::runSteps(MergeReport& full) {
    full.append(UpdateProductGroups());
    full.append(UpdateProducts(QStringLiteral("qryPredefinedProductsWithInv"), false));
    full.append(UpdateProducts(QStringLiteral("MiscAccessoryGroupTranslation"), false));
    full.append(UpdateProducts(QStringLiteral("qryProductsWithInvLengths"), true));
    full.append(UpdateTranslatedProducts());
    full.append(UpdateAccessoryLengths(QStringLiteral("qryAccessoryLengthsForDealer")));
    full.append(UpdateAccessoryLengths(QStringLiteral("qryMiscAccessoryLengthsForDealer")));
    full.append(UpdateHangers());
}

std::optional<MergeReport> CatalogueMerge::withNothingNew() {
    // Every start of every workstation runs the merge, and nearly all of
    // them find nothing new: those read what they compare without the
    // catalogue's lock and write nothing to the dealer database, so starts
    // do not wait on one another. The links of every table are compared
    // once, then the steps run on the rows read once; the first write a step
    // would make ends the comparison, and the merge runs again under the
    // lock, which decides on what the database holds by then.
    if (!schema::catalogueLinksAgree(dealer_, translation_))
        return std::nullopt;
    DealerRows rows(dealer_);
    comparing_ = &rows;
    const auto done = qScopeGuard([this] { comparing_ = nullptr; });
    MergeReport full;
    try {
        runSteps(full);
    } catch (const SomethingNew&) {
        return std::nullopt;
    } catch (const std::exception&) {
        // The merge under the lock meets the same failure and tells it as
        // a failed step.
        return std::nullopt;
    }
    return full;
}

void CatalogueMerge::settleVersion() {
    const CatalogueVersion recorded = CatalogueVersion::recordedIn(dealer_);
    const VersionStanding standing = standingOf(fileVersion_, recorded);
    if (!mayMerge(standing))
        throw OlderThanDealer{recorded};
    if (toBeRecorded(standing, fileVersion_))
        fileVersion_.recordIn(dealer_, clock_());
}

void CatalogueMerge::recordVersionAlone() {
    // Read first without the lock: nearly every start finds its version
    // recorded already and writes nothing.
    if (!toBeRecorded(standingOf(fileVersion_, CatalogueVersion::recordedIn(dealer_)), fileVersion_))
        return;
    schema::CatalogueTransaction dealerTx(dealer_);
    settleVersion();
    dealerTx.commit();
    committed();
}

MergeReport CatalogueMerge::Run() {
    reportBeforeFailure_ = {};
    older_.reset();
    fileVersion_ = CatalogueVersion::ofTranslation(translation_);
    // A file older than the dealer's record is told at once, without the
    // lock; the steps ask again under it.
    if (const CatalogueVersion recorded = CatalogueVersion::recordedIn(dealer_); !mayMerge(standingOf(fileVersion_, recorded))) {
        older_ = OlderCatalogue{fileVersion_, recorded};
        return {};
    }
    RefuseUnusableValues();
    if (const auto unchanged = withNothingNew()) {
        try {
            recordVersionAlone();
        } catch (const OlderThanDealer& newer) {
            older_ = OlderCatalogue{fileVersion_, newer.dealer};
            return {};
        }
        return ReduceToNews(*unchanged);
    }
    if (somethingNew_)
        somethingNew_();
    MergeReport full;
    try {
        runSteps(full);
    } catch (const OlderThanDealer& newer) {
        // A newer workstation's merge came in between: the steps before it
        // stay, and what they removed is told.
        older_ = OlderCatalogue{fileVersion_, newer.dealer};
        return ReduceToNews(full);
    } catch (...) {
        // The steps before the failure stay; what they removed is told all
        // the same (a kept item may be told again by the next run).
        try {
            reportBeforeFailure_ = ReduceToNews(full);
        } catch (...) {
            reportBeforeFailure_ = full;
        }
        throw;
    }
    return ReduceToNews(full);
}

}  // namespace plankora::stockmend
