// The inventory tab's rules without widgets.

#include "mainwindow/InventoryTabModel.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"
#include "core/text/LengthText.h"

#include <gtest/gtest.h>

namespace plankora::test {
namespace {

using namespace inventorytab;

TEST(InventoryTabModel, RecalcBringsCountsToNumbersAndMarksLowStock) {
    struct Case {
        std::array<QString, 4> typed;
        std::array<QString, 4> counts;
        QString available;
        bool low;
    };
    const Case cases[] = {
        {{"", "", "", ""}, {"0", "0", "0", "0"}, "0", false},
        {{"10", "4", "6", "0"}, {"10", "4", "6", "0"}, "6", true},
        {{"10", "4", "5", "0"}, {"10", "4", "5", "0"}, "6", false},
        {{"12abc", " 3", "x", "7"}, {"12", "3", "0", "7"}, "9", false},
        {{"0", "2", "0", "0"}, {"0", "2", "0", "0"}, "-2", false},  // order at 0 never marks
        {{"3", "3", "1", "0"}, {"3", "3", "1", "0"}, "0", true},
    };
    for (const Case& c : cases) {
        const RecalcResult r = recalcCounts(c.typed);
        EXPECT_EQ(r.counts, c.counts) << c.typed[0].toStdString();
        EXPECT_EQ(r.available, c.available) << c.typed[0].toStdString();
        EXPECT_EQ(r.low, c.low) << c.typed[0].toStdString();
    }
}

TEST(InventoryTabModel, QuickChangeWorksOnEditableCountCellsAndNeverBelowZero) {
    EXPECT_TRUE(quickChangeApplies(1, kColInStock, true, 2));
    EXPECT_FALSE(quickChangeApplies(0, kColInStock, true, 2));       // heading row
    EXPECT_FALSE(quickChangeApplies(1, kColLength, true, 4));        // the length
    EXPECT_FALSE(quickChangeApplies(1, kColAvailable, false, 2));    // never editable
    EXPECT_FALSE(quickChangeApplies(1, kColOnOrder, false, 2));      // on order tracked
    EXPECT_FALSE(quickChangeApplies(1, kColInStock, true, 0));       // a text column
    EXPECT_TRUE(quickChangeKeepsCount("3", -3));
    EXPECT_FALSE(quickChangeKeepsCount("3", -5));
    EXPECT_TRUE(quickChangeKeepsCount("", 4));
}

// The catalogue objects as a workstation holds them, on a test installation
// (lengths shown in feet and inches).
class InventoryRows : public ::testing::Test {
protected:
    void SetUp() override { ctx.stores().OpenDatabases(); }

    std::shared_ptr<CLength> storedLength(float inches, int32_t id = 7) {
        auto l = std::make_shared<CLength>(ctx);
        // A stored length as loaded: its key set and nothing changed.
        l->setLength(inches);
        l->setNumberInStock(10);
        l->setNumberAllocated(4);
        l->setOrderAt(6);
        CLength::SavedState state = l->savedState();
        state.key = id;
        state.dirty = false;
        l->restore(state);
        return l;
    }
    QStringList cells(const CLength& l, InvDisplayMode mode) { return lengthRowText(l, mode, ctx).split('\t'); }

    TestInstallation inst;
    ScriptedPrompter prompter;
    ModelContext ctx{prompter};
};

TEST_F(InventoryRows, ACountSavedOnItsRowKeepsTheExactLengthAndAnEditedLengthIsRead) {
    const float odd = 192.01f;
    auto l = storedLength(odd);
    QStringList row = cells(*l, InvDisplayMode::ByLength);
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0], "7");
    EXPECT_EQ(row.mid(2), (QStringList{"6", "10", "4", "6", "0"}));
    double shownAs = 0;
    FormattedOutput(row[1], ctx.OutputUnitType(), ctx.DefaultInputUnitType(true), shownAs);
    ASSERT_NE(static_cast<float>(shownAs), odd) << "the display rounds this length";

    row[kColInStock] = "12";
    copyRowToLength(*l, row, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(l->Length(), odd);
    EXPECT_EQ(l->NumberInStock(), 12);
    EXPECT_TRUE(lengthNeedsSaving(*l));

    auto unchanged = storedLength(odd);
    copyRowToLength(*unchanged, cells(*unchanged, InvDisplayMode::ByLength), InvDisplayMode::ByLength, ctx);
    EXPECT_FALSE(lengthNeedsSaving(*unchanged)) << "nothing written for a row left as it was";

    row[kColLength] = "18";  // a bare number is feet
    copyRowToLength(*l, row, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(l->Length(), 216.0f);

    // A new row reads its length and takes the counts' rounded numbers.
    CLength fresh(ctx);
    copyRowToLength(fresh, {"", "16", "", "2.5", "", "3abc", ""}, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(fresh.Length(), 192.0f);
    EXPECT_EQ(fresh.NumberInStock(), 2);  // half to even
    EXPECT_EQ(fresh.OrderAt(), 3);
    EXPECT_EQ(fresh.NumberAllocated(), 0);
}

TEST_F(InventoryRows, ByNameTheFirstColumnIsTheNameAndTheFilterWantsSomeCount) {
    auto l = storedLength(0);
    l->setName("Box of 50");
    EXPECT_EQ(cells(*l, InvDisplayMode::ByName)[1], "Box of 50");
    EXPECT_TRUE(listedLength(*l, true));
    CLength none(ctx);
    none.setName("Empty");
    EXPECT_FALSE(listedLength(none, true));
    EXPECT_TRUE(listedLength(none, false));
    none.setNumberOnOrder(1);
    EXPECT_TRUE(listedLength(none, true));

    CLength nameless(ctx);
    copyRowToLength(nameless, {"", "", "", "1", "", "", ""}, InvDisplayMode::ByName, ctx);
    EXPECT_TRUE(lengthNeedsSaving(nameless)) << "validation then refuses it";
}

TEST_F(InventoryRows, ButtonsFollowTheRightAndTheMakerCatalogue) {
    CProductGroup dealers(ctx), makers(ctx);
    makers.setIsKVO(true);
    CProduct byLength(ctx), byName(ctx);
    byLength.setDisplayInvAsLength(true);
    const ButtonRules allowed{true}, refused{false};
    EXPECT_TRUE(allowed.groupChangeable(&dealers, false));
    EXPECT_FALSE(allowed.groupChangeable(&makers, false));
    EXPECT_TRUE(allowed.groupChangeable(&makers, true)) << "a new row is the operator's own";
    EXPECT_FALSE(refused.groupChangeable(&dealers, true));
    EXPECT_FALSE(allowed.productsChangeable(&makers, false));
    EXPECT_TRUE(allowed.productsChangeable(&dealers, false));
    EXPECT_TRUE(allowed.lengthsChangeable(&dealers, &byName));
    EXPECT_TRUE(allowed.lengthsChangeable(&makers, &byLength));
    EXPECT_FALSE(allowed.lengthsChangeable(&makers, &byName));
    EXPECT_FALSE(allowed.lengthsChangeable(&dealers, nullptr));
    EXPECT_FALSE(refused.lengthsChangeable(&dealers, &byName));
}

}  // namespace
}  // namespace plankora::test
