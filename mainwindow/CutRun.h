#pragma once

// The cut optimisation tab's state without its widgets: the orders to be cut
// and their record locks, the work sets of the run, the pattern built by
// hand, and the texts the tab's lists show. The tab wires its widgets to it;
// tests drive it directly.

#include "core/context/ErrorSubject.h"
#include "cutting/CRemainingProduct.h"
#include "cutting/cCutPatterns.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace plankora {

class CCutEngine;
class CEntity;
class COrder;
class COrdersCollection;
class ModelContext;

// One row of a list grid: its cells joined by tabs, and the position it
// stands for.
struct CutGridRow {
    QString text;
    int32_t itemData = 0;
    bool red = false;  // the last cell is shown in red
};

// The record locks of the orders to be cut: each order's own lock, taken when
// it joins the list, and the product locks (lock type 2) of its items, taken
// once per run. A product lock is shared by every order whose items need it
// and given back as soon as the last of them leaves the list.
class CutLocks {
public:
    explicit CutLocks(ModelContext& context) : context_(context) {}

    bool HasOrderLocks() const { return hasOrderLocks_; }
    // The order's own lock (granted at once when it holds it already).
    bool lockOrder(COrder& order);
    // Every order and the product of each of its items. True when all are
    // held; then `fresh` tells whether any lock was taken just now (the
    // stock of those products has been read again). On a refusal every lock
    // of the list is given back and the refused object is returned through
    // `refused`.
    bool lockAll(COrdersCollection& orders, ErrorSubject*& refused, bool& fresh);
    // An order joined the list: the next run locks its products too.
    void orderJoined() { hasOrderLocks_ = false; }
    // The order's lock and the product locks no other order of the list needs.
    void releaseOrder(COrder& order);
    // Every lock of the list (the orders stay in it).
    // Why the locks were left to the next lock statement, if they were.
    std::optional<QString> releaseAll(COrdersCollection& orders);
    // The product locks held now, by lock type and object.
    std::set<std::pair<int32_t, int32_t>> heldProductLocks() const;

private:
    struct Held {
        std::shared_ptr<CEntity> entity;
        std::set<int32_t> orderIDs;
    };
    ModelContext& context_;
    bool hasOrderLocks_ = false;
    std::map<std::pair<int32_t, int32_t>, Held> products_;
};

class CutRun {
public:
    CutRun(ModelContext& context, CCutEngine& engine);

    ModelContext& context() { return context_; }
    // Lets go of every object of the run (the window's end: the catalogue
    // and its context go before the window does).
    void clear();
    CCutEngine& engine() { return engine_; }
    COrdersCollection& OrdersToBeCut();
    CutLocks& locks() { return locks_; }

    // ---- Orders to be cut ----
    enum class AddResult { Added, AlreadyThere, Refused };
    // Locks the order and appends it; an order of the same id already in the
    // list is left alone.
    AddResult addOrder(const std::shared_ptr<COrder>& order);
    // Removes the order at the position (from 1) and gives back its locks.
    void removeOrderAt(int position);
    // Removes the deducted orders, giving back their locks; true when the
    // first order was deducted (the notes are to be emptied).
    bool dropDeductedOrders();
    // The selected-orders grid: one row per order and design-job level.
    std::vector<CutGridRow> selectedOrderRows();
    // True when completed patterns exist and the first order is not deducted.
    bool WillCutsBeLost();

    // ---- Work sets ----
    std::vector<std::shared_ptr<CRemainingProduct>>& RemainingProducts() { return remaining_; }
    // Empties the completed patterns and builds the work sets again from the
    // orders and the stock counts held now.
    void rebuild();
    void BuildRemainingProducts();
    std::vector<CutGridRow> cutOrderRows();
    // The names of the products whose stock cannot cover their cuts, one a
    // line; empty when every product is covered.
    QString CheckInventoryForCuts();
    // The work sets that still have cuts or blocking: (name, position from 1).
    std::vector<std::pair<QString, int>> remainingProductsList();

    // ---- Completed cuts ----
    QString WasteText();
    std::vector<CutGridRow> pullRows();
    std::vector<CutGridRow> cutRows(int& columns);
    std::vector<CutGridRow> fallRows();

    // ---- The pattern built by hand ----
    std::shared_ptr<CRemainingProduct> CurrentRemainingProduct;
    cCutPatternRef CurrentPattern;
    int32_t PulledStockCount = 0;
    int32_t MaxRepeat = 0;

    void newEmptyPattern();  // no product: the state at every optimisation
    void chooseProduct(int position);
    void addCut(int cutOrderPosition);
    void chooseStock(int inventoryPosition);
    // A blocking piece cut from the fall, or of the length given, for the
    // blocking order at the position.
    void addBlockingFromFall(int blockingPosition);
    void addBlocking(int blockingPosition, float length);
    // Whether a blocking piece of this length may be added for the entry.
    bool blockingAllowed(int blockingPosition, float length);
    void removePatternCut(int number);
    void setShipWaste(bool ship);
    void clearPattern();
    void repeatDown();
    void repeatUp();
    int32_t GetMaxRepeat();
    // The pattern holds cuts and a fall of 0 or more: it may join the
    // completed cuts.
    bool patternCanBeAdded();
    // Adds the pattern to the completed cuts (merging it with a completed
    // pattern whose fall it uses); false when there is nothing to add.
    bool addToCompleted();
    // Puts the completed pattern at the position back into what remains.
    void removeCompleted(int position);

    std::vector<CutGridRow> remainingCutRows();
    std::vector<CutGridRow> remainingInventoryRows();
    std::vector<CutGridRow> remainingBlockingRows();
    struct PatternView {
        QString product;
        QStringList cuts;
        QString pull;
        QString fall;
        bool fallRed = false;
    };
    // Shows the pattern and decides whether its fall is waste.
    PatternView patternView();

    // ---- Deduction ----
    // The lines of the uncut-items warning (empty when everything is cut and
    // in stock). Raises on a failure; the caller stops the deduction.
    QStringList CreateUncutItemList();
    // What removeUncutFromOrders could not store: the items left as they
    // were, counted by their order's number, and why.
    struct UncutLeft {
        std::vector<std::pair<QString, int>> byOrder;
        QString cause;
        int count() const;
        // "7 uncut items could not be removed from order 1001: remove them
        // by hand."
        QString sentence() const;
    };
    // After a deduction: the order items lose what stayed uncut (cuts and
    // blocking); an item left with nothing is deleted. Each item is saved
    // under its order's lock, which the run holds. An item refused goes on
    // the list and the next is tried; a database that takes no writes (busy,
    // out of reach) stops it, and the items not reached go on the list too.
    UncutLeft removeUncutFromOrders();

    QString lengthText(float inches);

private:
    QString orderLabel(const std::shared_ptr<class COrderDetail>& item);
    std::shared_ptr<CRemainingProduct> workSetOf(const std::shared_ptr<class CProduct>& product);
    float blockingTaken(const cCutOrder& blocking) const;
    int32_t usedPieces(const cCutOrder& cutOrder) const;
    void takeStock(cTempInventories& stock, float length, int32_t pieces, bool removeAtZero);

    ModelContext& context_;
    CCutEngine& engine_;
    CutLocks locks_;
    std::vector<std::shared_ptr<CRemainingProduct>> remaining_;
};

// "- (" + text + ")" for a text that is not empty.
QString WrapInParens(const QString& text);

}  // namespace plankora
