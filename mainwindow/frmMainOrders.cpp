// The orders tab: customers, locations, their orders and the order items.

#include "frmMain.h"

#include "FormBuilding.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "core/text/Dates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace plankora {

using namespace formbuild;

void frmMain::buildOrdersTab() {
    QWidget* p = elaOrders;
    fraCustomer = named(new QGroupBox(QStringLiteral("Customers"), p), "fraCustomer");
    lstCustomer = named(new QListWidget(fraCustomer), "lstCustomer");
    lstCustomer->setSortingEnabled(true);
    cmdAddCustomer = button(fraCustomer, "cmdAddCustomer", QStringLiteral("Add"));
    cmdEditCustomer = button(fraCustomer, "cmdEditCustomer", QStringLiteral("Edit"), false);
    cmdDeleteCustomer = button(fraCustomer, "cmdDeleteCustomer", QStringLiteral("Delete"), false);
    auto* customerLayout = new QVBoxLayout(fraCustomer);
    customerLayout->addWidget(lstCustomer);
    customerLayout->addLayout(row({cmdAddCustomer, cmdEditCustomer, cmdDeleteCustomer}));

    fraLocation = named(new QGroupBox(QStringLiteral("Locations"), p), "fraLocation");
    lstLocation = named(new QListWidget(fraLocation), "lstLocation");
    cmdAddLocation = button(fraLocation, "cmdAddLocation", QStringLiteral("Add"), false);
    cmdEditLocation = button(fraLocation, "cmdEditLocation", QStringLiteral("Edit"));
    cmdDeleteLocation = button(fraLocation, "cmdDeleteLocation", QStringLiteral("Delete"));
    auto* locationLayout = new QVBoxLayout(fraLocation);
    locationLayout->addWidget(lstLocation);
    locationLayout->addLayout(row({cmdAddLocation, cmdEditLocation, cmdDeleteLocation}));

    fraOrder = named(new QGroupBox(QStringLiteral("Orders"), p), "fraOrder");
    grdOrder = grid(fraOrder, "grdOrder");
    cmdFind = button(fraOrder, "cmdFind", QStringLiteral("Find..."));
    chkOnlyShowOpenOrders = named(new QCheckBox(QStringLiteral("Only Show Open Orders"), fraOrder), "chkOnlyShowOpenOrders");
    txtHistoryCutoffDate = textBox(fraOrder, "txtHistoryCutoffDate", 0, true);
    txtHistoryCutoffDate->setBorderStyle(0);
    txtHistoryCutoffDate->setFocusPolicy(Qt::NoFocus);
    dtpHistoryCutoffDate = named(new QDateEdit(fraOrder), "dtpHistoryCutoffDate");
    dtpHistoryCutoffDate->setCalendarPopup(true);
    dtpHistoryCutoffDate->setDisplayFormat(ShortDateFormat());
    cmdAddOrder = button(fraOrder, "cmdAddOrder", QStringLiteral("&Add"), false);
    cmdSaveOrder = button(fraOrder, "cmdSaveOrder", QStringLiteral("&Save"), false);
    cmdDeleteOrder = button(fraOrder, "cmdDeleteOrder", QStringLiteral("&Delete"), false);
    cmdCopyOrder = button(fraOrder, "cmdCopyOrder", QStringLiteral("Copy"), false);
    cmdCancelOrder = button(fraOrder, "cmdCancelOrder", QStringLiteral("&Cancel"), false);
    cmdOptimizeOrder = button(fraOrder, "cmdOptimizeOrder", QStringLiteral("Optimize Order..."), false);
    cmdPrint = button(fraOrder, "cmdPrint", QStringLiteral("Print..."), false);
    auto* orderLayout = new QVBoxLayout(fraOrder);
    orderLayout->addLayout(row({cmdFind, chkOnlyShowOpenOrders, txtHistoryCutoffDate, dtpHistoryCutoffDate}));
    orderLayout->addWidget(grdOrder, 1);
    orderLayout->addLayout(
        row({cmdAddOrder, cmdSaveOrder, cmdDeleteOrder, cmdCopyOrder, cmdCancelOrder, cmdOptimizeOrder, cmdPrint}));

    tabOrderInfo = named(new QTabWidget(p), "tabOrderInfo");
    elaShippingInfo = named(new QWidget(tabOrderInfo), "elaShippingInfo");
    elaOrderDetails = named(new QWidget(tabOrderInfo), "elaOrderDetails");
    tabOrderInfo->addTab(elaShippingInfo, QStringLiteral("Shipping Information"));
    tabOrderInfo->addTab(elaOrderDetails, QStringLiteral("Order Items"));

    // Shipping information: the location's address beside the order's ship-to.
    fraCustomerAddress = named(new QGroupBox(QStringLiteral("Customer Address"), elaShippingInfo), "fraCustomerAddress");
    QWidget* c = fraCustomerAddress;
    txtCustomerName = textBox(c, "txtCustomerName", 50, true);
    txtLocation = textBox(c, "txtLocation", 50, true);
    txtLocationAddress = textBox(c, "txtLocationAddress", 255, true);
    txtLocationCity = textBox(c, "txtLocationCity", 50, true);
    txtLocationState = textBox(c, "txtLocationState", 50, true);
    txtLocationZip = textBox(c, "txtLocationZip", 15, true);
    cboLocationCountry = named(new QComboBox(c), "cboLocationCountry");
    txtLocationPhone = textBox(c, "txtLocationPhone", 25, true);
    txtLocationFax = textBox(c, "txtLocationFax", 25, true);
    lblCustAddCustomer = label(c, "lblCustAddCustomer", QStringLiteral("Customer:"), txtCustomerName);
    lblCustAddLocation = label(c, "lblCustAddLocation", QStringLiteral("Location:"), txtLocation);
    lblCustAddAddress = label(c, "lblCustAddAddress", QStringLiteral("Address:"), txtLocationAddress);
    lblCustAddCity = label(c, "lblCustAddCity", QStringLiteral("City:"), txtLocationCity);
    lblCustAddState = label(c, "lblCustAddState", QStringLiteral("State:"), txtLocationState);
    lblCustAddZip = label(c, "lblCustAddZip", QStringLiteral("Zip Code:"), txtLocationZip);
    lblCustAddCountry = label(c, "lblCustAddCountry", QStringLiteral("Country:"), cboLocationCountry);
    lblCustAddPhone = label(c, "lblCustAddPhone", QStringLiteral("Phone:"), txtLocationPhone);
    lblCustAddFax = label(c, "lblCustAddFax", QStringLiteral("Fax:"), txtLocationFax);
    cmdSaveCustInfo = button(c, "cmdSaveCustInfo", QStringLiteral("&Save"), false);
    cmdSaveCustInfo->setDefault(true);
    cmdCancelCustInfo = button(c, "cmdCancelCustInfo", QStringLiteral("Cancel"), false);
    cmdCustAddCopy = button(c, "cmdCustAddCopy", QStringLiteral("Copy --->"));
    {
        auto* g = new QGridLayout(c);
        const std::pair<QLabel*, QWidget*> fields[] = {
            {lblCustAddCustomer, txtCustomerName}, {lblCustAddLocation, txtLocation}, {lblCustAddAddress, txtLocationAddress},
            {lblCustAddCity, txtLocationCity},     {lblCustAddState, txtLocationState}, {lblCustAddZip, txtLocationZip},
            {lblCustAddCountry, cboLocationCountry}, {lblCustAddPhone, txtLocationPhone}, {lblCustAddFax, txtLocationFax}};
        int r = 0;
        for (const auto& [l, w] : fields) {
            g->addWidget(l, r, 0);
            g->addWidget(w, r++, 1);
        }
        g->addLayout(row({cmdSaveCustInfo, cmdCancelCustInfo, cmdCustAddCopy}), r, 0, 1, 2);
        g->setRowStretch(r + 1, 1);
    }

    fraShipAddress = named(new QGroupBox(QStringLiteral("Ship To"), elaShippingInfo), "fraShipAddress");
    QWidget* s = fraShipAddress;
    txtOrderNumber = textBox(s, "txtOrderNumber", 35, true);
    lblOrderNumber = label(s, "lblOrderNumber", QStringLiteral("Order #:"), txtOrderNumber);
    chkAutoNumber = named(new QCheckBox(QStringLiteral("Autonumber"), s), "chkAutoNumber");
    optDate = named(new QRadioButton(QStringLiteral("Date"), s), "optDate");
    optWillCall = named(new QRadioButton(QStringLiteral("Will Call"), s), "optWillCall");
    txtShipDate = textBox(s, "txtShipDate", 15, true);
    txtShipDate->setContentsFormat(5);
    txtShipDate->hide();  // the picker stands at its place
    dtpShipDate = named(new QDateEdit(s), "dtpShipDate");
    dtpShipDate->setCalendarPopup(true);
    dtpShipDate->setDisplayFormat(ShortDateFormat());
    txtShipTo = textBox(s, "txtShipTo", 50, true);
    txtShippingAddress = textBox(s, "txtShippingAddress", 255, true);
    txtShippingCity = textBox(s, "txtShippingCity", 50, true);
    txtShippingState = textBox(s, "txtShippingState", 50, true);
    txtShippingZip = textBox(s, "txtShippingZip", 15, true);
    cboShipAddCountry = named(new QComboBox(s), "cboShipAddCountry");
    txtShippingPhone = textBox(s, "txtShippingPhone", 25, true);
    txtShippingFax = textBox(s, "txtShippingFax", 25, true);
    lblShipAddShipDate = label(s, "lblShipAddShipDate", QStringLiteral("Ship Date:"), dtpShipDate);
    lblShipAddShipTo = label(s, "lblShipAddShipTo", QStringLiteral("Ship To:"), txtShipTo);
    lblShipAddAddress = label(s, "lblShipAddAddress", QStringLiteral("Address:"), txtShippingAddress);
    lblShipAddCity = label(s, "lblShipAddCity", QStringLiteral("City:"), txtShippingCity);
    lblShipAddState = label(s, "lblShipAddState", QStringLiteral("State:"), txtShippingState);
    lblShipAddZip = label(s, "lblShipAddZip", QStringLiteral("Zip Code:"), txtShippingZip);
    lblShipAddCountry = label(s, "lblShipAddCountry", QStringLiteral("Country:"), cboShipAddCountry);
    lblShipAddPhone = label(s, "lblShipAddPhone", QStringLiteral("Phone:"), txtShippingPhone);
    lblShipAddFax = label(s, "lblShipAddFax", QStringLiteral("Fax:"), txtShippingFax);
    {
        auto* g = new QGridLayout(s);
        g->addWidget(lblOrderNumber, 0, 0);
        g->addLayout(row({txtOrderNumber, chkAutoNumber}, false), 0, 1);
        g->addWidget(lblShipAddShipDate, 1, 0);
        g->addLayout(row({optDate, optWillCall, dtpShipDate}), 1, 1);
        const std::pair<QLabel*, QWidget*> fields[] = {
            {lblShipAddShipTo, txtShipTo},       {lblShipAddAddress, txtShippingAddress}, {lblShipAddCity, txtShippingCity},
            {lblShipAddState, txtShippingState}, {lblShipAddZip, txtShippingZip},         {lblShipAddCountry, cboShipAddCountry},
            {lblShipAddPhone, txtShippingPhone}, {lblShipAddFax, txtShippingFax}};
        int r = 2;
        for (const auto& [l, w] : fields) {
            g->addWidget(l, r, 0);
            g->addWidget(w, r++, 1);
        }
        g->setRowStretch(r, 1);
    }
    auto* shippingLayout = new QHBoxLayout(elaShippingInfo);
    shippingLayout->addWidget(fraCustomerAddress);
    shippingLayout->addWidget(fraShipAddress);

    // Order items.
    QWidget* d = elaOrderDetails;
    txtOrderQty = textBox(d, "txtOrderQty");
    txtOrderQty->setContentsFormat(2);
    txtOrderQty->setMinValue(0);
    txtOrderQty->InitializeText(QStringLiteral("0"));
    txtOrderLength = textBox(d, "txtOrderLength");
    txtOrderLength->setContentsFormat(4);
    txtOrderLength->setMinValue(0);
    txtOrderLength->setMaxValue(100000);
    txtOrderLength->InitializeText(QStringLiteral("0"));
    txtOrderSku = textBox(d, "txtOrderSku", 15);
    lblQty = label(d, "lblQty", QStringLiteral("Qty:"), txtOrderQty);
    lblLength = label(d, "lblLength", QStringLiteral("Length:"), txtOrderLength);
    lbtSku = label(d, "lbtSku", QStringLiteral("Product #"), txtOrderSku);
    lblProduct = label(d, "lblProduct", QStringLiteral("Product:"));
    lblOrderProduct = label(d, "lblOrderProduct", QString());
    lblOrderProduct->setFrameShape(QFrame::Panel);
    lblOrderProduct->setFrameShadow(QFrame::Sunken);
    lblOrderProduct->setMinimumWidth(220);
    cmdSelectProductForDetail = button(d, "cmdSelectProductForDetail", QStringLiteral("..."));
    lblProduct->setBuddy(cmdSelectProductForDetail);
    chkBlocking = named(new QCheckBox(QStringLiteral("Blocking"), d), "chkBlocking");
    cmdAddOrderItem = button(d, "cmdAddOrderItem", QStringLiteral("Add Item"), false);
    cmdDeleteOrderItem = button(d, "cmdDeleteOrderItem", QStringLiteral("Delete  Item"), false);
    lblStatus = label(d, "lblStatus", QStringLiteral("Status:"));
    lblStatusValue = label(d, "lblStatusValue", QStringLiteral("NEW"));
    QFont bold = lblStatusValue->font();
    bold.setBold(true);
    lblStatusValue->setFont(bold);
    grdOrderDetails = grid(d, "grdOrderDetails");
    txtDescription = named(new QPlainTextEdit(d), "txtDescription");
    txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDescription->setMaximumHeight(70);
    fraVelstronImport = named(new QGroupBox(QStringLiteral("Job Import"), d), "fraVelstronImport");
    lstVelstronJob = named(new QListWidget(fraVelstronImport), "lstVelstronJob");
    cmdImportJob = button(fraVelstronImport, "cmdImportJob", QStringLiteral("Import File ..."));
    {
        auto* v = new QVBoxLayout(fraVelstronImport);
        v->addWidget(lstVelstronJob);
        v->addWidget(cmdImportJob);
        auto* entry = new QGridLayout;
        entry->addWidget(lblQty, 0, 0);
        entry->addWidget(lblLength, 0, 1);
        entry->addWidget(lbtSku, 0, 2);
        entry->addWidget(lblProduct, 0, 3);
        entry->addWidget(txtOrderQty, 1, 0);
        entry->addWidget(txtOrderLength, 1, 1);
        entry->addWidget(txtOrderSku, 1, 2);
        entry->addLayout(row({lblOrderProduct, cmdSelectProductForDetail, chkBlocking, cmdAddOrderItem, cmdDeleteOrderItem}), 1, 3);
        auto* left = new QVBoxLayout;
        left->addLayout(entry);
        left->addLayout(row({lblStatus, lblStatusValue}));
        left->addWidget(grdOrderDetails, 1);
        left->addWidget(txtDescription);
        auto* h = new QHBoxLayout(d);
        h->addLayout(left, 1);
        h->addWidget(fraVelstronImport);
    }

    auto* top = new QHBoxLayout;
    top->addWidget(fraCustomer, 1);
    top->addWidget(fraLocation, 1);
    top->addWidget(fraOrder, 3);
    auto* layout = new QVBoxLayout(p);
    layout->addLayout(top, 1);
    layout->addWidget(tabOrderInfo, 1);
}

void frmMain::SetMode(int32_t newMode, int32_t newItemMode) {
    lMode = newMode;
    lItemMode = newItemMode;
    if (newMode == 1) {
        oOrder.reset();
        oOrderDetail.reset();
    }
}

}  // namespace plankora
