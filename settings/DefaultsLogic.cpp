/*
 * Holds back edits to shared catalogue objects and cut preferences until Apply, then writes them
 * together with the folders, blocking limits and display settings. Row texts are turned into
 * inches and staged twice: the values go into a map keyed by id, and an entry naming the id joins
 * the pending list. Apply checks the folders and lengths, stages the ranked cells, asks the plan
 * guard, saves the pending entries in order and writes the remaining settings last. The cuttable
 * groups must be loaded first, because every lookup by id searches that list.
 */
#include "DefaultsLogic.h"

#include "app/CApplication.h"
#include "core/config/Folders.h"
#include "core/context/CError.h"
#include "core/context/Locks.h"
#include "core/context/WorkstationStores.h"
#include "core/text/LengthText.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace plankora {

namespace {

// The length display options in the order of the dialog's option buttons:
// LengthDisplay and Units written by each.
constexpr std::array<std::pair<int32_t, int32_t>, 5> kLengthOptions{{{4, 1}, {8, 1}, {1, 1}, {5, 2}, {6, 2}}};

// Surrounding spaces do not count, which matches the trimmed folder texts that ApplyChanges
// stores. An empty text is no folder.
bool isFolder(const QString& path) {
    const QString p = path.trimmed();
    return !p.isEmpty() && QFileInfo(p).isDir();
}

}  // namespace

// Only a reference is kept, so the application must outlive this object.
DefaultsLogic::DefaultsLogic(CApplication& app) : app_(app) {}
DefaultsLogic::~DefaultsLogic() = default;

// Searches by LengthDisplay alone and gives the option's index: 6 gives 4, while a value not in
// the table, such as 7, falls back to 0.
int DefaultsLogic::LengthOptionFor(int32_t lengthDisplay) {
    for (size_t i = 0; i < kLengthOptions.size(); ++i)
        if (kLengthOptions[i].first == lengthDisplay)
            return static_cast<int>(i);
    return 0;
}

// An option outside 0 to 4, such as -1 for no button chosen, gives the first pair, so the table is
// not read out of bounds.
std::pair<int32_t, int32_t> DefaultsLogic::LengthSettingsOf(int option) {
    return kLengthOptions[static_cast<size_t>(option >= 0 && option < 5 ? option : 0)];
}

// Sets all four tab flags at once, in the order of the Tab enum. Before this call every flag is
// false.
void DefaultsLogic::ApplyLockAndRights() {
    const auto op = app_.Operator();
    const int32_t id = op ? op->OperatorID() : 0;
    // Without an operator no lock is tried, and that counts as not granted.
    lockGranted_ = op && SetDBLock(app_, kLockFunction, 1, id);
    if (!lockGranted_)
        app_.prompter().message(app_.ErrMsg(353), kAppTitle, Prompter::Icon::Information);
    // A granted lock implies an operator, so testing it first also guards the use of op here and
    // in the next line.
    const bool cut = lockGranted_ && op->CutRights();
    // The cut rights open both the cut defaults and the preferred lengths. The program defaults
    // are open even without the lock.
    tabEnabled_ = {cut, lockGranted_ && op->InvRights(), cut, true};
}

// Falls back to the program defaults when no flag is set, as before ApplyLockAndRights has run.
int DefaultsLogic::FirstEnabledTab() const {
    for (int t = 0; t < 4; ++t)
        if (TabEnabled(t))
            return t;
    return kProgramDefaults;
}

// Clears the lock with the same function, object 1 and operator id that ApplyLockAndRights took it
// with; these must stay in step.
void DefaultsLogic::ReleaseLock(bool cutTabShows) {
    if (cutTabShows || !app_.Operator())
        return;
    try {
        ClearDBLock(app_, kLockFunction, 1, app_.Operator()->OperatorID());
    } catch (const std::exception&) {
        // Closing never fails; a row left behind is cleared at exit.
    }
}

// Rebuilds the list that Group and Product search. It must run again after the catalogue is
// refreshed, as ApplyChanges does, or the dialog would go on holding the groups from before.
void DefaultsLogic::LoadCuttableGroups() {
    cutGroups_.clear();
    auto& groups = app_.ProductGroups();
    for (int i = 0; i < groups.Count(); ++i)
        if (groups.itemAt(i)->IsCuttable())
            cutGroups_.push_back(groups.itemAt(i));
}

// The order of the catalogue is kept. The filter affects only what is listed: an edit staged for a
// group that it hides is still found by Group and saved.
std::vector<std::shared_ptr<CProductGroup>> DefaultsLogic::ListedGroups(bool withInventoryOnly) const {
    std::vector<std::shared_ptr<CProductGroup>> list;
    for (const auto& g : cutGroups_)
        if (!withInventoryOnly || g->HasInventory())
            list.push_back(g);
    return list;
}

// An unknown or not cuttable group gives an empty list, the same as a group without products.
std::vector<std::shared_ptr<CProduct>> DefaultsLogic::ListedProducts(int32_t groupID, bool withInventoryOnly) const {
    std::vector<std::shared_ptr<CProduct>> list;
    const auto group = Group(groupID);
    if (!group)
        return list;
    auto& products = group->Products();
    for (int i = 0; i < products.Count(); ++i) {
        const auto p = products.itemAt(i);
        if (p && (!withInventoryOnly || p->HasInventory()))
            list.push_back(p);
    }
    return list;
}

std::shared_ptr<CProductGroup> DefaultsLogic::Group(int32_t groupID) const {
    for (const auto& g : cutGroups_)
        if (g->ProductGroupID() == groupID)
            return g;
    return nullptr;
}

// Walks the products of the cuttable groups only, so a product of another group gives null, and
// edits for it are not staged.
std::shared_ptr<CProduct> DefaultsLogic::Product(int32_t productID) const {
    for (const auto& g : cutGroups_) {
        auto& products = g->Products();
        for (int i = 0; i < products.Count(); ++i)
            if (const auto p = products.itemAt(i); p && p->ProductID() == productID)
                return p;
    }
    return nullptr;
}

QString DefaultsLogic::LengthText(double inches) {
    // FormattedOutput also hands back a number, which is not needed here.
    double ignored = 0;
    // Nine significant digits are enough to tell any two floats apart: 0.1f arrives as the double
    // 0.10000000149 and is passed on as 0.100000001.
    return FormattedOutput(QString::number(inches, 'g', 9), app_.OutputUnitType(), DefaultInput::Inches, ignored);
}

// With bareNumberIsFeet a plain "2" gives 24 inches, without it 2 inches. The refusal text is
// written only on a refusal, so a caller's string is left alone on success.
std::optional<float> DefaultsLogic::ReadLength(const QString& text, bool bareNumberIsFeet, std::optional<LengthRange> range,
                                               QString* refusal) {
    const LengthEntry entry = app_.TakeTypedLength(text, bareNumberIsFeet, range);
    if (entry.refused) {
        if (refusal)
            *refusal = entry.refusal;
        return std::nullopt;
    }
    return static_cast<float>(entry.inches);
}

// The edit wins over the object, so a grid filled again, even after a refused save, still shows
// what the operator typed.
DefaultsLogic::GroupValues DefaultsLogic::CutValues(CProductGroup& group) const {
    if (const auto edit = groupEdits_.find(group.ProductGroupID()); edit != groupEdits_.end())
        return edit->second;
    return {group.MaxWaste(), group.SawKerf()};
}

DefaultsLogic::ProductValues DefaultsLogic::InventoryValues(CProduct& product) const {
    if (const auto edit = productEdits_.find(product.ProductID()); edit != productEdits_.end())
        return edit->second;
    return {product.ProductSKUNumber(), product.PiecesPerBundle(), product.Increment()};
}

// Stages both cells or neither. With "2" for the waste and "0.25" for the kerf the edit becomes 24
// and 0.25 inches.
void DefaultsLogic::UpdateCutGroupRow(int32_t groupID, const QString& maxWaste, const QString& sawKerf) {
    if (!Group(groupID))
        return;
    // The cells hold what their editor took; anything else stays unstaged.
    const auto waste = ReadLength(maxWaste, true);
    const auto kerf = ReadLength(sawKerf, false);
    if (!waste || !kerf)
        return;
    groupEdits_[groupID] = {*waste, *kerf};
    // A second edit of the same group replaces the values in the map but adds another entry. Both
    // entries then save the latest values.
    pending_.emplace_back(PendingGroup{groupID});
}

void DefaultsLogic::UpdateInvProductRow(int32_t productID, const QString& sku, const QString& increment,
                                        const QString& piecesPerBundle) {
    if (!Product(productID))
        return;
    // The cell holds the editor's formatted length; a bare number put there
    // by other means counts in inches.
    const auto step = ReadLength(increment, false);
    if (!step)
        return;
    // Filled by position in the order of ProductValues, where the pieces come before the
    // increment, unlike in this method's parameters.
    productEdits_[productID] = {sku, static_cast<int16_t>(piecesPerBundle.trimmed().toInt()), *step};
    pending_.emplace_back(PendingProduct{productID});
}

// An id of 0 or an unknown product keeps the one shown before. UpdateRankedLengths files the cells
// under the current product, so edited cells must be taken in before this moves on to another.
void DefaultsLogic::ShowRank(int32_t productID) {
    if (productID == 0 || !Product(productID))
        return;
    currentRankProduct_ = productID;
}

std::optional<DefaultsLogic::RankLengths> DefaultsLogic::ShownRank() const {
    if (currentRankProduct_ == 0)
        return std::nullopt;
    if (const auto edit = rankEdits_.find(currentRankProduct_); edit != rankEdits_.end())
        return edit->second;
    const auto product = Product(currentRankProduct_);
    if (!product)
        return std::nullopt;
    RankLengths lengths{};
    const CProductRank& rank = product->ProductRank();
    // Ranks count from 1 and the array from 0, so rank 1 goes to slot 0. Count() must not exceed
    // the ten slots of RankLengths.
    for (int r = 1; r <= CProductRank::Count(); ++r)
        lengths[static_cast<size_t>(r - 1)] = rank.Length(r);
    return lengths;
}

void DefaultsLogic::UpdateRankedLengths(const std::array<QString, 10>& cells) {
    if (currentRankProduct_ == 0)
        return;
    // Cells that were only shown are not staged; otherwise looking at a product would add a save
    // and count as a change to the cut plan.
    if (ranksChanged_) {
        RankLengths lengths{};
        bool read = true;
        for (size_t r = 0; r < lengths.size(); ++r) {
            const auto length = ReadLength(cells[r], true);
            // One unreadable cell spoils the whole set, so that a refused text is not staged as
            // the 0 put in its slot. A blank cell is readable and means 0.
            read = read && length;
            lengths[r] = length.value_or(0);
        }
        if (read) {
            rankEdits_[currentRankProduct_] = lengths;
            pending_.emplace_back(PendingRank{currentRankProduct_});
        }
    }
    ranksChanged_ = false;
}

// The preference list and its changed mark are not touched here; LoadPreferences resets those.
void DefaultsLogic::DropPending() {
    pending_.clear();
    groupEdits_.clear();
    productEdits_.clear();
    rankEdits_.clear();
    ranksChanged_ = false;
}

namespace {

// Puts the edit into the shared object and saves it. A save that is refused
// (a non-zero code) or fails gives the object its own values back; a save of
// an entity that the dealer database may have kept, only once it is known
// not to have been (CEntity::putBackUnlessKept).
template <class Values, class Put, class Save>
int32_t saveOrPutBack(CEntity* entity, const Values& before, const Values& edit, Put put, Save save) {
    // The values go in first because save() writes what the object holds at that moment.
    put(edit);
    int32_t code = 0;
    try {
        code = save();
    } catch (const std::exception& e) {
        // The callback carries its own copies of put and before, so it does not depend on this
        // call's locals.
        if (entity)
            entity->putBackUnlessKept(e, [put, before] { put(before); });
        else
            put(before);
        throw;
    } catch (...) {
        // Anything that is not a std::exception gives no hint whether the row was kept, so the old
        // values go back at once.
        put(before);
        throw;
    }
    if (code != 0)
        put(before);
    return code;
}

}  // namespace

// The code 0 means saved or nothing to save. For a group or product, subject points at the object
// so that the caller can word the refusal; the pointer is borrowed and is used before the groups
// are loaded again.
int32_t DefaultsLogic::SaveEntry(const Entry& entry, ErrorSubject*& subject) {
    subject = nullptr;
    if (const auto* e = std::get_if<PendingGroup>(&entry)) {
        const auto group = Group(e->groupID);
        const auto edit = groupEdits_.find(e->groupID);
        // An entry can outlive its edit: when a group is listed twice and the first save is given
        // up, the second entry finds no edit and is skipped.
        if (!group || edit == groupEdits_.end())
            return 0;
        subject = group.get();
        // The old values are read while the arguments are built, before saveOrPutBack changes the
        // object. The setter lambda holds the shared pointer by value because it may be copied
        // into the put-back callback; the save lambda runs only within the call and can capture by
        // reference.
        return saveOrPutBack(
            group.get(), GroupValues{group->MaxWaste(), group->SawKerf()}, edit->second,
            [group](const GroupValues& v) {
                group->setMaxWaste(v.maxWaste);
                group->setSawKerf(v.sawKerf);
            },
            [&] { return group->save(); });
    }
    if (const auto* e = std::get_if<PendingProduct>(&entry)) {
        const auto product = Product(e->productID);
        const auto edit = productEdits_.find(e->productID);
        if (!product || edit == productEdits_.end())
            return 0;
        subject = product.get();
        return saveOrPutBack(
            product.get(), ProductValues{product->ProductSKUNumber(), product->PiecesPerBundle(), product->Increment()}, edit->second,
            [product](const ProductValues& v) {
                product->setProductSKUNumber(v.sku);
                product->setPiecesPerBundle(v.piecesPerBundle);
                product->setIncrement(v.increment);
            },
            [&] { return product->save(); });
    }
    // The two other kinds have returned by now. A new kind of entry needs its own branch above, or
    // std::get throws here.
    const auto& rankEntry = std::get<PendingRank>(entry);
    const auto product = Product(rankEntry.productID);
    const auto edit = rankEdits_.find(rankEntry.productID);
    if (!product || edit == rankEdits_.end())
        return 0;
    CProductRank& rank = product->ProductRank();
    RankLengths before{};
    for (int r = 1; r <= CProductRank::Count(); ++r)
        before[static_cast<size_t>(r - 1)] = rank.Length(r);
    // The ranked lengths are no entity: their row is written as it stands.
    return saveOrPutBack(
        nullptr, before, edit->second,
        [product](const RankLengths& lengths) {
            CProductRank& ranked = product->ProductRank();
            for (int r = 1; r <= CProductRank::Count(); ++r)
                ranked.setLength(r, lengths[static_cast<size_t>(r - 1)]);
        },
        [&] {
            // A ranked-length set gives no code: it is written or it raises.
            rank.save();
            return 0;
        });
}

// Ranked lengths need no branch, since their save returns 0 or throws and so never leads to the
// question that ends here. The edit is erased even when the object is no longer found.
void DefaultsLogic::GiveUpEntry(const Entry& entry) {
    if (const auto* e = std::get_if<PendingGroup>(&entry)) {
        if (const auto group = Group(e->groupID))
            group->CancelEdit();
        groupEdits_.erase(e->groupID);
    } else if (const auto* p = std::get_if<PendingProduct>(&entry)) {
        if (const auto product = Product(p->productID))
            product->CancelEdit();
        productEdits_.erase(p->productID);
    }
}

// Copies the engine's list in its present order. Moves and ticks change only this copy until
// ApplyChanges writes it back, and loading again discards them.
void DefaultsLogic::LoadPreferences() {
    prefs_.clear();
    auto& list = app_.CutEngine().CutPreferenceList();
    // The engine's list counts from 1, unlike prefs_.
    for (int16_t i = 1; i <= list.Count(); ++i) {
        auto& p = list.Item(i);
        prefs_.push_back({p.Caption(), p.CutPreferenceType(), p.Enabled()});
    }
    prefsChanged_ = false;
}

// A type of 0 or less, or one that the list does not know, gives an empty text.
QString DefaultsLogic::Description(int32_t type) {
    if (type <= 0)
        return {};
    auto* p = app_.CutEngine().CutPreferenceList().PreferenceByPreferenceType(type);
    return p ? p->Description() : QString();
}

// Marks the list as changed even when the flag already had this value.
void DefaultsLogic::setPreferenceEnabled(int index, bool enabled) {
    if (index < 0 || index >= static_cast<int>(prefs_.size()))
        return;
    prefs_[static_cast<size_t>(index)].enabled = enabled;
    prefsChanged_ = true;
}

// The first entry has nothing above it, so valid indexes start at 1. A refused move leaves the
// changed mark alone, and Apply is not offered for it.
bool DefaultsLogic::MoveUp(int index) {
    if (index <= 0 || index >= static_cast<int>(prefs_.size()))
        return false;
    std::swap(prefs_[static_cast<size_t>(index)], prefs_[static_cast<size_t>(index - 1)]);
    prefsChanged_ = true;
    return true;
}

// The last entry cannot go down: of four entries, only the indexes 0 to 2 can move.
bool DefaultsLogic::MoveDown(int index) {
    if (index < 0 || index + 1 >= static_cast<int>(prefs_.size()))
        return false;
    std::swap(prefs_[static_cast<size_t>(index)], prefs_[static_cast<size_t>(index + 1)]);
    prefsChanged_ = true;
    return true;
}

// Shows one message at most. The import folder is checked last and replaces the earlier code, so
// with both folders missing 10431 is told. An empty import folder passes, an empty database folder
// does not.
int32_t DefaultsLogic::ValidatePaths(const QString& database, const QString& import) {
    int32_t message = 0;
    if (!isFolder(database))
        message = 10429;
    if (!import.trimmed().isEmpty() && !isFolder(import))
        message = 10431;
    if (message)
        app_.prompter().message(app_.GetMessage(message), kAppTitle, Prompter::Icon::Information);
    return message;
}

// A text that cannot be read compares as different from the engine's limit and so counts as a
// change. Ranked cells count only once staged, which is why ApplyChanges calls UpdateRankedLengths
// first.
bool DefaultsLogic::ChangesPlan(const Screen& screen) {
    auto& engine = app_.CutEngine();
    return !pending_.empty() || prefsChanged_ ||
           ReadLength(screen.minBlocking, true, kBlockingRange) != std::optional(engine.MinBlocking()) ||
           ReadLength(screen.maxBlocking, true, kBlockingRange) != std::optional(engine.MaxBlocking()) ||
           screen.useFixedInventory != app_.UseFixedInventory();
}

bool DefaultsLogic::ApplyChanges(const Screen& screen, bool* reloaded) {
    // A folder the INI file cannot keep whole is refused before anything
    // is applied.
    for (const QString& folder : {screen.database, screen.products, screen.import}) {
        // The products folder is checked only here; ValidatePaths does not look at it, so it need
        // not exist.
        if (const QString why = DirectoryRefusal(folder); !why.isEmpty()) {
            app_.prompter().message(why, kAppTitle, Prompter::Icon::Information);
            return false;
        }
    }
    if (ValidatePaths(screen.database, screen.import) != 0)
        return false;
    // A blocking length that is no length, or out of range, writes nothing:
    // a refusal is never 0.
    QString refusal;
    const std::optional<float> minBlocking = ReadLength(screen.minBlocking, true, kBlockingRange, &refusal);
    // The maximum is read only after the minimum passed, so refusal holds the text for the first
    // limit that failed.
    const std::optional<float> maxBlocking =
        minBlocking ? ReadLength(screen.maxBlocking, true, kBlockingRange, &refusal) : std::nullopt;
    if (!minBlocking || !maxBlocking) {
        app_.prompter().message(refusal, kAppTitle, Prompter::Icon::Warning);
        return false;
    }
    // Asked before anything is written, and before the hourglass shows.
    bool changesPlan = false;
    try {
        // Must come before ChangesPlan, which sees edited ranks only as pending entries.
        UpdateRankedLengths(screen.rankCells);
        changesPlan = ChangesPlan(screen);
    } catch (const std::exception& e) {
        CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.ApplyChanges"), e);
        return false;
    }
    // The guard is asked only when the plan would change. Its refusal leaves the staged edits and
    // pending entries in place for another Apply.
    if (changesPlan && planGuard_ && !planGuard_())
        return false;
    bool reload = false;
    bool result = false;
    {
        // The inner block ends the pointer's life before the method returns, after the catalogue
        // has been read again.
        BusyPointer busy(app_.prompter());
        try {
            size_t i = 0;
            bool stopped = false;
            // Entries are saved in the order they were staged, and each stands on its own: a later
            // failure does not undo earlier saves.
            for (; i < pending_.size(); ++i) {
                ErrorSubject* subject = nullptr;
                const int32_t code = SaveEntry(pending_[i], subject);
                if (code == 0)
                    continue;
                const auto answer = app_.prompter().ask(app_.ErrMsg(code, subject) + "\n" + app_.GetMessage(10450), kAppTitle,
                                                        Prompter::Buttons::DestructiveYesNo, Prompter::Icon::Question);
                if (answer != Prompter::Answer::Yes) {
                    // The entries saved so far stay listed and are saved again
                    // at the next Apply; the refused one keeps its edit.
                    stopped = true;
                    break;
                }
                // Only this entry's edit is dropped and the loop goes on. The reload waits until
                // after the loop, so the groups it works on are not replaced under it.
                GiveUpEntry(pending_[i]);
                reload = true;
            }
            // Reached with stopped false only when every entry was saved, skipped or given up. An
            // exception leaves the lists filled, so the next Apply can try again.
            if (!stopped) {
                pending_.clear();
                groupEdits_.clear();
                productEdits_.clear();
                rankEdits_.clear();
                auto& engine = app_.CutEngine();
                if (prefsChanged_) {
                    auto& list = engine.CutPreferenceList();
                    list.BeginEdit();
                    for (size_t k = 0; k < prefs_.size(); ++k) {
                        const auto pos = static_cast<int16_t>(k + 1);
                        // Positions are settled from 1 upwards, and the tick is set after the swap
                        // so that it lands on the preference just placed there.
                        list.SwapPreferencePosition(pos, prefs_[k].type);
                        list.Item(pos).setEnabled(prefs_[k].enabled);
                    }
                    list.ApplyEdit();
                }
                if (*minBlocking != engine.MinBlocking())
                    engine.setMinBlocking(*minBlocking);
                if (*maxBlocking != engine.MaxBlocking())
                    engine.setMaxBlocking(*maxBlocking);
                app_.setProductsPath(screen.products.trimmed());
                app_.setVelstronJobsPath(screen.import.trimmed());
                if (screen.useFixedInventory != app_.UseFixedInventory())
                    app_.setUseFixedInventory(screen.useFixedInventory);
                if (screen.trackPO != app_.TrackProductsOnOrder())
                    app_.setTrackProductsOnOrder(screen.trackPO);
                // The operator is told only when the folder differs from the one in use, so an
                // unchanged path applies silently.
                if (screen.database.trimmed() != app_.DataBasePath()) {
                    app_.prompter().message(app_.GetMessage(10451), kAppTitle, Prompter::Icon::Information);
                    app_.setDataBasePath(screen.database.trimmed());
                }
                const auto [display, units] = LengthSettingsOf(screen.lengthOption);
                app_.setLengthDisplay(display);
                app_.setUnits(units);
                // Cleared after all the setters, so an error in one of them leaves the preferences
                // marked for the next Apply.
                prefsChanged_ = false;
                // Uses the answer worked out before the saves, since pending_ is empty by now and
                // ChangesPlan would miss those edits. Once true it stays true through later
                // applies.
                planChanged_ = planChanged_ || changesPlan;
                result = true;
            }
        } catch (const std::exception& e) {
            CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.ApplyChanges"), e);
            result = false;
        }
        // Runs after a No or an error too, because an entry given up earlier in the loop already
        // calls for a fresh catalogue.
        if (reload) {
            try {
                app_.ProductGroups().Refresh();
                LoadCuttableGroups();
            } catch (const std::exception&) {
            }
        }
    }
    // The early returns above do not set this, so a caller should initialise its variable.
    if (reloaded)
        *reloaded = reload;
    return result;
}

}  // namespace plankora
