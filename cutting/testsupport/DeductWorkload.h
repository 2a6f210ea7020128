#pragma once

// A cut plan to deduct and the dealer data it deducts from, shared by the
// deduction's benchmark and the tests of two workstations: 30 joist products
// of six stock lengths each (1,000 pieces of every length), hangers, and ten
// orders holding the cut items (the busiest product first, then the others)
// and three whole hangers lines each. Test-only code.

#include "core/db/Database.h"

#include <QString>

#include <memory>

namespace plankora {
class CCutEngine;
class COrder;
class ModelContext;
}  // namespace plankora

namespace plankora::deductwork {

constexpr int kProducts = 30;
constexpr int kOrders = 10;
// Pieces of every stock length before the deduction; what each order ships
// of each of the three hangers.
constexpr int kStockPieces = 1000;
constexpr int kHangersPerLine = 4;
// The stock length every pattern is pulled from.
constexpr float kPullLength = 288;

// How many cut items the busiest product has, and each of the others.
struct PlanSize {
    int busiestCuts;
    int otherCuts;
};

// Fills an empty dealer database, in one transaction: orders 1 to kOrders
// of location 1, operator 2 as the one who last changed the rows.
void fillCatalogueAndOrders(db::Database& database, const PlanSize& size);

// Loads the orders into the engine and lays out the plan: two cuts per
// pattern pulled from the 24-foot length of their product; every third
// pattern wastes its fall, every fifth ships it as pencil trim, the others
// return it to stock. Returns the number of patterns.
int buildPlan(ModelContext& ctx, CCutEngine& engine);

// A new order of location 1, not saved, of the given number of items: cut
// items of every joist product, and a whole hanger every wholeEvery-th item.
std::shared_ptr<COrder> newOrder(ModelContext& ctx, const QString& number, int items, int wholeEvery);

}  // namespace plankora::deductwork
