#pragma once

#include "CCutPreferences.h"
#include "CRemainingProduct.h"
#include "CutCompletion.h"
#include "CutSettings.h"
#include "cCutOrders.h"
#include "cCutPatterns.h"
#include "cTempInventories.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace plankora {

class COrdersCollection;
class CProduct;
class ModelContext;

// An order selected for cutting as the order labels see it: its id and the
// keys (KVJobID) of its design-job levels in their order, key 1 included.
struct OrderLabelSource {
    int32_t orderID = 0;
    std::vector<int32_t> levelJobIDs;
};

// The program's one cut optimisation engine. For each product's work set,
// CutOrder runs the perfect-match stage and then one stage per enabled cut
// preference; every stage tries candidate patterns by number of cuts and
// applies those that suit a stock or off-cut length, appending them to
// CutPatterns and lowering the work set's quantities in place.
//
// Optimization types: 1 perfect match, 2 accept maximum waste, 3 return
// preferred-length off-cuts to stock, 4 use off-cuts for blocking, 5 return
// longest off-cuts to stock.
//
// Lengths are added, subtracted and compared exactly on the grid that
// inches and millimetres share (GridLength), so a plan is the same whatever
// the unit its lengths were typed in; a length between grid points is
// reckoned in single precision as written.
//
// Plain C++ on one thread. It yields through the callback it is given (at
// every check between search levels, before every fit test and, throttled,
// while a long level runs), and reads Cancelled between levels, between
// preferences and after every tried candidate.
class CCutEngine {
public:
    // The program's engine: settings come from the context.
    explicit CCutEngine(ModelContext& context);
    // An engine over settings of the caller's own (a run without database).
    explicit CCutEngine(CutSettings& settings);
    ~CCutEngine();
    CCutEngine(const CCutEngine&) = delete;
    CCutEngine& operator=(const CCutEngine&) = delete;

    // The orders selected for cutting: created empty with the engine and never
    // replaced (an engine without a context has none and raises "Object
    // variable or With block variable not set").
    COrdersCollection& OrdersToBeCut();

    // The flag may be set from another thread than the one the engine runs on.
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    void setCancelled(bool cancelled) { cancelled_.store(cancelled, std::memory_order_relaxed); }

    // Forgets the maximum waste, the blocking limits and the loaded
    // preferences, so they are read again on next use.
    void Refresh();
    CCutPreferences& CutPreferenceList();
    // Gives the caller a new, empty work set and starts a new list of
    // completed patterns.
    void ClearPatterns(CRemainingProduct& currentProduct);

    // The shortest and longest blocking piece cut from a fall; read from the
    // global defaults on first use (0 when missing), saved by the lets.
    float MinBlocking();
    void setMinBlocking(float value);
    float MaxBlocking();
    void setMaxBlocking(float value);

    // Returns the pattern's fall to the temporary inventory, unless it is
    // pencil trim, waste, or 0 or less.
    void AddFallToTempInventory(cCutPattern& pattern, cTempInventories& inventory);

    cCutPatterns& CutPatterns() { return *cutPatterns_; }
    // Optimises one product's work set.
    void CutOrder(CRemainingProduct& remainingProduct);
    cTempInventories& TempInventoriesRemaining() { return *inventoryRemaining_; }
    cCutOrders& CutOrderRemaining() { return *cutOrderRemaining_; }
    float CurrentMaxWaste() const { return currentMaxWaste_; }

    // How a deduction ended.
    enum class DeductResult {
        Deducted,   // everything was written and committed
        Abandoned,  // the operator cancelled at a refused lock: nothing was written
        Failed,     // an error rolled everything back; the operator was told why
    };
    // Writes the completed patterns of OrdersToBeCut into the cut history,
    // marks the orders deducted, takes the pulled stock, returns the falls to
    // stock (neither under fixed inventory) and ships the orders'
    // non-cuttable items. Every order and product concerned is locked first
    // (a refusal offers Retry or abandons the deduction); then all of it is
    // written in one transaction. The objects in memory keep their old state
    // unless the transaction commits. Needs the engine of a context.
    DeductResult DeductFromInventory(const QString& uShippingNotes, const QString& uCutListNotes);
    // After a deduction that was stored: why the locks it took could not all
    // be given back (they stay the operator's until his next login); empty
    // when they were.
    QString LocksLeftByDeduction() const { return locksLeftByDeduction_; }

    // The label of an order and design-job level in a cut of several orders:
    // "(O-k) " for the order at position k when more than one order is cut
    // (unless suppressed), then "(JL-m)" for an imported level of an order
    // with several levels.
    QString GetOrderLabel(int32_t orderID, int32_t kvJobID, bool suppressOrder);
    // The same over orders given as their ids and level keys.
    static QString GetOrderLabel(const std::vector<OrderLabelSource>& ordersToBeCut, int32_t orderID, int32_t kvJobID,
                                 bool suppressOrder);

    // Events: the product whose optimisation starts, the stage that starts.
    void setChangeProductHandler(std::function<void(const QString&)> handler) { changeProduct_ = std::move(handler); }
    void setChangeOptimizationTypeHandler(std::function<void(const QString&)> handler) {
        changeOptimizationType_ = std::move(handler);
    }
    // Lets the event loop run; called no more often than the interval (10 ms
    // unless set; 0: at every yield point).
    void setYield(std::function<void()> yield) { yield_ = std::move(yield); }
    void setYieldInterval(std::chrono::microseconds interval) { yieldInterval_ = interval; }
    // Runs the search exactly as written, node by node, without the pruning
    // and the quick stock scan (the reference the fast search is checked
    // against).
    void setLiteralSearch(bool literal) { literalSearch_ = literal; }

    CutSettings& settings() { return *settings_; }

private:
    friend class CCutEngineTestPeer;
    struct SearchRequest;
    struct Enumeration;
    struct FastEnumeration;

    float limit(float& held, const QString& token);
    void setLimit(float& held, const QString& token, float value);
    void raiseChangeOptimizationType(const QString& name);
    void yieldNow();
    void yieldWhileSearching();

    bool FitPattern(int32_t type, cCutPatternRef& candidate, cTempInventories& inventory, cCutOrders& blocking);
    // The fit test from a stock position on (the positions before it are
    // known to fail), with the candidate's total as the test takes it.
    bool fitFrom(int32_t type, cCutPatternRef& candidate, cTempInventories& inventory, cCutOrders& blocking,
                 GridLength total, int firstPosition);
    bool ApplyPattern(bool waste, bool makeBlocking, cCutPatternRef& candidate, const cTempInventoryRef& entry,
                      cTempInventories& inventory, cCutOrders& blocking, bool& appendedBlocking);
    void RemoveEmptyTempInventories(cTempInventories& inventory);
    void RemoveEmptyCutOrders(cCutOrders& cutOrders);
    void OptimizeFewestCutsFirst(int32_t type, CRemainingProduct& product);
    GridLength GetMaxPatternLength(int32_t type, float threshold, float increment, const cTempInventories& inventory);
    void OptimizeMostCutsFirst(int32_t type, CRemainingProduct& product);
    bool HasBlockingAboveMinimum(int32_t type, const cCutOrders& blocking);
    bool CheckBetweenLevels(int32_t type, CRemainingProduct& product, float threshold);
    void TrySingleCutPatterns(int32_t type, cCutOrders& cutOrders, cTempInventories& inventory, cCutOrders& blocking,
                              float threshold);
    // Candidates of exactly cutCount cuts (2 to 9).
    bool TryPatternsOfCuts(int16_t cutCount, int32_t type, cCutOrders& cutOrders, cTempInventories& inventory,
                           cCutOrders& blocking, float threshold, float increment, float sawKerf);
    bool IsCutCountTooShort(int32_t type, int16_t cutCount, const cCutOrders& cutOrders, const cTempInventories& inventory,
                            float sawKerf);

    bool literalPosition(Enumeration& e, int position);
    bool fastMember(int16_t cutCount, int32_t type, cCutOrders& cutOrders, cTempInventories& inventory,
                    cCutOrders& blocking, float threshold, float increment, bool& result);
    // Exact: the walk keeps its totals in grid steps (every cut and the kerf
    // on the grid); otherwise as AddCut keeps them.
    template <bool Exact>
    bool fastFirstPosition(FastEnumeration& e);
    template <bool Exact, bool Skipping>
    bool fastPosition(FastEnumeration& e, int position);
    bool fastFit(FastEnumeration& e);
    template <bool Exact>
    void fastAdd(FastEnumeration& e, int index);
    template <bool Exact>
    void fastRemove(FastEnumeration& e);
    void fastLowerBound(FastEnumeration& e);
    void updateSkipping(FastEnumeration& e);
    void prepareCompletion(FastEnumeration& e);
    void buildCompletion(FastEnumeration& e);
    void acceptEntry(FastEnumeration& e, GridLength length, int32_t highest);
    cCutPatternRef materialize(const FastEnumeration& e);

    ModelContext* context_ = nullptr;  // none for an engine without a database
    std::unique_ptr<CutSettings> ownSettings_;
    CutSettings* settings_ = nullptr;
    std::unique_ptr<COrdersCollection> ordersToBeCut_;
    QString locksLeftByDeduction_;

    float currentMaxWaste_ = 0;
    float minBlocking_ = -1.0f;
    float maxBlocking_ = -1.0f;
    std::shared_ptr<cCutPatterns> cutPatterns_;
    std::shared_ptr<cCutOrders> cutOrderRemaining_;
    std::shared_ptr<cTempInventories> inventoryRemaining_;
    std::unique_ptr<CCutPreferences> cutPreferenceList_;
    std::atomic<bool> cancelled_{false};

    std::function<void(const QString&)> changeProduct_;
    std::function<void(const QString&)> changeOptimizationType_;
    std::function<void()> yield_;
    std::chrono::microseconds yieldInterval_{10000};
    std::chrono::steady_clock::time_point lastYield_{};
    uint32_t yieldTicks_ = 0;
    bool literalSearch_ = false;
    // Sees every candidate handed to FitPattern (tests follow the search
    // with it).
    std::function<void(int32_t type, const cCutPattern& candidate)> candidateTrace_;
    // Scratch of the fast search, kept between members so that it does not
    // allocate.
    std::vector<cCutOrder*> scratchOrders_;
    std::vector<GridLength> scratchLengths_;
    std::vector<int64_t> scratchSteps_;
    std::vector<uint8_t> scratchPass_;
    std::vector<int32_t> scratchOccurrences_;
    std::vector<int32_t> scratchGridSteps_;
    std::vector<int32_t> scratchLive_;  // pieces each cut order may still give
    CutCompletion completion_;
    // Skips the parts of the fast walk that hold no candidate any stock
    // entry accepts (tests that follow every candidate turn it off).
    bool completionPruning_ = true;
    // Builds the sets as soon as they are stale (tests reach the skipping
    // from the first candidate on).
    bool completionEager_ = false;
};

// What a completed pattern's deduction gives back to stock per pulled piece:
// its fall cut down to the product's increment, never up, so the off-cut in
// stock is never longer than the piece on the rack. Nothing for waste, a
// pencil trim, or a fall no longer than a saw kerf or shorter than the
// product's minimum fall, which are not worth keeping.
std::optional<float> ReturnedFall(const cCutPattern& pattern, const CProduct& product);

// Where one piece's fall goes, in the three fall columns of the cut history:
// the off-cut returned to stock, the pencil trim shipped with the last cut,
// and the waste. A fall too short to keep is waste, and so is the part of a
// kept fall below the product's increment, so the three add up to the fall.
// A fall of 0 or less, or one of a pattern without a catalogue product,
// stands as it is in the off-cut column.
struct FallSplit {
    float returned = 0;
    float pencilTrim = 0;
    float waste = 0;
};
FallSplit SplitFall(const cCutPattern& pattern, const CProduct* product);

// A fall as the cut list and the completed cuts show it: each share above 0
// as its length text followed by its mark, "(R)" returned to stock, "(S)"
// pencil trim, "(W)" waste, the shares a blank apart; the length text of 0
// alone when no share is above 0 (a fall of 0 or less returns nothing and
// wastes nothing). lengthText writes a length in the operator's unit.
QString FallText(const FallSplit& split, const std::function<QString(float)>& lengthText);

}  // namespace plankora
