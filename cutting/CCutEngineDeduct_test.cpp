#include "CCutEngine.h"

#include "model/testsupport/OrderTestFixture.h"
#include "core/testsupport/TestTriggers.h"

#include "core/context/Locks.h"
#include "core/text/Dates.h"

#include <functional>
#include <map>

using namespace plankora;
using plankora::test::OrderTest;

namespace {

const QString kCancelLine = "You may also cancel, but cancelling may prevent the order from being deducted correctly.";

class DeductTest : public OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        auto& d = ctx.Database();
        d.execute("UPDATE ProductGroups SET SawKerf = 0.125 WHERE ProductGroupID IN (1, 2)");
        // Joist 9.5 shows its stock by length and cuts falls to whole feet;
        // Joist 11.875 shows its stock by name, two of them 24 feet long.
        d.execute("UPDATE Products SET Increment = 12, DisplayInvAsLength = 1 WHERE ProductID = 10");
        d.execute("UPDATE Products SET DisplayInvAsLength = 1 WHERE ProductID = 20");
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (101, '', 240, 10, 1, 10), (102, '', 144, 10, 1, 2),"
                  " (110, '24 ft Red', 288, 11, 1, 4), (111, '24 ft Blue', 288, 11, 1, 6), (112, '10 ft', 120, 11, 1, 3)");
        d.execute("UPDATE Lengths SET NumInStock = 6, NumAllocated = 2 WHERE LengthsID = 301");
        // Stamped as the program writes them.
        d.execute("UPDATE Lengths SET LastModifiedBy = 3, LastModified = ?", {QDateTime::currentDateTime()});
    }

    CutProductRef cutProduct(int32_t productID) { return CutProduct::FromCatalogue(ctx, product(productID)); }
    cCutOrderRef cut(const CutProductRef& p, float length, const std::shared_ptr<COrderDetail>& item = nullptr) {
        auto c = std::make_shared<cCutOrder>();
        c->setLength(length);
        c->setQty(1);
        c->setProduct(p);
        c->setOrderDetail(item);
        return c;
    }
    cCutPatternRef pattern(const CutProductRef& p, float pull, int16_t qty, int32_t fromLengthID,
                           const std::vector<cCutOrderRef>& cuts, bool waste = false, bool pencilTrim = false) {
        auto pat = std::make_shared<cCutPattern>(&engine.settings());
        pat->setProduct(p);
        for (const auto& c : cuts)
            pat->AddCut(c);
        pat->setPullLength(pull);
        pat->setPullQty(qty);
        if (fromLengthID)
            pat->setPulledStockLength(stockLength(fromLengthID));
        pat->setIsWaste(waste);
        pat->setIsPencilTrim(pencilTrim);
        engine.CutPatterns().Add(pat);
        return pat;
    }

    // Rows of a query, each as its values joined by "|"; floats as floats,
    // truths as numbers (as the file gives them).
    QStringList rowsOf(const QString& sql, const QVariantList& params = {}) {
        QStringList out;
        auto rs = ctx.Database().openRecordset(sql, params, db::RecordsetType::Snapshot);
        const int fields = static_cast<int>(rs.fieldNames().size());
        for (; !rs.eof(); rs.moveNext()) {
            QStringList values;
            for (int i = 0; i < fields; ++i) {
                const QVariant v = rs.value(i);
                values << (v.typeId() == QMetaType::Double ? QString::number(v.toFloat())
                           : v.typeId() == QMetaType::Bool  ? QString::number(v.toInt())
                                                            : v.toString());
            }
            out << values.join('|');
        }
        return out;
    }
    // Every row of every table, to show that nothing at all was written.
    QStringList dump() {
        QStringList out;
        for (const QString& t : ctx.Database().tableNames())
            for (const QString& row : rowsOf(QStringLiteral("SELECT * FROM %1").arg(ctx.Database().quoteName(t))))
                out << t + ": " + row;
        out.sort();
        return out;
    }
    // What the deduction told the operator, for a failing check.
    std::string told() const {
        QStringList texts;
        for (const auto& m : prompter.messages)
            texts << m.text;
        return texts.join(" / ").toStdString();
    }
    int32_t inStock(int32_t lengthID) { return count("SELECT NumInStock FROM Lengths WHERE LengthsID = ?", {lengthID}); }

    // Two orders of three products and six patterns:
    //  D-1 ships on a date: two 120s of Joist 9.5 from the job level Main,
    //      three hangers H1 entered by hand;
    //  D-2 is will-call: a blocking piece and a 96 (plot label B12) of the
    //      Barn levels L1 and L2, a 250 and a 200 of Joist 11.875, and ten
    //      hangers H2 of which only four are free.
    struct Plan {
        std::shared_ptr<COrder> first, second;
        std::shared_ptr<COrderDetail> a, h, b, c, r, s, w;
    };
    Plan buildPlan() {
        Plan p;
        p.first = newOrder("D-1");
        p.first->setShipDate(QDate(2026, 3, 5));
        p.first->setShipTo("Site A");
        p.a = cutItem(10, 120, 2, "Cf1");
        p.a->setKVOImportRef(p.first->VelstronLevels().Add(level("House.job", "Main")));
        p.h = wholeItem(300, 3, "H1");
        p.first->OrderDetails().Add(p.a);
        p.first->OrderDetails().Add(p.h);
        EXPECT_EQ(p.first->save(), 0);

        p.second = newOrder("D-2");
        p.second->setWillCall(true);
        p.second->setShipTo("Site B");
        p.b = cutItem(10, 96, 1, "Bk1");
        p.b->setIsBlocking(true);
        p.b->setKVOImportRef(p.second->VelstronLevels().Add(level("Barn.job", "L1")));
        p.c = cutItem(10, 96, 1, "B12");
        p.c->setKVOImportRef(p.second->VelstronLevels().Add(level("Barn.job", "L2")));
        p.r = cutItem(11, 250, 2);
        p.s = cutItem(11, 200, 1);
        p.w = wholeItem(301, 10, "H2");
        for (const auto& item : {p.b, p.c, p.r, p.s, p.w})
            p.second->OrderDetails().Add(item);
        EXPECT_EQ(p.second->save(), 0);

        engine.OrdersToBeCut().Add(p.first);
        engine.OrdersToBeCut().Add(p.second);

        const auto joist = cutProduct(10);
        const auto deep = cutProduct(11);
        auto blocking = cut(joist, 96, p.b);
        blocking->setIsBlocking(true);
        // Fall 47.75: to stock as 36 (whole feet), a new stock length; the
        // 11.75 below the foot is waste.
        pattern(joist, 288, 2, 100, {cut(joist, 120, p.a), cut(joist, 120, p.a)});
        // Fall 47.75 again: the 36 just made is raised.
        pattern(joist, 240, 1, 101, {blocking, cut(joist, 96, p.c)});
        // Pencil trim of 0.125 shipped with the last of three cuts.
        pattern(joist, 144, 1, 102, {cut(joist, 60), cut(joist, 60), cut(joist, 23.5)}, false, true);
        // Waste of 37.875, pulled from the red one of the two 24-foot lengths.
        pattern(deep, 288, 2, 110, {cut(deep, 250, p.r)}, true);
        // Fall 87.875 of a product shown by name: a new length with a name.
        pattern(deep, 288, 1, 110, {cut(deep, 200, p.s)});
        // No stock length recorded: the first of 120 is pulled; a fall of
        // one kerf is no stock but waste.
        pattern(deep, 120, 1, 0, {cut(deep, 119.75)});
        return p;
    }

    CCutEngine engine{ctx};
};

TEST_F(DeductTest, APlanIsWrittenToTheHistoryAndTheStock) {
    Plan p = buildPlan();
    // The main window has locked the orders and the products for the run.
    ASSERT_TRUE(p.first->LockRecord());
    ASSERT_TRUE(p.second->LockRecord());
    ASSERT_TRUE(product(10)->LockRecord());
    ASSERT_TRUE(product(11)->LockRecord());
    const QString fallName = [&] {
        CLength l(ctx);
        l.setLength(87.875f);
        return l.ObjDesc();
    }();
    ASSERT_FALSE(fallName.isEmpty());

    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Deducted) << told();
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(prompter.messages.empty());

    EXPECT_EQ(rowsOf("SELECT CutOrderID, CutListNotes, CutDate IS NOT NULL FROM CutOrder"), QStringList{"1|Cut notes|1"});
    const QString o1 = QString::number(p.first->OrderID()), o2 = QString::number(p.second->OrderID());
    EXPECT_EQ(rowsOf("SELECT Number, OrderID, OrderLabel, ShipDate, ShipTo, CutOrderID FROM OrderLegend ORDER BY OrderLegendID"),
              (QStringList{"D-1|" + o1 + "|(O-1)|" + shortDateText(QDate(2026, 3, 5)) + "|Site A|1",
                           "D-2|" + o2 + "|(O-2)|1|Site B|1"}));
    // Every level has its row; the imported ones of an order with several
    // levels are numbered, level 1 never.
    EXPECT_EQ(rowsOf("SELECT o.Number, j.JobLevelLabel, j.JobLevelName FROM JobLegend j"
                     " JOIN OrderLegend o ON o.OrderLegendID = j.OrderLegendID ORDER BY j.JobLegendID"),
              (QStringList{"D-1|(JL-1)|House.job-Main", "D-1||-", "D-2|(JL-1)|Barn.job-L1", "D-2|(JL-2)|Barn.job-L2", "D-2||-"}));

    EXPECT_EQ(rowsOf("SELECT QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID FROM CutPattern ORDER BY CutPatternID"),
              (QStringList{"2|288|11.75|0|36|10|1", "1|240|11.75|0|36|10|1", "1|144|0|0.125|0|10|1", "2|288|37.875|0|0|11|1",
                           "1|288|0|0|87.875|11|1", "1|120|0.125|0|0|11|1"}));
    // The product as it was cut, for when it has left the catalogue.
    EXPECT_EQ(rowsOf("SELECT DISTINCT ProductID, ProductGroupID, Product FROM CutPattern ORDER BY ProductID"),
              (QStringList{"10|1|Joist 9.5", "11|1|Joist 11.875"}));
    EXPECT_EQ(rowsOf("SELECT c.CutPatternID, c.CutLen, c.ShipLen, COALESCE(j.JobLevelName, 'none'), COALESCE(o.Number, 'none'), c.PlotLabel"
                     " FROM ShippedCutItem c LEFT JOIN JobLegend j ON j.JobLegendID = c.JobLegendID"
                     " LEFT JOIN OrderLegend o ON o.OrderLegendID = j.OrderLegendID ORDER BY c.CutItemID"),
              (QStringList{"1|120|120|House.job-Main|D-1|(Cf1)", "1|120|120|House.job-Main|D-1|(Cf1)",
                           "2|96|96|Barn.job-L1|D-2|(Bk)", "2|96|96|Barn.job-L2|D-2|(B12)",
                           "3|60|60|none|none|", "3|60|60|none|none|", "3|23.5|23.625|none|none|",
                           "4|250|250|-|D-2|", "5|200|200|-|D-2|", "6|119.75|119.75|none|none|"}));
    EXPECT_EQ(rowsOf("SELECT s.LengthID, s.Qty, s.PlotLabel, j.JobLevelName, o.Number, s.ProductID, s.ProductGroupID, s.Length,"
                     " s.LengthName, s.Product FROM ShippedNonCuttableItems s"
                     " JOIN JobLegend j ON j.JobLegendID = s.JobLegendID JOIN OrderLegend o ON o.OrderLegendID = j.OrderLegendID"
                     " ORDER BY s.ShippedNonCuttableID"),
              (QStringList{"300|3|(H1)|-|D-1|30|3|0|H1|Hanger H1", "301|4|(H2)|-|D-2|30|3|0|H2|Hanger H1"}));
    EXPECT_EQ(rowsOf("SELECT LocationID FROM OrderLegend"),
              QStringList(2, QString::number(location->LocationID())));

    // The orders, in the database and in memory.
    EXPECT_EQ(rowsOf("SELECT Number, Status, CutOrderID, ShippingTicketNotes FROM \"Order\" ORDER BY Number"),
              (QStringList{"D-1|3|1|Ship notes", "D-2|3|1|Ship notes"}));
    for (const auto& o : {p.first, p.second}) {
        EXPECT_EQ(o->Status(), COrder::kDeducted);
        EXPECT_EQ(o->CutOrderID(), 1);
        EXPECT_EQ(o->ShippingTicketNotes(), "Ship notes");
        EXPECT_TRUE(o->CutDate().has_value());
        EXPECT_FALSE(o->IsDirty());
    }

    // Pulled lengths lowered, the red 24 feet and not the first of the two;
    // falls to stock; hangers shipped as far as they are free.
    EXPECT_EQ(inStock(100), 3);
    EXPECT_EQ(inStock(101), 9);
    EXPECT_EQ(inStock(102), 1);
    EXPECT_EQ(inStock(110), 1);
    EXPECT_EQ(inStock(111), 6);
    EXPECT_EQ(inStock(112), 2);
    EXPECT_EQ(inStock(300), 37);
    EXPECT_EQ(inStock(301), 2);
    EXPECT_EQ(rowsOf("SELECT ProductID, Name, Length, NumInStock FROM Lengths WHERE LengthsID > 301 ORDER BY LengthsID"),
              (QStringList{"10||36|3", "11|" + fallName + "|87.875|1"}));
    EXPECT_EQ(stockLength(110)->NumberInStock(), 1);
    EXPECT_EQ(stockLength(301)->NumberInStock(), 2);
    EXPECT_EQ(p.w->Qty(), 4);
    EXPECT_EQ(count("SELECT Qty FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {p.w->OrderDetailID()}), 4);
    // The new stock lengths are in the cache, where the next run finds them.
    auto& joistLengths = product(10)->Lengths();
    ASSERT_EQ(joistLengths.Count(), 4);
    EXPECT_EQ(joistLengths.itemAt(3)->Length(), 36.0f);
    EXPECT_EQ(joistLengths.itemAt(3)->NumberInStock(), 3);
    EXPECT_FALSE(joistLengths.itemAt(3)->IsDirty());

    // Every lock of the run is let go.
    EXPECT_EQ(lockRows(), 0);
    // The objects are in step with their rows: they save again.
    p.first->setDescription("after");
    EXPECT_EQ(p.first->save(), 0);
    for (const auto& length : {stockLength(110), stockLength(301), joistLengths.itemAt(3)}) {
        length->setOrderAt(1);
        EXPECT_EQ(length->save(), 0) << length->LengthsID();
    }
}

TEST_F(DeductTest, FixedInventoryLeavesPulledAndFallCountsButShipsWholeItems) {
    ctx.setUseFixedInventory(true);
    Plan p = buildPlan();
    const QStringList lengthsBefore = rowsOf("SELECT LengthsID, NumInStock FROM Lengths WHERE ProductID IN (10, 11)");

    ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted) << told();

    // Every pattern ships its fall with its last cut.
    EXPECT_EQ(rowsOf("SELECT Waste, PencilTrimWaste, Fall FROM CutPattern ORDER BY CutPatternID"),
              (QStringList{"0|47.75|0", "0|47.75|0", "0|0.125|0", "0|37.875|0", "0|87.875|0", "0|0.125|0"}));
    EXPECT_EQ(rowsOf("SELECT CutLen, ShipLen FROM ShippedCutItem WHERE CutLen <> ShipLen ORDER BY CutItemID"),
              (QStringList{"120|167.75", "96|143.75", "23.5|23.625", "250|287.875", "200|287.875", "119.75|119.875"}));
    EXPECT_EQ(rowsOf("SELECT LengthsID, NumInStock FROM Lengths WHERE ProductID IN (10, 11)"), lengthsBefore);
    EXPECT_EQ(inStock(300), 37);
    EXPECT_EQ(inStock(301), 2);
    EXPECT_EQ(p.w->Qty(), 4);
    EXPECT_EQ(rows("ShippedNonCuttableItems"), 2);
}

TEST_F(DeductTest, OneOrderOfOneLevelHasNoLabels) {
    auto o = newOrder("S-1");
    auto only = level("Shed.job", "Floor");
    auto a = cutItem(10, 120, 1, "Cf1");
    a->setKVOImportRef(o->VelstronLevels().Add(only));
    auto b = cutItem(10, 100, 1, "Cf2");
    b->setKVOImportRef(o->VelstronLevels().Add(level("Shed.job", "Floor")));
    o->OrderDetails().Add(a);
    o->OrderDetails().Add(b);
    ASSERT_EQ(o->save(), 0);
    // An order with neither a ship date nor will-call, as older rows are.
    ctx.Database().execute("UPDATE \"Order\" SET ShipDate = NULL WHERE OrderID = ?", {o->OrderID()});
    ASSERT_EQ(o->Load(o->OrderID()), 0);
    engine.OrdersToBeCut().Add(o);
    const auto joist = cutProduct(10);
    pattern(joist, 240, 1, 101, {cut(joist, 120, a), cut(joist, 100, b)});

    ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted) << told();
    EXPECT_EQ(rowsOf("SELECT OrderLabel, ShipDate IS NULL FROM OrderLegend"), QStringList{"|1"});
    EXPECT_EQ(rowsOf("SELECT JobLevelLabel, JobLevelName FROM JobLegend"), QStringList{"|Shed.job-Floor"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ShippedCutItem WHERE JobLegendID IS NOT NULL"), 2);
}

TEST_F(DeductTest, FallsAreCutDownToTheIncrementAndWhatIsNotStockedIsWaste) {
    // The beam has 36-inch off-cuts in stock and full 24-foot lengths to cut.
    ctx.Database().execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy,"
                           " LastModified) VALUES (200, '', 36, 20, 2, 1, 3, ?), (201, '', 288, 20, 2, 10, 3, ?)",
                           {QDateTime::currentDateTime(), QDateTime::currentDateTime()});
    struct Case {
        float cutLength;  // from a pull of 288, two pieces; the fall is 288 - cut - 0.125
        float increment;
        float minimumFall;
        QStringList changed;  // off-cuts of the beam that changed: length and count
        float fall, waste;    // the pattern's Fall and Waste columns, per piece
    };
    const std::vector<Case> cases{
        {250.375f, 12, 0, {"36|3"}, 36, 1.5f},     // 37.5 goes down to 36, an existing length
        {239.975f, 12, 0, {"36|3"}, 36, 11.9f},    // 47.9 goes down to 36, never up to 48
        {239.975f, 1, 0, {"47|2"}, 47, 0.9f},      // 47.9 goes down to 47
        {239.875f, 12, 0, {"48|2"}, 48, 0},        // 48 exactly stays 48
        {240.125f, 1, 0, {"47|2"}, 47, 0.75f},     // 47.75 goes down to 47
        {276.375f, 12, 0, {}, 0, 11.5f},           // 11.5 goes down to 0: all waste
        {287.75f, 0, 0, {}, 0, 0.125f},            // 0.125, one saw kerf, is sawdust
        {258.0f, 0, 36, {}, 0, 29.875f},           // 29.875 is shorter than the minimum fall
        {257.875f, 0, 24, {"30|2"}, 30, 0},        // 30 is kept whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutLength << " by " << c.increment);
        const QStringList before = rowsOf("SELECT Length, NumInStock FROM Lengths WHERE ProductID = 20 AND LengthsID <> 201");
        product(20)->setIncrement(c.increment);
        product(20)->setMinimumFall(c.minimumFall);
        CRemainingProduct fresh;
        engine.ClearPatterns(fresh);
        const auto beam = cutProduct(20);
        pattern(beam, 288, 2, 201, {cut(beam, c.cutLength)});
        ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted) << told();
        QStringList changed;
        for (const QString& row : rowsOf("SELECT Length, NumInStock FROM Lengths WHERE ProductID = 20 AND LengthsID <> 201"))
            if (!before.contains(row))
                changed << row;
        EXPECT_EQ(changed, c.changed);
        EXPECT_EQ(inStock(201), 8);
        // Nothing of the fall is lost: what is not stocked is waste.
        auto columns = ctx.Database().openRecordset("SELECT Fall, Waste, PencilTrimWaste FROM CutPattern"
                                                    " WHERE CutPatternID = (SELECT MAX(CutPatternID) FROM CutPattern)",
                                                    {}, db::RecordsetType::Snapshot);
        EXPECT_EQ(columns.value(0).toFloat(), c.fall);
        EXPECT_NEAR(columns.value(1).toDouble(), c.waste, 1e-4);
        EXPECT_EQ(columns.value(2).toDouble(), 0.0);
        EXPECT_NEAR(columns.value(0).toDouble() + columns.value(1).toDouble(), 288.0 - c.cutLength - 0.125, 1e-4);
        ctx.Database().execute("DELETE FROM Lengths WHERE ProductID = 20 AND LengthsID NOT IN (200, 201)");
        ctx.Database().execute("UPDATE Lengths SET NumInStock = 1 WHERE LengthsID = 200");
        ctx.Database().execute("UPDATE Lengths SET NumInStock = 10 WHERE LengthsID = 201");
        stockLength(200)->Refresh();
        stockLength(201)->Refresh();
        product(20)->RefreshLengths();
    }
}

// The fall column of the cut list and of the completed cuts: each share
// with its mark, as the deduction will write it; a fall of 0 or below reads
// 0 alone.
TEST_F(DeductTest, FallsReadAsTheSharesTheDeductionWrites) {
    buildPlan();
    const auto joist = cutProduct(10);
    // 96 into 48 and 47.9375: the cuts run 1/16 past the piece.
    pattern(joist, 96, 1, 0, {cut(joist, 48), cut(joist, 47.9375)});
    // 96 into 48 and 47.875: cut exactly.
    pattern(joist, 96, 1, 0, {cut(joist, 48), cut(joist, 47.875)});
    QStringList shown;
    for (const auto& p : engine.CutPatterns()) {
        const auto product = p->Product();
        shown << FallText(SplitFall(*p, product.get()), [](float inches) { return QString::number(inches) + '"'; });
    }
    EXPECT_EQ(shown, QStringList({"36\"(R) 11.75\"(W)", "36\"(R) 11.75\"(W)", "0.125\"(S)", "37.875\"(W)", "87.875\"(R)",
                                  "0.125\"(W)", "0\"", "0\""}));
}

// The deduction lowers the stock the plan pulled or nothing at all.
TEST_F(DeductTest, StockThatIsNotThereStopsTheDeductionWithNothingWritten) {
    // A length as the workstation shows it.
    auto shown = [&](float length) {
        CLength l(ctx);
        l.setLength(length);
        return l.ObjDesc();
    };
    struct Case {
        const char* what;
        std::function<void(const CutProductRef&)> plan;
        QString told;
    };
    const std::vector<Case> cases{
        {"a pattern without a stock length, none of its length in stock",
         [&](const CutProductRef& p) { pattern(p, 130, 1, 0, {cut(p, 100)}); },
         "The plan pulls 1 of " + shown(130) + " Joist 11.875, but the stock of Joist 11.875 has no length of " + shown(130) + "."},
        {"a pattern without a stock length, more than the stock holds",
         [&](const CutProductRef& p) { pattern(p, 120, 4, 0, {cut(p, 100)}); },
         "The plan pulls 4 of " + shown(120) + " Joist 11.875, but only 3 are in stock."},
        {"a fall of the plan pulled again after it was stocked shorter",
         [&](const CutProductRef& p) {
             product(11)->setIncrement(12);
             // 288 - 240 - 0.125 = 47.875 goes to stock as 36, not as itself.
             pattern(p, 288, 1, 110, {cut(p, 240)});
             pattern(p, 47.875f, 1, 0, {cut(p, 40)});
         },
         "The plan pulls 1 of " + shown(47.875f) + " Joist 11.875, but the stock of Joist 11.875 has no length of " +
             shown(47.875f) + "."},
        {"a pull of a stock length deleted since",
         [&](const CutProductRef& p) {
             // Another workstation deletes the 10-foot length after the plan
             // was made from it.
             pattern(p, 120, 1, 112, {cut(p, 100)});
             auto other = workstation(ben);
             ASSERT_EQ(stockLength(112, other.get())->Delete(), 0);
         },
         "The plan pulls 1 of " + shown(120) + " Joist 11.875, but the stock of Joist 11.875 has no length of " + shown(120) + "."},
    };
    const auto deep = cutProduct(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRemainingProduct fresh;
        engine.ClearPatterns(fresh);
        prompter.messages.clear();
        c.plan(deep);
        const QStringList before = dump();

        ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Failed) << told();
        EXPECT_EQ(dump(), before);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.contains("nothing has been changed"));
        EXPECT_TRUE(prompter.messages[0].text.endsWith(c.told)) << prompter.messages[0].text.toStdString();
        // No count went below what it was, in the rows or in the objects.
        EXPECT_EQ(stockLength(112)->NumberInStock(), 3);
        EXPECT_EQ(stockLength(110)->NumberInStock(), 4);
        EXPECT_EQ(product(11)->Lengths().Count(), 3);
        EXPECT_EQ(lockRows(), 0);
        product(11)->setIncrement(0);
    }
}

// What another workstation stored since the catalogue was read refuses the
// deduction as it refuses a save of the stock length: all of it is undone.
TEST_F(DeductTest, StockStoredElsewhereSinceItWasReadStopsTheDeduction) {
    auto other = workstation(ben);
    // The stock lengths as this workstation read them, before the others' saves.
    const auto red = stockLength(110);
    product(10)->Lengths();
    product(10)->setIncrement(12);
    CLength stockedFall(ctx);
    stockedFall.setLength(36);
    struct Case {
        const char* what;
        std::function<void()> elsewhere;
        std::function<void()> plan;
        int32_t refusal;
        ErrorSubject* subject;
    };
    const std::vector<Case> cases{
        {"the pulled length saved since",
         [&] {
             const auto theirs = stockLength(110, other.get());
             theirs->setOrderAt(2);
             ASSERT_EQ(theirs->save(), 0);
         },
         [&] {
             const auto deep = cutProduct(11);
             pattern(deep, 288, 1, 110, {cut(deep, 200)});
         },
         CEntity::kChangedByOther, red.get()},
        {"the length of a fall stocked since",
         [&] {
             auto theirs = std::make_shared<CLength>(*other);
             theirs->setProductID(10);
             theirs->setProductGroupID(1);
             theirs->setLength(36);
             ASSERT_EQ(theirs->save(), 0);
         },
         [&] {
             // 288 - 240 - 0.125 goes to stock as 36.
             const auto joist = cutProduct(10);
             pattern(joist, 288, 1, 100, {cut(joist, 240)});
         },
         16202, &stockedFall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRemainingProduct fresh;
        engine.ClearPatterns(fresh);
        prompter.messages.clear();
        c.plan();
        c.elsewhere();
        const QStringList before = dump();

        ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Failed) << told();
        EXPECT_EQ(dump(), before);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.contains("nothing has been changed"));
        EXPECT_TRUE(prompter.messages[0].text.endsWith(ctx.ErrMsg(c.refusal, c.subject))) << prompter.messages[0].text.toStdString();
        EXPECT_EQ(lockRows(), 0);
    }
}

// The orders are written with the deduction's other rows, checked as
// their saves check them: a number another order holds already (a database
// from before numbers were kept one to an order), an order stored at
// another workstation since it was read, and an item of an order deleted at
// another workstation (the order's items unchanged, so the deduction writes
// none of them) stop the deduction with nothing written; read again, the
// order deducts, stamped as a save stamps it.
TEST_F(DeductTest, AnOrderStoredElsewhereOrWithATakenNumberStopsTheDeduction) {
    std::shared_ptr<COrderDetail> extra;
    auto older = newOrder("E-1");
    ASSERT_EQ(older->save(), 0);
    Plan p = buildPlan();
    auto other = workstation(ben);
    struct Case {
        const char* what;
        std::function<void()> elsewhere;
        int32_t refusal;
        std::shared_ptr<COrder> subject;
    };
    const Case cases[] = {
        {"the number held by an older order",
         [&] { ctx.Database().execute("UPDATE \"Order\" SET Number = 'D-1' WHERE OrderID = ?", {older->OrderID()}); },
         COrder::kDuplicateNumber, p.first},
        {"the order stored elsewhere since",
         [&] {
             ctx.Database().execute("UPDATE \"Order\" SET Number = 'E-1' WHERE OrderID = ?", {older->OrderID()});
             auto theirs = std::make_shared<COrder>(*other);
             ASSERT_EQ(theirs->Load(p.second->OrderID()), 0);
             theirs->setDescription("theirs");
             ASSERT_EQ(theirs->save(), 0);
         },
         CEntity::kChangedByOther, p.second},
        {"an item of the order deleted elsewhere",
         [&] {
             ASSERT_EQ(p.second->Load(p.second->OrderID()), 0);
             extra = wholeItem(301, 1, "X1");
             p.first->OrderDetails().Add(extra);
             ASSERT_EQ(p.first->save(), 0);
             ctx.Database().execute("DELETE FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {extra->OrderDetailID()});
         },
         CEntity::kDeletedByOther, p.first},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        c.elsewhere();
        const QStringList before = dump();
        ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Failed) << told();
        EXPECT_EQ(dump(), before);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.endsWith(ctx.ErrMsg(c.refusal, c.subject.get()))) << told();
        for (const auto& o : {p.first, p.second}) {
            EXPECT_EQ(o->Status(), COrder::kEntered);
            EXPECT_EQ(o->CutOrderID(), 0);
            EXPECT_FALSE(o->IsDirty());
        }
        EXPECT_EQ(lockRows(), 0);
    }

    // The item deleted is gone from the order, as a reading of it finds.
    p.first->OrderDetails().Remove(extra);
    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Deducted) << told();
    EXPECT_EQ(rowsOf("SELECT Number, Status, CutOrderID, ShippingTicketNotes, Description FROM \"Order\" ORDER BY Number"),
              (QStringList{"D-1|3|1|Ship notes|", "D-2|3|1|Ship notes|theirs", "E-1|1|||"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Status = 3 AND LastModifiedBy = ?", {anna->OperatorID()}), 2);
    // In step with their rows: the next saves are not refused.
    for (const auto& o : {p.first, p.second}) {
        EXPECT_FALSE(o->IsDirty());
        o->setDescription("after");
        EXPECT_EQ(o->save(), 0);
    }
}

TEST_F(DeductTest, WholeItemsShipOnlyWhatIsFreeAndNeverRaiseTheStock) {
    auto& d = ctx.Database();
    d.execute("UPDATE Lengths SET NumInStock = 2, NumAllocated = 2 WHERE LengthsID = 300");
    d.execute("UPDATE Lengths SET NumInStock = 1, NumAllocated = 3 WHERE LengthsID = 301");
    stockLength(300)->Refresh();
    stockLength(301)->Refresh();
    auto o = newOrder("W-1");
    auto none = wholeItem(300, 5, "H1");
    auto negative = wholeItem(301, 5, "H2");
    o->OrderDetails().Add(none);
    o->OrderDetails().Add(negative);
    ASSERT_EQ(o->save(), 0);
    engine.OrdersToBeCut().Add(o);

    ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted) << told();
    // Nothing free: the items go, no row is written and the stock stays.
    EXPECT_EQ(rows("ShippedNonCuttableItems"), 0);
    EXPECT_EQ(rows("NonCuttableOrderDetails"), 0);
    EXPECT_EQ(o->OrderDetails().Count(), 0);
    EXPECT_EQ(inStock(300), 2);
    EXPECT_EQ(inStock(301), 1);
    EXPECT_EQ(stockLength(301)->NumberInStock(), 1);
    EXPECT_EQ(o->Status(), COrder::kDeducted);
}

TEST_F(DeductTest, AFaultPartWayLeavesTheDatabaseAndTheObjectsAsTheyWere) {
    Plan p = buildPlan();
    ASSERT_TRUE(p.first->LockRecord());
    // The database refuses the second shipped whole item, after the orders,
    // the patterns, the stock and the cut-down item have been written.
    auto& d = ctx.Database();
    test::addRefusingTrigger(d, "injected", "BEFORE INSERT", "ShippedNonCuttableItems",
                             "(SELECT COUNT(*) FROM ShippedNonCuttableItems) > 0", "injected fault");
    const QStringList before = dump();

    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Failed) << told();
    EXPECT_EQ(dump(), before);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("injected fault"));
    EXPECT_TRUE(prompter.messages[0].text.contains("nothing has been changed"));

    for (const auto& o : {p.first, p.second}) {
        EXPECT_EQ(o->Status(), COrder::kEntered);
        EXPECT_EQ(o->CutOrderID(), 0);
        EXPECT_EQ(o->ShippingTicketNotes(), "");
        EXPECT_FALSE(o->IsDirty());
    }
    EXPECT_EQ(stockLength(100)->NumberInStock(), 5);
    EXPECT_EQ(stockLength(110)->NumberInStock(), 4);
    EXPECT_EQ(stockLength(300)->NumberInStock(), 40);
    EXPECT_EQ(stockLength(301)->NumberInStock(), 6);
    for (const int32_t id : {100, 110, 300, 301})
        EXPECT_FALSE(stockLength(id)->IsDirty()) << id;
    EXPECT_EQ(p.w->Qty(), 10);
    EXPECT_FALSE(p.w->IsDirty());
    EXPECT_EQ(product(10)->Lengths().Count(), 3);
    // The lock the window held stays; those the run took are gone.
    EXPECT_EQ(lockRows(), 1);

    // The same objects deduct once the fault is gone.
    test::dropTrigger(d, "injected", "ShippedNonCuttableItems");
    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Deducted) << told();
    EXPECT_EQ(inStock(110), 1);
    EXPECT_EQ(inStock(301), 2);
    EXPECT_EQ(rows("ShippedCutItem"), 10);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(DeductTest, AnOrderLockedElsewhereIsWaitedForWithRetry) {
    Plan p = buildPlan();
    auto other = workstation(ben);
    auto theirs = std::make_shared<COrder>(*other);
    ASSERT_EQ(theirs->Load(p.second->OrderID()), 0);
    ASSERT_TRUE(theirs->LockRecord());
    // Ben lets go while the box is up; the second try takes the lock.
    prompter.onAsk = [&](const QString&) { theirs->ReleaseLock(); };
    prompter.answers = {Prompter::Answer::Retry};

    ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted) << told();
    ASSERT_EQ(prompter.questions.size(), 1u);
    const QString text = prompter.questions[0].text;
    EXPECT_TRUE(text.contains("benfirst benlast"));
    EXPECT_TRUE(text.contains("\r\nAsk the user who has the order locked to deselect the order.\r\n" + kCancelLine));
    EXPECT_EQ(prompter.questions[0].title, kAppTitle);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Status = 3"), 2);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(DeductTest, CancelAtALockedLengthAbandonsTheWholeDeduction) {
    Plan p = buildPlan();
    // The window holds the first order; Ben holds Joist 11.875.
    ASSERT_TRUE(p.first->LockRecord());
    auto other = workstation(ben);
    ASSERT_TRUE(product(11, other.get())->LockRecord());
    const QStringList before = dump();
    prompter.answers = {Prompter::Answer::Cancel};

    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Abandoned) << told();
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].text.contains("Ask the user who has the Length locked to deselect the Length."));
    EXPECT_TRUE(prompter.questions[0].text.contains("24 ft Red"));
    // Nothing written, and the locks are as they were: the window's and Ben's.
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(lockRows(), 2);
    EXPECT_EQ(p.second->Status(), COrder::kEntered);
    EXPECT_EQ(p.second->CutOrderID(), 0);
    // The second order's lock went with the abandoned run: it saves as before.
    EXPECT_FALSE(p.second->Locked());
}

TEST_F(DeductTest, StockComesOffTheLengthTheEngineCutFromAmongEqualLengths) {
    // Two stock lengths of 24 feet: the blue one sorts first but has nothing
    // free, so the engine can only cut from the red one.
    auto& d = ctx.Database();
    d.execute("UPDATE Lengths SET NumInStock = 2, NumAllocated = 0 WHERE LengthsID = 110");
    d.execute("UPDATE Lengths SET NumInStock = 3, NumAllocated = 3 WHERE LengthsID = 111");
    auto o = newOrder("E-1");
    auto item = cutItem(11, 143.9375f, 2);
    o->OrderDetails().Add(item);
    ASSERT_EQ(o->save(), 0);
    engine.OrdersToBeCut().Add(o);

    auto deep = product(11);
    ASSERT_EQ(deep->Lengths().itemAt(0)->LengthsID(), 111);
    CRemainingProduct work;
    work.setProduct(ctx, deep);
    for (int i = 0; i < deep->Lengths().Count(); ++i) {
        const auto& length = deep->Lengths().itemAt(i);
        if (length->Available() > 0)
            work.TempInventoriesAllRemaining().Add(length->Length(), length->Available(), work.cutProduct(), QString(), length);
    }
    work.CutOrdersAllRemaining().Add(item->DesiredLength(), item->Qty(), work.cutProduct(), item);
    engine.CutOrder(work);
    ASSERT_EQ(engine.CutPatterns().Count(), 1);
    EXPECT_EQ(engine.CutPatterns().Item(1)->PulledStockLength(), stockLength(110));

    ASSERT_EQ(engine.DeductFromInventory("", ""), CCutEngine::DeductResult::Deducted) << told();
    EXPECT_EQ(inStock(110), 1);
    EXPECT_EQ(inStock(111), 3);
}


// A deduction on a server whose network fails just as the server has kept
// it: the workstation never hears the answer to the COMMIT.
class DeductOverANetworkTest : public DeductTest {
protected:
    void SetUp() override {
        if (!test::dealerOnServer())
            GTEST_SKIP() << "a file has no network to fail";
        proxy = &inst.dealerThroughProxy();
        DeductTest::SetUp();
    }
    test::ServerProxy* proxy = nullptr;
};

// The server goes away in the middle of the deduction, once the pulled
// lengths, a fall raised in stock, the whole items' stock and a cut-down
// item have changed in memory: every object is as it was, though none can
// be read again; pressed again once the server is back, the plan is
// deducted once.
TEST_F(DeductOverANetworkTest, ADeductionCutWithTheServerGoneIsDeductedOnceWhenPressedAgain) {
    // A 36-inch fall of Joist 9.5 is in stock already: the plan's two falls
    // of 36 raise it.
    ctx.Database().execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy,"
                           " LastModified) VALUES (103, '', 36, 10, 1, 1, 3, ?)",
                           {QDateTime::currentDateTime()});
    Plan p = buildPlan();
    const auto withoutLocks = [this] {
        QStringList rows = dump();
        rows.removeIf([](const QString& row) { return row.startsWith("ResourceLocks: "); });
        return rows;
    };
    const QStringList before = withoutLocks();
    const std::map<int32_t, int32_t> countsBefore{{100, 5}, {101, 10}, {102, 2}, {103, 1}, {110, 4},
                                                  {111, 6}, {112, 3},  {300, 40}, {301, 6}};

    proxy->downAt("INSERT INTO ShippedNonCuttableItems");
    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Failed) << told();
    EXPECT_TRUE(proxy->commitFailed());
    EXPECT_EQ(prompter.messages.size(), 1u) << told();
    for (const auto& o : {p.first, p.second}) {
        EXPECT_EQ(o->Status(), COrder::kEntered);
        EXPECT_EQ(o->CutOrderID(), 0);
        EXPECT_EQ(o->ShippingTicketNotes(), "");
        EXPECT_FALSE(o->IsDirty());
    }
    for (const auto& [id, pieces] : countsBefore) {
        EXPECT_EQ(stockLength(id)->NumberInStock(), pieces) << id;
        EXPECT_FALSE(stockLength(id)->IsDirty()) << id;
    }
    EXPECT_EQ(p.w->Qty(), 10);
    EXPECT_FALSE(p.w->IsDirty());
    EXPECT_EQ(product(10)->Lengths().Count(), 4);
    EXPECT_EQ(product(11)->Lengths().Count(), 3);

    proxy->setDown(false);
    EXPECT_EQ(withoutLocks(), before);
    prompter.messages.clear();
    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Deducted) << told();
    // Every count down (or the fall up) once, in the database and in memory.
    const std::map<int32_t, int32_t> countsAfter{{100, 3}, {101, 9}, {102, 1}, {103, 4}, {110, 1},
                                                 {111, 6}, {112, 2}, {300, 37}, {301, 2}};
    for (const auto& [id, pieces] : countsAfter) {
        EXPECT_EQ(inStock(id), pieces) << id;
        EXPECT_EQ(stockLength(id)->NumberInStock(), pieces) << id;
    }
    EXPECT_EQ(rowsOf("SELECT ProductID, Length, NumInStock FROM Lengths WHERE LengthsID > 301 ORDER BY LengthsID"),
              QStringList{"11|87.875|1"});
    EXPECT_EQ(count("SELECT Qty FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {p.w->OrderDetailID()}), 4);
    EXPECT_EQ(rows("CutOrder"), 1);
    EXPECT_EQ(rows("CutPattern"), 6);
    EXPECT_EQ(rows("ShippedCutItem"), 10);
    EXPECT_EQ(rows("ShippedNonCuttableItems"), 2);
    EXPECT_EQ(rows("OrderLegend"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Status = 3 AND CutOrderID IS NOT NULL"), 2);
}

// The server, asked once it answers again, says it kept the deduction: it
// is a deduction like any other, and the plan is not deducted twice.
TEST_F(DeductOverANetworkTest, ADeductionTheServerKeptIsDoneThoughItsAnswerWasLost) {
    Plan p = buildPlan();
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLost, "INSERT INTO CutOrder");
    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Deducted) << told();
    EXPECT_TRUE(proxy->commitFailed());
    EXPECT_TRUE(prompter.messages.empty()) << told();
    EXPECT_EQ(rows("CutOrder"), 1);
    EXPECT_EQ(inStock(110), 1);
    EXPECT_EQ(inStock(301), 2);
    for (const auto& o : {p.first, p.second})
        EXPECT_EQ(o->Status(), COrder::kDeducted);
    EXPECT_EQ(lockRows(), 0);
}

// The server cannot be asked: the operator is told the plan may have been
// deducted, never that nothing changed; and once the server is back, the
// same plan deducted again is refused with nothing written a second time,
// as orders deducted already, each time it is pressed.
TEST_F(DeductOverANetworkTest, ADeductionThatMayHaveBeenKeptIsNeverDeductedTwice) {
    buildPlan();
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "INSERT INTO CutOrder");
    ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Failed) << told();
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("may have been deducted")) << told();
    EXPECT_TRUE(prompter.messages[0].text.contains(ctx.Database().location().describe())) << told();
    EXPECT_FALSE(prompter.messages[0].text.contains("nothing has been changed")) << told();

    proxy->setDown(false);
    const auto withoutLocks = [this] {
        QStringList rows = dump();
        rows.removeIf([](const QString& row) { return row.startsWith("ResourceLocks: "); });
        return rows;
    };
    const QStringList kept = withoutLocks();
    EXPECT_EQ(rows("CutOrder"), 1);
    EXPECT_EQ(inStock(110), 1);
    // The locks the first run could not let go with the server gone are
    // this operator's own, which bar no one's work but another's ...
    EXPECT_GT(lockRows(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ResourceLocks WHERE OperatorID <> ?", {anna->OperatorID()}), 0);

    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        prompter.messages.clear();
        ASSERT_EQ(engine.DeductFromInventory("Ship notes", "Cut notes"), CCutEngine::DeductResult::Failed) << told();
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.contains("The cut plan was not deducted")) << told();
        EXPECT_TRUE(prompter.messages[0].text.contains("shows orders D-1, D-2 deducted from inventory already")) << told();
        EXPECT_EQ(withoutLocks(), kept);
        // ... and go with the next press, which took them for itself.
        EXPECT_EQ(lockRows(), 0);
    }
}

}  // namespace
