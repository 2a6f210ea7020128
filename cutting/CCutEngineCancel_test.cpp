// The progress window may run the engine off the GUI thread and set its
// cancel flag from there.

#include "cutting/testsupport/CutWorkloads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace plankora;

TEST(CutEngineCancel, ARunEndsWhenAnotherThreadSetsTheFlag) {
    // A product whose search does not end by itself in any reasonable time.
    const auto workload = cutwork::adversarialWorkload();
    MemoryCutSettings settings;
    cutwork::applyEngineSpec(workload.engine, settings);
    CCutEngine engine(settings);
    auto sets = cutwork::buildWorkSets(workload, workload.engine.units);

    std::atomic<bool> started{false};
    engine.setYieldInterval(std::chrono::microseconds(0));
    engine.setYield([&] { started = true; });
    std::thread canceller([&] {
        while (!started)
            std::this_thread::yield();
        engine.setCancelled(true);
    });
    engine.CutOrder(sets.front());
    canceller.join();
    EXPECT_TRUE(engine.Cancelled());
}
