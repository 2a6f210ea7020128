// A dealer database on a PostgreSQL server: how the program's statements
// and transactions run there.
//
// Writers take one advisory lock per transaction, so writes from several
// workstations follow each other as on the file, and every statement inside
// a transaction runs in a savepoint of its own, so a refused statement
// leaves the transaction usable, as on the file. The connection itself is
// ServerConnection.cpp, the batches sent on it ServerBatch.cpp, what the
// layer keeps of the server's catalogue ServerCatalogue.cpp, the server's
// forms of table definitions ServerForms.cpp and the meaning of its
// refusals ServerErrors.cpp.

#include "ServerEngine.h"

#include "ServerBatch.h"
#include "ServerCatalogue.h"
#include "ServerConnection.h"
#include "ServerErrors.h"
#include "ServerForms.h"
#include "ServerMarks.h"
#include "SqlText.h"
#include "detail.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>

#include <libpq-fe.h>

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace plankora::db::server {

namespace {

// The advisory lock every writing transaction takes: one for the whole
// database, as the file engine's write lock.
constexpr auto kWriteLock = "SELECT pg_advisory_xact_lock(7151160)";

bool isDefinition(const QString& word) {
    return word == QLatin1String("CREATE") || word == QLatin1String("ALTER") || word == QLatin1String("DROP");
}

bool isWrite(const QString& word) {
    return word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") || word == QLatin1String("DELETE") ||
           word == QLatin1String("REPLACE") || isDefinition(word);
}

// The server's own numbers of the built-in types whose values are read as
// more than text.
enum TypeOid : Oid {
    kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kRegproc = 24, kXid = 28, kCid = 29, kFloat4 = 700, kFloat8 = 701,
    kDate = 1082, kTime = 1083, kTimestamp = 1114, kTimestampTz = 1184, kTimeTz = 1266, kNumeric = 1700
};

// The type a cell of a column of the server type is given, as the Qt
// driver gives it, so that a value reads the same whichever of the two
// brought it.
QMetaType::Type cellType(Oid type) {
    switch (type) {
    case kBool: return QMetaType::Bool;
    case kInt8: return QMetaType::LongLong;
    case kInt2:
    case kInt4:
    case kRegproc:
    case kXid:
    case kCid: return QMetaType::Int;
    case kNumeric:
    case kFloat4:
    case kFloat8: return QMetaType::Double;
    case kDate: return QMetaType::QDate;
    case kTime:
    case kTimeTz: return QMetaType::QTime;
    case kTimestamp:
    case kTimestampTz: return QMetaType::QDateTime;
    case kBytea: return QMetaType::QByteArray;
    default: return QMetaType::QString;
    }
}

// A timestamp as the server writes it (ISO, as the session's DateStyle).
QDateTime timestampOf(const QString& text) { return QDateTime::fromString(text, Qt::ISODate).toLocalTime(); }

// One cell of a result in text form, typed as the Qt driver types it (its
// numeric as a double, a bigint that is not negative as an unsigned one, a
// NULL as a null of the column's type).
QVariant cellValue(const PGresult* result, int row, int column) {
    const QMetaType::Type type = cellType(PQftype(result, column));
    if (PQgetisnull(result, row, column))
        return QVariant(QMetaType(type));
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    const QByteArray bytes = QByteArray::fromRawData(text, length);
    switch (type) {
    case QMetaType::Bool:
        return QVariant(text[0] == 't');
    case QMetaType::LongLong:
        if (text[0] == '-')
            return QVariant(bytes.toLongLong());
        return QVariant(bytes.toULongLong());
    case QMetaType::Int:
        return QVariant(bytes.toInt());
    case QMetaType::Double: {
        bool ok = false;
        const double number = bytes.toDouble(&ok);
        if (ok)
            return QVariant(number);
        if (qstricmp(text, "NaN") == 0)
            return QVariant(qQNaN());
        if (qstricmp(text, "Infinity") == 0)
            return QVariant(qInf());
        if (qstricmp(text, "-Infinity") == 0)
            return QVariant(-qInf());
        return QVariant();
    }
    case QMetaType::QDate:
        return QVariant(QDate::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QTime:
        return QVariant(QTime::fromString(QString::fromLatin1(bytes), Qt::ISODate));
    case QMetaType::QDateTime:
        return QVariant(timestampOf(QString::fromLatin1(bytes)));
    case QMetaType::QByteArray: {
        size_t size = 0;
        unsigned char* data = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        QByteArray value(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        PQfreemem(data);
        return QVariant(value);
    }
    default:
        return QVariant(QString::fromUtf8(bytes));
    }
}

// The words of SQL itself, written in capitals, which are no names.
bool isKeyword(const QString& word) {
    static const QSet<QString> keywords = [] {
        QSet<QString> k;
        for (const char* w : {"SELECT", "FROM", "WHERE", "AND", "OR", "NOT", "NULL", "AS", "ON", "JOIN", "LEFT", "INNER",
                              "OUTER", "GROUP", "BY", "ORDER", "HAVING", "CASE", "WHEN", "THEN", "ELSE", "END", "CREATE",
                              "TABLE", "VIEW", "INDEX", "UNIQUE", "PRIMARY", "KEY", "FOREIGN", "REFERENCES", "DEFAULT",
                              "CHECK", "CONSTRAINT", "COLLATE", "NOCASE", "INTEGER", "SMALLINT", "FLOAT", "REAL", "DOUBLE",
                              "VARCHAR", "TEXT", "BOOLEAN", "DATETIME", "DATE", "BLOB", "AUTOINCREMENT", "DELETE", "CASCADE",
                              "SET", "INSERT", "INTO", "VALUES", "UPDATE", "ALTER", "ADD", "COLUMN", "DROP", "RENAME", "TO",
                              "IN", "IS", "LIKE", "BETWEEN", "DISTINCT", "UNION", "ALL", "LIMIT", "OFFSET", "ASC", "DESC",
                              "COALESCE", "SUM", "MAX", "MIN", "COUNT", "AVG", "CAST", "EXISTS", "IF", "TRIGGER", "BEFORE",
                              "AFTER", "FOR", "EACH", "ROW", "BEGIN", "CONFLICT", "DO", "NOTHING", "EXCLUDED", "WITH"})
            k.insert(QString::fromLatin1(w));
        return k;
    }();
    return keywords.contains(word);
}

// The names of a statement spelled with a capital letter, by their folded
// form: the letter case the program gives the columns it reads.
QHash<QString, QString> spellingsIn(const QString& sql) {
    QHash<QString, QString> names;
    for (const QString& word : sql::wordsWithCapitals(sql)) {
        if (isKeyword(word))
            continue;
        const QString folded = word.toLower();
        if (!names.contains(folded))
            names.insert(folded, word);
    }
    return names;
}

// ---------------------------------------------------------------------------

class ServerPrepared;
class ServerEngine;

// The one place the statements that open and end the session's work are
// written: the transaction (BEGIN, the write lock of a session that writes,
// COMMIT, ROLLBACK) and the savepoints inside it. A COMMIT whose answer the
// network lost is not guessed at: once the server answers again it is asked
// what became of the transaction, by the number the transaction was given
// when it took the write lock.
class SessionTransaction {
public:
    explicit SessionTransaction(ServerEngine& engine) : engine_(engine) {}

    // Opens the transaction; with the write lock, waiting for another
    // workstation's transaction up to the write wait (refused as busy after).
    void begin(bool writeLock);
    // Ends it keeping its work: returns when the server kept it, raises
    // ServerUnreachable when it did not, and SaveMayBeWritten when the
    // answer was lost and the server could not be asked.
    void commit();
    // The same in two steps, for a COMMIT sent at the end of a batch: what
    // must hold before it is sent (the transaction's number, when it took
    // the write lock) ...
    struct Open;
    std::optional<Open> beforeCommit();
    // ... and, once a COMMIT that left the workstation found the connection
    // gone, what the server made of it: returns only when it kept the
    // transaction and every answer the caller needs came (answersNeeded:
    // a key it gave back, the rows it wrote). The one place that decides
    // what the operator is told of a lost COMMIT; see there.
    void afterLostCommit(const std::optional<Open>& open, bool allAnswered, bool answersNeeded = true);
    // Ends it keeping nothing; quietly when the connection went (the
    // transaction went with it).
    void rollback();
    void savepoint(const QString& name);
    void release(const QString& name);
    // Rolls back to the savepoint and lets it go.
    void rollbackTo(const QString& name);

    // Whether the last COMMIT failed after it was sent, with the server
    // not found to have kept nothing: the work is not to be sent again.
    bool commitMayHaveKept() const { return mayHaveKept_; }
    void forgetCommit() { mayHaveKept_ = false; }

    // Database::settleEarlierSaves, on a connection that is there, outside
    // the program's own bookkeeping.
    void settleEarlierSaves();
    bool savesInDoubt() const { return !inDoubt_.empty(); }
    // Database::lastSaveInDoubt and Database::fateOfSave.
    std::optional<qint64> lastSaveInDoubt() const { return lastInDoubt_; }
    SaveFate fateOf(qint64 save) const;

    // The savepoint every statement inside a transaction runs in, so that a
    // refused statement leaves the transaction usable.
    static QByteArray statementSavepoint();

    // The open transaction's number on the server and the server process
    // of the session that runs it.
    struct Open {
        qint64 id = 0;
        int process = 0;
    };

private:
    // StillOpen: its session could not be ended yet (the transaction is
    // still in progress), so the server will know later.
    enum class Outcome { Kept, NotKept, StillOpen, Unknown };
    // Asked of the server on a new connection; a session still inside the
    // transaction (waiting for a COMMIT that never reached it) is ended
    // first, unkept.
    Outcome outcomeOf(const Open& open);
    Outcome statusOf(const Open& open);
    // What the server says of one save in doubt; a refusal of the question
    // itself is an answer too (it cannot tell), while a connection that
    // goes with it raises.
    SaveFate askFateOf(const Open& open);
    // A savepoint is set or ended only on a connection that is there.
    void requireConnection();

    ServerEngine& engine_;
    std::optional<Open> open_;
    bool mayHaveKept_ = false;
    // The saves told SaveMayBeWritten that the server has not yet been
    // asked about, by their transaction's number, and what it said of
    // those it has.
    std::map<qint64, Open> inDoubt_;
    std::map<qint64, SaveFate> fates_;
    std::optional<qint64> lastInDoubt_;
};

// A write that all stays or all goes: outside a transaction, one of its
// own with the write lock; inside one, the statement's savepoint. Undone
// when it goes out of scope unkept, unless the connection went (the server
// ended the work with it) or its COMMIT was sent (which ended it either way).
class WriteScope {
public:
    enum class Kind { OwnTransaction, Savepoint };
    WriteScope(ServerEngine& engine, Kind kind);
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    void keep();
    // Its COMMIT was sent (with a batch): it ended the transaction either way.
    void ended() { open_ = false; }

private:
    ServerEngine& engine_;
    Kind kind_;
    bool open_ = true;
};

class ServerEngine final : public Engine {
public:
    ServerEngine(ConnectionState& state, const ServerAddress& address)
        : state_(state), connection_(state, address),
          catalogue_([this](const QStringList& statements, bool lastMayFail) { return readTogether(statements, lastMayFail); },
                     [this] { return schemaNoticed(); }) {
        // A session given up when no new connection can be had is ended
        // over the marks' session, when there is one.
        connection_.endSessionsAlsoBy([this](int process, const QByteArray& began, std::chrono::steady_clock::time_point until,
                                             const std::function<void()>& meanwhile) -> std::optional<QString> {
            if (!keeper_)
                return QStringLiteral("it holds no session besides");
            return keeper_->endSession(process, began, until, meanwhile);
        });
    }

    Connection& connection() { return connection_; }

    bool isServer() const override { return true; }

    std::unique_ptr<ResultRows> run(const QString& sql, const QVariantList& params) override;
    std::unique_ptr<PreparedStatement> prepare(const QString& sql) override;
    std::unique_ptr<PreparedStatement> prepareAtFirstRun(const QString& sql) override;

    // The names of a result's columns in the program's letter case: as the
    // statement spells them, else as the tables were made.
    QStringList namesOf(const PGresult* result, const QString& sql) {
        followColumnsOf(result);
        const int count = result ? PQnfields(result) : 0;
        const QHash<QString, QString> inStatement = count > 0 ? spellingsIn(sql) : QHash<QString, QString>();
        QStringList names;
        for (int i = 0; i < count; ++i) {
            const QString stored = QString::fromUtf8(PQfname(result, i));
            if (stored != stored.toLower())
                names << stored;  // quoted when made: kept as it was written
            else if (const auto it = inStatement.constFind(stored); it != inStatement.cend())
                names << *it;
            else
                names << catalogue_.spelling(stored);
        }
        return names;
    }

    std::vector<QString> typesOf(const PGresult* result) {
        followColumnsOf(result);
        const int count = result ? PQnfields(result) : 0;
        std::vector<QString> types(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const Oid table = PQftable(result, i);
            if (table != InvalidOid)
                types[static_cast<size_t>(i)] = catalogue_.declaredType(table, PQftablecol(result, i));
        }
        return types;
    }

    void begin() override {
        reconnectIfLost();
        // Nothing is open yet: a connection the server dropped since the
        // last statement (a restart, an idle session ended) is made again.
        try {
            transaction_.begin(!state_.readOnly);
        } catch (const DbError&) {
            if (!connection_.lost() || connection_.gaveUp())
                throw;
            reconnect();
            transaction_.begin(!state_.readOnly);
        }
        schemaAtBegin_ = schemaVersion_;
    }
    void commit() override {
        const auto settled = qScopeGuard([this] { fileValuesSettled(); });
        try {
            transaction_.commit();
        } catch (...) {
            schemaGenerationDue_ = false;  // nothing of it was kept
            throw;
        }
        if (schemaGenerationDue_)
            advanceSchemaGeneration();
    }
    void rollback() override {
        fileValuesSettled();
        forgetSchemaUndone();
        schemaGenerationDue_ = false;
        transaction_.rollback();
    }
    void savepoint(const QString& name) override { transaction_.savepoint(name); }
    void release(const QString& name) override { transaction_.release(name); }
    void undoSavepoint(const QString& name) override {
        forgetSchemaUndone();
        transaction_.rollbackTo(name);
    }

    QStringList tableNames() override { return catalogue_.relationNames(true); }
    QStringList viewNames() override { return catalogue_.relationNames(false); }
    bool tableExists(const QString& table) override { return catalogue_.isTable(table); }
    std::optional<QString> viewName(const QString& name) override {
        for (const QString& view : viewNames())
            if (view.compare(name, Qt::CaseInsensitive) == 0)
                return view;
        return std::nullopt;
    }

    std::vector<ColumnInfo> tableColumns(const QString& table) override;
    QStringList indexColumns(const QString& table, const QString& indexName) override;

    QString rowIdColumn(const QString& table) override {
        const QString key = catalogue_.keyColumn(table);
        return key.isEmpty() ? QString() : quoteIdentifier(key);
    }
    // As the file writes it, unless the server keeps the name exactly as
    // written with capitals (made quoted), when it must be quoted so.
    QString quoteName(const QString& name) override {
        const QString plain = detail::unquote(name);
        if (plain != plain.toLower() && catalogue_.knows(plain) && !sql::needsQuotes(plain))
            return quoteIdentifier(plain);
        return sql::quoteName(plain);
    }

    void createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey) override {
        define(server::createTable(table, fields, primaryKey, storedNameOf()), definitionSpellings(table, fields));
    }
    void addColumn(const QString& table, const FieldDef& field) override {
        define({server::addColumn(catalogue_.storedName(table), field, storedNameOf())}, definitionSpellings(QString(), {field}));
    }
    void renameColumn(const QString& table, const QString& from, const QString& to) override {
        define({QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3")
                    .arg(quoteName(table), quoteName(from), quoteIdentifier(nameForNew(to)))},
               definitionSpellings(QString(), {columns::untyped(to)}));
    }
    void retypeColumn(const QString&, const QString&, FieldType, int) override {
        throw DbError(err::General, QStringLiteral("A column of a database on a server is not rebuilt by Plankora."));
    }

    // Read with the catalogue, as long as no value was set on this
    // connection since (until its transaction ends, when a rollback may
    // have taken it back).
    int fileValue(FileValue which) override {
        if (!catalogue_.knows(QStringLiteral("plankora_file")))
            return 0;
        if (!fileValueSet_)
            if (const auto kept = catalogue_.fileValue(which))
                return *kept;
        const Result q = exec(which == FileValue::UserVersion ? QStringLiteral("SELECT user_version FROM plankora_file")
                                                              : QStringLiteral("SELECT application_id FROM plankora_file"));
        return PQntuples(q.get()) > 0 ? QByteArray(PQgetvalue(q.get(), 0, 0)).toInt() : 0;
    }
    void setFileValue(FileValue which, int value) override {
        fileValueSet_ = true;
        run(which == FileValue::UserVersion ? QStringLiteral("UPDATE plankora_file SET user_version = ?")
                                            : QStringLiteral("UPDATE plankora_file SET application_id = ?"),
            {value});
        if (state_.depth == 0)
            fileValuesSettled();
    }
    // The values set are stored or taken back: the catalogue reads them again.
    void fileValuesSettled() {
        if (std::exchange(fileValueSet_, false))
            catalogue_.forget();
    }

    bool integrityCheck(QStringList& report, bool) override {
        // The server keeps its own pages sound and refuses a row whose
        // related row is missing; what can be asked is that it answers and
        // that every table can be read.
        for (const QString& table : tableNames())
            run(QStringLiteral("SELECT count(*) FROM %1").arg(quoteName(table)), {});
        report << QStringLiteral("ok");
        return true;
    }
    // The server reclaims space on its own; compacting only refreshes what
    // it knows of the tables. It reads every table, so a big database's
    // compaction is waited for longer than a statement of the work (it is
    // upkeep, run by the tools, not by a window).
    void compact() override {
        const QString sql = QStringLiteral("VACUUM (ANALYZE)");
        retried([&] {
            Wait wait = connection_.statementWait();
            wait.limitMs *= kUpkeepWaitFactor;
            return checked(connection_.exec(sql.toUtf8(), wait), sql);
        });
    }
    static constexpr int kUpkeepWaitFactor = 10;
    void overwriteWith(const QString&) override {
        throw DbError(err::General, QStringLiteral("A database on a server is never overwritten with a file."));
    }

    // The highest key of the rows, or of rows deleted since.
    std::optional<qint64> lastKeyGiven(const QString& table) override {
        const QString key = catalogue_.keyColumn(table);
        const QString stored = catalogue_.storedName(table);
        const auto q = key.isEmpty()
                           ? run(QStringLiteral("SELECT last_key FROM plankora_keys WHERE table_name = ?"), {stored})
                           : run(QStringLiteral("SELECT greatest((SELECT last_key FROM plankora_keys WHERE table_name = ?),"
                                                " (SELECT max(%1) FROM %2))")
                                     .arg(quoteIdentifier(key), quoteName(table)),
                                 {stored});
        if (!q->next() || q->isNull(0))
            return std::nullopt;
        return q->value(0).toLongLong();
    }
    void keepKeysAbove(const QString& table, qint64 key) override {
        run(QStringLiteral("INSERT INTO plankora_keys (table_name, last_key) VALUES (?, ?) ON CONFLICT (table_name) "
                           "DO UPDATE SET last_key = greatest(plankora_keys.last_key, EXCLUDED.last_key)"),
            {catalogue_.storedName(table), key});
    }

    // The server compares text that ignores letter case by its own rules,
    // which an index follows whatever happens on workstations.
    void rebuildCaseInsensitiveIndexes() override {}

    // Locks of a session of their own, kept in the background (MarkKeeper);
    // a wait for its answers is told as a statement's is, and ends with
    // the waits of the connection (Database::endWaitsWithin).
    bool tryHold(int kind, int id) override {
        if (keeper_ && keeper_->holds(kind, id))
            return true;
        detail::WaitTeller teller(state_, answerWaitText(connection_.address().describe()));
        return keeper().take(kind, id, whileMarksWait(teller));
    }
    bool takeHoldOfEndedRun(int kind, int id) override {
        if (keeper_ && keeper_->holds(kind, id))
            return true;
        detail::WaitTeller teller(state_, markWaitText());
        return keeper().takeOfEndedRun(kind, id, whileMarksWait(teller));
    }
    bool holdsNow(int kind, int id) override {
        if (!keeper_)
            return false;
        detail::WaitTeller teller(state_, answerWaitText(connection_.address().describe()));
        return keeper_->confirm(kind, id, whileMarksWait(teller));
    }
    void releaseHold(int kind, int id) override {
        if (!keeper_)
            return;
        detail::WaitTeller teller(state_, answerWaitText(connection_.address().describe()));
        keeper_->release(kind, id, whileMarksWait(teller));
    }
    std::function<void()> whileMarksWait(detail::WaitTeller& teller) {
        return [this, &teller] {
            teller.tick();
            if (state_.waitsEndBy && std::chrono::steady_clock::now() >= *state_.waitsEndBy)
                throw unreachable(connection_.address(), QStringLiteral("the marks of this workstation were not answered in time"));
        };
    }
    void prepareHolds() override { keeper().prepare(); }
    void forgoHolds() override {
        if (keeper_)
            keeper_->forgo();
    }
    void releaseHolds() override { keeper_.reset(); }
    bool holdTakenOver() const override { return keeper_ && keeper_->standing() == MarkStanding::TakenOver; }

    // A session made again after a lost connection takes the wait from the
    // state (ServerConnection), as this one does now.
    void setWriteWait(int ms) override {
        waitsChanged();
        run(QStringLiteral("SET lock_timeout = %1").arg(ms), {});
    }
    bool serverOutOfReach() const override { return connection_.outOfReach(); }
    bool newConnectionUnanswered() const override { return connection_.connectUnanswered(); }
    void settleEarlierSaves() override {
        if (state_.depth > 0 || !transaction_.savesInDoubt())
            return;
        reconnectIfLost();
        transaction_.settleEarlierSaves();
    }
    std::optional<qint64> lastSaveInDoubt() const override { return transaction_.lastSaveInDoubt(); }
    SaveFate fateOfSave(qint64 save) const override { return transaction_.fateOf(save); }
    void waitsChanged() override {
        connection_.waitsChanged();
        if (keeper_)
            keeper_->setAnswerLimit(connection_.statementWait().limitMs);
    }

    DbError errorFor(const QSqlError& error, const QString& sql) override {
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        return errorForState(error.nativeErrorCode(), text.trimmed(), sql);
    }

    // Makes the layer's own tables and types in a database that has none.
    void prepareDatabase();
    void undoCreation() override;

private:
    friend class ServerPrepared;
    friend class SessionTransaction;
    friend class WriteScope;

    std::function<QString(const QString&)> storedNameOf() {
        return [this](const QString& name) { return catalogue_.storedName(name); };
    }

    // Runs a statement of the layer's own as it stands.
    Result exec(const QString& sql) { return checked(connection_.exec(sql.toUtf8()), sql); }
    // The answer, when it says the statement ran.
    Result checked(Result answer, const QString& sql) {
        if (!succeeded(answer.get()))
            throw failure(errorOf(answer.get(), connection_.handle()), sql);
        return answer;
    }

    // Reads of the layer's own, sent together in one round trip (inside a
    // transaction within the statements' savepoint, so that a refusal
    // leaves the transaction usable), a new session's set-up first. The
    // first of each reading of the catalogue reads the schema's generation
    // before them: what the catalogue holds is of that generation or later.
    std::vector<Catalogue::Rows> readTogether(const QStringList& statements, bool lastMayFail);

    MarkKeeper& keeper() {
        if (!keeper_)
            keeper_ = std::make_unique<MarkKeeper>(connection_.address(), connection_.statementWait().limitMs);
        return *keeper_;
    }
    // Nothing is written for a run whose marks another workstation took
    // (its operator logged in there meanwhile). Before a COMMIT a run whose
    // marks' session is being made again is waited for, as a statement
    // waits for the server: the statements before it have shown that the
    // server answers, and the marks are taken again within moments.
    enum class MarksCheck {
        NotTakenOver,  // refused only when taken over
        Held,          // held, waited for while being taken again
    };
    // A marks' session the server refuses to make again (this workstation's
    // role or its password changed meanwhile) is told as the refusal it is,
    // as soon as it is known: at the write's start, or while its COMMIT
    // waits for the marks.
    void requireRunGoingOn(MarksCheck check) {
        if (!keeper_)
            return;
        MarkStanding standing = keeper_->standing();
        const auto refusedAgain = [&] {
            if (standing != MarkStanding::Reconnecting)
                return;
            if (auto refused = keeper_->refusal())
                throw *refused;
        };
        refusedAgain();
        if (check == MarksCheck::Held && standing == MarkStanding::Reconnecting) {
            detail::WaitTeller teller(state_, connection_.statementWait().notice);
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMarkEndedAfterMs);
            while (standing == MarkStanding::Reconnecting && std::chrono::steady_clock::now() < until) {
                teller.tick();
                standing = keeper_->settled(kWaitRepaintMs);
                refusedAgain();
                if (state_.waitsEndBy && std::chrono::steady_clock::now() >= *state_.waitsEndBy)
                    break;
            }
        }
        if (standing == MarkStanding::TakenOver)
            throw takenOver(connection_.address());
        if (check == MarksCheck::Held && standing == MarkStanding::Reconnecting)
            throw unreachable(connection_.address(), QStringLiteral("the marks of this workstation could not be taken again"));
    }

    void reconnectIfLost() {
        if (!connection_.lost())
            return;
        if (state_.depth > 0)
            throw lostDuringSave(connection_.address(), QString());
        reconnect();
    }
    void reconnect() {
        // The statements prepared on the old session went with it.
        ++session_;
        connection_.reconnect();
        afterConnect();
    }
public:
    // A new session: its set-up goes with the first read of the catalogue,
    // made now.
    void afterConnect() {
        setUpDue_ = true;
        forgetCatalogue();
        catalogue_.load();
    }
    void closing() override { closing_ = true; }
    void close() override { connection_.close(); }
    // On a server the writes go together whatever they are: one round trip.
    void runBatch(std::vector<BatchedWrite>& writes, bool) override { runBatch(writes); }
    void runBatch(std::vector<BatchedWrite>& writes);

private:
    // The writes, each by its statement (named apart from runBatch: a
    // braced list of one pointer would be taken as its bool).
    void writeBatch(std::vector<BatchedWrite>& writes, const std::vector<ServerPrepared*>& statements);
    // One write, by a statement of the program's own.
    void writeOne(BatchedWrite& write, ServerPrepared& statement);
    // Sends the writes (each by its statement, with its values) in one
    // batch: in the statements' savepoint of the open transaction, or
    // followed by the COMMIT of the transaction of their own that
    // ownTransaction opened.
    void sendBatch(std::vector<BatchedWrite>& writes, const std::vector<ServerPrepared*>& statements,
                   const std::vector<ParameterValues>& values, WriteScope* ownTransaction);
    // After a change of the schema: this connection reads the catalogue
    // again, and every other one is told to (at the commit of the
    // transaction the change is part of; not at all if it is rolled back).
    // A change of the schema that a rollback undoes: what was read of the
    // catalogue since may describe it.
    void forgetSchemaUndone() {
        if (schemaVersion_ != schemaAtBegin_)
            forgetCatalogue();
    }
    enum class Generation { Moved, Kept };
    void schemaChanged(Generation generation = Generation::Moved) {
        forgetCatalogue();
        ++schemaVersion_;
        connection_.exec(QStringLiteral("NOTIFY %1").arg(QLatin1String(Connection::kSchemaChannel)).toUtf8());
        if (generation == Generation::Kept)
            return;
        if (state_.depth > 0)
            schemaGenerationDue_ = true;
        else
            advanceSchemaGeneration();
    }

    // What every connection reads of the schema (the catalogue) follows
    // every change another committed: told by a notice when it comes in
    // time, and in any case by the schema's generation, a number on the
    // server that each change moves once it is committed.
    static constexpr const char* kSchemaGenerationNow =
        "SELECT CASE WHEN has_sequence_privilege(g, 'SELECT, USAGE') THEN pg_sequence_last_value(g) END "
        "FROM (SELECT to_regclass('plankora_schema_generation') AS g) AS s";
    static qint64 generationIn(const PGresult* answer) {
        if (!answer || PQntuples(answer) == 0 || PQgetisnull(answer, 0, 0))
            return 0;
        return QByteArray(PQgetvalue(answer, 0, 0)).toLongLong();
    }
    void forgetCatalogue() {
        catalogue_.forget();
        catalogueUnread_ = true;
    }
    bool schemaNoticed() {
        if (!connection_.schemaChangedElsewhere())
            return false;
        catalogueUnread_ = true;
        return true;
    }
    // Moved after the change's commit, so that a connection that finds it
    // moved reads the changed schema. A database made before the number
    // was kept gets it with its first change. Not moved, the others still
    // have the notice.
    void advanceSchemaGeneration() {
        schemaGenerationDue_ = false;
        try {
            exec(QStringLiteral("CREATE SEQUENCE IF NOT EXISTS plankora_schema_generation; "
                                "SELECT nextval('plankora_schema_generation')"));
        } catch (const DbError& e) {
            qWarning().noquote() << QStringLiteral("The schema's generation on the dealer database %1 was not moved: %2")
                                        .arg(connection_.address().describe(), e.description());
        }
    }
    // The generation read (one round trip), and the catalogue read again
    // when another connection changed the schema since it was read.
    void followSchema() override {
        if (catalogueUnread_)
            return;  // read afresh at its next use, with the generation
        const qint64 now = generationIn(exec(QString::fromLatin1(kSchemaGenerationNow)).get());
        if (now != catalogueGeneration_)
            forgetCatalogue();
    }
    // A result with a column of a table the catalogue does not know (made,
    // or given the column, by another connection since the catalogue was
    // read): the catalogue is read again, once; the server's own objects
    // are none of the program's.
    void followColumnsOf(const PGresult* result) {
        constexpr Oid kFirstObjectOfTheDatabase = 16384;
        bool readAgain = false;
        for (int i = 0; result && i < PQnfields(result); ++i) {
            const Oid table = PQftable(result, i);
            const int column = PQftablecol(result, i);
            if (table == InvalidOid || table < kFirstObjectOfTheDatabase || column <= 0)
                continue;
            const quint64 key = (static_cast<quint64>(table) << 16) | static_cast<quint64>(column);
            if (unknownColumns_.contains(key) || catalogue_.knowsColumn(table, column))
                continue;
            if (!readAgain) {
                readAgain = true;
                forgetCatalogue();
                if (catalogue_.knowsColumn(table, column))
                    continue;
            }
            unknownColumns_.insert(key);  // not the program's: not read again for it
        }
    }
    Result runOnce(const QString& sql, const QVariantList& params);
    // Sends a statement with send, in a transaction of its own when it
    // writes outside one, in a savepoint inside one.
    template <class Send>
    auto guarded(const QString& sql, Send send) -> decltype(send());
    // Runs send as run does a statement: made again on a connection that
    // went outside a transaction.
    template <class Send>
    auto retried(Send send) -> decltype(send());

    // Marks a lost connection and words the error for the operator.
    DbError failure(const QSqlError& error, const QString& sql) {
        if (connection_.noteFailure(error))
            return lostDuringSave(connection_.address(), error.text());
        return errorFor(error, sql);
    }

    // The names a definition makes, in the program's spelling, kept so
    // rows read back name their columns as the program wrote them.
    QHash<QString, QString> definitionSpellings(const QString& table, const std::vector<FieldDef>& fields) {
        QHash<QString, QString> names;
        auto keep = [&](const QString& name) {
            const QString stored = nameForNew(name);
            if (stored != name && stored == name.toLower())
                names.insert(stored, name);
        };
        if (!table.isEmpty())
            keep(table);
        for (const auto& field : fields)
            keep(field.name);
        return names;
    }

    void rememberSpellings(const QHash<QString, QString>& names);

    // Runs the statements of a definition as one, in the transaction open
    // or in one of its own.
    void define(const QStringList& statements, const QHash<QString, QString>& spellings);

    ConnectionState& state_;
    Connection connection_;
    Catalogue catalogue_;
    // Bumped when the session is made again (its prepared statements are
    // gone) and when the schema changes (they are prepared again).
    int session_ = 0;
    int schemaVersion_ = 0;
    int schemaAtBegin_ = 0;  // schemaVersion_ when the open transaction began
    // The schema's generation the catalogue was read at; whether its next
    // read is a new reading of it; the columns of results found to be no
    // table's of the program since; whether the open transaction changed
    // the schema, and so moves the generation at its commit.
    qint64 catalogueGeneration_ = 0;
    bool catalogueUnread_ = true;
    QSet<quint64> unknownColumns_;
    bool schemaGenerationDue_ = false;
    int preparedNames_ = 0;
    SessionTransaction transaction_{*this};
    // What this connection's open made in an empty database: the layer's
    // own tables and types, and the text type they rest on when the
    // database lacked it.
    bool prepared_ = false;
    bool madeCitext_ = false;
    // The run's marks, once it holds one.
    std::unique_ptr<MarkKeeper> keeper_;
    // The session's set-up (LISTEN) is still to be sent.
    bool setUpDue_ = false;
    // The connection is closing: its statements go without a word.
    bool closing_ = false;
    // A value of plankora_file was set in the open transaction.
    bool fileValueSet_ = false;

};

// A statement's rows as the server gave them, read from its answer in text
// form.
class ServerRows final : public ResultRows {
public:
    ServerRows(ServerEngine& engine, const QString& sql, Result result)
        : engine_(engine), sql_(sql), owned_(std::move(result)), result_(owned_.get()),
          affected_(result_ ? QByteArray(PQcmdTuples(owned_.get())).toInt() : 0) {}

    bool next() override {
        if (!result_ || row_ + 1 >= PQntuples(result_))
            return false;
        ++row_;
        return true;
    }
    QVariant value(int column) const override {
        requireCell(column);
        return cellValue(result_, row_, column);
    }
    bool isNull(int column) const override {
        requireCell(column);
        return PQgetisnull(result_, row_, column) == 1;
    }
    QStringList fieldNames() const override { return engine_.namesOf(result_, sql_); }
    std::vector<QString> declaredTypes() const override { return engine_.typesOf(result_); }
    int rowsAffected() const override { return affected_; }

private:
    void requireCell(int column) const {
        if (!result_ || row_ < 0 || row_ >= PQntuples(result_))
            throw DbError(err::NoCurrentRecord, QStringLiteral("No current record."));
        if (column < 0 || column >= PQnfields(result_))
            throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: field %1.").arg(column));
    }

    ServerEngine& engine_;
    QString sql_;
    Result owned_;
    const PGresult* result_ = nullptr;
    int affected_ = 0;
    int row_ = -1;
};

// Sent with the server's own protocol: prepared once on the session and
// then run with one message and its answer each time (the driver's
// PREPARE, EXECUTE and DEALLOCATE are three round trips a run).
class ServerPrepared final : public PreparedStatement {
public:
    // When the statement is made ready on the session.
    enum class Preparing {
        Now,         // at once: a statement the server refuses raises here
        AtFirstRun,  // with its first run, in the same round trip
        Never        // not kept: sent whole with its values each run
    };

    ServerPrepared(ServerEngine& engine, const QString& sql, Preparing preparing = Preparing::Now)
        : engine_(engine), sql_(sql), text_(sql::numberedParameters(sql, QStringLiteral("$")).toUtf8()),
          highest_(sql::parameters(sql).highest), kept_(preparing != Preparing::Never) {
        if (preparing != Preparing::Now)
            return;
        if (engine_.state_.depth > 0) {
            // A statement the server refuses to prepare leaves the
            // transaction usable.
            WriteScope scope(engine_, WriteScope::Kind::Savepoint);
            prepareNow();
            scope.keep();
        } else {
            engine_.retried([this] {
                prepareNow();
                return 0;
            });
        }
    }
    ~ServerPrepared() override {
        if (!prepared() || engine_.connection_.lost() || engine_.closing_)
            return;
        // Inside a transaction it goes with the next statement.
        if (engine_.state_.depth > 0) {
            engine_.connection_.sendLater("DEALLOCATE " + name_);
            return;
        }
        try {
            engine_.connection_.exec("DEALLOCATE " + name_);
        } catch (const DbError&) {
            // It went with the session.
        }
    }

    int execute(const QVariantList& params) override {
        if (alone()) {
            BatchedWrite write{sql_, params, false};
            engine_.writeOne(write, *this);
            return write.rows;
        }
        const Result result = run(params);
        return QByteArray(PQcmdTuples(result.get())).toInt();
    }
    qint64 insert(const QVariantList& params, int* rows) override {
        if (alone()) {
            BatchedWrite write{sql_, params, true};
            engine_.writeOne(write, *this);
            if (rows)
                *rows = write.rows;
            return write.key;
        }
        const Result result = run(params);
        const int count = PQntuples(result.get());
        if (rows)
            *rows = count;
        if (count == 0 || PQgetisnull(result.get(), count - 1, 0))
            return 0;
        return QByteArray(PQgetvalue(result.get(), count - 1, 0)).toLongLong();
    }

    // Runs a statement that only reads (SELECT) with the values: one round
    // trip, in a transaction with the savepoint around it.
    std::unique_ptr<ResultRows> read(const QVariantList& params) {
        if (params.size() > highest_)
            throw DbError(err::General, QStringLiteral("Too many parameters for '%1'.").arg(sql_));
        const ParameterValues values(params);
        auto once = [&] {
            if (engine_.state_.depth > 0) {
                engine_.reconnectIfLost();
                return pipelined(values, true);
            }
            return engine_.retried([&] { return pipelined(values, false); });
        };
        try {
            return std::make_unique<ServerRows>(engine_, sql_, once());
        } catch (const DbError&) {
            // Another workstation changed a table the statement reads, so
            // its rows are no longer what it was prepared for: prepared
            // again, it runs once more (the refusal left nothing behind).
            if (refusedState_ != "0A000" || !kept_ || engine_.connection_.lost())
                throw;
            schema_ = -1;
            engine_.forgetCatalogue();
            return std::make_unique<ServerRows>(engine_, sql_, once());
        }
    }

private:
    bool prepared() const { return !name_.isEmpty() && session_ == engine_.session_; }
    // A write outside a transaction: a transaction of its own, sent as a
    // batch of one (its lock with the BEGIN, the write with the COMMIT).
    bool alone() const {
        if (engine_.state_.depth > 0 || engine_.state_.readOnly || !kept_)
            return false;
        const QString word = sql::firstWord(sql_);
        return word == QLatin1String("INSERT") || word == QLatin1String("UPDATE") || word == QLatin1String("DELETE");
    }
    bool current() const { return prepared() && schema_ == engine_.schemaVersion_; }

    // Prepares the statement on this session (again after the schema
    // changed: a changed table may change what it does).
    void prepareNow() {
        PGconn* conn = engine_.connection_.handle();
        if (!conn)
            throw DbError(err::General, QStringLiteral("The database is not open."));
        if (current())
            return;
        if (prepared())
            engine_.connection_.exec("DEALLOCATE " + name_);
        const QByteArray name = "plankora_" + QByteArray::number(++engine_.preparedNames_);
        check(engine_.connection_.prepare(name, text_).get(), PGRES_COMMAND_OK);
        name_ = name;
        session_ = engine_.session_;
        schema_ = engine_.schemaVersion_;
    }

    Result run(const QVariantList& params) {
        if (params.size() > highest_)
            throw DbError(err::General, QStringLiteral("Too many parameters for '%1'.").arg(sql_));
        const ParameterValues values(params);
        if (engine_.state_.depth > 0) {
            engine_.reconnectIfLost();
            return pipelined(values, true);
        }
        auto send = [&] {
            prepareNow();
            Result result = engine_.connection_.execPrepared(name_, values);
            check(result.get(), PQresultStatus(result.get()) == PGRES_TUPLES_OK ? PGRES_TUPLES_OK : PGRES_COMMAND_OK);
            return result;
        };
        return engine_.retried([&] { return engine_.guarded(sql_, send); });
    }

    // The statement sent in one batch with what it needs, answered
    // together: what the connection holds back (Connection::sendLater),
    // then the statement prepared first when it must be (the old
    // preparation let go), inside a transaction in the statements'
    // savepoint, which keeps the transaction usable after a refusal.
    Result pipelined(const ParameterValues& values, bool inSavepoint) {
        if (!engine_.connection_.handle())
            throw DbError(err::General, QStringLiteral("The database is not open."));
        const Preparation preparation = preparationDue();
        Batch batch(engine_.connection_, inSavepoint ? Batch::Frame::Savepoint : Batch::Frame::Bare);
        const Batch::Run run = batch.statement(text_, kept_, preparation, values);
        batch.send(engine_.connection_.statementWait());
        if (!batch.sent())
            check(nullptr, PGRES_COMMAND_OK);
        if (preparation.needed)
            preparedAs(preparation, PQresultStatus(batch.answer(run.prepared)) == PGRES_COMMAND_OK);
        // The first refusal says why.
        if (const auto refused = batch.refusal())
            check(refused->answer, PGRES_COMMAND_OK);
        return batch.take(run.run);
    }

public:
    // ---- Sending the statement in a batch (Batch).

    Preparation preparationDue() {
        Preparation p;
        p.needed = kept_ && !current();
        if (p.needed && prepared())
            p.old = name_;
        p.name = p.needed ? "plankora_" + QByteArray::number(++engine_.preparedNames_) : name_;
        p.session = engine_.session_;
        return p;
    }
    // The preparation was answered: the old one is let go whatever became
    // of the new one, which is there as long as the session it was made on
    // (a COMMIT whose answer was lost is asked about on a new one).
    void preparedAs(const Preparation& p, bool ok) {
        if (!p.old.isEmpty())
            name_.clear();
        if (ok) {
            name_ = p.name;
            session_ = p.session;
            schema_ = engine_.schemaVersion_;
        }
    }
    const QByteArray& text() const { return text_; }
    bool kept() const { return kept_; }
    // Refuses more values than the statement has parameters.
    void requireParameters(const QVariantList& params) const {
        if (params.size() > highest_)
            throw DbError(err::General, QStringLiteral("Too many parameters for '%1'.").arg(sql_));
    }
    const QString& sql() const { return sql_; }

private:
    // Raises the error of a result that is not what was asked for.
    void check(const PGresult* result, ExecStatusType wanted) {
        refusedState_.clear();
        if (result && PQresultStatus(result) == wanted)
            return;
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        refusedState_ = state ? QByteArray(state) : QByteArray();
        throw engine_.failure(errorOf(result, engine_.connection_.handle()), sql_);
    }

    ServerEngine& engine_;
    QString sql_;
    QByteArray text_;    // with numbered parameters, as the server takes it
    int highest_;        // the highest parameter it has
    bool kept_;          // prepared on the session, or sent whole each run
    QByteArray name_;    // on the session; empty until prepared
    int session_ = -1;
    int schema_ = -1;
    QByteArray refusedState_;  // the server's code for the last refusal
};

std::unique_ptr<PreparedStatement> ServerEngine::prepare(const QString& sql) { return std::make_unique<ServerPrepared>(*this, sql); }
std::unique_ptr<PreparedStatement> ServerEngine::prepareAtFirstRun(const QString& sql) {
    return std::make_unique<ServerPrepared>(*this, sql, ServerPrepared::Preparing::AtFirstRun);
}

std::vector<Catalogue::Rows> ServerEngine::readTogether(const QStringList& statements, bool lastMayFail) {
    if (!connection_.handle())
        throw DbError(err::General, QStringLiteral("The database is not open."));
    const bool inSavepoint = state_.depth > 0;
    Batch batch(connection_, inSavepoint ? Batch::Frame::Savepoint : Batch::Frame::Bare);
    // The session's set-up in an implicit transaction of its own (ended by
    // the sync after it), so that nothing after it can undo it.
    const bool setUp = std::exchange(setUpDue_, false) && !inSavepoint;
    int after = 0;  // where the answers of the reads begin
    int began = -1;
    if (setUp) {
        batch.command(QByteArray("LISTEN ") + Connection::kSchemaChannel);
        began = batch.command(Connection::kSessionBeganSql);
        after = batch.sync() + 1;
    }
    // A new reading of the catalogue reads the generation first.
    const bool withGeneration = catalogueUnread_;
    const int generationAt = withGeneration ? batch.command(QByteArray(kSchemaGenerationNow)) : -1;
    int first = -1, last = -1;
    for (const QString& statement : statements) {
        last = batch.command(statement.toUtf8());
        if (first < 0)
            first = last;
    }
    batch.send(connection_.statementWait());
    const QString all = statements.join(QStringLiteral("; "));
    if (!batch.sent())
        throw failure(errorOf(nullptr, connection_.handle()), all);
    if (setUp) {
        for (const int at : {0, began})
            if (!succeeded(batch.answer(at)))
                throw failure(errorOf(batch.answer(at), connection_.handle()), all);
        if (const PGresult* session = batch.answer(began); PQntuples(session) == 1)
            connection_.knowSession(QByteArray(PQgetvalue(session, 0, 0)));
    }
    std::optional<Batch::Refusal> refused = batch.refusal(after);
    const bool usable = !connection_.lost() && PQstatus(connection_.handle()) == CONNECTION_OK;
    if (refused && lastMayFail && refused->at == last && usable && refused->answer) {
        // The last one refused: the others stand (inside a transaction it
        // went back to before them).
        refused.reset();
        batch.take(last);
    }
    if (refused) {
        const QString sql = refused->at >= first && refused->at <= last ? statements[refused->at - first] : all;
        throw failure(errorOf(refused->answer, connection_.handle()), sql);
    }
    if (withGeneration) {
        catalogueGeneration_ = generationIn(batch.answer(generationAt));
        catalogueUnread_ = false;
        unknownColumns_.clear();
    }
    std::vector<Catalogue::Rows> rows;
    for (int i = first; first >= 0 && i <= last; ++i) {
        Catalogue::Rows read;
        if (const PGresult* q = batch.answer(i)) {
            const int columns = PQnfields(q);
            for (int row = 0; row < PQntuples(q); ++row) {
                QVariantList values;
                for (int c = 0; c < columns; ++c)
                    values << cellValue(q, row, c);
                read.push_back(values);
            }
        }
        rows.push_back(std::move(read));
    }
    return rows;
}

// Outside a transaction a batch is one of its own: its lock taken with the
// BEGIN, its writes sent with the COMMIT. A connection found gone before
// anything of it was sent is made again, as for a statement (retried).
void ServerEngine::runBatch(std::vector<BatchedWrite>& writes) {
    if (writes.empty())
        return;
    // Each statement prepared once, kept with the connection's statements.
    std::vector<ServerPrepared*> statements;
    for (const BatchedWrite& write : writes) {
        auto& kept = state_.statements.get(write.sql, [&] {
            return std::make_unique<ServerPrepared>(*this, write.sql, ServerPrepared::Preparing::AtFirstRun);
        });
        statements.push_back(static_cast<ServerPrepared*>(&kept));
    }
    writeBatch(writes, statements);
}

void ServerEngine::writeOne(BatchedWrite& write, ServerPrepared& statement) {
    std::vector<BatchedWrite> one{std::move(write)};
    writeBatch(one, {&statement});
    write = std::move(one.front());
}

void ServerEngine::writeBatch(std::vector<BatchedWrite>& writes, const std::vector<ServerPrepared*>& statements) {
    if (state_.readOnly)
        throw DbError(err::ReadOnly, QStringLiteral("Cannot update. Database or object is read-only."));
    std::vector<ParameterValues> values;
    for (size_t i = 0; i < writes.size(); ++i) {
        statements[i]->requireParameters(writes[i].params);
        values.emplace_back(writes[i].params);
    }
    if (state_.depth > 0) {
        reconnectIfLost();
        sendBatch(writes, statements, values, nullptr);
        return;
    }
    retried([&] {
        WriteScope scope(*this, WriteScope::Kind::OwnTransaction);
        sendBatch(writes, statements, values, &scope);
        return 0;
    });
}

void ServerEngine::sendBatch(std::vector<BatchedWrite>& writes, const std::vector<ServerPrepared*>& statements,
                             const std::vector<ParameterValues>& values, WriteScope* ownTransaction) {
    const bool commit = ownTransaction != nullptr;
    std::optional<SessionTransaction::Open> open;
    if (commit)
        open = transaction_.beforeCommit();
    Batch batch(connection_, commit ? Batch::Frame::Commit : Batch::Frame::Savepoint);
    // Each write in its place: its statement made ready once, with its
    // first write.
    struct Placed {
        ServerPrepared* statement = nullptr;
        Preparation preparation = {};
        int from = 0;  // the first of its commands (a preparation let go, made)
        Batch::Run run = {};
    };
    std::vector<Placed> placed;
    for (size_t i = 0; i < writes.size(); ++i) {
        Placed place{.statement = statements[i]};
        const auto before = std::find_if(placed.begin(), placed.end(), [&](const Placed& p) { return p.statement == place.statement; });
        if (before == placed.end())
            place.preparation = place.statement->preparationDue();
        else
            place.preparation.name = before->preparation.name;
        place.run = batch.statement(place.statement->text(), place.statement->kept(), place.preparation, values[i]);
        place.from = !place.preparation.old.isEmpty() ? place.run.prepared - 1
                     : place.run.prepared >= 0        ? place.run.prepared
                                                      : place.run.run;
        placed.push_back(std::move(place));
    }
    // With the COMMIT sent and the connection gone before its answer, the
    // server is asked what it made of it; it ended the transaction either way.
    const bool answersNeeded = std::any_of(writes.begin(), writes.end(), [](const BatchedWrite& w) { return w.answerWanted; });
    batch.send(connection_.statementWait(), [&](bool allAnswered) {
        ownTransaction->ended();
        transaction_.afterLostCommit(open, allAnswered, answersNeeded);
    });
    if (!batch.sent())
        throw failure(errorOf(nullptr, connection_.handle()), writes.front().sql);
    for (const Placed& place : placed)
        if (place.run.prepared >= 0)
            place.statement->preparedAs(place.preparation, PQresultStatus(batch.answer(place.run.prepared)) == PGRES_COMMAND_OK);
    if (const auto refused = batch.refusal()) {
        // Refused: nothing of the batch is kept. Inside a transaction it went
        // back to before the batch; a transaction of its own is rolled back
        // by its scope, unless the COMMIT itself was refused, which ended it.
        QString sql = writes.front().sql;
        for (const Placed& place : placed)
            if (refused->at >= place.from && refused->at <= place.run.run)
                sql = place.statement->sql();
        if (refused->at >= 0 && refused->at == batch.commitAt()) {
            sql = QStringLiteral("COMMIT");
            ownTransaction->ended();
        }
        throw failure(errorOf(refused->answer, connection_.handle()), sql);
    }
    if (commit)
        ownTransaction->ended();
    for (size_t i = 0; i < placed.size(); ++i) {
        const int at = placed[i].run.run;
        const PGresult* result = batch.answer(at);
        BatchedWrite& write = writes[i];
        if (write.read) {
            ServerRows rows(*this, write.sql, batch.take(at));
            write.cells = detail::cellsOf(rows);
        } else if (write.returnsKey) {
            const int count = PQntuples(result);
            write.rows = count;
            write.key = count == 0 || PQgetisnull(result, count - 1, 0) ? 0 : QByteArray(PQgetvalue(result, count - 1, 0)).toLongLong();
        } else {
            write.rows = QByteArray(PQcmdTuples(const_cast<PGresult*>(result))).toInt();
        }
        write.kept = true;
    }
}

// Outside a transaction, a statement that finds the connection gone (the
// server restarted, say, while the workstation was idle) connects again and
// runs once more: nothing of it was kept, unless the connection went at the
// COMMIT of its own transaction, when the server may have kept it and the
// statement is refused instead. Inside a transaction the transaction went
// with the connection and the save is refused.
//
// A statement that only reads goes with the server's own protocol, in one
// round trip: with values, prepared once on the session and kept with the
// connection's statements; without, sent whole.
std::unique_ptr<ResultRows> ServerEngine::run(const QString& sql, const QVariantList& params) {
    const QString word = sql::firstWord(sql);
    if (word == QLatin1String("SELECT")) {
        // A read with many values is mostly a list made for the moment
        // (IN (?, ?, ...)), seldom run again as it is: not kept.
        constexpr qsizetype kMostValuesKept = 16;
        if (params.isEmpty() || params.size() > kMostValuesKept)
            return ServerPrepared(*this, sql, ServerPrepared::Preparing::Never).read(params);
        auto& kept = state_.statements.get(sql, [&] { return std::make_unique<ServerPrepared>(*this, sql, ServerPrepared::Preparing::AtFirstRun); });
        // A server connection keeps only statements of its own engine.
        return static_cast<ServerPrepared&>(kept).read(params);
    }
    return retried([&] { return std::make_unique<ServerRows>(*this, sql, runOnce(sql, params)); });
}

template <class Send>
auto ServerEngine::retried(Send send) -> decltype(send()) {
    reconnectIfLost();
    transaction_.forgetCommit();
    try {
        return send();
    } catch (const DbError&) {
        // A statement whose own COMMIT was sent and may have been kept is
        // refused rather than sent again.
        if (state_.depth > 0 || !connection_.lost() || connection_.gaveUp() || transaction_.commitMayHaveKept())
            throw;
    }
    reconnect();
    return send();
}

Result ServerEngine::runOnce(const QString& sql, const QVariantList& params) {
    const QString word = sql::firstWord(sql);
    if (word == QLatin1String("PRAGMA"))
        throw DbError(err::General, QStringLiteral("'%1' is for database files, not for a server.").arg(sql));
    // A database is made or dropped outside any transaction.
    static const QRegularExpression wholeDatabase(QStringLiteral(R"(^\s*(CREATE|DROP)\s+DATABASE\b)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (wholeDatabase.match(sql).hasMatch())
        return exec(sql);
    if (params.size() > sql::parameters(sql).highest)
        throw DbError(err::General, QStringLiteral("Too many parameters for '%1'.").arg(sql));
    // A statement without parameters goes as it is: the server then runs it
    // without preparing it first.
    return guarded(sql, [&] {
        return checked(params.isEmpty() ? connection_.exec(sql.toUtf8())
                                        : connection_.execParams(sql::numberedParameters(sql, QStringLiteral("$")).toUtf8(),
                                                                 ParameterValues(params)),
                       sql);
    });
}

template <class Send>
auto ServerEngine::guarded(const QString& sql, Send send) -> decltype(send()) {
    const QString word = sql::firstWord(sql);
    const bool definition = isDefinition(word);
    std::optional<WriteScope> scope;
    if (state_.depth > 0)
        scope.emplace(*this, WriteScope::Kind::Savepoint);
    else if (isWrite(word) && !state_.readOnly)
        scope.emplace(*this, WriteScope::Kind::OwnTransaction);

    auto result = send();
    if (definition && word != QLatin1String("DROP"))
        rememberSpellings(spellingsIn(sql));
    if (scope)
        scope->keep();
    if (definition)
        schemaChanged();
    return result;
}

void ServerEngine::rememberSpellings(const QHash<QString, QString>& names) {
    if (names.isEmpty())
        return;
    auto array = [](const QStringList& values) {
        QStringList quoted;
        for (QString v : values)
            quoted << QLatin1Char('"') + v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\"")) +
                          QLatin1Char('"');
        return QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
    };
    const QString sql = QStringLiteral("INSERT INTO plankora_names (folded, name) SELECT * FROM unnest($1::text[], $2::text[]) "
                                       "ON CONFLICT (folded) DO NOTHING");
    checked(connection_.execParams(sql.toUtf8(), ParameterValues({array(names.keys()), array(names.values())})), sql);
}

void ServerEngine::define(const QStringList& statements, const QHash<QString, QString>& spellings) {
    reconnectIfLost();
    try {
        WriteScope scope(*this, state_.depth == 0 ? WriteScope::Kind::OwnTransaction : WriteScope::Kind::Savepoint);
        for (const QString& statement : statements)
            exec(statement);
        rememberSpellings(spellings);
        scope.keep();
    } catch (...) {
        forgetCatalogue();
        throw;
    }
    schemaChanged();
}

std::vector<ColumnInfo> ServerEngine::tableColumns(const QString& table) {
    const QString stored = catalogue_.storedName(table);
    if (const auto* kept = catalogue_.keptColumns(stored))
        return *kept;
    std::vector<ColumnInfo> columns;
    const auto q = run(QStringLiteral(
                          "SELECT a.attname, t.typname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
                          "CASE WHEN a.attnum = ANY(i.indkey) THEN array_position(i.indkey::int2[], a.attnum) - "
                          "array_lower(i.indkey::int2[], 1) + 1 ELSE 0 END "
                          "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
                          "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
                          "WHERE a.attrelid = to_regclass(quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                      {stored});
    while (q->next()) {
        const QString domain = q->value(1).toString();
        const QString type = domain == QLatin1String("yesno")      ? QStringLiteral("BOOLEAN")
                             : domain == QLatin1String("datetime") ? QStringLiteral("DATETIME")
                             : domain == QLatin1String("citext")   ? QStringLiteral("TEXT")
                                                                   : q->value(2).toString().toUpper();
        columns.push_back({catalogue_.spelling(q->value(0).toString()), type, q->value(3).toBool(), q->value(4).toInt()});
    }
    // Not kept for a table the server does not know, which may be made next.
    if (!columns.empty())
        catalogue_.keepColumns(stored, columns);
    return columns;
}

QStringList ServerEngine::indexColumns(const QString& table, const QString& indexName) {
    const QString stored = catalogue_.storedName(table);
    if (const auto* kept = catalogue_.keptIndex(stored, indexName))
        return *kept;
    QStringList names;
    const auto list = run(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = current_schema() AND tablename = ?"),
                          {stored});
    while (list->next())
        names << list->value(0).toString();
    const QString resolved = sql::indexNamed(names, table, indexName);
    if (resolved.isEmpty()) {
        // Kept too: a "PrimaryKey" the server has no index of that name for
        // is the table's key, asked for at every read of a setting.
        catalogue_.keepIndex(stored, indexName, {});
        return {};
    }
    QStringList columns;
    const auto info = run(QStringLiteral(
                             "SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY(i.indkey) "
                             "WHERE i.indexrelid = to_regclass(quote_ident(?)) ORDER BY array_position(i.indkey::int2[], a.attnum)"),
                         {resolved});
    while (info->next())
        columns << catalogue_.spelling(info->value(0).toString());
    catalogue_.keepIndex(stored, indexName, columns);
    return columns;
}

void ServerEngine::prepareDatabase() {
    if (catalogue_.knows(QStringLiteral("plankora_file")))
        return;
    WriteScope scope(*this, WriteScope::Kind::OwnTransaction);
    const bool citextThere = PQntuples(exec(QStringLiteral("SELECT 1 FROM pg_extension WHERE extname = 'citext'")).get()) > 0;
    for (const QString& statement : databaseSetup())
        exec(statement);
    scope.keep();
    prepared_ = true;
    madeCitext_ = !citextThere;
    schemaChanged();
}

void ServerEngine::undoCreation() {
    if (!prepared_)
        return;
    if (state_.depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("What opening %1 made cannot be taken back inside a transaction.")
                                              .arg(state_.server->describe()));
    if (!tableNames().isEmpty() || !viewNames().isEmpty())
        throw DbError(err::General, QStringLiteral("%1 holds tables made since it was opened: what its opening made stays.")
                                        .arg(state_.server->describe()));
    WriteScope scope(*this, WriteScope::Kind::OwnTransaction);
    for (const QString& statement : databaseTeardown(madeCitext_))
        exec(statement);
    scope.keep();
    prepared_ = false;
    madeCitext_ = false;
    schemaChanged(Generation::Kept);  // gone with the rest of what the open made
}

// ---------------------------------------------------------------------------

void SessionTransaction::begin(bool writeLock) {
    open_.reset();
    if (!writeLock) {
        engine_.exec(QStringLiteral("BEGIN"));
        return;
    }
    engine_.requireRunGoingOn(ServerEngine::MarksCheck::NotTakenOver);
    settleEarlierSaves();
    // The transaction, its lock, its number and the session's server
    // process in one round trip; the number is what the server is asked
    // after when the answer to the COMMIT never comes.
    const QString lock = QLatin1String(kWriteLock) + QStringLiteral(", txid_current(), pg_backend_pid()");
    const Result row = engine_.connection_.beginThen(lock.toUtf8(), engine_.connection_.writeLockWait());
    if (!succeeded(row.get())) {
        const DbError refused = engine_.failure(errorOf(row.get(), engine_.connection_.handle()), lock);
        rollback();
        throw refused;
    }
    if (PQntuples(row.get()) == 1 && PQnfields(row.get()) == 3)
        open_ = Open{QByteArray(PQgetvalue(row.get(), 0, 1)).toLongLong(), QByteArray(PQgetvalue(row.get(), 0, 2)).toInt()};
}

std::optional<SessionTransaction::Open> SessionTransaction::beforeCommit() {
    const std::optional<Open> open = std::exchange(open_, std::nullopt);
    mayHaveKept_ = false;
    if (engine_.connection_.lost())
        throw lostDuringSave(engine_.connection_.address(), QString());  // the transaction went with it
    if (open) {
        try {
            engine_.requireRunGoingOn(ServerEngine::MarksCheck::Held);
        } catch (const DbError&) {
            rollback();
            throw;
        }
    }
    return open;
}

void SessionTransaction::commit() {
    const std::optional<Open> open = beforeCommit();
    try {
        engine_.exec(QStringLiteral("COMMIT"));
        return;
    } catch (const DbError&) {
        // Refused by the server, which then kept nothing; or a transaction
        // that wrote nothing of its own.
        if (!engine_.connection_.lost() || !open)
            throw;
    }
    afterLostCommit(open, true);
}

// What the operator reads follows what left the workstation and what the
// server says of it once it is asked:
//  - kept, every answer come: the save stands, nothing is said;
//  - not kept, or no transaction of the program's own (no write lock):
//    nothing of it was written;
//  - the program's own bookkeeping (the record locks taken before a
//    command) kept without its answers, or not known to be kept: nothing
//    of the command's own statements ran, so nothing of it was written (the
//    command is tried again as a whole and finds those rows its own);
//  - a command's own writes kept without their answers: they are stored,
//    and stand when the caller needs none of the answers; where it needs
//    them it is told that they are stored (storedAnswersLost);
//  - a command's own writes not known to be kept (the server out of
//    reach): they may have been written, and are not sent again; once the
//    server answers, the next save asks what became of them
//    (settleEarlierSaves), and the objects they were written for take
//    what the server says at their own next save.
void SessionTransaction::afterLostCommit(const std::optional<Open>& open, bool allAnswered, bool answersNeeded) {
    const ServerAddress& address = engine_.connection_.address();
    if (!open)
        throw lostDuringSave(address, QString());
    const Outcome outcome = outcomeOf(*open);
    const bool ownWrites = engine_.state_.bookkeeping == 0;
    if (outcome == Outcome::Kept && (allAnswered || ownWrites)) {
        qWarning().noquote() << QStringLiteral("The answer to a save's COMMIT from the dealer database %1 was lost; the server kept the save.")
                                    .arg(address.describe());
        if (allAnswered)
            return;
        // Stored, though the rows it wrote were never counted.
        ++engine_.state_.changesStored;
        if (!answersNeeded)
            return;
        throw storedAnswersLost(address);
    }
    if (outcome == Outcome::NotKept || !ownWrites)
        throw lostDuringSave(address, QString());
    mayHaveKept_ = true;
    inDoubt_[open->id] = *open;
    lastInDoubt_ = open->id;
    throw saveMayBeWritten(address);
}

SessionTransaction::Outcome SessionTransaction::outcomeOf(const Open& open) {
    // A server that did not answer, nor a new connection since, is not
    // waited for again.
    if (engine_.connection_.outOfReach())
        return Outcome::Unknown;
    try {
        engine_.reconnect();
        return statusOf(open);
    } catch (const DbError&) {
        // The server is not there to ask.
    }
    return Outcome::Unknown;
}

SessionTransaction::Outcome SessionTransaction::statusOf(const Open& open) {
    auto ask = [&](const QString& sql, const QVariantList& values) {
        const Result q = engine_.checked(engine_.connection_.execParams(sql.toUtf8(), ParameterValues(values)), sql);
        return PQntuples(q.get()) > 0 ? QString::fromUtf8(PQgetvalue(q.get(), 0, 0)) : QString();
    };
    const QString statusSql = QStringLiteral("SELECT txid_status($1)");
    QString status = ask(statusSql, {open.id});
    if (status == QLatin1String("in progress")) {
        // Its session is still there, waiting for a COMMIT that never
        // reached it: ending the session ends the transaction, unkept.
        ask(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                           "WHERE pid = $1 AND backend_xid::text::bigint = $2 % 4294967296"),
            {open.process, open.id});
        status = ask(statusSql, {open.id});
    }
    if (status == QLatin1String("committed"))
        return Outcome::Kept;
    if (status == QLatin1String("aborted"))
        return Outcome::NotKept;
    if (status == QLatin1String("in progress"))
        return Outcome::StillOpen;
    return Outcome::Unknown;
}

void SessionTransaction::settleEarlierSaves() {
    if (engine_.state_.bookkeeping > 0)
        return;
    for (auto save = inDoubt_.begin(); save != inDoubt_.end();) {
        const SaveFate fate = askFateOf(save->second);
        // Still open on the server: asked again before the next save.
        if (fate == SaveFate::Unknown) {
            ++save;
            continue;
        }
        fates_[save->first] = fate;
        save = inDoubt_.erase(save);
    }
}

// One round trip a save in doubt, asked until the server knows.
SaveFate SessionTransaction::askFateOf(const Open& open) {
    const ServerAddress& address = engine_.connection_.address();
    QString why;
    try {
        switch (statusOf(open)) {
        case Outcome::Kept:
            return SaveFate::Kept;
        case Outcome::NotKept:
            return SaveFate::NotKept;
        case Outcome::StillOpen:
            return SaveFate::Unknown;
        case Outcome::Unknown:
            why = QStringLiteral("it no longer knows of that transaction");
            break;
        }
    } catch (const DbError& e) {
        if (engine_.connection_.lost())
            throw;
        why = e.cause();
    }
    qWarning().noquote() << QStringLiteral("The dealer database %1 cannot say whether a save whose COMMIT's answer was lost was "
                                           "kept: %2")
                                .arg(address.describe(), why);
    return SaveFate::CannotBeLearned;
}

SaveFate SessionTransaction::fateOf(qint64 save) const {
    if (inDoubt_.count(save))
        return SaveFate::Unknown;
    const auto fate = fates_.find(save);
    return fate == fates_.end() ? SaveFate::CannotBeLearned : fate->second;
}

void SessionTransaction::rollback() {
    open_.reset();
    engine_.connection_.forgetLater();
    if (engine_.connection_.lost())
        return;
    try {
        engine_.connection_.exec("ROLLBACK");
    } catch (const DbError&) {
        // The server did not answer: given up, the connection took the transaction with it.
    }
}

// Savepoints and their ends go with the next statement (Connection::sendLater):
// one that nothing was written in costs nothing.
void SessionTransaction::requireConnection() {
    if (engine_.connection_.lost())
        throw lostDuringSave(engine_.connection_.address(), QString());  // the transaction went with it
}

void SessionTransaction::savepoint(const QString& name) {
    requireConnection();
    engine_.connection_.sendLater("SAVEPOINT " + name.toUtf8());
}
void SessionTransaction::release(const QString& name) {
    requireConnection();
    engine_.connection_.releaseLater(name.toUtf8());
}
void SessionTransaction::rollbackTo(const QString& name) {
    if (engine_.connection_.lost())
        return;  // nothing of it is left to undo
    engine_.connection_.rollBackLater(name.toUtf8());
}

QByteArray SessionTransaction::statementSavepoint() { return QByteArray("SAVEPOINT ") + kStatementSavepoint; }

// The statement's savepoint and its end go with the statement itself.
WriteScope::WriteScope(ServerEngine& engine, Kind kind) : engine_(engine), kind_(kind) {
    if (kind_ == Kind::OwnTransaction)
        engine_.transaction_.begin(true);
    else
        engine_.connection_.sendLater(SessionTransaction::statementSavepoint());
}

WriteScope::~WriteScope() {
    if (!open_ || engine_.connection_.lost())
        return;  // kept, ended by its COMMIT, or gone with the connection
    if (kind_ == Kind::OwnTransaction) {
        engine_.transaction_.rollback();
        return;
    }
    engine_.connection_.rollBackLater(kStatementSavepoint);
}

void WriteScope::keep() {
    if (kind_ == Kind::OwnTransaction) {
        open_ = false;  // the COMMIT ends it whatever its answer
        engine_.transaction_.commit();
        return;
    }
    engine_.connection_.releaseLater(kStatementSavepoint);
    open_ = false;
}

}  // namespace

void open(ConnectionState& state, const ServerAddress& address, const OpenOptions& options) {
    state.busyTimeoutMs = options.busyTimeoutMs;
    state.idleInTransactionMs = options.idleInTransactionMs;
    state.readOnly = options.readOnly;
    state.server = address;
    auto engine = std::make_unique<ServerEngine>(state, address);
    ServerEngine& server = *engine;
    state.engine = std::move(engine);
    try {
        server.connection().connect();
        state.open = true;
        server.afterConnect();
        if (options.create && !options.readOnly)
            server.prepareDatabase();
    } catch (...) {
        state.close();
        throw;
    }
}

}  // namespace plankora::db::server
