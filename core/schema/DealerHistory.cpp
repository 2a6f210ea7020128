// The dealer database's cut history (one cut order per deduction with its
// order and job legends, cut patterns and shipped items), the widening of
// the plot-label columns, and the history queries of the reports.

#include "DealerHistory.h"

#include "Schema.h"

#include "core/db/Recordset.h"
#include "core/db/TableDef.h"

namespace plankora::schema {

using namespace db::columns;

void createCutHistoryTables(db::Database& d) {
    d.tableDef("CutOrder").addColumn(memo("CutListNotes"));

    // The history keeps the numbers of orders that may be deleted later, so
    // OrderID is no relation. Legends go with their cut order.
    const auto cutOrder = [](const QString& name) {
        return longInt(name).notNull().referencing("CutOrder", "CutOrderID", db::OnDelete::Cascade);
    };
    d.createTable("OrderLegend", {autoKey("OrderLegendID"), text("Number", 35), longInt("OrderID"), text("OrderLabel", 50),
                                  text("ShipDate", 50), text("ShipTo", 50), cutOrder("CutOrderID")});
    d.execute(R"(CREATE INDEX "OrderLegend.CutOrderID" ON OrderLegend (CutOrderID))");
    d.execute(R"(CREATE INDEX "OrderLegend.OrderID" ON OrderLegend (OrderID))");

    d.createTable("JobLegend",
                  {autoKey("JobLegendID"),
                   longInt("OrderLegendID").notNull().referencing("OrderLegend", "OrderLegendID", db::OnDelete::Cascade),
                   text("JobLevelLabel", 50), memo("JobLevelName")});
    d.execute(R"(CREATE INDEX "JobLegend.OrderLegendID" ON JobLegend (OrderLegendID))");

    // One fall column of the three is written per pattern; the others keep
    // their 0. A product that leaves the catalogue leaves its history rows
    // behind, so ProductID is no relation either.
    d.createTable("CutPattern", {autoKey("CutPatternID"), shortInt("QtyPulled").orZero(), single("PullLen").orZero(),
                                 single("Waste").orZero(), single("PencilTrimWaste").orZero(), single("Fall").orZero(),
                                 longInt("ProductID").notNull(), cutOrder("CutOrderID")});
    d.execute(R"(CREATE INDEX "CutPattern.CutOrderID" ON CutPattern (CutOrderID))");
    d.execute(R"(CREATE INDEX "CutPattern.ProductID" ON CutPattern (ProductID))");

    // A shipped item without a legend row keeps JobLegendID empty.
    const auto jobLegend = longInt("JobLegendID").referencing("JobLegend", "JobLegendID", db::OnDelete::SetNull);
    d.createTable("ShippedCutItem",
                  {autoKey("CutItemID"), single("CutLen").orZero(),
                   longInt("CutPatternID").notNull().referencing("CutPattern", "CutPatternID", db::OnDelete::Cascade),
                   single("ShipLen").orZero(), jobLegend, text("PlotLabel", 255)});
    d.execute(R"(CREATE INDEX "ShippedCutItem.CutPatternID" ON ShippedCutItem (CutPatternID))");

    // Made with a relation to the stock length; the history's own columns
    // replace it later (keepHistoryOfDeletedRows).
    d.createTable("ShippedNonCuttableItems",
                  {autoKey("ShippedNonCuttableID"),
                   longInt("LengthID").notNull().referencing("Lengths", "LengthsID", db::OnDelete::Cascade),
                   shortInt("Qty").orZero(), text("PlotLabel", 255), jobLegend});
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
        table.addColumn(text(temp, 255));
        d.execute(QStringLiteral("UPDATE %1 SET %2 = %3").arg(d.quoteName(table.name()), d.quoteName(temp), d.quoteName(plotLabel)));
        table.dropColumn(plotLabel);
        table.renameColumn(temp, plotLabel);
    }
}

// The history outlives the catalogue and the orders it was cut from: a
// stock length, a product or an order deleted later takes none of its rows,
// and each row keeps what the reports print of them. A shipped whole length
// keeps its product, its length and its name; a cut pattern its product's
// group, name and SKU; an order's legend its location. The reports read the
// catalogue's current values while the rows are there, these once they have
// gone. The rows written before are given the values of today's catalogue.
void keepHistoryOfDeletedRows(db::Database& d) {
    db::TableDef patterns = d.tableDef("CutPattern");
    patterns.addColumn(longInt("ProductGroupID"));
    patterns.addColumn(text("Product", 50));
    patterns.addColumn(text("ProductSKU#", 50));
    d.execute(R"(UPDATE CutPattern SET
        ProductGroupID = (SELECT p.ProductGroupID FROM Products p WHERE p.ProductID = CutPattern.ProductID),
        Product = (SELECT p.Name FROM Products p WHERE p.ProductID = CutPattern.ProductID),
        "ProductSKU#" = (SELECT p."ProductSKU#" FROM Products p WHERE p.ProductID = CutPattern.ProductID))");

    d.tableDef("OrderLegend").addColumn(longInt("LocationID"));
    d.execute(R"(UPDATE OrderLegend SET LocationID = (SELECT o.LocationID FROM "Order" o WHERE o.OrderID = OrderLegend.OrderID))");

    // The shipped whole lengths lose their relation to the stock length (it
    // deleted them with the length), so the table is built anew around its
    // rows, keys and numbering. The views over it go first and come back
    // with the history's columns.
    dropReportViews(d);
    const auto lastKey = d.lastKeyGiven(QStringLiteral("ShippedNonCuttableItems"));
    d.createTable("ShippedNonCuttableItems__new",
                  {autoKey("ShippedNonCuttableID"), longInt("LengthID").notNull(), shortInt("Qty").orZero(), text("PlotLabel", 255),
                   longInt("JobLegendID").referencing("JobLegend", "JobLegendID", db::OnDelete::SetNull), longInt("ProductID"),
                   longInt("ProductGroupID"), single("Length"), text("LengthName", 50), text("Product", 50),
                   text("ProductSKU#", 50)});
    d.execute(R"(INSERT INTO ShippedNonCuttableItems__new
        (ShippedNonCuttableID, LengthID, Qty, PlotLabel, JobLegendID, ProductID, ProductGroupID, Length, LengthName, Product,
         "ProductSKU#")
        SELECT n.ShippedNonCuttableID, n.LengthID, n.Qty, n.PlotLabel, n.JobLegendID, l.ProductID, l.ProductGroupID, l.Length,
               l.Name, p.Name, p."ProductSKU#"
        FROM ShippedNonCuttableItems n
        LEFT JOIN Lengths l ON l.LengthsID = n.LengthID
        LEFT JOIN Products p ON p.ProductID = l.ProductID)");
    d.execute(R"(DROP TABLE ShippedNonCuttableItems)");
    d.execute(R"(ALTER TABLE ShippedNonCuttableItems__new RENAME TO ShippedNonCuttableItems)");
    d.execute(R"(CREATE INDEX "ShippedNonCuttableItems.LengthID" ON ShippedNonCuttableItems (LengthID))");
    // Keys of rows deleted before are not given out again.
    if (lastKey)
        d.keepKeysAbove(QStringLiteral("ShippedNonCuttableItems"), *lastKey);
    createReportViews(d);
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

// Every history query takes its parameters in this order: ?1, ?2, ?3. The
// rows carry the ids of what they are about (product group, product, and
// stock length or customer and location), by which the report keeps those
// of the workstation's report selection.
const QStringList kHistoryParameters = {QStringLiteral("Accumulate"), QStringLiteral("StartDate"), QStringLiteral("EndDate")};

// The period a date belongs to, by the accumulation code (?1, any letter
// case): "d" the day as "05-Mar-2005", "m" month and year ("3/2005"), "q"
// quarter and year ("1/2005"), anything else the year ("2005").
// Dates are stored as ISO text ("2005-03-05" or "2005-03-05T10:00:00.000")
// on a file and on a server alike, so their parts are read by position, in
// SQL both engines take.
QString dateGroup(const QString& column) {
    const QString month = QStringLiteral("CAST(substr(%1, 6, 2) AS INTEGER)").arg(column);
    const QString year = QStringLiteral("CAST(substr(%1, 1, 4) AS INTEGER)").arg(column);
    return QStringLiteral("CASE lower(?1)"
                          " WHEN 'd' THEN substr(%1, 9, 2) || '-' || substr('JanFebMarAprMayJunJulAugSepOctNovDec', 3 * %2 - 2, 3)"
                          " || '-' || substr(%1, 1, 4)"
                          " WHEN 'm' THEN %2 || '/' || %3"
                          " WHEN 'q' THEN ((%2 + 2) / 3) || '/' || %3"
                          " ELSE CAST(%3 AS TEXT) END")
        .arg(column, month, year);
}

// The period from the first moment of StartDate (?2) to the last of EndDate
// (?3): stamps with a time of day on the last day belong to it.
QString inPeriod(const QString& column) {
    return QStringLiteral("substr(%1, 1, 10) >= substr(?2, 1, 10) AND substr(%1, 1, 10) <= substr(?3, 1, 10)").arg(column);
}

// A non-negative number as text with two decimals ("10.37"), in SQL both
// engines take.
QString withTwoDecimals(const QString& value) {
    const QString hundredths = QStringLiteral("CAST(ROUND(100 * (%1)) AS INTEGER)").arg(value);
    const QString cents = QStringLiteral("('0' || CAST(%1 % 100 AS TEXT))").arg(hundredths);
    return QStringLiteral("CAST(%1 / 100 AS TEXT) || '.' || substr(%2, length(%2) - 1, 2)").arg(hundredths, cents);
}

// A cut pattern's product and group: the catalogue's rows, and for a product
// deleted since the group and names the pattern kept.
QString patternProductJoins(const QString& pattern) {
    return QStringLiteral("LEFT JOIN Products p ON p.ProductID = %1.ProductID"
                          " JOIN ProductGroups g ON g.ProductGroupID = COALESCE(p.ProductGroupID, %1.ProductGroupID)")
        .arg(pattern);
}
const QString kProductName = QStringLiteral("COALESCE(p.Name, cp.Product)");
const QString kProductSku = QStringLiteral("COALESCE(p.\"ProductSKU#\", cp.\"ProductSKU#\")");

QString purchaseHistory(bool byVendor) {
    const QString vendor = byVendor ? QStringLiteral("po.VendorName AS VendorName, ") : QString();
    const QString vendorGroup = byVendor ? QStringLiteral("po.VendorName, ") : QString();
    return QStringLiteral(
               "SELECT %1%2 AS DateGroup, g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\","
               " p.ProductID AS ProductID, p.Name AS \"Products.Name\", p.\"ProductSKU#\" AS \"ProductSKU#\","
               " SUM(CASE WHEN d.Bundles <> 0 THEN p.PiecesPerBundle * d.NumReceived ELSE d.NumReceived END) AS TotalReceived,"
               " l.Length AS Length, l.Name AS \"Lengths.Name\", l.LengthsID AS LengthsID"
               " FROM PO po"
               " JOIN PODetails d ON d.PurchaseOrderID = po.PurchaseOrderID"
               " JOIN Lengths l ON l.LengthsID = d.LengthID"
               " JOIN ProductGroups g ON g.ProductGroupID = l.ProductGroupID"
               " JOIN Products p ON p.ProductID = l.ProductID"
               " WHERE po.Status = 2 AND %3"
               " GROUP BY %4DateGroup, g.ProductGroupID, g.Name, p.ProductID, p.Name, p.\"ProductSKU#\", l.Length, l.Name, l.LengthsID")
        .arg(vendor, dateGroup(QStringLiteral("po.DateReceived")), inPeriod(QStringLiteral("po.DateReceived")), vendorGroup);
}

// Used length (pieces pulled times the pulled length less the fall) and
// waste (the pencil trim when there is one, else the waste) per product and
// period, where any length was used.
QString wasteTotalsPerPattern() {
    return QStringLiteral(
               "SELECT g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", cp.ProductID AS ProductID,"
               " %3 AS \"Products.Name\", %4 AS \"ProductSKU#\", %1 AS DateGroup,"
               " SUM(cp.QtyPulled * (cp.PullLen - cp.Fall)) AS TotalSpec,"
               " SUM(CASE WHEN cp.PencilTrimWaste > 0 THEN cp.QtyPulled * cp.PencilTrimWaste ELSE cp.QtyPulled * cp.Waste END)"
               " AS TotalWastePerPattern"
               " FROM CutPattern cp"
               " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
               " %5"
               " WHERE %2"
               " GROUP BY g.ProductGroupID, g.Name, cp.ProductID, %3, %4, DateGroup"
               " HAVING SUM(cp.QtyPulled * (cp.PullLen - cp.Fall)) > 0")
        .arg(dateGroup(QStringLiteral("c.CutDate")), inPeriod(QStringLiteral("c.CutDate")), kProductName, kProductSku,
             patternProductJoins(QStringLiteral("cp")));
}

// The waste as a percentage of the used length, written with two decimals
// and a percent sign.
QString wasteTotalAndPercent() {
    return QStringLiteral(
               "WITH %1 AS (%2)"
               " SELECT ProductGroupID, \"ProductGroups.Name\", ProductID, \"Products.Name\", \"ProductSKU#\", DateGroup,"
               " TotalWastePerPattern, %3 || '%' AS PrcntOfSpec,"
               " TotalSpec AS TotalLF"
               " FROM %1")
        .arg(kWasteTotalsPerPattern, wasteTotalsPerPattern(),
             withTwoDecimals(QStringLiteral("COALESCE(100.0 * TotalWastePerPattern / NULLIF(TotalSpec, 0), 0)")));
}

// The number of cuts of each length in each pattern of a cut order in the
// period.
QString cutsPerPattern() {
    return QStringLiteral(
               "SELECT s.CutPatternID AS CutPatternID, cp.ProductID AS ProductID, s.CutLen AS CutLen, %1 AS DateGroup,"
               " COUNT(s.CutLen) AS CountOfCutLen"
               " FROM ShippedCutItem s"
               " JOIN CutPattern cp ON cp.CutPatternID = s.CutPatternID"
               " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
               " %3"
               " WHERE %2"
               " GROUP BY s.CutPatternID, cp.ProductID, s.CutLen, DateGroup")
        .arg(dateGroup(QStringLiteral("c.CutDate")), inPeriod(QStringLiteral("c.CutDate")), patternProductJoins(QStringLiteral("cp")));
}

// The same per location. A cut
// belongs to the order its legend row names; a cut without one (an item
// that came from no job file) to the first order of its cut order. An
// order deleted since is at the location its legend kept.
QString cutsPerPatternByLocation() {
    return QStringLiteral(
               "SELECT s.CutPatternID AS CutPatternID, cp.ProductID AS ProductID, s.CutLen AS CutLen, %1 AS DateGroup,"
               " loc.LocationID AS LocationID, COUNT(s.CutLen) AS CountOfCutLen"
               " FROM ShippedCutItem s"
               " JOIN CutPattern cp ON cp.CutPatternID = s.CutPatternID"
               " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
               " %3"
               " JOIN OrderLegend ol ON ol.OrderLegendID = COALESCE("
               "(SELECT jl.OrderLegendID FROM JobLegend jl WHERE jl.JobLegendID = s.JobLegendID),"
               " (SELECT ol1.OrderLegendID FROM OrderLegend ol1 WHERE ol1.CutOrderID = cp.CutOrderID"
               " ORDER BY ol1.OrderLegendID LIMIT 1))"
               " LEFT JOIN \"Order\" o ON o.OrderID = ol.OrderID"
               " JOIN Location loc ON loc.LocationID = COALESCE(o.LocationID, ol.LocationID)"
               " JOIN Customer cu ON cu.CustomerID = loc.CustomerID"
               " WHERE %2"
               " GROUP BY s.CutPatternID, cp.ProductID, s.CutLen, DateGroup, loc.LocationID")
        .arg(dateGroup(QStringLiteral("c.CutDate")), inPeriod(QStringLiteral("c.CutDate")), patternProductJoins(QStringLiteral("cp")));
}

// Pieces cut of each length per product and period: the cuts of a length in
// a pattern times the pieces pulled for it, summed.
QString cutTotals() {
    return QStringLiteral(
               "WITH %1 AS (%2)"
               " SELECT g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", cp.ProductID AS ProductID,"
               " %3 AS \"Products.Name\", %4 AS \"ProductSKU#\", q.CutLen AS CutLen,"
               " SUM(q.CountOfCutLen * cp.QtyPulled) AS TotalCuts, q.DateGroup AS DateGroup"
               " FROM %1 q"
               " JOIN CutPattern cp ON cp.CutPatternID = q.CutPatternID"
               " %5"
               " GROUP BY g.ProductGroupID, g.Name, cp.ProductID, %3, %4, q.CutLen, q.DateGroup"
               " ORDER BY g.Name DESC, \"Products.Name\" DESC, q.CutLen")
        .arg(kCutsPerPattern, cutsPerPattern(), kProductName, kProductSku, patternProductJoins(QStringLiteral("cp")));
}

QString cutTotalsByLocation() {
    return QStringLiteral(
               "WITH %1 AS (%2)"
               " SELECT g.ProductGroupID AS ProductGroupID, g.Name AS \"ProductGroups.Name\", cp.ProductID AS ProductID,"
               " %3 AS \"Products.Name\", %4 AS \"ProductSKU#\", cu.Name AS \"Customer.Name\","
               " loc.Name AS \"Location.Name\", q.CutLen AS CutLen, SUM(q.CountOfCutLen * cp.QtyPulled) AS TotalCuts,"
               " q.DateGroup AS DateGroup, cu.CustomerID AS CustomerID, loc.LocationID AS LocationID"
               " FROM %1 q"
               " JOIN Location loc ON loc.LocationID = q.LocationID"
               " JOIN Customer cu ON cu.CustomerID = loc.CustomerID"
               " JOIN CutPattern cp ON cp.CutPatternID = q.CutPatternID"
               " %5"
               " GROUP BY g.ProductGroupID, g.Name, cp.ProductID, %3, %4, cu.Name, loc.Name, q.CutLen, q.DateGroup, cu.CustomerID,"
               " loc.LocationID"
               " ORDER BY g.Name DESC, \"Products.Name\" DESC, cu.Name, loc.Name")
        .arg(kCutsPerPatternByLocation, cutsPerPatternByLocation(), kProductName, kProductSku,
             patternProductJoins(QStringLiteral("cp")));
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
