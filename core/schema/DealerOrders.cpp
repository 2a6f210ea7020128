// The dealer database's customers and orders: customers, their locations,
// shared addresses, orders with their cuttable and non-cuttable items, the
// design-job levels the items came from, and the cut order an order was
// deducted in.

#include "Schema.h"

#include "core/db/QueryDef.h"

namespace plankora::schema {

void createOrderTables(db::Database& d) {
    // Addresses are shared values: a row is never changed or deleted, and a
    // saved address points to an existing row with the same seven fields.
    // CountryID 0 means that no country was chosen, so it is not a relation.
    d.execute(R"(CREATE TABLE Address (
        AddressID INTEGER PRIMARY KEY AUTOINCREMENT,
        Street VARCHAR(255) COLLATE NOCASE,
        City VARCHAR(50) COLLATE NOCASE,
        State VARCHAR(50) COLLATE NOCASE,
        ZIP VARCHAR(15) COLLATE NOCASE,
        CountryID INTEGER NOT NULL DEFAULT 0,
        Phone VARCHAR(25) COLLATE NOCASE,
        Fax VARCHAR(25) COLLATE NOCASE))");
    d.execute(R"(CREATE INDEX "Address.Search" ON Address (Street, City, ZIP))");

    d.execute(R"(CREATE TABLE Customer (
        CustomerID INTEGER PRIMARY KEY AUTOINCREMENT,
        Name VARCHAR(50) NOT NULL COLLATE NOCASE,
        IsSelected BOOLEAN NOT NULL DEFAULT 0,
        LastModifiedBy INTEGER,
        LastModified DATETIME))");
    d.execute(R"(CREATE INDEX "Customer.Name" ON Customer (Name))");

    // A customer goes only when its locations have gone (the program deletes
    // them first, and keeps the customer when one of them refuses). A
    // location needs its bill-to address row.
    d.execute(R"(CREATE TABLE Location (
        LocationID INTEGER PRIMARY KEY AUTOINCREMENT,
        CustomerID INTEGER NOT NULL REFERENCES Customer (CustomerID),
        Name VARCHAR(50) NOT NULL COLLATE NOCASE,
        BillToAddressID INTEGER NOT NULL REFERENCES Address (AddressID),
        IsSelected BOOLEAN NOT NULL DEFAULT 0,
        LastModifiedBy INTEGER,
        LastModified DATETIME))");
    d.execute(R"(CREATE INDEX "Location.CustomerID" ON Location (CustomerID, Name))");

    // The cut order an order was deducted in; the deduction adds the rest of
    // its columns and the other history tables.
    d.execute(R"(CREATE TABLE CutOrder (
        CutOrderID INTEGER PRIMARY KEY AUTOINCREMENT,
        CutDate DATETIME))");

    // A location goes only when its orders have gone (the program deletes the
    // ones it holds first; any left make the database refuse). An order needs
    // its ship-to address row and, once deducted, its cut order.
    d.execute(R"(CREATE TABLE "Order" (
        OrderID INTEGER PRIMARY KEY AUTOINCREMENT,
        Number VARCHAR(35) NOT NULL COLLATE NOCASE,
        ShipDate DATE,
        ShipTo VARCHAR(50) COLLATE NOCASE,
        Description TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
        Status INTEGER NOT NULL DEFAULT 1,
        ShipToAddressID INTEGER NOT NULL REFERENCES Address (AddressID),
        LocationID INTEGER NOT NULL REFERENCES Location (LocationID),
        WillCall BOOLEAN NOT NULL DEFAULT 0,
        ShippingTicketNotes VARCHAR(255) COLLATE NOCASE,
        CutOrderID INTEGER REFERENCES CutOrder (CutOrderID),
        DateEntered DATE NOT NULL,
        LastModifiedBy INTEGER,
        LastModified DATETIME))");
    d.execute(R"(CREATE INDEX "Order.Number" ON "Order" (Number))");
    d.execute(R"(CREATE INDEX "Order.LocationID" ON "Order" (LocationID, ShipDate))");

    // Design-job levels are shared by every order and item that came from
    // the same job and level. Row 1 stands for the items that were not
    // imported and must exist in every dealer database.
    d.execute(R"(CREATE TABLE VelstronLevel (
        KVJobID INTEGER PRIMARY KEY AUTOINCREMENT,
        Name VARCHAR(255) COLLATE NOCASE,
        LevelName VARCHAR(255) COLLATE NOCASE))");
    d.execute(R"(CREATE INDEX "VelstronLevel.Names" ON VelstronLevel (Name, LevelName))");
    d.execute(R"(INSERT INTO VelstronLevel (KVJobID, Name, LevelName) VALUES (1, NULL, NULL))");

    // The levels of an order, derived from its items at every save; they go
    // with the order. A level row in use stays.
    d.execute(R"(CREATE TABLE VelstronLink (
        OrderID INTEGER NOT NULL REFERENCES "Order" (OrderID) ON DELETE CASCADE,
        KVJobID INTEGER NOT NULL REFERENCES VelstronLevel (KVJobID),
        PRIMARY KEY (OrderID, KVJobID)))");
    d.execute(R"(CREATE INDEX "VelstronLink.KVJobID" ON VelstronLink (KVJobID))");

    // Items go with their order. A product or stock length that an item
    // still uses cannot be deleted. KVJobID is no relation: older rows hold
    // -1 for an item without a level.
    d.execute(R"(CREATE TABLE CuttableOrderDetails (
        OrderDetailsID INTEGER PRIMARY KEY AUTOINCREMENT,
        OrderID INTEGER NOT NULL REFERENCES "Order" (OrderID) ON DELETE CASCADE,
        ProductID INTEGER NOT NULL REFERENCES Products (ProductID),
        DesiredLength FLOAT NOT NULL DEFAULT 0,
        Qty SMALLINT NOT NULL DEFAULT 0,
        IsBlocking BOOLEAN NOT NULL DEFAULT 0,
        PlotLabel VARCHAR(255) COLLATE NOCASE,
        KVJobID INTEGER NOT NULL DEFAULT 1))");
    d.execute(R"(CREATE INDEX "CuttableOrderDetails.OrderID" ON CuttableOrderDetails (OrderID))");
    d.execute(R"(CREATE INDEX "CuttableOrderDetails.ProductID" ON CuttableOrderDetails (ProductID))");

    d.execute(R"(CREATE TABLE NonCuttableOrderDetails (
        OrderDetailsID INTEGER PRIMARY KEY AUTOINCREMENT,
        OrderID INTEGER NOT NULL REFERENCES "Order" (OrderID) ON DELETE CASCADE,
        LengthID INTEGER NOT NULL REFERENCES Lengths (LengthsID),
        Qty SMALLINT NOT NULL DEFAULT 0,
        PlotLabel VARCHAR(255) COLLATE NOCASE,
        KVJobID INTEGER NOT NULL DEFAULT 1))");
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
