/*
 * These tests make, open, upgrade and repair the program's databases through the schema functions
 * and check what each call leaves behind. The dealer schema tests run once on a file and once on a
 * server, while the others work on files in a temporary folder of their own. Repair tests share
 * one course: write or damage a file, let go of it, repair it, then open the result and compare
 * rows, backup and folder with what was noted before. Helpers at the top and middle turn errors
 * into numbers, fill and count tables, damage an index and hash files.
 */
#include "core/db/Recordset.h"
#include "core/schema/CatalogueLinks.h"
#include "core/schema/Schema.h"
#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestServer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include <sqlite3.h>

using namespace plankora;
using schema::Kind;

namespace {

// Gives 0 when f ends without an error, so comparing with 0 tells only whether a call was refused,
// and comparing with a db::err value tells why. Only DbError is caught; another exception passes
// through and fails the test.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const db::DbError& e) {
        return e.number();
    }
    return 0;
}

// The engine is the test's parameter, so place can only be made in SetUp and is held as an
// optional until then. The server is asked for only when the parameter names it, which lets the
// file half run without one.
class DealerSchemaOnBoth : public ::testing::TestWithParam<test::Engine> {
protected:
    void SetUp() override {
        if (GetParam() == test::Engine::Server)
            PLANKORA_NEED_TEST_SERVER();
        place.emplace(GetParam());
    }
    std::optional<test::ScratchLocation> place;
};

TEST_P(DealerSchemaOnBoth, NewDealerDatabaseHasCoreTablesReservedRowsAndItsVersion) {
    auto d = schema::createDatabase(Kind::Dealer, place->location());
    for (const char* table : {"GlobalDefaults", "Operator", "ResourceLocks", "Country"})
        EXPECT_TRUE(d.tableExists(table)) << table;
    EXPECT_EQ(d.userVersion(), schema::module(Kind::Dealer).version());

    auto ops = d.openRecordset("SELECT * FROM Operator ORDER BY OperatorID");
    // The count must hold before the loop, which would pass without checking a row if the table
    // were empty.
    ASSERT_EQ(ops.recordCount(), 2);
    for (; !ops.eof(); ops.moveNext())
        EXPECT_TRUE(ops.value("Password").isNull());
    EXPECT_EQ(d.openRecordset("SELECT * FROM Country").recordCount(), 3);

    // One lock per object, whoever holds it.
    d.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, 3, 77)");
    // Operator 4 asks for the lock that operator 3 holds. The refusal shows that the key leaves
    // the operator out: type 1 on object 77 may stand once, whoever asks.
    EXPECT_EQ(errorNumberOf([&] { d.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, 4, 77)"); }),
              db::err::DuplicateKey);
    // The same object under lock type 2 is accepted, so the key is the pair of type and object and
    // not the object alone.
    d.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (2, 4, 77)");

    // Setting identifiers ignore letter case.
    d.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('App_UsePOs', -1)");
    auto g = d.openTable("GlobalDefaults");
    g.setIndex("PrimaryKey");
    EXPECT_TRUE(g.seek({"APP_USEPOS"}));
}

TEST_P(DealerSchemaOnBoth, ADatabaseWithTablesIsNeitherMadeAgainNorTakenForEmpty) {
    // The handle is closed first, so that the version and kind checked next come from the stored
    // database and not from the connection that made it.
    schema::createDatabase(Kind::Dealer, place->location()).close();
    auto opened = schema::openDatabase(Kind::Dealer, place->location());
    EXPECT_EQ(opened.userVersion(), schema::module(Kind::Dealer).version());
    EXPECT_TRUE(schema::isOfKind(opened, Kind::Dealer));
    // Any error number will do here; what counts on both engines is that the second creation is
    // refused.
    EXPECT_NE(errorNumberOf([&] { schema::createDatabase(Kind::Dealer, place->location()); }), 0);
}

// The dealer's catalogue links as the updater keeps them before an update's
// translation merge and puts them back when the update is put back: rows
// added since go, rows gone come back, a row changed since (by another
// workstation's catalogue merge) stays as it is, and with nothing to put back
// nothing is written, not even the catalogue's lock.
TEST_P(DealerSchemaOnBoth, CatalogueLinksKeptBeforeAnUpdateArePutBack) {
    auto d = schema::createDatabase(Kind::Dealer, place->location());
    // The three links cover a product group, a product with a length and a product without one, so
    // Null stands in a different column in each kind of row.
    d.execute("INSERT INTO CatalogueLink (SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID) VALUES"
              " (1, '3', 1, 7, NULL, NULL), (4, '1001', 1, NULL, 21, 40), (5, '3:TF-2014', 1, NULL, 22, NULL)");
    d.execute("INSERT INTO CatalogueLinked (Kind, DealerID) VALUES (1, 7), (2, 21)");
    // The rows in one order, each value as text (Null as Null), whatever
    // type the engine reads them as.
    auto sorted = [](schema::CatalogueLinkRows rows) {
        for (auto* list : {&rows.links, &rows.linked}) {
            for (auto& row : *list)
                for (auto& v : row)
                    v = v.isNull() ? QVariant() : QVariant(v.toString());
            // Rows are ordered by their values joined as text, where Null counts as empty: the
            // second link above becomes 4|1001|1||21|40. Without a fixed order, equal sets read in
            // different orders would compare as unequal.
            std::sort(list->begin(), list->end(), [](const QVariantList& a, const QVariantList& b) {
                return QVariant(a).toStringList().join('|') < QVariant(b).toStringList().join('|');
            });
        }
        return rows;
    };
    const auto saved = schema::readCatalogueLinkRows(d);
    ASSERT_EQ(saved.links.size(), 3u);
    const auto again = schema::CatalogueLinkRows::fromJson(saved.toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(sorted(*again), sorted(saved));
    // Well-formed JSON is not enough: a link row of two values where the table has six columns
    // gives no rows at all, not a partly filled set.
    EXPECT_FALSE(schema::CatalogueLinkRows::fromJson("{\"CatalogueLink\": [[1, 2]]}"));

    const QVariant lockTaken = db::scalar(d, "SELECT LastTaken FROM CatalogueMergeLock");
    // Nothing has changed since the rows were read, so this call has no work, and the lock's value
    // must be the same before and after it.
    schema::putBackCatalogueLinkRows(d, saved);
    EXPECT_EQ(db::scalar(d, "SELECT LastTaken FROM CatalogueMergeLock"), lockTaken);

    // The second new row shares source and maker key with a saved one and differs only in
    // Occurrence. It must go while its neighbour stays, which works only if rows are matched on
    // all three columns.
    d.execute("INSERT INTO CatalogueLink (SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID) VALUES"
              " (4, '1006', 1, NULL, 23, NULL), (4, '1001', 2, NULL, 24, NULL)");
    d.execute("INSERT INTO CatalogueLinked (Kind, DealerID) VALUES (2, 23)");
    d.execute("DELETE FROM CatalogueLink WHERE SourceTable = 5");
    d.execute("DELETE FROM CatalogueLinked WHERE Kind = 1");
    // Occurrence 1 moves from product 21 to 25. Its key is still among the saved rows, so the
    // put-back must neither remove it nor return it to 21.
    d.execute("UPDATE CatalogueLink SET ProductID = 25 WHERE MakerKey = '1001' AND Occurrence = 1");

    schema::putBackCatalogueLinkRows(d, saved);

    auto expected = sorted(saved);
    // Only one saved row has the maker key 1001, so the expected set is the saved one with 25 in
    // that row. The value is text because sorted has made every value text, and the order still
    // holds, as this row alone begins with 4.
    for (auto& row : expected.links)
        if (row[1] == "1001")
            row[4] = "25";
    EXPECT_EQ(sorted(schema::readCatalogueLinkRows(d)), expected);
}

// The engine's name becomes the end of each test's name; GoogleTest needs such names to be unique
// and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Engines, DealerSchemaOnBoth, ::testing::Values(test::Engine::File, test::Engine::Server),
                         [](const auto& info) { return test::engineName(info.param).toStdString(); });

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
        // The file starts at version 0 and upgrade returns the number of steps it ran, so the
        // first result equals the current version and the second, with nothing left to do, is 0.
        EXPECT_EQ(schema::upgrade(d, Kind::Dealer), schema::module(Kind::Dealer).version());
        EXPECT_EQ(schema::upgrade(d, Kind::Dealer), 0);
        // One version beyond the newest known step stands for a file written by a newer program,
        // which upgrade must refuse rather than treat as up to date.
        d.setUserVersion(schema::module(Kind::Dealer).version() + 1);
        EXPECT_EQ(errorNumberOf([&] { schema::upgrade(d, Kind::Dealer); }), db::err::General);
    }
    auto text = schema::createDatabase(Kind::Messages, dir.file("TEXT.STM"));
    EXPECT_EQ(errorNumberOf([&] { schema::upgrade(text, Kind::Dealer); }), db::err::General);
    // The refusal has to come before the first step runs, or a messages file would be left with
    // dealer tables in it.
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
        // This file is sound, so the test shows that a repair also carries rows over when nothing
        // is broken. The scope closes the database before the repair starts.
        auto d = schema::createDatabase(Kind::Defaults, path);
        d.execute("INSERT INTO \"Default Settings\" (\"Variable Name\", Data) VALUES ('Units', 2)");
    }
    schema::repairDatabaseFile(path, Kind::Defaults);
    auto d = schema::openDatabase(Kind::Defaults, path);
    EXPECT_EQ(d.openRecordset("SELECT Data FROM \"Default Settings\"").value("Data").toInt(), 2);
    EXPECT_FALSE(QFile::exists(dir.file(schema::kRepairFileName)));
}

TEST(Repair, TurnsUserDefaultsThatAreNoDatabaseIntoEmptyOnesKeepingTheDamagedFile) {
    test::TempFolder dir;
    const QString path = dir.file("DEFAULTS.STM");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 5000 bytes of one value lack the header an SQLite file begins with, so opening reports
    // damage instead of an empty database.
    f.write(QByteArray(5000, '\x7f'));
    f.close();
    EXPECT_EQ(errorNumberOf([&] { schema::openDatabase(Kind::Defaults, path); }), db::err::Damaged);
    // User defaults may be replaced by an empty database when nothing can be read; a dealer
    // database in the same state is refused, as a later test checks.
    const auto report = schema::repairDatabaseFile(path, Kind::Defaults);
    auto d = schema::openDatabase(Kind::Defaults, path);
    EXPECT_EQ(d.openTable(schema::kDefaultsTable).recordCount(), 0);
    QFile backup(report.backupPath);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << report.backupPath.toStdString();
    EXPECT_EQ(backup.readAll(), QByteArray(5000, '\x7f'));
    EXPECT_TRUE(report.backupPath.startsWith(path + ".damaged-"));
    EXPECT_FALSE(QFile::exists(dir.file(schema::kRepairFileName)));
}

// A file that is no database, rebuilt on a disk that fails once the rebuilt
// file is moved into its place (the folder's sync fails, and so does the
// move back of the damaged one): the repair says the rebuilt file is in
// place and what the disk did not confirm, the file is the rebuilt one,
// and the damaged one is kept in its backup.
TEST(Repair, ARebuiltFileInPlaceOnAFailingDiskIsToldAsInPlace) {
    test::TempFolder dir;
    const QString path = dir.file("DEFAULTS.STM");
    ASSERT_TRUE(test::writeFile(path, QByteArray(5000, '\x7f')));
    std::atomic<bool> moved{false};
    // The judge decides the fate of each call of the repair thread. The call that moves the repair
    // file to its new name is let through and sets moved; from then on folder syncs and renames
    // fail with EIO, while creating names, reading and writing still work. Failing earlier would
    // stop the repair before the state under test is reached.
    const test::CallJudge judge([&](const test::Call& c) {
        if (c.changesNames() && !c.removes() && std::strcmp(c.name(), schema::kRepairFileName.toUtf8().constData()) == 0) {
            moved = true;
            return test::Verdict{};
        }
        return moved && (c.syncsFolder() || (c.changesNames() && !c.creates())) ? test::Verdict{test::Fate::Fails, EIO}
                                                                                 : test::Verdict{};
    });
    std::optional<schema::RepairReport> report;
    bool judged = false;
    QString refused;
    // Judging is switched on for the calling thread, so the repair gets a thread of its own and
    // the checks below run unjudged. Otherwise moved, which stays true, would make their renames
    // and folder syncs fail too.
    std::thread repair([&] {
        judged = test::judgeThisThread();
        if (!judged)
            return;
        // An exception that leaves a thread's function ends the whole process, so it is kept as
        // text and shown by the assertion on report.
        try {
            report = schema::repairDatabaseFile(path, Kind::Defaults);
        } catch (const std::exception& e) {
            refused = QString::fromUtf8(e.what());
        }
    });
    // judged, report and refused are plain variables written by the other thread; they may be read
    // only after this join.
    repair.join();
    if (!judged)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
    ASSERT_TRUE(report) << refused.toStdString();
    // Without this, a repair that never made the awaited move would meet no failure, and the
    // checks below would prove nothing about a failing disk.
    ASSERT_TRUE(moved);
    const QString notes = report->notes.join('\n');
    EXPECT_TRUE(notes.contains("The rebuilt file is in place. The disk did not confirm that it keeps this change")) << notes.toStdString();
    auto d = schema::openDatabase(Kind::Defaults, path);
    EXPECT_EQ(d.openTable(schema::kDefaultsTable).recordCount(), 0);
    QFile backup(report->backupPath);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly)) << report->backupPath.toStdString();
    EXPECT_EQ(backup.readAll(), QByteArray(5000, '\x7f'));
}

// Rows in every table of a new dealer database, whose keys and references
// all lie in 101..105 so that every reference finds its row.
std::map<QString, int> fillEveryTable(db::Database& d) {
    // Tables are filled in the order tableNames gives, so a row may come before the one it refers
    // to; with the checks on, such an insert would fail. Turning them on again at the end does not
    // test rows already there.
    d.execute("PRAGMA foreign_keys = OFF");
    for (const auto& table : d.tableNames()) {
        // SQLite keeps its AUTOINCREMENT counters in this table, so rows of our own in it would
        // upset the keys given later.
        if (table == "sqlite_sequence")
            continue;
        // Columns are read from the database itself, so a column added to the schema is filled
        // without a change here.
        QStringList names, marks;
        std::vector<db::FieldType> types;
        for (const auto& field : d.tableDef(table).fields()) {
            names << d.quoteName(field.name);
            types.push_back(field.type);
            marks << "?";
        }
        // Each column of a row gets the same n in its own type: for 101 a text is v101, a date is
        // 1 January 2026 and the rest is 101; for 105 they are v105, 5 January and 105. Rows thus
        // differ in every key.
        for (int n = 101; n <= 105; ++n) {
            QVariantList values;
            for (const auto type : types)
                values << (type == db::FieldType::Text || type == db::FieldType::Memo ? QVariant(QString("v%1").arg(n))
                           : type == db::FieldType::Date                             ? QVariant(QDate(2026, 1, n - 100))
                                                                                      : QVariant(n));
            d.execute(QString("INSERT INTO %1 (%2) VALUES (%3)").arg(d.quoteName(table), names.join(","), marks.join(",")), values);
        }
    }
    d.execute("PRAGMA foreign_keys = ON");
    std::map<QString, int> counts;
    for (const auto& table : d.tableNames())
        if (table != "sqlite_sequence")
            counts[table] = d.openRecordset(QString("SELECT COUNT(*) FROM %1").arg(d.quoteName(table))).value(0).toInt();
    return counts;
}

// Leaves out the same table as fillEveryTable does, because the two maps are compared whole.
std::map<QString, int> countEveryTable(db::Database& d) {
    std::map<QString, int> counts;
    for (const auto& table : d.tableNames())
        if (table != "sqlite_sequence")
            counts[table] = d.openRecordset(QString("SELECT COUNT(*) FROM %1").arg(d.quoteName(table))).value(0).toInt();
    return counts;
}

// Overwrites the first page of the index with bytes no page can hold.
void damageIndex(const QString& path, const QString& index) {
    int rootPage = 0;
    {
        auto d = db::Database::open(path);
        rootPage = d.openRecordset("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND name = ?", {index}).value(0).toInt();
    }
    // Page 1 holds the file header and the schema, and 0 means that no such index was found. A
    // failed assertion here leaves only this function, not the test that called it.
    ASSERT_GT(rootPage, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray header = f.read(100);
    // The header stores the page size in bytes 16 and 17, high byte first: 0x10 and 0x00 give 16 *
    // 256 + 0 = 4096.
    const int pageSize = (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    // Pages count from 1, so with 4096 bytes a page, page 5 begins at byte 16384.
    f.seek(static_cast<qint64>(rootPage - 1) * pageSize);
    f.write(QByteArray(pageSize, '\xff'));
}

// A file that cannot be opened gives an empty array, which equals no SHA-256 hash, since those
// have 32 bytes.
QByteArray hashOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Sorted by name, so that two listings of an unchanged folder compare as equal.
QStringList filesIn(const test::TempFolder& dir) { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

TEST(Repair, SalvageOfADamagedDealerDatabaseKeepsEveryRowOfEveryTable) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    std::map<QString, int> before;
    {
        auto d = schema::createDatabase(Kind::Dealer, path);
        before = fillEveryTable(d);
        QStringList report;
        // The file must be sound before the damage, or a later failure could come from the filling
        // instead.
        ASSERT_TRUE(d.integrityCheck(&report)) << report.join('\n').toStdString();
    }
    // Tables whose names sort before the tables they refer to are the test.
    ASSERT_EQ(before["Lengths"], 5);
    // More than the five rows filled in: the reserved operators are counted too, so the salvage
    // must bring back both kinds.
    ASSERT_GT(before["Operator"], 5);
    damageIndex(path, "Lengths.ProductID");
    // Taken after the damage and before the repair, since the backup must match the damaged file
    // byte for byte.
    const QByteArray damaged = hashOf(path);
    {
        auto d = db::Database::open(path);
        EXPECT_FALSE(d.integrityCheck(nullptr, false));
    }

    const auto report = schema::repairDatabaseFile(path, Kind::Dealer);
    auto d = schema::openDatabase(Kind::Dealer, path);
    QStringList check;
    EXPECT_TRUE(d.integrityCheck(&check)) << check.join('\n').toStdString();
    EXPECT_EQ(countEveryTable(d), before);
    EXPECT_EQ(hashOf(report.backupPath), damaged);  // the damaged original, kept
    EXPECT_FALSE(QFile::exists(dir.file(schema::kRepairFileName)));
    // New rows go on after the highest key given.
    EXPECT_GT(d.insert("INSERT INTO Operator (Login) VALUES ('after') RETURNING OperatorID"), 105);
}

TEST(Repair, ADealerDatabaseAnotherProcessHoldsIsLeftAloneAndItsSavesLand) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    schema::createDatabase(Kind::Dealer, path).close();
    test::DatabaseHolder other(path);
    ASSERT_TRUE(other.ready());
    ASSERT_EQ(other.save("before"), 1);
    // Hash and listing are taken after the holder's first save, so that files its open connection
    // keeps beside the database are already in the list.
    const QByteArray unchanged = hashOf(path);
    const QStringList files = filesIn(dir);

    EXPECT_EQ(errorNumberOf([&] { schema::repairDatabaseFile(path, Kind::Dealer); }), db::err::FileInUse);
    EXPECT_EQ(hashOf(path), unchanged);
    EXPECT_EQ(filesIn(dir), files);  // no backup, no rebuilt file, the journals as they were

    // If the repair had put another file in this one's place, the holder would go on writing to
    // the old one and these saves would be missing below. The count of 6 is the first save and
    // these five.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(other.save(QString("after-%1").arg(i)), 1);
    other.quit();
    auto d = schema::openDatabase(Kind::Dealer, path);
    EXPECT_EQ(d.openRecordset("SELECT COUNT(*) FROM GlobalDefaults WHERE Identifier LIKE 'after-%' OR Identifier = 'before'")
                  .value(0).toInt(), 6);
}

// A file whose case-insensitive indexes were ordered when only A to Z were
// folded is brought up to date with its indexes in today's order, so a name
// is found through its index in any case.
TEST(Schema, AnOlderFilesCaseInsensitiveIndexesAreRebuiltInTodaysOrder) {
    test::TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    schema::createDatabase(Kind::Dealer, path).close();
    {
        // Written by a connection with SQLite's own NOCASE, as older programs
        // did, at the version before the case folding (and without the
        // table of the step after it).
        sqlite3* old = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &old), SQLITE_OK);
        constexpr int kCaseFoldingStep = 11;
        // Folding only A to Z keeps É and é apart, so the old index runs Éa, Éc, Ée, Ég, éb, éd,
        // éf, where today's order is a to g. Names that alternate between the two make the orders
        // differ. Version 10 marks step 11 as not yet run.
        const QByteArray sql = QString("INSERT INTO Customer (Name) VALUES ('Éa'), ('éb'), ('Éc'), ('éd'), ('Ée'), ('éf'), ('Ég');"
                                       "DROP TABLE CatalogueVersion; PRAGMA user_version = %1;").arg(kCaseFoldingStep - 1).toUtf8();
        EXPECT_EQ(sqlite3_exec(old, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(old);
        sqlite3_close(old);
    }
    auto d = schema::openDatabase(Kind::Dealer, path);
    // Opening does not upgrade: the file still has its old index order, which the check reports
    // because it compares with today's folding.
    EXPECT_FALSE(d.integrityCheck());
    // Steps 11 and 12 are run. A step added to the dealer schema raises this number, and whatever
    // it creates must then be dropped in the setup above as well.
    EXPECT_EQ(schema::upgrade(d, Kind::Dealer), 2);
    QStringList report;
    EXPECT_TRUE(d.integrityCheck(&report)) << report.join('\n').toStdString();
    // Each name is asked for in the other case from the one stored, such as éA for Éa, and must be
    // found exactly once.
    for (const char* name : {"éA", "ÉB", "éc", "ÉD", "ée", "ÉF", "ég"})
        EXPECT_EQ(d.openRecordset("SELECT COUNT(*) FROM Customer WHERE Name = ?", {QString::fromUtf8(name)}, db::RecordsetType::Snapshot)
                      .value(0).toInt(), 1) << name;
}

TEST(Schema, AnEmptyDatabaseIsNotTakenForAnOldDealerDatabase) {
    test::TempFolder dir;
    db::Database::open(dir.file("Plankora.mdb"), {.create = true}).execute("PRAGMA user_version = 0");
    EXPECT_EQ(errorNumberOf([&] { schema::openDatabase(Kind::Dealer, dir.file("Plankora.mdb")); }), db::err::Damaged);
    // The refused open must not have made the dealer tables on its way.
    EXPECT_TRUE(db::Database::open(dir.file("Plankora.mdb")).tableNames().isEmpty());
}

TEST(Repair, ADealerDatabaseOfWhichNothingCanBeReadIsNotReplacedByAnEmptyOne) {
    // Two ways of having nothing to read: a file of no bytes, and one of 8192 bytes that are no
    // database.
    for (const QByteArray& content : {QByteArray(), QByteArray(8192, 'z')}) {
        test::TempFolder dir;
        const QString path = dir.file("Plankora.mdb");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        EXPECT_EQ(errorNumberOf([&] { schema::openDatabase(Kind::Dealer, path); }), db::err::Damaged);
        EXPECT_EQ(errorNumberOf([&] { schema::repairDatabaseFile(path, Kind::Dealer); }), db::err::Damaged);
        // The refused repair leaves neither a backup nor a half-built file beside the original.
        EXPECT_EQ(filesIn(dir), QStringList{"Plankora.mdb"});
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content);
    }
}

TEST(Repair, ALeftoverRepairFileMakesTheRepairFailAndKeepsTheOriginal) {
    test::TempFolder dir;
    const QString path = dir.file("TEXT.STM");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged");
    f.close();
    // Even an empty file under the repair's working name must stop the repair, since it could
    // belong to a repair that was cut short.
    QFile leftover(dir.file(schema::kRepairFileName));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    EXPECT_NE(errorNumberOf([&] { schema::repairDatabaseFile(path, Kind::Messages); }), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "damaged");
}

}  // namespace
