#pragma once

// The Qt driver's connection to a database the benchmarks read or write
// bare, for their limits: a file's own connection, or on a server one of the
// driver's own to the same database (the program's connection there is
// libpq's), made once and kept to the end of the process.

#include "core/db/Database.h"
#include "core/testsupport/TestServer.h"

#include <QSqlDatabase>

#include <map>
#include <memory>

namespace plankora::bench {

inline QSqlDatabase driverOf(const db::Database& d) {
    if (!d.isServer())
        return d.connection();
    // Destroyed at exit they would close after Qt's own list of connections.
    static auto& kept = *new std::map<QString, std::unique_ptr<test::DriverConnection>>;
    const db::ServerAddress address = *d.location().server;
    auto& connection = kept[address.toString()];
    if (!connection)
        connection = std::make_unique<test::DriverConnection>(address, QStringLiteral("plankora-bench-driver-%1").arg(kept.size()));
    return connection->database();
}

}  // namespace plankora::bench
