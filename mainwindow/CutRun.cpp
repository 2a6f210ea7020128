/*
 * Turns a list of locked orders into a cutting plan that can be built and edited by hand. The
 * order list and the completed patterns live in the engine, while the work sets, the current
 * pattern and the locks are kept here. rebuild() makes one work set per product from the orders'
 * cuttable items, with the cuts, the pooled blocking and the stock available; chooseProduct() then
 * picks the set that the hand-built pattern draws on. addToCompleted() moves that pattern into the
 * engine's list and reduces the set, and removeCompleted() books it back. What is still uncut can
 * be listed, or taken off the orders and stored.
 */
#include "CutRun.h"

#include "core/context/CError.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "cutting/CCutEngine.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"
#include "model/ModelContext.h"

#include <algorithm>
#include <cmath>

namespace plankora {

// The result starts with a dash, so "AB12" becomes "- (AB12)" and can be appended straight to a
// product name. Empty text stays empty, so a product without a number adds no bare "- ()".
QString WrapInParens(const QString& text) {
    return text.isEmpty() ? text : QStringLiteral("- (") + text + QLatin1Char(')');
}

namespace {

// The product wins over the length when an item has both. The result is null when the item refers
// to neither, so callers have to test it.
std::shared_ptr<CEntity> productRefOf(const COrderDetail& item) {
    if (auto product = item.ProductRefAsProduct())
        return product;
    return item.ProductRefAsLength();
}

// Items without an import reference all get kNotImported, so within one order they compare as one
// common level.
int32_t levelOf(const COrderDetail& item) {
    return item.KVOImportRef() ? item.KVOImportRef()->KVJobID() : CVelstronImport::kNotImported;
}

}  // namespace

// ---------------------------------------------------------------- locks

bool CutLocks::lockOrder(COrder& order) {
    // An order that is already locked is not locked again, and the answer is read back from the
    // order afterwards. Calling this twice for the same order is therefore harmless.
    if (!order.Locked())
        order.LockRecord();
    return order.Locked();
}

// The locks the list needs, found as a walk of its orders and their items
// takes them one by one, and then taken together: a refusal names the first
// object the walk would have been refused.
bool CutLocks::lockAll(COrdersCollection& orders, ErrorSubject*& refused, bool& fresh) {
    // Both outputs are set before the early return, so the caller never reads a leftover value.
    // fresh turns true as soon as the walk finds an unlocked order or a product that is not held
    // yet.
    refused = nullptr;
    fresh = false;
    // After one successful call, later calls return here without walking the orders or reading the
    // counts again. releaseAll() resets the flag.
    if (hasOrderLocks_)
        return true;
    const bool singleUser = context_.SingleUserMode();
    std::vector<CEntity*> toLock;
    std::vector<std::shared_ptr<CEntity>> toRefresh;
    // Products found by this walk, kept apart from products_ until the locks have been asked for.
    // The key is lock type and object ID, so several objects that stand for one record share one
    // entry and one lock request.
    std::map<std::pair<int32_t, int32_t>, Held> added;
    for (const auto& order : orders) {
        if (!order->Locked()) {
            toLock.push_back(order.get());
            fresh = true;
        }
        for (const auto& item : order->OrderDetails()) {
            const auto ref = productRefOf(*item);
            if (!ref)
                continue;
            const auto key = ref->refusedLock();
            if (!key)
                continue;
            const std::pair<int32_t, int32_t> k{key->lockType, key->objectID};
            Held* held = nullptr;
            // A product may be held from an earlier call or have been met earlier in this walk;
            // both places are searched before a new hold is planned.
            if (const auto it = products_.find(k); it != products_.end())
                held = &it->second;
            else if (const auto planned = added.find(k); planned != added.end())
                held = &planned->second;
            if (!held) {
                // An object that is locked already is not requested again, but it still gets an
                // entry and has its counts refreshed.
                if (!ref->Locked())
                    toLock.push_back(ref.get());
                held = &added.emplace(k, Held{ref, {}}).first->second;
                fresh = true;
                toRefresh.push_back(ref);
            } else if (held->entity != ref && std::find(toRefresh.begin(), toRefresh.end(), ref) == toRefresh.end()) {
                // Another object of a product locked in this run: its counts
                // are read again as well.
                toRefresh.push_back(ref);
            }
            // The hold remembers which orders need it, so that releaseOrder() can tell when the
            // last of them has gone.
            held->orderIDs.insert(order->OrderID());
        }
    }
    // The merge comes before the refusal is looked at, because releaseAll() works from products_
    // and must also cover the products this walk added. Their keys were not in products_ before,
    // so every entry moves over.
    CEntity* first = CEntity::LockRecords(context_, toLock);
    products_.merge(added);
    if (first) {
        refused = first;
        // A refusal gives up the locks of the whole list, including those the orders got when they
        // joined, so no half-locked run is left behind.
        releaseAll(orders);
        return false;
    }
    // The counts of the run are those of the database at locking time.
    if (!singleUser) {
        // Products reread their own lengths one at a time, while items that refer directly to a
        // length are gathered and reread in a single call. In single-user mode this step is
        // skipped.
        std::vector<std::shared_ptr<CLength>> lengths;
        for (const auto& ref : toRefresh) {
            if (auto product = std::dynamic_pointer_cast<CProduct>(ref))
                product->RefreshLengths();
            else if (auto length = std::dynamic_pointer_cast<CLength>(ref))
                lengths.push_back(length);
        }
        CLength::RefreshAll(context_, lengths);
    }
    hasOrderLocks_ = true;
    return true;
}

// The order's own lock is released in any case, a product's lock only when no other order needs
// it. With a product used by orders 5 and 7, releasing 5 leaves {7} and keeps the lock; releasing
// 7 then empties the set and the lock goes too.
void CutLocks::releaseOrder(COrder& order) {
    std::vector<CEntity*> release{&order};
    for (auto it = products_.begin(); it != products_.end();) {
        it->second.orderIDs.erase(order.OrderID());
        if (it->second.orderIDs.empty()) {
            release.push_back(it->second.entity.get());
            it = products_.erase(it);
        } else {
            ++it;
        }
    }
    CEntity::ReleaseLocks(context_, release);
}

std::optional<QString> CutLocks::releaseAll(COrdersCollection& orders) {
    // The orders' own locks too, also those taken when they joined the list
    // before any run: none outlives the tab.
    std::vector<CEntity*> release;
    for (const auto& order : orders)
        release.push_back(order.get());
    for (auto& [key, held] : products_)
        release.push_back(held.entity.get());
    products_.clear();
    // Resetting the flag together with the holds makes the next lockAll() walk the orders again
    // instead of returning early.
    hasOrderLocks_ = false;
    return CEntity::ReleaseLocks(context_, release);
}

// The keys are copied into a new set, so a caller can keep it as a snapshot while locks are taken
// or released later.
std::set<std::pair<int32_t, int32_t>> CutLocks::heldProductLocks() const {
    std::set<std::pair<int32_t, int32_t>> keys;
    for (const auto& [key, held] : products_)
        keys.insert(key);
    return keys;
}

// ---------------------------------------------------------------- orders

CutRun::CutRun(ModelContext& context, CCutEngine& engine)
    : CurrentRemainingProduct(std::make_shared<CRemainingProduct>()), context_(context), engine_(engine), locks_(context) {}

// This is the engine's own list, not a copy: adding or removing through the reference changes what
// the engine cuts.
COrdersCollection& CutRun::OrdersToBeCut() { return engine_.OrdersToBeCut(); }

// Drops the work sets and the pattern in progress, but leaves the orders, their locks and the
// engine's completed patterns alone. The current work set becomes an empty one and not null, so
// the row methods simply find nothing to show.
void CutRun::clear() {
    remaining_.clear();
    CurrentRemainingProduct = std::make_shared<CRemainingProduct>();
    CurrentPattern.reset();
}

// Duplicates are recognised by OrderID and not by object, and before any lock is asked for. The
// lock must be held before the order enters the list, so a refused order leaves the list
// unchanged.
CutRun::AddResult CutRun::addOrder(const std::shared_ptr<COrder>& order) {
    auto& orders = OrdersToBeCut();
    for (const auto& o : orders)
        if (o->OrderID() == order->OrderID())
            return AddResult::AlreadyThere;
    if (!locks_.lockOrder(*order))
        return AddResult::Refused;
    orders.Add(order);
    locks_.orderJoined();
    return AddResult::Added;
}

// position counts from one, as in the rows of selectedOrderRows(), and must be in range because it
// is not checked here. The local pointer keeps the order alive, and its locks are released while
// it is still in the list.
void CutRun::removeOrderAt(int position) {
    auto& orders = OrdersToBeCut();
    const auto order = orders.itemAt(position - 1);
    locks_.releaseOrder(*order);
    orders.Remove(position - 1);
}

// The answer concerns the first order alone and is read before the loop, which may remove that
// very order.
bool CutRun::dropDeductedOrders() {
    auto& orders = OrdersToBeCut();
    const bool firstDeducted = orders.Count() > 0 && orders.itemAt(0)->Status() == COrder::kDeducted;
    // Walking from the end keeps the positions still to be visited valid after a removal.
    for (int i = orders.Count() - 1; i >= 0; --i) {
        const auto order = orders.itemAt(i);
        if (order->Status() == COrder::kDeducted) {
            locks_.releaseOrder(*order);
            orders.Remove(i);
        }
    }
    return firstDeducted;
}

// Gives one row for each level of each order, not one per order. The rows of one order therefore
// share the same position, which is the one removeOrderAt() takes.
std::vector<CutGridRow> CutRun::selectedOrderRows() {
    std::vector<CutGridRow> rows;
    auto& orders = OrdersToBeCut();
    orders.LoadAllLevels();  // each row shows its order's levels
    const int count = orders.Count();
    for (int n = 1; n <= count; ++n) {
        const auto order = orders.itemAt(n - 1);
        QString description = order->Description();
        // Only the first line of the description is shown. The "\r\n" pair is searched first so
        // that no "\r" stays at the end, then a lone "\n": "Deck\r\nblue" becomes "Deck".
        if (const int cut = description.indexOf(QStringLiteral("\r\n")); cut >= 0)
            description = description.left(cut);
        if (const int cut = description.indexOf(QLatin1Char('\n')); cut >= 0)
            description = description.left(cut);
        const QString shipDate = order->ShipDate() ? shortDateText(*order->ShipDate()) : QString();
        const QString entered = order->DateEntered().isValid() ? shortDateText(order->DateEntered()) : QString();
        auto& levels = order->VelstronLevels();
        const bool severalLevels = levels.Count() > 1;
        int i = 0;
        for (const auto& level : levels) {
            // The label holds only what is needed to tell rows apart. With two orders, the second
            // having two imported levels, the rows read "(O-2) (JL-1)" and "(O-2) (JL-2)"; a
            // single order with a single level gets no label. A level that was not imported never
            // gets a JL number and does not advance the count.
            QString label, levelText;
            const QString orderPart = QStringLiteral("(O-") + QString::number(n) + QLatin1Char(')');
            if (level->KVJobID() == CVelstronImport::kNotImported) {
                label = count > 1 ? orderPart : QString();
            } else {
                ++i;
                levelText = level->JobName() + QLatin1Char('-') + level->LevelName();
                const QString levelPart = QStringLiteral("(JL-") + QString::number(i) + QLatin1Char(')');
                if (count > 1)
                    label = severalLevels ? orderPart + QLatin1Char(' ') + levelPart : orderPart;
                else
                    label = severalLevels ? levelPart : QString();
            }
            const QStringList cells{label, order->Number(), order->StatusText(), shipDate, description, levelText, entered};
            rows.push_back({cells.join(QLatin1Char('\t')), n});
        }
    }
    return rows;
}

// Patterns count as lost unless the first order has been deducted, and its status stands for the
// whole list. Patterns without any order left count as lost as well.
bool CutRun::WillCutsBeLost() {
    if (engine_.CutPatterns().Count() == 0)
        return false;
    auto& orders = OrdersToBeCut();
    return orders.Count() == 0 || orders.itemAt(0)->Status() != COrder::kDeducted;
}

// ---------------------------------------------------------------- work sets

QString CutRun::lengthText(float inches) {
    // The formatter also hands back a number through this argument; only its text is used here.
    double read = 0;
    return FormattedOutput(singleText(inches), context_.OutputUnitType(), 0, read);
}

QString CutRun::orderLabel(const std::shared_ptr<COrderDetail>& item) {
    return item ? engine_.GetOrderLabel(item->OrderID(), levelOf(*item), false) : QString();
}

// The engine's patterns and the old work sets are dropped before the new sets are built, because
// BuildRemainingProducts() only adds to remaining_. Afterwards no product is chosen: the current
// set is an empty one that is not in the list, until chooseProduct() is called.
void CutRun::rebuild() {
    CRemainingProduct emptied;  // not a work set of the list: they are dropped whole below
    engine_.ClearPatterns(emptied);
    CurrentRemainingProduct = std::make_shared<CRemainingProduct>();
    remaining_.clear();
    BuildRemainingProducts();
}

// Sets are matched by product object, not by ID, whereas completed patterns are matched to sets
// with SameProduct().
std::shared_ptr<CRemainingProduct> CutRun::workSetOf(const std::shared_ptr<CProduct>& product) {
    for (const auto& set : remaining_)
        if (set->Product() == product)
            return set;
    return nullptr;
}

// This adds to whatever remaining_ already holds. Run twice without emptying it, it would count
// every cut and every blocking length a second time, which is why rebuild() clears the sets first.
void CutRun::BuildRemainingProducts() {
    for (const auto& order : OrdersToBeCut()) {
        for (const auto& item : order->OrderDetails()) {
            if (!item->IsCuttable())
                continue;
            const auto product = item->ProductRefAsProduct();
            if (!product)
                continue;
            auto set = workSetOf(product);
            // The stock is read once, when the first item of a product is met. Later items of that
            // product join the same set, so all their cuts compete for the same pieces.
            if (!set) {
                set = std::make_shared<CRemainingProduct>();
                set->setProduct(context_, product);
                auto& lengths = product->Lengths();
                for (int i = 0; i < lengths.Count(); ++i) {
                    const auto& length = lengths.itemAt(i);
                    // Pieces allocated elsewhere cannot be cut: with 10 in stock and 4 allocated,
                    // 6 enter the set. A length with nothing left, or with more allocated than in
                    // stock, gets no entry at all.
                    const int32_t available = length->NumberInStock() - length->NumberAllocated();
                    if (available > 0)
                        set->TempInventoriesAllRemaining().Add(length->Length(), available, set->cutProduct(), QString(), length);
                }
                remaining_.push_back(set);
            }
            // Blocking is pooled by order and level into one entry that holds a total length with
            // a quantity of 1. Four pieces of 24 and two of 48 give a single entry of 96 + 96 =
            // 192. The entry keeps the first item as its order detail, and that item is what later
            // links pattern cuts to the pool.
            if (item->IsBlocking()) {
                cCutOrderRef found;
                for (const auto& b : set->RemainingBlocking()) {
                    const auto& detail = b->OrderDetail();
                    if (detail && detail->OrderID() == item->OrderID() && levelOf(*detail) == levelOf(*item)) {
                        found = b;
                        break;
                    }
                }
                const float lineal = static_cast<float>(item->Qty()) * item->DesiredLength();
                if (found)
                    found->setLength(found->Length() + lineal);
                else
                    set->RemainingBlocking().Add(lineal, 1, set->cutProduct(), item, true);
            } else {
                set->CutOrdersAllRemaining().Add(item->DesiredLength(), item->Qty(), set->cutProduct(), item);
            }
        }
    }
}

// These rows run across all work sets, so they carry 0 and not a position in one of them.
std::vector<CutGridRow> CutRun::cutOrderRows() {
    std::vector<CutGridRow> rows;
    for (const auto& set : remaining_) {
        const auto product = set->Product();
        const QString sku = product ? product->ProductSKUNumber() : QString();
        const QString name = product ? product->Name() : QString();
        for (const auto& c : set->CutOrdersAllRemaining()) {
            const QStringList cells{QString::number(c->Qty()), lengthText(c->Length()), sku, name, QString(),
                                    orderLabel(c->OrderDetail()),
                                    c->OrderDetail() ? c->OrderDetail()->PlotLabel() : QString()};
            rows.push_back({cells.join(QLatin1Char('\t')), 0});
        }
        for (const auto& b : set->RemainingBlocking()) {
            // The length shown is the pooled total still open, not the length of one piece.
            const QStringList cells{QString::number(b->Qty()), lengthText(b->Length()), sku, name, QStringLiteral("Yes"),
                                    orderLabel(b->OrderDetail()), QStringLiteral("Bk")};
            rows.push_back({cells.join(QLatin1Char('\t')), 0});
        }
    }
    return rows;
}

// A quick check by total length and longest piece that does not try to lay out any cuts, and that
// leaves blocking out. Three cuts of 70 against two stock pieces of 110 pass, since 210 is under
// 220 and 70 under 110, although each piece yields only one cut. An empty result thus means no
// obvious shortage, not that everything fits.
QString CutRun::CheckInventoryForCuts() {
    QStringList shortNames;
    for (const auto& set : remaining_) {
        auto& cuts = set->CutOrdersAllRemaining();
        if (cuts.empty())
            continue;
        double totalCuts = 0;
        int32_t longestCut = 0;
        for (const auto& c : cuts) {
            totalCuts += static_cast<double>(c->Qty()) * c->Length();
            if (c->Length() > static_cast<float>(longestCut))
                longestCut = toInt32(c->Length());
        }
        bool isShort = false;
        auto& stock = set->TempInventoriesAllRemaining();
        if (stock.empty()) {
            isShort = true;
        } else {
            double totalStock = 0;
            int32_t longestStock = 0;
            for (const auto& s : stock) {
                totalStock += static_cast<double>(s->Length()) * s->Qty();
                if (s->Length() > static_cast<float>(longestStock))
                    longestStock = toInt32(s->Length());
            }
            // Either test is enough. Cuts of 3 x 100 against stock of 2 x 120 are short by total,
            // 300 over 240; one cut of 150 against 3 x 120 is short by length, 150 over 120.
            isShort = totalCuts > totalStock || longestCut > longestStock;
        }
        const QString name = set->Product() ? set->Product()->Name() : QString();
        if (isShort && !shortNames.contains(name))
            shortNames << name;
    }
    return shortNames.join(QStringLiteral("\r\n"));
}

// The number beside each name is the one-based place in remaining_, which chooseProduct() takes.
// Finished sets are skipped but not renumbered: when the second of three is done, the list shows 1
// and 3.
std::vector<std::pair<QString, int>> CutRun::remainingProductsList() {
    std::vector<std::pair<QString, int>> list;
    for (size_t i = 0; i < remaining_.size(); ++i) {
        const auto& set = remaining_[i];
        bool left = false;
        for (const auto& c : set->CutOrdersAllRemaining())
            left = left || c->Qty() > 0;
        for (const auto& b : set->RemainingBlocking())
            left = left || b->Length() > 0;
        if (left)
            list.emplace_back(set->Product() ? set->Product()->Name() : QString(), static_cast<int>(i) + 1);
    }
    return list;
}

// ---------------------------------------------------------------- completed cuts

QString CutRun::WasteText() {
    auto& patterns = engine_.CutPatterns();
    float waste = patterns.GetTotalLFWaste();
    float shipped = patterns.GetTotalLFShipped();
    // What the deduction writes off of the other falls as well: those too
    // short to stock, and the part of the others below the increment.
    for (const auto& pattern : patterns) {
        // Patterns marked as waste or pencil trim add nothing in this loop; it deals with the
        // falls that carry neither mark.
        if (pattern->IsWaste() || pattern->IsPencilTrim())
            continue;
        const auto product = pattern->Product();
        // The amount counts once per piece pulled and goes into both totals. With 20 waste and 400
        // shipped from the engine and 2 pulls writing off 5 each, the text shows 30 and 30 / 410 =
        // 7.32%.
        const float writtenOff = static_cast<float>(pattern->PullQty()) * SplitFall(*pattern, product.get()).waste;
        waste += writtenOff;
        shipped += writtenOff;
    }
    // Nothing shipped gives 0% instead of a division by zero.
    const float ratio = shipped > 0 ? waste / shipped : 0.0f;
    return lengthText(waste) + QStringLiteral(" L/F (") + QString::number(static_cast<double>(ratio) * 100.0, 'f', 2) +
           QStringLiteral("%)");
}

// The position is the pattern's place in the engine's list. cutRows() and fallRows() number their
// rows the same way, so the three lists line up row by row, and removeCompleted() takes the same
// number.
std::vector<CutGridRow> CutRun::pullRows() {
    std::vector<CutGridRow> rows;
    int p = 0;
    for (const auto& pattern : engine_.CutPatterns()) {
        ++p;
        const auto product = pattern->Product();
        rows.push_back({QString::number(pattern->PullQty()) + QLatin1Char('\t') + lengthText(pattern->PullLength()) +
                            QLatin1Char('\t') + (product ? product->Name() : QString()),
                        p});
    }
    return rows;
}

// columns returns the largest number of cuts in any pattern, so the caller can size its table;
// patterns with fewer cuts give shorter rows. Without patterns it is 0.
std::vector<CutGridRow> CutRun::cutRows(int& columns) {
    std::vector<CutGridRow> rows;
    columns = 0;
    int p = 0;
    for (const auto& pattern : engine_.CutPatterns()) {
        ++p;
        columns = std::max<int>(columns, pattern->GetNumberOfCuts());
        QStringList cells;
        for (const auto& cut : pattern->cuts())
            cells << lengthText(cut->Length()) + (cut->IsBlocking() ? QStringLiteral(" Bk") : QString());
        rows.push_back({cells.join(QLatin1Char('\t')), p});
    }
    return rows;
}

std::vector<CutGridRow> CutRun::fallRows() {
    std::vector<CutGridRow> rows;
    int p = 0;
    for (const auto& pattern : engine_.CutPatterns()) {
        ++p;
        // As the cut list shows it: split between stock and waste as the
        // deduction will write it; red when any of it does not return to
        // stock.
        const auto product = pattern->Product();
        const FallSplit split = SplitFall(*pattern, product.get());
        // The formatting is passed in as a function, so the fall appears in the same output unit
        // as the other lists.
        rows.push_back({FallText(split, [this](float inches) { return lengthText(inches); }), p,
                        split.pencilTrim > 0 || split.waste > 0});
    }
    return rows;
}

// ---------------------------------------------------------------- the pattern built by hand

void CutRun::newEmptyPattern() { CurrentPattern = std::make_shared<cCutPattern>(&engine_.settings()); }

// Takes a position from remainingProductsList(); one out of range leaves the current choice as it
// is. A valid one also replaces the pattern in progress, so cuts not yet completed are dropped.
void CutRun::chooseProduct(int position) {
    if (position < 1 || position > static_cast<int>(remaining_.size()))
        return;
    CurrentRemainingProduct = remaining_[static_cast<size_t>(position - 1)];
    CurrentPattern = std::make_shared<cCutPattern>(&engine_.settings());
    CurrentPattern->setProduct(CurrentRemainingProduct->cutProduct());
    // The new pattern has no stock length yet, so the piece count and the repeat limit of the
    // previous one must not carry over.
    PulledStockCount = 0;
    MaxRepeat = 0;
    CurrentPattern->setPullQty(1);
}

// Each occurrence of the item in the pattern counts once per pull: an item cut twice in a pattern
// pulled 3 times uses 6 pieces. Blocking is left out here because blockingTaken() measures it by
// length.
int32_t CutRun::usedPieces(const cCutOrder& cutOrder) const {
    if (!CurrentPattern)
        return 0;
    int32_t used = 0;
    for (const auto& cut : CurrentPattern->cuts())
        if (cut->OrderDetail() == cutOrder.OrderDetail() && !cut->IsBlocking())
            used += CurrentPattern->PullQty();
    return used;
}

// The length used so far counts every pull: two pieces of 12 in a pattern pulled 3 times take 72.
// The sum is brought back to single precision at each step, matching the stored lengths it is
// later subtracted from.
float CutRun::blockingTaken(const cCutOrder& blocking) const {
    if (!CurrentPattern)
        return 0;
    float taken = 0;
    for (const auto& cut : CurrentPattern->cuts())
        if (cut->OrderDetail() == blocking.OrderDetail())
            taken = toSingle(static_cast<double>(taken) + static_cast<float>(CurrentPattern->PullQty()) * cut->Length());
    return taken;
}

// The smallest of three limits: what the pattern itself says its cuts allow, what the blocking
// left allows, and the number of stock pieces of the pulled length. Until a stock length is chosen
// PulledStockCount is 0, and so is the result.
int32_t CutRun::GetMaxRepeat() {
    if (!CurrentPattern)
        return 0;
    float result = CurrentPattern->GetPossibleQuantity();
    for (const auto& b : CurrentRemainingProduct->RemainingBlocking()) {
        float pieces = 0;
        bool uses = false;
        for (const auto& cut : CurrentPattern->cuts())
            if (cut->OrderDetail() == b->OrderDetail()) {
                // Pieces from the same pool are added up first, since one pull uses them all: two
                // pieces of 15 take 30 per pull. Pools the pattern does not touch set no limit.
                pieces += cut->Length();
                uses = true;
            }
        if (!uses || !(pieces > 0))
            continue;
        float left = b->Length();
        result = std::min(result, RoundDownToMultiple(left, pieces));
    }
    result = std::min(result, static_cast<float>(PulledStockCount));
    return static_cast<int32_t>(std::max(0.0f, result));
}

// The cut is added first and checked afterwards, because the fit is judged on the pattern's total
// with the cut in it. The pattern holds the work set's own entry and not a copy; addToCompleted()
// relies on that to find the entry again.
void CutRun::addCut(int cutOrderPosition) {
    if (!CurrentPattern || !CurrentRemainingProduct)
        return;
    auto& cuts = CurrentRemainingProduct->CutOrdersAllRemaining();
    if (cutOrderPosition < 1 || cutOrderPosition > cuts.Count())
        return;
    CurrentPattern->AddCut(cuts.Item(cutOrderPosition));
    // A stock length is looked for when none is chosen yet or when the pattern has outgrown the
    // chosen one. Saw kerf aside, a cut of 60 may take a 96; a second 60 needs 120, so the first
    // listed length of at least 120 with pieces left replaces it.
    if (CurrentPattern->PullLength() == 0 || CurrentPattern->GetFall() < 0) {
        for (const auto& s : CurrentRemainingProduct->TempInventoriesAllRemaining()) {
            if (s->Qty() > 0 && s->Length() >= CurrentPattern->GetTotalLength()) {
                CurrentPattern->setPullLength(s->Length());
                PulledStockCount = s->Qty();
                break;
            }
        }
    }
    // No stock length could hold the enlarged pattern, so its last cut comes off again.
    if (CurrentPattern->GetFall() < 0)
        CurrentPattern->RemoveCutByNum(CurrentPattern->GetNumberOfCuts());
    // Every added cut sets the pull quantity to the highest value possible, replacing a lower one
    // set by hand.
    MaxRepeat = GetMaxRepeat();
    CurrentPattern->setPullQty(static_cast<int16_t>(MaxRepeat));
}

// A stock length too short for the cuts already in the pattern is ignored, so choosing it never
// makes the fall negative.
void CutRun::chooseStock(int inventoryPosition) {
    if (!CurrentPattern || !CurrentRemainingProduct)
        return;
    auto& stock = CurrentRemainingProduct->TempInventoriesAllRemaining();
    if (inventoryPosition < 1 || inventoryPosition > stock.Count())
        return;
    const auto& entry = stock.Item(inventoryPosition);
    if (entry->Length() < CurrentPattern->GetTotalLength())
        return;
    // The piece count and the pull length belong together and must both be set before
    // GetMaxRepeat(), which reads the count as a limit.
    PulledStockCount = entry->Qty();
    CurrentPattern->setPullLength(entry->Length());
    MaxRepeat = GetMaxRepeat();
    CurrentPattern->setPullQty(static_cast<int16_t>(MaxRepeat));
}

namespace {
// The stock length for a blocking piece added before any stock length was
// chosen: the shortest the available list shows that holds the pattern, so
// that a usable length in stock never leaves the fall negative; where none
// holds it, the shortest the list shows.
void chooseStockForBlocking(CRemainingProduct& set, cCutPattern& pattern, int32_t& pulled) {
    // The first entry with pieces left is taken as the shortest and the first that fits as the
    // best, which holds only while the list runs from short to long.
    const cTempInventory* shortest = nullptr;
    const cTempInventory* holding = nullptr;
    for (const auto& s : set.TempInventoriesAllRemaining()) {
        // Pieces the current pattern already pulls are taken off, as in remainingInventoryRows(),
        // so a length that is no longer shown is not chosen.
        const int32_t left = s->Qty() - (s->Length() == pattern.PullLength() ? pattern.PullQty() : 0);
        if (left == 0)
            continue;
        if (!shortest)
            shortest = s.get();
        if (s->Length() >= pattern.GetTotalLength()) {
            holding = s.get();
            break;
        }
    }
    // With no pieces left at all, the pattern and the count stay as they were.
    if (const cTempInventory* chosen = holding ? holding : shortest) {
        pattern.setPullLength(chosen->Length());
        pulled = chosen->Qty();
    }
}
}  // namespace

// Fills the open fall of the pattern with one piece from the chosen blocking pool, as long as the
// fall or the pool allows, and hands the piece to addBlocking().
void CutRun::addBlockingFromFall(int blockingPosition) {
    if (!CurrentPattern || !CurrentRemainingProduct || CurrentRemainingProduct->TempInventoriesAllRemaining().empty())
        return;
    auto& blocking = CurrentRemainingProduct->RemainingBlocking();
    if (blockingPosition < 1 || blockingPosition > blocking.Count())
        return;
    // The piece is sized from the fall, so a stock length has to be set before the fall is read.
    if (CurrentPattern->PullLength() == 0)
        chooseStockForBlocking(*CurrentRemainingProduct, *CurrentPattern, PulledStockCount);
    const float fall = CurrentPattern->GetFall();
    if (!(fall > 0))
        return;
    const auto& b = blocking.Item(blockingPosition);
    float h = 0;
    for (const auto& cut : CurrentPattern->cuts())
        if (cut->OrderDetail() == b->OrderDetail())
            h += static_cast<float>(CurrentPattern->PullQty()) * cut->Length();
    const float left = toSingle(static_cast<double>(b->Length()) - h);
    // The saw kerf comes off whichever is smaller. With a kerf of 0.125 and a fall of 30, a pool
    // with 100 left gives a piece of 29.875, while a pool with 20 left gives 19.875.
    const float piece = left >= fall ? fall - CurrentPattern->SawKerf() : left - CurrentPattern->SawKerf();
    // A piece no longer than nothing is no piece.
    if (!(piece > 0))
        return;
    addBlocking(blockingPosition, piece);
}

// Tells whether a length typed by hand can be taken from the pool, without changing anything.
// addBlocking() does not repeat this test, so it belongs before that call.
bool CutRun::blockingAllowed(int blockingPosition, float length) {
    if (!CurrentRemainingProduct)
        return false;
    auto& blocking = CurrentRemainingProduct->RemainingBlocking();
    if (blockingPosition < 1 || blockingPosition > blocking.Count())
        return false;
    const auto& b = blocking.Item(blockingPosition);
    const float taken = blockingTaken(*b);
    // Without a pattern, or with a quantity of 0, the length is tested as if pulled once.
    const int32_t q = CurrentPattern && CurrentPattern->PullQty() > 0 ? CurrentPattern->PullQty() : 1;
    const float fall = CurrentPattern ? CurrentPattern->GetFall() : 0;
    // A fall of exactly 0, which is also the value used when there is no pattern, puts the limit
    // at 32000 instead of at the fall.
    const float limit = fall == 0 ? 32000.0f : fall;
    // The pool must cover the piece once per pull. With 100 in the pool, 24 taken and 3 pulls, 76
    // is left: a length of 25 needs 75 and passes, 26 needs 78 and does not.
    return toSingle(static_cast<double>(b->Length()) - taken) >= toSingle(static_cast<double>(q) * length) && length > 0 &&
           length <= limit;
}

void CutRun::addBlocking(int blockingPosition, float length) {
    if (!CurrentPattern || !CurrentRemainingProduct || CurrentRemainingProduct->TempInventoriesAllRemaining().empty())
        return;
    auto& blocking = CurrentRemainingProduct->RemainingBlocking();
    if (blockingPosition < 1 || blockingPosition > blocking.Count() || !(length > 0))
        return;
    const auto& b = blocking.Item(blockingPosition);
    // The pool entry holds a total, so the piece needs an object with its own length. The shared
    // order detail is its link to the pool, through which blockingTaken(), GetMaxRepeat() and
    // addToCompleted() find it.
    auto cut = std::make_shared<cCutOrder>();
    cut->setLength(length);
    cut->setQty(1);
    cut->setOrderDetail(b->OrderDetail());
    cut->setProduct(b->cutProduct());
    cut->setIsBlocking(true);
    CurrentPattern->AddCut(cut);
    // The stock length is chosen after the piece is in the pattern, so that the total it has to
    // hold already includes the piece.
    if (CurrentPattern->PullLength() == 0)
        chooseStockForBlocking(*CurrentRemainingProduct, *CurrentPattern, PulledStockCount);
    MaxRepeat = GetMaxRepeat();
    CurrentPattern->setPullQty(static_cast<int16_t>(MaxRepeat));
}

// number counts from one. The repeat limit is worked out again, since other cuts may now set it,
// while the pull quantity stays as it is.
void CutRun::removePatternCut(int number) {
    if (!CurrentPattern || number < 1 || number > CurrentPattern->GetNumberOfCuts())
        return;
    CurrentPattern->RemoveCutByNum(number);
    MaxRepeat = GetMaxRepeat();
}

// The two marks exclude each other, so setting pencil trim clears waste. Clearing pencil trim
// leaves the waste mark alone; patternView() decides it anew from the fall.
void CutRun::setShipWaste(bool ship) {
    if (!CurrentPattern)
        return;
    CurrentPattern->setIsPencilTrim(ship);
    if (CurrentPattern->IsPencilTrim())
        CurrentPattern->setIsWaste(false);
}

// The fresh pattern keeps the product of the current work set, so the next one can be started
// without choosing the product again.
void CutRun::clearPattern() {
    CurrentPattern = std::make_shared<cCutPattern>(&engine_.settings());
    if (CurrentRemainingProduct && CurrentRemainingProduct->cutProduct())
        CurrentPattern->setProduct(CurrentRemainingProduct->cutProduct());
}

// Stops at 1, because a pattern pulled zero times cannot be completed.
void CutRun::repeatDown() {
    if (CurrentPattern && CurrentPattern->PullQty() > 1)
        CurrentPattern->setPullQty(static_cast<int16_t>(CurrentPattern->PullQty() - 1));
}

void CutRun::repeatUp() {
    // MaxRepeat comes from the last call of GetMaxRepeat(), so each change to the cuts or the
    // stock length has to refresh it.
    if (!CurrentPattern || CurrentPattern->PullQty() >= MaxRepeat)
        return;
    CurrentPattern->setPullQty(static_cast<int16_t>(CurrentPattern->PullQty() + 1));
    auto& stock = CurrentRemainingProduct->TempInventoriesAllRemaining();
    // Looks at the first entry of the pulled length only and drops it if it holds no pieces. The
    // loop ends right after, so the shifted positions do no harm.
    for (int i = 1; i <= stock.Count(); ++i) {
        if (stock.Item(i)->Length() == CurrentPattern->PullLength()) {
            if (stock.Item(i)->Qty() == 0)
                stock.Remove(i);
            break;
        }
    }
}

// A fall of 0 is accepted, since the pattern then uses its stock length to the end; only a
// negative fall, with cuts longer than the stock, is refused.
bool CutRun::patternCanBeAdded() {
    return CurrentPattern && CurrentPattern->GetNumberOfCuts() > 0 && CurrentPattern->GetPossibleQuantity() != 0 &&
           CurrentPattern->PullQty() > 0 && CurrentPattern->PullLength() > 0 && !(CurrentPattern->GetFall() < 0);
}

// Takes pieces from the first entry of exactly this length. The comparison has no tolerance, so
// callers pass a length read from the pattern or its fall, and a length that is not listed changes
// nothing.
void CutRun::takeStock(cTempInventories& stock, float length, int32_t pieces, bool removeAtZero) {
    for (int i = 1; i <= stock.Count(); ++i) {
        const auto& entry = stock.Item(i);
        if (entry->Length() != length)
            continue;
        entry->setQty(entry->Qty() - pieces);
        if (removeAtZero && entry->Qty() == 0)
            stock.Remove(i);
        return;
    }
}

bool CutRun::addToCompleted() {
    // A pattern without cuts would pull stock for nothing.
    if (!patternCanBeAdded() || !CurrentRemainingProduct)
        return false;
    cCutPattern& pattern = *CurrentPattern;
    auto& set = *CurrentRemainingProduct;
    auto& stock = set.TempInventoriesAllRemaining();
    // The quantity is kept because merging below may lower the pattern's own. The cuts and the
    // blocking are booked with the full quantity, however it is later divided among patterns.
    const int16_t n0 = pattern.PullQty();

    // Blocking used.
    auto& blocking = set.RemainingBlocking();
    // Entries are visited from the end because used-up ones are removed on the way, and b is a
    // copy of the pointer, so the entry outlives its removal.
    for (int i = blocking.Count(); i >= 1; --i) {
        const auto b = blocking.Item(i);
        bool removed = false;
        for (const auto& cut : pattern.cuts()) {
            if (cut->OrderDetail() != b->OrderDetail() || !cut->IsBlocking())
                continue;
            // Each piece takes its length once per pull: from a pool of 192, a piece of 24 pulled
            // 3 times leaves 120.
            b->setLength(toSingle(static_cast<double>(b->Length()) - static_cast<float>(n0) * cut->Length()));
            // The flag stops a second removal for the same entry; by then position i would belong
            // to another one.
            if (b->Length() == 0 && !removed) {
                blocking.Remove(i);
                removed = true;
            }
        }
    }
    // Cuts used.
    auto& cutOrders = set.CutOrdersAllRemaining();
    for (int i = cutOrders.Count(); i >= 1; --i) {
        const auto c = cutOrders.Item(i);
        bool removed = false;
        // Cuts are matched by object, since addCut() put the entry itself into the pattern,
        // whereas blocking pieces are separate objects matched by order detail. An entry that
        // occurs twice is reduced twice: 10 pieces at 3 pulls become 4.
        for (const auto& cut : pattern.cuts()) {
            if (cut != c)
                continue;
            c->setQty(static_cast<int16_t>(c->Qty() - n0));
            if (c->Qty() == 0 && !removed) {
                cutOrders.Remove(i);
                removed = true;
            }
        }
    }

    // Merge with a completed pattern whose fall this pattern pulls.
    auto& completed = engine_.CutPatterns();
    const int count = completed.Count();
    bool merged = false;
    // The combined pattern takes over the marks of the new one, because what remains after both
    // sets of cuts is the new pattern's fall.
    const auto appendCuts = [&](cCutPattern& target) {
        for (const auto& cut : pattern.cuts())
            target.AddCut(cut);
        target.setIsPencilTrim(pattern.IsPencilTrim());
        target.setIsWaste(pattern.IsWaste());
    };
    for (int p = 1; p <= count && !merged; ++p) {
        const auto c = completed.Item(p);
        if (!SameProduct(c->cutProduct(), pattern.cutProduct()))
            continue;
        // If the stock length pulled here is the fall of a completed pattern, the cuts are made
        // from that fall and no separate pull is recorded for them. The three branches below
        // depend on which of the two has more pulls.
        if (c->GetFall() == pattern.PullLength()) {
            const int16_t cq = c->PullQty();
            const int16_t n = pattern.PullQty();
            // Must be read before the cuts are appended, because they shorten the fall and
            // takeStock() needs the length under which it was listed.
            const float oldFall = c->GetFall();
            if (cq == n) {
                // Equal quantities: the falls are used up completely, so they leave the stock and
                // the fall of the combined pattern takes their place.
                takeStock(stock, oldFall, cq, true);
                appendCuts(*c);
                engine_.AddFallToTempInventory(*c, stock);
                merged = true;
            } else if (n < cq) {
                // Fewer pulls than the completed pattern has: it is split. With 5 pulls there and
                // 2 here, a new pattern of 2 gets both sets of cuts and the old one keeps 3 with
                // its fall unchanged, so 5 stock pieces are still pulled in total.
                auto extra = std::make_shared<cCutPattern>(&engine_.settings());
                extra->setProduct(pattern.cutProduct());
                extra->setPullQty(n);
                extra->setPullLength(c->PullLength());
                extra->setPulledStockLength(c->PulledStockLength());
                for (const auto& cut : c->cuts())
                    extra->AddCut(cut);
                appendCuts(*extra);
                engine_.AddFallToTempInventory(*extra, stock);
                completed.Add(extra);
                takeStock(stock, oldFall, n, false);
                c->setPullQty(static_cast<int16_t>(cq - n));
                merged = true;
            } else {
                // More pulls than the completed pattern has: it takes the cuts for all of its own.
                // With 2 there and 5 here, 3 remain and go on to look for the next matching fall;
                // what finds none is pulled from stock below.
                takeStock(stock, oldFall, cq, true);
                appendCuts(*c);
                engine_.AddFallToTempInventory(*c, stock);
                pattern.setPullQty(static_cast<int16_t>(n - cq));
            }
        }
        if (pattern.PullQty() == 0)
            break;
    }
    if (!merged) {
        // The stock length behind the pull is noted before the pieces are taken, because
        // takeStock() may remove the entry that names it. Entries without a stock length are
        // passed over.
        for (const auto& s : stock)
            if (s->Length() == pattern.PullLength() && s->StockLength()) {
                pattern.setPulledStockLength(s->StockLength());
                break;
            }
        takeStock(stock, pattern.PullLength(), pattern.PullQty(), true);
        completed.Add(CurrentPattern);
        engine_.AddFallToTempInventory(pattern, stock);
    }
    // Has to come last: pattern refers to the object CurrentPattern holds, and that object may now
    // be in the completed list. A new one is needed so that further editing does not change it
    // there.
    clearPattern();
    return true;
}

// Undoes a completed pattern: the pulled pieces, the cuts and the blocking go back to the work
// set, and the fall it had added to the stock is taken out again.
void CutRun::removeCompleted(int position) {
    auto& completed = engine_.CutPatterns();
    if (position < 1 || position > completed.Count())
        return;
    const auto c = completed.Item(position);
    std::shared_ptr<CRemainingProduct> set;
    for (auto it = remaining_.rbegin(); it != remaining_.rend(); ++it)
        if (SameProduct((*it)->cutProduct(), c->cutProduct())) {
            set = *it;
            break;
        }
    if (set) {
        auto& stock = set->TempInventoriesAllRemaining();
        bool found = false;
        for (const auto& s : stock)
            if (s->Length() == c->PullLength()) {
                s->setQty(s->Qty() + c->PullQty());
                found = true;
                break;
            }
        // The entry was removed if its last piece was pulled, so it is made again, with the stock
        // length the pattern had noted.
        if (!found)
            stock.Add(c->PullLength(), c->PullQty(), c->cutProduct(), QString(), c->PulledStockLength());
        // Every occurrence of a cut gives back one piece per pull, mirroring the booking in
        // addToCompleted(). An entry that had been used up and removed is added again with the
        // same order detail.
        for (const auto& cut : c->cuts()) {
            if (!cut->IsBlocking()) {
                bool back = false;
                auto& cutOrders = set->CutOrdersAllRemaining();
                for (int i = cutOrders.Count(); i >= 1; --i)
                    if (cutOrders.Item(i)->OrderDetail() == cut->OrderDetail()) {
                        cutOrders.Item(i)->setQty(static_cast<int16_t>(cutOrders.Item(i)->Qty() + c->PullQty()));
                        back = true;
                    }
                if (!back)
                    cutOrders.Add(cut->Length(), c->PullQty(), c->cutProduct(), cut->OrderDetail());
            } else {
                bool back = false;
                // Blocking returns as length to its pool. For two pieces of 24 pulled 3 times and
                // a pool already gone, the first piece creates an entry of 72 and the second finds
                // it and raises it to 144.
                auto& blocking = set->RemainingBlocking();
                for (int i = blocking.Count(); i >= 1; --i)
                    if (blocking.Item(i)->OrderDetail() == cut->OrderDetail()) {
                        blocking.Item(i)->setLength(toSingle(static_cast<double>(blocking.Item(i)->Length()) +
                                                             static_cast<float>(c->PullQty()) * cut->Length()));
                        back = true;
                    }
                if (!back)
                    blocking.Add(cut->Length() * static_cast<float>(c->PullQty()), 1, c->cutProduct(), cut->OrderDetail(),
                                 true);
            }
        }
        completed.Remove(position);
        // The pattern no longer yields this fall, so its pieces leave the stock. Falls marked as
        // pencil trim or waste are passed over.
        const float fall = c->GetFall();
        if (fall > 0 && !c->IsPencilTrim() && !c->IsWaste())
            takeStock(stock, fall, c->PullQty(), true);
    } else {
        // Without a work set of this product there is nothing to book back, so the pattern is
        // simply dropped.
        completed.Remove(position);
    }
}

// The rows run from the last entry to the first, but each carries its real position, the one
// addCut() takes. The current pattern's use is subtracted for display only; the entries change
// when the pattern is completed.
std::vector<CutGridRow> CutRun::remainingCutRows() {
    std::vector<CutGridRow> rows;
    if (!CurrentRemainingProduct)
        return rows;
    auto& cuts = CurrentRemainingProduct->CutOrdersAllRemaining();
    for (int i = cuts.Count(); i >= 1; --i) {
        const auto& c = cuts.Item(i);
        const int32_t left = c->Qty() - usedPieces(*c);
        if (left != 0)
            rows.push_back({lengthText(c->Length()) + QLatin1Char('\t') + QString::number(left), i});
    }
    return rows;
}

// Empty once no product has anything left to cut, even if stock remains. Otherwise the pieces the
// current pattern pulls are shown as gone, and the positions suit chooseStock().
std::vector<CutGridRow> CutRun::remainingInventoryRows() {
    std::vector<CutGridRow> rows;
    if (!CurrentRemainingProduct || remainingProductsList().empty())
        return rows;
    auto& stock = CurrentRemainingProduct->TempInventoriesAllRemaining();
    for (int i = stock.Count(); i >= 1; --i) {
        const auto& s = stock.Item(i);
        const int32_t left =
            s->Qty() - (CurrentPattern && s->Length() == CurrentPattern->PullLength() ? CurrentPattern->PullQty() : 0);
        if (left != 0)
            rows.push_back({lengthText(s->Length()) + QLatin1Char('\t') + QString::number(left), i});
    }
    return rows;
}

std::vector<CutGridRow> CutRun::remainingBlockingRows() {
    std::vector<CutGridRow> rows;
    if (!CurrentRemainingProduct)
        return rows;
    auto& blocking = CurrentRemainingProduct->RemainingBlocking();
    for (int i = 1; i <= blocking.Count(); ++i) {
        const auto& b = blocking.Item(i);
        // A pool the pattern uses up completely comes out as 0 and is not listed.
        const float left = toSingle(static_cast<double>(b->Length()) - blockingTaken(*b));
        if (left != 0)
            rows.push_back({orderLabel(b->OrderDetail()) + QLatin1Char('\t') + lengthText(left), i});
    }
    return rows;
}

// Not a pure reader: besides building the texts it sets the pattern's waste mark from its fall.
// addToCompleted() carries that mark on, so the view has to be refreshed after the last change and
// before completing.
CutRun::PatternView CutRun::patternView() {
    PatternView view;
    if (!CurrentPattern)
        return view;
    cCutPattern& pattern = *CurrentPattern;
    const auto product = pattern.Product();
    view.product = product && !remainingProductsList().empty() ? product->Name() : QString();
    for (const auto& cut : pattern.cuts())
        view.cuts << lengthText(cut->Length()) + (cut->IsBlocking() ? QStringLiteral(" Bk") : QString());
    view.pull = lengthText(pattern.PullLength());
    const float fall = pattern.GetFall();
    // Without a product or with a negative fall there is nothing to classify, so the marks stay as
    // they are.
    if (!pattern.cutProduct() || fall < 0) {
        view.fall = QStringLiteral("Invalid");
        return view;
    }
    // The largest fall that still counts as waste comes from the product's group, or from the cut
    // product when no product object is there. If the group is not found the limit is 0 and no
    // fall is marked as waste.
    float maxWaste = 0;
    if (product) {
        if (auto group = context_.ProductGroups().find(CProductGroupsCollection::keyOf(product->ProductGroupID())))
            maxWaste = group->MaxWaste();
    } else {
        maxWaste = pattern.cutProduct()->groupMaxWaste;
    }
    // Pencil trim overrides the limit and shows (S). Otherwise, with a limit of 12, a fall of 10
    // or 12 shows (W), a fall of 30 shows (R), and a fall of 0 shows no letter.
    if (pattern.IsPencilTrim()) {
        view.fall = lengthText(fall) + QStringLiteral(" (S)");
        pattern.setIsWaste(false);
    } else if (fall > 0 && fall <= maxWaste) {
        view.fall = lengthText(fall) + QStringLiteral(" (W)");
        pattern.setIsWaste(true);
    } else if (fall != 0) {
        view.fall = lengthText(fall) + QStringLiteral(" (R)");
        pattern.setIsWaste(false);
    } else {
        view.fall = lengthText(fall);
        pattern.setIsWaste(false);
    }
    view.fallRed = pattern.IsWaste() || pattern.IsPencilTrim();
    return view;
}

// ---------------------------------------------------------------- deduction

namespace {

// One line of the uncut list before it is grouped; the order ID decides which heading it comes
// under.
struct UncutRecord {
    int32_t orderID = 0;
    QString label;
    QString text;
};

// Finds the stock record for a length from a pattern. The match is exact, and null means that the
// product does not stock this length.
std::shared_ptr<CLength> firstStockLength(CProduct& product, float length) {
    auto& lengths = product.Lengths();
    for (int i = 0; i < lengths.Count(); ++i) {
        const auto& l = lengths.itemAt(i);
        if (l && l->Length() == length)
            return l;
    }
    return nullptr;
}

}  // namespace

// Records are gathered by product first, cuts and blocking before stock-length items, and then
// regrouped by order into headed blocks of text. Nothing is changed in the orders or the stock.
QStringList CutRun::CreateUncutItemList() {
    std::vector<UncutRecord> records;
    auto& orders = OrdersToBeCut();

    for (const auto& set : remaining_) {
        const auto product = set->Product();
        const QString name = product ? product->Name() : QString();
        const QString sku = product ? WrapInParens(product->ProductSKUNumber()) : QString();
        for (const auto& c : set->CutOrdersAllRemaining()) {
            // A cut order with nothing left to cut is not uncut.
            if (c->Qty() <= 0 || !c->OrderDetail())
                continue;
            records.push_back({c->OrderDetail()->OrderID(), orderLabel(c->OrderDetail()),
                               name + sku + QStringLiteral("- (") + QString::number(c->Qty()) + QStringLiteral(") ") +
                                   lengthText(c->Length())});
        }
        for (const auto& b : set->RemainingBlocking()) {
            if (!(b->Length() > 0) || !b->OrderDetail())
                continue;
            records.push_back({b->OrderDetail()->OrderID(), orderLabel(b->OrderDetail()),
                               name + sku + QStringLiteral("- ") + lengthText(b->Length()) + QStringLiteral(" Bk")});
        }
    }

    // Stock-length items short of stock, counted as the deduction counts
    // them: after the plan has pulled its pieces and returned its falls.
    std::map<int32_t, int32_t> stockChange;  // by LengthsID
    // With fixed inventory the plan changes no stock counts, so the map stays empty and counts as
    // 0 for every length.
    if (!engine_.settings().useFixedInventory()) {
        for (const auto& pattern : engine_.CutPatterns()) {
            const auto product = pattern->Product();
            if (!product)
                continue;
            // The stock record noted when the pattern was completed is preferred; a lookup by
            // length is the fallback.
            auto pulled = pattern->PulledStockLength();
            if (!pulled)
                pulled = firstStockLength(*product, pattern->PullLength());
            if (pulled)
                stockChange[pulled->LengthsID()] -= pattern->PullQty();
            // A fall counts as returned only if the product stocks the resulting length; otherwise
            // there is no record it could be added to.
            const auto returned = ReturnedFall(*pattern, *product);
            if (!returned)
                continue;
            if (const auto target = firstStockLength(*product, *returned))
                stockChange[target->LengthsID()] += pattern->PullQty();
        }
    }
    std::map<int32_t, int32_t> available;
    for (const auto& order : orders)
        for (const auto& item : order->OrderDetails()) {
            if (item->IsCuttable())
                continue;
            const auto length = item->ProductRefAsLength();
            // Worked out once per length, so all items of that length share one count. Reading
            // stockChange with [] gives 0 for a length the plan did not touch. With 10 in stock, a
            // change of -4 and 3 allocated, 3 are available.
            if (length && !available.count(length->LengthsID()))
                available[length->LengthsID()] =
                    length->NumberInStock() + stockChange[length->LengthsID()] - length->NumberAllocated();
        }
    for (const auto& order : orders)
        for (const auto& item : order->OrderDetails()) {
            if (item->IsCuttable())
                continue;
            const auto length = item->ProductRefAsLength();
            // An item without a stock length ships nothing and is not removed.
            if (!length || item->Qty() <= 0)
                continue;
            int32_t& left = available[length->LengthsID()];
            // A shortage already reported must not be charged to the next item. With 3 available,
            // an item of 2 leaves 1, an item of 4 is short by 3, and a following item of 5 starts
            // from 0 and is short by 5, not 8.
            if (left < 0)
                left = 0;
            left -= item->Qty();
            if (left >= 0)
                continue;
            const int32_t shortfall = -left;
            QString text;
            const auto product = context_.ProductGroups().GetProductByID(length->ProductID());
            if (product && product->DisplayInvAsLength())
                text = length->ObjDesc() + QLatin1Char(' ') + product->Name() + QStringLiteral(" - ") +
                       QString::number(shortfall);
            else
                text = item->ObjDesc() + QStringLiteral(" - ") + QString::number(shortfall);
            records.push_back({item->OrderID(), orderLabel(item), text});
        }

    // The sort brings the lines of an order together, which the heading logic below needs. Being
    // stable, it keeps the order in which they were gathered within each order.
    if (orders.Count() > 1)
        std::stable_sort(records.begin(), records.end(),
                         [](const UncutRecord& a, const UncutRecord& b) { return a.orderID < b.orderID; });

    QStringList lines;
    // Empty until the first record, so whatever its order ID, that record opens a block.
    std::optional<int32_t> group;
    for (const auto& record : records) {
        if (!group || *group != record.orderID) {
            std::shared_ptr<COrder> order;
            for (const auto& o : orders)
                if (o->OrderID() == record.orderID)
                    order = o;
            if (group)
                lines << QStringLiteral("  ");
            if (order) {
                lines << order->Number();
                CCustLocation location(context_);
                location.Load(order->LocationID());
                const auto customer = context_.Customers().find(CCustomersCollection::keyOf(location.CustomerID()));
                // Address parts that are missing leave out their line instead of printing a blank
                // one; city, state and ZIP appear only when all three are known.
                if (customer && !customer->Name().isEmpty())
                    lines << customer->Name();
                const CAddress& a = location.BillTo();
                if (!a.Street().isEmpty())
                    lines << a.Street();
                if (!a.City().isEmpty() && !a.State().isEmpty() && !a.ZIP().isEmpty())
                    lines << a.City() + QStringLiteral(", ") + a.State() + QLatin1Char(' ') + a.ZIP();
                if (!a.Phone().isEmpty() || !a.Fax().isEmpty())
                    lines << a.Phone() + (a.Fax().isEmpty() ? QString() : QStringLiteral("  Fax:") + a.Fax());
            }
            group = record.orderID;
        }
        lines << record.label + QLatin1Char(' ') + record.text;
    }
    return lines;
}

int CutRun::UncutLeft::count() const {
    int n = 0;
    for (const auto& entry : byOrder)
        n += entry.second;
    return n;
}

// Written for at least one item left. Two items of order A1 give "2 uncut items could not be
// removed from order A1: remove them by hand."; with several orders each number is followed by its
// own count, as in "orders A1 (2), B3 (1)".
QString CutRun::UncutLeft::sentence() const {
    const int n = count();
    QStringList orders;
    for (const auto& [number, items] : byOrder)
        orders << (byOrder.size() == 1 ? number : QStringLiteral("%1 (%2)").arg(number).arg(items));
    return (n == 1 ? QStringLiteral("1 uncut item") : QStringLiteral("%1 uncut items").arg(n)) +
           QStringLiteral(" could not be removed from ") +
           (orders.size() == 1 ? QStringLiteral("order ") : QStringLiteral("orders ")) + orders.join(QStringLiteral(", ")) +
           (n == 1 ? QStringLiteral(": remove it by hand.") : QStringLiteral(": remove them by hand."));
}

// Lowers the item quantities by what the work sets still hold and stores each change at once.
// Failures do not leave this method as errors: they are collected and returned by order number
// together with a cause.
CutRun::UncutLeft CutRun::removeUncutFromOrders() {
    std::vector<std::shared_ptr<COrderDetail>> notStored;
    QString cause;
    bool stopped = false;
    const auto store = [&](const std::shared_ptr<COrderDetail>& item) {
        // An item is noted once however often storing it fails, so the counts are of items and not
        // of attempts.
        const auto leftAsItWas = [&] {
            if (std::find(notStored.begin(), notStored.end(), item) == notStored.end())
                notStored.push_back(item);
        };
        // After a stop the database is not tried again, but the items that follow are still noted
        // as not stored.
        if (stopped)
            return leftAsItWas();
        try {
            // The order's lock is the run's: it stays held.
            const int32_t r = item->Qty() != 0 ? item->save(true) : item->Delete(true);
            if (r == 0)
                return;
            // Of several error codes the first one is reported; an exception replaces it with its
            // own cause.
            if (cause.isEmpty())
                cause = context_.ErrMsg(r, item.get());
            // A busy database ends the attempts, while any other error code concerns this item
            // only and the next is still tried.
            stopped = r == db::err::Busy;
        } catch (const std::exception& e) {
            cause = CError::causeOf(e);
            stopped = true;
        }
        leftAsItWas();
    };
    for (const auto& set : remaining_) {
        for (const auto& c : set->CutOrdersAllRemaining()) {
            const auto& item = c->OrderDetail();
            if (!item || c->Qty() <= 0)
                continue;
            // The quantity never goes below 0. An item of 5 with 2 uncut keeps 3; one that reaches
            // 0 is deleted by store() instead of saved.
            item->setQty(static_cast<int16_t>(std::max(0, item->Qty() - c->Qty())));
            store(item);
        }
        // Blocking left uncut: whole pieces come off the blocking items of
        // the same order and level, the last item first, until the uncut
        // length is covered.
        for (const auto& b : set->RemainingBlocking()) {
            const auto& first = b->OrderDetail();
            if (!first || !(b->Length() > 0))
                continue;
            // The same conditions by which BuildRemainingProducts() pooled these items. They are
            // collected first, so the walk over the order's details is finished before store()
            // deletes any of them.
            std::vector<std::shared_ptr<COrderDetail>> items;
            for (const auto& order : OrdersToBeCut()) {
                if (order->OrderID() != first->OrderID())
                    continue;
                for (const auto& item : order->OrderDetails())
                    if (item->IsCuttable() && item->IsBlocking() && item->ProductRefAsProduct() == set->Product() &&
                        levelOf(*item) == levelOf(*first))
                        items.push_back(item);
            }
            float uncut = b->Length();
            // Whole pieces may cover more than is uncut. With 100 uncut and items of 4 x 24 and 2
            // x 48, the last item gives up both its pieces, 96, and the first gives up one of 24
            // for the remaining 4.
            for (auto it = items.rbegin(); it != items.rend() && uncut > 0; ++it) {
                const auto& item = *it;
                const float piece = item->DesiredLength();
                if (!(piece > 0))
                    continue;
                // The small subtraction keeps a rounding remainder from costing an extra piece:
                // 96.001 / 48 is 2.00002, which would round up to 3 but gives 2 here. The item's
                // own quantity is the upper limit.
                const int32_t pieces =
                    std::min<int32_t>(item->Qty(), static_cast<int32_t>(std::ceil(static_cast<double>(uncut) / piece - 1e-4)));
                if (pieces <= 0)
                    continue;
                uncut -= static_cast<float>(pieces) * piece;
                item->setQty(static_cast<int16_t>(item->Qty() - pieces));
                store(item);
            }
        }
    }

    UncutLeft left;
    left.cause = cause;
    // Counts the failed items per order number, in the order in which the orders first appear
    // among them.
    for (const auto& item : notStored) {
        QString number;
        for (const auto& order : OrdersToBeCut())
            if (order->OrderID() == item->OrderID())
                number = order->Number();
        auto entry = std::find_if(left.byOrder.begin(), left.byOrder.end(), [&](const auto& e) { return e.first == number; });
        if (entry == left.byOrder.end())
            left.byOrder.emplace_back(number, 1);
        else
            ++entry->second;
    }
    return left;
}

}  // namespace plankora
