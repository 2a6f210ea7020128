/*
 * Turns plain workload descriptions into engine input, runs the cutting engine on them and writes
 * the outcome as text that can be compared exactly. A workload passes through the settings and one
 * work set per product, the engine changes those sets in place, and the description then reads
 * both the patterns and what is left. The generators fill workloads from a random source started
 * from the seed alone. Their draws form one sequence, so adding, dropping or moving a draw shifts
 * the values drawn after it and changes the workload.
 */
#include "cutting/testsupport/CutWorkloads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace plankora::cutwork {

// Nine significant digits are enough to tell any two floats apart, and the hexadecimal form shows
// the exact bits. Widening to double loses nothing, so 0.1f prints as 0.100000001 followed by its
// hexadecimal value, and a difference in the last bit shows up in the text.
std::string exact(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.9g=%a", static_cast<double>(value), static_cast<double>(value));
    return buffer;
}

void applyEngineSpec(const EngineSpec& plan, MemoryCutSettings& settings) {
    settings.defaults[QStringLiteral("CutEng_MinBlocking")] = plan.minBlocking;
    settings.defaults[QStringLiteral("CutEng_MaxBlocking")] = plan.maxBlocking;
    // The setting names count from 1 while the vector counts from 0, so order[0] is stored under
    // CutPref_Idx1.
    for (size_t i = 0; i < plan.order.size(); ++i)
        settings.defaults[QStringLiteral("CutPref_Idx") + QString::number(i + 1)] = plan.order[i];
    // Preference types 2 to 5 map to enabled[0] to enabled[3]. On is stored as -1 and off as 0.
    for (int type = 2; type <= 5; ++type)
        settings.defaults[QStringLiteral("PrefType_Enabled") + QString::number(type)] =
            static_cast<int16_t>(plan.enabled[static_cast<size_t>(type - 2)] ? -1 : 0);
    settings.fixedInventory = plan.fixedInventory;
    settings.unitsCode = plan.units;
}

CRemainingProduct buildWorkSet(const ProductSpec& plan, int32_t units) {
    auto product = std::make_shared<CutProduct>();
    product->name = plan.name;
    product->increment = plan.increment;
    product->minimumFall = plan.minimumFall;
    product->ranks = plan.ranks;
    // The result is dereferenced directly, so there must be at least one rank. Ranks 240, 288 and
    // 192 give 288.
    product->maxRank = *std::max_element(plan.ranks.begin(), plan.ranks.end());
    product->groupSawKerf = plan.sawKerf;
    product->groupMaxWaste = plan.maxWaste;
    // One product object is shared by the work set and by its cuts, stock and blocking, so they
    // all refer to the same kerf, ranks and limits.
    CutProductRef values = product;

    CRemainingProduct workSet;
    workSet.setProduct(values, units);
    for (const auto& [length, qty] : plan.cuts)
        workSet.CutOrdersAllRemaining().Add(length, qty, values);
    for (const auto& [length, qty] : plan.stock)
        workSet.TempInventoriesAllRemaining().Add(length, qty, values);
    // A workload lists blocking as bare lengths, so each is added with a quantity of 1.
    for (const float length : plan.blocking)
        workSet.RemainingBlocking().Add(length, 1, values, nullptr, true);
    return workSet;
}

std::vector<CRemainingProduct> buildWorkSets(const Workload& workload, int32_t units) {
    std::vector<CRemainingProduct> sets;
    sets.reserve(workload.products.size());
    for (const auto& plan : workload.products)
        sets.push_back(buildWorkSet(plan, units));
    return sets;
}

std::string runWorkload(const Workload& workload, RunOptions options) {
    // Declared before the engine, so the settings are destroyed after it.
    MemoryCutSettings settings;
    applyEngineSpec(workload.engine, settings);
    // One engine serves all products, which gathers their patterns in a single list in the order
    // of the workload.
    CCutEngine engine(settings);
    engine.setLiteralSearch(options.literal);
    auto sets = buildWorkSets(workload, workload.engine.units);
    engine.setCancelled(false);
    // Taken by reference, because the description afterwards reads the remaining quantities from
    // these same sets.
    for (auto& set : sets) {
        engine.CutOrder(set);
        // A cancelled run is still described: the patterns made so far appear, and the products
        // not reached show up with their input untouched.
        if (engine.Cancelled())
            break;
    }
    return describeOutcome(engine, sets);
}

// Lists are written in the order they are held, without sorting, so a changed order of patterns,
// cuts or stock changes the text just as a changed length does. Blocking cuts carry a B after
// their length, and a missing product is written as a dash.
std::string describeOutcome(CCutEngine& engine, const std::vector<CRemainingProduct>& workSets) {
    std::string out;
    int n = 0;
    for (const auto& pattern : engine.CutPatterns()) {
        const auto& product = pattern->cutProduct();
        out += "pattern " + std::to_string(++n) + " " + (product ? product->name.toStdString() : std::string("-"));
        out += " pull " + exact(pattern->PullLength()) + " x" + std::to_string(pattern->PullQty());
        out += pattern->IsWaste() ? " waste" : "";
        out += pattern->IsPencilTrim() ? " trim" : "";
        out += " fall " + exact(pattern->GetFall()) + " total " + exact(pattern->GetTotalLength()) + "\n  cuts";
        for (const auto& cut : pattern->cuts())
            out += " " + exact(cut->Length()) + (cut->IsBlocking() ? "B" : "");
        out += "\n";
    }
    // What remains is listed per product, including entries whose quantity has reached 0 if they
    // are still in the list.
    for (const auto& set : workSets) {
        out += "left " + (set.cutProduct() ? set.cutProduct()->name.toStdString() : std::string("-")) + "\n  cuts";
        for (const auto& c : set.CutOrdersAllRemaining())
            out += " " + exact(c->Length()) + "x" + std::to_string(c->Qty());
        out += "\n  stock";
        for (const auto& s : set.TempInventoriesAllRemaining())
            out += " " + exact(s->Length()) + "x" + std::to_string(s->Qty());
        out += "\n  blocking";
        for (const auto& b : set.RemainingBlocking())
            out += " " + exact(b->Length()) + "x" + std::to_string(b->Qty());
        out += "\n";
    }
    out += "shipped " + exact(engine.CutPatterns().GetTotalLFShipped()) + " waste " +
           exact(engine.CutPatterns().GetTotalLFWaste()) + "\n";
    return out;
}

namespace {

// Rounds to the nearest millimetre and converts back: 12 inches is 304.8 mm and becomes 305 mm.
// Zero is returned as an exact 0, so a limit or rank that was zero stays so.
float wholeMillimetres(float inches) {
    return inches == 0 ? 0.0f : fromMillimetres(static_cast<int32_t>(std::lround(static_cast<double>(inches) * 25.4)));
}

}  // namespace

// Works on a copy and replaces only lengths and the units code, so quantities, preference order
// and switches match the source workload. Two lengths a sixteenth of an inch apart differ by
// 1.5875 mm, more than one rounding step, so they stay distinct.
Workload millimetreTwin(const Workload& workload) {
    Workload twin = workload;
    twin.name = workload.name + QStringLiteral(" mm");
    twin.engine.units = 2;
    twin.engine.minBlocking = wholeMillimetres(workload.engine.minBlocking);
    twin.engine.maxBlocking = wholeMillimetres(workload.engine.maxBlocking);
    for (auto& p : twin.products) {
        // Kerf and increment are set outright instead of converted, so a product that had 0 for
        // either gets 3 mm and 1 mm here.
        p.sawKerf = fromMillimetres(3);
        p.increment = fromMillimetres(1);
        p.maxWaste = wholeMillimetres(p.maxWaste);
        p.minimumFall = wholeMillimetres(p.minimumFall);
        for (float& rank : p.ranks)
            rank = wholeMillimetres(rank);
        for (auto& [length, qty] : p.cuts)
            length = wholeMillimetres(length);
        for (auto& [length, qty] : p.stock)
            length = wholeMillimetres(length);
        for (float& length : p.blocking)
            length = wholeMillimetres(length);
    }
    return twin;
}

namespace {

// The draw is made on whole sixteenths and divided afterwards, which a float holds exactly at
// these sizes: 500 becomes 31.25.
float sixteenths(Rng& rng, int32_t loInches, int32_t hiInches) {
    return static_cast<float>(rng.between(loInches * 16, hiInches * 16)) / 16.0f;
}

// Distinct lengths between lo and hi in steps, as many as asked (or as fit).
std::vector<int32_t> distinctSteps(Rng& rng, int32_t lo, int32_t hi, int32_t step, int32_t howMany) {
    std::set<int32_t> chosen;
    // From 144 to 480 in steps of 24 there are 336 / 24 + 1 = 15 positions. Capping the request at
    // that number matters, because the loop below could otherwise never collect enough distinct
    // values.
    const int32_t positions = (hi - lo) / step + 1;
    howMany = std::min(howMany, positions);
    // A repeated value leaves the set unchanged and is simply drawn again, so the number of draws
    // varies. The set also hands the lengths back in ascending order.
    while (static_cast<int32_t>(chosen.size()) < howMany)
        chosen.insert(lo + step * rng.between(0, positions - 1));
    return {chosen.begin(), chosen.end()};
}

enum class Units { Sixteenths, Metric, WholeInches };

// In each of the three unit systems a cut can be longer than all the stock drawn, such as a cut of
// 200 against stock of 144 and 168, so orders that cannot be filled are part of the mix.
ProductSpec smallProduct(Rng& rng, const QString& name, Units units, bool withBlocking) {
    ProductSpec p;
    p.name = name;
    const int32_t orders = rng.between(2, withBlocking ? 5 : 7);
    switch (units) {
    case Units::Sixteenths:
        p.sawKerf = rng.chance(75) ? 0.125f : 0.0f;
        p.increment = rng.chance(70) ? 0.0625f : 0.0f;
        for (int i = 0; i < orders; ++i)
            p.cuts.emplace_back(sixteenths(rng, 30, 200), static_cast<int16_t>(rng.between(1, 5)));
        for (int32_t len : distinctSteps(rng, 144, 480, 24, rng.between(2, 5)))
            p.stock.emplace_back(static_cast<float>(len), rng.between(1, 8));
        break;
    case Units::Metric:
        p.sawKerf = rng.chance(50) ? fromMillimetres(3) : 0.125f;
        p.increment = rng.chance(50) ? 0.0f : fromMillimetres(1);
        for (int i = 0; i < orders; ++i)
            p.cuts.emplace_back(fromMillimetres(rng.between(800, 5000)), static_cast<int16_t>(rng.between(1, 5)));
        for (int32_t mm : distinctSteps(rng, 3600, 12000, 600, rng.between(2, 5)))
            p.stock.emplace_back(fromMillimetres(mm), rng.between(1, 8));
        break;
    case Units::WholeInches:
        p.sawKerf = 0;
        p.increment = rng.chance(50) ? 12.0f : 1.0f;
        // Some lengths get an extra half inch, which puts them off the whole-inch increment chosen
        // above.
        for (int i = 0; i < orders; ++i)
            p.cuts.emplace_back(static_cast<float>(rng.between(24, 200)) + (rng.chance(20) ? 0.5f : 0.0f),
                                static_cast<int16_t>(rng.between(1, 5)));
        for (int32_t len : distinctSteps(rng, 96, 480, 24, rng.between(2, 5)))
            p.stock.emplace_back(static_cast<float>(len), rng.between(1, 8));
        break;
    }
    // Gives a limit of 0, 3, 6 or 9.
    const int32_t waste = rng.between(0, 3);
    p.maxWaste = waste == 0 ? 0.0f : static_cast<float>(waste * 3);
    p.minimumFall = static_cast<float>(24 * rng.between(0, 2));
    if (rng.chance(60)) {
        const int32_t ranked = rng.between(1, 3);
        // The slot is r plus 0 to 3, so with three ranks the highest index is 5. Slots can be
        // skipped, and two passes can hit the same one: r = 0 plus 1 and r = 1 plus 0 both write
        // slot 1, where the later value stays.
        for (int r = 0; r < ranked; ++r)
            p.ranks[static_cast<size_t>(r + rng.between(0, 3))] = static_cast<float>(24 * rng.between(2, 10));
    }
    if (withBlocking) {
        const int32_t pieces = rng.between(1, 3);
        for (int i = 0; i < pieces; ++i)
            p.blocking.push_back(units == Units::Metric ? fromMillimetres(rng.between(1500, 9000)) : sixteenths(rng, 40, 300));
    }
    return p;
}

EngineSpec randomEngine(Rng& rng, bool metric) {
    EngineSpec e;
    // The draw is made only for metric workloads, since the && stops early otherwise. Metric
    // lengths therefore occur with both units codes.
    e.units = metric && rng.chance(50) ? 2 : 1;
    if (metric) {
        // The two ranges do not overlap, so the maximum is above the minimum; in the other branch
        // it is built by adding at least 6 to the minimum.
        e.minBlocking = fromMillimetres(rng.between(250, 350));
        e.maxBlocking = fromMillimetres(rng.between(500, 700));
    } else {
        e.minBlocking = static_cast<float>(rng.between(6, 14));
        e.maxBlocking = e.minBlocking + static_cast<float>(rng.between(6, 20));
    }
    std::vector<int32_t> order{2, 3, 4, 5};
    // Shuffles from the back, swapping each place with one at or before it. Swapping keeps every
    // type from 2 to 5 in the order exactly once.
    for (size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[static_cast<size_t>(rng.between(0, static_cast<int32_t>(i)))]);
    e.order = order;
    // Each preference is drawn separately, so a workload can have several of them off, or even
    // all.
    for (auto& on : e.enabled)
        on = rng.chance(85);
    e.fixedInventory = rng.chance(10);
    return e;
}

}  // namespace

// Gives 48 small, 16 deeper and 12 busy workloads, 76 in all, in a fixed order. Names and
// generator starts depend on the seed numbers, so a new workload is best added without renumbering
// those already there.
std::vector<Workload> goldenCorpus() {
    std::vector<Workload> corpus;
    for (uint32_t seed = 1; seed <= 48; ++seed) {
        Rng rng(seed * 7919u);
        Workload w;
        // Multiples of 3 are tested first, so seed 15 is metric although it is also a multiple of
        // 5. Seeds 5, 10, 20, 25, 35 and 40 use whole inches.
        const Units units = seed % 3 == 0 ? Units::Metric : (seed % 5 == 0 ? Units::WholeInches : Units::Sixteenths);
        w.name = QStringLiteral("corpus-%1").arg(seed);
        w.engine = randomEngine(rng, units == Units::Metric);
        const int32_t products = rng.between(1, 3);
        for (int i = 0; i < products; ++i)
            w.products.push_back(smallProduct(rng, QStringLiteral("P%1").arg(i + 1), units, rng.chance(50)));
        corpus.push_back(std::move(w));
    }
    // Deeper searches: shorter pieces against the stock, more cut orders.
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        // The multiplier differs from the one in the loop above, so no workload here starts its
        // generator at a value used there: seed 1 starts at 104729 instead of 7919.
        Rng rng(seed * 104729u);
        Workload w;
        const bool metric = seed % 2 == 0;
        w.name = QStringLiteral("corpus-deep-%1").arg(seed);
        w.engine = randomEngine(rng, metric);
        ProductSpec p;
        p.name = QStringLiteral("D1");
        p.sawKerf = metric ? fromMillimetres(3) : 0.125f;
        p.increment = metric ? 0.0f : 0.0625f;
        p.maxWaste = static_cast<float>(rng.between(0, 4));
        p.minimumFall = static_cast<float>(12 * rng.between(0, 3));
        p.ranks = {96, 120};
        const int32_t orders = rng.between(6, 11);
        for (int i = 0; i < orders; ++i) {
            const float length = metric ? fromMillimetres(rng.between(350, 1500)) : sixteenths(rng, 14, 60);
            p.cuts.emplace_back(length, static_cast<int16_t>(rng.between(1, 4)));
        }
        // Metric stock counts 25 mm to the inch, which gives round lengths: 96 becomes 2400 mm and
        // 240 becomes 6000 mm.
        for (int32_t len : distinctSteps(rng, 96, 240, 24, rng.between(2, 4)))
            p.stock.emplace_back(metric ? fromMillimetres(len * 25) : static_cast<float>(len), rng.between(1, 6));
        if (rng.chance(60))
            for (int i = rng.between(1, 3); i > 0; --i)
                p.blocking.push_back(metric ? fromMillimetres(rng.between(1000, 6000)) : sixteenths(rng, 40, 240));
        w.products.push_back(std::move(p));
        corpus.push_back(std::move(w));
    }
    for (uint32_t seed = 1; seed <= 12; ++seed)
        corpus.push_back(busyWorkload(seed));
    return corpus;
}

namespace {

// The blocking count is used only when blocking is on. The stock range has 23 steps from 192 to
// 720, so the largest request made here, 14 lengths, can be met in full.
ProductSpec joistProduct(Rng& rng, const QString& name, int32_t cutOrders, bool blocking, int32_t blockingOrders,
                         int32_t fewestStock = 6, int32_t mostStock = 12) {
    ProductSpec p;
    p.name = name;
    p.sawKerf = 0.125f;
    p.increment = 0.0625f;
    p.maxWaste = 6;
    p.minimumFall = 48;
    p.ranks = {240, 288, 192};
    for (int i = 0; i < cutOrders; ++i)
        p.cuts.emplace_back(sixteenths(rng, 96, 384), static_cast<int16_t>(rng.between(1, 6)));
    for (int32_t len : distinctSteps(rng, 192, 720, 24, rng.between(fewestStock, mostStock)))
        p.stock.emplace_back(static_cast<float>(len), rng.between(5, 40));
    if (blocking)
        for (int i = 0; i < blockingOrders; ++i)
            p.blocking.push_back(sixteenths(rng, 100, 600));
    return p;
}

ProductSpec shortPieceProduct(Rng& rng, const QString& name, int32_t cutOrders, bool blocking) {
    ProductSpec p;
    p.name = name;
    p.sawKerf = 0.125f;
    p.increment = 0.0625f;
    p.maxWaste = 3;
    p.minimumFall = 24;
    p.ranks = {144, 192};
    for (int i = 0; i < cutOrders; ++i)
        p.cuts.emplace_back(sixteenths(rng, 12, 48), static_cast<int16_t>(rng.between(1, 8)));
    for (int32_t len : distinctSteps(rng, 144, 288, 24, rng.between(3, 6)))
        p.stock.emplace_back(static_cast<float>(len), rng.between(5, 30));
    if (blocking)
        p.blocking.push_back(sixteenths(rng, 100, 400));
    return p;
}

// Sets only the blocking limits; the preference order, the switches and the units code keep the
// defaults of the spec.
EngineSpec benchEngine() {
    EngineSpec e;
    e.minBlocking = 12;
    e.maxBlocking = 24;
    return e;
}

}  // namespace

Workload busyWorkload(uint32_t seed) {
    // The unsigned product wraps modulo 2 to the 32nd, which is well defined: seed 2 starts the
    // generator at 1013904226.
    Rng rng(seed * 2654435761u);
    Workload w;
    // Odd seeds are metric here, while in the deeper part of the corpus the even ones are. The
    // units code keeps its default for both.
    const bool metric = seed % 2 == 1;
    w.name = QStringLiteral("busy-%1").arg(seed);
    w.engine.minBlocking = metric ? fromMillimetres(300) : 12;
    w.engine.maxBlocking = metric ? fromMillimetres(600) : 24;
    // Among the seeds 1 to 12 used by the corpus, only seed 7 turns fixed inventory on.
    w.engine.fixedInventory = seed % 7 == 0;
    ProductSpec p;
    p.name = QStringLiteral("B1");
    p.sawKerf = metric ? fromMillimetres(3) : 0.125f;
    p.increment = metric ? fromMillimetres(1) : 0.0625f;
    p.maxWaste = static_cast<float>(rng.between(1, 3));
    p.minimumFall = 24;
    p.ranks = {48, 96};
    const int32_t orders = rng.between(8, 14);
    for (int i = 0; i < orders; ++i) {
        const float length = metric ? fromMillimetres(rng.between(300, 1200))
                                    : static_cast<float>(rng.between(12 * 16, 48 * 16)) / 16.0f;
        p.cuts.emplace_back(length, static_cast<int16_t>(rng.between(2, 8)));
    }
    // The metric lengths are close to the inch ones: 144 inches is 3657.6 mm against 3660 here.
    const std::vector<int32_t> stock = metric ? std::vector<int32_t>{3660, 4880, 6100} : std::vector<int32_t>{144, 192, 240};
    for (int32_t len : stock)
        p.stock.emplace_back(metric ? fromMillimetres(len) : static_cast<float>(len), rng.between(2, 12));
    for (int i = rng.between(1, 3); i > 0; --i)
        p.blocking.push_back(metric ? fromMillimetres(rng.between(2000, 8000)) : static_cast<float>(rng.between(80, 320)));
    w.products.push_back(std::move(p));
    return w;
}

namespace {

// Preference order shuffled by the seed, every preference on.
std::vector<int32_t> shuffledOrder(Rng& rng) {
    std::vector<int32_t> order{2, 3, 4, 5};
    for (size_t i = order.size() - 1; i > 0; --i)
        std::swap(order[i], order[static_cast<size_t>(rng.between(0, static_cast<int32_t>(i)))]);
    return order;
}

// Short pieces of one product: lengths in sixteenths from lo to hi inches.
ProductSpec manyShortPieces(Rng& rng, const QString& name, int32_t orders, int32_t lo, int32_t hi, int32_t maxQty) {
    ProductSpec p;
    p.name = name;
    p.sawKerf = rng.chance(75) ? 0.125f : 0.0f;
    p.increment = 0.0625f;
    p.maxWaste = static_cast<float>(rng.between(1, 4));
    p.minimumFall = static_cast<float>(12 * rng.between(1, 3));
    p.ranks = {96, 144, static_cast<float>(24 * rng.between(2, 8))};
    std::set<int32_t> lengths;
    // There is no cap here, so the range must hold at least as many sixteenths as orders are asked
    // for, or the loop would not end. From 12 to 36 inches there are 385, well above the 60 asked
    // for at most. The set makes the cuts distinct and ascending.
    while (static_cast<int32_t>(lengths.size()) < orders)
        lengths.insert(rng.between(lo * 16, hi * 16));
    for (const int32_t sixteenths : lengths)
        p.cuts.emplace_back(static_cast<float>(sixteenths) / 16.0f, static_cast<int16_t>(rng.between(1, maxQty)));
    return p;
}

}  // namespace

Workload crowdedWorkload(uint32_t seed) {
    Rng rng(seed * 40503u + 7u);
    Workload w;
    w.name = QStringLiteral("crowded-%1").arg(seed);
    w.engine.order = shuffledOrder(rng);
    // Odd seeds run with both blocking limits at 0, even ones with 8 and 16.
    const bool limits = seed % 2 == 0;
    w.engine.minBlocking = limits ? 8.0f : 0.0f;
    w.engine.maxBlocking = limits ? 16.0f : 0.0f;
    ProductSpec p = manyShortPieces(rng, QStringLiteral("C1"), rng.between(30, 60), 12, 36, 3);
    // All four lengths 120, 144, 168 and 192 are stocked, and only their quantities are random.
    for (int32_t len = 120; len <= 192; len += 24)
        p.stock.emplace_back(static_cast<float>(len), rng.between(3, 20));
    for (int i = rng.between(1, 3); i > 0; --i)
        p.blocking.push_back(static_cast<float>(rng.between(60, 240)));
    w.products.push_back(std::move(p));
    return w;
}

Workload bigRunWorkload(uint32_t seed) {
    Rng rng(seed * 9973u + 1u);
    Workload w;
    w.name = QStringLiteral("big-%1").arg(seed);
    w.engine.order = shuffledOrder(rng);
    const bool limits = seed % 2 == 0;
    w.engine.minBlocking = limits ? static_cast<float>(rng.between(6, 14)) : 0.0f;
    // Reads the minimum set on the line before, so the two assignments must stay in this order.
    w.engine.maxBlocking = limits ? w.engine.minBlocking + static_cast<float>(rng.between(6, 20)) : 0.0f;
    ProductSpec p = manyShortPieces(rng, QStringLiteral("R1"), rng.between(40, 60), 12, 48, 8);
    for (int32_t len : distinctSteps(rng, 144, 432, 24, rng.between(3, 8)))
        p.stock.emplace_back(static_cast<float>(len), rng.between(5, 40));
    for (int i = rng.between(1, 4); i > 0; --i)
        p.blocking.push_back(static_cast<float>(rng.between(100, 600)));
    w.products.push_back(std::move(p));
    return w;
}

Workload typicalWorkload(uint32_t seed) {
    Rng rng(seed);
    Workload w;
    w.name = QStringLiteral("typical");
    w.engine = benchEngine();
    // Ten products, of which the first two get four blocking pieces each.
    for (int i = 0; i < 10; ++i)
        w.products.push_back(joistProduct(rng, QStringLiteral("J%1").arg(i + 1), rng.between(8, 20), i < 2, 4));
    return w;
}

Workload largeWorkload(uint32_t seed) {
    Rng rng(seed);
    Workload w;
    w.name = QStringLiteral("large");
    w.engine = benchEngine();
    for (int i = 0; i < 30; ++i) {
        const QString name = QStringLiteral("L%1").arg(i + 1);
        // The products L11 and L21 are made of short pieces, and only L11 of the two has blocking.
        if (i == 10 || i == 20) {
            w.products.push_back(shortPieceProduct(rng, name, rng.between(10, 25), i == 10));
            continue;
        }
        // The first five products carry 90 to 120 cut orders each, which puts much of the load at
        // the start of the run.
        const int32_t cutOrders = i < 5 ? rng.between(90, 120) : rng.between(5, 30);
        // Blocking falls on i = 0, 6, 12, 18 and 24. Its count is drawn for the other products
        // too, so switching blocking on or off for one of them does not by itself remove this
        // draw.
        w.products.push_back(joistProduct(rng, name, cutOrders, i % 6 == 0, rng.between(5, 25), 10, 14));
    }
    return w;
}

Workload adversarialWorkload(uint32_t seed) {
    Rng rng(seed);
    Workload w;
    w.name = QStringLiteral("adversarial");
    w.engine = benchEngine();
    ProductSpec p;
    p.name = QStringLiteral("A1");
    p.sawKerf = 0.125f;
    p.increment = 0.0625f;
    p.maxWaste = 3;
    p.minimumFall = 24;
    p.ranks = {192, 240};
    // Sixty orders of similar short lengths give a very large number of possible combinations: up
    // to 20 cuts of 14 fit a 288 piece, taking 282.375 with their kerfs.
    for (int i = 0; i < 60; ++i)
        p.cuts.emplace_back(sixteenths(rng, 14, 30), static_cast<int16_t>(rng.between(1, 6)));
    // There are exactly five steps from 192 to 288, so all five lengths are always chosen; the
    // draws spent on finding them still move the generator on.
    for (int32_t len : distinctSteps(rng, 192, 288, 24, 5))
        p.stock.emplace_back(static_cast<float>(len), rng.between(10, 40));
    for (int i = 0; i < 4; ++i)
        p.blocking.push_back(sixteenths(rng, 200, 800));
    w.products.push_back(std::move(p));
    return w;
}

}  // namespace plankora::cutwork
