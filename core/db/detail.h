#pragma once

// Internals shared by the files of the database layer; nothing outside
// core/db includes this.

#include "DbError.h"
#include "Database.h"
#include "Engine.h"
#include "Fields.h"
#include "StatementCache.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <vector>
#include <memory>
#include <optional>
#include <utility>

namespace plankora::db {

class StatementLog;

struct ConnectionState {
    QString connectionName;
    std::unique_ptr<Engine> engine;
    // The program's writes, prepared once on this connection (destroyed
    // before the engine, and let go before the connection closes).
    StatementCache statements;
    QString path;                          // a file's
    std::optional<ServerAddress> server;   // a server's
    bool readOnly = false;
    bool open = false;
    int busyTimeoutMs = kWriteWaitMs;
    int idleInTransactionMs = kIdleInTransactionMs;
    int answerMarginMs = kAnswerMarginMs;
    // No wait lasts past this moment (Database::endWaitsWithin); none set.
    std::optional<std::chrono::steady_clock::time_point> waitsEndBy;
    int depth = 0;             // open transactions, outermost first
    int recordsAffected = 0;
    // Changes stored (Database::changesStored); for each open transaction
    // level, whether it wrote; and while above 0, writes are bookkeeping.
    quint64 changesStored = 0;
    std::vector<bool> levelWrote;
    int bookkeeping = 0;
    const QueryTable* queries = nullptr;
    // Told when a statement waits long (for another workstation's write, or
    // for a server slow to answer), and when it stops.
    WaitNotice waitNotice;
    // Where the statements of the program go when they are kept for the
    // server's check; none otherwise.
    std::shared_ptr<StatementLog> statementLog;
    bool keepingStatements = true;
    ~ConnectionState();
    void close();
    QSqlDatabase connection() const;
    Engine& engineOf() const;
};

namespace detail {

// Turns a program value into what the engines store: bool as 1/0, dates as
// ISO text (milliseconds kept), float widened to double.
QVariant toSql(const QVariant& value);
ColumnKind columnKind(const QString& declaredType);
// Types a stored value by the column's declared type.
QVariant fromSql(const QVariant& value, ColumnKind kind);
QVariant fromSql(const QVariant& value, const QString& declaredType);

// Runs one statement on the connection's engine; raises DbError.
inline std::unique_ptr<ResultRows> run(ConnectionState& state, const QString& sql, const QVariantList& params = {}) {
    return state.engineOf().run(sql, params);
}
// Every row of a statement's result, each cell typed by its column's
// declared type.
std::vector<QVariantList> cellsOf(ResultRows& rows);

// The statement kept prepared for a write the program runs again and
// again (INSERT, UPDATE, DELETE); null for any other statement, which runs
// as it stands.
PreparedStatement* cachedWrite(ConnectionState& state, const QString& sql);

// The key an INSERT ... RETURNING key that has run gives back: the last
// row's, 0 when it added none. The rows it added are its records affected.
template <class Rows>
qint64 returnedKey(Rows& result, int* rows = nullptr) {
    qint64 key = 0;
    int count = 0;
    while (result.next()) {
        key = result.value(0).toLongLong();
        ++count;
    }
    if (rows)
        *rows = count;
    return key;
}

// Notes a statement the program wrote, for the server's check when the
// connection keeps them (the layer's own statements are not noted: they
// are written in each engine's form).
void note(const ConnectionState& state, const QString& sql);

// A wait the operator is told about through the connection's WaitNotice:
// nothing for its first kWaitNoticeAfterMs, then the text, again every
// kWaitRepaintMs while it lasts, and an empty text once it ends (when it
// was told at all).
class WaitTeller {
public:
    WaitTeller(const ConnectionState& state, QString text);
    ~WaitTeller();
    WaitTeller(const WaitTeller&) = delete;
    WaitTeller& operator=(const WaitTeller&) = delete;

    // Tells what is due by now; the milliseconds until the next telling.
    int tick();

private:
    using Clock = std::chrono::steady_clock;
    const ConnectionState& state_;
    QString text_;
    Clock::time_point due_;
    bool told_ = false;
};

// A write of the program went through and changed rows: a change stored
// now, or by the commit of the transaction it belongs to.
void wrote(ConnectionState& state, qint64 rows = 1);

// A connection name no other open database has.
QString newConnectionName();

// Identifiers.
QString unquote(const QString& identifier);

}  // namespace detail
}  // namespace plankora::db
