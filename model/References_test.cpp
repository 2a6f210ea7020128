/*
 * Tests how a model context reaches the translation file and the print database, with a fresh
 * installation for each test. Where a test needs a file, it writes it first, then asks the context
 * and checks what comes back. The two translation tables are built at the first request and kept,
 * so the file and the dealer's links must be in place before that. Both rest on one connection,
 * which closes with the last of them. The print database is opened anew at each call, so a test
 * can create or change it between calls.
 */
#include "model/ModelContext.h"

#include "core/config/IniFile.h"
#include "core/schema/Schema.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

class ReferencesTest : public ::testing::Test {
protected:
    // The translation getters read the dealer's links through Database(), so the stores are opened
    // before the test body runs.
    void SetUp() override { ctx.stores().OpenDatabases(); }

    // Item 42 and hanger IUS2.56 each stand twice with different products, to show at which row a
    // search stops.
    void makeTranslation() {
        auto x = schema::createDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
        x.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID) VALUES (1, 'Joists', 7), (2, 'Hangers', 8)");
        x.execute("INSERT INTO ProductTranslationTable (VelstronID, VelstronProductType, ProductID, ProdTypeTranslationID) VALUES"
                  " (42, 300, 70, 1), (42, 400, 71, 1)");
        // LOST has type 9, which has no row among the types above, so the hanger table leaves it
        // out.
        x.execute("INSERT INTO HangerTranslation (VelstronID, ProductID, LengthID, ProdTypeTranslationID) VALUES"
                  " ('IUS2.56', 80, 800, 2), ('IUS2.56', 81, 810, 1), ('LOST', 82, 820, 9)");
        x.close();
    }
    // Folder and name must match the path OpenAndReturnPrintDatabase puts together, or the context
    // reports the file as missing.
    void makePrintDatabase() { schema::createDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb"); }
    // Returns the row count followed by the six columns, so one comparison also shows a row too
    // many. The print database must exist, as the optional is used unchecked.
    QStringList operatorInfo() {
        auto p = *ctx.OpenAndReturnPrintDatabase();
        auto rs = p.openRecordset("SELECT * FROM OperatorInfo", {}, db::RecordsetType::Snapshot);
        QStringList out;
        out << QString::number(rs.recordCount());
        for (const char* c : {"Company", "Address1", "Address2", "CityStateZip", "Telephone", "Fax"})
            out << rs.value(c).toString();
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the installation and the
    // prompter are there before the context and outlast it.
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx{prompter};
};

TEST_F(ReferencesTest, TranslationTablesAreSharedRecordsetsOverOneConnection) {
    makeTranslation();
    auto& products = ctx.getCrossRefTable();
    // The same address shows that the table kept from the first call is handed out and no second
    // one is built.
    EXPECT_EQ(&ctx.getCrossRefTable(), &products);
    // The first row found wins; the product's group comes from its type.
    ASSERT_TRUE(products.findFirst("VelstronID", 42));
    // Item 42 has the rows 300/70 and 400/71; the search stops at the first. Its type 1 leads to
    // group 7.
    EXPECT_EQ(products.value("ProductID").toInt(), 70);
    EXPECT_EQ(products.value("ProductGroupID").toInt(), 7);
    EXPECT_EQ(products.value("VelstronProductType").toInt(), 300);

    auto& hangers = ctx.getHangerCrossRefTable();
    ASSERT_TRUE(hangers.findFirst("VelstronID", "IUS2.56"));
    // The first IUS2.56 row has length 800 and type 2, hence group 8; the second would give 810
    // and group 7.
    EXPECT_EQ(hangers.value("LengthID").toInt(), 800);
    EXPECT_EQ(hangers.value("ProductGroupID").toInt(), 8);
    EXPECT_FALSE(hangers.findFirst("VelstronID", "LOST"));  // its type is missing

    // This destroys the table, so the reference products must not be used from here on. The hanger
    // table still needs the connection, which therefore stays open.
    ctx.closeCrossRefTable();
    EXPECT_TRUE(ctx.translationDatabaseOpen());
    ctx.closeHangerCrossRefTable();
    EXPECT_FALSE(ctx.translationDatabaseOpen());
    // The table is already gone, and closing one that is not open is an error, not a no-op.
    EXPECT_THROW(ctx.closeHangerCrossRefTable(), RuntimeError);
    // A getter after the close opens the file again and builds a new table. Product 71 is in the
    // second row of item 42, so that row is kept too, though a search by item stops before it.
    EXPECT_TRUE(ctx.getCrossRefTable().findFirst("ProductID", 71));
    EXPECT_TRUE(ctx.translationDatabaseOpen());
}

// A withdrawn row keeps its links for the catalogue merge, but to the job
// import it names no dealer row.
TEST_F(ReferencesTest, AWithdrawnItemOrHangerNamesNoDealerRow) {
    {
        auto x = schema::createDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
        x.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID) VALUES (1, 'Joists', 7)");
        // Item 43 leaves IsDeleted null, which must read as not withdrawn, just like the 0 of TF-2
        // below.
        x.execute("INSERT INTO ProductTranslationTable (VelstronID, ProductID, LengthID, ProdTypeTranslationID, IsDeleted) VALUES"
                  " (42, 70, 700, 1, 1), (43, 71, 710, 1, NULL)");
        x.execute("INSERT INTO HangerTranslation (VelstronID, ProductID, LengthID, ProdTypeTranslationID, IsDeleted) VALUES"
                  " ('TF-1', 80, 800, 1, 1), ('TF-2', 80, 810, 1, 0)");
    }
    auto& products = ctx.getCrossRefTable();
    // The withdrawn item is still found by its own id; only its product and length are blanked,
    // while the group of its type stays.
    ASSERT_TRUE(products.findFirst("VelstronID", 42));
    EXPECT_TRUE(products.value("ProductID").isNull());
    EXPECT_TRUE(products.value("LengthID").isNull());
    EXPECT_EQ(products.value("ProductGroupID").toInt(), 7);
    ASSERT_TRUE(products.findFirst("VelstronID", 43));
    EXPECT_EQ(products.value("ProductID").toInt(), 71);
    EXPECT_EQ(products.value("LengthID").toInt(), 710);
    // Product 70 was blanked before the table was built, so a search from the dealer's side finds
    // nothing.
    EXPECT_FALSE(products.findFirst("ProductID", 70));

    auto& hangers = ctx.getHangerCrossRefTable();
    ASSERT_TRUE(hangers.findFirst("VelstronID", "TF-1"));
    EXPECT_TRUE(hangers.value("LengthID").isNull());
    EXPECT_TRUE(hangers.value("ProductID").isNull());
    // TF-1 and TF-2 both name product 80, so the flag alone decides which of them keeps it.
    ASSERT_TRUE(hangers.findFirst("VelstronID", "TF-2"));
    EXPECT_EQ(hangers.value("LengthID").toInt(), 810);
    EXPECT_EQ(hangers.value("ProductID").toInt(), 80);
}

// The links between the translation file's rows and the dealer's are the
// dealer database's, shared by every workstation: where it knows a row, its
// links count, not those the workstation's own file holds; a row it does not
// know yet keeps the file's. Two hangers of one id and type keep a link each.
TEST_F(ReferencesTest, TheDealerDatabasesLinksCountOverTheFilesOwn) {
    {
        auto x = schema::createDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
        x.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID) VALUES (1, 'Joists', 7), (2, 'Hangers', 8)");
        x.execute("INSERT INTO ProductTranslationTable (VelstronID, ProductID, LengthID, ProdTypeTranslationID) VALUES"
                  " (42, 70, NULL, 1), (43, 71, NULL, 1)");
        // The two ids differ only in case. The links below number them as occurrences 1 and 2 of
        // the one key 2:TF-1.
        x.execute("INSERT INTO HangerTranslation (VelstronID, ProductID, LengthID, ProdTypeTranslationID) VALUES"
                  " ('tf-1', 80, 800, 2), ('TF-1', 80, 801, 2)");
    }
    // Source 1 types, 4 items, 5 hangers; a hanger by its type and its id.
    ctx.Database().execute("INSERT INTO CatalogueLink (SourceTable, MakerKey, Occurrence, ProductGroupID, ProductID, LengthID) VALUES"
                           " (1, '1', 1, 17, NULL, NULL), (4, '42', 1, NULL, 170, NULL),"
                           " (5, '2:TF-1', 1, NULL, 180, 1800), (5, '2:TF-1', 2, NULL, 180, 1801)");
    // The links are read when the table is built, so they had to be inserted before this first
    // call.
    auto& products = ctx.getCrossRefTable();
    ASSERT_TRUE(products.findFirst("VelstronID", 42));
    // Item 42 is linked, so 170 replaces the file's 70, and the link of type 1 turns group 7 into
    // 17. Item 43 has no link and keeps 71.
    EXPECT_EQ(products.value("ProductID").toInt(), 170);
    EXPECT_EQ(products.value("ProductGroupID").toInt(), 17);
    ASSERT_TRUE(products.findFirst("VelstronID", 43));
    EXPECT_EQ(products.value("ProductID").toInt(), 71);
    EXPECT_FALSE(products.findFirst("ProductID", 70));

    auto& hangers = ctx.getHangerCrossRefTable();
    ASSERT_TRUE(hangers.findFirst("VelstronID", "TF-1"));
    // Occurrence 1 turns the file's length 800 into 1800. Type 2 has no link, so its group stays
    // 8.
    EXPECT_EQ(hangers.value("LengthID").toInt(), 1800);
    EXPECT_EQ(hangers.value("ProductGroupID").toInt(), 8);
}

// No translation file is made here. Unlike the print database, the getter catches nothing, so the
// error arrives with its number.
TEST_F(ReferencesTest, AMissingTranslationDatabaseReachesTheCaller) {
    try {
        ctx.getCrossRefTable();
        ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.number(), db::err::FileNotFound);
    }
}

TEST_F(ReferencesTest, AMissingPrintDatabaseFailsOnlyThatPrintRun) {
    // The file error is caught inside, shown as one message and turned into an empty optional.
    EXPECT_FALSE(ctx.OpenAndReturnPrintDatabase());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Plankora could not find the file \n" + inst.program() +
                                             "Plankora Printing.mdb.\nPlease check the folder settings in Plankora.INI.");
    ctx.UpdateCustomerInfo();  // reports the same and goes on
    EXPECT_EQ(prompter.messages.size(), 2u);

    // The same context finds the file once it exists; nothing of the failed attempts is kept.
    makePrintDatabase();
    auto p = ctx.OpenAndReturnPrintDatabase();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->tableExists("OperatorInfo"));
}

// Lines are packed without gaps, so a column need not hold what its name says: without a ZIP the
// city line drops out and the telephone lands in CityStateZip. The last case cuts 60 characters to
// 50.
TEST_F(ReferencesTest, CompanyLinesArePackedUpwards) {
    makePrintDatabase();
    const struct {
        QStringList values;  // Company, MailAddress1, MailAddress2, MailCity, MailState, MailZip, Telephone, Fax
        QStringList lines;
    } cases[] = {
        {{"Acme Lumber", "PO Box 1", "12 Dock St", "Fairview", "OR", "", "555-0100", "555-1234"},
         {"Acme Lumber", "PO Box 1", "12 Dock St", "555-0100", "Fax:555-1234", ""}},
        {{"Acme Lumber", "12 Dock St", "", "Fairview", "OR", "97024", "555-0100", "555-1234"},
         {"Acme Lumber", "12 Dock St", "Fairview, OR 97024", "555-0100", "Fax:555-1234", ""}},
        {{QString(60, 'A'), "", "", "", "", "", "", ""}, {QString(50, 'A'), "", "", "", "", ""}},
    };
    IniFile ini(inst.iniPath());
    // Must stay in the order of the values in the cases, since both are read by the same index.
    const char* keys[] = {"Company", "MailAddress1", "MailAddress2", "MailCity", "MailState", "MailZip", "Telephone", "Fax"};
    for (const auto& c : cases) {
        // Empty values are written as well, or a line of the case before would remain in the file.
        for (int i = 0; i < 8; ++i)
            ini.write("COMPANY", keys[i], c.values[i]);
        ctx.UpdateCustomerInfo();
        // The leading 1 shows that the old row was replaced, not added to. UpdateCustomerInfo
        // swallows its errors, so a failed write shows up only in this comparison.
        EXPECT_EQ(operatorInfo(), QStringList{"1"} + c.lines) << c.values.join("|").toStdString();
    }
}

TEST_F(ReferencesTest, ClearPrintTableEmptiesOnlyTheReportsOwnTables) {
    makePrintDatabase();
    {
        auto p = *ctx.OpenAndReturnPrintDatabase();
        p.execute("INSERT INTO WasteHistory (Product) VALUES ('TJI 210'), ('LVL')");
        // A print database of an older release without this table.
        p.execute("DROP TABLE LowInventory");
        // This row is the witness that the refused names below touch nothing.
        p.execute("INSERT INTO OperatorInfo (Company) VALUES ('Acme Lumber')");
    }
    // Opens the database afresh for each count, so it sees what was really left in the file.
    auto count = [&](const char* table) {
        auto p = *ctx.OpenAndReturnPrintDatabase();
        return p.openRecordset(QString("SELECT * FROM ") + table, {}, db::RecordsetType::Snapshot).recordCount();
    };
    ClearPrintTable(ctx, "WasteHistory");
    EXPECT_EQ(count("WasteHistory"), 0);

    // A name from anywhere else is refused, whatever it holds.
    for (const char* name : {"OperatorInfo; DROP TABLE WasteHistory", "sqlite_master", "OperatorInfo2"})
        EXPECT_THROW(ClearPrintTable(ctx, name), RuntimeError) << name;
    // The first refused name begins with OperatorInfo and goes on to drop WasteHistory; the row
    // and the table are both still there, so no part of it was run.
    EXPECT_EQ(count("OperatorInfo"), 1);
    EXPECT_TRUE(ctx.OpenAndReturnPrintDatabase()->tableExists("WasteHistory"));

    // A known table the print database lacks is the caller's failure.
    EXPECT_THROW(ClearPrintTable(ctx, "LowInventory"), db::DbError);
}

}  // namespace
