/*
 * Runs the real start against a temporary installation, with a scripted prompter that records what
 * the operator would be told and a splash callback that only notes it was reached. Each test
 * damages or prepares the installation first, calls Main(), and then checks the messages, the
 * splash flag and the RepairDatabases entry of the configuration, which shows how far the start
 * got. Shell scripts stand in for Stockmend, so its exit status, output and error text can be
 * chosen freely.
 */
#include "app/Startup.h"

#include "core/config/IniFile.h"
#include "core/config/UpdateJournal.h"
#include "core/schema/Schema.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTextStream>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// The test framework builds a new fixture for each test, so the installation, the recorded
// messages and splashShown start afresh.
class StartupTest : public ::testing::Test {
protected:
    // The check inside the callback pins the order of the start: the dealer database must be open
    // before the splash is shown.
    PlankoraProgram::SplashStep recordSplash() {
        return [this](CApplication& app) {
            splashShown = true;
            EXPECT_TRUE(app.Database().isOpen());
        };
    }
    // The script's only effect is to create the marker file, whose existence proves that the
    // program was run.
    void writeProgram(const QString& name, const QString& marker) {
        QFile f(inst.program() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream(&f) << "#!/bin/sh\ntouch '" << marker << "'\n";
        f.close();
        // The execute permission is needed for the script to be started as a program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A stand-in program that runs the shell script given.
    void writeScript(const QString& name, const QString& script) {
        QFile f(inst.program() + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QTextStream(&f) << "#!/bin/sh\n" << script << "\n";
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    bool splashShown = false;
};

TEST_F(StartupTest, StartReachesTheSplashWithTheApplicationObjectInPlace) {
    {
        // The inner block destroys the program before the last check, so a message given while it
        // ends would be noticed too.
        PlankoraProgram program(prompter, recordSplash());
        EXPECT_EQ(program.application(), nullptr);
        EXPECT_TRUE(program.Main());
        EXPECT_TRUE(splashShown);
        ASSERT_NE(program.application(), nullptr);
        EXPECT_TRUE(program.application()->Database().isOpen());
        // The entry reads "YES" after a successful start; the test with the missing messages finds
        // "NO" after the orderly end.
        EXPECT_EQ(IniFile(inst.iniPath()).read("OPTIONS", "RepairDatabases"), "YES");
        program.ReleaseApplication();
        EXPECT_EQ(program.application(), nullptr);
    }
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(StartupTest, ASecondCopyIsRefusedAndTouchesNothing) {
    // Must outlive the second start, as it holds the lock. The lock names this running process and
    // so is not stale, which lets two objects in one process play two copies.
    PlankoraProgram first(prompter, recordSplash());
    ASSERT_TRUE(first.Main());
    // A marker value: had the second start written the entry, the final comparison would fail.
    IniFile(inst.iniPath()).write("OPTIONS", "RepairDatabases", "untouched");
    bool secondSplash = false;
    PlankoraProgram second(prompter, [&](CApplication&) { secondSplash = true; });
    EXPECT_FALSE(second.Main());
    EXPECT_FALSE(secondSplash);
    // Both programs share the prompter, so a count of one also shows that the first start said
    // nothing.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "You may only run one copy of Plankora at a time.");
    EXPECT_EQ(prompter.messages[0].title, "Plankora");
    EXPECT_EQ(IniFile(inst.iniPath()).read("OPTIONS", "RepairDatabases"), "untouched");
}

// The updater's journal in the Program folder: an update was stopped part
// way. The start refuses before it opens or writes anything, naming
// Patchwell and the update's folder, until the journal has gone; a journal
// Patchwell cannot use (here cut short) is named damaged, with the way out
// Patchwell offers and, where its first line is whole, the folder it names.
TEST_F(StartupTest, AnInstallationWhoseUpdateIsUnfinishedIsRefusedWithAMessageThatNamesPatchwell) {
    const QString journal = UpdateJournal::pathIn(inst.program());
    // The "%1" is left open here and filled per case with the folder in brackets, or with nothing
    // when the first line cannot be read.
    const QString damaged = "Plankora cannot start: an update was begun on this installation and has not been finished, and "
                            "Patchwell's record of it (" + journal + ") is damaged, so the installation may hold new files and "
                            "old ones together.\n\nRun Patchwell again from the update's folder%1. It checks every file "
                            "against the backups it keeps there and the update's own files and, once you answer Yes, puts the "
                            "files back as they were or finishes the update; then Plankora starts again.";
    const struct {
        const char* what;
        int cut;  // 0: whole; 1: in its first line; 2: in its last
        QString text;
    } cases[] = {
        {"a whole journal", 0,
         "Plankora cannot start: an update to Plankora 2.26 was begun on this installation and has not been finished, so it "
         "may hold new files and old ones together.\n\nRun Patchwell again from the update's folder "
         "(/media/plankora-update/) (if it said that the disk was full, make room on it first). It finishes the update, or "
         "puts every file back as it was; then Plankora starts again."},
        {"a journal cut short", 2, damaged.arg(" (/media/plankora-update/)")},
        {"a journal cut in its first line", 1, damaged.arg(QString())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UpdateJournal::begin(inst.program(), QJsonObject{{"release", "2.26"}, {"update", "/media/plankora-update/"}});
        if (c.cut != 0) {
            QFile f(journal);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // The offset of the first line break is the length of the first line. If it were 80,
            // case 1 would keep 40 bytes and lose the folder's name, while case 2 drops the file's
            // last 3 bytes and leaves the first line whole.
            const qint64 firstLine = f.readAll().indexOf('\n');
            ASSERT_TRUE(f.resize(c.cut == 1 ? firstLine / 2 : f.size() - 3));
        }
        // Written anew for each case, so that the check below speaks for this start alone.
        IniFile(inst.iniPath()).write("OPTIONS", "RepairDatabases", "untouched");
        prompter.messages.clear();
        {
            // Destroyed before the checks, so they also cover what the program's end might write.
            PlankoraProgram program(prompter, recordSplash());
            EXPECT_FALSE(program.Main());
            EXPECT_EQ(program.application(), nullptr);
        }
        EXPECT_FALSE(splashShown);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, c.text);
        EXPECT_EQ(prompter.messages[0].title, "Plankora");
        EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Critical);
        EXPECT_EQ(IniFile(inst.iniPath()).read("OPTIONS", "RepairDatabases"), "untouched");
        // The next case begins a new journal, and after the last one the start below must find
        // none.
        ASSERT_TRUE(QFile::remove(journal));
    }

    // The same installation starts once the journal is gone: the refusals left nothing behind that
    // blocks it.
    PlankoraProgram program(prompter, recordSplash());
    EXPECT_TRUE(program.Main());
    EXPECT_TRUE(splashShown);
}

TEST_F(StartupTest, MissingMessagesEndTheProgramThroughTheUnexpectedErrorDialog) {
    QFile::remove(inst.program() + "TEXT.STM");
    PlankoraProgram program(prompter, recordSplash());
    EXPECT_THROW(program.Main(), ProgramExit);
    EXPECT_FALSE(splashShown);
    // The title is not the one Main() passes to EndAfterError(), so the error was reported where
    // the file was read; a count of one shows that Main() did not report it again.
    ASSERT_EQ(prompter.unexpected.size(), 1u);
    EXPECT_EQ(prompter.unexpected[0].title, "Error accessing TEXT.STM");
    EXPECT_EQ(IniFile(inst.iniPath()).read("OPTIONS", "RepairDatabases"), "NO");
}

TEST_F(StartupTest, DealerDatabaseThatCannotBeOpenedStopsBeforeTheSplash) {
    QFile f(inst.database() + "Plankora.mdb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Fills the file with 4096 bytes that are no database, so it exists but cannot be opened as
    // one.
    f.write(QByteArray(4096, 'x'));
    f.close();
    PlankoraProgram program(prompter, recordSplash());
    // This case returns false instead of throwing, and the entry stays at "YES" because
    // EndAfterError() is not reached.
    EXPECT_FALSE(program.Main());
    EXPECT_FALSE(splashShown);
    EXPECT_EQ(IniFile(inst.iniPath()).read("OPTIONS", "RepairDatabases"), "YES");
}

TEST_F(StartupTest, ADealerDatabaseOfANewerProgramStopsBeforeTheSplash) {
    {
        // The block closes this connection before the program opens the same file.
        auto d = schema::openDatabase(schema::Kind::Dealer, inst.database() + "Plankora.mdb");
        // One above the version this program knows is the smallest step that makes the database
        // too new.
        d.setUserVersion(schema::module(schema::Kind::Dealer).version() + 1);
    }
    PlankoraProgram program(prompter, recordSplash());
    // Written as try and catch, since the exit code has to be examined as well as the type of the
    // exception.
    try {
        program.Main();
        ADD_FAILURE() << "started on a database of a newer program";
    } catch (const ProgramExit& exit) {
        EXPECT_NE(exit.code, 0);
    }
    EXPECT_FALSE(splashShown);
    ASSERT_EQ(prompter.messages.size(), 1u);
    const QString told = prompter.messages[0].text;
    const int version = schema::module(schema::Kind::Dealer).version();
    EXPECT_TRUE(told.contains("newer version of Plankora")) << told.toStdString();
    // Were the program at version 7, the message would have to name version 8 for the database and
    // 7 as the highest it reads.
    EXPECT_TRUE(told.contains(QStringLiteral("version %1; this program reads up to version %2").arg(version + 1).arg(version)))
        << told.toStdString();
}

TEST_F(StartupTest, ProductUpdateRunsStockmendAndIgnoresItsAbsence) {
    PlankoraProgram program(prompter, recordSplash());
    // Needed first: without an application object RunProductUpdate() returns at once, and the test
    // would show nothing.
    ASSERT_TRUE(program.Main());
    program.RunProductUpdate();  // no Stockmend in the Program folder
    const QString marker = inst.root() + "/stockmend-ran";
    writeProgram("Stockmend", marker);
    program.RunProductUpdate();
    EXPECT_TRUE(QFileInfo::exists(marker));
    // Covers both calls: neither the absent program nor the silent successful run gave a message.
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(StartupTest, ProductUpdateTellsTheOperatorOfAFailureAndShowsTheReport) {
    PlankoraProgram program(prompter, recordSplash());
    ASSERT_TRUE(program.Main());

    // Status 4 is none of the named ones, so the general message must carry both the number and
    // the error text.
    writeScript("Stockmend", "echo 'Error 3146: disk trouble' >&2; exit 4");
    program.RunProductUpdate();
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("exit status 4"));
    EXPECT_TRUE(prompter.messages[0].text.contains("disk trouble"));
    // The script wrote to the error stream only, so there is no report to show.
    EXPECT_TRUE(prompter.reports.empty());

    writeScript("Stockmend", "echo 'The Plankora database must be fixed before operating this program!' >&2; exit 3");
    program.RunProductUpdate();
    ASSERT_EQ(prompter.messages.size(), 2u);
    // An exact match: the line break that echo adds has been trimmed, and no general text
    // surrounds Stockmend's own.
    EXPECT_EQ(prompter.messages[1].text, "The Plankora database must be fixed before operating this program!");
    EXPECT_EQ(prompter.messages[1].title, "Critical Error");

    writeScript("Stockmend", "echo 'Removed, since nothing uses them any more:'; echo '  product \"Beam B\"'; exit 0");
    program.RunProductUpdate();
    // The count stays at 2 because a successful run with output gives a report and no message.
    EXPECT_EQ(prompter.messages.size(), 2u);
    ASSERT_EQ(prompter.reports.size(), 1u);
    EXPECT_TRUE(prompter.reports[0].text.contains("Beam B"));

    // A workstation whose catalogue is older than the dealer's is told how
    // to update it; that is no failure of the run.
    writeScript("Stockmend", "echo 'The catalogue of this workstation is older. Run Patchwell.' >&2; exit 5");
    program.RunProductUpdate();
    ASSERT_EQ(prompter.messages.size(), 3u);
    EXPECT_EQ(prompter.messages[2].text, "The catalogue of this workstation is older. Run Patchwell.");
    EXPECT_EQ(prompter.messages[2].title, "Catalogue Update");
    // Still the one report of the run before, as this script printed nothing to its standard
    // output.
    EXPECT_EQ(prompter.reports.size(), 1u);

    // A maker's catalogue refused for a value out of range is told in
    // Stockmend's words, which name the product, the field, the value and
    // the file; nothing was merged, so nothing "stays".
    writeScript("Stockmend", "echo 'The maker'\\''s catalogue in /x/XltProd.stm cannot be merged: product \"J4\" has a ProductDepth of 40000.' >&2; exit 6");
    program.RunProductUpdate();
    ASSERT_EQ(prompter.messages.size(), 4u);
    EXPECT_EQ(prompter.messages[3].text, "The maker's catalogue in /x/XltProd.stm cannot be merged: product \"J4\" has a ProductDepth of 40000.");
    EXPECT_EQ(prompter.messages[3].title, "Catalogue Update");

    // A run that has nothing to say shows nothing.
    writeScript("Stockmend", "exit 0");
    program.RunProductUpdate();
    // Both counts stand where the earlier runs left them, 4 messages and 1 report.
    EXPECT_EQ(prompter.messages.size(), 4u);
    EXPECT_EQ(prompter.reports.size(), 1u);
}

}  // namespace
