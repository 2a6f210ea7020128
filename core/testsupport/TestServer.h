#pragma once

#include "core/db/Database.h"
#include "core/db/ServerAddress.h"
#include "core/testsupport/TempFolder.h"

#include <QSqlDatabase>
#include <QString>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>

namespace plankora::test {

// The PostgreSQL server the tests of the server engine run against, named by
// PLANKORA_TEST_SERVER ("host=127.0.0.1 port=54321 user=plankora"; the tests'
// own command starts a throwaway one). Without it those tests are skipped,
// unless PLANKORA_REQUIRE_TEST_SERVER is set, when they fail.
std::optional<db::ServerAddress> testServer();
bool testServerRequired();

// Ends every session of admin's server database but admin's own and those
// of keep (two at most), as an administrator or a restart would; how many
// it ended.
int endSessionsBut(db::Database& admin, std::initializer_list<db::Database*> keep = {});

// A connection of Qt's own driver (QPSQL) to a database on the server, for
// the tests and benchmarks that compare the program's reads and writes with
// the driver's; named by name, closed and removed when the handle goes.
class DriverConnection {
public:
    DriverConnection(const db::ServerAddress& address, const QString& name);
    ~DriverConnection();
    DriverConnection(const DriverConnection&) = delete;
    DriverConnection& operator=(const DriverConnection&) = delete;
    QSqlDatabase database() const;

private:
    QString name_;
};

// The server database of address, to every session connected to it from
// now on, refuses to say what became of a transaction, as a server restored
// from a backup taken before it refuses ("transaction ID ... is in the
// future"); the rest of its work goes on as before.
void forgetTransactionsOf(const db::ServerAddress& address);
// The server database of address, to every session connected to it from
// now on, cannot end another session in time (as with a session whose
// server process does not answer): asked to, it waits and leaves it as it
// is. The rest of its work goes on as before.
void sessionsOutlastTheirEndOn(const db::ServerAddress& address);

// Waits, ten seconds at most, for a condition another thread or process
// brings about.
bool eventually(const std::function<bool()>& condition);

// A new, empty database on the test server, dropped again when the object
// goes (with any connection still on it). Made in UTF-8 with the C.UTF-8
// locale unless other encoding and locale clauses of CREATE DATABASE are
// given (a test of a database set up otherwise).
class ScratchServerDatabase {
public:
    explicit ScratchServerDatabase(
        const QString& encodingAndLocale = QStringLiteral("ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'"));
    // A copy of another scratch database, tables and rows, made with that one
    // as its template: nothing may be connected to it meanwhile.
    struct CopyOf {
        const ScratchServerDatabase& original;
    };
    explicit ScratchServerDatabase(CopyOf copy);
    ~ScratchServerDatabase();
    ScratchServerDatabase(const ScratchServerDatabase&) = delete;
    ScratchServerDatabase& operator=(const ScratchServerDatabase&) = delete;

    db::ServerAddress address() const { return address_; }

private:
    db::ServerAddress address_;
};

// A scratch database made unreachable and reachable again, as a server that
// goes down and comes back, for the one test that owns it (the shared test
// server keeps serving every other): while down, new connections are refused
// and those open are cut. Up again when the object goes.
class ServerOutage {
public:
    explicit ServerOutage(const db::ServerAddress& database);
    ~ServerOutage();
    ServerOutage(const ServerOutage&) = delete;
    ServerOutage& operator=(const ServerOutage&) = delete;

    void down();
    void up();

private:
    void allowConnections(bool allow);

    QString database_;
    bool down_ = false;
};

// Whether a message tells, in Plankora's words, that the dealer database
// cannot be reached and what that stopped (nothing was saved; for a read of
// its own, the data could not be read): naming the server (with no
// password), without a word of the driver's.
enum class OutOfReach { Save, Read };
::testing::AssertionResult saysOutOfReach(const QString& message, const db::DatabaseLocation& dealer,
                                          OutOfReach stopped = OutOfReach::Save);

// The two places a dealer database can be, for tests run on both.
enum class Engine { File, Server };
QString engineName(Engine engine);

// Where a test makes a new dealer database: a file in a throwaway folder,
// or a scratch database on the test server (the test checks first that
// there is one, with PLANKORA_NEED_TEST_SERVER).
class ScratchLocation {
public:
    explicit ScratchLocation(Engine engine, const QString& fileName = QStringLiteral("Plankora.mdb"));
    db::DatabaseLocation location() const { return location_; }
    const TempFolder& folder() const { return folder_; }

private:
    TempFolder folder_;
    std::optional<ScratchServerDatabase> server_;
    db::DatabaseLocation location_;
};

}  // namespace plankora::test

// Skips (or, where the server is required, fails) a test of the server
// engine when no test server is named.
#define PLANKORA_NEED_TEST_SERVER()                                                          \
    do {                                                                                     \
        if (!::plankora::test::testServer()) {                                               \
            if (::plankora::test::testServerRequired())                                      \
                FAIL() << "PLANKORA_TEST_SERVER names no server, but one is required";       \
            GTEST_SKIP() << "no test server (PLANKORA_TEST_SERVER)";                         \
        }                                                                                    \
    } while (false)
