#include "core/context/CoreContext.h"

#include "core/context/CError.h"
#include "core/context/Locks.h"

#include "core/config/DealerLocation.h"
#include "core/config/IniFile.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/text/LengthText.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestServer.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override { ctx.stores().OpenDatabases(); }

    int countDefaults(const QString& key) {
        auto user = schema::openDatabase(schema::Kind::Defaults, inst.user() + "DEFAULTS.STM");
        return user.openRecordset("SELECT * FROM \"Default Settings\" WHERE \"Variable Name\" = ?", {key}).recordCount();
    }
    void emptyFactoryDefaults() {
        ctx.stores().CloseDatabases();
        QFile::remove(inst.program() + "FACTORY.STM");
        schema::createDatabase(schema::Kind::Defaults, inst.program() + "FACTORY.STM");
        ctx.stores().OpenDatabases();
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CoreContext ctx{prompter};
};

TEST_F(ContextTest, UnitsAndLengthDisplayDefaultWhenMissingEverywhereAndAreSaved) {
    emptyFactoryDefaults();
    EXPECT_EQ(ctx.Units(), 1);
    EXPECT_EQ(ctx.LengthDisplay(), 4);
    EXPECT_EQ(countDefaults("Units"), 1);
    EXPECT_EQ(countDefaults("LengthDisplay"), 1);

    // A let of the same value still writes, and a new context reads it back.
    ctx.SaveDefault("LengthDisplay", "garbage");
    ctx.setLengthDisplay(4);
    CoreContext other(prompter);
    other.stores().OpenDatabases();
    EXPECT_EQ(other.LengthDisplay(), 4);
    other.setUnits(2);
    CoreContext third(prompter);
    third.stores().OpenDatabases();
    EXPECT_EQ(third.Units(), 2);
}

TEST_F(ContextTest, DisplayUnitFollowsTheWorkstationSettings) {
    ctx.setUnits(1);
    ctx.setLengthDisplay(1);
    EXPECT_EQ(ctx.OutputUnitType(), "FEET_INCHES_SIXTEENTHS");
    ctx.setUnits(2);
    ctx.setLengthDisplay(0);
    EXPECT_EQ(ctx.OutputUnitType(), OutputUnitType(0, 2));
}

TEST_F(ContextTest, FoldersComeFromTheIniFileAndLetsWriteThemBack) {
    EXPECT_EQ(ctx.DataBasePath(), inst.database());
    ctx.setProductsPath("  /srv/products ");
    EXPECT_EQ(ctx.ProductsPath(), "/srv/products/");
    EXPECT_EQ(IniFile(inst.iniPath()).read("DIRECTORIES", "Products"), "/srv/products/");
    ctx.setVelstronJobsPath("");
    EXPECT_EQ(IniFile(inst.iniPath()).read("DIRECTORIES", "Jobs"), "/");
}

TEST_F(ContextTest, GlobalDefaultsStoreBooleansAsIntegersAndConvertOnRead) {
    int16_t value = 42;
    EXPECT_FALSE(ctx.GetGlobalDefault("App_UsePOs", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ctx.TrackProductsOnOrder());  // missing row: True

    // A let to False before any read compares against False: nothing written,
    // and the next read still goes to the table.
    CoreContext fresh(prompter);
    fresh.stores().OpenDatabases();
    fresh.setTrackProductsOnOrder(false);
    EXPECT_FALSE(ctx.GetGlobalDefault("App_UsePOs", value));
    EXPECT_TRUE(fresh.TrackProductsOnOrder());

    ctx.setTrackProductsOnOrder(false);
    ctx.setTrackProductsOnOrder(true);
    ASSERT_TRUE(ctx.GetGlobalDefault("App_UsePOs", value));
    EXPECT_EQ(value, -1);
    bool flag = false;
    ASSERT_TRUE(ctx.GetGlobalDefault("App_UsePOs", flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(ctx.Database().openRecordset("SELECT * FROM GlobalDefaults WHERE Identifier = 'App_UsePOs'").recordCount(), 1);

    ctx.SaveGlobalDefault("CutEng_MinBlocking", 12.5f);
    float single = 0;
    ASSERT_TRUE(ctx.GetGlobalDefault("CutEng_MinBlocking", single));
    EXPECT_EQ(single, 12.5f);

    ctx.SaveGlobalDefault("CutPref_Idx1", "not a number");
    int32_t position = 0;
    EXPECT_THROW(ctx.GetGlobalDefault("CutPref_Idx1", position), RuntimeError);
    ctx.SaveGlobalDefault("Empty", QVariant());
    EXPECT_THROW(ctx.GetGlobalDefault("Empty", position), RuntimeError);
}

TEST_F(ContextTest, UseFixedInventoryIsReadAgainAfterRefreshAndKeptWhenTheRowGoes) {
    EXPECT_FALSE(ctx.UseFixedInventory());
    ctx.SaveGlobalDefault("App_UseFixedInv", -1);
    EXPECT_FALSE(ctx.UseFixedInventory());  // held until Refresh
    ctx.Refresh();
    EXPECT_TRUE(ctx.UseFixedInventory());
    ctx.Database().execute("DELETE FROM GlobalDefaults WHERE Identifier = 'App_UseFixedInv'");
    ctx.Refresh();
    EXPECT_TRUE(ctx.UseFixedInventory());
}

TEST_F(ContextTest, EnsureGlobalDefaultsAddsOnlyMissingDates) {
    QDate d;
    // A new dealer database counts as compacted the day it was made.
    ASSERT_TRUE(ctx.GetGlobalDefault("DateLastCompacted", d));
    EXPECT_EQ(d, QDate::currentDate());
    ctx.EnsureGlobalDefaults();
    ASSERT_TRUE(ctx.GetGlobalDefault("AppOpenOrderDate", d));
    EXPECT_EQ(d, QDate(2003, 12, 31));
    ASSERT_TRUE(ctx.GetGlobalDefault("DateLastCompacted", d));
    EXPECT_EQ(d, QDate::currentDate());
    ctx.Database().execute("DELETE FROM GlobalDefaults WHERE Identifier = 'DateLastCompacted'");
    ctx.EnsureGlobalDefaults();
    ASSERT_TRUE(ctx.GetGlobalDefault("DateLastCompacted", d));
    EXPECT_EQ(d, QDate(2000, 1, 1));

    ctx.SaveGlobalDefault("AppOpenOrderDate", QDate(2026, 1, 2));
    ctx.Database().execute("DELETE FROM GlobalDefaults WHERE Identifier = 'AppPODate'");
    ctx.EnsureGlobalDefaults();
    ASSERT_TRUE(ctx.GetGlobalDefault("AppOpenOrderDate", d));
    EXPECT_EQ(d, QDate(2026, 1, 2));
    ASSERT_TRUE(ctx.GetGlobalDefault("AppPODate", d));
    EXPECT_EQ(d, QDate(2003, 12, 31));
    EXPECT_EQ(ctx.Database().openTable("GlobalDefaults").recordCount(), 3);
}

TEST_F(ContextTest, MissingDealerDatabaseEndsTheProgramAfterItsMessage) {
    if (test::dealerOnServer())
        GTEST_SKIP() << "a file that is not there; a server that is not there is the case of the unreachable server";
    QFile::remove(inst.database() + "Plankora.mdb");
    EXPECT_THROW(ctx.Database(), ProgramExit);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains(inst.database() + "Plankora.mdb.")) << prompter.messages[0].text.toStdString();
}

TEST_F(ContextTest, UnreadableDealerDatabaseYieldsNoConnectionAndIsTriedAgain) {
    if (test::dealerOnServer())
        GTEST_SKIP() << "a damaged file: a server database has no file to damage";
    QFile f(inst.database() + "Plankora.mdb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_FALSE(ctx.Database().isOpen());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith("Error: 3049\n"));
    QFile::remove(f.fileName());
    schema::createDatabase(schema::Kind::Dealer, f.fileName());
    EXPECT_TRUE(ctx.Database().isOpen());
}

// A workstation whose Plankora.INI names a server works on the dealer
// database there, and leaves the file in its database folder alone.
TEST_F(ContextTest, TheDealerDatabaseOnTheServerPlankoraIniNamesIsTheOneUsed) {
    PLANKORA_NEED_TEST_SERVER();
    test::ScratchServerDatabase server;
    schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server.address()))
        .execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('OnTheServer', 1)");
    IniFile(inst.iniPath()).write("DATABASE", "Server", server.address().toString());
    ASSERT_TRUE(ctx.UpgradeDatabase());
    ASSERT_TRUE(ctx.Database().isServer());
    EXPECT_EQ(ctx.Database().openRecordset("SELECT * FROM GlobalDefaults WHERE Identifier = 'onTheServer'").recordCount(), 1);
    EXPECT_TRUE(prompter.messages.empty());
}

// A server that cannot be reached, or an entry that cannot be used, ends
// the start with a message naming it; the database folder's file is not
// taken instead.
TEST_F(ContextTest, AServerThatCannotBeReachedOrUsedEndsTheStartNamingIt) {
    const struct {
        QString entry;
        QString named;
    } cases[] = {
        {"host=127.0.0.1 port=1 dbname=plankora user=counter", "plankora on 127.0.0.1:1 as counter"},
        {"host=yard dbname=plankora password=secret", "password"},
        {"host=yard password = secret dbname=plankora", "password"},
        {"host=yard dbname=plankora PASSWORD='my secret'", "password"},
        {"postgresql://plankora:secret@yard:5432/plankora", "connection URI"},
        {"postgres://plankora:secret@yard/plankora?sslmode=require", "connection URI"},
        {"postgresql://yard/plankora?user=plankora&password=secret", "connection URI"},
        {"host=yard dbname=postgresql://plankora:secret@yard/plankora", "connection URI"},
    };
    for (const auto& c : cases) {
        prompter.messages.clear();
        IniFile(inst.iniPath()).write("DATABASE", "Server", c.entry);
        EXPECT_THROW(ctx.Database(), ProgramExit) << c.entry.toStdString();
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_TRUE(prompter.messages[0].text.contains(c.named)) << prompter.messages[0].text.toStdString();
        EXPECT_FALSE(prompter.messages[0].text.contains("secret", Qt::CaseInsensitive)) << prompter.messages[0].text.toStdString();
    }
}

TEST_F(ContextTest, ImportSwitchesLoadFromFactoryFallBackToFalseAndSave) {
    for (int i = 0; i < kImportSwitchCount; ++i)
        EXPECT_TRUE(ctx.importSwitch(static_cast<ImportSwitch>(i)));
    ctx.SaveDefault("ImportJoists", false);
    ctx.SaveDefault("ImportHeaders", "not a boolean");
    ctx.LoadImportSettings();
    EXPECT_FALSE(ctx.importSwitch(ImportSwitch::ImportJoists));
    EXPECT_TRUE(ctx.importSwitch(ImportSwitch::ImportHeaders));  // unreadable: left as it was
    EXPECT_TRUE(ctx.importSwitch(ImportSwitch::ImportHangers));  // from the factory defaults
    EXPECT_EQ(countDefaults("ImportHangers"), 1);

    ctx.setImportSwitch(ImportSwitch::ImportOstrel, false);
    ctx.LoadImportSettings();  // not saved: the stored value comes back
    EXPECT_TRUE(ctx.importSwitch(ImportSwitch::ImportOstrel));
    ctx.setImportSwitch(ImportSwitch::ImportOstrel, false);
    ctx.setImportSwitch(ImportSwitch::ImportHeaders, false);
    ctx.SaveImportSettings();
    CoreContext next(prompter);
    next.stores().OpenDatabases();
    next.LoadImportSettings();
    for (int i = 0; i < kImportSwitchCount; ++i)
        EXPECT_EQ(next.importSwitch(static_cast<ImportSwitch>(i)), ctx.importSwitch(static_cast<ImportSwitch>(i))) << i;
}

TEST_F(ContextTest, ImportSwitchInNeitherStoreBecomesFalse) {
    emptyFactoryDefaults();
    ctx.SaveDefault("ImportJoists", true);
    ctx.LoadImportSettings();
    EXPECT_TRUE(ctx.importSwitch(ImportSwitch::ImportJoists));
    EXPECT_FALSE(ctx.importSwitch(ImportSwitch::ImportBlocking));
    EXPECT_EQ(countDefaults("ImportBlocking"), 0);
}

}  // namespace

namespace {

TEST_F(ContextTest, InventoryIsLowWhenAStockLengthHasReachedItsReorderPoint) {
    auto& d = ctx.Database();
    EXPECT_FALSE(IsInventoryLow(ctx));
    d.execute("INSERT INTO ProductGroups (ProductGroupID, Name) VALUES (1, 'Joists')");
    d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (10, 1, 'TJI 210')");
    d.execute("INSERT INTO Lengths (LengthsID, Length, ProductID, ProductGroupID, NumInStock, NumAllocated, OrderAt)"
              " VALUES (100, 192, 10, 1, 10, 2, 0)");
    EXPECT_FALSE(IsInventoryLow(ctx));
    d.execute("UPDATE Lengths SET OrderAt = 7");
    EXPECT_FALSE(IsInventoryLow(ctx));
    d.execute("UPDATE Lengths SET OrderAt = 8");
    EXPECT_TRUE(IsInventoryLow(ctx));
}

TEST_F(ContextTest, UpgradeBringsTheDealerDatabaseUpAndRefusesANewerOne) {
    const int current = schema::module(schema::Kind::Dealer).version();
    // The steps that brought the cut history and the wide plot labels.
    const int beforeHistory = 3, beforeWidening = 4;
    {
        auto d = schema::openDatabase(schema::Kind::Dealer, inst.dealerLocation());
        // Back to before the cut history: the report views over it go first.
        for (const char* view : {"qryCutList", "qryCutList_Legend", "qryShipTicket_Addresses", "qryShipTicket_CutItems",
                                 "qryShipTicket_CutList", "qryShipTicket_NonCutItems"})
            d.execute(QStringLiteral("DROP VIEW %1").arg(QString::fromLatin1(view)));
        d.execute("DROP VIEW qrySelectOrderForm");
        for (const char* table : {"CatalogueLink", "CatalogueLinked", "CatalogueMergeLock", "CatalogueVersion"})
            d.execute(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
        d.execute("DROP TABLE ShippedNonCuttableItems");
        d.execute("DROP TABLE ShippedCutItem");
        d.execute("DROP TABLE CutPattern");
        d.execute("DROP TABLE JobLegend");
        d.execute("DROP TABLE OrderLegend");
        d.execute("ALTER TABLE CutOrder DROP COLUMN CutListNotes");
        d.setUserVersion(beforeHistory);
    }
    EXPECT_TRUE(ctx.UpgradeDatabase());
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages[0].text.toStdString();
    EXPECT_EQ(ctx.Database().userVersion(), current);
    EXPECT_TRUE(ctx.Database().tableExists("ShippedCutItem"));

    // A failing step is reported; the program goes on.
    ctx.Database().execute("DROP VIEW qryShipTicket_NonCutItems");
    ctx.Database().execute("DROP TABLE ShippedNonCuttableItems");
    ctx.Database().setUserVersion(beforeWidening);
    EXPECT_TRUE(ctx.UpgradeDatabase());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("could not be brought up to date")) << prompter.messages[0].text.toStdString();
    EXPECT_EQ(ctx.Database().userVersion(), beforeWidening);

    // A file of a newer program is refused and left alone.
    prompter.messages.clear();
    ctx.Database().setUserVersion(current + 1);
    EXPECT_FALSE(ctx.UpgradeDatabase());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("newer version of Plankora")) << prompter.messages[0].text.toStdString();
    EXPECT_EQ(ctx.Database().userVersion(), current + 1);
}

// The dealer's write wait and idle-transaction limit come from
// [DATABASE] of Plankora.INI, in whole seconds; a missing or unusable value
// keeps the program's default. A value set reaches the dealer database's
// session: the server's lock and idle limits, the file's wait for another
// connection's write (refused after it rather than after a minute).
TEST_F(ContextTest, TheDealersWriteWaitAndIdleLimitFromPlankoraIniReachTheSession) {
    IniFile ini(inst.iniPath());
    const struct {
        const char* text;
        std::optional<int> ms;
    } values[] = {{"", std::nullopt}, {"soon", std::nullopt}, {"0", std::nullopt}, {"-5", std::nullopt},
                  {"3601", std::nullopt}, {"2.5", std::nullopt}, {"45", 45000}, {" 7 ", 7000}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.text);
        ini.write("DATABASE", "WriteWaitSeconds", v.text);
        ini.write("DATABASE", "IdleTransactionSeconds", v.text);
        const auto location = dealerDatabaseLocation(inst.database());
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(location->writeWaitMs, v.ms);
        EXPECT_EQ(location->idleInTransactionMs, v.ms);
    }

    ini.write("DATABASE", "WriteWaitSeconds", "1");
    ini.write("DATABASE", "IdleTransactionSeconds", "7");
    db::Database& dealer = ctx.Database();
    if (test::dealerOnServer()) {
        auto setting = [&](const char* name) {
            return dealer.openRecordset("SELECT current_setting(?)", {QString::fromLatin1(name)}).value(0).toString();
        };
        EXPECT_EQ(setting("lock_timeout"), "1s");
        EXPECT_EQ(setting("idle_in_transaction_session_timeout"), "7s");
    }
    db::Database other = db::Database::open(inst.dealerLocation());
    other.beginTrans();
    other.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('OtherWorkstation', 1)");
    int error = 0;
    try {
        dealer.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('ThisWorkstation', 1)");
    } catch (const db::DbError& e) {
        error = e.number();
    }
    other.rollback();
    EXPECT_EQ(error, db::err::Busy);
}

}  // namespace

namespace {

// The guard of a window's commands: an error that stops a command which had
// stored nothing is told in its own words; one that stops it after part of
// its work was kept never says that nothing was saved, says what it can,
// and has the window read its lists again. A record lock is no work kept.
TEST_F(ContextTest, ACommandStoppedAfterPartOfItsWorkWasStoredSaysSoAndTheWindowReadsAgain) {
    ctx.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (1, 3, 77)");
    struct Case {
        const char* what;
        std::function<void()> before;  // what the command did before the error
        bool partWay;
        bool readFails = false;
    };
    const Case cases[] = {
        {"nothing stored", [] {}, false},
        {"only a record lock given back", [&] { ClearOperatorLocks(ctx, 3); }, false},
        {"a change stored", [&] { ctx.SaveGlobalDefault("AppLastCut", 7); }, true},
        {"a change stored, and the lists cannot be read", [&] { ctx.SaveGlobalDefault("AppLastCut", 8); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        int readAgain = 0;
        CommandGuard guard(ctx, [&] {
            ++readAgain;
            if (c.readFails)
                throw db::DbError(db::err::General, "the lists are gone");
        });
        guard.run([&] {
            c.before();
            throw db::busyError();
        });
        ASSERT_EQ(prompter.messages.size(), 1u);
        const QString told = prompter.messages[0].text;
        EXPECT_EQ(readAgain, c.partWay ? 1 : 0);
        EXPECT_TRUE(told.startsWith("Another workstation is writing to the database")) << told.toStdString();
        EXPECT_EQ(told.contains("nothing was saved"), !c.partWay) << told.toStdString();
        EXPECT_EQ(told.contains("some of it had been saved already"), c.partWay) << told.toStdString();
        EXPECT_EQ(told.contains("the lists are gone"), c.readFails) << told.toStdString();
    }
}

}  // namespace
