// The cut engine in the program's context: its settings in the dealer
// database and the labels of the orders to be cut.

#include "cutting/CCutEngine.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/ModelContext.h"
#include "model/testsupport/OrderTestFixture.h"

#include "core/context/RuntimeError.h"

#include <gtest/gtest.h>

using namespace plankora;

TEST(CCutEngine, BlockingLimitsAreReadOnFirstUseAndSavedByTheLets) {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx(prompter);
    CCutEngine engine(ctx);
    EXPECT_EQ(engine.MinBlocking(), 0.0f);  // missing setting
    EXPECT_EQ(engine.MaxBlocking(), 0.0f);

    // Saved past the engine, which already holds the 0 it read above, so the new value stays
    // unseen for now.
    ctx.SaveGlobalDefault("CutEng_MaxBlocking", 24.5f);
    EXPECT_EQ(engine.MaxBlocking(), 0.0f);  // held until Refresh
    // The let has to write the setting as well as the held value: Refresh drops what is held, so
    // the 6 read afterwards can only come from the database.
    engine.setMinBlocking(6.0f);
    engine.Refresh();
    EXPECT_EQ(engine.MinBlocking(), 6.0f);
    EXPECT_EQ(engine.MaxBlocking(), 24.5f);
}

namespace {
// Gives the tests below the fixture's context and order helper under a suite name of their own.
class CutEngineOrdersTest : public test::OrderTest {};
}  // namespace

TEST_F(CutEngineOrdersTest, OrderLabelsReadTheOrdersToBeCut) {
    CCutEngine engine(ctx);
    auto first = newOrder("1001");
    ASSERT_EQ(first->save(), 0);
    auto second = newOrder("1002");
    ASSERT_EQ(second->save(), 0);
    engine.OrdersToBeCut().Add(first);
    EXPECT_EQ(engine.GetOrderLabel(first->OrderID(), 1, false), "");
    engine.OrdersToBeCut().Add(second);
    // The blank after the order part belongs to the label, even when no level part follows.
    EXPECT_EQ(engine.GetOrderLabel(second->OrderID(), 1, false), "(O-2) ");

    // Keys 7 and 9 differ from their positions 1 and 2, so "(JL-2)" for key 9 proves that the
    // label counts positions.
    for (int key : {7, 9}) {
        auto level = std::make_shared<CVelstronImport>(ctx);
        level->setKVJobID(key);
        level->setJobName("Hillside");
        level->setLevelName(QStringLiteral("Level %1").arg(key));
        first->VelstronLevels().Add(level);
    }
    EXPECT_EQ(engine.GetOrderLabel(first->OrderID(), 9, false), "(O-1) (JL-2)");
    EXPECT_EQ(engine.GetOrderLabel(first->OrderID(), 9, true), "(JL-2)");

    CRemainingProduct current;
    engine.ClearPatterns(current);
    EXPECT_EQ(engine.OrdersToBeCut().Count(), 2);  // ClearPatterns leaves the orders

    // Built from settings alone, this engine has no context and therefore no orders collection to
    // return.
    MemoryCutSettings settings;
    CCutEngine inMemory(settings);
    EXPECT_THROW(inMemory.OrdersToBeCut(), RuntimeError);
}
