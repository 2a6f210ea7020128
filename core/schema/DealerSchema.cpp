// The dealer database, Plankora.mdb: shared by every workstation.

#include "Schema.h"

#include <QDate>

namespace plankora::schema {

namespace {

// Shared settings, operators, record locks and the reference list of
// countries.
void createCoreTables(db::Database& d) {
    // One row per setting shared by every workstation; Value takes numbers,
    // dates (ISO text) and text alike.
    d.execute(R"(CREATE TABLE GlobalDefaults (
        Identifier VARCHAR(255) NOT NULL PRIMARY KEY COLLATE NOCASE,
        Value))");
    // A new database is as compact as it will ever be: the reminder to
    // compact counts from the day it is made.
    d.execute(QStringLiteral("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('DateLastCompacted', ?)"),
              {QDate::currentDate()});

    d.execute(R"(CREATE TABLE Operator (
        OperatorID INTEGER PRIMARY KEY AUTOINCREMENT,
        Login VARCHAR(50) COLLATE NOCASE,
        Password VARCHAR(255) COLLATE NOCASE,
        FirstName VARCHAR(50) COLLATE NOCASE,
        LastName VARCHAR(50) COLLATE NOCASE,
        CutRights BOOLEAN NOT NULL DEFAULT 0,
        OrderRights BOOLEAN NOT NULL DEFAULT 0,
        InvRights BOOLEAN NOT NULL DEFAULT 0,
        IsAdmin BOOLEAN NOT NULL DEFAULT 0))");
    d.execute(R"(CREATE INDEX "Operator.Login" ON Operator (Login))");
    // Operators 1 and 2 are built in and never listed. Neither has a usable
    // password: Password holds password hashes; NULL matches nothing, and an
    // empty text marks a cleared password, to be chosen anew at the next login.
    d.execute(R"(INSERT INTO Operator (OperatorID, Login, Password, FirstName, LastName, CutRights, OrderRights, InvRights, IsAdmin)
        VALUES (1, 'catalogue', NULL, 'Catalogue', 'Update', 0, 0, 0, 0),
               (2, 'support', NULL, 'Dealer', 'Support', 1, 1, 1, 1))");

    // A lock is a row; the unique index makes a second lock on the same
    // object fail with a duplicate key, which is how a refusal is detected.
    d.execute(R"(CREATE TABLE ResourceLocks (
        LockType INTEGER NOT NULL,
        OperatorID INTEGER NOT NULL,
        ObjectID INTEGER NOT NULL))");
    d.execute(R"(CREATE UNIQUE INDEX "ResourceLocks.LockObject" ON ResourceLocks (LockType, ObjectID))");
    d.execute(R"(CREATE INDEX "ResourceLocks.Operator" ON ResourceLocks (OperatorID))");

    // Reference data shipped with the database; nothing in the program writes it.
    d.execute(R"(CREATE TABLE Country (
        CountryID INTEGER PRIMARY KEY,
        Name VARCHAR(50) COLLATE NOCASE))");
    d.execute(R"(INSERT INTO Country (CountryID, Name) VALUES (1, 'Canada'), (2, 'Mexico'), (3, 'United States'))");
}

}  // namespace

std::vector<Step> dealerSteps() {
    // The report views were made by the sixth step in an earlier form; the
    // history's own columns (ninth step) make them anew over the columns
    // they read today, so a new file has them from there on.
    const Step reportViewsMadeLater = [](db::Database&) {};
    return {createCoreTables,      createCatalogueTables, createOrderTables,           createCutHistoryTables,
            widenPlotLabels,       reportViewsMadeLater,  createOrderPickerView,       createCatalogueMergeJournal,
            keepHistoryOfDeletedRows, shareCatalogueLinks};
}

db::QueryTable dealerQueries() {
    db::QueryTable all = catalogueQueries();
    for (auto* part : {orderQueries, historyQueries})
        for (auto& q : part())
            all.push_back(std::move(q));
    return all;
}

void compactDealerDatabase(db::Database& dealer, const QDate& today) {
    dealer.compact();
    recordDealerCompaction(dealer, today);
}

void recordDealerCompaction(db::Database& dealer, const QDate& today) {
    // Stored as every other date of the table (ISO text), so GetGlobalDefault
    // reads it back as a date.
    dealer.execute(QStringLiteral("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('DateLastCompacted', ?) "
                                  "ON CONFLICT (Identifier) DO UPDATE SET Value = excluded.Value"),
                   {today});
}

}  // namespace plankora::schema
