#pragma once

// Entering a customer and an order on the Orders tab, and leaving by File >
// Exit, as a person does, for the main window's tests.

#include "mainwindow/OrdersTab.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "model/CProductGroup.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>

namespace plankora::test {

// Stock the orders take: a cuttable group with the joist "TJ95" and a
// group of hangers sold in whole pieces.
inline void addStockForOrders(MainWindowSession& session) {
    session.dealerExecute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable) VALUES"
                          " (9001, 'Test Joists', 0, 1), (9003, 'Test Hangers', 0, 0)");
    session.dealerExecute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\") VALUES"
                          " (9010, 9001, 'Joist TJ 9.5', 'TJ95'), (9030, 9003, 'Hanger X', NULL)");
    session.dealerExecute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                          " (9100, '', 288, 9010, 9001, 5), (9300, 'HX1', 0, 9030, 9003, 40)");
    session.app().ProductGroups().Unload();
}

// A customer with one location, added on the Orders tab.
inline void enterCustomerAndLocation(frmMain& w) {
    clickButton(control<QPushButton>(w, "cmdAddCustomer"));
    typeInto(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Northwood Builders");
    clickButton(control<QPushButton>(w, "cmdSaveCustInfo"));
    ASSERT_EQ(w.ordersTab().mode(), 1);
    clickButton(control<QPushButton>(w, "cmdAddLocation"));
    typeInto(control<ctlTextBoxPlus>(w, "txtLocation"), "Main yard");
    typeInto(control<ctlTextBoxPlus>(w, "txtLocationAddress"), "12 Mill Road");
    typeInto(control<ctlTextBoxPlus>(w, "txtLocationCity"), "Springfield");
    typeInto(control<ctlTextBoxPlus>(w, "txtLocationState"), "OR");
    typeInto(control<ctlTextBoxPlus>(w, "txtLocationZip"), "97477");
    clickButton(control<QPushButton>(w, "cmdSaveCustInfo"));
    ASSERT_EQ(w.ordersTab().mode(), 1);
    ASSERT_TRUE(w.ordersTab().location());
}

// A saved order of the current location with one item cut to 120 inches;
// the order stays open for editing.
// An item typed into the order's items page and added: qty of TJ95 at length.
inline void typeItem(frmMain& w, int qty, const QString& length = QStringLiteral("120")) {
    control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
    typeInto(control<ctlTextBoxPlus>(w, "txtOrderQty"), QString::number(qty));
    typeInto(control<ctlTextBoxPlus>(w, "txtOrderSku"), "TJ95");
    typeInto(control<ctlTextBoxPlus>(w, "txtOrderLength"), length);
    clickButton(control<QPushButton>(w, "cmdAddOrderItem"));
}
// A new order numbered by hand, with one item, typed but not saved.
inline void typeOrder(frmMain& w, const QString& number, int qty = 3) {
    clickButton(control<QPushButton>(w, "cmdAddOrder"));
    control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
    typeInto(control<ctlTextBoxPlus>(w, "txtOrderNumber"), number);
    typeItem(w, qty);
}
inline void enterOrder(frmMain& w, const QString& number, int qty = 3) {
    typeOrder(w, number, qty);
    clickButton(control<QPushButton>(w, "cmdSaveOrder"));
    ASSERT_EQ(w.ordersTab().mode(), 7);
}

// File > Exit as the operator chooses it: Alt+F, then X.
inline void exitByKeys(frmMain& w) {
    activate(&w);
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(&w);
    QTest::keyClick(focus, Qt::Key_F, Qt::AltModifier);
    QWidget* menu = QApplication::activePopupWidget();
    ASSERT_TRUE(menu) << "Alt+F opened no menu";
    QTest::keyClick(menu, Qt::Key_X);
}

}  // namespace plankora::test
