/*
 * Makes, breaks and removes databases on the PostgreSQL server the tests are given. testServer
 * reads its address from the environment, and adminAddress turns a missing one into an exception.
 * Creating, dropping and closing off a scratch database goes through a short-lived connection to
 * that admin database, because PostgreSQL does not let a session drop the database it is connected
 * to. Other helpers end sessions or replace server functions to bring about failures, and
 * saysOutOfReach checks the message a user would then see.
 */
#include "TestServer.h"

#include "core/db/Recordset.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QThread>
#include <QUuid>

#include <stdexcept>

namespace plankora::test {

namespace {

// The server's own database, from which the scratch ones are made.
db::ServerAddress adminAddress() {
    auto address = testServer();
    if (!address)
        throw std::runtime_error("no test server (PLANKORA_TEST_SERVER)");
    return *address;
}

}  // namespace

DriverConnection::DriverConnection(const db::ServerAddress& address, const QString& name) : name_(name) {
    // Qt keeps the connection in a registry under this name and the object holds only the name, so
    // two live handles need different names: adding a name again replaces the earlier connection.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
    d.setHostName(address.host);
    d.setPort(address.port);
    d.setDatabaseName(address.database);
    d.setUserName(address.role);
    if (!d.open())
        throw std::runtime_error("the driver's connection failed: " + d.lastError().text().toStdString());
}

DriverConnection::~DriverConnection() {
    // False keeps the lookup from opening the connection again. The temporary handle is gone by
    // the end of this statement, as removeDatabase expects no handle still in use.
    QSqlDatabase::database(name_, false).close();
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase DriverConnection::database() const { return QSqlDatabase::database(name_, false); }

std::optional<db::ServerAddress> testServer() {
    const QString text = qEnvironmentVariable("PLANKORA_TEST_SERVER").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString withDatabase = text;
    if (!text.contains(QLatin1String("dbname=")))
        withDatabase += QStringLiteral(" dbname=postgres");
    return db::ServerAddress::parse(withDatabase);
}

bool testServerRequired() { return !qEnvironmentVariable("PLANKORA_REQUIRE_TEST_SERVER").isEmpty(); }

ScratchServerDatabase::ScratchServerDatabase(const QString& encodingAndLocale) {
    const db::ServerAddress admin = adminAddress();
    address_ = admin;
    // Sixteen random hex digits keep parallel tests apart. The name has 30 characters, within
    // PostgreSQL's limit of 63 bytes, and is all lower case, so it needs no quotes.
    address_.database = QStringLiteral("plankora_test_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    db::Database server = db::Database::open(admin);
    // PostgreSQL accepts an encoding or locale that differs from the template's only with
    // template0.
    server.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 %2").arg(address_.database, encodingAndLocale));
}

ScratchServerDatabase::ScratchServerDatabase(CopyOf copy) {
    const db::ServerAddress admin = adminAddress();
    address_ = admin;
    address_.database = QStringLiteral("plankora_test_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    db::Database server = db::Database::open(admin);
    // Without clauses of its own, the copy takes its encoding and locale from the original.
    server.execute(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(address_.database, copy.original.address_.database));
}

ScratchServerDatabase::~ScratchServerDatabase() {
    // An exception must not leave a destructor, so a failed drop is swallowed.
    try {
        db::Database server = db::Database::open(adminAddress());
        server.execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(address_.database));
    } catch (...) {
        // The throwaway server goes at the end of the run anyway.
    }
}

ServerOutage::ServerOutage(const db::ServerAddress& database) : database_(database.database) {}

ServerOutage::~ServerOutage() {
    try {
        up();
    } catch (...) {
        // The scratch database goes at the end of its test anyway.
    }
}

void ServerOutage::allowConnections(bool allow) {
    // Written in lower case: the layer keeps the spelling of names written
    // with capitals, and the server's own database has no place for them.
    db::Database server = db::Database::open(adminAddress());
    server.execute(QStringLiteral("alter database %1 with allow_connections %2")
                       .arg(database_, allow ? QStringLiteral("true") : QStringLiteral("false")));
    // Connections are refused first and the open sessions ended after, so a client that is cut off
    // cannot slip back in between. The call waits up to 10000 ms for each session to end.
    if (!allow)
        server.openRecordset(QStringLiteral("select pg_terminate_backend(pid, 10000) from pg_stat_activity where datname = ?"),
                             {database_});
}

void ServerOutage::down() {
    allowConnections(false);
    down_ = true;
}

void ServerOutage::up() {
    // Makes a second up() harmless, such as the destructor's after the test has called it.
    if (!down_)
        return;
    // down_ is cleared only once this succeeds, so after a failure the destructor tries again.
    allowConnections(true);
    down_ = false;
}

::testing::AssertionResult saysOutOfReach(const QString& text, const db::DatabaseLocation& dealer, OutOfReach stopped) {
    const QString what = stopped == OutOfReach::Save ? QStringLiteral("nothing was saved") : QStringLiteral("could not be read");
    for (const QString& says : {dealer.describe(), QStringLiteral("cannot be reached"), what})
        if (!text.contains(says))
            return ::testing::AssertionFailure() << "does not say '" << says.toStdString() << "': " << text.toStdString();
    // A read saves nothing, so even "nothing was saved" would mislead here.
    if (stopped == OutOfReach::Read && text.contains(QStringLiteral("saved")))
        return ::testing::AssertionFailure() << "speaks of saving for a read: " << text.toStdString();
    // Compared without regard to case; the stem "terminat" catches "terminate", "terminated" and
    // "terminating" alike.
    for (const char* driver : {"QPSQL", "connection to server", "accepting", "FATAL", "terminat", "password"})
        if (text.contains(QLatin1String(driver), Qt::CaseInsensitive))
            return ::testing::AssertionFailure() << "speaks the driver's words ('" << driver << "'): " << text.toStdString();
    return ::testing::AssertionSuccess();
}

ScratchLocation::ScratchLocation(Engine engine, const QString& fileName) {
    if (engine == Engine::Server) {
        server_.emplace();
        location_ = db::DatabaseLocation::onServer(server_->address());
    } else {
        location_ = db::DatabaseLocation::file(folder_.file(fileName));
    }
}

// Counts the sessions for which pg_terminate_backend returned true, so one that outlasts the ten
// seconds is not included.
int endSessionsBut(db::Database& admin, std::initializer_list<db::Database*> keep) {
    QVariantList pids;
    for (db::Database* d : keep)
        pids << d->openRecordset("SELECT pg_backend_pid()").value(0).toInt();
    if (pids.size() > 2)
        throw std::invalid_argument("endSessionsBut keeps two connections at most");
    // The query has two placeholders, so missing pids are filled with 0, which no session has:
    // keeping only pid 4711 binds 4711 and 0.
    while (pids.size() < 2)
        pids << 0;
    // CASE, so that no session is ended before it is known to be one to end.
    return admin
        .openRecordset("SELECT COUNT(*) FROM pg_stat_activity WHERE CASE WHEN datname = current_database() "
                       "AND pid NOT IN (pg_backend_pid(), ?, ?) THEN pg_terminate_backend(pid, 10000) ELSE false END",
                       pids)
        .value(0)
        .toInt();
}

namespace {

// The function `definition` makes, in a schema of its own that the
// sessions connected from now on search before the server's own functions,
// so that it stands in for the server's function of that name.
void standInFor(const db::ServerAddress& address, const QString& schema, const QString& definition) {
    db::Database server = db::Database::open(address);
    server.execute(QStringLiteral("CREATE SCHEMA %1").arg(schema));
    // arg() fills in only numbered markers such as %1, so the bare % that RAISE uses for its own
    // argument survives.
    server.execute(definition.arg(schema));
    server.execute(QStringLiteral("ALTER DATABASE %1 SET search_path = public, %2, pg_catalog").arg(address.database, schema));
}

}  // namespace

void forgetTransactionsOf(const db::ServerAddress& address) {
    standInFor(address, QStringLiteral("plankora_restored"),
               QStringLiteral("CREATE FUNCTION %1.txid_status(bigint) RETURNS text LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION "
                              "'transaction ID % is in the future', $1 USING ERRCODE = '22023'; END $$"));
}

void sessionsOutlastTheirEndOn(const db::ServerAddress& address) {
    // The argument types match the server's own function, which also returns false when a session
    // has not ended in time.
    standInFor(address, QStringLiteral("plankora_stuck"),
               QStringLiteral("CREATE FUNCTION %1.pg_terminate_backend(integer, bigint) RETURNS boolean LANGUAGE sql AS 'SELECT false'"));
}

// 200 rounds of 50 ms make the ten seconds, not counting the time the condition itself takes. Each
// round tests before it sleeps, so the last sleep is followed by one more test.
bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

QString engineName(Engine engine) { return engine == Engine::File ? QStringLiteral("File") : QStringLiteral("Server"); }

}  // namespace plankora::test
