#pragma once

// What differs between the two places a database can be: a SQLite file on
// this workstation (FileEngine.cpp) and a database on a PostgreSQL server
// (ServerEngine.cpp). Everything the layer does that is not the same on both
// goes through this one interface, so one engine's behaviour is read in one
// place; the rest of the layer never asks which engine it is on.

#include "DbError.h"
#include "Database.h"
#include "TableDef.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class QSqlError;
struct sqlite3;

namespace plankora::db {

struct ConnectionState;

// A table's column as the engine keeps it: name in the program's spelling,
// declared type in the file's words (BOOLEAN, DATETIME, VARCHAR(50), ...),
// NOT NULL, place in the key (0: not part of it).
struct ColumnInfo {
    QString name;
    QString type;
    bool notNull = false;
    int keyPosition = 0;
};

// The rows a statement gave (none for most writes), read forward one at a
// time. Each cell comes as the Qt driver of the engine hands it over (a
// server's integer as int, its bigint as qlonglong or qulonglong, its
// numeric as double, its text as QString, NULL as a null of the column's
// type): detail::fromSql types it for the program.
class ResultRows {
public:
    virtual ~ResultRows() = default;
    // Moves to the next row; false after the last one.
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    virtual bool isNull(int column) const = 0;
    // The names of the columns in the program's letter case, and their
    // declared types (how values are typed when read).
    virtual QStringList fieldNames() const = 0;
    virtual std::vector<QString> declaredTypes() const = 0;
    virtual int rowsAffected() const = 0;
};

// One statement made ready once and run many times (Statement).
class PreparedStatement {
public:
    virtual ~PreparedStatement() = default;
    // Runs it with the values; the rows it affected.
    virtual int execute(const QVariantList& params) = 0;
    // Runs an INSERT ... RETURNING key with the values; the key it gives
    // back (the last row's), 0 when it added none; rows, when given, the
    // rows it added.
    virtual qint64 insert(const QVariantList& params, int* rows = nullptr) = 0;
};

// One write of a batch (WriteBatch): the statement and its values, and what
// it gave back once the batch has run.
struct BatchedWrite {
    QString sql;
    QVariantList params;
    bool returnsKey = false;  // an INSERT ... RETURNING key
    // Whether the caller reads what it gives back (its rows, its key, what
    // it read): a batch kept by the server without its answers stands when
    // none of its writes wanted one.
    bool answerWanted = true;
    int rows = 0;             // the rows it affected (added, for an insert)
    qint64 key = 0;           // the key of the last row it added
    bool kept = false;        // written and kept (also when a later one was refused)
    // A read among the writes (a SELECT): the rows it gave, each cell typed
    // as a Cursor types it.
    bool read = false;
    std::vector<QVariantList> cells;
};

// The two values a database keeps about itself.
enum class FileValue { UserVersion, ApplicationId };

class Engine {
public:
    virtual ~Engine() = default;

    virtual bool isServer() const = 0;

    // ---- Statements of the program, run as they stand.
    // Prepares, binds and runs one statement; raises DbError on failure.
    // The one place a statement is made ready on the connection.
    virtual std::unique_ptr<ResultRows> run(const QString& sql, const QVariantList& params) = 0;
    virtual std::unique_ptr<PreparedStatement> prepare(const QString& sql) = 0;
    // The same for a statement about to run: a server makes it ready with
    // its first run, in the same round trip (a refusal raises there).
    virtual std::unique_ptr<PreparedStatement> prepareAtFirstRun(const QString& sql) { return prepare(sql); }

    // Runs the writes (INSERT, UPDATE, DELETE, and reads among them) as one, in order: in a
    // savepoint of the open transaction, else in a transaction of its own.
    // Each takes what it gave back. The first refusal raises the error the
    // statement raises alone, with none of them kept. eachOnItsOwn: an
    // engine that writes each as it comes may run them as it runs each
    // alone (those before a refusal kept).
    virtual void runBatch(std::vector<BatchedWrite>& writes, bool eachOnItsOwn) = 0;

    // ---- Transactions: the outermost, and savepoints inside it.
    virtual void begin() = 0;
    // Ends the transaction whether or not the database keeps it: a commit
    // that raises has kept nothing and left no transaction open.
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void savepoint(const QString& name) = 0;
    virtual void release(const QString& name) = 0;
    // Rolls back to the savepoint and lets it go.
    virtual void undoSavepoint(const QString& name) = 0;

    // ---- What the database holds.
    virtual QStringList tableNames() = 0;
    virtual QStringList viewNames() = 0;
    virtual bool tableExists(const QString& table) = 0;
    // The name of the view as the database spells it; none when there is no
    // view of that name.
    virtual std::optional<QString> viewName(const QString& name) = 0;
    virtual std::vector<ColumnInfo> tableColumns(const QString& table) = 0;
    // The columns of the table's index with the name (the program's indexes
    // are "<table>.<name>"), in order; empty when there is none.
    virtual QStringList indexColumns(const QString& table, const QString& indexName) = 0;
    // Before a table is opened: what the engine keeps of the schema (the
    // columns and indexes of tables) follows every change another
    // connection has committed, whenever its word of it comes. A file reads
    // its schema afresh anyway.
    virtual void followSchema() {}
    // The column that finds one row of a table: the file's row id, or the
    // table's integer key on a server (empty when it has none).
    virtual QString rowIdColumn(const QString& table) = 0;
    // A table's or column's name for SQL the layer writes, quoted as the
    // database keeps it.
    virtual QString quoteName(const QString& name) = 0;

    // ---- Table definitions, in the engine's own form.
    virtual void createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey) = 0;
    virtual void addColumn(const QString& table, const FieldDef& field) = 0;
    virtual void renameColumn(const QString& table, const QString& from, const QString& to) = 0;
    virtual void retypeColumn(const QString& table, const QString& column, FieldType type, int size) = 0;

    // ---- The database's own values and upkeep.
    virtual int fileValue(FileValue which) = 0;
    virtual void setFileValue(FileValue which, int value) = 0;
    virtual bool integrityCheck(QStringList& report, bool relationsToo) = 0;
    virtual void compact() = 0;
    virtual void overwriteWith(const QString& sourcePath) = 0;
    virtual std::optional<qint64> lastKeyGiven(const QString& table) = 0;
    virtual void keepKeysAbove(const QString& table, qint64 key) = 0;
    // Builds anew the indexes whose order rests on the comparison of text
    // that ignores letter case, after that comparison has changed.
    virtual void rebuildCaseInsensitiveIndexes() = 0;

    // The marks of a running workstation (Database::holdWhileRunning): true
    // when this connection holds the mark now, taken or held already.
    virtual bool tryHold(int kind, int id) = 0;
    // Database::holdOfEndedRun.
    virtual bool takeHoldOfEndedRun(int kind, int id) = 0;
    // Database::prepareHolds.
    virtual void prepareHolds() {}
    // Database::forgoHolds.
    virtual void forgoHolds() {}
    // Database::holdsNow.
    virtual bool holdsNow(int kind, int id) = 0;
    virtual void releaseHold(int kind, int id) = 0;
    // Lets every mark go, as the connection closes.
    virtual void releaseHolds() = 0;
    // Database::holdTakenOver.
    virtual bool holdTakenOver() const { return false; }

    // How long a write waits for another connection's write (see
    // kWriteWaitMs), from now on; a server engine waits for any answer this
    // long and a margin.
    virtual void setWriteWait(int ms) = 0;
    // The answer margin or the end of every wait changed (in the state).
    virtual void waitsChanged() {}
    // Database::serverOutOfReach and Database::newConnectionUnanswered.
    virtual bool serverOutOfReach() const { return false; }
    virtual bool newConnectionUnanswered() const { return false; }
    // Database::settleEarlierSaves.
    virtual void settleEarlierSaves() {}
    // Database::lastSaveInDoubt and Database::fateOfSave.
    virtual std::optional<qint64> lastSaveInDoubt() const { return std::nullopt; }
    virtual SaveFate fateOfSave(qint64 /*save*/) const { return SaveFate::CannotBeLearned; }

    // The error of a failed statement of this engine, by its own codes.
    virtual DbError errorFor(const QSqlError& error, const QString& sql) = 0;

    // Takes back what opening a server database with create made in it; a
    // file has nothing of the kind.
    virtual void undoCreation() {}

    // The connection closes: the statements kept prepared on it go without
    // a word to the server (the session ends with them), then close() ends
    // the session.
    virtual void closing() {}
    virtual void close() {}

    // The file engine's own handle, for its fast reads; null on a server.
    virtual sqlite3* fileHandle() { return nullptr; }
};

}  // namespace plankora::db
