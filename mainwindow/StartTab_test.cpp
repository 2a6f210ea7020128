// The tab the main window starts on follows the operator's rights and the
// cut optimisation tab's lock.

#include "app/CApplication.h"
#include "controls/ctlEditableFlexGrid.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "mainwindow/WriteWaitNotice.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"

#include "core/testsupport/Screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

void withRights(const db::DatabaseLocation& dealer, bool orders, bool cut) {
    db::Database::open(dealer).execute("UPDATE Operator SET OrderRights = ?, CutRights = ? WHERE Login = 'admin'",
                                           {orders, cut});
}

TEST(StartTab, WithoutTheOrdersRightAndTheCutTabInUseTheWindowStartsOnTheInventory) {
    MainWindowSession session(MainWindowSession::Operators::Shared, [](const db::DatabaseLocation& dealer) {
        withRights(dealer, false, true);
        // Pat is on the cut optimisation tab at another workstation.
        db::Database::open(dealer).execute("INSERT INTO ResourceLocks (LockType, ObjectID, OperatorID) "
                                           "SELECT 3, 1, OperatorID FROM Operator WHERE Login = 'pat'");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Pat")) << session.prompter.messages[0].text.toStdString();
    EXPECT_FALSE(control<QTabWidget>(w, "tabMain")->isTabEnabled(0));
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 2);
    // The first group is selected and its products listed.
    ASSERT_GT(control<ctlEditableFlexGrid>(w, "grdProductGroups")->Rows(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdProductGroups")->Row(), 1);
    EXPECT_GT(control<ctlEditableFlexGrid>(w, "grdProducts")->Rows(), 1);
    saveScreenshot(w, "frmMain-start-inventory");
}

TEST(StartTab, WithTheCutRightAloneAndTheTabFreeTheWindowStartsOnCutOptimization) {
    MainWindowSession session(MainWindowSession::Operators::Shared,
                              [](const db::DatabaseLocation& dealer) { withRights(dealer, false, true); });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    EXPECT_EQ(control<QTabWidget>(session.window(), "tabMain")->currentIndex(), 1);
    EXPECT_TRUE(session.prompter.messages.empty());
    auto rs = db::Database::open(session.dealerLocation())
                  .openRecordset("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 1");
    EXPECT_EQ(rs.value(0).toInt(), 1);
}

// Every group's products are loaded by the start, all in one read, as each
// group's own load would give them.
TEST(StartTab, TheStartLoadsEveryGroupsProductsAsEachGroupWouldItself) {
    MainWindowSession session(MainWindowSession::Operators::One, [](const db::DatabaseLocation& dealer) {
        auto d = db::Database::open(dealer);
        // A second group whose products come between the first one's.
        d.execute("INSERT INTO ProductGroups (Name, IsCuttable, LastModifiedBy, LastModified)"
                  " VALUES ('Second', 1, 1, '2024-01-02T10:00:00.000')");
        for (const char* name : {"B", "A", "C"})
            d.execute("INSERT INTO Products (ProductGroupID, Name, LastModifiedBy, LastModified)"
                      " SELECT MIN(ProductGroupID), ?, 1, '2024-01-02T10:00:00.000' FROM ProductGroups",
                      {QString(name) + " first"});
        d.execute("INSERT INTO Products (ProductGroupID, Name, LastModifiedBy, LastModified)"
                  " SELECT MAX(ProductGroupID), 'Z second', 1, '2024-01-02T10:00:00.000' FROM ProductGroups");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 0);
    auto& groups = session.app().ProductGroups();
    ASSERT_GE(groups.Count(), 2);
    for (const auto& group : groups) {
        ASSERT_TRUE(group->productsLoaded()) << group->Name().toStdString();
        QStringList loaded, own;
        for (const auto& p : group->Products())
            loaded << QString("%1 %2").arg(p->ProductID()).arg(p->Name());
        CProductsCollection itself(session.app());
        itself.Load(group->ProductGroupID());
        for (const auto& p : itself)
            own << QString("%1 %2").arg(p->ProductID()).arg(p->Name());
        EXPECT_EQ(loaded, own) << group->Name().toStdString();
    }
    saveScreenshot(w, "frmMain-start-orders");
}

// A save that waits for another workstation puts a notice on the window
// while the save still holds the UI thread: what the window's surface holds
// then (not a fresh rendering) shows it. The notice goes once the save is
// through, and when the wait runs out and the save is refused.
TEST(WriteWait, ASaveWaitingForAnotherWorkstationSaysSoOnTheWindowUntilItIsThroughOrRefused) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& window = *session.window();
    WriteWaitNotice& notice = window.writeWaitNotice();
    db::Database& dealer = session.app().Database();
    auto surface = [&] { return window.screen()->grabWindow(window.winId()); };
    // The window has been on the screen, drawn, before anything is saved.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();

    struct Case {
        const char* name;
        bool holderLetsGo;  // once the notice is on the window
        int waitMs;
        int error;
    };
    const Case cases[] = {
        {"the other workstation finishes", true, db::kWriteWaitMs, 0},
        {"the other workstation outlasts the wait", false, db::kWaitNoticeAfterMs + 500, db::err::Busy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::Database other = db::Database::open(session.dealerLocation());
        other.beginTrans();
        other.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('OtherWorkstation', 1)");
        dealer.setBusyTimeout(c.waitMs);

        QStringList told;
        QPixmap whileWaiting;
        const auto watch = QObject::connect(&notice, &WriteWaitNotice::told, [&](const QString& text) {
            told << text;
            if (text.isEmpty())
                return;
            whileWaiting = surface();
            if (c.holderLetsGo)
                other.commitTrans();
        });
        int error = 0;
        try {
            dealer.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('ThisWorkstation', 1)");
        } catch (const db::DbError& e) {
            error = e.number();
        }
        QObject::disconnect(watch);
        dealer.setBusyTimeout(db::kWriteWaitMs);
        if (!c.holderLetsGo)
            other.rollback();

        EXPECT_EQ(error, c.error);
        EXPECT_EQ(told, (QStringList{db::writeWaitText(), QString()}));
        EXPECT_FALSE(notice.isVisible());
        ASSERT_FALSE(whileWaiting.isNull());
        QApplication::processEvents();
        const QPixmap after = surface();
        // The window's surface held the notice as the notice itself draws.
        const QRect where = notice.geometry();
        EXPECT_EQ(whileWaiting.copy(where).toImage(), notice.grab().toImage());
        EXPECT_NE(after.copy(where).toImage(), whileWaiting.copy(where).toImage());
        if (c.holderLetsGo)
            saveScreenshot(whileWaiting, "frmMain-write-wait");

        const int rows = dealer.openRecordset("SELECT COUNT(*) FROM GlobalDefaults WHERE Identifier IN ('OtherWorkstation', 'ThisWorkstation')")
                             .value(0)
                             .toInt();
        EXPECT_EQ(rows, c.error == 0 ? 2 : 0);
        dealer.execute("DELETE FROM GlobalDefaults WHERE Identifier IN ('OtherWorkstation', 'ThisWorkstation')");
    }
}

}  // namespace
}  // namespace plankora::test
