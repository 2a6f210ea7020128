#pragma once

#include "CatalogueVersion.h"

#include "core/db/Database.h"
#include "core/schema/CatalogueLinks.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace plankora::stockmend {

// The kinds of dealer row the merge links, as the translation database's
// ledger keeps them.
enum class ItemKind { Group = 1, Product = 2, Length = 3 };

// A dealer row that a withdrawal of the maker reached.
struct CatalogueItem {
    ItemKind kind = ItemKind::Product;
    qint64 id = 0;
    QString description;  // "product "X" in group "Y"" and the like
};

struct RemovedItem {
    CatalogueItem item;
    QStringList alsoRemoved;  // order items and purchase-order lines that went with it
};

struct KeptItem {
    CatalogueItem item;
    QStringList reasons;
};

// What the withdrawals of one run did. The withdrawn items are those the
// maker's catalogue marked withdrawn (a product type, a product or a stock
// length); removed and kept are every dealer row those withdrawals reached.
struct MergeReport {
    std::vector<CatalogueItem> withdrawn;
    std::vector<RemovedItem> removed;
    std::vector<KeptItem> kept;

    bool empty() const { return withdrawn.empty() && removed.empty() && kept.empty(); }
    void append(const MergeReport& other);
    // The report as the operator reads and saves it; empty for an empty report.
    QString text() const;
};

// A translation file whose catalogue is older than the one the dealer's
// catalogue was last merged from, or whose version cannot be read once a
// merge has recorded one: its merge would only undo what the newer brought
// in (names back, withdrawn products again), so it merges nothing.
struct OlderCatalogue {
    CatalogueVersion workstation;
    CatalogueVersion dealer;

    // What the operator is told: what was left alone, and how to update
    // this workstation.
    QString text() const;
};

// A translation file holding a value the dealer's catalogue cannot take (a
// product's depth beyond what its fall length is counted in, a bundle count
// beyond what a product holds, no name for a group or product): the merge
// refuses the whole file before it writes anything. The text names the
// product, the field, the value and the file, and tells the operator what to
// do.
class UnusableCatalogue : public std::runtime_error {
public:
    explicit UnusableCatalogue(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Merges the maker's catalogue held in the translation database into the
// dealer's product groups, products and stock lengths.
//
// Rows added or renamed are stamped with operator 1. The links between the
// maker's rows and the dealer's are the dealer database's (CatalogueLinks.h),
// so every workstation's merge finds what another's added. Each step runs in
// one transaction on each database under the catalogue's lock, the dealer's
// with the links committed first, so a step that fails leaves nothing of
// itself behind and no link to a row that does not exist; the steps before
// it stay. Workstations that start together merge by turns: the second finds
// the first's rows linked and adds nothing. A run first compares, without
// the lock and writing nothing to the dealer database; only a run that finds
// something new takes the lock and merges.
//
// The dealer database records the version of the catalogue it was merged
// from (in each step's transaction, under the lock, so that no step of an
// older workstation can slip in after a newer one's). A file older than the
// record, or one whose version cannot be read once there is a record,
// merges nothing: olderCatalogue() then says so. A file of the same or a
// newer version merges, and a newer one is recorded; so is the first
// readable one of a dealer database that has no record yet (an installation
// made before the record was kept).
//
// A withdrawn translation row keeps its links until the merge has removed
// the dealer row they name; then they are cleared, so that a row the maker
// brings back is added afresh.
//
// A withdrawal removes a group, product or stock length only while nothing
// of the dealer's needs it: what an open order, an open purchase order or the
// cut history uses is kept, and so is a product the dealer made (one the
// catalogue never linked) with its group. What is kept keeps its link, so a
// later run removes it once nothing uses it. Items of deducted orders and
// lines of received purchase orders go with what they name, and the report
// says so.
class CatalogueMerge {
public:
    static constexpr int kCatalogueOperator = 1;

    CatalogueMerge(db::Database dealer, db::Database translation);

    // The clock for the change stamps (tests fix it).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // Called after every commit of either database; a test that throws from
    // it stops the merge there, as a kill would.
    void setAfterCommit(std::function<void()> hook) { afterCommit_ = std::move(hook); }
    // Called when a Run has found something new, before it takes the
    // catalogue's lock (tests start another workstation's merge there).
    void setOnSomethingNew(std::function<void()> hook) { somethingNew_ = std::move(hook); }

    // Every step in order, then the report of what was removed and kept,
    // reduced to what the operator has not been told yet (empty when a run
    // changed nothing). Raises UnusableCatalogue, writing nothing, for a file
    // with a value the dealer's catalogue cannot take, and db::DbError from
    // the first step that fails.
    MergeReport Run();
    // After a Run that failed: the report of the steps that were committed
    // before the failure, so what they removed is still told.
    const MergeReport& reportBeforeFailure() const { return reportBeforeFailure_; }
    // After a Run: set when the translation file's catalogue was older than
    // the dealer's and nothing (or, when a newer workstation's merge came
    // in between, nothing more) was merged.
    const std::optional<OlderCatalogue>& olderCatalogue() const { return older_; }

    // The steps. Each returns the report of its withdrawals.
    MergeReport UpdateProductGroups();
    // source: "qryPredefinedProductsWithInv", "MiscAccessoryGroupTranslation"
    // or "qryProductsWithInvLengths".
    MergeReport UpdateProducts(const QString& source, bool displayInvAsLength);
    MergeReport UpdateTranslatedProducts();
    // query: "qryAccessoryLengthsForDealer" or "qryMiscAccessoryLengthsForDealer".
    MergeReport UpdateAccessoryLengths(const QString& query);
    MergeReport UpdateHangers();

    // Keeps only what the operator was not told by the last run, and
    // remembers the kept items for the next one.
    MergeReport ReduceToNews(const MergeReport& full);

    // depth + 0.9999 rounded half to even; a result outside 16 bits throws.
    static float RoundUp(float x);
    // Raises UnusableCatalogue for the first product the maker has not
    // withdrawn whose depth or bundle count the dealer's catalogue cannot
    // take, or whose group or product would be written without a name;
    // reads only.
    void RefuseUnusableValues();

private:
    class DealerRows;
    class Step;
    void runSteps(MergeReport& full);
    // The report of a run when the catalogue holds nothing new for the
    // dealer database, found without writing to it; nothing when a step
    // would change something.
    std::optional<MergeReport> withNothingNew();
    template <typename F>
    MergeReport inStep(const schema::LinkSources& sources, F&& body);
    void committed();
    // Under the catalogue's lock: raises OlderThanDealer when the file may
    // not merge, and records the file's version where it is to be recorded.
    void settleVersion();
    // After a merge that found nothing new: the version recorded, where it
    // is to be.
    void recordVersionAlone();

    db::Database dealer_;
    db::Database translation_;
    std::function<QDateTime()> clock_;
    std::function<void()> afterCommit_;
    std::function<void()> somethingNew_;
    DealerRows* comparing_ = nullptr;  // the rows the steps share while they only compare
    MergeReport reportBeforeFailure_;
    CatalogueVersion fileVersion_;  // read at the start of a Run
    std::optional<OlderCatalogue> older_;
};

}  // namespace plankora::stockmend
