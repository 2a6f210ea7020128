#include "DealerWorkload.h"

namespace plankora::test {

namespace {

constexpr int kGroups = 20;

// Rows 1..n of a sequence, for INSERT ... SELECT.
QString sequence(int n) {
    return QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1) ").arg(n);
}

}  // namespace

void fillDealerDatabase(db::Database& d, const DealerSize& size) {
    db::Transaction t(d);
    const QString stamp = QStringLiteral("'2024-01-02T10:00:00.000'");
    d.execute(sequence(kGroups) +
              QStringLiteral("INSERT INTO ProductGroups (ProductGroupID, Name, IsCuttable, SawKerf, LastModifiedBy, LastModified)"
                             " SELECT n, 'Group ' || n, n % 2, 0.125, 1, %1 FROM seq")
                  .arg(stamp));
    d.execute(sequence(size.products) +
              QStringLiteral("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", PiecesPerBundle, LastModifiedBy, LastModified)"
                             " SELECT n, (n - 1) % %1 + 1, 'Product ' || n, 'SKU-' || n, 10, 1, %2 FROM seq")
                  .arg(kGroups)
                  .arg(stamp));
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
    d.execute(sequence(size.customers) +
              QStringLiteral("INSERT INTO Location (LocationID, CustomerID, Name, BillToAddressID, LastModifiedBy, LastModified)"
                             " SELECT n, n, 'Yard ' || n, n, 1, %1 FROM seq")
                  .arg(stamp));
    d.execute(sequence(size.orders) +
              QStringLiteral("INSERT INTO \"Order\" (OrderID, Number, Status, ShipToAddressID, LocationID, DateEntered, LastModifiedBy, LastModified)"
                             " SELECT n, n, 2, (n - 1) % %1 + 1, (n - 1) % %1 + 1, '2024-01-02', 1, %2 FROM seq")
                  .arg(size.customers)
                  .arg(stamp));
    // Cut items refer to products of the odd (cut) groups, whole items to
    // stock lengths of products of the even groups.
    const int items = size.items;
    d.execute(sequence(items) +
              QStringLiteral("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel)"
                             " SELECT (n - 1) % %1 + 1, ((n * 7) % (%2 / 2)) * 2 + 1, 96 + n % 120, 1 + n % 5, 'Cf' || n FROM seq"
                             " WHERE n % 5 <> 0")
                  .arg(size.orders)
                  .arg(size.products));
    d.execute(sequence(items) +
              QStringLiteral("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel)"
                             " SELECT (n - 1) % %1 + 1, (((n * 7) % (%2 / 2)) * 2 + 1) * 3 + 1, 1 + n % 5, 'H' || n FROM seq"
                             " WHERE n % 5 = 0")
                  .arg(size.orders)
                  .arg(size.products));
    t.commit();
}

}  // namespace plankora::test
