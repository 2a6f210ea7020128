/*
 * Fills the report work tables from a dealer database of known cuts, receipts and stock lengths,
 * then checks the rows, their order and the printed PDFs built from them. The set-up adds a 2025
 * cut and four purchase orders to the December 2026 data, and each case runs a builder and reads
 * the print database back through rows() or column(). Builders empty their tables before adding
 * rows, so a case can run several in turn and see only the last result. The PDF cases build on the
 * same data: a table must be filled before its template is rendered. Period parsing and checking
 * are tested beside them with a fixed clock.
 */
#include "ReportTables.h"

#include "PdfPages.h"
#include "ReportsFixture.h"

#include "core/context/DateChecks.h"

#include "core/config/IniFile.h"

#include "ReportLayout.h"

#include <QProcess>
#include <QStandardPaths>

#include <map>
#include <set>

using namespace plankora;
using namespace plankora::reports;
using namespace plankora::test;
using Kind = ReportSelection::Kind;

namespace {

// The fixture's two cut orders of December 2026, one of March 2025, and
// received purchase orders in three periods.
class ReportTablesTest : public ReportsTest {
protected:
    // The base set-up and the two cut writers run first, because the 2025 rows refer to order1,
    // which must exist by then. Expected counts throughout the cases rest on the rows added here,
    // so a new row can change several of them.
    void SetUp() override {
        ReportsTest::SetUp();
        writeSingleOrderCut();
        writeTwoOrderCut();
        auto& d = app.Database();
        d.execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (3, '2025-03-05T09:00:00')");
        // The legend ties the 2025 cut to order1, so this cut has an order behind it, and with it
        // a customer, as the December cuts do.
        d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, CutOrderID) VALUES (31, 'A-100', ?, '', 3)",
                  {order1->OrderID()});
        // One pull of 144 inches with 24 inches of waste leaves the 120-inch piece inserted next.
        // The waste share is 24 / 144, which the waste report prints as 16.67%.
        d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID)"
                  " VALUES (31, 1, 144, 24, 0, 0, 10, 3)");
        d.execute("INSERT INTO ShippedCutItem (CutItemID, CutLen, CutPatternID, ShipLen) VALUES (31, 120, 31, 120)");

        // Gives bundles a piece count: the receipt of 2 bundles on P-2 has to come out as 2 * 25 =
        // 50 pieces.
        d.execute("UPDATE Products SET PiecesPerBundle = 25 WHERE ProductID = 30");
        // The orders cover the cases of the purchase history: P-1 with a vendor, P-2 with an empty
        // vendor name, P-3 not received and without a date, and P-4 in an earlier year. P-3 must
        // never add a row.
        d.execute("INSERT INTO PO (PurchaseOrderID, PONum, VendorName, Status, DateReceived) VALUES"
                  // received late on the last day of the period
                  " (1, 'P-1', 'Timber Co', 2, '2026-12-14T16:45:00'),"
                  " (2, 'P-2', '', 2, '2026-03-02T08:00:00'),"
                  " (3, 'P-3', 'Timber Co', 1, NULL),"
                  " (4, 'P-4', 'Timber Co', 2, '2024-06-30T12:00:00')");
        // The columns after the order number are ordered, bundles, received and length. Only the
        // P-2 line has its bundle flag set, so its received 2 counts bundles while the other lines
        // count single pieces.
        d.execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, Bundles, NumReceived, LengthID) VALUES"
                  " (1, 10, 0, 10, 100), (1, 4, 0, 4, 401), (2, 2, 1, 2, 300), (3, 5, 0, 0, 100), (4, 3, 0, 3, 100)");
    }

    // The report tables of a workstation whose operator chose these.
    ReportTables chosen(const ReportSelection::Chosen& products, const ReportSelection::Chosen& customers = {}) {
        // A family is chosen only when its list has entries. Passing an empty list to choose()
        // would mean that nothing of the family is wanted, and the report would come out empty,
        // whereas a family left alone does not restrict the rows.
        ReportSelection s;
        if (!products.empty())
            s.choose(ReportSelection::Family::Products, products);
        if (!customers.empty())
            s.choose(ReportSelection::Family::Customers, customers);
        return tables(s);
    }

    // The code is one of "d", "m", "q" or "yyyy" and decides how dates are grouped; both days
    // belong to the period.
    static HistoryPeriod period(QDate start, QDate end, const char* code) { return {start, end, QString::fromLatin1(code)}; }

    // Reduces each row to period, product, inches and count and keeps the order in which rows()
    // returns them, so comparing the whole vector checks the sorting as well as the values.
    std::vector<std::tuple<QString, QString, double, qlonglong>> cutRows(const QString& table) {
        std::vector<std::tuple<QString, QString, double, qlonglong>> out;
        for (const Row& r : rows(table))
            out.emplace_back(r.at("FormattedDateGroup").toString(), r.at("Product").toString(), r.at("LengthInInches").toDouble(),
                             r.at("Quantity").toLongLong());
        return out;
    }

};

TEST_F(ReportTablesTest, CutHistoryByRankAndByLength) {
    using T = std::tuple<QString, QString, double, qlonglong>;
    // Yearly grouping over two years merges all the cuts of December 2026 into one period, leaving
    // one row for each product and length in it.
    const auto all = period({2025, 1, 1}, {2026, 12, 31}, "yyyy");
    ASSERT_TRUE(tables().FillCutHistory(all, ReportTables::CustomerMode::Without, ReportTables::ReportSort::ByCustomer,
                                      ReportTables::CutSort::ByRank));
    // Equal counts: the longer cut first.
    EXPECT_EQ(cutRows("CutHistoryAllCustomers"),
              (std::vector<T>{{"2025", "Joist 9.5", 120, 1},
                              {"2026", "Joist 11.875", 72, 4}, {"2026", "Joist 11.875", 60, 4}, {"2026", "Joist 11.875", 90, 1},
                              {"2026", "Joist 9.5", 96, 9}, {"2026", "Joist 9.5", 144, 5}, {"2026", "Joist 9.5", 48, 2},
                              {"2026", "Joist 9.5", 200, 1}}));
    // The table carries a date beside the printed period, here the first day of 2025, and the
    // length both in inches and as display text.
    const auto first = rows("CutHistoryAllCustomers").front();
    EXPECT_EQ(first.at("DatePeriod").toString(), "2025-01-01");
    EXPECT_EQ(first.at("CutLength").toString(), tables().lengthText(120));
    // Without customers only the all-customers table is filled; its counterpart has to be empty.
    EXPECT_TRUE(rows("CutHistoryByCustomer").empty());

    // The second run has to replace the eight rows of the first; had they been kept, the
    // comparison would meet sixteen. Here length decides the order within a product, so the single
    // 200-inch piece moves from last to first.
    ASSERT_TRUE(tables().FillCutHistory(all, ReportTables::CustomerMode::Without, ReportTables::ReportSort::ByCustomer,
                                      ReportTables::CutSort::ByLength));
    EXPECT_EQ(cutRows("CutHistoryAllCustomers"),
              (std::vector<T>{{"2025", "Joist 9.5", 120, 1},
                              {"2026", "Joist 11.875", 90, 1}, {"2026", "Joist 11.875", 72, 4}, {"2026", "Joist 11.875", 60, 4},
                              {"2026", "Joist 9.5", 200, 1}, {"2026", "Joist 9.5", 144, 5}, {"2026", "Joist 9.5", 96, 9},
                              {"2026", "Joist 9.5", 48, 2}}));
}

TEST_F(ReportTablesTest, CutHistoryPeriodsAndCustomers) {
    // A period that ends on 14 December takes that day's cut order whole.
    ASSERT_TRUE(tables().FillCutHistory(period({2026, 12, 1}, {2026, 12, 14}, "m"), ReportTables::CustomerMode::With,
                                      ReportTables::ReportSort::ByTimePeriod, ReportTables::CutSort::ByRank));
    const auto byCustomer = rows("CutHistoryByCustomer");
    // Six rows, not the seven of the whole year: the 200-inch piece was cut after 14 December and
    // falls outside the period.
    ASSERT_EQ(byCustomer.size(), 6u);
    EXPECT_TRUE(rows("CutHistoryAllCustomers").empty());
    EXPECT_EQ(byCustomer[0].at("CustomerName").toString(), "Northwood Builders");
    EXPECT_EQ(byCustomer[0].at("LocationName").toString(), "Main yard");
    EXPECT_EQ(byCustomer[0].at("FormattedDateGroup").toString(), "December, 2026");
    EXPECT_EQ(byCustomer[0].at("DatePeriod").toString(), "2026-12-01");
    qlonglong pieces = 0;
    // Summing makes the check independent of row order. The 20 pieces compare with 26 for the
    // whole year; the other 6 belong to the later cut.
    for (const Row& r : byCustomer)
        pieces += r.at("Quantity").toLongLong();
    EXPECT_EQ(pieces, 3 + 7 + 1 + 4 + 4 + 1);

    // Quarters and days; a quarter's date is the first of the month that
    // bears its number.
    ASSERT_TRUE(tables().FillCutHistory(period({2025, 1, 1}, {2026, 12, 31}, "q"), ReportTables::CustomerMode::Without,
                                      ReportTables::ReportSort::ByCustomer, ReportTables::CutSort::ByRank));
    // The cut of 5 March 2025 falls in the first quarter and those of December 2026 in the fourth.
    // The fourth quarter is therefore dated 2026-04-01, which keeps the quarters of a year in
    // order but is not a day within the quarter.
    EXPECT_EQ(column("CutHistoryAllCustomers", "FormattedDateGroup").front(), "1st Quarter, 2025");
    EXPECT_EQ(column("CutHistoryAllCustomers", "FormattedDateGroup").back(), "4th Quarter, 2026");
    EXPECT_EQ(column("CutHistoryAllCustomers", "DatePeriod").back(), "2026-04-01");

    // No customer chosen: nothing, and the tables stay empty.
    ReportSelection none;
    // Choosing an empty list differs from not choosing: it restricts the customers to none, so no
    // cut can match.
    none.choose(ReportSelection::Family::Customers, {});
    EXPECT_FALSE(tables(none).FillCutHistory(period({2025, 1, 1}, {2026, 12, 31}, "m"), ReportTables::CustomerMode::With,
                                             ReportTables::ReportSort::ByCustomer, ReportTables::CutSort::ByRank));
    EXPECT_TRUE(rows("CutHistoryByCustomer").empty());
    // The quarterly run above left rows in this table. Finding it empty shows that a run with
    // customers clears the all-customers table too, even when it adds nothing itself.
    EXPECT_TRUE(rows("CutHistoryAllCustomers").empty());
}

TEST_F(ReportTablesTest, ChosenGroupOrCustomerCountsForWhatIsUnderIt) {
    // The group stands for the products under it and the customer for its locations, so this
    // choice gives the same seven rows as the whole year.
    ASSERT_TRUE(chosen({{Kind::Group, 1}}, {{Kind::Customer, customer->CustomerID()}}).FillCutHistory(period({2026, 1, 1}, {2026, 12, 31}, "yyyy"), ReportTables::CustomerMode::With,
                                      ReportTables::ReportSort::ByCustomer, ReportTables::CutSort::ByRank));
    EXPECT_EQ(rows("CutHistoryByCustomer").size(), 7u);
    // A location alone counts as well; a product alone only for itself.
    ASSERT_TRUE(chosen({{Kind::Product, 11}}, {{Kind::Location, location->LocationID()}}).FillCutHistory(period({2026, 1, 1}, {2026, 12, 31}, "yyyy"), ReportTables::CustomerMode::With,
                                      ReportTables::ReportSort::ByCustomer, ReportTables::CutSort::ByRank));
    // Product 11 has three cut lengths in 2026, hence its name three times. The other joist is
    // left out although it was cut for the same location.
    EXPECT_EQ(column("CutHistoryByCustomer", "Product"), QStringList({"Joist 11.875", "Joist 11.875", "Joist 11.875"}));
}

TEST_F(ReportTablesTest, PurchaseHistoryWithAndWithoutVendors) {
    // The period ends on the day P-1 was received at 16:45. Its two lines count only if the last
    // day is taken to its end; with the one line of P-2 that makes three rows.
    ASSERT_TRUE(tables().FillPurchaseHistory(period({2026, 1, 1}, {2026, 12, 14}, "m"), ReportTables::VendorMode::With));
    const auto byVendor = rows("PurchaseHistoryByVendor");
    ASSERT_EQ(byVendor.size(), 3u);
    // The three rows have different length texts, so the text can serve as key and the checks need
    // not depend on row order.
    std::map<QString, Row> byLength;
    for (const Row& r : byVendor)
        byLength[r.at("Length").toString()] = r;
    // Bundles count their pieces; a stock length of no length shows its name.
    ASSERT_TRUE(byLength.count("H1 face mount"));
    // Two bundles received at 25 pieces each.
    EXPECT_EQ(byLength["H1 face mount"].at("TotalReceived").toInt(), 50);
    EXPECT_EQ(byLength["H1 face mount"].at("SortLen").toDouble(), 0.0);
    // The empty vendor name of P-2 arrives as null, not as an empty text.
    EXPECT_TRUE(byLength["H1 face mount"].at("Vendor").isNull());
    EXPECT_EQ(byLength["H1 face mount"].at("FormattedDateGroup").toString(), "March, 2026");
    EXPECT_EQ(byLength["H1 face mount"].at("DateGroup").toString(), "2026-03-01");
    const QString len288 = tables().lengthText(288);
    ASSERT_TRUE(byLength.count(len288));
    EXPECT_EQ(byLength[len288].at("TotalReceived").toInt(), 10);
    EXPECT_EQ(byLength[len288].at("SortLen").toDouble(), 288.0);
    EXPECT_EQ(byLength[len288].at("Vendor").toString(), "Timber Co");
    EXPECT_TRUE(rows("PurchaseHistory").empty());

    ASSERT_TRUE(tables().FillPurchaseHistory(period({2024, 1, 1}, {2026, 12, 31}, "yyyy"), ReportTables::VendorMode::Without));
    EXPECT_TRUE(rows("PurchaseHistoryByVendor").empty());
    // Four rows from the received lines: two of P-1, one of P-2 and one of P-4. The undelivered
    // P-3 adds none, though the period spans all three years.
    EXPECT_EQ(rows("PurchaseHistory").size(), 4u);
    EXPECT_TRUE(column("PurchaseHistory", "FormattedDateGroup").contains("2024"));

    // Only the chosen stock lengths.
    ASSERT_TRUE(chosen({{Kind::Length, 401}}).FillPurchaseHistory(period({2024, 1, 1}, {2026, 12, 31}, "q"), ReportTables::VendorMode::Without));
    EXPECT_EQ(column("PurchaseHistory", "Length"), QStringList({tables().lengthText(192)}));
    EXPECT_EQ(column("PurchaseHistory", "FormattedDateGroup"), QStringList({"4th Quarter, 2026"}));

    // Two stock lengths of one product alike in length and name print as one
    // row; choosing one of them keeps its own pieces only.
    app.Database().execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID) VALUES (101, '', 288, 10, 1)");
    app.Database().execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, Bundles, NumReceived, LengthID) VALUES (1, 6, 0, 6, 101)");
    // Reads the table anew at each call, so the same lambda serves both fills below.
    const auto received = [&] {
        QStringList out;
        for (const Row& r : rows("PurchaseHistory"))
            out << r.at("Length").toString() + " " + r.at("TotalReceived").toString();
        return out;
    };
    const auto december = period({2026, 12, 1}, {2026, 12, 31}, "yyyy");
    ASSERT_TRUE(tables().FillPurchaseHistory(december, ReportTables::VendorMode::Without));
    // The 10 pieces of length 100 and the 6 of length 101 merge into 16. The 192-inch length keeps
    // its own 4.
    EXPECT_EQ(received(), QStringList({len288 + " 16", tables().lengthText(192) + " 4"}));
    // The selection has to act on the stock length before the rows are merged; applied afterwards,
    // it could not separate the 6 pieces from the 16.
    ASSERT_TRUE(chosen({{Kind::Length, 101}}).FillPurchaseHistory(december, ReportTables::VendorMode::Without));
    EXPECT_EQ(received(), QStringList({len288 + " 6"}));
}

TEST_F(ReportTablesTest, WasteHistoryTotalsAndPercentages) {
    ASSERT_TRUE(tables().FillWasteHistory(period({2026, 12, 14}, {2026, 12, 15}, "d")));
    const auto w = rows("WasteHistory");
    // Grouped by day there is one row for each product and day with cuts: both joists on the 14th
    // and one on the 15th.
    ASSERT_EQ(w.size(), 3u);
    std::map<std::pair<QString, QString>, Row> by;
    for (const Row& r : w)
        by[{r.at("Product").toString(), r.at("FormattedDateGroup").toString()}] = r;
    const Row& j95 = by[{"Joist 9.5", "December 14, 2026"}];
    EXPECT_EQ(j95.at("LFOfWaste").toString(), tables().lengthText(40));
    EXPECT_EQ(j95.at("LFTotal").toString(), tables().lengthText(1344.75));
    // The share is waste over total length, to two decimals: 40 / 1344.75 = 0.02974, printed as
    // 2.97%.
    EXPECT_EQ(j95.at("prcntOfTotal").toString(), "2.97%");
    EXPECT_EQ(j95.at("DateCut").toString(), "2026-12-14");
    const Row& j118 = by[{"Joist 11.875", "December 14, 2026"}];
    EXPECT_EQ(j118.at("prcntOfTotal").toString(), "7.89%");
    // A day without waste: a zero length and no percentage.
    const Row& none = by[{"Joist 9.5", "December 15, 2026"}];
    EXPECT_EQ(none.at("LFOfWaste").toString(), tables().lengthText(0));
    EXPECT_TRUE(none.at("prcntOfTotal").isNull());

    ASSERT_TRUE(tables().FillWasteHistory(period({2025, 1, 1}, {2026, 12, 31}, "yyyy")));
    // By year the days of December 2026 merge into one row for each joist, after the single row of
    // 2025.
    EXPECT_EQ(column("WasteHistory", "FormattedDateGroup"), QStringList({"2025", "2026", "2026"}));
    // The 2025 row holds only the cut added in the set-up, so its share is 24 / 144.
    EXPECT_EQ(column("WasteHistory", "prcntOfTotal").front(), "16.67%");
}

TEST_F(ReportTablesTest, InventoryReportsNamedLengthsAndSinceDate) {
    auto& d = app.Database();
    // A length with a null name, one piece in stock and an order point of 5, so it belongs in the
    // low inventory as well.
    d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, OrderAt) VALUES"
              " (402, NULL, 240, 40, 4, 1, 5)");
    d.execute("UPDATE Lengths SET OrderAt = 20, NumAllocated = 2 WHERE LengthsID = 400");
    // Stamped at 11:00 so that the since date is tested on both sides: a report since the 10th
    // includes these two lengths, one since the 11th finds nothing.
    d.execute("UPDATE Lengths SET LastModified = '2026-12-10T11:00:00.000' WHERE LengthsID IN (100, 402)");

    ASSERT_TRUE(tables().FillCurrentInventory(kCurrentInventorySince));
    std::map<qlonglong, Row> cur;
    for (const Row& r : rows("CurrentInventoryByLength"))
        cur[r.at("SortLen").toLongLong() * 1000 + r.at("InStock").toLongLong()] = r;
    EXPECT_EQ(rows("CurrentInventoryByLength").size(), 5u);
    QStringList names = column("CurrentInventoryByLength", "LengthName");
    // Named lengths print their names and sort with 0; a missing name shows
    // the length.
    EXPECT_TRUE(names.contains("H1 face mount"));
    EXPECT_TRUE(names.contains("16 ft rim"));
    EXPECT_TRUE(names.contains(tables().lengthText(288)));
    EXPECT_TRUE(names.contains(tables().lengthText(240)));
    for (const Row& r : rows("CurrentInventoryByLength")) {
        const bool named = r.at("LengthName").toString() == "H1 face mount" || r.at("LengthName").toString() == "16 ft rim";
        // Checks both directions at once: a named length must sort with 0, and a length shown by
        // its size must not.
        EXPECT_EQ(r.at("SortLen").toDouble() == 0.0, named) << r.at("LengthName").toString().toStdString();
    }

    // Since a date: only the lengths changed on or after it.
    ASSERT_TRUE(tables().FillCurrentInventory(QDate(2026, 12, 10)));
    EXPECT_EQ(column("CurrentInventoryByLength", "LengthName"), QStringList({tables().lengthText(288), tables().lengthText(240)}));
    // No length was changed on or after the 11th, so the builder adds no rows and returns false.
    EXPECT_FALSE(tables().FillCurrentInventory(QDate(2026, 12, 11)));

    ASSERT_TRUE(tables().FillLowInventory(kLowInventorySince));
    const auto low = rows("LowInventory");
    ASSERT_EQ(low.size(), 2u);
    // The low inventory prints the size, 192 inches, for the length whose order point was raised
    // to 20; with 8 available it is below that point.
    EXPECT_EQ(low[0].at("Length").toString(), tables().lengthText(192));
    EXPECT_EQ(low[0].at("Available").toInt(), 8);
    EXPECT_EQ(low[0].at("OrderAt").toInt(), 20);
    EXPECT_EQ(low[1].at("Length").toString(), tables().lengthText(240));
}

TEST_F(ReportTablesTest, PeriodCheck) {
    // A fixed evening hour keeps the case independent of the real date, and today still has to
    // pass as an end date.
    const QDateTime now(QDate(2026, 12, 14), QTime(19, 0));
    QString s, e;
    auto c = CheckHistoryPeriod(app, s, e, false, now);
    ASSERT_TRUE(c.period);
    EXPECT_EQ(c.period->start, QDate(1900, 1, 1));
    EXPECT_EQ(c.period->end, QDate(2026, 12, 14));
    // The five-year end is reached only because the first call left both texts empty; had it
    // written its dates into them, they would be read as the operator's own.
    EXPECT_EQ(CheckHistoryPeriod(app, s, e, true, now).period->end, QDate(2031, 12, 14));

    s = "12/01/2026";
    c = CheckHistoryPeriod(app, s, e, false, now);
    EXPECT_FALSE(c.period);
    EXPECT_EQ(c.focus, PeriodField::End);
    // A single message in all also shows that the two calls with empty texts raised none.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, app.GetMessage(10717));

    struct Case {
        const char* start;
        const char* end;
        bool ok;
        PeriodField focus;
        // Null when the period is accepted and no message may appear.
        const char* box;
    };
    // Each row breaks at most one rule: none when both days are today, then an end one day ahead,
    // a month 13, and a start nine days after the end. The order rule sends the operator to the
    // start picker, not the end.
    const Case cases[] = {
        {"12/14/2026", "12/14/2026", true, PeriodField::None, nullptr},
        {"12/1/2026", "12/15/2026", false, PeriodField::End, kDateLaterThanToday},
        {"13/45/2026", "12/14/2026", false, PeriodField::Start, kDateNotValid},
        {"12/10/2026", "12/01/2026", false, PeriodField::Start, kStartAfterEnd},
    };
    for (const Case& k : cases) {
        // The prompter collects messages across calls, so it is cleared for the count to apply to
        // this row alone.
        prompter.messages.clear();
        // Copied into s and e because the check takes them by reference and rewrites valid dates.
        s = k.start;
        e = k.end;
        c = CheckHistoryPeriod(app, s, e, false, now);
        EXPECT_EQ(c.period.has_value(), k.ok) << k.start;
        EXPECT_EQ(c.focus, k.focus) << k.start;
        if (k.box) {
            ASSERT_EQ(prompter.messages.size(), 1u) << k.start;
            EXPECT_EQ(prompter.messages[0].text, k.box);
        } else {
            EXPECT_TRUE(prompter.messages.empty());
            // Holds for the one accepted row, whose start is 14 December; another accepted row
            // with a different start would need its own expected date.
            EXPECT_EQ(c.period->start, QDate(2026, 12, 14));
        }
    }
}

// Needs no database, hence a plain test without the fixture. An empty result never equals a date,
// so the comparisons also prove that a date was found.
TEST(PeriodDate, ReadsEachKindOfPeriod) {
    EXPECT_EQ(PeriodDate("2005"), QDate(2005, 1, 1));
    EXPECT_EQ(PeriodDate("3/2005"), QDate(2005, 3, 1));
    EXPECT_EQ(PeriodDate("12/2005"), QDate(2005, 12, 1));
    EXPECT_EQ(PeriodDate("05-Mar-2005"), QDate(2005, 3, 5));
    EXPECT_FALSE(PeriodDate("13/2005"));
    EXPECT_FALSE(PeriodDate("soon"));
}

// Each report's PDF from the tables above, kept in the build folder with
// its PNG pages, under a dealer name of the full fifty characters.
class ReportPdfTest : public ReportTablesTest {
protected:
    static inline const QString kDealer = QStringLiteral("Harbour Lumber & Truss Supply of Eastern Maine Inc");

    // The base set-up creates the installation whose INI file is changed here. UpdateCustomerInfo
    // comes after the writes, so that the app takes up the new company name and address.
    void SetUp() override {
        ReportTablesTest::SetUp();
        IniFile ini(inst.iniPath());
        ini.write("COMPANY", "Company", kDealer);
        ini.write("COMPANY", "MailAddress1", "2 Dock Street");
        app.UpdateCustomerInfo();
    }

    // The text of the report in reading order; every page headed by the
    // whole dealer name with the address under it.
    QString pdfText(const QString& templateName, const QString& title) {
        // Each PDF is named after its template, so the reports do not overwrite one another in the
        // output folder.
        const QString pdf = outputFolder(PLANKORA_REPORTS_OUT) + QFileInfo(templateName).completeBaseName() + ".pdf";
        TemplateReportRunner runner(prompter);
        runner.setPageSize(QPageSize(QPageSize::Letter));
        // The job reads the print database by its path, so the table behind the template must have
        // been filled before this call.
        ReportJob job{inst.program() + templateName, inst.program() + "Plankora Printing.mdb", title, ReportDestination::PdfFile, pdf};
        runner.run(job);
        EXPECT_TRUE(QFileInfo::exists(pdf)) << pdf.toStdString();
        const PdfPages pages = readPdfPages(pdf);
        for (const QString& page : pages.flowing)
            EXPECT_TRUE(page.contains(kDealer) && page.contains("2 Dock Street"))
                << templateName.toStdString() << ": " << page.left(200).toStdString();
        return pages.flowing.join(QLatin1Char(' '));
    }
    bool havePdfText() const { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

    // Where each heading of the columns of a rendered report lies, by its
    // text: the left edges it is printed at, and how many times.
    struct Edges {
        // A set keeps each distinct edge once: one entry means that the heading stands at the same
        // place wherever it is printed, while count tells how often that was.
        std::set<int> lefts;
        int count = 0;
    };
    std::map<QString, Edges> columnEdges(const QString& templateName) {
        db::Database p = print();
        const RenderedReport report = renderReport(ReportTemplate::load(inst.program() + templateName), p, "x");
        p.close();
        std::map<QString, Edges> edges;
        for (const auto& t : PagedReport(report, QSizeF(10 * kDotsPerInch, 7 * kDotsPerInch)).texts())
            for (const char* heading : {"In stock", "Allocated", "Available", "Order at", "On order"})
                if (t.text == QLatin1String(heading)) {
                    // Rounded to whole dots, so that tiny fractions in the layout do not count as
                    // different columns.
                    edges[t.text].lefts.insert(qRound(t.box.left()));
                    ++edges[t.text].count;
                }
        return edges;
    }
};

TEST_F(ReportPdfTest, EveryProductOfAnInventoryReportHasTheSameColumns) {
    // A high order point on every length makes the low inventory list several products, so that
    // its headings repeat.
    app.Database().execute("UPDATE Lengths SET OrderAt = 100");
    ASSERT_TRUE(tables().FillCurrentInventory(kCurrentInventorySince));
    ASSERT_TRUE(tables().FillLowInventory(kLowInventorySince));
    for (const char* name : {"Current Inventory By Length.rpt", "Current Inventory By Length Metric.rpt", "Low Inventory.rpt"}) {
        const auto edges = columnEdges(name);
        ASSERT_EQ(edges.size(), 5u) << name;
        for (const auto& [heading, e] : edges) {
            // A heading printed once would have a single left edge whatever the layout, so the
            // next check says something only from two onwards.
            EXPECT_GE(e.count, 2) << name << ": " << heading.toStdString();
            EXPECT_EQ(e.lefts.size(), 1u) << name << ": " << heading.toStdString();
        }
    }
}

TEST_F(ReportPdfTest, EveryReport) {
    app.Database().execute("UPDATE Lengths SET OrderAt = 20 WHERE LengthsID = 400");
    // Starts in 2024 to take in P-4, which supplies the "June, 2024" the purchase history has to
    // show.
    const auto all = period({2024, 1, 1}, {2026, 12, 31}, "m");
    struct Doc {
        QString file;
        QString title;
        // Held as a function and called just before its report is rendered, because reports share
        // tables: filling the cut history with customers empties the table that the one without
        // customers prints from.
        std::function<bool()> fill;
        QStringList shows;
    };
    using RT = ReportTables;
    const std::vector<Doc> docs = {
        {"Current Inventory By Length.rpt", "Current Inventory", [&] { return tables().FillCurrentInventory(kCurrentInventorySince); },
         {"Current Inventory", "Joist 9.5", "H1 face mount", "16 ft rim"}},
        {"Current Inventory By Length Metric.rpt", "Current Inventory",
         [&] { return tables().FillCurrentInventory(kCurrentInventorySince); }, {"metric", "Rim 1.25"}},
        {"Low Inventory.rpt", "Low Inventory", [&] { return tables().FillLowInventory(kLowInventorySince); }, {"Low Inventory", "Rim 1.25"}},
        {"CutHistoryWithoutCustomers.rpt", "Cut History",
         [&] { return tables().FillCutHistory(all, RT::CustomerMode::Without, RT::ReportSort::ByCustomer, RT::CutSort::ByRank); },
         {"Cut History", "March, 2025", "December, 2026", "Joist 11.875"}},
        {"CutHistoryWithCustomersByCustomer.rpt", "Cut History",
         [&] { return tables().FillCutHistory(all, RT::CustomerMode::With, RT::ReportSort::ByCustomer, RT::CutSort::ByRank); },
         {"Northwood Builders", "Main yard", "December, 2026"}},
        {"CutHistoryWithCustomersByTime.rpt", "Cut History",
         [&] { return tables().FillCutHistory(all, RT::CustomerMode::With, RT::ReportSort::ByTimePeriod, RT::CutSort::ByLength); },
         {"December, 2026", "Northwood Builders"}},
        {"PurchaseHistory.rpt", "Purchase History", [&] { return tables().FillPurchaseHistory(all, RT::VendorMode::Without); },
         {"Purchase History", "June, 2024", "H1 face mount"}},
        {"PurchaseHistoryByVendor.rpt", "Purchase History", [&] { return tables().FillPurchaseHistory(all, RT::VendorMode::With); },
         {"Vendor: Timber Co", "H1 face mount"}},
        {"PurchaseHistoryByVendorByTime.rpt", "Purchase History",
         [&] { return tables().FillPurchaseHistory(all, RT::VendorMode::With); }, {"March, 2026", "Timber Co"}},
        {"WasteHistory.rpt", "Waste History", [&] { return tables().FillWasteHistory(all); }, {"Waste History", "7.89%", "16.67%"}},
        {"WasteHistory Metric.rpt", "Waste History", [&] { return tables().FillWasteHistory(all); }, {"metric", "7.89%"}},
    };
    for (const Doc& doc : docs) {
        ASSERT_TRUE(doc.fill()) << doc.file.toStdString();
        const QString text = pdfText(doc.file, doc.title);
        // Checked after the PDF is made, so the file is written even where the text tool is
        // missing and the case then stops here.
        ASSERT_TRUE(havePdfText()) << "pdftotext is missing (scripts/install-packages.sh installs it)";
        for (const QString& s : doc.shows)
            EXPECT_TRUE(text.contains(s)) << doc.file.toStdString() << " lacks " << s.toStdString() << "\n" << text.toStdString();
        // A purchase order without a vendor leaves out the label.
        EXPECT_FALSE(QRegularExpression("Vendor:\\s*(Period|$)").match(text).hasMatch()) << doc.file.toStdString() << "\n" << text.toStdString();
    }
}

}  // namespace
