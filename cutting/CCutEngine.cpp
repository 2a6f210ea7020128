#include "CCutEngine.h"

#include "core/context/Convert.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "core/context/RuntimeError.h"
#include "model/COrder.h"
#include "model/CVelstronImport.h"
#include "model/ModelContext.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace plankora {

namespace {

const QString kMinBlocking = QStringLiteral("CutEng_MinBlocking");
const QString kMaxBlocking = QStringLiteral("CutEng_MaxBlocking");

// The cut count of the last level of a fewest-cuts-first stage.
int16_t lastCutCount(int32_t type, float sawKerf) {
    switch (type) {
    case 1: return sawKerf > 0 ? 4 : 6;
    case 2: return 7;
    case 3: return 4;
    case 4: return 9;
    default: return 1;
    }
}

}  // namespace

CCutEngine::CCutEngine(ModelContext& context)
    : context_(&context),
      ownSettings_(std::make_unique<ContextCutSettings>(context)),
      settings_(ownSettings_.get()),
      ordersToBeCut_(std::make_unique<COrdersCollection>(context)),
      cutPatterns_(std::make_shared<cCutPatterns>()),
      cutOrderRemaining_(std::make_shared<cCutOrders>()),
      inventoryRemaining_(std::make_shared<cTempInventories>()) {}

CCutEngine::CCutEngine(CutSettings& settings)
    : settings_(&settings),
      cutPatterns_(std::make_shared<cCutPatterns>()),
      cutOrderRemaining_(std::make_shared<cCutOrders>()),
      inventoryRemaining_(std::make_shared<cTempInventories>()) {}

CCutEngine::~CCutEngine() = default;

COrdersCollection& CCutEngine::OrdersToBeCut() {
    if (!ordersToBeCut_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    return *ordersToBeCut_;
}

// ---- Settings ----

float CCutEngine::limit(float& held, const QString& token) {
    if (held < 0.0f) {
        float value = 0.0f;
        if (const auto stored = settings_->globalDefault(token))
            value = convert::to<float>(*stored);
        held = value;
    }
    return held;
}

void CCutEngine::setLimit(float& held, const QString& token, float value) {
    held = value;
    settings_->saveGlobalDefault(token, value);
}

float CCutEngine::MinBlocking() { return limit(minBlocking_, kMinBlocking); }
void CCutEngine::setMinBlocking(float value) { setLimit(minBlocking_, kMinBlocking, value); }
float CCutEngine::MaxBlocking() { return limit(maxBlocking_, kMaxBlocking); }
void CCutEngine::setMaxBlocking(float value) { setLimit(maxBlocking_, kMaxBlocking, value); }

CCutPreferences& CCutEngine::CutPreferenceList() {
    if (!cutPreferenceList_)
        cutPreferenceList_ = std::make_unique<CCutPreferences>(*settings_);
    return *cutPreferenceList_;
}

void CCutEngine::Refresh() {
    currentMaxWaste_ = 0;
    minBlocking_ = -1.0f;
    maxBlocking_ = -1.0f;
    CutPreferenceList().Refresh();
}

void CCutEngine::ClearPatterns(CRemainingProduct& currentProduct) {
    currentProduct = CRemainingProduct();
    cutPatterns_ = std::make_shared<cCutPatterns>();
}

// ---- Events and yields ----

void CCutEngine::raiseChangeOptimizationType(const QString& name) {
    if (changeOptimizationType_)
        changeOptimizationType_(name);
}

void CCutEngine::yieldNow() {
    if (!yield_)
        return;
    if (yieldInterval_.count() > 0) {
        // Reading the clock costs more than most fit tests: look at it only
        // every 64th time.
        if ((++yieldTicks_ & 63u) != 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastYield_ < yieldInterval_)
            return;
        lastYield_ = now;
    }
    yield_();
}

void CCutEngine::yieldWhileSearching() {
    if (yield_ && yieldInterval_.count() > 0)
        yieldNow();
}

// ---- CutOrder and the stage drivers ----

void CCutEngine::CutOrder(CRemainingProduct& remainingProduct) {
    if (changeProduct_)
        changeProduct_(remainingProduct.cutProduct() ? remainingProduct.cutProduct()->name : QString());
    currentMaxWaste_ = remainingProduct.MaxWaste();
    cutOrderRemaining_ = remainingProduct.cutOrdersList();
    inventoryRemaining_ = remainingProduct.inventoryList();

    const auto bothLists = [&] {
        return !remainingProduct.TempInventoriesAllRemaining().empty() && !remainingProduct.CutOrdersAllRemaining().empty();
    };

    if (bothLists()) {
        raiseChangeOptimizationType(QStringLiteral("Perfect Match"));
        OptimizeFewestCutsFirst(1, remainingProduct);
        if (cancelled_)
            return;
    }

    CCutPreferences& preferences = CutPreferenceList();
    for (int16_t position = 1; position <= preferences.Count(); ++position) {
        if (cancelled_)
            break;
        CCutPreference& preference = preferences.Item(position);
        if (!preference.Enabled())
            continue;
        raiseChangeOptimizationType(preference.Caption());
        switch (preference.CutPreferenceType()) {
        case 2:
            if (currentMaxWaste_ > 0 && bothLists())
                OptimizeFewestCutsFirst(2, remainingProduct);
            break;
        case 3:
            if (!settings_->useFixedInventory() && bothLists())
                OptimizeFewestCutsFirst(3, remainingProduct);
            break;
        case 4:
            if (!remainingProduct.RemainingBlocking().empty() && bothLists())
                OptimizeFewestCutsFirst(4, remainingProduct);
            break;
        case 5:
            if (!settings_->useFixedInventory() && bothLists())
                OptimizeMostCutsFirst(5, remainingProduct);
            break;
        default: break;
        }
    }
}

bool CCutEngine::CheckBetweenLevels(int32_t type, CRemainingProduct& product, float threshold) {
    RemoveEmptyCutOrders(product.CutOrdersAllRemaining());
    yieldNow();
    if (product.CutOrdersAllRemaining().empty())
        return false;
    if (product.TempInventoriesAllRemaining().longest() - GridLength(threshold) <= GridLength())
        return false;
    return HasBlockingAboveMinimum(type, product.RemainingBlocking()) && !cancelled_;
}

void CCutEngine::OptimizeFewestCutsFirst(int32_t type, CRemainingProduct& product) {
    float threshold = 0;
    if (type == 3) {
        threshold = 32000;
        const auto& values = product.cutProduct();
        for (int r = 1; r <= 10; ++r) {
            const float rank = values ? values->rank(r) : 0.0f;
            if (rank < threshold && rank != 0)
                threshold = rank;
        }
        if (threshold == 32000)
            return;
    }
    cCutOrders& cutOrders = product.CutOrdersAllRemaining();
    cTempInventories& inventory = product.TempInventoriesAllRemaining();
    cCutOrders& blocking = product.RemainingBlocking();
    if (inventory.longest() - GridLength(threshold) <= GridLength())
        return;

    TrySingleCutPatterns(type, cutOrders, inventory, blocking, threshold);
    const int16_t last = lastCutCount(type, product.SawKerfValue());
    for (int16_t n = 2; n <= last; ++n) {
        if (!CheckBetweenLevels(type, product, threshold))
            return;
        if (!TryPatternsOfCuts(n, type, cutOrders, inventory, blocking, threshold, product.IncrementLength(),
                               product.SawKerfValue()))
            return;
    }
    CheckBetweenLevels(type, product, threshold);
}

void CCutEngine::OptimizeMostCutsFirst(int32_t type, CRemainingProduct& product) {
    const float threshold = product.cutProduct() ? product.cutProduct()->minimumFall : 0.0f;
    cCutOrders& cutOrders = product.CutOrdersAllRemaining();
    cTempInventories& inventory = product.TempInventoriesAllRemaining();
    cCutOrders& blocking = product.RemainingBlocking();
    if (inventory.longest() - GridLength(threshold) <= GridLength())
        return;
    for (int16_t n = 5; n >= 2; --n) {
        TryPatternsOfCuts(n, type, cutOrders, inventory, blocking, threshold, product.IncrementLength(),
                          product.SawKerfValue());
        if (!CheckBetweenLevels(type, product, threshold))
            return;
    }
    TrySingleCutPatterns(type, cutOrders, inventory, blocking, threshold);
    RemoveEmptyCutOrders(cutOrders);
    yieldNow();
}

bool CCutEngine::HasBlockingAboveMinimum(int32_t type, const cCutOrders& blocking) {
    if (type != 4)
        return true;
    const GridLength minimum(MinBlocking());
    for (const auto& order : blocking)
        if (order->gridLength() > minimum)
            return true;
    return false;
}

void CCutEngine::RemoveEmptyCutOrders(cCutOrders& cutOrders) {
    for (int16_t i = static_cast<int16_t>(cutOrders.Count()); i >= 1; --i)
        if (cutOrders.Item(i)->Qty() == 0)
            cutOrders.Remove(i);
}

void CCutEngine::RemoveEmptyTempInventories(cTempInventories& inventory) {
    for (int16_t i = static_cast<int16_t>(inventory.Count()); i >= 1; --i)
        if (inventory.Item(i)->Qty() == 0)
            inventory.Remove(i);
}

// ---- Fitting and applying ----

bool CCutEngine::FitPattern(int32_t type, cCutPatternRef& candidate, cTempInventories& inventory, cCutOrders& blocking) {
    yieldNow();
    if (candidateTrace_)
        candidateTrace_(type, *candidate);
    GridLength total = candidate->gridTotal();
    if (type == 3)
        total = total + candidate->gridKerf();
    return fitFrom(type, candidate, inventory, blocking, total, 1);
}

bool CCutEngine::fitFrom(int32_t type, cCutPatternRef& candidate, cTempInventories& inventory, cCutOrders& blocking,
                         GridLength total, int firstPosition) {
    const CutProductRef product = candidate->cutProduct();
    bool applied = false;
    bool appendedBlocking = false;
    cTempInventoryRef used;
    const int count = inventory.Count();
    for (int position = firstPosition; position <= count && !applied; ++position) {
        const cTempInventoryRef entry = inventory.Item(position);
        const GridLength length = entry->gridLength();
        if (total > length)
            continue;
        switch (type) {
        case 1:
            if (total == length)
                applied = ApplyPattern(false, false, candidate, entry, inventory, blocking, appendedBlocking);
            break;
        case 2: {
            const GridLength shortest = length - GridLength(currentMaxWaste_);
            if (shortest <= total && total < length)
                applied = ApplyPattern(true, false, candidate, entry, inventory, blocking, appendedBlocking);
            break;
        }
        case 3:
            for (int r = 1; r <= 10 && !applied; ++r) {
                const GridLength withRank = GridLength(product ? product->rank(r) : 0.0f) + total;
                if (withRank == length)
                    applied = ApplyPattern(false, false, candidate, entry, inventory, blocking, appendedBlocking);
            }
            break;
        case 4: {
            const GridLength shortest = GridLength(MinBlocking()) + total;
            const GridLength longest = GridLength(MaxBlocking()) + total;
            if (shortest <= length && longest >= length)
                applied = ApplyPattern(false, true, candidate, entry, inventory, blocking, appendedBlocking);
            break;
        }
        case 5: {
            const GridLength room = length - GridLength(product ? product->minimumFall : 0.0f);
            if (room >= total)
                applied = ApplyPattern(false, false, candidate, entry, inventory, blocking, appendedBlocking);
            break;
        }
        default: break;
        }
        if (applied)
            used = entry;
    }

    if (type == 4 && applied) {
        // Cut the same stock again for the next blocking piece, as long as
        // each application ended in a blocking cut (a candidate that filled
        // the stock exactly got none, and nothing is left to repeat).
        while (appendedBlocking && candidate->GetNumberOfCuts() > 1) {
            auto next = std::make_shared<cCutPattern>(settings_);
            const auto& cuts = candidate->cuts();
            for (size_t i = 0; i + 1 < cuts.size(); ++i)
                next->AddCut(cuts[i]);
            candidate = next;
            if (!ApplyPattern(false, true, candidate, used, inventory, blocking, appendedBlocking))
                break;
        }
    }

    if (!applied)
        return false;
    RemoveEmptyTempInventories(inventory);
    return true;
}

bool CCutEngine::ApplyPattern(bool waste, bool makeBlocking, cCutPatternRef& candidate, const cTempInventoryRef& entry,
                              cTempInventories& inventory, cCutOrders& blocking, bool& appendedBlocking) {
    appendedBlocking = false;
    cCutPattern& pattern = *candidate;
    int16_t pull = static_cast<int16_t>(pattern.GetPossibleQuantity());
    if (entry->Qty() < pull)
        pull = static_cast<int16_t>(entry->Qty());

    if (makeBlocking) {
        pattern.setPullLength(entry->gridLength());
        const GridLength fall = pattern.gridFall();
        if (fall != GridLength()) {
            const GridLength piece = fall - pattern.gridKerf();
            float count = 0;
            // A piece of 0 or less is no blocking for any order.
            if (piece > GridLength()) {
                for (const auto& order : blocking) {
                    auto cut = [&](GridLength length) {
                        auto blockingCut = std::make_shared<cCutOrder>();
                        blockingCut->setLength(length);
                        blockingCut->setQty(order->Qty());
                        blockingCut->setProduct(order->cutProduct());
                        blockingCut->setOrderDetail(order->OrderDetail());
                        blockingCut->setIsBlocking(order->IsBlocking());
                        pattern.AddCut(blockingCut);
                        appendedBlocking = true;
                    };
                    const GridLength length = order->gridLength();
                    if (length == piece) {
                        if (pull >= 1) {
                            pull = 1;
                            count = 1;
                            cut(length);
                            order->setLength(GridLength());
                            break;
                        }
                    } else if (length > piece) {
                        // The count of pieces is taken in single precision,
                        // on whole inches when both divide.
                        const int32_t wholeLength = toInt32(length.inches());
                        const int32_t wholePiece = toInt32(piece.inches());
                        // A piece below half an inch has no whole divisor.
                        if (wholePiece != 0 && wholeLength % wholePiece == 0) {
                            count = length.inches() / piece.inches();
                        } else {
                            float copy = length.inches();
                            count = RoundDownToMultiple(copy, piece.inches());
                        }
                        if (count < pull)
                            pull = toInt16(count);
                        cut(piece);
                        order->setLength(length - pull * piece);
                        break;
                    }
                }
            }
            if (count == 0)
                pull = 0;
        }
    }

    pattern.setPullLength(entry->gridLength());
    pattern.setPulledStockLength(entry->StockLength());
    pattern.setPullQty(pull);
    pattern.setIsWaste(waste);
    for (const auto& c : pattern.cuts())
        c->setQty(static_cast<int16_t>(c->Qty() - pull));
    if (pull == 0)
        return false;

    // Chain onto a completed pattern whose fall is the length pulled.
    const int completed = cutPatterns_->Count();
    for (int p = 1; p <= completed; ++p) {
        const cCutPatternRef previous = cutPatterns_->Item(p);
        if (!SameProduct(previous->cutProduct(), pattern.cutProduct()) || previous->gridFall() != pattern.gridPull())
            continue;
        cTempInventoryRef fallEntry;
        for (const auto& e : inventory)
            if (e->gridLength() == pattern.gridPull()) {
                fallEntry = e;
                break;
            }
        if (previous->PullQty() == pattern.PullQty()) {
            fallEntry->setQty(fallEntry->Qty() - pattern.PullQty());
            for (const auto& c : std::vector<cCutOrderRef>(pattern.cuts()))
                previous->AddCut(c);
            previous->setIsWaste(waste);
            AddFallToTempInventory(*previous, inventory);
            return true;
        }
        if (previous->PullQty() > pattern.PullQty()) {
            auto split = std::make_shared<cCutPattern>(settings_);
            split->setPullQty(pattern.PullQty());
            split->setProduct(pattern.cutProduct());
            split->setPullLength(previous->gridPull());
            split->setPulledStockLength(previous->PulledStockLength());
            for (const auto& c : previous->cuts())
                split->AddCut(c);
            for (const auto& c : pattern.cuts())
                split->AddCut(c);
            split->setIsWaste(waste);
            if (!waste)
                AddFallToTempInventory(*split, inventory);
            cutPatterns_->Add(split);
            fallEntry->setQty(fallEntry->Qty() - pattern.PullQty());
            previous->setPullQty(static_cast<int16_t>(previous->PullQty() - pattern.PullQty()));
            return true;
        }
        for (const auto& c : std::vector<cCutOrderRef>(pattern.cuts()))
            previous->AddCut(c);
        previous->setIsWaste(waste);
        AddFallToTempInventory(*previous, inventory);
        fallEntry->setQty(fallEntry->Qty() - previous->PullQty());
        pattern.setPullQty(static_cast<int16_t>(pattern.PullQty() - previous->PullQty()));
    }

    cutPatterns_->Add(candidate);
    entry->setQty(entry->Qty() - pattern.PullQty());
    if (!waste)
        AddFallToTempInventory(pattern, inventory);
    return true;
}

void CCutEngine::AddFallToTempInventory(cCutPattern& pattern, cTempInventories& inventory) {
    const GridLength fall = pattern.gridFall();
    if (pattern.IsPencilTrim() || fall <= GridLength() || pattern.IsWaste())
        return;
    for (const auto& entry : inventory) {
        if (entry->gridLength() == fall) {
            entry->setQty(entry->Qty() + pattern.PullQty());
            return;
        }
    }
    inventory.Add(fall, pattern.PullQty(), pattern.cutProduct());
}

// ---- Candidates by number of cuts ----

GridLength CCutEngine::GetMaxPatternLength(int32_t type, float threshold, float increment,
                                           const cTempInventories& inventory) {
    if (type == 1 || type == 3) {
        const GridLength step(increment);
        GridLength longest;
        const auto& items = inventory.items();
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const GridLength length = (*it)->gridLength();
            if (length > longest && GridLength::isWholeMultiple(length, step))
                longest = length;
        }
        return longest;
    }
    return inventory.longest() - GridLength(threshold);
}

bool CCutEngine::IsCutCountTooShort(int32_t type, int16_t cutCount, const cCutOrders& cutOrders,
                                    const cTempInventories& inventory, float sawKerf) {
    GridLength allowance;
    switch (type) {
    case 2: allowance = GridLength(currentMaxWaste_); break;
    case 3: {
        const auto& product = cutOrders.Item(1)->cutProduct();
        allowance = GridLength(product ? product->maxRank : 0.0f);
        break;
    }
    case 4: allowance = GridLength(MaxBlocking()); break;
    default: break;
    }

    GridLength sum;
    int32_t taken = 0;
    const auto& items = cutOrders.items();
    for (auto it = items.rbegin(); it != items.rend() && taken < cutCount; ++it) {
        int32_t pieces = cutCount - taken;
        if ((*it)->Qty() < pieces)
            pieces = (*it)->Qty();
        if (pieces <= 0)
            continue;
        sum = sum + pieces * (*it)->gridLength();
        taken += pieces;
    }
    sum = sum + (cutCount - 1) * GridLength(sawKerf);
    if (taken < cutCount)
        return true;
    return inventory.Item(1)->gridLength() - allowance > sum;
}

void CCutEngine::TrySingleCutPatterns(int32_t type, cCutOrders& cutOrders, cTempInventories& inventory,
                                      cCutOrders& blocking, float /*threshold*/) {
    for (int i = cutOrders.Count(); i >= 1; --i) {
        auto candidate = std::make_shared<cCutPattern>(settings_);
        candidate->AddCut(cutOrders.Item(i));
        if (FitPattern(type, candidate, inventory, blocking) && inventory.longest() <= GridLength())
            return;
    }
}

// One member of the family: the state of its nested loops.
// What both searches of one cut count work on.
struct CCutEngine::SearchRequest {
    int16_t cutCount = 0;
    int32_t type = 0;
    cCutOrders* cutOrders = nullptr;
    cTempInventories* inventory = nullptr;
    cCutOrders* blocking = nullptr;
    float threshold = 0;
    float increment = 0;
    bool filter = false;  // the whole-multiple test of types 1 and 3
    GridLength maxLength;
    bool tried = false;

    void set(int16_t count, int32_t patternType, cCutOrders& orders, cTempInventories& stock, cCutOrders& blockingOrders,
             float wasteThreshold, float lengthIncrement) {
        cutCount = count;
        type = patternType;
        cutOrders = &orders;
        inventory = &stock;
        blocking = &blockingOrders;
        threshold = wasteThreshold;
        increment = lengthIncrement;
        filter = patternType == 1 || patternType == 3;
    }
};

struct CCutEngine::Enumeration : SearchRequest {
    std::array<int, 10> index{};  // 1-based positions of the cuts, by cut position
    cCutPatternRef candidate;
};

bool CCutEngine::TryPatternsOfCuts(int16_t cutCount, int32_t type, cCutOrders& cutOrders, cTempInventories& inventory,
                                   cCutOrders& blocking, float threshold, float increment, float sawKerf) {
    if (cutOrders.empty() || inventory.empty())
        return false;
    if (IsCutCountTooShort(type, cutCount, cutOrders, inventory, sawKerf))
        return true;
    if (!literalSearch_) {
        bool result = false;
        if (fastMember(cutCount, type, cutOrders, inventory, blocking, threshold, increment, result))
            return result;
    }

    Enumeration e;
    e.set(cutCount, type, cutOrders, inventory, blocking, threshold, increment);
    e.maxLength = GetMaxPatternLength(type, threshold, increment, inventory);

    const int count = cutOrders.Count();
    for (int i1 = count; i1 >= 1; --i1) {
        const cCutOrderRef& first = cutOrders.Item(i1);
        if (e.filter && !GridLength::isWholeMultiple(first->gridLength(), GridLength(increment)))
            continue;
        e.candidate = std::make_shared<cCutPattern>(settings_);
        e.candidate->AddCut(first);
        e.index[1] = i1;
        if (e.candidate->gridTotal() <= e.maxLength && e.candidate->GetPossibleQuantity() != 0)
            if (!literalPosition(e, 2))
                return false;
    }
    return e.tried;
}

// Runs the loop of one cut position (2 to the cut count) and the deeper ones.
// False: the member returns False at once.
bool CCutEngine::literalPosition(Enumeration& e, int position) {
    const int count = e.cutOrders->Count();
    const bool last = position == e.cutCount;
    int from = 1, to = count, step = 1;
    if (last) {
        if (e.cutCount == 2) {
            to = e.index[1];
        } else {
            from = e.index[position - 1];
        }
    } else if (e.cutCount == 9 && position == 6) {
        from = count;
        to = e.index[1];
        step = -1;
    }

    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
        const cCutOrderRef& cut = e.cutOrders->Item(i);
        if (e.filter && !GridLength::isWholeMultiple(cut->gridLength(), GridLength(e.increment)))
            continue;
        e.candidate->AddCut(cut);
        e.index[static_cast<size_t>(position)] = i;
        const bool within = e.candidate->gridTotal() <= e.maxLength && e.candidate->GetPossibleQuantity() != 0;
        if (!last) {
            if (within && !literalPosition(e, position + 1))
                return false;
        } else if (within) {
            e.tried = true;
            if (FitPattern(e.type, e.candidate, *e.inventory, *e.blocking)) {
                e.maxLength = GetMaxPatternLength(e.type, e.threshold, e.increment, *e.inventory);
                if (e.maxLength <= GridLength())
                    return false;
                if (!HasBlockingAboveMinimum(e.type, *e.blocking))
                    return false;
                e.candidate = std::make_shared<cCutPattern>(settings_);
                for (int k = 1; k <= e.cutCount; ++k)
                    e.candidate->AddCut(e.cutOrders->Item(e.index[static_cast<size_t>(k)]));
            }
            if (cancelled_)
                return false;
        }
        const GridLength measured = e.candidate->gridTotal();
        e.candidate->RemoveCutByNum(position);
        if (measured > e.maxLength)
            break;
    }
    return true;
}

// ---- The fast search ----
//
// The same walk over the same index combinations, handing the same
// candidates to the fit test in the same order, without a pattern object per
// node: the candidate is an array of positions with its running total and
// possible quantity kept exactly as AddCut and RemoveCutByNum keep them. A
// pattern object is made only for a candidate that passes the fit test of
// some stock entry.
//
// Pruning: when every cut length and the kerf lie on the grid (GridLength),
// every running total is exact, a whole number of grid steps whatever the
// path that led to it, so a subtree may be skipped without changing any
// total after it; the walk then keeps its totals in steps. A prefix is
// skipped when even the shortest cuts cannot complete it within the maximum
// pattern length: none of its candidates could be tried. With a cut or the
// kerf off the grid the walk visits every node as written, with the totals
// taken as AddCut takes them, so that they follow the same path.
//
// The possible quantity needs no such care: during a member (no blocking
// cuts, no negative quantities) it always equals the smallest whole quotient
// of quantity by occurrences over the cuts, the same whatever path led to the
// prefix.
//
// On the grid the walk also skips what no stock entry can accept. The sets
// count totals in steps of their own, the largest that divides every cut
// length and the kerf, and for each stock entry the totals that its test
// accepts form ranges of such steps: each test is made of comparisons of the
// total, or of a sum with the total, with fixed values, and such a sum never
// falls as the total grows, so every comparison changes its answer once
// along the grid. The ends of the ranges are found by a binary search that
// runs the test's own sums and comparisons on the grid totals, so they hold
// exactly, with no allowance for rounding. (In the blocking stage a total
// within the limits is kept only when its fall needs no blocking or leaves a
// piece some blocking order is long enough for, found total by total with
// the fall's own sums; otherwise ApplyPattern pulls nothing.)
//
// From the ranges, CutCompletion knows for each position which totals the
// remaining positions can still bring to an accepted one, letting any
// remaining cut order stand at any remaining position; and, counting each
// piece still wanted once, it asks for an accepted total between the prefix
// plus the shortest and plus the longest pieces that could follow. A prefix
// that fails either has no candidate that FitPattern could apply: skipping
// it leaves the quantities, the stock and the exact totals as they were, so
// the walk goes on with the same next node, and the first candidate that fits
// is the same. A skipped node is still measured, so the walk leaves its
// position where it would have. The skipping starts only after the member
// has tried a candidate (its result says whether it tried any), and pauses
// once Cancelled is set (the member then stops at the next candidate, as
// written). The sets depend on the quantities and the stock, so a fit makes
// them stale; they are built again only after the walk has visited about as
// many nodes as a build costs, which keeps short searches as fast as they
// were.

struct CCutEngine::FastEnumeration : SearchRequest {
    int count = 0;
    cCutOrder* const* orders = nullptr;
    const GridLength* lengths = nullptr;
    const int64_t* steps = nullptr;  // the lengths in grid steps (exact walk)
    const uint8_t* pass = nullptr;
    int32_t* occurrences = nullptr;  // how often each cut order stands in the candidate
    // What the stage's tests read, fixed while the member runs.
    GridLength minBlocking;
    GridLength maxBlocking;
    GridLength maxWaste;
    GridLength minimumFall;
    std::array<GridLength, 10> ranks{};
    CutProductRef product;
    GridLength kerf;
    int64_t kerfSteps = 0;
    bool exact = false;  // every cut length and the kerf lie on the grid
    bool ascending = false;
    int64_t shortestStep = 0;  // the shortest usable cut plus a kerf, in steps
    int64_t maxSteps = 0;      // the most steps within the maximum pattern length
    // Skipping by accepted totals (exact walk only).
    bool completion = false;
    bool prepared = false;  // the sets are allocated for this member
    bool built = false;
    bool skipping = false;  // the walk skips by them now
    int64_t buildAfter = 0;  // the cost of a build, in nodes to walk first
    // The nodes walked before they are built (again); never while they are
    // in use or when the member does without them.
    uint64_t buildAt = std::numeric_limits<uint64_t>::max();
    int64_t grid = 0;         // grid steps per step of the sets
    int32_t capacity = 0;     // the highest total the sets hold, in their steps
    const int32_t* gridStep = nullptr;  // each cut's length and a kerf, in steps of the sets
    std::array<int, 10> index{};
    int depth = 0;
    int64_t totalSteps = 0;  // the exact walk's total
    GridLength total;        // the total of the walk as written
    int32_t possibleQuantity = 0;
    int limiting = 0;  // position in the list of the limiting cut, 0 for none
    // Before the cut at each depth was added.
    std::array<int32_t, 11> savedQuantity{};
    std::array<int, 11> savedLimiting{};
    uint64_t nodes = 0;

    // The candidate's total in steps of the sets (a whole number of them).
    int32_t gridTotal() const { return static_cast<int32_t>(totalSteps / grid); }
    GridLength candidateTotal() const { return exact ? GridLength::ofSteps(totalSteps) : total; }
    // Whether the candidate's total is within the maximum pattern length.
    template <bool Exact>
    bool within() const {
        if constexpr (Exact)
            return totalSteps <= maxSteps;
        else
            return total <= maxLength;
    }
    void setMaxLength(GridLength limit) {
        maxLength = limit;
        maxSteps = GridLength::stepsWithin(limit);
    }
};

namespace {

int32_t wholeQuotient(int32_t qty, int32_t divisor) {
    int32_t q = qty / divisor;
    if ((qty % divisor != 0) && ((qty < 0) != (divisor < 0)))
        --q;
    return q;
}

// No completion is that short: the bounds skip every prefix.
constexpr int64_t kNoShortestStep = std::numeric_limits<int64_t>::max() / 16;

}  // namespace

// The shortest cut that may still stand in a tried candidate, plus a kerf.
void CCutEngine::fastLowerBound(FastEnumeration& e) {
    if (!e.exact)
        return;
    int64_t shortest = 0;
    bool any = false;
    for (int i = 1; i <= e.count; ++i) {
        if (!e.pass[i] || e.orders[i]->Qty() <= 0)
            continue;
        if (!any || e.steps[i] < shortest)
            shortest = e.steps[i];
        any = true;
    }
    // Without any, no candidate can be tried.
    e.shortestStep = any ? shortest + e.kerfSteps : kNoShortestStep;
}

template <bool Exact>
[[gnu::always_inline]] inline void CCutEngine::fastAdd(FastEnumeration& e, int index) {
    e.savedQuantity[static_cast<size_t>(e.depth + 1)] = e.possibleQuantity;
    e.savedLimiting[static_cast<size_t>(e.depth + 1)] = e.limiting;
    const int32_t qty = e.orders[index]->Qty();
    if (e.depth == 0) {
        e.possibleQuantity = qty;
        e.limiting = index;
    } else {
        const int32_t k = e.occurrences[index];
        const int32_t q = k == 0 ? qty : wholeQuotient(qty, k + 1);
        if (q < e.possibleQuantity) {
            e.possibleQuantity = q;
            e.limiting = index;
        }
    }
    if (e.possibleQuantity < 0)
        e.possibleQuantity = 0;
    e.index[static_cast<size_t>(++e.depth)] = index;
    ++e.occurrences[index];
    if constexpr (Exact) {
        if (e.depth == 1)
            e.totalSteps = e.steps[index];
        else
            e.totalSteps += e.steps[index] + e.kerfSteps;
    } else {
        if (e.depth == 1)
            e.total = e.lengths[index];
        else
            e.total = e.total + e.lengths[index] + e.kerf;
    }
}

// RemoveCutByNum of the last cut. Its total takes the same subtractions.
// Its possible quantity is what it was before that cut was added: the
// possible quantity is always the smallest quotient over the cuts (the
// limiting cut is one that has it, so removing another cut changes nothing,
// and removing the limiting cut counts again), and the quantities have not
// changed since (a fit rebuilds the candidate).
template <bool Exact>
[[gnu::always_inline]] inline void CCutEngine::fastRemove(FastEnumeration& e) {
    const int removed = e.index[static_cast<size_t>(e.depth)];
    if constexpr (Exact) {
        e.totalSteps -= e.steps[removed];
        if (e.depth > 1)
            e.totalSteps -= e.kerfSteps;
    } else {
        e.total = e.total - e.lengths[removed];
        if (e.depth > 1)
            e.total = e.total - e.kerf;
    }
    e.possibleQuantity = e.savedQuantity[static_cast<size_t>(e.depth)];
    e.limiting = e.savedLimiting[static_cast<size_t>(e.depth)];
    --e.occurrences[removed];
    --e.depth;
}

cCutPatternRef CCutEngine::materialize(const FastEnumeration& e) {
    auto pattern = std::make_shared<cCutPattern>(settings_);
    const auto& items = e.cutOrders->items();
    pattern->cuts_.reserve(static_cast<size_t>(e.depth) + 1);
    for (int d = 1; d <= e.depth; ++d)
        pattern->cuts_.push_back(items[static_cast<size_t>(e.index[static_cast<size_t>(d)] - 1)]);
    pattern->setProduct(e.product);
    pattern->totalLength_ = e.candidateTotal();
    pattern->possibleQuantity_ = static_cast<int16_t>(e.possibleQuantity);
    if (e.limiting > 0)
        pattern->limitingCut_ = items[static_cast<size_t>(e.limiting - 1)];
    return pattern;
}

// Decides whether the walk may skip by accepted totals from here on,
// building the sets when they are stale and the walk has gone far enough
// since they went stale. Run after every tried candidate and, while walking,
// every few thousand nodes (the walk tests only the flag it sets).
void CCutEngine::updateSkipping(FastEnumeration& e) {
    e.skipping = false;
    if (!e.completion) {
        e.buildAt = std::numeric_limits<uint64_t>::max();
        return;
    }
    if (!e.tried || cancelled_)
        return;
    if (!e.built) {
        if (e.nodes < e.buildAt)
            return;
        buildCompletion(e);
    }
    e.skipping = e.built;
    if (e.skipping || !e.completion)
        e.buildAt = std::numeric_limits<uint64_t>::max();
}

bool CCutEngine::fastMember(int16_t cutCount, int32_t type, cCutOrders& cutOrders, cTempInventories& inventory,
                            cCutOrders& blocking, float threshold, float increment, bool& result) {
    // The fast walk covers work sets of one product whose cut orders are no
    // blocking and whose stock holds distinct lengths in ascending order,
    // each with pieces available; anything else takes the walk as written.
    const auto& items = cutOrders.items();
    const CutProductRef& product = items.front()->cutProduct();
    for (const auto& c : items)
        if (c->cutProduct() != product || c->IsBlocking() || c->Qty() < 0)
            return false;
    const auto& stock = inventory.items();
    for (size_t i = 0; i < stock.size(); ++i) {
        if (stock[i]->Qty() <= 0)
            return false;
        if (i > 0 && !(stock[i - 1]->gridLength() < stock[i]->gridLength()))
            return false;
    }

    FastEnumeration e;
    e.set(cutCount, type, cutOrders, inventory, blocking, threshold, increment);
    e.count = static_cast<int>(items.size());
    e.product = product;
    e.kerf = GridLength(product ? product->groupSawKerf : 0.0f);
    // The limits cannot change while the search runs.
    e.minBlocking = GridLength(MinBlocking());
    e.maxBlocking = GridLength(MaxBlocking());
    e.maxWaste = GridLength(currentMaxWaste_);
    e.minimumFall = GridLength(product ? product->minimumFall : 0.0f);
    for (int r = 1; r <= 10; ++r)
        e.ranks[static_cast<size_t>(r - 1)] = GridLength(product ? product->rank(r) : 0.0f);

    scratchOrders_.assign(static_cast<size_t>(e.count) + 1, nullptr);
    scratchLengths_.assign(static_cast<size_t>(e.count) + 1, GridLength());
    scratchSteps_.assign(static_cast<size_t>(e.count) + 1, 0);
    scratchPass_.assign(static_cast<size_t>(e.count) + 1, 0);
    scratchOccurrences_.assign(static_cast<size_t>(e.count) + 1, 0);
    e.occurrences = scratchOccurrences_.data();
    e.exact = e.kerf.onGrid() && e.kerf >= GridLength();
    e.kerfSteps = e.exact ? e.kerf.steps() : 0;
    e.ascending = true;
    const GridLength step(increment);
    for (int i = 1; i <= e.count; ++i) {
        cCutOrder* order = items[static_cast<size_t>(i - 1)].get();
        const GridLength length = order->gridLength();
        scratchOrders_[static_cast<size_t>(i)] = order;
        scratchLengths_[static_cast<size_t>(i)] = length;
        scratchPass_[static_cast<size_t>(i)] = !e.filter || GridLength::isWholeMultiple(length, step);
        e.exact = e.exact && length.onGrid();
        if (length.onGrid())
            scratchSteps_[static_cast<size_t>(i)] = length.steps();
        if (i > 1 && length < scratchLengths_[static_cast<size_t>(i - 1)])
            e.ascending = false;
    }
    e.orders = scratchOrders_.data();
    e.lengths = scratchLengths_.data();
    e.steps = scratchSteps_.data();
    e.pass = scratchPass_.data();
    e.setMaxLength(GetMaxPatternLength(type, threshold, increment, inventory));
    fastLowerBound(e);

    // Skipping by accepted totals: every cut longer than nothing, and a
    // maximum the sets can hold.
    e.completion = completionPruning_ && e.exact && type >= 1 && type <= 5 && e.maxLength > GridLength() &&
                   e.maxLength < GridLength(16384.0f);
    if (e.completion) {
        int64_t grid = e.kerfSteps;
        for (int i = 1; i <= e.count && e.completion; ++i) {
            if (e.steps[i] <= 0)
                e.completion = false;
            grid = std::gcd(grid, e.steps[i]);
        }
        e.grid = grid;
    }
    if (e.completion) {
        // It gets ready only once the walk has gone on for about as long as
        // building its sets takes.
        e.buildAfter = completionEager_ ? 0
                                        : CutCompletion::buildCost(cutCount, e.count,
                                                                   static_cast<int32_t>(std::min<int64_t>(
                                                                       e.maxSteps / e.grid, int64_t{1} << 22)));
        e.buildAt = static_cast<uint64_t>(e.buildAfter);
    }

    result = false;
    const bool walked = e.exact ? fastFirstPosition<true>(e) : fastFirstPosition<false>(e);
    if (walked)
        result = e.tried;
    return true;
}

// Position 1: from the longest cut order down. False: the member returns
// False at once.
template <bool Exact>
bool CCutEngine::fastFirstPosition(FastEnumeration& e) {
    const int16_t cutCount = e.cutCount;
    for (int i1 = e.count; i1 >= 1; --i1) {
        if (!e.pass[i1])
            continue;
        if constexpr (Exact) {
            if (e.steps[i1] + (cutCount - 1) * e.shortestStep > e.maxSteps)
                continue;
        }
        while (e.depth > 0)
            --e.occurrences[e.index[static_cast<size_t>(e.depth--)]];
        fastAdd<Exact>(e, i1);
        if (e.template within<Exact>() && e.possibleQuantity != 0) {
            if constexpr (Exact) {
                if (e.skipping && !(cutCount == 2 ? completion_.completesBeforeLast(i1, e.gridTotal())
                                                  : completion_.completes(1, e.gridTotal())))
                    continue;
                if (!(e.skipping ? fastPosition<true, true>(e, 2) : fastPosition<true, false>(e, 2)))
                    return false;
            } else {
                if (!fastPosition<false, false>(e, 2))
                    return false;
            }
        }
    }
    return true;
}

// Skipping: whether the walk may skip by accepted totals at this position (it
// may stop doing so on the way; when it may start, only deeper positions do).
template <bool Exact, bool Skipping>
bool CCutEngine::fastPosition(FastEnumeration& e, int position) {
    const int count = e.count;
    const bool last = position == e.cutCount;
    int from = 1, to = count, step = 1;
    if (last) {
        if (e.cutCount == 2)
            to = e.index[1];
        else
            from = e.index[static_cast<size_t>(position - 1)];
    } else if (e.cutCount == 9 && position == 6) {
        from = count;
        to = e.index[1];
        step = -1;
    }
    const int remaining = e.cutCount - position;
    [[maybe_unused]] int32_t prefix = -1;  // the total before this position, in steps of the sets

    for (int i = from; step > 0 ? i <= to : i >= to; i += step) {
        if (!e.pass[i])
            continue;
        if ((++e.nodes & 4095u) == 0) {
            yieldWhileSearching();
            if (e.completion)
                updateSkipping(e);
        }
        if constexpr (Exact) {
            if (!last) {
                // No completion of this prefix stays within the maximum: its
                // whole subtree tries nothing, and the exact totals come back
                // unchanged. Going up the list only longer cuts follow.
                if (e.totalSteps + e.steps[i] + e.kerfSteps + remaining * e.shortestStep > e.maxSteps) {
                    if (step > 0 && e.ascending)
                        break;
                    continue;
                }
            }
        }
        if constexpr (Skipping) {
            if (e.skipping) {
                if (prefix < 0)
                    prefix = e.gridTotal();
                const int32_t total = prefix + e.gridStep[i];
                const bool open = last                           ? completion_.acceptedTotal(total)
                                  : position == e.cutCount - 1 ? completion_.completesBeforeLast(i, total)
                                                               : completion_.completes(position, total);
                if (!open) {
                    // Nothing here can be applied: the node is only measured.
                    if (e.totalSteps + e.steps[i] + e.kerfSteps > e.maxSteps)
                        break;
                    continue;
                }
            }
        }
        fastAdd<Exact>(e, i);
        const bool within = e.template within<Exact>() && e.possibleQuantity != 0;
        if (!last) {
            if (within) {
                bool goOn;
                if constexpr (Exact)
                    goOn = e.skipping ? fastPosition<true, true>(e, position + 1) : fastPosition<true, false>(e, position + 1);
                else
                    goOn = fastPosition<false, false>(e, position + 1);
                if (!goOn)
                    return false;
            }
        } else if (within) {
            e.tried = true;
            if (fastFit(e)) {
                e.setMaxLength(GetMaxPatternLength(e.type, e.threshold, e.increment, *e.inventory));
                if (e.maxLength <= GridLength())
                    return false;
                if (!HasBlockingAboveMinimum(e.type, *e.blocking))
                    return false;
                const auto positions = e.index;
                while (e.depth > 0)
                    --e.occurrences[e.index[static_cast<size_t>(e.depth--)]];
                for (int k = 1; k <= e.cutCount; ++k)
                    fastAdd<Exact>(e, positions[static_cast<size_t>(k)]);
                fastLowerBound(e);
                if (e.completion) {
                    e.built = false;
                    e.skipping = false;
                    e.buildAt = e.nodes + static_cast<uint64_t>(e.buildAfter);
                }
            }
            if (e.nodes >= e.buildAt)
                updateSkipping(e);
            if (cancelled_)
                return false;
        }
        const bool tooLong = !e.template within<Exact>();
        fastRemove<Exact>(e);
        if (tooLong)
            break;
    }
    return true;
}

// The sets, made for the member once its walk turns out long.
void CCutEngine::prepareCompletion(FastEnumeration& e) {
    e.prepared = true;
    scratchGridSteps_.assign(static_cast<size_t>(e.count) + 1, 0);
    for (int i = 1; i <= e.count; ++i)
        scratchGridSteps_[static_cast<size_t>(i)] = static_cast<int32_t>((e.steps[i] + e.kerfSteps) / e.grid);
    e.gridStep = scratchGridSteps_.data();
    scratchLive_.assign(static_cast<size_t>(e.count) + 1, 0);
    e.capacity = -1;
}

void CCutEngine::buildCompletion(FastEnumeration& e) {
    if (!e.prepared)
        prepareCompletion(e);
    if (!e.completion)
        return;
    // The highest total within the maximum pattern length (which a fit may
    // have changed either way).
    const int64_t highest = e.maxSteps < 0 ? -1 : e.maxSteps / e.grid;
    if (highest >= (int64_t{1} << 22)) {
        e.completion = false;
        return;
    }
    if (highest > e.capacity) {
        e.capacity = static_cast<int32_t>(highest);
        completion_.reset(e.cutCount, e.count, e.capacity);
    }
    completion_.beginAccepted(static_cast<int32_t>(highest));
    for (const auto& entry : e.inventory->items())
        acceptEntry(e, entry->gridLength(), static_cast<int32_t>(highest));
    int live = 0;
    for (int i = 1; i <= e.count; ++i) {
        scratchLive_[static_cast<size_t>(i)] = e.pass[i] ? std::max<int32_t>(e.orders[i]->Qty(), 0) : 0;
        live += scratchLive_[static_cast<size_t>(i)] > 0;
    }
    completion_.build(e.gridStep, scratchLive_.data());
    e.built = true;
    e.buildAfter = completionEager_ ? 0 : CutCompletion::buildCost(e.cutCount, live, e.capacity);
}

// Adds the totals that the stage's test accepts against a stock entry of
// this length, as FitPattern tests them (fastFit below holds the same tests).
void CCutEngine::acceptEntry(FastEnumeration& e, GridLength length, int32_t highest) {
    const int64_t grid = e.grid;
    // The total of a candidate of k steps of the sets.
    const auto at = [grid](int32_t k) { return GridLength::ofSteps(int64_t{k} * grid); };
    // The first total up to the highest for which the test turns true, of a
    // test that, once true, stays true as the total grows; highest + 1 when
    // it never does.
    const auto first = [highest](auto&& turns) {
        int32_t lo = 0, hi = highest + 1;
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (turns(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const int32_t longer = first([&](int32_t k) { return at(k) > length; });
    switch (e.type) {
    case 1:
        completion_.accept(first([&](int32_t k) { return at(k) >= length; }), longer - 1);
        break;
    case 2: {
        const GridLength shortest = length - e.maxWaste;
        completion_.accept(first([&](int32_t k) { return at(k) >= shortest; }),
                           first([&](int32_t k) { return at(k) >= length; }) - 1);
        break;
    }
    case 3: {
        const auto total = [&](int32_t k) { return at(k) + e.kerf; };
        const int32_t over = first([&](int32_t k) { return total(k) > length; });
        for (const GridLength rank : e.ranks) {
            const int32_t from = first([&](int32_t k) { return rank + total(k) >= length; });
            const int32_t to = first([&](int32_t k) { return rank + total(k) > length; });
            completion_.accept(from, std::min(to, over) - 1);
        }
        break;
    }
    case 4: {
        const int32_t from = first([&](int32_t k) { return e.maxBlocking + at(k) >= length; });
        const int32_t to = std::min(first([&](int32_t k) { return e.minBlocking + at(k) > length; }), longer) - 1;
        if (to - from > 65536) {
            completion_.accept(from, to);
            break;
        }
        // ApplyPattern pulls nothing when the fall leaves a blocking piece
        // that no blocking order is long enough for (a fall of 0 needs none).
        std::vector<GridLength> orders;
        for (const auto& order : *e.blocking)
            orders.push_back(order->gridLength());
        for (int32_t k = from; k <= to; ++k) {
            const GridLength fall = cCutPattern::FallOf(length, at(k), e.kerf);
            const GridLength piece = fall - e.kerf;
            bool taken = fall == GridLength();
            if (!taken && piece > GridLength())
                for (const GridLength order : orders)
                    if (order >= piece) {
                        taken = true;
                        break;
                    }
            if (taken)
                completion_.accept(k, k);
        }
        break;
    }
    case 5: {
        const GridLength room = length - e.minimumFall;
        completion_.accept(0, std::min(first([&](int32_t k) { return room < at(k); }), longer) - 1);
        break;
    }
    default: break;
    }
}

// FitPattern for a candidate of the fast walk: the first stock entry whose
// test passes is found by a binary search and a scan that ends where the
// test can no longer pass; only then is the pattern made and fitted as
// written from that entry on.
bool CCutEngine::fastFit(FastEnumeration& e) {
    yieldNow();
    if (candidateTrace_)
        candidateTrace_(e.type, *materialize(e));
    GridLength total = e.candidateTotal();
    if (e.type == 3)
        total = total + e.kerf;

    const auto& stock = e.inventory->items();
    const int count = static_cast<int>(stock.size());
    int lo = 0, hi = count;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (stock[static_cast<size_t>(mid)]->gridLength() < total)
            lo = mid + 1;
        else
            hi = mid;
    }
    int found = 0;
    for (int p = lo; p < count && found == 0; ++p) {
        const GridLength length = stock[static_cast<size_t>(p)]->gridLength();
        switch (e.type) {
        case 1:
            if (total == length)
                found = p + 1;
            else
                p = count;
            break;
        case 2: {
            const GridLength shortest = length - e.maxWaste;
            if (shortest > total)
                p = count;
            else if (total < length)
                found = p + 1;
            break;
        }
        case 3: {
            GridLength highest = total;
            for (const GridLength rank : e.ranks) {
                const GridLength withRank = rank + total;
                if (withRank == length)
                    found = p + 1;
                if (withRank > highest)
                    highest = withRank;
            }
            if (found == 0 && length > highest)
                p = count;
            break;
        }
        case 4: {
            const GridLength shortest = e.minBlocking + total;
            const GridLength longest = e.maxBlocking + total;
            if (longest < length)
                p = count;
            else if (shortest <= length)
                found = p + 1;
            break;
        }
        case 5: {
            const GridLength room = length - e.minimumFall;
            if (room >= total)
                found = p + 1;
            break;
        }
        default: p = count; break;
        }
    }
    if (found == 0)
        return false;
    cCutPatternRef candidate = materialize(e);
    return fitFrom(e.type, candidate, *e.inventory, *e.blocking, total, found);
}

// ---- Order labels ----

QString CCutEngine::GetOrderLabel(int32_t orderID, int32_t kvJobID, bool suppressOrder) {
    std::vector<OrderLabelSource> sources;
    for (const auto& order : OrdersToBeCut()) {
        OrderLabelSource source{order->OrderID(), {}};
        // The levels matter only for the order asked about.
        if (order->OrderID() == orderID && kvJobID != 1)
            for (const auto& level : order->VelstronLevels())
                source.levelJobIDs.push_back(level->KVJobID());
        sources.push_back(std::move(source));
    }
    return GetOrderLabel(sources, orderID, kvJobID, suppressOrder);
}

QString CCutEngine::GetOrderLabel(const std::vector<OrderLabelSource>& ordersToBeCut, int32_t orderID, int32_t kvJobID,
                                  bool suppressOrder) {
    QString label;
    const bool several = ordersToBeCut.size() > 1;
    for (size_t k = 0; k < ordersToBeCut.size(); ++k) {
        const auto& order = ordersToBeCut[k];
        if (order.orderID != orderID)
            continue;
        const QString orderPart = QStringLiteral("(O-") + QString::number(k + 1) + QStringLiteral(") ");
        if (kvJobID == 1) {
            if (!suppressOrder && several)
                label = orderPart;
            continue;
        }
        int imported = 0;
        for (const int32_t key : order.levelJobIDs) {
            if (key != 1)
                ++imported;
            if (key != kvJobID)
                continue;
            if (!suppressOrder && several)
                label = orderPart;
            if (order.levelJobIDs.size() > 1)
                label += QStringLiteral("(JL-") + QString::number(imported) + QStringLiteral(")");
            break;
        }
    }
    return label;
}

}  // namespace plankora
