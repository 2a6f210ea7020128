#include "ServerConnection.h"

#include "ServerErrors.h"
#include "detail.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <chrono>

namespace plankora::db::server {

namespace {

// A connection that stays silent this long is asked whether the other end
// is there, every interval after, and given up after this many unanswered
// asks: a vanished peer is found within about half a minute.
constexpr int kKeepaliveIdleS = 15;
constexpr int kKeepaliveIntervalS = 5;
constexpr int kKeepaliveCount = 3;

}  // namespace

pg_conn* Connection::handle() const {
    if (!state_.open)
        return nullptr;
    const QVariant v = state_.connection().driver()->handle();
    if (v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(v.constData());
    return nullptr;
}

// No workstation holds the others: a write waits for the write lock no
// longer than the write wait, and a transaction left waiting for its
// workstation's next statement is ended by the server with the session,
// which lets the lock go. The server also asks a silent workstation's
// machine whether it is there, so one that lost its power or network is
// found out while it holds no transaction too.
void Connection::applySessionSettings() {
    QStringList settings = {
        QStringLiteral("SET client_min_messages = warning"),
        QStringLiteral("SET lock_timeout = %1").arg(state_.busyTimeoutMs),
        QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(state_.idleInTransactionMs),
        QStringLiteral("SET tcp_keepalives_idle = %1").arg(kKeepaliveIdleS),
        QStringLiteral("SET tcp_keepalives_interval = %1").arg(kKeepaliveIntervalS),
        QStringLiteral("SET tcp_keepalives_count = %1").arg(kKeepaliveCount),
        // Told when another workstation changes the schema (see schemaChangedElsewhere).
        QStringLiteral("LISTEN %1").arg(QLatin1String(kSchemaChannel)),
    };
    if (state_.readOnly)
        settings << QStringLiteral("SET default_transaction_read_only = on");
    // All in one round trip: the settings hold only the program's own numbers.
    const QString all = settings.join(QStringLiteral("; "));
    QSqlQuery query(state_.connection());
    if (!query.exec(all))
        throw errorForState(query.lastError().nativeErrorCode(), query.lastError().text(), all);
}

void Connection::connect() {
    QSqlDatabase db = QSqlDatabase::database(state_.connectionName, false);
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), state_.connectionName);
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setDatabaseName(address_.database);
    db.setUserName(address_.role);
    // Keepalives on this side find a server that went away without a word
    // (its machine off, the network cut) before the operator's next save.
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=Plankora;keepalives=1;keepalives_idle=%1;"
                                        "keepalives_interval=%2;keepalives_count=%3")
                             .arg(kKeepaliveIdleS)
                             .arg(kKeepaliveIntervalS)
                             .arg(kKeepaliveCount));
    if (!db.open())
        throw unreachable(address_, db.lastError().text());
    state_.open = true;
    lost_ = false;
    applySessionSettings();
}

void Connection::reconnect() {
    {
        QSqlDatabase db = QSqlDatabase::database(state_.connectionName, false);
        db.close();
    }
    try {
        connect();
    } catch (...) {
        lost_ = true;
        throw;
    }
}

// The statement is sent without waiting for its answer, so that the wait
// can be watched: the thread waits on the connection's socket, and once the
// answer is late the operator is told, from this thread, that another
// workstation holds the database.
QSqlError Connection::runWaiting(const QString& sql, QStringList* firstRow) {
    PGconn* conn = handle();
    // A statement of the driver still in flight (rows not all read) is
    // finished by the driver's own path.
    if (!conn || PQtransactionStatus(conn) == PQTRANS_ACTIVE) {
        QSqlQuery query(state_.connection());
        if (!query.exec(sql))
            return query.lastError();
        if (firstRow && query.next())
            for (int i = 0; i < query.record().count(); ++i)
                *firstRow << query.value(i).toString();
        return QSqlError();
    }
    auto lostWith = [&] {
        return QSqlError(QStringLiteral("QPSQL: Unable to run the statement"), QString::fromUtf8(PQerrorMessage(conn)).trimmed(),
                         QSqlError::ConnectionError);
    };
    if (PQsendQuery(conn, sql.toUtf8().constData()) == 0)
        return lostWith();

    using Clock = std::chrono::steady_clock;
    const auto noticeAt = Clock::now() + std::chrono::milliseconds(kWaitNoticeAfterMs);
    bool told = false;
    while (PQisBusy(conn)) {
        int timeoutMs = -1;
        if (!told) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(noticeAt - Clock::now()).count();
            if (left <= 0) {
                told = true;
                detail::tellWaiting(state_, writeWaitText());
                continue;
            }
            timeoutMs = static_cast<int>(left);
        }
        pollfd socket{PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&socket, 1, timeoutMs);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && PQconsumeInput(conn) == 0)
            break;  // the connection went: PQgetResult says so below
    }
    if (told)
        detail::tellWaiting(state_, QString());

    QSqlError error;
    while (PGresult* result = PQgetResult(conn)) {
        const ExecStatusType status = PQresultStatus(result);
        if (!error.isValid() && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char* sqlState = PQresultErrorField(result, PG_DIAG_SQLSTATE);
            error = QSqlError(QStringLiteral("QPSQL: Unable to run the statement"),
                              QString::fromUtf8(PQresultErrorMessage(result)).trimmed(), QSqlError::StatementError,
                              sqlState ? QString::fromLatin1(sqlState) : QString());
        } else if (firstRow && firstRow->isEmpty() && status == PGRES_TUPLES_OK && PQntuples(result) > 0) {
            for (int i = 0; i < PQnfields(result); ++i)
                *firstRow << QString::fromUtf8(PQgetvalue(result, 0, i));
        }
        PQclear(result);
    }
    if (!error.isValid() && PQstatus(conn) != CONNECTION_OK)
        error = lostWith();
    return error;
}

bool Connection::schemaChangedElsewhere() {
    PGconn* conn = handle();
    if (!conn || PQconsumeInput(conn) == 0)
        return false;
    bool changed = false;
    while (PGnotify* note = PQnotifies(conn)) {
        changed = changed || qstrcmp(note->relname, kSchemaChannel) == 0;
        PQfreemem(note);
    }
    return changed;
}

bool Connection::noteFailure(const QSqlError& error) {
    bool gone = isConnectionLoss(error.nativeErrorCode());
    if (!gone) {
        if (PGconn* conn = handle())
            gone = PQstatus(conn) != CONNECTION_OK;
        else
            gone = error.type() == QSqlError::ConnectionError;
    }
    if (gone)
        lost_ = true;
    return gone;
}

}  // namespace plankora::db::server
