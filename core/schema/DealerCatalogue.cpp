// The dealer database's catalogue: product groups, products, their ranked and
// stock lengths, and the purchase-order tables the on-order counts read.

#include "Schema.h"

#include "core/db/QueryDef.h"

namespace plankora::schema {

using namespace db::columns;

// The IsSelected columns held the report selection of earlier releases,
// shared by every workstation; each workstation keeps its own now, in its
// print database, and the program no longer reads or writes them.
void createCatalogueTables(db::Database& d) {
    d.createTable("ProductGroups", {autoKey("ProductGroupID"), text("Name", 50).notNull(), single("BinSize").orZero(),
                                    single("MaxWaste").orZero(), yesNo("IsKVO").orZero(), single("SawKerf").orZero(),
                                    single("MinCut").orZero(), yesNo("IsCuttable").orZero(), yesNo("IsSelected").orZero(),
                                    longInt("LastModifiedBy"), date("LastModified")});

    // A group goes only when its products have gone (the program deletes
    // them first); a product takes its stock lengths and ranked lengths with
    // it, unless orders or purchase orders still use a stock length.
    d.createTable("Products", {autoKey("ProductID"),
                               longInt("ProductGroupID").notNull().referencing("ProductGroups", "ProductGroupID"),
                               longInt("ProductRankID").orZero(), text("Name", 50).notNull(), text("ProductSKU#", 50),
                               shortInt("PiecesPerBundle").orZero(), single("Increment"), single("MinimumFall"),
                               yesNo("DisplayInvAsLength").orZero(), yesNo("IsSelected").orZero(), longInt("LastModifiedBy"),
                               date("LastModified")});
    d.execute(R"(CREATE INDEX "Products.ProductGroupID" ON Products (ProductGroupID))");
    d.execute(R"(CREATE INDEX "Products.SKU" ON Products ("ProductSKU#"))");

    std::vector<db::FieldDef> rank{longInt("ProductRankID").key().referencing("Products", "ProductID", db::OnDelete::Cascade)};
    for (int i = 1; i <= 10; ++i)
        rank.push_back(single(QStringLiteral("Length%1").arg(i)).orZero());
    d.createTable("ProductRank", rank);

    d.createTable("Lengths", {autoKey("LengthsID"), text("Name", 50), single("Length").orZero(),
                              longInt("ProductID").notNull().referencing("Products", "ProductID", db::OnDelete::Cascade),
                              longInt("ProductGroupID").orZero(), longInt("NumInStock").orZero(), shortInt("NumAllocated").orZero(),
                              longInt("NumOnOrder").orZero(), shortInt("OrderAt").orZero(), yesNo("IsSelected").orZero(),
                              longInt("LastModifiedBy"), date("LastModified")});
    d.execute(R"(CREATE INDEX "Lengths.ProductID" ON Lengths (ProductID))");

    d.createTable("PO", {autoKey("PurchaseOrderID"), text("PONum", 35), date("DateOrdered"), date("DateExpected"),
                         date("DateReceived"), text("ContactName", 50), text("VendorName", 50),
                         longInt("Status").notNull().byDefault(1), longInt("LastModifiedBy"), date("LastModified")});
    // A line goes with its purchase order; a stock length on a line stays.
    d.createTable("PODetails", {autoKey("PODetailsID"),
                                longInt("PurchaseOrderID").notNull().referencing("PO", "PurchaseOrderID", db::OnDelete::Cascade),
                                shortInt("NumOrdered").orZero(), yesNo("Bundles").orZero(), shortInt("NumReceived").orZero(),
                                longInt("LengthID").notNull().referencing("Lengths", "LengthsID")});
    d.execute(R"(CREATE INDEX "PODetails.LengthID" ON PODetails (LengthID))");

    // A product has inventory when one of its stock lengths has anything in
    // stock, allocated, on order or a reorder point.
    d.execute(R"(CREATE VIEW qryProductInventoryCount AS
        SELECT ProductID, COUNT(*) AS InventoryCount FROM Lengths
        WHERE NumInStock > 0 OR NumAllocated > 0 OR NumOnOrder > 0 OR OrderAt > 0
        GROUP BY ProductID)");
    // Stock lengths whose available count has fallen to their reorder point.
    d.execute(R"(CREATE VIEW qryLowInventoryCount AS
        SELECT COUNT(*) AS LowInventory FROM Lengths
        WHERE OrderAt > 0 AND OrderAt >= NumInStock - NumAllocated)");
}

// The catalogue merge writes a dealer row here and its link in the
// translation database, two files that commit one after the other. Each row
// the merge adds is noted with the maker's key it stands for, in the same
// transaction as the row, and the note goes once the link is written: a merge
// stopped in between finds its rows by their keys and links them instead of
// adding them again. Step names the merge step, Kind the table (1 group, 2
// product, 3 stock length).
void createCatalogueMergeJournal(db::Database& d) {
    d.createTable("CatalogueMergeJournal", {text("Step", 50).notNull(), longInt("Kind").notNull(),
                                            text("MakerKey", 255).notNull(), longInt("DealerID").notNull()},
                  {"Kind", "DealerID"});
    d.execute(R"(CREATE INDEX "CatalogueMergeJournal.MakerKey" ON CatalogueMergeJournal (Step, Kind, MakerKey))");
}

// Which dealer row stands for each row of the maker's catalogue, shared by
// every workstation of the dealer (each keeps the catalogue itself in its own
// translation file; CatalogueLinks.h tells how the two meet). SourceTable
// names the translation table (1 product types, 2 accessory groups, 3
// miscellaneous accessory groups, 4 design-program items, 5 hangers),
// MakerKey the row's maker key and Occurrence the row among the rows of one
// key (1 for the first in the file). A Null link names no dealer row; links
// are never deleted, so one that was cleared is not brought back by a
// workstation whose file still holds it.
//
// CatalogueLinked notes every dealer row (Kind 1 group, 2 product, 3 stock
// length) the merge has ever linked, so that a product the dealer made is
// told from the maker's after its link has been cleared.
//
// The merge steps of every workstation take turns on the one row of
// CatalogueMergeLock, each finding the links the one before it wrote. Since
// the links are written in the same transaction as the rows they name, the
// journal of rows whose links were still to be written has gone.
void shareCatalogueLinks(db::Database& d) {
    d.execute(R"(CREATE TABLE CatalogueLink (
        SourceTable INTEGER NOT NULL,
        MakerKey VARCHAR(255) NOT NULL,
        Occurrence INTEGER NOT NULL,
        ProductGroupID INTEGER,
        ProductID INTEGER,
        LengthID INTEGER,
        PRIMARY KEY (SourceTable, MakerKey, Occurrence)))");
    d.execute(R"(CREATE TABLE CatalogueLinked (
        Kind INTEGER NOT NULL,
        DealerID INTEGER NOT NULL,
        PRIMARY KEY (Kind, DealerID)))");
    d.execute(R"(CREATE TABLE CatalogueMergeLock (
        LockID INTEGER NOT NULL PRIMARY KEY,
        LastTaken DATETIME))");
    d.execute(R"(INSERT INTO CatalogueMergeLock (LockID) VALUES (1))");
    d.execute(R"(DROP TABLE CatalogueMergeJournal)");
}

// The version of the maker's catalogue the dealer's catalogue was last
// merged from: a row for each version row of the translation file it came
// from, in that file's order. A workstation whose file is older merges
// nothing, so it cannot undo what a newer one brought in. Empty until the
// first merge that records it.
void keepCatalogueVersion(db::Database& d) {
    d.createTable("CatalogueVersion", {longInt("Position").notNull().key(), text("ProgramName", 50), text("Version", 50).notNull(),
                                       date("Recorded")});
}

db::QueryTable catalogueQueries() {
    db::QueryTable r;
    // The stock lengths of the inventory reports whose counts changed on or
    // after SinceDate (a date; rows never stamped count as changed long ago,
    // so they show with the reports' default dates of 1900 and before); the
    // report keeps those of the products its workstation chose. Low Inventory
    // keeps the lengths whose available count has fallen to their reorder
    // point.
    const QString inventory = QStringLiteral(
        "SELECT l.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", l.ProductID AS ProductID,"
        " p.Name AS \"Products.Name\", p.\"ProductSKU#\" AS \"ProductSKU#\", l.NumInStock - l.NumAllocated AS Available,"
        " l.Name AS \"Lengths.Name\", l.Length AS Length, l.NumInStock AS NumInStock, l.NumAllocated AS NumAllocated,"
        " l.OrderAt AS OrderAt, l.NumOnOrder AS NumOnOrder, l.LengthsID AS LengthsID"
        " FROM Lengths l JOIN Products p ON p.ProductID = l.ProductID JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
        " WHERE (substr(l.LastModified, 1, 10) >= substr(?1, 1, 10) OR (l.LastModified IS NULL AND substr(?1, 1, 10) <= '1900-01-01'))%1"
        " ORDER BY g.Name, p.Name, l.Length, l.Name");
    r.push_back({QStringLiteral("qryCurrentInventoryByLength"), inventory.arg(QString()), {QStringLiteral("SinceDate")}});
    r.push_back({QStringLiteral("qryLowInventory"),
           inventory.arg(QStringLiteral(" AND l.OrderAt > 0 AND l.OrderAt >= l.NumInStock - l.NumAllocated")),
           {QStringLiteral("SinceDate")}});
    // Adds paramBundleCount pieces to the on-order count of the product's
    // stock lengths for every bundle still to come on open purchase orders.
    r.push_back({QStringLiteral("updNumOnOrderAfterBundleCountChange"),
           QStringLiteral("UPDATE Lengths SET NumOnOrder = NumOnOrder + ?2 * ("
                          " SELECT SUM(d.NumOrdered - d.NumReceived) FROM PODetails d JOIN PO p ON p.PurchaseOrderID = d.PurchaseOrderID"
                          " WHERE d.LengthID = Lengths.LengthsID AND d.Bundles <> 0 AND p.Status = 1)"
                          " WHERE ProductID = ?1 AND EXISTS ("
                          " SELECT 1 FROM PODetails d JOIN PO p ON p.PurchaseOrderID = d.PurchaseOrderID"
                          " WHERE d.LengthID = Lengths.LengthsID AND d.Bundles <> 0 AND p.Status = 1"
                          " AND d.NumOrdered - d.NumReceived <> 0)"),
           {QStringLiteral("paramProductID"), QStringLiteral("paramBundleCount")}});
    return r;
}

}  // namespace plankora::schema
