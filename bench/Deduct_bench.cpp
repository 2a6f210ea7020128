// Deduction of a large cut plan into a real dealer database, in one
// transaction: 30 products, one busier than the others, their cut items
// spread over ten orders that also ship whole hangers. Two sizes: 350
// patterns (120 cut items on the busiest product, 20 on each of the others)
// and 2,000 (694 and 114). Each run makes a fresh database and plan (not
// timed) and deducts it: on the dealer database as a file (File) and on a
// PostgreSQL server (Server), when PLANKORA_TEST_SERVER names one.
// The deduction is the longest write of the program: another workstation's
// save waits for it, up to the write wait (db::kWriteWaitMs). The counter
// "of_write_wait" is one deduction's time as a share of that wait.

#include "cutting/CCutEngine.h"
#include "cutting/testsupport/DeductWorkload.h"
#include "core/context/COperator.h"
#include "core/db/Database.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestServer.h"
#include "model/ModelContext.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace plankora;

namespace {

class SilentPrompter : public Prompter {
public:
    void message(const QString& text, const QString&, Icon) override { told = text; }
    Answer ask(const QString&, const QString&, Buttons, Icon) override { return Answer::Cancel; }
    bool unexpectedError(const QString&, const QString&, bool) override { return false; }
    QString told;
};

void BM_DeductLargePlan(benchmark::State& state, test::Engine where) {
    if (where == test::Engine::Server && !test::testServer()) {
        state.SkipWithError("skipped: no test server (PLANKORA_TEST_SERVER)");
        return;
    }
    size_t patterns = 0;
    qint64 deductingMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto inst = std::make_unique<test::TestInstallation>(where);
        SilentPrompter prompter;
        ModelContext ctx(prompter);
        std::unique_ptr<CCutEngine> engine;
        try {
            auto op = std::make_shared<COperator>(ctx);
            op->Load(2);
            ctx.setOperator(op);
            deductwork::fillCatalogueAndOrders(ctx.Database(),
                                               {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
            engine = std::make_unique<CCutEngine>(ctx);
            patterns = static_cast<size_t>(deductwork::buildPlan(ctx, *engine));
        } catch (const std::exception& e) {
            state.ResumeTiming();
            state.SkipWithError(e.what());
            break;
        }
        state.ResumeTiming();
        QElapsedTimer deducting;
        deducting.start();
        const bool deducted = engine->DeductFromInventory("Ship", "Cut") == CCutEngine::DeductResult::Deducted;
        deductingMs += deducting.elapsed();
        if (!deducted) {
            state.SkipWithError(prompter.told.toUtf8().constData());
            break;
        }
        state.PauseTiming();
        ctx.Database().close();
        inst.reset();
        state.ResumeTiming();
    }
    state.counters["patterns"] = static_cast<double>(patterns);
    if (state.iterations() > 0)
        state.counters["of_write_wait"] =
            static_cast<double>(deductingMs) / static_cast<double>(state.iterations()) / db::kWriteWaitMs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_DeductLargePlan, File, test::Engine::File)
    ->Args({120, 20})->Args({694, 114})->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_DeductLargePlan, Server, test::Engine::Server)
    ->Args({120, 20})->Args({694, 114})->Unit(benchmark::kMillisecond)->Iterations(5);
