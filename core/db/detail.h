#pragma once

// Internals shared by the files of the database layer; nothing outside
// core/db includes this.

#include "DbError.h"
#include "Fields.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

struct sqlite3;

namespace plankora::db {

struct ConnectionState {
    QString connectionName;
    QString path;
    bool readOnly = false;
    bool open = false;
    int depth = 0;             // open transactions, outermost first
    int recordsAffected = 0;
    qint64 lastInsertId = 0;
    const QueryTable* queries = nullptr;

    ~ConnectionState();
    void close();
    QSqlDatabase connection() const;
};

namespace detail {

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

// The declared types of the columns of a prepared statement.
std::vector<QString> declaredTypes(const QSqlQuery& query);

// Builds the error for a failed statement from the engine's own codes.
DbError errorFor(const ConnectionState& state, const QSqlError& error, const QString& sql);
// The same from the engine's extended result code and its message.
DbError errorForCode(int code, const QString& text, const QString& sql);
DbError errorFor(const QSqlDatabase& connection, const QSqlError& error, const QString& sql);

// Identifiers.
QString unquote(const QString& identifier);

}  // namespace detail
}  // namespace plankora::db
