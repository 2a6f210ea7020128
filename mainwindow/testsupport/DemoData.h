#pragma once

#include "core/db/ServerAddress.h"

namespace plankora::test {

// The demo's data on a new installation, before the program starts on it:
// the sample catalogue merged, stock with blocking limits, two customers and
// the three open orders D-1001 to D-1003; purchase orders tracked; and in the
// Jobs folder "Lot 12.job", a job whose item the translation does not know.
// For MainWindowSession's beforeStart.
void fillWithDemo(const db::DatabaseLocation& dealer);

}  // namespace plankora::test
