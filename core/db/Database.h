#pragma once

#include "DbError.h"
#include "ServerAddress.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSqlDatabase;

namespace plankora::db {

class Recordset;
class QueryDef;
class TableDef;
struct ConnectionState;
struct FieldDef;
struct StoredQuery;

// Told when a statement has to wait (a write for another workstation that
// holds the database, anything for a server that is slow to answer), with
// what to tell the operator; told again with the same words every
// kWaitRepaintMs while the wait lasts, from inside it (the window under the
// notice may be painted then, as nothing else runs); and told an empty text
// when the wait is over.
using WaitNotice = std::function<void(const QString& text)>;

// How long a statement waits quietly before the operator is told: a short
// wait is over before anyone notices it.
inline constexpr int kWaitNoticeAfterMs = 1000;
inline constexpr int kWaitRepaintMs = 250;

// What a waiting write tells the operator: the same words on every engine.
QString writeWaitText();
// What a statement waiting for a server's answer tells the operator.
QString answerWaitText(const QString& server);
// What a login watching whether the run that last held its operator's mark
// has ended tells the operator (Database::holdOfEndedRun).
QString markWaitText();

// The stored queries with parameters one kind of database offers: a constant
// table in the program, handed to each connection when it opens.
using QueryTable = std::vector<StoredQuery>;

// How long a write waits for another connection's write to end before it is
// refused as busy (err::Busy). The longest write of the program is the
// deduction of a big day's cut plan (2,000 patterns, bench/Deduct_bench.cpp):
// about 1 s on a file and 9 s on a server over loopback on a busy build
// machine, three times that under the sanitizers. A minute covers it several
// times over, a slower network included, so a save beside a deduction waits
// for it rather than failing.
inline constexpr int kWriteWaitMs = 60000;

// How long a server lets a workstation's transaction wait for the
// workstation's next statement before it ends the session and with it the
// transaction and its write lock: a workstation frozen or cut off in the
// middle of a save holds the others no longer than this. The program sends
// a transaction's statements one after the other and asks nothing while one
// is open, so a healthy save never pauses for seconds; half the write wait
// lets a save that waited behind a frozen workstation go through.
inline constexpr int kIdleInTransactionMs = 30000;

// How long past the write wait a server's answer may take before the
// workstation gives the server up: the work of the longest statement the
// program sends once it has its locks (the write wait itself is how long the
// server lets any statement wait for a lock).
inline constexpr int kAnswerMarginMs = 10000;

struct OpenOptions {
    bool readOnly = false;
    // Write-ahead log: for the files several processes write at once.
    bool wal = false;
    // Make a new, empty file instead of refusing a missing one.
    bool create = false;
    // Sole access: while the handle lives no other process can read or write
    // the file. Refused with FileInUse when another process has it open.
    bool exclusive = false;
    int busyTimeoutMs = kWriteWaitMs;
    // On a server: see kIdleInTransactionMs.
    int idleInTransactionMs = kIdleInTransactionMs;
    // The stored queries the file offers besides its views; none by default.
    const QueryTable* queries = nullptr;
    // A folder where each statement the program sends is written down once,
    // for the check that a server takes every one; none by default.
    QString statementLog{};
};

enum class RecordsetType {
    Dynaset,   // rows of one table that can be edited, added and deleted
    Snapshot,  // a read-only copy of the rows
};

// Whether an Execute that meets a constraint failure raises it or just
// affects no rows.
enum class ExecuteOption { FailOnError, IgnoreErrors };

// What became of a save told SaveMayBeWritten, as far as the server has said.
enum class SaveFate {
    Unknown,          // not asked yet: the server has not answered since
    Kept,             // stored: saving it again would store it twice
    NotKept,          // nothing of it was stored
    CannotBeLearned,  // the server cannot tell (a transaction it no longer
                      // remembers, or one it never knew: a server restored
                      // from a backup)
};

// One open database file. A cheap handle: copies share the connection, which
// closes when the last copy goes or when close() is called on any of them.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&);
    Database& operator=(const Database&);
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;

    // Opens (or, with create, makes) the file. A missing file raises
    // FileNotFound; a damaged one, or one that is empty, Damaged; a file
    // opened for writing that cannot be written ReadOnly. A new file gets
    // the read and write access its folder gives, and the journals SQLite
    // makes beside a file keep the file's access.
    static Database open(const QString& path, const OpenOptions& options = {});
    // Opens a database on a PostgreSQL server. A server that cannot be
    // reached raises ServerUnreachable naming it; create makes the
    // database's own tables on an empty one. exclusive and wal mean nothing
    // there: other workstations keep working while one holds the database.
    static Database open(const ServerAddress& server, const OpenOptions& options = {});
    static Database open(const DatabaseLocation& location, const OpenOptions& options = {});

    void close();
    bool isOpen() const;
    // Changes how long a write waits for another connection's write (see
    // kWriteWaitMs) from now on; on a server it also sets how long any
    // statement's answer is waited for (this wait and a margin).
    void setBusyTimeout(int ms);
    // Changes the margin past the write wait that a server's answer is
    // waited for (kAnswerMarginMs) from now on; nothing on a file.
    void setAnswerMargin(int ms);
    // From now on no wait of this connection lasts longer than ms from now:
    // neither an answer of the server nor its write lock nor a new session.
    // For the end of a run, which must not wait for a link that does not
    // answer, nor for another workstation's long write; nothing on a file.
    void endWaitsWithin(int ms);
    // Who is told while a statement of this connection waits long (see
    // WaitNotice); none by default. Told in the thread that waits, while it
    // waits.
    void setWaitNotice(WaitNotice notice);
    // Whether the last statement found the server out of reach (it did not
    // answer within the wait, nor a new connection within its limit) and no
    // connection is made since: a statement now would wait for it again. A
    // server that turned a new connection away at once is not: a statement
    // now finds out at once. Never on a file.
    bool serverOutOfReach() const;
    // Whether the last try to make the connection again found no server
    // answering within its whole limit, and none is made since: another
    // try now would most likely wait as long again. Unlike serverOutOfReach,
    // not after a connection given up alone (its server may answer a new
    // one at once). Never on a file.
    bool newConnectionUnanswered() const;
    // Whether the dealer database takes a new connection now, within
    // limitMs (and while keepOn says so): a look that touches no open
    // connection, so that another thread may make it while the one that
    // holds the database goes on. Always true for a file.
    static bool answersNewConnection(const DatabaseLocation& location, int limitMs, const std::function<bool()>& keepOn = {});
    // Before a save reads what it checks: every save told SaveMayBeWritten
    // that the server has not yet said anything of is asked about (a
    // transaction's start asks too), and what it says is kept for
    // fateOfSave. Never refuses the save now asked for: only a server that
    // cannot be reached raises (ServerUnreachable), as the save itself would.
    // Nothing outside a server, inside a transaction, or when no save is in
    // doubt.
    void settleEarlierSaves();
    // The save last told SaveMayBeWritten: the mark the server knows it by,
    // for fateOfSave. Never on a file.
    std::optional<qint64> lastSaveInDoubt() const;
    // What became of the save of that mark, as the server has said
    // (settleEarlierSaves asks); CannotBeLearned for a mark this connection
    // never gave.
    SaveFate fateOfSave(qint64 save) const;

    // A mark that the workstation of this connection is running, which other
    // workstations' connections can test. True when this connection holds
    // the mark (kind, id) now; false while another running one holds it.
    // The mark goes with releaseHold, with close and with the process: one
    // whose holder ended is free again. On a file it is a lock the system
    // keeps for this process on a plain file beside the database (never
    // one reached through a link), made again when it is taken away while
    // held. On a server it is a lock of a session of its own, which the
    // connection keeps in the background: when that session ends while the
    // workstation runs (the server restarted, the session ended by an
    // administrator, the network away) it is made again and the mark taken
    // again within moments (server::kMarkRetakeEveryMs), ending the run's
    // own earlier session where the server still has it, and the answer
    // read: a mark another workstation took meanwhile is holdTakenOver.
    bool holdWhileRunning(int kind, int id);
    // The mark of a run that may have ended without letting it go (one that
    // left its record locks behind): taken, and true, only once that run has
    // ended for certain; false, at once, while a running workstation holds
    // it. On a file a run that ended has let it go with its process, and
    // left its file: a mark whose file is not there is not taken (its run
    // may be going on with its file taken away by hand). On a server the
    // mark must stay free for server::kMarkEndedAfterMs, longer than a
    // running workstation takes to take it again: the call watches it that
    // long (telling the WaitNotice), and gives it up as soon as its run, or
    // its run's earlier session, holds it.
    bool holdOfEndedRun(int kind, int id);
    // Makes ready, without waiting for it, what taking a mark needs (on a
    // server, the marks' session of its own), so that a take that follows
    // soon, a login's once its password is checked, waits for less. Nothing
    // is taken.
    void prepareHolds();
    // The take prepared for will not come (the login it was for was
    // refused): what was made ready for it, holding nothing, goes.
    void forgoHolds();
    // Whether this connection holds the mark now, asked where the mark is
    // kept: a mark file taken away is made again; on a server the marks'
    // session asks the server (and is made again first when it went). False
    // for a mark never taken or let go, and for one another run holds now:
    // what goes with the mark (a run's record locks) is then not this run's
    // to clear.
    bool holdsNow(int kind, int id);
    void releaseHold(int kind, int id);
    // Whether another workstation took a mark this connection held while the
    // connection could not keep it (its session away longer than
    // server::kMarkEndedAfterMs): the run is over for the others, so this
    // connection writes nothing more; each write is refused with
    // err::TakenOver, in words the operator reads. Never on a file.
    bool holdTakenOver() const;

    QString path() const;
    // Whether the database is on a server rather than a file here.
    bool isServer() const;
    DatabaseLocation location() const;
    bool isReadOnly() const;
    QString connectionName() const;

    // Runs one statement with positional (?) parameters; returns the rows
    // it affected, also kept for recordsAffected().
    int execute(const QString& sql, const QVariantList& params = {},
                ExecuteOption option = ExecuteOption::FailOnError);
    int recordsAffected() const;

    // How many changes this connection has stored since it opened: each
    // commit of an outermost transaction that changed rows, and each write
    // outside a transaction that did. A command reads it before and after
    // to know whether any of its work was kept when an error stopped it.
    // Bookkeeping writes (see below) are not counted.
    quint64 changesStored() const;

    // Direct access to one table, for Seek on its named indexes.
    Recordset openTable(const QString& table);
    // Rows of a query. A Dynaset over a plain "SELECT ... FROM table ..."
    // can edit, add and delete rows of that table.
    Recordset openRecordset(const QString& sql, const QVariantList& params = {},
                            RecordsetType type = RecordsetType::Dynaset);

    // A stored query by its name: one of the connection's query table, or a
    // view of the database.
    QueryDef queryDef(const QString& name);

    // A table's or column's name for SQL text written by the program, quoted
    // as this database keeps it (a server keeps names that were not quoted
    // when made in lower case).
    QString quoteName(const QString& name) const;

    TableDef tableDef(const QString& table);
    // Makes a table: its columns and, for a key of several columns, the key.
    // Each engine writes the definition in its own form.
    void createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey = {});
    QStringList tableNames() const;
    QStringList viewNames() const;
    bool tableExists(const QString& table) const;

    // Transactions nest: an inner one is a savepoint of the outer. A commit
    // or rollback that fails has ended the transaction (or savepoint) all the
    // same: nothing of it is kept, and the error says why.
    void beginTrans();
    void commitTrans();
    void rollback();
    int transactionDepth() const;

    // The schema version kept in the file, and the kind of file it is.
    int userVersion() const;
    void setUserVersion(int version);
    int applicationId() const;
    void setApplicationId(int id);

    // True when the engine finds the file sound; the report lists what it
    // found otherwise. Without relations only the file's structure is checked,
    // not rows that refer to missing rows.
    bool integrityCheck(QStringList* report = nullptr, bool relationsToo = true);
    // Compacts the file in place; waits for other connections like any write.
    void compact();
    // Replaces every page of this database with those of the database file
    // at sourcePath, in one transaction, keeping this file itself (its
    // inode, its access and any other handle on it).
    void overwriteWith(const QString& sourcePath);

    // The highest key a table with AUTOINCREMENT has given out, deleted rows
    // included; and raising it, so a table built anew gives none of the old
    // keys out again.
    std::optional<qint64> lastKeyGiven(const QString& table);
    void keepKeysAbove(const QString& table, qint64 key);

    // Runs an INSERT that ends in "RETURNING" and the table's key column (a
    // form both engines take) and gives back the key of the row it added:
    // the last one's for several rows, 0 when it added none (ON CONFLICT
    // DO NOTHING). recordsAffected() counts the rows it added.
    qint64 insert(const QString& sql, const QVariantList& params = {});

    // On a server: takes back what opening this connection with create made
    // in an empty database (the layer's own tables and types), for a set-up
    // that stops before the database holds anything of its own. Nothing
    // when the open made nothing, and on a file. Refused inside a
    // transaction, and once tables or views have been made.
    void undoCreation();

    // Builds anew the indexes that order text without regard to letter case,
    // for a file whose indexes were built when that comparison differed.
    void rebuildCaseInsensitiveIndexes();

    // Whether the statements the program sends are written down, when the
    // connection keeps them for the server's check (OpenOptions). The
    // schema's steps are not: the server suites run every step on a server.
    void keepStatements(bool keep);

    // The connection itself, for the layer's own classes.
    QSqlDatabase connection() const;

private:
    friend class Bookkeeping;
    friend class Recordset;
    friend class Cursor;
    friend class QueryDef;
    friend class TableDef;
    friend class Statement;
    friend class WriteBatch;
    explicit Database(std::shared_ptr<ConnectionState> state);
    ConnectionState& state() const;

    std::shared_ptr<ConnectionState> state_;
};

// RAII transaction: rolls back unless committed. A commit that fails ends
// the transaction all the same, with nothing of it kept: the error says why.
// Nothing here throws from a destructor.
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();
    void rollback();

private:
    Database& db_;
    int depth_;  // the depth this transaction opened
    bool open_ = true;
};

// While it lives, the writes of the connection are the program's own
// bookkeeping (record and function locks) rather than the dealer's data:
// Database::changesStored does not count them.
class Bookkeeping {
public:
    explicit Bookkeeping(Database& db);
    ~Bookkeeping();
    Bookkeeping(const Bookkeeping&) = delete;
    Bookkeeping& operator=(const Bookkeeping&) = delete;

private:
    std::shared_ptr<ConnectionState> state_;
};

// Quotes an identifier for SQL. Identifiers come from the program, never from
// outside input: values are always bound.
QString quoteIdentifier(const QString& name);

}  // namespace plankora::db
