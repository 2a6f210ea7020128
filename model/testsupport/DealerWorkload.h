#pragma once

// A generated dealer database of a given size, for the benchmarks of the
// model: groups, products with their stock lengths, customers with one
// location each, orders spread over the locations and items spread over the
// orders. Test-only code.

#include "core/db/Database.h"

#include <cstdint>
#include <vector>

namespace plankora::test {

struct DealerSize {
    int customers = 2000;
    int orders = 10000;
    int items = 100000;
    int products = 2000;

    DealerSize times(int factor) const {
        return {customers * factor, orders * factor, items * factor, products * factor};
    }
};

// Fills an empty dealer database; all of it in one transaction. Groups are
// numbered 1 to 20 (odd ones cut to length), every product has three stock
// lengths, location n belongs to customer n, and order n to location
// (n - 1) mod customers + 1. Four items in five are cut items.
void fillDealerDatabase(db::Database& database, const DealerSize& size);

// Adds a cut history that the cut history reports show in `rows` rows,
// with customers or without, by any accumulation: cut orders spread over
// the sixty months from January 2021, each of one of the locations, with
// patterns of two of the products, each pattern two cut lengths that no
// other pattern has, each cut `cutsPerRow` times. Keys go on from the
// highest the tables hold. Works on a file and on a server.
void fillCutHistory(db::Database& database, int rows, const std::vector<qint64>& products, const std::vector<qint64>& locations,
                    int cutsPerRow = 1);

}  // namespace plankora::test
