// The cut model: cut-order and stock lists, work sets and cut patterns.

#include "cutting/CRemainingProduct.h"
#include "cutting/CutSettings.h"
#include "cutting/cCutOrders.h"
#include "cutting/cCutPatterns.h"
#include "cutting/cTempInventories.h"

#include "core/context/COperator.h"
#include "core/context/RuntimeError.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"
#include "model/ModelContext.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

// Each call builds a separate object with no catalogue product behind it, so by SameProduct two
// calls give two different products even though name and kerf match. Tests that need one shared
// product keep the result in a variable.
CutProductRef product(float kerf = 0.125f) {
    auto p = std::make_shared<CutProduct>();
    p->name = "LVL 1-3/4 x 11-7/8";
    p->groupSawKerf = kerf;
    return p;
}

// Lengths come out in list order, so one comparison checks both the content and the sorting.
std::vector<float> lengths(const cCutOrders& list) {
    std::vector<float> out;
    for (const auto& c : list)
        out.push_back(c->Length());
    return out;
}

// The default product is made anew at each call, so cut orders built without one carry distinct
// product objects, all with a kerf of 0.125.
cCutOrderRef cutOrder(float length, int16_t qty, bool blocking = false, CutProductRef p = product()) {
    auto c = std::make_shared<cCutOrder>();
    c->setLength(length);
    c->setQty(qty);
    c->setProduct(std::move(p));
    c->setIsBlocking(blocking);
    return c;
}

}  // namespace

TEST(CutLists, AddKeepsAscendingLengthWithTheNewestFirstAmongEqualLengths) {
    cCutOrders list;
    const auto p = product();
    list.Add(96, 1, p);
    list.Add(48, 1, p);
    list.Add(144, 1, p);
    // The list holds 48, 96, 144 here. The new 96 goes before the first entry at least as long,
    // which is the old 96, so it becomes item 2 and the old one item 3. Items count from 1.
    const auto second96 = list.Add(96, 2, p);
    EXPECT_EQ(lengths(list), (std::vector<float>{48, 96, 96, 144}));
    EXPECT_EQ(list.Item(2), second96);
    EXPECT_EQ(list.Item(3)->Qty(), 1);

    // A length changed in place is not sorted again.
    list.Item(1)->setLength(500);
    // The place is found from the front: 100 stops at once at the 500 and becomes item 1. A binary
    // search over 500, 96, 96, 144 would put it before the 144 instead, so the way of searching
    // matters once a length has been edited.
    list.Add(100, 1, p);
    EXPECT_EQ(lengths(list), (std::vector<float>{100, 500, 96, 96, 144}));  // before the first at least as long

    list.Remove(1);
    EXPECT_EQ(list.Count(), 4);
    // Four entries are left, so 1 to 4 are the valid positions; 0 and 5 throw rather than return
    // an empty reference.
    EXPECT_THROW(list.Item(0), RuntimeError);
    EXPECT_THROW(list.Item(5), RuntimeError);
    EXPECT_THROW(list.Remove(5), RuntimeError);
}

TEST(CutLists, GetLongestIsTheLastEntryAndZeroForAnEmptyInventory) {
    cTempInventories stock;
    EXPECT_EQ(stock.GetLongest(), 0.0f);
    const auto p = product();
    stock.Add(144, 2, p);
    stock.Add(48, 70000, p);  // a stock count wider than 16 bits
    stock.Add(96, 1, p);
    EXPECT_EQ(stock.GetLongest(), 144.0f);
    EXPECT_EQ(stock.Item(1)->Qty(), 70000);
    // Sorted, the entries are 48, 96, 144, so item 3 is the 144. GetLongest then gives 10 although
    // the 96 is still listed: its answer is the longest only while the order holds.
    stock.Item(3)->setLength(10);  // no longer ascending: the last entry still answers
    EXPECT_EQ(stock.GetLongest(), 10.0f);
}

TEST(CutLists, CopiesMakeNewItemsButAnItemCopyKeepsItsReferences) {
    const auto p = product();
    const auto other = product();
    cCutOrders source;
    source.Add(60, 3, p, nullptr, true);
    source.Add(30, 1, p);
    cCutOrders target;
    target.Add(45, 2, other);
    // Copying a list adds to what the target already holds, and sorts the new items in: the 45
    // stays, between the copied 30 and 60.
    target.Copy(source);
    EXPECT_EQ(lengths(target), (std::vector<float>{30, 45, 60}));
    EXPECT_NE(target.Item(3), source.Item(2));
    EXPECT_TRUE(target.Item(3)->IsBlocking());
    EXPECT_EQ(target.Item(3)->cutProduct(), p);

    cCutOrder single;
    single.setProduct(other);
    // An item copy takes length and quantity only. The source is a blocking cut of p, yet the
    // target keeps its own product and stays non-blocking, unlike the items a list copy makes.
    single.Copy(*source.Item(2));
    EXPECT_EQ(single.Length(), 60.0f);
    EXPECT_EQ(single.Qty(), 3);
    EXPECT_EQ(single.cutProduct(), other);
    EXPECT_FALSE(single.IsBlocking());

    cTempInventories stock, copy;
    stock.Add(96, 4, p);
    copy.Copy(stock);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_NE(copy.Item(1), stock.Item(1));
    EXPECT_EQ(copy.Item(1)->Qty(), 4);
}

TEST(CRemainingProduct, TakesTheCuttingValuesOfItsProductAndGroup) {
    auto values = std::make_shared<CutProduct>();
    values->groupSawKerf = 0.125f;
    values->groupMaxWaste = 6;

    struct Case {
        float increment;
        int32_t units;
        float expected;
    };
    // An increment of the product's own wins over the units: 0.5 stays 0.5 with units 2. With an
    // increment of 0 the units choose the default, 0.0625 for code 1 and 25.4 for codes 2 and 0.
    for (const Case c : {Case{0, 1, 0.0625f}, Case{0, 2, 25.4f}, Case{0, 0, 25.4f}, Case{0.5f, 2, 0.5f}}) {
        // The values object is shared and changed between rounds, so each round makes a new set,
        // which reads the increment afresh.
        values->increment = c.increment;
        CRemainingProduct set;
        set.setProduct(values, c.units);
        EXPECT_EQ(set.IncrementLength(), c.expected) << c.increment << " units " << c.units;
        EXPECT_EQ(set.MaxWaste(), 6.0f);
        EXPECT_EQ(set.SawKerf(), "0.125");
        EXPECT_EQ(set.SawKerfValue(), 0.125f);
        EXPECT_TRUE(set.CutOrdersAllRemaining().empty());
        EXPECT_TRUE(set.RemainingBlocking().empty());
        EXPECT_TRUE(set.TempInventoriesAllRemaining().empty());
    }
}

TEST(CRemainingProduct, ReadsACatalogueProductThroughItsGroup) {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx(prompter);
    ctx.stores().OpenDatabases();
    auto op = std::make_shared<COperator>(ctx);
    op->setLogin("saw");
    op->setFirstName("Saw");
    op->setLastName("Yer");
    op->save();
    ctx.setOperator(op);

    auto group = std::make_shared<CProductGroup>(ctx);
    group->setName("Joists");
    group->setIsCuttable(true);
    group->setSawKerf(0.1f);
    group->setMaxWaste(4);
    ASSERT_EQ(group->save(), 0);
    auto joist = std::make_shared<CProduct>(ctx);
    // The joist holds only the id of its group; kerf and maximum waste are found through it, so
    // the group has to be saved before the set reads the joist.
    joist->setProductGroupID(group->ProductGroupID());
    joist->setName("Joist 9-1/2");
    joist->setMinimumFall(24);
    ASSERT_EQ(joist->save(), 0);

    CRemainingProduct set;
    set.setProduct(ctx, joist);
    EXPECT_EQ(set.Product(), joist);
    // The text form is short: the float nearest to 0.1 shows as 0.1, without the digits of its
    // rounding error.
    EXPECT_EQ(set.SawKerf(), "0.1");
    EXPECT_EQ(set.SawKerfValue(), 0.1f);
    EXPECT_EQ(set.MaxWaste(), 4.0f);
    EXPECT_EQ(set.IncrementLength(), 0.0625f);  // no increment, imperial units
    EXPECT_EQ(set.cutProduct()->minimumFall, 24.0f);
    EXPECT_EQ(set.cutProduct()->name, "Joist 9-1/2");

    // A product whose group is not in the catalogue: the lookup fails, the
    // product is kept and the values stay.
    auto stray = std::make_shared<CProduct>(ctx);
    stray->setProductGroupID(9999);
    stray->setName("Stray");
    EXPECT_THROW(set.setProduct(ctx, stray), RuntimeError);
    EXPECT_EQ(set.Product(), stray);
    EXPECT_EQ(set.MaxWaste(), 4.0f);
}

TEST(cCutPattern, TotalLengthAndFallWithKerf) {
    cCutPattern pattern;
    pattern.AddCut(cutOrder(40, 5));
    pattern.AddCut(cutOrder(30, 5));
    // Two cuts need one saw cut between them: 40 + 30 + 0.125.
    EXPECT_EQ(pattern.GetTotalLength(), 70.125f);
    EXPECT_EQ(pattern.SawKerf(), 0.125f);

    struct Case {
        float pull, fall;
    };
    // A remainder larger than the kerf loses one more kerf for cutting off the fall: 96 - 70.125 -
    // 0.125 = 25.75. At 70.25 the remainder equals the kerf and stays 0.125. A pull that is too
    // short gives a negative fall, with the kerf taken off as well: 60 - 70.125 - 0.125 = -10.25.
    for (const Case c : {Case{96, 25.75f}, Case{70.125f, 0}, Case{70.25f, 0.125f}, Case{70.375f, 0.125f}, Case{60, -10.25f}}) {
        pattern.setPullLength(c.pull);
        EXPECT_EQ(pattern.GetFall(), c.fall) << c.pull;
    }
    // A remainder of a kerf or less is the fall as it is.
    pattern.setPullLength(70.2f);
    // The expected value is calculated in float too, because 70.2 has no exact float and a literal
    // 0.075 would not compare equal.
    EXPECT_EQ(pattern.GetFall(), 70.2f - 70.125f);
    EXPECT_EQ(pattern.Product(), nullptr);  // built in memory: no catalogue object
    EXPECT_NE(pattern.cutProduct(), nullptr);
    EXPECT_EQ(pattern.CutPatternID(), 0);
}

TEST(cCutPattern, PossibleQuantityFollowsTheAddedCuts) {
    const auto five = cutOrder(40, 5);
    const auto one = cutOrder(30, 1);
    cCutPattern twice;
    twice.AddCut(five);
    twice.AddCut(five);
    // The same cut order occurs twice, so its 5 pieces make 5 / 2 patterns, rounded down to 2.
    EXPECT_EQ(twice.GetPossibleQuantity(), 2.0f);
    twice.AddCut(one);
    EXPECT_EQ(twice.GetPossibleQuantity(), 1.0f);
    EXPECT_EQ(twice.LimitingCut(), one);

    // Blocking cuts never lower it; blocking alone gives 9999.
    cCutPattern blocking;
    blocking.AddCut(cutOrder(20, 1, true));
    blocking.AddCut(cutOrder(18, 1, true));
    EXPECT_EQ(blocking.GetPossibleQuantity(), 9999.0f);
    blocking.AddCut(cutOrder(50, 3));
    EXPECT_EQ(blocking.GetPossibleQuantity(), 3.0f);
    cCutPattern mixed;
    mixed.AddCut(cutOrder(50, 3));
    mixed.AddCut(cutOrder(20, 1, true));
    EXPECT_EQ(mixed.GetPossibleQuantity(), 3.0f);

    // A spent cut order makes it 0, never negative.
    cCutPattern spent;
    spent.AddCut(cutOrder(50, -2));
    EXPECT_EQ(spent.GetPossibleQuantity(), 0.0f);
}

TEST(cCutPattern, RemovingCutsUpdatesTotalAndRecountsOnlyForTheLimitingCut) {
    const auto a = cutOrder(10, 4), b = cutOrder(20, 7), c = cutOrder(30, 2);
    cCutPattern pattern;
    pattern.AddCut(a);
    pattern.AddCut(b);
    pattern.AddCut(c);
    EXPECT_EQ(pattern.GetPossibleQuantity(), 2.0f);
    EXPECT_EQ(pattern.GetTotalLength(), 60.25f);

    a->setQty(1);  // a change of quantity is not seen until a recount
    // Item 2 is b, which does not limit the pattern, so nothing is recounted and the 2 from c
    // stands, although a now has only 1 piece.
    pattern.RemoveCutByNum(2);
    EXPECT_EQ(pattern.GetPossibleQuantity(), 2.0f);
    EXPECT_EQ(pattern.GetTotalLength(), 40.125f);
    // The quantity is put back before the next removal, whose recount would otherwise find 1
    // instead of 4.
    a->setQty(4);
    pattern.AddCut(b);
    // With b added again at the end the order is a, c, b, so item 2 is now c. The recount takes
    // the smaller of 4 and 7.
    pattern.RemoveCutByNum(2);  // c, the limiting cut: recounted over a and b
    EXPECT_EQ(pattern.GetPossibleQuantity(), 4.0f);
    EXPECT_EQ(pattern.LimitingCut(), a);

    cCutPattern only;
    only.AddCut(cutOrder(25, 3));
    only.RemoveCutByNum(1);
    EXPECT_EQ(only.GetTotalLength(), 0.0f);
    EXPECT_EQ(only.GetPossibleQuantity(), 0.0f);
    EXPECT_EQ(only.GetNumberOfCuts(), 0);

    cCutPattern blockingOnly;
    blockingOnly.AddCut(cutOrder(25, 1, true));
    blockingOnly.RemoveCutByNum(1);
    // A blocking cut never became the limiting one, so its removal starts no recount and 9999
    // stays, where the emptied pattern above gave 0.
    EXPECT_EQ(blockingOnly.GetPossibleQuantity(), 9999.0f);

    // A recount counts each cut order once, divided by its occurrences, and
    // counts blocking cuts like the others.
    const auto six = cutOrder(12, 6), blk = cutOrder(14, 1, true);
    cCutPattern recount;
    recount.AddCut(cutOrder(40, 1));
    recount.AddCut(six);
    recount.AddCut(six);
    recount.AddCut(blk);
    recount.RemoveCutByNum(1);
    // Left are six, twice, with 6 / 2 = 3, and the blocking cut with 1 / 1 = 1, which now limits
    // the pattern although adding it had not.
    EXPECT_EQ(recount.GetPossibleQuantity(), 1.0f);
    EXPECT_EQ(recount.LimitingCut(), blk);
    EXPECT_THROW(recount.RemoveCutByNum(4), RuntimeError);
}

TEST(cCutPattern, FixedInventoryMakesEveryPatternPencilTrimAndNoneWaste) {
    MemoryCutSettings settings;
    cCutPattern pattern(&settings);
    pattern.setIsWaste(true);
    EXPECT_TRUE(pattern.IsWaste());
    EXPECT_FALSE(pattern.IsPencilTrim());
    // The pattern asks the settings at each query, so the switch acts on patterns already built
    // and overrides their own flags. The settings must therefore outlive the pattern.
    settings.fixedInventory = true;
    EXPECT_FALSE(pattern.IsWaste());
    EXPECT_TRUE(pattern.IsPencilTrim());
}

TEST(cCutPatterns, TotalsOfShippedAndWastedLength) {
    MemoryCutSettings settings;
    cCutPatterns patterns;
    EXPECT_EQ(patterns.GetTotalLFShipped(), 0.0f);
    EXPECT_EQ(patterns.GetTotalLFWaste(), 0.0f);

    const auto make = [&](float pull, int16_t qty, std::initializer_list<float> cuts) {
        auto p = std::make_shared<cCutPattern>(&settings);
        for (float c : cuts)
            p->AddCut(cutOrder(c, 10));
        p->setPullLength(pull);
        p->setPullQty(qty);
        // The list shares the pattern with the caller, so flags set on the returned pointer after
        // this still count in the totals.
        patterns.Add(p);
        return p;
    };
    make(96, 2, {40, 30});                       // fall returned: 70.125 shipped each
    make(144, 1, {140})->setIsWaste(true);       // waste: the whole pull, fall 3.875
    make(120, 3, {100})->setIsPencilTrim(true);  // trim: the whole pull, fall 19.875
    EXPECT_EQ(patterns.GetTotalLFShipped(), 2 * 70.125f + 144 + 3 * 120.0f);
    EXPECT_EQ(patterns.GetTotalLFWaste(), 3.875f + 3 * 19.875f);

    settings.fixedInventory = true;  // every fall counts
    // With the switch on, the first pattern counts as trim: its whole pull of 96 is shipped
    // instead of 70.125, and its fall of 25.75 joins the waste, twice for the two pulls.
    EXPECT_EQ(patterns.GetTotalLFShipped(), 2 * 96 + 144 + 3 * 120.0f);
    EXPECT_EQ(patterns.GetTotalLFWaste(), 2 * 25.75f + 3.875f + 3 * 19.875f);
    EXPECT_THROW(patterns.Item(4), RuntimeError);
}
