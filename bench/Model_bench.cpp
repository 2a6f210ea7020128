// The dealer's data model on a generated dealer database: one location's
// orders, one order with its items, the whole catalogue. Each runs on the
// standard size (2,000 customers, 10,000 orders, 100,000 items, 2,000
// products) and on ten times that, to show that the cost grows no faster than
// the data.

#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"
#include "model/testsupport/DealerWorkload.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestRun.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <cstdio>
#include <map>
#include <memory>

using namespace plankora;

namespace {

struct Dealer {
    test::DealerSize size;
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx{prompter};

    explicit Dealer(int factor) : size(test::DealerSize{}.times(factor)) {
        ctx.stores().OpenDatabases();
        QElapsedTimer timer;
        timer.start();
        test::fillDealerDatabase(ctx.Database(), size);
        std::fprintf(stderr, "generated the dealer database at %dx in %lld ms\n", factor, static_cast<long long>(timer.elapsed()));
    }
};

Dealer& dealer(int factor) {
    static std::map<int, std::unique_ptr<Dealer>> dealers;
    auto& d = dealers[factor];
    if (!d) {
        static const bool prepared = (test::prepareTestRun(), true);
        (void)prepared;
        d = std::make_unique<Dealer>(factor);
    }
    return *d;
}

void setCounters(benchmark::State& state, const Dealer& d) {
    state.counters["orders"] = d.size.orders;
    state.counters["items"] = d.size.items;
    state.counters["products"] = d.size.products;
}

void BM_LoadLocationOrders(benchmark::State& state) {
    Dealer& d = dealer(static_cast<int>(state.range(0)));
    const int32_t location = d.size.customers / 2;
    int loaded = 0;
    for (auto _ : state) {
        COrdersCollection orders(d.ctx);
        orders.Load(location);
        loaded = orders.Count();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["orders_loaded"] = loaded;
    setCounters(state, d);
}
BENCHMARK(BM_LoadLocationOrders)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_OpenOrderWithItems(benchmark::State& state) {
    Dealer& d = dealer(static_cast<int>(state.range(0)));
    const int32_t orderID = d.size.orders / 2;
    d.ctx.ProductGroups().Count();
    int items = 0;
    for (auto _ : state) {
        COrder order(d.ctx);
        order.Load(orderID);
        items = order.OrderDetails().Count();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items_loaded"] = items;
    setCounters(state, d);
}
BENCHMARK(BM_OpenOrderWithItems)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_LoadWholeCatalogue(benchmark::State& state) {
    Dealer& d = dealer(static_cast<int>(state.range(0)));
    int lengths = 0;
    for (auto _ : state) {
        auto& groups = d.ctx.ProductGroups();
        groups.Refresh();
        lengths = 0;
        for (const auto& group : groups)
            for (const auto& product : group->Products())
                lengths += product->Lengths().Count();
        benchmark::DoNotOptimize(lengths);
    }
    state.counters["lengths_loaded"] = lengths;
    setCounters(state, d);
}
BENCHMARK(BM_LoadWholeCatalogue)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
