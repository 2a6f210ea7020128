// The cut engine on generated workloads: a typical day's cut, a large one,
// big runs of short pieces of one product, and an adversarial product. Each run
// builds its work sets afresh (not timed) and optimises every product.

#include "cutting/testsupport/CutWorkloads.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace plankora;

namespace {

using Clock = std::chrono::steady_clock;

void runAll(benchmark::State& state, const cutwork::Workload& workload) {
    const bool literal = state.range(0) != 0;
    size_t patterns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryCutSettings settings;
        cutwork::applyEngineSpec(workload.engine, settings);
        CCutEngine engine(settings);
        engine.setLiteralSearch(literal);
        engine.setYield([] {});
        engine.setYieldInterval(std::chrono::milliseconds(15));
        auto sets = cutwork::buildWorkSets(workload, workload.engine.units);
        state.ResumeTiming();
        for (auto& set : sets) {
            engine.CutOrder(set);
            if (engine.Cancelled())
                break;
        }
        patterns = static_cast<size_t>(engine.CutPatterns().Count());
    }
    state.counters["patterns"] = static_cast<double>(patterns);
}

void BM_CutTypical(benchmark::State& state) { runAll(state, cutwork::typicalWorkload()); }
void BM_CutLarge(benchmark::State& state) { runAll(state, cutwork::largeWorkload()); }
// One short-piece product in millimetres whose deeper levels stay busy: the
// walk without pruning.
void BM_CutBusyMetric(benchmark::State& state) { runAll(state, cutwork::busyWorkload(15)); }

// The adversarial product run until it finishes or a time limit passes; the
// limit is set as the operator's Cancel through the yield, as the progress
// window does.
struct AdversarialRun {
    double seconds = 0;        // until CutOrder returned
    double cancelDelayMs = 0;  // from setting Cancelled to CutOrder returning
    bool finished = false;
    int patterns = 0;
};

AdversarialRun runAdversarial(std::chrono::milliseconds limit, bool literal) {
    const auto workload = cutwork::adversarialWorkload();
    MemoryCutSettings settings;
    cutwork::applyEngineSpec(workload.engine, settings);
    CCutEngine engine(settings);
    engine.setLiteralSearch(literal);
    auto sets = cutwork::buildWorkSets(workload, workload.engine.units);
    const auto start = Clock::now();
    Clock::time_point cancelledAt{};
    engine.setYieldInterval(std::chrono::milliseconds(15));
    engine.setYield([&] {
        if (!engine.Cancelled() && Clock::now() - start >= limit) {
            engine.setCancelled(true);
            cancelledAt = Clock::now();
        }
    });
    engine.CutOrder(sets.front());
    const auto end = Clock::now();
    AdversarialRun run;
    run.seconds = std::chrono::duration<double>(end - start).count();
    run.finished = !engine.Cancelled();
    if (!run.finished)
        run.cancelDelayMs = std::chrono::duration<double, std::milli>(end - cancelledAt).count();
    run.patterns = engine.CutPatterns().Count();
    return run;
}

// A big house job of one product, one run per seed; a run still going after
// a minute is cancelled through the yield (finished = 0).
void BM_CutBigRun(benchmark::State& state) {
    const auto workload = cutwork::bigRunWorkload(static_cast<uint32_t>(state.range(0)));
    bool finished = true;
    size_t patterns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        MemoryCutSettings settings;
        cutwork::applyEngineSpec(workload.engine, settings);
        CCutEngine engine(settings);
        auto sets = cutwork::buildWorkSets(workload, workload.engine.units);
        engine.setYieldInterval(std::chrono::milliseconds(15));
        const auto start = Clock::now();
        engine.setYield([&] {
            if (Clock::now() - start >= std::chrono::seconds(60))
                engine.setCancelled(true);
        });
        state.ResumeTiming();
        engine.CutOrder(sets.front());
        finished = finished && !engine.Cancelled();
        patterns = static_cast<size_t>(engine.CutPatterns().Count());
    }
    state.counters["finished"] = finished ? 1 : 0;
    state.counters["patterns"] = static_cast<double>(patterns);
    state.counters["cut_orders"] = static_cast<double>(workload.products.front().cuts.size());
}

void BM_CutAdversarialCancel(benchmark::State& state) {
    const bool literal = state.range(0) != 0;
    double delay = 0;
    for (auto _ : state) {
        const auto run = runAdversarial(std::chrono::milliseconds(200), literal);
        delay = run.cancelDelayMs;
        state.SetIterationTime(run.cancelDelayMs / 1000.0);
    }
    state.counters["cancel_delay_ms"] = delay;
}

void BM_CutAdversarialToFinish(benchmark::State& state) {
    const bool literal = state.range(0) != 0;
    for (auto _ : state) {
        const auto run = runAdversarial(std::chrono::seconds(60), literal);
        state.counters["finished"] = run.finished ? 1 : 0;
        state.counters["seconds"] = run.seconds;
        state.counters["cancel_delay_ms"] = run.cancelDelayMs;
        state.counters["patterns"] = run.patterns;
    }
}

}  // namespace

// Argument 0: the fast search; 1: the node-by-node search it is checked
// against.
BENCHMARK(BM_CutTypical)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutLarge)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
// The big runs: seeds 1 to 16, then 137 and 301, the slowest two of the
// first 400 seeds.
BENCHMARK(BM_CutBigRun)->DenseRange(1, 16)->Arg(137)->Arg(301)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CutBusyMetric)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CutAdversarialCancel)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CutAdversarialToFinish)->Arg(0)->Unit(benchmark::kSecond)->Iterations(1);
