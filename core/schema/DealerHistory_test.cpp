/*
 * Checks the purchase, waste and cut history queries and the dealer schema's upgrade steps against
 * database files made in a temporary folder. The query tests share a fixture that creates a fresh
 * file and fills it before each test; its history() helper binds the first quarter of 2004 and
 * opens a stored query, and the tests compare the rows with totals worked out by hand. The upgrade
 * tests build a file at an earlier version, fill it, note its rows, run the upgrade and compare
 * again. The expected totals hang together with the inserted rows, so a change to one needs the
 * other recalculated.
 */
#include "core/db/QueryDef.h"
#include "core/db/Recordset.h"
#include "core/db/TableDef.h"
#include "core/schema/DealerHistory.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"
#include "core/text/Dates.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace plankora;
using schema::Kind;

namespace {

// A small dealer database with received purchase orders and deducted cut
// orders around the period of the first quarter of 2004.
class HistoryQueries : public ::testing::Test {
protected:
    // Rows go in parents first, so each reference names a row already there. The main keys are
    // written out because later inserts and the expected results refer to them by number.
    void SetUp() override {
        d = schema::createDatabase(Kind::Dealer, dir.file("Plankora.mdb"));
        run("INSERT INTO ProductGroups (ProductGroupID, Name) VALUES (1, 'Joists'), (2, 'Beams')");
        // Only TJI 210 has pieces per bundle; a line in bundles of another product would count as
        // 0 pieces. LVL is neither received nor cut below, so the group Beams must not turn up in
        // a result, and the tests check that each row says Joists.
        run("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", PiecesPerBundle) VALUES"
            " (10, 1, 'TJI 210', 'J210', 10), (11, 1, 'TJI 360', 'J360', 0), (12, 1, 'Rim', 'R1', 0),"
            " (20, 2, 'LVL', 'B1', 0)");
        // The hanger has length 0, a valid value that must come through the grouping as a row of
        // its own.
        run("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID) VALUES"
            " (100, '16''', 192, 10, 1), (101, '20''', 240, 10, 1), (110, 'Hanger', 0, 11, 1),"
            " (200, '12''', 144, 20, 2)");

        // Purchase orders: two received in the period (the second late on its
        // last day), one the day after, one the minute before, one still open.
        run("INSERT INTO PO (PurchaseOrderID, VendorName, Status, DateReceived) VALUES (?, ?, ?, ?)",
            {1, "Acme", 2, QDate(2004, 1, 15)});
        // Compared as whole texts, "2004-03-31T16:45..." sorts after "2004-03-31" and the order
        // would drop out. The query compares the first ten characters on both sides, which keeps
        // it in.
        run("INSERT INTO PO (PurchaseOrderID, VendorName, Status, DateReceived) VALUES (?, ?, ?, ?)",
            {2, "Birch", 2, QDateTime(QDate(2004, 3, 31), QTime(16, 45))});
        run("INSERT INTO PO (PurchaseOrderID, VendorName, Status, DateReceived) VALUES (?, ?, ?, ?)",
            {3, "Acme", 2, QDate(2004, 4, 1)});
        // One minute before the period: its first ten characters, "2003-12-31", sort before
        // "2004-01-01", so the time of day cannot carry it in.
        run("INSERT INTO PO (PurchaseOrderID, VendorName, Status, DateReceived) VALUES (?, ?, ?, ?)",
            {4, "Acme", 2, QDateTime(QDate(2003, 12, 31), QTime(23, 59))});
        // The date lies inside the period, so it is the status alone that keeps this order out:
        // the query takes status 2.
        run("INSERT INTO PO (PurchaseOrderID, VendorName, Status, DateReceived) VALUES (?, ?, ?, ?)",
            {5, "Acme", 1, QDate(2004, 2, 1)});
        // The quantities make a wrongly counted line easy to spot. Length 100 should total 3
        // bundles x 10 + 4 loose = 34 for the quarter; orders 3, 4 and 5 would add 2, 50 or 99 to
        // that.
        run("INSERT INTO PODetails (PurchaseOrderID, LengthID, NumOrdered, NumReceived, Bundles) VALUES"
            " (1, 100, 3, 3, 1), (1, 101, 5, 5, 0), (1, 110, 2, 2, 0), (2, 100, 4, 4, 0),"
            " (3, 100, 2, 2, 0), (4, 100, 50, 50, 0), (5, 100, 99, 99, 0)");

        // Customers, locations and the orders cut.
        run("INSERT INTO Address (AddressID, Street) VALUES (1, 'Main St')");
        run("INSERT INTO Customer (CustomerID, Name) VALUES (1, 'Ace Builders'), (2, 'Birch Homes')");
        // One location per customer, so a cut put at the wrong location also shows the wrong
        // customer.
        run("INSERT INTO Location (LocationID, CustomerID, Name, BillToAddressID) VALUES"
            " (1, 1, 'Main St', 1), (2, 2, 'Yard', 1)");
        run("INSERT INTO \"Order\" (OrderID, Number, ShipToAddressID, LocationID, DateEntered) VALUES"
            " (1, 'A-1', 1, 1, '2004-01-02'), (2, 'B-1', 1, 2, '2004-01-02')");

        // Cut orders: one in February, one late on the period's last day, one
        // after the period.
        run("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (?, ?)", {1, QDateTime(QDate(2004, 2, 10), QTime(9, 0))});
        // Stamped 17:30 on the last day, the cut-order counterpart of purchase order 2: it must
        // count in the period.
        run("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (?, ?)", {2, QDateTime(QDate(2004, 3, 31), QTime(17, 30))});
        run("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (?, ?)", {3, QDateTime(QDate(2004, 4, 2), QTime(8, 0))});
        // Cut order 1 has two legends. Legend 1 has the lowest key, so it is the one a cut without
        // a job legend falls back to; cut order 2 has legend 3 alone.
        run("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, CutOrderID) VALUES"
            " (1, 'A-1', 1, 1), (2, 'B-1', 2, 1), (3, 'B-1', 2, 2), (4, 'A-1', 1, 3)");
        // Hangs on legend 2, not on the first legend of its cut order. That makes a cut found
        // through its job legend land at another location than the fallback would give.
        run("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelName) VALUES (1, 2, 'Job-Level 1')");

        // Pattern 1: a fall back to stock; 2: waste; 3: pencil trim;
        // 5: after the period; 6: nothing used.
        run("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID) VALUES"
            " (1, 2, 192, 0, 0, 12, 10, 1), (2, 1, 240, 24, 0, 0, 10, 1), (3, 3, 144, 0, 6, 0, 11, 2),"
            " (5, 5, 192, 2, 0, 0, 10, 3), (6, 1, 12, 0, 0, 12, 12, 1)");
        // Cuts of pattern 2 came from a job level of order 2; the others carry
        // no legend and count for the first order of their cut order.
        run("INSERT INTO ShippedCutItem (CutPatternID, CutLen, ShipLen, JobLegendID) VALUES"
            " (1, 60, 60, NULL), (1, 60, 60, NULL), (1, 60, 60, NULL), (2, 96, 96, 1), (2, 60, 60, 1),"
            " (3, 46, 46, NULL), (3, 46, 46, NULL), (3, 46, 52, NULL), (5, 190, 190, NULL)");
    }

    void run(const QString& sql, const QVariantList& params = {}) { d.execute(sql, params); }

    // Binds the period before opening, as the query reads its parameters when it runs. The
    // recordset returned outlives the local query definition it was opened from.
    db::Recordset history(const QString& name, const QString& accumulate) {
        auto q = d.queryDef(name);
        schema::setHistoryPeriod(q, QDate(2004, 1, 1), QDate(2004, 3, 31), accumulate);
        return q.openRecordset(db::RecordsetType::Snapshot);
    }

    // Declared before d on purpose: members are destroyed in reverse order, so the database object
    // goes first, while its folder object still exists.
    test::TempFolder dir;
    db::Database d;
};

using Key = std::tuple<QString, QString, double>;  // period, product or vendor, length

// Collects the rows into a map and compares it whole, so a row too many fails as surely as one too
// few. By year or quarter, January's 30 pieces and March's 4 join to 34, since (1 + 2) / 3 and (3
// + 2) / 3 are both 1 in integer division; by month or day they stay apart.
TEST_F(HistoryQueries, PurchaseHistoryTotalsPiecesReceivedPerPeriodIncludingTheWholeLastDay) {
    struct Case {
        const char* accumulate;
        std::map<Key, int> totals;  // DateGroup, product, length -> TotalReceived
    };
    // A line in bundles counts the product's pieces per bundle.
    const Case cases[] = {
        {"yyyy", {{{"2004", "TJI 210", 192}, 34}, {{"2004", "TJI 210", 240}, 5}, {{"2004", "TJI 360", 0}, 2}}},
        {"q", {{{"1/2004", "TJI 210", 192}, 34}, {{"1/2004", "TJI 210", 240}, 5}, {{"1/2004", "TJI 360", 0}, 2}}},
        {"m",
         {{{"1/2004", "TJI 210", 192}, 30}, {{"1/2004", "TJI 210", 240}, 5}, {{"1/2004", "TJI 360", 0}, 2},
          {{"3/2004", "TJI 210", 192}, 4}}},
        {"d",
         {{{"15-Jan-2004", "TJI 210", 192}, 30}, {{"15-Jan-2004", "TJI 210", 240}, 5}, {{"15-Jan-2004", "TJI 360", 0}, 2},
          {{"31-Mar-2004", "TJI 210", 192}, 4}}},
        // The code is read without regard to letter case, as the stored
        // queries always did; an unknown one groups by year.
        {"M", {{{"1/2004", "TJI 210", 192}, 30}, {{"1/2004", "TJI 210", 240}, 5}, {{"1/2004", "TJI 360", 0}, 2},
               {{"3/2004", "TJI 210", 192}, 4}}},
        {"w", {{{"2004", "TJI 210", 192}, 34}, {{"2004", "TJI 210", 240}, 5}, {{"2004", "TJI 360", 0}, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accumulate);
        std::map<Key, int> got;
        for (auto rs = history("qryPurchaseHistory", c.accumulate); !rs.eof(); rs.moveNext()) {
            got[{rs["DateGroup"].toString(), rs["Products.Name"].toString(), rs["Length"].toDouble()}] = rs["TotalReceived"].toInt();
            EXPECT_EQ(rs["ProductGroups.Name"].toString(), "Joists");
            EXPECT_EQ(rs["ProductGroupID"].toInt(), 1);
            // The SKU is checked against the product id of the same row, which shows that both
            // come from one product.
            EXPECT_EQ(rs["ProductSKU#"].toString(), rs["ProductID"].toInt() == 10 ? "J210" : "J360");
            EXPECT_FALSE(rs["Lengths.Name"].toString().isEmpty());
        }
        EXPECT_EQ(got, c.totals);
    }
}

// Here the key's first part is the vendor. The period can be left out because the whole range is
// one quarter, giving one row per vendor, product and length. Acme's 30 and Birch's 4 are the 34
// pieces of the query without vendors.
TEST_F(HistoryQueries, PurchaseHistoryByVendorKeepsVendorsApart) {
    std::map<Key, int> got;
    for (auto rs = history("qryPurchaseHistoryByVendor", "q"); !rs.eof(); rs.moveNext())
        got[{rs["VendorName"].toString(), rs["Products.Name"].toString(), rs["Length"].toDouble()}] = rs["TotalReceived"].toInt();
    const std::map<Key, int> expected = {{{"Acme", "TJI 210", 192}, 30},
                                         {{"Acme", "TJI 210", 240}, 5},
                                         {{"Acme", "TJI 360", 0}, 2},
                                         {{"Birch", "TJI 210", 192}, 4}};
    EXPECT_EQ(got, expected);
}

// Follows the percentage down to its text. For product 11, 100 x 18 / 432 = 4.1667 becomes 417
// hundredths, then 417 / 100 = 4 and 417 % 100 = 17, so "4.17%". For product 10, 400 hundredths
// leave a remainder of 0, which is padded to "00" and gives "4.00%".
TEST_F(HistoryQueries, WasteHistoryGivesTotalsAndPercentOfUsedLength) {
    struct Row {
        QString dateGroup;
        double waste, used;
        QString percent;
    };
    // Rows can be keyed by product alone because each product's patterns inside the period belong
    // to one cut order, hence to one date, whatever the accumulation code.
    struct Case {
        const char* accumulate;
        std::map<int, Row> rows;  // by product
    };
    // Product 10: used 2 x (192 - 12) + 240 = 600, waste 24 (4%). Product 11:
    // used 3 x 144 = 432, pencil trim 3 x 6 = 18. Product 12 used nothing,
    // pattern 5 lies after the period.
    const Case cases[] = {
        {"yyyy", {{10, {"2004", 24, 600, "4.00%"}}, {11, {"2004", 18, 432, "4.17%"}}}},
        {"q", {{10, {"1/2004", 24, 600, "4.00%"}}, {11, {"1/2004", 18, 432, "4.17%"}}}},
        {"m", {{10, {"2/2004", 24, 600, "4.00%"}}, {11, {"3/2004", 18, 432, "4.17%"}}}},
        {"d", {{10, {"10-Feb-2004", 24, 600, "4.00%"}}, {11, {"31-Mar-2004", 18, 432, "4.17%"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accumulate);
        std::map<int, Row> got;
        for (auto rs = history("qryWasteHistory_TotalAndPercent", c.accumulate); !rs.eof(); rs.moveNext()) {
            got[rs["ProductID"].toInt()] = {rs["DateGroup"].toString(), rs["TotalWastePerPattern"].toDouble(),
                                            rs["TotalLF"].toDouble(), rs["PrcntOfSpec"].toString()};
            EXPECT_EQ(rs["ProductGroups.Name"].toString(), "Joists");
            EXPECT_FALSE(rs["ProductSKU#"].toString().isEmpty());
        }
        // Must hold before the loop below: got[product] would add an empty row for a product not
        // returned. The size also proves that product 12 is gone; its used length is 1 x (12 - 12)
        // = 0, which the HAVING clause drops.
        ASSERT_EQ(got.size(), c.rows.size());
        for (const auto& [product, row] : c.rows) {
            EXPECT_EQ(got[product].dateGroup, row.dateGroup) << product;
            EXPECT_DOUBLE_EQ(got[product].waste, row.waste) << product;
            EXPECT_DOUBLE_EQ(got[product].used, row.used) << product;
            EXPECT_EQ(got[product].percent, row.percent) << product;
        }
    }
    // The inner query gives the same sums under its own column name.
    auto inner = history("qryWasteHistory_TotalsPerPattern", "yyyy");
    // findFirst moves to the row that the next line reads, so a failed search has to end the test
    // here. The outer query returns this column as TotalLF.
    ASSERT_TRUE(inner.findFirst("ProductID", 11));
    EXPECT_DOUBLE_EQ(inner["TotalSpec"].toDouble(), 432);
}

// Compares a vector, so the order of the rows counts too. TJI 210 at 60 gives 3 cuts x 2 pulled +
// 1 x 1 = 7, and TJI 360 at 46 gives 3 x 3 = 9. One of those three cuts was shipped at 52, but
// grouping goes by the cut length. The query does not sort by period; the order is still fixed,
// because each product and length here falls in one period.
TEST_F(HistoryQueries, CutHistoryCountsCutsTimesPiecesPulledInReportOrder) {
    struct Case {
        const char* accumulate;
        std::vector<std::tuple<QString, double, int, QString>> rows;  // product, cut length, total, DateGroup
    };
    // Product 10: three cuts of 60 in pattern 1 (2 pulled) and one of 60 and
    // one of 96 in pattern 2 (1 pulled); product 11: three of 46, 3 pulled.
    // Rows come by group and product name descending, then cut length.
    const Case cases[] = {
        {"yyyy", {{"TJI 360", 46, 9, "2004"}, {"TJI 210", 60, 7, "2004"}, {"TJI 210", 96, 1, "2004"}}},
        {"q", {{"TJI 360", 46, 9, "1/2004"}, {"TJI 210", 60, 7, "1/2004"}, {"TJI 210", 96, 1, "1/2004"}}},
        {"m", {{"TJI 360", 46, 9, "3/2004"}, {"TJI 210", 60, 7, "2/2004"}, {"TJI 210", 96, 1, "2/2004"}}},
        {"d", {{"TJI 360", 46, 9, "31-Mar-2004"}, {"TJI 210", 60, 7, "10-Feb-2004"}, {"TJI 210", 96, 1, "10-Feb-2004"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accumulate);
        std::vector<std::tuple<QString, double, int, QString>> got;
        for (auto rs = history("qryCutHistory_TotalCuts", c.accumulate); !rs.eof(); rs.moveNext()) {
            got.emplace_back(rs["Products.Name"].toString(), rs["CutLen"].toDouble(), rs["TotalCuts"].toInt(),
                             rs["DateGroup"].toString());
            EXPECT_EQ(rs["ProductGroups.Name"].toString(), "Joists");
            EXPECT_FALSE(rs["ProductSKU#"].toString().isEmpty());
        }
        EXPECT_EQ(got, c.rows);
    }
}

// The 7 cuts of 60 counted without locations split here into 6 at Main St (pattern 1, 3 cuts x 2
// pulled) and 1 at Yard (pattern 2).
TEST_F(HistoryQueries, CutHistoryByLocationNamesCustomerAndLocationOfEachCut) {
    using LocRow = std::tuple<QString, QString, QString, double, int>;  // customer, location, product, cut length, total
    auto rows = [&] {
        std::vector<LocRow> got;
        for (auto rs = history("qryCutHistory_TotalCuts_ByLocation", "yyyy"); !rs.eof(); rs.moveNext()) {
            got.emplace_back(rs["Customer.Name"].toString(), rs["Location.Name"].toString(), rs["Products.Name"].toString(),
                             rs["CutLen"].toDouble(), rs["TotalCuts"].toInt());
            EXPECT_EQ(rs["DateGroup"].toString(), "2004");
        }
        return got;
    };
    // Pattern 1 (no legend) goes to order 1, the first of its cut order;
    // pattern 2 to order 2 through its job legend; pattern 3 (no legend) to
    // order 2, the only order of cut order 2.
    const std::vector<LocRow> all = {{"Ace Builders", "Main St", "TJI 210", 60, 6},
                                     {"Birch Homes", "Yard", "TJI 360", 46, 9},
                                     {"Birch Homes", "Yard", "TJI 210", 60, 1},
                                     {"Birch Homes", "Yard", "TJI 210", 96, 1}};
    // The query sorts by group, product, customer and location but not by cut length, so the two
    // TJI 210 rows at Yard may come in either order. Both sides are sorted before comparing; the
    // vector is taken by value, so the caller's stays as it is.
    auto sorted = [](std::vector<LocRow> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(rows()), sorted(all));
}

// With start and end on the same day, both bounds shorten to "2004-03-31" and the cut order
// stamped 17:30 matches them.
TEST_F(HistoryQueries, APeriodOfOneDayHoldsEverythingStampedThatDay) {
    auto q = d.queryDef("qryCutHistory_TotalCuts");
    schema::setHistoryPeriod(q, QDate(2004, 3, 31), QDate(2004, 3, 31), "d");
    auto rs = q.openRecordset(db::RecordsetType::Snapshot);
    // One row is asserted before reading, as the next line takes its value from the current row.
    // The 9 are pattern 3's three cuts x 3 pulled.
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs["TotalCuts"].toInt(), 9);
    // The day before holds nothing.
    schema::setHistoryPeriod(q, QDate(2004, 3, 30), QDate(2004, 3, 30), "d");
    // The same query definition is given new parameters and opened again; the period set last is
    // the one that applies.
    EXPECT_EQ(q.openRecordset(db::RecordsetType::Snapshot).recordCount(), 0);
}

// Uses the first row, which the query's descending order by product name makes TJI 360, cut on
// March 31. The caption needs the accumulation code beside the text: "1/2004" stands for the first
// quarter under "q" but for January under "m".
TEST_F(HistoryQueries, PeriodTextsBecomeTheReportCaptions) {
    const std::pair<const char*, const char*> expected[] = {
        {"d", "March 31, 2004"}, {"m", "March, 2004"}, {"q", "1st Quarter, 2004"}, {"yyyy", "2004"}};
    for (const auto& [code, caption] : expected) {
        auto rs = history("qryCutHistory_TotalCuts", code);
        ASSERT_FALSE(rs.eof());
        EXPECT_EQ(DateGroupCaption(rs["DateGroup"].toString(), code), caption) << code;
    }
}

// Ties the public names, the generated SQL and the queries stored in a fresh file together, so
// that a change to the SQL must also reach the stored copy.
TEST_F(HistoryQueries, EveryHistoryQueryReturnsTheSkuAndTakesThePeriod) {
    for (const QString& name : schema::historyQueryNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(schema::GetUpgradedQuerySQL(name).isEmpty());
        auto q = d.queryDef(name);
        EXPECT_EQ(q.sql(), schema::GetUpgradedQuerySQL(name));
        // The order matters as well as the names: the SQL refers to the parameters by position, ?1
        // being the accumulation code and ?2 and ?3 the two dates.
        EXPECT_EQ(q.parameterNames(), (QStringList{"Accumulate", "StartDate", "EndDate"}));
        EXPECT_TRUE(schema::QueryHasField(q, "ProductSKU#"));
        EXPECT_TRUE(schema::QueryHasField(q, "DateGroup"));
        // The column exists, but in another letter case, which must not count as found.
        EXPECT_FALSE(schema::QueryHasField(q, "productsku#"));
    }
    EXPECT_TRUE(schema::GetUpgradedQuerySQL("qryLowInventoryCount").isEmpty());
    // Query names are compared with regard to letter case, so a known name in capitals gives an
    // empty text like an unknown one.
    EXPECT_TRUE(schema::GetUpgradedQuerySQL("QRYPURCHASEHISTORY").isEmpty());
    // A query that returns no rows has no fields to find.
    auto update = d.queryDef("updNumOnOrderAfterBundleCountChange");
    // The answer is false whether the column list comes back empty or reading it throws a DbError,
    // as QueryHasField catches that error.
    EXPECT_FALSE(schema::QueryHasField(update, "paramProductID"));
}

// ---------------------------------------------------------------------------
// Upgrade of older files

// A dealer file at the given version whose item tables declare PlotLabel
// with 50 characters, as older files did, each holding a few rows.
void makeOldFile(const QString& path, int version, const QStringList& narrowTables) {
    // The file is made from nothing and the schema steps are run here directly, so the application
    // id and the version have to be set by hand.
    auto d = db::Database::open(path, {.wal = true, .create = true});
    d.setApplicationId(schema::module(Kind::Dealer).applicationId);
    const auto steps = schema::dealerSteps();
    // The step at index v takes a file from version v to v + 1. Version 3, for instance, runs
    // indexes 0, 1 and 2; the version must not exceed the number of steps.
    for (int v = 0; v < version; ++v)
        steps[static_cast<size_t>(v)](d);
    // Has to match the steps just run: the upgrade is expected to carry on from this number and to
    // return how many steps it ran.
    d.setUserVersion(version);
    // The steps make these columns 255 wide, which the widening passes over, so they are narrowed
    // here to give it work. A table named here must exist at the chosen version.
    for (const QString& table : narrowTables)
        d.tableDef(table).retypeColumn("PlotLabel", db::FieldType::Text, 50);
}

// Pass withHistory as false for a file older than the history step, which has no tables yet for
// the second half.
void fillItems(db::Database& d, bool withHistory) {
    d.execute("INSERT INTO ProductGroups (ProductGroupID, Name) VALUES (1, 'Joists')");
    d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (10, 1, 'TJI 210')");
    d.execute("INSERT INTO Lengths (LengthsID, Length, ProductID, ProductGroupID) VALUES (100, 192, 10, 1)");
    d.execute("INSERT INTO Address (AddressID) VALUES (1)");
    d.execute("INSERT INTO Customer (CustomerID, Name) VALUES (1, 'Ace')");
    d.execute("INSERT INTO Location (LocationID, CustomerID, Name, BillToAddressID) VALUES (1, 1, 'Yard', 1)");
    d.execute("INSERT INTO \"Order\" (OrderID, Number, ShipToAddressID, LocationID, DateEntered) VALUES (1, 'A-1', 1, 1, '2004-01-02')");
    // An ordinary label, an empty one, a null and one of 120 characters. The last is longer than
    // the declared 50, which SQLite does not enforce, so such values can be in a file and must
    // survive the copy uncut.
    const QVariantList labels = {"B12", QString(), QVariant(), QString(120, 'L')};
    // Each label makes one row per item table; the row counts of 4 in the tests below rest on this
    // list.
    for (const QVariant& label : labels) {
        d.execute("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel) VALUES (1, 10, 96, 2, ?)", {label});
        d.execute("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel) VALUES (1, 100, 3, ?)", {label});
    }
    if (!withHistory)
        return;
    d.execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (1, '2004-02-10T09:00:00.000')");
    d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, ProductID, CutOrderID) VALUES (1, 1, 192, 10, 1)");
    // No job legend is given, so these rows start with an empty JobLegendID.
    for (const QVariant& label : labels) {
        d.execute("INSERT INTO ShippedCutItem (CutLen, CutPatternID, ShipLen, PlotLabel) VALUES (96, 1, 96, ?)", {label});
        d.execute("INSERT INTO ShippedNonCuttableItems (LengthID, Qty, PlotLabel) VALUES (100, 3, ?)", {label});
    }
}

// A table's rows with every column (or those named), in key order.
std::vector<QVariantList> rowsOf(db::Database& d, const QString& table, QStringList fields = {}) {
    std::vector<QVariantList> rows;
    // Sorts by the first column, which has to be the key. It remains first through the upgrade,
    // since the widening moves PlotLabel alone.
    auto rs = d.openRecordset("SELECT * FROM " + d.quoteName(table) + " ORDER BY 1", {}, db::RecordsetType::Snapshot);
    // Naming the columns lets a caller compare with rows read before an upgrade that added some;
    // without names, an added column would make the rows differ.
    if (fields.isEmpty())
        fields = rs.fieldNames();
    // Sorted by name so that a column's place does not matter: PlotLabel moves to the end when
    // widened, yet the rows must compare equal.
    fields.sort();
    for (; !rs.eof(); rs.moveNext()) {
        QVariantList row;
        for (const QString& f : fields)
            row << rs.value(f);
        rows.push_back(row);
    }
    return rows;
}

// In the same order as the widening goes through them. The interruption test relies on
// ShippedCutItem being third.
const QStringList kItemTables = {"CuttableOrderDetails", "NonCuttableOrderDetails", "ShippedCutItem", "ShippedNonCuttableItems"};

// The dealer schema's steps that brought the cut history, the wide plot
// labels and the history's own columns; later steps follow them.
constexpr int kHistoryStep = 4;
// These numbers are the versions a file has after the step, so one less is the last version
// without it. Version 4 is a file with the history tables whose widening, at index 4 of the steps,
// is still to come.
constexpr int kWideningStep = 5;
constexpr int kHistoryColumnsStep = 8;

// Taken before an upgrade, this list tells rowsOf which columns to compare afterwards.
QStringList fieldsOf(db::Database& d, const QString& table) {
    QStringList names;
    for (const auto& f : d.tableDef(table).fields())
        names << f.name;
    return names;
}

TEST(DealerUpgrade, AnOlderFileGetsTheHistoryTablesAndWidePlotLabelsKeepingEveryRow) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    const int lastWithoutHistory = kHistoryStep - 1;
    makeOldFile(path, lastWithoutHistory, {"CuttableOrderDetails", "NonCuttableOrderDetails"});
    auto d = schema::openDatabase(Kind::Dealer, path);
    fillItems(d, false);
    const auto cuttable = rowsOf(d, "CuttableOrderDetails");
    const auto nonCuttable = rowsOf(d, "NonCuttableOrderDetails");
    ASSERT_EQ(cuttable.size(), 4u);

    // The return value is the number of steps run, here all those after version 3.
    EXPECT_EQ(schema::upgrade(d, Kind::Dealer), schema::module(Kind::Dealer).version() - lastWithoutHistory);
    for (const char* table : {"OrderLegend", "JobLegend", "CutPattern", "ShippedCutItem", "ShippedNonCuttableItems"})
        EXPECT_TRUE(d.tableExists(table)) << table;
    EXPECT_TRUE(d.tableDef("CutOrder").field("CutListNotes"));
    // Read with all columns on both sides, so this also shows that no step added a column to the
    // two order tables.
    EXPECT_EQ(rowsOf(d, "CuttableOrderDetails"), cuttable);
    EXPECT_EQ(rowsOf(d, "NonCuttableOrderDetails"), nonCuttable);
    // The widened columns now stand last.
    for (const QString& table : kItemTables)
        EXPECT_EQ(d.tableDef(table).field("PlotLabel")->size, 255) << table.toStdString();
    // Just these two were narrow and had their column replaced. The history tables were made
    // during this same upgrade with 255 characters, so the widening left theirs in place.
    for (const char* table : {"CuttableOrderDetails", "NonCuttableOrderDetails"})
        EXPECT_EQ(d.tableDef(table).fields().back().name, "PlotLabel") << table;
    // The item tables' relations and indexes survived the change.
    EXPECT_TRUE(d.integrityCheck());
    // SQLite's integrity check does not cover foreign keys, so they are asked for separately; each
    // row returned would be one broken reference.
    EXPECT_EQ(d.openRecordset("PRAGMA foreign_key_check", {}, db::RecordsetType::Snapshot).recordCount(), 0);
}

TEST(DealerUpgrade, AnInterruptedWideningLeavesTheFileAsItWasAndRunsAgain) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    const int beforeWidening = kWideningStep - 1;
    makeOldFile(path, beforeWidening, kItemTables);
    auto d = schema::openDatabase(Kind::Dealer, path);
    fillItems(d, true);
    std::map<QString, std::vector<QVariantList>> before;
    std::map<QString, QStringList> fields;
    for (const QString& table : kItemTables) {
        before[table] = rowsOf(d, table);
        fields[table] = fieldsOf(d, table);
    }

    // An index on the third table's plot label stops the widening half-way.
    d.execute("CREATE INDEX \"ShippedCutItem.PlotLabel\" ON ShippedCutItem (PlotLabel)");
    // SQLite refuses to drop a column that an index uses. By then the first two tables have been
    // widened, so the checks below show that finished work is rolled back too, not just the table
    // that failed.
    EXPECT_THROW(schema::upgrade(d, Kind::Dealer), db::DbError);
    EXPECT_EQ(d.userVersion(), beforeWidening);
    for (const QString& table : kItemTables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(d.tableDef(table).field("PlotLabel")->size, 50);
        // The helper column added before the failure must be gone, or adding it again on the next
        // run would fail.
        EXPECT_FALSE(d.tableDef(table).field("temp"));
        EXPECT_EQ(rowsOf(d, table), before[table]);
    }

    // Once the index is gone, the next start finishes the job.
    d.execute("DROP INDEX \"ShippedCutItem.PlotLabel\"");
    EXPECT_EQ(schema::upgrade(d, Kind::Dealer), schema::module(Kind::Dealer).version() - beforeWidening);
    for (const QString& table : kItemTables) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_EQ(d.tableDef(table).field("PlotLabel")->size, 255);
        // Limited to the earlier columns because the later history step adds its own to
        // ShippedNonCuttableItems.
        EXPECT_EQ(rowsOf(d, table, fields[table]), before[table]);
    }
    // A file already up to date has no steps left to run.
    EXPECT_EQ(schema::upgrade(d, Kind::Dealer), 0);
}

// A file of the version before the history had columns of its own, with
// the views the cut list and shipping ticket then read, and deducted rows.
TEST(DealerUpgrade, AnOlderFileKeepsItsHistoryAndNoLongerLosesItWithTheCatalogue) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    const int before = kHistoryColumnsStep - 1;
    makeOldFile(path, before, {});
    auto d = schema::openDatabase(Kind::Dealer, path);
    // This view has neither SKU nor LengthName, and its inner join to Lengths would lose a row
    // whose length is deleted. The ticket query near the end reads both columns, so it succeeds
    // only if the upgrade replaced the view.
    d.execute(R"(CREATE VIEW qryShipTicket_NonCutItems AS
        SELECT ol.OrderID AS OrderID, l.ProductID AS ProductID, p.Name AS Product, l.Length AS Length, n.Qty AS Qty
        FROM ShippedNonCuttableItems n JOIN JobLegend jl ON jl.JobLegendID = n.JobLegendID
        JOIN OrderLegend ol ON ol.OrderLegendID = jl.OrderLegendID JOIN Lengths l ON l.LengthsID = n.LengthID
        LEFT JOIN Products p ON p.ProductID = l.ProductID)");
    fillItems(d, true);
    // fillItems leaves the SKU empty; it is set before the upgrade so that there is a value to
    // copy into the history.
    d.execute("UPDATE Products SET \"ProductSKU#\" = 'J210' WHERE ProductID = 10");
    d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, CutOrderID) VALUES (1, 'A-1', 1, 1)");
    d.execute("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelName) VALUES (1, 1, '')");
    // The ticket view reaches a shipped item through its job legend and order legend, so without
    // this link it would return nothing.
    d.execute("UPDATE ShippedNonCuttableItems SET JobLegendID = 1");
    // The newest shipped row had been deleted: its key is not given out again.
    d.execute("DELETE FROM ShippedNonCuttableItems WHERE ShippedNonCuttableID = 4");
    std::map<QString, std::vector<QVariantList>> rows;
    std::map<QString, QStringList> fields;
    for (const QString& table : {QString("CutOrder"), QString("OrderLegend"), QString("CutPattern"), QString("ShippedCutItem"),
                                 QString("ShippedNonCuttableItems")}) {
        rows[table] = rowsOf(d, table);
        fields[table] = fieldsOf(d, table);
    }
    ASSERT_EQ(rows["ShippedNonCuttableItems"].size(), 3u);

    EXPECT_EQ(schema::upgrade(d, Kind::Dealer), schema::module(Kind::Dealer).version() - before);
    // Compares the columns the tables had before; the values of the new ones are checked one by
    // one below.
    for (const auto& [table, kept] : rows)
        EXPECT_EQ(rowsOf(d, table, fields[table]), kept) << table.toStdString();
    EXPECT_EQ(d.tableDef("ShippedNonCuttableItems").field("PlotLabel")->size, 255);
    EXPECT_TRUE(d.integrityCheck());
    // The history has the catalogue's values of today.
    auto shipped = d.openRecordset("SELECT ProductID, ProductGroupID, Length, Product, \"ProductSKU#\" FROM ShippedNonCuttableItems",
                                   {}, db::RecordsetType::Snapshot);
    EXPECT_EQ(shipped.recordCount(), 3);
    EXPECT_EQ(shipped.value(0).toInt(), 10);
    EXPECT_EQ(shipped.value(1).toInt(), 1);
    EXPECT_EQ(shipped.value(2).toDouble(), 192.0);
    EXPECT_EQ(shipped.value(3).toString(), "TJI 210");
    EXPECT_EQ(shipped.value(4).toString(), "J210");
    auto pattern = d.openRecordset("SELECT ProductGroupID, Product FROM CutPattern", {}, db::RecordsetType::Snapshot);
    EXPECT_EQ(pattern.value(0).toInt(), 1);
    EXPECT_EQ(pattern.value(1).toString(), "TJI 210");
    // The location was copied from order 1 during the upgrade, while that order still existed.
    auto legend = d.openRecordset("SELECT LocationID FROM OrderLegend", {}, db::RecordsetType::Snapshot);
    EXPECT_EQ(legend.value(0).toInt(), 1);

    // The order, its stock length and its product go; the history stays and
    // still reads as it did.
    d.execute("DELETE FROM \"Order\" WHERE OrderID = 1");
    // Under the old relation this delete would have cascaded to the three shipped rows. The
    // rebuilt table holds LengthID as a plain number, so they stay. The length goes before the
    // product it refers to.
    d.execute("DELETE FROM Lengths WHERE LengthsID = 100");
    d.execute("DELETE FROM Products WHERE ProductID = 10");
    for (const auto& [table, kept] : rows)
        EXPECT_EQ(rowsOf(d, table, fields[table]), kept) << table.toStdString();
    // With the catalogue rows gone, these values can come from the history's own columns alone.
    // LengthName, at index 3, is not checked because fillItems gives the length no name.
    auto ticket = d.openRecordset("SELECT Product, SKU, Length, LengthName, Qty FROM qryShipTicket_NonCutItems", {},
                                  db::RecordsetType::Snapshot);
    EXPECT_EQ(ticket.recordCount(), 3);
    EXPECT_EQ(ticket.value(0).toString(), "TJI 210");
    EXPECT_EQ(ticket.value(1).toString(), "J210");
    EXPECT_EQ(ticket.value(2).toDouble(), 192.0);
    EXPECT_EQ(ticket.value(4).toInt(), 3);
    auto cutList = d.openRecordset("SELECT Product, ProductGroupID FROM qryCutList", {}, db::RecordsetType::Snapshot);
    // One row for each of the four shipped cut items, although they have no job legend.
    EXPECT_EQ(cutList.recordCount(), 4);
    EXPECT_EQ(cutList.value(0).toString(), "TJI 210");
    EXPECT_EQ(cutList.value(1).toInt(), 1);

    // Rows 1 to 3 remain and row 4 was deleted before the upgrade. Numbering taken from the copied
    // rows would give out 4 again; the last key carried over makes it 5. Length 100 no longer
    // exists, which the insert may ignore now that the relation is gone.
    EXPECT_EQ(d.insert("INSERT INTO ShippedNonCuttableItems (LengthID, Qty) VALUES (100, 1) RETURNING ShippedNonCuttableID"), 5);
    EXPECT_EQ(schema::upgrade(d, Kind::Dealer), 0);
}

// The widening skips a column that already has 255 characters. Had it replaced the column anyway,
// PlotLabel would stand last in place of KVJobID.
TEST(DealerUpgrade, AFreshFileKeepsItsTablesAsTheyWereMade) {
    test::TempFolder dir;
    auto d = schema::createDatabase(Kind::Dealer, dir.file("Plankora.mdb"));
    // Wide plot labels from the start: the widening left the column where it
    // was made, before KVJobID.
    EXPECT_EQ(d.tableDef("CuttableOrderDetails").fields().back().name, "KVJobID");
    EXPECT_EQ(d.tableDef("ShippedCutItem").field("PlotLabel")->size, 255);
}

}  // namespace
