#include "Database.h"

#include "QueryDef.h"
#include "Recordset.h"
#include "TableDef.h"
#include "detail.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>

#include <sqlite3.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace plankora::db {

DbError::DbError(int number, const QString& description)
    : std::runtime_error(QStringLiteral("%1: %2").arg(number).arg(description).toStdString()),
      number_(number),
      description_(description) {}

DbError busyError() {
    return DbError(err::Busy, QStringLiteral("Another workstation is writing to the database and did not finish in time, "
                                             "so nothing was saved. Please try again in a moment."));
}

namespace {

sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

QString newConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("plankora-db-%1").arg(++counter);
}

}  // namespace

// ---------------------------------------------------------------------------
// Connection state

ConnectionState::~ConnectionState() { close(); }

void ConnectionState::close() {
    if (connectionName.isEmpty())
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    connectionName.clear();
    open = false;
    depth = 0;
}

QSqlDatabase ConnectionState::connection() const {
    if (!open)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    return QSqlDatabase::database(connectionName, false);
}

// ---------------------------------------------------------------------------
// Values and errors

namespace detail {

QString firstWord(const QString& sql) {
    static const QRegularExpression word(QStringLiteral(R"(^\s*([A-Za-z]+))"));
    const auto m = word.match(sql);
    return m.hasMatch() ? m.captured(1).toUpper() : QString();
}

QVariant toSql(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    case QMetaType::Float:
        return static_cast<double>(value.toFloat());
    case QMetaType::QString:
        // An empty text is stored as one, never as Null.
        return value.toString().isNull() ? QVariant(QStringLiteral("")) : value;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toInt();
    default:
        return value;
    }
}

ColumnKind columnKind(const QString& declaredType) {
    const QString type = declaredType.toUpper();
    if (type.startsWith(QLatin1String("BOOL")))
        return ColumnKind::Bool;
    if (type == QLatin1String("DATETIME") || type == QLatin1String("DATE"))
        return ColumnKind::Date;
    return ColumnKind::Plain;
}

QVariant fromSql(const QVariant& value, ColumnKind kind) {
    if (value.isNull())
        return QVariant();
    switch (kind) {
    case ColumnKind::Bool:
        if (value.metaType().id() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("on"))
                return true;
            return s.toDouble() != 0.0;
        }
        return value.toDouble() != 0.0;
    case ColumnKind::Date: {
        const QString s = value.toString();
        if (s.size() == 10) {
            const QDate d = QDate::fromString(s, Qt::ISODate);
            if (d.isValid())
                return d;
        }
        QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (dt.isValid())
            return dt;
        return value;
    }
    case ColumnKind::Plain:
        break;
    }
    return value;
}

QVariant fromSql(const QVariant& value, const QString& declaredType) { return fromSql(value, columnKind(declaredType)); }

}  // namespace detail

QVariant StoredValue::typed() const { return detail::fromSql(stored, kind); }

namespace detail {

sqlite3* sqliteHandle(const ConnectionState& state) { return handleOf(state.connection()); }

std::vector<QString> declaredTypes(ConnectionState& state, const QSqlQuery& query) {
    if (state.isServer())
        return server::declaredTypes(state, query);
    std::vector<QString> types;
    const int count = query.record().count();
    types.resize(static_cast<size_t>(count));
    const QVariant h = query.result()->handle();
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

DbError errorFor(const ConnectionState& state, const QSqlError& error, const QString& sql) {
    return state.open ? errorFor(state.connection(), error, sql) : errorFor(QSqlDatabase(), error, sql);
}

QStringList fieldNames(ConnectionState& state, const QSqlQuery& query) {
    if (state.isServer())
        return server::fieldNames(state, query);
    QStringList names;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

qint64 insertedKey(const ConnectionState& state, const QSqlQuery& query) {
    return state.isServer() ? state.lastInsertId : query.lastInsertId().toLongLong();
}

QString rowIdColumn(ConnectionState& state, const QString& table) {
    if (!state.isServer())
        return QStringLiteral("rowid");
    const QString key = server::keyColumn(state, table);
    return key.isEmpty() ? QString() : quoteIdentifier(key);
}

QString quoteName(ConnectionState& state, const QString& name) {
    return quoteIdentifier(state.isServer() ? server::storedName(state, name) : name);
}

std::vector<ColumnInfo> tableColumns(ConnectionState& state, const QString& table) {
    std::vector<ColumnInfo> columns;
    if (!state.isServer()) {
        QSqlQuery q = run(state, QStringLiteral("SELECT name, type, \"notnull\", pk FROM pragma_table_info(?) ORDER BY cid"), {table});
        while (q.next())
            columns.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toInt() != 0, q.value(3).toInt()});
        return columns;
    }
    const QString stored = server::storedName(state, table);
    QSqlQuery q = run(state, QStringLiteral(
        "SELECT a.attname, t.typname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
        "CASE WHEN a.attnum = ANY(i.indkey) THEN array_position(i.indkey::int2[], a.attnum) - array_lower(i.indkey::int2[], 1) + 1 "
        "ELSE 0 END "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = to_regclass(quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"), {stored});
    const QStringList names = [&] {
        QSqlQuery spelled = run(state, QStringLiteral("SELECT * FROM %1 WHERE false").arg(quoteIdentifier(stored)));
        return server::fieldNames(state, spelled);
    }();
    int i = 0;
    while (q.next()) {
        const QString domain = q.value(1).toString();
        const QString type = domain == QLatin1String("yesno")      ? QStringLiteral("BOOLEAN")
                             : domain == QLatin1String("datetime") ? QStringLiteral("DATETIME")
                             : domain == QLatin1String("citext")   ? QStringLiteral("TEXT")
                                                                   : q.value(2).toString().toUpper();
        columns.push_back({names.value(i, q.value(0).toString()), type, q.value(3).toBool(), q.value(4).toInt()});
        ++i;
    }
    return columns;
}

DbError errorFor(const QSqlDatabase& connection, const QSqlError& error, const QString& sql) {
    if (connection.isValid() && connection.driverName() == QLatin1String("QPSQL")) {
        const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
        return server::errorForState(error.nativeErrorCode(), text.trimmed(), sql);
    }
    int code = 0;
    if (connection.isValid()) {
        if (sqlite3* h = handleOf(connection))
            code = sqlite3_extended_errcode(h);
    }
    if (code == 0 || code == SQLITE_OK)
        code = error.nativeErrorCode().toInt();
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return errorForCode(code, text, sql);
}

DbError errorForCode(int code, const QString& text, const QString& sql) {
    const QString lower = text.toLower();
    const int primary = code & 0xff;

    int number = err::General;
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY ||
        lower.contains(QLatin1String("unique constraint failed"))) {
        number = err::DuplicateKey;
    } else if (code == SQLITE_CONSTRAINT_FOREIGNKEY || lower.contains(QLatin1String("foreign key constraint failed"))) {
        number = firstWord(sql) == QLatin1String("DELETE") ? err::HasRelatedRecords : err::RelatedRecordRequired;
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

QSqlQuery run(ConnectionState& state, const QString& sql, const QVariantList& params) {
    if (state.isServer())
        return server::run(state, sql, params, &state.lastInsertId);
    QSqlQuery query(state.connection());
    query.setForwardOnly(true);
    if (!execute(query, sql, params))
        throw errorFor(state, query.lastError(), sql);
    return query;
}

bool execute(QSqlQuery& query, const QString& sql, const QVariantList& params) {
    // A statement without parameters goes as it is: a server then runs it
    // without preparing it first.
    if (params.isEmpty() && query.driver()->dbmsType() == QSqlDriver::PostgreSQL)
        return query.exec(sql);
    if (!query.prepare(sql))
        return false;
    for (int i = 0; i < params.size(); ++i)
        query.bindValue(i, toSql(params[i]));
    return query.exec();
}

QString unquote(const QString& identifier) {
    QString s = identifier.trimmed();
    if (s.size() >= 2 && ((s.front() == '"' && s.back() == '"') || (s.front() == '[' && s.back() == ']') ||
                          (s.front() == '`' && s.back() == '`'))) {
        s = s.mid(1, s.size() - 2);
        s.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    }
    return s;
}

}  // namespace detail

QString quoteIdentifier(const QString& name) {
    QString s = name;
    s.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// ---------------------------------------------------------------------------
// Database

Database::Database() = default;
Database::~Database() = default;
Database::Database(const Database&) = default;
Database& Database::operator=(const Database&) = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::Database(std::shared_ptr<ConnectionState> state) : state_(std::move(state)) {}

ConnectionState& Database::state() const {
    if (!state_ || !state_->open)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    return *state_;
}

namespace {

// A new database file takes the read and write access its folder gives
// (a folder closed to others makes files closed to others). Made here rather
// than by SQLite, whose default would open it to every user.
void makeEmptyFile(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    struct stat st {};
    const mode_t mode = ::stat(folder.constData(), &st) == 0 ? (st.st_mode & 0666) : 0600;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw DbError(err::CannotOpen,
                      QStringLiteral("Could not make '%1': %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    ::fchmod(fd, mode);  // the mode as meant, whatever the umask
    ::close(fd);
}

}  // namespace

Database Database::open(const QString& path, const OpenOptions& options) {
    const QFileInfo info(path);
    if (!info.exists() && (!options.create || options.readOnly))
        throw DbError(err::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // SQLite would take an empty file for a new database; an existing file
    // with nothing in it has lost its data and is no database of ours.
    if (info.exists() && info.size() == 0 && !options.create)
        throw DbError(err::Damaged, QStringLiteral("'%1' is empty: it is not a database.").arg(path));
    if (!info.exists())
        makeEmptyFile(info.absoluteFilePath());

    auto state = std::make_shared<ConnectionState>();
    state->connectionName = newConnectionName();
    state->path = info.absoluteFilePath();
    state->readOnly = options.readOnly;
    state->queries = options.queries;

    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), state->connectionName);
        db.setDatabaseName(state->path);
        QString connectOptions = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs);
        if (options.readOnly)
            connectOptions += QStringLiteral(";QSQLITE_OPEN_READONLY");
        db.setConnectOptions(connectOptions);
        if (!db.open()) {
            const QString text = db.lastError().text();
            state->open = false;
            state->close();
            throw DbError(err::CannotOpen, QStringLiteral("Could not open '%1': %2").arg(path, text));
        }
        if (sqlite3* h = handleOf(db))
            sqlite3_extended_result_codes(h, 1);
    }
    state->open = true;

    try {
        // Set before the file is first read: a file in WAL mode is then kept
        // under an exclusive lock instead of shared memory, which every other
        // process that has it open refuses.
        if (options.exclusive)
            detail::run(*state, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        // SQLite reads the file lazily: make it show now whether it is a database.
        detail::run(*state, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        if (options.exclusive) {
            detail::run(*state, QStringLiteral("BEGIN EXCLUSIVE"));
            detail::run(*state, QStringLiteral("COMMIT"));
        }
        // SQLite falls back to reading a file it may not write.
        if (!options.readOnly) {
            sqlite3* h = handleOf(state->connection());
            if (h && sqlite3_db_readonly(h, "main") == 1)
                throw DbError(err::ReadOnly, QStringLiteral("'%1' cannot be written: the file or its folder is read-only.").arg(path));
        }
        detail::run(*state, QStringLiteral("PRAGMA foreign_keys = ON"));
        if (options.wal && !options.readOnly)
            detail::run(*state, QStringLiteral("PRAGMA journal_mode = WAL"));
    } catch (const DbError& e) {
        state->close();
        if (e.number() == err::Damaged)
            throw DbError(err::Damaged, QStringLiteral("'%1' is damaged or is not a database: %2").arg(path, e.description()));
        if (options.exclusive && e.number() == err::Busy)
            throw DbError(err::FileInUse, QStringLiteral("'%1' is in use by another program or workstation.").arg(path));
        if (e.number() == err::ReadOnly)
            throw DbError(err::ReadOnly, QStringLiteral("'%1' cannot be written: %2").arg(path, e.description()));
        throw;
    }
    return Database(std::move(state));
}

Database Database::open(const ServerAddress& server, const OpenOptions& options) {
    auto state = std::make_shared<ConnectionState>();
    state->connectionName = newConnectionName();
    state->engine = Engine::Server;
    state->server = server;
    state->queries = options.queries;
    detail::server::open(*state, options);
    return Database(std::move(state));
}

Database Database::open(const DatabaseLocation& location, const OpenOptions& options) {
    return location.server ? open(*location.server, options) : open(location.path, options);
}

void Database::close() {
    if (state_)
        state_->close();
}

bool Database::isOpen() const { return state_ && state_->open; }

void Database::setBusyTimeout(int ms) {
    auto& s = state();
    s.busyTimeoutMs = ms;
    if (s.isServer())
        detail::run(s, QStringLiteral("SET lock_timeout = %1").arg(ms));
    else
        sqlite3_busy_timeout(detail::sqliteHandle(s), ms);
}
QString Database::path() const { return state_ ? state_->path : QString(); }
bool Database::isServer() const { return state_ && state_->isServer(); }
DatabaseLocation Database::location() const {
    if (state_ && state_->server)
        return DatabaseLocation::onServer(*state_->server);
    return DatabaseLocation::file(path());
}
bool Database::isReadOnly() const { return state_ && state_->readOnly; }
QString Database::connectionName() const { return state_ ? state_->connectionName : QString(); }
QSqlDatabase Database::connection() const { return state().connection(); }

int Database::execute(const QString& sql, const QVariantList& params, ExecuteOption option) {
    auto& s = state();
    try {
        QSqlQuery q = detail::run(s, sql, params);
        s.recordsAffected = q.numRowsAffected();
        if (!s.isServer()) {
            const QVariant id = q.lastInsertId();
            if (id.isValid())
                s.lastInsertId = id.toLongLong();
        }
    } catch (const DbError& e) {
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
qint64 Database::lastInsertId() const { return state().lastInsertId; }

QStringList Database::tableNames() const {
    if (state().isServer())
        return detail::server::relationNames(state(), true);
    QStringList names;
    QSqlQuery q = detail::run(state(), QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

QStringList Database::viewNames() const {
    if (state().isServer())
        return detail::server::relationNames(state(), false);
    QStringList names;
    QSqlQuery q = detail::run(state(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool Database::tableExists(const QString& table) const {
    if (state().isServer())
        return detail::server::isTable(state(), table);
    QSqlQuery q = detail::run(state(), QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                              {table});
    return q.next();
}

void Database::beginTrans() {
    auto& s = state();
    if (s.isServer()) {
        if (s.depth == 0)
            detail::server::begin(s);
        else
            detail::server::end(s, QStringLiteral("SAVEPOINT sp%1").arg(s.depth));
    } else if (s.depth == 0) {
        detail::run(s, s.readOnly ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        detail::run(s, QStringLiteral("SAVEPOINT sp%1").arg(s.depth));
    }
    ++s.depth;
}

void Database::commitTrans() {
    auto& s = state();
    if (s.depth == 0)
        throw DbError(err::General, QStringLiteral("Commit without a transaction."));
    const QString sql = s.depth == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE sp%1").arg(s.depth - 1);
    if (s.isServer()) {
        // A commit the server refused (or never heard) has ended the
        // transaction all the same.
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{s.depth};
        detail::server::end(s, sql);
        return;
    }
    detail::run(s, sql);
    --s.depth;
}

void Database::rollback() {
    auto& s = state();
    if (s.depth == 0)
        throw DbError(err::General, QStringLiteral("Rollback without a transaction."));
    if (s.isServer()) {
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{s.depth};
        if (s.lost) {
            // Gone with the connection already.
        } else if (s.depth == 1) {
            detail::server::end(s, QStringLiteral("ROLLBACK"));
        } else {
            detail::server::end(s, QStringLiteral("ROLLBACK TO sp%1").arg(s.depth - 1));
            detail::server::end(s, QStringLiteral("RELEASE sp%1").arg(s.depth - 1));
        }
        return;
    }
    if (s.depth == 1) {
        detail::run(s, QStringLiteral("ROLLBACK"));
    } else {
        detail::run(s, QStringLiteral("ROLLBACK TO sp%1").arg(s.depth - 1));
        detail::run(s, QStringLiteral("RELEASE sp%1").arg(s.depth - 1));
    }
    --s.depth;
}

int Database::transactionDepth() const { return state().depth; }

namespace {

// The server keeps the version and kind of a dealer database in a table of
// its own, where the file keeps them in its header.
int serverFileValue(ConnectionState& s, const char* column) {
    QSqlQuery made = detail::run(s, QStringLiteral("SELECT to_regclass('plankora_file') IS NOT NULL"));
    if (!made.next() || !made.value(0).toBool())
        return 0;
    QSqlQuery q = detail::run(s, QStringLiteral("SELECT %1 FROM plankora_file").arg(QLatin1String(column)));
    return q.next() ? q.value(0).toInt() : 0;
}

}  // namespace

int Database::userVersion() const {
    if (state().isServer())
        return serverFileValue(state(), "user_version");
    QSqlQuery q = detail::run(state(), QStringLiteral("PRAGMA user_version"));
    return q.next() ? q.value(0).toInt() : 0;
}

void Database::setUserVersion(int version) {
    if (state().isServer()) {
        detail::run(state(), QStringLiteral("UPDATE plankora_file SET user_version = ?"), {version});
        return;
    }
    detail::run(state(), QStringLiteral("PRAGMA user_version = %1").arg(version));
}

int Database::applicationId() const {
    if (state().isServer())
        return serverFileValue(state(), "application_id");
    QSqlQuery q = detail::run(state(), QStringLiteral("PRAGMA application_id"));
    return q.next() ? q.value(0).toInt() : 0;
}

void Database::setApplicationId(int id) {
    if (state().isServer()) {
        detail::run(state(), QStringLiteral("UPDATE plankora_file SET application_id = ?"), {id});
        return;
    }
    detail::run(state(), QStringLiteral("PRAGMA application_id = %1").arg(id));
}

bool Database::integrityCheck(QStringList* report, bool relationsToo) {
    QStringList lines;
    if (state().isServer()) {
        // The server keeps its own pages sound and refuses a row whose
        // related row is missing; what can be asked is that it answers and
        // that every table can be read.
        for (const QString& table : tableNames())
            detail::run(state(), QStringLiteral("SELECT count(*) FROM %1").arg(detail::quoteName(state(), table)));
        lines << QStringLiteral("ok");
        if (report)
            *report = lines;
        return true;
    }
    try {
        QSqlQuery q = detail::run(state(), QStringLiteral("PRAGMA integrity_check"));
        while (q.next())
            lines << q.value(0).toString();
        if (!relationsToo) {
            if (report)
                *report = lines;
            return lines == QStringList{QStringLiteral("ok")};
        }
        QSqlQuery fk = detail::run(state(), QStringLiteral("PRAGMA foreign_key_check"));
        while (fk.next())
            lines << QStringLiteral("row %1 of %2 refers to a missing row of %3")
                         .arg(fk.value(1).toString(), fk.value(0).toString(), fk.value(2).toString());
    } catch (const DbError& e) {
        if (e.number() != err::Damaged)
            throw;
        lines << e.description();
    }
    const bool ok = lines == QStringList{QStringLiteral("ok")};
    if (report)
        *report = lines;
    return ok;
}

void Database::compact() {
    auto& s = state();
    if (s.depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("A database cannot be compacted inside a transaction."));
    // The server reclaims space on its own; there it only refreshes what it
    // knows of the tables.
    detail::run(s, s.isServer() ? QStringLiteral("VACUUM (ANALYZE)") : QStringLiteral("VACUUM"));
}

void Database::overwriteWith(const QString& sourcePath) {
    auto& s = state();
    if (s.depth > 0)
        throw DbError(err::InTransaction, QStringLiteral("A database cannot be overwritten inside a transaction."));
    if (s.isServer())
        throw DbError(err::General, QStringLiteral("A database on a server is never overwritten with a file."));
    sqlite3* target = handleOf(s.connection());
    if (!target)
        throw DbError(err::General, QStringLiteral("The database is not open."));
    sqlite3* source = nullptr;
    const QByteArray name = QFile::encodeName(sourcePath);
    if (sqlite3_open_v2(name.constData(), &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString text = source ? QString::fromUtf8(sqlite3_errmsg(source)) : QString();
        sqlite3_close(source);
        throw DbError(err::CannotOpen, QStringLiteral("Could not open '%1': %2").arg(sourcePath, text));
    }
    int rc = SQLITE_ERROR;
    if (sqlite3_backup* copy = sqlite3_backup_init(target, "main", source, "main")) {
        rc = sqlite3_backup_step(copy, -1);
        const int finished = sqlite3_backup_finish(copy);
        if (rc == SQLITE_DONE)
            rc = finished;
    }
    const QString text = QString::fromUtf8(sqlite3_errmsg(target));
    sqlite3_close(source);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) {
        const int primary = rc & 0xff;
        const int number = primary == SQLITE_BUSY || primary == SQLITE_LOCKED ? err::Busy
                           : primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB ? err::Damaged
                                                                                  : err::General;
        throw DbError(number, QStringLiteral("Could not write '%1' over '%2': %3").arg(sourcePath, s.path, text));
    }
}

std::optional<qint64> Database::lastKeyGiven(const QString& table) {
    auto& s = state();
    // On a server: the highest key of the rows, or of rows deleted since.
    const QString key = s.isServer() ? detail::server::keyColumn(s, table) : QString();
    QSqlQuery q = !s.isServer() ? detail::run(s, QStringLiteral("SELECT MAX(seq) FROM sqlite_sequence WHERE name = ?"), {table})
                  : key.isEmpty()
                      ? detail::run(s, QStringLiteral("SELECT last_key FROM plankora_keys WHERE table_name = ?"),
                                    {detail::server::storedName(s, table)})
                      : detail::run(s,
                                    QStringLiteral("SELECT greatest((SELECT last_key FROM plankora_keys WHERE table_name = ?),"
                                                   " (SELECT max(%1) FROM %2))")
                                        .arg(quoteIdentifier(key), detail::quoteName(s, table)),
                                    {detail::server::storedName(s, table)});
    if (!q.next() || q.value(0).isNull())
        return std::nullopt;
    return q.value(0).toLongLong();
}

void Database::keepKeysAbove(const QString& table, qint64 key) {
    auto& s = state();
    if (s.isServer())
        detail::run(s, QStringLiteral("INSERT INTO plankora_keys (table_name, last_key) VALUES (?, ?) ON CONFLICT (table_name) "
                                      "DO UPDATE SET last_key = greatest(plankora_keys.last_key, EXCLUDED.last_key)"),
                    {detail::server::storedName(s, table), key});
    else
        detail::run(s, QStringLiteral("UPDATE sqlite_sequence SET seq = MAX(seq, ?) WHERE name = ?"), {key, table});
}

Recordset Database::openTable(const QString& table) {
    state();
    return Recordset::makeTable(*this, table);
}

Recordset Database::openRecordset(const QString& sql, const QVariantList& params, RecordsetType type) {
    return Recordset::makeQuery(*this, sql, params, type);
}

QueryDef Database::queryDef(const QString& name) {
    if (state().queries)
        if (const StoredQuery* q = findQuery(*state().queries, name))
            return QueryDef(*this, *q);
    if (state().isServer()) {
        if (viewNames().contains(name, Qt::CaseInsensitive))
            return QueryDef(*this, StoredQuery{name, QStringLiteral("SELECT * FROM %1").arg(detail::quoteName(state(), name)), {}});
    } else {
        QSqlQuery v = detail::run(state(), QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'view' AND name = ?"), {name});
        if (v.next())
            return QueryDef(*this, StoredQuery{v.value(0).toString(),
                                               QStringLiteral("SELECT * FROM %1").arg(quoteIdentifier(v.value(0).toString())),
                                               {}});
    }
    throw DbError(err::ItemNotFound, QStringLiteral("Item not found in this collection: no query named '%1'.").arg(name));
}

QString Database::quoteName(const QString& name) const { return detail::quoteName(state(), name); }

TableDef Database::tableDef(const QString& table) {
    if (!tableExists(table))
        throw DbError(err::NoSuchTable, QStringLiteral("The table '%1' does not exist.").arg(table));
    return TableDef(*this, table);
}

// ---------------------------------------------------------------------------
// Transaction guard

Transaction::Transaction(Database& db) : db_(db) { db_.beginTrans(); }

Transaction::~Transaction() {
    if (open_) {
        try {
            db_.rollback();
        } catch (...) {
            // Nothing sensible to do in a destructor; the connection ends the
            // transaction when it closes.
        }
    }
}

void Transaction::commit() {
    if (!open_)
        return;
    db_.commitTrans();
    open_ = false;
}

void Transaction::rollback() {
    if (!open_)
        return;
    open_ = false;
    db_.rollback();
}

}  // namespace plankora::db
