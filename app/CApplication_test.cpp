#include "app/CApplication.h"

#include "core/context/COperator.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CProductGroup.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace plankora;

namespace {

// A workstation: its own installation, prompter and application object, with
// the reserved operator 1 logged in.
struct Workstation {
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CApplication app{prompter};

    Workstation() {
        app.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(app);
        EXPECT_EQ(op->Load(1), 0);
        app.setOperator(op);
        // Opened while this installation's configuration is the current one.
        EXPECT_TRUE(app.Database().isOpen());
    }
};

TEST(CApplicationTest, TwoApplicationObjectsInOneProcessKeepToTheirOwnDatabases) {
    auto first = std::make_unique<Workstation>();
    auto second = std::make_unique<Workstation>();
    ASSERT_NE(first->app.Database().path(), second->app.Database().path());
    EXPECT_NE(&first->app.CutEngine(), &second->app.CutEngine());

    EXPECT_EQ(first->app.ProductGroups().Count(), 0);
    EXPECT_EQ(second->app.ProductGroups().Count(), 0);
    auto group = std::make_shared<CProductGroup>(first->app);
    group->setName("Joists of the first");
    ASSERT_EQ(group->save(), 0);
    first->app.ProductGroups().Add(group);
    EXPECT_EQ(first->app.ProductGroups().Count(), 1);
    EXPECT_EQ(second->app.ProductGroups().Count(), 0);
    auto rs = second->app.Database().openRecordset("SELECT COUNT(*) FROM ProductGroups");
    EXPECT_EQ(rs.value(0).toInt(), 0);

    // Each error handler reports to its own workstation's operator.
    second->app.Error().Handle("Test", std::runtime_error("second only"));
    EXPECT_TRUE(first->prompter.messages.empty());
    ASSERT_EQ(second->prompter.messages.size(), 1u);

    // One ending leaves the other working.
    first.reset();
    auto other = std::make_shared<CProductGroup>(second->app);
    other->setName("Beams of the second");
    EXPECT_EQ(other->save(), 0);
    EXPECT_EQ(second->app.ProductGroups().Count(), 0);  // loaded before the save
    second->app.ProductGroups().Refresh();
    EXPECT_EQ(second->app.ProductGroups().Count(), 1);
}

}  // namespace
