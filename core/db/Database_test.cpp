#include "core/db/Cursor.h"
#include "core/db/Database.h"
#include "core/db/QueryDef.h"
#include "core/db/Recordset.h"
#include "core/db/Rows.h"
#include "core/db/ServerConnection.h"
#include "core/db/ServerMarks.h"
#include "core/db/Statement.h"
#include "core/db/TableDef.h"
#include "core/db/WriteBatch.h"
#include "core/testsupport/DatabaseHolder.h"
#include "core/testsupport/PasswordForms.h"
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestServer.h"
#include "core/testsupport/TestTriggers.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>
#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace plankora::db;
using namespace plankora::db::columns;
using plankora::test::Engine;
using plankora::test::TempFolder;

namespace {

int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// A small catalogue: groups own products; a product may not go while stock
// lengths refer to it, and a length needs its product. Each case runs on a
// file and on a server. On a server the other connections reach it through
// a stretch of network that passes the server's notices on only after the
// answer to the connection's next statement, as the protocol allows: what
// a connection knows of another's changes may not wait for a notice.
class DbTest : public ::testing::TestWithParam<Engine> {
protected:
    bool onServer() const { return GetParam() == Engine::Server; }

    // Another connection to the same database.
    Database openAgain(OpenOptions options = {.wal = true}) {
        if (onServer())
            return Database::open(options.create ? server->address() : lateNotices->address(), options);
        return Database::open(dir.file("dealer.db"), options);
    }

    void SetUp() override {
        if (onServer()) {
            PLANKORA_NEED_TEST_SERVER();
            server.emplace();
            lateNotices.emplace(server->address());
            lateNotices->setNotificationsLate(true);
        }
        db = openAgain({.wal = true, .create = true});
        db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50).notNull(), yesNo("IsKVO")});
        db.execute("CREATE UNIQUE INDEX \"ProductGroup.Name\" ON ProductGroup (Name)");
        db.createTable("Product", {autoKey("ProductID"), longInt("ProductGroupID").notNull().referencing("ProductGroup", "ProductGroupID"),
                                   text("SKU", 20), single("Kerf"), date("Added")});
        db.execute("CREATE INDEX \"Product.GroupSku\" ON Product (ProductGroupID, SKU)");
        db.createTable("Lengths", {autoKey("LengthsID"), longInt("ProductID").notNull().referencing("Product", "ProductID"),
                                   single("Length"), longInt("NumInStock")});
        db.execute("CREATE VIEW qryStockByProduct AS SELECT ProductID, SUM(NumInStock) AS InStock"
                   " FROM Lengths GROUP BY ProductID");
    }

    qint64 addGroup(const QString& name, bool kvo = false) {
        auto rs = db.openTable("ProductGroup");
        rs.addNew();
        rs.setValue("Name", name);
        rs.setValue("IsKVO", kvo);
        rs.update();
        return *rs.newKey();
    }

    TempFolder dir;
    std::optional<plankora::test::ScratchServerDatabase> server;
    std::optional<plankora::test::ServerProxy> lateNotices;
    Database db;
};

TEST_P(DbTest, AddNewReadsBackTheNewKeyAndSeekFindsRowsByNamedIndex) {
    const qint64 joists = addGroup("Joists");
    const qint64 beams = addGroup("Beams", true);
    EXPECT_EQ(joists, 1);
    EXPECT_EQ(beams, 2);
    db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?), (?, ?), (?, ?)",
               {beams, "B-200", joists, "J-300", joists, "J-100"});

    auto rs = db.openTable("Product");
    rs.setIndex("GroupSku");
    ASSERT_TRUE(rs.seek({joists, "j-300"}));  // text keys ignore letter case
    EXPECT_EQ(rs.value("SKU").toString(), "J-300");
    EXPECT_FALSE(rs.noMatch());

    // The index orders the rows: the next one after (1, J-100) is (1, J-300).
    ASSERT_TRUE(rs.seek({joists}, SeekOp::GreaterOrEqual));
    EXPECT_EQ(rs.value("SKU").toString(), "J-100");
    rs.moveNext();
    EXPECT_EQ(rs.value("SKU").toString(), "J-300");
    rs.moveNext();
    EXPECT_EQ(rs.value("SKU").toString(), "B-200");
    rs.moveNext();
    EXPECT_TRUE(rs.eof());

    EXPECT_FALSE(rs.seek({joists, "J-999"}));
    EXPECT_TRUE(rs.noMatch());
    EXPECT_EQ(errorNumberOf([&] { rs.value("SKU"); }), err::NoCurrentRecord);

    auto groups = db.openTable("ProductGroup");
    groups.setIndex("PrimaryKey");
    ASSERT_TRUE(groups.seek({beams}));
    EXPECT_EQ(groups.value("Name").toString(), "Beams");
    EXPECT_EQ(errorNumberOf([&] { groups.setIndex("NoSuchIndex"); }), err::ItemNotFound);
}

TEST_P(DbTest, BooleansDatesAndSinglesReadBackAsTheyWereMeant) {
    addGroup("Joists", true);
    db.execute("INSERT INTO ProductGroup (Name, IsKVO) VALUES ('Rim', -1), ('Blocking', 0), ('Hangers', 5)");
    auto rs = db.openRecordset("SELECT Name, IsKVO FROM ProductGroup ORDER BY ProductGroupID");
    std::vector<QVariant> flags;
    for (; !rs.eof(); rs.moveNext())
        flags.push_back(rs.value("IsKVO"));
    ASSERT_EQ(flags.size(), 4u);
    for (const auto& f : flags)
        EXPECT_EQ(f.metaType().id(), QMetaType::Bool);
    EXPECT_EQ(flags[0], QVariant(true));
    EXPECT_EQ(flags[1], QVariant(true));
    EXPECT_EQ(flags[2], QVariant(false));
    EXPECT_EQ(flags[3], QVariant(true));

    const float kerf = 0.125f + 1.0f / 3.0f;
    const QDateTime when(QDate(2026, 12, 14), QTime(9, 30, 15, 123));
    auto products = db.openTable("Product");
    products.addNew();
    products.setValue("ProductGroupID", 1);
    products.setValue("Kerf", kerf);
    products.setValue("Added", when);
    products.update();
    auto back = db.openRecordset("SELECT * FROM Product");
    EXPECT_EQ(back.value("Kerf").toFloat(), kerf);  // bit for bit
    EXPECT_EQ(back.value("Added").toDateTime(), when);  // milliseconds kept
}

TEST_P(DbTest, ConstraintsRaiseTheirErrorNumbers) {
    const qint64 g = addGroup("Joists");
    // A second group of the same name in another letter case.
    EXPECT_EQ(errorNumberOf([&] { addGroup("JOISTS"); }), err::DuplicateKey);
    // A product whose group does not exist.
    EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO Product (ProductGroupID) VALUES (99)"); }),
              err::RelatedRecordRequired);
    auto products = db.openTable("Product");
    products.addNew();
    products.setValue("ProductGroupID", 42);
    EXPECT_EQ(errorNumberOf([&] { products.update(); }), err::RelatedRecordRequired);
    // A group that still has products.
    db.execute("INSERT INTO Product (ProductGroupID) VALUES (?)", {g});
    EXPECT_EQ(errorNumberOf([&] { db.execute("DELETE FROM ProductGroup WHERE ProductGroupID = ?", {g}); }),
              err::HasRelatedRecords);
    auto groups = db.openRecordset("SELECT * FROM ProductGroup WHERE ProductGroupID = ?", {g});
    EXPECT_EQ(errorNumberOf([&] { groups.deleteCurrent(); }), err::HasRelatedRecords);
    // Without fail-on-error a refused statement just changes nothing.
    EXPECT_EQ(db.execute("DELETE FROM ProductGroup WHERE ProductGroupID = ?", {g}, ExecuteOption::IgnoreErrors), 0);
    if (onServer())
        return;
    // A missing file is reported, not created.
    EXPECT_EQ(errorNumberOf([&] { Database::open(dir.file("missing.db")); }), err::FileNotFound);
    EXPECT_FALSE(QFile::exists(dir.file("missing.db")));
}

TEST(DbFiles, DamagedFileIsReportedAsRepairable) {
    TempFolder dir;
    QFile f(dir.file("junk.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_EQ(errorNumberOf([&] { Database::open(dir.file("junk.db")); }), err::Damaged);
}

TEST_P(DbTest, ExecuteCountsRowsAffected) {
    const qint64 g = addGroup("Joists");
    db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, 'A'), (?, 'B'), (?, 'C')", {g, g, g});
    EXPECT_EQ(db.recordsAffected(), 3);
    EXPECT_EQ(db.execute("UPDATE Product SET Kerf = ? WHERE SKU <> ?", {0.125f, "a"}), 2);
    EXPECT_EQ(db.execute("DELETE FROM Product WHERE SKU = 'none'"), 0);
    EXPECT_EQ(db.recordsAffected(), 0);
}

// A write that gives back a column gives it as stored, typed as a read
// gives it: the new row's key and value, an edited row's value; a row gone
// since it was read is refused as deleted.
TEST_P(DbTest, AWriteGivesBackTheColumnAsStored) {
    const qint64 g = addGroup("Joists");
    auto rs = db.openTable("Product");
    rs.addNew();
    rs.setValue("ProductGroupID", g);
    rs.setValue("Added", QDate(2026, 3, 4));
    rs.updateReturning("Added");
    ASSERT_TRUE(rs.newKey().has_value());
    EXPECT_EQ(rs.returned(), QVariant(QDate(2026, 3, 4)));
    const qint64 key = *rs.newKey();
    auto row = db.openRecordset("SELECT * FROM Product WHERE ProductID = ?", {key});
    row.edit();
    row.setValue("SKU", "J-1");
    row.setValue("Added", QDate(2027, 1, 2));
    row.updateReturning("Added");
    EXPECT_EQ(row.returned(), QVariant(QDate(2027, 1, 2)));
    EXPECT_EQ(db.openRecordset("SELECT SKU FROM Product WHERE ProductID = ?", {key}).value(0).toString(), "J-1");
    db.execute("DELETE FROM Product WHERE ProductID = ?", {key});
    row.edit();
    row.setValue("SKU", "J-2");
    EXPECT_EQ(errorNumberOf([&] { row.updateReturning("Added"); }), err::NoCurrentRecord);
}

// Writes sent in one batch: each gives back what it would alone (its rows,
// its key), a read among them reads what the writes before it wrote, and
// a refusal keeps none of them, inside a transaction (which stays usable)
// or in the batch's own, with the error the statement raises alone.
TEST_P(DbTest, ABatchOfWritesIsAnsweredTogetherAndKeptWhole) {
    const qint64 g = addGroup("Joists");
    qint64 first = 0, second = 0;
    int updated = -1;
    std::vector<QVariantList> read;
    {
        WriteBatch batch(db);
        batch.insert("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?) RETURNING ProductID", {g, "A"},
                     [&](qint64 key) { first = key; });
        batch.insert("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?) RETURNING ProductID", {g, "B"},
                     [&](qint64 key) { second = key; });
        batch.execute("UPDATE Product SET Kerf = ? WHERE ProductGroupID = ?", {0.25f, g}, [&](int rows) { updated = rows; });
        batch.read("SELECT SKU, Kerf FROM Product WHERE ProductGroupID = ? ORDER BY SKU", {g},
                   [&](const std::vector<QVariantList>& rows) { read = rows; });
        EXPECT_EQ(first, 0);  // nothing runs before the flush
        batch.flush();
        EXPECT_TRUE(batch.empty());
    }
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(updated, 2);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1][0].toString(), "B");
    EXPECT_EQ(read[1][1].toFloat(), 0.25f);

    const auto refusedBatch = [&] {
        WriteBatch batch(db);
        batch.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?)", {g, "C"});
        batch.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?)", {g + 100, "D"});  // no such group
        batch.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?)", {g, "E"});
        batch.flush();
    };
    const auto products = [&] { return db.openRecordset("SELECT COUNT(*) FROM Product").value(0).toInt(); };
    EXPECT_EQ(errorNumberOf(refusedBatch), err::RelatedRecordRequired);
    EXPECT_EQ(products(), 2);
    {
        Transaction t(db);
        db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?)", {g, "F"});
        EXPECT_EQ(errorNumberOf(refusedBatch), err::RelatedRecordRequired);
        db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?)", {g, "G"});
        t.commit();
    }
    EXPECT_EQ(products(), 4);
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM Product WHERE SKU IN ('C', 'D', 'E')").value(0).toInt(), 0);
}

// An upgrade may drop a table and make it again: the table made again gives
// its new rows keys as the first one did.
TEST_P(DbTest, ATableDroppedAndMadeAgainGivesKeysToNewRows) {
    const auto create = [&] { db.createTable("Legend", {autoKey("LegendID"), text("Label", 20)}); };
    create();
    db.execute("INSERT INTO Legend (Label) VALUES ('A')");
    db.execute("DROP TABLE Legend");
    create();
    EXPECT_GT(db.insert("INSERT INTO Legend (Label) VALUES ('B') RETURNING LegendID"), 0);
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM Legend WHERE LegendID IS NOT NULL").value(0).toInt(), 1);
}

TEST_P(DbTest, DynasetEditsAddsAndDeletesRowsOfItsTable) {
    const qint64 g = addGroup("Joists");
    db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, 'A'), (?, 'B')", {g, g});
    auto rs = db.openRecordset("SELECT * FROM Product WHERE ProductGroupID = ? ORDER BY SKU", {g});
    ASSERT_TRUE(rs.isUpdatable());
    EXPECT_EQ(rs.recordCount(), 2);
    rs.edit();
    rs.setValue("SKU", "A2");
    rs.update();
    EXPECT_EQ(rs.value("SKU").toString(), "A2");
    rs.moveNext();
    rs.deleteCurrent();
    rs.addNew();
    rs.setValue("ProductGroupID", g);
    rs.setValue("SKU", "C");
    rs.update();
    ASSERT_TRUE(rs.newKey().has_value());
    auto check = db.openRecordset("SELECT SKU FROM Product ORDER BY SKU", {}, RecordsetType::Snapshot);
    QStringList skus;
    for (; !check.eof(); check.moveNext())
        skus << check.value("SKU").toString();
    EXPECT_EQ(skus, (QStringList{"A2", "C"}));
    EXPECT_EQ(errorNumberOf([&] { check.edit(); }), err::ReadOnly);
    EXPECT_EQ(errorNumberOf([&] { check.value("NoSuchField"); }), err::ItemNotFound);
}

// The program quotes the names it builds into SQL as the database keeps
// them: a name made unquoted is found whatever letter case the program
// gives it. A name inside a literal is text like any other.
TEST_P(DbTest, NamesTheProgramQuotesFindWhatWasMadeWhateverTheirCase) {
    const qint64 g = addGroup("Joists");
    const auto q = [&](const char* name) { return db.quoteName(name); };
    EXPECT_EQ(db.execute(QString("UPDATE %1 SET %2 = 1 WHERE %3 = ?").arg(q("ProductGroup"), q("IsKVO"), q("Name")), {"Joists"}), 1);
    auto rs = db.openRecordset(QString("SELECT * FROM %1 WHERE %2 = ?").arg(q("ProductGroup"), q("ProductGroupID")), {g});
    ASSERT_TRUE(rs.isUpdatable());
    EXPECT_EQ(rs.value("Name").toString(), "Joists");
    EXPECT_TRUE(rs.value("IsKVO").toBool());
    rs.edit();
    rs.setValue("Name", "Rim joists");
    rs.update();
    auto check = db.openRecordset(QString("SELECT %1 FROM %2 WHERE %3 = 'Rim joists'").arg(q("NAME"), q("productgroup"), q("Name")),
                                  {}, RecordsetType::Snapshot);
    ASSERT_FALSE(check.eof());
    EXPECT_EQ(check.value(0).toString(), "Rim joists");
    EXPECT_EQ(db.execute("UPDATE ProductGroup SET Name = '\"Name\"' WHERE ProductGroupID = ?", {g}), 1);
    EXPECT_EQ(db.openRecordset("SELECT Name FROM ProductGroup", {}, RecordsetType::Snapshot).value(0).toString(), "\"Name\"");
    db.execute("DROP INDEX \"ProductGroup.Name\"");
    EXPECT_EQ(db.execute(QString("DELETE FROM %1 WHERE %2 = ?").arg(q("PRODUCTGROUP"), q("ProductGroupID")), {g}), 1);
}

// A table another workstation made anew (as a schema step does) is read
// with the kinds of its columns: a date as a date, a yes/no as yes or no,
// not as the text and number they are kept as.
TEST_P(DbTest, ATableAnotherConnectionMadeAnewIsReadWithItsKindsOfColumns) {
    Database other = openAgain();
    const auto kinds = [&] {
        auto rs = other.openRecordset("SELECT Added, Done FROM Delivery", {}, RecordsetType::Snapshot);
        return std::pair{rs.value(0).metaType().id(), rs.value(1).metaType().id()};
    };
    const auto make = [&] {
        db.createTable("Delivery", {autoKey("DeliveryID"), date("Added"), yesNo("Done")});
        db.execute("INSERT INTO Delivery (Added, Done) VALUES (?, ?)", {QDateTime(QDate(2026, 12, 14), QTime(9, 30)), true});
    };
    make();
    EXPECT_EQ(kinds(), std::pair(int(QMetaType::QDateTime), int(QMetaType::Bool)));
    db.execute("DROP TABLE Delivery");
    make();
    EXPECT_EQ(kinds(), std::pair(int(QMetaType::QDateTime), int(QMetaType::Bool)));
}

// Text is compared ignoring the case of every letter, accents kept, the
// same on both engines: in =, in LIKE with its escape, in a unique index and
// in the order of the rows.
TEST_P(DbTest, TextIgnoresTheCaseOfEveryLetterAndKeepsAccents) {
    for (const char* name : {"Épinette", "epinette", "Zèbre", "Äpfel", "apfel", "50% Off", "50 Off", "Straße"})
        addGroup(QString::fromUtf8(name));
    EXPECT_EQ(errorNumberOf([&] { addGroup(QString::fromUtf8("ÉPINETTE")); }), err::DuplicateKey);
    EXPECT_EQ(errorNumberOf([&] { addGroup(QString::fromUtf8("äPFEL")); }), err::DuplicateKey);

    const auto names = [&](const char* condition, const char* value) {
        QStringList found;
        auto rs = db.openRecordset(QString("SELECT Name FROM ProductGroup WHERE Name %1 ORDER BY Name").arg(condition),
                                   {QString::fromUtf8(value)}, RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            found << rs.value(0).toString();
        return found.join('|').toUtf8().toStdString();
    };
    const struct {
        const char* condition;
        const char* value;
        const char* found;
    } cases[] = {
        {"= ?", "éPINETTE", "Épinette"},
        {"= ?", "EPINETTE", "epinette"},
        {"= ?", "zÈBRE", "Zèbre"},
        {"= ?", "zebre", ""},
        {"= ?", "STRASSE", ""},
        {"= ?", "STRAẞE", "Straße"},
        {"LIKE ? ESCAPE '\\'", "%PINETTE", "epinette|Épinette"},
        {"LIKE ? ESCAPE '\\'", "ä%", "Äpfel"},
        {"LIKE ? ESCAPE '\\'", "_PFEL", "apfel|Äpfel"},
        {"LIKE ? ESCAPE '\\'", "50\\%%", "50% Off"},
        {"LIKE ? ESCAPE '\\'", "50%", "50 Off|50% Off"},
        {"LIKE ? ESCAPE '\\'", "%È%", "Zèbre"},
        {"LIKE ?", "%e", "epinette|Straße|Zèbre|Épinette"},
        {"<> ?", "x", "50 Off|50% Off|apfel|epinette|Straße|Zèbre|Äpfel|Épinette"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(c.condition, c.value), c.found) << c.condition << " " << c.value;
}

// A key once given is never given again: not after its row was deleted,
// nor below what the table was told to keep its keys above; a long
// transaction of inserts gives every row the next key.
TEST_P(DbTest, KeysOfDeletedRowsAreNotGivenAgain) {
    EXPECT_EQ(db.lastKeyGiven("ProductGroup"), std::nullopt);
    for (const char* name : {"A", "B", "C", "D"})
        addGroup(name);
    db.execute("DELETE FROM ProductGroup WHERE ProductGroupID IN (2, 4)");
    EXPECT_EQ(db.lastKeyGiven("ProductGroup"), 4);
    EXPECT_EQ(addGroup("E"), 5);
    db.execute("DELETE FROM ProductGroup");
    EXPECT_EQ(db.lastKeyGiven("ProductGroup"), 5);
    EXPECT_EQ(addGroup("F"), 6);
    db.keepKeysAbove("ProductGroup", 20);
    EXPECT_EQ(addGroup("G"), 21);
    // Rows added and rolled back give their keys back, as on a file.
    db.beginTrans();
    addGroup("H");
    db.rollback();
    EXPECT_EQ(db.lastKeyGiven("ProductGroup"), 21);

    db.beginTrans();
    qint64 last = 0;
    for (int i = 0; i < 2000; ++i)
        last = db.insert("INSERT INTO ProductGroup (Name) VALUES (?) RETURNING ProductGroupID", {QStringLiteral("Bulk %1").arg(i)});
    db.commitTrans();
    EXPECT_EQ(last, 2021);
    EXPECT_EQ(db.lastKeyGiven("ProductGroup"), 2021);
}

TEST_P(DbTest, StoredQueryTakesNamedParametersAndViewsJoinInQueries) {
    // The parameters stand in another order than they are named. The table
    // belongs to the connection that was opened with it.
    static const QueryTable queries{{"qryLengthsOfProductTest",
                                     "SELECT * FROM Lengths WHERE Length >= ?2 AND ProductID = ?1 AND '?3' <> ? ORDER BY Length",
                                     {"ProductID:", "MinLength"}}};
    EXPECT_EQ(errorNumberOf([&] { db.queryDef("qryLengthsOfProductTest"); }), err::ItemNotFound);
    db = openAgain({.wal = true, .queries = &queries});
    const qint64 g = addGroup("Joists");
    db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, 'A'), (?, 'B')", {g, g});
    db.execute("INSERT INTO Lengths (ProductID, Length, NumInStock) VALUES (1, 144, 3), (1, 192, 4), (1, 240, 5), (2, 96, 7)");

    auto q = db.queryDef("qryLengthsOfProductTest");
    EXPECT_EQ(errorNumberOf([&] { q.openRecordset(); }), err::TooFewParameters);
    q.setParameter("productid:", 1);
    q.setParameter("MinLength", 192.0f);
    EXPECT_EQ(errorNumberOf([&] { q.setParameter("Other", 1); }), err::ItemNotFound);
    auto rs = q.openRecordset();
    EXPECT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.value("Length").toFloat(), 192.0f);
    // Read as a cursor, the same rows with the same values in their places.
    auto cursor = q.openCursor();
    const int length = cursor.requireField("Length");
    QList<float> lengths;
    while (cursor.next())
        lengths << cursor.floatValue(length);
    EXPECT_EQ(lengths, QList<float>({192.0f, 240.0f}));

    auto joined = db.openRecordset(
        "SELECT p.SKU, s.InStock FROM Product p JOIN qryStockByProduct s ON s.ProductID = p.ProductID ORDER BY p.SKU");
    EXPECT_FALSE(joined.isUpdatable());
    ASSERT_EQ(joined.recordCount(), 2);
    EXPECT_EQ(joined.value("InStock").toInt(), 12);
    joined.moveNext();
    EXPECT_EQ(joined.value("InStock").toInt(), 7);

    auto view = db.queryDef("qryStockByProduct").openRecordset(RecordsetType::Snapshot);
    EXPECT_EQ(view.recordCount(), 2);
    EXPECT_EQ(errorNumberOf([&] { db.queryDef("qryNothing"); }), err::ItemNotFound);
}

TEST_P(DbTest, TableDefinitionsChangeColumnsAndRetypeKeepsDataAndRelatedRows) {
    const qint64 g = addGroup("Joists");
    db.execute("INSERT INTO Product (ProductGroupID, SKU, Kerf) VALUES (?, 'A', 0.125)", {g});
    db.execute("INSERT INTO Lengths (ProductID, Length, NumInStock) VALUES (1, 144, 3)");

    auto def = db.tableDef("Product");
    def.addColumn(text("Description", 40));
    def.renameColumn("Description", "Remark");
    ASSERT_TRUE(def.field("Remark"));
    if (!onServer()) {  // the server keeps text of any length
        EXPECT_EQ(def.field("Remark")->size, 40);
    }
    def.dropColumn("Remark");
    EXPECT_FALSE(def.field("Remark"));

    if (onServer()) {
        // A server's columns keep their type: Plankora rebuilds no table there.
        EXPECT_EQ(errorNumberOf([&] { def.retypeColumn("SKU", FieldType::Text, 255); }), err::General);
        return;
    }
    def.retypeColumn("SKU", FieldType::Text, 255);
    EXPECT_EQ(def.field("SKU")->size, 255);
    // Rows, the index, the view and the lengths that refer to the product all survive.
    auto rs = db.openTable("Product");
    rs.setIndex("GroupSku");
    ASSERT_TRUE(rs.seek({g, "a"}));
    EXPECT_EQ(rs.value("Kerf").toFloat(), 0.125f);
    EXPECT_EQ(db.openRecordset("SELECT * FROM Lengths").recordCount(), 1);
    EXPECT_EQ(db.openRecordset("SELECT * FROM qryStockByProduct").value("InStock").toInt(), 3);
    // The relation still holds after the rebuild.
    EXPECT_EQ(errorNumberOf([&] { db.execute("DELETE FROM Product"); }), err::HasRelatedRecords);

    db.beginTrans();
    EXPECT_EQ(errorNumberOf([&] { def.retypeColumn("SKU", FieldType::Text, 50); }), err::InTransaction);
    db.rollback();
}

// A table is opened again without reading the catalogue again, and still
// with its columns and indexes as they are: after a change made by this
// connection, one made by another workstation, and one rolled back.
TEST_P(DbTest, ATableOpenedAgainFollowsEveryChangeOfItsColumnsAndIndexes) {
    const qint64 g = addGroup("Joists");
    db.execute("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, 'A')", {g});
    Database other = openAgain();
    const auto fields = [](Database& d) { return d.openTable("Product").fieldNames(); };
    const auto findsBy = [](Database& d, const QVariantList& key) {
        auto rs = d.openTable("Product");
        rs.setIndex("GroupSku");
        return rs.seek(key);
    };
    EXPECT_FALSE(fields(other).contains("Remark", Qt::CaseInsensitive));
    EXPECT_TRUE(findsBy(other, {g, "a"}));

    db.tableDef("Product").addColumn(text("Remark", 40));
    EXPECT_TRUE(fields(db).contains("Remark", Qt::CaseInsensitive));
    EXPECT_TRUE(fields(other).contains("Remark", Qt::CaseInsensitive));

    db.execute("DROP INDEX \"Product.GroupSku\"");
    db.execute("CREATE INDEX \"Product.GroupSku\" ON Product (SKU)");
    EXPECT_TRUE(findsBy(other, {"a"}));
    EXPECT_TRUE(findsBy(db, {"a"}));

    db.beginTrans();
    db.tableDef("Product").addColumn(text("Note", 10));
    EXPECT_TRUE(fields(db).contains("Note", Qt::CaseInsensitive));
    db.rollback();
    EXPECT_FALSE(fields(db).contains("Note", Qt::CaseInsensitive));
    EXPECT_FALSE(fields(other).contains("Note", Qt::CaseInsensitive));
}

TEST_P(DbTest, PreparedStatementRunsManyTimesAcrossSavepointsAndAfterAnError) {
    const qint64 group = addGroup("Joists");
    const qint64 product = db.insert("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, 'J1') RETURNING ProductID", {group});
    Transaction outer(db);
    Statement add(db, "INSERT INTO Lengths (ProductID, Length, NumInStock) VALUES (?, ?, ?) RETURNING LengthsID");
    const qint64 first = add.insert({product, 144.0f, 3});
    EXPECT_GT(first, 0);
    {
        Transaction inner(db);
        add.execute({product, 192.0f, 4});
        inner.rollback();
    }
    // A missing product is refused, and the statement still runs after it.
    EXPECT_EQ(errorNumberOf([&] { add.execute({product + 100, 240.0f, 1}); }), err::RelatedRecordRequired);
    EXPECT_GT(add.insert({product, 288.0f, 5}), first);
    Statement count(db, "UPDATE Lengths SET NumInStock = NumInStock - ? WHERE ProductID = ?");
    EXPECT_EQ(count.execute({1, product}), 2);
    outer.commit();
    auto rs = db.openRecordset("SELECT Length, NumInStock FROM Lengths ORDER BY LengthsID", {}, RecordsetType::Snapshot);
    QList<std::pair<double, int>> rows;
    for (; !rs.eof(); rs.moveNext())
        rows.append({rs.value(0).toDouble(), rs.value(1).toInt()});
    EXPECT_EQ(rows, (QList<std::pair<double, int>>{{144.0, 2}, {288.0, 4}}));
    EXPECT_EQ(errorNumberOf([&] { Statement(db, "INSERT INTO NoSuchTable VALUES (?)"); }), err::NoSuchTable);
}

// A row added only when its key is free is skipped on either engine when
// the key is taken, and refused on either when it breaks NOT NULL or CHECK.
TEST_P(DbTest, AnInsertThatSkipsATakenKeyStillRefusesARowThatBreaksARule) {
    db.execute("CREATE TABLE Tally (Code VARCHAR(10) PRIMARY KEY, Pieces INTEGER NOT NULL CHECK (Pieces >= 0))");
    const QString add = "INSERT INTO Tally (Code, Pieces) VALUES (?, ?) ON CONFLICT DO NOTHING";
    EXPECT_EQ(db.execute(add, {"A", 1}), 1);
    EXPECT_EQ(db.execute(add, {"A", 2}), 0);
    EXPECT_EQ(errorNumberOf([&] { db.execute(add, {"B", QVariant()}); }), err::FieldRequired);
    EXPECT_EQ(errorNumberOf([&] { db.execute(add, {"C", -1}); }), err::ValidationRule);
    EXPECT_EQ(db.openRecordset("SELECT SUM(Pieces) FROM Tally").value(0).toInt(), 1);
}

// The parameters of a statement are its marks outside literals and
// comments, whatever quotes or marks those hold.
TEST_P(DbTest, ParametersAreTheMarksOutsideLiteralsAndComments) {
    addGroup("Joists");
    addGroup("What?");
    Cursor count(db, "SELECT COUNT(*) FROM ProductGroup -- the groups' names, or '?'\n"
                     " WHERE Name = ? /* not 'this' ? */ OR Name = 'What?'",
                 {"Joists"});
    ASSERT_TRUE(count.next());
    EXPECT_EQ(count.intValue(0), 2);
}

// A commit the database refuses ends the transaction with nothing of it
// written, on either engine; the guards that go after it throw nothing, and
// the next transaction goes through.
TEST_P(DbTest, ACommitTheDatabaseRefusesEndsTheTransactionWithNothingWritten) {
    plankora::test::addCommitRefusal(db, "refuse_commit", "ProductGroup");
    {
        Transaction save(db);
        addGroup("Joists");
        Transaction inner(db);
        addGroup("Beams");
        inner.commit();
        EXPECT_NE(errorNumberOf([&] { save.commit(); }), 0);
        EXPECT_EQ(db.transactionDepth(), 0);
        save.rollback();  // nothing left to roll back
    }
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
    plankora::test::dropCommitRefusal(db, "refuse_commit", "ProductGroup");
    Transaction again(db);
    addGroup("Joists");
    again.commit();
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 1);
}

TEST_P(DbTest, InnerTransactionRollsBackInsideTheOuterOne) {
    db.beginTrans();
    addGroup("Outer");
    {
        Transaction inner(db);
        addGroup("Inner");
        EXPECT_EQ(db.transactionDepth(), 2);
    }  // not committed: rolled back
    EXPECT_EQ(db.transactionDepth(), 1);
    addGroup("After");
    db.commitTrans();
    auto rs = db.openRecordset("SELECT Name FROM ProductGroup ORDER BY ProductGroupID");
    QStringList names;
    for (; !rs.eof(); rs.moveNext())
        names << rs.value("Name").toString();
    EXPECT_EQ(names, (QStringList{"Outer", "After"}));

    {
        Transaction outer(db);
        addGroup("Lost");
        Transaction inner(db);
        addGroup("Lost too");
        inner.commit();
    }
    EXPECT_EQ(db.openRecordset("SELECT * FROM ProductGroup").recordCount(), 2);
}

TEST_P(DbTest, TwoConnectionsSeeEachOthersCommittedRowsAndCompactionWaitsForNone) {
    Database other = openAgain();
    addGroup("Joists");
    EXPECT_EQ(other.openRecordset("SELECT * FROM ProductGroup").recordCount(), 1);

    other.beginTrans();
    other.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
    EXPECT_EQ(db.openRecordset("SELECT * FROM ProductGroup").recordCount(), 1);
    other.commitTrans();
    EXPECT_EQ(db.openRecordset("SELECT * FROM ProductGroup").recordCount(), 2);

    // Compaction in place while the other connection keeps the file open.
    for (int i = 0; i < 200; ++i)
        db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {QStringLiteral("Group %1").arg(i)});
    db.execute("DELETE FROM ProductGroup WHERE Name LIKE 'Group %'");
    db.compact();
    QStringList report;
    EXPECT_TRUE(db.integrityCheck(&report)) << report.join('\n').toStdString();
    EXPECT_EQ(other.openRecordset("SELECT * FROM ProductGroup").recordCount(), 2);
    other.execute("INSERT INTO ProductGroup (Name) VALUES ('Rim')");
    EXPECT_EQ(db.openRecordset("SELECT * FROM ProductGroup").recordCount(), 3);
}

TEST_P(DbTest, ReadOnlyDatabaseRefusesWrites) {
    addGroup("Joists");
    db.close();
    Database ro = openAgain({.readOnly = true});
    EXPECT_EQ(ro.openTable("ProductGroup").recordCount(), 1);
    EXPECT_EQ(errorNumberOf([&] { ro.execute("DELETE FROM ProductGroup"); }), err::ReadOnly);
    auto rs = ro.openTable("ProductGroup");
    EXPECT_EQ(errorNumberOf([&] { rs.addNew(); }), err::ReadOnly);
}

// The program's writes are kept prepared on the connection. Inside a
// transaction a write the database refuses changes nothing and leaves the
// transaction usable: the program handles a taken lock row or a row still
// in use and goes on with the same save, running the same statements again.
TEST_P(DbTest, ARefusedWriteInsideATransactionLeavesItUsableForTheSameStatementsAgain) {
    const qint64 joists = addGroup("Joists");
    const QString addProduct = "INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?) RETURNING ProductID";
    const QString dropGroup = "DELETE FROM ProductGroup WHERE ProductGroupID = ?";
    const qint64 kept = db.insert(addProduct, {joists, "J0"});
    {
        Transaction save(db);
        const qint64 first = db.insert(addProduct, {joists, "J1"});
        // Each kind of refusal, by each way the program writes a row.
        EXPECT_EQ(errorNumberOf([&] { db.insert(addProduct, {joists + 100, "J2"}); }), err::RelatedRecordRequired);
        EXPECT_EQ(errorNumberOf([&] { db.execute(dropGroup, {joists}); }), err::HasRelatedRecords);
        EXPECT_EQ(db.execute(dropGroup, {joists}, ExecuteOption::IgnoreErrors), 0);
        EXPECT_EQ(errorNumberOf([&] { addGroup("JOISTS"); }), err::DuplicateKey);
        auto products = db.openRecordset("SELECT * FROM Product WHERE ProductID = ?", {first});
        products.edit();
        products.setValue("ProductGroupID", joists + 100);
        EXPECT_EQ(errorNumberOf([&] { products.update(); }), err::RelatedRecordRequired);
        products.cancelUpdate();
        // The same statements run on, and what they wrote is kept.
        const qint64 second = db.insert(addProduct, {joists, "J3"});
        EXPECT_GT(second, first);
        EXPECT_EQ(db.recordsAffected(), 1);
        products.edit();
        products.setValue("SKU", "J1b");
        products.update();
        const qint64 spare = addGroup("Spare");
        EXPECT_EQ(db.execute(dropGroup, {spare}), 1);
        save.commit();
    }
    auto rs = db.openRecordset("SELECT ProductID, SKU FROM Product ORDER BY ProductID", {}, RecordsetType::Snapshot);
    QStringList skus;
    for (; !rs.eof(); rs.moveNext())
        skus << rs.value("SKU").toString();
    EXPECT_EQ(skus, (QStringList{"J0", "J1b", "J3"}));
    EXPECT_GT(kept, 0);
    EXPECT_EQ(db.openRecordset("SELECT Name FROM ProductGroup").recordCount(), 1);
}

// A kept statement follows the table it writes when the table changes,
// here or on another connection.
TEST_P(DbTest, AKeptWriteFollowsItsTableThroughAChangeOfTheSchema) {
    const qint64 g = addGroup("Joists");
    const QString add = "INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?)";
    EXPECT_EQ(db.execute(add, {g, "A"}), 1);
    Database other = openAgain();
    other.tableDef("Product").addColumn(text("Grade", 10));
    other.execute("UPDATE Product SET Grade = 'No. 2'");
    {
        Transaction save(db);
        EXPECT_EQ(db.execute(add, {g, "B"}), 1);
        save.commit();
    }
    db.tableDef("Product").addColumn(longInt("Pieces"));
    EXPECT_EQ(db.execute(add, {g, "C"}), 1);
    EXPECT_EQ(db.execute("UPDATE Product SET Pieces = ? WHERE SKU <> ?", {4, "A"}), 2);
    EXPECT_EQ(db.openRecordset("SELECT SUM(Pieces) FROM Product").value(0).toInt(), 8);
    if (onServer()) {
        // The same write is prepared once on the connection, however often it runs.
        auto prepared = db.openRecordset("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE ?",
                                         {"INSERT INTO Product (ProductGroupID, SKU) VALUES ($1, $2)"});
        EXPECT_EQ(prepared.value(0).toInt(), 1);
    }
}

// A read the database refuses inside a transaction, when it is made ready or
// when it runs, leaves the transaction as it was: the same read runs again
// with other values and what the transaction wrote is kept.
TEST_P(DbTest, ARefusedReadInsideATransactionLeavesItUsable) {
    const qint64 joists = addGroup("Joists");
    const QString skuOf = "SELECT SKU FROM Product WHERE ProductID = ? AND ProductGroupID / ? > 0";
    qint64 added = 0;
    {
        Transaction save(db);
        added = db.insert("INSERT INTO Product (ProductGroupID, SKU) VALUES (?, ?) RETURNING ProductID", {joists, "J1"});
        EXPECT_EQ(scalar(db, skuOf, {added, 1}).toString(), "J1");
        if (onServer()) {  // the file divides by zero without complaint
            EXPECT_NE(errorNumberOf([&] { scalar(db, skuOf, {added, 0}); }), 0);
        }
        EXPECT_NE(errorNumberOf([&] { db.openRecordset("SELECT NoSuchColumn FROM Product WHERE ProductID = ?", {added}); }), 0);
        EXPECT_NE(errorNumberOf([&] { Cursor rows(db, "SELECT SKU FROM NoSuchTable WHERE ID = ?", {added}); }), 0);
        EXPECT_EQ(scalar(db, skuOf, {added, 1}).toString(), "J1");
        Cursor rows(db, skuOf, {added, 1});
        ASSERT_TRUE(rows.next());
        EXPECT_EQ(rows.textValue(0), "J1");
        db.execute("UPDATE Product SET SKU = ? WHERE ProductID = ?", {"J1b", added});
        save.commit();
    }
    EXPECT_EQ(scalar(db, "SELECT SKU FROM Product WHERE ProductID = ?", {added}).toString(), "J1b");
}

// A connection counts the changes it stored, so that a command stopped by
// an error knows whether part of its work was kept: a write on its own and a
// committed transaction that wrote count once; what was refused, rolled
// back, changed no row or was only read does not count, nor a record lock.
TEST_P(DbTest, ChangesStoredCountWhatWasKeptAndNotTheBookkeeping) {
    const qint64 joists = addGroup("Joists");
    const QString rename = "UPDATE ProductGroup SET Name = ? WHERE ProductGroupID = ?";
    struct Case {
        const char* what;
        std::function<void()> work;
        quint64 stored;
    };
    const Case cases[] = {
        {"a write on its own", [&] { db.execute(rename, {"Rims", joists}); }, 1},
        {"a write that changes no row", [&] { db.execute(rename, {"Rims", joists + 100}); }, 0},
        {"a read", [&] { db.openRecordset("SELECT * FROM ProductGroup").recordCount(); }, 0},
        {"a refused write", [&] { EXPECT_EQ(errorNumberOf([&] { addGroup("Rims"); }), err::DuplicateKey); }, 0},
        {"a row added through a recordset", [&] { addGroup("Hangers"); }, 1},
        {"a prepared statement", [&] { Statement(db, rename).execute({"Joists", joists}); }, 1},
        {"a committed transaction of two writes",
         [&] {
             Transaction t(db);
             db.execute(rename, {"A", joists});
             db.execute(rename, {"B", joists});
             t.commit();
         },
         1},
        {"a transaction rolled back",
         [&] {
             Transaction t(db);
             db.execute(rename, {"C", joists});
         },
         0},
        {"a committed transaction whose only write was in a savepoint rolled back",
         [&] {
             Transaction t(db);
             {
                 Transaction inner(db);
                 db.execute(rename, {"D", joists});
             }
             t.commit();
         },
         0},
        {"a committed transaction whose write was in a savepoint kept",
         [&] {
             Transaction t(db);
             {
                 Transaction inner(db);
                 db.execute(rename, {"E", joists});
                 inner.commit();
             }
             t.commit();
         },
         1},
        {"bookkeeping",
         [&] {
             const Bookkeeping lock(db);
             db.execute(rename, {"F", joists});
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const quint64 before = db.changesStored();
        c.work();
        EXPECT_EQ(db.changesStored() - before, c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DbTest, ::testing::Values(Engine::File, Engine::Server),
                         [](const auto& info) { return plankora::test::engineName(info.param).toStdString(); });

}  // namespace

namespace {

TEST(DbFiles, AnEmptyFileIsDamagedAndLeftAsItIs) {
    TempFolder dir;
    QFile f(dir.file("empty.db"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const bool readOnly : {false, true})
        EXPECT_EQ(errorNumberOf([&] { Database::open(dir.file("empty.db"), {.readOnly = readOnly}); }), err::Damaged);
    EXPECT_EQ(QFileInfo(dir.file("empty.db")).size(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"empty.db"});
}

TEST(DbFiles, NewFilesAndTheirJournalsTakeTheFoldersAccess) {
    TempFolder dir;
    const QString folder = dir.file("private");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::WriteGroup | QFile::ExeGroup);
    const mode_t previous = ::umask(022);
    {
        auto d = Database::open(folder + "/shared.db", {.wal = true, .create = true});
        d.execute("CREATE TABLE t (a)");
        d.execute("INSERT INTO t VALUES (1)");
        for (const char* name : {"/shared.db", "/shared.db-wal", "/shared.db-shm"}) {
            const auto p = QFileInfo(folder + name).permissions();
            EXPECT_TRUE(p.testFlag(QFile::ReadGroup) && p.testFlag(QFile::WriteGroup)) << name;
            EXPECT_FALSE(p.testFlag(QFile::ReadOther) || p.testFlag(QFile::WriteOther)) << name;
        }
    }
    ::umask(previous);
}

TEST(DbFiles, SoleAccessIsRefusedWhileAnotherConnectionHoldsTheFile) {
    TempFolder dir;
    const QString path = dir.file("dealer.db");
    {
        auto d = Database::open(path, {.wal = true, .create = true});
        d.execute("CREATE TABLE GlobalDefaults (Identifier TEXT PRIMARY KEY, Value)");
    }
    {
        plankora::test::DatabaseHolder other(path);
        ASSERT_TRUE(other.ready());
        EXPECT_EQ(errorNumberOf([&] { Database::open(path, {.exclusive = true, .busyTimeoutMs = 200}); }), err::FileInUse);
        EXPECT_EQ(other.save("after"), 1);
    }
    {
        auto same = Database::open(path, {.wal = true});
        EXPECT_EQ(errorNumberOf([&] { Database::open(path, {.exclusive = true, .busyTimeoutMs = 200}); }), err::FileInUse);
    }
    auto alone = Database::open(path, {.exclusive = true, .busyTimeoutMs = 200});
    EXPECT_EQ(alone.openRecordset("SELECT COUNT(*) FROM GlobalDefaults").value(0).toInt(), 1);
    // While it is held, nobody else gets in.
    EXPECT_NE(errorNumberOf([&] { Database::open(path, {.wal = true, .busyTimeoutMs = 200}).execute("SELECT 1 FROM GlobalDefaults"); }), 0);
}

// A write that waits for another connection's write tells the operator
// once it has waited a while (and again while it waits), and takes the
// notice back when it ends, saved or refused; a write that never waits, or
// waits only a moment, tells nobody. The holder here lets go from the notice itself, so the write in
// the middle waits just past the notice and then saves.
TEST(DbFiles, AWriteThatWaitsForAnotherTellsTheOperatorUntilTheWaitEnds) {
    TempFolder dir;
    const QString path = dir.file("dealer.db");
    Database::open(path, {.wal = true, .create = true}).execute("CREATE TABLE Note (Text TEXT)");

    struct Case {
        const char* name;
        bool held;
        bool releasedByNotice;
        int waitMs;
        int error;
        QStringList told;
    };
    const QStringList toldAndTakenBack{writeWaitText(), QString()};
    const Case cases[] = {
        {"nobody holds the file", false, false, kWriteWaitMs, 0, {}},
        {"the holder finishes while the write waits", true, true, kWriteWaitMs, 0, toldAndTakenBack},
        {"the holder outlasts the wait", true, false, kWaitNoticeAfterMs + 300, err::Busy, toldAndTakenBack},
        {"the wait is over before anyone is told", true, false, 200, err::Busy, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Database holder = Database::open(path, {.wal = true});
        Database writer = Database::open(path, {.wal = true});
        // Changed after opening: the wait set later is the one that holds.
        writer.setBusyTimeout(c.waitMs);
        if (c.held) {
            holder.beginTrans();
            holder.execute("INSERT INTO Note (Text) VALUES ('held')");
        }
        QStringList told;
        writer.setWaitNotice([&](const QString& text) {
            told << text;
            if (c.releasedByNotice && !text.isEmpty())
                holder.commitTrans();
        });
        EXPECT_EQ(errorNumberOf([&] { writer.execute("INSERT INTO Note (Text) VALUES ('mine')"); }), c.error);
        // Told again, in the same words, while the wait lasts.
        QStringList changes;
        for (const QString& text : told)
            if (changes.isEmpty() || changes.back() != text)
                changes << text;
        EXPECT_EQ(changes, c.told);
        if (c.held && !c.releasedByNotice)
            holder.rollback();
        const int mine = writer.openRecordset("SELECT COUNT(*) FROM Note WHERE Text = 'mine'").value(0).toInt();
        EXPECT_EQ(mine, c.error == 0 ? 1 : 0);
        writer.execute("DELETE FROM Note");
    }
}

// A cursor reads the rows a recordset reads, typed the same way, whatever
// the stored value: each typed read equals the recordset's value converted.
TEST_P(DbTest, ACursorReadsWhatARecordsetReadsCellByCell) {
    db.createTable("Mixed", {longInt("Id").key(), yesNo("Flag"), date("Stamp"), date("Day"), longInt("Count"), single("Kerf"),
                             text("Label", 20), untyped("Loose")});
    const QString rows[] = {
        "1, 1, '2024-01-02T10:00:00.123', '2024-01-02', 7, 0.125, 'Stud', 3",
        "2, 0, '2024-01-02', NULL, -3, 2, '', 2.75",
        "3, -1, 'not a date', '2024-13-40', 1099511627776, NULL, 123, 'text'",
        "4, 'yes', NULL, '2024-02-29T00:00:00.000', '12', 'abc', NULL, NULL",
        "5, 'no', 45000.5, 45000, 2.7, -0.5, 'Ab''c', X'00ff'",
        "6, 'true', '2024-01-02T10:00:00', '2024-01-02', NULL, 96, '  spaced ', -1",
    };
    // A file keeps any value in any column; a server only those of the
    // column's type.
    const int stored = onServer() ? 2 : 6;
    for (int i = 0; i < stored; ++i)
        db.execute("INSERT INTO Mixed VALUES (" + rows[i] + ")");

    const QString sql = "SELECT * FROM Mixed ORDER BY Id";
    auto rs = db.openRecordset(sql, {}, RecordsetType::Snapshot);
    Cursor cursor(db, sql);
    ASSERT_EQ(cursor.fieldCount(), rs.fieldNames().size());
    int row = 0;
    while (cursor.next()) {
        ASSERT_FALSE(rs.eof());
        for (int c = 0; c < cursor.fieldCount(); ++c) {
            const QVariant expected = rs.value(c);
            const auto where = QString("row %1, %2").arg(row + 1).arg(cursor.fieldName(c)).toStdString();
            EXPECT_EQ(cursor.value(c), expected) << where;
            EXPECT_EQ(cursor.value(c).metaType(), expected.metaType()) << where;
            EXPECT_EQ(cursor.isNull(c), expected.isNull()) << where;
            EXPECT_EQ(cursor.intValue(c), expected.toInt()) << where;
            EXPECT_EQ(cursor.doubleValue(c), expected.toDouble()) << where;
            EXPECT_EQ(cursor.floatValue(c), expected.toFloat()) << where;
            EXPECT_EQ(cursor.boolValue(c), expected.toBool()) << where;
            EXPECT_EQ(cursor.textValue(c), expected.toString()) << where;
            EXPECT_EQ(cursor.textValue(c).isNull(), expected.toString().isNull()) << where;
            EXPECT_EQ(cursor.storedValue(c).typed(), expected) << where;
            // The same through the recordset's own typed reads.
            EXPECT_EQ(rs.intValue(c), expected.toInt()) << where;
            EXPECT_EQ(rs.textValue(c), expected.toString()) << where;
        }
        rs.moveNext();
        ++row;
    }
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(row, stored);
    EXPECT_FALSE(cursor.next());  // stays at the end
}

TEST_P(DbTest, ACursorBindsItsParametersAndNamesItsFields) {
    const qint64 group = addGroup("Studs");
    db.execute("INSERT INTO Product (ProductGroupID, SKU, Kerf, Added) VALUES (?, ?, ?, ?)",
               {group, "S-1", 0.125, QDateTime(QDate(2024, 1, 2), QTime(10, 0))});
    db.execute("INSERT INTO Product (ProductGroupID, SKU, Kerf) VALUES (?, NULL, 0.25)", {group});

    Cursor bySku(db, "SELECT ProductID, SKU, Added FROM Product WHERE ProductGroupID = ? AND SKU = ? AND Added > ?",
                 {group, "s-1", QDate(2024, 1, 1)});
    const int sku = bySku.fieldIndex("sku");  // letter case does not matter
    EXPECT_EQ(sku, 1);
    EXPECT_EQ(bySku.fieldIndex("Missing"), -1);
    EXPECT_EQ(errorNumberOf([&] { bySku.requireField("Missing"); }), err::ItemNotFound);
    // Nothing to read before the first row.
    EXPECT_EQ(errorNumberOf([&] { bySku.textValue(sku); }), err::NoCurrentRecord);
    ASSERT_TRUE(bySku.next());
    EXPECT_EQ(bySku.textValue(sku), "S-1");
    EXPECT_EQ(bySku.value(2).toDateTime(), QDateTime(QDate(2024, 1, 2), QTime(10, 0)));
    // A field past either end is refused by every read, before anything is read.
    for (const int outside : {3, -1, 1000}) {
        SCOPED_TRACE(outside);
        const std::function<void()> reads[] = {
            [&] { bySku.value(outside); },       [&] { bySku.storedValue(outside); }, [&] { bySku.isNull(outside); },
            [&] { bySku.intValue(outside); },    [&] { bySku.doubleValue(outside); }, [&] { bySku.floatValue(outside); },
            [&] { bySku.boolValue(outside); },   [&] { bySku.textValue(outside); }};
        for (const auto& read : reads)
            EXPECT_EQ(errorNumberOf(read), err::ItemNotFound);
    }
    EXPECT_FALSE(bySku.next());

    Cursor nulls(db, "SELECT COUNT(*) FROM Product WHERE SKU IS NOT DISTINCT FROM ? OR Kerf = ?", {QVariant(), 0.25f});
    ASSERT_TRUE(nulls.next());
    EXPECT_EQ(nulls.intValue(0), 1);

    EXPECT_EQ(errorNumberOf([&] { Cursor(db, "SELECT * FROM NoSuchTable"); }), err::NoSuchTable);
    EXPECT_EQ(errorNumberOf([&] { Cursor(db, "SELEKT 1"); }), err::SyntaxError);
    EXPECT_EQ(errorNumberOf([&] { Cursor(db, "SELECT ?", {1, 2}); }), err::General);
}

// On a file the mark of a running workstation is a lock file beside it that
// names the process: another connection finds it held while the holder
// has it, and free once it is let go or closed.
TEST(DbFiles, AMarkOfARunningWorkstationIsHeldUntilItIsLetGoOrTheConnectionCloses) {
    TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    Database db = Database::open(path, {.wal = true, .create = true});
    Database other = Database::open(path, {.wal = true});
    ASSERT_TRUE(db.holdWhileRunning(4, 7));
    EXPECT_FALSE(other.holdWhileRunning(4, 7));
    EXPECT_TRUE(other.holdWhileRunning(4, 8));
    other.releaseHold(4, 8);
    db.releaseHold(4, 7);
    EXPECT_TRUE(other.holdWhileRunning(4, 7));
    other.releaseHold(4, 7);
    ASSERT_TRUE(db.holdWhileRunning(4, 7));
    db.close();
    EXPECT_TRUE(other.holdWhileRunning(4, 7));
}

// A mark file nobody holds a lock on is free, whatever it holds: a run that
// crashed may leave it empty, half written, full of NULs, or naming a
// process that has ended, or another one's number (a number the system
// gave out again). One another process holds stays held, whatever is
// written into it meanwhile, until that process is gone.
TEST(DbFiles, AMarkFileThatNoRunningProcessHoldsIsFreeWhateverItHolds) {
    TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    Database db = Database::open(path, {.wal = true, .create = true});
    db.execute("CREATE TABLE GlobalDefaults (Identifier TEXT PRIMARY KEY, Value)");
    const QString mark = path + ".hold-4-7";
    auto write = [&](const QByteArray& content) {
        QFile file(mark);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbage", QByteArray("\xff\xfe\x01 not a mark \x7f")},
        {"NULs", QByteArray(4096, '\0')},
        {"a process that has ended", "999999999\nyard\nPlankora\n"},
        {"a running process that holds nothing", "1\nyard\nPlankora\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.content);
        EXPECT_TRUE(db.holdWhileRunning(4, 7));
        db.releaseHold(4, 7);
        EXPECT_TRUE(QFileInfo::exists(mark)) << "a mark let go leaves its file, free";
    }
    plankora::test::DatabaseHolder other(path);
    ASSERT_TRUE(other.ready()) << other.failure().toStdString();
    ASSERT_TRUE(other.hold(4, 7));
    write(QByteArray(64, '\0'));
    EXPECT_FALSE(db.holdWhileRunning(4, 7));
    EXPECT_FALSE(db.holdOfEndedRun(4, 7));
    other.kill();
    EXPECT_TRUE(db.holdOfEndedRun(4, 7));
}

// Only a plain file of its own is a mark. Whatever else stands at a mark's
// path (the folder may be shared by the dealer's users) is refused, naming
// the path and what is there, and nothing is opened, made or written
// through it: not the file a link points to or is another name of, nor one
// at a link's dangling end. Once it is
// removed, the mark is taken as usual.
TEST(DbFiles, AMarkIsNeverTakenThroughALinkAFolderOrAnythingButAPlainFile) {
    TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    Database db = Database::open(path, {.wal = true, .create = true});
    const QString mark = path + ".hold-4-7";
    const QString precious = dir.file("another user's file");
    {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    const QString dangling = dir.file("not there");
    const struct {
        const char* name;
        std::function<bool()> make;
        const char* says;
    } cases[] = {
        {"a link to another file", [&] { return QFile::link(precious, mark); }, "a symbolic link"},
        {"a link to the dealer database", [&] { return QFile::link(path, mark); }, "a symbolic link"},
        {"a link to nothing", [&] { return QFile::link(dangling, mark); }, "a symbolic link"},
        {"a hard link to another file",
         [&] { return ::link(QFile::encodeName(precious).constData(), QFile::encodeName(mark).constData()) == 0; }, "a hard link"},
        {"a folder", [&] { return QDir().mkdir(mark); }, "a folder"},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(mark).constData(), 0600) == 0; }, "not a plain file"},
    };
    const QByteArray dealerBefore = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        for (const auto& take : std::vector<std::function<bool()>>{[&] { return db.holdWhileRunning(4, 7); },
                                                                  [&] { return db.holdOfEndedRun(4, 7); }}) {
            try {
                take();
                ADD_FAILURE() << "taken";
            } catch (const DbError& e) {
                EXPECT_EQ(e.number(), err::CannotOpen);
                EXPECT_TRUE(e.description().contains(mark)) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(c.says)) << e.description().toStdString();
            }
        }
        EXPECT_FALSE(db.holdsNow(4, 7));
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "keep me\n");
        EXPECT_FALSE(QFileInfo::exists(dangling));
        ASSERT_TRUE(QFile::remove(mark) || QDir().rmdir(mark));
        EXPECT_TRUE(db.holdWhileRunning(4, 7));
        db.releaseHold(4, 7);
        ASSERT_TRUE(QFile::remove(mark));  // a plain file, left free: the next case stands in its place
    }
    QFile dealer(path);
    ASSERT_TRUE(dealer.open(QIODevice::ReadOnly));
    EXPECT_EQ(dealer.readAll(), dealerBefore);
}

// A mark file taken away (deleted by hand) while its workstation runs: a
// run that may have ended is not taken for one that did while its mark
// file is missing, the holder makes its file again as soon as it looks,
// and the file another run made in its place meanwhile is that run's.
TEST(DbFiles, AMarkFileDeletedWhileItsRunRunsIsNoticed) {
    TempFolder dir;
    const QString path = dir.file("Plankora.mdb");
    Database db = Database::open(path, {.wal = true, .create = true});
    Database other = Database::open(path, {.wal = true});
    const QString mark = path + ".hold-4-7";
    ASSERT_TRUE(db.holdWhileRunning(4, 7));
    ASSERT_TRUE(QFile::remove(mark));
    EXPECT_FALSE(other.holdOfEndedRun(4, 7));
    EXPECT_FALSE(QFileInfo::exists(mark)) << "the login that looked made nothing";
    EXPECT_TRUE(db.holdsNow(4, 7));
    EXPECT_TRUE(QFileInfo::exists(mark));
    EXPECT_FALSE(other.holdWhileRunning(4, 7));
    EXPECT_FALSE(other.holdOfEndedRun(4, 7));

    // Gone again, and another run makes and takes it before this one looks.
    ASSERT_TRUE(QFile::remove(mark));
    ASSERT_TRUE(other.holdWhileRunning(4, 7));
    EXPECT_FALSE(db.holdsNow(4, 7));
    EXPECT_FALSE(db.holdWhileRunning(4, 7));
    db.close();
    EXPECT_TRUE(other.holdsNow(4, 7));
    other.releaseHold(4, 7);
    // Let go, the file stays: a run that ended is told from one whose file
    // was taken away.
    EXPECT_TRUE(QFileInfo::exists(mark));
    EXPECT_TRUE(other.holdOfEndedRun(4, 7));
}

TEST(DbFiles, AFileThatCannotBeWrittenIsRefusedForWriting) {
    TempFolder dir;
    const QString path = dir.file("locked.db");
    Database::open(path, {.create = true}).execute("CREATE TABLE GlobalDefaults (Identifier TEXT PRIMARY KEY, Value)");
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                          QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(dir.path(), everyone);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Opened by a process whose user may read the file but not write it.
    plankora::test::DatabaseHolder reader(path, plankora::test::DatabaseHolder::User::Unprivileged);
    EXPECT_FALSE(reader.ready());
    EXPECT_TRUE(reader.failure().contains("cannot be written")) << reader.failure().toStdString();
}

}  // namespace

namespace {

// The server drops the connection in the middle of a save: the save is
// refused, nothing of it is written, and the next statement connects again.
TEST(DbServer, ASaveCutOffByTheServerIsRefusedWritesNothingAndTheNextStatementReconnects) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('Joists')");
    const int backend = db.openRecordset("SELECT pg_backend_pid()").value(0).toInt();

    Database admin = Database::open(scratch.address());
    {
        Transaction save(db);
        db.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
        db.execute("UPDATE ProductGroup SET Name = 'Rim' WHERE Name = 'Joists'");
        admin.execute("SELECT pg_terminate_backend(?)", {backend});
        EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('Studs')"); }), err::ServerUnreachable);
        EXPECT_EQ(errorNumberOf([&] { save.commit(); }), err::ServerUnreachable);
    }
    EXPECT_EQ(db.transactionDepth(), 0);

    // Cut at the commit itself: the commit is refused as lost, and nothing
    // of the transaction is there.
    plankora::test::addDeferredServerTrigger(db, "cut_at_commit", "ProductGroup",
                                             "PERFORM pg_terminate_backend(pg_backend_pid());");
    {
        Transaction save(db);
        db.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
        EXPECT_EQ(errorNumberOf([&] { save.commit(); }), err::ServerUnreachable);
    }
    EXPECT_EQ(db.transactionDepth(), 0);
    plankora::test::dropTrigger(db, "cut_at_commit", "ProductGroup");

    // The next action connects again and finds the rows as they were.
    auto rs = db.openRecordset("SELECT Name FROM ProductGroup ORDER BY ProductGroupID", {}, RecordsetType::Snapshot);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value("Name").toString(), "Joists");
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 2);
}

// A scratch database on the test server with a table of product groups,
// reached by a workstation through a proxy the test breaks.
struct GroupsThroughProxy {
    explicit GroupsThroughProxy(const OpenOptions& options = {}) : db(Database::open(proxy.address(), options)) {}
    plankora::test::ScratchServerDatabase scratch;
    plankora::test::ServerProxy proxy{scratch.address()};
    Database admin = groupsOn(scratch);
    Database db;
    int stored(const QString& name) { return scalar(admin, "SELECT COUNT(*) FROM ProductGroup WHERE Name = ?", {name}).toInt(); }

private:
    static Database groupsOn(const plankora::test::ScratchServerDatabase& scratch) {
        Database admin = Database::open(scratch.address(), {.create = true});
        admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
        return admin;
    }
};

// The network fails around a save's COMMIT: the workstation never hears
// the server's answer. What became of the save is asked of the server when
// it answers again, never guessed: kept, it is a save like any other; not
// kept, it is refused with nothing written; with no server to ask, the
// operator is told it may have been written, and once the server answers,
// the next save asks first: the earlier one kept, the next is refused with
// nothing of it written (it would be made again, or its own row taken for
// another's), and the one after goes as usual. A transaction of its own (a
// single statement outside one) is found out the same way.
TEST(DbServer, ACommitWhoseAnswerIsLostIsFoundOutFromTheServer) {
    PLANKORA_NEED_TEST_SERVER();
    using Fault = plankora::test::ServerProxy::CommitFault;
    GroupsThroughProxy groups;
    auto& proxy = groups.proxy;
    auto& admin = groups.admin;
    auto& db = groups.db;
    const auto stored = [&](const QString& name) { return groups.stored(name); };

    struct Case {
        const char* name;
        Fault fault;
        bool inTransaction;
        int error;  // 0: the save is taken as done
        int kept;
    };
    const Case cases[] = {
        {"answer lost, transaction kept", Fault::AnswerLost, true, 0, 1},
        {"answer lost, own transaction kept", Fault::AnswerLost, false, 0, 1},
        {"commit lost, its session still waiting", Fault::CommitLost, true, err::ServerUnreachable, 0},
        {"answer lost and the server gone", Fault::AnswerLostThenDown, true, err::SaveMayBeWritten, 1},
        {"answer lost and the server gone, own transaction", Fault::AnswerLostThenDown, false, err::SaveMayBeWritten, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        proxy.failNextCommit(c.fault);
        const int error = errorNumberOf([&] {
            if (!c.inTransaction) {
                db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name});
                return;
            }
            Transaction save(db);
            db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name});
            db.execute("UPDATE ProductGroup SET Name = ? WHERE Name = ?", {name, name});
            save.commit();
        });
        EXPECT_TRUE(proxy.commitFailed());
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(db.transactionDepth(), 0);
        proxy.setDown(false);
        EXPECT_EQ(stored(name), c.kept);
        // Once the server answers, the next statement goes as usual.
        EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup WHERE Name = ?", {name}).value(0).toInt(), c.kept);
        if (c.error == err::SaveMayBeWritten) {
            // What became of it is asked before the next save, which is not
            // refused for it: the objects the save was for take the answer
            // at their own next save.
            const auto save = db.lastSaveInDoubt();
            ASSERT_TRUE(save.has_value());
            EXPECT_EQ(db.fateOfSave(*save), SaveFate::Unknown);
            db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name + " again"});
            EXPECT_EQ(stored(name + " again"), 1);
            EXPECT_EQ(db.fateOfSave(*save), SaveFate::Kept);
        }
    }
    // The session left waiting for its COMMIT was ended, and its
    // transaction with it: nothing holds the write lock.
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                  "AND state LIKE 'idle in transaction%'").value(0).toInt(), 0);
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('after')");
    EXPECT_EQ(stored("after"), 1);
}

// A batch of its own whose link stalls once the server has run it, COMMIT
// and all: the workstation gives up waiting for its answers and asks the
// server over a new connection, which says it kept it. It is stored, and
// told so: it stands when nothing of it reads what its writes give back,
// and is told as stored (never that it may have been written) when
// something does. Either way no later save is refused for it.
TEST(DbServer, ABatchKeptWhileItsLinkStalledIsToldAsStored) {
    PLANKORA_NEED_TEST_SERVER();
    GroupsThroughProxy groups({.busyTimeoutMs = 1000});
    auto& proxy = groups.proxy;
    auto& db = groups.db;
    db.setAnswerMargin(1000);
    const auto stored = [&](const QString& name) { return groups.stored(name); };
    for (const bool readsRows : {false, true}) {
        SCOPED_TRACE(readsRows ? "reads its rows" : "reads nothing");
        const QString name = readsRows ? QStringLiteral("stalled, read") : QStringLiteral("stalled");
        proxy.freezeAnswersAfter(name.toUtf8());
        const int error = errorNumberOf([&] {
            WriteBatch rows(db);
            rows.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name},
                         readsRows ? std::function<void(int)>([](int) {}) : std::function<void(int)>());
            rows.flush();
        });
        EXPECT_TRUE(proxy.commitFailed());
        EXPECT_EQ(error, readsRows ? err::StoredAnswersLost : 0);
        proxy.setFrozen(false);
        EXPECT_EQ(stored(name), 1);
        EXPECT_FALSE(db.lastSaveInDoubt().has_value());
        EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name + " after"}); }), 0);
        EXPECT_EQ(stored(name + " after"), 1);
    }
}

// Several saves in doubt at once are each asked about, and each is known
// for what it is.
TEST(DbServer, EverySaveInDoubtIsAskedAbout) {
    PLANKORA_NEED_TEST_SERVER();
    GroupsThroughProxy groups;
    auto& proxy = groups.proxy;
    auto& db = groups.db;
    using Fault = plankora::test::ServerProxy::CommitFault;
    std::vector<std::pair<qint64, SaveFate>> saves;
    for (const Fault fault : {Fault::AnswerLostThenDown, Fault::CommitLostThenDown, Fault::AnswerLostThenDown}) {
        proxy.failNextCommit(fault);
        EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('in doubt')"); }), err::SaveMayBeWritten);
        ASSERT_TRUE(db.lastSaveInDoubt().has_value());
        saves.emplace_back(*db.lastSaveInDoubt(), fault == Fault::CommitLostThenDown ? SaveFate::NotKept : SaveFate::Kept);
        proxy.setDown(false);
    }
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('after')");
    for (const auto& [save, fate] : saves)
        EXPECT_EQ(db.fateOfSave(save), fate) << save;
    EXPECT_EQ(groups.stored("in doubt"), 2);
}

// A server that cannot say what became of a save in doubt (restored from a
// backup taken before it) is asked once, and its refusal refuses no save:
// the save is told as one whose fate cannot be learned, and the next saves
// go as they come.
TEST(DbServer, ASaveWhoseFateTheServerCannotTellRefusesNoSaveAfterIt) {
    PLANKORA_NEED_TEST_SERVER();
    GroupsThroughProxy groups;
    auto& scratch = groups.scratch;
    auto& proxy = groups.proxy;
    auto& db = groups.db;
    proxy.failNextCommit(plankora::test::ServerProxy::CommitFault::AnswerLostThenDown);
    EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('in doubt')"); }), err::SaveMayBeWritten);
    const auto save = db.lastSaveInDoubt();
    ASSERT_TRUE(save.has_value());
    plankora::test::forgetTransactionsOf(scratch.address());
    proxy.setDown(false);

    for (const char* name : {"first after", "second after"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {QString::fromLatin1(name)}); }), 0);
        EXPECT_EQ(db.fateOfSave(*save), SaveFate::CannotBeLearned);
    }
    EXPECT_EQ(scalar(groups.admin, "SELECT COUNT(*) FROM ProductGroup", {}).toInt(), 3);
}

// A save in doubt whose transaction the server still holds open when it
// is asked about (its session waits for a COMMIT that never came, and the
// server cannot end it in time) is no save whose fate cannot be learned: it
// is asked about again before the next save, and once its session has
// ended the server says it was not kept. Meanwhile that transaction holds
// the write lock, so a save waits for it as for another workstation's.
TEST(DbServer, ASaveStillOpenOnTheServerIsAskedAboutAgainUntilItEnds) {
    PLANKORA_NEED_TEST_SERVER();
    GroupsThroughProxy groups({.busyTimeoutMs = 1000});
    auto& proxy = groups.proxy;
    auto& db = groups.db;
    plankora::test::sessionsOutlastTheirEndOn(groups.scratch.address());
    proxy.failNextCommit(plankora::test::ServerProxy::CommitFault::CommitLostSessionWaitingThenDown);
    EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('in doubt')"); }), err::SaveMayBeWritten);
    const auto save = db.lastSaveInDoubt();
    ASSERT_TRUE(save.has_value());
    proxy.setDown(false);

    EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('first after')"); }), err::Busy);
    EXPECT_EQ(db.fateOfSave(*save), SaveFate::Unknown);

    // The session ends (the server's idle limit, say).
    const QString waiting = "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND backend_xid IS NOT NULL";
    const int process = scalar(groups.admin, waiting, {}).toInt();
    ASSERT_GT(process, 0);
    EXPECT_TRUE(scalar(groups.admin, "SELECT pg_catalog.pg_terminate_backend(?, 10000)", {process}).toBool());
    EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('second after')"); }), 0);
    EXPECT_EQ(db.fateOfSave(*save), SaveFate::NotKept);
    EXPECT_EQ(groups.stored("in doubt"), 0);
    EXPECT_EQ(groups.stored("first after"), 0);
    EXPECT_EQ(groups.stored("second after"), 1);
}

// The network loses the server's answers to a batch of writes: the
// workstation hears nothing of what the server ran. The record locks taken
// before a save (the program's own rows, a batch of their own), kept by the
// server without their answers, wrote nothing of the save: the operator is
// told nothing was written, and the save tried again takes the locks as its
// own and is stored once. A save's batch inside its transaction went with
// the connection, and is stored once when tried again. A batch of its own
// kept without its answers is stored: it stands when nothing of it reads
// what its writes give back, and is told as stored when something does.
TEST(DbServer, ABatchWhoseAnswersAreLostSaysWhatWasWrittenAndIsStoredOnceWhenTriedAgain) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    plankora::test::ServerProxy proxy(scratch.address());
    Database admin = Database::open(scratch.address(), {.create = true});
    admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    admin.createTable("Locks", {longInt("LockType"), longInt("ObjectID"), longInt("OperatorID")}, {"LockType", "ObjectID"});
    auto count = [&](const QString& sql, const QVariantList& values) { return scalar(admin, sql, values).toInt(); };

    struct Case {
        const char* name;
        const char* answersLostAfter;
        int error;
        const char* says;
        int locksKept;  // after the failed try
        int savesKept;
        bool ownTransaction = false;
        bool readsRows = false;  // the save reads the rows its update wrote
    };
    const Case cases[] = {
        {"the locks' answers lost", "INSERT INTO Locks", err::ServerUnreachable, "nothing of this save was written", 2, 0},
        {"the save's answers lost in its transaction", "INSERT INTO ProductGroup", err::ServerUnreachable,
         "nothing of this save was written", 2, 0},
        {"the save's answers lost, a batch of its own", "INSERT INTO ProductGroup", 0, "", 2, 1, true},
        {"the save's answers lost, a batch of its own that reads them", "INSERT INTO ProductGroup", err::StoredAnswersLost,
         "the server has it stored", 2, 1, true, true},
    };
    int object = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const bool ownTransaction = c.ownTransaction;
        const int first = ++object, second = ++object;
        Database db = Database::open(proxy.address());
        QList<int> written;
        auto lockThenSave = [&] {
            written.clear();
            {
                const Bookkeeping lockRows(db);
                WriteBatch locks(db, WriteBatch::Together::EachOnItsOwn);
                for (const int id : {first, second})
                    locks.execute("INSERT INTO Locks (LockType, ObjectID, OperatorID) VALUES (1, ?, 7) ON CONFLICT DO NOTHING", {id},
                                  [&](int rows) { written << rows; });
                locks.flush();
            }
            std::optional<Transaction> save;
            if (!ownTransaction)
                save.emplace(db);
            WriteBatch rows(db);
            rows.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name});
            rows.execute("UPDATE ProductGroup SET Name = ? WHERE Name = ?", {name, name},
                         c.readsRows ? std::function<void(int)>([](int) {}) : std::function<void(int)>());
            rows.flush();
            if (save)
                save->commit();
        };
        proxy.loseAnswersAfter(c.answersLostAfter);
        const quint64 storedBefore = db.changesStored();
        try {
            lockThenSave();
            EXPECT_EQ(c.error, 0) << "the lost answers went unnoticed";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), c.error);
            EXPECT_TRUE(e.description().contains(QLatin1String(c.says))) << e.description().toStdString();
        }
        // A save stored is counted as such, answered or not.
        EXPECT_EQ(db.changesStored() > storedBefore, c.savesKept > 0);
        EXPECT_TRUE(proxy.commitFailed());
        EXPECT_EQ(db.transactionDepth(), 0);
        EXPECT_EQ(count("SELECT count(*) FROM Locks WHERE ObjectID IN (?, ?)", {first, second}), c.locksKept);
        EXPECT_EQ(count("SELECT count(*) FROM ProductGroup WHERE Name = ?", {name}), c.savesKept);
        if (c.savesKept > 0)
            continue;  // the operator looks at what is stored before repeating it
        // Tried again: the locks are the run's own already, the save goes once.
        lockThenSave();
        EXPECT_EQ(written, QList<int>({0, 0}));
        EXPECT_EQ(count("SELECT count(*) FROM Locks WHERE ObjectID IN (?, ?)", {first, second}), 2);
        EXPECT_EQ(count("SELECT count(*) FROM ProductGroup WHERE Name = ?", {name}), 1);
    }
}

// A batch whose statements were made ready at different times: after a
// change of the schema one of them is ready again and another is made ready
// with the batch. Each keeps the name it was made ready under, so the next
// batches run as the first did.
TEST(DbServer, ABatchOfStatementsMadeReadyAtDifferentTimesKeepsEachItsOwnPreparation) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    const QString add = "INSERT INTO ProductGroup (Name) VALUES (?)";
    const QString rename = "UPDATE ProductGroup SET Name = ? WHERE Name = ?";
    auto batch = [&](const std::vector<std::pair<QString, QVariantList>>& writes) {
        WriteBatch rows(db);
        for (const auto& [sql, values] : writes)
            rows.execute(sql, values);
        rows.flush();
    };
    batch({{rename, {"none", "none"}}});
    db.tableDef("ProductGroup").addColumn(longInt("Rank"));
    batch({{add, {"Joists"}}});
    batch({{add, {"Beams"}}, {rename, {"Studs", "Beams"}}});
    batch({{rename, {"Posts", "Joists"}}});
    batch({{add, {"Rim board"}}, {rename, {"Blocking", "Rim board"}}});
    auto names = db.openRecordset("SELECT Name FROM ProductGroup ORDER BY ProductGroupID", {}, RecordsetType::Snapshot);
    QStringList stored;
    for (; !names.eof(); names.moveNext())
        stored << names.value("Name").toString();
    EXPECT_EQ(stored, QStringList({"Posts", "Studs", "Blocking"}));
    for (const char* text : {"INSERT INTO ProductGroup (Name) VALUES ($1)", "UPDATE ProductGroup SET Name = $1 WHERE Name = $2"})
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM pg_prepared_statements WHERE statement = ?", {text}).toInt(), 1) << text;
}

// A command of a batch that the server's client library will not queue (one
// with more values than the protocol carries) ends the batch as a cut
// connection would: inside a transaction the save is refused with nothing
// of it written, and the connection, made anew, serves the next save.
TEST(DbServer, ACommandThatCannotBeQueuedEndsItsBatchAsALostConnection) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    QVariantList keys;
    QStringList marks;
    for (int key = 1; key <= 70000; ++key) {
        keys << key;
        marks << "?";
    }
    const QString tooMany = "SELECT Name FROM ProductGroup WHERE ProductGroupID IN (" + marks.join(",") + ")";
    const QString addTooMany = "UPDATE ProductGroup SET Name = 'x' WHERE ProductGroupID IN (" + marks.join(",") + ")";

    const struct {
        const char* name;
        std::function<void()> refused;
    } cases[] = {
        {"a read", [&] { rowsOf(db, tooMany, keys); }},
        {"a batch of writes", [&] {
             WriteBatch rows(db);
             rows.execute("INSERT INTO ProductGroup (Name) VALUES ('lost')", {});
             rows.execute(addTooMany, keys);
             rows.flush();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        {
            Transaction save(db);
            db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name + " before"});
            try {
                c.refused();
                ADD_FAILURE() << "a command that was not queued went unnoticed";
            } catch (const DbError& e) {
                EXPECT_EQ(e.number(), err::ServerUnreachable);
                EXPECT_TRUE(e.description().contains("nothing of this save was written")) << e.description().toStdString();
            }
            EXPECT_EQ(errorNumberOf([&] { save.commit(); }), err::ServerUnreachable);
        }
        EXPECT_EQ(db.transactionDepth(), 0);
        {
            Transaction save(db);
            db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name + " after"});
            EXPECT_EQ(rowsOf(db, "SELECT Name FROM ProductGroup WHERE Name LIKE ?", {name + "%"}).size(), 1u);
            save.commit();
        }
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM ProductGroup WHERE Name = ?", {name + " after"}).toInt(), 1);
        EXPECT_EQ(scalar(db, "SELECT count(*) FROM ProductGroup WHERE Name <> ?", {name + " after"}).toInt(),
                  &c == &cases[0] ? 0 : 1);
    }
    // Outside a transaction it is refused the same way, and nothing is left
    // behind for the next statement.
    EXPECT_EQ(errorNumberOf([&] { rowsOf(db, tooMany, keys); }), err::ServerUnreachable);
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM ProductGroup").toInt(), 2);
}

// Every form a connection string carries a password in is shown without
// it, and nothing else of the text changes.
TEST(DbServer, NoFormOfAPasswordSurvivesInTextThatIsShown) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"host=yard password=secret dbname=p", "host=yard password=(not shown) dbname=p"},
        {"host=yard PASSWORD = 'my secret' dbname=p", "host=yard PASSWORD = (not shown) dbname=p"},
        {"Server=postgresql://plankora:secret@yard:5432/p", "Server=postgresql://plankora:(not shown)@yard:5432/p"},
        {"postgres://plankora:se@cret@yard/p", "postgres://plankora:(not shown)@yard/p"},
        {"postgresql://:secret@yard/p", "postgresql://:(not shown)@yard/p"},
        {"postgresql://yard/p?user=plankora&password=secret&sslmode=require",
         "postgresql://yard/p?user=plankora&password=(not shown)&sslmode=require"},
        {"database \"postgresql://u:secret@yard/p\" does not exist", "database \"postgresql://u:(not shown)@yard/p\" does not exist"},
        {"postgresql://yard:5432/p", "postgresql://yard:5432/p"},
        {"plankora on yard:5432 as counter", "plankora on yard:5432 as counter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withoutPasswords(QString::fromUtf8(c.text)).toStdString(), c.shown);
    // Whatever the password holds, with or without a scheme; shown twice
    // (an error made of a message already shown), the text stays as shown
    // once.
    for (const auto& form : plankora::test::passwordForms()) {
        const QString entry = QString::fromUtf8(form.entry);
        SCOPED_TRACE(form.entry);
        for (const QString& text : {entry, QStringLiteral("Server=%1 cannot be used").arg(entry),
                                    QStringLiteral("'%1' is refused.\nTry again.").arg(entry)}) {
            const QString shown = withoutPasswords(text);
            EXPECT_TRUE(plankora::test::showsNoPassword(shown));
            EXPECT_EQ(withoutPasswords(shown).toStdString(), shown.toStdString());
        }
        if (form.shown) {
            EXPECT_EQ(withoutPasswords(entry).toStdString(), form.shown);
        }
        QString why;
        EXPECT_FALSE(ServerAddress::parse(entry, &why));
        EXPECT_TRUE(plankora::test::showsNoPassword(why));
        EXPECT_EQ(withoutPasswords(why).toStdString(), why.toStdString());
    }
    EXPECT_EQ(withoutPasswords("The server 'counter:(not shown)@yard/p' refused 'counter:(not shown)@yard/p'."),
              "The server 'counter:(not shown)@yard/p' refused 'counter:(not shown)@yard/p'.");
    // Nor does an error carry one, whatever words it was given.
    const DbError error(err::ServerUnreachable, "could not connect: postgresql://u:secret@yard/p");
    EXPECT_FALSE(error.description().contains("secret"));
    EXPECT_FALSE(QString::fromUtf8(error.what()).contains("secret"));
}

// Ends the session of a connection from another one and waits until the
// server has ended it.
void endSessionOf(Database& db, Database& admin) {
    const int backend = db.openRecordset("SELECT pg_backend_pid()").value(0).toInt();
    ASSERT_TRUE(admin.openRecordset("SELECT pg_terminate_backend(?, 10000)", {backend}).value(0).toBool());
}

// A workstation that stops in the middle of a transaction, holding the write
// lock: another's write waits no longer than its write wait and is refused
// as busy, and once the server ends the silent session the others write
// again. The silent workstation's transaction went with its session.
TEST(DbServer, AWorkstationSilentInATransactionHoldsTheOthersNoLongerThanTheIdleLimit) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});

    Database frozen = Database::open(scratch.address(), {.idleInTransactionMs = 3000});
    frozen.beginTrans();
    frozen.execute("INSERT INTO ProductGroup (Name) VALUES ('Frozen')");

    Database hurried = Database::open(scratch.address(), {.busyTimeoutMs = 200});
    try {
        hurried.execute("INSERT INTO ProductGroup (Name) VALUES ('Hurried')");
        ADD_FAILURE() << "a write went through beside another's open write";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), err::Busy);
        for (const char* says : {"Another workstation is writing", "nothing was saved", "try again"})
            EXPECT_TRUE(e.description().contains(says)) << e.description().toStdString();
    }
    // Waits for the frozen workstation's limit, not for the workstation.
    Database patient = Database::open(scratch.address(), {.busyTimeoutMs = 30000});
    {
        Transaction save(patient);
        patient.execute("INSERT INTO ProductGroup (Name) VALUES ('Patient')");
        save.commit();
    }

    EXPECT_EQ(errorNumberOf([&] { frozen.execute("INSERT INTO ProductGroup (Name) VALUES ('Woken')"); }), err::ServerUnreachable);
    EXPECT_EQ(errorNumberOf([&] { frozen.commitTrans(); }), err::ServerUnreachable);
    EXPECT_EQ(frozen.transactionDepth(), 0);
    auto names = db.openRecordset("SELECT Name FROM ProductGroup", {}, RecordsetType::Snapshot);
    ASSERT_EQ(names.recordCount(), 1);
    EXPECT_EQ(names.value("Name").toString(), "Patient");
    // Woken, it writes again on a new connection.
    frozen.execute("INSERT INTO ProductGroup (Name) VALUES ('Woken')");
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 2);
}

// The server ends an idle workstation's session (a restart, say) while no
// transaction is open: whatever comes next, a read, a write or a
// transaction, connects again and runs, with nothing to tell the operator.
TEST(DbServer, AConnectionTheServerEndedWhileNothingWasOpenIsMadeAgainForTheNextStatement) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    Database admin = Database::open(scratch.address());

    endSessionOf(db, admin);
    EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
    endSessionOf(db, admin);
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('Joists')");
    endSessionOf(db, admin);
    {
        Transaction save(db);
        db.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
        save.commit();
    }
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 2);

    // Inside a transaction it is refused: what the transaction wrote went
    // with the connection.
    Transaction save(db);
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('Studs')");
    endSessionOf(db, admin);
    EXPECT_EQ(errorNumberOf([&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('Rim')"); }), err::ServerUnreachable);
    EXPECT_EQ(errorNumberOf([&] { save.commit(); }), err::ServerUnreachable);
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 2);
}

// A workstation's mark is held by a session of its own, which it makes
// again and takes the mark again whenever that session ends while it runs:
// a login watching the mark for the end of its run is refused, and the
// workstation goes on. The mark goes with the connection.
TEST(DbServer, AMarkOfARunningWorkstationIsTakenAgainWhenItsSessionEndsAndGoesWithTheConnection) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    Database other = Database::open(scratch.address());
    Database admin = Database::open(scratch.address());

    ASSERT_TRUE(db.holdWhileRunning(4, 7));
    EXPECT_TRUE(db.holdWhileRunning(4, 7));  // held already: still one hold
    EXPECT_FALSE(other.holdWhileRunning(4, 7));
    EXPECT_FALSE(other.holdOfEndedRun(4, 7));
    EXPECT_TRUE(other.holdWhileRunning(4, 8));  // another operator's mark
    other.releaseHold(4, 8);

    EXPECT_GE(plankora::test::endSessionsBut(admin, {&other}), 2) << "the workstation's sessions, its mark's own among them";
    EXPECT_FALSE(other.holdOfEndedRun(4, 7)) << "taken again while it was watched";
    EXPECT_FALSE(db.holdTakenOver());
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('Joists')");  // the session made again
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 1);

    db.releaseHold(4, 7);
    EXPECT_TRUE(other.holdWhileRunning(4, 7));
    other.releaseHold(4, 7);
    ASSERT_TRUE(db.holdWhileRunning(4, 7));
    db.close();
    // The server lets the session go just after the connection closes.
    EXPECT_TRUE(plankora::test::eventually([&] { return other.holdWhileRunning(4, 7); }));
}

// A workstation's end while its marks' session does not answer: the
// session's own link frozen, or the server gone and then not answering the
// new session being made. The run ends by itself at once, with status 0 and
// no thread of it left running once its database is closed; the mark goes
// once the server hears of the end.
TEST(DbServer, ARunEndsCleanlyWhileItsMarksSessionDoesNotAnswer) {
    PLANKORA_NEED_TEST_SERVER();
    for (const bool beingMade : {false, true}) {
        SCOPED_TRACE(beingMade ? "a new marks' session being made" : "the marks' session frozen");
        plankora::test::ScratchServerDatabase scratch;
        Database::open(scratch.address(), {.create = true})
            .createTable("GlobalDefaults", {text("Identifier", 50), longInt("Value")});
        Database admin = Database::open(scratch.address());
        const auto markRows = [&] {
            return admin
                .openRecordset("SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 7 "
                               "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())")
                .value(0)
                .toInt();
        };
        plankora::test::ServerProxy proxy(scratch.address());
        plankora::test::DatabaseHolder run(DatabaseLocation::onServer(proxy.address()));
        ASSERT_TRUE(run.ready()) << run.failure().toStdString();
        ASSERT_TRUE(run.hold(4, 7)) << run.lastAnswer().toStdString();
        EXPECT_EQ(markRows(), 1);
        if (beingMade) {
            proxy.setDown(true);
            EXPECT_TRUE(plankora::test::eventually([&] { return markRows() == 0; }));
            proxy.setDown(false);
            proxy.setFrozen(true);
        } else {
            proxy.freezeLastConnection();
        }
        const auto ended = run.exit(5000);
        EXPECT_TRUE(ended.clean);
        EXPECT_EQ(ended.threads, 1);
        proxy.setFrozen(false);
        EXPECT_TRUE(plankora::test::eventually([&] { return markRows() == 0; }));
    }
}

// A role the test server asks a password of over the network, for as long
// as the object lives: a line of its own first in the server's client
// authentication file, which is put back as it was after.
class PasswordRole {
public:
    PasswordRole(Database& admin, const QString& password)
        : admin_(admin), name_(QStringLiteral("plankora_pw_%1").arg(QCoreApplication::applicationPid())) {
        run(QStringLiteral("SELECT format('CREATE ROLE %I LOGIN SUPERUSER PASSWORD %L', ?::text, ?::text)"), {name_, password});
        file_ = admin_.openRecordset("SELECT current_setting('hba_file')").value(0).toString();
        original_ = admin_.openRecordset("SELECT pg_read_file(?::text)", {file_}).value(0).toString();
        write(QStringLiteral("host all %1 127.0.0.1/32 scram-sha-256\n").arg(name_) + original_);
    }
    ~PasswordRole() {
        write(original_);
        run(QStringLiteral("SELECT format('REASSIGN OWNED BY %I TO CURRENT_USER', ?::text)"), {name_});
        run(QStringLiteral("SELECT format('DROP OWNED BY %I', ?::text)"), {name_});
        run(QStringLiteral("SELECT format('DROP ROLE %I', ?::text)"), {name_});
    }
    PasswordRole(const PasswordRole&) = delete;
    PasswordRole& operator=(const PasswordRole&) = delete;

    QString name() const { return name_; }
    void setPassword(const QString& password) {
        run(QStringLiteral("SELECT format('ALTER ROLE %I PASSWORD %L', ?::text, ?::text)"), {name_, password});
    }

private:
    // A statement the server words with the values quoted, then run.
    void run(const QString& wording, const QVariantList& values) {
        admin_.execute(admin_.openRecordset(wording, values).value(0).toString());
    }
    void write(const QString& text) {
        const QVariant object = admin_.openRecordset("SELECT lo_from_bytea(0, convert_to(?::text, 'UTF8'))::bigint", {text}).value(0);
        admin_.openRecordset("SELECT lo_export(?::bigint::oid, ?::text)", {object, file_});
        admin_.openRecordset("SELECT lo_unlink(?::bigint::oid)", {object});
        admin_.openRecordset("SELECT pg_reload_conf()");
    }

    Database& admin_;
    QString name_;
    QString file_;
    QString original_;
};

// A login the server refuses (a wrong password, none to give where one is
// asked, a role it does not know, a database it does not have) is told as
// such, naming the server, what was refused and what to check, never as a
// server out of reach nor with a word of a save; the server's words stay
// out of it. So for the marks' session of a workstation whose password was
// changed since it started.
TEST(DbServer, ALoginTheServerRefusesIsToldAsSuchWithWhatToCheck) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database::open(scratch.address(), {.create = true}).close();
    Database admin = Database::open(scratch.address());
    ASSERT_TRUE(admin.holdWhileRunning(4, 1));  // the marks' record made by the owner
    admin.releaseHold(4, 1);
    PasswordRole role(admin, QStringLiteral("right horse"));
    TempFolder home;
    const QString passwords = home.file(QStringLiteral("pgpass"));
    const auto givePassword = [&](const QString& password) {
        QFile file(passwords);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        if (!password.isEmpty())
            file.write(QStringLiteral("*:*:*:%1:%2\n").arg(role.name(), password).toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    };
    const QByteArray passFileBefore = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", passwords.toLocal8Bit());
    const auto restore = qScopeGuard([&] {
        if (passFileBefore.isEmpty())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", passFileBefore);
    });
    ServerAddress asRole = scratch.address();
    asRole.role = role.name();
    const auto refusal = [](const ServerAddress& address) -> std::optional<DbError> {
        try {
            Database::open(address);
        } catch (const DbError& e) {
            return e;
        }
        return std::nullopt;
    };
    const auto toldAsRefused = [](const DbError& e, const ServerAddress& address, const char* refused) {
        EXPECT_EQ(e.number(), err::LoginRefused) << e.description().toStdString();
        for (const QString& says : {address.describe(), QStringLiteral("refused this workstation's login"), QString::fromLatin1(refused),
                                    QStringLiteral("~/.pgpass")})
            EXPECT_TRUE(e.description().contains(says)) << e.description().toStdString();
        for (const char* never : {"cannot be reached", "saved", "written", "FATAL", "right horse", "wrong horse"})
            EXPECT_FALSE(e.description().contains(QLatin1String(never))) << e.description().toStdString();
    };

    givePassword(QStringLiteral("wrong horse"));
    // The server reads its new rules a moment after it is told to.
    std::optional<DbError> refused;
    EXPECT_TRUE(plankora::test::eventually([&] { return (refused = refusal(asRole)).has_value(); }));
    ASSERT_TRUE(refused);
    toldAsRefused(*refused, asRole, "the password was refused");

    ServerAddress unknownRole = scratch.address();
    unknownRole.role = QStringLiteral("plankora_nobody_knows");
    ServerAddress noDatabase = scratch.address();
    noDatabase.database = QStringLiteral("plankora_no_such_database");
    const struct {
        const char* what;
        ServerAddress address;
        QString password;
        const char* refused;
    } cases[] = {
        {"a wrong password", asRole, QStringLiteral("wrong horse"), "the password was refused"},
        {"no password to give", asRole, QString(), "this workstation has none to give"},
        {"a role the server does not know", unknownRole, QString(), "the role is not known"},
        {"a database the server does not have", noDatabase, QString(), "no database of that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        givePassword(c.password);
        const auto e = refusal(c.address);
        ASSERT_TRUE(e);
        toldAsRefused(*e, c.address, c.refused);
    }

    // The right password lets the workstation in, its marks' session too;
    // changed meanwhile, the marks' session made at the login is refused.
    givePassword(QStringLiteral("right horse"));
    Database workstation = Database::open(asRole);
    EXPECT_EQ(workstation.openRecordset("SELECT 1").value(0).toInt(), 1);
    role.setPassword(QStringLiteral("new horse"));
    try {
        workstation.holdWhileRunning(4, 2);
        ADD_FAILURE() << "the marks' session was let in with the old password";
    } catch (const DbError& e) {
        toldAsRefused(e, asRole, "the password was refused");
    }
    workstation.close();

    // Changed while the workstation runs with its mark, and only the marks'
    // session has to be made again (an administrator ended it): a save is
    // refused as the login it is, at once, not waited for as a server out of
    // reach, and writes nothing.
    role.setPassword(QStringLiteral("right horse"));
    admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    Database running = Database::open(asRole);
    ASSERT_TRUE(running.holdWhileRunning(4, 3));
    role.setPassword(QStringLiteral("new horse"));
    admin.openRecordset("SELECT pg_terminate_backend(pid, 5000) FROM pg_locks WHERE locktype = 'advisory' AND granted "
                        "AND objid = 3 AND objsubid = 2 AND database = (SELECT oid FROM pg_database WHERE datname = current_database())");
    // The marks' thread has found its session gone and been refused anew.
    EXPECT_TRUE(plankora::test::eventually([&] { return errorNumberOf([&] { running.holdsNow(4, 3); }) == err::LoginRefused; }));
    try {
        Transaction save(running);
        running.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {"Joists"});
        save.commit();
        ADD_FAILURE() << "saved without the marks of the run";
    } catch (const DbError& e) {
        toldAsRefused(e, asRole, "the password was refused");
    }
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
    running.close();
}

// A workstation cut off from the server for longer than a running one
// takes to take its mark again counts as ended: another takes the mark.
// Back in reach, the first finds it taken (held still, or let go since) and
// writes nothing more; it still reads, and takes no mark again.
TEST(DbServer, AWorkstationWhoseMarkWasTakenWhileItWasCutOffWritesNothingMore) {
    PLANKORA_NEED_TEST_SERVER();
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the other workstation let the mark go since" : "the other workstation holds the mark");
        plankora::test::ScratchServerDatabase scratch;
        plankora::test::ServerProxy proxy(scratch.address());
        Database admin = Database::open(scratch.address(), {.create = true});
        admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
        Database db = Database::open(proxy.address());
        Database other = Database::open(scratch.address());
        ASSERT_TRUE(db.holdWhileRunning(4, 7));

        proxy.setDown(true);
        QElapsedTimer watched;
        watched.start();
        ASSERT_TRUE(other.holdOfEndedRun(4, 7));
        EXPECT_GE(watched.elapsed(), server::kMarkEndedAfterMs);
        if (letGo)
            other.releaseHold(4, 7);
        proxy.setDown(false);
        ASSERT_TRUE(plankora::test::eventually([&] { return db.holdTakenOver(); }));

        for (const auto& write : std::vector<std::function<void()>>{
                 [&] { db.execute("INSERT INTO ProductGroup (Name) VALUES ('Joists')"); },
                 [&] {
                     Transaction save(db);
                     db.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
                     save.commit();
                 }}) {
            try {
                write();
                ADD_FAILURE() << "written";
            } catch (const DbError& e) {
                EXPECT_EQ(e.number(), err::TakenOver);
                EXPECT_TRUE(e.description().contains("taken over")) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(proxy.address().describe())) << e.description().toStdString();
            }
        }
        EXPECT_EQ(db.transactionDepth(), 0);
        EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
        EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
        EXPECT_FALSE(db.holdWhileRunning(4, 7));
        EXPECT_FALSE(db.holdWhileRunning(4, 8));
        // Its session for the mark is gone: the mark is the other's, or free.
        EXPECT_TRUE(plankora::test::eventually([&] { return admin.holdWhileRunning(4, 7) == letGo; }));
    }
}

// A server that stops answering (its processes stopped) holds no action
// for ever: a read, a write, and a write in the middle of a transaction are
// each given up at the limit (the write wait and a margin), a connection
// made again at the connect limit, and refused as out of reach, the
// operator told meanwhile, again and again; the server, once it goes on,
// has kept nothing of them, and the next action works.
TEST(DbServer, AStatementTheServerDoesNotAnswerIsGivenUpAtItsLimitWithNothingKept) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    plankora::test::ServerProxy proxy(scratch.address());
    Database admin = Database::open(scratch.address(), {.create = true});
    admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    constexpr int kWriteWait = 500;
    constexpr int kAnswerMargin = 2000;
    const int limitMs = kWriteWait + kAnswerMargin;
    Database db = Database::open(proxy.address(), {.busyTimeoutMs = kWriteWait});
    db.setAnswerMargin(kAnswerMargin);
    QStringList told;
    db.setWaitNotice([&](const QString& text) { told << text; });
    const QString waiting = answerWaitText(proxy.address().describe());
    const DatabaseLocation shownAs = DatabaseLocation::onServer(proxy.address());

    struct Case {
        const char* name;
        std::function<void()> action;  // the server stops answering in it
        int limitMs;
    };
    const int connectLimitMs = 1000 * server::Connection::kConnectLimitS;
    const Case cases[] = {
        {"a read", [&] {
             proxy.setFrozen(true);
             db.openRecordset("SELECT COUNT(*) FROM ProductGroup WHERE Name = ?", {"Joists"});
         }, limitMs},
        {"a write", [&] {
             proxy.setFrozen(true);
             db.execute("INSERT INTO ProductGroup (Name) VALUES ('Joists')");
         }, limitMs},
        {"a write in a transaction", [&] {
             Transaction save(db);
             db.execute("INSERT INTO ProductGroup (Name) VALUES ('Beams')");
             proxy.setFrozen(true);
             db.execute("INSERT INTO ProductGroup (Name) VALUES ('Rim')");
             save.commit();
         }, limitMs},
        // The session gone (ended by the server): the connection made again
        // waits as long as a new connection may.
        {"a new connection", [&] {
             endSessionOf(db, admin);
             proxy.setFrozen(true);
             db.execute("INSERT INTO ProductGroup (Name) VALUES ('Blocking')");
         }, connectLimitMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        QElapsedTimer took;
        took.start();
        try {
            c.action();
            ADD_FAILURE() << "answered";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), err::ServerUnreachable);
            EXPECT_TRUE(plankora::test::saysOutOfReach(e.description(), shownAs));
        }
        EXPECT_GE(took.elapsed(), c.limitMs - 100);
        EXPECT_LT(took.elapsed(), c.limitMs + 5000);
        EXPECT_EQ(db.transactionDepth(), 0);
        ASSERT_GE(told.size(), 3) << "told once, again while waiting, and the notice taken back";
        EXPECT_EQ(told.front(), waiting);
        EXPECT_EQ(told.count(waiting), told.size() - 1);
        EXPECT_EQ(told.back(), QString());

        proxy.setFrozen(false);
        // The server ends the session it finds gone, keeping nothing of it.
        EXPECT_TRUE(plankora::test::eventually([&] {
            return admin.openRecordset("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                       "AND pid <> pg_backend_pid() AND state LIKE '%transaction%'")
                       .value(0)
                       .toInt() == 0;
        }));
        EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
        // The next action connects again.
        EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 0);
    }
    db.execute("INSERT INTO ProductGroup (Name) VALUES ('After')");
    EXPECT_EQ(admin.openRecordset("SELECT COUNT(*) FROM ProductGroup").value(0).toInt(), 1);
}

// A link that stalls in the middle of a batch (a VPN or proxy that stops
// passing on while the connection stays up) leaves the server's session
// inside its transaction, holding the write lock, where the server's idle
// limit does not reach it: it counts only a session waiting for its next
// statement. The workstation gives up at its limit and has the server end
// that session at once, over a connection of its own: with the link still
// stalled and past the idle limit, another workstation connects, takes the
// write lock and writes; nothing of the batch is kept, the operator reads
// that nothing was saved, and the workstation's next action works.
TEST(DbServer, ASessionGivenUpInTheMiddleOfABatchIsEndedAtOnce) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    plankora::test::ServerProxy proxy(scratch.address());
    Database admin = Database::open(scratch.address(), {.create = true, .busyTimeoutMs = 3000});
    admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    Database db = Database::open(proxy.address(), {.busyTimeoutMs = 500, .idleInTransactionMs = 1000});
    db.setAnswerMargin(1500);
    const int limitMs = 500 + 1500;
    const auto stored = [&](const QString& name) {
        return admin.openRecordset("SELECT COUNT(*) FROM ProductGroup WHERE Name = ?", {name}).value(0).toInt();
    };
    const auto sessionsInATransaction = [&] {
        return admin.openRecordset("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                   "AND pid <> pg_backend_pid() AND xact_start IS NOT NULL")
            .value(0)
            .toInt();
    };
    const DatabaseLocation shownAs = DatabaseLocation::onServer(proxy.address());

    struct Case {
        const char* name;
        const char* stallsAt;  // a value the batch sends: the link stalls after it
        std::function<void()> save;
    };
    const Case cases[] = {
        {"a statement inside a transaction", "Beams", [&] {
             Transaction save(db);
             db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {"Joists"});
             db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {"Beams"});
             save.commit();
         }},
        {"the batch of a write of its own, before its COMMIT", "Rim", [&] {
             db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {"Rim"});
         }},
        {"a batch of writes inside a transaction", "Blocking 2", [&] {
             Transaction save(db);
             WriteBatch rows(db);
             for (const char* name : {"Blocking 1", "Blocking 2", "Blocking 3"})
                 rows.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name});
             rows.flush();
             save.commit();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.freezeAt(c.stallsAt);
        QElapsedTimer took;
        took.start();
        try {
            c.save();
            ADD_FAILURE() << "answered";
        } catch (const DbError& e) {
            // Out of reach, or (its COMMIT sent, the server then asked) the
            // connection lost: nothing saved either way.
            EXPECT_EQ(e.number(), err::ServerUnreachable);
            EXPECT_TRUE(e.description().contains(shownAs.describe())) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains("nothing was saved") || e.description().contains("nothing of this save was written"))
                << e.description().toStdString();
        }
        EXPECT_TRUE(proxy.commitFailed());
        EXPECT_GE(took.elapsed(), limitMs - 100);
        EXPECT_EQ(db.transactionDepth(), 0);
        // The link is still stalled: the session is gone all the same, and
        // its write lock with it.
        EXPECT_EQ(sessionsInATransaction(), 0);
        Database other = Database::open(scratch.address(), {.busyTimeoutMs = 3000});
        other.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {QStringLiteral("other after %1").arg(c.stallsAt)});
        other.close();
        for (const char* name : {"Joists", "Beams", "Rim", "Blocking 1", "Blocking 2", "Blocking 3"})
            EXPECT_EQ(stored(name), 0) << name;
        proxy.setFrozen(false);
        EXPECT_EQ(db.openRecordset("SELECT COUNT(*) FROM ProductGroup WHERE Name = ?", {c.stallsAt}).value(0).toInt(), 0);
    }
    db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {"After"});
    EXPECT_EQ(stored("After"), 1);
}

// A login role of its own for as long as the object lives, with the rights
// of the test server's role but not its superuser's (the server holds a
// superuser to no connection limit), so that the test can set its
// connection limit without limiting the tests that run beside it. Its
// sessions are ended before it goes.
class LimitedRole {
public:
    explicit LimitedRole(Database& admin)
        : admin_(admin), name_(QStringLiteral("plankora_limit_") + QUuid::createUuid().toString(QUuid::Id128).left(12)) {
        run(QStringLiteral("SELECT format('CREATE ROLE %I LOGIN IN ROLE %I', ?::text, current_user)"), {name_});
    }
    ~LimitedRole() {
        try {
            admin_.openRecordset("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = ?", {name_});
            run(QStringLiteral("SELECT format('DROP ROLE %I', ?::text)"), {name_});
        } catch (const DbError& e) {
            ADD_FAILURE() << "the role " << name_.toStdString() << " stays: " << e.description().toStdString();
        }
    }
    LimitedRole(const LimitedRole&) = delete;
    LimitedRole& operator=(const LimitedRole&) = delete;

    ServerAddress address(ServerAddress of) const {
        of.role = name_;
        return of;
    }
    void setConnectionLimit(int connections) {
        run(QStringLiteral("SELECT format('ALTER ROLE %I CONNECTION LIMIT %s', ?::text, ?::int)"), {name_, connections});
    }

private:
    // A statement the server words with the values quoted, then run.
    void run(const QString& wording, const QVariantList& values) {
        admin_.execute(admin_.openRecordset(wording, values).value(0).toString());
    }

    Database& admin_;
    QString name_;
};

// The warnings written to the log while it lives, from any thread.
class LoggedWarnings {
public:
    LoggedWarnings() {
        current_ = this;
        previous_ = qInstallMessageHandler(&LoggedWarnings::take);
    }
    ~LoggedWarnings() {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    LoggedWarnings(const LoggedWarnings&) = delete;
    LoggedWarnings& operator=(const LoggedWarnings&) = delete;

    QString all() const {
        std::lock_guard lock(mutex_);
        return texts_.join(QLatin1Char('\n'));
    }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        LoggedWarnings* self = current_;
        if (!self)
            return;
        if (type == QtWarningMsg) {
            std::lock_guard lock(self->mutex_);
            self->texts_ << text;
        }
        if (self->previous_)
            self->previous_(type, context, text);
    }

    // The handler is a plain function: it finds the one living here.
    static inline std::atomic<LoggedWarnings*> current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList texts_;
};

// A session given up in the middle of a batch when the server has no room
// for the new connection that would end it (here this workstation's role at
// its connection limit, which the server keeps as it keeps its own most
// connections) is ended over the session the workstation holds for its
// marks: with the link still stalled, another workstation writes at once,
// nothing of the batch is kept, and the marks stay held. Without a session
// besides, the log says why the session given up stays: the connection
// refused, and no session to end it over.
TEST(DbServer, ASessionGivenUpWhenNoNewConnectionCanBeHadIsEndedOverTheMarksSession) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database admin = Database::open(scratch.address(), {.create = true, .busyTimeoutMs = 3000});
    admin.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    const auto stored = [&](const QString& name) {
        return admin.openRecordset("SELECT COUNT(*) FROM ProductGroup WHERE Name = ?", {name}).value(0).toInt();
    };
    LimitedRole role(admin);
    plankora::test::ServerProxy proxy(role.address(scratch.address()));

    for (const bool marks : {true, false}) {
        SCOPED_TRACE(marks ? "the marks' session held" : "no session besides");
        role.setConnectionLimit(-1);
        Database db = Database::open(proxy.address(), {.busyTimeoutMs = 500, .idleInTransactionMs = 1000});
        db.setAnswerMargin(1500);
        if (marks) {
            ASSERT_TRUE(db.holdWhileRunning(4, 1));
        }
        // Every connection the role may have is this workstation's.
        role.setConnectionLimit(marks ? 2 : 1);
        EXPECT_THROW(Database::open(proxy.address()), DbError) << "a new connection is refused";

        const QString stallsAt = marks ? QStringLiteral("Rim") : QStringLiteral("Sill");
        proxy.freezeAt(stallsAt.toUtf8());
        LoggedWarnings logged;
        try {
            Transaction save(db);
            db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {"Joists"});
            db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {stallsAt});
            save.commit();
            ADD_FAILURE() << "answered";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), err::ServerUnreachable) << e.description().toStdString();
        }
        EXPECT_TRUE(proxy.commitFailed());
        QElapsedTimer since;
        since.start();
        // The link is still stalled.
        Database other = Database::open(scratch.address(), {.busyTimeoutMs = 3000});
        if (marks) {
            EXPECT_NO_THROW(other.execute("INSERT INTO ProductGroup (Name) VALUES ('Other')"));
            EXPECT_LT(since.elapsed(), 10000);
            EXPECT_FALSE(logged.all().contains("could not be ended")) << logged.all().toStdString();
            EXPECT_TRUE(db.holdsNow(4, 1));
        } else {
            const QString why = logged.all();
            EXPECT_TRUE(why.contains("could not be ended")) << why.toStdString();
            EXPECT_TRUE(why.contains("too many connections")) << why.toStdString();
            EXPECT_TRUE(why.contains("holds no session besides")) << why.toStdString();
        }
        EXPECT_EQ(stored("Joists"), 0);
        EXPECT_EQ(stored(stallsAt), 0);

        proxy.setFrozen(false);
        role.setConnectionLimit(-1);
        EXPECT_TRUE(plankora::test::eventually([&] {
            try {
                db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {QStringLiteral("After %1").arg(stallsAt)});
                return true;
            } catch (const DbError&) {
                return false;
            }
        }));
        EXPECT_EQ(stored(QStringLiteral("After %1").arg(stallsAt)), 1);
    }
}

// A server named by its host name is looked up on a thread of its own and
// reached at the addresses the name gives; a name that cannot be looked up
// is refused as out of reach, naming it, within the connect limit.
TEST(DbServer, AServerNamedByItsHostNameIsLookedUpThenReached) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    ServerAddress named = scratch.address();
    named.host = "localhost";
    Database db = Database::open(named, {.create = true});
    EXPECT_EQ(db.openRecordset("SELECT 1").value(0).toInt(), 1);

    ServerAddress unknown = scratch.address();
    unknown.host = "plankora-no-such-host.invalid";
    QElapsedTimer took;
    took.start();
    try {
        Database::open(unknown);
        ADD_FAILURE() << "a host nobody knows was reached";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), err::ServerUnreachable);
        EXPECT_TRUE(e.cause().contains("plankora-no-such-host.invalid")) << e.cause().toStdString();
    }
    EXPECT_LE(took.elapsed(), 1000 * server::Connection::kConnectLimitS + 2000);
}

// Every kind of column the program makes, and the values the server makes of
// its own (counts, sums, truth values, dates and times, numbers that are no
// numbers), read through the layer: each cell is what Qt's own driver gives
// for it, whether the read has values or none, inside a transaction or not.
TEST(DbServer, AReadGivesEachCellAsQtsDriverGivesIt) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("Kinds", {autoKey("KindsID"), yesNo("Flag"), shortInt("Pieces"), longInt("Count"),
                             column("Price", FieldType::Currency), single("Kerf"), column("Weight", FieldType::Double),
                             date("Added"), text("Name", 50), memo("Notes"), column("Picture", FieldType::Binary),
                             untyped("Extra")});
    const QByteArray picture("\0\x01\xff\\'\"x", 7);
    db.execute("INSERT INTO Kinds (Flag, Pieces, Count, Price, Kerf, Weight, Added, Name, Notes, Picture, Extra)"
               " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {true, qint16(-7), 123456, 12.3456, 0.1f, 1.0 / 3.0, QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)),
                QString::fromUtf8("\u00c9pic\u00e9a 2\u00d74"), QString(300, QLatin1Char('n')), picture, "x"});
    db.execute("INSERT INTO Kinds (Flag, Count, Added) VALUES (?, ?, ?)", {false, -2147483647, QDate(1999, 12, 31)});
    db.execute("INSERT INTO Kinds (Name) VALUES (NULL)");

    const QString columns =
        "Flag, Pieces, Count, Price, Kerf, Weight, Added, Name, Notes, Picture, Extra, "
        "count(*) OVER (), -count(*) OVER (), sum(Count) OVER (), sum(Price) OVER (), avg(Count) OVER (), Kerf IS NULL, "
        "max(Count) OVER ()::bigint, Count::real, Count::oid, '7'::xid, '7'::cid, 'now'::regproc, DATE '2026-03-04', TIMESTAMP '2026-03-04 05:06:07.089', "
        "TIMESTAMPTZ '2026-03-04 05:06:07.5+02', TIME '05:06:07', 'NaN'::float8, '-Infinity'::float8, 'NaN'::numeric, "
        "CASE WHEN Count > 0 THEN NULL ELSE 1.5 END";
    const QString byKey = "SELECT " + columns + " FROM Kinds WHERE KindsID >= %1 ORDER BY KindsID";

    const plankora::test::DriverConnection qtDriver(scratch.address(), QStringLiteral("plankora-kinds-driver"));
    QSqlQuery driver(qtDriver.database());
    ASSERT_TRUE(driver.exec(byKey.arg(0))) << driver.lastError().text().toStdString();
    std::vector<std::vector<QVariant>> expected;
    while (driver.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < driver.record().count(); ++i)
            row.push_back(driver.value(i));
        expected.push_back(row);
    }
    ASSERT_EQ(expected.size(), 3u);

    auto same = [](const QVariant& a, const QVariant& b) {
        if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
            return false;
        if (a.metaType().id() == QMetaType::Double && std::isnan(a.toDouble()))
            return std::isnan(b.toDouble());
        return a == b;
    };
    for (const bool inTransaction : {false, true}) {
        for (const bool withValues : {false, true}) {
            SCOPED_TRACE(testing::Message() << (inTransaction ? "in a transaction" : "alone") << ", "
                                            << (withValues ? "with values" : "without"));
            std::optional<Transaction> save;
            if (inTransaction)
                save.emplace(db);
            Cursor rows(db, withValues ? byKey.arg("?") : byKey.arg(0), withValues ? QVariantList{0} : QVariantList{});
            EXPECT_EQ(rows.fieldName(0), "Flag");
            EXPECT_EQ(rows.fieldName(9), "Picture");
            for (const auto& row : expected) {
                ASSERT_TRUE(rows.next());
                for (size_t i = 0; i < row.size(); ++i) {
                    const QVariant cell = rows.storedValue(static_cast<int>(i)).stored;
                    EXPECT_TRUE(same(cell, row[i])) << "column " << i << ": " << cell.typeName() << " "
                                                    << cell.toString().toStdString() << ", the driver's " << row[i].typeName()
                                                    << " " << row[i].toString().toStdString();
                    EXPECT_EQ(rows.isNull(static_cast<int>(i)), row[i].isNull()) << "column " << i;
                }
            }
            EXPECT_FALSE(rows.next());
        }
    }
    // And typed for the program as a Recordset types them.
    auto rs = db.openRecordset("SELECT Flag, Added, Picture, Name FROM Kinds WHERE KindsID = ?", {1});
    EXPECT_EQ(rs.value("Flag"), QVariant(true));
    EXPECT_EQ(rs.value("Added").toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
    EXPECT_EQ(rs.value("Picture").toByteArray(), picture);
    EXPECT_EQ(rs.value("Name").toString(), QString::fromUtf8("\u00c9pic\u00e9a 2\u00d74"));
}

// A read with values is made ready once on the connection and kept: run
// again, inside a transaction or not, it is not prepared again; it is
// prepared anew after the connection is made again and follows its table
// through a change of the schema, made here or by another workstation.
TEST(DbServer, AReadWithValuesIsPreparedOnceAndFollowsItsTable) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    for (const char* name : {"Joists", "Beams", "Studs"})
        db.execute("INSERT INTO ProductGroup (Name) VALUES (?)", {name});
    const QString byKey = "SELECT * FROM ProductGroup WHERE ProductGroupID = ?";
    auto timesPrepared = [&] {
        return scalar(db, "SELECT count(*) FROM pg_prepared_statements WHERE statement = ?",
                      {"SELECT * FROM ProductGroup WHERE ProductGroupID = $1"})
            .toInt();
    };
    auto nameOf = [&](int key) { return rowsOf(db, byKey, {key}).at(0).value("Name").toString(); };

    EXPECT_EQ(nameOf(1), "Joists");
    {
        Transaction save(db);
        EXPECT_EQ(nameOf(2), "Beams");
        save.commit();
    }
    EXPECT_EQ(nameOf(3), "Studs");
    EXPECT_EQ(timesPrepared(), 1);

    Database admin = Database::open(scratch.address());
    endSessionOf(db, admin);
    EXPECT_EQ(nameOf(1), "Joists");
    EXPECT_EQ(timesPrepared(), 1);

    // Its rows gain the column added here, and the one another workstation
    // added, inside a transaction or not.
    db.tableDef("ProductGroup").addColumn(longInt("Rank"));
    db.execute("UPDATE ProductGroup SET Rank = ProductGroupID * 10");
    EXPECT_EQ(rowsOf(db, byKey, {2}).at(0).value("Rank").toInt(), 20);
    admin.tableDef("ProductGroup").addColumn(text("Grade", 10));
    admin.execute("UPDATE ProductGroup SET Grade = 'No. 2'");
    EXPECT_EQ(rowsOf(db, byKey, {2}).at(0).value("Grade").toString(), "No. 2");
    admin.tableDef("ProductGroup").addColumn(yesNo("Kiln"));
    {
        Transaction save(db);
        EXPECT_EQ(rowsOf(db, byKey, {3}).at(0).value("Kiln"), QVariant());
        db.execute("UPDATE ProductGroup SET Kiln = ? WHERE ProductGroupID = ?", {true, 3});
        EXPECT_EQ(rowsOf(db, byKey, {3}).at(0).value("Kiln"), QVariant(true));
        save.commit();
    }
    EXPECT_EQ(timesPrepared(), 1);

    // A list of many values made for one read goes with its values, and is
    // not kept.
    QVariantList keys;
    QStringList marks;
    for (int key = 20; key >= 1; --key) {
        keys << key;
        marks << "?";
    }
    const QString inList = "SELECT Name FROM ProductGroup WHERE ProductGroupID IN (" + marks.join(", ") + ") ORDER BY Name";
    EXPECT_EQ(rowsOf(db, inList, keys).size(), 3u);
    {
        Transaction save(db);
        EXPECT_EQ(rowsOf(db, inList, keys).at(0).value("Name").toString(), "Beams");
    }
    EXPECT_EQ(scalar(db, "SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE ?", {"%IN ($1%"}).toInt(), 0);
}

// A statement the program made ready runs its writes as it was made ready,
// outside a transaction as inside one: the server holds one preparation of
// it, and its writes and keys are what each run gave.
TEST(DbServer, AStatementMadeReadyRunsItsWritesByItsOwnPreparation) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    Database db = Database::open(scratch.address(), {.create = true});
    db.createTable("ProductGroup", {autoKey("ProductGroupID"), text("Name", 50)});
    auto timesPrepared = [&](const char* text) {
        return scalar(db, "SELECT count(*) FROM pg_prepared_statements WHERE statement = ?", {text}).toInt();
    };

    Statement add(db, "INSERT INTO ProductGroup (Name) VALUES (?) RETURNING ProductGroupID");
    Statement rename(db, "UPDATE ProductGroup SET Name = ? WHERE Name = ?");
    EXPECT_EQ(add.insert({"Joists"}), 1);
    EXPECT_EQ(add.insert({"Beams"}), 2);
    EXPECT_EQ(rename.execute({"Studs", "Beams"}), 1);
    {
        Transaction save(db);
        EXPECT_EQ(add.insert({"Rim board"}), 3);
        EXPECT_EQ(rename.execute({"Posts", "Joists"}), 1);
        save.commit();
    }
    EXPECT_EQ(rename.execute({"Posts", "none such"}), 0);
    EXPECT_EQ(timesPrepared("INSERT INTO ProductGroup (Name) VALUES ($1) RETURNING ProductGroupID"), 1);
    EXPECT_EQ(timesPrepared("UPDATE ProductGroup SET Name = $1 WHERE Name = $2"), 1);
    auto names = db.openRecordset("SELECT Name FROM ProductGroup ORDER BY ProductGroupID", {}, RecordsetType::Snapshot);
    QStringList stored;
    for (; !names.eof(); names.moveNext())
        stored << names.value("Name").toString();
    EXPECT_EQ(stored, QStringList({"Posts", "Studs", "Rim board"}));
}

TEST(DbServer, AnUnreachableServerIsNamedAndAPasswordIsNeverPartOfTheAddress) {
    QString why;
    EXPECT_FALSE(ServerAddress::parse("host=yard dbname=plankora password=secret", &why));
    EXPECT_TRUE(why.contains("password")) << why.toStdString();
    // A connection URI, whole or as the database's name, is refused before
    // it can reach the server (which would write it into its log).
    for (const char* uri : {"postgresql://plankora:secret@yard:5432/plankora", "host=yard dbname=postgres://plankora:secret@yard/p"}) {
        EXPECT_FALSE(ServerAddress::parse(uri, &why)) << uri;
        EXPECT_TRUE(why.contains("connection URI")) << why.toStdString();
        EXPECT_FALSE(why.contains("secret")) << why.toStdString();
    }
    EXPECT_FALSE(ServerAddress::parse("host=yard port=99999 dbname=plankora", &why));
    EXPECT_FALSE(ServerAddress::parse("host=yard", &why));
    const auto address = ServerAddress::parse("host=127.0.0.1 port=1 dbname=plankora user=counter");
    ASSERT_TRUE(address);
    EXPECT_EQ(ServerAddress::parse(address->toString()), address);
    try {
        Database::open(*address);
        ADD_FAILURE() << "opened a server that is not there";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number(), err::ServerUnreachable);
        EXPECT_TRUE(e.description().contains("plankora on 127.0.0.1:1 as counter")) << e.description().toStdString();
    }
}

}  // namespace

// What opening an empty server database with create made in it (the layer's
// own tables and types, and the text type they rest on) is taken back whole,
// for a set-up that stops before the database holds anything of its own;
// once it holds a table, or inside a transaction, it stays.
TEST(DbServer, WhatOpeningWithCreateMadeIsTakenBackWhileTheDatabaseHoldsNothingElse) {
    PLANKORA_NEED_TEST_SERVER();
    plankora::test::ScratchServerDatabase scratch;
    auto objects = [&] {
        auto d = Database::open(scratch.address());
        QStringList names;
        for (auto rs = d.openRecordset("SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                       "WHERE n.nspname = current_schema() UNION ALL SELECT t.typname FROM pg_type t "
                                       "JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = current_schema() "
                                       "AND t.typtype = 'd' UNION ALL SELECT extname FROM pg_extension",
                                       {}, RecordsetType::Snapshot);
             !rs.eof(); rs.moveNext())
            names << rs.value(0).toString();
        names.sort();
        return names;
    };
    const QStringList empty = objects();
    {
        Database made = Database::open(scratch.address(), {.create = true});
        EXPECT_NE(objects(), empty);
        made.beginTrans();
        EXPECT_THROW(made.undoCreation(), DbError);
        made.rollback();
        made.undoCreation();
        EXPECT_EQ(objects(), empty);
        made.undoCreation();  // nothing more to take back
    }
    Database made = Database::open(scratch.address(), {.create = true});
    made.execute("CREATE TABLE Kept (KeptID integer PRIMARY KEY)");
    EXPECT_THROW(made.undoCreation(), DbError);
    EXPECT_TRUE(objects().contains("kept"));
    // A connection that found the layer's tables made nothing to take back.
    Database::open(scratch.address(), {.create = true}).undoCreation();
    EXPECT_TRUE(objects().contains("plankora_file"));
}
