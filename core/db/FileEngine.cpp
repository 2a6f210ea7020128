// A database in a SQLite file on this workstation: opening the file, its
// forms of what differs from a server (table definitions, the file's own
// values in its header, row ids, upkeep), and its error codes.

#include "FileEngine.h"

#include "FileCaseRules.h"
#include "FileMark.h"

#include "SqlText.h"
#include "detail.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>

namespace plankora::db {

namespace {

// Qt hands out the driver's native handle as a QVariant that holds the pointer, so constData() is
// the address of a pointer and is read through once. The type name is compared before the cast; a
// handle of another type gives null, and callers test for that.
sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

// A new database file takes the read and write access its folder gives
// (a folder closed to others makes files closed to others). Made here rather
// than by SQLite, whose default would open it to every user.
void makeEmptyFile(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st {};
    // The folder's mode loses its execute bits: a folder of 0750 gives a file of 0640, and one of
    // 0700 gives 0600. When the folder cannot be examined, the file is for its owner alone.
    const mode_t mode = ::stat(folder.constData(), &st) == 0 ? (st.st_mode & 0666) : 0600;
    // O_EXCL makes this fail if a file of that name has appeared since the caller looked, so an
    // existing database is not taken over as a new one.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw DbError(err::CannotOpen,
                      QStringLiteral("Could not make '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    ::fchmod(fd, mode);  // the mode as meant, whatever the umask
    ::close(fd);
}

// ---------------------------------------------------------------------------
// Table definitions in the file's form

bool isText(FieldType type) { return type == FieldType::Text || type == FieldType::Memo; }

// Builds the column in the order name, type, key, rules, collation. SQLite accepts one primary key
// per table, so with inTableKey the column's own PRIMARY KEY is left out and createTable's closing
// clause states the key instead. AUTOINCREMENT is valid only right after a column's PRIMARY KEY,
// so it goes with it.
QString columnDefinition(const FieldDef& field, bool inTableKey) {
    QString decl = quoteIdentifier(field.name);
    if (const QString type = declaredType(field.type, field.size); !type.isEmpty())
        decl += QLatin1Char(' ') + type;
    if (field.primaryKey && !inTableKey) {
        decl += QStringLiteral(" PRIMARY KEY");
        if (field.autoIncrement)
            decl += QStringLiteral(" AUTOINCREMENT");
    }
    decl += columnRules(field, [](const QString& name) { return name; });
    // NOCASE here means the collation installCaseRules gave this connection, so comparisons,
    // sorting and unique indexes on the column fold accented letters too.
    if (isText(field.type))
        decl += QStringLiteral(" COLLATE NOCASE");
    return decl;
}

// Reads the identifier at the start of a column definition; end receives
// where it stops.
QString leadingIdentifier(const QString& def, int* end) {
    int i = 0;
    while (i < def.size() && def[i].isSpace())
        ++i;
    // A blank definition leaves end untouched, so callers set it to a value before the call.
    if (i >= def.size())
        return {};
    const QChar open = def[i];
    if (open == '"' || open == '`' || open == '[') {
        // A bracketed name closes with another character than it opens with; the other quotes
        // close with themselves. For "Name" TEXT, with its quotes, the closing quote is at 5, so
        // end becomes 6 and the name comes back without quotes.
        const QChar close = open == '[' ? QChar(']') : open;
        const int j = static_cast<int>(def.indexOf(close, i + 1));
        *end = j + 1;
        return def.mid(i + 1, j - i - 1);
    }
    int j = i;
    while (j < def.size() && (def[j].isLetterOrNumber() || def[j] == '_'))
        ++j;
    *end = j;
    return def.mid(i, j - i);
}

// Keeps the name as written and everything from the first constraint word on, and replaces what
// stands between them. Name VARCHAR(20) NOT NULL, retyped to TEXT as text, becomes Name TEXT NOT
// NULL COLLATE NOCASE. Without a constraint word, all that followed the name is dropped as the old
// type.
QString retypedDefinition(const QString& def, const QString& type, bool text) {
    int nameEnd = 0;
    leadingIdentifier(def, &nameEnd);
    static const QRegularExpression constraint(
        QStringLiteral(R"(\b(CONSTRAINT|PRIMARY|NOT|NULL|UNIQUE|CHECK|DEFAULT|COLLATE|REFERENCES|GENERATED|AS)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString rest = def.mid(nameEnd);
    const auto m = constraint.match(rest);
    QString constraints = m.hasMatch() ? rest.mid(m.capturedStart()) : QString();
    // A column that becomes text must compare like those columnDefinition makes. A collation
    // already named is kept, since a second one would contradict it.
    if (text && !constraints.contains(QLatin1String("COLLATE"), Qt::CaseInsensitive))
        constraints += QStringLiteral(" COLLATE NOCASE");
    return def.left(nameEnd) + QLatin1Char(' ') + type + (constraints.isEmpty() ? QString() : QLatin1Char(' ') + constraints.trimmed());
}

// ---------------------------------------------------------------------------
// Waiting for another connection's write

// SQLite's busy handler for the connection: while another connection holds
// the file, the write sleeps in short steps up to the write wait, and the
// operator is told once it has waited a while (and again while it lasts);
// after that SQLite refuses the write as busy. Runs in the thread that
// writes, inside SQLite.
class WriteWaiter {
public:
    explicit WriteWaiter(ConnectionState& state) : state_(state) {}

    // SQLite keeps the address of this object and calls back through it, so the waiter must stay
    // where it is while the connection is in use. A connection has one busy handler: a later call
    // replaces the wait, and setting SQLite's own busy timeout would remove this handler. Without
    // a handle only the limit is noted.
    void install(sqlite3* handle, int ms) {
        waitMs_ = ms;
        if (handle)
            sqlite3_busy_handler(handle, &WriteWaiter::waitOnce, this);
    }

    // The statement has ended, saved or refused: a notice given goes.
    void ended() { teller_.reset(); }

    // Ends the wait of the statement it guards however it leaves.
    class Guard {
    public:
        explicit Guard(WriteWaiter& waiter) : waiter_(waiter) {}
        ~Guard() { waiter_.ended(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        WriteWaiter& waiter_;
    };

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int kStepMs = 20;

    static int waitOnce(void* self, int count) { return static_cast<WriteWaiter*>(self)->waitOnce(count); }

    // SQLite passes how often it has already called for the same lock, so a count of 0 starts a
    // new wait and its clock. Returning 0 makes SQLite give up with its busy error; anything else
    // makes it try the lock again.
    int waitOnce(int count) {
        const auto now = Clock::now();
        if (count == 0)
            since_ = now;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - since_).count();
        if (waited >= waitMs_)
            return 0;
        // Told once it is long, and again now and then while it lasts.
        if (!teller_)
            teller_.emplace(state_, writeWaitText());
        teller_->tick();
        // The last sleep is cut to what is left: with a limit of 1000 ms and 990 ms waited, it
        // sleeps 10 ms instead of 20. The check above has returned already when nothing is left,
        // so the time is above zero.
        sqlite3_sleep(static_cast<int>(std::min<long long>(kStepMs, waitMs_ - waited)));
        return 1;
    }

    ConnectionState& state_;
    int waitMs_ = kWriteWaitMs;
    Clock::time_point since_;
    std::optional<detail::WaitTeller> teller_;
};

// ---------------------------------------------------------------------------
// The engine

// A statement's rows as the Qt driver reads them from the file.
class FileRows final : public ResultRows {
public:
    // Takes a query that has already run and keeps it, so the statement stays open on the file as
    // long as this object lives. It stands before the first row until next() is called.
    explicit FileRows(QSqlQuery query) : query_(std::move(query)) {}

    bool next() override { return query_.next(); }
    QVariant value(int column) const override { return query_.value(column); }
    bool isNull(int column) const override { return query_.isNull(column); }
    int rowsAffected() const override { return query_.numRowsAffected(); }

    QStringList fieldNames() const override {
        QStringList names;
        const QSqlRecord record = query_.record();
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        return names;
    }

    // Asks SQLite itself for the type words of the table definition. A result column that is an
    // expression has none and gets a null string. The list has one entry per column even when the
    // statement handle cannot be had, so callers may index it by column.
    std::vector<QString> declaredTypes() const override {
        const int count = query_.record().count();
        std::vector<QString> types(static_cast<size_t>(count));
        const QVariant h = query_.result()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0)
            return types;
        auto* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        if (!stmt)
            return types;
        for (int i = 0; i < count; ++i) {
            const char* t = sqlite3_column_decltype(stmt, i);
            types[static_cast<size_t>(i)] = t ? QString::fromUtf8(t) : QString();
        }
        return types;
    }

private:
    QSqlQuery query_;
};

class FilePrepared final : public PreparedStatement {
public:
    // Preparing in the constructor means a statement with an error throws here, and an object that
    // exists can be run. The engine's waiter is held by reference, so the statement must not
    // outlive the engine.
    FilePrepared(ConnectionState& state, WriteWaiter& waiter, const QString& sql)
        : state_(state), waiter_(waiter), sql_(sql), query_(state.connection()) {
        query_.setForwardOnly(true);
        if (!query_.prepare(sql_))
            throw state_.engineOf().errorFor(query_.lastError(), sql_);
    }

    int execute(const QVariantList& params) override {
        run(params);
        // Read before finish(), since Qt reports -1 for a query that is no longer active.
        const int affected = query_.numRowsAffected();
        // Done with this run; the statement stays prepared for the next.
        query_.finish();
        return affected;
    }

    qint64 insert(const QVariantList& params, int* rows) override {
        run(params);
        // The key comes from the rows of this run, so it must be read before finish() lets them
        // go.
        const qint64 key = detail::returnedKey(query_, rows);
        query_.finish();
        return key;
    }

private:
    void run(const QVariantList& params) {
        for (int i = 0; i < params.size(); ++i)
            query_.bindValue(i, detail::toSql(params[i]));
        // Lives until run() is left, so a notice about waiting is withdrawn both after success and
        // when the error below is thrown.
        const WriteWaiter::Guard waited(waiter_);
        if (!query_.exec()) {
            // errorFor asks the connection for its latest error, so the error is built before
            // finish() touches the statement again.
            const DbError error = state_.engineOf().errorFor(query_.lastError(), sql_);
            query_.finish();
            throw error;
        }
    }

    ConnectionState& state_;
    WriteWaiter& waiter_;
    QString sql_;
    QSqlQuery query_;
};

class FileEngine final : public Engine {
public:
    // Needs an open connection, because the busy handler is installed on its handle at once. That
    // is why file::open opens the database before it makes the engine.
    explicit FileEngine(ConnectionState& state) : state_(state), waiter_(state) { setWriteWait(state.busyTimeoutMs); }

    bool isServer() const override { return false; }
    sqlite3* fileHandle() override { return handleOf(state_.connection()); }
    void setWriteWait(int ms) override { waiter_.install(fileHandle(), ms); }

    // The statement has been executed when this returns, so its errors are thrown here and not at
    // the first next().
    std::unique_ptr<ResultRows> run(const QString& sql, const QVariantList& params) override {
        return std::make_unique<FileRows>(query(sql, params));
    }

    std::unique_ptr<PreparedStatement> prepare(const QString& sql) override {
        return std::make_unique<FilePrepared>(state_, waiter_, sql);
    }

    // Each write as the program runs it alone (prepared once and kept), in
    // a savepoint or a transaction of the batch's own.
    void runBatch(std::vector<BatchedWrite>& writes, bool eachOnItsOwn) override {
        // Runs the list in order and marks each item kept as soon as it has succeeded, so after a
        // failure the marks show how far it came.
        const auto runAll = [&] {
            for (BatchedWrite& write : writes) {
                if (write.read) {
                    // The rows object is a temporary that ends with this line, so the read is
                    // closed before the next write starts.
                    write.cells = detail::cellsOf(*run(write.sql, write.params));
                    write.kept = true;
                    continue;
                }
                PreparedStatement* statement = detail::cachedWrite(state_, write.sql);
                if (!statement)
                    throw DbError(err::General, QStringLiteral("'%1' is not a write.").arg(write.sql));
                if (write.returnsKey)
                    write.key = statement->insert(write.params, &write.rows);
                else
                    write.rows = statement->execute(write.params);
                write.kept = true;
            }
        };
        // Nothing is undone here on a failure: if the third write throws, the first two stay done
        // and marked as kept.
        if (eachOnItsOwn) {
            runAll();
            return;
        }
        // SQLite refuses BEGIN inside a transaction, so a batch that starts within one uses a
        // savepoint. Undoing it then takes back the batch alone and leaves the caller's earlier
        // writes in place.
        const bool own = state_.depth == 0;
        const QString savepointName = QStringLiteral("plankora_batch");
        own ? begin() : savepoint(savepointName);
        try {
            runAll();
            own ? commit() : release(savepointName);
        } catch (...) {
            // The whole batch is about to be undone, so the marks runAll set are taken back: when
            // the third write fails, the first two had been marked already.
            for (BatchedWrite& write : writes)
                write.kept = false;
            try {
                // May find nothing left to undo, as commit() rolls back by itself when it fails.
                // That second error is dropped so that the caller gets the one that stopped the
                // batch.
                own ? rollback() : undoSavepoint(savepointName);
            } catch (const DbError&) {
                // Ended with the failure already.
            }
            throw;
        }
    }

    // IMMEDIATE takes the write lock at the start, so any wait for another writer happens here. A
    // plain BEGIN would take it at the first write, when SQLite can refuse a transaction that has
    // already read without waiting. A read-only connection cannot take that lock and uses the
    // plain form.
    void begin() override { query(state_.readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"), {}); }
    // A COMMIT the file refuses (a deferred relation, say) leaves the
    // transaction open: it is rolled back here, so a failed commit ends it
    // as on a server.
    void commit() override {
        try {
            query(QStringLiteral("COMMIT"), {});
        } catch (const DbError&) {
            try {
                rollback();
            } catch (const DbError&) {
                // Ended with the failure already.
            }
            throw;
        }
    }
    void rollback() override { query(QStringLiteral("ROLLBACK"), {}); }
    // The name goes into the statement unquoted, here and in the two methods below, so it must be
    // a plain identifier.
    void savepoint(const QString& name) override { query(QStringLiteral("SAVEPOINT ") + name, {}); }
    void release(const QString& name) override { query(QStringLiteral("RELEASE ") + name, {}); }
    void undoSavepoint(const QString& name) override {
        // ROLLBACK TO undoes the changes but leaves the savepoint itself open; the RELEASE after
        // it removes it.
        query(QStringLiteral("ROLLBACK TO ") + name, {});
        query(QStringLiteral("RELEASE ") + name, {});
    }

    QStringList tableNames() override {
        // The names left out belong to SQLite's own tables, such as sqlite_sequence.
        return names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    }
    QStringList viewNames() override {
        return names(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
    }
    bool tableExists(const QString& table) override {
        return query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {table}).next();
    }
    std::optional<QString> viewName(const QString& name) override {
        QSqlQuery v = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' AND name = ?"), {name});
        if (v.next())
            return v.value(0).toString();
        return std::nullopt;
    }

    std::vector<ColumnInfo> tableColumns(const QString& table) override {
        std::vector<ColumnInfo> columns;
        QSqlQuery q = query(QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid"), {table});
        while (q.next())
            columns.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0, q.value(3).toInt()});
        return columns;
    }

    // The name asked for is first matched against the indexes the table really has; without a
    // match the list is empty and no error is thrown.
    QStringList indexColumns(const QString& table, const QString& indexName) override {
        const QString resolved =
            sql::indexNamed(names(QStringLiteral("SELECT name FROM pragma_index_list(?)"), {table}), table, indexName);
        if (resolved.isEmpty())
            return {};
        return names(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {resolved});
    }

    QString rowIdColumn(const QString&) override { return QStringLiteral("rowid"); }
    QString quoteName(const QString& name) override { return sql::quoteName(name); }

    // With a key list, the key is one clause after the columns: fields A and B with key A, B end
    // in PRIMARY KEY (A, B), and no column carries a key of its own. With an empty list, the field
    // marked as primary key carries it.
    void createTable(const QString& table, const std::vector<FieldDef>& fields, const QStringList& primaryKey) override {
        QStringList parts;
        for (const auto& field : fields)
            parts << columnDefinition(field, !primaryKey.isEmpty());
        if (!primaryKey.isEmpty()) {
            QStringList key;
            for (const auto& column : primaryKey)
                key << quoteIdentifier(column);
            parts << QStringLiteral("PRIMARY KEY (%1)").arg(key.join(QStringLiteral(", ")));
        }
        query(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(table), parts.join(QStringLiteral(", "))), {});
    }

    // SQLite limits what can be added to an existing table: it refuses a PRIMARY KEY column, and a
    // NOT NULL one without a default other than NULL. Such a field ends in an error from here.
    void addColumn(const QString& table, const FieldDef& field) override {
        query(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(quoteIdentifier(table), columnDefinition(field, false)), {});
    }

    // SQLite also changes the column's name where the table's indexes, triggers and views use it.
    void renameColumn(const QString& table, const QString& from, const QString& to) override {
        query(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(quoteIdentifier(table), quoteIdentifier(from), quoteIdentifier(to)),
            {});
    }

    void retypeColumn(const QString& table, const QString& name, FieldType type, int size) override;

    int fileValue(FileValue which) override {
        QSqlQuery q = query(which == FileValue::UserVersion ? QStringLiteral("PRAGMA user_version") : QStringLiteral("PRAGMA application_id"),
                          {});
        return q.next() ? q.value(0).toInt() : 0;
    }

    void setFileValue(FileValue which, int value) override {
        query(QStringLiteral("PRAGMA %1 = %2")
                .arg(which == FileValue::UserVersion ? QStringLiteral("user_version") : QStringLiteral("application_id"))
                .arg(value),
            {});
    }

    // Adds its findings to lines and compares the whole list at the end, so the caller must pass
    // an empty one. A sound file gives the single line ok; a broken relation adds a line after it,
    // and the result is then false.
    bool integrityCheck(QStringList& lines, bool relationsToo) override {
        try {
            QSqlQuery q = query(QStringLiteral("PRAGMA integrity_check"), {});
            while (q.next())
                lines << q.value(0).toString();
            if (relationsToo) {
                QSqlQuery fk = query(QStringLiteral("PRAGMA foreign_key_check"), {});
                while (fk.next())
                    lines << QStringLiteral("row %1 of %2 refers to a missing row of %3")
                                 .arg(fk.value(1).toString(), fk.value(0).toString(), fk.value(2).toString());
            }
        } catch (const DbError& e) {
            // Damage can make the check itself fail. That counts as a finding and goes into the
            // list, while other errors, such as a busy file, say nothing about the file's state
            // and are passed on.
            if (e.number() != err::Damaged)
                throw;
            lines << e.description();
        }
        return lines == QStringList{QStringLiteral("ok")};
    }

    // SQLite refuses VACUUM inside a transaction, so none may be open.
    void compact() override { query(QStringLiteral("VACUUM"), {}); }

    void overwriteWith(const QString& sourcePath) override;

    std::optional<qint64> lastKeyGiven(const QString& table) override {
        QSqlQuery q = query(QStringLiteral("SELECT MAX(seq) FROM sqlite_sequence WHERE name = ?"), {table});
        // MAX over no rows still gives one row, holding NULL, so a table without a counter shows
        // up as a null value and not as a missing row.
        if (!q.next() || q.value(0).isNull())
            return std::nullopt;
        return q.value(0).toLongLong();
    }

    void keepKeysAbove(const QString& table, qint64 key) override {
        // MAX with two arguments picks the larger, so the counter is not lowered: with 50 stored,
        // a key of 40 leaves 50 and a key of 60 makes it 60. A table without a row in
        // sqlite_sequence is left as it is.
        query(QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"), {key, table});
    }

    // An index stores its entries in the order its collation gave when they were written. Entries
    // ordered by another NOCASE would be searched wrongly by this connection's, so they are sorted
    // anew.
    void rebuildCaseInsensitiveIndexes() override { query(QStringLiteral("REINDEX NOCASE"), {}); }

    // A file beside the database, locked by the process that holds the
    // mark: the workstations that share a file run on this machine, and a
    // process that ends lets its lock go, so a mark is never left behind.
    bool tryHold(int kind, int id) override {
        // A mark this connection took earlier is settled by holding() alone. If another run has it
        // by now the answer is false, without a new attempt; holding() has dropped the entry, so a
        // later call tries afresh.
        if (const auto own = holding(kind, id))
            return *own;
        auto mark = FileMark::take(markPath(kind, id));
        if (!mark)
            return false;
        marks_.emplace(std::pair{kind, id}, std::move(*mark));
        return true;
    }
    // A run on this machine that has ended has let its lock go with its
    // process, and left its file: there is nothing to wait for. A mark
    // whose file is not there may be a running workstation's whose file
    // was taken away: it is not taken.
    bool takeHoldOfEndedRun(int kind, int id) override {
        if (const auto own = holding(kind, id))
            return *own;
        auto mark = FileMark::take(markPath(kind, id), FileMark::Missing::Held);
        if (!mark)
            return false;
        marks_.emplace(std::pair{kind, id}, std::move(*mark));
        return true;
    }
    // More than a look: holding() may make the mark's file again, or drop a mark that was lost.
    bool holdsNow(int kind, int id) override { return holding(kind, id).value_or(false); }
    void releaseHold(int kind, int id) override { marks_.erase({kind, id}); }
    void releaseHolds() override { marks_.clear(); }

    // Must be called before anything else runs on the connection, since SQLite keeps only the
    // outcome of its latest call. The handle's extended code is preferred as it tells the kinds of
    // constraint apart; Qt's code serves when there is no handle or it reports no error.
    DbError errorFor(const QSqlError& error, const QString& sql) override {
        int code = 0;
        int systemError = 0;
        if (state_.open)
            if (sqlite3* h = handleOf(state_.connection())) {
                code = sqlite3_extended_errcode(h);
                systemError = sqlite3_system_errno(h);
            }
        if (code == 0 || code == SQLITE_OK)
            code = error.nativeErrorCode().toInt();
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        return file::errorForCode(code, text, sql, systemError);
    }

private:
    // Runs a statement and gives the driver's query over its rows.
    QSqlQuery query(const QString& sql, const QVariantList& params) {
        QSqlQuery q(state_.connection());
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            throw errorFor(q.lastError(), sql);
        for (int i = 0; i < params.size(); ++i)
            q.bindValue(i, detail::toSql(params[i]));
        // The guard covers the execution, where the busy handler may have put up a notice, and
        // takes it away whether exec succeeds or fails.
        const WriteWaiter::Guard waited(waiter_);
        if (!q.exec())
            throw errorFor(q.lastError(), sql);
        return q;
    }

    QStringList names(const QString& sql, const QVariantList& params = {}) {
        QStringList result;
        QSqlQuery q = query(sql, params);
        while (q.next())
            result << q.value(0).toString();
        return result;
    }

    // For a database at /data/plan.db, kind 1 and id 3 give /data/plan.db.hold-1-3. Workstations
    // must come to the same path to meet at the same mark.
    QString markPath(int kind, int id) const { return state_.path + QStringLiteral(".hold-%1-%2").arg(kind).arg(id); }
    // For a mark this connection took: whether it still holds it, its file
    // made again where it was taken away; none for a mark it never took.
    std::optional<bool> holding(int kind, int id) {
        const auto it = marks_.find({kind, id});
        if (it == marks_.end())
            return std::nullopt;
        if (it->second.keep())
            return true;
        marks_.erase(it);  // another run made and holds it now
        return false;
    }

    ConnectionState& state_;
    WriteWaiter waiter_;
    // The marks of a running workstation this connection holds.
    std::map<std::pair<int, int>, FileMark> marks_;
};

// SQLite cannot change a column's type in place. The table's own CREATE text is edited for one
// column, a second table is made from it, the rows are copied, and it takes the old name. It
// begins its own transaction, so the caller must not have one open.
void FileEngine::retypeColumn(const QString& table, const QString& name, FieldType type, int size) {
    QSqlQuery t = query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table});
    t.next();
    const QString createSql = t.value(0).toString();
    // A statement still reading the schema would make SQLite refuse the DROP TABLE below as
    // locked.
    t.finish();
    // Indexes and triggers of the table, and the views, which name the
    // table and are made anew around it.
    const QStringList dependents = names(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger') AND sql IS NOT NULL"), {table});
    QStringList views;
    QStringList viewNames;
    QSqlQuery vq = query(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'view' ORDER BY rowid"), {});
    while (vq.next()) {
        viewNames << vq.value(0).toString();
        views << vq.value(1).toString();
    }
    vq.finish();

    // The text between the first and the last parenthesis is the column list; what follows is kept
    // for the new table. In CREATE TABLE T (a INT, b TEXT) STRICT, the list is a INT, b TEXT and
    // STRICT is carried over.
    const auto open = createSql.indexOf(QLatin1Char('('));
    const auto close = createSql.lastIndexOf(QLatin1Char(')'));
    QStringList columns = sql::splitTopLevel(createSql.mid(open + 1, close - open - 1));
    for (auto& def : columns) {
        int end = 0;
        // Columns stand before table constraints in a definition, so the search meets the column
        // before a clause such as PRIMARY KEY (...). Without a match the table is rebuilt with its
        // definition unchanged.
        if (leadingIdentifier(def, &end).compare(name, Qt::CaseInsensitive) == 0) {
            def = retypedDefinition(def, declaredType(type, size), isText(type));
            break;
        }
    }
    const QString temp = table + QStringLiteral("__rebuild");
    const QString newSql =
        QStringLiteral("CREATE TABLE %1 (%2)%3").arg(quoteIdentifier(temp), columns.join(QLatin1Char(',')), createSql.mid(close + 1));

    // Relations must not act while the table is dropped and rebuilt; the
    // switch only works outside a transaction.
    query(QStringLiteral("PRAGMA foreign_keys = OFF"), {});
    try {
        begin();
        try {
            // While the old table is gone, a view that names it would make SQLite refuse the
            // RENAME below, so the views are dropped first and made again last.
            for (const auto& v : viewNames)
                query(QStringLiteral("DROP VIEW %1").arg(quoteIdentifier(v)), {});
            query(newSql, {});
            // Values go across by position, so the new table must keep the column order. SQLite
            // converts them as they are stored: the text 12 becomes a number in an INTEGER column,
            // while abc stays text.
            query(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoteIdentifier(temp), quoteIdentifier(table)), {});
            query(QStringLiteral("DROP TABLE %1").arg(quoteIdentifier(table)), {});
            query(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoteIdentifier(temp), quoteIdentifier(table)), {});
            // DROP TABLE took the indexes and triggers with it. The indexes SQLite makes itself
            // for UNIQUE and PRIMARY KEY have no SQL text and came back with the CREATE TABLE, so
            // they are not in this list.
            for (const auto& sql : dependents)
                query(sql, {});
            for (const auto& sql : views)
                query(sql, {});
            // With relations switched off nothing was checked on the way, so it is done here while
            // the change can still be undone. The check covers the whole database, so a row
            // without its related record from before also stops the change.
            QSqlQuery check = query(QStringLiteral("PRAGMA foreign_key_check"), {});
            const bool orphans = check.next();
            const QString orphanTable = orphans ? check.value(0).toString() : QString();
            check.finish();
            if (orphans)
                throw DbError(err::RelatedRecordRequired,
                              QStringLiteral("Changing '%1' would leave rows of '%2' without their related record.").arg(table, orphanTable));
        } catch (...) {
            try {
                rollback();
            } catch (const DbError&) {
                // Ended with the failure already.
            }
            throw;
        }
        // Stands outside the inner try because commit() rolls back by itself when it fails; the
        // outer handler then has just the relations to switch on.
        commit();
    } catch (...) {
        // Runs after the transaction has ended, as SQLite ignores this switch inside one. Left
        // out, the connection would go on without checking relations.
        query(QStringLiteral("PRAGMA foreign_keys = ON"), {});
        throw;
    }
    query(QStringLiteral("PRAGMA foreign_keys = ON"), {});
}

// Copies the source's pages into the database this connection has open, through SQLite's backup
// calls, so the connection and its handle stay in use with the new content.
void FileEngine::overwriteWith(const QString& sourcePath) {
    sqlite3* target = fileHandle();
    if (!target)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    sqlite3* source = nullptr;
    const QByteArray name = QFile::encodeName(sourcePath);
    // Without the CREATE flag a missing source is an error; with it, SQLite would make an empty
    // database and that would be copied over this one.
    if (sqlite3_open_v2(name.constData(), &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString text = source ? QString::fromUtf8(sqlite3_errmsg(source)) : QString();
        // SQLite usually gives a handle even when opening fails, and it must be closed too;
        // closing null does nothing.
        sqlite3_close(source);
        throw DbError(err::CannotOpen, QStringLiteral("Could not open '%1': %2").arg(sourcePath, text));
    }
    // Stands if the backup cannot even be started, so that case ends in the error below.
    int rc = SQLITE_ERROR;
    if (sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main")) {
        // A page count of -1 copies everything in one step, which ends in SQLITE_DONE. Finishing
        // is needed whatever the step gave, to release the backup; its result replaces DONE, but
        // an error from the step is kept.
        rc = sqlite3_backup_step(copy, -1);
        const int finished = sqlite3_backup_finish(copy);
        if (rc == SQLITE_DONE)
            rc = finished;
    }
    // SQLite records backup errors on the destination connection, so the text comes from target.
    const QString text = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close(source);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        // The low byte of an extended code is its primary code: 517, a form of busy, gives 5,
        // which is SQLITE_BUSY.
        const int primary = rc & 0xff;
        const int number = primary == SQLITE_BUSY || primary == SQLITE_LOCKED                 ? err::Busy
                           : primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? err::Damaged
                                                                                   : err::General;
        throw DbError(number, QStringLiteral("Could not write '%1' over '%2': %3").arg(sourcePath, state_.path, text));
    }
}

}  // namespace

namespace file {

// Goes from the specific to the general: a full disk, the kinds of constraint, the primary codes,
// and last the message text for errors that share SQLite's general code. What matches nothing
// stays err::General with SQLite's own text.
DbError errorForCode(int code, const QString& text, const QString& sql, int systemError) {
    const QString lower = text.toLower();
    const int primary = code & 0xff;
    // A write or open that fails for lack of space can come back as a plain I/O or open error. The
    // system's error number shows the real cause, a full disk or a used-up quota, so this is
    // tested before those codes get their own numbers.
    if (primary == SQLITE_FULL || ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && (systemError == ENOSPC || systemError == EDQUOT)))
        return DbError(err::DiskError, QStringLiteral("the disk is full (%1)").arg(text));

    int number = err::General;
    // The text is tested as well because the code may be just the primary one, which is the same
    // for all constraints.
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY ||
        lower.contains(QLatin1String("unique constraint failed"))) {
        number = err::DuplicateKey;
    } else if (code == SQLITE_CONSTRAINT_FOREIGNKEY || lower.contains(QLatin1String("foreign key constraint failed"))) {
        // SQLite reports both sides of a relation alike, so the statement decides: deleting a
        // customer who has orders gives HasRelatedRecords, and adding an order without its
        // customer gives RelatedRecordRequired. Statements other than DELETE, an UPDATE or COMMIT
        // included, count as the second kind.
        number = sql::firstWord(sql) == QLatin1String("DELETE") ? err::HasRelatedRecords : err::RelatedRecordRequired;
    } else if (code == SQLITE_CONSTRAINT_NOTNULL || lower.contains(QLatin1String("not null constraint failed"))) {
        number = err::FieldRequired;
    } else if (code == SQLITE_CONSTRAINT_CHECK || lower.contains(QLatin1String("check constraint failed"))) {
        number = err::ValidationRule;
    } else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        return busyError();
    } else if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        number = err::Damaged;
    } else if (primary == SQLITE_READONLY) {
        number = err::ReadOnly;
    } else if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM) {
        number = err::CannotOpen;
    } else if (primary == SQLITE_IOERR || primary == SQLITE_FULL) {
        number = err::DiskError;
    } else if (lower.contains(QLatin1String("no such table"))) {
        number = err::NoSuchTable;
    } else if (lower.contains(QLatin1String("no such column"))) {
        number = err::TooFewParameters;
    } else if (lower.contains(QLatin1String("syntax error"))) {
        number = err::SyntaxError;
    }
    return DbError(number, text);
}

// The caller owns the statement returned and must finalize it. Only the first statement of the
// text is compiled; anything after it is ignored.
sqlite3_stmt* prepareForCursor(sqlite3* handle, const QString& sql) {
    if (!handle)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(handle, text.constData(), static_cast<int>(text.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw errorForCode(sqlite3_extended_errcode(handle), QString::fromUtf8(sqlite3_errmsg(handle)), sql,
                           sqlite3_system_errno(handle));
    // SQLite accepts text that is blank or just a comment and gives no statement for it, so
    // success alone does not mean there is something to run.
    if (!stmt)
        throw DbError(err::SyntaxError, QStringLiteral("No statement in '%1'.").arg(sql));
    return stmt;
}

void open(ConnectionState& state, const QString& path, const OpenOptions& options) {
    const QFileInfo info(path);
    // A read-only opening does not make a file, even when create is set.
    if (!info.exists() && (!options.create || options.readOnly))
        throw DbError(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // SQLite would take an empty file for a new database; an existing file
    // with nothing in it has lost its data and is no database of ours.
    if (info.exists() && info.size() == 0 && !options.create)
        throw DbError(err::Damaged, QStringLiteral("'%1' is empty: it is not a database.").arg(path));
    if (!info.exists())
        makeEmptyFile(info.absoluteFilePath());

    state.path = info.absoluteFilePath();
    state.readOnly = options.readOnly;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), state.connectionName);
        db.setDatabaseName(state.path);
        // The wait for another connection's write is the engine's own (WriteWaiter).
        if (options.readOnly)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            const QString text = db.lastError().text();
            state.close();
            throw DbError(err::CannotOpen, QStringLiteral("Could not open '%1': %2").arg(path, text));
        }
        sqlite3* h = handleOf(db);
        // Without extended codes a repeated key and a broken relation would both arrive as the
        // plain constraint code.
        if (h)
            sqlite3_extended_result_codes(h, 1);
        // Comes before the first statement, so no text is compared by SQLite's own rules. A
        // missing handle also gives false here, which keeps a connection without these rules from
        // being used.
        if (!installCaseRules(h)) {
            state.close();
            throw DbError(err::CannotOpen, QStringLiteral("Could not open '%1': its text comparison could not be set up.").arg(path));
        }
    }
    // Set before the engine runs anything, because errorFor asks the handle for its codes only
    // while the state is open.
    state.open = true;
    state.engine = std::make_unique<FileEngine>(state);
    Engine& engine = *state.engine;

    try {
        // Set before the file is first read: a file in WAL mode is then kept
        // under an exclusive lock instead of shared memory, which every other
        // process that has it open refuses.
        if (options.exclusive)
            engine.run(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), {});
        // SQLite reads the file lazily: make it show now whether it is a database.
        engine.run(QStringLiteral("SELECT count(*) FROM sqlite_master"), {});
        // The locking mode alone locks nothing until the file is used. This empty transaction
        // takes the exclusive lock now, and in that mode COMMIT does not give it back, so others
        // stay out until the connection closes.
        if (options.exclusive) {
            engine.run(QStringLiteral("BEGIN EXCLUSIVE"), {});
            engine.run(QStringLiteral("COMMIT"), {});
        }
        // SQLite falls back to reading a file it may not write.
        if (!options.readOnly) {
            sqlite3* h = engine.fileHandle();
            if (h && sqlite3_db_readonly(h, "main") == 1)
                throw DbError(err::ReadOnly, QStringLiteral("'%1' cannot be written: the file or its folder is read-only.").arg(path));
        }
        // SQLite keeps this switch per connection and not in the file, so it has to be set at
        // every opening.
        engine.run(QStringLiteral("PRAGMA foreign_keys = ON"), {});
        // WAL mode is recorded in the file itself and lasts beyond this connection, so setting it
        // is a write that a read-only opening must not try.
        if (options.wal && !options.readOnly)
            engine.run(QStringLiteral("PRAGMA journal_mode = WAL"), {});
    } catch (const DbError& e) {
        // Closing first means a failed opening leaves no half-set-up connection behind; the error
        // caught carries its own text and can still be read afterwards.
        state.close();
        if (e.number() == err::Damaged)
            throw DbError(err::Damaged, QStringLiteral("'%1' is damaged or is not a database: %2").arg(path, e.description()));
        // A busy file means in use only when sole use was asked for; otherwise the busy error goes
        // on to the caller as it is.
        if (options.exclusive && e.number() == err::Busy)
            throw DbError(err::FileInUse, QStringLiteral("'%1' is in use by another program or workstation.").arg(path));
        if (e.number() == err::ReadOnly)
            throw DbError(err::ReadOnly, QStringLiteral("'%1' cannot be written: %2").arg(path, e.description()));
        throw;
    }
}

}  // namespace file
}  // namespace plankora::db
