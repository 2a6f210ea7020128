// The long writes of a workstation that reaches the dealer database over a
// slow link: the test server through the test proxy, 15 ms each way (a
// 30 ms round trip, as a yard office on Wi-Fi or a branch over a VPN). Each
// case counts the round trips the workstation waited for (the proxy counts
// them) and the wall time, beside the same write with no latency added:
//   - a new order of 351 items saved, and the same order saved again with
//     every item changed;
//   - an order of 50 and of 351 items, loaded afresh and saved with only
//     its description changed (the median of fifteen saves);
//   - the deduction of a 350- and a 2,000-pattern cut plan
//     (bench/Deduct_bench.cpp's plans);
//   - a new purchase order of 300 lines saved, and its receipt (its stock
//     lengths locked, received in full, the locks given back).
// Run by hand when PLANKORA_TEST_SERVER names a server; never by ctest.

#include "cutting/CCutEngine.h"
#include "cutting/testsupport/DeductWorkload.h"
#include "core/context/COperator.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestRun.h"
#include "core/testsupport/TestServer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"
#include "purchasing/CPurchaseOrder.h"
#include "purchasing/PurchaseOrderReceipt.h"

#include "Clocks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace plankora;
using bench::msSince;

namespace {

using namespace std::chrono_literals;

constexpr auto kLatency = 15ms;
constexpr int kOrderItems = 351;
constexpr int kReceiptLines = 300;

// A dealer database on the test server with the deduction's catalogue and
// orders and several operators (so record locks are taken), and a
// workstation (operator 2 logged in) that reaches it through the proxy.
struct SlowLink {
    test::TestInstallation inst{test::Engine::Server};
    test::ServerProxy& proxy = inst.dealerThroughProxy();
    test::ScriptedPrompter prompter;
    ModelContext ctx{prompter};

    explicit SlowLink(const deductwork::PlanSize& plan = {1, 1}) {
        ctx.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(ctx);
        op->Load(2);
        ctx.setOperator(op);
        deductwork::fillCatalogueAndOrders(ctx.Database(), plan);
        // Operators enough for record locks: the dealer's workstations share.
        ctx.Database().execute(QStringLiteral("INSERT INTO Operator (Login, FirstName, LastName) VALUES ('pat', 'Pat', 'Other'),"
                                              " ('lee', 'Lee', 'Yard'), ('kim', 'Kim', 'Office')"));
        ctx.ProductGroups().Refresh();
    }

    // Runs the action at the latency; its time and the round trips it
    // waited for go into the state's counters under the name (the time at
    // the latency is the iteration's).
    void measure(benchmark::State& state, const std::string& name, std::chrono::milliseconds latency,
                 const std::function<void()>& action) {
        proxy.setLatency(latency);
        proxy.resetCounts();
        const auto start = std::chrono::steady_clock::now();
        action();
        const double took = msSince(start);
        const auto counts = proxy.counts();
        proxy.setLatency(0ms);
        const std::string at = name + (latency == 0ms ? "_loopback" : "");
        state.counters[at + "_ms"] = took;
        state.counters[at + "_round_trips"] = static_cast<double>(counts.roundTrips);
        if (latency != 0ms)
            state.SetIterationTime(took / 1000.0);
    }
};

bool haveServer(benchmark::State& state) {
    static const bool prepared = (test::prepareTestRun(), true);
    (void)prepared;
    if (test::testServer())
        return true;
    state.SkipWithError("skipped: no test server (PLANKORA_TEST_SERVER)");
    return false;
}

// An order of the first location with 351 items: cut items of every joist
// and whole hangers.
std::shared_ptr<COrder> bigOrder(ModelContext& ctx, const QString& number) {
    return deductwork::newOrder(ctx, number, kOrderItems, 7);
}

void BM_OrderSave(benchmark::State& state) {
    if (!haveServer(state))
        return;
    for (auto _ : state) {
        try {
            SlowLink link;
            int n = 0;
            for (const auto latency : {0ms, kLatency}) {
                auto order = bigOrder(link.ctx, QStringLiteral("S-%1").arg(++n));
                link.measure(state, "new", latency, [&] {
                    if (order->save() != 0)
                        throw std::runtime_error("the new order was refused");
                });
                for (const auto& item : order->OrderDetails())
                    item->setQty(static_cast<int16_t>(item->Qty() + 1));
                order->setDescription(QStringLiteral("every item changed"));
                link.measure(state, "changed", latency, [&] {
                    if (order->save() != 0)
                        throw std::runtime_error("the changed order was refused");
                });
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

// The items are loaded but not changed: what the save sends is the header.
void BM_UnchangedItemsSave(benchmark::State& state) {
    if (!haveServer(state))
        return;
    const int items = static_cast<int>(state.range(0));
    for (auto _ : state) {
        try {
            SlowLink link;
            auto stored = deductwork::newOrder(link.ctx, QStringLiteral("U-1"), items, 7);
            if (stored->save() != 0)
                throw std::runtime_error("the new order was refused");
            for (const auto latency : {0ms, kLatency}) {
                std::vector<double> times;
                for (int i = 0; i < 15; ++i) {
                    auto order = std::make_shared<COrder>(link.ctx);
                    order->Load(stored->OrderID());
                    if (order->OrderDetails().Count() != items)
                        throw std::runtime_error("the items were not loaded");
                    order->setDescription(QStringLiteral("header only %1").arg(i));
                    link.measure(state, "unchanged", latency, [&] {
                        if (order->save() != 0)
                            throw std::runtime_error("the order was refused");
                    });
                    times.push_back(state.counters[latency == 0ms ? "unchanged_loopback_ms" : "unchanged_ms"]);
                }
                std::sort(times.begin(), times.end());
                state.counters[latency == 0ms ? "unchanged_loopback_ms" : "unchanged_ms"] = times[times.size() / 2];
                if (latency != 0ms)
                    state.SetIterationTime(times[times.size() / 2] / 1000.0);
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

void BM_Deduction(benchmark::State& state) {
    if (!haveServer(state))
        return;
    for (auto _ : state) {
        try {
            for (const auto latency : {0ms, kLatency}) {
                SlowLink link({static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
                CCutEngine engine(link.ctx);
                const int patterns = deductwork::buildPlan(link.ctx, engine);
                state.counters["patterns"] = patterns;
                link.measure(state, "deduction", latency, [&] {
                    if (engine.DeductFromInventory("Ship", "Cut") != CCutEngine::DeductResult::Deducted)
                        throw std::runtime_error("the deduction was refused");
                });
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

void BM_PurchaseOrderReceipt(benchmark::State& state) {
    if (!haveServer(state))
        return;
    for (auto _ : state) {
        try {
            for (const auto latency : {0ms, kLatency}) {
                SlowLink link;
                auto po = std::make_shared<CPurchaseOrder>(link.ctx);
                po->setPONumber(QStringLiteral("P-1"));
                po->setVendorName(QStringLiteral("Mill"));
                // Every joist's stock lengths, then the hangers, in turn.
                for (int i = 0; i < kReceiptLines; ++i) {
                    auto line = std::make_shared<CPurchaseOrderDetail>(link.ctx);
                    const int32_t lengthID = i % 10 == 9 ? 1000 + i % 3 : 1 + i % (deductwork::kProducts * 6);
                    line->setLength(link.ctx.ProductGroups().GetLengthByID(lengthID));
                    line->setNumOrdered(static_cast<int16_t>(1 + i % 5));
                    po->Details().Add(line);
                }
                link.measure(state, "entry", latency, [&] {
                    if (po->save() != 0)
                        throw std::runtime_error("the purchase order was refused");
                });
                link.measure(state, "receipt", latency, [&] {
                    PurchaseOrderReceipt receipt(link.ctx, po);
                    if (receipt.LockPOLengths())
                        throw std::runtime_error("a stock length was refused its lock");
                    if (receipt.Receive(true) != 0)
                        throw std::runtime_error("the receipt was refused");
                    receipt.ReleasePOLengthLocks();
                });
            }
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_OrderSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_UnchangedItemsSave)->Arg(50)->Arg(kOrderItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Deduction)->Args({120, 20})->Args({694, 114})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PurchaseOrderReceipt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
