// From a new installation to the main window: set-up, start, login; and the
// ways a start or a login cannot go on, each ending in order.

#include "app/Startup.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/config/IniFile.h"
#include "controls/ctlEditableFlexGrid.h"
#include "core/context/AppSettings.h"
#include "core/context/Locks.h"
#include "mainwindow/PlankoraWindows.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/frmSplash.h"
#include "tools/setup/Installation.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestInstallation.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <gtest/gtest.h>

using namespace plankora;
using plankora::test::control;

namespace {

// A new installation as the set-up leaves it, with its own configuration;
// its dealer database on the test server in a run of the suites there.
class NewInstallation : public ::testing::Test {
protected:
    // qputenv changes the environment of the whole test process, so the old value is kept in
    // previousConfig and TearDown puts it back. The lambda hands the set-up the administrator's
    // password, the one the logins below have to give.
    void SetUp() override {
        qputenv("PLANKORA_CONFIG_DIR", dir.file("config").toUtf8());
        setup::layOutInstallation(test::stageFolder(), dir.file("plankora"), iniPath(), [] { return QString("First-Admin-1"); },
                                  dealer.server());
    }
    void TearDown() override { qputenv("PLANKORA_CONFIG_DIR", previousConfig); }
    QString iniPath() const { return dir.file("config/Plankora.INI"); }
    db::DatabaseLocation dealerLocation() const { return dealer.location(dir.file("plankora")); }
    // Each call opens a connection of its own, apart from the program's. That lets a test act as
    // another workstation while the main window is open.
    void dealerExecute(const QString& sql) { db::Database::open(dealerLocation()).execute(sql); }
    // A new IniFile is built for each call, so a value held from an earlier call is never
    // returned.
    QString repairFlag() const { return IniFile(iniPath()).read("OPTIONS", "RepairDatabases"); }

    // Keys as a person types them, to whichever field has the focus.
    static void typeLogin(frmSplash* splash, const QString& password) {
        // Keys go to QApplication::focusWidget(), which is null while no window of the program is
        // active, hence the wait. A failed ASSERT here leaves only this helper; the test goes on
        // after the call.
        splash->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(splash));
        QTest::keyClicks(QApplication::focusWidget(), setup::kFirstAdministrator);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // txtPassword is a control built around a text box. The focus rests on the inner box, so
        // comparing with the control itself would fail.
        ASSERT_EQ(QApplication::focusWidget(), splash->txtPassword->innerTextBox());
        QTest::keyClicks(QApplication::focusWidget(), password);
    }

    // Members are destroyed in reverse order: the windows go first, then the prompter and the
    // dealer database, and the folder with the files last. Keep dir at the top and windows at the
    // bottom.
    test::TempFolder dir;
    test::InstallationDealer dealer;
    // Read when the fixture is constructed, which is before SetUp overwrites the variable.
    QByteArray previousConfig = qgetenv("PLANKORA_CONFIG_DIR");
    test::ScriptedPrompter prompter;
    PlankoraWindows windows;
};

TEST_F(NewInstallation, TheFirstAdministratorTypesTheLoginAndEnterOpensTheMainWindow) {
    {
        // The callback takes program by reference inside program's own initialiser. That holds
        // only because the callback is not called before the constructor is done; the splash is
        // looked at after Main.
        PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
        ASSERT_TRUE(program.Main());
        frmSplash* splash = windows.splash();
        ASSERT_TRUE(splash->cmdOK->isEnabled());
        EXPECT_TRUE(splash->lblReminder->text().isEmpty());  // a new database needs no compaction yet
        typeLogin(splash, "First-Admin-1");
        test::saveScreenshot(*splash, "frmSplash-typed");
        // Return is handled within this call: login, loading the window and hiding the splash are
        // all done when keyClick returns, so the checks follow without a wait.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        frmMain* mainWindow = windows.mainWindow();
        ASSERT_TRUE(mainWindow);
        EXPECT_TRUE(mainWindow->isVisible());
        EXPECT_FALSE(splash->isVisible());
        ASSERT_NE(program.application(), nullptr);
        // The set-up gives the first administrator the id 3. The lock test below compares the
        // holder of a lock with the same number.
        EXPECT_EQ(program.application()->CurrentUserID(), 3);
        EXPECT_TRUE(program.application()->Operator()->IsAdmin());

        // The working window, laid out with the catalogue's captions.
        EXPECT_TRUE(mainWindow->windowTitle().startsWith("Plankora - Version ")) << mainWindow->windowTitle().toStdString();
        // Tab 0 holds the orders, tab 1 the cut optimization and tab 2 the inventory; the tests
        // address them by these indexes.
        ASSERT_EQ(control<QTabWidget>(mainWindow, "tabMain")->count(), 3);
        EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->tabText(2), "Inventory");
        EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->currentIndex(), 0);
        EXPECT_EQ(control<ctlEditableFlexGrid>(mainWindow, "grdOrder")->Cols(), 7);
        EXPECT_EQ(control<ctlEditableFlexGrid>(mainWindow, "grdOrder")->TextMatrix(0, 0), "Order #");
        EXPECT_EQ(control<ctlEditableFlexGrid>(mainWindow, "grdInventory")->Cols(), 7);
        EXPECT_EQ(control<ctlEditableFlexGrid>(mainWindow, "grdInventory")->ColWidth(0), 0);  // the hidden id
        EXPECT_EQ(control<QPushButton>(mainWindow, "cmdPrintInv")->text(), "Print Inventory...");
        EXPECT_EQ(control<QMenu>(mainWindow, "mnuFile")->title(), "&File");
        EXPECT_TRUE(control<QAction>(mainWindow, "mnuFileUserSecurity")->isVisible());  // the first administrator
        EXPECT_TRUE(control<ctlEditableFlexGrid>(mainWindow, "grdInventory")->ColIsEditable(3));
        EXPECT_TRUE(control<QAction>(mainWindow, "mnuFindOrder")->isEnabled());  // the orders tab's Find...
        test::saveScreenshot(*mainWindow, "frmMain");
        control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(2);
        test::saveScreenshot(*mainWindow, "frmMain-inventory");
        control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(1);
        // The cut optimization tab has three inner pages of its own, and each gets its own
        // picture.
        for (int page = 0; page < 3; ++page) {
            control<QTabWidget>(mainWindow, "tabCutOptimization")->setCurrentIndex(page);
            test::saveScreenshot(*mainWindow, QString("frmMain-cut-%1").arg(page));
        }
        control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(0);

        // The operator widens a column; the window keeps it for the next run
        // and leaves no lock of the operator behind.
        control<ctlEditableFlexGrid>(mainWindow, "grdOrder")->setColWidth(0, 2880);
        control<QDateEdit>(mainWindow, "dtpHistoryCutoffDate")->setDate(QDate(2024, 6, 30));
        // The order matters: close() comes while the application still exists, and terminate()
        // then ends it, after which application() is null. The closing brace destroys program, so
        // the checks below see only what was stored.
        mainWindow->close();
        windows.terminate();
        EXPECT_EQ(program.application(), nullptr);
    }
    // The setting is a list with a comma after each width. Only the first entry, the column
    // widened above, is pinned here.
    EXPECT_TRUE(GetAppSetting("frmMain_grdOrder").startsWith("2880,")) << GetAppSetting("frmMain_grdOrder").toStdString();
    EXPECT_TRUE(GetAppSetting("frmMain_grdProdGroups").startsWith("0,"));
    EXPECT_FALSE(GetAppSetting("frmMain_grdSelectedOrders").isEmpty());
    EXPECT_TRUE(GetAppSetting("frmMain_grdPatternProd").isEmpty());
    EXPECT_EQ(db::Database::open(dealerLocation()).openRecordset("SELECT COUNT(*) FROM ResourceLocks").value(0).toInt(), 0);
    // The cut-off date is kept in the dealer database and not among the application settings, so
    // it is read back through a new connection.
    EXPECT_EQ(db::Database::open(dealerLocation())
                  .openRecordset("SELECT Value FROM GlobalDefaults WHERE Identifier = 'AppOpenOrderDate'")
                  .value(0)
                  .toDate(),
              QDate(2024, 6, 30));
    EXPECT_EQ(repairFlag(), "NO");
    // The text after << is evaluated only when the check fails, that is when there is a message;
    // front() is therefore not called on an empty list.
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_TRUE(prompter.unexpected.empty());

    // The next start repairs nothing and opens on the day's settings.
    PlankoraWindows next;
    PlankoraProgram program(prompter, [&](CApplication& app) { next.showSplash(app, program); });
    ASSERT_TRUE(program.Main());
    EXPECT_TRUE(QDir(dir.file("plankora/Database")).entryList({"*.damaged-*"}).isEmpty());
    EXPECT_EQ(next.splash()->txtUserName->text(), setup::kFirstAdministrator);  // remembered
    // The name is already filled in, so typeLogin, which types it first, does not fit here. This
    // also covers the login by button instead of by Enter.
    next.splash()->txtPassword->setText("First-Admin-1");
    next.splash()->cmdOK->click();
    ASSERT_TRUE(next.mainWindow());
    EXPECT_EQ(control<QDateEdit>(next.mainWindow(), "dtpHistoryCutoffDate")->date(), QDate(2024, 6, 30));
    next.terminate();
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
}

TEST_F(NewInstallation, TheMainWindowOpensWithTheColumnWidthsOfTheLastRunAndMarksLowStock) {
    // Of "2880,720" only 2880 is followed by a comma. Column 0 becomes 2880 and column 1 keeps its
    // 1000; 720 would lie far outside the tolerance of 20 checked below.
    SaveAppSetting("frmMain_grdOrder", "2880,720");  // the last number lacks its comma and is not read
    SaveAppSetting("frmMain_grdProdGroups", "1440,");  // a saved width shows even a hidden column
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    ASSERT_TRUE(program.Main());
    typeLogin(windows.splash(), "First-Admin-1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    frmMain* mainWindow = windows.mainWindow();
    ASSERT_TRUE(mainWindow);
    EXPECT_NEAR(control<ctlEditableFlexGrid>(mainWindow, "grdOrder")->ColWidth(0), 2880, 20);
    EXPECT_NEAR(control<ctlEditableFlexGrid>(mainWindow, "grdOrder")->ColWidth(1), 1000, 20);
    // The grid is named grdProductGroups but its setting frmMain_grdProdGroups. Without a saved
    // width column 0 is hidden, as the "0," in the test above shows.
    EXPECT_NEAR(control<ctlEditableFlexGrid>(mainWindow, "grdProductGroups")->ColWidth(0), 1440, 20);
    // A stock length falls to its reorder point: the next update of the
    // captions marks the inventory tab.
    EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->tabText(2), "Inventory");
    // In stock less allocated is 6 - 1 = 5, exactly the reorder point of 5, so the test pins that
    // reaching the point already counts as low. MIN picks one existing row, whatever its id; one
    // low length is enough to mark the tab.
    program.application()->Database().execute("UPDATE Lengths SET OrderAt = 5, NumInStock = 6, NumAllocated = 1 "
                                               "WHERE LengthsID = (SELECT MIN(LengthsID) FROM Lengths)");
    mainWindow->UpdateTabCaptions();
    EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->tabText(2), "Inventory (Low Stock)");
    windows.terminate();
}

TEST_F(NewInstallation, OnlyOneOperatorAtATimeWorksOnTheCutOptimizationTabOrInTheReports) {
    // A fourth operator ends the single-user mode; that operator is on the tab
    // at another workstation.
    dealerExecute("INSERT INTO Operator (OperatorID, Login, FirstName, LastName, CutRights) VALUES (4, 'pat', 'Pat', 'Other', 1)");
    // Rows with LockType 3 stand for places that one operator may use at a time: ObjectID 1 is the
    // cut optimization tab, ObjectID 2 the reports. The row is put in before the start, so the
    // lock is already held when the window opens.
    dealerExecute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (3, 4, 1)");
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    ASSERT_TRUE(program.Main());
    typeLogin(windows.splash(), "First-Admin-1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    frmMain* mainWindow = windows.mainWindow();
    ASSERT_TRUE(mainWindow);
    ASSERT_EQ(control<QTabWidget>(mainWindow, "tabMain")->currentIndex(), 0);
    // Gives the id of the operator holding the tab's lock, or 0 when there is no such row. It
    // reads through a new connection and so sees what the program has really stored.
    auto lockHolders = [this] {
        auto rs = db::Database::open(dealerLocation()).openRecordset(
            "SELECT OperatorID FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 1");
        return rs.eof() ? 0 : rs.value(0).toInt();
    };

    // The refusal happens within this call: the tab control is back on the tab it came from and
    // the message names the holder.
    control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(1);
    EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->currentIndex(), 0);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("Pat")) << prompter.messages[0].text.toStdString();
    EXPECT_TRUE(prompter.messages[0].text.contains("is using Cut Optimization"));

    // The other operator leaves the tab: now the lock is this operator's
    // while the tab is current, and gone once it is left.
    dealerExecute("DELETE FROM ResourceLocks WHERE OperatorID = 4");
    control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(1);
    EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->currentIndex(), 1);
    EXPECT_EQ(lockHolders(), 3);
    // Completed patterns that were not deducted: No keeps the tab and its
    // lock; Yes leaves and gives the lock back.
    program.application()->CutEngine().CutPatterns().Add(std::make_shared<cCutPattern>());
    // The answers are used up in order: No goes to the first attempt to leave, Yes to the second.
    prompter.answers = {Prompter::Answer::No, Prompter::Answer::Yes};
    control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(2);
    EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->currentIndex(), 1);
    EXPECT_EQ(lockHolders(), 3);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_TRUE(prompter.questions[0].text.startsWith("Warning: Changing tabs will cause all completed Cut Patterns"));
    control<QTabWidget>(mainWindow, "tabMain")->setCurrentIndex(2);
    EXPECT_EQ(control<QTabWidget>(mainWindow, "tabMain")->currentIndex(), 2);
    EXPECT_EQ(lockHolders(), 0);
    // Still the one refusal from the start; questions are recorded in a list of their own.
    EXPECT_EQ(prompter.messages.size(), 1u);

    // Reports: one dialog at a time across the workstations.
    dealerExecute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (3, 4, 2)");
    // The lock covers the reports as a whole: the inventory report is refused here, and the report
    // on past cuts below takes the same lock.
    control<QAction>(mainWindow, "mnuReportsInventory")->trigger();
    ASSERT_EQ(prompter.messages.size(), 2u);
    EXPECT_TRUE(prompter.messages[1].text.contains("Pat")) << prompter.messages[1].text.toStdString();
    EXPECT_TRUE(mainWindow->isEnabled());
    dealerExecute("DELETE FROM ResourceLocks WHERE OperatorID = 4");
    // -1 means the timer never ran, 0 that no lock was held and 3 that this operator held it, so
    // the check below tells the three apart.
    int reportHolder = -1;
    // trigger() does not return while the report dialog is open. The timer is therefore queued
    // beforehand and fires in the dialog's own event loop, where it looks at the lock and closes
    // the dialog; without it the test would hang.
    QTimer::singleShot(0, [&] {
        auto rs = db::Database::open(dealerLocation()).openRecordset(
            "SELECT OperatorID FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 2");
        reportHolder = rs.eof() ? 0 : rs.value(0).toInt();
        EXPECT_FALSE(mainWindow->isEnabled());
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            test::saveScreenshot(*dialog, "frmMain-report-from-menu");
            dialog->close();
        }
    });
    control<QAction>(mainWindow, "mnuReportsHistCuts")->trigger();
    EXPECT_EQ(reportHolder, 3);
    EXPECT_TRUE(mainWindow->isEnabled());
    auto rs = db::Database::open(dealerLocation()).openRecordset("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 2");
    EXPECT_EQ(rs.value(0).toInt(), 0);
    windows.terminate();
}

TEST_F(NewInstallation, ADatabaseErrorWhileTheSplashLoadsEndsInOrder) {
    dealerExecute("DROP TABLE GlobalDefaults");
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    // A database error after the program has begun to load leaves Main as ProgramExit, once the
    // error has been shown. Main returns false instead when the dealer file cannot be used at all,
    // as in the last test.
    EXPECT_THROW(program.Main(), ProgramExit);
    ASSERT_EQ(prompter.unexpected.size(), 1u);
    EXPECT_EQ(prompter.unexpected[0].title, PlankoraProgram::kStartErrorTitle);
    // The dealer database may be a file or on a server, and the error text need not write the
    // table's name in the same case.
    EXPECT_TRUE(prompter.unexpected[0].text.contains("GlobalDefaults", Qt::CaseInsensitive)) << prompter.unexpected[0].text.toStdString();
    EXPECT_EQ(repairFlag(), "NO");
}

TEST_F(NewInstallation, AMainWindowThatCannotLoadUndoesTheLoginAndEndsInOrder) {
    // The window's load reads the country list; the login does not.
    dealerExecute("DROP TABLE Country");
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    ASSERT_TRUE(program.Main());
    frmSplash* splash = windows.splash();
    typeLogin(splash, "First-Admin-1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // an exception here would end the test run

    ASSERT_EQ(prompter.unexpected.size(), 1u);
    EXPECT_EQ(prompter.unexpected[0].title, frmSplash::kMainWindowErrorTitle);
    EXPECT_FALSE(splash->isVisible());
    // Only the login is undone. The application object remains until terminate(), which is why it
    // can still be asked for its operator and stores here.
    EXPECT_EQ(program.application()->Operator(), nullptr);
    EXPECT_FALSE(program.application()->stores().isOpen());
    EXPECT_EQ(repairFlag(), "NO");
    // This local hides the fixture's member of the same name; dealerLocation() still uses the
    // member.
    auto dealer = db::Database::open(dealerLocation());
    EXPECT_EQ(dealer.openRecordset("SELECT COUNT(*) FROM ResourceLocks").value(0).toInt(), 0);
    windows.terminate();
}

TEST_F(NewInstallation, AStoredCutOffThatIsNoDateFallsBackToTheShippedDate) {
    // Written as insert-or-update, so the bad value gets in whether or not the set-up has already
    // stored a row for this identifier.
    dealerExecute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('AppOpenOrderDate', 'not a date') "
                  "ON CONFLICT (Identifier) DO UPDATE SET Value = excluded.Value");
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    ASSERT_TRUE(program.Main());
    typeLogin(windows.splash(), "First-Admin-1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(prompter.unexpected.empty());
    ASSERT_NE(windows.mainWindow(), nullptr);
    EXPECT_EQ(windows.mainWindow()->HistoryCutoffDate(), QDate(2003, 12, 31));
    windows.terminate();
}

TEST_F(NewInstallation, AnEmptyDealerFileIsReportedAndLeftAsItIs) {
    // On a server there is no file to empty, so the case exists only for a dealer database kept as
    // a file.
    if (dealerLocation().isServer())
        GTEST_SKIP() << "a file of the dealer database";
    const QString dealerPath = dealerLocation().path;
    QFile f(dealerPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.close();
    // Listed after the file is emptied and before the start. The equal list at the end shows that
    // the start neither renamed the file nor put a copy or a new file beside it.
    const QStringList files = QDir(dir.file("plankora/Database")).entryList(QDir::Files);
    PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
    // The start ends before the splash is made: Main returns false without throwing, and the
    // operator gets an ordinary message rather than an unexpected error.
    EXPECT_FALSE(program.Main());
    EXPECT_EQ(windows.splash(), nullptr);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.startsWith("Error: 3049\n")) << prompter.messages[0].text.toStdString();
    EXPECT_EQ(QFileInfo(dealerPath).size(), 0);
    EXPECT_EQ(QDir(dir.file("plankora/Database")).entryList(QDir::Files), files);
}

}  // namespace
