#include "cutting/CCutEngine.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <gtest/gtest.h>

using namespace plankora;

TEST(CCutEngine, BlockingLimitsAreReadOnFirstUseAndSavedByTheLets) {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx(prompter);
    CCutEngine engine(ctx);
    EXPECT_EQ(engine.MinBlocking(), 0.0f);  // missing setting
    EXPECT_EQ(engine.MaxBlocking(), 0.0f);

    ctx.SaveGlobalDefault("CutEng_MaxBlocking", 24.5f);
    EXPECT_EQ(engine.MaxBlocking(), 0.0f);  // held until Refresh
    engine.setMinBlocking(6.0f);
    engine.Refresh();
    EXPECT_EQ(engine.MinBlocking(), 6.0f);
    EXPECT_EQ(engine.MaxBlocking(), 24.5f);
}
