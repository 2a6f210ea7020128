#include "ServerConnection.h"

#include "ServerErrors.h"
#include "detail.h"

#include <QSqlDriver>
#include <QSqlError>

#include <libpq-fe.h>

namespace plankora::db::server {

pg_conn* Connection::handle() const {
    if (!state_.open)
        return nullptr;
    const QVariant v = state_.connection().driver()->handle();
    if (v.isValid() && (qstrcmp(v.typeName(), "PGconn*") == 0 || qstrcmp(v.typeName(), "pg_conn*") == 0))
        return *static_cast<PGconn* const*>(v.constData());
    return nullptr;
}

void Connection::applySessionSettings() {
    const QStringList settings = {
        QStringLiteral("SET client_min_messages = warning"),
        QStringLiteral("SET lock_timeout = %1").arg(state_.busyTimeoutMs),
    };
    QSqlQuery query(state_.connection());
    for (const QString& setting : settings)
        if (!query.exec(setting))
            throw errorForState(query.lastError().nativeErrorCode(), query.lastError().text(), setting);
    if (state_.readOnly && !query.exec(QStringLiteral("SET default_transaction_read_only = on")))
        throw errorForState(query.lastError().nativeErrorCode(), query.lastError().text(), query.lastQuery());
}

void Connection::connect() {
    QSqlDatabase db = QSqlDatabase::database(state_.connectionName, false);
    if (!db.isValid())
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), state_.connectionName);
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setDatabaseName(address_.database);
    db.setUserName(address_.role);
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=Plankora"));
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
