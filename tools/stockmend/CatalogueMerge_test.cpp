#include "tools/stockmend/CatalogueMerge.h"
#include "tools/stockmend/StockmendRun.h"

#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/db/Recordset.h"
#include "core/schema/CatalogueLinks.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestServer.h"
#include "tools/glossmend/TranslationMerge.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

using namespace plankora;
using stockmend::CatalogueMerge;
using stockmend::ItemKind;
using test::Engine;

namespace {

QVariant one(db::Database& d, const QString& sql, const QVariantList& params = {}) {
    auto rs = d.openRecordset(sql, params, db::RecordsetType::Snapshot);
    return rs.eof() ? QVariant() : rs.value(0);
}
int count(db::Database& d, const QString& sql, const QVariantList& params = {}) { return one(d, sql, params).toInt(); }

// The names of a dealer table's rows by their keys.
std::map<qint64, QVariant> namesOf(db::Database& dealer, const QString& table, const QString& key) {
    std::map<qint64, QVariant> names;
    auto rs = dealer.openRecordset(QString("SELECT %1, Name FROM %2").arg(key, table), {}, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext())
        names[rs.value(0).toLongLong()] = rs.value(1);
    return names;
}

// The rows of the translation database that carry links, with the links the
// dealer database holds for them (wherever it is, a file or a server).
struct Linked {
    QString what;
    bool live;
    QVariant product, group, length;
};

std::vector<Linked> linkedRows(db::Database& dealer, db::Database& xlt) {
    using schema::LinkSource;
    const auto links = schema::CatalogueLinks::read(dealer);
    std::vector<Linked> out;
    auto read = [&](const QString& what, LinkSource source, const char* id) {
        for (const auto& r : schema::readLinkedTranslation(xlt, links, source))
            out.push_back({what + " " + r.value(id).toString(), !r.value("IsDeleted").toBool(), r.value("ProductID"), r.value("ProductGroupID"),
                           r.value("LengthID")});
    };
    read("type", LinkSource::ProductTypes, "ProdTypeTranslationID");
    read("accessory", LinkSource::AccessoryGroups, "VLSGroupID");
    read("misc", LinkSource::MiscAccessoryGroups, "VLSGroupID");
    read("item", LinkSource::Items, "VelstronID");
    read("hanger", LinkSource::Hangers, "VelstronID");
    return out;
}

// Every link of the translation database, by the name of the dealer row it
// names (its key when that row has gone).
QStringList linksOf(db::Database& dealer, db::Database& xlt) {
    const auto groups = namesOf(dealer, "ProductGroups", "ProductGroupID");
    const auto products = namesOf(dealer, "Products", "ProductID");
    const auto lengths = namesOf(dealer, "Lengths", "LengthsID");
    const auto named = [](const std::map<qint64, QVariant>& names, const QVariant& link) {
        if (link.isNull())
            return QString("-");
        const auto it = names.find(link.toLongLong());
        return it == names.end() || it->second.isNull() ? link.toString() : it->second.toString();
    };
    QStringList lines;
    for (const auto& row : linkedRows(dealer, xlt)) {
        if (row.what.startsWith("type"))
            lines << row.what + " > " + named(groups, row.group);
        else if (row.what.startsWith("accessory") || row.what.startsWith("misc"))
            lines << row.what + " > " + named(products, row.product);
        else
            lines << row.what + " > " + named(products, row.product) + " / " + named(lengths, row.length);
    }
    lines.sort();
    return lines;
}

// The links of live translation rows that name a dealer row that is
// missing (a withdrawal's removals keep their old key, which is never given
// again).
QStringList danglingLinks(db::Database& dealer, db::Database& xlt) {
    const auto groups = namesOf(dealer, "ProductGroups", "ProductGroupID");
    const auto products = namesOf(dealer, "Products", "ProductID");
    const auto lengths = namesOf(dealer, "Lengths", "LengthsID");
    const auto missing = [](const std::map<qint64, QVariant>& names, const QVariant& link) {
        return !link.isNull() && !names.contains(link.toLongLong());
    };
    QStringList dangling;
    for (const auto& row : linkedRows(dealer, xlt))
        if (row.live && (missing(groups, row.group) || missing(products, row.product) || missing(lengths, row.length)))
            dangling << row.what;
    return dangling;
}

// The dealer's catalogue, a line a row, sorted.
QStringList catalogueOf(db::Database& dealer) {
    const auto text = [](const QVariant& v) { return v.isNull() ? QString("-") : v.toString(); };
    QStringList lines;
    auto groups = dealer.openRecordset("SELECT Name, IsKVO FROM ProductGroups", {}, db::RecordsetType::Snapshot);
    for (; !groups.eof(); groups.moveNext())
        lines << "group " + text(groups.value("Name")) +
                     (!groups.value("IsKVO").isNull() && groups.value("IsKVO").toInt() == 0 ? "" : " (maker)");
    auto products = dealer.openRecordset("SELECT g.Name AS GroupName, p.Name AS Name, p.PiecesPerBundle AS PiecesPerBundle,"
                                         " p.MinimumFall AS MinimumFall FROM Products p"
                                         " LEFT JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID",
                                         {}, db::RecordsetType::Snapshot);
    for (; !products.eof(); products.moveNext()) {
        const QVariant fall = products.value("MinimumFall");
        lines << "product " + text(products.value("GroupName")) + " / " + text(products.value("Name")) + " bundle " +
                     products.value("PiecesPerBundle").toString() + " fall " +
                     (fall.isNull() ? QString("-") : QString::number(fall.toDouble(), 'f', 1));
    }
    auto lengths = dealer.openRecordset("SELECT p.Name AS ProductName, l.Name AS Name FROM Lengths l"
                                        " LEFT JOIN Products p ON p.ProductID = l.ProductID",
                                        {}, db::RecordsetType::Snapshot);
    for (; !lengths.eof(); lengths.moveNext())
        lines << "length " + text(lengths.value("ProductName")) + " / " + text(lengths.value("Name"));
    lines.sort();
    return lines;
}

// A trigger on the dealer's Products that stops the insert of the product
// named 'J4': the database refuses it, or the server goes away under it.
enum class Stop { Refused, ServerGone };

void stopAtJ4(db::Database& dealer, Stop how) {
    if (!dealer.isServer()) {
        dealer.execute("CREATE TRIGGER boom BEFORE INSERT ON Products WHEN NEW.Name = 'J4' BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
        return;
    }
    const QString action = how == Stop::Refused ? "RAISE EXCEPTION 'disk trouble';" : "PERFORM pg_terminate_backend(pg_backend_pid());";
    dealer.execute("CREATE FUNCTION boom() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.name = 'J4' THEN " + action +
                   " END IF; RETURN NEW; END $$");
    dealer.execute("CREATE TRIGGER boom BEFORE INSERT ON products FOR EACH ROW EXECUTE FUNCTION boom()");
}

void dropStop(db::Database& dealer) {
    dealer.execute(dealer.isServer() ? "DROP TRIGGER boom ON products" : "DROP TRIGGER boom");
}

// Lets the connection only read from here on (or write again): any write,
// a lock row's too, is refused with ReadOnly.
void onlyReads(db::Database& d, bool only) {
    d.execute(d.isServer() ? QString("SET default_transaction_read_only = %1").arg(only ? "on" : "off")
                           : QString("PRAGMA query_only = %1").arg(only ? 1 : 0));
}

// A dealer database, a file or a database on the test server, and a
// translation database file in a folder of its own.
class MergeTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (onServer())
            PLANKORA_NEED_TEST_SERVER();
        freshDatabases();
    }

    void freshDatabases() {
        dealer = {};
        xlt = {};
        place.emplace(GetParam());
        dealer = schema::createDatabase(schema::Kind::Dealer, place->location());
        xlt = schema::createDatabase(schema::Kind::Translation, folder() + "XltProd.stm");
    }

    bool onServer() const { return GetParam() == Engine::Server; }
    QString folder() const { return place->folder().path() + "/"; }

    CatalogueMerge merge() {
        CatalogueMerge m(dealer, xlt);
        m.setClock([] { return QDateTime(QDate(2026, 12, 14), QTime(8, 0)); });
        return m;
    }

    void type(int id, const QString& name, bool deleted = false, bool cuttable = true) {
        xlt.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, ProductTypeID, Name, IsDeleted, IsCuttable) VALUES (?, ?, ?, ?, ?)",
                    {id, id * 10, name, deleted, cuttable});
    }
    void accessoryGroup(int id, const QString& name, int type, bool invAsLength = false, QVariant addAsProduct = true, bool deleted = false) {
        xlt.execute("INSERT INTO AccessoryGroupTranslation (VLSGroupID, ProductJoinField, Name, IsCuttable, DisplayInvAsLength, ProdTypeTranslationID,"
                    " IsDeleted, AddAsProduct) VALUES (?, ?, ?, 0, ?, ?, ?, ?)",
                    {id, id, name, invAsLength, type, deleted, addAsProduct});
    }
    void item(int velstronId, const QString& label, int type, int bundle, double depth, bool deleted = false, int accessoryGroup = 0) {
        xlt.execute("INSERT INTO ProductTranslationTable (VelstronID, IsAccessoryInVLS, AccessoryGroupTranslationID, IsMiscAccessoryInVLS,"
                    " VelstronLabel, VelstronProductType, IsCuttable, DisplayInvAsLength, ProdTypeTranslationID, IsDeleted, BundleCount, ProductDepth)"
                    " VALUES (?, ?, ?, 0, ?, 100, 1, 1, ?, ?, ?, ?)",
                    {velstronId, accessoryGroup != 0, accessoryGroup == 0 ? QVariant() : QVariant(accessoryGroup), label, type, deleted, bundle, depth});
    }
    void hanger(const QString& id, const QString& group, int type, bool deleted = false) {
        xlt.execute("INSERT INTO HangerTranslation (VelstronID, VelstronGroupID, ProdTypeTranslationID, IsDeleted) VALUES (?, ?, ?, ?)",
                    {id, group, type, deleted});
    }
    void withdrawType(int id) { xlt.execute("UPDATE ProductTypeTranslation SET IsDeleted = 1 WHERE ProdTypeTranslationID = ?", {id}); }

    qint64 groupOf(int type) { return one(xlt, "SELECT ProductGroupID FROM ProductTypeTranslation WHERE ProdTypeTranslationID = ?", {type}).toLongLong(); }
    // The first row whose name is the same, letter case too.
    qint64 keyNamed(const QString& table, const QString& key, const QString& name) {
        auto rs = dealer.openRecordset(QString("SELECT %1, Name FROM %2 ORDER BY %1").arg(key, table), {}, db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            if (rs.value(1).toString() == name)
                return rs.value(0).toLongLong();
        return 0;
    }
    qint64 productNamed(const QString& name) { return keyNamed("Products", "ProductID", name); }
    qint64 lengthNamed(const QString& name) { return keyNamed("Lengths", "LengthsID", name); }
    bool exists(const QString& table, const QString& key, qint64 id) {
        return count(dealer, QString("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, key), {id}) == 1;
    }

    // Orders and purchase orders of a customer.
    qint64 order(const QString& number, int status) {
        if (count(dealer, "SELECT COUNT(*) FROM Customer") == 0) {
            dealer.execute("INSERT INTO Address (Street) VALUES ('1 Mill Road')");
            dealer.execute("INSERT INTO Customer (Name) VALUES ('Harrow Builders')");
            dealer.execute("INSERT INTO Location (CustomerID, Name, BillToAddressID) VALUES (1, 'Yard', 1)");
        }
        return dealer.insert("INSERT INTO \"Order\" (Number, Status, ShipToAddressID, LocationID, DateEntered)"
                             " VALUES (?, ?, 1, 1, '2026-12-01') RETURNING OrderID",
                             {number, status});
    }
    void cutItem(qint64 order, qint64 product) {
        dealer.execute("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty) VALUES (?, ?, 120, 2)", {order, product});
    }
    void wholeItem(qint64 order, qint64 length) {
        dealer.execute("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty) VALUES (?, ?, 3)", {order, length});
    }
    qint64 purchaseOrder(const QString& number, int status, qint64 length) {
        const qint64 po = dealer.insert("INSERT INTO PO (PONum, Status) VALUES (?, ?) RETURNING PurchaseOrderID", {number, status});
        dealer.execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, LengthID) VALUES (?, 5, ?)", {po, length});
        return po;
    }

    void expectNoDanglingLink() { EXPECT_EQ(danglingLinks(dealer, xlt), QStringList()); }

    std::optional<test::ScratchLocation> place;
    db::Database dealer;
    db::Database xlt;
};

TEST_P(MergeTest, ProductTypesBecomeMakerGroupsStampedByTheCatalogueOperatorAndAreRenamedExactly) {
    type(1, "Ostrel I-Joists");
    type(2, "Hangers", false, false);
    type(3, "Never Shipped", true);
    merge().UpdateProductGroups();

    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 2);
    auto g = dealer.openRecordset("SELECT * FROM ProductGroups WHERE ProductGroupID = ?", {groupOf(2)});
    EXPECT_EQ(g.value("Name").toString(), "Hangers");
    EXPECT_TRUE(g.value("IsKVO").toBool());
    EXPECT_FALSE(g.value("IsCuttable").toBool());
    EXPECT_EQ(g.value("LastModifiedBy").toInt(), 1);
    EXPECT_EQ(g.value("LastModified").toDateTime().date(), QDate(2026, 12, 14));
    EXPECT_LT(groupOf(1), groupOf(2));  // added in the order of the types
    EXPECT_TRUE(one(xlt, "SELECT ProductGroupID FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 3").isNull());

    // A change of letter case alone renames; a Null name renames nothing; an
    // equal name writes nothing, not even the stamps.
    xlt.execute("UPDATE ProductTypeTranslation SET Name = 'OSTREL I-Joists' WHERE ProdTypeTranslationID = 1");
    xlt.execute("UPDATE ProductTypeTranslation SET Name = NULL WHERE ProdTypeTranslationID = 2");
    dealer.execute("UPDATE ProductGroups SET LastModifiedBy = 7");
    merge().UpdateProductGroups();
    EXPECT_EQ(one(dealer, "SELECT Name FROM ProductGroups WHERE ProductGroupID = ?", {groupOf(1)}).toString(), "OSTREL I-Joists");
    EXPECT_EQ(one(dealer, "SELECT LastModifiedBy FROM ProductGroups WHERE ProductGroupID = ?", {groupOf(1)}).toInt(), 1);
    EXPECT_EQ(one(dealer, "SELECT Name FROM ProductGroups WHERE ProductGroupID = ?", {groupOf(2)}).toString(), "Hangers");
    EXPECT_EQ(one(dealer, "SELECT LastModifiedBy FROM ProductGroups WHERE ProductGroupID = ?", {groupOf(2)}).toInt(), 7);

    // A link whose group has gone is skipped and kept.
    dealer.execute("DELETE FROM ProductGroups WHERE ProductGroupID = ?", {groupOf(2)});
    const qint64 gone = groupOf(2);
    merge().UpdateProductGroups();
    EXPECT_EQ(groupOf(2), gone);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 1);
}

TEST_P(MergeTest, ProductSourcesAddLinkOrMatchByExactName) {
    type(4, "Accessories", false, false);
    type(9, "No Group Yet", true);
    accessoryGroup(10, "Web Stiffeners", 4);
    accessoryGroup(11, "Squash Blocks", 4, true);
    accessoryGroup(12, "Not A Product", 4, false, false);
    accessoryGroup(13, "Null Flag", 4, false, QVariant());
    accessoryGroup(14, "Web Stiffeners", 4);  // the same name: linked to the first
    accessoryGroup(15, "Homeless", 9);        // its type has no group: waits
    accessoryGroup(16, "Withdrawn At Once", 4, false, true, true);
    xlt.execute("INSERT INTO MiscAccessoryGroupTranslation (VLSGroupID, Name, ProdTypeTranslationID, IsDeleted, AddAsProduct)"
                " VALUES (20, 'My Nails', 4, 0, 1)");
    auto m = merge();
    m.UpdateProductGroups();
    // The dealer's own product of the same name in any group is linked, not changed.
    const qint64 own = dealer.insert("INSERT INTO Products (ProductGroupID, Name, PiecesPerBundle, LastModifiedBy)"
                                     " VALUES (?, 'My Nails', 50, 3) RETURNING ProductID",
                                     {groupOf(4)});
    m.UpdateProducts("qryPredefinedProductsWithInv", false);
    m.UpdateProducts("MiscAccessoryGroupTranslation", false);
    m.UpdateProducts("qryProductsWithInvLengths", true);

    const qint64 web = productNamed("Web Stiffeners");
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE Name = 'Web Stiffeners'"), 1);
    EXPECT_EQ(count(xlt, "SELECT COUNT(*) FROM AccessoryGroupTranslation WHERE ProductID = ?", {web}), 2);
    auto p = dealer.openRecordset("SELECT * FROM Products WHERE ProductID = ?", {web});
    EXPECT_FALSE(p.value("DisplayInvAsLength").toBool());
    EXPECT_EQ(p.value("PiecesPerBundle").toInt(), 1);
    EXPECT_EQ(p.value("ProductGroupID").toLongLong(), groupOf(4));
    EXPECT_EQ(p.value("LastModifiedBy").toInt(), 1);
    EXPECT_TRUE(one(dealer, "SELECT DisplayInvAsLength FROM Products WHERE Name = 'Squash Blocks'").toBool());
    EXPECT_EQ(productNamed("Not A Product") + productNamed("Null Flag") + productNamed("Homeless"), 0);
    EXPECT_TRUE(one(xlt, "SELECT ProductID FROM AccessoryGroupTranslation WHERE VLSGroupID = 15").isNull());
    EXPECT_EQ(one(xlt, "SELECT ProductID FROM MiscAccessoryGroupTranslation WHERE VLSGroupID = 20").toLongLong(), own);
    EXPECT_EQ(one(dealer, "SELECT PiecesPerBundle FROM Products WHERE ProductID = ?", {own}).toInt(), 50);
    EXPECT_EQ(one(dealer, "SELECT LastModifiedBy FROM Products WHERE ProductID = ?", {own}).toInt(), 3);
    // Withdrawn and never linked: not added only to be removed at the next
    // start.
    EXPECT_EQ(productNamed("Withdrawn At Once"), 0);
    merge().UpdateProducts("qryPredefinedProductsWithInv", false);
    EXPECT_EQ(productNamed("Withdrawn At Once"), 0);
    EXPECT_TRUE(exists("Products", "ProductID", web));
}

TEST_P(MergeTest, TranslatedProductsTakeTheirFallFromTheDepthAndAreRewrittenOnlyWithTheirLabel) {
    type(1, "Joists");
    struct Case {
        double depth;
        float fall;
    } cases[] = {{0, 12}, {9.25, 120}, {9.5, 120}, {11.875, 156}, {14, 180}};
    int id = 100;
    for (const auto& c : cases)
        item(++id, QString("J %1").arg(c.depth), 1, 20, c.depth);
    item(200, "Joe's Joist", 1, 16, 9.5);
    item(201, "Joe's Joist", 1, 16, 9.5, true);  // withdrawn rows of the label are linked too
    item(202, "Joe's Joist", 1, 20, 9.5);         // another bundle count: another product
    auto m = merge();
    m.UpdateProductGroups();
    m.UpdateTranslatedProducts();

    for (const auto& c : cases) {
        auto p = dealer.openRecordset("SELECT * FROM Products WHERE Name = ?", {QString("J %1").arg(c.depth)});
        ASSERT_FALSE(p.eof()) << c.depth;
        EXPECT_EQ(p.value("MinimumFall").toFloat(), c.fall) << c.depth;
        EXPECT_EQ(p.value("Increment").toFloat(), 12.0f);
        EXPECT_TRUE(p.value("DisplayInvAsLength").toBool());
        EXPECT_EQ(p.value("PiecesPerBundle").toInt(), 20);
    }
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE Name = 'Joe''s Joist'"), 2);
    const qint64 joe16 = one(dealer, "SELECT ProductID FROM Products WHERE Name = 'Joe''s Joist' AND PiecesPerBundle = 16").toLongLong();
    EXPECT_EQ(count(xlt, "SELECT COUNT(*) FROM ProductTranslationTable WHERE ProductID = ?", {joe16}), 2);

    // A changed bundle count alone writes nothing; a changed label rewrites
    // name, bundle and fall, and leaves the rest.
    xlt.execute("UPDATE ProductTranslationTable SET BundleCount = 18, ProductDepth = 14 WHERE VelstronID = 102");
    merge().UpdateTranslatedProducts();
    const qint64 p102 = one(xlt, "SELECT ProductID FROM ProductTranslationTable WHERE VelstronID = 102").toLongLong();
    EXPECT_EQ(one(dealer, "SELECT PiecesPerBundle FROM Products WHERE ProductID = ?", {p102}).toInt(), 20);
    dealer.execute("UPDATE Products SET Increment = 24, ProductRankID = 5 WHERE ProductID = ?", {p102});
    xlt.execute("UPDATE ProductTranslationTable SET VelstronLabel = 'J 9.25 new' WHERE VelstronID = 102");
    merge().UpdateTranslatedProducts();
    auto p = dealer.openRecordset("SELECT * FROM Products WHERE ProductID = ?", {p102});
    EXPECT_EQ(p.value("Name").toString(), "J 9.25 new");
    EXPECT_EQ(p.value("PiecesPerBundle").toInt(), 18);
    EXPECT_EQ(p.value("MinimumFall").toFloat(), 180.0f);
    EXPECT_EQ(p.value("Increment").toFloat(), 24.0f);
    EXPECT_EQ(p.value("ProductRankID").toInt(), 5);
}

// A product whose depth or bundle count the dealer's catalogue cannot take
// refuses the whole file before a step writes anything (a new type's group
// included), naming the product, the field, the value and the file. A
// withdrawn product's values are never written and refuse nothing.
TEST_P(MergeTest, AValueOutOfRangeRefusesTheFileNamingItAndChangesNothing) {
    type(1, "Joists");
    item(101, "J 9.5", 1, 20, 9.5);
    merge().Run();
    const QStringList before = catalogueOf(dealer);
    ASSERT_EQ(before.size(), 2);

    type(2, "Beams");
    item(102, "Beam 40000", 2, 20, 40000);
    const auto result = stockmend::RunStockmend({place->location(), folder() + "XltProd.stm"});
    EXPECT_EQ(result.status, stockmend::kCatalogueRefused);
    for (const QString& named : {QString("\"Beam 40000\""), QString("ProductDepth of 40000"), folder() + "XltProd.stm"})
        EXPECT_TRUE(result.error.contains(named)) << named.toStdString() << " in " << result.error.toStdString();
    EXPECT_TRUE(result.report.isEmpty());
    EXPECT_EQ(catalogueOf(dealer), before);
    expectNoDanglingLink();

    xlt.execute("UPDATE ProductTranslationTable SET IsDeleted = 1 WHERE VelstronID = 102");
    merge().Run();
    EXPECT_TRUE(catalogueOf(dealer).contains("group Beams (maker)"));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE Name = 'Beam 40000'"), 0);

    item(103, "J 9.5 bundle", 1, 40000, 9.5);
    const QStringList beforeBundle = catalogueOf(dealer);
    try {
        merge().Run();
        ADD_FAILURE() << "a bundle of 40000 pieces was merged";
    } catch (const stockmend::UnusableCatalogue& e) {
        EXPECT_TRUE(e.text().contains("product \"J 9.5 bundle\" has a BundleCount of 40000")) << e.text().toStdString();
    }
    EXPECT_EQ(catalogueOf(dealer), beforeBundle);
}

// A group or product the maker's file would give no name (an empty name,
// or none at all where it would be added) refuses the whole file the same
// way, before a new type's group is written, naming the maker's row, the
// field and the file. Withdrawn, the same row refuses nothing.
TEST_P(MergeTest, ANameTheDealerCatalogueCannotBeWithoutRefusesTheFileAndChangesNothing) {
    struct Case {
        const char* named;
        std::function<void()> add;
        const char* withdraw;
    };
    const Case cases[] = {
        {"accessory group 12 has no Name, which its product must have",
         [&] {
             xlt.execute("INSERT INTO AccessoryGroupTranslation (VLSGroupID, ProductJoinField, Name, ProdTypeTranslationID, IsDeleted,"
                         " AddAsProduct) VALUES (12, 12, NULL, 4, 0, 1)");
         },
         "UPDATE AccessoryGroupTranslation SET IsDeleted = 1 WHERE VLSGroupID = 12"},
        {"accessory group 12 has no Name, which its product must have",
         [&] { accessoryGroup(12, "", 4, true); },
         "UPDATE AccessoryGroupTranslation SET IsDeleted = 1 WHERE VLSGroupID = 12"},
        {"product type 5 has no Name, which its product group must have",
         [&] {
             xlt.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, ProductTypeID, Name, IsDeleted, IsCuttable)"
                         " VALUES (5, 50, NULL, 0, 1)");
         },
         "UPDATE ProductTypeTranslation SET IsDeleted = 1 WHERE ProdTypeTranslationID = 5"},
        {"misc. accessory group 20 has no Name, which its product must have",
         [&] {
             xlt.execute("INSERT INTO MiscAccessoryGroupTranslation (VLSGroupID, Name, ProdTypeTranslationID, IsDeleted, AddAsProduct)"
                         " VALUES (20, '', 4, 0, 1)");
         },
         "UPDATE MiscAccessoryGroupTranslation SET IsDeleted = 1 WHERE VLSGroupID = 20"},
        {"item 102 has no VelstronLabel, which its product must have",
         [&] { item(102, "", 4, 10, 3.5); },
         "UPDATE ProductTranslationTable SET IsDeleted = 1 WHERE VelstronID = 102"},
        {"hanger TF-1 has no VelstronGroupID, which its group's product must have",
         [&] { hanger("TF-1", "", 4); },
         "UPDATE HangerTranslation SET IsDeleted = 1 WHERE VelstronID = 'TF-1'"},
        // a name the maker empties later would rename a product to nothing
        {"accessory group 10 has no Name, which its product must have",
         [&] { xlt.execute("UPDATE AccessoryGroupTranslation SET Name = '' WHERE VLSGroupID = 10"); },
         "UPDATE AccessoryGroupTranslation SET Name = 'Web Stiffeners' WHERE VLSGroupID = 10"},
        // a name of blanks is no name either, new or renamed
        {"product type 5 has no Name, which its product group must have", [&] { type(5, "   "); },
         "UPDATE ProductTypeTranslation SET IsDeleted = 1 WHERE ProdTypeTranslationID = 5"},
        {"product type 1 has no Name, which its product group must have",
         [&] { xlt.execute("UPDATE ProductTypeTranslation SET Name = ' \t ' WHERE ProdTypeTranslationID = 1"); },
         "UPDATE ProductTypeTranslation SET Name = 'Joists' WHERE ProdTypeTranslationID = 1"},
        {"accessory group 12 has no Name, which its product must have", [&] { accessoryGroup(12, "  ", 4); },
         "UPDATE AccessoryGroupTranslation SET IsDeleted = 1 WHERE VLSGroupID = 12"},
        {"item 102 has no VelstronLabel, which its product must have", [&] { item(102, "  ", 4, 10, 3.5); },
         "UPDATE ProductTranslationTable SET IsDeleted = 1 WHERE VelstronID = 102"},
        {"hanger TF-1 has no VelstronGroupID, which its group's product must have", [&] { hanger("TF-1", "  ", 4); },
         "UPDATE HangerTranslation SET IsDeleted = 1 WHERE VelstronID = 'TF-1'"},
        // a stock length's name: a hanger's own id, an accessory item's label
        {"hanger of VelstronGroupID \"TF\" (row 1) has no VelstronID, which its stock length must have",
         [&] { hanger("", "TF", 4); }, "UPDATE HangerTranslation SET IsDeleted = 1 WHERE VelstronGroupID = 'TF'"},
        {"hanger of VelstronGroupID \"TF\" (row 2) has no VelstronID, which its stock length must have",
         [&] {
             hanger("TF-1", "TF", 4);
             hanger("   ", "TF", 4);
         },
         "UPDATE HangerTranslation SET VelstronID = 'TF-2' WHERE VelstronGroupID = 'TF' AND VelstronID <> 'TF-1'"},
        {"accessory item 103 has no VelstronLabel, which its stock length must have",
         [&] { item(103, " ", 3, 1, 0, false, 10); }, "UPDATE ProductTranslationTable SET IsDeleted = 1 WHERE VelstronID = 103"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        freshDatabases();
        type(1, "Joists");
        item(101, "J 9.5", 1, 20, 9.5);
        type(3, "Accessories", false, false);
        accessoryGroup(10, "Web Stiffeners", 3);
        merge().Run();
        const QStringList before = catalogueOf(dealer);
        ASSERT_EQ(before.size(), 4);
        const int links = count(dealer, "SELECT COUNT(*) FROM CatalogueLink");

        type(4, "Rim Board");  // a new type: its group would be the first thing written
        c.add();
        const auto result = stockmend::RunStockmend({place->location(), folder() + "XltProd.stm"});
        EXPECT_EQ(result.status, stockmend::kCatalogueRefused);
        for (const QString& named : {QString::fromUtf8(c.named), folder() + "XltProd.stm"})
            EXPECT_TRUE(result.error.contains(named)) << named.toStdString() << " in " << result.error.toStdString();
        EXPECT_TRUE(result.report.isEmpty());
        EXPECT_EQ(catalogueOf(dealer), before);
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM CatalogueLink"), links);
        expectNoDanglingLink();

        // The same start once more is refused alike; withdrawn or mended,
        // the row lets the rest merge.
        EXPECT_EQ(stockmend::RunStockmend({place->location(), folder() + "XltProd.stm"}).status, stockmend::kCatalogueRefused);
        xlt.execute(c.withdraw);
        merge().Run();
        EXPECT_TRUE(catalogueOf(dealer).contains("group Rim Board (maker)"));
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE TRIM(Name) = '' OR Name IS NULL"), 0);
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups WHERE TRIM(Name) = '' OR Name IS NULL"), 0);
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Lengths WHERE TRIM(Name) = '' OR Name IS NULL"), 0);
        expectNoDanglingLink();
    }
}

TEST(CatalogueMergeRoundUp, AddsJustUnderOneAndRoundsHalfToEven) {
    EXPECT_EQ(CatalogueMerge::RoundUp(0), 1.0f);
    EXPECT_EQ(CatalogueMerge::RoundUp(9.5f), 10.0f);
    EXPECT_EQ(CatalogueMerge::RoundUp(14), 15.0f);
    EXPECT_THROW(CatalogueMerge::RoundUp(40000), std::exception);
}

TEST_P(MergeTest, AccessoryItemsBecomeStockLengthsOfTheirGroupsProduct) {
    type(4, "Accessories", false, false);
    accessoryGroup(10, "Web Stiffeners", 4);
    item(501, "WS 9-1/2", 4, 1, 0, false, 10);
    item(502, "WS 14", 4, 1, 0, false, 10);
    auto m = merge();
    m.UpdateProductGroups();
    m.UpdateProducts("qryPredefinedProductsWithInv", false);
    m.UpdateAccessoryLengths("qryAccessoryLengthsForDealer");

    const qint64 product = productNamed("Web Stiffeners");
    const qint64 ws = lengthNamed("WS 9-1/2");
    ASSERT_NE(ws, 0);
    auto l = dealer.openRecordset("SELECT * FROM Lengths WHERE LengthsID = ?", {ws});
    EXPECT_EQ(l.value("ProductID").toLongLong(), product);
    EXPECT_EQ(l.value("ProductGroupID").toLongLong(), groupOf(4));
    EXPECT_EQ(l.value("Length").toFloat(), 0.0f);
    EXPECT_EQ(l.value("LastModifiedBy").toInt(), 1);
    auto row = xlt.openRecordset("SELECT * FROM ProductTranslationTable WHERE VelstronID = 501");
    EXPECT_EQ(row.value("LengthID").toLongLong(), ws);
    EXPECT_EQ(row.value("ProductID").toLongLong(), product);

    // Renamed with the label; removed once withdrawn, with the lines of a
    // received purchase order, which the report names.
    xlt.execute("UPDATE ProductTranslationTable SET VelstronLabel = 'WS 9-1/2 pair' WHERE VelstronID = 501");
    const qint64 ws14 = lengthNamed("WS 14");
    purchaseOrder("PO-7", 2, ws14);
    xlt.execute("UPDATE ProductTranslationTable SET IsDeleted = 1 WHERE VelstronID = 502");
    const auto report = merge().UpdateAccessoryLengths("qryAccessoryLengthsForDealer");
    EXPECT_EQ(one(dealer, "SELECT Name FROM Lengths WHERE LengthsID = ?", {ws}).toString(), "WS 9-1/2 pair");
    EXPECT_FALSE(exists("Lengths", "LengthsID", ws14));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM PODetails"), 0);
    ASSERT_EQ(report.removed.size(), 1u);
    EXPECT_TRUE(report.removed[0].alsoRemoved.join(" ").contains("PO-7"));
}

TEST_P(MergeTest, HangerGroupsBecomeProductsAndHangersTheirStockLengths) {
    type(5, "Hangers", false, false);
    type(6, "Other Hangers", false, false);
    hanger("TF-1", "Top-Flange", 5);
    hanger("TF-2", "Top-Flange", 5, true);  // withdrawn: joins the product, gets no length
    auto m = merge();
    m.UpdateProductGroups();
    m.UpdateHangers();

    const qint64 product = productNamed("Top-Flange");
    ASSERT_NE(product, 0);
    EXPECT_EQ(one(dealer, "SELECT PiecesPerBundle FROM Products WHERE ProductID = ?", {product}).toInt(), 1);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Lengths WHERE ProductID = ?", {product}), 1);
    EXPECT_EQ(lengthNamed("TF-2"), 0);
    EXPECT_EQ(count(xlt, "SELECT COUNT(*) FROM HangerTranslation WHERE ProductID = ? AND LengthID IS NOT NULL", {product}), 1);
    EXPECT_EQ(count(xlt, "SELECT COUNT(*) FROM HangerTranslation WHERE ProductID = ?", {product}), 2);

    // Next run: a new hanger of the group, under another type too, gets a
    // length of the same product.
    hanger("TF-3", "Top-Flange", 6);
    xlt.execute("UPDATE HangerTranslation SET ProductID = ? WHERE VelstronID = 'TF-3'", {product});
    hanger("TF-4", "Top-Flange", 5);
    xlt.execute("UPDATE HangerTranslation SET ProductID = ? WHERE VelstronID = 'TF-4'", {product});
    merge().UpdateHangers();
    EXPECT_EQ(lengthNamed("TF-2"), 0);
    EXPECT_NE(lengthNamed("TF-3"), 0);
    EXPECT_NE(lengthNamed("TF-4"), 0);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 1);
    // A further run adds nothing.
    merge().UpdateHangers();
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Lengths"), 3);
}

TEST_P(MergeTest, EmptySourcesArePassedOverAndLookupsThatFindNothingSkipTheRow) {
    // Nothing at all: every step runs through.
    EXPECT_TRUE(merge().Run().empty());
    // An accessory item whose group has no product, and one without its own
    // row, add nothing and leave no link.
    type(4, "Accessories", false, false);
    accessoryGroup(10, "Kept Out", 4, false, false);
    item(501, "Orphan", 4, 1, 0, false, 10);
    merge().Run();
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Lengths"), 0);
    expectNoDanglingLink();
}

// A withdrawn product type whose group holds a dealer's own product, a
// product on an open order, a stock length on an open purchase order and one
// in the cut history.
TEST_P(MergeTest, AWithdrawalKeepsWhatTheDealerStillUsesAndSaysSoOnce) {
    type(1, "Beams");
    type(4, "Accessories", false, false);
    item(101, "Beam A", 1, 1, 9.5);  // on an open order
    item(102, "Beam B", 1, 1, 9.5);  // unused: goes
    item(103, "Beam C", 1, 1, 9.5);  // cut before: in the cut history
    accessoryGroup(10, "Blocks", 1);
    item(501, "Block 12", 1, 1, 0, false, 10);  // on an open purchase order
    item(502, "Block 16", 1, 1, 0, false, 10);  // shipped: in the cut history
    item(503, "Block 20", 1, 1, 0, false, 10);  // unused: goes
    auto m = merge();
    m.Run();
    const qint64 group = groupOf(1);
    const qint64 own = dealer.insert("INSERT INTO Products (ProductGroupID, Name) VALUES (?, 'Our Own Beam') RETURNING ProductID", {group});
    const qint64 beamA = productNamed("Beam A"), beamB = productNamed("Beam B"), blocks = productNamed("Blocks");
    const qint64 block12 = lengthNamed("Block 12"), block16 = lengthNamed("Block 16"), block20 = lengthNamed("Block 20");
    const qint64 open = order("1003", 2);
    cutItem(open, beamA);
    const qint64 deducted = order("1001", 3);
    cutItem(deducted, beamB);
    const qint64 po = purchaseOrder("PO-9", 1, block12);
    dealer.execute("INSERT INTO ShippedNonCuttableItems (LengthID, Qty) VALUES (?, 2)", {block16});
    const qint64 beamC = productNamed("Beam C");
    const qint64 cutOrder = dealer.insert("INSERT INTO CutOrder (CutDate) VALUES ('2026-11-30') RETURNING CutOrderID");
    dealer.execute("INSERT INTO CutPattern (QtyPulled, PullLen, ProductID, CutOrderID) VALUES (1, 240, ?, ?)", {beamC, cutOrder});

    withdrawType(1);
    const auto report = merge().Run();

    EXPECT_TRUE(exists("ProductGroups", "ProductGroupID", group));
    EXPECT_TRUE(exists("Products", "ProductID", own));
    EXPECT_TRUE(exists("Products", "ProductID", beamA));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = ?", {open}), 1);
    EXPECT_TRUE(exists("Lengths", "LengthsID", block12));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM PODetails WHERE PurchaseOrderID = ?", {po}), 1);
    EXPECT_TRUE(exists("Lengths", "LengthsID", block16));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ShippedNonCuttableItems"), 1);
    EXPECT_TRUE(exists("Products", "ProductID", blocks));
    EXPECT_TRUE(exists("Products", "ProductID", beamC));
    EXPECT_FALSE(exists("Products", "ProductID", beamB));
    EXPECT_FALSE(exists("Lengths", "LengthsID", block20));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM \"Order\""), 2);  // headers stay
    EXPECT_EQ(groupOf(1), group);                                  // kept items stay linked

    const QString text = report.text();
    for (const char* named : {"Beams", "Our Own Beam", "yourself", "Beam A", "1003", "Beam C", "Block 12", "PO-9", "Block 16", "cut history",
                              "Beam B", "1001", "Block 20"})
        EXPECT_TRUE(text.contains(named)) << named << "\n" << text.toStdString();

    // Nothing new: nothing said, nothing changed.
    EXPECT_TRUE(merge().Run().text().isEmpty());
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 4);

    // The order deducted and the purchase order received: what they held goes.
    dealer.execute("UPDATE \"Order\" SET Status = 3 WHERE OrderID = ?", {open});
    dealer.execute("UPDATE PO SET Status = 2 WHERE PurchaseOrderID = ?", {po});
    const auto later = merge().Run();
    EXPECT_FALSE(exists("Products", "ProductID", beamA));
    EXPECT_FALSE(exists("Lengths", "LengthsID", block12));
    EXPECT_TRUE(exists("Lengths", "LengthsID", block16));
    EXPECT_TRUE(exists("Products", "ProductID", own));
    EXPECT_TRUE(exists("ProductGroups", "ProductGroupID", group));
    QStringList removed;
    for (const auto& r : later.removed)
        removed << r.item.description;
    EXPECT_TRUE(removed.join("|").contains("Beam A"));
    EXPECT_TRUE(removed.join("|").contains("Block 12"));
    EXPECT_TRUE(merge().Run().empty());

    // Once the dealer's own product and the history are gone, the group goes.
    dealer.execute("DELETE FROM Products WHERE ProductID = ?", {own});
    dealer.execute("DELETE FROM ShippedNonCuttableItems");
    dealer.execute("DELETE FROM CutOrder");
    merge().Run();
    EXPECT_FALSE(exists("ProductGroups", "ProductGroupID", group));
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 0);
}

// A step that fails in the middle, because the database refuses a row or
// because the server goes away under it, leaves nothing of itself in the
// dealer database and no link to a row that is not there; the steps before
// it stay, and the next run finishes the merge.
TEST_P(MergeTest, AFailureMidMergeLeavesNoDanglingLinkAndKeepsTheStepsBefore) {
    const struct {
        const char* name;
        Stop how;
        int error;  // 0: any
    } cases[] = {{"refused", Stop::Refused, 0}, {"the server goes away", Stop::ServerGone, db::err::ServerUnreachable}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.how == Stop::ServerGone && !onServer())
            continue;  // a file does not go away in the middle of a statement
        freshDatabases();
        type(2, "Old Beams");
        merge().Run();
        withdrawType(2);  // removed by the first step of the failing run
        type(1, "Joists");
        for (int i = 1; i <= 5; ++i)
            item(100 + i, QString("J%1").arg(i), 1, 20, 9.5);
        stopAtJ4(dealer, c.how);
        auto failing = merge();
        try {
            failing.Run();
            ADD_FAILURE() << "the merge went through";
        } catch (const db::DbError& e) {
            if (c.error) {
                EXPECT_EQ(e.number(), c.error) << e.description().toStdString();
            }
        }
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 1);  // the step before stays
        EXPECT_TRUE(failing.reportBeforeFailure().text().contains("Old Beams"));
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 0);  // the failed step left nothing
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM CatalogueLink WHERE ProductID IS NOT NULL AND SourceTable = 4"), 0);
        EXPECT_EQ(count(xlt, "SELECT COUNT(*) FROM ProductTranslationTable WHERE ProductID IS NOT NULL"), 0);
        expectNoDanglingLink();

        dropStop(dealer);
        merge().Run();
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 5);
        expectNoDanglingLink();
    }
}

// A start with nothing new writes nothing to the dealer database, not even
// the catalogue's lock, also while a withdrawal keeps what the dealer still
// uses: it runs on a connection that may only read. A start with something
// new does write, and is refused there before it changes anything.
TEST_P(MergeTest, AStartWithNothingNewWritesNothingToTheDealerDatabase) {
    type(1, "Joists");
    item(101, "J1", 1, 20, 9.5);
    type(2, "Old Beams");
    item(201, "B1", 2, 1, 11.875);
    accessoryGroup(10, "Blocks", 1);
    item(501, "Block 12", 1, 1, 0, false, 10);
    hanger("TF-1", "Top-Flange Hangers", 1);
    merge().Run();
    cutItem(order("1001", 1), productNamed("B1"));
    withdrawType(2);
    EXPECT_TRUE(merge().Run().text().contains("Old Beams"));  // kept, and told once
    const QStringList catalogue = catalogueOf(dealer);
    const QStringList links = linksOf(dealer, xlt);
    const QVariant lockTaken = one(dealer, "SELECT LastTaken FROM CatalogueMergeLock");

    onlyReads(dealer, true);
    EXPECT_TRUE(merge().Run().empty());
    type(3, "Rim Boards");
    try {
        merge().Run();
        ADD_FAILURE() << "a new type was merged on a connection that only reads";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.number(), db::err::ReadOnly) << e.description().toStdString();
    }
    onlyReads(dealer, false);
    EXPECT_EQ(catalogueOf(dealer), catalogue);
    EXPECT_EQ(one(dealer, "SELECT LastTaken FROM CatalogueMergeLock"), lockTaken);
    QStringList unlinked = links;
    unlinked << "type 3 > -";
    unlinked.sort();
    EXPECT_EQ(linksOf(dealer, xlt), unlinked);

    merge().Run();  // (tells the kept group again: the refused start told it)
    EXPECT_EQ(catalogueOf(dealer).size(), catalogue.size() + 1);
    EXPECT_TRUE(catalogueOf(dealer).contains("group Rim Boards (maker)"));
    expectNoDanglingLink();
}

TEST_P(MergeTest, TheShippedCatalogueFillsTheDealerCatalogueAndASecondRunChangesNothing) {
    // As the set-up does: the shipped update merged into a new translation database.
    auto shipped = schema::createDatabase(schema::Kind::Translation, folder() + "ProdXLT.stm");
    glossmend::writeCatalogue(shipped, glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE));
    glossmend::MergeTranslationTables(xlt, shipped);

    EXPECT_TRUE(merge().Run().empty());
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 5);
    EXPECT_GE(count(dealer, "SELECT COUNT(*) FROM Products"), 15);
    EXPECT_GE(count(dealer, "SELECT COUNT(*) FROM Lengths"), 10);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE LastModifiedBy <> 1"), 0);
    expectNoDanglingLink();

    const auto snapshot = [&] {
        QStringList rows;
        for (const char* sql : {"SELECT ProductID, Name, LastModified FROM Products ORDER BY ProductID",
                                "SELECT LengthsID, Name, LastModified FROM Lengths ORDER BY LengthsID"}) {
            auto rs = dealer.openRecordset(sql, {}, db::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext())
                rows << rs.value(0).toString() + rs.value(1).toString() + rs.value(2).toString();
        }
        return rows;
    };
    const QStringList before = snapshot();
    EXPECT_TRUE(merge().Run().empty());
    EXPECT_EQ(snapshot(), before);
}

// An installation of an earlier release kept the links, and its note of the
// products the merge linked, in its translation file only: its first merge
// gives them to the dealer database and adds nothing.
TEST_P(MergeTest, LinksAnEarlierReleaseKeptInTheTranslationFileReachTheDealerDatabase) {
    auto shipped = schema::createDatabase(schema::Kind::Translation, folder() + "ProdXLT.stm");
    glossmend::writeCatalogue(shipped, glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE));
    glossmend::MergeTranslationTables(xlt, shipped);
    merge().Run();
    const QStringList catalogue = catalogueOf(dealer);
    const QStringList links = linksOf(dealer, xlt);
    const qint64 product = one(dealer, "SELECT MIN(ProductID) FROM Products").toLongLong();

    dealer.execute("DELETE FROM CatalogueLink");
    dealer.execute("DELETE FROM CatalogueLinked");
    xlt.execute("INSERT INTO CatalogueLinked (Kind, DealerID) VALUES (2, ?)", {product});
    merge().Run();
    EXPECT_EQ(catalogueOf(dealer), catalogue);
    EXPECT_EQ(linksOf(dealer, xlt), links);
    EXPECT_GT(count(dealer, "SELECT COUNT(*) FROM CatalogueLink"), 0);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM CatalogueLinked WHERE Kind = 2 AND DealerID = ?", {product}), 1);
    EXPECT_EQ(count(xlt, "SELECT COUNT(*) FROM CatalogueLinked"), 0);
}

// ---------------------------------------------------------------------------
// Starts of a whole installation: the shipped sample catalogue in the
// translation database, as the set-up leaves it, and the maker's updates
// merged by Glossmend.

// The update that the scenarios below share: a type renamed and one
// withdrawn, an accessory group and a hanger withdrawn, and new items of
// every kind.
const QStringList kMakersUpdate{
    "INSERT INTO ADDProductTypeTranslation (ProdTypeTranslationID, ProductTypeID, Name, IsDeleted, IsCuttable) VALUES"
    " (3, 30, 'Quennor Rim Boards', 0, 1), (2, 20, 'Brevalt Laminated Beams', 1, 1)",
    "INSERT INTO ADDAccessoryGroupTranslation (VLSGroupID, ProductJoinField, Name, IsCuttable, DisplayInvAsLength, ProdTypeTranslationID,"
    " IsDeleted, AddAsProduct) VALUES (11, 11, 'Filler Blocks', 0, 0, 4, 1, 1)",
    "INSERT INTO ADDHangerTranslation (VelstronID, VelstronGroupID, ProdTypeTranslationID, IsDeleted, RevisionCode) VALUES"
    " ('TF-36118', 'Top-Flange Hangers', 5, 1, 'B'), ('TF-2014', 'Top-Flange Hangers', 5, 0, 'B')",
    "INSERT INTO ADDProductTranslationTable (VelstronID, IsAccessoryInVLS, AccessoryGroupTranslationID, IsMiscAccessoryInVLS, VelstronLabel,"
    " VelstronProductType, IsCuttable, DisplayInvAsLength, ProdTypeTranslationID, IsDeleted, BundleCount, ProductDepth) VALUES"
    " (1006, 0, NULL, 0, 'OJ-60 18\"', 100, 1, 1, 1, 0, 16, 18), (5004, 1, 10, 0, 'WS 16 pair', NULL, 0, 0, 4, 0, 1, 0)",
};

struct Installation {
    explicit Installation(Engine engine) : place(engine) {
        dealer = schema::createDatabase(schema::Kind::Dealer, place.location());
        shipCatalogue();
    }
    // Another workstation of the same dealer: the same dealer database,
    // through a connection of its own, and a translation file of its own.
    Installation(Engine engine, const Installation& sameDealerAs) : place(engine) {
        dealer = schema::openDatabase(schema::Kind::Dealer, sameDealerAs.place.location());
        shipCatalogue();
    }

    // As the set-up does: the shipped update merged into a new translation
    // database.
    void shipCatalogue() {
        xlt = schema::createDatabase(schema::Kind::Translation, dir.file("XltProd.stm"));
        auto shipped = schema::createDatabase(schema::Kind::Translation, dir.file("ProdXLT.stm"));
        glossmend::writeCatalogue(shipped, glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE));
        glossmend::MergeTranslationTables(xlt, shipped);
    }

    CatalogueMerge merge(int day = 14) {
        CatalogueMerge m(dealer, xlt);
        m.setClock([day] { return QDateTime(QDate(2026, 12, day), QTime(8, 0)); });
        return m;
    }
    stockmend::MergeReport start(int day = 14) { return merge(day).Run(); }

    // A maker's update, merged by Glossmend: rows for its ADD tables.
    void update(const QStringList& rows) {
        auto u = schema::createDatabase(schema::Kind::Translation, dir.file(QString("update-%1.stm").arg(++updates)));
        u.execute("INSERT INTO ADDKVOInfo (\"Program Name\", Version, Date) VALUES ('Translation data', '1.1', '2026-12-10'),"
                  " ('Sample catalogue', '1.1', '2026-12-10')");
        for (const auto& sql : rows)
            u.execute(sql);
        glossmend::MergeTranslationUpdate(xlt, u, dealer);
    }

    QStringList catalogue() { return catalogueOf(dealer); }
    QStringList links() { return linksOf(dealer, xlt); }

    test::ScratchLocation place;
    test::TempFolder dir;
    db::Database dealer;
    db::Database xlt;
    int updates = 0;
};

// Whole installations, their dealer database on a file or on the server.
class Starts : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server)
            PLANKORA_NEED_TEST_SERVER();
    }
};

// Stockmend stopped after its Nth commit, for every N, as a kill between the
// dealer's commit and the translation database's would stop it; the next
// start then leaves what an unstopped start leaves, with no row twice.
TEST_P(Starts, StockmendStoppedTheNextStartFinishesTheMergeWithoutAddingAnythingTwice) {
    const struct {
        const char* name;
        bool afterUpdate;
    } scenarios[] = {{"first start of the shipped catalogue", false}, {"start after a maker's update", true}};
    for (const auto& scenario : scenarios) {
        const auto prepare = [&](Installation& inst) {
            if (scenario.afterUpdate) {
                inst.start();
                inst.update(kMakersUpdate);
            }
        };
        Installation reference(GetParam());
        prepare(reference);
        int commits = 0;
        auto whole = reference.merge();
        whole.setAfterCommit([&] { ++commits; });
        whole.Run();
        QStringList expected = reference.catalogue();
        const QStringList expectedLinks = reference.links();
        ASSERT_EQ(expected.removeDuplicates(), 0) << scenario.name;
        ASSERT_GE(commits, 16) << scenario.name;  // both commits of every step

        for (int stopAt = 1; stopAt <= commits; ++stopAt) {
            SCOPED_TRACE(QString("%1, stopped after commit %2").arg(scenario.name).arg(stopAt).toStdString());
            Installation inst(GetParam());
            prepare(inst);
            int n = 0;
            auto stopped = inst.merge();
            stopped.setAfterCommit([&] {
                if (++n >= stopAt)
                    throw std::runtime_error("killed");
            });
            EXPECT_THROW(stopped.Run(), std::runtime_error);
            inst.start(15);
            EXPECT_EQ(inst.catalogue(), expected);
            EXPECT_EQ(inst.links(), expectedLinks);
        }
    }
}

// Two workstations that start at the same moment both find something new;
// the one that takes the catalogue's lock second finds the other's rows and
// links and adds nothing, at a first start and at a start after a maker's
// update alike.
TEST_P(Starts, TwoStartsThatBothFindSomethingNewMergeItOnce) {
    for (const bool afterUpdate : {false, true}) {
        SCOPED_TRACE(afterUpdate ? "start after a maker's update" : "first start");
        Installation alone(GetParam());
        if (afterUpdate) {
            alone.start();
            alone.update(kMakersUpdate);
        }
        alone.start();

        Installation a(GetParam());
        Installation b(GetParam(), a);
        if (afterUpdate) {
            a.start();
            a.update(kMakersUpdate);
            b.update(kMakersUpdate);
        }
        auto first = a.merge();
        bool otherMerged = false;
        first.setOnSomethingNew([&] {
            auto other = b.merge();
            other.setOnSomethingNew([&] { otherMerged = true; });
            other.Run();
        });
        first.Run();
        EXPECT_TRUE(otherMerged);
        EXPECT_EQ(a.catalogue(), alone.catalogue());
        EXPECT_EQ(a.links(), alone.links());
        EXPECT_EQ(b.links(), alone.links());
    }
}

// What a maker's update changes reaches the dealer's catalogue at the next
// start, and a start after that changes nothing more.
TEST_P(Starts, AMakersUpdateReachesTheDealerAtTheNextStartAndNothingMoreAtTheStartAfter) {
    const struct {
        const char* name;
        std::function<void(Installation&)> beforeFirstStart;
        std::function<void(Installation&)> dealerUses;
        QStringList update;
        QStringList removed;
        QStringList added;
        QStringList said;  // in the start's report; none: the start says nothing
    } cases[] = {
        {"a withdrawn hanger", {}, {},
         {"INSERT INTO ADDHangerTranslation (VelstronID, VelstronGroupID, ProdTypeTranslationID, IsDeleted) VALUES"
          " ('TF-36118', 'Top-Flange Hangers', 5, 1)"},
         {"length Top-Flange Hangers / TF-36118"}, {}, {"TF-36118"}},
        {"a withdrawn accessory group", {}, {},
         {"INSERT INTO ADDAccessoryGroupTranslation (VLSGroupID, ProductJoinField, Name, IsCuttable, DisplayInvAsLength, ProdTypeTranslationID,"
          " IsDeleted, AddAsProduct) VALUES (11, 11, 'Filler Blocks', 0, 0, 4, 1, 1)"},
         {"product Joist Accessories / Filler Blocks bundle 1 fall -", "length Filler Blocks / FB 2x6 filler", "length Filler Blocks / FB 2x8 filler"},
         {},
         {"Filler Blocks", "FB 2x6 filler"}},
        {"a renamed product type", {}, {},
         {"INSERT INTO ADDProductTypeTranslation (ProdTypeTranslationID, ProductTypeID, Name, IsDeleted, IsCuttable) VALUES"
          " (3, 30, 'Quennor Rim Boards', 0, 1)"},
         {"group Quennor Rim Board (maker)", "product Quennor Rim Board / QR 1-1/8x9-1/2 bundle 30 fall 120.0",
          "product Quennor Rim Board / QR 1-1/8x11-7/8 bundle 30 fall 156.0"},
         {"group Quennor Rim Boards (maker)", "product Quennor Rim Boards / QR 1-1/8x9-1/2 bundle 30 fall 120.0",
          "product Quennor Rim Boards / QR 1-1/8x11-7/8 bundle 30 fall 156.0"},
         {}},
        {"a withdrawn product type", {}, {},
         {"INSERT INTO ADDProductTypeTranslation (ProdTypeTranslationID, ProductTypeID, Name, IsDeleted, IsCuttable) VALUES"
          " (3, 30, 'Quennor Rim Board', 1, 1)"},
         {"group Quennor Rim Board (maker)", "product Quennor Rim Board / QR 1-1/8x9-1/2 bundle 30 fall 120.0",
          "product Quennor Rim Board / QR 1-1/8x11-7/8 bundle 30 fall 156.0"},
         {},
         {"Quennor Rim Board", "QR 1-1/8x11-7/8"}},
        {"two accessory items with one id, the first renamed",
         [](Installation& inst) {
             inst.xlt.execute("INSERT INTO ProductTranslationTable (VelstronID, IsAccessoryInVLS, AccessoryGroupTranslationID, VelstronLabel,"
                              " ProdTypeTranslationID, IsDeleted, BundleCount, ProductDepth) VALUES (5001, 1, 10, 'WS 9-1/2 single', 4, 0, 1, 0)");
         },
         {},
         {"INSERT INTO ADDProductTranslationTable (VelstronID, IsAccessoryInVLS, AccessoryGroupTranslationID, IsMiscAccessoryInVLS, VelstronLabel,"
          " IsCuttable, DisplayInvAsLength, IsDeleted, BundleCount, ProductDepth) VALUES (5001, 1, 10, 0, 'WS 9-1/2 twin', 0, 0, 0, 1, 0)"},
         {"length Web Stiffeners / WS 9-1/2 pair"}, {"length Web Stiffeners / WS 9-1/2 twin"}, {}},
        {"a withdrawn item the dealer still has on an open order", {},
         [](Installation& inst) {
             inst.dealer.execute("INSERT INTO Address (Street) VALUES ('1 Mill Road')");
             inst.dealer.execute("INSERT INTO Customer (Name) VALUES ('Harrow Builders')");
             inst.dealer.execute("INSERT INTO Location (CustomerID, Name, BillToAddressID) VALUES (1, 'Yard', 1)");
             const qint64 order = inst.dealer.insert("INSERT INTO \"Order\" (Number, Status, ShipToAddressID, LocationID, DateEntered)"
                                                     " VALUES ('1007', 2, 1, 1, '2026-12-01') RETURNING OrderID");
             inst.dealer.execute("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty)"
                                 " SELECT ?, LengthsID, 4 FROM Lengths WHERE Name = 'SB 11-7/8'",
                                 {order});
         },
         {"INSERT INTO ADDProductTranslationTable (VelstronID, IsAccessoryInVLS, AccessoryGroupTranslationID, IsMiscAccessoryInVLS, VelstronLabel,"
          " IsCuttable, DisplayInvAsLength, IsDeleted, BundleCount, ProductDepth) VALUES (5202, 1, 12, 0, 'SB 11-7/8', 0, 0, 1, 1, 0)"},
         {}, {}, {"SB 11-7/8", "on open order 1007"}},
    };

    Installation plain(GetParam());
    plain.start();
    const QStringList base = plain.catalogue();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst(GetParam());
        if (c.beforeFirstStart)
            c.beforeFirstStart(inst);
        inst.start();
        ASSERT_EQ(inst.catalogue(), base);
        if (c.dealerUses)
            c.dealerUses(inst);

        inst.update(c.update);
        const QString said = inst.start(15).text();
        QStringList expected = base;
        for (const auto& line : c.removed)
            EXPECT_TRUE(expected.removeOne(line)) << line.toStdString();
        expected << c.added;
        expected.sort();
        EXPECT_EQ(inst.catalogue(), expected);
        EXPECT_EQ(said.isEmpty(), c.said.isEmpty()) << said.toStdString();
        for (const auto& named : c.said)
            EXPECT_TRUE(said.contains(named)) << named.toStdString() << "\n" << said.toStdString();

        const QStringList links = inst.links();
        EXPECT_TRUE(inst.start(16).empty());
        EXPECT_EQ(inst.catalogue(), expected);
        EXPECT_EQ(inst.links(), links);
        for (const char* table : {"ProductGroups", "Products", "Lengths"})
            EXPECT_EQ(count(inst.dealer, QString("SELECT COUNT(*) FROM %1 WHERE LastModified >= '2026-12-16'").arg(table)), 0) << table;
    }
}

// The catalogue one installation gives at its first start, and at its start
// after the maker's update.
struct OlderAndNewer {
    QStringList older, newer;
};
OlderAndNewer olderAndNewer(Engine engine) {
    Installation alone(engine);
    alone.start();
    OlderAndNewer out{alone.catalogue(), {}};
    alone.update(kMakersUpdate);
    alone.start();
    out.newer = alone.catalogue();
    return out;
}

QString recordedVersion(db::Database& dealer) { return stockmend::CatalogueVersion::recordedIn(dealer).text(); }

// Rows of the dealer's catalogue stamped on or after the day.
int stampedSince(db::Database& dealer, int day) {
    int n = 0;
    for (const char* table : {"ProductGroups", "Products", "Lengths"})
        n += count(dealer, QString("SELECT COUNT(*) FROM %1 WHERE LastModified >= '2026-12-%2'").arg(table).arg(day));
    return n;
}

// A maker's update that reaches one of three workstations of a dealer: the
// shared catalogue never goes back to the older names or products, whatever
// order the workstations start in. Until the updated one has started, the
// others' starts merge as before (the dealer has nothing newer); from then
// on they merge nothing and say that their catalogue is older. Once the
// update reaches them too, their starts change nothing.
TEST_P(Starts, AWorkstationWithAnOlderCatalogueNeverUndoesANewerOne) {
    const auto [older, newer] = olderAndNewer(GetParam());
    ASSERT_NE(older, newer);

    std::array<int, 3> order{0, 1, 2};
    do {
        SCOPED_TRACE(QString("starts in the order %1 %2 %3, the updated one 0").arg(order[0]).arg(order[1]).arg(order[2]).toStdString());
        Installation updated(GetParam());
        Installation second(GetParam(), updated), third(GetParam(), updated);
        Installation* workstations[] = {&updated, &second, &third};
        for (Installation* w : workstations)
            w->start();
        ASSERT_EQ(updated.catalogue(), older);
        EXPECT_EQ(recordedVersion(updated.dealer), "1.0");
        updated.update(kMakersUpdate);

        bool newerIn = false;
        for (int round = 0; round < 2; ++round)
            for (const int w : order) {
                auto m = workstations[w]->merge(15);
                m.Run();
                newerIn = newerIn || w == 0;
                EXPECT_EQ(updated.catalogue(), newerIn ? newer : older) << "after the start of " << w;
                EXPECT_EQ(m.olderCatalogue().has_value(), newerIn && w != 0) << "the start of " << w;
                if (m.olderCatalogue()) {
                    const QString told = m.olderCatalogue()->text();
                    EXPECT_TRUE(told.contains("version 1.0, older than version 1.1")) << told.toStdString();
                    EXPECT_TRUE(told.contains("Patchwell")) << told.toStdString();
                }
            }
        EXPECT_EQ(recordedVersion(updated.dealer), "1.1");

        const QStringList links = updated.links();
        second.update(kMakersUpdate);
        third.update(kMakersUpdate);
        for (Installation* w : {&second, &third, &updated}) {
            auto m = w->merge(16);
            EXPECT_TRUE(m.Run().empty());
            EXPECT_FALSE(m.olderCatalogue().has_value());
            EXPECT_EQ(w->links(), links);
        }
        EXPECT_EQ(updated.catalogue(), newer);
        EXPECT_EQ(stampedSince(updated.dealer, 16), 0);
    } while (std::next_permutation(order.begin(), order.end()));
}

// An older workstation's start that is merging when the updated one's
// start comes in between two of its steps stops at its next step: the newer
// catalogue stays as the updated one left it.
TEST_P(Starts, AnOlderStartThatANewerOneOvertakesStopsAtItsNextStep) {
    Installation alone(GetParam());
    alone.update(kMakersUpdate);
    alone.start();

    Installation updated(GetParam());
    Installation older(GetParam(), updated);
    updated.update(kMakersUpdate);
    auto m = older.merge();
    int commits = 0;
    m.setAfterCommit([&] {
        if (++commits == 2)  // the first step committed on both databases
            updated.start();
    });
    m.Run();
    EXPECT_EQ(commits, 2);  // nothing of the older start after the newer one
    ASSERT_TRUE(m.olderCatalogue().has_value());
    EXPECT_EQ(updated.catalogue(), alone.catalogue());
    EXPECT_EQ(updated.links(), alone.links());
    EXPECT_EQ(recordedVersion(updated.dealer), "1.1");
}

// A dealer database of before the version was recorded takes the version of
// its next start, also when that start has nothing new to merge. A
// translation file whose version cannot be read merges as before while the
// dealer has no version recorded (nothing tells it older), and merges nothing
// once a readable one is recorded (nothing tells it newer).
TEST_P(Starts, AnEarlierDealerDatabaseTakesTheNextVersionAndOneThatCannotBeReadMergesOnlyWhileNoneIsRecorded) {
    const auto [older, newer] = olderAndNewer(GetParam());
    {
        Installation inst(GetParam());
        inst.start();
        // The schema of before, and its upgrade.
        inst.dealer.execute("DROP TABLE CatalogueVersion");
        inst.dealer.setUserVersion(schema::module(schema::Kind::Dealer).version() - 1);
        EXPECT_EQ(schema::upgrade(inst.dealer, schema::Kind::Dealer), 1);
        EXPECT_EQ(recordedVersion(inst.dealer), "");
        EXPECT_TRUE(inst.start(15).empty());
        EXPECT_EQ(recordedVersion(inst.dealer), "1.0");
        EXPECT_EQ(inst.catalogue(), older);
        EXPECT_EQ(stampedSince(inst.dealer, 15), 0);
    }

    const struct {
        const char* name;
        const char* sql;
    } unreadable[] = {
        {"no version", "UPDATE KVOInfo SET Version = NULL"},
        {"a version that is no number", "UPDATE KVOInfo SET Version = 'spring'"},
        {"no version rows", "DELETE FROM KVOInfo"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        Installation unknown(GetParam());
        unknown.xlt.execute(c.sql);
        auto first = unknown.merge();
        first.Run();
        EXPECT_FALSE(first.olderCatalogue().has_value());
        EXPECT_EQ(unknown.catalogue(), older);
        EXPECT_EQ(recordedVersion(unknown.dealer), "");

        Installation updated(GetParam(), unknown);
        updated.update(kMakersUpdate);
        updated.start(15);
        EXPECT_EQ(unknown.catalogue(), newer);
        auto m = unknown.merge(16);
        m.Run();
        ASSERT_TRUE(m.olderCatalogue().has_value());
        EXPECT_TRUE(m.olderCatalogue()->text().contains("cannot be read, and your catalogue has already been brought up to date from version 1.1")) << m.olderCatalogue()->text().toStdString();
        EXPECT_EQ(unknown.catalogue(), newer);
        EXPECT_EQ(stampedSince(unknown.dealer, 16), 0);
    }
}

// Stockmend's run on a dealer database on a file or on the server, with the
// translation database a file beside it.
class StockmendRunTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server)
            PLANKORA_NEED_TEST_SERVER();
        place.emplace(GetParam());
        databases = {place->location(), place->folder().file("XltProd.stm")};
    }
    db::Database openDealer() { return schema::openDatabase(schema::Kind::Dealer, databases.dealer); }

    std::optional<test::ScratchLocation> place;
    stockmend::RunDatabases databases;
};

TEST_P(StockmendRunTest, AFailedOpenOrUpgradeEndsWithItsStatusAndMergesNothing) {
    schema::createDatabase(schema::Kind::Dealer, databases.dealer);
    auto result = stockmend::RunStockmend(databases);  // no XltProd.stm
    EXPECT_EQ(result.status, stockmend::kCannotOpen);
    EXPECT_FALSE(result.error.isEmpty());

    schema::createDatabase(schema::Kind::Translation, databases.translationPath);
    result = stockmend::RunStockmend(databases);
    EXPECT_EQ(result.status, stockmend::kFinished) << result.error.toStdString();

    // A dealer database of a newer schema than this program knows.
    {
        auto d = openDealer();
        d.setUserVersion(schema::module(schema::Kind::Dealer).version() + 1);
        auto x = schema::openDatabase(schema::Kind::Translation, databases.translationPath);
        x.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, IsDeleted) VALUES (1, 'Joists', 0)");
    }
    result = stockmend::RunStockmend(databases);
    EXPECT_EQ(result.status, stockmend::kUpgradeFailed);
    EXPECT_EQ(result.error, stockmend::kCriticalErrorMessage);
    auto d = openDealer();
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM ProductGroups"), 0);
}

// The dealer database is compacted while Plankora holds it open, as at every
// start (on a server, the server tidies it), and the day is recorded for the
// reminder to compact.
TEST_P(StockmendRunTest, CompactingTheDealerDatabaseRecordsTheDay) {
    auto held = schema::createDatabase(schema::Kind::Dealer, databases.dealer);
    schema::createDatabase(schema::Kind::Translation, databases.translationPath).close();
    held.execute("UPDATE GlobalDefaults SET Value = ? WHERE Identifier = 'DateLastCompacted'", {QDate(2000, 1, 1)});

    stockmend::RepairAndCompactDatabases(databases, QDate(2027, 3, 1));
    EXPECT_EQ(one(held, "SELECT Value FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'").toString(), "2027-03-01");

    // Later starts of the same day leave a file as it is; the next day's
    // first start compacts it again.
    if (!databases.dealer.isServer()) {
        for (int i = 0; i < 400; ++i)
            held.execute("INSERT INTO ProductGroups (Name) VALUES (?)", {QString("Group %1 ").arg(i) + QString(200, 'x')});
        held.execute("DELETE FROM ProductGroups WHERE Name LIKE 'Group %'");
        ASSERT_GT(count(held, "PRAGMA freelist_count"), 0);
        stockmend::RepairAndCompactDatabases(databases, QDate(2027, 3, 1));
        EXPECT_GT(count(held, "PRAGMA freelist_count"), 0);
        stockmend::RepairAndCompactDatabases(databases, QDate(2027, 3, 2));
        EXPECT_EQ(count(held, "PRAGMA freelist_count"), 0);
        EXPECT_EQ(one(held, "SELECT Value FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'").toString(), "2027-03-02");
    }

    // Only the dealer database carries the day.
    auto x = schema::openDatabase(schema::Kind::Translation, databases.translationPath);
    EXPECT_EQ(count(x, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'GlobalDefaults'"), 0);
}

// A server that does not answer: the run ends naming it, and the
// translation file is left as it was.
TEST(StockmendRun, AServerThatCannotBeReachedEndsTheRunNamingIt) {
    test::TempFolder dir;
    schema::createDatabase(schema::Kind::Translation, dir.file("XltProd.stm")).close();
    const auto address = db::ServerAddress::parse("host=127.0.0.1 port=1 dbname=plankora user=counter");
    ASSERT_TRUE(address);
    const auto result = stockmend::RunStockmend({db::DatabaseLocation::onServer(*address), dir.file("XltProd.stm")});
    EXPECT_EQ(result.status, stockmend::kCannotOpen);
    EXPECT_TRUE(result.error.contains("plankora on 127.0.0.1:1 as counter")) << result.error.toStdString();
}

// The program as Plankora starts it: it finds the dealer database on the
// server that Plankora.INI names, merges the translation file of the
// database folder into it, and leaves a dealer file in that folder alone.
TEST(StockmendProgram, MergesIntoTheServerPlankoraIniNames) {
    PLANKORA_NEED_TEST_SERVER();
    test::TestInstallation inst;
    test::ScratchServerDatabase server;
    schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address())).close();
    IniFile(inst.iniPath()).write("DATABASE", "Server", server.address().toString());
    {
        auto xlt = schema::createDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
        auto shipped = schema::createDatabase(schema::Kind::Translation, inst.root() + "/ProdXLT.stm");
        glossmend::writeCatalogue(shipped, glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE));
        glossmend::MergeTranslationTables(xlt, shipped);
    }

    const auto outcome = RunAndWaitForOutcome(QDir(test::stageFolder()).filePath("Stockmend"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exitCode, stockmend::kFinished) << outcome->errors.toStdString();

    auto onServer = schema::openDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()));
    EXPECT_EQ(count(onServer, "SELECT COUNT(*) FROM ProductGroups"), 5);
    auto xlt = schema::openDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
    EXPECT_EQ(danglingLinks(onServer, xlt), QStringList());
    EXPECT_GT(count(onServer, "SELECT COUNT(*) FROM CatalogueLink WHERE SourceTable = 1 AND ProductGroupID IS NOT NULL"), 0);
    auto file = schema::openDatabase(schema::Kind::Dealer, inst.database() + "Plankora.mdb");
    EXPECT_EQ(count(file, "SELECT COUNT(*) FROM ProductGroups"), 0);
}

// A value of Plankora.INI too long to be read whole (a folder or server
// typed in by hand) is never used cut short by the programs that read it:
// each refuses at its start, naming the section and key, and touches no
// database.
TEST(StockmendProgram, TheToolsRefuseAnIniValueTheyCannotReadWholeNamingItsKey) {
    const struct {
        const char* section;
        const char* key;
    } keys[] = {{"DIRECTORIES", "Database"}, {"DATABASE", "Server"}};
    for (const auto& k : keys) {
        test::TestInstallation inst;
        QFile ini(inst.iniPath());
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly | QIODevice::Text));
        QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        const QString value = QString(k.key) == "Server" ? "host=" + QString(300, 'h') + " dbname=plankora user=plankora"
                                                         : inst.database() + QString(300, 'd') + "/";
        if (QString(k.key) == "Database")
            text.replace(QRegularExpression("^Database=.*$", QRegularExpression::MultilineOption), "Database=" + value);
        else
            text += QString("\n[%1]\n%2=%3\n").arg(k.section, k.key, value);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        ini.write(text.toUtf8());
        ini.close();
        for (const char* program : {"Stockmend", "Glossmend", "DBRepair"}) {
            SCOPED_TRACE(std::string(program) + " " + k.key);
            const auto outcome = RunAndWaitForOutcome(QDir(test::stageFolder()).filePath(program));
            ASSERT_TRUE(outcome);
            EXPECT_NE(outcome->exitCode, 0);
            EXPECT_FALSE(outcome->crashed);
            EXPECT_TRUE(outcome->errors.contains(QString("[%1] %2 in %3 is %4 characters long")
                                                     .arg(k.section, k.key, inst.iniPath())
                                                     .arg(value.size())))
                << outcome->errors.toStdString();
        }
        auto dealer = schema::openDatabase(schema::Kind::Dealer, inst.database() + "Plankora.mdb");
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 0);
    }
}

const auto engineName = [](const ::testing::TestParamInfo<Engine>& info) { return test::engineName(info.param).toStdString(); };
INSTANTIATE_TEST_SUITE_P(Engines, MergeTest, ::testing::Values(Engine::File, Engine::Server), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, Starts, ::testing::Values(Engine::File, Engine::Server), engineName);
INSTANTIATE_TEST_SUITE_P(Engines, StockmendRunTest, ::testing::Values(Engine::File, Engine::Server), engineName);

}  // namespace
