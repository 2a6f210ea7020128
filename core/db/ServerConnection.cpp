#include "ServerConnection.h"

#include "ServerErrors.h"
#include "detail.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>
#include <cerrno>
#include <chrono>

namespace plankora::db::server {

QStringList baseSessionSettings() {
    return {QStringLiteral("SET client_min_messages = warning"),
            QStringLiteral("SET tcp_keepalives_idle = %1").arg(kKeepaliveIdleS),
            QStringLiteral("SET tcp_keepalives_interval = %1").arg(kKeepaliveIntervalS),
            QStringLiteral("SET tcp_keepalives_count = %1").arg(kKeepaliveCount)};
}

void ResultDeleter::operator()(pg_result* result) const noexcept { PQclear(result); }

bool succeeded(const pg_result* result) {
    if (!result)
        return false;
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

ParameterValues::ParameterValues(const QVariantList& params) {
    const auto count = static_cast<size_t>(params.size());
    values.resize(count);
    pointers.assign(count, nullptr);
    lengths.assign(count, 0);
    formats.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        const QVariant v = detail::toSql(params[static_cast<qsizetype>(i)]);
        if (!v.isValid() || v.isNull())
            continue;
        if (v.metaType().id() == QMetaType::QByteArray)
            formats[i] = 1;
        values[i] = v.metaType().id() == QMetaType::Double ? QByteArray::number(v.toDouble(), 'g', 17)
                    : formats[i] == 1                     ? v.toByteArray()
                                                          : v.toString().toUtf8();
        pointers[i] = values[i].constData();
        lengths[i] = static_cast<int>(values[i].size());
    }
}

pg_conn* connectWatched(const ServerAddress& address, int limitMs, int wakeFd, const std::function<bool()>& keepOn, QString* why) {
    const QByteArray host = address.host.toUtf8();
    const QByteArray port = QByteArray::number(address.port);
    const QByteArray database = address.database.toUtf8();
    const QByteArray role = address.role.toUtf8();
    const QByteArray idle = QByteArray::number(kKeepaliveIdleS);
    const QByteArray interval = QByteArray::number(kKeepaliveIntervalS);
    const QByteArray count = QByteArray::number(kKeepaliveCount);
    std::vector<const char*> keys = {"port", "dbname", "application_name", "keepalives", "keepalives_idle", "keepalives_interval",
                                     "keepalives_count"};
    std::vector<const char*> values = {port.constData(), database.constData(), "Plankora", "1", idle.constData(), interval.constData(),
                                       count.constData()};
    if (!host.isEmpty()) {
        keys.push_back("host");
        values.push_back(host.constData());
    }
    if (!role.isEmpty()) {
        keys.push_back("user");
        values.push_back(role.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (!conn)
        return nullptr;
    using Clock = std::chrono::steady_clock;
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds(limitMs);
    PostgresPollingStatusType polling = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    QString stopped;
    while (polling == PGRES_POLLING_READING || polling == PGRES_POLLING_WRITING) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now()).count();
        if (left <= 0) {
            stopped = QStringLiteral("no answer to a new connection within %1 s").arg(limitMs / 1000.0);
            break;
        }
        if (keepOn && !keepOn()) {
            stopped = QStringLiteral("the connection was not waited for");
            break;
        }
        pollfd watched[2] = {{PQsocket(conn), static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0},
                             {wakeFd, POLLIN, 0}};
        const int ready = ::poll(watched, 2, static_cast<int>(std::min<long long>(left, kWaitRepaintMs)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && watched[0].revents)
            polling = PQconnectPoll(conn);
    }
    if (polling != PGRES_POLLING_OK) {
        if (why)
            *why = stopped.isEmpty() ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : stopped;
        PQfinish(conn);
        return nullptr;
    }
    PQsetnonblocking(conn, 1);
    return conn;
}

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
    QStringList settings = baseSessionSettings();
    settings << QStringLiteral("SET lock_timeout = %1").arg(state_.busyTimeoutMs)
             << QStringLiteral("SET idle_in_transaction_session_timeout = %1").arg(state_.idleInTransactionMs)
             // Told when another workstation changes the schema (see schemaChangedElsewhere).
             << QStringLiteral("LISTEN %1").arg(QLatin1String(kSchemaChannel));
    if (state_.readOnly)
        settings << QStringLiteral("SET default_transaction_read_only = on");
    // All in one round trip: the settings hold only the program's own numbers.
    const QString all = settings.join(QStringLiteral("; "));
    const Result answer = exec(all.toUtf8());
    if (!succeeded(answer.get())) {
        const char* sqlState = answer ? PQresultErrorField(answer.get(), PG_DIAG_SQLSTATE) : nullptr;
        const char* text = answer ? PQresultErrorMessage(answer.get()) : PQerrorMessage(handle());
        throw errorForState(QString::fromLatin1(sqlState), QString::fromUtf8(text), all);
    }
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
    db.setConnectOptions(QStringLiteral("connect_timeout=%4;application_name=Plankora;keepalives=1;keepalives_idle=%1;"
                                        "keepalives_interval=%2;keepalives_count=%3")
                             .arg(kKeepaliveIdleS)
                             .arg(kKeepaliveIntervalS)
                             .arg(kKeepaliveCount)
                             .arg(kConnectLimitS));
    if (!db.open())
        throw unreachable(address_, db.lastError().text());
    state_.open = true;
    lost_ = false;
    gaveUp_ = false;
    // The connection never blocks the thread: every wait is watched here.
    PQsetnonblocking(handle(), 1);
    applySessionSettings();
}

void Connection::reconnect() {
    {
        QSqlDatabase db = QSqlDatabase::database(state_.connectionName, false);
        db.close();
    }
    try {
        // The driver's own connect waits without a word: the server is
        // asked first, the wait watched here.
        QString why;
        PGconn* probe = nullptr;
        {
            detail::WaitTeller teller(state_, statementWait().notice);
            probe = connectWatched(address_, 1000 * kConnectLimitS, -1, [&] {
                teller.tick();
                return true;
            }, &why);
        }
        if (!probe)
            throw unreachable(address_, why);
        PQfinish(probe);
        connect();
    } catch (...) {
        lost_ = true;
        throw;
    }
}

Wait Connection::statementWait() const { return {answerWaitText(address_.describe()), state_.busyTimeoutMs + kAnswerMarginMs}; }

Wait Connection::writeLockWait() const { return {writeWaitText(), state_.busyTimeoutMs + kAnswerMarginMs}; }

// The thread waits on the connection's socket, never longer than the wait's
// limit, and tells the operator from here while it waits (a notice that
// paints itself, and the window under it, as nothing else of the program
// runs in the middle of the statement).
void Connection::awaitAnswer(const Wait& wait) {
    PGconn* conn = handle();
    if (!conn)
        return;
    using Clock = std::chrono::steady_clock;
    const auto giveUpAt = Clock::now() + std::chrono::milliseconds(wait.limitMs);
    detail::WaitTeller teller(state_, wait.notice);
    for (;;) {
        const int flushed = PQflush(conn);
        if (flushed < 0)
            return;  // the connection went: the answer says so
        if (flushed == 0 && !PQisBusy(conn))
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now()).count();
        if (left <= 0)
            giveUp(wait);
        const int tellIn = teller.tick();
        pollfd socket{PQsocket(conn), static_cast<short>(POLLIN | (flushed == 1 ? POLLOUT : 0)), 0};
        const int ready = ::poll(&socket, 1, static_cast<int>(std::min<long long>(left, tellIn)));
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && (socket.revents & (POLLIN | POLLERR | POLLHUP)) && PQconsumeInput(conn) == 0)
            return;
    }
}

// The socket is shut at once, so that the server, when it answers again,
// finds the session gone and ends what it had open with nothing kept; the
// connection is made anew by the next action.
void Connection::giveUp(const Wait& wait) {
    if (PGconn* conn = handle())
        ::shutdown(PQsocket(conn), SHUT_RDWR);
    lost_ = true;
    gaveUp_ = true;
    throw unreachable(address_, QStringLiteral("no answer within %1 s; the connection was given up").arg(wait.limitMs / 1000.0));
}

Result Connection::next() {
    awaitAnswer(statementWait());
    PGconn* conn = handle();
    return Result(conn ? PQgetResult(conn) : nullptr);
}

Result Connection::answer(const Wait& wait) {
    PGconn* conn = handle();
    Result kept;
    for (;;) {
        awaitAnswer(wait);
        Result result(PQgetResult(conn));
        if (!result)
            break;
        if (!kept || succeeded(kept.get()))
            kept = std::move(result);
    }
    return kept;
}

Result Connection::exec(const QByteArray& sql, const Wait& wait) {
    PGconn* conn = handle();
    if (!conn || PQsendQuery(conn, sql.constData()) == 0)
        return Result();
    return answer(wait);
}

Result Connection::execParams(const QByteArray& sql, const ParameterValues& values) {
    PGconn* conn = handle();
    if (!conn || PQsendQueryParams(conn, sql.constData(), values.count(), nullptr, values.pointers.data(), values.lengths.data(),
                                   values.formats.data(), 0) == 0)
        return Result();
    return answer(statementWait());
}

Result Connection::execPrepared(const QByteArray& name, const ParameterValues& values) {
    PGconn* conn = handle();
    if (!conn || PQsendQueryPrepared(conn, name.constData(), values.count(), values.pointers.data(), values.lengths.data(),
                                     values.formats.data(), 0) == 0)
        return Result();
    return answer(statementWait());
}

Result Connection::prepare(const QByteArray& name, const QByteArray& sql) {
    PGconn* conn = handle();
    if (!conn || PQsendPrepare(conn, name.constData(), sql.constData(), 0, nullptr) == 0)
        return Result();
    return answer(statementWait());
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
