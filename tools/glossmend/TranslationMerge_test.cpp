/*
 * Checks the merge of an update into a translation database, and the loading of a catalogue from
 * text, against databases created in a temporary folder. The fixture holds a target and an update
 * that already has its two version rows. A test first fills the target's tables and the update's
 * ADD tables, then calls merge(), then reads the target back with one() and count(). Links shipped
 * as 999 differ from the stored ones, so a link that was overwritten by mistake shows in the
 * result. The catalogue test uses a database of its own.
 */
#include "tools/glossmend/TranslationMerge.h"

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// Gives the first column of the first row. With no row it gives an invalid QVariant, which reads
// as 0, false, an empty string or Null, so a missing row and a Null column look the same to the
// caller.
QVariant one(db::Database& d, const QString& sql, const QVariantList& params = {}) {
    auto rs = d.openRecordset(sql, params, db::RecordsetType::Snapshot);
    return rs.eof() ? QVariant() : rs.value(0);
}
int count(db::Database& d, const QString& sql, const QVariantList& params = {}) { return one(d, sql, params).toInt(); }

// Each test gets its own pair of databases, so the rows of one test are not seen by another.
class GlossmendTest : public ::testing::Test {
protected:
    GlossmendTest() {
        target = schema::createDatabase(schema::Kind::Translation, dir.file("XltProd.stm"));
        update = schema::createDatabase(schema::Kind::Translation, dir.file("ProdXLT.stm"));
        // The merge raises DbError with fewer than two version rows, so every test starts with
        // both. Their order counts: the second one's 2.1 is looked up by position after the merge.
        update.execute("INSERT INTO ADDKVOInfo (\"Program Name\", Version, Date) VALUES ('Translation data', '2.0', '2026-12-01'),"
                       " ('Catalogue', '2.1', '2026-12-02')");
    }
    void merge() { glossmend::MergeTranslationTables(target, update); }

    // The table name is a parameter so that the same row can go into the target's table or the
    // update's ADD table. Links left out are bound as Null.
    void product(db::Database& d, const QString& table, int id, const QString& label, QVariant productId = {}, QVariant deleted = false,
                 QVariant lengthId = {}) {
        d.execute(QString("INSERT INTO %1 (VelstronID, VelstronLabel, ProductID, LengthID, IsDeleted, BundleCount, ProdTypeTranslationID)"
                          " VALUES (?, ?, ?, ?, ?, 20, 1)").arg(table),
                  {id, label, productId, lengthId, deleted});
    }
    // LengthID follows the product: 900 when a product is given, Null when not, so a hanger has
    // both links or neither.
    void hanger(db::Database& d, const QString& table, const QString& id, const QString& group, int type, QVariant productId = {},
                QVariant deleted = false) {
        d.execute(QString("INSERT INTO %1 (VelstronID, VelstronGroupID, ProdTypeTranslationID, ProductID, LengthID, IsDeleted) VALUES (?, ?, ?, ?, ?, ?)")
                      .arg(table),
                  {id, group, type, productId, productId.isNull() ? QVariant() : QVariant(900), deleted});
    }

    // Declared before the databases because members are destroyed in reverse order: the folder
    // outlives the files opened in it.
    test::TempFolder dir;
    db::Database target;
    db::Database update;
};

// A withdrawn row keeps its links, so that the catalogue merge finds the
// dealer rows to withdraw at the next start.
TEST_F(GlossmendTest, OverwritesTheMakersColumnsAndKeepsLinksWithdrawnOrNot) {
    target.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID, IsDeleted) VALUES (1, 'Joists', 7, 0), (2, 'Beams', 8, 0)");
    // Each group has a different product, 70 to 72, so a link that ended up on the wrong row would
    // be noticed. Group 12 is absent from the update and must come through unchanged.
    target.execute("INSERT INTO AccessoryGroupTranslation (VLSGroupID, Name, ProductID, ProdTypeTranslationID, IsDeleted) VALUES"
                   " (10, 'Stiffeners', 70, 1, 0), (11, 'Blocks', 71, 1, 0), (12, 'Untouched', 72, 1, 0)");
    product(target, "ProductTranslationTable", 101, "OJ 9", 50, false, 60);
    product(target, "ProductTranslationTable", 102, "OJ 11", 51, false, 61);

    update.execute("INSERT INTO ADDProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID, IsDeleted) VALUES"
                   " (1, 'I-Joists', 7, 0), (2, 'Beams', 8, 1), (3, 'Rim Board', NULL, 0)");
    // Group 10 ships product 999 and type 4 against the stored 70 and 1, with a Null IsDeleted
    // that must not count as withdrawn. Group 11 is withdrawn, and 13 is new.
    update.execute("INSERT INTO ADDAccessoryGroupTranslation (VLSGroupID, Name, ProductID, ProdTypeTranslationID, IsDeleted, AddAsProduct) VALUES"
                   " (10, 'Web Stiffeners', 999, 4, NULL, 1), (11, 'Blocks', NULL, 1, 1, 1), (13, 'New Group', 5, 1, 0, 1)");
    product(update, "ADDProductTranslationTable", 101, "OJ 9-1/2", 999, false, 999);
    // Same label as the stored row: only the withdrawal changes, while links 51 and 61 must
    // survive the shipped 999.
    product(update, "ADDProductTranslationTable", 102, "OJ 11", 999, true, 999);
    merge();

    // Overwritten maker columns, kept links and keys.
    EXPECT_EQ(one(target, "SELECT Name FROM AccessoryGroupTranslation WHERE VLSGroupID = 10").toString(), "Web Stiffeners");
    EXPECT_EQ(one(target, "SELECT ProductID FROM AccessoryGroupTranslation WHERE VLSGroupID = 10").toInt(), 70);  // Null IsDeleted keeps it
    EXPECT_EQ(one(target, "SELECT ProdTypeTranslationID FROM AccessoryGroupTranslation WHERE VLSGroupID = 10").toInt(), 1);
    EXPECT_EQ(one(target, "SELECT ProductID FROM AccessoryGroupTranslation WHERE VLSGroupID = 11").toInt(), 71);
    EXPECT_TRUE(one(target, "SELECT IsDeleted FROM AccessoryGroupTranslation WHERE VLSGroupID = 11").toBool());
    EXPECT_EQ(one(target, "SELECT ProductID FROM AccessoryGroupTranslation WHERE VLSGroupID = 13").toInt(), 5);  // new: as shipped
    EXPECT_EQ(one(target, "SELECT Name FROM AccessoryGroupTranslation WHERE VLSGroupID = 12").toString(), "Untouched");
    EXPECT_EQ(one(target, "SELECT VelstronLabel FROM ProductTranslationTable WHERE VelstronID = 101").toString(), "OJ 9-1/2");
    EXPECT_EQ(one(target, "SELECT ProductID FROM ProductTranslationTable WHERE VelstronID = 101").toInt(), 50);
    EXPECT_EQ(one(target, "SELECT LengthID FROM ProductTranslationTable WHERE VelstronID = 101").toInt(), 60);
    EXPECT_EQ(one(target, "SELECT ProductID FROM ProductTranslationTable WHERE VelstronID = 102").toInt(), 51);
    EXPECT_EQ(one(target, "SELECT LengthID FROM ProductTranslationTable WHERE VelstronID = 102").toInt(), 61);
    EXPECT_TRUE(one(target, "SELECT IsDeleted FROM ProductTranslationTable WHERE VelstronID = 102").toBool());
    // A withdrawn type keeps its group; a new one is added.
    EXPECT_EQ(one(target, "SELECT Name FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 1").toString(), "I-Joists");
    EXPECT_EQ(one(target, "SELECT ProductGroupID FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 2").toInt(), 8);
    EXPECT_TRUE(one(target, "SELECT IsDeleted FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 2").toBool());
    EXPECT_EQ(one(target, "SELECT Name FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 3").toString(), "Rim Board");
    EXPECT_EQ(one(target, "SELECT Version FROM KVOInfo ORDER BY rowid LIMIT 1 OFFSET 1").toString(), "2.1");

    // The same update again changes nothing.
    const QString before = one(target, "SELECT group_concat(VelstronID || VelstronLabel || COALESCE(ProductID, '-'), ';') FROM ProductTranslationTable").toString();
    merge();
    // COALESCE is needed because joining a Null with || gives Null, and group_concat skips Nulls:
    // a row without a product would drop out of the comparison.
    EXPECT_EQ(one(target, "SELECT group_concat(VelstronID || VelstronLabel || COALESCE(ProductID, '-'), ';') FROM ProductTranslationTable").toString(), before);
    // Groups 10, 11 and 12 were held and 13 was added once; the second merge must find 13 instead
    // of adding it again.
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM AccessoryGroupTranslation"), 4);
}

// The maker ships its types without a dealer group: found by key, they are
// renamed and withdrawn all the same, and keep their group.
TEST_F(GlossmendTest, ATypeIsRenamedAndWithdrawnWhetherFoundByItsGroupOrByItsKey) {
    target.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID, IsDeleted) VALUES"
                   " (1, 'Joists', 7, 0), (2, 'Beams', 8, 0), (3, 'Rim Board', 9, 0)");
    // Type 5 is not a key in the target, but its group 7 belongs to type 1, so that row is the one
    // renamed. Types 2 and 3 ship no group and can be found only by key.
    update.execute("INSERT INTO ADDProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID, IsDeleted) VALUES"
                   " (5, 'Renamed', 7, 0), (2, 'New Name', NULL, 0), (3, 'Rim Board', NULL, 1)");
    merge();
    EXPECT_EQ(one(target, "SELECT Name FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 1").toString(), "Renamed");
    EXPECT_EQ(one(target, "SELECT Name FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 2").toString(), "New Name");
    EXPECT_EQ(one(target, "SELECT ProductGroupID FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 2").toInt(), 8);
    EXPECT_TRUE(one(target, "SELECT IsDeleted FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 3").toBool());
    EXPECT_EQ(one(target, "SELECT ProductGroupID FROM ProductTypeTranslation WHERE ProdTypeTranslationID = 3").toInt(), 9);
    // Still three rows: the shipped key 5 neither became a row nor replaced key 1.
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM ProductTypeTranslation"), 3);
}

// The hanger step searches only the rows it found; the product step also
// those it added.
TEST_F(GlossmendTest, SearchesSeeTheRowsTheirStepAddsOnlyForProducts) {
    hanger(target, "HangerTranslation", "TF-1", "Top-Flange", 5, 40);
    hanger(update, "ADDHangerTranslation", "TF-2", "Top-Flange", 5, 999);       // joins the group's product
    // The apostrophe in the key checks that the merge's searches cope with a quote inside a value.
    hanger(update, "ADDHangerTranslation", "FM'1", "Face-Mount", 5, 41);        // a new group: its own product
    hanger(update, "ADDHangerTranslation", "FM-2", "Face-Mount", 5, 42);
    hanger(update, "ADDHangerTranslation", "FM-2", "Face-Mount", 5, 42);        // twice: two new rows
    hanger(update, "ADDHangerTranslation", "TF-1", "Top-Flange", 5, QVariant(), true);  // withdrawn: links kept
    product(update, "ADDProductTranslationTable", 301, "Tom's Joist", 77);
    product(update, "ADDProductTranslationTable", 301, "Tom's Joist 2", 78);  // twice: one row, then updated
    product(target, "ProductTranslationTable", 200, "Known", 60);
    product(update, "ADDProductTranslationTable", 201, "Known", 999);          // joins the label's product
    product(update, "ADDProductTranslationTable", 202, "Known", 999, true);    // withdrawn: no links
    merge();

    EXPECT_EQ(one(target, "SELECT ProductID FROM HangerTranslation WHERE VelstronID = 'TF-2'").toInt(), 40);
    EXPECT_EQ(one(target, "SELECT ProductID FROM HangerTranslation WHERE VelstronID = 'FM''1'").toInt(), 41);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM HangerTranslation WHERE VelstronID = 'FM-2'"), 2);
    // The update shipped TF-1 with Null links, yet the stored 40 and 900 remain beside the new
    // withdrawal mark.
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM HangerTranslation WHERE VelstronID = 'TF-1' AND ProductID = 40 AND LengthID = 900"
                            " AND IsDeleted = 1"), 1);
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM ProductTranslationTable WHERE VelstronID = 301"), 1);
    EXPECT_EQ(one(target, "SELECT VelstronLabel FROM ProductTranslationTable WHERE VelstronID = 301").toString(), "Tom's Joist 2");
    // 77 comes from the first of the two shipped rows. The second found that row already added, so
    // it changed the label and left the link, and its 78 was dropped.
    EXPECT_EQ(one(target, "SELECT ProductID FROM ProductTranslationTable WHERE VelstronID = 301").toInt(), 77);
    EXPECT_EQ(one(target, "SELECT ProductID FROM ProductTranslationTable WHERE VelstronID = 201").toInt(), 60);
    // Neither the shipped 999 nor the 60 that the label Known would lead to is taken over.
    EXPECT_TRUE(one(target, "SELECT ProductID FROM ProductTranslationTable WHERE VelstronID = 202").isNull());
}

// Only the first match in a label is replaced, wherever it stands, and the spaces around it are
// kept. The label with the word twice also guards the repeated merge: replacing again in the
// stored text would give " x Lindevo Lindevo ".
TEST_F(GlossmendTest, TheOldBrandWordIsReplacedOnceInExactCase) {
    const struct {
        const char* label;
        const char* expected;
    } cases[] = {
        {"Sorvane 9-1/2", "Lindevo 9-1/2"},
        {" x Sorvane Sorvane ", " x Lindevo Sorvane "},
        {"SORVANE joist", "SORVANE joist"},
        {"Plain", "Plain"},
    };
    // The keys are the positions in the list, 1 to 4, and the second loop counts through them
    // again to pair each label with its expected text.
    int id = 0;
    for (const auto& c : cases)
        product(update, "ADDProductTranslationTable", ++id, c.label);
    // A row without a label must not stop the merge; key 99 stays clear of the numbered cases.
    update.execute("INSERT INTO ADDProductTranslationTable (VelstronID, VelstronLabel) VALUES (99, NULL)");
    merge();
    merge();  // a label already replaced is left alone
    id = 0;
    for (const auto& c : cases)
        EXPECT_EQ(one(target, "SELECT VelstronLabel FROM ProductTranslationTable WHERE VelstronID = ?", {++id}).toString(), c.expected);
}

TEST_F(GlossmendTest, AnUpdateWithoutTwoVersionRowsChangesNothing) {
    // Leaves the first version row only, one short of what the merge needs.
    update.execute("DELETE FROM ADDKVOInfo WHERE rowid > 1");
    product(update, "ADDProductTranslationTable", 1, "Sorvane 9");
    EXPECT_THROW(merge(), db::DbError);
    // The product shipped in the update must not be in the target: a merge that fails leaves none
    // of its rows behind.
    EXPECT_EQ(count(target, "SELECT COUNT(*) FROM ProductTranslationTable"), 0);
}

// Stands outside the fixture, whose constructor puts two version rows into ADDKVOInfo and would
// upset the counts taken here.
TEST(ShippedCatalogue, TheTextFormReadsIntoTheUpdateTablesAndRefusesUnknownColumns) {
    test::TempFolder dir;
    auto d = schema::createDatabase(schema::Kind::Translation, dir.file("ProdXLT.stm"));
    const auto tables = glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE);
    glossmend::writeCatalogue(d, tables);
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM ADDKVOInfo"), 2);
    // An empty value in the text must arrive as Null, not as 0 or an empty string, since the merge
    // looks up types without a group by their key.
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM ADDProductTypeTranslation WHERE ProductGroupID IS NULL"), 5);

    QFile bad(dir.file("bad.tsv"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // Well formed as text, with a table, column names and one row; Program Name is a real column,
    // and ShoeSize is the one the database does not have.
    bad.write("[ADDKVOInfo]\nProgram Name\tShoeSize\nx\t1\n");
    // Closing flushes the text to disk before the reader opens the same file.
    bad.close();
    EXPECT_THROW(glossmend::writeCatalogue(d, glossmend::readCatalogueText(dir.file("bad.tsv"))), std::runtime_error);
    // The refused row left nothing behind, not even its valid column: the two rows are those of
    // the sample.
    EXPECT_EQ(count(d, "SELECT COUNT(*) FROM ADDKVOInfo"), 2);
}

}  // namespace
