// The dealer database's views that the cut list and the shipping ticket
// read: each is filtered by its caller with a bound CutOrderID (and OrderID)
// and sorted by a fixed ORDER BY of the caller.

#include "Schema.h"

namespace plankora::schema {

namespace {

// The order a shipped row belongs to: the order of its job legend row; a row
// without one belongs to the first order of its cut order.
QString legendOf(const QString& jobLegendID, const QString& cutOrderID) {
    return QStringLiteral(
               "COALESCE((SELECT jl.OrderLegendID FROM JobLegend jl WHERE jl.JobLegendID = %1),"
               " (SELECT ol.OrderLegendID FROM OrderLegend ol WHERE ol.CutOrderID = %2 ORDER BY ol.OrderLegendID LIMIT 1))")
        .arg(jobLegendID, cutOrderID);
}

// City, state and ZIP on one line.
QString cityLine(const QString& a) {
    return QStringLiteral("COALESCE(%1.City, '') || ', ' || COALESCE(%1.State, '') || ' ' || COALESCE(%1.ZIP, '')").arg(a);
}

// A pattern's product by its catalogue row, or as the pattern kept it once
// the product has gone.
const QString kPatternProduct = QStringLiteral("COALESCE(p.Name, cp.Product)");
const QString kPatternSku = QStringLiteral("COALESCE(p.\"ProductSKU#\", cp.\"ProductSKU#\")");

const char* const kReportViews[] = {"qryCutList", "qryCutList_Legend", "qryShipTicket_Addresses", "qryShipTicket_CutItems",
                                    "qryShipTicket_CutList", "qryShipTicket_NonCutItems"};

}  // namespace

void createReportViews(db::Database& d) {
    // One row per shipped cut item, with its pattern, product, cut order and
    // the labels of its order and design-job level.
    d.execute(QStringLiteral(
        "CREATE VIEW qryCutList AS"
        " SELECT cp.CutOrderID AS CutOrderID, cp.ProductID AS ProductID, cp.PullLen AS PullLen,"
        " cp.CutPatternID AS CutPatternID, s.CutItemID AS CutItemID,"
        " COALESCE(p.ProductGroupID, cp.ProductGroupID) AS ProductGroupID, %2 AS Product, %3 AS SKU,"
        " c.CutDate AS CutDate, c.CutListNotes AS CutListNotes,"
        " cp.QtyPulled AS QtyPulled, cp.Fall AS Fall, cp.PencilTrimWaste AS PencilTrimWaste, cp.Waste AS Waste,"
        " s.CutLen AS CutLen, s.ShipLen AS ShipLen, ol.OrderLabel AS OrderLabel, jl.JobLevelLabel AS JobLevelLabel,"
        " s.PlotLabel AS PlotLabel"
        " FROM ShippedCutItem s"
        " JOIN CutPattern cp ON cp.CutPatternID = s.CutPatternID"
        " JOIN CutOrder c ON c.CutOrderID = cp.CutOrderID"
        " LEFT JOIN Products p ON p.ProductID = cp.ProductID"
        " LEFT JOIN JobLegend jl ON jl.JobLegendID = s.JobLegendID"
        " LEFT JOIN OrderLegend ol ON ol.OrderLegendID = %1")
                  .arg(legendOf(QStringLiteral("s.JobLegendID"), QStringLiteral("cp.CutOrderID")), kPatternProduct,
                       kPatternSku));

    // One row per order legend and job legend of a cut order (an order
    // legend without job legends gives one row with empty job columns).
    d.execute(R"(CREATE VIEW qryCutList_Legend AS
        SELECT ol.CutOrderID AS CutOrderID, ol.OrderLegendID AS OrderLegendID, jl.JobLegendID AS JobLegendID,
               ol.Number AS OrderNumber, ol.OrderLabel AS OrderLabel, jl.JobLevelName AS JobLevelName,
               jl.JobLevelLabel AS JobLevelLabel
        FROM OrderLegend ol LEFT JOIN JobLegend jl ON jl.OrderLegendID = ol.OrderLegendID)");

    // The address block of a shipping ticket: one row per order of the cut
    // order, with its customer and location and both addresses. The legend
    // keeps the number, ship date, ship-to name and location of an order
    // deleted since.
    d.execute(QStringLiteral(
        "CREATE VIEW qryShipTicket_Addresses AS"
        " SELECT ol.CutOrderID AS CutOrderID, ol.OrderID AS OrderID, ol.Number AS OrderNumber,"
        " ol.OrderLegendID AS OrderLegendID, c.CutDate AS CutDate,"
        " COALESCE(o.WillCall, 0) AS WillCall, COALESCE(o.ShipDate, ol.ShipDate, '') AS ShipDate,"
        " COALESCE(o.ShipTo, ol.ShipTo, '') AS ShipTo, COALESCE(sa.Street, '') AS ShipStreet,"
        " CASE WHEN sa.AddressID IS NULL THEN '' ELSE %1 END AS ShipCityStateZip,"
        " COALESCE(sa.Phone, '') AS ShipPhone, COALESCE(sa.Fax, '') AS ShipFax,"
        " COALESCE(cu.Name, '') AS Customer, COALESCE(loc.Name, '') AS Location,"
        " COALESCE(ba.Street, '') AS BillStreet, CASE WHEN ba.AddressID IS NULL THEN '' ELSE %2 END AS BillCityStateZip,"
        " COALESCE(ba.Phone, '') AS BillPhone, COALESCE(ba.Fax, '') AS BillFax,"
        " COALESCE(o.ShippingTicketNotes, '') AS ShippingTicketNotes, COALESCE(o.Description, '') AS Description"
        " FROM OrderLegend ol"
        " JOIN CutOrder c ON c.CutOrderID = ol.CutOrderID"
        " LEFT JOIN \"Order\" o ON o.OrderID = ol.OrderID"
        " LEFT JOIN Address sa ON sa.AddressID = o.ShipToAddressID"
        " LEFT JOIN Location loc ON loc.LocationID = COALESCE(o.LocationID, ol.LocationID)"
        " LEFT JOIN Customer cu ON cu.CustomerID = loc.CustomerID"
        " LEFT JOIN Address ba ON ba.AddressID = loc.BillToAddressID")
                  .arg(cityLine(QStringLiteral("sa")), cityLine(QStringLiteral("ba"))));

    // The lengths shipped per order and product: pieces of one length and
    // plot label are counted together. The product's own columns are the
    // same on every row of a group; MAX picks that one value on either
    // engine (a server takes no column that is neither grouped nor
    // aggregated).
    d.execute(QStringLiteral(
        "CREATE VIEW qryShipTicket_CutItems AS"
        " SELECT ol.OrderID AS OrderID, ol.Number AS OrderNumber, MAX(COALESCE(p.ProductGroupID, cp.ProductGroupID)) AS ProductGroupID,"
        " MAX(COALESCE(g.IsKVO, 0)) AS IsKVO, cp.ProductID AS ProductID, cp.CutOrderID AS CutOrderID, MAX(%2) AS Product,"
        " MAX(%3) AS SKU, s.ShipLen AS ShipLen, SUM(cp.QtyPulled) AS QuantityPulled,"
        " COALESCE(s.PlotLabel, '') AS PlotLabel"
        " FROM ShippedCutItem s"
        " JOIN CutPattern cp ON cp.CutPatternID = s.CutPatternID"
        " LEFT JOIN Products p ON p.ProductID = cp.ProductID"
        " LEFT JOIN ProductGroups g ON g.ProductGroupID = COALESCE(p.ProductGroupID, cp.ProductGroupID)"
        " LEFT JOIN OrderLegend ol ON ol.OrderLegendID = %1"
        " GROUP BY ol.OrderID, ol.Number, cp.ProductID, cp.CutOrderID, s.ShipLen, COALESCE(s.PlotLabel, '')")
                  .arg(legendOf(QStringLiteral("s.JobLegendID"), QStringLiteral("cp.CutOrderID")), kPatternProduct,
                       kPatternSku));

    // The stock lengths pulled per product, for a cut order of one order.
    d.execute(QStringLiteral(
        "CREATE VIEW qryShipTicket_CutList AS"
        " SELECT ol.OrderID AS OrderID, ol.Number AS OrderNumber, MAX(COALESCE(p.ProductGroupID, cp.ProductGroupID)) AS ProductGroupID,"
        " MAX(COALESCE(g.IsKVO, 0)) AS IsKVO, cp.ProductID AS ProductID, cp.CutOrderID AS CutOrderID, MAX(%2) AS Product,"
        " MAX(%3) AS SKU, cp.PullLen AS PullLen, SUM(cp.QtyPulled) AS QuantityPulled"
        " FROM CutPattern cp"
        " LEFT JOIN Products p ON p.ProductID = cp.ProductID"
        " LEFT JOIN ProductGroups g ON g.ProductGroupID = COALESCE(p.ProductGroupID, cp.ProductGroupID)"
        " LEFT JOIN OrderLegend ol ON ol.OrderLegendID = %1"
        " GROUP BY ol.OrderID, ol.Number, cp.ProductID, cp.CutOrderID, cp.PullLen")
                  .arg(legendOf(QStringLiteral("NULL"), QStringLiteral("cp.CutOrderID")), kPatternProduct, kPatternSku));

    // The whole stock lengths shipped with a cut order; those deleted since
    // as the row kept them.
    d.execute(R"(CREATE VIEW qryShipTicket_NonCutItems AS
        SELECT ol.OrderID AS OrderID, ol.Number AS OrderNumber, COALESCE(l.ProductGroupID, n.ProductGroupID) AS ProductGroupID,
               COALESCE(g.IsKVO, 0) AS IsKVO, COALESCE(l.ProductID, n.ProductID) AS ProductID,
               COALESCE(p.Name, n.Product) AS Product, ol.CutOrderID AS CutOrderID,
               COALESCE(p."ProductSKU#", n."ProductSKU#") AS SKU, COALESCE(l.Length, n.Length) AS Length,
               COALESCE(l.Name, n.LengthName, '') AS LengthName, n.Qty AS Qty, COALESCE(n.PlotLabel, '') AS PlotLabel
        FROM ShippedNonCuttableItems n
        JOIN JobLegend jl ON jl.JobLegendID = n.JobLegendID
        JOIN OrderLegend ol ON ol.OrderLegendID = jl.OrderLegendID
        LEFT JOIN Lengths l ON l.LengthsID = n.LengthID
        LEFT JOIN Products p ON p.ProductID = COALESCE(l.ProductID, n.ProductID)
        LEFT JOIN ProductGroups g ON g.ProductGroupID = COALESCE(l.ProductGroupID, n.ProductGroupID))");
}

void dropReportViews(db::Database& d) {
    for (const char* view : kReportViews)
        d.execute(QStringLiteral("DROP VIEW IF EXISTS %1").arg(QString::fromLatin1(view)));
}

}  // namespace plankora::schema
