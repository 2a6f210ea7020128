// The dealer database's customers and orders: customers, their locations,
// shared addresses, orders with their cuttable and non-cuttable items, the
// design-job levels the items came from, and the cut order an order was
// deducted in.

#include "Schema.h"

#include "core/db/QueryDef.h"

namespace plankora::schema {

using namespace db::columns;

void createOrderTables(db::Database& d) {
    // Addresses are shared values: a row is never changed or deleted, and a
    // saved address points to an existing row with the same seven fields.
    // CountryID 0 means that no country was chosen, so it is not a relation.
    d.createTable("Address", {autoKey("AddressID"), text("Street", 255), text("City", 50), text("State", 50), text("ZIP", 15),
                              longInt("CountryID").orZero(), text("Phone", 25), text("Fax", 25)});
    d.execute(R"(CREATE INDEX "Address.Search" ON Address (Street, City, ZIP))");

    d.createTable("Customer", {autoKey("CustomerID"), text("Name", 50).notNull(), yesNo("IsSelected").orZero(),
                               longInt("LastModifiedBy"), date("LastModified")});
    d.execute(R"(CREATE INDEX "Customer.Name" ON Customer (Name))");

    // A customer goes only when its locations have gone (the program deletes
    // them first, and keeps the customer when one of them refuses). A
    // location needs its bill-to address row.
    d.createTable("Location", {autoKey("LocationID"), longInt("CustomerID").notNull().referencing("Customer", "CustomerID"),
                               text("Name", 50).notNull(), longInt("BillToAddressID").notNull().referencing("Address", "AddressID"),
                               yesNo("IsSelected").orZero(), longInt("LastModifiedBy"), date("LastModified")});
    d.execute(R"(CREATE INDEX "Location.CustomerID" ON Location (CustomerID, Name))");

    // The cut order an order was deducted in; the deduction adds the rest of
    // its columns and the other history tables.
    d.createTable("CutOrder", {autoKey("CutOrderID"), date("CutDate")});

    // A location goes only when its orders have gone (the program deletes the
    // ones it holds first; any left make the database refuse). An order needs
    // its ship-to address row and, once deducted, its cut order.
    d.createTable("Order", {autoKey("OrderID"), text("Number", 35).notNull(), date("ShipDate"), text("ShipTo", 50),
                            memo("Description").notNull().byDefault(QStringLiteral("")), longInt("Status").notNull().byDefault(1),
                            longInt("ShipToAddressID").notNull().referencing("Address", "AddressID"),
                            longInt("LocationID").notNull().referencing("Location", "LocationID"), yesNo("WillCall").orZero(),
                            text("ShippingTicketNotes", 255), longInt("CutOrderID").referencing("CutOrder", "CutOrderID"),
                            date("DateEntered").notNull(), longInt("LastModifiedBy"), date("LastModified")});
    d.execute(R"(CREATE INDEX "Order.Number" ON "Order" (Number))");
    d.execute(R"(CREATE INDEX "Order.LocationID" ON "Order" (LocationID, ShipDate))");

    // Design-job levels are shared by every order and item that came from
    // the same job and level. Row 1 stands for the items that were not
    // imported and must exist in every dealer database.
    d.createTable("VelstronLevel", {autoKey("KVJobID"), text("Name", 255), text("LevelName", 255)});
    d.execute(R"(CREATE INDEX "VelstronLevel.Names" ON VelstronLevel (Name, LevelName))");
    d.execute(R"(INSERT INTO VelstronLevel (KVJobID, Name, LevelName) VALUES (1, NULL, NULL))");

    // The levels of an order, derived from its items at every save; they go
    // with the order. A level row in use stays.
    d.createTable("VelstronLink", {longInt("OrderID").notNull().referencing("Order", "OrderID", db::OnDelete::Cascade),
                                   longInt("KVJobID").notNull().referencing("VelstronLevel", "KVJobID")},
                  {"OrderID", "KVJobID"});
    d.execute(R"(CREATE INDEX "VelstronLink.KVJobID" ON VelstronLink (KVJobID))");

    // Items go with their order. A product or stock length that an item
    // still uses cannot be deleted. KVJobID is no relation: older rows hold
    // -1 for an item without a level.
    d.createTable("CuttableOrderDetails",
                  {autoKey("OrderDetailsID"), longInt("OrderID").notNull().referencing("Order", "OrderID", db::OnDelete::Cascade),
                   longInt("ProductID").notNull().referencing("Products", "ProductID"), single("DesiredLength").orZero(),
                   shortInt("Qty").orZero(), yesNo("IsBlocking").orZero(), text("PlotLabel", 255),
                   longInt("KVJobID").notNull().byDefault(1)});
    d.execute(R"(CREATE INDEX "CuttableOrderDetails.OrderID" ON CuttableOrderDetails (OrderID))");
    d.execute(R"(CREATE INDEX "CuttableOrderDetails.ProductID" ON CuttableOrderDetails (ProductID))");

    d.createTable("NonCuttableOrderDetails",
                  {autoKey("OrderDetailsID"), longInt("OrderID").notNull().referencing("Order", "OrderID", db::OnDelete::Cascade),
                   longInt("LengthID").notNull().referencing("Lengths", "LengthsID"), shortInt("Qty").orZero(),
                   text("PlotLabel", 255), longInt("KVJobID").notNull().byDefault(1)});
    d.execute(R"(CREATE INDEX "NonCuttableOrderDetails.OrderID" ON NonCuttableOrderDetails (OrderID))");
    d.execute(R"(CREATE INDEX "NonCuttableOrderDetails.LengthID" ON NonCuttableOrderDetails (LengthID))");
}

void createOrderPickerView(db::Database& d) {
    // The orders the cut optimisation can take, with their customer's and
    // location's names and the number of items of each kind.
    d.execute(R"(CREATE VIEW qrySelectOrderForm AS
        SELECT "Order".*, Customer.Name AS Customer, Location.Name AS Location,
            (SELECT COUNT(*) FROM CuttableOrderDetails c WHERE c.OrderID = "Order".OrderID) AS CuttableCount,
            (SELECT COUNT(*) FROM NonCuttableOrderDetails n WHERE n.OrderID = "Order".OrderID) AS NonCuttableCount
        FROM "Order" INNER JOIN Location ON "Order".LocationID = Location.LocationID
            INNER JOIN Customer ON Location.CustomerID = Customer.CustomerID)");
}

db::QueryTable orderQueries() {
    db::QueryTable r;
    return r;
}


}  // namespace plankora::schema
