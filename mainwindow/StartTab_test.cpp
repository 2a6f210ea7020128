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

#include <QEvent>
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

// A save that waits for another workstation's puts a notice over the window
// while the save still holds the UI thread, and the notice goes once the
// save is through.
TEST(WriteWait, ASaveWaitingForAnotherWorkstationSaysSoOverTheWindowUntilItIsThrough) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    if (session.dealerLocation().server)
        GTEST_SKIP() << "a save waiting on the server is refused after the wait without a notice";
    WriteWaitNotice& notice = session.window()->writeWaitNotice();

    db::Database other = db::Database::open(session.dealerLocation());
    other.beginTrans();
    other.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('OtherWorkstation', 1)");

    // The other workstation finishes once the notice is up.
    struct ShowWatch : QObject {
        db::Database& other;
        QStringList shown;
        explicit ShowWatch(db::Database& o) : other(o) {}
        bool eventFilter(QObject* object, QEvent* event) override {
            auto* label = static_cast<WriteWaitNotice*>(object);
            if (event->type() == QEvent::Show && shown.isEmpty()) {
                shown << label->text();
                other.commitTrans();
            }
            return false;
        }
    } watch(other);
    notice.installEventFilter(&watch);

    db::Database& dealer = session.app().Database();
    dealer.execute("INSERT INTO GlobalDefaults (Identifier, Value) VALUES ('ThisWorkstation', 1)");
    notice.removeEventFilter(&watch);

    EXPECT_EQ(watch.shown, QStringList{db::writeWaitText()});
    EXPECT_FALSE(notice.isVisible());
    EXPECT_EQ(dealer.openRecordset("SELECT COUNT(*) FROM GlobalDefaults WHERE Identifier IN ('OtherWorkstation', 'ThisWorkstation')")
                  .value(0)
                  .toInt(),
              2);
    notice.tell(db::writeWaitText());
    saveScreenshot(notice, "WriteWaitNotice");
    notice.tell({});
}

}  // namespace
}  // namespace plankora::test
