#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;
using schema::Kind;

namespace {

int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::DbError& e) {
        return e.number();
    }
    return 0;
}

TEST(Schema, NewDealerDatabaseHasCoreTablesReservedRowsAndItsVersion) {
    test::TempFolder dir;
    auto d = schema::createDatabase(Kind::Dealer, dir.file("Plankora.mdb"));
    for (const char* table : {"GlobalDefaults", "Operator", "ResourceLocks", "Country"})
        EXPECT_TRUE(d.tableExists(table)) << table;
    EXPECT_EQ(d.userVersion(), schema::module(Kind::Dealer).version());

    auto ops = d.openRecordset("SELECT * FROM Operator ORDER BY OperatorID");
    ASSERT_EQ(ops.recordCount(), 2);
    for (; !ops.eof(); ops.moveNext())
        EXPECT_TRUE(ops.value("Password").isNull());
    EXPECT_EQ(d.openRecordset("SELECT * FROM Country").recordCount(), 3);

    // One lock per object, whoever holds it.
    d.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, 3, 77)");
    EXPECT_EQ(errorNumberOf([&] { d.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, 4, 77)"); }),
              db::err::DuplicateKey);
    d.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (2, 4, 77)");

    // Setting identifiers ignore letter case.
    d.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('App_UsePOs', -1)");
    auto g = d.openTable("GlobalDefaults");
    g.setIndex("PrimaryKey");
    EXPECT_TRUE(g.seek({"APP_USEPOS"}));
}

TEST(Schema, SmallDatabasesHaveTheirTables) {
    test::TempFolder dir;
    auto text = schema::createDatabase(Kind::Messages, dir.file("TEXT.STM"));
    EXPECT_TRUE(text.tableExists(schema::kMessagesTable));
    auto defaults = schema::createDatabase(Kind::Defaults, dir.file("DEFAULTS.STM"));
    EXPECT_TRUE(defaults.tableExists(schema::kDefaultsTable));
    auto rs = defaults.openTable(schema::kDefaultsTable);
    rs.setIndex("PrimaryKey");
    EXPECT_FALSE(rs.seek({"Units"}));
    // Files with no tables yet still carry their kind.
    auto print = schema::createDatabase(Kind::Print, dir.file("Plankora Printing.mdb"));
    EXPECT_TRUE(schema::isOfKind(print, Kind::Print));
    EXPECT_FALSE(schema::isOfKind(print, Kind::Dealer));
}

TEST(Schema, UpgradeRunsOnlyMissingStepsAndRefusesNewerOrForeignFiles) {
    test::TempFolder dir;
    {
        // A file of no version yet: every step runs, once.
        auto d = db::Database::open(dir.file("old.mdb"), {.create = true});
        EXPECT_EQ(schema::upgrade(d, Kind::Dealer), schema::module(Kind::Dealer).version());
        EXPECT_EQ(schema::upgrade(d, Kind::Dealer), 0);
        d.setUserVersion(schema::module(Kind::Dealer).version() + 1);
        EXPECT_EQ(errorNumberOf([&] { schema::upgrade(d, Kind::Dealer); }), db::err::General);
    }
    auto text = schema::createDatabase(Kind::Messages, dir.file("TEXT.STM"));
    EXPECT_EQ(errorNumberOf([&] { schema::upgrade(text, Kind::Dealer); }), db::err::General);
    EXPECT_FALSE(text.tableExists("Operator"));

    // An existing file is never replaced.
    EXPECT_EQ(errorNumberOf([&] { schema::createDatabase(Kind::Dealer, dir.file("old.mdb")); }), db::err::General);
}

}  // namespace

namespace {

TEST(Repair, RebuildsADamagedFileKeepingWhatCanBeRead) {
    test::TempFolder dir;
    const QString path = dir.file("DEFAULTS.STM");
    {
        auto d = schema::createDatabase(Kind::Defaults, path);
        d.execute("INSERT INTO \"Default Settings\" (\"Variable Name\", Data) VALUES ('Units', 2)");
    }
    schema::repairDatabaseFile(path, Kind::Defaults);
    auto d = schema::openDatabase(Kind::Defaults, path);
    EXPECT_EQ(d.openRecordset("SELECT Data FROM \"Default Settings\"").value("Data").toInt(), 2);
    EXPECT_FALSE(QFile::exists(dir.file(schema::kRepairFileName)));
}

TEST(Repair, TurnsAFileThatIsNoDatabaseIntoAnEmptyOne) {
    test::TempFolder dir;
    const QString path = dir.file("DEFAULTS.STM");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, '\x7f'));
    f.close();
    EXPECT_EQ(errorNumberOf([&] { schema::openDatabase(Kind::Defaults, path); }), db::err::Damaged);
    schema::repairDatabaseFile(path, Kind::Defaults);
    auto d = schema::openDatabase(Kind::Defaults, path);
    EXPECT_EQ(d.openTable(schema::kDefaultsTable).recordCount(), 0);
}

TEST(Repair, ALeftoverRepairFileMakesTheRepairFailAndKeepsTheOriginal) {
    test::TempFolder dir;
    const QString path = dir.file("TEXT.STM");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged");
    f.close();
    QFile leftover(dir.file(schema::kRepairFileName));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    EXPECT_NE(errorNumberOf([&] { schema::repairDatabaseFile(path, Kind::Messages); }), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "damaged");
}

}  // namespace
