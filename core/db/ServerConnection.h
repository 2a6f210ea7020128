#pragma once

// The connection to a dealer database on a server (ServerConnection.cpp):
// making it with the session settings every workstation's session has,
// finding it dead, and making it again.

#include "ServerAddress.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

struct pg_conn;

namespace plankora::db {

struct ConnectionState;

namespace server {

class Connection {
public:
    Connection(ConnectionState& state, ServerAddress address) : state_(state), address_(std::move(address)) {}

    const ServerAddress& address() const { return address_; }

    // Opens the connection and sets up the session; ServerUnreachable when
    // the server cannot be reached.
    void connect();
    // Closes a dead connection and opens a new one. Only outside a
    // transaction: one inside went with the connection.
    void reconnect();

    // Whether the connection went with the last failure (the statement that
    // found it out cannot tell what else the server had done).
    bool lost() const { return lost_; }
    // Looks at a failure: true, and the connection marked lost, when it
    // says the connection has gone.
    bool noteFailure(const QSqlError& error);

    pg_conn* handle() const;

    // Runs a statement of the layer's own that may wait for another
    // workstation (taking the write lock). The operator is told once it has
    // waited kWaitNoticeAfterMs, and the notice goes when the server answers;
    // the wait itself ends at the session's lock_timeout. The server's error,
    // none when the statement ran; firstRow, when given, takes the first row
    // of its answer as text.
    QSqlError runWaiting(const QString& sql, QStringList* firstRow = nullptr);

    // Whether the server has said, since the last look, that a connection
    // (another workstation's or this one's) committed a change of the
    // schema. Reads what has come without waiting for the server.
    bool schemaChangedElsewhere();
    // The channel on which a change of the schema is told.
    static constexpr const char* kSchemaChannel = "plankora_schema";

private:
    void applySessionSettings();

    ConnectionState& state_;
    ServerAddress address_;
    bool lost_ = false;
};

}  // namespace server
}  // namespace plankora::db
