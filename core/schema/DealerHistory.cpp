// The dealer database's cut history (one cut order per deduction with its
// order and job legends, cut patterns and shipped items), the widening of
// the plot-label columns, and the history queries of the reports.

#include "DealerHistory.h"

#include "Schema.h"

#include "core/db/TableDef.h"

namespace plankora::schema {

void createCutHistoryTables(db::Database& d) {
    d.execute(R"(ALTER TABLE CutOrder ADD COLUMN CutListNotes TEXT COLLATE NOCASE)");

    // The history keeps the numbers of orders that may be deleted later, so
    // OrderID is no relation. Legends go with their cut order.
    d.execute(R"(CREATE TABLE OrderLegend (
        OrderLegendID INTEGER PRIMARY KEY AUTOINCREMENT,
        Number VARCHAR(35) COLLATE NOCASE,
        OrderID INTEGER,
        OrderLabel VARCHAR(50) COLLATE NOCASE,
        ShipDate VARCHAR(50) COLLATE NOCASE,
        ShipTo VARCHAR(50) COLLATE NOCASE,
        CutOrderID INTEGER NOT NULL REFERENCES CutOrder (CutOrderID) ON DELETE CASCADE))");
    d.execute(R"(CREATE INDEX "OrderLegend.CutOrderID" ON OrderLegend (CutOrderID))");
    d.execute(R"(CREATE INDEX "OrderLegend.OrderID" ON OrderLegend (OrderID))");

    d.execute(R"(CREATE TABLE JobLegend (
        JobLegendID INTEGER PRIMARY KEY AUTOINCREMENT,
        OrderLegendID INTEGER NOT NULL REFERENCES OrderLegend (OrderLegendID) ON DELETE CASCADE,
        JobLevelLabel VARCHAR(50) COLLATE NOCASE,
        JobLevelName TEXT COLLATE NOCASE))");
    d.execute(R"(CREATE INDEX "JobLegend.OrderLegendID" ON JobLegend (OrderLegendID))");

    // One fall column of the three is written per pattern; the others keep
    // their 0. A product that leaves the catalogue leaves its history rows
    // behind, so ProductID is no relation either.
    d.execute(R"(CREATE TABLE CutPattern (
        CutPatternID INTEGER PRIMARY KEY AUTOINCREMENT,
        QtyPulled SMALLINT NOT NULL DEFAULT 0,
        PullLen FLOAT NOT NULL DEFAULT 0,
        Waste FLOAT NOT NULL DEFAULT 0,
        PencilTrimWaste FLOAT NOT NULL DEFAULT 0,
        Fall FLOAT NOT NULL DEFAULT 0,
        ProductID INTEGER NOT NULL,
        CutOrderID INTEGER NOT NULL REFERENCES CutOrder (CutOrderID) ON DELETE CASCADE))");
    d.execute(R"(CREATE INDEX "CutPattern.CutOrderID" ON CutPattern (CutOrderID))");
    d.execute(R"(CREATE INDEX "CutPattern.ProductID" ON CutPattern (ProductID))");

    // A shipped item without a legend row keeps JobLegendID empty.
    d.execute(R"(CREATE TABLE ShippedCutItem (
        CutItemID INTEGER PRIMARY KEY AUTOINCREMENT,
        CutLen FLOAT NOT NULL DEFAULT 0,
        CutPatternID INTEGER NOT NULL REFERENCES CutPattern (CutPatternID) ON DELETE CASCADE,
        ShipLen FLOAT NOT NULL DEFAULT 0,
        JobLegendID INTEGER REFERENCES JobLegend (JobLegendID) ON DELETE SET NULL,
        PlotLabel VARCHAR(255) COLLATE NOCASE))");
    d.execute(R"(CREATE INDEX "ShippedCutItem.CutPatternID" ON ShippedCutItem (CutPatternID))");

    // The catalogue update deletes a withdrawn stock length together with
    // the shipped rows that name it.
    d.execute(R"(CREATE TABLE ShippedNonCuttableItems (
        ShippedNonCuttableID INTEGER PRIMARY KEY AUTOINCREMENT,
        LengthID INTEGER NOT NULL REFERENCES Lengths (LengthsID) ON DELETE CASCADE,
        Qty SMALLINT NOT NULL DEFAULT 0,
        PlotLabel VARCHAR(255) COLLATE NOCASE,
        JobLegendID INTEGER REFERENCES JobLegend (JobLegendID) ON DELETE SET NULL))");
    d.execute(R"(CREATE INDEX "ShippedNonCuttableItems.LengthID" ON ShippedNonCuttableItems (LengthID))");
}

// Plot labels of older files may be declared shorter than 255 characters.
// The column is replaced by a wide one, which then stands last; the step runs
// in one transaction, so an interruption leaves the file as it was.
void widenPlotLabels(db::Database& d) {
    static const char* const tables[] = {"CuttableOrderDetails", "NonCuttableOrderDetails", "ShippedCutItem",
                                         "ShippedNonCuttableItems"};
    const QString plotLabel = QStringLiteral("PlotLabel");
    const QString temp = QStringLiteral("temp");
    for (const char* name : tables) {
        db::TableDef table = d.tableDef(QString::fromLatin1(name));
        const auto field = table.field(plotLabel);
        if (!field)
            throw db::DbError(db::err::ItemNotFound,
                              QStringLiteral("The table %1 has no column %2.").arg(QString::fromLatin1(name), plotLabel));
        if (field->type != db::FieldType::Text || field->size == 0 || field->size >= 255)
            continue;
        table.addColumn({temp, db::FieldType::Text, 255});
        d.execute(QStringLiteral("UPDATE %1 SET %2 = %3").arg(db::quoteIdentifier(table.name()), db::quoteIdentifier(temp),
                                                               db::quoteIdentifier(plotLabel)));
        table.dropColumn(plotLabel);
        table.renameColumn(temp, plotLabel);
    }
}

// ---------------------------------------------------------------------------
// History queries

namespace {

const QString kPurchaseHistory = QStringLiteral("qryPurchaseHistory");
const QString kPurchaseHistoryByVendor = QStringLiteral("qryPurchaseHistoryByVendor");
const QString kWasteTotalAndPercent = QStringLiteral("qryWasteHistory_TotalAndPercent");
const QString kWasteTotalsPerPattern = QStringLiteral("qryWasteHistory_TotalsPerPattern");
const QString kCutTotals = QStringLiteral("qryCutHistory_TotalCuts");
const QString kCutTotalsByLocation = QStringLiteral("qryCutHistory_TotalCuts_ByLocation");
// The inner queries of the cut totals (the first name has always been
// spelt with three t).
const QString kCutsPerPattern = QStringLiteral("qryCutHistory_CountCutsPerPatttern");
const QString kCutsPerPatternByLocation = QStringLiteral("qryCutHistory_CountCutsPerPattern_ByLocation");

// Every history query takes its parameters in this order: ?1, ?2, ?3.
// Report selection: a product counts when it or its group is chosen, a stock
// length also when its product is, a location when it or its customer is.
const QStringList kHistoryParameters = {QStringLiteral("Accumulate"), QStringLiteral("StartDate"), QStringLiteral("EndDate")};

// The period a date belongs to, by the accumulation code (?1, any letter
// case): "d" the day as "05-Mar-2005", "m" month and year ("3/2005"), "q"
// quarter and year ("1/2005"), anything else the year ("2005").
QString dateGroup(const QString& column) {
    const QString month = QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(column);
    const QString year = QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(column);
    return QStringLiteral("CASE lower(?1)"
                          " WHEN 'd' THEN strftime('%d', %1) || '-' || substr('JanFebMarAprMayJunJulAugSepOctNovDec', 3 * %2 - 2, 3)"
                          " || '-' || strftime('%Y', %1)"
                          " WHEN 'm' THEN %2 || '/' || %3"
                          " WHEN 'q' THEN ((%2 + 2) / 3) || '/' || %3"
                          " ELSE CAST(%3 AS TEXT) END")
        .arg(column, month, year);
}

// The period from the first moment of StartDate (?2) to the last of EndDate
// (?3): stamps with a time of day on the last day belong to it.
QString inPeriod(const QString& column) {
    return QStringLiteral("%1 >= date(?2) AND %1 < date(?3, '+1 day')").arg(column);
}

QString purchaseHistory(bool byVendor) {
    const QString vendor = byVendor ? QStringLiteral("po.VendorName AS VendorName, ") : QString();
    const QString vendorGroup = byVendor ? QStringLiteral("po.VendorName, ") : QString();
    return QStringLiteral(
               "SELECT %1%2 AS DateGroup, g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\","
               " p.ProductID AS ProductID, p.Name AS \"Products.Name\", p.\"ProductSKU#\" AS \"ProductSKU#\","
               " SUM(CASE WHEN d.Bundles <> 0 THEN p.PiecesPerBundle * d.NumReceived ELSE d.NumReceived END) AS TotalReceived,"
               " l.Length AS Length, l.Name AS \"Lengths.Name\""
               " FROM PO po"
               " JOIN PODetails d ON d.PurchaseOrderID = po.PurchaseOrderID"
               " JOIN Lengths l ON l.LengthsID = d.LengthID"
               " JOIN ProductGroups g ON g.ProductGroupID = l.ProductGroupID"
               " JOIN Products p ON p.ProductID = l.ProductID"
               " WHERE po.Status = 2 AND (l.IsSelected <> 0 OR p.IsSelected <> 0 OR g.IsSelected <> 0) AND %3"
               " GROUP BY %4DateGroup, g.ProductGroupID, g.Name, p.ProductID, p.Name, p.\"ProductSKU#\", l.Length, l.Name")
        .arg(vendor, dateGroup(QStringLiteral("po.DateReceived")), inPeriod(QStringLiteral("po.DateReceived")), vendorGroup);
}

// Used length (pieces pulled times the pulled length less the fall) and
// waste (the pencil trim when there is one, else the waste) per product and
// period, for selected products, where any length was used.
QString wasteTotalsPerPattern() {
    return QStringLiteral(
               "SELECT g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", p.ProductID AS ProductID,"
               " p.Name AS \"Products.Name\", p.\"ProductSKU#\" AS \"ProductSKU#\", %1 AS DateGroup,"
               " SUM(cp.QtyPulled * (cp.PullLen - cp.Fall)) AS TotalSpec,"
               " SUM(CASE WHEN cp.PencilTrimWaste > 0 THEN cp.QtyPulled * cp.PencilTrimWaste ELSE cp.QtyPulled * cp.Waste END)"
               " AS TotalWastePerPattern"
               " FROM CutPattern cp"
               " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
               " JOIN Products p ON p.ProductID = cp.ProductID"
               " JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
               " WHERE (p.IsSelected <> 0 OR g.IsSelected <> 0) AND %2"
               " GROUP BY g.ProductGroupID, g.Name, p.ProductID, p.Name, p.\"ProductSKU#\", DateGroup"
               " HAVING SUM(cp.QtyPulled * (cp.PullLen - cp.Fall)) > 0")
        .arg(dateGroup(QStringLiteral("c.CutDate")), inPeriod(QStringLiteral("c.CutDate")));
}

// The waste as a percentage of the used length, written with two decimals
// and a percent sign.
QString wasteTotalAndPercent() {
    return QStringLiteral(
               "WITH %1 AS (%2)"
               " SELECT ProductGroupID, \"ProductGroups.Name\", ProductID, \"Products.Name\", \"ProductSKU#\", DateGroup,"
               " TotalWastePerPattern, printf('%.2f%%', 100.0 * TotalWastePerPattern / TotalSpec) AS PrcntOfSpec,"
               " TotalSpec AS TotalLF"
               " FROM %1")
        .arg(kWasteTotalsPerPattern, wasteTotalsPerPattern());
}

// The number of cuts of each length in each pattern of a cut order in the
// period, for selected products.
QString cutsPerPattern() {
    return QStringLiteral(
               "SELECT s.CutPatternID AS CutPatternID, cp.ProductID AS ProductID, s.CutLen AS CutLen, %1 AS DateGroup,"
               " COUNT(s.CutLen) AS CountOfCutLen"
               " FROM ShippedCutItem s"
               " JOIN CutPattern cp ON cp.CutPatternID = s.CutPatternID"
               " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
               " JOIN Products p ON p.ProductID = cp.ProductID"
               " JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
               " WHERE (p.IsSelected <> 0 OR g.IsSelected <> 0) AND %2"
               " GROUP BY s.CutPatternID, cp.ProductID, s.CutLen, DateGroup")
        .arg(dateGroup(QStringLiteral("c.CutDate")), inPeriod(QStringLiteral("c.CutDate")));
}

// The same per location, for selected customers and locations. A cut
// belongs to the order its legend row names; a cut without one (an item
// that came from no job file) to the first order of its cut order.
QString cutsPerPatternByLocation() {
    return QStringLiteral(
               "SELECT s.CutPatternID AS CutPatternID, cp.ProductID AS ProductID, s.CutLen AS CutLen, %1 AS DateGroup,"
               " o.LocationID AS LocationID, COUNT(s.CutLen) AS CountOfCutLen"
               " FROM ShippedCutItem s"
               " JOIN CutPattern cp ON cp.CutPatternID = s.CutPatternID"
               " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
               " JOIN Products p ON p.ProductID = cp.ProductID"
               " JOIN \"Order\" o ON o.OrderID = COALESCE("
               "(SELECT ol.OrderID FROM JobLegend jl JOIN OrderLegend ol ON ol.OrderLegendID = jl.OrderLegendID"
               " WHERE jl.JobLegendID = s.JobLegendID),"
               " (SELECT ol.OrderID FROM OrderLegend ol WHERE ol.CutOrderID = cp.CutOrderID ORDER BY ol.OrderLegendID LIMIT 1))"
               " JOIN Location loc ON loc.LocationID = o.LocationID"
               " JOIN Customer cu ON cu.CustomerID = loc.CustomerID"
               " JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
               " WHERE (p.IsSelected <> 0 OR g.IsSelected <> 0) AND (loc.IsSelected <> 0 OR cu.IsSelected <> 0) AND %2"
               " GROUP BY s.CutPatternID, cp.ProductID, s.CutLen, DateGroup, o.LocationID")
        .arg(dateGroup(QStringLiteral("c.CutDate")), inPeriod(QStringLiteral("c.CutDate")));
}

// Pieces cut of each length per product and period: the cuts of a length in
// a pattern times the pieces pulled for it, summed.
QString cutTotals() {
    return QStringLiteral(
               "WITH %1 AS (%2)"
               " SELECT g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", p.ProductID AS ProductID,"
               " p.Name AS \"Products.Name\", p.\"ProductSKU#\" AS \"ProductSKU#\", q.CutLen AS CutLen,"
               " SUM(q.CountOfCutLen * cp.QtyPulled) AS TotalCuts, q.DateGroup AS DateGroup"
               " FROM %1 q"
               " JOIN CutPattern cp ON cp.CutPatternID = q.CutPatternID"
               " JOIN Products p ON p.ProductID = q.ProductID"
               " JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
               " GROUP BY g.ProductGroupID, g.Name, p.ProductID, p.Name, p.\"ProductSKU#\", q.CutLen, q.DateGroup"
               " ORDER BY g.Name DESC, p.Name DESC, q.CutLen")
        .arg(kCutsPerPattern, cutsPerPattern());
}

QString cutTotalsByLocation() {
    return QStringLiteral(
               "WITH %1 AS (%2)"
               " SELECT g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", p.ProductID AS ProductID,"
               " p.Name AS \"Products.Name\", p.\"ProductSKU#\" AS \"ProductSKU#\", cu.Name AS \"Customer.Name\","
               " loc.Name AS \"Location.Name\", q.CutLen AS CutLen, SUM(q.CountOfCutLen * cp.QtyPulled) AS TotalCuts,"
               " q.DateGroup AS DateGroup"
               " FROM %1 q"
               " JOIN Location loc ON loc.LocationID = q.LocationID"
               " JOIN Customer cu ON cu.CustomerID = loc.CustomerID"
               " JOIN CutPattern cp ON cp.CutPatternID = q.CutPatternID"
               " JOIN Products p ON p.ProductID = q.ProductID"
               " JOIN ProductGroups g ON g.ProductGroupID = p.ProductGroupID"
               " GROUP BY g.ProductGroupID, g.Name, p.ProductID, p.Name, p.\"ProductSKU#\", cu.Name, loc.Name, q.CutLen, q.DateGroup"
               " ORDER BY g.Name DESC, p.Name DESC, cu.Name, loc.Name")
        .arg(kCutsPerPatternByLocation, cutsPerPatternByLocation());
}

}  // namespace

QStringList historyQueryNames() {
    return {kPurchaseHistory, kPurchaseHistoryByVendor, kWasteTotalAndPercent, kWasteTotalsPerPattern, kCutTotals,
            kCutTotalsByLocation};
}

QString GetUpgradedQuerySQL(const QString& queryName) {
    if (queryName == kPurchaseHistory)
        return purchaseHistory(false);
    if (queryName == kPurchaseHistoryByVendor)
        return purchaseHistory(true);
    if (queryName == kWasteTotalAndPercent)
        return wasteTotalAndPercent();
    if (queryName == kWasteTotalsPerPattern)
        return wasteTotalsPerPattern();
    if (queryName == kCutTotals)
        return cutTotals();
    if (queryName == kCutTotalsByLocation)
        return cutTotalsByLocation();
    return QString();
}

bool QueryHasField(db::QueryDef& query, const QString& fieldName) {
    try {
        return query.fieldNames().contains(fieldName, Qt::CaseSensitive);
    } catch (const db::DbError&) {
        return false;
    }
}

void setHistoryPeriod(db::QueryDef& query, const QDate& startDate, const QDate& endDate, const QString& accumulate) {
    query.setParameter(QStringLiteral("Accumulate"), accumulate);
    query.setParameter(QStringLiteral("StartDate"), startDate);
    query.setParameter(QStringLiteral("EndDate"), endDate);
}

db::QueryTable historyQueries() {
    db::QueryTable r;
    for (const QString& name : historyQueryNames())
        r.push_back({name, GetUpgradedQuerySQL(name), kHistoryParameters});
    r.push_back({kCutsPerPattern, cutsPerPattern(), kHistoryParameters});
    r.push_back({kCutsPerPatternByLocation, cutsPerPatternByLocation(), kHistoryParameters});
    return r;
}

}  // namespace plankora::schema
