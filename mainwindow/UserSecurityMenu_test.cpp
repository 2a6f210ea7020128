// File > User Security as an administrator reaches it from the main window,
// and the way back in for an operator whose password was cleared.

#include "app/CApplication.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/COperator.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/testsupport/Screenshot.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/frmSplash.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "settings/frmNetwork.h"
#include "settings/frmOperatorLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <gtest/gtest.h>

#include <functional>

namespace plankora::test {
namespace {

void type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

void type(ctlTextBoxPlus* box, const QString& text) { type(box->innerTextBox(), text); }

// What the dealer database holds for one login, read afresh.
struct StoredOperator {
    bool found = false;
    QVariant password;
    bool isAdmin = false;
    QString firstName;
};

StoredOperator storedOperator(const MainWindowSession& session, const QString& login) {
    auto dealer = db::Database::open(session.dealerLocation());
    auto rs = dealer.openRecordset("SELECT * FROM Operator WHERE Login = ?", {login});
    if (rs.eof())
        return {};
    return {true, rs.value("Password"), rs.value("IsAdmin").toBool(), rs.value("FirstName").toString()};
}

void setPassword(const db::DatabaseLocation& dealer, const QString& login, const QString& password) {
    db::Database::open(dealer).execute("UPDATE Operator SET Password = ? WHERE Login = ?",
                                           {hashPassword(password), login});
}

// Three more operators beside the first administrator and the two built in.
void addColleagues(const db::DatabaseLocation& dealer) {
    db::Database::open(dealer)
        .execute("INSERT INTO Operator (Login, FirstName, LastName, OrderRights) VALUES ('zoe', 'Zoe', 'Last', 1), "
                 "('bea', 'Bea', 'First', 0)");
    setPassword(dealer, "zoe", "Zoe-Pass-1");
    setPassword(dealer, "bea", "Bea-Pass-1");
}

TEST(UserSecurityMenu, ListsEveryOperatorSelectsTheLoggedInOneAndCancelEscapeAndCloseKeepTheirEdits) {
    MainWindowSession session(MainWindowSession::Operators::Shared, addColleagues);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    ASSERT_TRUE(control<QAction>(w, "mnuFileUserSecurity")->isVisible());

    struct Way {
        const char* name;
        std::function<void(frmNetwork&)> leave;
    };
    const Way ways[] = {
        {"Cancel", [](frmNetwork& d) { QTest::mouseClick(d.cmdCancel, Qt::LeftButton); }},
        {"Escape", [](frmNetwork& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"the window's close", [](frmNetwork& d) { d.close(); }},
    };
    bool first = true;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        bool closed = false;
        const auto security = whenShown<frmNetwork>([&](frmNetwork& d) {
            // Every operator but the two built in, by login, the logged-in one selected.
            QStringList listed;
            for (int i = 0; i < d.cboCurUser->count(); ++i)
                listed << d.cboCurUser->itemText(i);
            EXPECT_EQ(listed, (QStringList{"admin", "bea", "pat", "zoe"}));
            EXPECT_EQ(d.cboCurUser->currentText(), "admin");
            EXPECT_EQ(d.cboCurUser->currentData().toInt(), session.app().CurrentUserID());
            EXPECT_TRUE(d.chkAdmin->isChecked());
            EXPECT_FALSE(d.cmdClearUserLocks->isEnabled());
            if (first)
                saveScreenshot(d, "frmNetwork-from-menu");
            first = false;
            // Another operator's edits, then left without OK: nothing saved.
            d.cboCurUser->setCurrentIndex(d.cboCurUser->findText("zoe"));
            EXPECT_EQ(d.txtFirstName->text(), "Zoe");
            EXPECT_TRUE(d.chkOrder->isChecked());
            type(d.txtFirstName, "Changed");
            way.leave(d);
            closed = !d.isVisible();
        });
        control<QAction>(w, "mnuFileUserSecurity")->trigger();
        EXPECT_TRUE(security.shown());
        EXPECT_TRUE(closed);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(storedOperator(session, "zoe").firstName, "Zoe");
    }
    EXPECT_TRUE(session.prompter.messages.empty());
}

// Logs in on the login window as a person does: the name and the password
// typed, then Enter.
MainWindowSession::LogIn typedLogin(const QString& login, const QString& password) {
    return [login, password](frmSplash& splash) {
        type(splash.txtUserName, login);
        type(splash.txtPassword, password);
        QTest::keyClick(splash.txtPassword->innerTextBox(), Qt::Key_Return);
    };
}

TEST(UserSecurityMenu, AClearedPasswordIsChosenAnewAtTheNextLoginAndTheOldHashIsGone) {
    MainWindowSession session(MainWindowSession::Operators::Shared,
                              [](const db::DatabaseLocation& dealer) { setPassword(dealer, "pat", "Pat-Old-1"); });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    const QString oldHash = storedOperator(session, "pat").password.toString();
    ASSERT_TRUE(oldHash.startsWith("$argon2id$"));

    // The administrator clears Pat's password from the menu.
    const auto security = whenShown<frmNetwork>([&](frmNetwork& d) {
        d.cboCurUser->setCurrentIndex(d.cboCurUser->findText("pat"));
        session.prompter.answers = {Prompter::Answer::Yes};
        QTest::mouseClick(d.cmdClearPwd, Qt::LeftButton);
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    });
    control<QAction>(session.window(), "mnuFileUserSecurity")->trigger();
    ASSERT_TRUE(security.shown());
    ASSERT_EQ(session.prompter.questions.size(), 1u);
    const StoredOperator cleared = storedOperator(session, "pat");
    EXPECT_FALSE(cleared.password.isNull());
    EXPECT_EQ(cleared.password.toString(), "");  // cleared: no hash at all, not a hash of ""

    // Pat's next login: the old password no longer works.
    ASSERT_TRUE(session.startAgain(typedLogin("pat", "Pat-Old-1")));
    EXPECT_FALSE(session.started());
    EXPECT_EQ(session.prompter.messages.back().text, session.app().GetMessage(13326));

    // An empty password brings the prompt for a new one; giving up there by
    // Cancel, Escape or the window's close logs nobody in and keeps it cleared.
    frmSplash* splash = session.splash();
    ASSERT_NE(splash, nullptr);
    const std::function<void(frmOperatorLogin&)> giveUps[] = {
        [](frmOperatorLogin& d) { QTest::mouseClick(d.cmdCancel, Qt::LeftButton); },
        [](frmOperatorLogin& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](frmOperatorLogin& d) { d.close(); },
    };
    for (const auto& giveUp : giveUps) {
        const auto prompt = whenShown<frmOperatorLogin>([&](frmOperatorLogin& d) {
            EXPECT_EQ(d.windowTitle(), session.app().GetMessage(13212));
            giveUp(d);
            EXPECT_FALSE(d.isVisible());
        });
        typedLogin("pat", "")(*splash);
        EXPECT_TRUE(prompt.shown());
        EXPECT_FALSE(session.started());
        EXPECT_TRUE(splash->isVisible());
        EXPECT_TRUE(splash->cmdOK->isEnabled());
        EXPECT_EQ(storedOperator(session, "pat").password.toString(), "");
    }

    // Now Pat chooses one: not empty, typed twice alike.
    const auto chosen = whenShown<frmOperatorLogin>([&](frmOperatorLogin& d) {
        EXPECT_TRUE(d.lblCleared->isVisible());
        EXPECT_TRUE(d.txtOldPassword->isReadOnly());
        EXPECT_EQ(d.txtLogin->text(), "pat");
        EXPECT_TRUE(d.txtLogin->isReadOnly());
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(session.prompter.messages.back().text, session.app().GetMessage(13227));
        type(d.txtNewPassword, "Pat-New-2");
        type(d.txtConfirmPassword, "Pat-New-3");
        QTest::keyClick(d.txtConfirmPassword, Qt::Key_Return);
        EXPECT_EQ(session.prompter.messages.back().text, session.app().GetMessage(13226));
        EXPECT_TRUE(d.isVisible());
        type(d.txtConfirmPassword, "Pat-New-2");
        saveScreenshot(d, "frmOperatorLogin-new-password");
        QTest::keyClick(d.txtConfirmPassword, Qt::Key_Return);
        EXPECT_FALSE(d.isVisible());
    });
    typedLogin("pat", "")(*splash);
    ASSERT_TRUE(chosen.shown());
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    EXPECT_EQ(session.app().CurrentUserID(), session.otherOperatorID());
    const QString newHash = storedOperator(session, "pat").password.toString();
    EXPECT_TRUE(newHash.startsWith("$argon2id$"));
    EXPECT_NE(newHash, oldHash);

    // Once only: an empty password is refused from now on, the new one works.
    ASSERT_TRUE(session.startAgain(typedLogin("pat", "")));
    EXPECT_FALSE(session.started());
    EXPECT_EQ(session.prompter.messages.back().text, session.app().GetMessage(13326));
    typedLogin("pat", "Pat-New-2")(*session.splash());
    EXPECT_TRUE(session.started()) << session.failure().toStdString();
}

TEST(UserSecurityMenu, TheLastAdministratorWhoCanLogInIsNeverLockedOut) {
    // Pat is an administrator too, but has no password: nobody can log in as Pat.
    MainWindowSession session(MainWindowSession::Operators::Shared, [](const db::DatabaseLocation& dealer) {
        db::Database::open(dealer).execute("UPDATE Operator SET IsAdmin = 1 WHERE Login = 'pat'");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    const QString adminHash = storedOperator(session, "admin").password.toString();
    auto& messages = session.prompter.messages;
    auto message = [&](int32_t n) { return session.app().GetMessage(n); };

    const auto security = whenShown<frmNetwork>([&](frmNetwork& d) {
        ASSERT_EQ(d.cboCurUser->currentText(), "admin");
        QTest::mouseClick(d.cmdClearPwd, Qt::LeftButton);
        EXPECT_EQ(messages.back().text, message(11436));
        QTest::mouseClick(d.cmdDelete, Qt::LeftButton);
        EXPECT_EQ(messages.back().text, message(11427));
        d.chkAdmin->setFocus();
        QTest::keyClick(d.chkAdmin, Qt::Key_Space);
        EXPECT_FALSE(d.chkAdmin->isChecked());
        QTest::mouseClick(d.cmdOK, Qt::LeftButton);
        EXPECT_EQ(messages.back().text, message(11428));
    });
    control<QAction>(session.window(), "mnuFileUserSecurity")->trigger();
    ASSERT_TRUE(security.shown());
    EXPECT_EQ(messages.size(), 3u);
    EXPECT_TRUE(session.prompter.questions.empty());  // refused before any question
    const StoredOperator admin = storedOperator(session, "admin");
    EXPECT_TRUE(admin.isAdmin);
    EXPECT_EQ(admin.password.toString(), adminHash);
    EXPECT_TRUE(control<QAction>(session.window(), "mnuFileUserSecurity")->isVisible());

    // And the administrator still logs in at the next start.
    ASSERT_TRUE(session.startAgain(typedLogin("admin", MainWindowSession::firstAdministratorPassword())));
    EXPECT_TRUE(session.started()) << session.failure().toStdString();
}

// Alt+F U, and Escape in the dialog: the window takes the keys again with the
// focus where it was, so Ctrl+Tab goes on to the next tab at once.
TEST(UserSecurityMenu, OpenedByKeysItGivesTheFocusBackWhereItWasWhenItCloses) {
    MainWindowSession session(MainWindowSession::Operators::One);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    activate(&w);
    auto* tabs = control<QTabWidget>(w, "tabMain");
    tabs->setCurrentIndex(0);
    auto* customers = control<QListWidget>(w, "lstCustomer");
    customers->setFocus(Qt::TabFocusReason);
    const auto security = whenShown<frmNetwork>([](frmNetwork& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    QTest::keyClick(customers, Qt::Key_F, Qt::AltModifier);
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu) << "Alt+F opened no menu";
    QTest::keyClick(menu, Qt::Key_U);
    ASSERT_TRUE(QTest::qWaitFor([&] { return security.shown() && !QApplication::activeModalWidget(); }, 3000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w)) << "the window did not take the keys again";
    EXPECT_EQ(QApplication::focusWidget(), customers)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing has the focus");
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&w), Qt::Key_Tab,
                    Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), 1) << "Ctrl+Tab did nothing";
}

// The dealer database on the server goes out of reach while Pat, who is no
// administrator, is logged in. Closing the window tells that, and Pat's
// login lock stays on the server. Once it is back, Pat's next start logs in:
// the lock was left by a run that has ended, not held by one still going.
TEST(UserSecurityMenu, ALoginLockLeftWhenTheServerWasOutOfReachAtTheEndDoesNotLockTheOperatorOut) {
    MainWindowSession session(MainWindowSession::Operators::Shared,
                              [](const db::DatabaseLocation& dealer) { setPassword(dealer, "pat", "Pat-Pass-1"); });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    const auto outage = session.outage();
    if (!outage)
        GTEST_SKIP() << "a database file does not go out of reach";
    ASSERT_TRUE(session.startAgain(typedLogin("pat", "Pat-Pass-1")));
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    auto patLocks = [&] {
        return db::Database::open(session.dealerLocation())
            .openRecordset("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 4 AND OperatorID = ?", {session.otherOperatorID()})
            .value(0)
            .toInt();
    };
    ASSERT_EQ(patLocks(), 1);

    outage->down();
    session.prompter.messages.clear();
    session.end();
    ASSERT_FALSE(session.prompter.messages.empty());
    // The end could not give back the locks, and says why and till when.
    const QString closing = session.prompter.messages.back().text;
    for (const QString& says : {session.dealerLocation().describe(), QStringLiteral("cannot be reached"),
                                QStringLiteral("locked until you log in again")})
        EXPECT_TRUE(closing.contains(says)) << closing.toStdString();
    outage->up();
    EXPECT_EQ(patLocks(), 1);

    session.prompter.messages.clear();
    ASSERT_TRUE(session.startAgain(typedLogin("pat", "Pat-Pass-1")));
    EXPECT_TRUE(session.started()) << (session.prompter.messages.empty() ? std::string()
                                                                         : session.prompter.messages.back().text.toStdString());
    EXPECT_TRUE(session.prompter.messages.empty());
    EXPECT_EQ(patLocks(), 1);
}

}  // namespace
}  // namespace plankora::test
