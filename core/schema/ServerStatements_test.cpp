// The server takes every statement the program sends to a dealer database.
// The tests write down each statement they send (on a file or on a
// server); once they have all run, a dealer database on the server is made
// and each statement is prepared there, and each query is also run with
// Null values, which finds what only running shows (a negative LIMIT). A
// form only the file takes fails here instead of at a dealer's.

#include "core/db/Cursor.h"
#include "core/db/SqlText.h"
#include "core/db/Statement.h"
#include "core/db/StatementLog.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TestServer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plankora;

namespace {

// Statements that are no work on the rows: the engines' own words for
// transactions and upkeep, and definitions, which the schema's steps make
// on either engine and the server suites run there.
bool isWorkOnRows(const QString& sql) {
    static const QStringList others = {"PRAGMA", "BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE",
                                       "VACUUM", "REINDEX", "ANALYZE", "CREATE", "DROP", "ALTER"};
    return !others.contains(db::sql::firstWord(sql));
}

// Why the server refuses the statement; none when it takes it.
std::optional<QString> refusal(db::Database& server, const QString& sql) {
    try {
        db::Statement prepared(server, sql);
        const QString word = db::sql::firstWord(sql);
        if (word == QLatin1String("SELECT") || word == QLatin1String("WITH")) {
            db::Transaction tried(server);
            QVariantList nulls;
            for (int i = 0; i < db::sql::parameters(sql).highest; ++i)
                nulls << QVariant();
            db::Cursor rows(server, sql, nulls);
            while (rows.next()) {
            }
        }
    } catch (const db::DbError& e) {
        return e.description();
    }
    return std::nullopt;
}

// A dealer database on the server, with the tables the tests made for
// themselves beside the schema's.
class ServerStatements : public ::testing::Test {
protected:
    void openDealer() {
        server.emplace();
        dealer = schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server->address()));
        // What the checks send (the file's own forms among them) is no
        // statement of the program: it stays out of the log the first check
        // reads, whichever runs first.
        dealer.keepStatements(false);
    }

    std::optional<test::ScratchServerDatabase> server;
    db::Database dealer;
};

TEST_F(ServerStatements, EveryStatementTheTestsSentToADealerDatabaseIsTakenByTheServer) {
    const QStringList statements = db::StatementLog::read(qEnvironmentVariable("PLANKORA_STATEMENT_LOG"));
    // A run that must check the server (CI's) has had the other suites write
    // their statements down: an empty log there is a break in the logging,
    // which would otherwise pass unseen.
    if (statements.isEmpty()) {
        if (test::testServerRequired())
            FAIL() << "The statement check found nothing written down in " << qPrintable(qEnvironmentVariable("PLANKORA_STATEMENT_LOG"));
        GTEST_SKIP() << "no statements were written down (run the other tests first)";
    }
    PLANKORA_NEED_TEST_SERVER();
    openDealer();
    // The tables the tests made for themselves, where the server takes their
    // definition.
    for (const QString& sql : statements) {
        if (!sql.trimmed().startsWith(QLatin1String("CREATE TABLE"), Qt::CaseInsensitive))
            continue;
        try {
            dealer.execute(sql);
        } catch (const db::DbError&) {
            // A definition in the file's form: the statements on it fail below.
        }
    }
    QStringList refused;
    int checked = 0;
    for (const QString& sql : statements) {
        if (!isWorkOnRows(sql))
            continue;
        ++checked;
        if (const auto why = refusal(dealer, sql))
            refused << sql.simplified() + QStringLiteral("\n    ") + why->simplified();
    }
    EXPECT_GT(checked, 0) << "none of the statements written down works on rows";
    EXPECT_TRUE(refused.isEmpty()) << refused.size() << " of " << checked << " statements refused:\n"
                                   << refused.join(QStringLiteral("\n")).toStdString();
}

// The forms that work only on the file are the ones this check must find;
// each has a form both engines take.
TEST_F(ServerStatements, FormsOnlyTheFileTakesAreRefusedAndTheirSharedFormsTaken) {
    struct Form {
        const char* fileOnly;
        const char* shared;
    };
    const Form forms[] = {
        {"SELECT GROUP_CONCAT(Name) FROM ProductGroups", "SELECT Name FROM ProductGroups ORDER BY Name"},
        {"SELECT IFNULL(Name, '') FROM ProductGroups", "SELECT COALESCE(Name, '') FROM ProductGroups"},
        {"SELECT Name FROM ProductGroups WHERE IsKVO", "SELECT Name FROM ProductGroups WHERE IsKVO <> 0"},
        {"SELECT Name FROM ProductGroups LIMIT -1", "SELECT Name FROM ProductGroups"},
        {"INSERT OR IGNORE INTO Country (CountryID, Name) VALUES (?, ?)",
         "INSERT INTO Country (CountryID, Name) VALUES (?, ?) ON CONFLICT DO NOTHING"},
        {"SELECT Name FROM Products WHERE \"ProductSKU#\" IS ?",
         "SELECT Name FROM Products WHERE \"ProductSKU#\" IS NOT DISTINCT FROM ?"},
        {"SELECT \"Name\" FROM \"ProductGroups\"", "SELECT Name FROM ProductGroups"},
    };
    PLANKORA_NEED_TEST_SERVER();
    openDealer();
    for (const auto& form : forms) {
        EXPECT_TRUE(refusal(dealer, QString::fromUtf8(form.fileOnly))) << form.fileOnly;
        EXPECT_EQ(refusal(dealer, QString::fromUtf8(form.shared)), std::nullopt) << form.shared;
    }
}

}  // namespace
