#pragma once

#include "COperator.h"
#include "Convert.h"
#include "ErrorSubject.h"
#include "Prompter.h"
#include "WorkstationStores.h"

#include "core/db/Database.h"
#include "core/text/LengthText.h"
#include "core/text/Notice.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace plankora {

class SaveScope;
class WrittenInDoubt;

// The import switches: which kinds of job item and which brands come in when
// a design-program job is imported. Each is kept in the user defaults under
// its own name.
enum class ImportSwitch {
    ImportHangers,
    ImportBackerBlocks,
    ImportFillerBlocks,
    ImportAdditionalMaterials,
    ImportWebStiffeners,
    ImportSheathing,
    ImportOverhangs,
    ImportCrossBracing,
    ImportCantileverReinforcement,
    ImportSquashBlocks,
    ImportBlocking,
    ImportClosure,
    ImportHeaders,
    ImportRectangular,
    ImportJoists,
    ImportHestrel,
    ImportLindevo,
    ImportQuennor,
    ImportBrevalt,
    ImportOstrel,
};
inline constexpr int kImportSwitchCount = 20;
QString importSwitchName(ImportSwitch which);

// What every class of the program reaches for: the dealer database, the
// folders, the cached settings, the global and workstation defaults, the
// messages. One per workstation; the application object builds on it, and a
// test may run two on one database file.
//
// Nothing is read or opened when it is made: each value is fetched on first
// use and then held for the run.
class CoreContext {
public:
    explicit CoreContext(Prompter& prompter);
    virtual ~CoreContext();
    CoreContext(const CoreContext&) = delete;
    CoreContext& operator=(const CoreContext&) = delete;

    Prompter& prompter() { return prompter_; }
    // Where the length routines' messages go: the operator's message box
    // unless replaced.
    const NoticeHandler& notifier() const { return notice_; }
    void setNoticeHandler(NoticeHandler handler) { notice_ = std::move(handler); }
    WorkstationStores& stores() { return stores_; }

    // Messages and workstation defaults.
    QString GetMessage(int32_t number) { return stores_.GetMessage(number); }
    QString AppName() { return GetMessage(11601); }
    // The operator's sentence for a result code, naming the object and, for a
    // refused lock, the operator who holds it.
    QString ErrMsg(int32_t code, ErrorSubject* object = nullptr);
    bool GetDefault(const QString& key, bool useFactory, QVariant& value) { return stores_.GetDefault(key, useFactory, value); }
    void SaveDefault(const QString& key, const QVariant& value) { stores_.SaveDefault(key, value); }

    // Folders of the INI file.
    QString ProgramPath();
    QString UserPath();
    QString DataBasePath();
    void setDataBasePath(const QString& folder);
    QString ProductsPath();
    void setProductsPath(const QString& folder);
    QString VelstronJobsPath();
    void setVelstronJobsPath(const QString& folder);

    // The dealer database, opened on first use. A missing file, or a server
    // that cannot be reached, ends the program (ProgramExit) after a message
    // that names it; any other failure gives a closed handle, and the next
    // call tries again.
    db::Database& Database();
    // Whether it is open now (nothing is opened to tell).
    bool DatabaseIsOpen() const { return database_.isOpen(); }
    // The dealer database's count of stored changes (see
    // db::Database::changesStored); 0 while it is not open.
    quint64 changesStored() const { return database_.changesStored(); }
    // Where the dealer database is: on the server Plankora.INI names under
    // [DATABASE] Server= ("host=... port=... dbname=... user=..."), or else
    // Plankora.mdb in the database folder. A server entry that cannot be
    // used ends the program after a message.
    db::DatabaseLocation DealerDatabaseLocation();

    // Cached settings.
    int32_t Units();
    void setUnits(int32_t units);
    int32_t LengthDisplay();
    void setLengthDisplay(int32_t display);
    bool TrackProductsOnOrder();
    void setTrackProductsOnOrder(bool track);
    bool bLoadOnlyOpenOrders();
    void setbLoadOnlyOpenOrders(bool onlyOpen);
    // The display unit and the default input unit these two settings name.
    QString OutputUnitType();
    int DefaultInputUnitType(bool bareNumberIsFeet = false);
    // A length typed into an entry of the workstation, taken as it is left
    // (takeTypedLength): laid out in the display unit, a bare number read in
    // the default input unit, refused outside range.
    LengthEntry TakeTypedLength(const QString& typed, bool bareNumberIsFeet, std::optional<LengthRange> range);
    bool UseFixedInventory();
    void setUseFixedInventory(bool fixed);
    // Forgets UseFixedInventory, so the next read goes to the table again.
    void Refresh();

    // Global defaults, shared by every workstation. The read converts the
    // stored value to the caller's kind (RuntimeError when it cannot) and
    // leaves value alone when the row is missing.
    template <class T>
    bool GetGlobalDefault(const QString& token, T& value) {
        const auto stored = globalDefault(token);
        if (!stored)
            return false;
        value = convert::to<T>(*stored);
        return true;
    }
    void SaveGlobalDefault(const QString& token, const QVariant& value);
    // Adds the date rows every start expects when they are missing.
    void EnsureGlobalDefaults();

    // While one lives (a command of a window, say), the global defaults are
    // read once, all of them together, and each read answered from that; a
    // default saved meanwhile is read again with the others at the next
    // read. The work of one click asks for the same settings many times.
    class SettingsReadOnce {
    public:
        explicit SettingsReadOnce(CoreContext& context);
        ~SettingsReadOnce();
        SettingsReadOnce(const SettingsReadOnce&) = delete;
        SettingsReadOnce& operator=(const SettingsReadOnce&) = delete;

    private:
        CoreContext& context_;
    };

    // Brings the dealer database's schema up to date (on the program's
    // connection when it is open, else on one of its own), each missing step
    // in a transaction of its own. A step that fails is
    // reported and the program goes on with the steps done before it (the
    // next start tries again). A database made by a newer program is refused
    // with a message: the result is then false and the program must end.
    bool UpgradeDatabase();

    // The logged-in operator, set by the login.
    std::shared_ptr<COperator> Operator() const { return operator_; }
    void setOperator(std::shared_ptr<COperator> op) { operator_ = std::move(op); }
    // The logged-in operator's id; RuntimeError when nobody is logged in.
    int32_t CurrentUserID() const;
    // Every operator, loaded on first use. Holding more than two ends
    // single-user mode for the rest of the run.
    COperatorsCollection& Operators();
    // Decided once per run: with three operator rows or fewer the program
    // takes no record locks.
    bool SingleUserMode();

    // This workstation's own lock rows as it knows them (Locks.cpp): those
    // it holds, written or found its own, and those whose release the
    // database did not answer, let go with its next lock statement.
    struct LockRowsKnown {
        std::set<std::pair<int32_t, int32_t>> held;
        std::set<std::pair<int32_t, int32_t>> releaseDue;
    };
    LockRowsKnown& lockRows() { return lockRows_; }

    // Whether the workstation is between commands: none runs, or those that
    // run only wait for a window they opened, whose own commands are not
    // running either (WindowOpen). What is learned late of the dealer
    // database is taken into the objects only then, never under a command
    // that is using them.
    bool betweenCommands() const {
        return commandsRunning_ == (windowsOpen_.empty() ? 0 : windowsOpen_.back());
    }
    // While one lives, a command runs (CommandGuard::run).
    class CommandRuns {
    public:
        explicit CommandRuns(CoreContext& context) : context_(context) { ++context_.commandsRunning_; }
        ~CommandRuns() { --context_.commandsRunning_; }
        CommandRuns(const CommandRuns&) = delete;
        CommandRuns& operator=(const CommandRuns&) = delete;

    private:
        CoreContext& context_;
    };
    // While one lives, the commands that run wait for a window they opened
    // (a dialog with commands of its own): the workstation is between
    // commands while that window runs none.
    class WindowOpen {
    public:
        explicit WindowOpen(CoreContext& context) : context_(context) {
            context_.windowsOpen_.push_back(context_.commandsRunning_);
        }
        ~WindowOpen() { context_.windowsOpen_.pop_back(); }
        WindowOpen(const WindowOpen&) = delete;
        WindowOpen& operator=(const WindowOpen&) = delete;

    private:
        CoreContext& context_;
    };

    // Import switches.
    bool importSwitch(ImportSwitch which) const { return importSwitches_[static_cast<size_t>(which)]; }
    void setImportSwitch(ImportSwitch which, bool on) { importSwitches_[static_cast<size_t>(which)] = on; }
    void LoadImportSettings();
    void SaveImportSettings();

private:
    friend class SaveScope;
    friend class WrittenInDoubt;
    std::optional<QVariant> globalDefault(const QString& token);
    QString folder(QString& held, const QString& key);
    void setFolder(QString& held, const QString& key, const QString& folder);
    int32_t storedWholeNumber(const QString& key, int32_t fallback);
    bool storedSwitch(const QString& token, bool held);

    Prompter& prompter_;
    NoticeHandler notice_;
    WorkstationStores stores_;
    db::Database database_;

    QString programPath_, userPath_, databasePath_, productsPath_, jobsPath_;
    std::array<bool, kImportSwitchCount> importSwitches_;

    int32_t units_ = -1;
    int32_t lengthDisplay_ = -1;
    bool trackOnOrder_ = false, trackOnOrderRead_ = false;
    bool onlyOpenOrders_ = false, onlyOpenOrdersRead_ = false;
    bool fixedInventory_ = false, fixedInventoryRead_ = false;

    std::shared_ptr<COperator> operator_;
    std::unique_ptr<COperatorsCollection> operators_;
    bool singleUser_ = false, singleUserRead_ = false;
    SaveScope* saveScope_ = nullptr;  // the innermost open save
    // The saves opened (each outermost SaveScope takes the next number),
    // the one whose undo is running while it is in doubt, and the saves in
    // doubt by their number: the mark the dealer database knows each by,
    // and whether the operator was told that it cannot say.
    quint64 savesOpened_ = 0;
    quint64 undoingInDoubt_ = 0;
    std::vector<std::function<void()>> undoneInDoubt_;  // SaveScope::whenUndone
    struct SaveInDoubt {
        // None: the server said at once that it kept the save, only its
        // answers were lost.
        std::optional<qint64> mark;
        // Whether the dealer database has said what became of it (kept or
        // not, or that it cannot tell): nothing more is asked.
        bool learned = false;
        bool unknownTold = false;
    };
    std::map<quint64, SaveInDoubt> savesInDoubt_;
    // The objects that keep what a save in doubt wrote (WrittenInDoubt),
    // settled together once the dealer database says what became of it.
    std::shared_ptr<std::set<WrittenInDoubt*>> writtenInDoubt_ = std::make_shared<std::set<WrittenInDoubt*>>();
    LockRowsKnown lockRows_;
    int commandsRunning_ = 0;
    std::vector<int> windowsOpen_;  // the commands running as each opened
    // The global defaults read once (SettingsReadOnce), by their name
    // folded to lower case, while a scope is open.
    int settingsScopes_ = 0;
    std::optional<std::map<QString, QVariant>> settingsRead_;
};

// True when some stock is low: the first row of qryLowInventoryCount of the
// dealer database has a LowInventory above 0.
bool IsInventoryLow(CoreContext& context);

}  // namespace plankora
