#pragma once

#include "core/text/LengthText.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace plankora {

class CApplication;
class CProduct;
class CProductGroup;
class CProductGroupsCollection;
class CProductRank;
class ErrorSubject;

// The defaults dialog without its widgets: the program-function lock and the
// rights per tab, the cuttable groups the catalogue grids show, the edited
// catalogue objects waiting for Apply, the cut preference list, the folder
// checks and Apply itself. The form hands it what its controls hold.
//
// The groups and products are the application's shared catalogue objects,
// which the cut engine and every other form read. An edit is therefore kept
// here as a working copy of the object's values and goes into the object
// only when Apply saves it; closing without Apply leaves the objects as
// they were.
class DefaultsLogic {
public:
    enum Tab { kCutDefaults = 0, kInventoryDefaults = 1, kPreferredLengths = 2, kProgramDefaults = 3 };

    explicit DefaultsLogic(CApplication& app);
    ~DefaultsLogic();

    CApplication& app() { return app_; }

    // ---- Length display options (0 to 4) ----
    static int LengthOptionFor(int32_t lengthDisplay);
    // LengthDisplay and Units an option writes.
    static std::pair<int32_t, int32_t> LengthSettingsOf(int option);

    // ---- Lock and rights ----
    // Takes lock 3/1 for the logged-in operator; tells him who holds it when
    // it is refused. Sets the enabled tabs.
    void ApplyLockAndRights();
    bool LockGranted() const { return lockGranted_; }
    bool TabEnabled(int tab) const { return tabEnabled_[static_cast<size_t>(tab)]; }
    int FirstEnabledTab() const;
    // At closing: lets lock 3/1 go unless the cut optimisation tab keeps it.
    void ReleaseLock(bool cutTabShows);

    // ---- Catalogue ----
    void LoadCuttableGroups();
    const std::vector<std::shared_ptr<CProductGroup>>& CutGroups() const { return cutGroups_; }
    // The groups a grid lists, and a group's products, under the filter.
    std::vector<std::shared_ptr<CProductGroup>> ListedGroups(bool withInventoryOnly) const;
    std::vector<std::shared_ptr<CProduct>> ListedProducts(int32_t groupID, bool withInventoryOnly) const;
    std::shared_ptr<CProductGroup> Group(int32_t groupID) const;
    std::shared_ptr<CProduct> Product(int32_t productID) const;

    // The blocking limits lie from 0 to 32000 inches.
    static constexpr LengthRange kBlockingRange{0, 32000};

    // A length as the dialog shows it.
    QString LengthText(double inches);
    // A typed length read back in inches as the dialog's entries take it:
    // the length its text shows (an empty text is 0). nullopt for a text that
    // is no length or lies outside `range`; `refusal` then says why.
    std::optional<float> ReadLength(const QString& text, bool bareNumberIsFeet, std::optional<LengthRange> range = std::nullopt,
                                    QString* refusal = nullptr);

    // The values the grids show: the dialog's own edit when there is one,
    // else the object's.
    struct GroupValues {
        float maxWaste = 0, sawKerf = 0;
    };
    struct ProductValues {
        QString sku;
        int16_t piecesPerBundle = 0;
        float increment = 0;
    };
    using RankLengths = std::array<float, 10>;
    GroupValues CutValues(CProductGroup& group) const;
    ProductValues InventoryValues(CProduct& product) const;

    // Staging: the row's values become the object's edit, and the object
    // joins the list of saves.
    void UpdateCutGroupRow(int32_t groupID, const QString& maxWaste, const QString& sawKerf);
    void UpdateInvProductRow(int32_t productID, const QString& sku, const QString& increment, const QString& piecesPerBundle);
    // The ranked lengths of the product shown on the preferred-lengths tab.
    void ShowRank(int32_t productID);
    // The lengths shown for that product, rank 1 first; none before a
    // product is shown.
    std::optional<RankLengths> ShownRank() const;
    int32_t CurrentRankProduct() const { return currentRankProduct_; }
    void setRanksChanged() { ranksChanged_ = true; }
    bool RanksChanged() const { return ranksChanged_; }
    // Takes the ten cells into the shown product's edit when they were edited.
    void UpdateRankedLengths(const std::array<QString, 10>& cells);
    size_t PendingCount() const { return pending_.size(); }
    // Forgets every edit not applied; the catalogue objects never had them.
    void DropPending();

    // ---- Cut preferences ----
    struct Preference {
        QString caption;
        int32_t type = 0;
        bool enabled = true;
    };
    void LoadPreferences();
    const std::vector<Preference>& Preferences() const { return prefs_; }
    QString Description(int32_t type);
    void setPreferenceEnabled(int index, bool enabled);
    // False when the entry cannot move that way.
    bool MoveUp(int index);
    bool MoveDown(int index);
    bool PrefsChanged() const { return prefsChanged_; }

    // ---- Apply ----
    // 0 when the folders pass, else the message shown (10429 or 10431).
    int32_t ValidatePaths(const QString& database, const QString& import);

    struct Screen {
        QString database, products, import;
        int lengthOption = 0;
        bool useFixedInventory = false, trackPO = true;
        QString minBlocking, maxBlocking;
        // The ranked-length cells, taken in before the pending saves.
        std::array<QString, 10> rankCells;
    };
    // Writes everything; false when a folder or a blocking length was refused
    // (the operator is told), a save was answered No, the plan guard kept the
    // cut plan, or an error came. reloaded tells whether the catalogue was
    // read again.
    bool ApplyChanges(const Screen& screen, bool* reloaded = nullptr);

    // ---- The cut plan on the cut optimisation tab ----
    // Asked before changes that alter how orders are cut are written (the
    // cut settings of groups and products, ranked lengths, the cut
    // preferences, the blocking limits, fixed inventory); false keeps the
    // dialog open with its edits and writes nothing.
    void setPlanGuard(std::function<bool()> guard) { planGuard_ = std::move(guard); }
    // Whether what the screen holds, applied, would alter the cut plan.
    bool ChangesPlan(const Screen& screen);
    // Whether an applied change altered the cut plan since the dialog opened.
    bool PlanChanged() const { return planChanged_; }

private:
    struct PendingGroup {
        int32_t groupID;
    };
    struct PendingProduct {
        int32_t productID;
    };
    struct PendingRank {
        int32_t productID;
    };
    using Entry = std::variant<PendingGroup, PendingProduct, PendingRank>;
    // Puts an entry's edit into its object and saves it; when the save is
    // refused or fails, the object gets its own values back, so that memory
    // keeps agreeing with the stored row. 0 or the refusal's code.
    int32_t SaveEntry(const Entry& entry, ErrorSubject*& subject);
    // The answer Yes to a refused save: the object is read again from its
    // row and its edit forgotten.
    void GiveUpEntry(const Entry& entry);

    CApplication& app_;
    bool lockGranted_ = false;
    std::array<bool, 4> tabEnabled_{};
    std::vector<std::shared_ptr<CProductGroup>> cutGroups_;
    std::vector<Entry> pending_;
    // The working copies, by group or product id.
    std::map<int32_t, GroupValues> groupEdits_;
    std::map<int32_t, ProductValues> productEdits_;
    std::map<int32_t, RankLengths> rankEdits_;
    int32_t currentRankProduct_ = 0;
    bool ranksChanged_ = false;
    std::vector<Preference> prefs_;
    bool prefsChanged_ = false;
    std::function<bool()> planGuard_;
    bool planChanged_ = false;
};

}  // namespace plankora
