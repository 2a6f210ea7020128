// The cut tab's rules without its widgets: work sets, the stock check, the
// record locks of the orders to be cut, the pattern built by hand and the
// uncut-items warning against what the deduction removes.

#include "mainwindow/CutRun.h"

#include "cutting/CCutEngine.h"
#include "model/testsupport/OrderTestFixture.h"

using namespace plankora;
using plankora::test::OrderTest;

namespace {

// Each test gets its own engine and CutRun over the fixture's database, so it drives the rules
// through the calls the tab makes: addOrder, rebuild, chooseProduct, addCut, addToCompleted.
// Expected figures rest on the saw kerf, increment and stock that SetUp writes, so a change to
// those numbers moves results in several tests at once.
class CutRunTest : public OrderTest {
protected:
    // The base SetUp runs first because the statements below only adjust rows it has already put
    // in the database. The refresh comes last: the rows are written straight to the database, past
    // the product groups held in memory, and those would otherwise still show the old kerf,
    // increment and stock.
    void SetUp() override {
        OrderTest::SetUp();
        auto& d = ctx.Database();
        // The kerf of 0.125 shows up in the worked numbers further down: two 60s on one board take
        // 60 + 0.125 + 60 = 120.125, and a 270 cut from a 288 leaves 17.875.
        d.execute("UPDATE ProductGroups SET SawKerf = 0.125 WHERE ProductGroupID IN (1, 2)");
        d.execute("UPDATE Products SET Increment = 12, DisplayInvAsLength = 1 WHERE ProductID IN (10, 20)");
        // Joist 9.5: 5 x 288 (from the fixture), 2 x 240 and 1 x 144.
        d.execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                  " (101, '', 240, 10, 1, 2), (102, '', 144, 10, 1, 1), (110, '', 288, 11, 1, 3)");
        d.execute("UPDATE Lengths SET LastModifiedBy = 3, LastModified = ?", {QDateTime::currentDateTime()});
        ctx.ProductGroups().Refresh();
    }

    // The order saved, then read back as the order picker reads it.
    std::shared_ptr<COrder> saved(const QString& number, const std::vector<std::shared_ptr<COrderDetail>>& items,
                                  const std::shared_ptr<COrder>& prepared = nullptr) {
        // A prepared order lets a test attach levels before the items are added, as the items
        // refer to them. With none given, a plain new order of that number is made.
        auto o = prepared ? prepared : newOrder(number);
        for (const auto& item : items)
            o->OrderDetails().Add(item);
        // Both save and Load answer 0 on success. The tests work on the copy read back, so
        // whatever was not stored is missing from the run as well.
        EXPECT_EQ(o->save(), 0);
        auto fresh = std::make_shared<COrder>(ctx);
        EXPECT_EQ(fresh->Load(o->OrderID()), 0);
        return fresh;
    }
    // A blocking item is an ordinary cut item with the flag set; the flag alone sends it to the
    // blocking sums instead of the single cuts.
    std::shared_ptr<COrderDetail> blockingItem(int32_t productID, float length, int16_t qty) {
        auto item = cutItem(productID, length, qty);
        item->setIsBlocking(true);
        return item;
    }
    // No filter on the lock type: order locks and product locks are counted together, so 0 means
    // that the operator holds nothing at all.
    int locksOf(int32_t operatorID) {
        return count("SELECT COUNT(*) FROM ResourceLocks WHERE OperatorID = ?", {operatorID});
    }
    // Reads the stored quantity from the table rather than from the item in memory, so a test sees
    // what was really written.
    int16_t itemQty(int32_t itemID) {
        return static_cast<int16_t>(count("SELECT Qty FROM CuttableOrderDetails WHERE OrderDetailsID = ?", {itemID}));
    }

    // Declared before run, which is built from it: members are initialised in the order they are
    // declared, and destroyed in reverse.
    CCutEngine engine{ctx};
    CutRun run{ctx, engine};
};

// Order W-1 has 3 x 14.5 and 2 x 22.5 of blocking, 43.5 + 45 = 88.5, held as one piece to be
// shared out later; no kerf goes into the sum. W-2 keeps its own 10. The two equal 120s stay two
// cut orders, as they carry different plot labels.
TEST_F(CutRunTest, WorkSetsSumBlockingPerOrderAndLevelAndKeepEqualCutsApart) {
    auto a = saved("W-1", {cutItem(10, 120, 2, "A1"), cutItem(10, 120, 1, "A2"), blockingItem(10, 14.5f, 3),
                           blockingItem(10, 22.5f, 2), wholeItem(300, 3), cutItem(20, 100, 1)});
    auto b = saved("W-2", {blockingItem(10, 10, 1)});
    ASSERT_EQ(run.addOrder(a), CutRun::AddResult::Added);
    ASSERT_EQ(run.addOrder(b), CutRun::AddResult::Added);
    EXPECT_EQ(run.addOrder(a), CutRun::AddResult::AlreadyThere);
    run.rebuild();

    // One work set per product with something to cut. Within a set the items count from 1 and
    // stand in ascending length, so blocking item 2 is the 88.5 and stock item 3 is the 288 with 5
    // pieces.
    auto& sets = run.RemainingProducts();
    ASSERT_EQ(sets.size(), 2u);  // Joist 9.5 and Beam; the hangers take no part
    auto& joist = *sets[0];
    EXPECT_EQ(joist.Product()->Name(), "Joist 9.5");
    ASSERT_EQ(joist.CutOrdersAllRemaining().Count(), 2);
    ASSERT_EQ(joist.RemainingBlocking().Count(), 2);  // one per order
    EXPECT_FLOAT_EQ(joist.RemainingBlocking().Item(2)->Length(), 88.5f);
    EXPECT_EQ(joist.RemainingBlocking().Item(2)->Qty(), 1);
    const auto& stock = joist.TempInventoriesAllRemaining();
    ASSERT_EQ(stock.Count(), 3);
    EXPECT_EQ(stock.Item(1)->Length(), 144.0f);
    EXPECT_EQ(stock.Item(3)->Qty(), 5);
    EXPECT_TRUE(sets[1]->TempInventoriesAllRemaining().empty());  // the beam has no stock, still a work set

    // Five rows come from three cut items (two joists, one beam) and two blocking sums. The
    // columns are joined by tabs, so a test picks them by index: 0 is the count, 4 the blocking
    // mark, 5 the order label and 6 the plot label.
    const auto rows = run.cutOrderRows();
    ASSERT_EQ(rows.size(), 5u);
    const QStringList blocking = rows[3].text.split('\t');
    EXPECT_EQ(blocking[0], "1");
    EXPECT_EQ(blocking[4], "Yes");
    EXPECT_EQ(blocking[5], "(O-1) ");
    EXPECT_EQ(blocking[6], "Bk");
    EXPECT_EQ(rows[0].text.split('\t')[6], "A2");  // the newest of equal lengths first
    // Each name comes with the position of its work set, counted from 1. That number, not the row
    // in the list, is what chooseProduct takes.
    const auto names = run.remainingProductsList();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], (std::pair<QString, int>{"Beam", 2}));
}

// CheckInventoryForCuts answers with the name of a product that falls short, or with empty text
// when the stock will do. The work sets are filled by hand here, so the lengths and counts of each
// case are exactly those in the table.
TEST_F(CutRunTest, StockCheckComparesTotalsAndWholeLongestLengths) {
    // Two rules are tried apart. The 241 against 3 x 240 passes on the total, 241 against 720, and
    // fails only because no single length can hold it. The 3 x 100 fits the longest length and
    // fails only on the total.
    const struct {
        std::vector<std::pair<float, int16_t>> cuts;
        std::vector<std::pair<float, int32_t>> stock;
        bool isShort;
    } cases[] = {
        {{{100, 3}}, {{120, 2}}, true},           // 300 against 240
        {{{240.5f, 1}}, {{240, 2}}, false},       // 240.5 and 240 both read 240; 240.5 against 480
        {{{241, 1}}, {{240, 3}}, true},           // longer than the longest
        {{{10, 1}}, {}, true},                    // no stock at all
    };
    for (const auto& c : cases) {
        // Cleared for every case, so that the answer speaks of this case's cuts alone and not of
        // those left by the case before.
        run.RemainingProducts().clear();
        auto set = std::make_shared<CRemainingProduct>();
        set->setProduct(ctx, product(10));
        for (const auto& [length, qty] : c.cuts)
            set->CutOrdersAllRemaining().Add(length, qty, set->cutProduct());
        for (const auto& [length, qty] : c.stock)
            set->TempInventoriesAllRemaining().Add(length, qty, set->cutProduct());
        run.RemainingProducts().push_back(set);
        EXPECT_EQ(run.CheckInventoryForCuts(), c.isShort ? "Joist 9.5" : "") << c.cuts.front().first;
    }
}

// Adding an order locks that order at once, while its products are locked later, by lockAll. The
// test follows both kinds of lock through a refusal, a full lock, an order that joins late, and
// the orders leaving one by one.
TEST_F(CutRunTest, ARefusedLockLeavesNothingLockedAndALeavingOrderTakesItsProductLocks) {
    auto a = saved("L-1", {cutItem(10, 120, 1)});
    auto b = saved("L-2", {cutItem(11, 96, 1)});
    auto c = saved("L-3", {cutItem(10, 60, 1)});
    for (const auto& o : {a, b, c})
        ASSERT_EQ(run.addOrder(o), CutRun::AddResult::Added);
    // Three orders, three locks: no product is locked yet, although the three orders use two of
    // them.
    EXPECT_EQ(locksOf(anna->OperatorID()), 3);

    // Ben edits Joist 11.875 on his workstation.
    auto other = workstation(ben);
    auto held = other->ProductGroups().GetProductByID(11);
    ASSERT_TRUE(held->LockRecord());
    ErrorSubject* refused = nullptr;
    bool fresh = false;
    // The second product is held elsewhere, so the whole attempt fails. It names the record that
    // stood in the way and gives back the order locks taken by addOrder too, which is why the
    // operator's count drops from 3 to 0.
    EXPECT_FALSE(run.locks().lockAll(run.OrdersToBeCut(), refused, fresh));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->ObjDesc(), "Joist 11.875");
    EXPECT_EQ(locksOf(anna->OperatorID()), 0);
    EXPECT_FALSE(run.locks().HasOrderLocks());

    held->ReleaseLock();
    ASSERT_TRUE(run.locks().lockAll(run.OrdersToBeCut(), refused, fresh));
    // Set when this call really took locks. The caller uses it to tell whether the stock was read
    // again and the work sets have to follow.
    EXPECT_TRUE(fresh);
    using Keys = std::set<std::pair<int32_t, int32_t>>;
    // The keys are pairs of lock type and object ID, type 2 for products, as in the query on
    // ResourceLocks below. Joist 9.5 appears once although L-1 and L-3 both need it.
    EXPECT_EQ(run.locks().heldProductLocks(), (Keys{{2, 10}, {2, 11}}));

    // An order that joins after the locks were taken has its products
    // locked by the next run as well.
    auto late = saved("L-5", {cutItem(20, 40, 1)});
    ASSERT_EQ(run.addOrder(late), CutRun::AddResult::Added);
    // A newly added order makes the set of locks incomplete, so HasOrderLocks turns false and the
    // next lockAll does its work instead of passing over the new product.
    EXPECT_FALSE(run.locks().HasOrderLocks());
    ASSERT_TRUE(run.locks().lockAll(run.OrdersToBeCut(), refused, fresh));
    EXPECT_EQ(run.locks().heldProductLocks(), (Keys{{2, 10}, {2, 11}, {2, 20}}));
    // Positions count from 1, so 4 is the order that joined last. It was the one user of product
    // 20, whose lock goes with it.
    run.removeOrderAt(4);
    EXPECT_EQ(run.locks().heldProductLocks(), (Keys{{2, 10}, {2, 11}}));

    // L-2 leaves: its product goes; Joist 9.5 stays for L-1 and L-3.
    run.removeOrderAt(2);
    EXPECT_EQ(run.locks().heldProductLocks(), (Keys{{2, 10}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 2 AND ObjectID = 11"), 0);
    // L-1 leaves and L-3 still needs Joist 9.5, so that lock stays. Afterwards L-3 has moved up to
    // position 1, hence the same call once more for the last order.
    run.removeOrderAt(1);
    EXPECT_EQ(run.locks().heldProductLocks(), (Keys{{2, 10}}));
    run.removeOrderAt(1);
    EXPECT_TRUE(run.locks().heldProductLocks().empty());
    EXPECT_EQ(locksOf(anna->OperatorID()), 0);

    // An order another operator holds does not join.
    auto theirs = other->ProductGroups().GetProductByID(10);
    auto d = saved("L-4", {cutItem(10, 50, 1)});
    COrder theirOrder(*other);
    ASSERT_EQ(theirOrder.Load(d->OrderID()), 0);
    ASSERT_TRUE(theirOrder.LockRecord());
    EXPECT_EQ(run.addOrder(d), CutRun::AddResult::Refused);
    EXPECT_EQ(run.OrdersToBeCut().Count(), 0);
}

// The count of the 288s is changed in the database behind the catalogue's back, from 5 to 3.
// Taking the locks reads the stock again, and the rebuild after it carries the new count into the
// work sets; both steps are needed before a run may rely on the stock.
TEST_F(CutRunTest, LockingReadsTheStockAgainBeforeTheRunCountsIt) {
    auto a = saved("S-1", {cutItem(10, 120, 1)});
    ASSERT_EQ(run.addOrder(a), CutRun::AddResult::Added);
    run.rebuild();
    ASSERT_EQ(run.RemainingProducts()[0]->TempInventoriesAllRemaining().Item(3)->Qty(), 5);
    // Another workstation sold two of the 288s meanwhile.
    ctx.Database().execute("UPDATE Lengths SET NumInStock = 3 WHERE LengthsID = 100");
    ErrorSubject* refused = nullptr;
    bool fresh = false;
    ASSERT_TRUE(run.locks().lockAll(run.OrdersToBeCut(), refused, fresh));
    ASSERT_TRUE(fresh);
    run.rebuild();
    EXPECT_EQ(run.RemainingProducts()[0]->TempInventoriesAllRemaining().Item(3)->Qty(), 3);
}

// An order with items on two levels gets a label for each level, and the item without a level gets
// an empty one. Orders without levels are labelled by their position among the orders instead, O-1
// and O-2.
TEST_F(CutRunTest, SelectedOrderRowsLabelOrdersAndLevels) {
    auto multi = newOrder("J-1");
    auto l1 = multi->VelstronLevels().Add(level("House.job", "Main"));
    auto l2 = multi->VelstronLevels().Add(level("House.job", "Upper"));
    auto x = cutItem(10, 100, 1);
    x->setKVOImportRef(l1);
    auto y = cutItem(10, 90, 1);
    y->setKVOImportRef(l2);
    auto order = saved("J-1", {x, y, cutItem(10, 80, 1)}, multi);
    ASSERT_EQ(run.addOrder(order), CutRun::AddResult::Added);
    auto rows = run.selectedOrderRows();
    ASSERT_EQ(rows.size(), 3u);
    QStringList labels, levels;
    for (const auto& r : rows) {
        labels << r.text.split('\t')[0];
        levels << r.text.split('\t')[5];
        // All three rows carry position 1, since they belong to the same order: removing by any of
        // its rows removes the order.
        EXPECT_EQ(r.itemData, 1);
    }
    // Sorted before comparing, so the test does not depend on the order in which the rows are
    // listed.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{"", "(JL-1)", "(JL-2)"}));
    EXPECT_TRUE(levels.contains("House.job-Main"));

    run.removeOrderAt(1);
    ASSERT_EQ(run.addOrder(saved("J-2", {cutItem(10, 10, 1)})), CutRun::AddResult::Added);
    ASSERT_EQ(run.addOrder(saved("J-3", {cutItem(10, 10, 1)})), CutRun::AddResult::Added);
    rows = run.selectedOrderRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text.split('\t')[0], "(O-1)");
    EXPECT_EQ(rows[1].text.split('\t')[0], "(O-2)");
    EXPECT_EQ(rows[1].itemData, 2);
}

TEST_F(CutRunTest, TheWasteFigureCountsWhatTheDeductionWillWriteOff) {
    // 288 - 270 - 0.125 = 17.875 of a joist cut to whole feet: 12 goes back
    // to stock, 5.875 is written off; used 270 + 5.875, 2.13 %.
    const auto joist = CutProduct::FromCatalogue(ctx, product(10));
    // The pattern is put straight into the engine, without orders or work sets, because the waste
    // text is worked out from the engine's patterns. The percentage is 5.875 / 275.875, which
    // rounds to 2.13.
    auto pattern = std::make_shared<cCutPattern>(&engine.settings());
    pattern->setProduct(joist);
    auto cut = std::make_shared<cCutOrder>();
    cut->setLength(270);
    cut->setQty(1);
    cut->setProduct(joist);
    pattern->AddCut(cut);
    pattern->setPullLength(288);
    pattern->setPullQty(1);
    engine.CutPatterns().Add(pattern);
    EXPECT_EQ(run.WasteText(), run.lengthText(5.875f) + " L/F (2.13%)");
}

// A chosen stock length sets the pull length of the pattern but cuts nothing. Adding it must fail
// and leave everything as it was: no completed pattern, and all five 288s still in stock.
TEST_F(CutRunTest, APatternWithoutCutsCannotJoinTheCompletedCuts) {
    ASSERT_EQ(run.addOrder(saved("P-1", {cutItem(10, 120, 2)})), CutRun::AddResult::Added);
    run.rebuild();
    run.chooseProduct(1);
    run.chooseStock(3);  // a 288 without any cut
    EXPECT_EQ(run.CurrentPattern->PullLength(), 288.0f);
    EXPECT_FALSE(run.patternCanBeAdded());
    EXPECT_FALSE(run.addToCompleted());
    EXPECT_EQ(engine.CutPatterns().Count(), 0);
    EXPECT_EQ(run.RemainingProducts()[0]->TempInventoriesAllRemaining().Item(3)->Qty(), 5);
}

// The 96 on a 144 leaves 144 - 96 - 0.125 = 47.875, and that off-cut goes back into the available
// stock at once. A later cut on it belongs to the same boards, so it is merged into the first
// pattern instead of becoming a second one.
TEST_F(CutRunTest, AHandPatternOnAnOffCutMergesAndRemoveCutPutsAllOfItBack) {
    ctx.Database().execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                           " (200, '', 144, 20, 2, 2)");
    ctx.ProductGroups().Refresh();
    ASSERT_EQ(run.addOrder(saved("M-1", {cutItem(20, 96, 2), cutItem(20, 40, 2)})), CutRun::AddResult::Added);
    run.rebuild();
    run.chooseProduct(1);
    auto& set = *run.RemainingProducts()[0];
    // Cut orders in ascending length: the 40 is item 1, the 96 item 2.
    run.addCut(2);
    EXPECT_EQ(run.CurrentPattern->PullLength(), 144.0f);
    // Two 96s are wanted and two 144s are there, so the pattern is repeated twice on its own and
    // both boards are used up.
    EXPECT_EQ(run.CurrentPattern->PullQty(), 2);
    const float fall = run.CurrentPattern->GetFall();
    ASSERT_TRUE(run.addToCompleted());
    ASSERT_EQ(set.TempInventoriesAllRemaining().Count(), 1);  // the 144s are gone, the falls are in
    EXPECT_EQ(set.TempInventoriesAllRemaining().Item(1)->Length(), fall);
    EXPECT_EQ(set.TempInventoriesAllRemaining().Item(1)->Qty(), 2);

    run.addCut(1);  // the 40 goes onto the shortest length that holds it: the off-cut
    EXPECT_EQ(run.CurrentPattern->PullLength(), fall);
    EXPECT_EQ(run.CurrentPattern->PullQty(), 2);
    ASSERT_TRUE(run.addToCompleted());
    ASSERT_EQ(engine.CutPatterns().Count(), 1);
    // One pattern with both cuts on the original 144, repeated twice. Its fall is shorter by the
    // 40 and one more kerf, 47.875 - 40.125 = 7.75, and replaces the off-cut in the stock.
    const auto merged = engine.CutPatterns().Item(1);
    EXPECT_EQ(merged->GetNumberOfCuts(), 2);
    EXPECT_EQ(merged->PullQty(), 2);
    EXPECT_EQ(merged->PullLength(), 144.0f);
    ASSERT_EQ(set.TempInventoriesAllRemaining().Count(), 1);
    EXPECT_EQ(set.TempInventoriesAllRemaining().Item(1)->Length(), merged->GetFall());
    EXPECT_TRUE(set.CutOrdersAllRemaining().empty());
    EXPECT_TRUE(run.remainingProductsList().empty());

    // Taking the merged pattern back returns the two whole 144s and not the off-cuts, with both
    // cuts at their full count of two. Work and stock are then as they were before the first
    // addCut.
    run.removeCompleted(1);
    EXPECT_EQ(engine.CutPatterns().Count(), 0);
    ASSERT_EQ(set.TempInventoriesAllRemaining().Count(), 1);
    EXPECT_EQ(set.TempInventoriesAllRemaining().Item(1)->Length(), 144.0f);
    EXPECT_EQ(set.TempInventoriesAllRemaining().Item(1)->Qty(), 2);
    ASSERT_EQ(set.CutOrdersAllRemaining().Count(), 2);
    EXPECT_EQ(set.CutOrdersAllRemaining().Item(1)->Qty(), 2);
    EXPECT_EQ(set.CutOrdersAllRemaining().Item(2)->Qty(), 2);
}

TEST_F(CutRunTest, TheUncutWarningListsWhatTheDeductionRemovesAndNothingSpent) {
    auto cutA = cutItem(10, 120, 10);
    auto cutB = cutItem(10, 60, 2);
    auto block = blockingItem(10, 14.5f, 3);
    // Two whole 240s of the length the plan also cuts from.
    auto whole = wholeItem(101, 2);
    auto order = saved("U-1", {cutA, cutB, block, whole});
    ASSERT_EQ(run.addOrder(order), CutRun::AddResult::Added);
    run.rebuild();
    run.chooseProduct(1);
    auto& set = *run.RemainingProducts()[0];
    // Positions in ascending length: 60 then 120.
    run.addCut(1);
    run.addCut(1);
    EXPECT_EQ(run.CurrentPattern->PullLength(), 144.0f);  // 120.125 fits the 144
    ASSERT_TRUE(run.addToCompleted());                    // the 60s are spent
    run.addCut(1);                                        // a 120: the 144 is used up, so a 240
    EXPECT_EQ(run.CurrentPattern->PullLength(), 240.0f);
    EXPECT_EQ(run.CurrentPattern->PullQty(), 2);  // both 240s
    ASSERT_TRUE(run.addToCompleted());
    ASSERT_EQ(set.CutOrdersAllRemaining().Count(), 1);
    EXPECT_EQ(set.CutOrdersAllRemaining().Item(1)->Qty(), 8);

    const QStringList lines = run.CreateUncutItemList();
    const QString label = engine.GetOrderLabel(order->OrderID(), 1, false);
    EXPECT_EQ(lines, (QStringList{"U-1", "Northwood Builders", "1 Mill Road",
                                  label + " Joist 9.5- (8) " + run.lengthText(120),
                                  label + " Joist 9.5- " + run.lengthText(43.5f) + " Bk",
                                  // both 240s go into the cuts, none is left to ship whole
                                  label + " " + stockLength(101)->ObjDesc() + " Joist 9.5 - 2"}))
        << lines.join(" | ").toStdString();

    // The deduction comes first and the uncut items leave the orders after it, in the order the
    // tab keeps. A refused deduction therefore finds the orders still whole; the prompter's last
    // message is printed to show why it refused.
    ASSERT_EQ(engine.DeductFromInventory("ship", "cut"), CCutEngine::DeductResult::Deducted)
        << (prompter.messages.empty() ? "" : prompter.messages.back().text.toStdString());
    run.removeUncutFromOrders();
    // What the warning listed is what goes: the 120s drop from 10 to the 2 that were cut, the 60s
    // keep both, and the blocking and whole-length items disappear as rows.
    EXPECT_EQ(itemQty(cutA->OrderDetailID()), 2);
    EXPECT_EQ(itemQty(cutB->OrderDetailID()), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderDetailsID = ?", {block->OrderDetailID()}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {whole->OrderDetailID()}), 0);
    EXPECT_EQ(count("SELECT Status FROM \"Order\" WHERE OrderID = ?", {order->OrderID()}), 3);
}

// The single 140 fits the 144, 140.125 with the kerf, so all the cutting is done. The three whole
// items give no line either: unlike the 240s of the test before, nothing in the plan cuts from
// their stock.
TEST_F(CutRunTest, NothingUncutGivesNoLines) {
    ASSERT_EQ(run.addOrder(saved("N-1", {cutItem(10, 140, 1), wholeItem(300, 3)})), CutRun::AddResult::Added);
    run.rebuild();
    run.chooseProduct(1);
    run.addCut(1);
    ASSERT_TRUE(run.addToCompleted());
    EXPECT_TRUE(run.CreateUncutItemList().isEmpty());
    EXPECT_TRUE(run.remainingProductsList().empty());  // a product with nothing left is not listed
}

TEST_F(CutRunTest, BlockingPiecesLimitTheRepeatCountAndTheTypedLength) {
    // A 2' piece too short for the blocking typed below, and 12' lengths.
    ctx.Database().execute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                           " (200, '', 144, 20, 2, 5), (201, '', 24, 20, 2, 1)");
    ctx.ProductGroups().Refresh();
    // Ten pieces of 10 are held as one blocking length of 100, from which pieces of a typed length
    // are taken. That is why 101 is refused below and 30 is allowed.
    ASSERT_EQ(run.addOrder(saved("B-1", {blockingItem(20, 10, 10)})), CutRun::AddResult::Added);  // 100 of blocking
    run.rebuild();
    run.chooseProduct(1);
    // Nothing chosen yet: the fall is 0 and the limit 32000.
    EXPECT_TRUE(run.blockingAllowed(1, 30));
    EXPECT_FALSE(run.blockingAllowed(1, 0));
    EXPECT_FALSE(run.blockingAllowed(1, 101));
    run.addBlocking(1, 30);  // the shortest stock length that can give it is chosen for it
    EXPECT_EQ(run.CurrentPattern->PullLength(), 144.0f);
    EXPECT_GE(run.CurrentPattern->GetFall(), 0);
    EXPECT_EQ(run.PulledStockCount, 5);
    // 100 / 30 gives 3 whole pieces, fewer than the five boards at hand, so here the blocking and
    // not the stock sets the limit. The repeat count goes straight up to that limit.
    EXPECT_EQ(run.MaxRepeat, 3);  // three whole pieces of 30 fit into 100
    EXPECT_EQ(run.CurrentPattern->PullQty(), 3);
    // 3 x 30 = 90 is spoken for while the pattern is still being built, so the row already ends in
    // the remaining 10. Adding the pattern to the completed cuts then leaves that same 10 in the
    // work set.
    ASSERT_EQ(run.remainingBlockingRows().size(), 1u);
    EXPECT_TRUE(run.remainingBlockingRows()[0].text.endsWith(run.lengthText(10)));
    // A second piece longer than what is left of the fall is refused.
    EXPECT_FALSE(run.blockingAllowed(1, run.CurrentPattern->GetFall() + 1));
    ASSERT_TRUE(run.addToCompleted());
    ASSERT_EQ(run.RemainingProducts()[0]->RemainingBlocking().Count(), 1);
    EXPECT_FLOAT_EQ(run.RemainingProducts()[0]->RemainingBlocking().Item(1)->Length(), 10.0f);
    EXPECT_EQ(engine.CutPatterns().Item(1)->PullQty(), 3);
}

TEST(CutRunText, WrapInParens) {
    EXPECT_EQ(WrapInParens("A-100"), "- (A-100)");
    // Empty text stays empty instead of giving a dash and an empty pair of brackets.
    EXPECT_EQ(WrapInParens(""), "");
}

}  // namespace
