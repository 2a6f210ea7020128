// The orders tab of the main window, driven offscreen on a new installation.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "controls/frmFind.h"
#include "controls/frmProducts.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/testsupport/Screenshot.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProductGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace plankora::test {
namespace {

// The orders tab on a new installation with a small catalogue: a cuttable
// group with one product by SKU, and a group of hangers sold whole.
class OrdersTab : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        session.dealerExecute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable) VALUES"
                              " (9001, 'Test Joists', 0, 1), (9003, 'Test Hangers', 0, 0)");
        session.dealerExecute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\") VALUES"
                              " (9010, 9001, 'Joist TJ 9.5', 'TJ95'), (9030, 9003, 'Hanger X', NULL)");
        session.dealerExecute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                              " (9100, '', 288, 9010, 9001, 5), (9300, 'HX1', 0, 9030, 9003, 40)");
        session.app().ProductGroups().Unload();
        w = session.window();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        w->tabMain->setCurrentIndex(0);
    }

    static void type(ctlTextBoxPlus* box, const QString& text) { typeInto(box, text); }
    static void click(QAbstractButton* button) { clickButton(button); }
    db::Database dealer() { return db::Database::open(session.dealerPath()); }
    QVariant value(const QString& sql, const QVariantList& params = {}) {
        auto rs = dealer().openRecordset(sql, params);
        return rs.eof() ? QVariant() : rs.value(0);
    }
    int orderLocks() { return value("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 1").toInt(); }

    // A customer "Northwood Builders" with its location "Main yard", added
    // through the address frame.
    void addCustomerAndLocation() {
        click(w->cmdAddCustomer);
        type(w->txtCustomerName, "Northwood Builders");
        click(w->cmdSaveCustInfo);
        ASSERT_EQ(w->lMode, 1);
        click(w->cmdAddLocation);
        type(w->txtLocation, "Main yard");
        type(w->txtLocationAddress, "12 Mill Road");
        type(w->txtLocationCity, "Springfield");
        type(w->txtLocationState, "OR");
        type(w->txtLocationZip, "97477");
        click(w->cmdSaveCustInfo);
        ASSERT_EQ(w->lMode, 1);
        ASSERT_TRUE(w->oLocation);
    }
    // A saved order of the current location with one item cut to 120
    // inches; the order stays open for editing.
    void addOrder(const QString& number, int qty = 3) {
        click(w->cmdAddOrder);
        w->chkAutoNumber->setChecked(false);
        type(w->txtOrderNumber, number);
        w->tabOrderInfo->setCurrentIndex(1);
        type(w->txtOrderQty, QString::number(qty));
        type(w->txtOrderSku, "TJ95");
        type(w->txtOrderLength, "120");
        click(w->cmdAddOrderItem);
        click(w->cmdSaveOrder);
        ASSERT_EQ(w->lMode, 7);
    }
    // A click on a row of the items grid.
    void openItemRow(int row) {
        w->grdOrderDetails->setRow(0);
        w->grdOrderDetails->setRow(row);
    }
    // A click on a row of the orders grid.
    void openOrderRow(int row) {
        w->grdOrder->setRow(0);
        w->grdOrder->setRow(row);
    }
    int rowOfOrder(const QString& number) {
        for (int r = 1; r < w->grdOrder->Rows(); ++r)
            if (w->grdOrder->TextMatrix(r, 0) == number)
                return r;
        return -1;
    }

    MainWindowSession session{MainWindowSession::Operators::Shared};
    frmMain* w = nullptr;
};

TEST_F(OrdersTab, TheDailyPathFromCustomerToSavedOrder) {
    // Browse on an empty installation.
    EXPECT_EQ(w->lMode, 1);
    EXPECT_TRUE(w->cmdAddCustomer->isEnabled());
    EXPECT_FALSE(w->cmdAddLocation->isEnabled());
    EXPECT_TRUE(w->cmdFind->isEnabled());
    EXPECT_TRUE(w->mnuFindOrder->isEnabled());
    saveScreenshot(*w, "frmMain-orders-browse-empty");

    // A customer: Save waits for a name.
    click(w->cmdAddCustomer);
    EXPECT_EQ(w->lMode, 2);
    EXPECT_FALSE(w->cmdSaveCustInfo->isEnabled());
    EXPECT_FALSE(w->tabMain->isTabEnabled(2));
    EXPECT_FALSE(w->mnuFile->menuAction()->isEnabled());
    type(w->txtCustomerName, "Northwood Builders");
    EXPECT_TRUE(w->cmdSaveCustInfo->isEnabled());
    saveScreenshot(*w, "frmMain-orders-add-customer");
    click(w->cmdSaveCustInfo);
    EXPECT_EQ(w->lMode, 1);
    ASSERT_EQ(w->lstCustomer->count(), 1);
    EXPECT_EQ(w->oCustomer->Name(), "Northwood Builders");
    EXPECT_EQ(value("SELECT Name FROM Customer").toString(), "Northwood Builders");

    // Its location with the bill-to address; the third country shows Zip and State.
    click(w->cmdAddLocation);
    EXPECT_EQ(w->lMode, 4);
    type(w->txtLocation, "Main yard");
    type(w->txtLocationAddress, "12 Mill Road");
    type(w->txtLocationCity, "Springfield");
    type(w->txtLocationState, "OR");
    type(w->txtLocationZip, "97477");
    type(w->txtLocationPhone, "541-555-0100");
    w->cboLocationCountry->setCurrentIndex(2);
    emit w->cboLocationCountry->activated(2);
    EXPECT_EQ(w->lblCustAddZip->text(), "Zip Code:");
    EXPECT_EQ(w->lblCustAddState->text(), "State:");
    saveScreenshot(*w, "frmMain-orders-add-location");
    click(w->cmdSaveCustInfo);
    EXPECT_EQ(w->lMode, 1);
    ASSERT_EQ(w->lstLocation->count(), 1);
    EXPECT_EQ(value("SELECT a.City FROM Location l JOIN Address a ON a.AddressID = l.BillToAddressID").toString(),
              "Springfield");
    EXPECT_EQ(w->txtLocationAddress->text(), "12 Mill Road");
    EXPECT_TRUE(w->cmdAddOrder->isEnabled());
    saveScreenshot(*w, "frmMain-orders-browse");

    // A new order: the rest of the window is locked down.
    click(w->cmdAddOrder);
    EXPECT_EQ(w->lMode, 6);
    EXPECT_EQ(w->lItemMode, 2);
    EXPECT_FALSE(w->lstCustomer->isEnabled());
    EXPECT_FALSE(w->grdOrder->isEnabled());
    EXPECT_FALSE(w->tabMain->isTabEnabled(1));
    EXPECT_TRUE(w->cmdCancelOrder->isEnabled());
    w->chkAutoNumber->setChecked(false);
    EXPECT_FALSE(w->cmdSaveOrder->isEnabled());  // no number yet
    type(w->txtOrderNumber, "A-100");
    EXPECT_TRUE(w->cmdSaveOrder->isEnabled());
    click(w->cmdCustAddCopy);
    EXPECT_EQ(w->txtShipTo->text(), "Northwood Builders");
    EXPECT_EQ(w->txtShippingCity->text(), "Springfield");
    saveScreenshot(*w, "frmMain-orders-add-order");

    // Items: by SKU (in another letter case) in feet and inches...
    w->tabOrderInfo->setCurrentIndex(1);
    EXPECT_FALSE(w->cmdAddOrderItem->isEnabled());
    type(w->txtOrderQty, "4");
    type(w->txtOrderSku, "tj95");
    EXPECT_EQ(w->lblOrderProduct->text(), "Joist TJ 9.5");
    EXPECT_FALSE(w->cmdAddOrderItem->isEnabled());  // no length yet
    type(w->txtOrderLength, "12' 6\"");
    ASSERT_TRUE(w->cmdAddOrderItem->isEnabled());
    EXPECT_FLOAT_EQ(w->oOrderDetail->DesiredLength(), 150.0f);
    click(w->cmdAddOrderItem);
    EXPECT_EQ(w->grdOrderDetails->Rows(), 2);
    EXPECT_EQ(w->lblStatusValue->text(), "Entered");
    // ...the next item offers the same product; a length in millimetres...
    EXPECT_EQ(w->lblOrderProduct->text(), "Joist TJ 9.5");
    type(w->txtOrderQty, "2");
    type(w->txtOrderLength, "2500 mm");
    EXPECT_NEAR(w->oOrderDetail->DesiredLength(), 2500 / 25.4, 0.01);
    click(w->chkBlocking);
    click(w->cmdAddOrderItem);
    ASSERT_EQ(w->grdOrderDetails->Rows(), 3);
    EXPECT_EQ(w->grdOrderDetails->TextMatrix(1, 2), "TJ95");
    EXPECT_EQ(w->grdOrderDetails->TextMatrix(2, 4), "Yes");
    EXPECT_FALSE(w->chkBlocking->isChecked());
    // ...and a hanger chosen in the picker, whose length box locks.
    whenShown<frmProducts>([](frmProducts* picker) {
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
    click(w->cmdSelectProductForDetail);
    EXPECT_EQ(w->lblOrderProduct->text(), "HX1");
    EXPECT_TRUE(w->txtOrderLength->Locked());
    EXPECT_FALSE(w->chkBlocking->isEnabled());
    type(w->txtOrderQty, "6");
    click(w->cmdAddOrderItem);
    ASSERT_EQ(w->grdOrderDetails->Rows(), 4);
    EXPECT_EQ(w->grdOrderDetails->TextMatrix(3, 3), "HX1");
    EXPECT_EQ(w->grdOrderDetails->TextMatrix(3, 2), "");
    saveScreenshot(*w, "frmMain-orders-add-order-items");

    // Save: the order joins the grid and stays open under its lock.
    click(w->cmdSaveOrder);
    EXPECT_EQ(w->lMode, 7);
    EXPECT_EQ(w->lItemMode, 2);
    ASSERT_EQ(w->grdOrder->Rows(), 2);
    EXPECT_EQ(w->grdOrder->TextMatrix(1, 0), "A-100");
    EXPECT_EQ(w->grdOrder->TextMatrix(1, 1), "Entered");
    EXPECT_EQ(w->grdOrder->TextMatrix(1, 4), "<none>");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM NonCuttableOrderDetails").toInt(), 1);
    EXPECT_FLOAT_EQ(value("SELECT DesiredLength FROM CuttableOrderDetails WHERE Qty = 4").toFloat(), 150.0f);
    EXPECT_EQ(value("SELECT IsBlocking FROM CuttableOrderDetails WHERE Qty = 2").toInt(), 1);
    EXPECT_EQ(orderLocks(), 1);
    EXPECT_TRUE(w->cmdPrint->isEnabled());
    EXPECT_TRUE(w->cmdOptimizeOrder->isEnabled());
    w->tabOrderInfo->setCurrentIndex(0);
    saveScreenshot(*w, "frmMain-orders-edit-order");

    // An item row opens the item for editing.
    w->tabOrderInfo->setCurrentIndex(1);
    openItemRow(1);
    EXPECT_EQ(w->lItemMode, 3);
    EXPECT_EQ(w->cmdAddOrderItem->text(), "Save Item");
    EXPECT_EQ(w->txtOrderQty->text(), "4");
    EXPECT_TRUE(w->cmdDeleteOrderItem->isEnabled());
    saveScreenshot(*w, "frmMain-orders-edit-item");
    EXPECT_TRUE(session.prompter.messages.empty());
}

// Lengths as people type them, key by key into the item entry, in every unit
// the box reads; Enter adds the item. Each unfinished text on the way may be
// out of range ("3810" feet before the "mm"): no key is dropped for that.
TEST_F(OrdersTab, LengthsTypedKeyByKeyInEveryUnitAreAddedAsTyped) {
    addCustomerAndLocation();
    click(w->cmdAddOrder);
    w->chkAutoNumber->setChecked(false);
    type(w->txtOrderNumber, "K-1");
    w->tabOrderInfo->setCurrentIndex(1);
    const struct {
        const char* typed;
        double inches;
    } lengths[] = {
        {"3810mm", 150}, {"2.5m", 2500 / 25.4}, {"12' 6 1/2\"", 150.5}, {"150in", 150},
        {"12.5ft", 150}, {"14-3", 171},           {"10'-6\"", 126},
    };
    int rows = w->grdOrderDetails->Rows();
    for (const auto& c : lengths) {
        type(w->txtOrderQty, "1");
        type(w->txtOrderSku, "TJ95");
        type(w->txtOrderLength, QString::fromUtf8(c.typed));
        EXPECT_EQ(w->txtOrderLength->text(), QString::fromUtf8(c.typed)) << "no key was dropped";
        QTest::keyClick(w->txtOrderLength->innerTextBox(), Qt::Key_Return);
        ASSERT_EQ(w->grdOrderDetails->Rows(), ++rows) << c.typed;
        const auto item = w->oOrder->OrderDetails().itemAt(w->oOrder->OrderDetails().Count() - 1);
        EXPECT_NEAR(item->DesiredLength(), c.inches, 1e-3) << c.typed;
    }
    EXPECT_TRUE(session.prompter.messages.empty());

    // A finished length out of range, or no length at all, is said so when
    // the entry is complete (Enter, Add Item, leaving the box), and nothing
    // is added until it is mended.
    for (const char* typed : {"10000ft", "14-"}) {
        session.prompter.messages.clear();
        type(w->txtOrderQty, "1");
        type(w->txtOrderSku, "TJ95");
        type(w->txtOrderLength, QString::fromUtf8(typed));
        QTest::keyClick(w->txtOrderLength->innerTextBox(), Qt::Key_Return);
        ASSERT_EQ(session.prompter.messages.size(), 1u) << typed;
        EXPECT_EQ(w->grdOrderDetails->Rows(), rows) << typed;
        if (w->cmdAddOrderItem->isEnabled()) {
            QTest::mouseClick(w->cmdAddOrderItem, Qt::LeftButton);
            EXPECT_EQ(w->grdOrderDetails->Rows(), rows) << typed;
        }
        EXPECT_TRUE(w->txtOrderLength->innerTextBox()->hasFocus()) << typed;
        type(w->txtOrderLength, QString());  // an empty box may be left
    }
    EXPECT_EQ(session.prompter.messages.front().text, "\"14-\" is not a length. Type it as 12' 6 1/2\", 14-3, 150in, "
                                                      "12.5ft, 3810mm or 3.81m.");
    session.prompter.messages.clear();
    type(w->txtOrderLength, "10000ft");
    QTest::keyClick(w->txtOrderLength->innerTextBox(), Qt::Key_Tab);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(session.prompter.messages.front().text, "The length must be from 0 to 8333' 4\".");
    EXPECT_TRUE(w->txtOrderLength->innerTextBox()->hasFocus());
    type(w->txtOrderLength, "100ft");
    QTest::keyClick(w->txtOrderLength->innerTextBox(), Qt::Key_Return);
    EXPECT_EQ(w->grdOrderDetails->Rows(), rows + 1);
    saveScreenshot(*w, "frmMain-orders-lengths-typed");
}

TEST_F(OrdersTab, TheCustomerListSortsAsAPersonReadsIt) {
    for (const char* name : {"Zenith Homes", "acme builders", "birch lumber", "Birch & Co"}) {
        click(w->cmdAddCustomer);
        type(w->txtCustomerName, QString::fromUtf8(name));
        click(w->cmdSaveCustInfo);
        ASSERT_EQ(w->lMode, 1) << name;
    }
    QStringList listed;
    for (int i = 0; i < w->lstCustomer->count(); ++i)
        listed << w->lstCustomer->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"acme builders", "Birch & Co", "birch lumber", "Zenith Homes"}));
}

TEST_F(OrdersTab, TheOrderIsEditedUnderItsRecordLockAndSavedOptimistically) {
    addCustomerAndLocation();
    addOrder("B-1");
    const int32_t orderID = w->oOrder->OrderID();
    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();

    // While this workstation edits the order, the other cannot lock it.
    EXPECT_FALSE(other->lock(1, orderID, session.otherOperatorID()));

    // Once given back, the other takes it, and opening it here is refused
    // with the holder's name.
    click(w->cmdCancelOrder);
    EXPECT_EQ(w->lMode, 1);
    EXPECT_EQ(orderLocks(), 0);
    ASSERT_TRUE(other->lock(1, orderID, session.otherOperatorID()));
    openOrderRow(1);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Pat")) << session.prompter.messages[0].text.toStdString();
    EXPECT_EQ(w->lMode, 1);
    EXPECT_EQ(w->oOrder, nullptr);
    ASSERT_TRUE(other->unlock(1, orderID, session.otherOperatorID()));

    // Opened again; meanwhile the other workstation saves the order's row.
    session.prompter.messages.clear();
    openOrderRow(1);
    ASSERT_EQ(w->lMode, 7);
    type(w->txtShipTo, "Typed here");
    session.dealerExecute("UPDATE \"Order\" SET ShipTo = 'Saved there', LastModified = '2030-01-01T00:00:00.000',"
                          " LastModifiedBy = ? WHERE OrderID = ?",
                          {session.otherOperatorID(), orderID});
    click(w->cmdSaveOrder);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(session.prompter.messages[0].text, session.app().ErrMsg(304, w->oOrder.get()));
    // Nothing the other workstation saved is overwritten, and nothing typed
    // here is lost: the order stays as typed, still under this lock.
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE OrderID = ?", {orderID}).toString(), "Saved there");
    EXPECT_EQ(w->lMode, 7);
    EXPECT_EQ(w->txtShipTo->text(), "Typed here");
    EXPECT_EQ(w->oOrder->ShipTo(), "Typed here");
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 1);
    EXPECT_FALSE(other->lock(1, orderID, session.otherOperatorID()));
    // Told of the other change, the operator saves again: now it goes in.
    click(w->cmdSaveOrder);
    EXPECT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\" WHERE OrderID = ?", {orderID}).toString(), "Typed here");
}

TEST_F(OrdersTab, LeavingAChangedOrderAsksToSaveIt) {
    addCustomerAndLocation();
    addOrder("C-1");
    type(w->txtShipTo, "Changed");
    // Another item row of the same order: no question, the change stays.
    w->tabOrderInfo->setCurrentIndex(1);
    openItemRow(1);
    EXPECT_TRUE(session.prompter.questions.empty());
    EXPECT_EQ(w->oOrder->ShipTo(), "Changed");
    // Cancel of the order frame drops the change without asking.
    session.prompter.answers = {Prompter::Answer::Yes};
    w->tabMain->setCurrentIndex(2);  // leaving the tab offers the save
    ASSERT_EQ(session.prompter.questions.size(), 1u);
    EXPECT_EQ(session.prompter.questions[0].text, "The Current Order has changed.  Would you like to save it?");
    EXPECT_EQ(value("SELECT ShipTo FROM \"Order\"").toString(), "Changed");
    EXPECT_EQ(w->lMode, 1);
    EXPECT_EQ(orderLocks(), 0);
}

TEST_F(OrdersTab, CopyDeleteAndFind) {
    addCustomerAndLocation();
    addOrder("D-1", 5);
    // Copy saves the order and starts a new one with its items.
    click(w->cmdCopyOrder);
    EXPECT_EQ(w->lMode, 6);
    EXPECT_TRUE(w->oOrder->IsNew());
    EXPECT_EQ(w->oOrder->OrderDetails().Count(), 1);
    EXPECT_EQ(w->grdOrderDetails->Rows(), 2);
    EXPECT_EQ(w->txtOrderNumber->text(), "");
    saveScreenshot(*w, "frmMain-orders-copy-order");
    type(w->txtOrderNumber, "D-2");
    click(w->cmdSaveOrder);
    EXPECT_EQ(w->lMode, 7);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails WHERE Qty = 5").toInt(), 2);

    // Delete asks with the order's number; No keeps it, Yes deletes it.
    session.prompter.answers = {Prompter::Answer::No};
    click(w->cmdDeleteOrder);
    ASSERT_EQ(session.prompter.questions.size(), 1u);
    EXPECT_EQ(session.prompter.questions[0].text, session.app().GetMessage(12333) + " D-2?");
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 2);
    session.prompter.answers = {Prompter::Answer::Yes};
    click(w->cmdDeleteOrder);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 1);
    EXPECT_EQ(w->lMode, 1);
    EXPECT_EQ(w->grdOrder->Rows(), 2);
    EXPECT_EQ(orderLocks(), 0);

    // Find by number from the menu opens the order.
    whenShown<frmFind>([](frmFind* find) {
        QTest::keyClicks(find->txtOrder, "D-1");
        find->cmdFindNow->click();
        find->grdOrders->setRow(1);
        emit find->grdOrders->Click();
        saveScreenshot(*find, "frmMain-orders-find");
        find->cmdOK->click();
    });
    w->mnuFindOrder->trigger();
    EXPECT_EQ(w->lMode, 7);
    ASSERT_TRUE(w->oOrder);
    EXPECT_EQ(w->oOrder->Number(), "D-1");
    EXPECT_EQ(orderLocks(), 1);
}

TEST_F(OrdersTab, AnOrderShippingOnTheCutOffDateIsListedFoundAndOpened) {
    addCustomerAndLocation();
    addOrder("E-1");
    click(w->cmdCancelOrder);
    const QDate cutOff(2030, 6, 1);
    session.dealerExecute("UPDATE \"Order\" SET ShipDate = ? WHERE Number = 'E-1'", {cutOff});
    // The cut-off date set on the window reloads the lists under it.
    w->dtpHistoryCutoffDate->setDate(cutOff);
    EXPECT_EQ(value("SELECT Value FROM GlobalDefaults WHERE Identifier = 'AppOpenOrderDate'").toDate(), cutOff);
    ASSERT_EQ(rowOfOrder("E-1"), 1);
    whenShown<frmFind>([](frmFind* find) {
        QTest::keyClicks(find->txtOrder, "E-1");
        find->cmdFindNow->click();
        ASSERT_EQ(find->grdOrders->Rows(), 2);
        find->grdOrders->setRow(1);
        emit find->grdOrders->Click();
        find->cmdOK->click();
    });
    click(w->cmdFind);
    ASSERT_TRUE(w->oOrder);
    EXPECT_EQ(w->oOrder->Number(), "E-1");
    EXPECT_EQ(w->lMode, 7);
    // A day later the order is neither listed nor found.
    click(w->cmdCancelOrder);
    w->dtpHistoryCutoffDate->setDate(cutOff.addDays(1));
    EXPECT_EQ(rowOfOrder("E-1"), -1);
    // Enter in the picker moves on to the order's pages.
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->dtpHistoryCutoffDate->setFocus();
    QTest::keyClick(w->dtpHistoryCutoffDate, Qt::Key_Return);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == w->tabOrderInfo || w->tabOrderInfo->isAncestorOf(focus)) << focus->metaObject()->className();
}

TEST_F(OrdersTab, DeletingAnItemKeepsTheOrdersLock) {
    addCustomerAndLocation();
    addOrder("F-1");
    const int32_t orderID = w->oOrder->OrderID();
    // Every giving back of the order's lock row is recorded.
    session.dealerExecute("CREATE TABLE LockLog (ObjectID INTEGER)");
    session.dealerExecute("CREATE TRIGGER LockGone AFTER DELETE ON ResourceLocks WHEN old.LockType = 1"
                          " BEGIN INSERT INTO LockLog VALUES (old.ObjectID); END");
    w->tabOrderInfo->setCurrentIndex(1);
    openItemRow(1);
    ASSERT_EQ(w->lItemMode, 3);
    session.prompter.answers = {Prompter::Answer::Yes};
    click(w->cmdDeleteOrderItem);
    EXPECT_EQ(value("SELECT COUNT(*) FROM CuttableOrderDetails").toInt(), 0);
    EXPECT_EQ(w->grdOrderDetails->Rows(), 1);
    EXPECT_EQ(w->grdOrder->TextMatrix(1, 1), "New");
    EXPECT_EQ(w->lMode, 7);
    EXPECT_EQ(w->lItemMode, 2);
    EXPECT_EQ(value("SELECT COUNT(*) FROM LockLog").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = 1 AND ObjectID = ?", {orderID}).toInt(), 1);
}

TEST_F(OrdersTab, DeletingALocationLeavesTheSharedOpenOrdersSettingAlone) {
    addCustomerAndLocation();
    addOrder("G-1");
    click(w->cmdCancelOrder);
    session.dealerExecute("UPDATE \"Order\" SET Status = 3");  // deducted, so hidden from the list
    session.dealerExecute("CREATE TABLE SettingLog (Value TEXT)");
    session.dealerExecute("CREATE TRIGGER SettingChanged AFTER UPDATE ON GlobalDefaults"
                          " WHEN new.Identifier = 'App_ShowOnlyOpenOrders' BEGIN INSERT INTO SettingLog VALUES (new.Value); END");
    session.dealerExecute("CREATE TRIGGER SettingAdded AFTER INSERT ON GlobalDefaults"
                          " WHEN new.Identifier = 'App_ShowOnlyOpenOrders' BEGIN INSERT INTO SettingLog VALUES (new.Value); END");
    ASSERT_TRUE(session.app().bLoadOnlyOpenOrders());
    session.prompter.answers = {Prompter::Answer::Yes};
    click(w->cmdDeleteLocation);
    // The hidden deducted order went with the location.
    EXPECT_EQ(value("SELECT COUNT(*) FROM Location").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM \"Order\"").toInt(), 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM SettingLog").toInt(), 0);
    EXPECT_TRUE(session.app().bLoadOnlyOpenOrders());
    EXPECT_EQ(w->lstLocation->count(), 0);
}

TEST_F(OrdersTab, EachEditModeOnScreen) {
    addCustomerAndLocation();
    addOrder("H-1");
    click(w->cmdCancelOrder);
    saveScreenshot(*w, "frmMain-orders-mode1-browse");
    click(w->cmdAddCustomer);
    saveScreenshot(*w, "frmMain-orders-mode2-add-customer");
    click(w->cmdCancelCustInfo);
    click(w->cmdEditCustomer);
    EXPECT_EQ(w->lMode, 3);
    EXPECT_FALSE(w->txtCustomerName->Locked());
    saveScreenshot(*w, "frmMain-orders-mode3-edit-customer");
    click(w->cmdCancelCustInfo);
    click(w->cmdAddLocation);
    saveScreenshot(*w, "frmMain-orders-mode4-add-location");
    click(w->cmdCancelCustInfo);
    click(w->cmdEditLocation);
    EXPECT_EQ(w->lMode, 5);
    EXPECT_FALSE(w->txtLocation->Locked());
    EXPECT_TRUE(w->txtCustomerName->Locked());
    saveScreenshot(*w, "frmMain-orders-mode5-edit-location");
    click(w->cmdCancelCustInfo);
    EXPECT_EQ(w->lMode, 1);
    click(w->cmdAddOrder);
    saveScreenshot(*w, "frmMain-orders-mode6-add-order");
    click(w->cmdCancelOrder);
    EXPECT_EQ(w->lMode, 1);
    openOrderRow(1);
    EXPECT_EQ(w->lMode, 7);
    saveScreenshot(*w, "frmMain-orders-mode7-edit-order");
    w->tabOrderInfo->setCurrentIndex(1);
    saveScreenshot(*w, "frmMain-orders-mode7-order-items");
    EXPECT_TRUE(session.prompter.messages.empty());
}

}  // namespace
}  // namespace plankora::test
