/*
 * Fills a dealer database with generated rows for tests that need one of a given size. Every value
 * is worked out from a row number, so the same sizes give the same data. fillDealerDatabase writes
 * the base data in SQL, with keys counted from 1, and so needs tables where those keys are free.
 * fillCutHistory adds cut orders, legends, patterns and cut items in batches, above the highest
 * keys present, for products and locations the caller names. Each runs in one transaction,
 * committed at its end.
 */
#include "DealerWorkload.h"

#include "core/db/Recordset.h"
#include "core/db/RowBatch.h"

#include <QDate>

namespace plankora::test {

namespace {

// Must be even: products are dealt to the groups in turn, and only then does an odd product number
// always fall in an odd group, on which the order items rely. With 19 groups, product 20 would
// land in group 1.
constexpr int kGroups = 20;

// Rows 1..n of a sequence, for INSERT ... SELECT.
QString sequence(int n) {
    // The limit is tested before the next number is made, so the last one is n itself. The first
    // row is unconditional: a size of 0 still yields one row.
    return QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1) ").arg(n);
}

}  // namespace

// Needs at least two products, because the item formulas take a remainder by half their number.
void fillDealerDatabase(db::Database& d, const DealerSize& size) {
    db::Transaction t(d);
    // Carries its own quotes, as it is pasted into the SQL text and not bound.
    const QString stamp = QStringLiteral("'2024-01-02T10:00:00.000'");
    // n % 2 makes the odd groups the cuttable ones.
    d.execute(sequence(kGroups) +
              QStringLiteral("INSERT INTO ProductGroups (ProductGroupID, Name, IsCuttable, SawKerf, LastModifiedBy, LastModified)"
                             " SELECT n, 'Group ' || n, n % 2, 0.125, 1, %1 FROM seq")
                  .arg(stamp));
    d.execute(sequence(size.products) +
              QStringLiteral("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", PiecesPerBundle, LastModifiedBy, LastModified)"
                             " SELECT n, (n - 1) % %1 + 1, 'Product ' || n, 'SKU-' || n, 10, 1, %2 FROM seq")
                  .arg(kGroups)
                  .arg(stamp));
    // Three lengths a product: rows 1 to 3 are 144, 192 and 240 of product 1, row 4 is 144 of
    // product 2. The group repeats the formula used for the product, so the two agree.
    d.execute(sequence(size.products * 3) +
              QStringLiteral("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy, LastModified)"
                             " SELECT n, 'L' || n, 144 + 48 * ((n - 1) % 3), (n - 1) / 3 + 1, ((n - 1) / 3) % %1 + 1, 20, 1, %2 FROM seq")
                  .arg(kGroups)
                  .arg(stamp));
    d.execute(sequence(size.customers) +
              QStringLiteral("INSERT INTO Address (AddressID, Street, City, State, ZIP, CountryID, Phone, Fax)"
                             " SELECT n, n || ' Mill Road', 'Springfield', 'OR', '97477', 1, '555-0100', '' FROM seq"));
    d.execute(sequence(size.customers) +
              QStringLiteral("INSERT INTO Customer (CustomerID, Name, LastModifiedBy, LastModified) SELECT n, 'Customer ' || n, 1, %1 FROM seq")
                  .arg(stamp));
    // Location, customer and address share the number n, which lets the orders below use one
    // formula for both address and location.
    d.execute(sequence(size.customers) +
              QStringLiteral("INSERT INTO Location (LocationID, CustomerID, Name, BillToAddressID, LastModifiedBy, LastModified)"
                             " SELECT n, n, 'Yard ' || n, n, 1, %1 FROM seq")
                  .arg(stamp));
    // Orders go round the customers: with 100 of them, order 101 is for location 1 again.
    d.execute(sequence(size.orders) +
              QStringLiteral("INSERT INTO \"Order\" (OrderID, Number, Status, ShipToAddressID, LocationID, DateEntered, LastModifiedBy, LastModified)"
                             " SELECT n, n, 2, (n - 1) % %1 + 1, (n - 1) % %1 + 1, '2024-01-02', 1, %2 FROM seq")
                  .arg(size.customers)
                  .arg(stamp));
    // Cut items refer to products of the odd (cut) groups, whole items to
    // stock lengths of products of the even groups.
    const int items = size.items;
    // Four numbers in five become cut items. Doubling and adding 1 gives an odd product: with 200
    // products, n = 1 gives 7 * 2 + 1 = 15, in group 15.
    d.execute(sequence(items) +
              QStringLiteral("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel)"
                             " SELECT (n - 1) % %1 + 1, ((n * 7) % (%2 / 2)) * 2 + 1, 96 + n % 120, 1 + n % 5, 'Cf' || n FROM seq"
                             " WHERE n % 5 <> 0")
                  .arg(size.orders)
                  .arg(size.products));
    // Every fifth number, left out above, becomes a whole item, so both tables together hold the
    // requested count. With 200 products, n = 5 gives 71 * 3 + 1 = 214, the first length of
    // product 72, in the even group 12. The quantity is always 1 here, as n % 5 is 0.
    d.execute(sequence(items) +
              QStringLiteral("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel)"
                             " SELECT (n - 1) % %1 + 1, (((n * 7) % (%2 / 2)) * 2 + 1) * 3 + 1, 1 + n % 5, 'H' || n FROM seq"
                             " WHERE n % 5 = 0")
                  .arg(size.orders)
                  .arg(size.products));
    t.commit();
}

namespace {

// MAX over an empty table is null, which converts to 0, so the first new key is then 1.
qint64 highestKey(db::Database& d, const QString& table, const QString& key) {
    return d.openRecordset(QStringLiteral("SELECT MAX(%1) FROM %2").arg(d.quoteName(key), d.quoteName(table)), {}, db::RecordsetType::Snapshot)
        .value(0)
        .toLongLong();
}

}  // namespace

// The count is of report rows, each made of cutsPerRow equal cut items. Both lists must hold
// something unless rows is 0, since they are indexed by remainder.
void fillCutHistory(db::Database& d, int rows, const std::vector<qint64>& products, const std::vector<qint64>& locations,
                    int cutsPerRow) {
    db::Transaction t(d);
    // Read before anything is added, so that every key below is a fixed offset from these four.
    const qint64 order0 = highestKey(d, QStringLiteral("CutOrder"), QStringLiteral("CutOrderID"));
    const qint64 legend0 = highestKey(d, QStringLiteral("OrderLegend"), QStringLiteral("OrderLegendID"));
    const qint64 pattern0 = highestKey(d, QStringLiteral("CutPattern"), QStringLiteral("CutPatternID"));
    const qint64 item0 = highestKey(d, QStringLiteral("ShippedCutItem"), QStringLiteral("CutItemID"));
    // Four report rows a cut order: two patterns of two cut lengths each.
    // Each table is written whole before the tables that refer to it.
    const int cutOrders = (rows + 3) / 4;
    db::RowBatch orders(d, QStringLiteral("INSERT INTO CutOrder (CutOrderID, CutDate)"), 2);
    db::RowBatch legends(d, QStringLiteral("INSERT INTO OrderLegend (OrderLegendID, Number, OrderLabel, CutOrderID, LocationID)"), 5);
    // Rounded up, so the last order may be part full: 10 rows give 3 orders and 5 patterns.
    for (int k = 0; k < cutOrders; ++k) {
        const qint64 order = order0 + 1 + k;
        // Spreads the orders over 60 months from January 2021. At most 27 days are added to the
        // first of a month, so the date never leaves it.
        orders.add({order, QDate(2021, 1, 1).addMonths(k % 60).addDays(k % 28).toString(Qt::ISODate) + QStringLiteral("T10:00:00")});
        legends.add({legend0 + 1 + k, QStringLiteral("H-%1").arg(order), QString(), order,
                     locations[static_cast<size_t>(k) % locations.size()]});
    }
    orders.flush();
    legends.flush();
    // Pattern p of cut order k cuts report rows 4k + 2p and 4k + 2p + 1.
    db::RowBatch patterns(d, QStringLiteral("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall,"
                                            " ProductID, CutOrderID)"),
                          8);
    const int patternCount = (rows + 1) / 2;
    // Patterns n = 2k and 2k + 1 belong to cut order k, by the whole-number division n / 2.
    for (int n = 0; n < patternCount; ++n)
        patterns.add({pattern0 + 1 + n, 1 + n / 2 % 9, 288.0, 1.5, 0.0, 0.0, products[static_cast<size_t>(n) % products.size()],
                      order0 + 1 + n / 2});
    patterns.flush();
    db::RowBatch items(d, QStringLiteral("INSERT INTO ShippedCutItem (CutItemID, CutLen, CutPatternID, ShipLen, PlotLabel)"), 5);
    qint64 item = item0;
    for (int r = 0; r < rows; ++r) {
        // A length of its own, in sixteenths of an inch.
        const double length = 12 + r / 16.0;
        // The cuts of a row differ only in their key. Row 5 gives items of length 12.3125 on the
        // third pattern.
        for (int cut = 0; cut < cutsPerRow; ++cut)
            items.add({++item, length, pattern0 + 1 + r / 2, length, QString()});
    }
    items.flush();
    // The keys given here are not given out again.
    d.keepKeysAbove(QStringLiteral("CutOrder"), order0 + cutOrders);
    // There is one legend for each cut order, hence the same count.
    d.keepKeysAbove(QStringLiteral("OrderLegend"), legend0 + cutOrders);
    d.keepKeysAbove(QStringLiteral("CutPattern"), pattern0 + patternCount);
    // item holds the last key given out, or the old highest if no item was added.
    d.keepKeysAbove(QStringLiteral("ShippedCutItem"), item);
    t.commit();
}

}  // namespace plankora::test
