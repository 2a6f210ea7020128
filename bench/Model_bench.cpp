// The dealer's data model on a generated dealer database, each load beside
// the bare read of the same rows (plain QSqlQuery over the same statements,
// same file, same run): the whole catalogue, the customer list, the report
// chooser's tree of customers and locations, one location's orders and one
// order with its items. Each runs on the standard
// size (2,000 products and customers, one location with 800 orders) and on
// ten times that. The counters give both times and their ratio:
// model_ms / bare_ms. Each runs on the dealer database as a file (File) and
// on a PostgreSQL server (Server), when PLANKORA_TEST_SERVER names one; the
// bare read of each runs on the same engine in the same run.

#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"
#include "model/ModelContext.h"
#include "model/testsupport/DealerWorkload.h"

#include "app/CApplication.h"
#include "reports/SelectModel.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestRun.h"
#include "core/testsupport/TestServer.h"

#include "Clocks.h"
#include "DriverOf.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <stdexcept>
#include <memory>

using namespace plankora;
using bench::msSince;
using bench::threadCpuMs;

namespace {

constexpr int kBigLocation = 1;
constexpr int kBigLocationOrders = 800;
constexpr int kOrderItems = 10;

using test::Engine;

struct Dealer {
    test::DealerSize size;
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CApplication ctx{prompter};
    int32_t tenItemOrder = 0;

    Dealer(Engine engine, int factor) : size(test::DealerSize{}.times(factor)), inst(engine) {
        ctx.stores().OpenDatabases();
        QElapsedTimer timer;
        timer.start();
        auto& d = ctx.Database();
        test::fillDealerDatabase(d, size);
        db::Transaction t(d);
        // One busy location, and one order of ten items (eight cut, two whole).
        const int big = kBigLocationOrders * factor;
        d.execute(QStringLiteral("WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < %1)"
                                 " INSERT INTO \"Order\" (OrderID, Number, Status, ShipToAddressID, LocationID, DateEntered,"
                                 " Description, LastModifiedBy, LastModified)"
                                 " SELECT %2 + n, 'B' || n, 2, %3, %3, '2024-01-02', 'Order ' || n, 1, '2024-01-02T10:00:00.000' FROM seq")
                      .arg(big)
                      .arg(size.orders)
                      .arg(kBigLocation));
        tenItemOrder = size.orders + big + 1;
        d.execute(QStringLiteral("INSERT INTO \"Order\" (OrderID, Number, Status, ShipToAddressID, LocationID, DateEntered,"
                                 " LastModifiedBy, LastModified) VALUES (?, 'TEN', 2, 2, 2, '2024-01-02', 1, '2024-01-02T10:00:00.000')"),
                  {tenItemOrder});
        for (int i = 0; i < kOrderItems - 2; ++i)
            d.execute(QStringLiteral("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel)"
                                     " VALUES (?, ?, ?, 2, 'Cut')"),
                      {tenItemOrder, 1 + 2 * (i * 97 % (size.products / 2)), 96 + i});
        for (int i = 0; i < 2; ++i)
            d.execute(QStringLiteral("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel) VALUES (?, ?, 1, 'Whole')"),
                      {tenItemOrder, 3 * (2 + 2 * i * 131 % (size.products / 2)) + 1});
        t.commit();
        std::fprintf(stderr, "generated the dealer database (%s) at %dx in %lld ms\n", qPrintable(test::engineName(engine)), factor,
                     static_cast<long long>(timer.elapsed()));
    }
};

// The dealer database of an engine and size, made on first use; none on a
// server when no test server is named (the benchmark is skipped, saying so).
Dealer* dealer(benchmark::State& state, Engine engine) {
    if (engine == Engine::Server && !test::testServer()) {
        state.SkipWithError("skipped: no test server (PLANKORA_TEST_SERVER)");
        return nullptr;
    }
    const int factor = static_cast<int>(state.range(0));
    // Kept to the end of the process: destroyed at exit they would close
    // their connections after Qt's own list of connections has gone.
    static auto& dealers = *new std::map<std::pair<Engine, int>, std::unique_ptr<Dealer>>;
    auto& d = dealers[{engine, factor}];
    if (!d) {
        static const bool prepared = (test::prepareTestRun(), true);
        (void)prepared;
        try {
            d = std::make_unique<Dealer>(engine, factor);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return nullptr;
        }
    }
    return d.get();
}

// The bare read: every statement run with QSqlQuery on the same connection,
// forward only, every cell read.
int bareRead(Dealer& d, const std::vector<std::pair<QString, QVariantList>>& statements) {
    int cells = 0;
    for (const auto& [sql, params] : statements) {
        QSqlQuery q(bench::driverOf(d.ctx.Database()));
        q.setForwardOnly(true);
        q.prepare(sql);
        for (int i = 0; i < params.size(); ++i)
            q.bindValue(i, params[i]);
        if (!q.exec())
            std::fprintf(stderr, "bare read failed: %s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
        const int columns = q.record().count();
        while (q.next())
            for (int c = 0; c < columns; ++c) {
                const QVariant v = q.value(c);
                benchmark::DoNotOptimize(v);
                ++cells;
            }
    }
    return cells;
}

// The statement of the orders' lists: the row with its cut date and ship-to
// address.
QString orderSql() {
    return QStringLiteral("SELECT \"Order\".*, CutOrder.CutDate, %1 FROM \"Order\""
                          " LEFT JOIN CutOrder ON \"Order\".CutOrderID = CutOrder.CutOrderID"
                          " LEFT JOIN Address ShipAddress ON ShipAddress.AddressID = \"Order\".ShipToAddressID")
        .arg(CAddress::joinedColumns(QStringLiteral("ShipAddress"), QStringLiteral("Ship")));
}

// Runs the model's load and the bare read by turns; the benchmark's time is
// the model's, the counters hold both (wall and CPU time) and their ratios.
// One round of each runs first, untimed: the large sizes run once or twice,
// and a first round also pays for the memory the process has not had yet.
// A reset, when given, runs untimed before each load: what the load starts
// from, such as a cache emptied.
void compare(benchmark::State& state, Dealer& d, const std::function<int()>& load,
             const std::vector<std::pair<QString, QVariantList>>& bare, const std::function<void()>& reset = {}) {
    double model = 0, plain = 0, modelCpu = 0, plainCpu = 0;
    int loaded = 0;
    try {
        bareRead(d, bare);
        if (reset)
            reset();
        load();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        double cpu = threadCpuMs();
        benchmark::DoNotOptimize(bareRead(d, bare));
        plainCpu += threadCpuMs() - cpu;
        plain += msSince(start);
        if (reset)
            reset();
        start = std::chrono::steady_clock::now();
        cpu = threadCpuMs();
        try {
            loaded = load();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        modelCpu += threadCpuMs() - cpu;
        const double took = msSince(start);
        model += took;
        state.SetIterationTime(took / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["loaded"] = loaded;
    state.counters["model_ms"] = model / n;
    state.counters["bare_ms"] = plain / n;
    state.counters["ratio"] = plain > 0 ? model / plain : 0;
    state.counters["model_cpu_ms"] = modelCpu / n;
    state.counters["bare_cpu_ms"] = plainCpu / n;
    state.counters["cpu_ratio"] = plainCpu > 0 ? modelCpu / plainCpu : 0;
}

// The statements of the whole catalogue: one per table.
std::vector<std::pair<QString, QVariantList>> catalogueStatements() {
    return {{QStringLiteral("SELECT * FROM ProductGroups ORDER BY ProductGroupID"), {}},
            {CProductsCollection::selectSql() + QStringLiteral(" ORDER BY Products.ProductGroupID, Products.ProductID"), {}},
            {QStringLiteral("SELECT * FROM Lengths ORDER BY ProductID, ") + CLengthsCollection::orderBy(), {}},
            {QStringLiteral("SELECT * FROM ProductRank"), {}}};
}

// A load on a file and on a server, at 1x and 10x, each timed against its
// bare read.
#define ON_BOTH_ENGINES(load, unit)                                                          \
    BENCHMARK_CAPTURE(load, File, Engine::File)->Arg(1)->Arg(10)->UseManualTime()->Unit(unit); \
    BENCHMARK_CAPTURE(load, Server, Engine::Server)->Arg(1)->Arg(10)->UseManualTime()->Unit(unit)

int lengthsOf(CProductGroupsCollection& groups) {
    int lengths = 0;
    for (const auto& group : groups)
        for (const auto& product : group->Products()) {
            lengths += product->Lengths().Count();
            benchmark::DoNotOptimize(product->ProductRank().MaxLength());
        }
    return lengths;
}

// The groups, products, stock lengths and ranked lengths read at once.
void BM_LoadWholeCatalogue(benchmark::State& state, Engine engine) {
    Dealer* found = dealer(state, engine);
    if (!found)
        return;
    Dealer& d = *found;
    compare(
        state, d,
        [&d] {
            auto& groups = d.ctx.ProductGroups();
            groups.LoadWhole();
            return lengthsOf(groups);
        },
        catalogueStatements());
    state.counters["products"] = d.size.products;
}
ON_BOTH_ENGINES(BM_LoadWholeCatalogue, benchmark::kMillisecond);

// The same walked part by part after a refresh, as the inventory tab and the
// defaults walk it: each kind loads on its first use, for every member that
// lacks it, in one statement.
void BM_WalkCatalogueLoadingOnFirstUse(benchmark::State& state, Engine engine) {
    Dealer* found = dealer(state, engine);
    if (!found)
        return;
    Dealer& d = *found;
    compare(
        state, d,
        [&d] {
            auto& groups = d.ctx.ProductGroups();
            groups.Refresh();
            return lengthsOf(groups);
        },
        catalogueStatements());
    state.counters["products"] = d.size.products;
}
ON_BOTH_ENGINES(BM_WalkCatalogueLoadingOnFirstUse, benchmark::kMillisecond);

void BM_LoadCustomers(benchmark::State& state, Engine engine) {
    Dealer* found = dealer(state, engine);
    if (!found)
        return;
    Dealer& d = *found;
    compare(
        state, d,
        [&d] {
            CCustomersCollection customers(d.ctx);
            customers.Load();
            return customers.Count();
        },
        {{QStringLiteral("SELECT * FROM Customer ORDER BY CustomerID"), {}}});
}
ON_BOTH_ENGINES(BM_LoadCustomers, benchmark::kMillisecond);

// The report chooser's tree of every customer and its locations, as a
// workstation first opens it: the customers read, then every location with
// its bill-to address. The customers of the round before are dropped
// beforehand, untimed.
void BM_ReportSelectionCustomersTree(benchmark::State& state, Engine engine) {
    Dealer* found = dealer(state, engine);
    if (!found)
        return;
    Dealer& d = *found;
    compare(
        state, d,
        [&d] {
            d.ctx.Customers().Load();
            reports::SelectModel chooser(d.ctx);
            chooser.setMode(reports::SelectModel::Customers);
            chooser.Load();
            return static_cast<int>(chooser.nodes().size());
        },
        {{QStringLiteral("SELECT * FROM Customer ORDER BY CustomerID"), {}},
         {CCustLocation::selectSql() + QStringLiteral(" ORDER BY Location.CustomerID, Location.Name"),
          {}}},
        [&d] { d.ctx.Customers().Unload(); });
    state.counters["customers"] = d.size.customers;
}
ON_BOTH_ENGINES(BM_ReportSelectionCustomersTree, benchmark::kMillisecond);

void BM_LoadLocationOrders(benchmark::State& state, Engine engine) {
    Dealer* found = dealer(state, engine);
    if (!found)
        return;
    Dealer& d = *found;
    const QString cutOff = COrdersCollection::CutOffDate(d.ctx).toString(Qt::ISODate);
    compare(
        state, d,
        [&d] {
            COrdersCollection orders(d.ctx);
            orders.Load(kBigLocation);
            return orders.Count();
        },
        {{orderSql() + QStringLiteral(" WHERE LocationID = ? AND ") +
              COrdersCollection::openShipDateCondition(QStringLiteral("ShipDate")) + QStringLiteral(" ORDER BY Number"),
          {kBigLocation, cutOff}}});
}
ON_BOTH_ENGINES(BM_LoadLocationOrders, benchmark::kMillisecond);

void BM_OpenOrderWithItems(benchmark::State& state, Engine engine) {
    Dealer* found = dealer(state, engine);
    if (!found)
        return;
    Dealer& d = *found;
    const int32_t orderID = d.tenItemOrder;
    // The catalogue as the items find it: loaded, with the stock lengths of
    // the items' products.
    {
        COrder order(d.ctx);
        order.Load(orderID);
        order.OrderDetails().Count();
    }
    compare(
        state, d,
        [&d, orderID] {
            COrder order(d.ctx);
            order.Load(orderID);
            return order.OrderDetails().Count();
        },
        {{orderSql() + QStringLiteral(" WHERE \"Order\".OrderID = ?"), {orderID}},
         {COrderDetail::listSql(true) + QStringLiteral(" WHERE d.OrderID = ? AND p.ProductID IS NOT NULL ORDER BY d.OrderDetailsID"),
          {orderID}},
         {COrderDetail::listSql(false) + QStringLiteral(" WHERE d.OrderID = ? AND l.LengthsID IS NOT NULL ORDER BY d.OrderDetailsID"),
          {orderID}}});
}
ON_BOTH_ENGINES(BM_OpenOrderWithItems, benchmark::kMicrosecond);

}  // namespace
