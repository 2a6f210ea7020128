/*
 * Drives WorkstationStores through start, repair, lookups and close against the files of a test
 * installation, with a scripted prompter that keeps the boxes and dialogs for inspection. Many
 * tests first bring the INI file or a store into a bad state, then start and check what the
 * operator was told, whether ProgramExit came out and what is left on disk. The RepairDatabases
 * flag often serves as witness: YES while the stores are open, NO after an orderly end, which
 * includes a reported failure. Tests that loop over failing starts build a fresh installation and
 * prompter for each round.
 */
#include "core/context/WorkstationStores.h"

#include "core/config/IniFile.h"
#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>

using namespace plankora;

namespace {

class StoresTest : public ::testing::Test {
protected:
    WorkstationStores makeStores() {
        return WorkstationStores(prompter, [this] { return inst.program(); }, [this] { return inst.user(); });
    }
    QString repairFlag() { return IniFile(inst.iniPath()).read("OPTIONS", "RepairDatabases"); }
    // Overwrites the whole file with one repeated byte, so nothing of the old format is left and a
    // later comparison can rebuild the expected content exactly.
    void damage(const QString& path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(8192, '\x5a'));
    }
    // A repair program that leaves a mark, so a test can see it ran.
    static void installRepairProgram(const test::TestInstallation& at) {
        QFile f(at.program() + "DBRepair");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream(&f) << "#!/bin/sh\ntouch '" << at.root() << "/repair-ran'\n";
        // Closed before anything starts it: a script still open for writing may be incomplete on
        // disk and can be refused by the system.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void installRepairProgram() { installRepairProgram(inst); }
    bool repairRan() { return QFileInfo::exists(inst.root() + "/repair-ran"); }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
};

TEST_F(StoresTest, RepairFlagRunsTheRepairProgramOnlyForYesAndIsWrittenBackYes) {
    installRepairProgram();
    // " yes " is trimmed and upper-cased to YES and runs the program; "Y" is not equal to YES and
    // does not. Whatever was stored, the flag reads YES while the stores are open.
    const struct {
        const char* stored;
        bool runs;
    } cases[] = {{" yes ", true}, {"YES", true}, {"Y", false}, {"", false}, {"NO", false}};
    for (const auto& c : cases) {
        // Without this the mark left by the "YES" round would make the "Y" round look as if the
        // program had run.
        QFile::remove(inst.root() + "/repair-ran");
        IniFile(inst.iniPath()).write("OPTIONS", "RepairDatabases", c.stored);
        auto stores = makeStores();
        stores.OpenDatabases();
        EXPECT_EQ(repairRan(), c.runs) << c.stored;
        EXPECT_EQ(repairFlag(), "YES") << c.stored;
        stores.CloseDatabases();
        EXPECT_EQ(repairFlag(), "NO");
    }
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(StoresTest, DamagedDefaultsAreRepairedAndOpened) {
    damage(inst.user() + "DEFAULTS.STM");
    auto stores = makeStores();
    stores.OpenDatabases();
    EXPECT_TRUE(stores.isOpen());
    // A write, then a read without the factory fallback, show that the rebuilt file is open for
    // writing and holds the value itself.
    stores.SaveDefault("Units", 2);
    QVariant v;
    EXPECT_TRUE(stores.GetDefault("Units", false, v));
    EXPECT_EQ(v.toInt(), 2);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(prompter.unexpected.empty());
}

TEST_F(StoresTest, FailedRepairTellsWhyAndEndsTheProgram) {
    damage(inst.user() + "DEFAULTS.STM");
    QFile leftover(inst.user() + "DBTEMP.STM");  // a leftover makes the rebuild fail
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    auto stores = makeStores();
    // The open reports damage, FixupDatabase shows its box and returns false, and ShutDown closes
    // the stores and throws. That one box is the whole report.
    EXPECT_THROW(stores.OpenDatabases(), ProgramExit);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text,
              "Error Repairing database DEFAULTS.STM.  It may be in use by another.  Please exit the program and run "
              "Database Maintenance.");
    EXPECT_EQ(prompter.messages[0].title, "FixupDatabase");
    EXPECT_EQ(repairFlag(), "NO");
}

TEST_F(StoresTest, DamagedUserDefaultsAreRebuiltAndTheDamagedFileKept) {
    damage(inst.user() + "DEFAULTS.STM");
    auto stores = makeStores();
    stores.OpenDatabases();
    const QStringList kept = QDir(inst.user()).entryList({"DEFAULTS.STM.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile backup(inst.user() + kept[0]);
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), QByteArray(8192, '\x5a'));
}

TEST_F(StoresTest, DamagedShippedFilesAreReportedByNameAndLeftAsTheyAre) {
    // Four rounds in all: each file once empty and once filled with a repeated byte, and either
    // content has to count as damage. FACTORY.STM is opened last, so in its rounds the other two
    // stores are already open and must be closed again.
    for (const char* name : {"TEXT.STM", "FACTORY.STM"}) {
        for (const QByteArray& content : {QByteArray(), QByteArray(8192, '\x5a')}) {
            test::TestInstallation fresh;
            test::ScriptedPrompter boxes;
            WorkstationStores stores(boxes, [&] { return fresh.program(); }, [&] { return fresh.user(); });
            {
                QFile f(fresh.program() + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(content);
            }
            // Taken after the damage and before the start; the same list afterwards shows that no
            // copy or temporary file was left in the Program folder.
            const QStringList files = QDir(fresh.program()).entryList(QDir::Files);
            EXPECT_THROW(stores.OpenDatabases(), ProgramExit);
            ASSERT_EQ(boxes.unexpected.size(), 1u) << name;
            EXPECT_EQ(boxes.unexpected[0].title, QString("Error accessing ") + name);
            EXPECT_TRUE(boxes.unexpected[0].text.contains("running the set-up (PlankoraSetup) again restores it"))
                << boxes.unexpected[0].text.toStdString();
            EXPECT_TRUE(boxes.messages.empty());  // no "Message # n not found" boxes
            EXPECT_EQ(QDir(fresh.program()).entryList(QDir::Files), files);
            QFile f(fresh.program() + name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), content) << name;
            EXPECT_EQ(IniFile(fresh.iniPath()).read("OPTIONS", "RepairDatabases"), "NO");
        }
    }
}

TEST_F(StoresTest, AnIncompleteIniFileIsReportedByNameAndKey) {
    for (const char* key : {"Program", "User", "Database"}) {
        test::TestInstallation fresh;
        test::ScriptedPrompter boxes;
        WorkstationStores stores(boxes, [&] { return fresh.program(); }, [&] { return fresh.user(); });
        IniFile(fresh.iniPath()).write("DIRECTORIES", key, "");
        EXPECT_THROW(stores.OpenDatabases(), ProgramExit);
        ASSERT_EQ(boxes.unexpected.size(), 1u);
        EXPECT_EQ(boxes.unexpected[0].title, "Error accessing Plankora.INI");
        EXPECT_TRUE(boxes.unexpected[0].text.contains(fresh.iniPath())) << boxes.unexpected[0].text.toStdString();
        EXPECT_TRUE(boxes.unexpected[0].text.contains(QString("the key %1 of section [DIRECTORIES]").arg(key)))
            << boxes.unexpected[0].text.toStdString();
    }
}

// A value typed into the INI file longer than a setting may be stops the
// start before anything is run or opened, naming the value by its section
// and key; nothing reads it cut short (a folder, a server, a company line).
TEST_F(StoresTest, AnIniValueOver255CharactersStopsTheStartNamingItsKey) {
    // The values are 296, 325 and 300 characters long; the first is 5 for "/opt/", 290 for the
    // letters and 1 for the last slash. Server and Company are not among the folder keys
    // iniProblem reads itself, so those rounds rest on IniFile::problem.
    const struct {
        const char* section;
        const char* key;
        QString value;
    } cases[] = {
        {"DIRECTORIES", "Program", "/opt/" + QString(290, 'p') + "/"},
        {"DATABASE", "Server", "host=" + QString(290, 'h') + " dbname=plankora user=plankora"},
        {"COMPANY", "Company", QString(300, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        test::TestInstallation fresh;
        installRepairProgram(fresh);
        // With the flag at YES and the program in place, a missing mark later proves that the INI
        // check comes before the repair run.
        IniFile(fresh.iniPath()).write("OPTIONS", "RepairDatabases", "YES");
        {
            QFile f(fresh.iniPath());
            ASSERT_TRUE(f.open(QIODevice::Append | QIODevice::Text));
            QTextStream(&f) << "[" << c.section << "]\n" << c.key << "=" << c.value << "\n";
        }
        QFile f(fresh.iniPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();
        test::ScriptedPrompter boxes;
        WorkstationStores stores(boxes, [&] { return fresh.program(); }, [&] { return fresh.user(); });
        EXPECT_THROW(stores.OpenDatabases(), ProgramExit);
        ASSERT_EQ(boxes.unexpected.size(), 1u);
        EXPECT_EQ(boxes.unexpected[0].title, "Error accessing Plankora.INI");
        const QString named = QString("[%1] %2 in %3 is %4 characters long")
                                  .arg(c.section, c.key, fresh.iniPath())
                                  .arg(c.value.size());
        EXPECT_TRUE(boxes.unexpected[0].text.contains(named)) << boxes.unexpected[0].text.toStdString();
        EXPECT_FALSE(stores.isOpen());
        EXPECT_FALSE(QFileInfo::exists(fresh.root() + "/repair-ran"));
        // The dialog's Close ends the program in order, as for any file the
        // start cannot use; the value stays as it was typed.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The flag is the one change allowed: the rewrite must carry the long value through whole.
        EXPECT_EQ(f.readAll(), QByteArray(before).replace("RepairDatabases=YES", "RepairDatabases=NO"));
    }
}

TEST_F(StoresTest, AMissingIniFileIsReportedAndNotMadeUp) {
    QFile::remove(inst.iniPath());
    auto stores = makeStores();
    EXPECT_THROW(stores.OpenDatabases(), ProgramExit);
    ASSERT_EQ(prompter.unexpected.size(), 1u);
    EXPECT_EQ(prompter.unexpected[0].title, "Error accessing Plankora.INI");
    EXPECT_TRUE(prompter.unexpected[0].text.contains("cannot be found"));
    // MarkOrderlyEnd looks for the file before it writes; without that check the close would
    // create one holding only the repair flag.
    EXPECT_FALSE(QFileInfo::exists(inst.iniPath()));
}

TEST_F(StoresTest, AnIniFileThatCannotBeWrittenEndsTheStartInOrder) {
    // No file may grow while the start runs: the INI cannot be written, even
    // for a superuser.
    QFile ini(inst.iniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray before = ini.readAll();
    ini.close();
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it leaves the write to fail with an error the program can handle, so this has to come before
    // the limit drops.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard one stays, so the old value can be restored without
    // special rights.
    rlimit none = previous;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
    auto stores = makeStores();
    // The outcome is kept and checked once the limit is lifted, as a failure report written to a
    // file would meet the same limit.
    bool ended = false;
    try {
        stores.OpenDatabases();
    } catch (const ProgramExit&) {
        ended = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Limit and handler belong to the whole process, so later tests would inherit them.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(ended);
    // One dialog only: MarkOrderlyEnd turns to the INI file again during the close and must
    // swallow a failure of its own.
    ASSERT_EQ(prompter.unexpected.size(), 1u);
    EXPECT_EQ(prompter.unexpected[0].title, "Error accessing Plankora.INI");
    EXPECT_TRUE(prompter.unexpected[0].text.contains(inst.iniPath())) << prompter.unexpected[0].text.toStdString();
    EXPECT_FALSE(stores.isOpen());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), before);  // a failed write leaves the file as it was
}

TEST_F(StoresTest, MissingTextFileGivesTheUnexpectedErrorDialog) {
    QFile::remove(inst.program() + "TEXT.STM");
    auto stores = makeStores();
    // Whether the open calls this damage or some other error, a shipped file goes to the dialog
    // and is never repaired.
    EXPECT_THROW(stores.OpenDatabases(), ProgramExit);
    ASSERT_EQ(prompter.unexpected.size(), 1u);
    EXPECT_EQ(prompter.unexpected[0].title, "Error accessing TEXT.STM");
    EXPECT_EQ(repairFlag(), "NO");
}

TEST_F(StoresTest, MessagesComeFromTheCatalogueAndAMissingNumberSaysSo) {
    auto stores = makeStores();
    stores.OpenDatabases();
    EXPECT_EQ(stores.GetMessage(306), "cannot be deleted because it is locked by");
    EXPECT_EQ(stores.GetMessage(2), "&OK");
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_EQ(stores.GetMessage(99999), "");
    EXPECT_EQ(stores.GetMessage(-5), "");
    ASSERT_EQ(prompter.messages.size(), 2u);
    // Two blanks stand before 99999: one ends the fixed text, the other takes the place of a minus
    // sign. The text for -5 has just the first.
    EXPECT_EQ(prompter.messages[0].text, "Error: Message #  99999 not found in GetMessage.");
    EXPECT_EQ(prompter.messages[1].text, "Error: Message # -5 not found in GetMessage.");
}

TEST_F(StoresTest, DefaultsFallBackToTheFactoryAndAreCopiedOver) {
    auto stores = makeStores();
    stores.OpenDatabases();
    QVariant v = "unchanged";
    // In the factory store only: not without the fallback...
    EXPECT_FALSE(stores.GetDefault("LengthDisplay", false, v));
    EXPECT_EQ(v.toString(), "unchanged");
    // ...and with it, as text, and copied into the user defaults.
    EXPECT_TRUE(stores.GetDefault("LengthDisplay", true, v));
    EXPECT_EQ(v, QVariant("4"));
    // A second handle on the same file, opened while the stores still hold it, sees the row: the
    // copy has reached the file itself.
    auto user = schema::openDatabase(schema::Kind::Defaults, inst.user() + "DEFAULTS.STM");
    EXPECT_EQ(user.openRecordset("SELECT * FROM \"Default Settings\" WHERE \"Variable Name\" = 'LengthDisplay'").recordCount(), 1);
    QVariant again;
    EXPECT_TRUE(stores.GetDefault("LengthDisplay", false, again));

    // In neither store: cleared, not found, nothing written.
    v = 17;
    EXPECT_FALSE(stores.GetDefault("NoSuchSetting", true, v));
    EXPECT_FALSE(v.isValid());
    EXPECT_FALSE(stores.GetFactoryDefault("NoSuchSetting").isValid());
    EXPECT_EQ(user.openTable("Default Settings").recordCount(), 1);

    // Saving an existing key changes only its value.
    stores.SaveDefault("lengthdisplay", 5);
    EXPECT_EQ(user.openTable("Default Settings").recordCount(), 1);
    EXPECT_TRUE(stores.GetDefault("LengthDisplay", false, v));
    EXPECT_EQ(v.toInt(), 5);
}

}  // namespace
