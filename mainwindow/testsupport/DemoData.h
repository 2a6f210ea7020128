#pragma once

#include "core/db/ServerAddress.h"

#include <QString>

#include <functional>
#include <string>

namespace plankora {
class frmMain;
}

namespace plankora::test {

class ScriptedPrompter;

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

// Shows every page of the main window on the demo's data, as the working day
// fills it, and checks each as shown (where names it): the orders browsing
// ("orders"), D-1001 open on each order page ("order-page-N"), the cut tab
// empty ("cut-empty") and each page with D-1001 cut ("cut-page-N"), and a
// product's stock lengths ("inventory"). The prompter answers the question
// that leaving the cut tab asks.
void visitEveryPage(frmMain& window, ScriptedPrompter& prompter, const std::function<void(const std::string& where)>& check);

}  // namespace plankora::test
