#pragma once

#include <QString>

#include <optional>

namespace plankora::db {

// Where a dealer database on a PostgreSQL server is: host, port, database and
// the role the workstation connects as. Written in Plankora.INI as
//   host=yard-server port=5432 dbname=plankora user=counter
// A password is never part of it: the connection uses PostgreSQL's own means
// (the operator's password file or service file, or peer authentication).
struct ServerAddress {
    QString host;
    int port = 5432;
    QString database;
    QString role;

    // Reads the INI form. Refuses (with the reason in error) a password, a
    // key it does not know, a port that is not a number, or a missing
    // database name.
    static std::optional<ServerAddress> parse(const QString& text, QString* error = nullptr);
    QString toString() const;
    // For messages: "plankora on yard-server:5432 as counter".
    QString describe() const;

    friend bool operator==(const ServerAddress&, const ServerAddress&) = default;
};

// The text with every password a connection string can carry replaced by
// "(not shown)", whatever characters the password holds: each password=...
// value to its end (quoted or not, also in a URI's query), and the password
// of a user written before a host, with or without a scheme
// (postgresql://role:password@host, role:password@host), from the ":" to
// the last "@". Whatever names a server goes through it before it is shown,
// printed or logged; a text that went through it comes out the same.
QString withoutPasswords(const QString& text);

// A dealer database: either a file on this workstation or a database on a
// server.
struct DatabaseLocation {
    QString path;
    std::optional<ServerAddress> server;
    // The dealer's own write wait and idle-transaction limit (Plankora.INI),
    // which hold over the connection's defaults (kWriteWaitMs,
    // kIdleInTransactionMs); none where the dealer set none.
    std::optional<int> writeWaitMs;
    std::optional<int> idleInTransactionMs;

    static DatabaseLocation file(const QString& path) { return {path, std::nullopt, std::nullopt, std::nullopt}; }
    static DatabaseLocation onServer(const ServerAddress& address) { return {QString(), address, std::nullopt, std::nullopt}; }

    bool isServer() const { return server.has_value(); }
    // The file's path or the server's description, for messages.
    QString describe() const { return server ? server->describe() : path; }
};

}  // namespace plankora::db
