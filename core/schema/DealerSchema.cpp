// The dealer database, Plankora.mdb: shared by every workstation.

#include "Schema.h"

#include <QDate>

namespace plankora::schema {

namespace {

using namespace db::columns;

// Shared settings, operators, record locks and the reference list of
// countries.
void createCoreTables(db::Database& d) {
    // One row per setting shared by every workstation; Value takes numbers,
    // dates (ISO text) and text alike.
    d.createTable("GlobalDefaults", {text("Identifier", 255).notNull().key(), untyped("Value")});
    // A new database is as compact as it will ever be: the reminder to
    // compact counts from the day it is made.
    d.execute(QStringLiteral("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('DateLastCompacted', ?)"),
              {QDate::currentDate()});

    d.createTable("Operator", {autoKey("OperatorID"), text("Login", 50), text("Password", 255), text("FirstName", 50),
                               text("LastName", 50), yesNo("CutRights").orZero(), yesNo("OrderRights").orZero(),
                               yesNo("InvRights").orZero(), yesNo("IsAdmin").orZero()});
    d.execute(R"(CREATE INDEX "Operator.Login" ON Operator (Login))");
    // Operators 1 and 2 are built in and never listed. Neither has a usable
    // password: Password holds password hashes; NULL matches nothing, and an
    // empty text marks a cleared password, to be chosen anew at the next login.
    d.execute(R"(INSERT INTO Operator (OperatorID, Login, Password, FirstName, LastName, CutRights, OrderRights, InvRights, IsAdmin)
        VALUES (1, 'catalogue', NULL, 'Catalogue', 'Update', 0, 0, 0, 0),
               (2, 'support', NULL, 'Dealer', 'Support', 1, 1, 1, 1))");

    // A lock is a row; the unique index makes a second lock on the same
    // object fail with a duplicate key, which is how a refusal is detected.
    d.createTable("ResourceLocks",
                  {longInt("LockType").notNull(), longInt("OperatorID").notNull(), longInt("ObjectID").notNull()});
    d.execute(R"(CREATE UNIQUE INDEX "ResourceLocks.LockObject" ON ResourceLocks (LockType, ObjectID))");
    d.execute(R"(CREATE INDEX "ResourceLocks.Operator" ON ResourceLocks (OperatorID))");

    // Reference data shipped with the database; nothing in the program writes it.
    d.createTable("Country", {longInt("CountryID").key(), text("Name", 50)});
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
            keepHistoryOfDeletedRows, shareCatalogueLinks,
            // Text compared without regard to case now folds every letter,
            // not only A to Z: the indexes of older files are put in that order.
            &db::Database::rebuildCaseInsensitiveIndexes, keepCatalogueVersion};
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
