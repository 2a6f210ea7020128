// The databases besides the dealer's: messages catalogue, user and factory
// defaults, print database and translation tables.

#include "Schema.h"

namespace plankora::schema {

std::vector<Step> messagesSteps() {
    return {[](db::Database& d) {
        d.execute(QStringLiteral("CREATE TABLE %1 (%2 INTEGER PRIMARY KEY, %3 TEXT COLLATE NOCASE)")
                      .arg(db::quoteIdentifier(kMessagesTable), db::quoteIdentifier(kMessageNumber),
                           db::quoteIdentifier(kMessageText)));
    }};
}

std::vector<Step> defaultsSteps() {
    // Data takes whatever kind of value a setting has.
    return {[](db::Database& d) {
        d.execute(QStringLiteral("CREATE TABLE %1 (%2 VARCHAR(255) NOT NULL PRIMARY KEY COLLATE NOCASE, %3)")
                      .arg(db::quoteIdentifier(kDefaultsTable), db::quoteIdentifier(kDefaultsKey),
                           db::quoteIdentifier(kDefaultsData)));
    }};
}

// The print database's tables each report empties and fills before its
// template runs. The dealer's company lines for the report headings came
// first; the work tables of order details, cut lists and shipping tickets
// second; the purchase-order lines third; the inventory and history reports
// fourth; the workstation's report selection fifth; the sort length of the
// low inventory sixth. Rows keep the order they
// were written in (their row id), which the report layer follows where a
// template sorts nothing else.
std::vector<Step> printSteps() {
    return {[](db::Database& d) {
                d.execute(R"(CREATE TABLE OperatorInfo (
            Company VARCHAR(50) COLLATE NOCASE,
            Address1 VARCHAR(50) COLLATE NOCASE,
            Address2 VARCHAR(50) COLLATE NOCASE,
            CityStateZip VARCHAR(50) COLLATE NOCASE,
            Telephone VARCHAR(50) COLLATE NOCASE,
            Fax VARCHAR(50) COLLATE NOCASE))");
            },
            [](db::Database& d) {
                d.execute(R"(CREATE TABLE ReportComments (
            CommentDesc VARCHAR(50) COLLATE NOCASE,
            Comment TEXT COLLATE NOCASE))");
                d.execute(R"(CREATE TABLE OrderDetails_Addresses (
            OrderID INTEGER,
            OrderNumber VARCHAR(35) COLLATE NOCASE,
            Customer VARCHAR(50) COLLATE NOCASE,
            BillAddress VARCHAR(255) COLLATE NOCASE,
            BillCityStateZip VARCHAR(255) COLLATE NOCASE,
            ShipDate VARCHAR(50) COLLATE NOCASE,
            ShipTo VARCHAR(50) COLLATE NOCASE,
            ShipStreet VARCHAR(255) COLLATE NOCASE,
            ShipCityStateZip VARCHAR(255) COLLATE NOCASE))");
                d.execute(R"(CREATE TABLE OrderDetails (
            OrderID INTEGER,
            PlotLabel VARCHAR(255) COLLATE NOCASE,
            ProductID INTEGER,
            ProductSKU VARCHAR(50) COLLATE NOCASE,
            Product VARCHAR(50) COLLATE NOCASE,
            SortLen FLOAT,
            Length VARCHAR(50) COLLATE NOCASE,
            ProductGroupID INTEGER,
            ProductGroup VARCHAR(50) COLLATE NOCASE,
            IsKVO BOOLEAN,
            Blocking VARCHAR(10) COLLATE NOCASE,
            Qty SMALLINT))");
                // Lengths grows with the number of cuts of a pattern.
                d.execute(R"(CREATE TABLE RptCutList (
            ProductGroupID INTEGER,
            ProductID INTEGER,
            IsKVO BOOLEAN,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductSKU VARCHAR(50) COLLATE NOCASE,
            CutDate DATETIME,
            QtyPulled SMALLINT,
            PullLen VARCHAR(50) COLLATE NOCASE,
            Fall VARCHAR(50) COLLATE NOCASE,
            SortLen FLOAT,
            Lengths TEXT COLLATE NOCASE,
            PulledLF VARCHAR(50) COLLATE NOCASE,
            ShippedLF VARCHAR(50) COLLATE NOCASE,
            OffcutLF VARCHAR(50) COLLATE NOCASE))");
                d.execute(R"(CREATE TABLE RptCutListLegend (
            "Order#" VARCHAR(35) COLLATE NOCASE,
            OrderIdentifier VARCHAR(50) COLLATE NOCASE,
            JobLevelName VARCHAR(255) COLLATE NOCASE,
            JobLevelIdentifier VARCHAR(50) COLLATE NOCASE))");
                d.execute(R"(CREATE TABLE RptCutListCustInfo (
            Customer VARCHAR(50) COLLATE NOCASE,
            BillAddress VARCHAR(255) COLLATE NOCASE,
            BillCityStateZip VARCHAR(255) COLLATE NOCASE,
            BillPhoneFax VARCHAR(100) COLLATE NOCASE,
            OrderID INTEGER,
            OrderNumber VARCHAR(35) COLLATE NOCASE,
            ShipDate VARCHAR(50) COLLATE NOCASE,
            ShipTo VARCHAR(50) COLLATE NOCASE,
            ShipStreet VARCHAR(255) COLLATE NOCASE,
            ShipCityStateZip VARCHAR(255) COLLATE NOCASE,
            ShipPhoneFax VARCHAR(100) COLLATE NOCASE))");
                // Every ticket run drops this one and makes it anew from the
                // address query of the dealer database; this is its shape.
                d.execute(R"(CREATE TABLE RptShipTicket_Addresses (
            CutOrderID INTEGER,
            OrderID INTEGER,
            OrderNumber VARCHAR(35) COLLATE NOCASE))");
                d.execute(R"(CREATE TABLE RptShipTicket_Items (
            OrderID INTEGER,
            OrderNumber VARCHAR(35) COLLATE NOCASE,
            ProductGroupID INTEGER,
            IsKVO BOOLEAN,
            ProductID INTEGER,
            CutOrderID INTEGER,
            Product VARCHAR(50) COLLATE NOCASE,
            SKU VARCHAR(50) COLLATE NOCASE,
            Lengths TEXT COLLATE NOCASE,
            LinearFeet VARCHAR(50) COLLATE NOCASE))");
            },
            [](db::Database& d) {
                // One row per purchase-order line with the order's header.
                // The date columns take a date or a text (empty or one space).
                d.execute(R"(CREATE TABLE PODetails (
            PONumber VARCHAR(35) COLLATE NOCASE,
            Status VARCHAR(10) COLLATE NOCASE,
            DateOrdered TEXT COLLATE NOCASE,
            DateExpected TEXT COLLATE NOCASE,
            DateReceived TEXT COLLATE NOCASE,
            Contact VARCHAR(50) COLLATE NOCASE,
            Vendor VARCHAR(50) COLLATE NOCASE,
            Length VARCHAR(50) COLLATE NOCASE,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductNum VARCHAR(50) COLLATE NOCASE,
            ProductGroupID INTEGER,
            ProductID INTEGER,
            Bundles INTEGER,
            NumberOrdered VARCHAR(20) COLLATE NOCASE,
            NumberReceived VARCHAR(20) COLLATE NOCASE))");
            },
            [](db::Database& d) {
                // Inventory and history reports. Lengths stand as text in the
                // workstation's display unit, beside the number they sort by;
                // the period date of a history row is a date.
                d.execute(R"(CREATE TABLE CurrentInventoryByLength (
            ProductGroupID INTEGER,
            ProductGroup VARCHAR(50) COLLATE NOCASE,
            ProductID INTEGER,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductNum VARCHAR(50) COLLATE NOCASE,
            Available INTEGER,
            SortLen FLOAT,
            LengthName VARCHAR(50) COLLATE NOCASE,
            InStock INTEGER,
            Allocated INTEGER,
            OrderAt INTEGER,
            OnOrder INTEGER))");
                d.execute(R"(CREATE TABLE LowInventory (
            ProductGroupID INTEGER,
            ProductGroup VARCHAR(50) COLLATE NOCASE,
            ProductID INTEGER,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductNum VARCHAR(50) COLLATE NOCASE,
            Available INTEGER,
            Length VARCHAR(50) COLLATE NOCASE,
            InStock INTEGER,
            Allocated INTEGER,
            OrderAt INTEGER,
            OnOrder INTEGER))");
                for (const char* table : {"CutHistoryAllCustomers", "CutHistoryByCustomer"})
                    d.execute(QStringLiteral(R"(CREATE TABLE %1 (
            CustomerName VARCHAR(50) COLLATE NOCASE,
            LocationName VARCHAR(50) COLLATE NOCASE,
            ProductGroupID INTEGER,
            ProductGroup VARCHAR(50) COLLATE NOCASE,
            ProductID INTEGER,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductNum VARCHAR(50) COLLATE NOCASE,
            FormattedDateGroup VARCHAR(50) COLLATE NOCASE,
            CutLength VARCHAR(50) COLLATE NOCASE,
            LengthInInches FLOAT,
            DatePeriod DATETIME,
            Quantity INTEGER))")
                                  .arg(QLatin1String(table)));
                for (const char* table : {"PurchaseHistory", "PurchaseHistoryByVendor"})
                    d.execute(QStringLiteral(R"(CREATE TABLE %1 (
            Vendor VARCHAR(50) COLLATE NOCASE,
            ProductGroupID INTEGER,
            ProductGroup VARCHAR(50) COLLATE NOCASE,
            ProductID INTEGER,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductNum VARCHAR(50) COLLATE NOCASE,
            Length VARCHAR(50) COLLATE NOCASE,
            SortLen FLOAT,
            TotalReceived INTEGER,
            FormattedDateGroup VARCHAR(50) COLLATE NOCASE,
            DateGroup DATETIME))")
                                  .arg(QLatin1String(table)));
                d.execute(R"(CREATE TABLE WasteHistory (
            ProductGroupID INTEGER,
            ProductGroup VARCHAR(50) COLLATE NOCASE,
            ProductID INTEGER,
            Product VARCHAR(50) COLLATE NOCASE,
            ProductNum VARCHAR(50) COLLATE NOCASE,
            LFOfWaste VARCHAR(50) COLLATE NOCASE,
            prcntOfTotal VARCHAR(20) COLLATE NOCASE,
            FormattedDateGroup VARCHAR(50) COLLATE NOCASE,
            LFTotal VARCHAR(50) COLLATE NOCASE,
            DateCut DATETIME))");
            },
            [](db::Database& d) {
                // The workstation's report selection: the objects its
                // operator last chose for the reports (Kind 1 product group,
                // 2 product, 3 stock length, 4 customer, 5 location).
                d.execute(R"(CREATE TABLE ReportSelection (
            Kind INTEGER NOT NULL,
            ObjectID INTEGER NOT NULL,
            PRIMARY KEY (Kind, ObjectID)))");
            },
            [](db::Database& d) {
                // A low stock length's length in inches, 0 when it prints its
                // name, as in CurrentInventoryByLength: the report heads the
                // column by what its rows hold.
                d.execute(QStringLiteral("ALTER TABLE LowInventory ADD COLUMN SortLen FLOAT"));
            }};
}

const QStringList& printTableNames() {
    static const QStringList names = {
        QStringLiteral("OperatorInfo"),
        QStringLiteral("ReportComments"),
        QStringLiteral("RptShipTicket_Addresses"),
        QStringLiteral("RptShipTicket_Items"),
        QStringLiteral("OrderDetails_Addresses"),
        QStringLiteral("OrderDetails"),
        QStringLiteral("RptCutList"),
        QStringLiteral("RptCutListLegend"),
        QStringLiteral("RptCutListCustInfo"),
        QStringLiteral("CurrentInventoryByLength"),
        QStringLiteral("LowInventory"),
        QStringLiteral("CutHistoryAllCustomers"),
        QStringLiteral("CutHistoryByCustomer"),
        QStringLiteral("PurchaseHistory"),
        QStringLiteral("PurchaseHistoryByVendor"),
        QStringLiteral("WasteHistory"),
        QStringLiteral("PODetails"),
    };
    return names;
}

namespace {

// The translation database ties the design program's item ids and the
// maker's product types to the dealer's own catalogue. The maker's keys are
// copied as shipped and never generated here; the link columns (ProductGroupID,
// ProductID, LengthID) hold keys of dealer rows, Null while none stands for
// the row. Rows are never deleted: IsDeleted marks a withdrawn item.
void createTranslationTables(db::Database& d) {
    d.execute(R"(CREATE TABLE ProductTypeTranslation (
        ProdTypeTranslationID INTEGER NOT NULL PRIMARY KEY,
        ProductTypeID INTEGER,
        Name VARCHAR(50) COLLATE NOCASE,
        ProductGroupID INTEGER,
        IsDeleted BOOLEAN,
        IsCuttable BOOLEAN))");
    d.execute(R"(CREATE INDEX "ProductTypeTranslation.ProductGroupID" ON ProductTypeTranslation (ProductGroupID))");

    d.execute(R"(CREATE TABLE AccessoryGroupTranslation (
        VLSGroupID INTEGER NOT NULL,
        ProductJoinField INTEGER,
        Name VARCHAR(50) COLLATE NOCASE,
        IsCuttable BOOLEAN,
        DisplayInvAsLength BOOLEAN,
        ProductID INTEGER,
        ProdTypeTranslationID INTEGER,
        IsDeleted BOOLEAN,
        AddAsProduct BOOLEAN))");
    d.execute(R"(CREATE INDEX "AccessoryGroupTranslation.VLSGroupID" ON AccessoryGroupTranslation (VLSGroupID))");
    d.execute(R"(CREATE INDEX "AccessoryGroupTranslation.ProductJoinField" ON AccessoryGroupTranslation (ProductJoinField))");

    d.execute(R"(CREATE TABLE MiscAccessoryGroupTranslation (
        VLSGroupID INTEGER NOT NULL,
        Name VARCHAR(50) COLLATE NOCASE,
        IsCuttable BOOLEAN,
        ProductID INTEGER,
        ProdTypeTranslationID INTEGER,
        IsDeleted BOOLEAN,
        AddAsProduct BOOLEAN))");
    d.execute(R"(CREATE INDEX "MiscAccessoryGroupTranslation.VLSGroupID" ON MiscAccessoryGroupTranslation (VLSGroupID))");

    d.execute(R"(CREATE TABLE ProductTranslationTable (
        VelstronID INTEGER NOT NULL,
        IsAccessoryInVLS BOOLEAN,
        AccessoryGroupTranslationID INTEGER,
        IsMiscAccessoryInVLS BOOLEAN,
        MiscAccessoryGroupTranslationID INTEGER,
        VelstronLabel VARCHAR(255) COLLATE NOCASE,
        VelstronProductType INTEGER,
        IsCuttable BOOLEAN,
        DisplayInvAsLength BOOLEAN,
        LengthID INTEGER,
        ProductID INTEGER,
        RevisionCode VARCHAR(50) COLLATE NOCASE,
        ProdTypeTranslationID INTEGER,
        IsDeleted BOOLEAN,
        BundleCount SMALLINT,
        ProductDepth DOUBLE,
        ProductWeight DOUBLE))");
    d.execute(R"(CREATE INDEX "ProductTranslationTable.VelstronID" ON ProductTranslationTable (VelstronID))");
    d.execute(R"(CREATE INDEX "ProductTranslationTable.ProductID" ON ProductTranslationTable (ProductID))");
    d.execute(R"(CREATE INDEX "ProductTranslationTable.Label" ON ProductTranslationTable (VelstronLabel, BundleCount))");

    // A hanger is its text id together with its product type.
    d.execute(R"(CREATE TABLE HangerTranslation (
        VelstronID VARCHAR(50) NOT NULL COLLATE NOCASE,
        VelstronGroupID VARCHAR(50) COLLATE NOCASE,
        ProductID INTEGER,
        LengthID INTEGER,
        ProdTypeTranslationID INTEGER NOT NULL,
        IsDeleted BOOLEAN,
        RevisionCode VARCHAR(50) COLLATE NOCASE))");
    d.execute(R"(CREATE INDEX "HangerTranslation.VelstronID" ON HangerTranslation (VelstronID))");
    d.execute(R"(CREATE INDEX "HangerTranslation.Group" ON HangerTranslation (VelstronGroupID, ProdTypeTranslationID))");

    // Version of the translation data: the update overwrites the first two rows.
    d.execute(R"(CREATE TABLE KVOInfo (
        "Program Name" VARCHAR(50) COLLATE NOCASE,
        Version VARCHAR(50) COLLATE NOCASE,
        Date DATETIME))");
    d.execute(R"(INSERT INTO KVOInfo ("Program Name", Version, Date) VALUES ('Translation data', '0', NULL), ('Catalogue', '0', NULL))");

    // The product translation of the job-file import and the import filter:
    // one row per design-program product with the dealer group of its type.
    d.execute(R"(CREATE VIEW qryProductTranslation AS
        SELECT p.VelstronID, p.IsCuttable, p.DisplayInvAsLength, p.LengthID, p.ProductID, t.ProductGroupID,
               p.VelstronProductType, p.VelstronLabel, p.ProdTypeTranslationID, p.IsDeleted
        FROM ProductTranslationTable p
        LEFT JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = p.ProdTypeTranslationID)");

    // The catalogue merge's product sources: accessory groups that become
    // dealer products, without and with inventory shown as lengths.
    d.execute(R"(CREATE VIEW qryPredefinedProductsWithInv AS
        SELECT VLSGroupID, ProductID, AddAsProduct, Name, ProdTypeTranslationID, IsDeleted
        FROM AccessoryGroupTranslation WHERE COALESCE(DisplayInvAsLength, 0) = 0)");
    d.execute(R"(CREATE VIEW qryProductsWithInvLengths AS
        SELECT VLSGroupID, ProductID, AddAsProduct, Name, ProdTypeTranslationID, IsDeleted
        FROM AccessoryGroupTranslation WHERE COALESCE(DisplayInvAsLength, 0) <> 0)");
    // One dealer product per label and bundle count of the plain items; it is
    // withdrawn only when all its rows are.
    d.execute(R"(CREATE VIEW qryUniqueProductsForDealer AS
        SELECT MAX(p.ProductID) AS ProductID, MIN(COALESCE(p.IsDeleted, 0)) AS IsDeleted, p.VelstronLabel, p.BundleCount,
               MAX(t.ProductGroupID) AS ProductGroupID, MAX(p.ProductDepth) AS ProductDepth
        FROM ProductTranslationTable p
        JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = p.ProdTypeTranslationID
        WHERE COALESCE(p.IsAccessoryInVLS, 0) = 0 AND COALESCE(p.IsMiscAccessoryInVLS, 0) = 0
        GROUP BY p.VelstronLabel, p.BundleCount)");
    // Accessory items that become stock lengths of their group's product.
    d.execute(R"(CREATE VIEW qryAccessoryLengthsForDealer AS
        SELECT p.LengthID, p.IsDeleted, p.VelstronID, a.ProductID, t.ProductGroupID, p.VelstronLabel
        FROM ProductTranslationTable p
        JOIN AccessoryGroupTranslation a ON a.ProductJoinField = p.AccessoryGroupTranslationID
        JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = a.ProdTypeTranslationID
        WHERE COALESCE(p.IsAccessoryInVLS, 0) <> 0)");
    d.execute(R"(CREATE VIEW qryMiscAccessoryLengthsForDealer AS
        SELECT p.LengthID, p.IsDeleted, p.VelstronID, m.ProductID, t.ProductGroupID, p.VelstronLabel
        FROM ProductTranslationTable p
        JOIN MiscAccessoryGroupTranslation m ON m.VLSGroupID = p.MiscAccessoryGroupTranslationID
        JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = m.ProdTypeTranslationID
        WHERE COALESCE(p.IsMiscAccessoryInVLS, 0) <> 0)");
}

// The shipped update ProdXLT.stm holds one "ADD" table per table above, with
// the same columns; the catalogue merge writes its links through the base
// tables, by the row id that its source views give, and keeps a ledger of
// every dealer row it has linked and of what it last told the operator it
// kept.
void addUpdateAndLedgerTables(db::Database& d) {
    d.execute(R"(CREATE TABLE ADDProductTypeTranslation (
        ProdTypeTranslationID INTEGER NOT NULL,
        ProductTypeID INTEGER,
        Name VARCHAR(50) COLLATE NOCASE,
        ProductGroupID INTEGER,
        IsDeleted BOOLEAN,
        IsCuttable BOOLEAN))");
    d.execute(R"(CREATE TABLE ADDAccessoryGroupTranslation (
        VLSGroupID INTEGER NOT NULL,
        ProductJoinField INTEGER,
        Name VARCHAR(50) COLLATE NOCASE,
        IsCuttable BOOLEAN,
        DisplayInvAsLength BOOLEAN,
        ProductID INTEGER,
        ProdTypeTranslationID INTEGER,
        IsDeleted BOOLEAN,
        AddAsProduct BOOLEAN))");
    d.execute(R"(CREATE TABLE ADDMiscAccessoryGroupTranslation (
        VLSGroupID INTEGER NOT NULL,
        Name VARCHAR(50) COLLATE NOCASE,
        IsCuttable BOOLEAN,
        ProductID INTEGER,
        ProdTypeTranslationID INTEGER,
        IsDeleted BOOLEAN,
        AddAsProduct BOOLEAN))");
    d.execute(R"(CREATE TABLE ADDProductTranslationTable (
        VelstronID INTEGER NOT NULL,
        IsAccessoryInVLS BOOLEAN,
        AccessoryGroupTranslationID INTEGER,
        IsMiscAccessoryInVLS BOOLEAN,
        MiscAccessoryGroupTranslationID INTEGER,
        VelstronLabel VARCHAR(255) COLLATE NOCASE,
        VelstronProductType INTEGER,
        IsCuttable BOOLEAN,
        DisplayInvAsLength BOOLEAN,
        LengthID INTEGER,
        ProductID INTEGER,
        RevisionCode VARCHAR(50) COLLATE NOCASE,
        ProdTypeTranslationID INTEGER,
        IsDeleted BOOLEAN,
        BundleCount SMALLINT,
        ProductDepth DOUBLE,
        ProductWeight DOUBLE))");
    d.execute(R"(CREATE TABLE ADDHangerTranslation (
        VelstronID VARCHAR(50) NOT NULL COLLATE NOCASE,
        VelstronGroupID VARCHAR(50) COLLATE NOCASE,
        ProductID INTEGER,
        LengthID INTEGER,
        ProdTypeTranslationID INTEGER NOT NULL,
        IsDeleted BOOLEAN,
        RevisionCode VARCHAR(50) COLLATE NOCASE))");
    d.execute(R"(CREATE TABLE ADDKVOInfo (
        "Program Name" VARCHAR(50) COLLATE NOCASE,
        Version VARCHAR(50) COLLATE NOCASE,
        Date DATETIME))");

    // The product sources name the row they stand for, so the merge can
    // write a new product's key into it.
    d.execute("DROP VIEW qryPredefinedProductsWithInv");
    d.execute("DROP VIEW qryProductsWithInvLengths");
    d.execute(R"(CREATE VIEW qryPredefinedProductsWithInv AS
        SELECT rowid AS SourceRowID, VLSGroupID, ProductID, AddAsProduct, Name, ProdTypeTranslationID, IsDeleted
        FROM AccessoryGroupTranslation WHERE COALESCE(DisplayInvAsLength, 0) = 0)");
    d.execute(R"(CREATE VIEW qryProductsWithInvLengths AS
        SELECT rowid AS SourceRowID, VLSGroupID, ProductID, AddAsProduct, Name, ProdTypeTranslationID, IsDeleted
        FROM AccessoryGroupTranslation WHERE COALESCE(DisplayInvAsLength, 0) <> 0)");

    // Every dealer row (Kind 1 group, 2 product, 3 stock length) that the
    // merge has ever linked. A withdrawal ends with the links cleared, so
    // without it a maker's product could not be told from one the dealer made.
    d.execute(R"(CREATE TABLE CatalogueLinked (
        Kind INTEGER NOT NULL,
        DealerID INTEGER NOT NULL,
        PRIMARY KEY (Kind, DealerID)))");
    // What the last report said the merge kept, and why: a run that finds
    // the same says nothing.
    d.execute(R"(CREATE TABLE CatalogueKept (
        Kind INTEGER NOT NULL,
        DealerID INTEGER NOT NULL,
        Reasons TEXT NOT NULL,
        PRIMARY KEY (Kind, DealerID)))");
}

// A withdrawn row keeps its links, so that the catalogue merge can find the
// dealer rows to withdraw; to the job import it names no dealer row. The
// accessory items name their own row, since only the first row of an item id
// answers for it.
void keepLinksOfWithdrawnRows(db::Database& d) {
    d.execute("DROP VIEW qryProductTranslation");
    d.execute(R"(CREATE VIEW qryProductTranslation AS
        SELECT p.VelstronID, p.IsCuttable, p.DisplayInvAsLength,
               CASE WHEN COALESCE(p.IsDeleted, 0) <> 0 THEN NULL ELSE p.LengthID END AS LengthID,
               CASE WHEN COALESCE(p.IsDeleted, 0) <> 0 THEN NULL ELSE p.ProductID END AS ProductID,
               t.ProductGroupID, p.VelstronProductType, p.VelstronLabel, p.ProdTypeTranslationID, p.IsDeleted
        FROM ProductTranslationTable p
        LEFT JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = p.ProdTypeTranslationID)");
    d.execute("DROP VIEW qryAccessoryLengthsForDealer");
    d.execute("DROP VIEW qryMiscAccessoryLengthsForDealer");
    d.execute(R"(CREATE VIEW qryAccessoryLengthsForDealer AS
        SELECT p.rowid AS ItemRowID, p.LengthID, p.IsDeleted, p.VelstronID, a.ProductID, t.ProductGroupID, p.VelstronLabel
        FROM ProductTranslationTable p
        JOIN AccessoryGroupTranslation a ON a.ProductJoinField = p.AccessoryGroupTranslationID
        JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = a.ProdTypeTranslationID
        WHERE COALESCE(p.IsAccessoryInVLS, 0) <> 0)");
    d.execute(R"(CREATE VIEW qryMiscAccessoryLengthsForDealer AS
        SELECT p.rowid AS ItemRowID, p.LengthID, p.IsDeleted, p.VelstronID, m.ProductID, t.ProductGroupID, p.VelstronLabel
        FROM ProductTranslationTable p
        JOIN MiscAccessoryGroupTranslation m ON m.VLSGroupID = p.MiscAccessoryGroupTranslationID
        JOIN ProductTypeTranslation t ON t.ProdTypeTranslationID = m.ProdTypeTranslationID
        WHERE COALESCE(p.IsMiscAccessoryInVLS, 0) <> 0)");
}

}  // namespace

std::vector<Step> translationSteps() {
    // The last step puts the case-insensitive indexes of older files in the
    // order of today's comparison, which folds every letter, not only A to Z.
    return {createTranslationTables, addUpdateAndLedgerTables, keepLinksOfWithdrawnRows,
            &db::Database::rebuildCaseInsensitiveIndexes};
}

}  // namespace plankora::schema
