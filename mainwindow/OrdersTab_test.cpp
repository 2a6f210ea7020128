// The orders tab of the main window, driven offscreen on a new installation.

#include "mainwindow/OrdersTab.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/OrderEntry.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "app/WidgetPrompter.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "controls/frmFind.h"
#include "controls/frmProducts.h"
#include "core/config/ProgramLog.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/testsupport/BusyPartway.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TestServer.h"
#include "core/testsupport/TestTriggers.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProductGroup.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <QAction>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace plankora::test {
namespace {

// The orders tab on a new installation with a small catalogue: a cuttable
// group with one product by SKU, and a group of hangers sold whole.
class OrdersTab : public ::testing::Test {
protected:
    OrdersTab() = default;
    explicit OrdersTab(MainWindowSession::Link link) : session{MainWindowSession::Operators::Shared, {}, link} {}

    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        addStockForOrders(session);
        w = session.window();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);
    }

    static void type(ctlTextBoxPlus* box, const QString& text) { typeInto(box, text); }
    static void click(QAbstractButton* button) { clickButton(button); }
    db::Database dealer() { return db::Database::open(session.dealerLocation()); }
    QVariant value(const QString& sql, const QVariantList& params = {}) {
        auto rs = dealer().openRecordset(sql, params);
        return rs.eof() ? QVariant() : rs.value(0);
    }
    int orderLocks() { return value("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 1").toInt(); }

    // A customer "Northwood Builders" with its location "Main yard", added
    // through the address frame.
    void addCustomerAndLocation() { enterCustomerAndLocation(*w); }
    void addOrder(const QString& number, int qty = 3) { enterOrder(*w, number, qty); }
    // A click on a row of the items grid.
    void openItemRow(int row) {
        control<ctlEditableFlexGrid>(w, "grdOrderDetails")->setRow(0);
        control<ctlEditableFlexGrid>(w, "grdOrderDetails")->setRow(row);
    }
    // A click on a row of the orders grid.
    void openOrderRow(int row) {
        control<ctlEditableFlexGrid>(w, "grdOrder")->setRow(0);
        control<ctlEditableFlexGrid>(w, "grdOrder")->setRow(row);
    }
    int rowOfOrder(const QString& number) {
        for (int r = 1; r < control<ctlEditableFlexGrid>(w, "grdOrder")->Rows(); ++r)
            if (control<ctlEditableFlexGrid>(w, "grdOrder")->TextMatrix(r, 0) == number)
                return r;
        return -1;
    }

    MainWindowSession session{MainWindowSession::Operators::Shared};
    frmMain* w = nullptr;
};

TEST_F(OrdersTab, TheDailyPathFromCustomerToSavedOrder) {
    // Browse on an empty installation.
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddCustomer")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "cmdAddLocation")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "cmdFind")->isEnabled());
    EXPECT_TRUE(control<QAction>(w, "mnuFindOrder")->isEnabled());
    saveScreenshot(*w, "frmMain-orders-browse-empty");

    // A customer: Save waits for a name.
    click(control<QPushButton>(w, "cmdAddCustomer"));
    EXPECT_EQ(w->ordersTab().mode(), 2);
    EXPECT_FALSE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());
    EXPECT_FALSE(control<QTabWidget>(w, "tabMain")->isTabEnabled(2));
    EXPECT_FALSE(control<QMenu>(w, "mnuFile")->menuAction()->isEnabled());
    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Northwood Builders");
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());
    saveScreenshot(*w, "frmMain-orders-add-customer");
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_EQ(w->ordersTab().mode(), 1);
    ASSERT_EQ(control<QListWidget>(w, "lstCustomer")->count(), 1);
    EXPECT_EQ(w->ordersTab().customer()->Name(), "Northwood Builders");
    EXPECT_EQ(value("SELECT Name FROM Customer").toString(), "Northwood Builders");

    // Its location with the bill-to address; the third country shows Zip and State.
    click(control<QPushButton>(w, "cmdAddLocation"));
    EXPECT_EQ(w->ordersTab().mode(), 4);
    type(control<ctlTextBoxPlus>(w, "txtLocation"), "Main yard");
    type(control<ctlTextBoxPlus>(w, "txtLocationAddress"), "12 Mill Road");
    type(control<ctlTextBoxPlus>(w, "txtLocationCity"), "Springfield");
    type(control<ctlTextBoxPlus>(w, "txtLocationState"), "OR");
    type(control<ctlTextBoxPlus>(w, "txtLocationZip"), "97477");
    type(control<ctlTextBoxPlus>(w, "txtLocationPhone"), "541-555-0100");
    control<QComboBox>(w, "cboLocationCountry")->setCurrentIndex(2);
    emit control<QComboBox>(w, "cboLocationCountry")->activated(2);
    EXPECT_EQ(control<QLabel>(w, "lblCustAddZip")->text(), "Zip Code:");
    EXPECT_EQ(control<QLabel>(w, "lblCustAddState")->text(), "State:");
    saveScreenshot(*w, "frmMain-orders-add-location");
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_EQ(w->ordersTab().mode(), 1);
    ASSERT_EQ(control<QListWidget>(w, "lstLocation")->count(), 1);
    EXPECT_EQ(value("SELECT a.City FROM Location l JOIN Address a ON a.AddressID = l.BillToAddressID").toString(),
              "Springfield");
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtLocationAddress")->text(), "12 Mill Road");
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddOrder")->isEnabled());
    saveScreenshot(*w, "frmMain-orders-browse");

    // A new order: the rest of the window is locked down.
    click(control<QPushButton>(w, "cmdAddOrder"));
    EXPECT_EQ(w->ordersTab().mode(), 6);
    EXPECT_EQ(w->ordersTab().itemMode(), 2);
    EXPECT_FALSE(control<QListWidget>(w, "lstCustomer")->isEnabled());
    EXPECT_FALSE(control<ctlEditableFlexGrid>(w, "grdOrder")->isEnabled());
    EXPECT_FALSE(control<QTabWidget>(w, "tabMain")->isTabEnabled(1));
    EXPECT_TRUE(control<QPushButton>(w, "cmdCancelOrder")->isEnabled());
    control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    EXPECT_FALSE(control<QPushButton>(w, "cmdSaveOrder")->isEnabled());  // no number yet
    type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "A-100");
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveOrder")->isEnabled());
    click(control<QPushButton>(w, "cmdCustAddCopy"));
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtShipTo")->text(), "Northwood Builders");
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtShippingCity")->text(), "Springfield");
    saveScreenshot(*w, "frmMain-orders-add-order");

    // Items: by SKU (in another letter case) in feet and inches...
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    EXPECT_FALSE(control<QPushButton>(w, "cmdAddOrderItem")->isEnabled());
    type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "4");
    type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "tj95");
    EXPECT_EQ(control<QLabel>(w, "lblOrderProduct")->text(), "Joist TJ 9.5");
    EXPECT_FALSE(control<QPushButton>(w, "cmdAddOrderItem")->isEnabled());  // no length yet
    type(control<ctlTextBoxPlus>(w, "txtOrderLength"), "12' 6\"");
    ASSERT_TRUE(control<QPushButton>(w, "cmdAddOrderItem")->isEnabled());
    EXPECT_FLOAT_EQ(w->ordersTab().orderItem()->DesiredLength(), 150.0f);
    click(control<QPushButton>(w, "cmdAddOrderItem"));
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 2);
    EXPECT_EQ(control<QLabel>(w, "lblStatusValue")->text(), "Entered");
    // ...the next item offers the same product; a length in millimetres...
    EXPECT_EQ(control<QLabel>(w, "lblOrderProduct")->text(), "Joist TJ 9.5");
    type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "2");
    type(control<ctlTextBoxPlus>(w, "txtOrderLength"), "2500 mm");
    // The item has the length the box will show once left: 8' 2 7/16".
    EXPECT_FLOAT_EQ(w->ordersTab().orderItem()->DesiredLength(), 98.4375f);
    click(control<QCheckBox>(w, "chkBlocking"));
    click(control<QPushButton>(w, "cmdAddOrderItem"));
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 3);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->TextMatrix(1, 2), "TJ95");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->TextMatrix(2, 4), "Yes");
    EXPECT_FALSE(control<QCheckBox>(w, "chkBlocking")->isChecked());
    // ...and a hanger chosen in the picker, whose length box locks.
    const auto productsShown = whenShown<frmProducts>([](frmProducts* picker) {
        if (picker->chkShowInventory->isChecked())
            picker->chkShowInventory->click();  // every group listed
        auto& p = picker->picker();
        const auto rowNamed = [](const ProductPicker::List& list, const QString& text) {
            for (int i = 0; i < list.dataRows(); ++i)
                if (list.rows[static_cast<size_t>(i)].text.contains(text))
                    return i + 1;
            return 0;
        };
        ASSERT_GT(rowNamed(p.groups(), "Test Hangers"), 0);
        picker->grdGroups->setRow(rowNamed(p.groups(), "Test Hangers"));
        ASSERT_GT(rowNamed(p.products(), "Hanger X"), 0);
        picker->grdProducts->setRow(rowNamed(p.products(), "Hanger X"));
        ASSERT_GT(rowNamed(p.lengths(), "HX1"), 0);
        picker->grdInv->setRow(rowNamed(p.lengths(), "HX1"));
        EXPECT_EQ(picker->SelectedLength()->Name(), "HX1");
        saveScreenshot(*picker, "frmMain-orders-product-picker");
        picker->cmdOK->click();
    });
    click(control<QPushButton>(w, "cmdSelectProductForDetail"));
    EXPECT_EQ(control<QLabel>(w, "lblOrderProduct")->text(), "HX1");
    EXPECT_TRUE(control<ctlTextBoxPlus>(w, "txtOrderLength")->Locked());
    EXPECT_FALSE(control<QCheckBox>(w, "chkBlocking")->isEnabled());
    type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "6");
    click(control<QPushButton>(w, "cmdAddOrderItem"));
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 4);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->TextMatrix(3, 3), "HX1");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->TextMatrix(3, 2), "");
    saveScreenshot(*w, "frmMain-orders-add-order-items");

    // Save: the order joins the grid and stays open under its lock.
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_EQ(w->ordersTab().mode(), 7);
    EXPECT_EQ(w->ordersTab().itemMode(), 2);
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->Rows(), 2);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->TextMatrix(1, 0), "A-100");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->TextMatrix(1, 1), "Entered");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->TextMatrix(1, 4), "<none>");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM NonCuttableOrderDetails").toInt(), 1);
    EXPECT_FLOAT_EQ(value("SELECT DesiredLength FROM CuttableOrderDetails WHERE Qty = 4").toFloat(), 150.0f);
    EXPECT_EQ(value("SELECT IsBlocking FROM CuttableOrderDetails WHERE Qty = 2").toInt(), 1);
    EXPECT_EQ(orderLocks(), 1);
    EXPECT_TRUE(control<QPushButton>(w, "cmdPrint")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "cmdOptimizeOrder")->isEnabled());
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
    saveScreenshot(*w, "frmMain-orders-edit-order");

    // An item row opens the item for editing.
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    openItemRow(1);
    EXPECT_EQ(w->ordersTab().itemMode(), 3);
    EXPECT_EQ(control<QPushButton>(w, "cmdAddOrderItem")->text(), "Save Item");
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtOrderQty")->text(), "4");
    EXPECT_TRUE(control<QPushButton>(w, "cmdDeleteOrderItem")->isEnabled());
    saveScreenshot(*w, "frmMain-orders-edit-item");
    EXPECT_TRUE(session.prompter.messages.empty());
}

// Lengths as people type them, key by key into the item entry, in every unit
// the box reads; Enter adds the item with the length the box shows then (2.5m
// shows as 8' 2 7/16"). Each unfinished text on the way may be out of range
// ("3810" feet before the "mm"): no key is dropped for that.
TEST_F(OrdersTab, LengthsTypedKeyByKeyInEveryUnitAreAddedAsTyped) {
    addCustomerAndLocation();
    click(control<QPushButton>(w, "cmdAddOrder"));
    control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "K-1");
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    const struct {
        const char* typed;
        double inches;
    } lengths[] = {
        {"3810mm", 150}, {"2.5m", 98.4375}, {"12' 6 1/2\"", 150.5}, {"150in", 150},
        {"12.5ft", 150}, {"14-3", 171},           {"10'-6\"", 126},
    };
    int rows = control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows();
    for (const auto& c : lengths) {
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "1");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), QString::fromUtf8(c.typed));
        EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtOrderLength")->text(), QString::fromUtf8(c.typed))
            << "no key was dropped";
        QTest::keyClick(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox(), Qt::Key_Return);
        ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), ++rows) << c.typed;
        const auto item =
            w->ordersTab().order()->OrderDetails().itemAt(w->ordersTab().order()->OrderDetails().Count() - 1);
        EXPECT_NEAR(item->DesiredLength(), c.inches, 1e-3) << c.typed;
    }
    EXPECT_TRUE(session.prompter.messages.empty());

    // A finished length out of range, or no length at all, is said so when
    // the entry is complete (Enter, Add Item, leaving the box), and nothing
    // is added until it is mended.
    for (const char* typed : {"10000ft", "14-"}) {
        session.prompter.messages.clear();
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "1");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), QString::fromUtf8(typed));
        QTest::keyClick(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox(), Qt::Key_Return);
        ASSERT_EQ(session.prompter.messages.size(), 1u) << typed;
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), rows) << typed;
        if (control<QPushButton>(w, "cmdAddOrderItem")->isEnabled()) {
            QTest::mouseClick(control<QPushButton>(w, "cmdAddOrderItem"), Qt::LeftButton);
            EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), rows) << typed;
        }
        EXPECT_TRUE(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox()->hasFocus()) << typed;
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), QString());  // an empty box may be left
    }
    EXPECT_EQ(session.prompter.messages.front().text, "\"14-\" is not a length. Type it as 12' 6 1/2\", 14-3, 150in, "
                                                      "12.5ft, 3810mm or 3.81m.");
    session.prompter.messages.clear();
    type(control<ctlTextBoxPlus>(w, "txtOrderLength"), "10000ft");
    QTest::keyClick(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox(), Qt::Key_Tab);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(session.prompter.messages.front().text, "The length must be from 0 to 8333' 4\".");
    EXPECT_TRUE(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox()->hasFocus());
    type(control<ctlTextBoxPlus>(w, "txtOrderLength"), "100ft");
    QTest::keyClick(control<ctlTextBoxPlus>(w, "txtOrderLength")->innerTextBox(), Qt::Key_Return);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), rows + 1);
    saveScreenshot(*w, "frmMain-orders-lengths-typed");
}

// The arithmetic the help page teaches, and fractions of a foot, typed key
// by key into the item's length: each is shown and stored as the page says.
// A text the length routine refuses is refused with a message as the entry
// is left, and no item is added for it.
TEST_F(OrdersTab, TheHelpPagesLengthFormsTypedKeyByKeyAreStoredAsThePageSays) {
    addCustomerAndLocation();
    click(control<QPushButton>(w, "cmdAddOrder"));
    control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "H-1");
    clickTab(control<QTabWidget>(w, "tabOrderInfo"), 1);
    auto* length = control<ctlTextBoxPlus>(w, "txtOrderLength");
    auto* items = control<ctlEditableFlexGrid>(w, "grdOrderDetails");
    const struct {
        const char* typed;
        const char* shown;
        double inches;
    } forms[] = {
        {"[10 6]+[2 3]", "12' 9\"", 153}, {"[10 6]-[2 3]", "8' 3\"", 99}, {"[10 6]*2", "21'", 252},
        {"[10 6]/2", "5' 3\"", 63},        {"3/4'", "9\"", 9},             {"1 1/2' 3\"", "1' 9\"", 21},
    };
    int rows = items->Rows();
    std::vector<double> stored;
    for (const auto& c : forms) {
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "1");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(length, QString::fromUtf8(c.typed));
        ASSERT_EQ(length->text(), QString::fromUtf8(c.typed)) << "no key was dropped";
        QTest::keyClick(length->innerTextBox(), Qt::Key_Tab);
        EXPECT_EQ(length->text(), QString::fromUtf8(c.shown)) << c.typed;
        click(control<QPushButton>(w, "cmdAddOrderItem"));
        ASSERT_EQ(items->Rows(), ++rows) << c.typed;
        stored.push_back(c.inches);
    }
    EXPECT_TRUE(session.prompter.messages.empty());

    for (const char* typed : {"[10 6+[2 3", "[10 6[2 3]", "3\\4", "16 3\\4", "7/8\\2"}) {
        session.prompter.messages.clear();
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "1");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(length, QString::fromUtf8(typed));
        ASSERT_EQ(length->text(), QString::fromUtf8(typed));
        QTest::keyClick(length->innerTextBox(), Qt::Key_Tab);
        ASSERT_EQ(session.prompter.messages.size(), 1u) << typed;
        EXPECT_EQ(session.prompter.messages.front().text,
                  QStringLiteral("\"%1\" is not a length. Type it as 12' 6 1/2\", 14-3, 150in, 12.5ft, 3810mm or 3.81m.")
                      .arg(QString::fromUtf8(typed)));
        EXPECT_TRUE(length->innerTextBox()->hasFocus()) << typed;
        EXPECT_EQ(length->text(), QString::fromUtf8(typed)) << "the text stays to be mended";
        if (control<QPushButton>(w, "cmdAddOrderItem")->isEnabled())
            QTest::mouseClick(control<QPushButton>(w, "cmdAddOrderItem"), Qt::LeftButton);
        EXPECT_EQ(items->Rows(), rows) << typed;
        type(length, QString());
    }
    saveScreenshot(*w, "frmMain-orders-help-page-lengths");

    session.prompter.messages.clear();
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_TRUE(session.prompter.messages.empty());
    std::vector<double> saved;
    auto rs = dealer().openRecordset("SELECT d.DesiredLength FROM CuttableOrderDetails d JOIN \"Order\" o ON o.OrderID = d.OrderID"
                                     " WHERE o.Number = 'H-1' ORDER BY d.OrderDetailsID");
    for (; !rs.eof(); rs.moveNext())
        saved.push_back(rs.value(0).toDouble());
    EXPECT_EQ(saved, stored);
}

// The item's length, refused (no length, negative, beyond its range) as it
// is left by Tab, by Enter, or as Save is pressed by its access key, for a
// new item and for an item being edited: one message box each time, the focus
// kept in the length with the text to mend, and nothing of it in the dealer
// database. A length too small to show is no length by Enter as by Tab.
TEST_F(OrdersTab, ARefusedItemLengthIsToldOnceAndNothingOfItIsStored) {
    addCustomerAndLocation();
    click(control<QPushButton>(w, "cmdAddOrder"));
    control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "R-1");
    clickTab(control<QTabWidget>(w, "tabOrderInfo"), 1);
    auto* length = control<ctlTextBoxPlus>(w, "txtOrderLength");
    auto* items = control<ctlEditableFlexGrid>(w, "grdOrderDetails");
    auto* save = control<QPushButton>(w, "cmdSaveOrder");
    const auto stored = [this] {
        std::vector<double> lengths;
        auto rs = dealer().openRecordset("SELECT d.DesiredLength FROM CuttableOrderDetails d JOIN \"Order\" o"
                                         " ON o.OrderID = d.OrderID WHERE o.Number = 'R-1' ORDER BY d.OrderDetailsID");
        for (; !rs.eof(); rs.moveNext())
            lengths.push_back(rs.value(0).toDouble());
        return lengths;
    };
    const auto entry = [this](const char* typed) {
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "1");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), QString::fromUtf8(typed));
    };

    WidgetPrompter screen;
    session.prompter.shownBy = &screen;
    const auto shownByTests = qScopeGuard([this] { session.prompter.shownBy = nullptr; });
    enum Way { Tab, Enter, SaveKey };
    const auto tryRefused = [&](bool newItem) {
        for (const Way way : {Tab, Enter, SaveKey}) {
            // No length; a text with a part left over; one without a
            // number; a length outside the range.
            for (const char* typed : {"3\\4", "10 6 8 4", "(12)", "-0' 6\"", "0 ft 200000 in"}) {
                SCOPED_TRACE(testing::Message() << typed << " left by " << way << (newItem ? " in a new item" : " in an item edited"));
                if (newItem)
                    entry(typed);
                else
                    type(length, QString::fromUtf8(typed));
                ASSERT_EQ(length->text(), QString::fromUtf8(typed)) << "no key was dropped";
                const int rows = items->Rows();
                const auto before = session.prompter.messages.size();
                MessageBoxesDismissed boxes;
                switch (way) {
                case Tab: QTest::keyClick(length->innerTextBox(), Qt::Key_Tab); break;
                case Enter: QTest::keyClick(length->innerTextBox(), Qt::Key_Return); break;
                case SaveKey: {
                    QSignalSpy pressed(save, &QPushButton::clicked);
                    QTest::keyClick(length->innerTextBox(), Qt::Key_S, Qt::AltModifier);
                    ASSERT_TRUE(pressed.wait(5000)) << "Alt+S did not press Save";
                    break;
                }
                }
                activate(w);  // as the desktop gives the keys back once the box has gone
                EXPECT_EQ(boxes.count(), 1);
                ASSERT_EQ(session.prompter.messages.size(), before + 1);
                const QString told = session.prompter.messages.back().text;
                EXPECT_TRUE(told == "The length must be from 0 to 8333' 4\"." ||
                            told.startsWith(QStringLiteral("\"%1\" is not a length.").arg(QString::fromUtf8(typed))))
                    << told.toStdString();
                EXPECT_EQ(items->Rows(), rows);
                EXPECT_TRUE(length->innerTextBox()->hasFocus());
                EXPECT_EQ(length->text(), QString::fromUtf8(typed)) << "the text stays to be mended";
            }
        }
    };

    // A new item: nothing is added, and the order is not saved by Alt+S.
    tryRefused(true);
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'R-1'").toInt(), 0);
    session.prompter.shownBy = nullptr;

    // Too small to show: no length, by Enter as by Tab, and no message.
    session.prompter.messages.clear();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Tab}) {
        entry(",5 mm");
        const int rows = items->Rows();
        QTest::keyClick(length->innerTextBox(), key);
        EXPECT_EQ(length->text(), "0");
        EXPECT_EQ(items->Rows(), rows) << "an item of no length was added";
        EXPECT_FALSE(control<QPushButton>(w, "cmdAddOrderItem")->isEnabled());
    }
    EXPECT_TRUE(session.prompter.messages.empty());

    entry("10'");
    QTest::keyClick(length->innerTextBox(), Qt::Key_Return);
    ASSERT_EQ(items->Rows(), 2);
    click(save);
    ASSERT_EQ(stored(), std::vector<double>{120});

    // The item edited: Save refuses to store what the box refuses.
    openItemRow(1);
    ASSERT_EQ(w->ordersTab().itemMode(), 3);
    session.prompter.shownBy = &screen;
    tryRefused(false);
    session.prompter.shownBy = nullptr;
    saveScreenshot(*w, "frmMain-orders-item-length-refused");
    EXPECT_EQ(stored(), std::vector<double>{120});
    type(length, "10' 6\"");
    click(save);
    EXPECT_EQ(stored(), std::vector<double>{126});
}

TEST_F(OrdersTab, TheCustomerListSortsAsAPersonReadsIt) {
    for (const char* name : {"Zenith Homes", "acme builders", "birch lumber", "Birch & Co"}) {
        click(control<QPushButton>(w, "cmdAddCustomer"));
        type(control<ctlTextBoxPlus>(w, "txtCustomerName"), QString::fromUtf8(name));
        click(control<QPushButton>(w, "cmdSaveCustInfo"));
        ASSERT_EQ(w->ordersTab().mode(), 1) << name;
    }
    QStringList listed;
    for (int i = 0; i < control<QListWidget>(w, "lstCustomer")->count(); ++i)
        listed << control<QListWidget>(w, "lstCustomer")->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"acme builders", "Birch & Co", "birch lumber", "Zenith Homes"}));
}

TEST_F(OrdersTab, TheOrderIsEditedUnderItsRecordLockAndSavedOptimistically) {
    addCustomerAndLocation();
    addOrder("B-1");
    const int32_t orderID = w->ordersTab().order()->OrderID();
    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();

    // While this workstation edits the order, the other cannot lock it.
    EXPECT_FALSE(other->lock(1, orderID, session.otherOperatorID()));

    // Once given back, the other takes it, and opening it here is refused
    // with the holder's name.
    click(control<QPushButton>(w, "cmdCancelOrder"));
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(orderLocks(), 0);
    ASSERT_TRUE(other->lock(1, orderID, session.otherOperatorID()));
    openOrderRow(1);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Pat")) << session.prompter.messages[0].text.toStdString();
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(w->ordersTab().order(), nullptr);
    ASSERT_TRUE(other->unlock(1, orderID, session.otherOperatorID()));

    // Opened again; meanwhile the other workstation saves the order's row.
    session.prompter.messages.clear();
    openOrderRow(1);
    ASSERT_EQ(w->ordersTab().mode(), 7);
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Typed here");
    session.dealerExecute("UPDATE \"Order\" SET ShipTo = 'Saved there', LastModified = '2030-01-01T00:00:00.000',"
                          " LastModifiedBy = ? WHERE OrderID = ?",
                          {session.otherOperatorID(), orderID});
    click(control<QPushButton>(w, "cmdSaveOrder"));
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(session.prompter.messages[0].text, session.app().ErrMsg(304, w->ordersTab().order().get()));
    // Nothing the other workstation saved is overwritten, and nothing typed
    // here is lost: the order stays as typed, still under this lock.
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE OrderID = ?", {orderID}).toString(), "Saved there");
    EXPECT_EQ(w->ordersTab().mode(), 7);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtShipTo")->text(), "Typed here");
    EXPECT_EQ(w->ordersTab().order()->ShipTo(), "Typed here");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
    EXPECT_FALSE(other->lock(1, orderID, session.otherOperatorID()));
    // Told of the other change, the operator saves again: now it goes in.
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE OrderID = ?", {orderID}).toString(), "Typed here");
}

// The message box that refuses an order held by another workstation shows
// the order's number as it was typed, markup-like characters and all.
TEST_F(OrdersTab, ALockRefusalShowsTheOrderNumberAsTyped) {
    const QString number = "A<B & C>D";
    addCustomerAndLocation();
    addOrder(number);
    ASSERT_EQ(w->ordersTab().order()->Number(), number);
    const int32_t orderID = w->ordersTab().order()->OrderID();
    click(control<QPushButton>(w, "cmdCancelOrder"));
    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    ASSERT_TRUE(other->lock(1, orderID, session.otherOperatorID()));

    WidgetPrompter screen;
    session.prompter.shownBy = &screen;
    QString read;
    const auto messageBoxShown = whenShown<QMessageBox>([&](QMessageBox* box) {
        // What a screen reader reads out is what the box shows.
        const QLabel* text = box->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_TRUE(text);
        read = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(text))->text(QAccessible::Name);
        saveScreenshot(*box, "lock-refusal-order-number");
        clickButton(box->button(QMessageBox::Ok));
    });
    openOrderRow(1);
    session.prompter.shownBy = nullptr;
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(read, session.prompter.messages[0].text);
    EXPECT_TRUE(read.startsWith("Order '" + number + "' ")) << read.toStdString();
    EXPECT_TRUE(read.contains("Pat Other")) << read.toStdString();
    EXPECT_EQ(w->ordersTab().order(), nullptr);
}

TEST_F(OrdersTab, LeavingAChangedOrderAsksToSaveIt) {
    addCustomerAndLocation();
    addOrder("C-1");
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Changed");
    // Another item row of the same order: no question, the change stays.
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    openItemRow(1);
    EXPECT_TRUE(session.prompter.questions.empty());
    EXPECT_EQ(w->ordersTab().order()->ShipTo(), "Changed");
    // Cancel of the order frame drops the change without asking.
    session.prompter.answers = {Prompter::Answer::Yes};
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(2);  // leaving the tab offers the save
    ASSERT_EQ(session.prompter.questions.size(), 1u);
    EXPECT_EQ(session.prompter.questions[0].text, "The Current Order has changed.  Would you like to save it?");
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\"").toString(), "Changed");
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(orderLocks(), 0);
}

TEST_F(OrdersTab, CopyDeleteAndFind) {
    addCustomerAndLocation();
    addOrder("D-1", 5);
    // Copy saves the order and starts a new one with its items.
    click(control<QPushButton>(w, "cmdCopyOrder"));
    EXPECT_EQ(w->ordersTab().mode(), 6);
    EXPECT_TRUE(w->ordersTab().order()->IsNew());
    EXPECT_EQ(w->ordersTab().order()->OrderDetails().Count(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 2);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtOrderNumber")->text(), "");
    saveScreenshot(*w, "frmMain-orders-copy-order");
    type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "D-2");
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_EQ(w->ordersTab().mode(), 7);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails WHERE Qty = 5").toInt(), 2);

    // Delete asks with the order's number; No keeps it, Yes deletes it.
    session.prompter.answers = {Prompter::Answer::No};
    click(control<QPushButton>(w, "cmdDeleteOrder"));
    ASSERT_EQ(session.prompter.questions.size(), 1u);
    EXPECT_EQ(session.prompter.questions[0].text, session.app().GetMessage(12333) + " D-2?\n\n1 item goes with it.");
    EXPECT_EQ(session.prompter.questions[0].buttons, Prompter::Buttons::DestructiveYesNo);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 2);
    session.prompter.answers = {Prompter::Answer::Yes};
    click(control<QPushButton>(w, "cmdDeleteOrder"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 1);
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->Rows(), 2);
    EXPECT_EQ(orderLocks(), 0);

    // Find by number from the menu opens the order.
    const auto findShown = whenShown<frmFind>([](frmFind* find) {
        QTest::keyClicks(find->txtOrder, "D-1");
        find->cmdFindNow->click();
        find->grdOrders->setRow(1);
        emit find->grdOrders->Click();
        saveScreenshot(*find, "frmMain-orders-find");
        find->cmdOK->click();
    });
    control<QAction>(w, "mnuFindOrder")->trigger();
    EXPECT_EQ(w->ordersTab().mode(), 7);
    ASSERT_TRUE(w->ordersTab().order());
    EXPECT_EQ(w->ordersTab().order()->Number(), "D-1");
    EXPECT_EQ(orderLocks(), 1);
}

TEST_F(OrdersTab, AnOrderShippingOnTheCutOffDateIsListedFoundAndOpened) {
    addCustomerAndLocation();
    addOrder("E-1");
    click(control<QPushButton>(w, "cmdCancelOrder"));
    const QDate cutOff(2030, 6, 1);
    session.dealerExecute("UPDATE \"Order\" SET ShipDate = ? WHERE Number = 'E-1'", {cutOff});
    // The cut-off date set on the window reloads the lists under it.
    control<QDateEdit>(w, "dtpHistoryCutoffDate")->setDate(cutOff);
    EXPECT_EQ(value("SELECT Value FROM GlobalDefaults WHERE Identifier = 'AppOpenOrderDate'").toDate(), cutOff);
    ASSERT_EQ(rowOfOrder("E-1"), 1);
    const auto findShown = whenShown<frmFind>([](frmFind* find) {
        QTest::keyClicks(find->txtOrder, "E-1");
        find->cmdFindNow->click();
        ASSERT_EQ(find->grdOrders->Rows(), 2);
        find->grdOrders->setRow(1);
        emit find->grdOrders->Click();
        find->cmdOK->click();
    });
    click(control<QPushButton>(w, "cmdFind"));
    ASSERT_TRUE(w->ordersTab().order());
    EXPECT_EQ(w->ordersTab().order()->Number(), "E-1");
    EXPECT_EQ(w->ordersTab().mode(), 7);
    // A day later the order is neither listed nor found.
    click(control<QPushButton>(w, "cmdCancelOrder"));
    control<QDateEdit>(w, "dtpHistoryCutoffDate")->setDate(cutOff.addDays(1));
    EXPECT_EQ(rowOfOrder("E-1"), -1);
    // Enter in the picker moves on to the order's pages.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    control<QDateEdit>(w, "dtpHistoryCutoffDate")->setFocus();
    QTest::keyClick(control<QDateEdit>(w, "dtpHistoryCutoffDate"), Qt::Key_Return);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == control<QTabWidget>(w, "tabOrderInfo") ||
                control<QTabWidget>(w, "tabOrderInfo")->isAncestorOf(focus))
        << focus->metaObject()->className();
}

TEST_F(OrdersTab, DeletingAnItemKeepsTheOrdersLock) {
    addCustomerAndLocation();
    addOrder("F-1");
    const int32_t orderID = w->ordersTab().order()->OrderID();
    // Every giving back of the order's lock row is recorded.
    session.dealerExecute("CREATE TABLE LockLog (ObjectID INTEGER)");
    {
        auto d = dealer();
        test::addStatementTrigger(d, "LockGone", "AFTER DELETE", "ResourceLocks", "INSERT INTO LockLog VALUES (OLD.ObjectID)",
                                  "OLD.LockType = 1");
    }
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    openItemRow(1);
    ASSERT_EQ(w->ordersTab().itemMode(), 3);
    session.prompter.answers = {Prompter::Answer::Yes};
    click(control<QPushButton>(w, "cmdDeleteOrderItem"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->TextMatrix(1, 1), "New");
    EXPECT_EQ(w->ordersTab().mode(), 7);
    EXPECT_EQ(w->ordersTab().itemMode(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM LockLog").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 1 AND ObjectID = ?", {orderID}).toInt(), 1);
}

TEST_F(OrdersTab, DeletingALocationLeavesTheSharedOpenOrdersSettingAlone) {
    addCustomerAndLocation();
    addOrder("G-1");
    click(control<QPushButton>(w, "cmdCancelOrder"));
    session.dealerExecute("UPDATE \"Order\" SET Status = 3");  // deducted, so hidden from the list
    session.dealerExecute("CREATE TABLE SettingLog (Value TEXT)");
    {
        auto d = dealer();
        for (const char* when : {"AFTER UPDATE", "AFTER INSERT"})
            test::addStatementTrigger(d, QString("Setting%1").arg(QString(when).section(' ', 1).toLower()), when, "GlobalDefaults",
                                      "INSERT INTO SettingLog VALUES (NEW.Value)", "NEW.Identifier = 'App_ShowOnlyOpenOrders'");
    }
    ASSERT_TRUE(session.app().bLoadOnlyOpenOrders());
    session.prompter.answers = {Prompter::Answer::Yes};
    click(control<QPushButton>(w, "cmdDeleteLocation"));
    // The hidden deducted order went with the location.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Location").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SettingLog").toInt(), 0);
    EXPECT_TRUE(session.app().bLoadOnlyOpenOrders());
    EXPECT_EQ(control<QListWidget>(w, "lstLocation")->count(), 0);
}

TEST_F(OrdersTab, EachEditModeOnScreen) {
    addCustomerAndLocation();
    addOrder("H-1");
    click(control<QPushButton>(w, "cmdCancelOrder"));
    saveScreenshot(*w, "frmMain-orders-mode1-browse");
    click(control<QPushButton>(w, "cmdAddCustomer"));
    saveScreenshot(*w, "frmMain-orders-mode2-add-customer");
    click(control<QPushButton>(w, "cmdCancelCustInfo"));
    click(control<QPushButton>(w, "cmdEditCustomer"));
    EXPECT_EQ(w->ordersTab().mode(), 3);
    EXPECT_FALSE(control<ctlTextBoxPlus>(w, "txtCustomerName")->Locked());
    saveScreenshot(*w, "frmMain-orders-mode3-edit-customer");
    click(control<QPushButton>(w, "cmdCancelCustInfo"));
    click(control<QPushButton>(w, "cmdAddLocation"));
    saveScreenshot(*w, "frmMain-orders-mode4-add-location");
    click(control<QPushButton>(w, "cmdCancelCustInfo"));
    click(control<QPushButton>(w, "cmdEditLocation"));
    EXPECT_EQ(w->ordersTab().mode(), 5);
    EXPECT_FALSE(control<ctlTextBoxPlus>(w, "txtLocation")->Locked());
    EXPECT_TRUE(control<ctlTextBoxPlus>(w, "txtCustomerName")->Locked());
    saveScreenshot(*w, "frmMain-orders-mode5-edit-location");
    click(control<QPushButton>(w, "cmdCancelCustInfo"));
    EXPECT_EQ(w->ordersTab().mode(), 1);
    click(control<QPushButton>(w, "cmdAddOrder"));
    saveScreenshot(*w, "frmMain-orders-mode6-add-order");
    click(control<QPushButton>(w, "cmdCancelOrder"));
    EXPECT_EQ(w->ordersTab().mode(), 1);
    openOrderRow(1);
    EXPECT_EQ(w->ordersTab().mode(), 7);
    saveScreenshot(*w, "frmMain-orders-mode7-edit-order");
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    saveScreenshot(*w, "frmMain-orders-mode7-order-items");
    EXPECT_TRUE(session.prompter.messages.empty());
}


// What the operator saw last, and that it was the only message.
#define EXPECT_TOLD_OUT_OF_REACH()                                                  \
    do {                                                                            \
        ASSERT_EQ(session.prompter.messages.size(), 1u);                            \
        EXPECT_TRUE(session.saysOutOfReach(session.prompter.messages[0]));          \
        session.prompter.messages.clear();                                          \
    } while (false)

// The server goes away while an order is typed: Save (Alt+S) tells the
// operator in Plankora's words that nothing was saved, the order stays on
// screen as typed and still being entered, the server's own words go to the
// program's log, and once the server is back the same Save stores it once.
// The same for an order opened and changed.
TEST_F(OrdersTab, AnOrderSavedWhileTheServerIsOutOfReachStaysAsTypedAndIsSavedOnceItIsBack) {
    const auto outage = session.outage();
    if (!outage)
        GTEST_SKIP() << "a database file does not go out of reach";
    const ProgramLog log(QStringLiteral("Plankora"));
    addCustomerAndLocation();
    // Alt+S, as the operator saves: the window has the keyboard, and the
    // button, pressed by its access key, clicks a moment later.
    auto saveKey = [this] {
        w->activateWindow();
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QSignalSpy clicked(control<QPushButton>(w, "cmdSaveOrder"), &QPushButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        ASSERT_TRUE(clicked.wait(5000)) << "Alt+S did not press Save";
    };

    // A new order with two items.
    click(control<QPushButton>(w, "cmdAddOrder"));
    control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), "N-1");
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    for (const char* length : {"120", "96"}) {
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "2");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), length);
        click(control<QPushButton>(w, "cmdAddOrderItem"));
    }
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 3);
    outage->down();
    saveKey();
    EXPECT_TOLD_OUT_OF_REACH();
    EXPECT_EQ(w->ordersTab().mode(), 6);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtOrderNumber")->text(), "N-1");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 3);
    EXPECT_TRUE(w->ordersTab().order()->IsNew());
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveOrder")->isEnabled());
    saveScreenshot(*w, "frmMain-orders-saved-while-out-of-reach");
    // Pressed again while the server is still away: told again, nothing else.
    saveKey();
    EXPECT_TOLD_OUT_OF_REACH();
    QFile logged(ProgramLog::path());
    ASSERT_TRUE(logged.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(logged.readAll());
    EXPECT_TRUE(logText.contains("not currently accepting connections")) << logText.toStdString();
    EXPECT_TRUE(logText.contains(session.dealerLocation().describe())) << logText.toStdString();

    outage->up();
    saveKey();
    EXPECT_TRUE(session.prompter.messages.empty());
    ASSERT_EQ(w->ordersTab().mode(), 7);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'N-1'").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 2);

    // The order open and changed: the change stays on screen, unsaved, until
    // the server is back.
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 4");
    outage->down();
    saveKey();
    EXPECT_TOLD_OUT_OF_REACH();
    EXPECT_EQ(w->ordersTab().mode(), 7);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtShipTo")->text(), "Dock 4");
    EXPECT_EQ(w->ordersTab().order()->ShipTo(), "Dock 4");
    outage->up();
    EXPECT_NE(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'N-1'").toString(), "Dock 4");
    saveKey();
    EXPECT_TRUE(session.prompter.messages.empty());
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'N-1'").toString(), "Dock 4");
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 2);
}

// The program reaching its dealer database through a proxy the test breaks.
class OrdersTabThroughProxy : public OrdersTab {
protected:
    OrdersTabThroughProxy() : OrdersTab(MainWindowSession::Link::ThroughProxy) {}

    // A saved order of two items, the first opened and deleted as the
    // answer is lost and the server goes away: told that it may have been
    // written. False where the link cannot fail.
    bool orderWithItemDeletedInDoubt(const QString& number) {
        ServerProxy* proxy = session.proxy();
        if (!proxy)
            return false;
        auto& told = session.prompter.messages;
        addCustomerAndLocation();
        addOrder(number);
        typeItem(*w, 4, "144");
        click(control<QPushButton>(w, "cmdSaveOrder"));
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 3);
        openItemRow(1);
        EXPECT_EQ(w->ordersTab().itemMode(), 3);
        session.prompter.answers = {Prompter::Answer::Yes};
        proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "WHERE OrderDetailsID = $1");
        click(control<QPushButton>(w, "cmdDeleteOrderItem"));
        EXPECT_TRUE(proxy->commitFailed());
        EXPECT_EQ(told.size(), 1u);
        EXPECT_TRUE(!told.empty() && told[0].text.contains("may have been written"));
        told.clear();
        return true;
    }
    // The event loop runs, as while the operator looks at the window, until
    // the workstation has learned what became of its saves in doubt.
    bool idleUntilLearned() {
        return QTest::qWaitFor([&] { return !session.app().savesInDoubt().waiting(); }, 15000);
    }
};

// The answer to a save's COMMIT is lost and the server goes away just after
// it kept the save: the operator reads that it may have been written, and
// the entry stays on screen as typed. Once the server is back another save
// of this workstation goes through at its first press, and the entry's own
// Save takes its save as stored and goes on from it: stored once, never
// "already used", "already has this name" nor "changed by another user",
// and a change after it saves at once. A new customer, a new location, a
// new order and a change to a stored order.
TEST_F(OrdersTabThroughProxy, EntriesKeptAfterAllAreStoredOnceAtTheirNextSave) {
    ServerProxy* proxy = session.proxy();
    if (!proxy)
        GTEST_SKIP() << "a database file has no link to fail";
    auto& told = session.prompter.messages;
    const auto toldText = [&] {
        QStringList texts;
        for (const auto& m : told)
            texts << m.text;
        return texts.join(" / ").toStdString();
    };
    int others = 0;
    // Lost at its COMMIT, then another save of this workstation (a customer
    // saved elsewhere in the program) at its first press, then the entry's
    // own Save: no word, and the tab in the mode it goes to after a save.
    const auto keptAfterAll = [&](const char* save, const QByteArray& written, int modeAfter, const QString& shot) {
        proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, written);
        click(control<QPushButton>(w, save));
        EXPECT_TRUE(proxy->commitFailed());
        ASSERT_EQ(told.size(), 1u) << toldText();
        EXPECT_TRUE(told[0].text.contains("may have been written")) << toldText();
        told.clear();
        saveScreenshot(*w, shot + "-in-doubt");
        const int mode = w->ordersTab().mode();
        proxy->setDown(false);

        CCustomer other(session.app());
        other.setName(QStringLiteral("Other customer %1").arg(++others));
        EXPECT_EQ(other.save(), 0);
        EXPECT_EQ(w->ordersTab().mode(), mode);

        click(control<QPushButton>(w, save));
        EXPECT_TRUE(told.empty()) << toldText();
        told.clear();
        EXPECT_EQ(w->ordersTab().mode(), modeAfter);
        saveScreenshot(*w, shot);
    };

    click(control<QPushButton>(w, "cmdAddCustomer"));
    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Harbor Homes");
    keptAfterAll("cmdSaveCustInfo", "Harbor Homes", 1, "frmMain-orders-customer-kept-after-all");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer WHERE Name = 'Harbor Homes'").toInt(), 1);
    EXPECT_EQ(control<QListWidget>(w, "lstCustomer")->findItems("Harbor Homes", Qt::MatchExactly).size(), 1);

    click(control<QPushButton>(w, "cmdAddLocation"));
    type(control<ctlTextBoxPlus>(w, "txtLocation"), "Pier 9");
    type(control<ctlTextBoxPlus>(w, "txtLocationAddress"), "9 Harbor Way");
    type(control<ctlTextBoxPlus>(w, "txtLocationCity"), "Astoria");
    keptAfterAll("cmdSaveCustInfo", "Pier 9", 1, "frmMain-orders-location-kept-after-all");
    EXPECT_EQ(value("SELECT COUNT(*) FROM Location WHERE Name = 'Pier 9'").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Address WHERE City = 'Astoria'").toInt(), 1);

    // A new order with an item.
    typeOrder(*w, "K-1", 2);
    keptAfterAll("cmdSaveOrder", "K-1", 7, "frmMain-orders-new-order-kept-after-all");
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);

    // The stored order changed.
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 9");
    keptAfterAll("cmdSaveOrder", "Dock 9", 7, "frmMain-orders-change-kept-after-all");
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'K-1'").toString(), "Dock 9");

    // A change after it saves at once.
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 10");
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_TRUE(told.empty()) << toldText();
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'K-1'").toString(), "Dock 10");
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
    click(control<QPushButton>(w, "cmdCancelOrder"));
    EXPECT_EQ(orderLocks(), 0);
}

// A new order saved as the answer is lost, the server keeping it, then
// Cancel Order: the order is listed as stored at once, and the lock its
// save took goes, so no other workstation is kept from it.
TEST_F(OrdersTabThroughProxy, ANewOrderKeptAfterAllAndCancelledIsListedAndLetGo) {
    ServerProxy* proxy = session.proxy();
    if (!proxy)
        GTEST_SKIP() << "a database file has no link to fail";
    auto& told = session.prompter.messages;
    addCustomerAndLocation();
    typeOrder(*w, "K-2", 2);
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "K-2");
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_TRUE(proxy->commitFailed());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.contains("may have been written")) << told[0].text.toStdString();
    told.clear();
    proxy->setDown(false);

    click(control<QPushButton>(w, "cmdCancelOrder"));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_GT(rowOfOrder("K-2"), 0);
    EXPECT_EQ(orderLocks(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'K-2'").toInt(), 1);
    saveScreenshot(*w, "frmMain-orders-new-order-kept-cancelled");

    // Opened again, it is the stored order, and saves at once.
    openOrderRow(rowOfOrder("K-2"));
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 2");
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'K-2'").toString(), "Dock 2");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
}

// An item deleted as the answer is lost, the server keeping the delete;
// the order changed and saved: saved at once without the item and without
// a word of another user, and the items grid no longer shows it.
TEST_F(OrdersTabThroughProxy, AnItemDeleteKeptAfterAllLeavesTheOrderAtItsNextSave) {
    if (!orderWithItemDeletedInDoubt("T9"))
        GTEST_SKIP() << "a database file has no link to fail";
    auto& told = session.prompter.messages;
    session.proxy()->setDown(false);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);

    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
    type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 9");
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_TRUE(told.empty()) << (told.empty() ? std::string() : told[0].text.toStdString());
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE Number = 'T9'").toString(), "Dock 9");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 2);
    saveScreenshot(*w, "frmMain-orders-item-delete-kept");
}

// An item's delete and then its order's delete, each kept by the server
// as the answer is lost, the server away for a while: once it answers
// again, with the operator idle, the item leaves the items grid and then
// the order leaves the orders grid and the screen, without a press, and no
// lock of the order is left.
TEST_F(OrdersTabThroughProxy, DeletesKeptInDoubtLeaveTheListsOnceTheServerAnswers) {
    if (!orderWithItemDeletedInDoubt("T7"))
        GTEST_SKIP() << "a database file has no link to fail";
    ServerProxy* proxy = session.proxy();
    auto& told = session.prompter.messages;
    auto* items = control<ctlEditableFlexGrid>(w, "grdOrderDetails");
    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
    EXPECT_EQ(items->Rows(), 2);
    saveScreenshot(*w, "frmMain-orders-item-delete-learned");

    session.prompter.answers = {Prompter::Answer::Yes};
    proxy->failNextCommit(ServerProxy::CommitFault::AnswerLostThenDown, "WHERE OrderID = $1");
    click(control<QPushButton>(w, "cmdDeleteOrder"));
    ASSERT_TRUE(proxy->commitFailed());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.contains("may have been written")) << told[0].text.toStdString();
    told.clear();
    proxy->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'T7'").toInt(), 0);
    EXPECT_EQ(rowOfOrder("T7"), -1);
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(orderLocks(), 0);
    EXPECT_TRUE(told.empty()) << told[0].text.toStdString();
    saveScreenshot(*w, "frmMain-orders-order-delete-learned");
}

// An item deleted as the answer is lost, the server away; the operator
// opens the item, still listed, and changes its quantity. Once the server
// answers, the item being typed into stays on screen; Save says once, with
// the item's name, that the operator's own delete was kept, stores nothing
// of it, and the item leaves the screen.
TEST_F(OrdersTabThroughProxy, AnItemTypedIntoAfterItsDeleteWasKeptIsToldOnceAndNotSaved) {
    if (!orderWithItemDeletedInDoubt("T8"))
        GTEST_SKIP() << "a database file has no link to fail";
    auto& told = session.prompter.messages;
    openItemRow(1);
    ASSERT_EQ(w->ordersTab().itemMode(), 3);
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "7");
    // What the item's checks told meanwhile is of the server away.
    told.clear();
    session.proxy()->setDown(false);
    ASSERT_TRUE(idleUntilLearned());
    EXPECT_EQ(w->ordersTab().itemMode(), 3);

    click(control<QPushButton>(w, "cmdSaveOrder"));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].text.contains(session.app().GetMessage(CEntity::kDeletedByOwnDelete))) << told[0].text.toStdString();
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails WHERE Qty = 7").toInt(), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdOrderDetails")->Rows(), 2);
    EXPECT_NE(w->ordersTab().itemMode(), 3);
    told.clear();
    // Saved again, the order saves at once.
    click(control<QPushButton>(w, "cmdSaveOrder"));
    EXPECT_TRUE(told.empty()) << told[0].text.toStdString();
    saveScreenshot(*w, "frmMain-orders-typed-item-delete-kept");
}

// A customer and a location saved while the server is away stay in the
// address frame as typed, still being entered with Save on; Save once the
// server is back stores each once.
TEST_F(OrdersTab, ACustomerAndALocationSavedWhileTheServerIsOutOfReachStayBeingEntered) {
    const auto outage = session.outage();
    if (!outage)
        GTEST_SKIP() << "a database file does not go out of reach";
    click(control<QPushButton>(w, "cmdAddCustomer"));
    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Harbor Homes");
    outage->down();
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_TOLD_OUT_OF_REACH();
    EXPECT_EQ(w->ordersTab().mode(), 2);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtCustomerName")->text(), "Harbor Homes");
    EXPECT_FALSE(control<ctlTextBoxPlus>(w, "txtCustomerName")->Locked());
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());
    outage->up();
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_TRUE(session.prompter.messages.empty());
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer WHERE Name = 'Harbor Homes'").toInt(), 1);

    click(control<QPushButton>(w, "cmdAddLocation"));
    type(control<ctlTextBoxPlus>(w, "txtLocation"), "Pier 9");
    type(control<ctlTextBoxPlus>(w, "txtLocationAddress"), "9 Harbor Way");
    type(control<ctlTextBoxPlus>(w, "txtLocationCity"), "Astoria");
    outage->down();
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_TOLD_OUT_OF_REACH();
    EXPECT_EQ(w->ordersTab().mode(), 4);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtLocation")->text(), "Pier 9");
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtLocationCity")->text(), "Astoria");
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());
    outage->up();
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_TRUE(session.prompter.messages.empty());
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Location WHERE Name = 'Pier 9'").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Address WHERE City = 'Astoria'").toInt(), 1);
}

// A customer's save refused because another workstation keeps writing
// longer than this one waits: the form stays as the operator left it (still
// editing, the new name in its box, Save on), the list and the database keep
// the stored name, and Save again once the other is done stores it. A name
// another customer has is told the same way, and mended in place.
TEST_F(OrdersTab, ARefusedCustomerSaveLeavesTheFormBeingEditedWithSaveOn) {
    addCustomerAndLocation();
    addOrder("B-1");
    const int32_t orderID = w->ordersTab().order()->OrderID();
    click(control<QPushButton>(w, "cmdCancelOrder"));
    session.dealerExecute("INSERT INTO Customer (Name) VALUES ('Taken Name')");
    click(control<QPushButton>(w, "cmdEditCustomer"));
    ASSERT_EQ(w->ordersTab().mode(), 3);

    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Taken Name");
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    session.prompter.messages.clear();
    EXPECT_EQ(w->ordersTab().mode(), 3);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtCustomerName")->text(), "Taken Name");
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());

    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    session.app().Database().setBusyTimeout(1000);
    // Whether the other workstation is inside its save: a begin that may
    // not wait is refused then.
    db::Database probe = db::Database::open(session.dealerLocation(), {.busyTimeoutMs = 1});
    auto whileTheyWrite = [&] {
        for (int i = 0; i < 5000; ++i) {
            try {
                probe.beginTrans();
                probe.rollback();
            } catch (const db::DbError&) {
                return;
            }
            QThread::msleep(1);
        }
    };
    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Northwood Builders Inc");
    other->startOrderSave(orderID, session.otherOperatorID(), "theirs", 6000);
    whileTheyWrite();
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Another workstation is writing"))
        << session.prompter.messages[0].text.toStdString();
    session.prompter.messages.clear();
    EXPECT_EQ(w->ordersTab().mode(), 3);
    EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtCustomerName")->text(), "Northwood Builders Inc");
    EXPECT_FALSE(control<ctlTextBoxPlus>(w, "txtCustomerName")->Locked());
    EXPECT_TRUE(control<QPushButton>(w, "cmdSaveCustInfo")->isEnabled());
    EXPECT_EQ(control<QListWidget>(w, "lstCustomer")->currentItem()->text(), "Northwood Builders");
    saveScreenshot(*w, "frmMain-orders-customer-refused-busy");
    EXPECT_EQ(other->finished(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer WHERE Name = 'Northwood Builders'").toInt(), 1);

    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    EXPECT_TRUE(session.prompter.messages.empty());
    EXPECT_EQ(w->ordersTab().mode(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer WHERE Name = 'Northwood Builders Inc'").toInt(), 1);
    EXPECT_EQ(value("SELECT COUNT(*) FROM Customer").toInt(), 2);
}


// The dealer database taken from this workstation for a while: on a file,
// another workstation holds it longer than this one waits to write; a server
// goes out of reach. Saves are refused meanwhile, reads still work on a file.
class DatabaseTakenAway {
public:
    explicit DatabaseTakenAway(MainWindowSession& session) : session_(session), outage_(session.outage()) {
        session.app().Database().setBusyTimeout(1000);
        if (!outage_) {
            other_ = session.otherWorkstation();
            EXPECT_TRUE(other_->ready()) << other_->failure().toStdString();
        }
    }
    void take() {
        if (outage_)
            outage_->down();
        else
            ASSERT_TRUE(other_->takeWriteLock()) << other_->lastAnswer().toStdString();
    }
    void giveBack() {
        if (outage_)
            outage_->up();
        else
            ASSERT_TRUE(other_->releaseWriteLock()) << other_->lastAnswer().toStdString();
    }
    // Whether a message gives the reason in Plankora's words.
    bool toldIn(const QString& text) const {
        return outage_ ? text.contains(session_.dealerLocation().describe()) && text.contains("cannot be reached")
                       : text.contains("Another workstation is writing to the database");
    }

private:
    MainWindowSession& session_;
    std::unique_ptr<ServerOutage> outage_;
    std::unique_ptr<DatabaseHolder> other_;
};

// An order changed and offered for saving at Exit while the dealer database
// takes no writes: Yes is refused, and the window stays open with the order
// as typed, still being edited, by File > Exit and by the title bar alike.
// Leaving without it takes a second, explicit Yes; Enter, on the default No,
// keeps it.
class ExitWithARefusedSave : public OrdersTab {
protected:
    void SetUp() override {
        OrdersTab::SetUp();
        addCustomerAndLocation();
        addOrder("X-1");
        control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(0);
        type(control<ctlTextBoxPlus>(w, "txtShipTo"), "Dock 4");
        ASSERT_TRUE(w->ordersTab().order()->IsDirty());
        away.emplace(session);
        away->take();
    }
    // Read while the database answers.
    QString storedShipTo() { return value("SELECT ShipTo FROM \"Order\" WHERE Number = 'X-1'").toString(); }
    // Both ways of closing the window; each is refused and the order stays.
    void refusedByMenuAndTitleBar() {
        for (const bool byMenu : {true, false}) {
            SCOPED_TRACE(byMenu ? "File > Exit" : "the title bar");
            session.prompter.questions.clear();
            session.prompter.messages.clear();
            // Yes to "save it?"; No, the default, to leaving without it.
            session.prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::No};
            if (byMenu)
                exitByKeys(*w);
            else
                w->close();
            EXPECT_TRUE(w->isVisible());
            ASSERT_EQ(session.prompter.questions.size(), 2u);
            const auto& leave = session.prompter.questions[1];
            EXPECT_TRUE(away->toldIn(leave.text)) << leave.text.toStdString();
            EXPECT_TRUE(leave.text.contains("Exit Plankora without saving order X-1?")) << leave.text.toStdString();
            EXPECT_EQ(leave.buttons, Prompter::Buttons::DestructiveYesNo);
            EXPECT_TRUE(session.prompter.messages.empty()) << session.prompter.messages.front().text.toStdString();
            EXPECT_EQ(w->ordersTab().mode(), 7);
            EXPECT_EQ(control<ctlTextBoxPlus>(w, "txtShipTo")->text(), "Dock 4");
            EXPECT_TRUE(w->ordersTab().order()->IsDirty());
            EXPECT_TRUE(control<QPushButton>(w, "cmdSaveOrder")->isEnabled());
            EXPECT_TRUE(w->isEnabled());
        }
        saveScreenshot(*w, "frmMain-exit-refused-save-kept");
    }

    std::optional<DatabaseTakenAway> away;
};

TEST_F(ExitWithARefusedSave, KeepsTheWindowAndTheOrderAndSavesItOnceTheDatabaseAnswers) {
    refusedByMenuAndTitleBar();
    away->giveBack();
    EXPECT_NE(storedShipTo(), "Dock 4");
    session.prompter.questions.clear();
    session.prompter.answers = {Prompter::Answer::Yes};
    exitByKeys(*w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(session.prompter.questions.size(), 1u);
    EXPECT_TRUE(session.prompter.messages.empty()) << session.prompter.messages.front().text.toStdString();
    EXPECT_EQ(storedShipTo(), "Dock 4");
}

TEST_F(ExitWithARefusedSave, LeavesWithoutTheOrderOnlyByASecondExplicitYes) {
    refusedByMenuAndTitleBar();
    session.prompter.questions.clear();
    session.prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::Yes};
    exitByKeys(*w);
    EXPECT_FALSE(w->isVisible());
    // Asked once each: the window's end does not offer the order again.
    EXPECT_EQ(session.prompter.questions.size(), 2u);
    const QString appName = session.app().AppName();
    session.end();
    away->giveBack();
    EXPECT_NE(storedShipTo(), "Dock 4");
    // The end tells what it could not put away, titled with the program's
    // name and in its own words.
    ASSERT_FALSE(session.prompter.messages.empty());
    const auto& closing = session.prompter.messages.back();
    EXPECT_EQ(closing.title, appName);
    EXPECT_TRUE(away->toldIn(closing.text)) << closing.text.toStdString();
    EXPECT_TRUE(closing.text.contains("locked until you log in again")) << closing.text.toStdString();
    EXPECT_FALSE(closing.text.contains("nothing was saved")) << closing.text.toStdString();
}

// Delete Location stopped part-way: another workstation takes the database
// file between two of its writes. What was deleted stays deleted (each order
// goes on its own); the message says what was deleted and what remains,
// never that nothing was saved once something was; and the lists are read
// again, so an order that is gone is neither listed nor opened.
TEST_F(OrdersTab, ADeleteLocationStoppedPartWayTellsWhatWasDeletedAndListsWhatIsLeft) {
    if (session.dealerLocation().server)
        GTEST_SKIP() << "another workstation holding the database file part-way";
    addCustomerAndLocation();
    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    CApplication& app = session.app();
    app.Database().setBusyTimeout(1000);
    const int32_t customerID = w->ordersTab().customer()->CustomerID();

    struct Case {
        const char* what;
        const char* statement;  // the write another workstation comes before
        int nth;
        int ordersLeft;
        bool locationLeft;
        const char* says;  // none: nothing was deleted, and the refusal says so
    };
    const Case cases[] = {
        {"before the first order", "DELETE FROM Order", 1, 4, true, nullptr},
        {"before the second order", "DELETE FROM Order", 2, 3, true,
         "1 of the location's 4 orders was deleted; the location and 3 orders remain."},
        {"before the last order", "DELETE FROM Order", 4, 1, true,
         "3 of the location's 4 orders were deleted; the location and one order remain."},
        {"before the location itself", "DELETE FROM Location", 1, 0, true,
         "All 4 of the location's orders were deleted; the location remains."},
        // The orders' locks are given back together, once the orders are
        // deleted.
        {"as the orders' locks are given back", "DELETE FROM ResourceLocks", 2, 0, true,
         "All 4 of the location's orders were deleted; the location remains."},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QString("Yard %1").arg(++round);
        auto location = std::make_shared<CCustLocation>(app);
        location->setCustomerID(customerID);
        location->setName(name);
        location->BillTo().setStreet("1 Mill Road");
        location->BillTo().setCity("Dunmore");
        location->BillTo().setState("PA");
        location->BillTo().setZIP("18512");
        ASSERT_EQ(location->save(), 0);
        for (int i = 1; i <= 4; ++i) {
            COrder order(app);
            order.setNumber(QString("%1-%2").arg(name).arg(i));
            order.setLocationID(location->LocationID());
            order.setDateEntered(QDate::currentDate());
            ASSERT_EQ(order.save(), 0);
        }
        // The operator reads the new location and picks it.
        control<QAction>(w, "mnuToolsRefreshData")->trigger();
        auto* locations = control<QListWidget>(w, "lstLocation");
        const auto listed = locations->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(listed.size(), 1);
        locations->setCurrentItem(listed.first());
        ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->Rows(), 5);

        session.prompter.messages.clear();
        session.prompter.answers = {Prompter::Answer::Yes};
        {
            BusyPartway busy(app.Database(), *other, BusyPartway::nth(c.statement, c.nth));
            click(control<QPushButton>(w, "cmdDeleteLocation"));
            ASSERT_TRUE(busy.reached()) << busy.failure().toStdString();
        }
        const int32_t id = location->LocationID();
        EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\" WHERE LocationID = ?", {id}).toInt(), c.ordersLeft);
        EXPECT_EQ(value("SELECT COUNT(*) FROM Location WHERE LocationID = ?", {id}).toInt(), c.locationLeft ? 1 : 0);
        ASSERT_EQ(session.prompter.messages.size(), 1u);
        const QString told = session.prompter.messages[0].text;
        EXPECT_TRUE(told.startsWith("Another workstation is writing to the database")) << told.toStdString();
        if (c.says) {
            EXPECT_TRUE(told.contains(c.says)) << told.toStdString();
            EXPECT_FALSE(told.contains("nothing was saved")) << told.toStdString();
        } else {
            EXPECT_TRUE(told.contains("nothing was saved")) << told.toStdString();
        }
        // The location is still picked, and its orders grid lists what is stored.
        ASSERT_TRUE(locations->currentItem());
        EXPECT_EQ(locations->currentItem()->text(), name);
        auto* grid = control<ctlEditableFlexGrid>(w, "grdOrder");
        ASSERT_EQ(grid->Rows(), c.ordersLeft + 1);
        for (int row = 1; row < grid->Rows(); ++row) {
            openOrderRow(row);
            ASSERT_TRUE(w->ordersTab().order());
            EXPECT_EQ(w->ordersTab().order()->Number(), grid->TextMatrix(row, 0));
            EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\" WHERE Number = ?", {grid->TextMatrix(row, 0)}).toInt(), 1);
            click(control<QPushButton>(w, "cmdCancelOrder"));
        }
        if (round == 3)
            saveScreenshot(*w, "frmMain-orders-location-delete-stopped");
    }
}

}  // namespace
}  // namespace plankora::test
