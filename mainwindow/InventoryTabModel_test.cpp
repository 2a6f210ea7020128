// The inventory tab's rules without widgets.

#include "mainwindow/InventoryTabModel.h"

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

}  // namespace
}  // namespace plankora::test
