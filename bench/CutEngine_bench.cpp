// The cut engine on generated workloads: a typical day's cut, a large one,
// big runs of short pieces of one product, and an adversarial product, each
// also as a metric dealer types it (whole millimetres, a 3 mm kerf, a 1 mm
// increment). Each run builds its work sets afresh (not timed) and optimises
// every product.

#include "Clocks.h"
#include "cutting/testsupport/CutWorkloads.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace plankora;

namespace {

using Clock = std::chrono::steady_clock;

// The processor time of this thread: a run's figure that other work on a
// shared machine does not stretch.
double threadSeconds() { return bench::threadCpuMs() / 1000.0; }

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

// Argument 1, when given: 1 for the workload's millimetre twin.
cutwork::Workload inUnits(cutwork::Workload workload, const benchmark::State& state, int argument) {
    return state.range(argument) != 0 ? cutwork::millimetreTwin(workload) : workload;
}

void BM_CutTypical(benchmark::State& state) { runAll(state, inUnits(cutwork::typicalWorkload(), state, 1)); }
void BM_CutLarge(benchmark::State& state) { runAll(state, inUnits(cutwork::largeWorkload(), state, 1)); }
// One short-piece product in millimetres whose deeper levels stay busy: the
// walk without pruning.
void BM_CutBusyMetric(benchmark::State& state) { runAll(state, cutwork::busyWorkload(15)); }

// The adversarial product run until it finishes or a time limit passes; the
// limit is set as the operator's Cancel through the yield, as the progress
// window does.
struct AdversarialRun {
    double seconds = 0;        // until CutOrder returned
    double cpuSeconds = 0;     // of processor time
    double cancelDelayMs = 0;  // from setting Cancelled to CutOrder returning
    bool finished = false;
    int patterns = 0;
};

AdversarialRun runAdversarial(std::chrono::milliseconds limit, bool literal, bool millimetres = false) {
    const auto workload =
        millimetres ? cutwork::millimetreTwin(cutwork::adversarialWorkload()) : cutwork::adversarialWorkload();
    MemoryCutSettings settings;
    cutwork::applyEngineSpec(workload.engine, settings);
    CCutEngine engine(settings);
    engine.setLiteralSearch(literal);
    auto sets = cutwork::buildWorkSets(workload, workload.engine.units);
    const auto start = Clock::now();
    const double cpu = threadSeconds();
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
    run.cpuSeconds = threadSeconds() - cpu;
    run.finished = !engine.Cancelled();
    if (!run.finished)
        run.cancelDelayMs = std::chrono::duration<double, std::milli>(end - cancelledAt).count();
    run.patterns = engine.CutPatterns().Count();
    return run;
}

// A big house job of one product, one run per seed, in sixteenths or in
// millimetres; a run still going after a minute is cancelled through the
// yield (finished = 0). limit_ratio: the run's processor time over a tenth of
// a second.
void BM_CutBigRun(benchmark::State& state) {
    const auto workload = inUnits(cutwork::bigRunWorkload(static_cast<uint32_t>(state.range(0))), state, 1);
    bool finished = true;
    size_t patterns = 0;
    double seconds = 0;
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
        const double cpu = threadSeconds();
        engine.CutOrder(sets.front());
        seconds = threadSeconds() - cpu;
        finished = finished && !engine.Cancelled();
        patterns = static_cast<size_t>(engine.CutPatterns().Count());
    }
    state.counters["limit_ratio"] = seconds / 0.1;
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
        const auto run = runAdversarial(std::chrono::seconds(60), literal, state.range(1) != 0);
        state.counters["finished"] = run.finished ? 1 : 0;
        state.counters["seconds"] = run.seconds;
        state.counters["limit_ratio"] = run.cpuSeconds / 0.1;
        state.counters["cancel_delay_ms"] = run.cancelDelayMs;
        state.counters["patterns"] = run.patterns;
    }
}

}  // namespace

// Argument 0: the fast search; 1: the node-by-node search it is checked
// against. Argument 1: 0 in sixteenths, 1 the millimetre twin.
BENCHMARK(BM_CutTypical)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutLarge)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(3);
// The big runs: seeds 1 to 16, then 137 and 301, the slowest two of the
// first 400 seeds; each in sixteenths and in millimetres.
BENCHMARK(BM_CutBigRun)
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 137, 301}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_CutBusyMetric)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CutAdversarialCancel)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CutAdversarialToFinish)->Args({0, 0})->Args({0, 1})->Unit(benchmark::kMillisecond)->Iterations(1);
