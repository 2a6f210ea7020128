// A day at the counter on the demo, through the windows as a person works
// them: questions that would lose work come when it would be lost and keep it
// on Escape, what a dialog has written is not promised back by its Cancel,
// the cut tab leads from one order to the next by keyboard, boxes that cannot
// be used take no Tab stop, and a list shown for reading closes on Enter.

#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "mainwindow/testsupport/DemoData.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "app/WidgetPrompter.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "controls/frmReadOnlyList.h"
#include "controls/frmSelectOrder.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/testsupport/Screenshot.h"
#include "cutting/CCutEngine.h"
#include "jobimport/frmImportFromVelstron.h"
#include "mainwindow/CutRun.h"
#include "mainwindow/CutTab.h"
#include "mainwindow/OrdersTab.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "purchasing/frmPO.h"
#include "reports/PdfPages.h"
#include "reports/frmCutPrint.h"
#include "settings/frmDefaults.h"
#include "settings/frmNetwork.h"
#include "settings/frmOperatorLogin.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QMenuBar>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace plankora::test {
namespace {

QWidget* focus() { return QApplication::focusWidget(); }
bool holds(QWidget* control) { return focus() && (focus() == control || control->isAncestorOf(focus())); }
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(focus(), nullptr) << "no control has the focus";
    QTest::keyClick(focus(), static_cast<Qt::Key>(key), modifiers);
}

class CounterDay : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        w = session.window();
        w->resize(1600, 1000);
        activate(w);
    }

    QVariant stored(const QString& sql) const {
        auto rs = db::Database::open(session.dealerLocation()).openRecordset(sql);
        return rs.eof() ? QVariant() : rs.value(0);
    }
    QTabWidget* mainTabs() const { return control<QTabWidget>(w, "tabMain"); }
    QTabWidget* cutPages() const { return control<QTabWidget>(w, "tabCutOptimization"); }
    CCutEngine& engine() const { return session.app().CutEngine(); }

    // The cut tab's Add..., with the order ticked in the picker.
    void addToCut(const QString& number) {
        const auto selectOrderShown = whenShown<frmSelectOrder>([number](frmSelectOrder* picker) {
            for (int i = 0; i < picker->lstAvailableOrders->count(); ++i)
                if (picker->lstAvailableOrders->item(i)->text().startsWith(number))
                    picker->lstAvailableOrders->item(i)->setCheckState(Qt::Checked);
            picker->cmdOK->click();
        });
        clickButton(control<QPushButton>(w, "cmdAddToSelectedOrders"));
    }
    // D-1001 cut by Cut Optimize on the cut tab.
    void cutFirstOrder() {
        mainTabs()->setCurrentIndex(1);
        ASSERT_EQ(mainTabs()->currentIndex(), 1);
        addToCut("D-1001");
        clickButton(control<QPushButton>(w, "cmdCutOptimize"));
        ASSERT_GT(engine().CutPatterns().Count(), 0);
    }

    MainWindowSession session{MainWindowSession::Operators::One, fillWithDemo};
    frmMain* w = nullptr;
};

// ---- Questions asked when work would be lost ------------------------------------

// Tools > Defaults with completed cuts asks nothing on opening and Escape
// keeps the plan; a change that alters how orders are cut asks at OK, where
// No keeps the dialog and writes nothing, and Yes writes it and puts the
// patterns back; a change that alters nothing of the plan asks nothing.
TEST_F(CounterDay, DefaultsAskAboutTheCutPlanWhenAChangeWouldUndoItNotOnOpening) {
    cutFirstOrder();
    const int patterns = engine().CutPatterns().Count();
    const QString maxBlocking = stored("SELECT Value FROM GlobalDefaults WHERE Identifier = 'CutEng_MaxBlocking'").toString();
    session.prompter.questions.clear();

    const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults* dialog) {
        EXPECT_TRUE(session.prompter.questions.empty()) << "asked on opening";
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    control<QAction>(w, "mnuToolsDefaults")->trigger();
    EXPECT_TRUE(session.prompter.questions.empty());
    EXPECT_EQ(engine().CutPatterns().Count(), patterns) << "Escape put the plan back";

    // A changed blocking limit, refused and then allowed at OK.
    const auto defaultsShown2 = whenShown<frmDefaults>([&](frmDefaults* dialog) {
        typeInto(dialog->txtMaxBlocking, "9'");
        session.prompter.answers = {Prompter::Answer::No};
        clickButton(dialog->cmdOK);
        ASSERT_EQ(session.prompter.questions.size(), 1u);
        EXPECT_TRUE(session.prompter.questions[0].text.contains("completed Cut Patterns"));
        EXPECT_EQ(session.prompter.questions[0].buttons, Prompter::Buttons::DestructiveYesNo);
        EXPECT_TRUE(dialog->isVisible()) << "No keeps the dialog with its edit";
        EXPECT_EQ(stored("SELECT Value FROM GlobalDefaults WHERE Identifier = 'CutEng_MaxBlocking'").toString(), maxBlocking);
        EXPECT_EQ(engine().CutPatterns().Count(), patterns);
        session.prompter.answers = {Prompter::Answer::Yes};
        clickButton(dialog->cmdOK);
        EXPECT_FALSE(dialog->isVisible());
    });
    control<QAction>(w, "mnuToolsDefaults")->trigger();
    EXPECT_EQ(session.prompter.questions.size(), 2u);
    EXPECT_FLOAT_EQ(engine().MaxBlocking(), 108.0f);
    EXPECT_EQ(engine().CutPatterns().Count(), 0) << "the patterns go back once the change is written";

    // Cut again; a change of the length display alone keeps the plan.
    clickButton(control<QPushButton>(w, "cmdCutOptimize"));
    ASSERT_GT(engine().CutPatterns().Count(), 0);
    const int again = engine().CutPatterns().Count();
    session.prompter.questions.clear();
    const auto defaultsShown3 = whenShown<frmDefaults>([&](frmDefaults* dialog) {
        dialog->tabDefaults->setCurrentIndex(3);
        QTest::mouseClick(dialog->optLength[3], Qt::LeftButton, {}, QPoint(8, dialog->optLength[3]->height() / 2));  // mm
        clickButton(dialog->cmdOK);
    });
    control<QAction>(w, "mnuToolsDefaults")->trigger();
    EXPECT_TRUE(session.prompter.questions.empty());
    EXPECT_EQ(engine().CutPatterns().Count(), again);
    EXPECT_TRUE(control<ctlEditableFlexGrid>(w, "grdPull")->TextMatrix(1, 1).endsWith("mm"))
        << control<ctlEditableFlexGrid>(w, "grdPull")->TextMatrix(1, 1).toStdString();
}

// Tools > Defaults, the Minimum Blocking Length typed key by key: a text that
// is no length, a negative one and one beyond the box's range, left by Tab,
// by Enter (the dialog's OK), and by OK's and Apply's access keys, which leave
// the focus in the box: one message box each time, the dialog open with the
// focus in the box and the text to mend, and the stored limit as it was.
TEST_F(CounterDay, ARefusedBlockingLimitIsToldOnceAndNothingIsStored) {
    const auto minBlocking = [this] {
        return stored("SELECT Value FROM GlobalDefaults WHERE Identifier = 'CutEng_MinBlocking'").toString();
    };
    const QString before = minBlocking();
    WidgetPrompter screen;
    session.prompter.shownBy = &screen;
    const auto shownByTests = qScopeGuard([this] { session.prompter.shownBy = nullptr; });
    enum Way { Tab, Enter, OkKey, ApplyKey };
    // No length; a text with a part left over (once stored as 1268'); one
    // without a number (once stored as 0); a length outside the range.
    for (const char* typed : {"3\\4", "12 6 8 ft", "ft", "-0' 6\"", "0 ft 40000 in"}) {
        for (const Way way : {Tab, Enter, OkKey, ApplyKey}) {
            SCOPED_TRACE(testing::Message() << typed << " left by " << way);
            const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults& dialog) {
                activate(&dialog);
                ctlTextBoxPlus* box = dialog.txtMinBlocking;
                typeInto(box, QString::fromUtf8(typed));
                ASSERT_EQ(box->text(), QString::fromUtf8(typed)) << "no key was dropped";
                const auto told = session.prompter.messages.size();
                MessageBoxesDismissed boxes;
                const auto accessKey = [&](Qt::Key key) {
                    // The button, pressed by its access key, clicks a moment later.
                    QTest::keyClick(box->innerTextBox(), key, Qt::AltModifier);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return session.prompter.messages.size() > told; }, 5000));
                };
                switch (way) {
                case Tab: QTest::keyClick(box->innerTextBox(), Qt::Key_Tab); break;
                case Enter: QTest::keyClick(box->innerTextBox(), Qt::Key_Return); break;
                case OkKey: accessKey(Qt::Key_O); break;
                case ApplyKey: accessKey(Qt::Key_A); break;
                }
                activate(&dialog);  // as the desktop gives the keys back once the box has gone
                EXPECT_EQ(boxes.count(), 1);
                ASSERT_EQ(session.prompter.messages.size(), told + 1);
                const QString text = session.prompter.messages.back().text;
                EXPECT_TRUE(text == "The length must be from 0 to 2666' 8\"." ||
                            text.startsWith(QStringLiteral("\"%1\" is not a length.").arg(QString::fromUtf8(typed))))
                    << text.toStdString();
                EXPECT_TRUE(dialog.isVisible());
                EXPECT_TRUE(box->innerTextBox()->hasFocus());
                EXPECT_EQ(box->text(), QString::fromUtf8(typed)) << "the text stays to be mended";
                EXPECT_EQ(minBlocking(), before);
                if (way == OkKey && std::string(typed) == "3\\4")
                    saveScreenshot(dialog, "frmDefaults-blocking-refused");
                QTest::keyClick(&dialog, Qt::Key_Escape);
            });
            control<QAction>(w, "mnuToolsDefaults")->trigger();
            EXPECT_EQ(minBlocking(), before);
        }
    }

    // Mended, OK by its access key stores the length the box shows.
    const auto mended = whenShown<frmDefaults>([&](frmDefaults& dialog) {
        activate(&dialog);
        typeInto(dialog.txtMinBlocking, "=1' 6\"");
        QTest::keyClick(dialog.txtMinBlocking->innerTextBox(), Qt::Key_O, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000)) << "Alt+O left the dialog open";
    });
    control<QAction>(w, "mnuToolsDefaults")->trigger();
    EXPECT_EQ(minBlocking().toDouble(), 18);
    EXPECT_FLOAT_EQ(engine().MinBlocking(), 18.0f);
}

// A saw kerf typed as a fraction into Tools > Defaults' cut groups, key by
// key, is kept as typed in the feet-and-inches displays that show decimal
// inches: 1/8" shows as .125" and 0.125 is stored, not .13", and the stored
// kerf shows so when the dialog opens again.
TEST_F(CounterDay, ASawKerfTypedAsAFractionIsKeptAsTyped) {
    const struct {
        int display;
        const char* shownBefore;  // the demo's kerf, then the one typed before
        const char* typed;
        const char* shown;
        double kept;
    } cases[] = {{1, ".125\"", "3/16\"", ".1875\"", 0.1875}, {8, ".1875\"", "1/8\"", ".125\"", 0.125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length display " << c.display);
        session.app().setLengthDisplay(c.display);
        int32_t groupID = 0;
        const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults& dialog) {
            activate(&dialog);
            ctlEditableFlexGrid* groups = dialog.grdCutGroups;
            ASSERT_GT(groups->Rows(), 1);
            groupID = groups->TextMatrix(1, 0).toInt();
            EXPECT_EQ(groups->TextMatrix(1, 3), c.shownBefore);
            groups->setRow(1);
            groups->setCol(3);
            groups->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(groups->inEditMode());
            QLineEdit* editor = groups->editor()->innerTextBox();
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
            QTest::keyClicks(editor, QString::fromUtf8(c.typed));
            QTest::keyClick(editor, Qt::Key_Return);
            EXPECT_EQ(groups->TextMatrix(1, 3), c.shown);
            if (c.display == 8)
                saveScreenshot(dialog, "frmDefaults-saw-kerf-an-eighth");
            clickButton(dialog.cmdOK);
        });
        control<QAction>(w, "mnuToolsDefaults")->trigger();
        ASSERT_NE(groupID, 0);
        auto kerf = db::Database::open(session.dealerLocation())
                        .openRecordset("SELECT SawKerf FROM ProductGroups WHERE ProductGroupID = ?", {groupID},
                                       db::RecordsetType::Snapshot);
        ASSERT_FALSE(kerf.eof());
        EXPECT_EQ(kerf.value(0).toDouble(), c.kept);
    }
}

// The Cut Preferences... button opens the defaults as what they are; Cancel
// takes back the inventory filter ticked there, and OK keeps it.
TEST_F(CounterDay, CutPreferencesIsTitledAsItIsAndItsCancelKeepsNoFilter) {
    mainTabs()->setCurrentIndex(1);
    const auto tickFilterAnd = [&](bool ok) {
        QString title;
        const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults* dialog) {
            title = dialog->windowTitle();
            EXPECT_EQ(dialog->tabDefaults->currentIndex(), 0);
            clickButton(dialog->chkGroupsWithInv);
            ASSERT_TRUE(dialog->chkGroupsWithInv->isChecked());
            clickButton(ok ? dialog->cmdOK : dialog->cmdCancel);
        });
        clickButton(control<QPushButton>(w, "cmdCutPrefs"));
        return title;
    };
    EXPECT_EQ(tickFilterAnd(false), "Cut Preferences - Defaults");
    QVariant filter;
    EXPECT_FALSE(session.app().GetDefault("frmDefault_ProdWithInvOnly", false, filter)) << "Cancel kept the filter";
    tickFilterAnd(true);
    ASSERT_TRUE(session.app().GetDefault("frmDefault_ProdWithInvOnly", false, filter));
    EXPECT_EQ(filter.toInt(), 1);
}

// ---- Dialogs honest about what they wrote ----------------------------------------

// File > User Security: an operator added through New Operator is written at
// its OK, so the outer dialog's Cancel says Close from then on; closing it
// keeps the operator.
TEST_F(CounterDay, UserSecuritySaysCloseOnceNewOperatorHasWrittenAnOperator) {
    const int before = stored("SELECT COUNT(*) FROM Operator").toInt();
    QString cancelBefore, cancelAfter;
    const auto networkShown = whenShown<frmNetwork>([&](frmNetwork* security) {
        cancelBefore = security->cmdCancel->text();
        const auto operatorLoginShown = whenShown<frmOperatorLogin>([&](frmOperatorLogin* newOperator) {
            activate(newOperator);
            // Nothing to type in the old password of a new operator: no box.
            EXPECT_FALSE(newOperator->txtOldPassword->isVisible());
            EXPECT_FALSE(newOperator->lblOldPassword->isVisible());
            EXPECT_TRUE(holds(newOperator->txtLogin)) << "the first focus is the first field";
            QTest::keyClicks(focus(), "sam");
            press(Qt::Key_Tab);
            QTest::keyClicks(focus(), "Sam");
            press(Qt::Key_Tab);
            QTest::keyClicks(focus(), "Counter");
            press(Qt::Key_Tab);
            EXPECT_TRUE(holds(newOperator->txtNewPassword)) << "Tab goes from the names to the new password";
            QTest::keyClicks(focus(), "Sam-Pass-1");
            press(Qt::Key_Tab);
            EXPECT_TRUE(holds(newOperator->txtConfirmPassword));
            QTest::keyClicks(focus(), "Sam-Pass-1");
            saveScreenshot(*newOperator, "frmOperatorLogin-new-operator-typed");
            press(Qt::Key_Return);
            EXPECT_FALSE(newOperator->isVisible());
        });
        clickButton(security->cmdAdd);
        cancelAfter = security->cmdCancel->text();
        saveScreenshot(*security, "frmNetwork-after-new-operator");
        QTest::keyClick(security, Qt::Key_Escape);
    });
    control<QAction>(w, "mnuFileUserSecurity")->trigger();
    EXPECT_EQ(cancelBefore, session.app().GetMessage(3));
    EXPECT_EQ(cancelAfter, session.app().GetMessage(11008));
    EXPECT_EQ(stored("SELECT COUNT(*) FROM Operator").toInt(), before + 1) << "the operator stays, as Close said";
    EXPECT_EQ(stored("SELECT FirstName FROM Operator WHERE Login = 'sam'").toString(), "Sam");
}

// An operator whose password was cleared chooses a new one at the login:
// no old-password box, the focus in the new password.
TEST_F(CounterDay, ChoosingANewPasswordShowsNoOldPasswordBox) {
    session.dealerExecute("UPDATE Operator SET Password = '' WHERE Login = 'admin'");
    bool asked = false;
    ASSERT_TRUE(session.startAgain([&](frmSplash& splash) {
        const auto operatorLoginShown = whenShown<frmOperatorLogin>([&](frmOperatorLogin* choose) {
            asked = true;
            activate(choose);
            EXPECT_EQ(choose->windowTitle(), session.app().GetMessage(13212));
            EXPECT_FALSE(choose->txtOldPassword->isVisible());
            EXPECT_TRUE(holds(choose->txtNewPassword)) << "the first box that takes typing";
            press(Qt::Key_Tab);
            EXPECT_TRUE(holds(choose->txtConfirmPassword));
            // The login and the names are shown, not stops of Tab.
            for (QLineEdit* locked : {choose->txtLogin, choose->txtFirstName, choose->txtLastName})
                EXPECT_EQ(locked->focusPolicy(), Qt::NoFocus) << locked->objectName().toStdString();
            saveScreenshot(*choose, "frmOperatorLogin-choose-new-password");
            choose->reject();
        });
        splash.txtUserName->setText("admin");
        splash.txtPassword->setText("");
        splash.cmdOK->click();
    }));
    EXPECT_TRUE(asked);
}

// ---- The cut tab by keyboard -----------------------------------------------------

// After a deduction the next order opens on the cut order, where Cut
// Optimize is; Alt+C from the remaining cuts brings the cut order forward
// and runs nothing until it is pressed again there; cutting the last
// remaining piece by hand shows the completed cuts.
TEST_F(CounterDay, TheNextOrderOpensOnTheCutOrderAndTheTabsAccessKeysWorkFromEveryPage) {
    cutFirstOrder();
    EXPECT_EQ(cutPages()->currentIndex(), 2) << "nothing remains: the completed cuts show";
    // The demo's blocking is cut from the off-cuts.
    bool blockingCut = false;
    for (const auto& p : engine().CutPatterns())
        for (const auto& cut : p->cuts())
            blockingCut = blockingCut || cut->IsBlocking();
    EXPECT_TRUE(blockingCut);
    session.prompter.answers = {Prompter::Answer::Yes};
    clickButton(control<QPushButton>(w, "cmdDeduct"));
    ASSERT_EQ(stored("SELECT Status FROM \"Order\" WHERE Number = 'D-1001'").toInt(), 3);

    addToCut("D-1002");
    EXPECT_EQ(cutPages()->currentIndex(), 0) << "the next order opens on the cut order";
    EXPECT_TRUE(control<QPushButton>(w, "cmdCutOptimize")->isVisible());
    EXPECT_TRUE(control<QPushButton>(w, "cmdCutOptimize")->isEnabled());
    saveScreenshot(*w, "frmMain-cut-next-order");

    // Alt+C from the remaining cuts shows Cut Optimize; again, it runs.
    activate(w);
    clickTab(cutPages(), 1);
    ASSERT_EQ(cutPages()->currentIndex(), 1);
    control<QListWidget>(w, "lstProducts")->setFocus();
    press(Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(cutPages()->currentIndex(), 0) << "Alt+C did not bring the cut order forward";
    EXPECT_EQ(engine().CutPatterns().Count(), 0) << "Alt+C ran Cut Optimize unseen";
    EXPECT_TRUE(holds(control<QPushButton>(w, "cmdCutOptimize")));
    press(Qt::Key_C, Qt::AltModifier);  // the button's own access key, which presses it as a click would
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine().CutPatterns().Count() > 0; }, 2000))
        << "Alt+C on the cut order did nothing";

    // A pattern put back and cut again by hand: once nothing remains, the
    // completed cuts show.
    activate(w);
    clickTab(cutPages(), 2);
    clickCell(control<ctlEditableFlexGrid>(w, "grdPull"), 1);
    const int completed = engine().CutPatterns().Count();
    press(Qt::Key_U, Qt::AltModifier);  // Remove Cut, which its access key presses as a click would
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine().CutPatterns().Count() == completed - 1; }, 2000));
    clickTab(cutPages(), 1);
    ASSERT_EQ(cutPages()->currentIndex(), 1);
    auto* remaining = control<ctlEditableFlexGrid>(w, "grdRemainingCuts");
    for (int guard = 0; guard < 20 && cutPages()->currentIndex() == 1; ++guard) {
        if (control<QListWidget>(w, "lstProducts")->currentRow() < 0)
            control<QListWidget>(w, "lstProducts")->setCurrentRow(0);
        ASSERT_GT(remaining->Rows(), 1);
        doubleClickCell(remaining, 1);
        ASSERT_TRUE(control<QPushButton>(w, "cmdAddToCompleted")->isEnabled());
        clickButton(control<QPushButton>(w, "cmdAddToCompleted"));
    }
    EXPECT_EQ(control<QListWidget>(w, "lstProducts")->count(), 0);
    EXPECT_EQ(cutPages()->currentIndex(), 2) << "the tab stays on an empty Remaining Cuts page";
}

// Alt+U (Remove Cut) pressed on the cut order, where the completed cuts are
// not in sight, shows them and removes nothing; pressed there, it removes
// the pattern the operator now sees.
TEST_F(CounterDay, AnAccessKeyOfAPageNotShownShowsItsPageAndRemovesNothing) {
    cutFirstOrder();
    const int completed = engine().CutPatterns().Count();
    ASSERT_GT(completed, 0);
    activate(w);
    clickTab(cutPages(), 0);
    ASSERT_EQ(cutPages()->currentIndex(), 0);
    control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->setFocus();
    press(Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(cutPages()->currentIndex(), 2) << "Alt+U did not bring the completed cuts forward";
    EXPECT_EQ(engine().CutPatterns().Count(), completed) << "Alt+U removed a pattern unseen";
    EXPECT_TRUE(holds(control<QPushButton>(w, "cmdRemoveCut"))) << "the focus is on " << focus()->objectName().toStdString();
    saveScreenshot(*w, "frmMain-cut-access-key-of-another-page");
    press(Qt::Key_U, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine().CutPatterns().Count() == completed - 1; }, 2000));
}

// With the blocking limits at 0 the optimiser cuts no blocking; the remaining
// blocking says so and where the limits are set.
TEST_F(CounterDay, BlockingLeftForWantOfLimitsSaysWhereToSetThem) {
    engine().setMinBlocking(0);
    engine().setMaxBlocking(0);
    cutFirstOrder();
    ASSERT_EQ(cutPages()->currentIndex(), 1) << "the blocking remains";
    auto* note = control<QLabel>(w, "lblBlockingLimits");
    auto* products = control<QListWidget>(w, "lstProducts");
    for (int i = 0; i < products->count() && !note->isVisible(); ++i)
        products->setCurrentRow(i);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains("Tools > Defaults, Cut Defaults, Blocking")) << note->text().toStdString();
    saveScreenshot(*w, "frmMain-cut-blocking-without-limits");
}

// ---- Keyboard in the dialogs -----------------------------------------------------

// Tools > Defaults starts in its first field, the groups' grid, and Tab takes
// the blocking limits in the order they are drawn: the longest first.
TEST_F(CounterDay, DefaultsStartInTheirFirstFieldAndTabFollowsTheDrawing) {
    const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults* dialog) {
        activate(dialog);
        EXPECT_TRUE(holds(dialog->grdCutGroups)) << focus()->objectName().toStdString();
        EXPECT_LT(dialog->txtMaxBlocking->mapTo(dialog, QPoint()).y(), dialog->txtMinBlocking->mapTo(dialog, QPoint()).y());
        dialog->grdCutGroups->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10 && !holds(dialog->txtMaxBlocking); ++i)
            press(Qt::Key_Tab);
        ASSERT_TRUE(holds(dialog->txtMaxBlocking));
        press(Qt::Key_Tab);
        EXPECT_TRUE(holds(dialog->txtMinBlocking));
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    control<QAction>(w, "mnuToolsDefaults")->trigger();
}

// Product On Order: a date box is one Tab stop, so a new order's header is a
// few Tabs from the vendor to the quantity.
TEST_F(CounterDay, ADateBoxIsOneTabStop) {
    mainTabs()->setCurrentIndex(2);
    int tabs = 0;
    QStringList walked;
    const auto productOnOrderShown = whenShown<frmPO>([&](frmPO* orders) {
        activate(orders);
        clickButton(orders->findChild<QPushButton*>("cmdNewPO"));
        auto* vendor = orders->findChild<QComboBox*>("cboVendor");
        auto* qty = orders->findChild<ctlTextBoxPlus*>("txtQty");
        ASSERT_TRUE(vendor && qty);
        vendor->setFocus(Qt::TabFocusReason);
        // A vendor's name and a quantity typed show whole.
        QTest::keyClicks(focus(), "Hardline Supply");
        EXPECT_TRUE(showsWhole(*vendor->lineEdit())) << vendor->currentText().toStdString();
        typeInto(qty, "32000");
        EXPECT_TRUE(showsWhole(*qty->innerTextBox()));
        vendor->setFocus(Qt::TabFocusReason);
        for (; tabs < 20 && !holds(qty); ++tabs) {
            press(Qt::Key_Tab);
            walked << focus()->objectName();
        }
        saveScreenshot(*orders, "frmPO-new-order-by-keyboard");
        orders->reject();
    });
    clickButton(control<QPushButton>(w, "cmdViewOrders"));
    // Vendor, contact, two dates, then the line: one stop each.
    EXPECT_LE(tabs, 6) << walked.join(", ").toStdString();
}

// The import's list of what it could not translate is read and closed: Enter
// closes it, it does not print.
TEST_F(CounterDay, TheUntranslatedItemsListClosesOnEnter) {
    mainTabs()->setCurrentIndex(0);
    auto* customers = control<QListWidget>(w, "lstCustomer");
    customers->setCurrentRow(0);
    control<QListWidget>(w, "lstLocation")->setCurrentRow(0);
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    orders->setRow(0);
    orders->setRow(1);
    bool listed = false;
    const auto importFromVelstronShown = whenShown<frmImportFromVelstron>([&](frmImportFromVelstron* import) {
        const auto readOnlyListShown = whenShown<frmReadOnlyList>([&](frmReadOnlyList* list) {
            listed = true;
            activate(list);
            EXPECT_GT(list->NumberOfItems(), 0);
            EXPECT_TRUE(list->cmdCancel->isDefault()) << "Close is the default";
            EXPECT_EQ(list->cmdCancel->text(), "Close");
            saveScreenshot(*list, "frmReadOnlyList-untranslated-items");
            press(Qt::Key_Return);
            EXPECT_FALSE(list->isVisible()) << "Enter did not close the list";
        });
        ASSERT_TRUE(import->cmdOK->isEnabled());
        clickButton(import->cmdOK);
    });
    clickButton(control<QPushButton>(w, "cmdImportJob"));
    EXPECT_TRUE(listed);
}

// ---- The keyboard's way through -------------------------------------------------

// The cut list written to a PDF file from the preview by keys alone: Alt+P on
// the completed cuts, Enter for Print Preview, Tab round the preview to its
// Print and Ctrl+P, the print dialog's PDF file chosen and named by keys.
TEST_F(CounterDay, ACutListIsWrittenToAPdfFromThePreviewByKeysAlone) {
    cutFirstOrder();
    ASSERT_EQ(cutPages()->currentIndex(), 2);
    const QString pdf = QFileInfo(saveScreenshot(*w, "frmMain-cut-before-pdf")).path() + "/cut-list-by-keys.pdf";
    QFile::remove(pdf);
    bool printReachedByTab = false;
    QString printer;
    const auto printShown = whenShown<reports::frmCutPrint>([&](reports::frmCutPrint& print) {
        activate(&print);
        ASSERT_TRUE(focus() && print.isAncestorOf(focus())) << "nothing of the print dialog has the focus";
        const auto previewShown = whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
            preview.setWindowState(Qt::WindowNoState);
            preview.resize(1600, 1000);  // the counter's screen
            activate(&preview);
            ASSERT_TRUE(focus() && preview.isAncestorOf(focus())) << "nothing of the preview has the focus";
            for (int i = 0; i < 60 && !printReachedByTab; ++i) {
                press(Qt::Key_Tab);
                auto* tool = qobject_cast<QToolButton*>(focus());
                printReachedByTab = tool && tool->defaultAction() && tool->defaultAction()->text() == "Print";
            }
            saveScreenshot(preview, "QPrintPreviewDialog-print-reached-by-tab");
            const auto dialogShown = whenShown<QPrintDialog>([&](QPrintDialog& dialog) {
                activate(&dialog);
                const auto tabTo = [&](const QString& name) {
                    for (int i = 0; i < 40 && !(focus() && focus()->objectName() == name); ++i)
                        press(Qt::Key_Tab);
                    return focus() && focus()->objectName() == name;
                };
                // The last printer of the list is the PDF file.
                ASSERT_TRUE(tabTo("printers"));
                press(Qt::Key_End);
                printer = qobject_cast<QComboBox*>(focus())->currentText();
                ASSERT_TRUE(tabTo("filename"));
                press(Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(focus(), pdf);
                saveScreenshot(dialog, "QPrintDialog-pdf-by-keys");
                press(Qt::Key_Return);
            });
            press(Qt::Key_P, Qt::ControlModifier);
        });
        press(Qt::Key_Return);  // Print Preview, the default button
        activate(&print);
        press(Qt::Key_Escape);
        EXPECT_FALSE(print.isVisible());
    });
    activate(w);
    control<ctlEditableFlexGrid>(w, "grdPull")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return printShown.shown(); }, 2000));
    EXPECT_TRUE(printReachedByTab) << "Tab never reached the preview's Print";
    EXPECT_TRUE(printer.contains("PDF")) << printer.toStdString();
    ASSERT_TRUE(QFile::exists(pdf));
    const PdfPages pages = readPdfPages(pdf);
    ASSERT_TRUE(pages.read) << "pdftotext is missing (scripts/install-packages.sh installs it)";
    EXPECT_TRUE(pages.holds("D-1001")) << pages.all().toStdString();
    EXPECT_TRUE(pages.holds("Northwood Builders")) << pages.all().toStdString();
}

// A location's order opens when its row is chosen by keys, also when the
// key leaves the current row where it was: Down on the only row, Enter,
// Space.
TEST_F(CounterDay, TheOnlyOrderOfALocationOpensByKeys) {
    mainTabs()->setCurrentIndex(0);
    auto* customers = control<QListWidget>(w, "lstCustomer");
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    customers->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Home);
    ASSERT_EQ(customers->currentItem()->text(), "Harbour Framing Co.");
    ASSERT_EQ(orders->Rows(), 2) << "one order, D-1002";
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        customers->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 30 && !holds(orders); ++i)
            press(Qt::Key_Tab);
        ASSERT_TRUE(holds(orders)) << "Tab never reached the orders grid";
        ASSERT_EQ(w->ordersTab().order(), nullptr);
        press(key);
        ASSERT_TRUE(w->ordersTab().order());
        EXPECT_EQ(w->ordersTab().order()->Number(), "D-1002");
        EXPECT_EQ(w->ordersTab().mode(), 7);
        EXPECT_TRUE(control<QPushButton>(w, "cmdCancelOrder")->isEnabled());
        EXPECT_TRUE(control<QPushButton>(w, "cmdPrint")->isEnabled());
        clickButton(control<QPushButton>(w, "cmdCancelOrder"));
    }
}

// Import File... over a Jobs folder whose first file cannot be read: the
// window opens with no box over it and says so in its status line.
TEST_F(CounterDay, TheImportOpenedOverADamagedFirstFileRaisesNoBox) {
    QFile damaged(QDir(session.app().VelstronJobsPath()).filePath("0 first.job"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a job file at all");
    damaged.close();
    mainTabs()->setCurrentIndex(0);
    control<QListWidget>(w, "lstCustomer")->setCurrentRow(0);
    control<QListWidget>(w, "lstLocation")->setCurrentRow(0);
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    orders->setRow(0);
    orders->setRow(1);
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    session.prompter.messages.clear();
    QString status;
    bool okEnabled = true;
    const auto importShown = whenShown<frmImportFromVelstron>([&](frmImportFromVelstron& import) {
        status = import.lblStatus->toPlainText();
        okEnabled = import.cmdOK->isEnabled();
        EXPECT_EQ(import.filSelectedFile->currentItem()->text(), "0 first.job");
        saveScreenshot(import, "frmImportFromVelstron-damaged-first-file");
        QTest::keyClick(&import, Qt::Key_Escape);
    });
    clickButton(control<QPushButton>(w, "cmdImportJob"));
    EXPECT_TRUE(session.prompter.messages.empty()) << session.prompter.messages.front().text.toStdString();
    EXPECT_TRUE(status.startsWith("The file \"0 first.job\" cannot be imported")) << status.toStdString();
    EXPECT_FALSE(okEnabled);
}

// Blocking the optimiser left (the off-cuts of the run give too little) is
// cut by hand from the keyboard: its length typed beside Blocking, Space on
// Blocking (the length chosen for it can give it), 24' chosen under
// Available Inventory by the arrow keys and Enter, Space on Add To
// Completed Cuts.
TEST_F(CounterDay, BlockingLeftOnTheRemainingCutsIsCutFromA24FootLengthByKeysAlone) {
    // A second order of Northwood's: six pieces of 2' blocking.
    {
        CApplication& app = session.app();
        std::shared_ptr<CProduct> joist;
        for (const auto& group : app.ProductGroups())
            for (const auto& product : group->Products())
                if (product->Name() == "OJ-20 11-7/8\"")
                    joist = product;
        ASSERT_TRUE(joist);
        auto order = std::make_shared<COrder>(app);
        order->setNumber("N-2001");
        order->setLocationID(stored("SELECT LocationID FROM Location WHERE Name = 'Lakeside lot 4'").toInt());
        order->setShipDate(QDate::currentDate().addDays(2));
        auto item = std::make_shared<COrderDetail>(app);
        item->setProductRef(joist);
        item->setDesiredLength(24);
        item->setQty(6);
        item->setIsBlocking(true);
        order->OrderDetails().Add(item);
        ASSERT_EQ(order->save(), 0);
    }
    mainTabs()->setCurrentIndex(1);
    addToCut("D-1001");
    addToCut("N-2001");
    clickButton(control<QPushButton>(w, "cmdCutOptimize"));
    ASSERT_EQ(cutPages()->currentIndex(), 1) << "blocking remains";
    auto* blocking = control<ctlEditableFlexGrid>(w, "grdRemainingBlocking");
    auto* inventory = control<ctlEditableFlexGrid>(w, "grdRemainingCutInventory");
    auto* products = control<QListWidget>(w, "lstProducts");
    for (int i = 0; i < products->count() && blocking->Rows() < 2; ++i)
        products->setCurrentRow(i);
    ASSERT_GE(blocking->Rows(), 2);
    const QString left = blocking->TextMatrix(blocking->Row(), 1);
    saveScreenshot(*w, "frmMain-cut-blocking-left");
    const int completed = engine().CutPatterns().Count();

    activate(w);
    products->setFocus(Qt::TabFocusReason);
    auto* length = control<ctlTextBoxPlus>(w, "txtBlockingLen");
    for (int i = 0; i < 20 && !holds(length); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(holds(length));
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(focus(), left);
    press(Qt::Key_Tab);
    ASSERT_TRUE(holds(control<QPushButton>(w, "cmdBlocking"))) << focus()->objectName().toStdString();
    press(Qt::Key_Space);
    // Blocking greys itself once the piece is in the pattern: the focus goes
    // back to the length, for the next piece, not to a tab strip.
    EXPECT_TRUE(holds(length)) << "the focus went to " << focus()->objectName().toStdString();
    auto& pattern = *w->cutTab().cutRun().CurrentPattern;
    ASSERT_EQ(pattern.GetNumberOfCuts(), 1);
    EXPECT_GE(pattern.GetFall(), 0) << "the length chosen for the piece cannot give it";
    EXPECT_NE(control<ctlEditableFlexGrid>(w, "grdPatternFall")->TextMatrix(1, 0), "Invalid");
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddToCompleted")->isEnabled());

    // A length under Available Inventory by the arrow keys and Enter: 32',
    // then 24'. The arrow keys alone choose nothing.
    for (int i = 0; i < 20 && !holds(inventory); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(holds(inventory));
    const auto choose = [&](const QString& stock) {
        press(Qt::Key_Home);
        for (int i = 0; i < inventory->Rows() && inventory->TextMatrix(inventory->Row(), 0) != stock; ++i)
            press(Qt::Key_Down);
        ASSERT_EQ(inventory->TextMatrix(inventory->Row(), 0), stock);
        EXPECT_NE(control<ctlEditableFlexGrid>(w, "grdInStock")->TextMatrix(1, 0), stock);
        press(Qt::Key_Return);
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInStock")->TextMatrix(1, 0), stock);
    };
    choose("32'");
    EXPECT_EQ(pattern.PullLength(), 384.0f);
    choose("24'");
    EXPECT_EQ(pattern.PullLength(), 288.0f);
    saveScreenshot(*w, "frmMain-cut-blocking-by-keys");

    auto* add = control<QPushButton>(w, "cmdAddToCompleted");
    for (int i = 0; i < 30 && !holds(add); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(holds(add));
    press(Qt::Key_Space);
    ASSERT_EQ(engine().CutPatterns().Count(), completed + 1);
    const auto& added = *engine().CutPatterns().Item(completed + 1);
    EXPECT_EQ(added.PullLength(), 288.0f);
    ASSERT_EQ(added.GetNumberOfCuts(), 1);
    EXPECT_TRUE(added.cuts().front()->IsBlocking());
}

// Optimize Order... and Print... act on the order open: with none (after a
// tab switch, in a location's entry) they are off. Escape ends the entry of
// a new location as its Cancel does.
TEST_F(CounterDay, OrderButtonsAreOffWithNoOrderAndEscapeEndsANewLocation) {
    auto* optimize = control<QPushButton>(w, "cmdOptimizeOrder");
    auto* print = control<QPushButton>(w, "cmdPrint");
    mainTabs()->setCurrentIndex(0);
    auto* customers = control<QListWidget>(w, "lstCustomer");
    auto* locations = control<QListWidget>(w, "lstLocation");
    customers->setCurrentRow(0);
    locations->setCurrentRow(0);
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    orders->setRow(0);
    orders->setRow(1);
    ASSERT_TRUE(w->ordersTab().order());
    ASSERT_TRUE(optimize->isEnabled() && print->isEnabled());
    mainTabs()->setCurrentIndex(2);
    mainTabs()->setCurrentIndex(0);
    ASSERT_EQ(w->ordersTab().order(), nullptr);
    EXPECT_FALSE(optimize->isEnabled()) << "after a tab switch";
    EXPECT_FALSE(print->isEnabled()) << "after a tab switch";

    const int listed = locations->count();
    activate(w);
    clickButton(control<QPushButton>(w, "cmdAddLocation"));
    ASSERT_EQ(w->ordersTab().mode(), 4);
    EXPECT_FALSE(optimize->isEnabled()) << "in a new location's entry";
    EXPECT_FALSE(print->isEnabled()) << "in a new location's entry";
    typeInto(control<ctlTextBoxPlus>(w, "txtLocation"), "Back lot");
    saveScreenshot(*w, "frmMain-orders-new-location");
    press(Qt::Key_Escape);
    EXPECT_EQ(w->ordersTab().mode(), 1) << "Escape left the entry open";
    EXPECT_EQ(focus(), control<QPushButton>(w, "cmdAddLocation")) << "the focus is left in " << focus()->objectName().toStdString();
    EXPECT_EQ(locations->count(), listed);
    EXPECT_TRUE(stored("SELECT COUNT(*) FROM Location WHERE Name = 'Back lot'").toInt() == 0);
    EXPECT_FALSE(optimize->isEnabled());
    EXPECT_FALSE(print->isEnabled());
}

// ---- Where the focus goes back ---------------------------------------------------

// A button of the main window that opens a window, pressed by Space: when the
// window closes, the main window takes the keys again with the focus on that
// button, whether the window was cancelled or did its work.
TEST_F(CounterDay, TheFocusGoesBackToTheButtonThatOpenedAWindow) {
    struct Case {
        const char* button;
        int tab;
        std::function<void()> prepare;
        // Closes the window that opened (Escape where none is given).
        std::function<void(QWidget&)> close = {};
    };
    const auto escape = [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); };
    const auto openD1001 = [this] { openOrder(*w, "D-1001"); };
    const std::vector<Case> cases = {
        {"cmdPrint", 0, openD1001},
        {"cmdFind", 0, {}},
        {"cmdSelectProductForDetail", 0, [&] {
             openD1001();
             control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
         }},
        {"cmdAddToSelectedOrders", 1, {},
         [](QWidget& picker) {
             auto* list = control<QListWidget>(picker, "lstAvailableOrders");
             ASSERT_GT(list->count(), 0);
             list->item(0)->setCheckState(Qt::Checked);
             clickButton(control<QPushButton>(picker, "cmdOK"));
         }},
        {"cmdCutPrefs", 1, {}},
        {"cmdViewOrders", 2, {}},
        {"cmdPrintInv", 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        mainTabs()->setCurrentIndex(c.tab);
        ASSERT_EQ(mainTabs()->currentIndex(), c.tab);
        if (c.prepare)
            c.prepare();
        activate(w);
        auto* button = control<QPushButton>(w, c.button);
        ASSERT_TRUE(button->isEnabled());
        button->setFocus(Qt::TabFocusReason);
        bool shown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* window = QApplication::activeModalWidget();
            if (!window || shown)
                return;
            shown = true;
            if (c.close)
                c.close(*window);
            else
                escape(*window);
        });
        watch.start(10);
        press(Qt::Key_Space);
        watch.stop();
        EXPECT_TRUE(shown) << "no window opened";
        EXPECT_TRUE(QTest::qWaitForWindowActive(w)) << "the main window does not take the keys again";
        EXPECT_TRUE(w->isEnabled());
        EXPECT_EQ(focus(), button) << "the focus is on " << (focus() ? focus()->objectName().toStdString() : "nothing");
        if (w->ordersTab().order())
            clickButton(control<QPushButton>(w, "cmdCancelOrder"));
    }
}

// Cancel Order greys itself and the order's boxes lock: the focus goes to the
// orders, where the next one is picked, not into a locked box.
TEST_F(CounterDay, CancelOrderLeavesTheFocusOnTheOrders) {
    openOrder(*w, "D-1001");
    activate(w);
    auto* cancel = control<QPushButton>(w, "cmdCancelOrder");
    cancel->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_EQ(w->ordersTab().order(), nullptr);
    EXPECT_TRUE(holds(control<ctlEditableFlexGrid>(w, "grdOrder")))
        << "the focus is on " << (focus() ? focus()->objectName().toStdString() : "nothing");
}

// Cut Optimize by its access key (README steps 2 and 6): the run greys the
// window while it works, and then the keys are on the completed cuts it
// shows; the next arrow key moves in them and asks nothing of the tabs.
TEST_F(CounterDay, AfterCutOptimizeByKeysTheFocusIsOnTheCompletedCuts) {
    mainTabs()->setCurrentIndex(1);
    ASSERT_EQ(mainTabs()->currentIndex(), 1);
    addToCut("D-1001");
    ASSERT_EQ(cutPages()->currentIndex(), 0);
    activate(w);
    press(Qt::Key_C, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine().CutPatterns().Count() > 0 && w->centralWidget()->isEnabled(); }, 10000))
        << "Alt+C ran no cut";
    activate(w);  // as the desktop gives the keys back once the progress window has gone
    ASSERT_EQ(cutPages()->currentIndex(), 2) << "nothing remains: the completed cuts show";
    auto* pulls = control<ctlEditableFlexGrid>(w, "grdPull");
    EXPECT_TRUE(holds(pulls)) << "the focus is on " << (focus() ? focus()->objectName().toStdString() : "nothing");
    saveScreenshot(*w, "frmMain-cut-focus-after-cut-optimize");
    const auto asked = session.prompter.questions.size();
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    EXPECT_EQ(session.prompter.questions.size(), asked) << "an arrow key asked " << session.prompter.questions.back().text.toStdString();
    EXPECT_EQ(mainTabs()->currentIndex(), 1);
    EXPECT_EQ(cutPages()->currentIndex(), 2);
    EXPECT_TRUE(holds(pulls));
}

// Remove, reached by Tab from the order and pressed by Space, takes the only
// selected order away: with a plan, after Alt+Y in the question's box, and
// without one, asked nothing. Remove greys itself and the keys are on Add...,
// where the next order is picked, never on a tab strip.
TEST_F(CounterDay, AfterRemovingTheLastSelectedOrderTheFocusIsOnAdd) {
    WidgetPrompter screen;
    for (const bool withPlan : {false, true}) {
        SCOPED_TRACE(withPlan ? "with a plan" : "without a plan");
        if (withPlan) {
            cutFirstOrder();
        } else {
            mainTabs()->setCurrentIndex(1);
            ASSERT_EQ(mainTabs()->currentIndex(), 1);
            addToCut("D-1001");
            ASSERT_EQ(engine().CutPatterns().Count(), 0);
        }
        auto* selected = control<ctlEditableFlexGrid>(w, "grdSelectedOrders");
        ASSERT_EQ(selected->Rows(), 2);
        activate(w);
        clickCell(selected, 1);
        auto* remove = control<QPushButton>(w, "cmdRemoveSelectedOrder");
        for (int i = 0; i < 4 && focus() != remove; ++i)
            press(Qt::Key_Tab);
        ASSERT_EQ(focus(), remove) << "Tab from the order does not reach Remove";
        session.prompter.shownBy = &screen;
        std::optional<ShownWatch> question;
        if (withPlan)
            question.emplace(whenShown<QMessageBox>([](QMessageBox& box) {
                activate(&box);
                saveScreenshot(box, "frmMain-cut-remove-question");
                QTest::keyClick(&box, Qt::Key_Y, Qt::AltModifier);
                EXPECT_TRUE(QTest::qWaitFor([&] { return !box.isVisible(); }, 5000)) << "Alt+Y left the question open";
            }));
        const auto asked = session.prompter.questions.size();
        press(Qt::Key_Space);
        EXPECT_EQ(selected->Rows(), 1) << "Remove removed nothing";
        question.reset();
        session.prompter.shownBy = nullptr;
        EXPECT_EQ(session.prompter.questions.size(), asked + (withPlan ? 1u : 0u));
        activate(w);  // as the desktop gives the keys back once the question has gone
        EXPECT_FALSE(remove->isEnabled());
        EXPECT_EQ(focus(), control<QPushButton>(w, "cmdAddToSelectedOrders"))
            << "the focus is on " << (focus() ? focus()->objectName().toStdString() : "nothing");
        saveScreenshot(*w, withPlan ? "frmMain-cut-focus-after-remove-with-plan" : "frmMain-cut-focus-after-remove");
    }
}

// Print... and the product picker fail as they open (the user defaults they
// read from have lost their table): the operator is told, and the main window
// that was set aside for them is enabled again, menus included, with the
// focus on the button.
TEST_F(CounterDay, TheMainWindowIsEnabledAfterPrintAndTheProductPickerFail) {
    const QString defaults = session.app().UserPath() + "DEFAULTS.STM";
    const auto putAway = [&](bool away) {
        auto db = db::Database::open(defaults);
        db.execute(away ? QStringLiteral("ALTER TABLE \"Default Settings\" RENAME TO \"Put Away\"")
                        : QStringLiteral("ALTER TABLE \"Put Away\" RENAME TO \"Default Settings\""));
    };
    openOrder(*w, "D-1001");
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    for (const char* name : {"cmdPrint", "cmdSelectProductForDetail"}) {
        SCOPED_TRACE(name);
        activate(w);
        auto* button = control<QPushButton>(w, name);
        button->setFocus(Qt::TabFocusReason);
        session.prompter.messages.clear();
        putAway(true);
        press(Qt::Key_Space);
        putAway(false);
        EXPECT_EQ(session.prompter.messages.size(), 1u) << "the failure is not told";
        EXPECT_TRUE(w->isEnabled()) << "the main window is left disabled";
        EXPECT_TRUE(w->menuBar()->isEnabled());
        EXPECT_TRUE(control<QAction>(w, "mnuToolsDefaults")->isEnabled());
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
        EXPECT_EQ(focus(), button);
    }
    // The window works on: the picker opens and closes.
    const auto pickerShown = whenShown<QDialog>([](QDialog* picker) { QTest::keyClick(picker, Qt::Key_Escape); });
    press(Qt::Key_Space);
}

// ---- The desktop font ------------------------------------------------------------

// At the desktop's size the main window's grids use their whole width, the
// last column taking the room the others leave, and none hides a column
// behind a scroll bar.
TEST_F(CounterDay, TheMainWindowsGridsFillTheirWidthWithEveryColumnInSight) {
    const auto check = [&](const char* name) {
        auto* grid = control<ctlEditableFlexGrid>(w, name);
        ASSERT_TRUE(grid && grid->isVisible()) << name;
        QApplication::processEvents();
        QTableWidget* table = grid->grid();
        int used = 0;
        for (int c = 0; c < table->columnCount(); ++c)
            if (!table->isColumnHidden(c))
                used += table->columnWidth(c);
        EXPECT_GE(used, table->viewport()->width()) << name << " leaves part of its width grey";
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << name << " keeps a column behind its scroll bar";
    };
    mainTabs()->setCurrentIndex(0);
    control<QListWidget>(w, "lstCustomer")->setCurrentRow(0);
    control<QListWidget>(w, "lstLocation")->setCurrentRow(0);
    saveScreenshot(*w, "frmMain-orders-at-desktop-size");
    check("grdOrder");

    cutFirstOrder();
    for (int page : {0, 2}) {
        clickTab(cutPages(), page);
        saveScreenshot(*w, QStringLiteral("frmMain-cut-page-%1-at-desktop-size").arg(page));
        check("grdSelectedOrders");
        check(page == 0 ? "grdCutOrder" : "grdPull");
    }
}

// ---- Assistive tools ------------------------------------------------------------

// The cut tab of an operator without the right is drawn disabled, and read
// out as unavailable.
TEST(CounterDayRights, ATabDrawnDisabledIsReadOutAsUnavailable) {
    MainWindowSession session(MainWindowSession::Operators::One, [](const db::DatabaseLocation& dealer) {
        db::Database::open(dealer).execute("UPDATE Operator SET CutRights = 0 WHERE Login = 'admin'");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    QTabBar* bar = control<QTabWidget>(session.window(), "tabMain")->tabBar();
    ASSERT_FALSE(bar->isTabEnabled(1));
    QAccessibleInterface* strip = QAccessible::queryAccessibleInterface(bar);
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->childCount(), 3);
    QAccessibleInterface* cut = strip->child(1);
    EXPECT_EQ(cut->role(), QAccessible::PageTab);
    EXPECT_EQ(cut->text(QAccessible::Name), bar->tabText(1));
    EXPECT_TRUE(cut->state().disabled);
    EXPECT_FALSE(strip->child(0)->state().disabled);
    EXPECT_TRUE(strip->child(bar->currentIndex())->state().selected);
}

}  // namespace
}  // namespace plankora::test
