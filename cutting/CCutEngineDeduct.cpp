// Deduction of a finished cut plan: the cut history, the orders, the stock
// counts and the orders' non-cuttable items, written together.

#include "CCutEngine.h"

#include "core/context/CError.h"
#include "core/context/Locks.h"
#include "core/context/RuntimeError.h"
#include "core/context/SaveScope.h"
#include "core/db/Cursor.h"
#include "core/db/KeyParts.h"
#include "core/db/WriteBatch.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "model/CLength.h"
#include "model/CatalogueChecks.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"
#include "model/LengthSaveBatch.h"
#include "model/ModelContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace plankora {

namespace {
// Inches: how far below a whole increment a fall may fall short and still be
// kept at that increment.
constexpr double kFallTolerance = 0.001;
}  // namespace

std::optional<float> ReturnedFall(const cCutPattern& pattern, const CProduct& product) {
    const float fall = pattern.GetFall();
    if (pattern.IsWaste() || pattern.IsPencilTrim() || !(fall > 0))
        return std::nullopt;
    float returned = fall;
    if (const double increment = product.Increment(); increment > 0) {
        // Whole increments only; a fall within a thousandth of an inch of the
        // next one is taken for it, as single-precision sums land a hair
        // either side of an exact length.
        const double steps = std::floor((static_cast<double>(fall) + kFallTolerance) / increment);
        returned = static_cast<float>(steps * increment);
    }
    const float minimumFall = product.MinimumFall();
    if (!(returned > 0) || returned <= pattern.SawKerf() || (minimumFall > 0 && returned < minimumFall))
        return std::nullopt;
    return returned;
}

FallSplit SplitFall(const cCutPattern& pattern, const CProduct* product) {
    const float fall = pattern.GetFall();
    if (pattern.IsWaste())
        return {0, 0, fall};
    if (pattern.IsPencilTrim())
        return {0, fall, 0};
    if (!product || !(fall > 0))
        return {fall, 0, 0};
    const float returned = ReturnedFall(pattern, *product).value_or(0.0f);
    return {returned, 0, fall - returned};
}

QString FallText(const FallSplit& split, const std::function<QString(float)>& lengthText) {
    QStringList parts;
    const std::pair<float, const char*> shares[] = {{split.returned, "(R)"}, {split.pencilTrim, "(S)"}, {split.waste, "(W)"}};
    for (const auto& [amount, mark] : shares)
        if (amount > 0)
            parts << lengthText(amount) + QLatin1String(mark);
    if (parts.isEmpty())
        return lengthText(0);
    return parts.join(QLatin1Char(' '));
}

namespace {

const QString kOrderLockedLine = QStringLiteral("Ask the user who has the order locked to deselect the order.");
const QString kLengthLockedLine = QStringLiteral("Ask the user who has the Length locked to deselect the Length.");
const QString kCancelLine =
    QStringLiteral("You may also cancel, but cancelling may prevent the order from being deducted correctly.");

// A save or delete refused inside the deduction: the whole of it is undone.
struct Refusal {
    int32_t code;
    ErrorSubject* subject;
};

// Stock the plan pulls that is not there, or orders deducted already: the
// whole deduction is undone.
struct Shortage {
    QString text;
};

// The numbers of the orders that the database shows deducted already: by
// another workstation, or by this one's earlier deduction whose answer the
// network lost after the server had kept it. Read inside the deduction's
// transaction, under the write lock, so no deduction of them can come
// between; numbers takes them once the batch has run.
void readOrdersStoredAsDeducted(db::WriteBatch& batch, const std::vector<std::shared_ptr<COrder>>& orders, QStringList& numbers) {
    std::vector<int32_t> keys;
    for (const auto& order : orders)
        keys.push_back(order->OrderID());
    for (const auto& [marks, values] : db::keyParts(keys))
        batch.read(QStringLiteral("SELECT Number FROM \"Order\" WHERE (Status = ? OR CutOrderID IS NOT NULL) AND OrderID IN (%1)"
                                  " ORDER BY Number")
                       .arg(marks),
                   QVariantList{COrder::kDeducted} + values, [&numbers](const std::vector<QVariantList>& rows) {
                       for (const QVariantList& row : rows)
                           numbers << row.value(0).toString();
                   });
}

// Names the product and the length, in the workstation's unit, and what the
// stock holds of it (nothing when the length itself is missing).
QString shortageText(ModelContext& ctx, const CProduct& product, float length, int16_t pieces, std::optional<int32_t> inStock) {
    double inches = 0;
    const QString lengthDesc =
        FormattedOutput(singleText(length), ctx.OutputUnitType(), DefaultInput::Inches, inches, ctx.notifier());
    const QString pulled = QStringLiteral("The plan pulls %1 of %2 %3").arg(pieces).arg(lengthDesc, product.Name());
    if (!inStock)
        return pulled + QStringLiteral(", but the stock of %1 has no length of %2.").arg(product.Name(), lengthDesc);
    return pulled + QStringLiteral(", but only %1 %2 in stock.").arg(*inStock).arg(*inStock == 1 ? QStringLiteral("is")
                                                                                                  : QStringLiteral("are"));
}

void check(int32_t result, ErrorSubject& subject) {
    if (result != 0)
        throw Refusal{result, &subject};
}

// Level names compare as the database compares text: ASCII letters without
// regard to case.
QString foldedName(const QString& name) {
    QString folded = name;
    for (QChar& c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return folded;
}

QString jobLevelName(const CVelstronImport& level) { return level.JobName() + QLatin1Char('-') + level.LevelName(); }

// Everything one deduction touches, so that a rollback can put the objects
// back and a commit can finish them.
struct DeductionRun {
    struct NewFall {
        std::shared_ptr<CProduct> product;
        std::shared_ptr<CLength> length;
    };
    // A lock the run needs, and whether the operator held it before.
    struct RunLock {
        ErrorSubject::LockKey key;
        CEntity* entity;
        bool heldBefore;
    };

    std::vector<std::shared_ptr<COrder>> orders;
    int32_t cutOrderID = 0;
    std::vector<std::shared_ptr<CLength>> changedLengths;
    std::set<CLength*> changedSeen;
    std::vector<NewFall> newFalls;
    std::vector<std::pair<std::shared_ptr<COrder>, std::shared_ptr<COrderDetail>>> deletedItems;
    std::vector<RunLock> locks;
    QVariant cutDateStored;  // the cut order's date as the database keeps it
    // The job legend rows written, by order and folded level name; the first
    // row of a name wins.
    std::map<std::pair<int32_t, QString>, int32_t> jobLegends;

    // A stock length about to change: as it is now, it is what a rollback
    // puts back, so a failed run leaves it as before without reading it
    // again (which a server out of reach would not answer).
    // Before the run reads its count: a save of it kept after all is taken
    // first, so that the run's change is made from what is stored.
    void lengthChanged(const std::shared_ptr<CLength>& length) {
        if (!changedSeen.insert(length.get()).second)
            return;
        length->settleOwnSave();
        changedLengths.push_back(length);
        length->keepStateForRollback();
    }
    std::optional<int32_t> jobLegend(int32_t orderID, const std::shared_ptr<CVelstronImport>& level) const {
        if (!level)
            return std::nullopt;
        const auto it = jobLegends.find({orderID, foldedName(jobLevelName(*level))});
        if (it == jobLegends.end())
            return std::nullopt;
        return it->second;
    }
};

// The first stock length of the product with exactly this length: the
// cached ones in their order (longest first, then by name), then those this
// deduction has added.
std::shared_ptr<CLength> stockLengthOf(CProduct& product, float length, const DeductionRun& run) {
    // With the lengths an earlier deduction kept after all added.
    product.settleOwnSave();
    auto& lengths = product.Lengths();
    const int count = lengths.Count();
    for (int i = 0; i < count; ++i) {
        const auto& l = lengths.itemAt(i);
        if (l && l->Length() == length)
            return l;
    }
    for (const auto& fall : run.newFalls)
        if (fall.product.get() == &product && fall.length->Length() == length)
            return fall.length;
    return nullptr;
}

// Puts a stock length the deduction made where a fresh load of the
// product's lengths would have it (longest first, then by name), so later
// walks keep their order and the objects others hold stay the same.
void addInLoadOrder(CLengthsCollection& lengths, const std::shared_ptr<CLength>& length) {
    const QString key = CLengthsCollection::keyOf(length->LengthsID());
    if (lengths.Item(key))
        return;
    int position = lengths.Count();
    for (int i = 0; i < lengths.Count(); ++i) {
        const auto& member = lengths.itemAt(i);
        if (member->Length() < length->Length() ||
            (member->Length() == length->Length() && QString::compare(member->Name(), length->Name(), Qt::CaseInsensitive) > 0)) {
            position = i;
            break;
        }
    }
    lengths.insertMember(position, length, key);
}

QVariant orderLegendShipDate(const COrder& order) {
    if (order.WillCall())
        return 1;
    if (const auto date = order.ShipDate())
        return shortDateText(*date);
    return QVariant();
}

}  // namespace

CCutEngine::DeductResult CCutEngine::DeductFromInventory(const QString& uShippingNotes, const QString& uCutListNotes) {
    locksLeftByDeduction_.clear();
    if (!context_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    ModelContext& ctx = *context_;
    Prompter& prompter = ctx.prompter();
    db::Database& d = ctx.Database();
    const bool fixedInventory = settings_->useFixedInventory();
    const QDateTime cutDate = QDateTime::currentDateTime();

    DeductionRun run;
    for (const auto& order : OrdersToBeCut())
        run.orders.push_back(order);
    const std::vector<cCutPatternRef> patterns = cutPatterns_->items();

    // ---- Locks: every order, and the product of every stock length whose
    // count may change, taken before anything is written and kept until the
    // end. A refusal offers Retry; Cancel abandons the deduction.
    const bool singleUser = ctx.SingleUserMode();
    std::set<std::pair<int32_t, int32_t>> wanted;
    auto releaseRunLocks = [&](bool all) {
        std::vector<CEntity*> release;
        for (const auto& lock : run.locks)
            if (all || !lock.heldBefore)
                release.push_back(lock.entity);
        CEntity::ReleaseLocks(ctx, release);
    };
    // Every lock the run needs, one for each record (the entity the box
    // names when it is refused, and the line that says what to do).
    struct Wanted {
        CEntity* entity;
        ErrorSubject::LockKey key;
        const QString* line;
    };
    std::vector<Wanted> needed;
    auto want = [&](CEntity& entity, const QString& line) {
        const auto key = entity.refusedLock();
        if (key && wanted.insert({key->lockType, key->objectID}).second)
            needed.push_back({&entity, *key, &line});
    };
    for (const auto& order : run.orders)
        want(*order, kOrderLockedLine);
    if (!fixedInventory) {
        for (const auto& pattern : patterns) {
            const auto product = pattern->Product();
            if (!product)
                continue;
            // The box names the stock length pulled when there is one.
            std::shared_ptr<CLength> pulled = pattern->PulledStockLength();
            if (!pulled)
                pulled = stockLengthOf(*product, pattern->PullLength(), run);
            if (pulled)
                want(*pulled, kLengthLockedLine);
            else
                want(*product, kLengthLockedLine);
        }
    }
    for (const auto& order : run.orders)
        for (const auto& item : order->OrderDetails())
            if (!item->IsCuttable())
                if (const auto length = item->ProductRefAsLength())
                    want(*length, kLengthLockedLine);
    // Whose they are before the run, then all taken together; one refused
    // is asked about (Retry, Cancel) in the order the run needs them. Held
    // before are the rows this workstation holds for something else (an
    // order open in its window): rows an earlier press wrote for itself and
    // never had answered are not, and go with this run's when it fails.
    std::set<std::pair<int32_t, int32_t>> heldBefore;
    if (!singleUser)
        for (const auto& w : needed)
            if (HoldsDBLock(ctx, w.key))
                heldBefore.emplace(w.key.lockType, w.key.objectID);
    {
        std::vector<CEntity*> entities;
        for (const auto& w : needed)
            entities.push_back(w.entity);
        CEntity::LockRecords(ctx, entities, CEntity::HeldLocks::TakeAgain);
    }
    const auto taken = [&](const Wanted& w) {
        run.locks.push_back({w.key, w.entity, heldBefore.count({w.key.lockType, w.key.objectID}) > 0});
    };
    for (const auto& w : needed)
        if (w.entity->Locked())
            taken(w);
    try {
        for (const auto& w : needed) {
            if (w.entity->Locked())
                continue;
            do {
                const QString text = ctx.ErrMsg(CEntity::kLockRefusedOnSave, w.entity) + QStringLiteral("\r\n") + *w.line +
                                     QStringLiteral("\r\n") + kCancelLine;
                if (prompter.ask(text, kAppTitle, Prompter::Buttons::RetryCancel, Prompter::Icon::Warning) != Prompter::Answer::Retry) {
                    releaseRunLocks(false);
                    return DeductResult::Abandoned;
                }
            } while (!w.entity->LockRecord());
            taken(w);
        }
    } catch (...) {
        // A retry the database did not answer: what the run took goes.
        releaseRunLocks(false);
        throw;
    }

    // ---- One transaction for all of it.
    auto insert = [&d](const QString& sql, const QVariantList& params) { return static_cast<int32_t>(d.insert(sql, params)); };
    auto writeAll = [&] {
        // The orders whose saves would write their rows alone are written
        // with the deduction's other rows; what those saves check is read
        // with the orders found deducted already.
        std::vector<std::shared_ptr<COrder>> rowsOnly, wholeSaves;
        // Each order (and its items) as stored, before the run reads or
        // changes it.
        CEntity::settleOwnSaves(run.orders);
        for (const auto& order : run.orders)
            (order->onlyRowChanged() ? rowsOnly : wholeSaves).push_back(order);
        QStringList deducted;
        std::vector<int32_t> refusals;
        QDateTime orderStamp;
        {
            db::WriteBatch reads(d);
            readOrdersStoredAsDeducted(reads, run.orders, deducted);
            COrder::checkRows(reads, rowsOnly, refusals, orderStamp);
            reads.flush();
        }
        if (!deducted.isEmpty())
            throw Shortage{QStringLiteral("The dealer database shows %1 %2 deducted from inventory already, so the plan is not "
                                          "deducted again. Look at the Inventory tab and the completed cuts to see what was "
                                          "deducted.")
                               .arg(deducted.size() == 1 ? QStringLiteral("order") : QStringLiteral("orders"),
                                    deducted.join(QStringLiteral(", ")))};
        for (size_t i = 0; i < rowsOnly.size(); ++i)
            check(refusals[i], *rowsOnly[i]);
        // The orders' items refer to a few dozen catalogue objects, each
        // checked once for all the orders. The stock lengths are checked
        // when first changed, as their saves would check them, and each is
        // written once, after the rest, with its last count: the run holds
        // the lock of every product whose stock it changes.
        CatalogueChecks checks(ctx);
        {
            std::vector<std::shared_ptr<COrderDetail>> items;
            for (const auto& order : run.orders)
                for (const auto& item : order->OrderDetails())
                    items.push_back(item);
            COrder::checkCatalogueOf(ctx, items);
        }
        LengthSaveBatch stock(ctx);
        if (!fixedInventory)
            for (const auto& pattern : patterns)
                if (const auto product = pattern->Product())
                    stock.expect(product->ProductID());
        for (const auto& order : run.orders)
            for (const auto& item : order->OrderDetails())
                if (const auto length = item->ProductRefAsLength())
                    stock.expect(length->ProductID());

        // The cut order.
        const int32_t cutOrderID = run.cutOrderID =
            insert(QStringLiteral("INSERT INTO CutOrder (CutDate, CutListNotes) VALUES (?, ?) RETURNING CutOrderID"),
                   {cutDate, uCutListNotes});

        // The orders and their legends.
        // The legends of all the orders in one batch, their jobs' in the
        // next (they refer to the orders'), then the orders themselves.
        const bool severalOrders = run.orders.size() > 1;
        std::vector<int32_t> orderLegendIDs(run.orders.size(), 0);
        db::WriteBatch legends(d);
        for (size_t i = 0; i < run.orders.size(); ++i) {
            const auto& order = run.orders[i];
            order->deducting(cutOrderID, uShippingNotes);
            legends.insert(QStringLiteral("INSERT INTO OrderLegend (Number, OrderID, OrderLabel, ShipDate, ShipTo, CutOrderID, LocationID)"
                                          " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING OrderLegendID"),
                           {order->Number(), order->OrderID(),
                            severalOrders ? QStringLiteral("(O-%1)").arg(i + 1) : QString(QLatin1String("")),
                            orderLegendShipDate(*order), order->ShipTo(), cutOrderID, order->LocationID()},
                           [&orderLegendIDs, i](qint64 key) { orderLegendIDs[i] = static_cast<int32_t>(key); });
        }
        COrder::writeRows(legends, rowsOnly, orderStamp);
        legends.flush();
        OrdersToBeCut().LoadAllLevels();
        for (size_t i = 0; i < run.orders.size(); ++i) {
            const auto& order = run.orders[i];
            auto& levels = order->VelstronLevels();
            const bool severalLevels = levels.Count() > 1;
            int k = 1;
            for (const auto& level : levels) {
                QString label = QLatin1String("");
                if (level->KVJobID() != CVelstronImport::kNotImported && severalLevels)
                    label = QStringLiteral("(JL-%1)").arg(k++);
                const QString name = jobLevelName(*level);
                legends.insert(QStringLiteral("INSERT INTO JobLegend (OrderLegendID, JobLevelLabel, JobLevelName) VALUES (?, ?, ?)"
                                              " RETURNING JobLegendID"),
                               {orderLegendIDs[i], label, name}, [&run, orderID = order->OrderID(), folded = foldedName(name)](qint64 key) {
                                   run.jobLegends.emplace(std::make_pair(orderID, folded), static_cast<int32_t>(key));
                               });
            }
        }
        legends.flush();
        for (const auto& order : wholeSaves)
            check(order->save(true), *order);

        // The patterns, with the stock they pulled and returned, in one
        // batch; their cuts in the next (they refer to the patterns').
        db::WriteBatch history(d);
        std::vector<int32_t> cutPatternIDs(patterns.size(), 0);
        for (size_t p = 0; p < patterns.size(); ++p) {
            const auto& pattern = patterns[p];
            const auto& cutProduct = pattern->cutProduct();
            const auto product = pattern->Product();
            const int32_t productID = product ? product->ProductID() : (cutProduct ? cutProduct->productID : 0);
            // The fall as it is split between stock and waste; the product's
            // names go with it, for a history that outlives the catalogue row.
            const FallSplit split = SplitFall(*pattern, product.get());
            history.insert(QStringLiteral("INSERT INTO CutPattern (QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID,"
                                          " ProductGroupID, Product, \"ProductSKU#\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                          " RETURNING CutPatternID"),
                           {pattern->PullQty(), pattern->PullLength(), split.waste, split.pencilTrim, split.returned, productID,
                            cutOrderID, product ? QVariant(product->ProductGroupID()) : QVariant(),
                            product ? QVariant(product->Name()) : QVariant(), product ? QVariant(product->ProductSKUNumber()) : QVariant()},
                           [&cutPatternIDs, p](qint64 key) { cutPatternIDs[p] = static_cast<int32_t>(key); });

            if (fixedInventory || !product)
                continue;
            const int16_t pulledPieces = pattern->PullQty();
            // The pieces come off the stock length the pattern was fitted to;
            // without one, off the first of the pull length (which may be a
            // fall this deduction has just returned). Stock that is not there
            // stops the deduction: a fall is only ever returned from pieces
            // that were taken off the stock.
            std::shared_ptr<CLength> pulled = pattern->PulledStockLength();
            if (!pulled)
                pulled = stockLengthOf(*product, pattern->PullLength(), run);
            if (!pulled)
                throw Shortage{shortageText(ctx, *product, pattern->PullLength(), pulledPieces, std::nullopt)};
            run.lengthChanged(pulled);
            if (pulled->NumberInStock() < pulledPieces)
                throw Shortage{shortageText(ctx, *product, pattern->PullLength(), pulledPieces, pulled->NumberInStock())};
            pulled->setNumberInStock(pulled->NumberInStock() - pulledPieces);
            if (const int32_t taken = stock.take(pulled); taken == CEntity::kDeletedByOther)
                throw Shortage{shortageText(ctx, *product, pattern->PullLength(), pulledPieces, std::nullopt)};
            else
                check(taken, *pulled);

            // One fall per piece.
            const auto fallBack = ReturnedFall(*pattern, *product);
            if (!fallBack)
                continue;
            const float returned = *fallBack;
            std::shared_ptr<CLength> target = stockLengthOf(*product, returned, run);
            if (target) {
                run.lengthChanged(target);
            } else {
                target = std::make_shared<CLength>(ctx);
                target->setLength(returned);
                target->setProductID(product->ProductID());
                target->setProductGroupID(product->ProductGroupID());
                // A product shown by name needs one: the length as the
                // dealer reads it.
                if (!product->DisplayInvAsLength())
                    target->setName(target->ObjDesc());
                run.newFalls.push_back({product, target});
                // Should the run prove kept after it was undone in doubt,
                // the product takes the length it stored, as a kept run's
                // products do below.
                product->whenSaveKept([owner = product.get(), target] {
                    target->settleOwnSave();
                    addInLoadOrder(owner->Lengths(), target);
                });
            }
            target->setNumberInStock(target->NumberInStock() + pulledPieces);
            check(stock.take(target), *target);
        }
        history.flush();
        for (size_t p = 0; p < patterns.size(); ++p) {
            const auto& pattern = patterns[p];
            const float fall = pattern->GetFall();
            const bool pencilTrim = pattern->IsPencilTrim();
            const int16_t cuts = pattern->GetNumberOfCuts();
            for (int16_t i = 1; i <= cuts; ++i) {
                const cCutOrderRef& cut = pattern->GetCut(i);
                const float cutLength = cut->Length();
                const float shipLength = i == cuts && pencilTrim ? cutLength + fall : cutLength;
                const auto& item = cut->OrderDetail();
                QString plotLabel = QLatin1String("");
                if (cut->IsBlocking())
                    plotLabel = QStringLiteral("(Bk)");
                else if (item && !item->PlotLabel().isEmpty())
                    plotLabel = QLatin1Char('(') + item->PlotLabel() + QLatin1Char(')');
                QVariant jobLegendID;
                if (item)
                    if (const auto id = run.jobLegend(item->OrderID(), item->KVOImportRef()))
                        jobLegendID = *id;
                history.execute(QStringLiteral("INSERT INTO ShippedCutItem (CutLen, CutPatternID, ShipLen, JobLegendID, PlotLabel)"
                                               " VALUES (?, ?, ?, ?, ?)"),
                                {cutLength, cutPatternIDs[p], shipLength, jobLegendID, plotLabel});
            }
        }
        history.flush();

        // The non-cuttable items ship whatever the inventory setting.
        for (const auto& order : run.orders) {
            auto& details = order->OrderDetails();
            for (const auto& item : details.members()) {
                if (item->IsCuttable())
                    continue;
                const auto length = item->ProductRefAsLength();
                if (!length || item->Qty() <= 0)
                    continue;
                run.lengthChanged(length);
                // Never more than is free; more allocated than in stock
                // leaves nothing free, and the count is not raised.
                const int32_t available = std::max(0, length->NumberInStock() - length->NumberAllocated());
                int16_t shipped = item->Qty();
                if (shipped > available) {
                    if (available == 0) {
                        check(item->Delete(), *item);
                        run.deletedItems.emplace_back(order, item);
                        continue;
                    }
                    shipped = static_cast<int16_t>(available);
                    item->shipOnly(shipped);
                    length->setNumberInStock(length->NumberInStock() - shipped);
                    check(item->save(true), *item);
                } else {
                    length->setNumberInStock(length->NumberInStock() - shipped);
                }
                check(stock.take(length), *length);
                QVariant jobLegendID;
                if (const auto id = run.jobLegend(order->OrderID(), item->KVOImportRef()))
                    jobLegendID = *id;
                const QString plotLabel =
                    item->PlotLabel().isEmpty() ? QString(QLatin1String("")) : QLatin1Char('(') + item->PlotLabel() + QLatin1Char(')');
                // What the shipping ticket prints of the length, kept with
                // the row for when the length or its product has gone.
                const auto owner = ctx.ProductGroups().GetProductByID(length->ProductID(), length->ProductGroupID());
                history.execute(QStringLiteral("INSERT INTO ShippedNonCuttableItems (LengthID, Qty, PlotLabel, JobLegendID, ProductID,"
                                               " ProductGroupID, Length, LengthName, Product, \"ProductSKU#\")"
                                               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                {length->LengthsID(), shipped, plotLabel, jobLegendID, length->ProductID(), length->ProductGroupID(),
                                 length->Length(), length->Name(), owner ? QVariant(owner->Name()) : QVariant(),
                                 owner ? QVariant(owner->ProductSKUNumber()) : QVariant()});
            }
        }
        // The cut order's date as stored, which the orders take once the
        // deduction is kept.
        history.read(QStringLiteral("SELECT CutDate FROM CutOrder WHERE CutOrderID = ?"), {cutOrderID},
                     [&run](const std::vector<QVariantList>& rows) {
                         if (!rows.empty())
                             run.cutDateStored = rows.front().value(0);
                     });
        history.flush();

        // The stock, each length once with its last count.
        if (const int32_t written = stock.write())
            check(written, *stock.refused());
        // Should the run prove kept after it was undone in doubt, each order
        // takes its cut order, as a kept run's orders do below.
        for (const auto& order : run.orders)
            order->whenSaveKept([kept = order.get(), id = run.cutOrderID, date = run.cutDateStored] { kept->deductedIn(id, date); });
    };

    // The rollback has put the objects back as they were before the run
    // (every change was registered with the run's scope); the run's locks
    // go, or are left to the next lock statement when the database does
    // not take their release now: what the operator is told is the
    // deduction's own failure.
    auto undo = [&] { releaseRunLocks(false); };
    auto fail = [&](const QString& reason) {
        undo();
        prompter.message(QStringLiteral("The cut plan was not deducted from inventory, and nothing has been changed.") +
                             QStringLiteral("\r\n\r\n") + reason,
                         kAppTitle, Prompter::Icon::Warning);
        return DeductResult::Failed;
    };

    try {
        // The saves inside open scopes of their own within this one, so a
        // rollback undoes what each of them changed in memory as well.
        SaveScope t(ctx);
        try {
            writeAll();
        } catch (...) {
            t.rollback();
            throw;
        }
        t.commit();
    } catch (const Refusal& refusal) {
        return fail(ctx.ErrMsg(refusal.code, refusal.subject));
    } catch (const Shortage& shortage) {
        return fail(shortage.text);
    } catch (const db::DbError& e) {
        if (e.number() != db::err::SaveMayBeWritten)
            return fail(e.description());
        // The server may have kept it: saying nothing changed could lead to
        // a second deduction by hand.
        undo();
        prompter.message(QStringLiteral("The cut plan may have been deducted from inventory: the connection to the dealer database "
                                        "%1 was lost just as the deduction was being finished.")
                                 .arg(d.location().describe()) +
                             QStringLiteral("\r\n\r\n") +
                             QStringLiteral("Look at the Inventory tab and the completed cuts before you deduct again; Plankora "
                                            "does not deduct orders that the dealer database shows deducted already."),
                         kAppTitle, Prompter::Icon::Warning);
        return DeductResult::Failed;
    } catch (const std::exception& e) {
        return fail(CError::descriptionOf(e));
    } catch (...) {
        undo();
        throw;
    }

    // ---- Committed: the objects take what was written. Nothing below takes
    // the deduction back, nor may it report the deduction as failed.
    for (const auto& [order, item] : run.deletedItems)
        order->OrderDetails().Remove(item);
    for (const auto& fall : run.newFalls)
        addInLoadOrder(fall.product->Lengths(), fall.length);
    // The orders were saved as they stand; they take the cut order's date.
    for (const auto& order : run.orders)
        order->deductedIn(run.cutOrderID, run.cutDateStored);
    // The saves kept their locks; the deduction lets them all go now,
    // together. Those lock rows are gone with the run's; a length that held
    // one of them lets go of it too.
    std::vector<CEntity*> release;
    for (const auto& lock : run.locks)
        release.push_back(lock.entity);
    for (const auto& length : run.changedLengths)
        if (length->Locked())
            release.push_back(length.get());
    if (const auto left = CEntity::ReleaseLocks(ctx, release))
        locksLeftByDeduction_ = *left;
    return DeductResult::Deducted;
}

}  // namespace plankora
