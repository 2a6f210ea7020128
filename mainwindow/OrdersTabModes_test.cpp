// The orders tab's edit modes, driven without widgets.

#include "mainwindow/OrdersTabModes.h"

#include <gtest/gtest.h>

#include <tuple>

namespace plankora {
namespace {

using Modes = OrdersTabModes;
using Leave = Modes::LeaveOrder;
using Entry = Modes::Entry;

// Baseline facts with every right held and a customer and location chosen. The tests switch off
// one fact at a time from here, so a changed result can be put down to that fact.
Modes::Facts everyRight() {
    Modes::Facts f;
    f.orderRights = f.cutRights = true;
    f.hasCustomer = f.hasLocation = true;
    return f;
}

// Checks leavingOrder by table. The current mode is asked first, then whether the order is dirty,
// then whether the same order stays current, which takes both next 7 and onRow. With 7, dirty,
// next 6 and onRow true the answer is still AskToSave, because onRow counts for nothing when the
// next mode is not 7.
TEST(OrdersTabModes, LeavingAnEditedOrder) {
    struct Case {
        int32_t current;
        bool dirty;
        int32_t next;
        bool onRow;
        Leave expected;
    };
    const Case cases[] = {
        // Only mode 7 has an order to leave.
        {1, true, 7, true, Leave::Nothing},
        {6, true, 1, false, Leave::Nothing},
        // A clean order leaving for anything else gives its lock back.
        {7, false, 1, true, Leave::CancelEdit},
        {7, false, 7, false, Leave::CancelEdit},
        {7, false, 6, true, Leave::CancelEdit},
        // A clean order that stays current reloads its items under the same lock.
        {7, false, 7, true, Leave::ReloadKeepingLock},
        // A dirty order stays when the same order stays current (new item
        // sub-mode, its own row clicked)...
        {7, true, 7, true, Leave::Keep},
        // ...and is offered for saving otherwise.
        {7, true, 7, false, Leave::AskToSave},
        {7, true, 1, true, Leave::AskToSave},
        {7, true, 6, true, Leave::AskToSave},
    };
    // The streamed inputs name the failing row; without them a failure would show two enum values
    // and not say which case they came from.
    for (const auto& c : cases)
        EXPECT_EQ(Modes::leavingOrder(c.current, c.dirty, c.next, c.onRow), c.expected)
            << c.current << " dirty " << c.dirty << " -> " << c.next << " onRow " << c.onRow;
}

// A refused save either keeps what was typed or drops it, depending on the code. 305 lies between
// the dropping codes 304 and 308, so replacing the list of codes with a range check from 302 to
// 308 would fail here.
TEST(OrdersTabModes, RefusedSavesDropTheEditsOnlyForTheirCodes) {
    for (int32_t code : {302, 303, 304, 308})
        EXPECT_TRUE(Modes::dropsEditsAfterRefusal(code)) << code;
    for (int32_t code : {16001, 15801, 15901, 1, 305})
        EXPECT_FALSE(Modes::dropsEditsAfterRefusal(code)) << code;
    // Dropping the edits and reading the order again are separate answers: all four codes drop,
    // but just 304 and 308 reload the order. OrdersTab::cmdOptimizeOrder_Click splits the same
    // codes the same way, with 302 and 303 refreshing the customers instead.
    EXPECT_TRUE(Modes::reloadsOrderAfterRefusal(304));  // when the row cannot be read back
    EXPECT_TRUE(Modes::reloadsOrderAfterRefusal(308));
    EXPECT_FALSE(Modes::reloadsOrderAfterRefusal(302));
    EXPECT_FALSE(Modes::reloadsOrderAfterRefusal(303));
    // Customers and locations also drop a duplicate name.
    for (int32_t code : {302, 303, 304, 308, 15801, 15901})
        EXPECT_TRUE(Modes::dropsCustomerEditsAfterRefusal(code)) << code;
    EXPECT_FALSE(Modes::dropsCustomerEditsAfterRefusal(16001));
}

// The two flags say whether a customer and a location are selected. Mode 3 asks for the customer
// alone and mode 5 for the location, so mode 3 with just a location gives None. The valid modes
// run from 1 to 7, and 0 and 8 test both edges.
TEST(OrdersTabModes, EachModeRunsItsEntryRoutine) {
    const std::tuple<int32_t, bool, bool, Entry> cases[] = {
        {1, false, false, Entry::BeginBrowse},
        {2, false, false, Entry::BeginAddCustomer},
        {3, true, false, Entry::BeginEditCustomer},
        {3, false, true, Entry::None},  // nothing selected: the screen stays
        {4, false, false, Entry::BeginAddLocation},
        {5, true, true, Entry::BeginEditLocation},
        {5, true, false, Entry::None},
        {6, false, false, Entry::BeginAddOrder},
        {7, false, false, Entry::BeginEditOrder},
        {0, true, true, Entry::BadMode},
        {8, true, true, Entry::BadMode},
    };
    for (const auto& [mode, customer, location, expected] : cases)
        EXPECT_EQ(Modes::entryFor(mode, customer, location), expected) << mode;
}

// An item entry needs an order open for it. Item modes 2 and 3 therefore give a routine under tab
// modes 6 and 7 and None under 1 to 5, while item mode 1 gives None under every tab mode.
TEST(OrdersTabModes, TheItemEntryFollowsOnlyTheOrderModes) {
    for (int32_t mode = 1; mode <= 7; ++mode) {
        const bool order = mode == 6 || mode == 7;
        EXPECT_EQ(Modes::itemEntryFor(mode, 1), Modes::ItemEntry::None);
        EXPECT_EQ(Modes::itemEntryFor(mode, 2), order ? Modes::ItemEntry::BeginAddItem : Modes::ItemEntry::None) << mode;
        EXPECT_EQ(Modes::itemEntryFor(mode, 3), order ? Modes::ItemEntry::BeginEditItem : Modes::ItemEntry::None) << mode;
    }
}

// Runs browse over all four pairs of customer and location, including a location without a
// customer. That odd pair shows that the location list follows the customer alone and the order
// grid follows the location alone.
TEST(OrdersTabModes, BrowseOpensTheTabAndLocksTheFields) {
    const Modes browse(1, 1);
    for (bool customer : {false, true}) {
        for (bool location : {false, true}) {
            Modes::Facts f = everyRight();
            f.hasCustomer = customer;
            f.hasLocation = location;
            const OrdersTabScreen s = browse.BeginBrowse(f);
            EXPECT_EQ(s.ordersTab, true);
            EXPECT_EQ(s.cutTab, true);
            EXPECT_EQ(s.inventoryTab, true);
            EXPECT_EQ(s.itemsPage, false);
            EXPECT_TRUE(s.showShippingPage);
            EXPECT_EQ(s.menus, true);
            EXPECT_EQ(s.customerList, true);
            EXPECT_EQ(s.cmdAddCustomer, true);
            EXPECT_EQ(s.locationList, customer);
            EXPECT_EQ(s.cmdAddLocation, customer);
            EXPECT_EQ(s.grdOrder, location);
            EXPECT_EQ(s.cmdAddOrder, location);
            EXPECT_EQ(s.cmdFind, true);  // whatever the location
            // No order open: nothing to optimise or print either.
            for (const auto& b : {s.cmdSaveOrder, s.cmdDeleteOrder, s.cmdCopyOrder, s.cmdCancelOrder, s.cmdSaveCustInfo,
                                  s.cmdCancelCustInfo, s.cmdCustAddCopy, s.cmdAddOrderItem, s.cmdDeleteOrderItem,
                                  s.cmdOptimizeOrder, s.cmdPrint})
                EXPECT_EQ(b, false);
            // These fields are optionals, and an empty optional does not compare equal to false.
            // The check therefore proves that browse locks the fields explicitly, and does not
            // merely leave them undecided as adding an order does.
            EXPECT_EQ(s.customerName, false);
            EXPECT_EQ(s.addressFields, false);
            EXPECT_EQ(s.shippingFields, false);
        }
    }
}

// Takes away one right at a time and checks that its own tab closes while the other stays open.
// The facts are built afresh before the second half, so the missing order right does not carry
// over into it.
TEST(OrdersTabModes, TheTabsFollowTheRights) {
    const Modes browse(1, 1);
    Modes::Facts f = everyRight();
    f.orderRights = false;
    OrdersTabScreen s = browse.BeginBrowse(f);
    EXPECT_EQ(s.ordersTab, false);
    EXPECT_EQ(s.cutTab, true);
    f = everyRight();
    f.cutRights = false;
    s = browse.BeginBrowse(f);
    EXPECT_EQ(s.ordersTab, true);
    EXPECT_EQ(s.cutTab, false);
    EXPECT_EQ(s.inventoryTab, true);  // no right needed
}

// Modes 2 and 3 enter a customer, 4 and 5 a location, and in all four everything else on the tab
// is off until the entry is saved or cancelled. Running each mode with valid false and true shows
// that validity moves the Save button and nothing else checked here.
TEST(OrdersTabModes, CustomerAndLocationModesLockTheRestDown) {
    for (int32_t mode = 2; mode <= 5; ++mode) {
        const bool customer = mode <= 3;
        for (bool valid : {false, true}) {
            const OrdersTabScreen s = Modes(mode, 1).BeginCustomerOrLocation(everyRight(), valid);
            EXPECT_EQ(s.ordersTab, true) << mode;
            EXPECT_EQ(s.cutTab, false) << mode;
            EXPECT_EQ(s.inventoryTab, false) << mode;
            EXPECT_EQ(s.itemsPage, false) << mode;
            EXPECT_TRUE(s.showShippingPage);
            EXPECT_EQ(s.menus, false) << mode;
            for (const auto& b : {s.customerList, s.cmdAddCustomer, s.cmdEditCustomer, s.cmdDeleteCustomer, s.locationList,
                                  s.cmdAddLocation, s.cmdEditLocation, s.cmdDeleteLocation, s.grdOrder, s.cmdAddOrder,
                                  s.cmdSaveOrder, s.cmdDeleteOrder, s.cmdCopyOrder, s.cmdCancelOrder, s.cmdFind,
                                  s.cmdOptimizeOrder, s.cmdPrint})
                EXPECT_EQ(b, false) << mode;
            EXPECT_EQ(s.shippingFields, false);
            // The name box and the address boxes are exact opposites: mode 3 opens the name and
            // locks the address, mode 4 the reverse.
            EXPECT_EQ(s.customerName, customer) << mode;
            EXPECT_EQ(s.addressFields, !customer) << mode;
            EXPECT_EQ(s.cmdSaveCustInfo, valid) << mode;
            // Cancel stays on even while the entry is invalid, since Save is off then and Cancel
            // is the way out.
            EXPECT_EQ(s.cmdCancelCustInfo, true) << mode;
        }
    }
}

// Adding an order is stricter than editing one: the lists, the grid and the other tabs close, so
// the new order cannot be left by picking another row. The items page is open, but the shipping
// page is the one shown first.
TEST(OrdersTabModes, AddingAnOrderLocksTheListsAndOpensTheShipTo) {
    const Modes adding(6, 2);
    OrdersTabScreen s = adding.BeginAddOrder(everyRight());
    EXPECT_EQ(s.ordersTab, true);
    EXPECT_EQ(s.cutTab, false);
    EXPECT_EQ(s.inventoryTab, false);
    EXPECT_EQ(s.itemsPage, true);
    EXPECT_TRUE(s.showShippingPage);
    EXPECT_EQ(s.menus, false);
    EXPECT_EQ(s.customerList, false);
    EXPECT_EQ(s.locationList, false);
    EXPECT_EQ(s.cmdAddOrder, false);
    EXPECT_EQ(s.cmdDeleteOrder, false);
    EXPECT_EQ(s.cmdFind, false);
    EXPECT_EQ(s.cmdCancelOrder, true);
    EXPECT_EQ(s.shippingFields, true);
    EXPECT_EQ(s.cmdCustAddCopy, true);
    EXPECT_EQ(s.cmdAddOrderItem, false);
    EXPECT_FALSE(s.customerName.has_value());  // left as it is
    EXPECT_FALSE(s.addressFields.has_value());

    // Then the order buttons follow the new order: saved only once valid.
    Modes::OrderFacts o;
    o.isNew = true;
    // The same screen is passed on, since UpdateOrderButtons works over what BeginAddOrder
    // decided. Being valid turns Save on, yet Copy, the grid and the customer list stay off for as
    // long as the order is new.
    adding.UpdateOrderButtons(s, o);
    EXPECT_EQ(s.cmdSaveOrder, false);
    o.valid = true;
    adding.UpdateOrderButtons(s, o);
    EXPECT_EQ(s.cmdSaveOrder, true);
    EXPECT_EQ(s.cmdCopyOrder, false);
    EXPECT_EQ(s.grdOrder, false);
    EXPECT_EQ(s.customerList, false);
}

// In mode 7 the lists, the grid and the other tabs stay open, where mode 6 closes them. Another
// order can then be picked straight away, and leavingOrder decides what happens to the one being
// left.
TEST(OrdersTabModes, EditingAnOrderKeepsTheWindowUsable) {
    const OrdersTabScreen s = Modes(7, 2).BeginEditOrder(everyRight());
    EXPECT_EQ(s.ordersTab, true);
    EXPECT_EQ(s.cutTab, true);
    EXPECT_EQ(s.inventoryTab, true);
    EXPECT_EQ(s.itemsPage, true);
    EXPECT_EQ(s.menus, true);
    EXPECT_EQ(s.customerList, true);
    EXPECT_EQ(s.locationList, true);
    for (const auto& b : {s.grdOrder, s.cmdSaveOrder, s.cmdDeleteOrder, s.cmdCopyOrder, s.cmdCancelOrder, s.cmdAddOrder, s.cmdFind})
        EXPECT_EQ(b, true);
    EXPECT_EQ(s.shippingFields, true);
}

// Each mode lets the on argument through to a different set of buttons. In mode 6 with on true,
// Save and Cancel come on while Delete, Copy, Add and Find stay off; in modes 2 to 5 the grid
// alone follows it.
TEST(OrdersTabModes, EnableOrderButtonsByMode) {
    const Modes::Facts f = everyRight();
    for (int32_t mode = 1; mode <= 7; ++mode) {
        for (bool on : {false, true}) {
            // A fresh screen for each pass, so that no button set for one mode can make the next
            // mode's check succeed.
            OrdersTabScreen s;
            Modes(mode, 1).EnableOrderButtons(s, f, on);
            const bool orderMode = mode == 6 || mode == 7;
            EXPECT_EQ(s.grdOrder, on);
            EXPECT_EQ(s.cmdSaveOrder, orderMode && on) << mode;
            EXPECT_EQ(s.cmdCancelOrder, orderMode && on) << mode;
            EXPECT_EQ(s.cmdDeleteOrder, mode == 7 && on) << mode;
            EXPECT_EQ(s.cmdCopyOrder, mode == 7 && on) << mode;
            // In browse Add and Find follow the location, not the argument.
            EXPECT_EQ(s.cmdAddOrder, mode == 1 ? true : mode == 7 && on) << mode;
            EXPECT_EQ(s.cmdFind, s.cmdAddOrder) << mode;
        }
    }
    Modes::Facts noLocation = f;
    noLocation.hasLocation = false;
    OrdersTabScreen s;
    Modes(1, 1).EnableOrderButtons(s, noLocation, true);
    EXPECT_EQ(s.cmdAddOrder, false);
}

// Save needs a valid order; Copy and the other controls also need it to be stored already. Print
// needs status 2 or 3, and Optimize needs status 2 plus the cut right. A valid new order in status
// 2 can therefore be optimised and printed but not copied.
TEST(OrdersTabModes, OrderButtonsFollowValidityNewnessStatusAndTheCutRight) {
    struct Case {
        bool valid, isNew;
        int32_t status;
        bool cut;
        bool save, optimize, copy, print, others;
    };
    const Case cases[] = {
        {false, true, 1, true, false, false, false, false, false},
        {true, true, 1, true, true, false, false, false, false},
        {true, true, 2, true, true, true, false, true, false},
        {true, false, 1, true, true, false, true, false, true},
        {true, false, 2, true, true, true, true, true, true},
        {true, false, 2, false, true, false, true, true, true},
        {true, false, 3, true, true, false, true, true, true},
        {false, false, 3, true, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        OrdersTabScreen s;
        Modes::OrderFacts o{c.valid, c.isNew, c.status, c.cut};
        Modes(7, 2).UpdateOrderButtons(s, o);
        const std::string at = "valid " + std::to_string(c.valid) + " new " + std::to_string(c.isNew) + " status " +
                               std::to_string(c.status) + " cut " + std::to_string(c.cut);
        EXPECT_EQ(s.cmdSaveOrder, c.save) << at;
        EXPECT_EQ(s.cmdOptimizeOrder, c.optimize) << at;
        EXPECT_EQ(s.cmdCopyOrder, c.copy) << at;
        EXPECT_EQ(s.cmdPrint, c.print) << at;
        for (const auto& b : {s.cmdDeleteOrder, s.cmdFind, s.cmdAddOrder, s.grdOrder, s.customerList, s.cmdAddCustomer,
                              s.locationList, s.cmdEditLocation})
            EXPECT_EQ(b, c.others) << at;
    }
}

// ShowOrderStatus looks at the status and the cut right, not at validity. With status 2 and no cut
// right, Print is on and Optimize off.
TEST(OrdersTabModes, TheStatusEnablesPrintAndOptimize) {
    for (int32_t status : {1, 2, 3}) {
        for (bool cut : {false, true}) {
            OrdersTabScreen s;
            Modes::ShowOrderStatus(s, status, cut);
            EXPECT_EQ(s.cmdPrint, status != 1);
            EXPECT_EQ(s.cmdOptimizeOrder, status == 2 && cut);
        }
    }
}

TEST(OrdersTabModes, TheItemEntryByOrderStatusAndProductReference) {
    // A deducted order takes no items and no item edits.
    for (const ItemEntryScreen& e : {Modes::AddItemEntry(3, false), Modes::EditItemEntry(3, false)}) {
        EXPECT_FALSE(e.lengthUnlocked || e.qtyUnlocked || e.skuUnlocked || e.picker || e.blocking || e.createsItem);
        EXPECT_TRUE(e.emptyBoxes);
    }
    // Statuses 1 and 2 give the same entry, so the order's first item changes nothing in how the
    // next one is typed. What does change the entry is a stock length, which fixes the length and
    // rules out Blocking.
    for (int32_t status : {1, 2}) {
        ItemEntryScreen e = Modes::AddItemEntry(status, false);
        EXPECT_TRUE(e.createsItem && e.lengthUnlocked && e.blocking && e.qtyUnlocked && e.skuUnlocked && e.picker);
        // After a stock length the length box stays locked and Blocking off.
        e = Modes::AddItemEntry(status, true);
        EXPECT_TRUE(e.createsItem && e.qtyUnlocked && e.skuUnlocked && e.picker);
        EXPECT_FALSE(e.lengthUnlocked || e.blocking);
        // Editing works on the item already in the order, so no item is created and the boxes keep
        // their contents for BeginEditItem to fill.
        e = Modes::EditItemEntry(status, false);
        EXPECT_TRUE(e.lengthUnlocked && e.blocking && e.qtyUnlocked && e.picker);
        EXPECT_FALSE(e.createsItem || e.emptyBoxes);
        e = Modes::EditItemEntry(status, true);
        EXPECT_FALSE(e.lengthUnlocked || e.blocking);
        EXPECT_TRUE(e.qtyUnlocked && e.picker);
    }
}

// Just one of the text box and the date picker shows in each state. The on argument unlocks the
// one that shows, except for will-call, whose text stays locked either way.
TEST(OrdersTabModes, TheShipDateShowsTheTextOrThePicker) {
    using Shown = ShipDateShown;
    for (bool on : {false, true}) {
        auto c = Modes::shipDateControls(Shown::None, on);
        EXPECT_TRUE(c.textVisible);
        EXPECT_EQ(c.textUnlocked, on);
        EXPECT_FALSE(c.pickerVisible);
        c = Modes::shipDateControls(Shown::WillCall, on);
        EXPECT_TRUE(c.textVisible);
        EXPECT_FALSE(c.textUnlocked);  // the will-call text is never typed over
        EXPECT_FALSE(c.pickerVisible);
        c = Modes::shipDateControls(Shown::Dated, on);
        EXPECT_FALSE(c.textVisible);
        EXPECT_TRUE(c.pickerVisible);
        EXPECT_EQ(c.pickerEnabled, on);
    }
}

}  // namespace
}  // namespace plankora
