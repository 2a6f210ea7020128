// The cut engine: fitting and applying candidates, the candidate search by
// number of cuts, the staged run of CutOrder, and order labels.

#include "cutting/CCutEngine.h"
#include "cutting/testsupport/CutWorkloads.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "model/ModelContext.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace plankora {

// Reaches the engine's private search steps.
class CCutEngineTestPeer {
public:
    explicit CCutEngineTestPeer(CCutEngine& engine) : e(engine) {}
    bool FitPattern(int32_t type, cCutPatternRef& c, CRemainingProduct& set) {
        return e.FitPattern(type, c, set.TempInventoriesAllRemaining(), set.RemainingBlocking());
    }
    bool TryPatternsOfCuts(int16_t n, int32_t type, CRemainingProduct& set, float threshold = 0) {
        return e.TryPatternsOfCuts(n, type, set.CutOrdersAllRemaining(), set.TempInventoriesAllRemaining(),
                                   set.RemainingBlocking(), threshold, set.IncrementLength(), set.SawKerfValue());
    }
    void TrySingleCutPatterns(int32_t type, CRemainingProduct& set) {
        e.TrySingleCutPatterns(type, set.CutOrdersAllRemaining(), set.TempInventoriesAllRemaining(),
                               set.RemainingBlocking(), 0);
    }
    bool IsCutCountTooShort(int32_t type, int16_t n, CRemainingProduct& set) {
        return e.IsCutCountTooShort(type, n, set.CutOrdersAllRemaining(), set.TempInventoriesAllRemaining(),
                                    set.SawKerfValue());
    }
    float GetMaxPatternLength(int32_t type, CRemainingProduct& set, float threshold = 0) {
        return e.GetMaxPatternLength(type, threshold, set.IncrementLength(), set.TempInventoriesAllRemaining()).inches();
    }
    void setCurrentMaxWaste(float waste) { e.currentMaxWaste_ = waste; }
    void trace(std::function<void(int32_t, const cCutPattern&)> f) { e.candidateTrace_ = std::move(f); }
    void setCompletionPruning(bool on) { e.completionPruning_ = on; }
    void setCompletionEager(bool eager) { e.completionEager_ = eager; }

    CCutEngine& e;
};

}  // namespace plankora

using namespace plankora;
using cutwork::ProductSpec;

namespace {

class CutEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.setYieldInterval(std::chrono::microseconds(0));  // yield at every point
        engine.setChangeProductHandler([this](const QString& name) { events.push_back("product " + name); });
        engine.setChangeOptimizationTypeHandler([this](const QString& name) { events.push_back(name); });
    }

    // A work set of lengths and pieces; the blocking orders have 1 piece each.
    CRemainingProduct set(std::vector<std::pair<float, int16_t>> cuts, std::vector<std::pair<float, int32_t>> stock,
                          std::vector<float> blocking = {}) {
        plan.cuts = std::move(cuts);
        plan.stock = std::move(stock);
        plan.blocking = std::move(blocking);
        return cutwork::buildWorkSet(plan, 1);
    }
    void limits(float minBlocking, float maxBlocking) {
        engine.setMinBlocking(minBlocking);
        engine.setMaxBlocking(maxBlocking);
    }
    void enableOnly(std::initializer_list<int> types) {
        for (int t = 2; t <= 5; ++t)
            settings.defaults[QStringLiteral("PrefType_Enabled%1").arg(t)] = static_cast<int16_t>(0);
        for (int t : types)
            settings.defaults[QStringLiteral("PrefType_Enabled%1").arg(t)] = static_cast<int16_t>(-1);
        engine.Refresh();
    }
    // Candidates handed to FitPattern, as the 1-based positions of their cuts
    // in the work set's cut-order list. The walk then hands over every
    // candidate it reaches, as written, also those no stock entry accepts.
    void traceIndexes(const CRemainingProduct& s) {
        peer.setCompletionPruning(false);
        peer.trace([this, &s](int32_t type, const cCutPattern& candidate) {
            std::map<const cCutOrder*, int> position;
            for (int i = 1; i <= s.CutOrdersAllRemaining().Count(); ++i)
                position[s.CutOrdersAllRemaining().Item(i).get()] = i;
            std::vector<int> indexes;
            for (const auto& c : candidate.cuts())
                indexes.push_back(position.count(c.get()) ? position[c.get()] : 0);
            tried.push_back(indexes);
            triedTypes.push_back(type);
        });
    }
    std::string outcome(const CRemainingProduct& s) { return cutwork::describeOutcome(engine, {s}); }

    MemoryCutSettings settings;
    CCutEngine engine{settings};
    CCutEngineTestPeer peer{engine};
    ProductSpec plan = [] {
        ProductSpec p;
        p.name = "Joist";
        return p;
    }();
    std::vector<QString> events;
    std::vector<std::vector<int>> tried;
    std::vector<int32_t> triedTypes;
};

using V = std::vector<int>;
using cutwork::exact;

}  // namespace

// ---- FitPattern and ApplyPattern ----

TEST_F(CutEngineTest, FitTestOfEachOptimizationType) {
    struct Case {
        int32_t type;
        float cut;
        float stock;
        bool fits;
        bool waste;
    };
    plan.maxWaste = 6;
    plan.minimumFall = 24;
    plan.ranks = {0, 48};
    const std::vector<Case> cases = {
        {1, 96, 96, true, false},      {1, 95.9f, 96, false, false},  {2, 90.5f, 96, true, true},
        {2, 89.9f, 96, false, false},  {2, 96, 96, false, false},     {2, 90, 96, true, true},
        {3, 47.875f, 96, true, false}, {3, 47.9f, 96, false, false},  {5, 120, 144, true, false},
        {5, 120.1f, 144, false, false}, {1, 97, 96, false, false},
    };
    for (const Case& c : cases) {
        auto s = set({{c.cut, 1}}, {{c.stock, 1}});
        peer.setCurrentMaxWaste(6);
        auto candidate = std::make_shared<cCutPattern>(&settings);
        candidate->AddCut(s.CutOrdersAllRemaining().Item(1));
        const auto before = candidate;
        EXPECT_EQ(peer.FitPattern(c.type, candidate, s), c.fits) << c.type << " " << c.cut;
        EXPECT_EQ(candidate, before);
        if (c.fits) {
            EXPECT_EQ(candidate->PullLength(), c.stock);
            EXPECT_EQ(candidate->PullQty(), 1);
            EXPECT_EQ(candidate->IsWaste(), c.waste);
            EXPECT_EQ(s.CutOrdersAllRemaining().Item(1)->Qty(), 0);
            EXPECT_EQ(engine.CutPatterns().Item(engine.CutPatterns().Count()), candidate);
        }
    }
}

TEST_F(CutEngineTest, PreferredLengthFallReturnsToStockAndTheShorterStockIsUsed) {
    plan.ranks = {48};
    auto s = set({{47.875f, 3}}, {{144, 1}, {96, 2}});  // 47.875 + kerf + 48 = 96; 144 fails
    auto candidate = std::make_shared<cCutPattern>(&settings);
    candidate->AddCut(s.CutOrdersAllRemaining().Item(1));
    ASSERT_TRUE(peer.FitPattern(3, candidate, s));
    EXPECT_EQ(candidate->PullLength(), 96.0f);
    EXPECT_EQ(candidate->PullQty(), 2);
    EXPECT_EQ(candidate->GetFall(), 48.0f);
    EXPECT_EQ(outcome(s),
              "pattern 1 Joist pull " + exact(96) + " x2 fall " + exact(48) + " total " + exact(47.875f) + "\n  cuts " +
                  exact(47.875f) + "\nleft Joist\n  cuts " + exact(47.875f) + "x1\n  stock " + exact(48) + "x2 " +
                  exact(144) + "x1\n  blocking\nshipped " + exact(95.75f) + " waste " + exact(0) + "\n");
}

TEST_F(CutEngineTest, BlockingIsCutFromTheFallWithinTheLimits) {
    limits(12, 24);
    auto s = set({{170, 10}}, {{192, 10}}, {100});
    auto candidate = std::make_shared<cCutPattern>(&settings);
    candidate->AddCut(s.CutOrdersAllRemaining().Item(1));
    ASSERT_TRUE(peer.FitPattern(4, candidate, s));

    // Fall 21.875, piece 21.75: 100 and 22 do not divide, so 4 pieces at most.
    ASSERT_EQ(engine.CutPatterns().Count(), 1);
    const auto& p = engine.CutPatterns().Item(1);
    EXPECT_EQ(p->PullQty(), 4);
    ASSERT_EQ(p->GetNumberOfCuts(), 2);
    EXPECT_EQ(p->GetCut(2)->Length(), 21.75f);
    EXPECT_TRUE(p->GetCut(2)->IsBlocking());
    EXPECT_EQ(p->GetFall(), 0.125f);  // one kerf: it goes back to stock
    EXPECT_EQ(s.RemainingBlocking().Item(1)->Length(), 13.0f);
    EXPECT_EQ(s.CutOrdersAllRemaining().Item(1)->Qty(), 6);
    ASSERT_EQ(s.TempInventoriesAllRemaining().Count(), 2);
    EXPECT_EQ(s.TempInventoriesAllRemaining().Item(1)->Length(), 0.125f);
    EXPECT_EQ(s.TempInventoriesAllRemaining().Item(1)->Qty(), 4);
    EXPECT_EQ(s.TempInventoriesAllRemaining().Item(2)->Qty(), 6);

    // Outside the limits: a fall of 11 or 25 is refused.
    for (float cut : {180.875f, 166.875f}) {
        auto t = set({{cut, 1}}, {{192, 1}}, {100});
        auto c = std::make_shared<cCutPattern>(&settings);
        c->AddCut(t.CutOrdersAllRemaining().Item(1));
        EXPECT_FALSE(peer.FitPattern(4, c, t)) << cut;
    }
}

TEST_F(CutEngineTest, BlockingOfExactlyOnePieceAndTheRepetitionOnTheSameStock) {
    limits(12, 24);
    auto s = set({{170, 3}}, {{192, 3}}, {21.75f});
    auto candidate = std::make_shared<cCutPattern>(&settings);
    candidate->AddCut(s.CutOrdersAllRemaining().Item(1));
    ASSERT_TRUE(peer.FitPattern(4, candidate, s));
    ASSERT_EQ(engine.CutPatterns().Count(), 1);
    EXPECT_EQ(engine.CutPatterns().Item(1)->PullQty(), 1);
    EXPECT_EQ(s.RemainingBlocking().Item(1)->Length(), 0.0f);
    EXPECT_EQ(s.CutOrdersAllRemaining().Item(1)->Qty(), 2);

    // With two blocking orders the same stock is cut again for the next one,
    // from a candidate without the blocking cut.
    auto t = set({{170, 5}}, {{192, 5}}, {21.75f, 50});
    auto c = std::make_shared<cCutPattern>(&settings);
    c->AddCut(t.CutOrdersAllRemaining().Item(1));
    const auto first = c;
    engine.ClearPatterns(s);
    ASSERT_TRUE(peer.FitPattern(4, c, t));
    EXPECT_NE(c, first);  // the caller's candidate is the rebuilt one
    ASSERT_EQ(engine.CutPatterns().Count(), 2);
    EXPECT_EQ(engine.CutPatterns().Item(1)->PullQty(), 1);
    // 50 and 22 do not divide: RoundDownToMultiple(50, 21.75) is 2.
    EXPECT_EQ(engine.CutPatterns().Item(2)->PullQty(), 2);
    EXPECT_EQ(t.RemainingBlocking().Item(2)->Length(), 50 - 2 * 21.75f);
    EXPECT_EQ(t.CutOrdersAllRemaining().Item(1)->Qty(), 2);
    // The third application finds no order long enough and pulls nothing;
    // the caller holds that last candidate.
    EXPECT_EQ(c->PullQty(), 0);
    EXPECT_EQ(t.TempInventoriesAllRemaining().Item(1)->Length(), 0.125f);
    EXPECT_EQ(t.TempInventoriesAllRemaining().Item(1)->Qty(), 3);
}

TEST_F(CutEngineTest, BlockingPiecesOfHalfAnInchOrLessAndExactFills) {
    limits(0, 24);
    // A fall of one kerf leaves a piece of 0: no blocking order takes it and
    // nothing is pulled.
    {
        auto s = set({{191.75f, 2}}, {{192, 2}}, {40});
        auto c = std::make_shared<cCutPattern>(&settings);
        c->AddCut(s.CutOrdersAllRemaining().Item(1));
        EXPECT_FALSE(peer.FitPattern(4, c, s));
        EXPECT_TRUE(engine.CutPatterns().empty());
        EXPECT_EQ(s.RemainingBlocking().Item(1)->Length(), 40.0f);
        EXPECT_EQ(s.CutOrdersAllRemaining().Item(1)->Qty(), 2);
    }
    // A piece of 1/8 has no whole divisor: the count is rounded down.
    {
        auto s = set({{191.625f, 2}}, {{192, 2}}, {10});
        auto c = std::make_shared<cCutPattern>(&settings);
        c->AddCut(s.CutOrdersAllRemaining().Item(1));
        ASSERT_TRUE(peer.FitPattern(4, c, s));
        EXPECT_EQ(engine.CutPatterns().Item(1)->PullQty(), 2);
        EXPECT_EQ(s.RemainingBlocking().Item(1)->Length(), 9.75f);
    }
    // A candidate that fills the stock exactly gets no blocking cut, and the
    // stock is not cut again from a shorter candidate.
    {
        CRemainingProduct none;
        engine.ClearPatterns(none);
        auto s = set({{91.875f, 1}, {100, 1}}, {{192, 3}}, {40});
        auto c = std::make_shared<cCutPattern>(&settings);
        c->AddCut(s.CutOrdersAllRemaining().Item(2));
        c->AddCut(s.CutOrdersAllRemaining().Item(1));
        ASSERT_TRUE(peer.FitPattern(4, c, s));
        ASSERT_EQ(engine.CutPatterns().Count(), 1);
        EXPECT_EQ(engine.CutPatterns().Item(1)->GetNumberOfCuts(), 2);
        EXPECT_EQ(engine.CutPatterns().Item(1)->GetFall(), 0.0f);
        EXPECT_EQ(s.RemainingBlocking().Item(1)->Length(), 40.0f);
        EXPECT_EQ(s.TempInventoriesAllRemaining().Item(1)->Qty(), 2);
    }
}

TEST_F(CutEngineTest, ChainingOntoACompletedPatternWhoseFallIsPulled) {
    struct Case {
        int16_t pulled;
        int completedQty;          // the completed pattern's pieces afterwards
        std::vector<int> pieces;   // pieces of every pattern afterwards
        int completedCuts;
    };
    for (const Case& c : {Case{2, 2, {2}, 2}, Case{1, 1, {1, 1}, 1}, Case{5, 2, {2, 3}, 2}}) {
        auto s = set({{96, c.pulled}, {143.875f, 2}}, {{96, c.pulled}});
        CRemainingProduct empty;
        engine.ClearPatterns(empty);
        auto completed = std::make_shared<cCutPattern>(&settings);
        completed->AddCut(s.CutOrdersAllRemaining().Item(2));
        completed->setPullLength(240);
        completed->setPullQty(2);
        ASSERT_EQ(completed->GetFall(), 96.0f);
        engine.CutPatterns().Add(completed);

        auto candidate = std::make_shared<cCutPattern>(&settings);
        candidate->AddCut(s.CutOrdersAllRemaining().Item(1));
        ASSERT_TRUE(peer.FitPattern(1, candidate, s)) << c.pulled;
        std::vector<int> pieces;
        for (const auto& p : engine.CutPatterns())
            pieces.push_back(p->PullQty());
        EXPECT_EQ(pieces, c.pieces) << c.pulled;
        EXPECT_EQ(completed->PullQty(), c.completedQty);
        EXPECT_EQ(completed->GetNumberOfCuts(), c.completedCuts);
        EXPECT_TRUE(s.TempInventoriesAllRemaining().empty());  // every pulled piece taken once
        if (c.pulled == 1) {
            const auto& split = engine.CutPatterns().Item(2);
            EXPECT_EQ(split->PullLength(), 240.0f);
            EXPECT_EQ(split->GetNumberOfCuts(), 2);
            EXPECT_EQ(split->GetFall(), 0.0f);
        }
        if (c.pulled == 5) {
            EXPECT_EQ(engine.CutPatterns().Item(2)->PullLength(), 96.0f);
        }
    }
}

TEST_F(CutEngineTest, FallsReturnToStockUnlessZeroOrFixedInventory) {
    auto s = set({{50, 1}}, {});
    cCutPattern pattern(&settings);
    pattern.AddCut(s.CutOrdersAllRemaining().Item(1));
    pattern.setPullQty(3);
    cTempInventories& stock = s.TempInventoriesAllRemaining();

    pattern.setPullLength(50.125f);  // fall 0.125
    engine.AddFallToTempInventory(pattern, stock);
    pattern.setPullLength(50);  // fall 0
    engine.AddFallToTempInventory(pattern, stock);
    pattern.setPullLength(50.05f);  // a remainder under a kerf: as it is
    engine.AddFallToTempInventory(pattern, stock);
    pattern.setPullLength(50.25f);  // fall 0.125 again: the entry grows
    engine.AddFallToTempInventory(pattern, stock);
    ASSERT_EQ(stock.Count(), 2);
    EXPECT_EQ(stock.Item(1)->Length(), 50.05f - 50);
    EXPECT_EQ(stock.Item(2)->Length(), 0.125f);
    EXPECT_EQ(stock.Item(2)->Qty(), 6);

    pattern.setIsWaste(true);
    pattern.setPullLength(60);
    engine.AddFallToTempInventory(pattern, stock);
    pattern.setIsWaste(false);
    settings.fixedInventory = true;
    engine.AddFallToTempInventory(pattern, stock);
    EXPECT_EQ(stock.Count(), 2);
}

// ---- The candidate search ----

TEST_F(CutEngineTest, TwoCutCandidatesAreTriedLongestFirstEachPairOnce) {
    plan.sawKerf = 0;
    auto s = set({{10, 5}, {20, 5}, {30, 5}}, {{55, 1}, {1000, 1}});
    traceIndexes(s);
    EXPECT_TRUE(peer.TryPatternsOfCuts(2, 1, s));
    EXPECT_EQ(tried, (std::vector<V>{{3, 1}, {3, 2}, {3, 3}, {2, 1}, {2, 2}, {1, 1}}));
    EXPECT_TRUE(engine.CutPatterns().empty());
}

TEST_F(CutEngineTest, AfterAFitTheSearchGoesOnAgainstTheNewMaximum) {
    plan.sawKerf = 0;
    {
        auto s = set({{10, 5}, {20, 5}, {30, 5}}, {{40, 1}, {1000, 1}});
        traceIndexes(s);
        EXPECT_TRUE(peer.TryPatternsOfCuts(2, 1, s));
        EXPECT_EQ(tried, (std::vector<V>{{3, 1}, {3, 2}, {3, 3}, {2, 1}, {2, 2}, {1, 1}}));
        EXPECT_EQ(engine.CutPatterns().Count(), 1);
    }
    tried.clear();
    {
        // Type 5: (3,1) fits 45 and leaves a fall of 5; the maximum drops to
        // 35, so (3,2) is not tried and the search goes on with (2,1).
        auto s = set({{10, 5}, {20, 5}, {30, 5}}, {{45, 1}, {35, 1}});
        traceIndexes(s);
        EXPECT_TRUE(peer.TryPatternsOfCuts(2, 5, s));
        EXPECT_EQ(tried, (std::vector<V>{{3, 1}, {2, 1}}));
    }
}

TEST_F(CutEngineTest, ThreeCutCandidatesRunTheMiddlePositionOverTheWholeList) {
    plan.sawKerf = 0;
    auto s = set({{10, 9}, {20, 9}}, {{45, 1}, {1000, 1}});
    traceIndexes(s);
    EXPECT_TRUE(peer.TryPatternsOfCuts(3, 1, s));
    EXPECT_EQ(tried, (std::vector<V>{{2, 1, 1}, {2, 1, 2}, {2, 2, 2}, {1, 1, 1}, {1, 1, 2}, {1, 2, 2}}));
}

TEST_F(CutEngineTest, NineCutsRunTheSixthPositionDownwardAndLeaveItAtTheFirstTooLong) {
    plan.sawKerf = 0;
    // Five cuts of 10 and a sixth of 30 are 80: over the maximum of 75, so
    // no sixth cut of 10 is tried after the 30 either.
    auto s = set({{10, 99}, {30, 1}}, {{75, 1}});
    traceIndexes(s);
    EXPECT_FALSE(peer.TryPatternsOfCuts(9, 5, s));
    EXPECT_TRUE(tried.empty());

    // With room for it, the sixth position tries 30 before 10.
    auto t = set({{10, 99}, {30, 1}}, {{200, 1}, {50, 1}});
    traceIndexes(t);
    peer.TryPatternsOfCuts(9, 1, t);  // type 1: nothing fits, every candidate is tried
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.front(), (V{1, 1, 1, 1, 1, 2, 1, 1, 1}));
    EXPECT_EQ(tried[1], (V{1, 1, 1, 1, 1, 1, 1, 1, 1}));
}

TEST_F(CutEngineTest, PossibleQuantityDecidesWhetherACutOrderMayStandTwice) {
    plan.sawKerf = 0;
    auto s = set({{10, 1}, {20, 5}}, {{35, 1}, {100, 10}});
    traceIndexes(s);
    peer.TryPatternsOfCuts(2, 2, s);  // maximum waste 0: nothing fits
    EXPECT_EQ(tried, (std::vector<V>{{2, 1}, {2, 2}}));  // (1,1) has possible quantity 0

    tried.clear();
    auto t = set({{10, 2}, {20, 1}}, {{20, 3}});
    traceIndexes(t);
    EXPECT_TRUE(peer.TryPatternsOfCuts(2, 5, t));
    EXPECT_EQ(tried, (std::vector<V>{{1, 1}}));  // (2,1) is too long, (2,2) too
    EXPECT_EQ(t.CutOrdersAllRemaining().Item(1)->Qty(), 0);  // lowered twice for one piece
}

TEST_F(CutEngineTest, WholeMultipleFilterOfPerfectMatchAndPreferredLengths) {
    plan.increment = 12;
    plan.sawKerf = 0;
    auto s = set({{24, 5}, {121.5f, 5}}, {{150, 1}, {242, 1}});
    EXPECT_EQ(peer.GetMaxPatternLength(1, s), 0.0f);  // no stock is a multiple of 12
    EXPECT_EQ(peer.GetMaxPatternLength(2, s, 2), 240.0f);
    traceIndexes(s);
    EXPECT_FALSE(peer.TryPatternsOfCuts(2, 1, s));
    EXPECT_TRUE(tried.empty());
    peer.TrySingleCutPatterns(1, s);  // single cuts go to the fit test all the same
    EXPECT_EQ(tried, (std::vector<V>{{2}, {1}}));

    tried.clear();
    auto t = set({{24, 5}, {121.5f, 5}}, {{150, 1}, {240, 1}, {264, 1}});
    EXPECT_EQ(peer.GetMaxPatternLength(3, t), 264.0f);
    traceIndexes(t);
    peer.TryPatternsOfCuts(2, 1, t);
    EXPECT_EQ(tried, (std::vector<V>{{1, 1}}));  // 121.5 never stands in two-cut candidates

    // Metric lengths: 3048 with increment 25.4 is exactly 120 in single precision.
    plan.increment = 25.4f;
    auto m = set({{25.4f, 1}}, {{3048, 1}, {3000, 1}});
    EXPECT_EQ(peer.GetMaxPatternLength(1, m), 3048.0f);
}

TEST_F(CutEngineTest, WholeMultipleTestTakesQuotientsBeyondSixteenBits) {
    plan.increment = 0.0078125f;  // 1000 / (1/128) = 128000
    auto s = set({{500, 1}}, {{1000, 1}});
    EXPECT_EQ(peer.GetMaxPatternLength(1, s), 1000.0f);
}

TEST_F(CutEngineTest, CutCountSkipComparesTheLongestPiecesWithTheShortestStock) {
    struct Case {
        int32_t type;
        int16_t n;
        float shortest;
        bool skipped;
    };
    peer.setCurrentMaxWaste(3);
    const std::vector<Case> cases = {
        {1, 2, 70.125f, false},  // 40 + 30 + kerf, exactly
        {1, 2, 70.25f, true},
        {2, 2, 73.125f, false},  // maximum waste 3
        {2, 2, 73.25f, true},
        {1, 4, 10, true},        // four pieces are not left
        {5, 3, 100.25f, false},  // 40 + 30 + 30 + 2 kerfs = 100.25
    };
    for (const Case& c : cases) {
        auto s = set({{30, 2}, {40, 1}}, {{c.shortest, 1}, {1000, 1}});
        EXPECT_EQ(peer.IsCutCountTooShort(c.type, c.n, s), c.skipped) << c.type << " " << c.n << " " << c.shortest;
    }
    // Blocking allows the maximum blocking length; preferred lengths the
    // longest ranked length of the first cut order's product.
    limits(0, 30);
    plan.ranks = {20, 0, 30};
    auto s = set({{30, 2}, {40, 1}}, {{100, 1}});
    EXPECT_FALSE(peer.IsCutCountTooShort(4, 2, s));
    EXPECT_FALSE(peer.IsCutCountTooShort(3, 2, s));
    EXPECT_TRUE(peer.IsCutCountTooShort(1, 2, s));

    // A member that skips its cut count returns True without trying.
    traceIndexes(s);
    EXPECT_TRUE(peer.TryPatternsOfCuts(2, 1, s));
    EXPECT_TRUE(tried.empty());
    auto none = set({}, {{100, 1}});
    EXPECT_FALSE(peer.TryPatternsOfCuts(2, 1, none));
    auto noStock = set({{30, 2}}, {});
    EXPECT_FALSE(peer.TryPatternsOfCuts(2, 1, noStock));
}

TEST_F(CutEngineTest, BlockingLevelEndsWhenNoBlockingAboveTheMinimumIsLeft) {
    limits(12, 24);
    plan.sawKerf = 0;
    // (2,1) = 100 + 70 fits 192 with a piece of 22 that takes the whole
    // blocking order; the member returns False at once.
    auto s = set({{70, 4}, {100, 4}}, {{192, 4}}, {22});
    traceIndexes(s);
    EXPECT_FALSE(peer.TryPatternsOfCuts(2, 4, s));
    EXPECT_EQ(tried, (std::vector<V>{{2, 1}}));
    EXPECT_EQ(s.RemainingBlocking().Item(1)->Length(), 0.0f);
}

TEST_F(CutEngineTest, ALevelStopsAfterTheCandidateDuringWhichCancelWasSet) {
    plan.sawKerf = 0;
    auto s = set({{10, 5}, {20, 5}, {30, 5}}, {{55, 1}, {1000, 1}});
    traceIndexes(s);
    engine.setYield([this] {
        if (tried.size() == 2)
            engine.setCancelled(true);
    });
    EXPECT_FALSE(peer.TryPatternsOfCuts(2, 1, s));
    EXPECT_EQ(tried.size(), 3u);  // the yield runs before the trace of the third

    // A one-cut level runs to its end.
    tried.clear();
    peer.TrySingleCutPatterns(1, s);
    EXPECT_EQ(tried.size(), 3u);
}

// ---- Skipping what no stock entry accepts ----

namespace {

struct MemberRun {
    bool result = false;
    std::string outcome;
    std::vector<std::vector<int>> tried;  // candidates handed to FitPattern, by cut-order positions
};

enum class Walk { Literal, AsWritten, Skipping };

// One member of the family on a fresh engine and work set.
MemberRun runMember(const ProductSpec& plan, int32_t type, int16_t cuts, float minBlocking, float maxBlocking, Walk walk) {
    MemoryCutSettings settings;
    CCutEngine engine(settings);
    CCutEngineTestPeer peer(engine);
    engine.setLiteralSearch(walk == Walk::Literal);
    peer.setCompletionPruning(walk == Walk::Skipping);
    peer.setCompletionEager(true);  // skipping from the first tried candidate on
    engine.setMinBlocking(minBlocking);
    engine.setMaxBlocking(maxBlocking);
    peer.setCurrentMaxWaste(plan.maxWaste);
    auto set = cutwork::buildWorkSet(plan, 1);
    MemberRun run;
    peer.trace([&](int32_t, const cCutPattern& candidate) {
        std::vector<int> indexes;
        for (const auto& c : candidate.cuts())
            for (int i = 1; i <= set.CutOrdersAllRemaining().Count(); ++i)
                if (set.CutOrdersAllRemaining().Item(i) == c)
                    indexes.push_back(i);
        run.tried.push_back(indexes);
    });
    const float threshold = type == 5 ? plan.minimumFall : 0.0f;
    run.result = peer.TryPatternsOfCuts(cuts, type, set, threshold);
    run.outcome = cutwork::describeOutcome(engine, {set});
    return run;
}

bool isSubsequence(const std::vector<std::vector<int>>& part, const std::vector<std::vector<int>>& whole) {
    size_t at = 0;
    for (const auto& candidate : whole)
        if (at < part.size() && part[at] == candidate)
            ++at;
    return at == part.size();
}

}  // namespace

TEST(CutEngineSkipping, OnlyCandidatesNoStockEntryAcceptsAreSkipped) {
    struct Case {
        const char* what;
        int32_t type;
        int16_t cuts;
        std::vector<std::pair<float, int16_t>> orders;
        std::vector<std::pair<float, int32_t>> stock;
        bool skips;  // fewer candidates reach the fit test
    };
    const std::vector<Case> cases{
        {"nothing fits", 1, 2, {{10, 5}, {20, 5}, {30, 5}}, {{55, 1}, {1000, 1}}, true},
        {"a fit in the middle", 1, 2, {{10, 5}, {20, 5}, {30, 5}}, {{50, 1}, {1000, 1}}, true},
        {"a fit that lowers the maximum", 5, 2, {{10, 5}, {20, 5}, {30, 5}}, {{45, 1}, {35, 1}}, false},
        {"three cuts, a fit after the first", 1, 3, {{10, 9}, {20, 9}}, {{40, 1}, {1000, 1}}, true},
        {"nine cuts", 1, 9, {{10, 99}, {30, 1}}, {{110, 2}, {200, 1}}, true},
    };
    for (const auto& c : cases) {
        ProductSpec plan;
        plan.name = "Joist";
        plan.sawKerf = 0;
        plan.cuts = c.orders;
        plan.stock = c.stock;
        const auto asWritten = runMember(plan, c.type, c.cuts, 0, 0, Walk::AsWritten);
        const auto skipping = runMember(plan, c.type, c.cuts, 0, 0, Walk::Skipping);
        EXPECT_EQ(skipping.result, asWritten.result) << c.what;
        EXPECT_EQ(skipping.outcome, asWritten.outcome) << c.what;
        EXPECT_TRUE(isSubsequence(skipping.tried, asWritten.tried)) << c.what;
        EXPECT_EQ(skipping.tried.size() < asWritten.tried.size(), c.skips) << c.what;
    }
}

// Work sets whose accepted totals lie on the very edge of each test: stock
// lengths made from a sum of cuts and the test's own allowance (maximum
// waste, ranked length and kerf, blocking limits, minimum fall), with
// allowances that are no exact binary fractions, so that the sums of the
// tests round. The skipping walk must apply exactly what the node-by-node
// walk applies.
// Half the rounds are in millimetres (whole, or tenths), with a kerf of
// 3 mm, of an eighth of an inch or none, and allowances in millimetres too.
TEST(CutEngineSkipping, EveryMemberAppliesWhatTheNodeByNodeWalkApplies) {
    cutwork::Rng rng(20261214u);
    const auto mm = cutwork::fromMillimetres;
    const std::vector<float> odd{0, 3, 2.9f, mm(76), 11.81f, mm(600), 47.99f, 0.1f};
    const std::vector<float> metricOdd{0, mm(76), mm(3), mm(600), mm(1219), static_cast<float>(1234.5 / 25.4), mm(25),
                                       1.0f};
    for (int round = 0; round < 2000; ++round) {
        const bool metric = round % 2 == 1;
        const std::vector<float>& allowance = metric ? metricOdd : odd;
        ProductSpec plan;
        plan.name = "Joist";
        const float kerfs[] = {0, 0.125f, metric ? mm(3) : 0.0625f};
        plan.sawKerf = kerfs[rng.between(0, 2)];
        plan.increment = rng.chance(50) ? (metric ? mm(1) : 0.0625f) : 0.0f;
        plan.maxWaste = allowance[static_cast<size_t>(rng.between(0, 7))];
        plan.minimumFall = allowance[static_cast<size_t>(rng.between(0, 7))];
        for (size_t r = 0; r < 3; ++r)
            plan.ranks[r] = allowance[static_cast<size_t>(rng.between(0, 7))];
        const float minBlocking = allowance[static_cast<size_t>(rng.between(0, 4))];
        const float maxBlocking = minBlocking + allowance[static_cast<size_t>(rng.between(0, 7))];
        std::set<int32_t> lengths;
        const int32_t orders = rng.between(2, 7);
        // Sixteenths of an inch, or tenths of a millimetre (mostly whole
        // millimetres).
        while (static_cast<int32_t>(lengths.size()) < orders)
            lengths.insert(metric ? rng.between(130, 1000) * 10 + (rng.chance(20) ? 5 : 0) : rng.between(5 * 16, 40 * 16));
        for (const int32_t length : lengths)
            plan.cuts.emplace_back(metric ? static_cast<float>(length / 254.0) : static_cast<float>(length) / 16.0f,
                                   static_cast<int16_t>(rng.between(1, 4)));
        const int32_t type = rng.between(1, 5);
        const int16_t cuts = static_cast<int16_t>(rng.between(2, type == 4 ? 9 : 5));
        std::set<float> stock;
        for (int k = rng.between(1, 4); k > 0; --k) {
            // A total of some cuts, then the allowance of the test on top
            // (in millimetres the exact sum, as a dealer types it).
            GridLength total;
            const int32_t n = rng.between(1, cuts);
            for (int i = 0; i < n; ++i) {
                const GridLength length(plan.cuts[static_cast<size_t>(rng.between(0, orders - 1))].first);
                total = i == 0 ? length : (metric ? total + length + GridLength(plan.sawKerf)
                                                  : GridLength::single(total.inches() + length.inches() + plan.sawKerf));
            }
            const float allowances[] = {0.0f, plan.maxWaste, plan.ranks[0] + plan.sawKerf, minBlocking, maxBlocking,
                                        plan.minimumFall, mm(rng.between(1, 30))};
            const float extra = allowances[rng.between(0, 6)];
            stock.insert(metric ? (total + GridLength(extra)).inches() : total.inches() + extra);
        }
        for (const float length : stock)
            plan.stock.emplace_back(length, rng.between(1, 3));
        if (type == 4) {
            // Long blocking orders, or short ones that only some pieces fit.
            const float blocking[] = {metric ? mm(rng.between(500, 5000)) : static_cast<float>(rng.between(20, 200)),
                                      metric ? mm(rng.between(25, 750)) : static_cast<float>(rng.between(1, 30)),
                                      maxBlocking - plan.sawKerf, minBlocking};
            plan.blocking = {blocking[rng.between(0, 3)]};
        }

        const auto literal = runMember(plan, type, cuts, minBlocking, maxBlocking, Walk::Literal);
        const auto skipping = runMember(plan, type, cuts, minBlocking, maxBlocking, Walk::Skipping);
        ASSERT_EQ(skipping.result, literal.result) << "round " << round;
        ASSERT_EQ(skipping.outcome, literal.outcome) << "round " << round;
        ASSERT_TRUE(isSubsequence(skipping.tried, literal.tried)) << "round " << round;
    }
}

// ---- CutOrder ----

TEST_F(CutEngineTest, EveryEnabledPreferenceIsAnnouncedEvenWhenItsStageDoesNotRun) {
    settings.defaults["PrefType_Enabled3"] = static_cast<int16_t>(0);
    engine.Refresh();
    auto s = set({{50, 1}}, {});
    traceIndexes(s);
    engine.CutOrder(s);
    EXPECT_EQ(events, (std::vector<QString>{"product Joist", "Accept Maximum Waste", "Use Off-cuts for Blocking",
                                            "Return Longest Off-cuts to Stock"}));
    EXPECT_TRUE(tried.empty());
}

TEST_F(CutEngineTest, StagesRunOnlyWhenTheirConditionsHold) {
    struct Case {
        float maxWaste;
        bool fixed;
        std::vector<float> blocking;
        std::vector<int32_t> stages;  // the types that tried candidates
    };
    limits(1, 100);
    plan.ranks = {24};
    const std::vector<Case> cases = {
        {0, false, {}, {1, 3, 5}},
        {2, false, {}, {1, 2, 3, 5}},
        {2, true, {}, {1, 2}},
        {0, false, {500}, {1, 3, 4}},  // blocking takes the last cut
    };
    for (const Case& c : cases) {
        plan.maxWaste = c.maxWaste;
        settings.fixedInventory = c.fixed;
        CRemainingProduct empty;
        engine.ClearPatterns(empty);
        auto s = set({{50, 1}}, {{100.125f, 1}}, c.blocking);
        traceIndexes(s);
        triedTypes.clear();
        engine.CutOrder(s);
        std::vector<int32_t> stages;
        for (int32_t t : triedTypes)
            if (stages.empty() || stages.back() != t)
                stages.push_back(t);
        EXPECT_EQ(stages, c.stages) << c.maxWaste << " " << c.fixed;
    }
}

TEST_F(CutEngineTest, PerfectMatchTriesUpToFourCutsWithAKerfAndSixWithout) {
    enableOnly({});
    for (float kerf : {0.125f, 0.0f}) {
        plan.sawKerf = kerf;
        // Sums of 7 and 11 never make 30, and 1000 is out of reach.
        auto s = set({{7, 20}, {11, 20}}, {{30, 1}, {1000, 1}});
        traceIndexes(s);
        tried.clear();
        engine.CutOrder(s);
        size_t most = 0;
        for (const auto& t : tried)
            most = std::max(most, t.size());
        EXPECT_EQ(most, kerf > 0 ? 4u : 6u);
    }
}

TEST_F(CutEngineTest, PreferredLengthStageEndsAtOnceWithoutRankedLengths) {
    enableOnly({3});
    auto s = set({{47.875f, 1}}, {{96, 1}});
    traceIndexes(s);
    engine.CutOrder(s);
    EXPECT_EQ(triedTypes, (std::vector<int32_t>{1}));  // the single cut in the perfect match only
}

TEST_F(CutEngineTest, CancelEndsTheRunAtTheNextCheck) {
    plan.sawKerf = 0;
    auto s = set({{7, 20}, {11, 20}}, {{30, 1}, {1000, 1}});
    traceIndexes(s);
    engine.setYield([this] {
        if (tried.size() == 5)
            engine.setCancelled(true);
    });
    engine.CutOrder(s);
    EXPECT_TRUE(engine.Cancelled());
    EXPECT_EQ(tried.size(), 6u);
    EXPECT_EQ(events, (std::vector<QString>{"product Joist", "Perfect Match"}));
}

TEST_F(CutEngineTest, EndToEndFullStockLengthsThenTheLongestOffCut) {
    auto s = set({{96, 2}, {47.875f, 2}}, {{96, 2}, {144, 1}});
    engine.CutOrder(s);
    EXPECT_EQ(events, (std::vector<QString>{"product Joist", "Perfect Match", "Accept Maximum Waste",
                                            "Return Preferred Lengths to Stock", "Use Off-cuts for Blocking",
                                            "Return Longest Off-cuts to Stock"}));
    EXPECT_EQ(outcome(s), "pattern 1 Joist pull " + exact(96) + " x2 fall " + exact(0) + " total " + exact(96) +
                              "\n  cuts " + exact(96) + "\npattern 2 Joist pull " + exact(144) + " x1 fall " +
                              exact(96) + " total " + exact(47.875f) + "\n  cuts " + exact(47.875f) +
                              "\nleft Joist\n  cuts " + exact(47.875f) + "x1\n  stock " + exact(96) +
                              "x1\n  blocking\nshipped " + exact(2 * 96 + 47.875f) + " waste " + exact(0) + "\n");
}

TEST_F(CutEngineTest, EndToEndBlockingFromTheFall) {
    limits(12, 24);
    enableOnly({4});
    auto s = set({{170, 10}}, {{192, 10}}, {100});
    engine.CutOrder(s);
    EXPECT_EQ(outcome(s), "pattern 1 Joist pull " + exact(192) + " x4 fall " + exact(0.125f) + " total " +
                              exact(191.875f) + "\n  cuts " + exact(170) + " " + exact(21.75f) +
                              "B\nleft Joist\n  cuts " + exact(170) + "x6\n  stock " + exact(0.125f) + "x4 " +
                              exact(192) + "x6\n  blocking " + exact(13) + "x1\nshipped " + exact(4 * 191.875f) +
                              " waste " + exact(0) + "\n");
}

TEST_F(CutEngineTest, EndToEndMaximumWasteAndPerfectPairs) {
    plan.maxWaste = 2;
    enableOnly({2});
    // Perfect match: 95.875 + kerf + 48 = 144, twice; 48 + 48 + kerf =
    // 96.125 is no stock length, so the waste stage puts that pair into 97.
    // The fit empties the stock and the level ends the stage at once: the
    // spent cut order stays in the list.
    auto s = set({{95.875f, 2}, {48, 4}}, {{144, 2}, {97, 1}});
    engine.CutOrder(s);
    EXPECT_EQ(outcome(s), "pattern 1 Joist pull " + exact(144) + " x2 fall " + exact(0) + " total " + exact(144) +
                              "\n  cuts " + exact(95.875f) + " " + exact(48) + "\npattern 2 Joist pull " + exact(97) +
                              " x1 waste fall " + exact(0.75f) + " total " + exact(96.125f) + "\n  cuts " +
                              exact(48) + " " + exact(48) + "\nleft Joist\n  cuts " + exact(48) + "x0\n  stock\n  blocking\nshipped " +
                              exact(2 * 144 + 97.0f) + " waste " + exact(0.75f) + "\n");
}

// 300 mm and 3355 mm with a 3 mm kerf fill 3658 mm exactly, though their
// single-precision sum in inches misses 3658 mm by a hair, and so do two of
// 1219 mm in 2441 mm: the perfect match finds both pairs, with no fall. The
// fall of 2000 mm from 4877 mm returns to stock as exactly 2874 mm.
TEST_F(CutEngineTest, MillimetreLengthsFitExactly) {
    const auto mm = cutwork::fromMillimetres;
    plan.sawKerf = mm(3);
    plan.increment = mm(1);
    enableOnly({5});
    auto s = set({{mm(300), 1}, {mm(3355), 1}, {mm(1219), 2}, {mm(2000), 1}}, {{mm(3658), 1}, {mm(2441), 1}, {mm(4877), 1}});
    engine.CutOrder(s);
    ASSERT_EQ(engine.CutPatterns().Count(), 3);
    for (int p = 1; p <= 2; ++p) {
        const auto& pair = engine.CutPatterns().Item(p);
        EXPECT_EQ(pair->GetNumberOfCuts(), 2) << p;
        EXPECT_EQ(pair->GetFall(), 0.0f) << p;
        EXPECT_EQ(pair->gridTotal(), pair->gridPull()) << p;
    }
    EXPECT_EQ(engine.CutPatterns().Item(1)->PullLength(), GridLength(mm(3658)).inches());
    EXPECT_EQ(engine.CutPatterns().Item(2)->PullLength(), GridLength(mm(2441)).inches());
    EXPECT_EQ(engine.CutPatterns().Item(3)->GetFall(), GridLength(mm(2874)).inches());
    EXPECT_TRUE(s.CutOrdersAllRemaining().empty());
    ASSERT_EQ(s.TempInventoriesAllRemaining().Count(), 1);
    EXPECT_EQ(s.TempInventoriesAllRemaining().Item(1)->gridLength(), GridLength(mm(2874)));
}

TEST_F(CutEngineTest, ClearPatternsStartsANewRunAndANewWorkSet) {
    auto s = set({{96, 1}}, {{96, 1}});
    engine.CutOrder(s);
    ASSERT_EQ(engine.CutPatterns().Count(), 1);
    EXPECT_EQ(&engine.CutOrderRemaining(), &s.CutOrdersAllRemaining());
    EXPECT_EQ(&engine.TempInventoriesRemaining(), &s.TempInventoriesAllRemaining());
    EXPECT_EQ(engine.CurrentMaxWaste(), 0.0f);
    CRemainingProduct current = s;
    engine.ClearPatterns(current);
    EXPECT_TRUE(engine.CutPatterns().empty());
    EXPECT_EQ(current.cutProduct(), nullptr);
    EXPECT_NE(&current.CutOrdersAllRemaining(), &s.CutOrdersAllRemaining());
}

TEST_F(CutEngineTest, YieldsAreThrottledWhenAnIntervalIsSet) {
    plan.sawKerf = 0;
    peer.setCompletionPruning(false);  // every candidate goes to the fit test: many yield points
    int yields = 0;
    engine.setYield([&] { ++yields; });
    auto s = set({{7, 20}, {11, 20}}, {{30, 1}, {1000, 1}});
    engine.CutOrder(s);
    const int everyPoint = yields;
    EXPECT_GT(everyPoint, 100);
    yields = 0;
    engine.setYieldInterval(std::chrono::seconds(10));
    auto t = set({{7, 20}, {11, 20}}, {{30, 1}, {1000, 1}});
    engine.CutOrder(t);
    EXPECT_LE(yields, 1);
}

// ---- Order labels ----

TEST(CCutEngine, OrderLabels) {
    const std::vector<OrderLabelSource> one{{11, {1}}};
    const std::vector<OrderLabelSource> three{{11, {1}}, {12, {1}}, {13, {1}}};
    const std::vector<OrderLabelSource> two{{21, {1, 7, 9}}, {22, {1}}};
    const std::vector<OrderLabelSource> single{{31, {5}}, {32, {1}}};
    EXPECT_EQ(CCutEngine::GetOrderLabel(one, 11, 1, false), "");
    EXPECT_EQ(CCutEngine::GetOrderLabel(three, 12, 1, false), "(O-2) ");
    EXPECT_EQ(CCutEngine::GetOrderLabel(three, 12, 1, true), "");
    EXPECT_EQ(CCutEngine::GetOrderLabel(two, 21, 9, false), "(O-1) (JL-2)");
    EXPECT_EQ(CCutEngine::GetOrderLabel(two, 21, 9, true), "(JL-2)");
    EXPECT_EQ(CCutEngine::GetOrderLabel(two, 21, 7, false), "(O-1) (JL-1)");
    EXPECT_EQ(CCutEngine::GetOrderLabel(two, 21, 8, false), "");  // no level of that key
    EXPECT_EQ(CCutEngine::GetOrderLabel(single, 31, 5, false), "(O-1) ");  // one level: no level label
    EXPECT_EQ(CCutEngine::GetOrderLabel(two, 99, 1, false), "");
}
