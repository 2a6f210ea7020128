// What an operator may see and use of the main window, by rights and settings.

#include "mainwindow/MainWindowRights.h"

#include "core/context/COperator.h"
#include "core/context/CoreContext.h"
#include "core/testsupport/ScriptedPrompter.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

struct Case {
    const char* name;
    bool admin, inv, order, cut, singleUser, track;
    MainWindowRights expected;
};

MainWindowRights rightsOf(bool security, bool refresh, bool find, bool viewVisible, bool viewEnabled, bool orders, bool cut,
                          bool counts, bool onOrder) {
    MainWindowRights r;
    r.userSecurityVisible = security;
    r.refreshDataVisible = refresh;
    r.findOrderVisible = find;
    r.viewOrdersVisible = viewVisible;
    r.viewOrdersEnabled = viewEnabled;
    r.ordersTabEnabled = orders;
    r.orderItemsPageEnabled = orders;
    r.cutTabEnabled = cut;
    r.countColumnsEditable = counts;
    r.onOrderColumnEditable = onOrder;
    return r;
}

TEST(MainWindowRights, FollowTheOperatorsRightsAndTheWorkstationSettings) {
    const Case cases[] = {
        // Inventory alone: orders and cut tabs closed, Find Order hidden, on-order column read-only while tracked.
        {"inventory only, tracked", false, true, false, false, false, true,
         rightsOf(false, true, false, true, true, false, false, true, false)},
        {"inventory only, not tracked", false, true, false, false, false, false,
         rightsOf(false, true, false, true, false, false, false, true, true)},
        // Without the inventory right the counts cannot be edited and the purchase orders are hidden.
        {"orders and cut", false, false, true, true, false, false,
         rightsOf(false, true, true, false, false, true, true, false, false)},
        // Single-user mode hides Refresh Data whatever the rights.
        {"administrator, single user", true, true, true, true, true, true,
         rightsOf(true, false, true, true, true, true, true, true, false)},
        {"no rights at all", false, false, false, false, false, false,
         rightsOf(false, true, false, false, false, false, false, false, false)},
    };
    test::ScriptedPrompter prompter;
    CoreContext context(prompter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        COperator op(context);
        op.setIsAdmin(c.admin);
        op.setInvRights(c.inv);
        op.setOrderRights(c.order);
        op.setCutRights(c.cut);
        const auto r = MainWindowRights::For(&op, c.singleUser, c.track);
        const auto& e = c.expected;
        EXPECT_EQ(r.userSecurityVisible, e.userSecurityVisible);
        EXPECT_EQ(r.refreshDataVisible, e.refreshDataVisible);
        EXPECT_EQ(r.findOrderVisible, e.findOrderVisible);
        EXPECT_EQ(r.viewOrdersVisible, e.viewOrdersVisible);
        EXPECT_EQ(r.viewOrdersEnabled, e.viewOrdersEnabled);
        EXPECT_EQ(r.ordersTabEnabled, e.ordersTabEnabled);
        EXPECT_EQ(r.orderItemsPageEnabled, e.orderItemsPageEnabled);
        EXPECT_EQ(r.cutTabEnabled, e.cutTabEnabled);
        EXPECT_TRUE(r.inventoryTabEnabled);
        EXPECT_EQ(r.countColumnsEditable, e.countColumnsEditable);
        EXPECT_EQ(r.onOrderColumnEditable, e.onOrderColumnEditable);
        // Without orders the window opens on the inventory tab, never on the locked cut tab.
        EXPECT_EQ(r.firstTab(), c.order ? 0 : 2);
    }
}

TEST(MainWindowRights, NoOperatorOpensNothingButTheInventory) {
    const auto r = MainWindowRights::For(nullptr, false, false);
    EXPECT_FALSE(r.ordersTabEnabled || r.cutTabEnabled || r.userSecurityVisible || r.countColumnsEditable);
    EXPECT_TRUE(r.inventoryTabEnabled);
    EXPECT_EQ(r.firstTab(), 2);
}

}  // namespace
