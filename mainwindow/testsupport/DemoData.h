#pragma once

#include "core/db/ServerAddress.h"

#include <QString>

namespace plankora {
class frmMain;
}

namespace plankora::test {

// The demo's data on a new installation, before the program starts on it:
// the sample catalogue merged, stock with blocking limits, two customers and
// the three open orders D-1001 to D-1003; purchase orders tracked; and in the
// Jobs folder "Lot 12.job", a job whose item the translation does not know.
// For MainWindowSession's beforeStart.
void fillWithDemo(const db::DatabaseLocation& dealer);

// Shows the order for editing on the orders tab: its customer chosen, the
// customer's first location, then the order's row of the orders grid. The
// test fails when no customer has the order.
void openOrder(frmMain& window, const QString& number);

}  // namespace plankora::test
