// The tab the main window starts on follows the operator's rights and the
// cut optimisation tab's lock.

#include "controls/ctlEditableFlexGrid.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "core/testsupport/Screenshot.h"

#include <QTabWidget>
#include <gtest/gtest.h>

namespace plankora::test {
namespace {

void withRights(const QString& dealerPath, bool orders, bool cut) {
    db::Database::open(dealerPath).execute("UPDATE Operator SET OrderRights = ?, CutRights = ? WHERE Login = 'admin'",
                                           {orders, cut});
}

TEST(StartTab, WithoutTheOrdersRightAndTheCutTabInUseTheWindowStartsOnTheInventory) {
    MainWindowSession session(MainWindowSession::Operators::Shared, [](const QString& dealer) {
        withRights(dealer, false, true);
        // Pat is on the cut optimisation tab at another workstation.
        db::Database::open(dealer).execute("INSERT INTO ResourceLocks (LockType, ObjectID, OperatorID) "
                                           "SELECT 3, 1, OperatorID FROM Operator WHERE Login = 'pat'");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Pat")) << session.prompter.messages[0].text.toStdString();
    EXPECT_FALSE(w.tabMain->isTabEnabled(0));
    EXPECT_EQ(w.tabMain->currentIndex(), 2);
    // The first group is selected and its products listed.
    ASSERT_GT(w.grdProductGroups->Rows(), 1);
    EXPECT_EQ(w.grdProductGroups->Row(), 1);
    EXPECT_GT(w.grdProducts->Rows(), 1);
    saveScreenshot(w, "frmMain-start-inventory");
}

TEST(StartTab, WithTheCutRightAloneAndTheTabFreeTheWindowStartsOnCutOptimization) {
    MainWindowSession session(MainWindowSession::Operators::Shared,
                              [](const QString& dealer) { withRights(dealer, false, true); });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    EXPECT_EQ(session.window()->tabMain->currentIndex(), 1);
    EXPECT_TRUE(session.prompter.messages.empty());
    auto rs = db::Database::open(session.dealerPath())
                  .openRecordset("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 3 AND ObjectID = 1");
    EXPECT_EQ(rs.value(0).toInt(), 1);
}

}  // namespace
}  // namespace plankora::test
