// The main window on a dealer database whose server stops answering, or
// whose login another workstation takes over while this one is cut off.

#include "mainwindow/OrdersTab.h"
#include "mainwindow/WriteWaitNotice.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/OrderEntry.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "core/config/Folders.h"
#include "core/config/IniFile.h"
#include "core/context/Locks.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/db/ServerConnection.h"
#include "core/db/ServerMarks.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TestServer.h"
#include "model/COrder.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace plankora::test {
namespace {

constexpr int kWriteWaitSeconds = 1;

// Counts the paintings of a window's widgets while it lives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint && receiver->isWidgetType() && static_cast<QWidget*>(receiver)->window() == window_)
            ++count_;
        return false;
    }

private:
    QWidget* window_;
    int count_ = 0;
};

// The texts a label of that name shows each time it is painted.
class PaintedText : public QObject {
public:
    PaintedText(QString name, std::function<void(QLabel&)> told) : name_(std::move(name)), told_(std::move(told)) {
        qApp->installEventFilter(this);
    }
    ~PaintedText() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::Paint && !inside_ && receiver->objectName() == name_)
            if (auto* label = qobject_cast<QLabel*>(receiver)) {
                inside_ = true;
                told_(*label);
                inside_ = false;
            }
        return false;
    }

private:
    QString name_;
    std::function<void(QLabel&)> told_;
    bool inside_ = false;  // a screenshot taken meanwhile paints it too
};

// A workstation that reaches the dealer database on the server through a
// stretch of network the test can break, with a write wait of a second.
class ServerWaits : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dealerOnServer())
            GTEST_SKIP() << "a database file has no server to stop answering";
        session = std::make_unique<MainWindowSession>(MainWindowSession::Operators::Shared, [this](const db::DatabaseLocation& dealer) {
            proxy = std::make_unique<ServerProxy>(*dealer.server);
            IniFile ini(iniFilePath());
            ini.write("DATABASE", "Server", proxy->address().toString());
            ini.write("DATABASE", "WriteWaitSeconds", QString::number(kWriteWaitSeconds));
        });
        ASSERT_TRUE(session->started()) << session->failure().toStdString();
        w = session->window();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);
        shownAs = db::DatabaseLocation::onServer(proxy->address());
    }

    QVariant value(const QString& sql) { return db::Database::open(session->dealerLocation()).openRecordset(sql).value(0); }
    static void type(ctlTextBoxPlus* box, const QString& text) { typeInto(box, text); }

    // The one message the action showed: out of reach, in Plankora's words,
    // and what that stopped.
    void expectToldOutOfReach(OutOfReach stopped) {
        ASSERT_EQ(session->prompter.messages.size(), 1u);
        EXPECT_TRUE(saysOutOfReach(session->prompter.messages[0].text, shownAs, stopped));
        session->prompter.messages.clear();
    }

    // Another workstation logs in as this one's operator while this one is
    // cut off (which clears its locks, the run counting as ended); back in
    // reach, this one finds its session taken over.
    void takeOverElsewhere() {
        const int32_t me = session->app().CurrentUserID();
        proxy->setDown(true);
        // The other workstation's login, as it goes when it finds the login
        // lock and the mark free.
        db::Database elsewhere = db::Database::open(session->dealerLocation());
        ASSERT_TRUE(elsewhere.holdOfEndedRun(kLockLogin, me));
        elsewhere.execute("DELETE FROM ResourceLocks WHERE OperatorID = ?", {me});
        elsewhere.execute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?)", {kLockLogin, me, me});
        proxy->setDown(false);
        bool takenOver = false;
        for (int i = 0; i < 200 && !takenOver; ++i) {
            takenOver = session->app().Database().holdTakenOver();
            if (!takenOver)
                QThread::msleep(50);
        }
        ASSERT_TRUE(takenOver);
    }
    // An order open on the Orders tab with its ship-to changed and not saved.
    void editAnOrder() {
        addStockForOrders(*session);
        enterCustomerAndLocation(*w);
        enterOrder(*w, "X-1");
        control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
        type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 4");
        ASSERT_TRUE(w->ordersTab().order()->IsDirty());
    }
    void expectOrderKeptAsTyped() {
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->ordersTab().mode(), 7);
        EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtShipTo")->text(), "Dock 4");
        EXPECT_TRUE(w->ordersTab().order()->IsDirty());
    }

    std::unique_ptr<ServerProxy> proxy;  // outlives the session
    std::unique_ptr<MainWindowSession> session;
    frmMain* w = nullptr;
    db::DatabaseLocation shownAs;
};

// The server stops answering: Refresh (F5) and the Save of a customer being
// added each wait no longer than the write wait and the margin, with the
// waiting notice over the window and the window painted again and again
// meanwhile, and end in the out-of-reach message; the customer typed stays
// on screen. Once the server goes on it holds nothing of them, and Save
// stores the customer once.
TEST_F(ServerWaits, RefreshAndSaveWhileTheServerDoesNotAnswerAreRefusedWithinTheLimit) {
    const int limitMs = 1000 * kWriteWaitSeconds + db::server::kAnswerMarginMs;
    WriteWaitNotice& notice = w->writeWaitNotice();
    const QString waiting = db::answerWaitText(proxy->address().describe());
    // The action pressed while the server does not answer.
    auto whileFrozen = [&](OutOfReach stopped, const std::function<void()>& press) {
        QStringList told;
        const auto watch = QObject::connect(&notice, &WriteWaitNotice::told, [&](const QString& text) { told << text; });
        PaintCounter paints(w);
        proxy->setFrozen(true);
        QElapsedTimer took;
        took.start();
        press();
        const qint64 elapsed = took.elapsed();
        QObject::disconnect(watch);
        expectToldOutOfReach(stopped);
        EXPECT_GE(elapsed, limitMs - 100);
        EXPECT_LT(elapsed, limitMs + 5000);
        EXPECT_EQ(told, (QStringList{waiting, QString()}));
        // Painted four times a second once the notice is up.
        EXPECT_GE(paints.count(), (limitMs - db::kWaitNoticeAfterMs) / db::kWaitRepaintMs / 2);
        EXPECT_FALSE(notice.isVisible());
        proxy->setFrozen(false);
    };

    {
        SCOPED_TRACE("Refresh");
        // F5, as the operator refreshes: the window has the keyboard.
        w->activateWindow();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QSignalSpy refreshed(control<QAction>(w, "mnuToolsRefreshData"), &QAction::triggered);
        whileFrozen(OutOfReach::Read, [&] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(w), Qt::Key_F5);
        });
        EXPECT_EQ(refreshed.count(), 1) << "F5 did not refresh";
        EXPECT_TRUE(w->isEnabled());
        // Once the server goes on, F5 works again.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(w), Qt::Key_F5);
        EXPECT_EQ(refreshed.count(), 2);
        EXPECT_TRUE(session->prompter.messages.empty());
    }
    {
        SCOPED_TRACE("Save");
        clickButton(control<QPushButton>(w, "cmdAddCustomer"));
        type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Harbor Homes");
        whileFrozen(OutOfReach::Save, [&] { clickButton(control<QPushButton>(w, "cmdSaveCustInfo")); });
        EXPECT_EQ(w->ordersTab().mode(), 2);
        EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtCustomerName")->text(), "Harbor Homes");
        EXPECT_TRUE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());
    }
    saveScreenshot(*w, "frmMain-server-not-answering");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer").toInt(), 0);
    clickButton(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_TRUE(session->prompter.messages.empty());
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer WHERE Name = 'Harbor Homes'").toInt(), 1);
}

// The workstation is cut off from the server while its operator logs in at
// another (which clears its locks, the run counting as ended); back in
// reach, Save tells the operator the session was taken over, saves nothing
// and leaves what was typed on screen, and the window's end leaves the
// other workstation's locks alone.
TEST_F(ServerWaits, ASaveAfterTheLoginWasTakenOverElsewhereIsRefusedAndKeepsWhatWasTyped) {
    clickButton(control<QPushButton>(w, "cmdAddCustomer"));
    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Harbor Homes");
    const int32_t me = session->app().CurrentUserID();
    takeOverElsewhere();

    clickButton(control<QPushButton>(w, "cmdSaveCustInfo"));
    ASSERT_EQ(session->prompter.messages.size(), 1u);
    const QString said = session->prompter.messages[0].text;
    EXPECT_TRUE(said.contains("taken over")) << said.toStdString();
    EXPECT_TRUE(said.contains(shownAs.describe())) << said.toStdString();
    EXPECT_EQ(w->ordersTab().mode(), 2);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtCustomerName")->text(), "Harbor Homes");
    saveScreenshot(*w, "frmMain-session-taken-over");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer").toInt(), 0);

    session->prompter.messages.clear();
    session->end();
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = %1 AND OperatorID = %2").arg(kLockLogin).arg(me))
                  .toInt(),
              1);
}

// Exit offers the edited order for saving; the session was taken over
// elsewhere, so the save is refused, and the question that follows says
// the order cannot be saved at this workstation, never that it can be
// saved again.
TEST_F(ServerWaits, ExitAfterTheLoginWasTakenOverSaysTheOrderCannotBeSavedHere) {
    editAnOrder();
    takeOverElsewhere();
    session->prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::No};
    exitByKeys(*w);
    ASSERT_EQ(session->prompter.questions.size(), 2u);
    const QString leave = session->prompter.questions[1].text;
    EXPECT_TRUE(leave.contains("taken over")) << leave.toStdString();
    EXPECT_TRUE(leave.contains("Exit Plankora without saving order X-1?")) << leave.toStdString();
    EXPECT_TRUE(leave.contains("cannot be saved at this workstation")) << leave.toStdString();
    EXPECT_FALSE(leave.contains("save it again")) << leave.toStdString();
    expectOrderKeptAsTyped();
}

// File > Exit offers the edited order for saving while the server does not
// answer, and the operator closes the window by its title bar meanwhile.
// After the refusal one question follows, as without the close: No, its
// default, keeps the window with the order as typed, and the close sent
// during the wait asks nothing more and closes nothing. Once the server
// answers, Exit saves the order.
TEST_F(ServerWaits, ACloseSentWhileExitsSaveWaitsIsAnsweredByTheQuestionShown) {
    editAnOrder();
    bool closeSent = false;
    const auto watch = QObject::connect(&w->writeWaitNotice(), &WriteWaitNotice::told, [&](const QString& text) {
        if (text.isEmpty() || closeSent)
            return;
        closeSent = true;
        QCoreApplication::postEvent(w, new QCloseEvent);
    });
    session->prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::No};
    proxy->setFrozen(true);
    exitByKeys(*w);
    QObject::disconnect(watch);
    proxy->setFrozen(false);
    ASSERT_TRUE(closeSent);
    QTest::qWait(100);  // whatever was sent meanwhile arrives
    ASSERT_EQ(session->prompter.questions.size(), 2u);
    EXPECT_TRUE(session->prompter.questions[1].text.contains("Exit Plankora without saving order X-1?"));
    expectOrderKeptAsTyped();
    saveScreenshot(*w, "frmMain-close-during-exit-kept");

    session->prompter.questions.clear();
    session->prompter.answers = {Prompter::Answer::Yes};
    exitByKeys(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(session->prompter.questions.size(), 1u);
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'X-1'").toString(), "Dock 4");
}

// The program's end waits for the dealer database a few seconds at most,
// whatever its links do: with the session of its marks stalled, its work
// session stalled, every link stalled, or another workstation holding the
// database for a long write, File > Exit ends the program within ten
// seconds. The operator is told the locks that could not be cleared stay
// until the next login; the mark goes with the program all the same.
TEST_F(ServerWaits, ExitEndsWithinSecondsWhateverTheLinksDo) {
    const int32_t me = session->app().CurrentUserID();
    const auto logIn = [](frmSplash& splash) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
        typeInto(splash.txtUserName, "admin");
        typeInto(splash.txtPassword, MainWindowSession::firstAdministratorPassword());
        QTest::keyClick(splash.txtPassword->innerTextBox(), Qt::Key_Return);
    };
    db::Database probe = db::Database::open(session->dealerLocation());
    std::optional<db::Transaction> longWrite;
    struct Case {
        const char* name;
        std::function<void()> stall;
        bool locksStay;
    };
    const Case cases[] = {
        {"the session of the marks stalled", [&] { proxy->freezeConnectionsThatSent("plankora_marks"); }, true},
        {"the work session stalled", [&] { proxy->freezeConnectionsThatSent("LISTEN"); }, true},
        {"every link stalled", [&] { proxy->setFrozen(true); }, true},
        {"another workstation writing for long", [&] {
             longWrite.emplace(probe);
             probe.execute("UPDATE GlobalDefaults SET Value = Value WHERE Identifier = ?", {"DateLastCompacted"});
         }, true},
        {"nothing stalled", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!session->started()) {
            // The last run's lock rows, left as told, are cleared as its
            // next login clears them.
            session->dealerExecute("DELETE FROM ResourceLocks WHERE OperatorID = ?", {me});
            ASSERT_TRUE(session->startAgain(logIn));
            ASSERT_TRUE(session->started()) << session->failure().toStdString();
            w = session->window();
        }
        session->prompter.messages.clear();
        c.stall();
        QElapsedTimer took;
        took.start();
        exitByKeys(*w);
        session->end();
        EXPECT_LT(took.elapsed(), 10000);
        const bool toldLocksStay = std::any_of(session->prompter.messages.begin(), session->prompter.messages.end(),
                                               [](const auto& m) { return m.text.contains("without taking back its locks"); });
        EXPECT_EQ(toldLocksStay, c.locksStay);
        proxy->setFrozen(false);
        if (longWrite)
            longWrite->rollback();
        longWrite.reset();
        // The mark went with the program.
        EXPECT_TRUE(eventually([&] { return probe.holdWhileRunning(kLockLogin, me); }));
        probe.releaseHold(kLockLogin, me);
    }
}

// The login window says what the login waits for: for a few seconds, that
// the workstation that last logged in as this operator (and left its login
// lock) is no longer running; and a server that does not answer, until it
// answers again.
TEST_F(ServerWaits, TheLoginWindowSaysWhatTheLoginWaitsFor) {
    const int32_t me = session->app().CurrentUserID();
    QStringList painted;
    std::function<void(QLabel&)> onPainted;
    PaintedText watch(QStringLiteral("lblWait"), [&](QLabel& label) {
        if (!label.text().isEmpty() && (painted.isEmpty() || painted.back() != label.text()))
            painted << label.text();
        if (onPainted)
            onPainted(label);
    });
    // As a person logs in: the login window on screen, typed into.
    const auto logIn = [](frmSplash& splash) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&splash));
        typeInto(splash.txtUserName, "admin");
        typeInto(splash.txtPassword, MainWindowSession::firstAdministratorPassword());
        QTest::keyClick(splash.txtPassword->innerTextBox(), Qt::Key_Return);
    };

    // The last run ended without its exit: its login lock stays, its mark
    // is let go with its session.
    session->end();
    session->dealerExecute("INSERT INTO ResourceLocks (LockType, OperatorID, ObjectID) VALUES (?, ?, ?)", {kLockLogin, me, me});
    db::Database probe = db::Database::open(session->dealerLocation());
    ASSERT_TRUE(eventually([&] { return probe.holdWhileRunning(kLockLogin, me); }));
    probe.releaseHold(kLockLogin, me);
    ASSERT_TRUE(session->startAgain(logIn));
    EXPECT_TRUE(session->started()) << session->failure().toStdString();
    EXPECT_EQ(painted, QStringList{db::markWaitText()});

    // The server stops answering as the login starts.
    painted.clear();
    const QString waiting = db::answerWaitText(proxy->address().describe());
    onPainted = [&](QLabel& label) {
        if (label.text() != waiting || !proxy)
            return;
        saveScreenshot(*label.window(), "frmSplash-waiting-for-the-server");
        proxy->setFrozen(false);
    };
    ASSERT_TRUE(session->startAgain([&](frmSplash& splash) {
        proxy->setFrozen(true);
        logIn(splash);
    }));
    EXPECT_TRUE(session->started()) << session->failure().toStdString();
    EXPECT_TRUE(painted.contains(waiting)) << painted.join(" | ").toStdString();
}

}  // namespace
}  // namespace plankora::test
