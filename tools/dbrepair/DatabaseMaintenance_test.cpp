#include "tools/dbrepair/DatabaseMaintenance.h"

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/TempFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

QDate lastCompacted(const QString& path) {
    auto d = schema::openDatabase(schema::Kind::Dealer, path);
    auto rs = d.openRecordset("SELECT Value FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'");
    return rs.eof() ? QDate() : QDate::fromString(rs.value(0).toString().left(10), Qt::ISODate);
}

QByteArray hashOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

TEST(DatabaseMaintenance, CompactionOfASoundDatabaseRecordsTheDay) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    schema::createDatabase(schema::Kind::Dealer, path).close();
    EXPECT_EQ(lastCompacted(path), QDate::currentDate());  // a new database counts from its making

    const QDate day(2027, 3, 1);
    const auto result = dbrepair::maintainDealerDatabase(path, day);
    EXPECT_EQ(result.outcome, dbrepair::Outcome::Compacted);
    EXPECT_EQ(lastCompacted(path), day);
}

TEST(DatabaseMaintenance, ADatabaseAnotherWorkstationHoldsIsNeitherCheckedNorChanged) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    schema::createDatabase(schema::Kind::Dealer, path).close();
    test::DatabaseHolder other(path);
    ASSERT_TRUE(other.ready());
    const QByteArray unchanged = hashOf(path);

    const auto result = dbrepair::maintainDealerDatabase(path, QDate(2027, 3, 1));
    EXPECT_EQ(result.outcome, dbrepair::Outcome::InUse);
    ASSERT_EQ(result.lines.size(), 1);
    EXPECT_TRUE(result.lines[0].contains("in use by another workstation"));
    EXPECT_EQ(hashOf(path), unchanged);
    EXPECT_EQ(other.save("still-saving"), 1);
    other.quit();
    EXPECT_EQ(lastCompacted(path), QDate::currentDate());
}

TEST(DatabaseMaintenance, ADamagedDatabaseIsRebuiltAndTheDamagedFileKept) {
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

    const auto result = dbrepair::maintainDealerDatabase(path, QDate(2027, 3, 1));
    EXPECT_EQ(result.outcome, dbrepair::Outcome::Repaired) << result.lines.join('\n').toStdString();
    EXPECT_EQ(lastCompacted(path), QDate(2027, 3, 1));
    auto d = schema::openDatabase(schema::Kind::Dealer, path);
    EXPECT_TRUE(d.integrityCheck());
    EXPECT_EQ(d.openRecordset("SELECT * FROM GlobalDefaults WHERE Identifier = 'Kept'").recordCount(), 1);
    EXPECT_EQ(QDir(dir.path()).entryList({"Plankora.mdb.damaged-*"}, QDir::Files).size(), 1);
}

TEST(DatabaseMaintenance, AnEmptyDealerFileIsLeftAsItIs) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const auto result = dbrepair::maintainDealerDatabase(path);
    EXPECT_EQ(result.outcome, dbrepair::Outcome::Failed);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"Plankora.mdb"});
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

}  // namespace
