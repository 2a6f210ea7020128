/*
 * Turns the tab's mode and a few plain facts into decisions and control states, for a caller to
 * apply to its widgets. The static functions answer from their arguments alone; the screen
 * builders also read the mode given at construction, so the object has to be made with the new
 * mode before one is called. Each builder starts with an empty screen and runs enabling routines
 * over it, a later assignment overriding an earlier one. Reordering those calls can therefore
 * change the result, and an entry that no step sets leaves its control as it was.
 */
#include "OrdersTabModes.h"

namespace plankora {

// Only mode 7 counts as editing here, so leaving a new order in mode 6 gives Nothing. For a dirty
// order, going from 7 to 7 on its own row gives Keep, while 7 to 7 on another row gives AskToSave.
OrdersTabModes::LeaveOrder OrdersTabModes::leavingOrder(int32_t currentMode, bool orderDirty, int32_t newMode,
                                                        bool sameOrderOnRow) {
    if (currentMode != kEditOrder)
        return LeaveOrder::Nothing;
    // A new item sub-mode within the same order, or a click on its own row.
    const bool staying = newMode == kEditOrder && sameOrderOnRow;
    if (!orderDirty)
        return staying ? LeaveOrder::ReloadKeepingLock : LeaveOrder::CancelEdit;
    if (staying)
        return LeaveOrder::Keep;
    return LeaveOrder::AskToSave;
}

bool OrdersTabModes::dropsEditsAfterRefusal(int32_t code) {
    return code == 302 || code == 303 || code == 304 || code == 308;
}

bool OrdersTabModes::dropsCustomerEditsAfterRefusal(int32_t code) {
    return dropsEditsAfterRefusal(code) || code == 15801 || code == 15901;
}

// Only the customer and location edit modes check for a selection. The other modes are answered as
// asked, so adding a location or editing an order relies on the caller having what it needs.
OrdersTabModes::Entry OrdersTabModes::entryFor(int32_t newMode, bool customerSelected, bool locationSelected) {
    switch (newMode) {
    case kBrowse: return Entry::BeginBrowse;
    case kAddCustomer: return Entry::BeginAddCustomer;
    case kEditCustomer: return customerSelected ? Entry::BeginEditCustomer : Entry::None;
    case kAddLocation: return Entry::BeginAddLocation;
    case kEditLocation: return locationSelected ? Entry::BeginEditLocation : Entry::None;
    case kAddOrder: return Entry::BeginAddOrder;
    case kEditOrder: return Entry::BeginEditOrder;
    default: return Entry::BadMode;
    }
}

// The item sub-mode counts only while an order is added or edited: mode 4 with sub-mode 2 gives
// None.
OrdersTabModes::ItemEntry OrdersTabModes::itemEntryFor(int32_t mode, int32_t itemMode) {
    if (mode != kAddOrder && mode != kEditOrder)
        return ItemEntry::None;
    if (itemMode == kAddItem)
        return ItemEntry::BeginAddItem;
    if (itemMode == kEditItem)
        return ItemEntry::BeginEditItem;
    return ItemEntry::None;
}

void OrdersTabModes::EnableMainTabs(OrdersTabScreen& s, const Facts& f, bool orders, bool cut, bool inventory) const {
    s.cutTab = cut && f.cutRights;
    s.inventoryTab = inventory;
    s.ordersTab = orders && f.orderRights;
    // The page flag is only ever raised here, while itemsPage is overwritten on every call. A
    // builder that wants the items page closed while orders is true must say so after this
    // routine.
    if (!orders)
        s.showShippingPage = true;
    s.itemsPage = orders;
}

void OrdersTabModes::EnableCustomerButtons(OrdersTabScreen& s, bool enabled) const {
    s.cmdEditCustomer = s.cmdAddCustomer = s.cmdDeleteCustomer = s.customerList = enabled;
}

void OrdersTabModes::EnableLocationButtons(OrdersTabScreen& s, bool enabled) const {
    s.locationList = s.cmdAddLocation = s.cmdEditLocation = s.cmdDeleteLocation = enabled;
}

// In mode 6 with enabled true, Save and Cancel come on while Delete, Copy, Add and Find stay off,
// since those four need mode 7.
void OrdersTabModes::EnableOrderButtons(OrdersTabScreen& s, const Facts& f, bool enabled) const {
    s.grdOrder = enabled;
    if (mode_ == kAddOrder || mode_ == kEditOrder) {
        s.cmdSaveOrder = enabled;
        s.cmdDeleteOrder = s.cmdCopyOrder = enabled && mode_ == kEditOrder;
        s.cmdCancelOrder = enabled;
    } else {
        s.cmdSaveOrder = s.cmdDeleteOrder = s.cmdCopyOrder = s.cmdCancelOrder = false;
    }
    // Browsing ignores the enabled argument for these two and follows the location instead.
    if (mode_ == kBrowse)
        s.cmdAddOrder = s.cmdFind = f.hasLocation;
    else
        s.cmdAddOrder = s.cmdFind = enabled && mode_ == kEditOrder;
}

// Until the order is both valid and saved, the lists and the grid are locked, which holds the
// operator on it. A valid new order of status 2 gets Save and Print, and Optimize with cut rights,
// but no Copy, Delete, Find or Add. Cancel is not touched.
void OrdersTabModes::UpdateOrderButtons(OrdersTabScreen& s, const OrderFacts& o) const {
    const bool saved = o.valid && !o.isNew;
    s.cmdSaveOrder = o.valid;
    s.cmdOptimizeOrder = o.status == 2 && o.valid && o.cutRights;
    s.cmdCopyOrder = saved;
    s.cmdPrint = o.status >= 2 && o.valid;
    s.cmdDeleteOrder = s.cmdFind = s.cmdAddOrder = saved;
    EnableLocationButtons(s, saved);
    EnableCustomerButtons(s, saved);
    s.grdOrder = saved;
}

// Goes by status without looking at validity: status 3 gives Print but not Optimize.
void OrdersTabModes::ShowOrderStatus(OrdersTabScreen& s, int32_t status, bool cutRights) {
    s.cmdPrint = status != 1;
    s.cmdOptimizeOrder = status == 2 && cutRights;
}

OrdersTabScreen OrdersTabModes::BeginBrowse(const Facts& f) const {
    OrdersTabScreen s;
    EnableMainTabs(s, f, true, true, true);
    EnableMenus(s, true);
    EnableCustomerButtons(s, true);
    s.customerName = false;
    EnableAddressFields(s, false);
    EnableShippingFields(s, false);
    s.cmdCancelCustInfo = s.cmdSaveCustInfo = s.cmdCustAddCopy = s.cmdAddOrderItem = false;
    s.cmdAddCustomer = true;
    EnableLocationButtons(s, f.hasCustomer);
    EnableOrderButtons(s, f, f.hasLocation);
    // With no order there is nothing to optimise or print either.
    if (!f.hasOrder)
        s.cmdAddOrderItem = s.cmdDeleteOrderItem = s.cmdDeleteOrder = s.cmdOptimizeOrder = s.cmdPrint = false;
    // Overrides the location rule applied by EnableOrderButtons, so an order can be searched for
    // with no location selected.
    s.cmdFind = true;
    s.showShippingPage = true;
    // Has to follow EnableMainTabs, which has just opened this page.
    s.itemsPage = false;
    return s;
}

OrdersTabScreen OrdersTabModes::BeginCustomerOrLocation(const Facts& f, bool objectValid) const {
    OrdersTabScreen s;
    EnableMainTabs(s, f, true, false, false);
    EnableMenus(s, false);
    s.showShippingPage = true;
    s.itemsPage = false;
    EnableCustomerButtons(s, false);
    EnableLocationButtons(s, false);
    EnableOrderButtons(s, f, false);
    s.cmdOptimizeOrder = s.cmdPrint = false;  // they would leave the entry unsaved
    EnableShippingFields(s, false);
    const bool customer = mode_ == kAddCustomer || mode_ == kEditCustomer;
    // A customer entry unlocks only the name, a location entry only the address fields.
    EnableAddressFields(s, !customer);
    s.customerName = customer;
    s.cmdSaveCustInfo = objectValid;
    s.cmdCancelCustInfo = true;
    return s;
}

// The items page ends up open through EnableMainTabs. Save, Copy and the grid are not set here, so
// they stay as they were on screen.
OrdersTabScreen OrdersTabModes::BeginAddOrder(const Facts& f) const {
    OrdersTabScreen s;
    EnableMainTabs(s, f, true, false, false);
    EnableMenus(s, false);
    s.showShippingPage = true;
    EnableCustomerButtons(s, false);
    EnableLocationButtons(s, false);
    s.cmdAddOrder = s.cmdDeleteOrder = s.cmdFind = false;
    EnableShippingFields(s, true);
    s.cmdCancelOrder = true;
    s.cmdAddOrderItem = false;
    s.cmdAddLocation = s.cmdDeleteOrderItem = false;
    s.cmdCustAddCopy = true;
    return s;
}

// The lists, the grid and the main tabs stay usable during an edit, so the operator can move away
// at any moment; leavingOrder decides what then happens to the order. The page shown is not
// switched.
OrdersTabScreen OrdersTabModes::BeginEditOrder(const Facts& f) const {
    OrdersTabScreen s;
    EnableShippingFields(s, true);
    s.itemsPage = true;  // EnableOrderInfoTabs (True, True)
    EnableOrderButtons(s, f, true);
    EnableLocationButtons(s, true);
    EnableCustomerButtons(s, true);
    EnableMainTabs(s, f, true, true, true);
    EnableMenus(s, true);
    return s;
}

ItemEntryScreen OrdersTabModes::AddItemEntry(int32_t orderStatus, bool previousWasStockLength) {
    ItemEntryScreen e;
    if (orderStatus == 3) {
        e.emptyBoxes = true;
        return e;
    }
    // Length and blocking open and close together. After a stock length item both stay locked,
    // while quantity, SKU and picker are open.
    e.lengthUnlocked = e.blocking = !previousWasStockLength;
    e.qtyUnlocked = e.skuUnlocked = e.picker = true;
    e.createsItem = true;
    return e;
}

ItemEntryScreen OrdersTabModes::EditItemEntry(int32_t orderStatus, bool editedIsStockLength) {
    ItemEntryScreen e;
    if (orderStatus == 3) {
        e.emptyBoxes = true;
        return e;
    }
    e.qtyUnlocked = e.skuUnlocked = e.picker = true;
    e.lengthUnlocked = e.blocking = !editedIsStockLength;
    return e;
}

OrdersTabModes::ShipDateControls OrdersTabModes::shipDateControls(ShipDateShown shown, bool enabled) {
    ShipDateControls c;
    switch (shown) {
    case ShipDateShown::None:
        c = {true, enabled, false, enabled};
        break;
    case ShipDateShown::WillCall:
        // The picker is hidden but stays enabled whatever the argument says, and the text box
        // stays locked.
        c = {true, false, false, true};
        break;
    case ShipDateShown::Dated:
        c = {false, enabled, true, enabled};
        break;
    }
    return c;
}

}  // namespace plankora
