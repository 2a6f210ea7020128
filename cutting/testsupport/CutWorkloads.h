#pragma once

// Work sets built in memory for the engine's tests and benchmarks: plain
// descriptions of products, their cut orders, stock and blocking, a
// generator of reproducible workloads, and a text record of a run's complete
// outcome (floats written exactly, as hexadecimal).

#include "cutting/CCutEngine.h"
#include "cutting/CRemainingProduct.h"
#include "cutting/CutSettings.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace plankora::cutwork {

struct ProductSpec {
    QString name;
    float sawKerf = 0.125f;
    float maxWaste = 0;
    float increment = 0.0625f;
    float minimumFall = 0;
    std::array<float, 10> ranks{};
    std::vector<std::pair<float, int16_t>> cuts;    // length, pieces
    std::vector<std::pair<float, int32_t>> stock;   // length, pieces available
    std::vector<float> blocking;                    // lineal length per blocking order
};

struct EngineSpec {
    float minBlocking = 0;
    float maxBlocking = 0;
    bool fixedInventory = false;
    int32_t units = 1;
    std::vector<int32_t> order{2, 3, 4, 5};  // preference types by position
    std::array<bool, 4> enabled{true, true, true, true};  // by type 2 to 5
};

struct Workload {
    QString name;
    EngineSpec engine;
    std::vector<ProductSpec> products;
};

// Stores the engine settings of the workload (preference order, enabled
// flags, blocking limits, fixed inventory, units) in the settings.
void applyEngineSpec(const EngineSpec& plan, MemoryCutSettings& settings);
// One work set per product, with its lists filled by the ascending insert.
std::vector<CRemainingProduct> buildWorkSets(const Workload& workload, int32_t units);
CRemainingProduct buildWorkSet(const ProductSpec& plan, int32_t units);

// A run of the whole workload: settings, engine, work sets, CutOrder for
// each product until Cancelled. The outcome text is returned.
struct RunOptions {
    bool literal = false;
};
std::string runWorkload(const Workload& workload, RunOptions options = {});

// The complete outcome: every completed pattern, then per work set the cut
// orders, stock and blocking left.
std::string describeOutcome(CCutEngine& engine, const std::vector<CRemainingProduct>& workSets);
std::string exact(float value);

// Reproducible random numbers: the standard Mersenne twister, whose output is
// fixed by the standard, with the ranges worked out here.
class Rng {
public:
    explicit Rng(uint32_t seed) : engine_(seed) {}
    // A whole number from lo to hi inclusive.
    int32_t between(int32_t lo, int32_t hi) {
        const uint32_t span = static_cast<uint32_t>(hi - lo) + 1u;
        return lo + static_cast<int32_t>(engine_() % span);
    }
    bool chance(int32_t percent) { return between(1, 100) <= percent; }

private:
    std::mt19937 engine_;
};

// Millimetres as decimal inches, in single precision.
inline float fromMillimetres(int32_t mm) { return static_cast<float>(mm) / 25.4f; }

// The same workload as a metric dealer types it: every length, limit and
// ranked length rounded to whole millimetres, a saw kerf of 3 mm and a
// length increment of 1 mm.
Workload millimetreTwin(const Workload& workload);

// The golden corpus: small workloads of every kind the engine meets.
std::vector<Workload> goldenCorpus();

// Many short cut orders with several pieces each against few stock lengths,
// in sixteenths (even seeds) or millimetres (odd seeds), with blocking: the
// deeper levels stay busy.
Workload busyWorkload(uint32_t seed);

// One product with many short cut orders (30 to 60) against short stock, in
// sixteenths: as busy as the node-by-node search can still finish.
Workload crowdedWorkload(uint32_t seed);

// One big house job of one product: 40 to 60 cut orders of 12 to 48 inches
// against stock of 144 to 432 inches, every preference on in an order of the
// seed's, blocking limits set (even seeds) or at 0 and 0 (odd seeds).
Workload bigRunWorkload(uint32_t seed);

// The benchmark workloads.
Workload typicalWorkload(uint32_t seed = 1);
Workload largeWorkload(uint32_t seed = 2);
Workload adversarialWorkload(uint32_t seed = 3);

}  // namespace plankora::cutwork
