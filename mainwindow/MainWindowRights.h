#pragma once

namespace plankora {

class COperator;

// What the logged-in operator may see and use of the main window, worked out
// from the operator's rights and two workstation settings. The window applies
// it to its menus, tabs and columns; its commands ask it again before they act.
struct MainWindowRights {
    bool userSecurityVisible = false;  // File > User Security...
    bool refreshDataVisible = false;   // Tools > Refresh Data
    bool findOrderVisible = false;     // Tools > Find Order...
    bool viewOrdersVisible = false;    // Track Product On Order...
    bool viewOrdersEnabled = false;
    bool ordersTabEnabled = false;
    bool cutTabEnabled = false;
    bool inventoryTabEnabled = true;
    bool orderItemsPageEnabled = false;
    bool countColumnsEditable = false;  // in stock, allocated, order at
    bool onOrderColumnEditable = false;

    // No operator: nothing but the inventory tab.
    static MainWindowRights For(const COperator* op, bool singleUserMode, bool trackProductsOnOrder);
    // The first tab the window may open on without a program-function lock:
    // Orders when allowed, else Inventory.
    int firstTab() const { return ordersTabEnabled ? 0 : 2; }
};

}  // namespace plankora
