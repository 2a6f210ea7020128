/*
 * Turns an operator's rights and two settings into the flags of one MainWindowRights value,
 * starting from the struct's defaults, which a null operator keeps except for Refresh Data.
 */
#include "MainWindowRights.h"

#include "core/context/COperator.h"

namespace plankora {

MainWindowRights MainWindowRights::For(const COperator* op, bool singleUserMode, bool trackProductsOnOrder) {
    MainWindowRights r;
    r.refreshDataVisible = !singleUserMode;
    if (!op)
        return r;
    r.userSecurityVisible = op->IsAdmin();
    r.findOrderVisible = op->OrderRights();
    r.viewOrdersVisible = op->InvRights();
    r.viewOrdersEnabled = op->InvRights() && trackProductsOnOrder;
    r.ordersTabEnabled = op->OrderRights();
    r.cutTabEnabled = op->CutRights();
    r.orderItemsPageEnabled = op->OrderRights();
    r.countColumnsEditable = op->InvRights();
    // With the inventory right, exactly one of this and viewOrdersEnabled is true.
    r.onOrderColumnEditable = op->InvRights() && !trackProductsOnOrder;
    return r;
}

}  // namespace plankora
