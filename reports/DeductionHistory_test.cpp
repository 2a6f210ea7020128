// A cut plan deducted through the cut engine, read back by the saved cut
// list, the shipping ticket, the cut history and the waste history: what a
// fall becomes, and what the history keeps once the catalogue and the order
// have moved on.

#include "ReportsFixture.h"

#include "CutPrintTables.h"
#include "ReportTables.h"
#include "cutting/CCutEngine.h"
#include "cutting/CutProduct.h"
#include "model/CEntityCollections.h"

namespace plankora::test {
namespace {

using reports::CutPrintTables;
using reports::HistoryPeriod;
using reports::ReportTables;

class DeductionHistoryTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        auto& d = app.Database();
        // Joist 9.5 keeps no fall shorter than 3 feet. The dealer's own
        // beams are cut too; full lengths of both joists and the beam.
        d.execute("UPDATE Products SET MinimumFall = 36 WHERE ProductID = 10");
        d.execute("UPDATE Products SET DisplayInvAsLength = 1 WHERE ProductID IN (10, 11)");
        d.execute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable, SawKerf) VALUES (5, 'Own beams', 0, 1, 0.125)");
        d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", DisplayInvAsLength) VALUES"
                  " (50, 5, 'Beam 5.25', 'B525', 1)");
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (110, '', 288, 11, 1, 20), (500, '', 288, 50, 5, 6)");
        d.execute("UPDATE Lengths SET LastModifiedBy = 1, LastModified = ?", {QDateTime::currentDateTime()});
    }

    CCutEngine& engine() { return app.CutEngine(); }
    std::shared_ptr<CProduct> product(int32_t id) { return app.ProductGroups().GetProductByID(id); }

    std::shared_ptr<COrderDetail> cutItem(int32_t productID, float length, int16_t qty) {
        auto item = std::make_shared<COrderDetail>(app);
        item->setProductRef(product(productID));
        item->setDesiredLength(length);
        item->setQty(qty);
        order1->OrderDetails().Add(item);
        return item;
    }
    // One pattern of the plan: pieces pulled from a stock length, cut into
    // the given lengths of one item.
    void pattern(int32_t lengthID, int16_t pieces, const std::shared_ptr<COrderDetail>& item, std::vector<float> cuts) {
        const auto stock = app.ProductGroups().GetLengthByID(lengthID);
        const auto p = CutProduct::FromCatalogue(app, product(stock->ProductID()));
        auto pat = std::make_shared<cCutPattern>(&engine().settings());
        pat->setProduct(p);
        for (float length : cuts) {
            auto c = std::make_shared<cCutOrder>();
            c->setLength(length);
            c->setQty(pieces);
            c->setProduct(p);
            c->setOrderDetail(item);
            pat->AddCut(c);
        }
        pat->setPullLength(stock->Length());
        pat->setPullQty(pieces);
        pat->setPulledStockLength(stock);
        engine().CutPatterns().Add(pat);
    }
    void deduct() {
        ASSERT_EQ(order1->save(), 0);
        engine().OrdersToBeCut().Add(order1);
        ASSERT_EQ(engine().DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted)
            << (prompter.messages.empty() ? std::string() : prompter.messages.back().text.toStdString());
    }

    CutPrintTables printTables() {
        CutPrintTables t(app);
        t.CutOrderID = 1;
        t.Orders = std::make_shared<COrdersCollection>(app);
        t.Orders->Add(order1);
        t.OrderSource = 1;
        return t;
    }
    HistoryPeriod today(const char* accumulate = "d") {
        return {QDate::currentDate(), QDate::currentDate(), QString::fromLatin1(accumulate)};
    }

};

TEST_F(DeductionHistoryTest, AFallTooShortToKeepIsWasteInTheHistoryTheCutListAndTheWasteReport) {
    // 288 - 258 - 0.125 leaves 29.875, shorter than the 36 kept.
    pattern(100, 1, cutItem(10, 258, 1), {258});
    deduct();

    // The history: all of it waste, none of it a fall to stock.
    auto rs = app.Database().openRecordset("SELECT Fall, Waste, PencilTrimWaste FROM CutPattern", {}, db::RecordsetType::Snapshot);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toDouble(), 0.0);
    EXPECT_EQ(rs.value(1).toDouble(), 29.875);
    EXPECT_EQ(rs.value(2).toDouble(), 0.0);
    // The stock: one full length less, no off-cut.
    EXPECT_EQ(app.Database().openRecordset("SELECT COUNT(*), SUM(NumInStock) FROM Lengths WHERE ProductID = 10", {},
                                           db::RecordsetType::Snapshot)
                  .value(1)
                  .toInt(),
              49);

    // The saved cut list marks it waste.
    auto t = printTables();
    ASSERT_TRUE(t.UpdateCutList(false, ""));
    EXPECT_EQ(column("RptCutList", "Fall"), QStringList{t.lengthText(29.875f) + "(W)"});

    // The waste report: 29.875 of the 288 used, 10.37 %.
    ASSERT_TRUE(tables().FillWasteHistory(today()));
    const auto w = rows("WasteHistory");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].at("Product").toString(), "Joist 9.5");
    EXPECT_EQ(w[0].at("LFOfWaste").toString(), tables().lengthText(29.875));
    EXPECT_EQ(w[0].at("LFTotal").toString(), tables().lengthText(288));
    EXPECT_EQ(w[0].at("prcntOfTotal").toString(), "10.37%");
}

TEST_F(DeductionHistoryTest, AKeptFallIsStockedAtTheIncrementBelowAndTheRestIsWaste) {
    // 288 - 240 - 0.125 = 47.875 of a beam cut to whole feet: 36 to stock
    // and 11.875 waste, for each of two pieces.
    app.Database().execute("UPDATE Products SET Increment = 12 WHERE ProductID = 50");
    pattern(500, 2, cutItem(50, 240, 2), {240});
    deduct();

    EXPECT_EQ(app.Database().openRecordset("SELECT NumInStock FROM Lengths WHERE ProductID = 50 AND Length = 36", {},
                                           db::RecordsetType::Snapshot)
                  .value(0)
                  .toInt(),
              2);
    auto t = printTables();
    ASSERT_TRUE(t.UpdateCutList(false, ""));
    EXPECT_EQ(column("RptCutList", "Fall"), QStringList{t.lengthText(36) + "(R) " + t.lengthText(11.875f) + "(W)"});
    // Used: 2 x (288 - 36) = 504; waste 2 x 11.875 = 23.75, 4.71 %.
    ASSERT_TRUE(tables().FillWasteHistory(today()));
    const auto w = rows("WasteHistory");
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].at("LFOfWaste").toString(), tables().lengthText(23.75));
    EXPECT_EQ(w[0].at("LFTotal").toString(), tables().lengthText(504));
    EXPECT_EQ(w[0].at("prcntOfTotal").toString(), "4.71%");
}

TEST_F(DeductionHistoryTest, TheHistoryOutlivesTheOrderItsStockLengthsAndItsProducts) {
    // Joist 11.875: two 96s from a 288 (95.75 back to stock); Joist 9.5: a
    // 258 with a short fall; a beam of the dealer's own; two whole rim boards.
    pattern(110, 1, cutItem(11, 96, 2), {96, 96});
    pattern(100, 1, cutItem(10, 258, 1), {258});
    pattern(500, 1, cutItem(50, 200, 1), {200});
    auto rim = std::make_shared<COrderDetail>(app);
    rim->setProductRef(app.ProductGroups().GetLengthByID(400));
    rim->setQty(2);
    rim->setPlotLabel("R1");
    order1->OrderDetails().Add(rim);
    deduct();

    // Everything the reports print of the period.
    auto printed = [&] {
        std::map<QString, std::vector<Row>> out;
        auto t = printTables();
        EXPECT_TRUE(t.UpdateShippingTicketItems(true));
        out["RptShipTicket_Items"] = rows("RptShipTicket_Items");
        EXPECT_TRUE(t.UpdateCutList(true, ""));
        out["RptCutList"] = rows("RptCutList");
        EXPECT_TRUE(tables().FillCutHistory(today("yyyy"), ReportTables::CustomerMode::Without, ReportTables::ReportSort::ByCustomer,
                                          ReportTables::CutSort::ByLength));
        out["CutHistoryAllCustomers"] = rows("CutHistoryAllCustomers");
        EXPECT_TRUE(tables().FillCutHistory(today("yyyy"), ReportTables::CustomerMode::With, ReportTables::ReportSort::ByCustomer,
                                          ReportTables::CutSort::ByLength));
        out["CutHistoryByCustomer"] = rows("CutHistoryByCustomer");
        EXPECT_TRUE(tables().FillWasteHistory(today()));
        out["WasteHistory"] = rows("WasteHistory");
        return out;
    };
    const auto before = printed();
    ASSERT_EQ(before.at("RptShipTicket_Items").size(), 4u);
    ASSERT_EQ(before.at("CutHistoryByCustomer").size(), 3u);
    ASSERT_EQ(before.at("WasteHistory").size(), 3u);
    auto& d = app.Database();
    const int historyRows = d.openRecordset("SELECT (SELECT COUNT(*) FROM CutPattern) + (SELECT COUNT(*) FROM ShippedCutItem)"
                                            " + (SELECT COUNT(*) FROM ShippedNonCuttableItems) + (SELECT COUNT(*) FROM OrderLegend)",
                                            {}, db::RecordsetType::Snapshot)
                                .value(0)
                                .toInt();

    // The order goes; then the rim board's stock length, the rim board and
    // the beam as the inventory tab deletes them, and the joists as a
    // catalogue update withdraws them.
    ASSERT_EQ(order1->Delete(), 0);
    ASSERT_EQ(app.ProductGroups().GetLengthByID(400)->Delete(), 0);
    ASSERT_EQ(product(40)->Delete(), 0);
    ASSERT_EQ(product(50)->Delete(), 0);
    d.execute("DELETE FROM Products WHERE ProductID IN (10, 11)");
    ASSERT_EQ(d.openRecordset("SELECT COUNT(*) FROM Products WHERE ProductID IN (10, 11, 40, 50)", {}, db::RecordsetType::Snapshot)
                  .value(0)
                  .toInt(),
              0);
    ASSERT_EQ(d.openRecordset("SELECT COUNT(*) FROM Lengths WHERE ProductID IN (10, 11, 40, 50)", {}, db::RecordsetType::Snapshot)
                  .value(0)
                  .toInt(),
              0);

    EXPECT_EQ(d.openRecordset("SELECT (SELECT COUNT(*) FROM CutPattern) + (SELECT COUNT(*) FROM ShippedCutItem)"
                              " + (SELECT COUNT(*) FROM ShippedNonCuttableItems) + (SELECT COUNT(*) FROM OrderLegend)",
                              {}, db::RecordsetType::Snapshot)
                  .value(0)
                  .toInt(),
              historyRows);
    const auto after = printed();
    for (const auto& [table, kept] : before)
        EXPECT_EQ(after.at(table), kept) << table.toStdString();
}

}  // namespace
}  // namespace plankora::test
