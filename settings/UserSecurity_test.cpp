/*
 * Drives the operator administration dialog and the operator login dialog with real clicks and
 * keys against a test installation, and checks both what the widgets show and what the database
 * holds. Each test starts with three saved operators, of whom anna alone is an administrator; she
 * is logged in and holds her login lock. Messages and questions go to a scripted prompter, so a
 * test sets the answers before the click that asks and reads the last message after it. Saved
 * state is checked on a freshly loaded operator, not on the object a dialog is editing. A dialog
 * reads its operators once, so a test that changes rows by SQL opens a new dialog afterwards.
 */
#include "settings/frmNetwork.h"
#include "settings/frmOperatorLogin.h"

#include "core/context/COperator.h"
#include "core/context/CoreContext.h"
#include "core/context/Locks.h"
#include "core/db/Recordset.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TestInstallation.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

class UserSecurityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The databases must be open before the first operator is saved.
        ctx.stores().OpenDatabases();
        // The logins are created in alphabetical order, so the positions in the sorted list are
        // known: anna 0, ben 1, cara 2.
        anna = addOperator("anna", "Secret-1", true);
        ben = addOperator("ben", "ben-pass", false);
        cara = addOperator("cara", "", false);
        logIn(ctx, anna);
    }
    // The returned object carries the id of the saved row, by which the tests load that row again.
    std::shared_ptr<COperator> addOperator(const QString& login, const QString& password, bool admin) {
        auto op = std::make_shared<COperator>(ctx);
        op->setLogin(login);
        op->setFirstName(login + "First");
        op->setLastName(login + "Last");
        op->setIsAdmin(admin);
        op->setPassword(password);  // empty: cleared, chosen at the first login
        op->save();
        return op;
    }
    // The context gets its own copy of the operator, so edits there don't reach the fixture's
    // object. The lock of an operator logged in earlier stays in place. A failed ASSERT leaves
    // this helper but not the calling test.
    void logIn(CoreContext& c, const std::shared_ptr<COperator>& op) {
        auto own = std::make_shared<COperator>(c);
        ASSERT_EQ(own->Load(op->OperatorID()), 0);
        c.setOperator(own);
        ASSERT_TRUE(SetDBLock(c, kLockLogin, op->OperatorID(), op->OperatorID()));
    }
    // EXPECT is used because ASSERT needs a void function: a failed load is reported and the test
    // goes on with the operator as it is.
    COperator stored(int32_t id) {
        COperator op(ctx);
        EXPECT_EQ(op.Load(id), 0);
        return op;
    }
    // Counts rows of every lock kind, the login lock included: a logged-in operator with one order
    // lock counts 2.
    int locksOf(int32_t id) {
        return ctx.Database()
            .openRecordset("SELECT * FROM ResourceLocks WHERE OperatorID = ?", {id}, db::RecordsetType::Snapshot)
            .recordCount();
    }
    // Before the first message this is an empty string, since back() must not be called on an
    // empty vector.
    QString lastMessage() const { return prompter.messages.empty() ? QString() : prompter.messages.back().text; }
    // Goes through the combo box so that the dialog reacts as to a user's choice, which also saves
    // the operator being left.
    void select(frmNetwork& form, const QString& login) { form.cboCurUser->setCurrentIndex(form.cboCurUser->findText(login)); }
    // A click on the box itself: a shown check box may be wider than its text.
    static void tick(QCheckBox* box) {
        // initFrom takes over the box's rectangle and state, from which the style works out where
        // the indicator lies.
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    // Members are built in this order and destroyed in reverse, so the prompter outlives the
    // context that reports to it.
    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    CoreContext ctx{prompter};
    std::shared_ptr<COperator> anna, ben, cara;
};

TEST_F(UserSecurityTest, ListsOperatorsByLoginWithTheLoggedInOneSelected) {
    logIn(ctx, ben);
    frmNetwork form(ctx);
    // Ben is no administrator: the dialog refuses him whatever the menu shows.
    form.show();
    EXPECT_FALSE(form.isVisible());
    // A refused exec returns at once; a dialog that stayed open would block the test here.
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11435));
    EXPECT_EQ(form.cboCurUser->count(), 0);

    // The same dialog object is shown again, which proves that the right is judged at each showing
    // and not once at construction.
    logIn(ctx, anna);
    form.show();  // fills itself as it is shown
    ASSERT_TRUE(form.isVisible());
    ASSERT_EQ(form.cboCurUser->count(), 3);  // operators 1 and 2 are never listed
    EXPECT_EQ(form.cboCurUser->itemText(0), "anna");
    EXPECT_EQ(form.cboCurUser->itemText(2), "cara");
    EXPECT_EQ(form.cboCurUser->currentText(), "anna");
    EXPECT_EQ(form.txtFirstName->text(), "annaFirst");
    EXPECT_TRUE(form.chkAdmin->isChecked());
    EXPECT_FALSE(form.cmdClearUserLocks->isEnabled());
    // Labels name their fields; no password is anywhere on the dialog.
    EXPECT_EQ(form.lblFirstName->buddy(), form.txtFirstName);
    for (auto* edit : form.findChildren<QLineEdit*>())
        EXPECT_FALSE(edit->text().contains("Secret"));
    test::saveScreenshot(form, "frmNetwork");
}

TEST_F(UserSecurityTest, TheLastAdministratorKeepsTheRightAndNothingOfHisIsSaved) {
    // Operator 2 is an administrator too, but does not count; nor does an
    // administrator nobody can log in as (no password at all).
    ctx.Database().execute("UPDATE Operator SET IsAdmin = 1, Password = NULL WHERE Login = 'cara'");
    frmNetwork form(ctx);
    form.show();
    ASSERT_TRUE(form.isVisible());
    // The name is changed together with the right to show that a refusal holds back the whole row,
    // not just the right.
    form.txtFirstName->setText("Changed");
    tick(form.chkAdmin);
    EXPECT_FALSE(form.chkAdmin->isChecked());
    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11428));
    EXPECT_TRUE(stored(anna->OperatorID()).IsAdmin());
    EXPECT_EQ(stored(anna->OperatorID()).FirstName(), "annaFirst");

    // With a second administrator the right may go.
    frmNetwork again(ctx);
    // The new dialog starts from the stored rows, so the refused name and the cleared box are
    // gone.
    again.show();
    ASSERT_TRUE(again.isVisible());
    select(again, "ben");
    tick(again.chkAdmin);
    select(again, "anna");  // saves ben
    EXPECT_TRUE(stored(ben->OperatorID()).IsAdmin());
    // Ben now counts as an administrator who can log in, so anna's box may be cleared and OK saves
    // it.
    tick(again.chkAdmin);
    QTest::mouseClick(again.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(stored(anna->OperatorID()).IsAdmin());
}

TEST_F(UserSecurityTest, DeleteGuardsWorkingOperatorsTheLastAdministratorAndOneself) {
    // Ben is logged in at another workstation: he holds his login lock.
    CoreContext other(prompter);
    // The second context stands for another workstation: it opens the databases itself, and the
    // lock it writes is seen by the first one.
    other.stores().OpenDatabases();
    logIn(other, ben);

    frmNetwork form(ctx);
    form.show();
    ASSERT_TRUE(form.isVisible());
    select(form, "ben");
    tick(form.chkOrder);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11434));
    EXPECT_FALSE(form.chkOrder->isChecked());  // set back
    QTest::mouseClick(form.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11434));

    // Anna holds a login lock as well, but the guard for operators at work doesn't apply to the
    // logged-in operator.
    select(form, "anna");
    tick(form.chkOrder);  // one's own rights may change
    EXPECT_TRUE(form.chkOrder->isChecked());
    QTest::mouseClick(form.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11427));  // the last administrator first

    // Cara's password is cleared, not NULL as in the test above, so she can log in by choosing one
    // and counts as a second administrator. That lifts the guard met first and lets the
    // self-delete guard show.
    ctx.Database().execute("UPDATE Operator SET IsAdmin = 1 WHERE Login = 'cara'");
    frmNetwork second(ctx);
    second.show();
    ASSERT_TRUE(second.isVisible());
    QTest::mouseClick(second.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11433));  // self-delete refused
    EXPECT_EQ(stored(anna->OperatorID()).Login(), "anna");

    select(second, "cara");
    // The answers are used up in order: the first click gets No and the list keeps 3 entries, the
    // second gets Yes and leaves 2.
    prompter.answers = {Prompter::Answer::No, Prompter::Answer::Yes};
    QTest::mouseClick(second.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(second.cboCurUser->count(), 3);
    QTest::mouseClick(second.cmdDelete, Qt::LeftButton);
    EXPECT_EQ(second.cboCurUser->count(), 2);
    EXPECT_EQ(second.cboCurUser->currentText(), "anna");
    COperator gone(ctx);
    // 16304 is Load's result for an id that has no row.
    EXPECT_EQ(gone.Load(cara->OperatorID()), 16304);
}

TEST_F(UserSecurityTest, ClearingAllLocksKeepsTheLoggedInOperatorsOwn) {
    CoreContext other(prompter);
    other.stores().OpenDatabases();
    logIn(other, ben);
    // Ben now has two locks, login and order, and both must go; anna gets a second one below, and
    // both of hers must stay.
    ASSERT_TRUE(SetDBLock(other, kLockOrder, 7, ben->OperatorID()));
    ASSERT_TRUE(SetDBLock(ctx, kLockFunction, 1, anna->OperatorID()));

    frmNetwork form(ctx);
    form.show();
    ASSERT_TRUE(form.isVisible());
    prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(form.cmdClearDBLocks, Qt::LeftButton);
    EXPECT_EQ(locksOf(ben->OperatorID()), 0);
    EXPECT_EQ(locksOf(anna->OperatorID()), 2);  // login and function lock stay

    // One operator's locks: never the logged-in operator's.
    ASSERT_TRUE(SetDBLock(other, kLockOrder, 8, ben->OperatorID()));
    select(form, "ben");
    EXPECT_TRUE(form.cmdClearUserLocks->isEnabled());
    prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(form.cmdClearUserLocks, Qt::LeftButton);
    EXPECT_EQ(locksOf(ben->OperatorID()), 0);
    // Called directly because the button is disabled for the logged-in operator: the guard must
    // hold without the widget too.
    EXPECT_FALSE(form.security().ClearUserLocks(anna->OperatorID()));
    EXPECT_EQ(locksOf(anna->OperatorID()), 2);
}

TEST_F(UserSecurityTest, AClearedPasswordIsKeptClearedByALaterEditAndOnesOwnIsNeverCleared) {
    frmNetwork form(ctx);
    form.show();
    ASSERT_TRUE(form.isVisible());
    // One's own password: Change Password, not Clear Password.
    QTest::mouseClick(form.cmdClearPwd, Qt::LeftButton);
    // The refusal comes before the question, so no answer is scripted and none may have been asked
    // for.
    EXPECT_EQ(lastMessage(), ctx.GetMessage(11436));
    EXPECT_TRUE(prompter.questions.empty());
    EXPECT_TRUE(stored(anna->OperatorID()).VerifyPassword("Secret-1"));

    select(form, "ben");
    prompter.answers = {Prompter::Answer::No, Prompter::Answer::Yes};
    QTest::mouseClick(form.cmdClearPwd, Qt::LeftButton);
    EXPECT_TRUE(stored(ben->OperatorID()).VerifyPassword("ben-pass"));  // No keeps it
    QTest::mouseClick(form.cmdClearPwd, Qt::LeftButton);
    EXPECT_EQ(prompter.questions.back().text, ctx.GetMessage(11431));
    EXPECT_TRUE(stored(ben->OperatorID()).PasswordCleared());
    EXPECT_FALSE(stored(ben->OperatorID()).HasPassword());
    EXPECT_TRUE(stored(anna->OperatorID()).VerifyPassword("Secret-1"));  // other rows untouched

    // This edit goes to the operator object that was selected when the password was cleared; it
    // would write the old hash back had it not been reloaded.
    form.txtLastName->setText("Renamed");
    QTest::mouseClick(form.cmdOK, Qt::LeftButton);
    const COperator after = stored(ben->OperatorID());
    EXPECT_EQ(after.LastName(), "Renamed");
    EXPECT_TRUE(after.PasswordCleared());  // the old hash is not written back
    EXPECT_FALSE(after.VerifyPassword("ben-pass"));
    // An empty entry doesn't pass as the password of a cleared operator either.
    EXPECT_FALSE(after.VerifyPassword(""));
}

// Runs the check once the modal operator dialog is up.
void whenModal(const std::function<void(frmOperatorLogin&)>& step) {
    // The timer fires in the event loop that the modal dialog starts, so this must be queued
    // before the click that opens it. The step is captured by value because the caller's function
    // has returned by then.
    QTimer::singleShot(0, [step] {
        auto* dialog = qobject_cast<frmOperatorLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        step(*dialog);
    });
}

TEST_F(UserSecurityTest, AnAddedOperatorIsSavedListedLastAndSelectedWithoutRights) {
    frmNetwork form(ctx);
    form.show();
    ASSERT_TRUE(form.isVisible());
    whenModal([this](frmOperatorLogin& d) {
        EXPECT_EQ(d.windowTitle(), ctx.GetMessage(13210));
        EXPECT_TRUE(d.txtOldPassword->isReadOnly());
        // A login already in use, so the first Enter is refused and the dialog stays open for the
        // corrections below.
        QTest::keyClicks(d.txtLogin, "ben");
        QTest::keyClicks(d.txtFirstName, "Dora");
        QTest::keyClicks(d.txtLastName, "Dell");
        // The blanks around the password are dropped before it is compared and stored: " pw "
        // matches "pw".
        QTest::keyClicks(d.txtNewPassword, " pw ");
        QTest::keyClicks(d.txtConfirmPassword, "pw");
        test::saveScreenshot(d, "frmOperatorLogin-new");
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(lastMessage(), ctx.GetMessage(16302));  // login taken
        d.txtLogin->setText("dora");
        d.txtLastName->clear();
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(lastMessage(), ctx.GetMessage(16303));
        QTest::keyClicks(d.txtLastName, "Dell");
        QTest::keyClick(&d, Qt::Key_Return);
    });
    // The click returns once the dialog has closed, so the queued step has run before the next
    // line.
    QTest::mouseClick(form.cmdAdd, Qt::LeftButton);
    ASSERT_EQ(form.cboCurUser->count(), 4);
    EXPECT_EQ(form.cboCurUser->currentText(), "dora");
    EXPECT_FALSE(form.chkAdmin->isChecked() || form.chkOrder->isChecked() || form.chkCutOpt->isChecked() ||
                 form.chkInv->isChecked());
    COperator dora(ctx);
    ASSERT_EQ(dora.Load("dora"), 0);
    EXPECT_TRUE(dora.VerifyPassword("pw"));

    // Escape cancels a second one: nothing is added.
    whenModal([](frmOperatorLogin& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    QTest::mouseClick(form.cmdAdd, Qt::LeftButton);
    EXPECT_EQ(form.cboCurUser->count(), 4);
}

TEST_F(UserSecurityTest, ChangingThePasswordChecksTheOldOne) {
    frmOperatorLogin d(ctx);
    // Loading an existing operator turns the dialog into the change of a password: the login is
    // fixed and the old password is asked for.
    d.LoadForm(ctx.Operator());
    d.show();
    EXPECT_EQ(d.windowTitle(), ctx.GetMessage(13211));
    EXPECT_TRUE(d.txtLogin->isReadOnly());
    EXPECT_EQ(d.txtLogin->text(), "anna");
    // With no active window there is no focus widget, as can happen on a test machine, so null is
    // accepted too.
    EXPECT_EQ(QApplication::focusWidget() == nullptr || QApplication::focusWidget() == d.txtOldPassword, true);
    EXPECT_TRUE(d.txtOldPassword->text().isEmpty());  // the stored password is never shown
    EXPECT_EQ(d.lblOldPassword->buddy(), d.txtOldPassword);

    QTest::keyClicks(d.txtOldPassword, "secret-1");  // letter case counts
    QTest::keyClicks(d.txtNewPassword, "New-2");
    QTest::keyClicks(d.txtConfirmPassword, "New-2");
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(13225));
    EXPECT_TRUE(stored(anna->OperatorID()).VerifyPassword("Secret-1"));

    // With the old password right, the check moves on to the confirmation, which now differs.
    d.txtOldPassword->setText("Secret-1");
    d.txtConfirmPassword->setText("New-3");
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), ctx.GetMessage(13226));

    d.txtConfirmPassword->setText("  New-2 ");
    test::saveScreenshot(d, "frmOperatorLogin-change");
    QTest::mouseClick(d.cmdOK, Qt::LeftButton);
    EXPECT_FALSE(d.Cancelled());
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(stored(anna->OperatorID()).VerifyPassword("New-2"));
    EXPECT_FALSE(stored(anna->OperatorID()).VerifyPassword("Secret-1"));
}

}  // namespace
