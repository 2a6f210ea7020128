/*
 * Offers one interface over a database file or a server: each open() fills a ConnectionState, and
 * the Database methods pass their work to the Engine held in it. Copies of a Database share that
 * state, with its transaction depth, cached statements, row count and change counter. execute()
 * and insert() send plain writes through cached prepared statements and note whether the current
 * transaction level wrote; commitTrans() carries that note outwards until the outermost commit
 * counts one stored change. The detail functions convert values between Qt and SQL types. Most
 * calls need an open database and raise DbError without one.
 */
#include "Database.h"

#include "FileEngine.h"
#include "QueryDef.h"
#include "Recordset.h"
#include "ServerAddress.h"
#include "ServerEngine.h"
#include "SqlText.h"
#include "StatementLog.h"
#include "TableDef.h"
#include "detail.h"

#include <QDate>
#include <QDateTime>

#include <atomic>

namespace plankora::db {

// A server's or the driver's words can quote what named the server; no
// password in it goes further than here.
DbError::DbError(int number, const QString& description) : DbError(number, description, QString()) {}

// what() carries the number and the description but not the cause, which has to be read by itself.
// Each text is cleaned separately, as each can be shown or logged alone.
DbError::DbError(int number, const QString& description, const QString& cause)
    : std::runtime_error(QStringLiteral("%1: %2").arg(number).arg(withoutPasswords(description)).toStdString()),
      number_(number),
      description_(withoutPasswords(description)),
      cause_(withoutPasswords(cause)) {}

// The cause gives the reason without saying that nothing was saved and without the advice to try
// again, so that it can stand inside another sentence, as commitTrans() places it.
DbError busyError() {
    return DbError(err::Busy,
                   QStringLiteral("Another workstation is writing to the database and did not finish in time, "
                                  "so nothing was saved. Please try again in a moment."),
                   QStringLiteral("Another workstation is writing to the database and did not finish in time."));
}

QString writeWaitText() {
    return QStringLiteral("Another workstation holds the database; waiting for it to finish\u2026");
}

QString answerWaitText(const QString& server) {
    return QStringLiteral("Waiting for the dealer database %1 to answer\u2026").arg(server);
}

QString markWaitText() {
    return QStringLiteral("Making sure the workstation that last logged in as this operator is no longer running\u2026");
}

// ---------------------------------------------------------------------------
// Connection state

ConnectionState::~ConnectionState() { close(); }

// An empty connectionName marks a state that is already closed, so the destructor can call this
// again after an explicit close(). The name is cleared near the end because the Qt connection is
// looked up by it.
void ConnectionState::close() {
    if (connectionName.isEmpty())
        return;
    if (engine)
        engine->closing();
    // The order matters: cached statements go while the engine still has its connection, then the
    // holds are given up, and only then is the connection closed.
    statements.clear();
    if (engine) {
        engine->releaseHolds();
        engine->close();
    }
    // Transactions still open are dropped with their notes, so nothing they wrote reaches
    // changesStored.
    levelWrote.clear();
    if (QSqlDatabase::contains(connectionName)) {
        {
            // This handle lives in a block of its own because removeDatabase() needs all handles
            // to the connection gone; otherwise Qt warns that it is still in use. The false keeps
            // Qt from opening the connection just to close it.
            QSqlDatabase db = QSqlDatabase::database(connectionName, false);
            if (db.isOpen())
                db.close();
        }
        QSqlDatabase::removeDatabase(connectionName);
    }
    connectionName.clear();
    open = false;
    depth = 0;
}

QSqlDatabase ConnectionState::connection() const {
    if (!open)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    // A server's connection is libpq's own (ServerConnection.cpp): the Qt
    // driver has none.
    if (server)
        throw DbError(err::General, QStringLiteral("A database on a server has no connection of the Qt driver."));
    // With false, Qt hands back the connection as it is and does not try to open it.
    return QSqlDatabase::database(connectionName, false);
}

Engine& ConnectionState::engineOf() const {
    if (!open || !engine)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    return *engine;
}

// ---------------------------------------------------------------------------
// Values

namespace detail {

// Brings a value down to the few types that binding handles: Null, integers, double, text and
// bytes. Types not named here pass through unchanged.
QVariant toSql(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        // No zone or offset is written, so the text holds the wall-clock time of the value. With
        // fixed widths from year to millisecond, such texts sort in order of time.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case QMetaType::Float:
        // Cursor binds doubles but has no case for floats, and would bind one as text. The
        // widening is exact, so 0.1f is stored as about 0.100000001.
        return static_cast<double>(value.toFloat());
    case QMetaType::QString:
        // An empty text is stored as one, never as Null.
        return value.toString().isNull() ? QVariant(QStringLiteral("")) : value;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Widened for the same reason: the binding switch knows int but none of these small types.
        return value.toInt();
    default:
        return value;
    }
}

// BOOL is matched as a prefix, so BOOLEAN counts too, while the date types must match whole:
// TIMESTAMP is Plain. Letter case does not matter, and an empty type, as an expression has, is
// Plain.
ColumnKind columnKind(const QString& declaredType) {
    const QString type = declaredType.toUpper();
    if (type.startsWith(QLatin1String("BOOL")))
        return ColumnKind::Bool;
    if (type == QLatin1String("DATETIME") || type == QLatin1String("DATE"))
        return ColumnKind::Date;
    return ColumnKind::Plain;
}

// The way back from toSql(), led by the column's declared kind, as SQLite has no storage class for
// booleans or dates.
QVariant fromSql(const QVariant& value, ColumnKind kind) {
    if (value.isNull())
        return QVariant();
    switch (kind) {
    case ColumnKind::Bool:
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("on"))
                return true;
            // Text that is no number converts to 0 and so is false; "0" is false and "2.5" is
            // true.
            return s.toDouble() != 0.0;
        }
        return value.toDouble() != 0.0;
    case ColumnKind::Date: {
        const QString s = value.toString();
        // yyyy-MM-dd has 10 characters, so this length is tried as a pure date first. Anything
        // longer, or a 10-character text that is no date, is tried as a date with a time.
        if (s.size() == 10) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                return d;
        }
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
        // What cannot be read as a date is returned as stored, so the caller still sees the
        // content instead of a Null.
        return value;
    }
    case ColumnKind::Plain:
        break;
    }
    return value;
}

QVariant fromSql(const QVariant& value, const QString& declaredType) { return fromSql(value, columnKind(declaredType)); }

// Qt keeps its connections in one list for the whole process, so each state needs a name of its
// own. The atomic counter keeps names distinct across threads; the first is plankora-db-1.
QString newConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("plankora-db-%1").arg(++counter);
}

QString unquote(const QString& identifier) {
    QString s = identifier.trimmed();
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one. "a""b" in double quotes becomes a"b, and [Order Lines] becomes Order Lines.
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '[' && s.back() == ']') ||
                          (s.front() == '`' && s.back() == '`'))) {
        s = s.mid(1, s.size() - 2);
        s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return s;
}

void note(const ConnectionState& state, const QString& sql) {
    if (state.statementLog && state.keepingStatements)
        state.statementLog->note(sql);
}

// Counts writing statements, not rows: outside a transaction, an UPDATE of 40 rows adds 1 to
// changesStored. Inside one, only the innermost level is marked, because a rollback may still undo
// the write. Writes that touch no row, or that are made under a Bookkeeping, leave no mark.
void wrote(ConnectionState& state, qint64 rows) {
    if (rows <= 0 || state.bookkeeping > 0)
        return;
    if (state.depth == 0 || state.levelWrote.empty())
        ++state.changesStored;
    else
        state.levelWrote.back() = true;
}

// Copies all remaining rows, so the result does not depend on rows afterwards. The width comes
// from the declared types, and a column without an entry there would be left out.
std::vector<QVariantList> cellsOf(ResultRows& rows) {
    std::vector<ColumnKind> kinds;
    for (const QString& declared : rows.declaredTypes())
        kinds.push_back(columnKind(declared));
    std::vector<QVariantList> cells;
    while (rows.next()) {
        QVariantList row;
        for (size_t i = 0; i < kinds.size(); ++i)
            row << fromSql(rows.value(static_cast<int>(i)), kinds[i]);
        cells.push_back(row);
    }
    return cells;
}

// Returns null for a statement that does not begin with INSERT, UPDATE or DELETE, and the caller
// then runs it uncached; one that begins with WITH goes that way even if it writes. The cache owns
// the statement, so the pointer must not be deleted or kept past close().
PreparedStatement* cachedWrite(ConnectionState& state, const QString& sql) {
    const QString word = sql::firstWord(sql);
    if (word != QLatin1String("INSERT") && word != QLatin1String("UPDATE") && word != QLatin1String("DELETE"))
        return nullptr;
    Engine& engine = state.engineOf();
    return &state.statements.get(sql, [&] { return engine.prepareAtFirstRun(sql); });
}

}  // namespace detail

QVariant StoredValue::typed() const { return detail::fromSql(stored, kind); }

// Doubles inner quotes so that the name cannot end early: a"b becomes "a""b". unquote() undoes
// this.
QString quoteIdentifier(const QString& name) {
    QString s = name;
    s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// ---------------------------------------------------------------------------
// Database

Database::Database() = default;
Database::~Database() = default;
// A copy takes another share of the same state, so close() on one closes them all. Without a
// close(), the connection ends when the last share is dropped.
Database::Database(const Database&) = default;
Database& Database::operator=(const Database&) = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::Database(std::shared_ptr<ConnectionState> state) : state_(std::move(state)) {}

// Refuses a default-made Database as well as a closed one, so the methods that go through here
// need no check of their own.
ConnectionState& Database::state() const {
    if (!state_ || !state_->open)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    return *state_;
}

namespace {

// The connection name is set before anything is opened. If opening then fails, the state's
// destructor finds a name and cleans up what was begun, instead of returning early.
std::shared_ptr<ConnectionState> newState(const OpenOptions& options) {
    auto state = std::make_shared<ConnectionState>();
    state->connectionName = detail::newConnectionName();
    state->queries = options.queries;
    state->busyTimeoutMs = options.busyTimeoutMs;
    if (!options.statementLog.isEmpty())
        state->statementLog = std::make_shared<StatementLog>(options.statementLog);
    return state;
}

}  // namespace

Database Database::open(const QString& path, const OpenOptions& options) {
    auto state = newState(options);
    file::open(*state, path, options);
    return Database(std::move(state));
}

Database Database::open(const ServerAddress& server, const OpenOptions& options) {
    auto state = newState(options);
    server::open(*state, server, options);
    return Database(std::move(state));
}

// Limits kept in the location win over those in the options. The test is whether a limit is
// present, not its size, so a wait of 0 is applied too. If a server is given, the path is ignored.
Database Database::open(const DatabaseLocation& location, const OpenOptions& options) {
    OpenOptions withLimits = options;
    if (location.writeWaitMs)
        withLimits.busyTimeoutMs = *location.writeWaitMs;
    if (location.idleInTransactionMs)
        withLimits.idleInTransactionMs = *location.idleInTransactionMs;
    return location.server ? open(*location.server, withLimits) : open(location.path, withLimits);
}

void Database::close() {
    if (state_)
        state_->close();
}

bool Database::isOpen() const { return state_ && state_->open; }

// Kept in the state as well as given to the engine, since location() passes the value on to
// connections made from this one.
void Database::setBusyTimeout(int ms) {
    auto& s = state();
    s.busyTimeoutMs = ms;
    s.engineOf().setWriteWait(ms);
}
// The margin is stored before the engine is told, because waitsChanged() takes no value and can
// learn the new one only from the state.
void Database::setAnswerMargin(int ms) {
    auto& s = state();
    s.answerMarginMs = ms;
    s.engineOf().waitsChanged();
}
// The limit counts from this call, not from the start of each wait: with 3000, waits are to end
// three seconds from now. The steady clock keeps a change of the system time from moving that
// moment.
void Database::endWaitsWithin(int ms) {
    auto& s = state();
    s.waitsEndBy = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    s.engineOf().waitsChanged();
}
// Checks isOpen() first, so a closed database gives a plain false where state() would throw. The
// other questions about the server's condition below do the same.
bool Database::serverOutOfReach() const { return isOpen() && state().engineOf().serverOutOfReach(); }

bool Database::newConnectionUnanswered() const { return isOpen() && state().engineOf().newConnectionUnanswered(); }
// A file has no server to wait for, so it counts as answering at once, and neither the limit nor
// keepOn is used.
bool Database::answersNewConnection(const DatabaseLocation& location, int limitMs, const std::function<bool()>& keepOn) {
    return !location.server || server::answersNewConnection(*location.server, limitMs, keepOn);
}
void Database::settleEarlierSaves() {
    if (isOpen())
        state().engineOf().settleEarlierSaves();
}
std::optional<qint64> Database::lastSaveInDoubt() const {
    return isOpen() ? state().engineOf().lastSaveInDoubt() : std::nullopt;
}
// After the connection is closed there is no engine to ask, so the fate is reported as unknown,
// not as lost.
SaveFate Database::fateOfSave(qint64 save) const {
    return isOpen() ? state().engineOf().fateOfSave(save) : SaveFate::CannotBeLearned;
}
void Database::setWaitNotice(WaitNotice notice) { state().waitNotice = std::move(notice); }

// Taking, preparing or releasing a hold needs an open database and raises DbError otherwise.
// forgoHolds(), holdsNow() and holdTakenOver() accept a closed one, so they can be called while
// things are being shut down.
bool Database::holdWhileRunning(int kind, int id) { return state().engineOf().tryHold(kind, id); }
bool Database::holdOfEndedRun(int kind, int id) { return state().engineOf().takeHoldOfEndedRun(kind, id); }
void Database::prepareHolds() { state().engineOf().prepareHolds(); }
void Database::forgoHolds() {
    if (isOpen())
        state().engineOf().forgoHolds();
}
bool Database::holdsNow(int kind, int id) { return isOpen() && state().engineOf().holdsNow(kind, id); }
void Database::releaseHold(int kind, int id) { state().engineOf().releaseHold(kind, id); }
bool Database::holdTakenOver() const { return isOpen() && state().engineOf().holdTakenOver(); }

namespace {

// Tells the connection's WaitNotice, if it has one; an empty text says the
// wait is over. Told from inside an engine's wait: a notice that fails is
// only a notice not shown.
void tellWaiting(const ConnectionState& state, const QString& text) noexcept {
    if (!state.waitNotice)
        return;
    try {
        state.waitNotice(text);
    } catch (...) {
    }
}

}  // namespace

detail::WaitTeller::WaitTeller(const ConnectionState& state, QString text)
    : state_(state), text_(std::move(text)), due_(Clock::now() + std::chrono::milliseconds(kWaitNoticeAfterMs)) {}

// The end of the wait is told only if its start was, so a short wait shows nothing at all.
detail::WaitTeller::~WaitTeller() {
    if (told_)
        tellWaiting(state_, QString());
}

// Meant to be called repeatedly during a wait: it tells the notice when due and returns the
// milliseconds until the next call is worthwhile.
int detail::WaitTeller::tick() {
    const auto now = Clock::now();
    if (now >= due_) {
        told_ = true;
        tellWaiting(state_, text_);
        // Measured from after the notice returns, so a slow notice does not make the next one due
        // at once.
        due_ = Clock::now() + std::chrono::milliseconds(kWaitRepaintMs);
    }
    // The cast drops fractions, so 1 is added: with 1.6 ms left the result is 2, and a caller
    // sleeping that long wakes after the due time, not just before it.
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due_ - Clock::now()).count()) + 1;
}
QString Database::path() const { return state_ ? state_->path : QString(); }
bool Database::isServer() const { return state_ && state_->server.has_value(); }
// With the limits the connection was opened with, so that a connection of
// its own made from it (a report's, say) waits as this one does.
DatabaseLocation Database::location() const {
    DatabaseLocation location = state_ && state_->server ? DatabaseLocation::onServer(*state_->server) : DatabaseLocation::file(path());
    if (state_) {
        location.writeWaitMs = state_->busyTimeoutMs;
        location.idleInTransactionMs = state_->idleInTransactionMs;
    }
    return location;
}
bool Database::isReadOnly() const { return state_ && state_->readOnly; }
QString Database::connectionName() const { return state_ ? state_->connectionName : QString(); }
QSqlDatabase Database::connection() const { return state().connection(); }

// Runs a statement and returns the rows it changed, a count that recordsAffected() repeats until
// the next statement. Without FailOnError, a broken constraint is not raised but gives 0:
// inserting a duplicate key then returns 0 and throws nothing. Other errors are thrown under
// either option.
int Database::execute(const QString& sql, const QVariantList& params, ExecuteOption option) {
    auto& s = state();
    detail::note(s, sql);
    try {
        if (PreparedStatement* write = detail::cachedWrite(s, sql)) {
            s.recordsAffected = write->execute(params);
            detail::wrote(s, s.recordsAffected);
        } else {
            s.recordsAffected = detail::run(s, sql, params)->rowsAffected();
        }
    } catch (const DbError& e) {
        // Cleared so that a failed statement does not leave the count of the one before it.
        s.recordsAffected = 0;
        const bool constraint = e.number() == err::DuplicateKey || e.number() == err::HasRelatedRecords ||
                                e.number() == err::RelatedRecordRequired || e.number() == err::FieldRequired ||
                                e.number() == err::ValidationRule;
        if (option == ExecuteOption::FailOnError || !constraint)
            throw;
    }
    return s.recordsAffected;
}

int Database::recordsAffected() const { return state().recordsAffected; }
// Has no option to pass over constraint errors: each failure is thrown. The count is set to 0
// beforehand, so it is right even then.
qint64 Database::insert(const QString& sql, const QVariantList& params) {
    auto& s = state();
    detail::note(s, sql);
    s.recordsAffected = 0;
    qint64 key = 0;
    if (PreparedStatement* write = detail::cachedWrite(s, sql)) {
        key = write->insert(params, &s.recordsAffected);
        detail::wrote(s, s.recordsAffected);
    } else {
        key = detail::returnedKey(*detail::run(s, sql, params), &s.recordsAffected);
    }
    return key;
}

// Compare two readings to learn whether anything was stored in between. The difference is not a
// number of rows: a whole transaction adds at most 1.
quint64 Database::changesStored() const { return state_ ? state_->changesStored : 0; }

// A counter and not a flag, so these objects can be nested: wrote() starts counting again only
// when the last one is gone.
Bookkeeping::Bookkeeping(Database& db) : state_(db.state_) {
    if (state_)
        ++state_->bookkeeping;
}

Bookkeeping::~Bookkeeping() {
    if (state_)
        --state_->bookkeeping;
}

QStringList Database::tableNames() const { return state().engineOf().tableNames(); }
QStringList Database::viewNames() const { return state().engineOf().viewNames(); }
bool Database::tableExists(const QString& table) const { return state().engineOf().tableExists(table); }

namespace {

QString savepointName(int level) { return QStringLiteral("sp%1").arg(level); }

}  // namespace

// The outermost level is a real transaction and the inner ones are savepoints named after the
// depth they start at: the second beginTrans() makes sp1, the third sp2.
void Database::beginTrans() {
    auto& s = state();
    if (s.depth == 0)
        s.engineOf().begin();
    else
        s.engineOf().savepoint(savepointName(s.depth));
    // Raised only after the engine has succeeded, so a failed begin leaves no level to end. depth
    // and levelWrote must change together, with one entry for each open level.
    ++s.depth;
    s.levelWrote.push_back(false);
}

namespace {

// Whether the innermost open level wrote; the level is over.
bool endLevel(ConnectionState& s) {
    if (s.levelWrote.empty())
        return false;
    const bool wrote = s.levelWrote.back();
    s.levelWrote.pop_back();
    return wrote;
}

}  // namespace

// Ends the innermost level: at depth 2 it releases sp1, at depth 1 it commits the transaction.
// Only that last commit makes the work lasting, so only there does changesStored rise.
void Database::commitTrans() {
    auto& s = state();
    if (s.depth == 0)
        throw DbError(err::General, QStringLiteral("Commit without a transaction."));
    Engine& engine = s.engineOf();
    // However the commit ends, the transaction (or savepoint) is over: a
    // failed commit of the transaction has kept nothing and ended it (each
    // engine sees to that), a failed release is undone here.
    const int level = s.depth - 1;
    s.depth = level;
    const bool wrote = endLevel(s);
    if (level > 0) {
        try {
            engine.release(savepointName(level));
        } catch (const DbError&) {
            try {
                // A savepoint that could not be released may still be open in the engine. It is
                // undone so that the engine agrees with the lowered depth and the next
                // beginTrans() can use the name again.
                engine.undoSavepoint(savepointName(level));
            } catch (const DbError&) {
                // Ended already, with the connection.
            }
            // Rethrows the error of the release; one from the undo has been dropped by the inner
            // catch.
            throw;
        }
        // What the savepoint wrote is the outer level's now.
        if (wrote && !s.levelWrote.empty())
            s.levelWrote.back() = true;
        return;
    }
    try {
        engine.commit();
        // Reached only if commit() did not throw, and added once however many statements wrote.
        if (wrote)
            ++s.changesStored;
    } catch (const DbError& e) {
        if (err::serverGone(e.number()))
            throw;  // worded for the operator already
        // The number stays the same, so callers can still test for the kind of failure; only the
        // wording now tells the operator that nothing was kept.
        throw DbError(e.number(),
                      QStringLiteral("The database did not keep what was being saved, so none of it was written: %1")
                          .arg(e.description()),
                      QStringLiteral("The database did not keep the last part of the work: %1").arg(e.cause()));
    }
}

void Database::rollback() {
    auto& s = state();
    if (s.depth == 0)
        throw DbError(err::General, QStringLiteral("Rollback without a transaction."));
    Engine& engine = s.engineOf();
    const int level = s.depth - 1;
    // Lowered before the engine is called, so the level counts as ended even if the undo throws.
    s.depth = level;
    // The result is dropped on purpose: what this level wrote is undone, so the outer level must
    // not be marked for it.
    endLevel(s);
    if (level == 0)
        engine.rollback();
    else
        engine.undoSavepoint(savepointName(level));
}

// Throws on a closed database, which is why Transaction::rollback() asks isOpen() first.
int Database::transactionDepth() const { return state().depth; }

int Database::userVersion() const { return state().engineOf().fileValue(FileValue::UserVersion); }
void Database::setUserVersion(int version) { state().engineOf().setFileValue(FileValue::UserVersion, version); }
int Database::applicationId() const { return state().engineOf().fileValue(FileValue::ApplicationId); }
void Database::setApplicationId(int id) { state().engineOf().setFileValue(FileValue::ApplicationId, id); }

bool Database::integrityCheck(QStringList* report, bool relationsToo) {
    QStringList lines;
    const bool ok = state().engineOf().integrityCheck(lines, relationsToo);
    // The caller's list is replaced, not added to, whether the check passed or not.
    if (report)
        *report = lines;
    return ok;
}

void Database::compact() {
    auto& s = state();
    // The depth is shared, so a transaction begun through another copy of this Database also stops
    // this.
    if (s.depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("A database cannot be compacted inside a transaction."));
    s.engineOf().compact();
}

void Database::overwriteWith(const QString& sourcePath) {
    auto& s = state();
    if (s.depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("A database cannot be overwritten inside a transaction."));
    s.engineOf().overwriteWith(sourcePath);
}

std::optional<qint64> Database::lastKeyGiven(const QString& table) { return state().engineOf().lastKeyGiven(table); }
void Database::keepKeysAbove(const QString& table, qint64 key) { state().engineOf().keepKeysAbove(table, key); }
void Database::keepStatements(bool keep) { state().keepingStatements = keep; }
void Database::rebuildCaseInsensitiveIndexes() { state().engineOf().rebuildCaseInsensitiveIndexes(); }
void Database::undoCreation() { state().engineOf().undoCreation(); }

Recordset Database::openTable(const QString& table) {
    // Called only for its check, so that a closed database is reported here.
    state();
    return Recordset::makeTable(*this, table);
}

Recordset Database::openRecordset(const QString& sql, const QVariantList& params, RecordsetType type) {
    return Recordset::makeQuery(*this, sql, params, type);
}

// Stored queries are searched first, so one of them hides a view of the same name. A view is
// wrapped as a SELECT of all its columns without parameters, under the spelling the engine
// returns.
QueryDef Database::queryDef(const QString& name) {
    if (state().queries)
        if (const StoredQuery* q = findQuery(*state().queries, name))
            return QueryDef(*this, *q);
    if (const auto view = state().engineOf().viewName(name))
        return QueryDef(*this, StoredQuery{*view, QStringLiteral("SELECT * FROM %1").arg(quoteName(*view)), {}});
    throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: no query named '%1'.").arg(name));
}

// Left to the engine, so the quoting fits the kind of database in use, unlike quoteIdentifier(),
// which has one fixed form.
QString Database::quoteName(const QString& name) const { return state().engineOf().quoteName(name); }

// The table is checked only at this moment; the TableDef does not keep it from being dropped
// later.
TableDef Database::tableDef(const QString& table) {
    if (!tableExists(table))
        throw DbError(err::NoSuchTable, QStringLiteral("The table '%1' does not exist.").arg(table));
    return TableDef(*this, table);
}

void Database::createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey) {
    state().engineOf().createTable(table, fields, primaryKey);
}

// ---------------------------------------------------------------------------
// Transaction guard

Transaction::Transaction(Database& db) : db_(db), depth_(db.transactionDepth() + 1) { db_.beginTrans(); }

// Leaving the scope without commit(), as an exception does, undoes the work. Nothing may escape
// from here: a second exception during unwinding would end the program.
Transaction::~Transaction() {
    if (!open_)
        return;
    try {
        rollback();
    } catch (...) {
        // The transaction is over either way; the connection ends what is
        // left of it when it closes.
    }
}

void Transaction::commit() {
    if (!open_)
        return;
    // Cleared before the call because commitTrans() ends the level even when it throws, so the
    // destructor then has nothing left to do.
    open_ = false;
    db_.commitTrans();
}

// depth_ is the depth this guard's own level has: 1 for an outermost guard, 2 for one inside it.
// If the depth is already back at 1 when the inner guard gets here, it does nothing, where a plain
// rollback would undo the outer transaction.
void Transaction::rollback() {
    if (!open_)
        return;
    open_ = false;
    // Only this transaction's own level: one ended under it (with the
    // connection, say) leaves nothing to roll back.
    if (db_.isOpen() && db_.transactionDepth() == depth_)
        db_.rollback();
}

}  // namespace plankora::db
