// The test proxy's own behaviour: the network faults the server tests rely
// on must be what they claim, or those tests prove nothing.
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TestServer.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <thread>

namespace plankora::test {
namespace {

using namespace std::chrono_literals;

struct PgClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, PgClose>;

Connection connectTo(const db::ServerAddress& address) {
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 connect_timeout=10")
                                .arg(address.host)
                                .arg(address.port)
                                .arg(address.database, address.role)
                                .toUtf8();
    Connection connection(PQconnectdb(info.constData()));
    EXPECT_EQ(PQstatus(connection.get()), CONNECTION_OK) << PQerrorMessage(connection.get());
    return connection;
}

// The statement's one value, or "" when it failed.
QString valueOf(PGconn* connection, const char* statement) {
    PGresult* result = PQexec(connection, statement);
    QString value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = QString::fromUtf8(PQgetvalue(result, 0, 0));
    PQclear(result);
    return value;
}

bool backendAlive(PGconn* admin, const QString& pid) {
    const QByteArray statement = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid.toLatin1();
    return valueOf(admin, statement.constData()) == QLatin1String("1");
}

class ServerProxyTest : public ::testing::Test {
protected:
    void SetUp() override { PLANKORA_NEED_TEST_SERVER(); }
};

TEST_F(ServerProxyTest, CountsEachStatementAWorkstationWaitsForAndDelaysItByTheLatency) {
    ScratchServerDatabase database;
    ServerProxy proxy(database.address());
    Connection workstation = connectTo(proxy.address());
    proxy.setLatency(40ms);
    proxy.resetCounts();

    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(valueOf(workstation.get(), "SELECT 1"), QLatin1String("1"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3 * 80ms);  // three round trips, 40 ms each way
    EXPECT_EQ(proxy.counts().roundTrips, 3);
    EXPECT_EQ(proxy.counts().queries, 3);

    // Three statements sent in one pipeline before any answer is read wait
    // once.
    proxy.resetCounts();
    ASSERT_EQ(PQenterPipelineMode(workstation.get()), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(PQsendQueryParams(workstation.get(), "SELECT 2", 0, nullptr, nullptr, nullptr, nullptr, 0), 1);
    ASSERT_EQ(PQpipelineSync(workstation.get()), 1);
    int results = 0;
    for (bool synced = false; !synced;) {
        PGresult* result = PQgetResult(workstation.get());
        if (!result)
            continue;  // the end of one statement's results
        synced = PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        results += PQresultStatus(result) == PGRES_TUPLES_OK;
        PQclear(result);
    }
    PQexitPipelineMode(workstation.get());
    EXPECT_EQ(results, 3);
    EXPECT_EQ(proxy.counts().roundTrips, 1);
    EXPECT_EQ(proxy.counts().syncs, 1);
}

// Answers lost after a statement: the server ran it (and what came after it
// in the same message), the workstation hears the answers passed and then
// finds its connection cut. Another connection is not touched.
TEST_F(ServerProxyTest, LosesTheAnswersAfterAStatementYetTheServerRunsIt) {
    ScratchServerDatabase database;
    ServerProxy proxy(database.address());
    Connection admin = connectTo(database.address());
    valueOf(admin.get(), "CREATE TABLE kept (n int)");
    Connection bystander = connectTo(proxy.address());
    for (const int passed : {0, 2}) {
        SCOPED_TRACE(passed);
        Connection workstation = connectTo(proxy.address());
        proxy.loseAnswersAfter("INSERT INTO kept", passed);
        EXPECT_EQ(valueOf(workstation.get(), "SELECT 1"), QLatin1String("1"));  // not armed yet
        EXPECT_FALSE(proxy.commitFailed());
        // The SELECT's row never arrives, however many answers before it passed.
        PGresult* result = PQexec(workstation.get(), "INSERT INTO kept VALUES (1); SELECT 7");
        EXPECT_NE(PQresultStatus(result), PGRES_TUPLES_OK);
        PQclear(result);
        EXPECT_TRUE(proxy.commitFailed());
        EXPECT_TRUE(eventually([&] { return PQstatus(workstation.get()) == CONNECTION_BAD || !PQconsumeInput(workstation.get()); }));
        EXPECT_EQ(valueOf(bystander.get(), "SELECT 2"), QLatin1String("2"));
    }
    EXPECT_EQ(valueOf(admin.get(), "SELECT count(*) FROM kept"), QLatin1String("2"));
}

TEST_F(ServerProxyTest, PassesANotificationOnOnlyAfterTheAnswerToTheNextStatement) {
    ScratchServerDatabase database;
    ServerProxy proxy(database.address());
    proxy.setNotificationsLate(true);
    Connection listener = connectTo(proxy.address());
    Connection other = connectTo(database.address());
    valueOf(listener.get(), "LISTEN plankora_proxy_test");
    valueOf(other.get(), "NOTIFY plankora_proxy_test");

    std::this_thread::sleep_for(200ms);
    PQconsumeInput(listener.get());
    PGnotify* early = PQnotifies(listener.get());
    EXPECT_EQ(early, nullptr);
    PQfreemem(early);

    EXPECT_EQ(valueOf(listener.get(), "SELECT 1"), QLatin1String("1"));
    PGnotify* notice = nullptr;
    EXPECT_TRUE(eventually([&] {
        PQconsumeInput(listener.get());
        notice = PQnotifies(listener.get());
        return notice != nullptr;
    }));
    PQfreemem(notice);
}

TEST_F(ServerProxyTest, AWorkstationsCloseOrResetReachesTheServerOnlyAfterTheDelay) {
    ScratchServerDatabase database;
    ServerProxy proxy(database.address());
    Connection admin = connectTo(database.address());

    // A close that reaches the server late: the session goes on meanwhile.
    proxy.setCloseDelay(1500ms);
    Connection closing = connectTo(proxy.address());
    const QString closingPid = valueOf(closing.get(), "SELECT pg_backend_pid()");
    closing.reset();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(backendAlive(admin.get(), closingPid));
    EXPECT_TRUE(eventually([&] { return !backendAlive(admin.get(), closingPid); }));

    // A reset of the workstation's side: its next statement fails at once,
    // while the server learns of it later.
    proxy.setCloseDelay(0ms);
    Connection reset = connectTo(proxy.address());
    const QString resetPid = valueOf(reset.get(), "SELECT pg_backend_pid()");
    proxy.resetWorkstationSides(1500ms);
    EXPECT_EQ(valueOf(reset.get(), "SELECT 1"), QString());
    EXPECT_TRUE(backendAlive(admin.get(), resetPid));
    EXPECT_TRUE(eventually([&] { return !backendAlive(admin.get(), resetPid); }));

    // New connections pass as before.
    Connection again = connectTo(proxy.address());
    EXPECT_EQ(valueOf(again.get(), "SELECT 3"), QLatin1String("3"));
}

}  // namespace
}  // namespace plankora::test
