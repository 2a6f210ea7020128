// The main window by keyboard alone and through the accessibility tree: Tab
// and Shift+Tab, Enter and Escape, where the focus lands, and the names
// assistive tools read.

#include "mainwindow/OrdersTab.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "mainwindow/testsupport/AccessibleNames.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "controls/frmProducts.h"
#include "core/testsupport/Screenshot.h"
#include "model/CCustomer.h"
#include "model/CProductGroup.h"
#include "settings/frmDefaults.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace plankora::test {
namespace {

QWidget* focus() { return QApplication::focusWidget(); }
// The control holds the keyboard focus, itself or in one of its parts.
bool holds(QWidget* control) { return focus() && (focus() == control || control->isAncestorOf(focus())); }
std::string focusName() {
    QWidget* f = focus();
    if (!f)
        return "(nothing)";
    std::string name = f->objectName().toStdString() + (f->isVisible() ? "" : " (hidden)");
    for (QWidget* p = f->parentWidget(); p; p = p->parentWidget())
        name = p->objectName().toStdString() + "/" + name;
    return name;
}
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ASSERT_NE(focus(), nullptr);
    QTest::keyClick(focus(), static_cast<Qt::Key>(key), modifiers);
}
void tab() { press(Qt::Key_Tab); }
void backTab() { press(Qt::Key_Backtab, Qt::ShiftModifier); }

// The main window on a new installation with a small catalogue: a cuttable
// group with one product by SKU, and a group of hangers sold whole, whose
// length box locks once one is picked.
class KeyboardFirst : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        session.dealerExecute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable, SawKerf) VALUES"
                              " (9001, 'Test Joists', 0, 1, 0.125), (9003, 'Test Hangers', 0, 0, 0)");
        session.dealerExecute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\") VALUES"
                              " (9010, 9001, 'Joist TJ 9.5', 'TJ95'), (9030, 9003, 'Hanger X', NULL)");
        session.dealerExecute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                              " (9100, '', 288, 9010, 9001, 5), (9300, 'HX1', 0, 9030, 9003, 40)");
        // Rows as the program writes them: with their stamps, so they can be saved.
        session.dealerExecute("UPDATE ProductGroups SET LastModifiedBy = 3, LastModified = ? WHERE ProductGroupID = 9001",
                              {QDateTime::currentDateTime()});
        session.app().ProductGroups().Refresh();
        w = session.window();
        activate(w);
        control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);
    }

    static void type(ctlTextBoxPlus* box, const QString& text) { typeInto(box, text); }
    static void click(QAbstractButton* button) { clickButton(button); }

    // A customer and its location, each saved by Enter in the entry.
    void addCustomerAndLocationByEnter() {
        click(control<QPushButton>(w, "cmdAddCustomer"));
        EXPECT_TRUE(holds(control<ctlTextBoxPlus>(w, "txtCustomerName"))) << focusName();
        type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Northwood Builders");
        press(Qt::Key_Return);
        ASSERT_EQ(w->ordersTab().mode(), 1) << "Enter in the customer's name saves it";
        click(control<QPushButton>(w, "cmdAddLocation"));
        type(control<ctlTextBoxPlus>(w, "txtLocation"), "Main yard");
        type(control<ctlTextBoxPlus>(w, "txtLocationCity"), "Springfield");
        press(Qt::Key_Enter);  // the number pad's Enter as well
        ASSERT_EQ(w->ordersTab().mode(), 1) << "Enter in the location's city saves it";
        ASSERT_TRUE(w->ordersTab().location());
    }
    // A new order with one joist item, left in the item entry.
    void startOrderWithItem() {
        click(control<QPushButton>(w, "cmdAddOrder"));
        control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
        type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "K-1");
        control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "3");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), "120");
        click(control<QPushButton>(w, "cmdAddOrderItem"));
        ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 2);
    }
    // The hanger picked through the product picker: its length box locks.
    void pickHanger() {
        const auto productsShown = whenShown<frmProducts>([](frmProducts& picker) {
            if (picker.chkShowInventory->isChecked())
                picker.chkShowInventory->click();
            auto& p = picker.picker();
            const auto rowNamed = [](const ProductPicker::List& list, const QString& text) {
                for (int i = 0; i < list.dataRows(); ++i)
                    if (list.rows[static_cast<size_t>(i)].text.contains(text))
                        return i + 1;
                return 0;
            };
            picker.grdGroups->setRow(rowNamed(p.groups(), "Test Hangers"));
            picker.grdProducts->setRow(rowNamed(p.products(), "Hanger X"));
            picker.grdInv->setRow(rowNamed(p.lengths(), "HX1"));
            picker.cmdOK->click();
        });
        control<QPushButton>(w, "cmdSelectProductForDetail")->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Space);
        ASSERT_TRUE(control<ctlTextBoxPlus>(w, "txtOrderLength")->Locked());
        // The window takes the keys again once the picker has gone.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }

    MainWindowSession session;
    frmMain* w = nullptr;
};

TEST_F(KeyboardFirst, EnterSavesTheCustomerAndTheLocationAndAddPutsTheFocusInTheNewOrder) {
    addCustomerAndLocationByEnter();
    EXPECT_EQ(control<QListWidget>(w, "lstCustomer")->count(), 1);
    EXPECT_EQ(control<QListWidget>(w, "lstLocation")->count(), 1);

    // Orders > Add: the next keystroke goes into the new order's entry.
    control<ctlEditableFlexGrid>(w, "grdOrder")->setFocus(Qt::OtherFocusReason);
    click(control<QPushButton>(w, "cmdAddOrder"));
    ASSERT_EQ(w->ordersTab().mode(), 6);
    QWidget* f = focus();
    ASSERT_NE(f, nullptr) << "after Add some box has the focus";
    EXPECT_TRUE(control<QGroupBox>(w, "fraShipAddress")->isAncestorOf(f)) << focusName();
    EXPECT_TRUE(f->isVisible());
    if (!control<QCheckBox>(w, "chkAutoNumber")->isChecked()) {
        EXPECT_TRUE(holds(control<ctlTextBoxPlus>(w, "txtOrderNumber"))) << focusName();
    }
    saveScreenshot(*w, "frmMain-keyboard-after-add-order");
}

TEST_F(KeyboardFirst, TabAndShiftTabAroundTheItemEntryAndTheDescription) {
    addCustomerAndLocationByEnter();
    startOrderWithItem();
    // The picker closes: the focus is back in the item entry.
    pickHanger();
    EXPECT_TRUE(control<QWidget>(w, "elaOrderDetails")->isAncestorOf(focus())) << focusName();
    EXPECT_TRUE(holds(control<ctlTextBoxPlus>(w, "txtOrderQty")))
        << "the quantity is what the hanger still needs: " << focusName();

    // A locked length is passed over both ways.
    control<ctlTextBoxPlus>(w, "txtOrderQty")->setFocus(Qt::TabFocusReason);
    tab();
    EXPECT_TRUE(holds(control<ctlTextBoxPlus>(w, "txtOrderSku"))) << focusName();
    backTab();
    EXPECT_TRUE(holds(control<ctlTextBoxPlus>(w, "txtOrderQty")))
        << "Shift+Tab from the product # reaches Qty: " << focusName();
    backTab();
    EXPECT_FALSE(holds(control<ctlTextBoxPlus>(w, "txtOrderQty"))) << focusName();
    EXPECT_FALSE(holds(control<ctlTextBoxPlus>(w, "txtOrderLength")));

    // The description takes text but not Tab; Shift+Tab from it goes into
    // the items grid and a second one out of it.
    control<QPlainTextEdit>(w, "txtDescription")->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(control<QPlainTextEdit>(w, "txtDescription"), "Deliver at the back");
    tab();
    EXPECT_EQ(control<QPlainTextEdit>(w, "txtDescription")->toPlainText(), "Deliver at the back");
    EXPECT_FALSE(holds(control<QPlainTextEdit>(w, "txtDescription"))) << focusName();
    control<QPlainTextEdit>(w, "txtDescription")->setFocus(Qt::TabFocusReason);
    backTab();
    EXPECT_TRUE(holds(control<ctlEditableFlexGrid>(w, "grdOrderDetails"))) << focusName();
    backTab();
    EXPECT_FALSE(holds(control<ctlEditableFlexGrid>(w, "grdOrderDetails")))
        << "Shift+Tab leaves the grid: " << focusName();
    EXPECT_FALSE(holds(control<QPlainTextEdit>(w, "txtDescription"))) << focusName();
    // Tab from the grid goes on to the description.
    control<ctlEditableFlexGrid>(w, "grdOrderDetails")->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(holds(control<ctlEditableFlexGrid>(w, "grdOrderDetails")));
    tab();
    EXPECT_TRUE(holds(control<QPlainTextEdit>(w, "txtDescription"))) << focusName();
    saveScreenshot(*w, "frmMain-keyboard-item-entry");
}

// A blocking item by keys alone, its product chosen in the picker: the
// picker gives the focus back to the entry's next field, Blocking, and Tab
// from the length reaches Add Item.
TEST_F(KeyboardFirst, AnItemTypedAheadGetsItsProductFromThePickerAndTabReachesAddItem) {
    addCustomerAndLocationByEnter();
    startOrderWithItem();
    auto* items = control<ctlEditableFlexGrid>(w, "grdOrderDetails");
    const int rows = items->Rows();
    auto* length = control<ctlTextBoxPlus>(w, "txtOrderLength");
    auto* pick = control<QPushButton>(w, "cmdSelectProductForDetail");
    auto* blocking = control<QCheckBox>(w, "chkBlocking");
    auto* add = control<QPushButton>(w, "cmdAddOrderItem");
    type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "6");
    tab();
    ASSERT_TRUE(holds(length)) << focusName();
    QTest::keyClicks(focus(), "2'");
    for (int i = 0; i < 5 && !holds(pick); ++i)
        tab();
    ASSERT_TRUE(holds(pick)) << focusName();
    const auto pickerShown = whenShown<frmProducts>([](frmProducts& picker) {
        picker.grdGroups->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
        for (int i = 0; i < 10 && picker.grdGroups->TextMatrix(picker.grdGroups->Row(), 0) != "Test Joists"; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(picker.grdProducts->TextMatrix(picker.grdProducts->Row(), 0), "Joist TJ 9.5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w)) << "the window did not take the keys again";
    EXPECT_TRUE(holds(blocking)) << "the focus after the picker is on " << focusName();
    press(Qt::Key_Space);
    EXPECT_TRUE(blocking->isChecked());
    // Back to the length and on by Tab to Add Item.
    for (int i = 0; i < 5 && !holds(length); ++i)
        backTab();
    ASSERT_TRUE(holds(length)) << focusName();
    for (int i = 0; i < 5 && !holds(add); ++i)
        tab();
    ASSERT_TRUE(holds(add)) << "Tab from Length never reached Add Item: " << focusName();
    press(Qt::Key_Space);
    ASSERT_EQ(items->Rows(), rows + 1);
    EXPECT_EQ(items->TextMatrix(rows, 0), "6");
    EXPECT_EQ(items->TextMatrix(rows, 4), "Yes");
    saveScreenshot(*w, "frmMain-keyboard-blocking-item-through-picker");
}

// The picker remembers where the operator was looking however it closes:
// browsed by keys to another group and left by Escape, it opens there next.
TEST_F(KeyboardFirst, AProductPickerBrowsedToAnotherGroupAndCancelledOpensThereNextTime) {
    addCustomerAndLocationByEnter();
    startOrderWithItem();
    auto* pick = control<QPushButton>(w, "cmdSelectProductForDetail");
    QString shownFirst, shownNext;
    const auto browsed = whenShown<frmProducts>([&](frmProducts& picker) {
        picker.grdGroups->setFocus(Qt::TabFocusReason);
        shownFirst = picker.grdGroups->TextMatrix(picker.grdGroups->Row(), 0);
        for (int i = 0; i < 10 && picker.grdGroups->TextMatrix(picker.grdGroups->Row(), 0) != "Test Hangers"; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        ASSERT_EQ(picker.grdGroups->TextMatrix(picker.grdGroups->Row(), 0), "Test Hangers");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    });
    pick->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    ASSERT_TRUE(browsed.shown());
    ASSERT_NE(shownFirst, "Test Hangers");
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const auto again = whenShown<frmProducts>([&](frmProducts& picker) {
        shownNext = picker.grdGroups->TextMatrix(picker.grdGroups->Row(), 0);
        QTest::keyClick(&picker, Qt::Key_Escape);
    });
    pick->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_EQ(shownNext, "Test Hangers");
}

// "Only Show Products with Inventory" ticked and cleared by Space in the
// picker: the lists fill again, and the focus stays on the tick box, so that
// a second Space clears it.
TEST_F(KeyboardFirst, SpaceOnTheInventoryTickInThePickerKeepsTheFocusOnIt) {
    addCustomerAndLocationByEnter();
    startOrderWithItem();
    bool ticked = false;
    const auto picker = whenShown<frmProducts>([&](frmProducts& dialog) {
        activate(&dialog);
        QCheckBox* tick = dialog.chkShowInventory;
        tick->setFocus(Qt::TabFocusReason);
        const bool was = tick->isChecked();
        for (int i = 1; i <= 2; ++i) {
            press(Qt::Key_Space);
            EXPECT_EQ(tick->isChecked(), i == 1 ? !was : was) << "Space number " << i;
            EXPECT_EQ(focus(), tick) << "after Space number " << i << " the focus is on " << focusName();
        }
        ticked = true;
        QTest::keyClick(focus(), Qt::Key_Escape);
    });
    control<QPushButton>(w, "cmdSelectProductForDetail")->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Space);
    EXPECT_TRUE(ticked);
}

// Every enabled control of the cut tab is reached by Tab in turn, the notes
// pass Tab on, and Tab goes on from the tab to the main tabs; Shift+Tab
// walks the same way back.
TEST_F(KeyboardFirst, TabWalksTheCutTabAndLeavesIt) {
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(1);
    QApplication::processEvents();
    QWidget* page = control<QWidget>(w, "elaCutOptimization");
    QTabBar* mainTabs = control<QTabWidget>(w, "tabMain")->tabBar();
    auto walk = [&](bool forward) {
        std::vector<QWidget*> seen;
        mainTabs->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        for (int i = 0; i < 80; ++i) {
            forward ? tab() : backTab();
            QWidget* f = focus();
            if (f == mainTabs || !page->isAncestorOf(f))
                break;
            if (seen.empty() || seen.back() != f)
                seen.push_back(f);
        }
        return seen;
    };
    const std::vector<QWidget*> forward = walk(true);
    EXPECT_EQ(focus(), mainTabs) << "Tab leaves the cut tab for the main tabs: " << focusName();
    const std::vector<QWidget*> backward = walk(false);
    EXPECT_EQ(focus(), mainTabs) << focusName();
    ASSERT_FALSE(forward.empty());
    auto reached = [](const std::vector<QWidget*>& walked, QWidget* control) {
        for (QWidget* f : walked)
            if (f == control || control->isAncestorOf(f))
                return true;
        return false;
    };
    for (QWidget* control : {static_cast<QWidget*>(control<QPlainTextEdit>(w, "txtCutNotes")),
                             static_cast<QWidget*>(control<QPlainTextEdit>(w, "txtShippingTicketNotes")),
                             static_cast<QWidget*>(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")),
                             static_cast<QWidget*>(control<QPushButton>(w, "cmdCutOptimize"))}) {
        if (!control->isEnabled() || !control->isVisible())
            continue;
        EXPECT_TRUE(reached(forward, control)) << control->objectName().toStdString();
        EXPECT_TRUE(reached(backward, control)) << control->objectName().toStdString();
    }
    // Every button and box the walk met, it met once each way.
    EXPECT_EQ(std::set<QWidget*>(forward.begin(), forward.end()).size(), forward.size());

    // The notes take text, not Tab.
    control<QPlainTextEdit>(w, "txtCutNotes")->setFocus(Qt::TabFocusReason);
    if (control<QPlainTextEdit>(w, "txtCutNotes")->isEnabled()) {
        QTest::keyClicks(control<QPlainTextEdit>(w, "txtCutNotes"), "Top shelf");
        tab();
        EXPECT_EQ(control<QPlainTextEdit>(w, "txtCutNotes")->toPlainText(), "Top shelf");
        EXPECT_TRUE(holds(control<QPlainTextEdit>(w, "txtShippingTicketNotes")) ||
                    !holds(control<QPlainTextEdit>(w, "txtCutNotes")))
            << focusName();
    }
    saveScreenshot(*w, "frmMain-keyboard-cut-tab");
}

// An editable grid in a dialog: Escape in a cell takes back that cell's
// typing only and Enter ends the cell's edit; neither closes the dialog.
TEST_F(KeyboardFirst, EscapeInACellCancelsItsEditAndEnterEndsItBothInsideTheDialog) {
    bool ran = false;
    const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults& dialog) {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        ctlEditableFlexGrid* g = dialog.grdCutGroups;
        int row = -1;
        for (int r = g->FixedRows(); r < g->Rows(); ++r)
            if (g->TextMatrix(r, 0).toInt() == 9001)
                row = r;
        ASSERT_GT(row, 0);
        const QString kerf = g->TextMatrix(row, 3);
        const QRect cell = g->grid()->visualRect(g->grid()->model()->index(row - g->FixedRows(), 3 - g->FixedCols()));
        QTest::mouseClick(g->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_TRUE(g->inEditMode());
        QTest::keyClicks(focus(), "0.5");
        press(Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible()) << "Escape in a cell leaves the dialog open";
        EXPECT_TRUE(g->inEditMode());
        EXPECT_EQ(g->editor()->text(), kerf);
        EXPECT_EQ(g->TextMatrix(row, 3), kerf);
        EXPECT_FALSE(dialog.cmdApply->isEnabled()) << "nothing is left to apply";
        QTest::keyClicks(focus(), "0.25");
        saveScreenshot(dialog, "frmDefaults-keyboard-cell-edit");
        // Enter ends the edit in the grid: the cell takes the kerf, the row
        // is reported, the dialog stays open for more.
        press(Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible()) << "Enter in a cell is no OK";
        EXPECT_EQ(g->TextMatrix(row, 3), g->editor()->text());
        EXPECT_NE(g->TextMatrix(row, 3), kerf);
        EXPECT_TRUE(dialog.cmdApply->isEnabled());
        // Enter on OK, reached by Tab, applies it.
        dialog.cmdOK->setFocus(Qt::TabFocusReason);
        press(Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ran = true;
    });
    control<QAction>(w, "mnuToolsDefaults")->trigger();
    ASSERT_TRUE(ran);
    for (const auto& m : session.prompter.messages)
        ADD_FAILURE() << m.text.toStdString();
    EXPECT_FLOAT_EQ(session.app().ProductGroups().find(CProductGroupsCollection::keyOf(9001))->SawKerf(), 0.25f);
}

// PageUp, PageDown, Home and End move the cell while a cell is edited, and
// typing into a cell the grid has scrolled away brings it back into view.
TEST_F(KeyboardFirst, CellMovesByPageAndEndsAndTypingFollowsTheScrolledCell) {
    ctlEditableFlexGrid g;
    g.setCols(4);
    g.setRows(60);
    for (int c = 1; c < 4; ++c)
        g.setColIsEditable(c, true);
    g.resize(360, 200);
    g.show();
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    g.setFocus(Qt::TabFocusReason);
    g.setRow(1);
    g.setCol(2);
    ASSERT_TRUE(g.inEditMode());
    press(Qt::Key_PageDown);
    EXPECT_GT(g.Row(), 2);
    EXPECT_EQ(g.Col(), 2);
    const int paged = g.Row();
    press(Qt::Key_PageUp);
    EXPECT_EQ(g.Row(), 1);
    press(Qt::Key_End);
    EXPECT_EQ(g.Col(), 3);
    press(Qt::Key_Home);
    EXPECT_EQ(g.Col(), 1);
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Row(), 59);
    press(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_TRUE(g.inEditMode());
    EXPECT_GT(paged, 1);

    // The wheel scrolls the edited row away; the next key brings it back.
    g.setTopRow(40);
    ASSERT_FALSE(g.RowIsVisible(1));
    QTest::keyClicks(focus(), "7");
    EXPECT_TRUE(g.RowIsVisible(1));
    EXPECT_TRUE(g.editor()->isVisible());
    EXPECT_EQ(g.editor()->text(), "7");
    EXPECT_TRUE(g.rect().contains(g.editor()->geometry().center()));
}

// ---- Names for assistive tools ----------------------------------------------

TEST(AccessibleNames, EveryInputListGridAndButtonOfTheLoginAndEveryTabHasItsOwnName) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    bool walked = false;
    ASSERT_TRUE(session.startAgain([&walked](frmSplash& splash) {
        const std::set<QString> login = expectNamed(splash, "login");
        EXPECT_EQ(login.count("input: " + accessibleNameOf(*splash.txtPassword)), 1u);
        EXPECT_FALSE(accessibleNameOf(*splash.txtPassword).isEmpty());
        QAccessibleInterface* user = QAccessible::queryAccessibleInterface(splash.txtUserName->innerTextBox());
        EXPECT_TRUE(user->text(QAccessible::Name).contains("User", Qt::CaseInsensitive)) << user->text(QAccessible::Name).toStdString();
        walked = true;
        splash.txtUserName->innerTextBox()->setFocus();
        splash.txtUserName->innerTextBox()->clear();
        splash.txtPassword->innerTextBox()->clear();
        QTest::keyClicks(splash.txtUserName->innerTextBox(), "admin");
        QTest::keyClicks(splash.txtPassword->innerTextBox(), MainWindowSession::firstAdministratorPassword());
        QTest::keyClick(splash.txtPassword->innerTextBox(), Qt::Key_Return);
    }));
    ASSERT_TRUE(walked);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain* w = session.window();
    w->resize(1280, 900);
    for (int t = 0; t < control<QTabWidget>(w, "tabMain")->count(); ++t) {
        control<QTabWidget>(w, "tabMain")->setCurrentIndex(t);
        QApplication::processEvents();
        QWidget* page = control<QTabWidget>(w, "tabMain")->widget(t);
        if (page == control<QWidget>(w, "elaOrders")) {
            for (int i = 0; i < control<QTabWidget>(w, "tabOrderInfo")->count(); ++i) {
                control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(i);
                QApplication::processEvents();
                const std::set<QString> names =
                    expectNamed(*page, control<QTabWidget>(w, "tabMain")->tabText(t) + " / " +
                                           control<QTabWidget>(w, "tabOrderInfo")->tabText(i));
                // The walk meets the controls that went unnamed before.
                for (const char* expected : {"list: Customers", "list: Locations", "grid: Orders", "button: Add Customer",
                                             "button: Add Order"})
                    EXPECT_EQ(names.count(expected), 1u) << expected;
                EXPECT_EQ(names.count("input: " + accessibleNameOf(*control<QDateEdit>(w, "dtpHistoryCutoffDate"))),
                          1u);
                EXPECT_NE(accessibleNameOf(*control<QDateEdit>(w, "dtpHistoryCutoffDate")),
                          control<QGroupBox>(w, "fraOrder")->title());
                if (i == 0) {
                    const QString city = QString(control<QLabel>(w, "lblCustAddCity")->text()).remove(':');
                    EXPECT_EQ(names.count("input: Customer " + city), 1u) << city.toStdString();
                    EXPECT_EQ(names.count("input: Ship To " + city), 1u);
                } else {
                    EXPECT_EQ(names.count("input: Qty"), 1u);
                    EXPECT_EQ(names.count("input: Length"), 1u);
                    EXPECT_EQ(names.count("button: Select Product"), 1u);
                }
            }
        } else {
            const std::set<QString> names = expectNamed(*page, control<QTabWidget>(w, "tabMain")->tabText(t));
            if (page == control<QWidget>(w, "elaInventory")) {
                for (const char* expected : {"grid: Product Groups", "grid: Products", "grid: Stock Lengths"})
                    EXPECT_EQ(names.count(expected), 1u) << expected;
            }
        }
    }
    // The names that said nothing before.
    auto name = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name); };
    EXPECT_EQ(name(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox()), "Length");
    EXPECT_EQ(name(control<ctlEditableFlexGrid>(w, "grdOrder")->grid()), "Orders");
    EXPECT_NE(name(control<QPushButton>(w, "cmdAddOrder")), name(control<QPushButton>(w, "cmdAddCustomer")));
}

}  // namespace
}  // namespace plankora::test
