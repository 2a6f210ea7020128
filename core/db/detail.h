#pragma once

// Internals shared by the files of the database layer; nothing outside
// core/db includes this.

#include "DbError.h"
#include "Fields.h"
#include "Database.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

namespace plankora::db {

struct ServerCatalogue;

enum class Engine { File, Server };

struct ConnectionState {
    QString connectionName;
    QString path;
    Engine engine = Engine::File;
    std::optional<ServerAddress> server;
    int busyTimeoutMs = kWriteWaitMs;
    // The server went away: the next statement outside a transaction
    // connects again.
    bool lost = false;
    std::shared_ptr<ServerCatalogue> catalogue;
    bool readOnly = false;
    bool open = false;
    int depth = 0;             // open transactions, outermost first
    int recordsAffected = 0;
    qint64 lastInsertId = 0;
    const QueryTable* queries = nullptr;

    ~ConnectionState();
    void close();
    QSqlDatabase connection() const;
    bool isServer() const { return engine == Engine::Server; }
};

namespace detail {

// The statement's first word in capitals ("DELETE"), empty when it starts
// with no word.
QString firstWord(const QString& sql);

// Turns a program value into what SQLite stores: bool as 1/0, dates as ISO
// text (milliseconds kept), float widened to double.
QVariant toSql(const QVariant& value);
ColumnKind columnKind(const QString& declaredType);
// Types a stored value by the column's declared type.
QVariant fromSql(const QVariant& value, ColumnKind kind);
QVariant fromSql(const QVariant& value, const QString& declaredType);

// The engine's own handle of an open connection; null when it has none.
sqlite3* sqliteHandle(const ConnectionState& state);

// Prepares, binds and runs one statement; raises DbError on failure.
QSqlQuery run(ConnectionState& state, const QString& sql, const QVariantList& params = {});
// Runs one statement as it stands on the query's connection, bound to the
// parameters; false when the engine refused it (lastError() says why).
bool execute(QSqlQuery& query, const QString& sql, const QVariantList& params);

// Splits SQL text at the commas that stand outside brackets and quotes: the
// columns of a CREATE TABLE.
QStringList splitTopLevel(const QString& text);

// The declared types of the columns of a statement that has run.
std::vector<QString> declaredTypes(ConnectionState& state, const QSqlQuery& query);
// The names of its columns, in the letter case the program wrote them.
QStringList fieldNames(ConnectionState& state, const QSqlQuery& query);
// The key of the row an INSERT that has run added.
qint64 insertedKey(const ConnectionState& state, const QSqlQuery& query);
// The column that finds one row of a table: the file's row id, or the
// table's integer key on a server (empty when it has none).
QString rowIdColumn(ConnectionState& state, const QString& table);
// A name for SQL the layer writes itself, as the database keeps it.
QString quoteName(ConnectionState& state, const QString& name);

// A table's columns: name, declared type, NOT NULL, place in the key (0:
// not part of it).
struct ColumnInfo {
    QString name;
    QString type;
    bool notNull = false;
    int keyPosition = 0;
};
std::vector<ColumnInfo> tableColumns(ConnectionState& state, const QString& table);

// Builds the error for a failed statement from the engine's own codes.
DbError errorFor(const ConnectionState& state, const QSqlError& error, const QString& sql);
// The same from the engine's extended result code and its message.
DbError errorForCode(int code, const QString& text, const QString& sql);
DbError errorFor(const QSqlDatabase& connection, const QSqlError& error, const QString& sql);

// Identifiers.
QString unquote(const QString& identifier);

}  // namespace detail

// The server engine's own parts (ServerEngine.cpp).
namespace detail::server {
void open(ConnectionState& state, const OpenOptions& options);
// Makes the server database's own tables and types when it has none.
void prepareDatabase(ConnectionState& state);
// Runs a statement of the program in the server's form.
QSqlQuery run(ConnectionState& state, const QString& sql, const QVariantList& params, qint64* insertedKey);
void begin(ConnectionState& state);
// Has the server check a statement without running it.
void checkStatement(ConnectionState& state, const QString& sql);
// Ends a transaction or a savepoint with the statement given.
void end(ConnectionState& state, const QString& sql);
DbError errorForState(const QString& sqlState, const QString& text, const QString& sql);
void forgetCatalogue(ConnectionState& state);
ServerCatalogue& catalogue(ConnectionState& state);
QString storedName(ConnectionState& state, const QString& name);
QString keyColumn(ConnectionState& state, const QString& table);
bool isTable(ConnectionState& state, const QString& name);
QStringList relationNames(ConnectionState& state, bool tables);
QStringList fieldNames(ConnectionState& state, const QSqlQuery& query);
std::vector<QString> declaredTypes(ConnectionState& state, const QSqlQuery& query);
}  // namespace detail::server
}  // namespace plankora::db
