/*
 * Holds what the running program shares: its folders, the dealer database connection, settings,
 * operators and error sentences. Much of this is fetched on first use and then kept in members, so
 * a change made on another workstation may go unseen until something is read again. Settings come
 * from two places: GetDefault and SaveDefault, and the GlobalDefaults table reached through
 * Database(). Messages to the user go through the Prompter, and a database that cannot be located,
 * found, reached or logged in to ends the program by throwing ProgramExit.
 */
#include "CoreContext.h"

#include "Locks.h"

#include "core/config/DealerLocation.h"
#include "core/config/Folders.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/text/LengthText.h"

#include <cmath>

namespace plankora {

namespace {

const QString kGlobalDefaults = QStringLiteral("GlobalDefaults");

// Makes sure a file name can be appended directly: " D:/Jobs " becomes "D:/Jobs/", and "D:/Jobs/"
// stays as it is.
QString appendSeparator(QString folder) {
    folder = folder.trimmed();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

// The enum value is the place in this list, so the two must keep the same order. The names are
// also the keys the switches are stored under; a renamed one would no longer find its stored
// value.
QString importSwitchName(ImportSwitch which) {
    static const char* const names[kImportSwitchCount] = {
        "ImportHangers", "ImportBackerBlocks", "ImportFillerBlocks", "ImportAdditionalMaterials", "ImportWebStiffeners",
        "ImportSheathing", "ImportOverhangs", "ImportCrossBracing", "ImportCantileverReinforcement", "ImportSquashBlocks",
        "ImportBlocking", "ImportClosure", "ImportHeaders", "ImportRectangular", "ImportJoists",
        "ImportHestrel", "ImportLindevo", "ImportQuennor", "ImportBrevalt", "ImportOstrel",
    };
    return QString::fromLatin1(names[static_cast<int>(which)]);
}

// The stores get functions instead of paths, so the two folders are looked up when they are needed
// and not during construction. These functions and the notice hold this object's address, so it
// must stay where it is while they are in use.
CoreContext::CoreContext(Prompter& prompter)
    : prompter_(prompter),
      notice_([this](const QString& message) { prompter_.message(message, kAppTitle); }),
      stores_(prompter, [this] { return ProgramPath(); }, [this] { return UserPath(); }) {
    // Every switch is on until LoadImportSettings() is called.
    importSwitches_.fill(true);
}

CoreContext::~CoreContext() = default;

// ---------------------------------------------------------------------------
// Folders

QString CoreContext::folder(QString& held, const QString& key) {
    // An empty value is asked for again on every read.
    if (held.isEmpty())
        held = GetDirectory(key);
    return held;
}

void CoreContext::setFolder(QString& held, const QString& key, const QString& folder) {
    // Kept only once stored: a folder the INI file refuses changes nothing.
    const QString text = appendSeparator(folder);
    SaveDirectory(key, text);
    held = text;
}

// Each getter passes its own member and key to folder(), which fetches the path once and then
// serves it from the member.
QString CoreContext::ProgramPath() { return folder(programPath_, QStringLiteral("Program")); }
QString CoreContext::UserPath() { return folder(userPath_, QStringLiteral("User")); }
QString CoreContext::DataBasePath() { return folder(databasePath_, QStringLiteral("Database")); }
void CoreContext::setDataBasePath(const QString& f) { setFolder(databasePath_, QStringLiteral("Database"), f); }
QString CoreContext::ProductsPath() { return folder(productsPath_, QStringLiteral("Products")); }
void CoreContext::setProductsPath(const QString& f) { setFolder(productsPath_, QStringLiteral("Products"), f); }
QString CoreContext::VelstronJobsPath() { return folder(jobsPath_, QStringLiteral("Jobs")); }
void CoreContext::setVelstronJobsPath(const QString& f) { setFolder(jobsPath_, QStringLiteral("Jobs"), f); }

// ---------------------------------------------------------------------------
// Dealer database

db::DatabaseLocation CoreContext::DealerDatabaseLocation() {
    QString problem;
    // Callers need not check for a missing location: without one the user is told why, and the
    // exception leaves from here.
    const auto location = dealerDatabaseLocation(DataBasePath(), &problem);
    if (!location) {
        prompter_.message(problem, kAppTitle, Prompter::Icon::Critical);
        throw ProgramExit{1};
    }
    return *location;
}

// Opens the connection on first use and returns the same object from then on. An unreachable
// server, a refused login or a missing file ends the program; after another database error the
// user sees its number and text, and the caller gets a database that is not open.
db::Database& CoreContext::Database() {
    if (database_.isOpen())
        return database_;
    const db::DatabaseLocation location = DealerDatabaseLocation();
    const QString path = location.describe();
    try {
        database_ = schema::openDatabase(schema::Kind::Dealer, location);
    } catch (const db::DbError& e) {
        if (e.number() == db::err::ServerUnreachable) {
            // The server's own words are in the program's log.
            prompter_.message(QStringLiteral("Plankora cannot reach the dealer database %1, so it cannot start. Nothing "
                                             "was changed.\n\nCheck that the server is running and that this "
                                             "workstation may connect to it, then start Plankora again.")
                                  .arg(path),
                              kAppTitle, Prompter::Icon::Critical);
            throw ProgramExit{1};
        }
        if (e.number() == db::err::LoginRefused) {
            // What was refused and what to check; the server's own words are in the log.
            prompter_.message(e.description() + QStringLiteral("\n\nPlankora cannot start without it. Nothing was changed."),
                              kAppTitle, Prompter::Icon::Critical);
            throw ProgramExit{1};
        }
        if (e.number() == db::err::FileNotFound) {
            prompter_.message(GetMessage(11601) + GetMessage(20004) + QLatin1Char('\n') + path + QLatin1Char('.') +
                                  QLatin1Char('\n') + GetMessage(20005),
                              kAppTitle);
            throw ProgramExit{1};
        }
        prompter_.message(QStringLiteral("Error: ") + QString::number(e.number()) + QLatin1Char('\n') + e.description() +
                              QLatin1Char('\n') + GetMessage(20006),
                          kAppTitle);
        // Put back to an unopened database, so the next call tries to open it again.
        database_ = db::Database();
    }
    return database_;
}

// Returns false in one case, a schema newer than this program can read, and then the caller must
// not go on. A failed upgrade is reported but still returns true.
bool CoreContext::UpgradeDatabase() {
    const db::DatabaseLocation location = DealerDatabaseLocation();
    const QString path = location.describe();
    try {
        // On the program's own connection when it is open (the start opens
        // it first): on a server each connection is its own wait.
        db::Database database = database_.isOpen() ? database_ : schema::openDatabase(schema::Kind::Dealer, location);
        // Asked before the upgrade, so that a database from a newer program is left untouched.
        if (schema::isNewerThanProgram(database, schema::Kind::Dealer)) {
            prompter_.message(QStringLiteral("The dealer database %1 was made by a newer version of Plankora than this one "
                                             "(its schema is version %2; this program reads up to version %3). Install "
                                             "that version to work with it.")
                                  .arg(path)
                                  .arg(database.userVersion())
                                  .arg(schema::module(schema::Kind::Dealer).version()),
                              kAppTitle, Prompter::Icon::Critical);
            return false;
        }
        schema::upgrade(database, schema::Kind::Dealer);
    } catch (const db::DbError& e) {
        // The steps done before the failure stay done; the program works on
        // with them and the next start tries the rest again.
        prompter_.message(QStringLiteral("The dealer database %1 could not be brought up to date:\n%2\n"
                                         "Plankora goes on with it as it is and tries again at the next start.")
                              .arg(path, e.description()),
                          kAppTitle, Prompter::Icon::Warning);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Cached settings

int32_t CoreContext::storedWholeNumber(const QString& key, int32_t fallback) {
    QVariant value;
    if (GetDefault(key, true, value)) {
        // A stored value that is no number counts as not stored and gives the fallback instead of
        // an error. Fractions are rounded, halves to even: 2.5 gives 2.
        if (const auto n = convert::number(value))
            return static_cast<int32_t>(std::nearbyint(*n));
    }
    return fallback;
}

// Here -1 stands for not read yet as well as for nothing stored. When nothing is stored, 1 is
// saved as the setting, so the next start finds a value.
int32_t CoreContext::Units() {
    if (units_ == -1) {
        const int32_t stored = storedWholeNumber(QStringLiteral("Units"), -1);
        if (stored == -1)
            setUnits(1);
        else
            units_ = stored;
    }
    return units_;
}

void CoreContext::setUnits(int32_t units) {
    // The member is set first, so the new value holds for this run even if storing it fails.
    units_ = units;
    SaveDefault(QStringLiteral("Units"), units);
}

// Works like Units(), with 4 as the value saved when none is stored.
int32_t CoreContext::LengthDisplay() {
    if (lengthDisplay_ == -1) {
        const int32_t stored = storedWholeNumber(QStringLiteral("LengthDisplay"), -1);
        if (stored == -1)
            setLengthDisplay(4);
        else
            lengthDisplay_ = stored;
    }
    return lengthDisplay_;
}

void CoreContext::setLengthDisplay(int32_t display) {
    lengthDisplay_ = display;
    SaveDefault(QStringLiteral("LengthDisplay"), display);
}

// The namespace has to be written out: a plain OutputUnitType would name this member and not the
// free function. The same goes for DefaultInputUnitType below.
QString CoreContext::OutputUnitType() { return plankora::OutputUnitType(LengthDisplay(), Units(), notice_); }

int CoreContext::DefaultInputUnitType(bool bareNumberIsFeet) {
    return plankora::DefaultInputUnitType(LengthDisplay(), Units(), bareNumberIsFeet);
}

// The display unit comes back from OutputUnitType() as a name and is turned into a unit again
// here; a name that is not known counts as not formatted.
LengthEntry CoreContext::TakeTypedLength(const QString& typed, bool bareNumberIsFeet, std::optional<LengthRange> range) {
    return takeTypedLength(typed, unitTypeFromName(OutputUnitType()).value_or(LengthUnit::NotFormatted),
                           DefaultInputUnitType(bareNumberIsFeet), range, notice_);
}

// Any number but 0 means on, so the -1 written by the setters reads as true. Without a stored
// value the caller's own default is returned.
bool CoreContext::storedSwitch(const QString& token, bool held) {
    int16_t stored = 0;
    if (GetGlobalDefault(token, stored))
        return stored != 0;
    return held;
}

// The table is asked once and the answer kept. The separate flag is needed because both values of
// the bool are valid answers.
bool CoreContext::TrackProductsOnOrder() {
    if (!trackOnOrderRead_) {
        trackOnOrder_ = storedSwitch(QStringLiteral("App_UsePOs"), true);
        trackOnOrderRead_ = true;
    }
    return trackOnOrder_;
}

void CoreContext::setTrackProductsOnOrder(bool track) {
    if (track != trackOnOrder_)
        SaveGlobalDefault(QStringLiteral("App_UsePOs"), static_cast<int16_t>(track ? -1 : 0));
    trackOnOrder_ = track;
}

bool CoreContext::bLoadOnlyOpenOrders() {
    if (!onlyOpenOrdersRead_) {
        onlyOpenOrders_ = storedSwitch(QStringLiteral("App_ShowOnlyOpenOrders"), true);
        onlyOpenOrdersRead_ = true;
    }
    return onlyOpenOrders_;
}

void CoreContext::setbLoadOnlyOpenOrders(bool onlyOpen) {
    if (onlyOpen != onlyOpenOrders_)
        SaveGlobalDefault(QStringLiteral("App_ShowOnlyOpenOrders"), static_cast<int16_t>(onlyOpen ? -1 : 0));
    onlyOpenOrders_ = onlyOpen;
}

// Unlike the two switches above, a missing row gives the value already held instead of a fixed
// true.
bool CoreContext::UseFixedInventory() {
    if (!fixedInventoryRead_) {
        fixedInventory_ = storedSwitch(QStringLiteral("App_UseFixedInv"), fixedInventory_);
        fixedInventoryRead_ = true;
    }
    return fixedInventory_;
}

void CoreContext::setUseFixedInventory(bool fixed) {
    if (fixed != fixedInventory_) {
        SaveGlobalDefault(QStringLiteral("App_UseFixedInv"), static_cast<int16_t>(fixed ? -1 : 0));
        // The table now holds the value set below, so the next read need not ask for it.
        fixedInventoryRead_ = true;
    }
    fixedInventory_ = fixed;
}

// Concerns the fixed-inventory switch alone: its next read goes to the table again, while the
// other cached settings stay as they are.
void CoreContext::Refresh() { fixedInventoryRead_ = false; }

// ---------------------------------------------------------------------------
// Global defaults

CoreContext::SettingsReadOnce::SettingsReadOnce(CoreContext& context) : context_(context) { ++context_.settingsScopes_; }

// Scopes may be nested. The settings read are dropped when the outermost one ends, so lookups
// after it see the table as it then is.
CoreContext::SettingsReadOnce::~SettingsReadOnce() {
    if (--context_.settingsScopes_ == 0)
        context_.settingsRead_.reset();
}

std::optional<QVariant> CoreContext::globalDefault(const QString& token) {
    // Inside a SettingsReadOnce scope the whole table is read on the first lookup, and further
    // lookups are answered from memory. Names are put in lower case on both sides, so their letter
    // case does not matter here.
    if (settingsScopes_ > 0) {
        if (!settingsRead_) {
            std::map<QString, QVariant> read;
            auto rs = Database().openRecordset(QStringLiteral("SELECT Identifier, Value FROM GlobalDefaults"), {},
                                               db::RecordsetType::Snapshot);
            for (; !rs.eof(); rs.moveNext())
                read.emplace(rs.value(0).toString().toLower(), rs.value(1));
            // Taken over after the loop, so a read that fails halfway leaves nothing behind that
            // later lookups could mistake for the full table.
            settingsRead_ = std::move(read);
        }
        const auto it = settingsRead_->find(token.toLower());
        if (it == settingsRead_->end())
            return std::nullopt;
        return it->second;
    }
    // Outside a scope each lookup goes to the table for its one row. The index has to be chosen
    // before the seek, which searches by it.
    auto rs = Database().openTable(kGlobalDefaults);
    rs.setIndex(QStringLiteral("PrimaryKey"));
    if (!rs.seek({token}))
        return std::nullopt;
    return rs.value(QStringLiteral("Value"));
}

void CoreContext::SaveGlobalDefault(const QString& token, const QVariant& value) {
    // The settings are keyed by their name, not by a row number, so they are
    // written by statement; in one transaction, so two workstations saving a
    // new setting at once do not both add it.
    db::Database& d = Database();
    // Inside a scope the settings in memory would still show the old value, so they are dropped
    // and the next lookup reads the table again.
    settingsRead_.reset();
    db::Transaction write(d);
    // No row changed means the setting does not exist yet, and it is then added.
    if (d.execute(QStringLiteral("UPDATE GlobalDefaults SET Value = ? WHERE Identifier = ?"), {value, token}) == 0)
        d.execute(QStringLiteral("INSERT INTO GlobalDefaults (Identifier, Value) VALUES (?, ?)"), {token, value});
    write.commit();
}

void CoreContext::EnsureGlobalDefaults() {
    // Written over the program's own shared connection: a second, exclusive
    // one could not be had while this one holds the file.
    const struct {
        const char* token;
        QDate date;
    } rows[] = {
        {"AppOpenOrderDate", QDate(2003, 12, 31)},
        {"AppPODate", QDate(2003, 12, 31)},
        {"DateLastCompacted", QDate(2000, 1, 1)},
    };
    // With the rows all present, the three lookups cost one read of the table. Each missing one is
    // saved, which drops what was read, so the lookup after it reads again. Values already stored
    // are not changed.
    const SettingsReadOnce once(*this);
    for (const auto& row : rows)
        if (!globalDefault(QString::fromLatin1(row.token)))
            SaveGlobalDefault(QString::fromLatin1(row.token), row.date);
}

// ---------------------------------------------------------------------------
// Error sentences

namespace {

// The holder's first and last name; empty when there is no holder or he is
// not among the operators even after reading them again.
QString holderName(CoreContext& ctx, int32_t owner) {
    if (owner <= 0)
        return QString();
    auto op = ctx.Operators().find(COperatorsCollection::keyOf(owner));
    if (!op) {
        // The holder may have been added on another workstation since the list was read. One more
        // read is enough to find him if he exists.
        ctx.Operators().Refresh();
        op = ctx.Operators().find(COperatorsCollection::keyOf(owner));
    }
    return op ? op->FirstName() + QLatin1Char(' ') + op->LastName() : QString();
}

}  // namespace

// Builds the sentence for an error number. The object may be null: its type and description then
// drop out, and the remaining text must read well without them.
QString CoreContext::ErrMsg(int32_t code, ErrorSubject* object) {
    const QString prefix =
        object ? object->ObjType() + QStringLiteral(" '") + object->ObjDesc() + QStringLiteral("' ") : QString();
    switch (code) {
    case 301:
    case 303:
    case 304:
    case 305:
    case 310:
    case 311:
        return prefix.isEmpty() ? GetMessage(code) : prefix + QLatin1Char(' ') + GetMessage(code);
    case 306:
    // The sentence is split around the holder's name: 306 puts the name between messages 306 and
    // 307, and 308 puts it between 308 and 309. If no holder is found, the quotes stay empty.
    case 308: {
        int32_t owner = 0;
        if (object) {
            // A second look after reading the operators again: the lock may
            // belong to someone this workstation has not seen yet.
            for (int attempt = 0; attempt < 2 && owner <= 0; ++attempt) {
                if (attempt == 1)
                    Operators().Refresh();
                // Without a refused lock the owner stays 0 and the sentence goes out without a
                // name.
                if (const auto key = object->refusedLock())
                    owner = GetDBLockOwner(*this, key->lockType, key->objectID);
            }
        }
        return prefix + QLatin1Char(' ') + GetMessage(code) + QStringLiteral(" '") + holderName(*this, owner) +
               QStringLiteral("' ") + GetMessage(code + 1);
    }
    case 350:
    case 351:
    case 352:
    case 353: {
        // Indexed by the code less 350, giving the function whose lock holder is named: 350 asks
        // for function 2, 351 and 353 for 1, and 352 for 3. A further case above needs a further
        // entry here.
        static const int32_t functionOf[] = {2, 1, 3, 1};
        const int32_t owner = GetDBLockOwner(*this, kLockFunction, functionOf[code - 350]);
        return QStringLiteral(" '") + holderName(*this, owner) + QStringLiteral("' ") + GetMessage(code);
    }
    case 15707:
        return GetMessage(15707) + QStringLiteral(" '") + (object ? object->ProductSKUNumber() : QString()) +
               QStringLiteral("' (") + (object ? object->ObjDesc() : QString()) + QStringLiteral(") ") + GetMessage(15708);
    default:
        return GetMessage(code);
    }
}

// ---------------------------------------------------------------------------
// Operators

int32_t CoreContext::CurrentUserID() const {
    // Raised as an error because a made-up number could be taken for a real operator's id by the
    // code that uses it.
    if (!operator_)
        throw RuntimeError(RuntimeError::kObjectNotSet, QStringLiteral("Object variable not set: no operator is logged in."));
    return operator_->OperatorID();
}

// Read on first use and then kept. The collection's Load() reports no failure, so a list cut short
// by an error stays that way until its Refresh() is called.
COperatorsCollection& CoreContext::Operators() {
    if (!operators_) {
        operators_ = std::make_unique<COperatorsCollection>(*this);
        operators_->Load();
    }
    if (operators_->Count() > 2)
        singleUser_ = false;
    return *operators_;
}

bool CoreContext::SingleUserMode() {
    if (!singleUserRead_) {
        // The rows are counted on the first call only, and up to three operators count as
        // single-user.
        auto rs = Database().openRecordset(QStringLiteral("SELECT COUNT(*) AS Operators FROM Operator"), {},
                                           db::RecordsetType::Snapshot);
        singleUser_ = rs.value(0).toInt() <= 3;
        singleUserRead_ = true;
    }
    return singleUser_;
}

// ---------------------------------------------------------------------------
// Import switches

void CoreContext::LoadImportSettings() {
    // A switch found in neither store is turned off, although the constructor started it as on. A
    // stored value that cannot be read as yes or no leaves the switch as it was.
    for (int i = 0; i < kImportSwitchCount; ++i) {
        QVariant value;
        if (!GetDefault(importSwitchName(static_cast<ImportSwitch>(i)), true, value)) {
            importSwitches_[static_cast<size_t>(i)] = false;  // in neither store
            continue;
        }
        if (const auto b = convert::boolean(value))
            importSwitches_[static_cast<size_t>(i)] = *b;
    }
}

// Writes each switch, changed or not, so that the next load finds them all and does not turn one
// off as missing.
void CoreContext::SaveImportSettings() {
    for (int i = 0; i < kImportSwitchCount; ++i)
        SaveDefault(importSwitchName(static_cast<ImportSwitch>(i)), importSwitches_[static_cast<size_t>(i)]);
}

// No row, or a count that is not a number, is taken as nothing being low, so the caller gets no
// error for either.
bool IsInventoryLow(CoreContext& context) {
    auto rs = context.Database().openRecordset(QStringLiteral("SELECT * FROM qryLowInventoryCount"), {}, db::RecordsetType::Snapshot);
    if (rs.eof())
        return false;
    const auto low = convert::number(rs.value(QStringLiteral("LowInventory")));
    return low && *low > 0;
}

}  // namespace plankora
