#include "tools/dbrepair/DatabaseMaintenance.h"

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

QDate lastCompacted(const db::DatabaseLocation& location) {
    auto d = schema::openDatabase(schema::Kind::Dealer, location);
    auto rs = d.openRecordset("SELECT Value FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'");
    return rs.eof() ? QDate() : QDate::fromString(rs.value(0).toString().left(10), Qt::ISODate);
}

QDate lastCompacted(const QString& path) { return lastCompacted(db::DatabaseLocation::file(path)); }

void setLastCompacted(const db::DatabaseLocation& location, const QDate& day) {
    schema::openDatabase(schema::Kind::Dealer, location)
        .execute("UPDATE GlobalDefaults SET Value = ? WHERE Identifier = 'DateLastCompacted'", {day});
}

// The cases of a damaged or busy file: a dealer database on a server has
// none of them.
#define SKIP_ON_SERVER_RUN()                                                                            \
    do {                                                                                                \
        if (test::dealerOnServer())                                                                     \
            GTEST_SKIP() << "a case of the dealer file itself; on a server DBRepair only checks";       \
    } while (false)

QByteArray hashOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// A sound dealer database where the installation keeps it: a file is
// compacted and the day recorded; a database on a server is checked and
// reported on, and nothing in it changes.
TEST(DatabaseMaintenance, ASoundDatabaseIsCompactedOnAFileAndOnlyCheckedOnAServer) {
    test::TestInstallation inst;
    const auto location = inst.dealerLocation();
    EXPECT_EQ(lastCompacted(location), QDate::currentDate());  // a new database counts from its making
    setLastCompacted(location, QDate(2000, 1, 1));

    const auto result = dbrepair::maintainDealerDatabase(location, QDate(2027, 3, 1));
    ASSERT_EQ(result.lines.size(), 1);
    if (location.isServer()) {
        EXPECT_EQ(result.outcome, dbrepair::Outcome::Checked);
        EXPECT_TRUE(result.lines[0].contains(location.describe())) << result.lines[0].toStdString();
        EXPECT_TRUE(result.lines[0].contains("nothing has been changed")) << result.lines[0].toStdString();
        EXPECT_EQ(lastCompacted(location), QDate(2000, 1, 1));
    } else {
        EXPECT_EQ(result.outcome, dbrepair::Outcome::Compacted);
        EXPECT_EQ(lastCompacted(location), QDate(2027, 3, 1));
    }
}

// The program as Plankora starts it finds the dealer database where
// Plankora.INI says, on a file or on a server.
TEST(DBRepairProgram, FindsTheDealerDatabaseWherePlankoraIniSays) {
    test::TestInstallation inst;
    const auto location = inst.dealerLocation();
    setLastCompacted(location, QDate(2000, 1, 1));
    const auto outcome = RunAndWaitForOutcome(QDir(test::stageFolder()).filePath("DBRepair"));
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->exitCode, 0) << outcome->errors.toStdString();
    if (location.isServer()) {
        EXPECT_TRUE(outcome->output.contains(location.describe())) << outcome->output.toStdString();
        EXPECT_EQ(lastCompacted(location), QDate(2000, 1, 1));
    } else {
        EXPECT_TRUE(outcome->output.contains("has been compacted")) << outcome->output.toStdString();
        EXPECT_EQ(lastCompacted(location), QDate::currentDate());
    }
}

// The tools a start runs say why a server entry cannot be used without
// printing the password any form of it carries.
TEST(DBRepairProgram, NeitherItNorStockmendPrintsAPasswordOfTheServerEntry) {
    test::TestInstallation inst;
    for (const char* entry : {"host=yard dbname=plankora password=secret", "postgresql://plankora:secret@yard:5432/plankora",
                              "host=yard dbname=postgres://plankora:secret@yard/plankora",
                              "postgresql://yard/plankora?password=secret"}) {
        IniFile(inst.iniPath()).write("DATABASE", "Server", entry);
        for (const char* program : {"DBRepair", "Stockmend"}) {
            SCOPED_TRACE(std::string(program) + " " + entry);
            const auto outcome = RunAndWaitForOutcome(QDir(test::stageFolder()).filePath(program));
            ASSERT_TRUE(outcome);
            EXPECT_NE(outcome->exitCode, 0);
            const QString said = outcome->output + outcome->errors;
            EXPECT_TRUE(said.contains("Plankora.INI")) << said.toStdString();
            EXPECT_FALSE(said.contains("secret", Qt::CaseInsensitive)) << said.toStdString();
        }
    }
}

// A server that does not answer: reported by name, nothing touched.
TEST(DatabaseMaintenance, AServerThatCannotBeReachedIsReportedAndNothingIsTouched) {
    const auto address = db::ServerAddress::parse("host=127.0.0.1 port=1 dbname=plankora user=counter");
    ASSERT_TRUE(address);
    const auto result = dbrepair::maintainDealerDatabase(db::DatabaseLocation::onServer(*address));
    EXPECT_EQ(result.outcome, dbrepair::Outcome::Failed);
    const QString said = result.lines.join('\n');
    EXPECT_TRUE(said.contains("plankora on 127.0.0.1:1 as counter")) << said.toStdString();
    EXPECT_TRUE(said.contains("nothing has been changed")) << said.toStdString();
}

TEST(DatabaseMaintenance, ADatabaseAnotherWorkstationHoldsIsNeitherCheckedNorChanged) {
    SKIP_ON_SERVER_RUN();
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    schema::createDatabase(schema::Kind::Dealer, path).close();
    test::DatabaseHolder other(path);
    ASSERT_TRUE(other.ready());
    const QByteArray unchanged = hashOf(path);

    const auto result = dbrepair::maintainDealerDatabase(db::DatabaseLocation::file(path), QDate(2027, 3, 1));
    EXPECT_EQ(result.outcome, dbrepair::Outcome::InUse);
    ASSERT_EQ(result.lines.size(), 1);
    EXPECT_TRUE(result.lines[0].contains("in use by another workstation"));
    EXPECT_EQ(hashOf(path), unchanged);
    EXPECT_EQ(other.save("still-saving"), 1);
    other.quit();
    EXPECT_EQ(lastCompacted(path), QDate::currentDate());
}

TEST(DatabaseMaintenance, ADamagedDatabaseIsRebuiltAndTheDamagedFileKept) {
    SKIP_ON_SERVER_RUN();
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    {
        auto d = schema::createDatabase(schema::Kind::Dealer, path);
        d.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('Kept', 1)");
    }
    // Damage the operators' login index.
    int rootPage = 0;
    {
        auto d = db::Database::open(path);
        rootPage = d.openRecordset("SELECT rootpage FROM sqlite_master WHERE name = 'Operator.Login'").value(0).toInt();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(static_cast<qint64>(rootPage - 1) * 4096);
    f.write(QByteArray(4096, '\xff'));
    f.close();

    const auto result = dbrepair::maintainDealerDatabase(db::DatabaseLocation::file(path), QDate(2027, 3, 1));
    EXPECT_EQ(result.outcome, dbrepair::Outcome::Repaired) << result.lines.join('\n').toStdString();
    EXPECT_EQ(lastCompacted(path), QDate(2027, 3, 1));
    auto d = schema::openDatabase(schema::Kind::Dealer, path);
    EXPECT_TRUE(d.integrityCheck());
    EXPECT_EQ(d.openRecordset("SELECT * FROM GlobalDefaults WHERE Identifier = 'Kept'").recordCount(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({"Plankora.mdb.damaged-*"}, QDir::Files).size(), 1);
}

TEST(DatabaseMaintenance, AnEmptyDealerFileIsLeftAsItIs) {
    SKIP_ON_SERVER_RUN();
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const auto result = dbrepair::maintainDealerDatabase(db::DatabaseLocation::file(path));
    EXPECT_EQ(result.outcome, dbrepair::Outcome::Failed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Plankora.mdb"});
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

}  // namespace
