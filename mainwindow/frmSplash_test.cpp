#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/frmSplash.h"

#include "app/frmHelp.h"

#include "app/CApplication.h"
#include "app/Release.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/COperator.h"
#include "core/context/Locks.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TestInstallation.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;
using plankora::test::control;

namespace {

class SplashTest : public ::testing::Test {
protected:
    // The databases have to be open before the operator can be saved. Tests rely on the exact
    // spelling of this password, since "open-sesame" serves as the wrong one.
    void SetUp() override {
        app.stores().OpenDatabases();
        COperator admin(app);
        admin.setLogin("admin");
        admin.setFirstName("First");
        admin.setLastName("Administrator");
        admin.setIsAdmin(true);
        admin.setPassword("Open-Sesame");
        admin.save();
        adminID = admin.OperatorID();
    }
    // The initialisers follow the field order of Steps: update, main window, error end,
    // read-ahead. The splash tests the first three before calling them, so the empty error end is
    // skipped. The lambdas write into the fixture, so a splash must not outlive it.
    frmSplash::Steps steps() {
        return {[this] { ++productUpdates; }, [this] { mainWindowShown = true; }, {}, {}};
    }
    // Clearing comes first because the keys insert at the cursor and would otherwise add to a
    // remembered name or a refused password. The keys go straight to the inner box, so this works
    // wherever the focus is.
    void type(ctlTextBoxPlus* box, const QString& text) {
        box->innerTextBox()->clear();
        QTest::keyClicks(box->innerTextBox(), text);
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    // Takes the prompter by reference, so prompter has to be declared above it: members are built
    // in that order and destroyed in reverse.
    CApplication app{prompter};
    int32_t adminID = 0;
    // A count and not a flag, so that a load running the update twice would show.
    int productUpdates = 0;
    bool mainWindowShown = false;
};

TEST_F(SplashTest, F1OpensTheHelpPageOnLoggingIn) {
    QDir().mkpath(inst.program() + "Help");
    for (const char* page : {"index.html", "start.html"}) {
        // Opening for writing creates an empty file, closed at the end of each pass. With both
        // pages present, the path check below tells start.html from index.html.
        QFile f(inst.program() + "Help/" + page);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    frmSplash splash(app, steps());
    splash.Form_Load();
    splash.show();
    // F1 is a window shortcut, which fires only while its window is active.
    QApplication::setActiveWindow(&splash);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&splash));
    QTest::keyClick(splash.txtUserName->innerTextBox(), Qt::Key_F1);
    ASSERT_TRUE(splash.helpWindow());
    EXPECT_TRUE(splash.helpWindow()->isVisible());
    EXPECT_EQ(splash.helpWindow()->currentPage().toLocalFile(),
              QFileInfo(inst.program() + "Help/start.html").absoluteFilePath());
    EXPECT_TRUE(prompter.messages.empty());
}

TEST_F(SplashTest, LoadFinishesTheStartAndEnablesTheButtonsLast) {
    app.SaveDefault("frmLogin_UserName", "admin");
    // 45 days back is long enough for the reminder expected below.
    app.SaveGlobalDefault("DateLastCompacted", QDate::currentDate().addDays(-45));
    frmSplash splash(app, steps());
    EXPECT_FALSE(splash.cmdOK->isEnabled());
    splash.Form_Load();
    EXPECT_EQ(productUpdates, 1);
    EXPECT_TRUE(splash.cmdOK->isEnabled());
    EXPECT_TRUE(splash.cmdCancel->isEnabled());
    EXPECT_EQ(splash.txtUserName->text(), "admin");
    EXPECT_EQ(splash.txtPassword->innerTextBox()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(splash.txtPassword->MaxLength(), 15);
    EXPECT_EQ(splash.lblReminder->text(), app.GetMessage(13330));
    EXPECT_EQ(splash.cmdOK->text(), "&OK");
    EXPECT_EQ(splash.lblVersion->text(), "Version " + plankoraRelease());
    QDate added;
    EXPECT_TRUE(app.GetGlobalDefault("AppPODate", added));  // global defaults ensured
}

TEST_F(SplashTest, TypedLoginReachesTheMainWindowAndAWrongPasswordDoesNot) {
    frmSplash splash(app, steps());
    splash.Form_Load();
    // The blanks around the name must not hinder the login: the second attempt leaves them in
    // place and succeeds.
    type(splash.txtUserName, " admin ");
    type(splash.txtPassword, "open-sesame");
    QTest::mouseClick(splash.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(mainWindowShown);
    // OK is disabled during an attempt; were it not enabled again, the second click would do
    // nothing.
    EXPECT_TRUE(splash.cmdOK->isEnabled());
    ASSERT_EQ(prompter.messages.size(), 1u);

    type(splash.txtPassword, "Open-Sesame");
    QTest::mouseClick(splash.cmdOK, Qt::LeftButton);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_EQ(app.CurrentUserID(), adminID);
}

TEST_F(SplashTest, EnterLogsInAndEscapeCancelsOnceTheLoadHasFinished) {
    frmSplash splash(app, steps());
    splash.show();
    // Escape reaches reject(), which ignores it while Cancel is still disabled.
    QTest::keyClick(splash.txtUserName->innerTextBox(), Qt::Key_Escape);
    EXPECT_TRUE(splash.isVisible());  // nothing answers before the load has finished

    splash.Form_Load();
    splash.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&splash));
    // No user name has been saved here, so the load leaves the focus in the name and not in the
    // password.
    ASSERT_EQ(QApplication::focusWidget(), splash.txtUserName->innerTextBox());
    QTest::keyClicks(QApplication::focusWidget(), "admin");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "wrong");
    // Key_Enter is the keypad's key; the successful login below uses Key_Return, so both are seen
    // to press the default button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, app.GetMessage(13326));
    EXPECT_FALSE(mainWindowShown);
    EXPECT_EQ(app.Operator(), nullptr);

    splash.txtPassword->innerTextBox()->clear();
    QTest::keyClicks(splash.txtPassword->innerTextBox(), "Open-Sesame");
    test::saveScreenshot(splash, "frmSplash");
    QTest::keyClick(splash.txtPassword->innerTextBox(), Qt::Key_Return);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_FALSE(splash.isVisible());
    EXPECT_EQ(app.CurrentUserID(), adminID);

    frmSplash again(app, steps());
    // Form_Load shows the form itself, so no show() is needed before Escape is tried on the
    // enabled Cancel.
    again.Form_Load();
    ASSERT_TRUE(again.isVisible());
    QTest::keyClick(again.txtUserName->innerTextBox(), Qt::Key_Escape);
    EXPECT_FALSE(again.isVisible());
}

// A refused login leaves the focus in the entry to correct, its text
// selected so that the next keys replace it: the user name when no operator
// has it, else the password. Enter on OK, reached by Tab, logs in.
TEST_F(SplashTest, ARefusedLoginPutsTheFocusInTheEntryToCorrect) {
    frmSplash splash(app, steps());
    splash.Form_Load();
    splash.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&splash));
    struct Case {
        const char* what;
        QString user, password;
        int32_t message;
        ctlTextBoxPlus* correct;
    };
    // The wrong password comes last because the steps after the loop type over the password it
    // leaves selected.
    for (const Case& c : {Case{"an unknown user name", "nobody", "Open-Sesame", 13325, splash.txtUserName},
                          Case{"a wrong password", "admin", "open-sesame", 13326, splash.txtPassword}}) {
        SCOPED_TRACE(c.what);
        prompter.messages.clear();
        type(splash.txtUserName, c.user);
        // Starting from the password makes the first case prove that the focus moves: it has to
        // end in the user name.
        splash.txtPassword->innerTextBox()->setFocus();
        type(splash.txtPassword, c.password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(prompter.messages.size(), 1u);
        EXPECT_EQ(prompter.messages[0].text, app.GetMessage(c.message));
        EXPECT_EQ(QApplication::focusWidget(), c.correct->innerTextBox());
        EXPECT_EQ(c.correct->innerTextBox()->selectedText(), c.correct->text());
    }
    // The selected password goes as the right one is typed over it.
    QTest::keyClicks(QApplication::focusWidget(), "Open-Sesame");
    ASSERT_EQ(splash.txtPassword->text(), "Open-Sesame");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), splash.cmdOK);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(mainWindowShown);
    EXPECT_EQ(app.CurrentUserID(), adminID);
}

TEST_F(SplashTest, MainWindowEndRemovesTheOperatorsLocksAndReleasesTheApplication) {
    auto op = std::make_shared<COperator>(app);
    ASSERT_EQ(op->Load(adminID), 0);
    app.setOperator(op);
    // Logged in as a login leaves it: the lock, and the operator's mark held.
    app.Database().execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (4, ?, ?)", {adminID, adminID});
    ASSERT_TRUE(app.Database().holdWhileRunning(kLockLogin, adminID));
    bool released = false;
    {
        frmMain window(app, [&] { released = true; });
        window.Form_Load();
        EXPECT_EQ(control<QTabWidget>(window, "tabMain")->count(), 3);
        window.Form_Terminate();
        // Checked while the window still exists, so it is Form_Terminate and not the destructor
        // that has to make the call.
        EXPECT_TRUE(released);
    }
    EXPECT_EQ(GetDBLockOwner(app, kLockLogin, adminID), 0);
}

}  // namespace
