// The orders tab: how it is built, its hooks and its edit modes.

#include "OrdersTab.h"

#include "FormBuilding.h"

#include "app/CApplication.h"
#include "controls/FocusBack.h"
#include "controls/ScreenUnits.h"
#include "core/text/Dates.h"
#include "core/text/NumberRules.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <functional>

namespace plankora {

using namespace formbuild;


// Builds and connects the controls but reads no records: load() sets oCustomers, and hooks such as
// enter() and leave() test it before they act. The base class keeps the reference host.commands()
// returns, so the host must be able to answer that call already here.
OrdersTab::OrdersTab(CApplication& app, MainWindowHost& host, QWidget* parent)
    : MainWindowTab(host, parent), app_(&app), host_(host) {
    setObjectName(QStringLiteral("elaOrders"));
    buildTab();
}

OrdersTab::~OrdersTab() = default;

// Makes the controls, lays them out, names them and connects them last, so that the starting texts
// and values set here run none of the tab's handlers.
void OrdersTab::buildTab() {
    QWidget* p = this;
    fraCustomer = named(new QGroupBox(QStringLiteral("Customers"), p), "fraCustomer");
    lstCustomer = named(new QListWidget(fraCustomer), "lstCustomer");
    // With sorting on, Qt places the rows by their text, so a row number says nothing about the
    // order in which the customers were added.
    lstCustomer->setSortingEnabled(true);
    // One line each: laid out from the first, not measured name by name
    // (thousands of customers).
    lstCustomer->setUniformItemSizes(true);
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
    // Made in reading order, which Tab follows: the search row, the grid,
    // the buttons under it.
    cmdFind = button(fraOrder, "cmdFind", QStringLiteral("Find..."));
    chkOnlyShowOpenOrders = named(new QCheckBox(QStringLiteral("Only Show Open Orders"), fraOrder), "chkOnlyShowOpenOrders");
    txtHistoryCutoffDate = textBox(fraOrder, "txtHistoryCutoffDate", 0, true);
    // This box serves as the caption of the picker beside it: no border, and no focus, so Tab
    // passes it by. nameAddressBoxesAfterCaptions() reads its text to name the picker.
    txtHistoryCutoffDate->setBorderStyle(0);
    txtHistoryCutoffDate->setFocusPolicy(Qt::NoFocus);
    dtpHistoryCutoffDate = named(new QDateEdit(fraOrder), "dtpHistoryCutoffDate");
    dtpHistoryCutoffDate->setCalendarPopup(true);
    dtpHistoryCutoffDate->setDisplayFormat(ShortDateFormat());
    grdOrder = grid(fraOrder, "grdOrder");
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
    tabOrderInfo->setAccessibleName(QStringLiteral("Order Pages"));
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
    // Outside a QDialog, Qt gives a default button its look but not the Enter key; the key filter
    // in connectTab() supplies that.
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
        // The nine fields leave r at 9: the buttons span both columns of row 9, and the empty row
        // 10 takes the spare height, which keeps the fields together at the top.
        g->addLayout(row({cmdSaveCustInfo, cmdCancelCustInfo, cmdCustAddCopy}), r, 0, 1, 2);
        g->setRowStretch(r + 1, 1);
    }

    fraShipAddress = named(new QGroupBox(QStringLiteral("Ship To"), elaShippingInfo), "fraShipAddress");
    QWidget* s = fraShipAddress;
    txtOrderNumber = textBox(s, "txtOrderNumber", 35, true);
    lblOrderNumber = label(s, "lblOrderNumber", QStringLiteral("Order #:"), txtOrderNumber);
    chkAutoNumber = named(new QCheckBox(QStringLiteral("Autonumber"), s), "chkAutoNumber");
    // The two radio buttons exclude each other because they share a parent. Another, independent
    // pair in this frame would need a QButtonGroup.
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
        // Rows 0 and 1 were filled by hand above, so the eight fields take rows 2 to 9 and the
        // stretch goes to row 10.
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

    // The lists take the width they ask for; the orders take the rest, so
    // that their grid shows every column while the page has room.
    auto* top = new QHBoxLayout;
    top->addWidget(fraCustomer);
    top->addWidget(fraLocation);
    top->addWidget(fraOrder, 1);
    auto* layout = new QVBoxLayout(p);
    layout->addLayout(top, 1);
    layout->addWidget(tabOrderInfo, 1);

    // The description is a box of its own: Tab moves on rather than typing
    // a tab into it.
    txtDescription->setTabChangesFocus(true);
    nameForAssistiveTools();
    connectTab();
}

// Names for screen readers where a caption alone would not say what the
// control is or would repeat another's on the tab ("Add", "Address:").
void OrdersTab::nameForAssistiveTools() {
    const std::pair<QWidget*, const char*> names[] = {
        {lstCustomer, "Customers"},
        {lstLocation, "Locations"},
        {grdOrder, "Orders"},
        {grdOrderDetails, "Order Items"},
        {lstVelstronJob, "Jobs to Import"},
        {cmdAddCustomer, "Add Customer"},
        {cmdEditCustomer, "Edit Customer"},
        {cmdDeleteCustomer, "Delete Customer"},
        {cmdAddLocation, "Add Location"},
        {cmdEditLocation, "Edit Location"},
        {cmdDeleteLocation, "Delete Location"},
        {cmdFind, "Find Order"},
        {txtHistoryCutoffDate, "Order History Cut-off Caption"},
        {dtpHistoryCutoffDate, "Orders Shown After"},
        {cmdAddOrder, "Add Order"},
        {cmdSaveOrder, "Save Order"},
        {cmdDeleteOrder, "Delete Order"},
        {cmdCopyOrder, "Copy Order"},
        {cmdCancelOrder, "Cancel Order"},
        {cmdPrint, "Print Order"},
        {cmdSaveCustInfo, "Save Customer Address"},
        {cmdCancelCustInfo, "Cancel Customer Address"},
        {cmdCustAddCopy, "Copy Customer Address to Ship To"},
        {txtCustomerName, "Customer Name"},
        {txtLocation, "Location Name"},
        {txtOrderNumber, "Order Number"},
        {dtpShipDate, "Ship Date"},
        {txtShipTo, "Ship To"},
        {txtDescription, "Order Description"},
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(QString::fromLatin1(name));
    // The "..." beside the product is named as the window it opens.
    cmdSelectProductForDetail->setAccessibleName(app_->GetMessage(10300));
    // Must come after the table: the cut-off picker keeps the table's name until its caption box
    // holds a text, and the pickers' names are copied from there to their inner typing boxes.
    nameAddressBoxesAfterCaptions();
}

// The two address frames label their boxes alike ("City:"): a screen reader
// hears the frame's side with the label's caption, whatever the captions
// read at this workstation.
void OrdersTab::nameAddressBoxesAfterCaptions() {
    // The names are copies of the captions, not bound to them, so this has to run again after a
    // caption changes. Customer name, location name and the ship-to name are not listed, as
    // nameForAssistiveTools() names them itself.
    const std::pair<QLabel*, QWidget*> customer[] = {
        {lblCustAddAddress, txtLocationAddress}, {lblCustAddCity, txtLocationCity},     {lblCustAddState, txtLocationState},
        {lblCustAddZip, txtLocationZip},         {lblCustAddCountry, cboLocationCountry}, {lblCustAddPhone, txtLocationPhone},
        {lblCustAddFax, txtLocationFax}};
    const std::pair<QLabel*, QWidget*> shipTo[] = {
        {lblShipAddAddress, txtShippingAddress}, {lblShipAddCity, txtShippingCity},      {lblShipAddState, txtShippingState},
        {lblShipAddZip, txtShippingZip},         {lblShipAddCountry, cboShipAddCountry}, {lblShipAddPhone, txtShippingPhone},
        {lblShipAddFax, txtShippingFax}};
    for (const auto& [label, box] : customer)
        box->setAccessibleName(QStringLiteral("Customer ") + captionOf(*label));
    for (const auto& [label, box] : shipTo)
        box->setAccessibleName(QStringLiteral("Ship To ") + captionOf(*label));
    // The cut-off picker is named by the caption beside it.
    if (const QString shownAfter = txtHistoryCutoffDate->text().trimmed(); !shownAfter.isEmpty()) {
        QString name = shownAfter;
        // The colon goes first and the second trim takes a space left before it: "After :" becomes
        // "After".
        if (name.endsWith(u':'))
            name.chop(1);
        dtpHistoryCutoffDate->setAccessibleName(name.trimmed());
    }
    // A date picker's typing box is named as the picker, not after its frame.
    for (QDateEdit* picker : {dtpHistoryCutoffDate, dtpShipDate})
        if (auto* box = picker->findChild<QLineEdit*>())
            box->setAccessibleName(picker->accessibleName());
    // A box already on screen takes its new name now.
    for (ctlTextBoxPlus* box : {txtLocationAddress, txtLocationCity, txtLocationState, txtLocationZip, txtLocationPhone,
                                txtLocationFax, txtShippingAddress, txtShippingCity, txtShippingState, txtShippingZip,
                                txtShippingPhone, txtShippingFax})
        box->innerTextBox()->setAccessibleName(box->accessibleName());
}


// ---- Hooks of the window ---------------------------------------------------

void OrdersTab::connectTab() {
    // currentRowChanged also fires when code moves or clears the current row, not just on a click,
    // unless the list's signals are blocked.
    connect(lstCustomer, &QListWidget::currentRowChanged, this, command([this] { lstCustomer_Click(); }));
    connect(lstLocation, &QListWidget::currentRowChanged, this, command([this] { lstLocation_Click(); }));
    // A key does not pass through the button, so the filter tests for itself whether deleting is
    // allowed in the present mode.
    lstCustomer->installEventFilter(new KeyFilter(lstCustomer, {Qt::Key_Delete, Qt::Key_Backspace}, command([this] {
        if (cmdDeleteCustomer->isEnabled())
            DeleteCurrentCustomer();
    })));
    lstLocation->installEventFilter(new KeyFilter(lstLocation, {Qt::Key_Delete, Qt::Key_Backspace}, command([this] {
        if (cmdDeleteLocation->isEnabled())
            DeleteCurrentLocation();
    })));
    // The first number is the edit mode: 1 browses, 2 adds and 3 edits a customer, 4 adds a
    // location, 6 adds an order. The second is the mode of the item entry, which SetMode() starts
    // only for the order modes.
    connect(cmdAddCustomer, &QPushButton::clicked, this, command([this] { SetMode(2, 1); }));
    connect(cmdEditCustomer, &QPushButton::clicked, this, command([this] { SetMode(3, 1); }));
    connect(cmdDeleteCustomer, &QPushButton::clicked, this, command([this] { DeleteCurrentCustomer(); }));
    connect(cmdAddLocation, &QPushButton::clicked, this, command([this] { SetMode(4, 1); }));
    connect(cmdEditLocation, &QPushButton::clicked, this, command([this] { cmdEditLocation_Click(); }));
    connect(cmdDeleteLocation, &QPushButton::clicked, this, command([this] { DeleteCurrentLocation(); }));
    connect(cmdSaveCustInfo, &QPushButton::clicked, this, command([this] { cmdSaveCustInfo_Click(); }));
    // Save is drawn as the address frame's default: Enter in one of its boxes
    // presses it, as in a dialog. A button with the focus keeps Enter.
    fraCustomerAddress->installEventFilter(new KeyFilter(fraCustomerAddress, {Qt::Key_Return, Qt::Key_Enter}, command([this] {
        if (!qobject_cast<QAbstractButton*>(QApplication::focusWidget()) && cmdSaveCustInfo->isEnabled() &&
            cmdSaveCustInfo->isVisible())
            cmdSaveCustInfo->click();
    })));
    // Escape in the frame ends the customer or location entry as its Cancel does.
    fraCustomerAddress->installEventFilter(new KeyFilter(fraCustomerAddress, {Qt::Key_Escape}, command([this] {
        if (cmdCancelCustInfo->isEnabled() && cmdCancelCustInfo->isVisible())
            cmdCancelCustInfo->click();
    })));
    connect(cmdCancelCustInfo, &QPushButton::clicked, this, command([this] { cmdCancelCustInfo_Click(); }));
    connect(cmdCustAddCopy, &QPushButton::clicked, this, command([this] { cmdCustAddCopy_Click(); }));

    // The address frame's boxes write straight into the customer and location.
    auto customerText = [this](ctlTextBoxPlus* box, void (CCustomer::*let)(const QString&)) {
        // box and let are captured by value because the handler outlives this helper call. Each
        // change is written to the customer at once and Save follows its validity, so there is no
        // separate step that collects the boxes on saving.
        connect(box, &ctlTextBoxPlus::Change, this, command([this, box, let] {
            if (!oCustomer)
                return;
            ((*oCustomer).*let)(box->text());
            cmdSaveCustInfo->setEnabled(oCustomer->IsValid());
        }));
    };
    customerText(txtCustomerName, &CCustomer::setName);
    // Not wired through billTo below, because the name belongs to the location itself while the
    // other boxes write to its BillTo address.
    connect(txtLocation, &ctlTextBoxPlus::Change, this, command([this] {
        if (!oLocation)
            return;
        oLocation->setName(txtLocation->text());
        cmdSaveCustInfo->setEnabled(oLocation->IsValid());
    }));
    auto billTo = [this](ctlTextBoxPlus* box, void (CAddress::*let)(const QString&)) {
        connect(box, &ctlTextBoxPlus::Change, this, command([this, box, let] {
            if (!oLocation)
                return;
            (oLocation->BillTo().*let)(box->text());
            cmdSaveCustInfo->setEnabled(oLocation->IsValid());
        }));
    };
    billTo(txtLocationAddress, &CAddress::setStreet);
    billTo(txtLocationCity, &CAddress::setCity);
    billTo(txtLocationState, &CAddress::setState);
    billTo(txtLocationZip, &CAddress::setZIP);
    billTo(txtLocationPhone, &CAddress::setPhone);
    billTo(txtLocationFax, &CAddress::setFax);
    // activated fires for a choice the user makes, not for setCurrentIndex(). Code that clears or
    // presets the box therefore does not reach the record, and must write the country itself, as
    // BeginAddLocation() and BeginAddOrder() do.
    connect(cboLocationCountry, &QComboBox::activated, this, command([this] { cboLocationCountry_Click(); }));
    connect(cboShipAddCountry, &QComboBox::activated, this, command([this] { cboShipAddCountry_Click(); }));

    // Orders.
    connect(grdOrder, &ctlEditableFlexGrid::Click, this, command([this] { grdOrder_Click(); }));
    // One action of the user may raise both Click and RowColChange, so the handler has to stand
    // being run twice; BeginEditOrder() has a branch for the order that is already open.
    connect(grdOrder, &ctlEditableFlexGrid::RowColChange, this, command([this] { grdOrder_Click(); }));
    // The row chosen by keys opens, also where the key leaves the current row
    // where it was: Down on the only row, Enter, Space.
    connect(grdOrder, &ctlEditableFlexGrid::KeyUp, this, command([this](int& keyCode, int&) {
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp,
                                  Qt::Key_Return, Qt::Key_Space})
            if (isKey(keyCode, key)) {
                grdOrder_Click();
                return;
            }
    }));
    connect(grdOrder, &ctlEditableFlexGrid::KeyDown, this, command([this](int& keyCode, int&) {
        if ((isKey(keyCode, Qt::Key_Delete) || isKey(keyCode, Qt::Key_Backspace)) && cmdDeleteOrder->isEnabled())
            DeleteCurrOrder();
    }));
    connect(cmdAddOrder, &QPushButton::clicked, this, command([this] { SetMode(6, 2); }));
    connect(cmdSaveOrder, &QPushButton::clicked, this, command([this] { cmdSaveOrder_Click(); }));
    connect(cmdDeleteOrder, &QPushButton::clicked, this, command([this] { DeleteCurrOrder(); }));
    connect(cmdCopyOrder, &QPushButton::clicked, this, command([this] { cmdCopyOrder_Click(); }));
    connect(cmdCancelOrder, &QPushButton::clicked, this, command([this] { cmdCancelOrder_Click(); }));
    connect(cmdFind, &QPushButton::clicked, this, command([this] { cmdFind_Click(); }));
    connect(cmdPrint, &QPushButton::clicked, this, command([this] { cmdPrint_Click(); }));
    connect(cmdOptimizeOrder, &QPushButton::clicked, this, command([this] { cmdOptimizeOrder_Click(); }));
    // toggled also fires when code changes the box, which is why load() blocks its signals while
    // it sets the stored choice.
    connect(chkOnlyShowOpenOrders, &QCheckBox::toggled, this, command([this] { chkOnlyShowOpenOrders_Click(); }));
    connect(dtpHistoryCutoffDate, &QDateEdit::dateChanged, this, command([this] { dtpHistoryCutoffDate_Change(); }));
    dtpHistoryCutoffDate->installEventFilter(
        new KeyFilter(dtpHistoryCutoffDate, {Qt::Key_Return, Qt::Key_Enter}, command([this] { tabOrderInfo->setFocus(); })));
    connect(tabOrderInfo, &QTabWidget::currentChanged, this, command([this](int page) {
        // Page 1 is Order Items, by the order of the addTab calls in buildTab(). The same index is
        // used wherever the page is enabled or disabled, so the two pages cannot trade places
        // without changing those lines.
        if (page == 1)
            txtOrderQty->setFocus();
    }));

    // Shipping information.
    auto shipping = [this](ctlTextBoxPlus* box, std::function<void(const QString&)> let) {
        // The test for an open order stands here, before let is called, so the small lambdas below
        // may use oOrder without testing it. Wired without this helper, they would dereference
        // null whenever no order is open.
        connect(box, &ctlTextBoxPlus::Change, this, command([this, box, let] {
            if (!oOrder)
                return;
            let(box->text());
            UpdateOrderButtons();
        }));
    };
    shipping(txtOrderNumber, [this](const QString& t) { oOrder->setNumber(t); });
    // Text that readDate() cannot read, such as a date half typed, is not passed on: the order
    // keeps its last ship date until the text becomes a date again.
    shipping(txtShipDate, [this](const QString& t) {
        if (readDate(t.trimmed()))
            oOrder->setShipDate(t.trimmed());
    });
    shipping(txtShipTo, [this](const QString& t) { oOrder->setShipTo(t.trimmed()); });
    shipping(txtShippingAddress, [this](const QString& t) { oOrder->ShipToAddress().setStreet(t); });
    shipping(txtShippingCity, [this](const QString& t) { oOrder->ShipToAddress().setCity(t); });
    shipping(txtShippingState, [this](const QString& t) { oOrder->ShipToAddress().setState(t); });
    shipping(txtShippingZip, [this](const QString& t) { oOrder->ShipToAddress().setZIP(t); });
    shipping(txtShippingPhone, [this](const QString& t) { oOrder->ShipToAddress().setPhone(t); });
    shipping(txtShippingFax, [this](const QString& t) { oOrder->ShipToAddress().setFax(t); });
    // textChanged also fires when code fills the box. bFilling tells that from typing; without it,
    // showing an order would write to it.
    connect(txtDescription, &QPlainTextEdit::textChanged, this, command([this] {
        if (bFilling || !oOrder)
            return;
        oOrder->setDescription(txtDescription->toPlainText());
        UpdateOrderButtons();
    }));
    connect(dtpShipDate, &QDateEdit::dateChanged, this, command([this] { dtpShipDate_Change(); }));
    // Changing the choice toggles both buttons, one off and one on. Acting on the one switched on
    // runs a single handler per change.
    connect(optDate, &QRadioButton::toggled, this, command([this](bool on) {
        if (on)
            optDate_Click();
    }));
    connect(optWillCall, &QRadioButton::toggled, this, command([this](bool on) {
        if (on)
            optWillCall_Click();
    }));
    connect(chkAutoNumber, &QCheckBox::toggled, this, command([this] { chkAutoNumber_Click(); }));

    // Order items.
    connect(txtOrderQty, &ctlTextBoxPlus::Change, this, command([this] { txtOrderQty_Change(); }));
    connect(txtOrderLength, &ctlTextBoxPlus::Change, this, command([this] { txtOrderLength_Change(); }));
    connect(txtOrderSku, &ctlTextBoxPlus::Change, this, command([this] { txtOrderSku_Change(); }));
    auto enterAdds = command([this](int& keyCode, int&) {
        if (isKey(keyCode, Qt::Key_Return) && cmdAddOrderItem->isEnabled())
            cmdAddOrderItem_Click();
    });
    connect(txtOrderLength, &ctlTextBoxPlus::KeyUp, this, enterAdds);
    connect(txtOrderSku, &ctlTextBoxPlus::KeyUp, this, enterAdds);
    connect(cmdSelectProductForDetail, &QPushButton::clicked, this, command([this] { cmdSelectProductForDetail_Click(); }));
    connect(chkBlocking, &QCheckBox::toggled, this, command([this] { chkBlocking_Click(); }));
    connect(cmdAddOrderItem, &QPushButton::clicked, this, command([this] { cmdAddOrderItem_Click(); }));
    connect(cmdDeleteOrderItem, &QPushButton::clicked, this, command([this] { cmdDeleteOrderItem_Click(); }));
    connect(grdOrderDetails, &ctlEditableFlexGrid::Click, this, command([this] { grdOrderDetails_Click(); }));
    connect(grdOrderDetails, &ctlEditableFlexGrid::RowColChange, this, command([this] { grdOrderDetails_Click(); }));
    connect(grdOrderDetails, &ctlEditableFlexGrid::KeyDown, this, command([this](int& keyCode, int&) {
        if ((isKey(keyCode, Qt::Key_Delete) || isKey(keyCode, Qt::Key_Backspace)) && cmdDeleteOrderItem->isEnabled())
            cmdDeleteOrderItem_Click();
    }));
    connect(cmdImportJob, &QPushButton::clicked, this, command([this] { cmdImportJob_Click(); }));
}

void OrdersTab::load() {
    // The cut-off date shows before the customers are read under it.
    historyCutoffDate_ = COrdersCollection::CutOffDate(*app_);
    dtpHistoryCutoffDate->setDate(historyCutoffDate_);
    // The window's load fills the controls: nothing shown now is typed.
    FlagScope filling(bFilling);
    FillCountryCombos();
    // Customers read for the first time now are not read a second time for
    // the list.
    const bool readBefore = app_->customersLoaded();
    // Borrowed from the application, not owned. Whether the customers were loaded is asked before
    // this call, since the call itself may load them. From here on the hooks that test oCustomers
    // do their work.
    oCustomers = &app_->Customers();
    {
        // Without the blocker, setting the stored choice would run chkOnlyShowOpenOrders_Click()
        // before the customer list is filled.
        const QSignalBlocker block(chkOnlyShowOpenOrders);
        chkOnlyShowOpenOrders->setChecked(app_->bLoadOnlyOpenOrders());
    }
    FillCustomerList(readBefore ? ReadCustomers::Again : ReadCustomers::AsLoaded);
    // Comes after the list is filled, because browse mode sets the buttons by whether a customer
    // and a location are current.
    SetMode(1, 1);
    tabOrderInfo->setCurrentIndex(0);
}

bool OrdersTab::askToSaveOrder() {
    return app_->prompter().ask(QStringLiteral("The Current Order has changed.  Would you like to save it?"), app_->AppName(),
                                Prompter::Buttons::YesNo, Prompter::Icon::None) == Prompter::Answer::Yes;
}

// Takes the order as a parameter, since the caller's order need not be the current one any more.
// The three tests are made after CancelEdit(), so they judge the order without the typed changes;
// the save then stores what is still unwritten in an order that has fallen back to new.
void OrdersTab::dropOrderEdits(COrder& order) {
    order.CancelEdit();
    // An entered order whose stored items are all gone is new again.
    if (order.OrderDetails().Count() == 0 && order.Status() == COrder::kNew && order.IsDirty())
        order.save(false);
}

// Returns true at once unless a changed order is open for editing. Otherwise it offers to save: No
// drops the edits and closes, a successful save closes, and a failed save with edits still unsaved
// leads to a second question, where anything but Yes keeps the window open.
bool OrdersTab::mayClose() {
    offeredAtClose_ = false;
    if (!oCustomers || lMode != OrdersTabModes::kEditOrder || !oOrder || !oOrder->IsDirty())
        return true;
    const auto order = oOrder;
    // Tells unload() that the question was already put, so the operator is not asked twice for one
    // closing. It stays set on the paths below that let the window close.
    offeredAtClose_ = true;
    if (!askToSaveOrder()) {
        dropOrderEdits(*order);
        return true;
    }
    // A save refused with an error (the dealer database busy or out of
    // reach) has changed nothing, in the database or in the order: the
    // order stays on screen as typed. A refusal with a code follows Save's
    // rules, which drop the edits only of an order gone or held elsewhere.
    QString refusal;
    try {
        const int32_t r = order->save(false);
        if (r == 0)
            return true;
        // The message is fetched before afterOrderRefusal(), which may cancel the edits and read
        // the order again, changing what the message is made from.
        refusal = app_->ErrMsg(r, order.get());
        afterOrderRefusal(r);
    } catch (const std::exception& e) {
        refusal = CError::descriptionOf(e);
    }
    // The refusal has already dropped the edits, so nothing is left to lose: the operator is told
    // why and the window closes. After a thrown error the order is still dirty and the question
    // below follows.
    if (!order->IsDirty()) {
        app_->prompter().message(refusal, app_->AppName(), Prompter::Icon::Warning);
        return true;
    }
    // Leaving loses the operator's work: only a second, explicit Yes does.
    // A run whose login was taken over elsewhere can never save it here.
    const QString stay = app_->Database().holdTakenOver()
                             ? QStringLiteral("Choose No to keep Plankora open with the order as you typed it, to note what "
                                              "you need: its changes cannot be saved at this workstation.")
                             : QStringLiteral("Choose No to keep Plankora open with the order as you typed it, to save it again.");
    const QString question =
        refusal + QStringLiteral("\n\n") +
        QStringLiteral("Exit Plankora without saving order %1? The changes you made to it are lost.").arg(order->Number()) +
        QStringLiteral("\n\n") + stay;
    if (app_->prompter().ask(question, app_->AppName(), Prompter::Buttons::DestructiveYesNo, Prompter::Icon::Warning) ==
        Prompter::Answer::Yes)
        return true;  // its lock goes with the operator's others at the window's end
    // The window stays open and the order can be edited further, so a later unload() has to offer
    // it again.
    offeredAtClose_ = false;
    return false;
}

// SetMode() does the offering, through its step for leaving an edited order. If it also ran after
// mayClose() had let unsaved edits go, that step would meet the same dirty order once more.
void OrdersTab::unload() {
    // An edited order is offered for saving, unless closing the window has
    // just done so.
    if (oCustomers && !offeredAtClose_)
        SetMode(1, 1);
    if (dtpHistoryCutoffDate->date().isValid())
        historyCutoffDate_ = dtpHistoryCutoffDate->date();
}

// Drops the tab's references without saving, cancelling or releasing a lock. It belongs after
// unload(), which still needs oOrder to settle an edited order.
void OrdersTab::releaseRecords() {
    oCustomer.reset();
    oLocation.reset();
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
}

// The window enters its first tab before it calls load(), so the first call can find oCustomers
// null and has nothing to show yet.
void OrdersTab::enter() {
    if (!oCustomers)
        return;
    // Signals are not blocked here: if the setting changed while another tab was current, the
    // box's handler runs before the list is filled below.
    chkOnlyShowOpenOrders->setChecked(app_->bLoadOnlyOpenOrders());
    FillCustomerList();
}

// Going to browse settles an edited order, by saving or dropping its changes, before another tab
// takes over.
void OrdersTab::leave() {
    if (oCustomers)
        SetMode(1, 1);
}

void OrdersTab::beforeDefaults() {
    if (oCustomers)
        SetMode(1, 1);
}

// The lists are read again whether or not the cut plan changed, so the argument goes unused.
void OrdersTab::afterDefaults(bool) {
    if (oCustomers)
        RefreshCustomers();
}

// Browse mode comes first, so that an edited order is settled before its list is replaced. The tab
// is asked about after that, because SetMode() may itself enable or disable tabs.
void OrdersTab::refreshData() {
    if (!oCustomers)
        return;
    SetMode(1, 1);
    if (host_.isTabEnabled(MainTab::Orders))
        RefreshCustomers();
}

void OrdersTab::readAgain() {
    // An entry being typed keeps what was typed: the lists are read again
    // only while the tab browses. (An entry whose save the dealer database
    // kept after all takes it at its own next Save.)
    if (oCustomers && lMode == OrdersTabModes::kBrowse)
        RefreshCustomers();
}

// How much is redrawn depends on the mode. Browsing reads everything again; a customer or location
// entry is left alone; with an order open, the order, its items and the other orders of the
// location are brought up to date in place, without touching what is being typed.
void OrdersTab::showStored() {
    if (!oCustomers)
        return;
    if (lMode == OrdersTabModes::kBrowse) {
        RefreshCustomers();
        return;
    }
    if (!oOrder || (lMode != OrdersTabModes::kEditOrder && lMode != OrdersTabModes::kAddOrder))
        return;
    // The order as stored, its items whose delete was kept gone with them.
    oOrder->keptAfterAll();
    if (oOrder->DeletedInDoubt()) {
        if (oOrder->IsDirty())
            return;  // typed into: its Save says that it was deleted
        // The lock is released while the order is still at hand, and the order leaves the
        // location's collection before FillOrdersGrid() below lists that collection.
        oOrder->ReleaseLock();
        if (oLocation)
            oLocation->Orders().Remove(oOrder);
        // Cleared before SetMode(), whose first step looks at oOrder when an order was being
        // edited; a deleted order must not go through the rules for leaving one.
        oOrder.reset();
        oOrderDetail.reset();
        oItemLength.reset();
        oItemProduct.reset();
        SetMode(1, 1);
        FillOrdersGrid();
        ShowShippingInfo();
        FillOrderDetailsGrid();
        return;
    }
    // The items as the order now holds them. An item open whose delete was
    // kept goes as a delete of it leaves the screen; one being typed into
    // stays (a new one is typed beside the list).
    if (lItemMode == OrdersTabModes::kEditItem && oOrderDetail && oOrderDetail->DeletedInDoubt() &&
        !oOrderDetail->ChangedSinceOwnDelete()) {
        FillOrderDetailsGrid();
        // The order mode is passed unchanged: SetMode() comes back through the branch for an order
        // already open, or the early return for a new one, and then starts a fresh item entry in
        // place of the deleted item.
        SetMode(lMode, OrdersTabModes::kAddItem);
        UpdateOrderButtons();
    } else if (lItemMode != OrdersTabModes::kEditItem) {
        FillOrderDetailsGrid();
    }
    if (oLocation) {
        // Collected first and removed afterwards, since removing from the collection while looping
        // over it would disturb the loop.
        std::vector<std::shared_ptr<COrder>> gone;
        for (const auto& order : oLocation->Orders())
            if (order->DeletedInDoubt())
                gone.push_back(order);
        for (const auto& order : gone)
            oLocation->Orders().Remove(order);
        if (!gone.empty())
            FillOrdersGrid();
    }
}

void OrdersTab::setLengthUnits(int unit) {
    txtOrderLength->setDefaultUnits(unit);
    // Left, the box shows its length in the display unit, and the item takes
    // the length shown.
    txtOrderLength->setLengthLayout(app_->LengthDisplay());
}

void OrdersTab::setupGrids() {
    CApplication& app = *app_;
    auto msg = [&app](int number) { return app.GetMessage(number); };
    for (auto* g : {grdOrder, grdOrderDetails})
        g->setSelectionMode(1);
    // Each pair is a heading and a width, in column order from 0. ShowOrderStatus() writes the
    // status into column 1, so the second pair has to stay the status column. Only the item grid
    // is given the length display.
    setupGrid(grdOrder, 0, std::nullopt,
              {{msg(3072), 1500}, {msg(3011), 1000}, {msg(3008), 1000}, {msg(3009), 3500}, {msg(3010), 1500},
               {msg(3048), 1000}, {msg(3071), 1000}});
    setupGrid(grdOrderDetails, 0, app.LengthDisplay(),
              {{msg(10517), 1277}, {msg(3035), 1777}, {msg(10303), 1777}, {msg(3037), 3155}, {QStringLiteral("Blocking"), 1780}});
}

// The strings are the names under which the window stores the widths. Changing one would part the
// grid from the widths already stored for it.
std::vector<std::pair<ctlEditableFlexGrid*, QString>> OrdersTab::savedGrids() const {
    return {{grdOrder, QStringLiteral("frmMain_grdOrder")}, {grdOrderDetails, QStringLiteral("frmMain_grdOrderDetails")}};
}

// ---- The edit modes -----------------------------------------------------------

OrdersTabModes::Facts OrdersTab::ordersFacts() const {
    // With nobody logged in, op is null and both rights come out false. The facts are gathered
    // anew on each call, so callers see the records current at that moment.
    const auto op = app_->Operator();
    OrdersTabModes::Facts f;
    f.orderRights = op && op->OrderRights();
    f.cutRights = op && op->CutRights();
    f.hasCustomer = oCustomer != nullptr;
    f.hasLocation = oLocation != nullptr;
    f.hasOrder = oOrder != nullptr;
    f.shipDate = !oOrder ? ShipDateShown::None : oOrder->WillCall() ? ShipDateShown::WillCall : ShipDateShown::Dated;
    return f;
}

// Carries out a screen worked out by OrdersTabModes. The fields are optional: one that is unset
// leaves its control as it stands, which differs from false, which disables it. A mode therefore
// names just what it changes.
void OrdersTab::applyOrdersScreen(const OrdersTabScreen& s) {
    auto enable = [](QWidget* w, const std::optional<bool>& on) {
        if (on)
            w->setEnabled(*on);
    };
    // Done before the items page may be disabled below: when the current page is disabled,
    // QTabWidget moves to another one by itself.
    if (s.showShippingPage)
        tabOrderInfo->setCurrentIndex(0);
    if (s.cutTab)
        host_.setTabEnabled(MainTab::Cut, *s.cutTab);
    if (s.inventoryTab)
        host_.setTabEnabled(MainTab::Inventory, *s.inventoryTab);
    if (s.ordersTab)
        host_.setTabEnabled(MainTab::Orders, *s.ordersTab);
    if (s.itemsPage)
        tabOrderInfo->setTabEnabled(1, *s.itemsPage);
    if (s.menus)
        host_.setMenusEnabled(*s.menus);
    enable(lstCustomer, s.customerList);
    enable(cmdAddCustomer, s.cmdAddCustomer);
    enable(cmdEditCustomer, s.cmdEditCustomer);
    enable(cmdDeleteCustomer, s.cmdDeleteCustomer);
    enable(lstLocation, s.locationList);
    enable(cmdAddLocation, s.cmdAddLocation);
    enable(cmdEditLocation, s.cmdEditLocation);
    enable(cmdDeleteLocation, s.cmdDeleteLocation);
    enable(grdOrder, s.grdOrder);
    enable(cmdAddOrder, s.cmdAddOrder);
    enable(cmdSaveOrder, s.cmdSaveOrder);
    enable(cmdDeleteOrder, s.cmdDeleteOrder);
    enable(cmdCopyOrder, s.cmdCopyOrder);
    enable(cmdCancelOrder, s.cmdCancelOrder);
    enable(cmdFind, s.cmdFind);
    enable(cmdOptimizeOrder, s.cmdOptimizeOrder);
    enable(cmdPrint, s.cmdPrint);
    if (s.customerName)
        txtCustomerName->setLocked(!*s.customerName);
    // The two calls for whole groups come before cmdCustAddCopy is set on its own:
    // EnableShippingFields() switches that button too, and a value given for it in the screen has
    // to win.
    if (s.addressFields)
        EnableAddressFields(*s.addressFields);
    if (s.shippingFields)
        EnableShippingFields(*s.shippingFields);
    enable(cmdSaveCustInfo, s.cmdSaveCustInfo);
    enable(cmdCancelCustInfo, s.cmdCancelCustInfo);
    enable(cmdCustAddCopy, s.cmdCustAddCopy);
    enable(cmdAddOrderItem, s.cmdAddOrderItem);
    enable(cmdDeleteOrderItem, s.cmdDeleteOrderItem);
}

void OrdersTab::EnableShippingFields(bool enabled) {
    txtOrderNumber->setLocked(!enabled);
    chkAutoNumber->setEnabled(enabled);
    cboShipAddCountry->setEnabled(enabled);
    // Clears what is shown and not the order's country, since setCurrentIndex() does not raise the
    // activated signal that writes it.
    if (!enabled)
        cboShipAddCountry->setCurrentIndex(-1);
    txtShipTo->setLocked(!enabled);
    const auto date = OrdersTabModes::shipDateControls(ordersFacts().shipDate, enabled);
    txtShipDate->setLocked(!date.textUnlocked);
    // The text box and the picker stand for the same date, and shipDateControls() picks between
    // them. Without an order its choice is overruled: the text is hidden and the picker shown, so
    // that the frame does not lose its date control.
    txtShipDate->setVisible(date.textVisible && oOrder != nullptr);
    dtpShipDate->setEnabled(date.pickerEnabled);
    dtpShipDate->setVisible(date.pickerVisible || !oOrder);
    optDate->setEnabled(enabled);
    optWillCall->setEnabled(enabled);
    for (auto* box : {txtShippingAddress, txtShippingCity, txtShippingState, txtShippingZip, txtShippingPhone, txtShippingFax})
        box->setLocked(!enabled);
    cmdCustAddCopy->setEnabled(enabled);
}

// Text boxes are locked, while the country box, a plain QComboBox without a lock, is disabled. The
// customer's name is left out because it is unlocked separately, when a customer is entered or
// edited.
void OrdersTab::EnableAddressFields(bool enabled) {
    for (auto* box : {txtLocation, txtLocationAddress, txtLocationCity})
        box->setLocked(!enabled);
    cboLocationCountry->setEnabled(enabled);
    for (auto* box : {txtLocationZip, txtLocationState, txtLocationPhone, txtLocationFax})
        box->setLocked(!enabled);
}

// As in the next two methods, OrdersTabModes decides and writes into an empty screen, and
// applyOrdersScreen() carries it out. Controls the rules do not mention keep their state, so a
// partial change cannot reset the rest of the tab.
void OrdersTab::EnableOrderButtons(bool enabled) {
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).EnableOrderButtons(s, ordersFacts(), enabled);
    applyOrdersScreen(s);
}

void OrdersTab::EnableCustomerButtons(bool enabled) {
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).EnableCustomerButtons(s, enabled);
    applyOrdersScreen(s);
}

void OrdersTab::EnableLocationButtons(bool enabled) {
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).EnableLocationButtons(s, enabled);
    applyOrdersScreen(s);
}

void OrdersTab::setItemsPageEnabled(bool enabled) {
    // Moves to the shipping page first, so that this code and not QTabWidget chooses the page
    // shown once the items page is closed.
    if (!enabled)
        tabOrderInfo->setCurrentIndex(0);
    tabOrderInfo->setTabEnabled(1, enabled);
}

void OrdersTab::EnableOrderInfoTabs(bool shipping, bool items) {
    tabOrderInfo->setTabEnabled(0, shipping);
    tabOrderInfo->setTabEnabled(1, items);
}

void OrdersTab::EnableJobImport(bool enabled) {
    lstVelstronJob->setEnabled(enabled);
    cmdImportJob->setEnabled(enabled);
}

// Changes the edit mode in a fixed order: settle the order being left, store the modes, run the
// entry routine, then start the item entry. Browse and the customer and location modes return
// before the item step. BeginAddOrder() and BeginEditOrder() may call back with browse, so on
// return lMode need not be newMode.
void OrdersTab::SetMode(int32_t newMode, int32_t newItemMode) {
    using Modes = OrdersTabModes;
    const auto customerOrLocation = [](int32_t mode) { return mode >= Modes::kAddCustomer && mode <= Modes::kEditLocation; };
    // Remembers where the operator was when a customer or location entry began, for endEntry() to
    // return to. Going from one such mode to another keeps the first place, and a focus outside
    // the tab is not remembered.
    if (customerOrLocation(newMode) && !customerOrLocation(lMode))
        entryFrom_ = isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    // 1. Leaving an edited order. The order is held here: the handlers this
    // runs may make another one current.
    if (lMode == Modes::kEditOrder && oOrder) {
        const auto order = oOrder;
        const int row = grdOrder->Row();
        // Grid row 0 is the heading, so row 3 shows the order at index 2. onRow says whether the
        // grid still stands on the order being left or has already moved to another.
        const bool onRow = oLocation && row >= 1 && oLocation->Orders().findAt(row - 1) == order;
        switch (Modes::leavingOrder(lMode, order->IsDirty(), newMode, onRow)) {
        case Modes::LeaveOrder::Nothing:
        case Modes::LeaveOrder::Keep:
            break;
        case Modes::LeaveOrder::CancelEdit:
            order->CancelEdit();
            break;
        case Modes::LeaveOrder::ReloadKeepingLock:
            order->Unload();
            break;
        case Modes::LeaveOrder::AskToSave: {
            if (askToSaveOrder()) {
                // A refused save is told, but the mode change goes on. The edits are dropped and
                // the lists read again only for the codes named by dropsEditsAfterRefusal(). An
                // error thrown by save() leaves SetMode() before the new mode is stored.
                const int32_t r = order->save(false);
                if (r != 0) {
                    app_->prompter().message(app_->ErrMsg(r, order.get()), app_->AppName(), Prompter::Icon::Warning);
                    if (Modes::dropsEditsAfterRefusal(r)) {
                        order->CancelEdit();
                        RefreshCustomers();
                    }
                }
            } else {
                dropOrderEdits(*order);
            }
            // The refresh above may have replaced or cleared oOrder. ShowOrderStatus() works on
            // the current order, so it is skipped unless that is still the one held here.
            if (oOrder == order)
                ShowOrderStatus(order->Status());
            break;
        }
        }
    }
    // 2. The new modes are stored before any entry routine runs.
    lMode = newMode;
    lItemMode = newItemMode;
    // 3. Enter the mode.
    switch (Modes::entryFor(newMode, lstCustomer->currentRow() >= 0, lstLocation->currentRow() >= 0)) {
    case Modes::Entry::BeginBrowse:
        // Cleared before BeginBrowse(), so that the facts it gathers report no order and the
        // shipping page shows none.
        oOrder.reset();
        oOrderDetail.reset();
        BeginBrowse();
        return;
    case Modes::Entry::BeginAddCustomer: BeginAddCustomer(); return;
    case Modes::Entry::BeginEditCustomer: BeginEditCustomer(); return;
    case Modes::Entry::BeginAddLocation: BeginAddLocation(); return;
    case Modes::Entry::BeginEditLocation: BeginEditLocation(); return;
    case Modes::Entry::None: return;
    case Modes::Entry::BadMode:
        app_->prompter().message(app_->GetMessage(12330), app_->AppName());
        return;
    case Modes::Entry::BeginAddOrder: BeginAddOrder(); break;
    case Modes::Entry::BeginEditOrder: BeginEditOrder(); break;
    }
    // 4. The item entry, by the modes stored now (a refused order lock has
    // returned to browse meanwhile).
    switch (Modes::itemEntryFor(lMode, lItemMode)) {
    case Modes::ItemEntry::BeginAddItem: BeginAddItem(); break;
    case Modes::ItemEntry::BeginEditItem: BeginEditItem(); break;
    case Modes::ItemEntry::None: break;
    }
}

// The current customer and location stay, so browsing continues where it was. Job import is closed
// because it belongs to an open order; BeginAddOrder() and BeginEditOrder() open it again.
void OrdersTab::BeginBrowse() {
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginBrowse(ordersFacts()));
    ShowShippingInfo();
    ClearItemEntry();
    EnableJobImport(false);
}

void OrdersTab::endEntry() {
    // Chosen before SetMode(), which overwrites the mode the choice depends on.
    QListWidget* list = lMode == OrdersTabModes::kAddLocation || lMode == OrdersTabModes::kEditLocation ? lstLocation : lstCustomer;
    SetMode(1, 1);
    // Set after the mode change, which enables and disables controls and so can move the focus. If
    // the control where the entry began is gone or cannot take the focus now, the list of the kind
    // just entered is used.
    focusOnOrNear(entryFrom_ && takesWorkFocus(*entryFrom_) ? entryFrom_.data() : list);
    entryFrom_ = nullptr;
}

// The location, order and item belonged to the customer shown before, so they are let go before
// the screen is worked out; its facts then report a customer and nothing below it. The focus comes
// last, once the name box is unlocked.
void OrdersTab::BeginAddCustomer() {
    oCustomer = std::make_shared<CCustomer>(*app_);
    oLocation.reset();
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oCustomer->IsValid()));
    ShowLocationAddress();
    ShowShippingInfo();
    txtCustomerName->InitializeText(oCustomer->Name());
    txtCustomerName->setLocked(false);
    txtCustomerName->setFocus();
}

void OrdersTab::BeginEditCustomer() {
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oCustomer && oCustomer->IsValid()));
    txtCustomerName->setFocus();
}

void OrdersTab::BeginAddLocation() {
    if (!oCustomer)
        return;
    oLocation = std::make_shared<CCustLocation>(*app_);
    // The new location is tied to its customer here, before anything is typed, so the id does not
    // depend on the customer still being current at saving time.
    oLocation->setCustomerID(oCustomer->CustomerID());
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oLocation->IsValid()));
    // Choosing the default in the box does not write it to the location, so its id is copied to
    // BillTo below, ahead of ShowLocationAddress(), which shows the record.
    GetDefaultCountry(cboLocationCountry);
    // With no country listed the new location keeps none.
    if (cboLocationCountry->currentIndex() >= 0)
        oLocation->BillTo().setCountryID(cboLocationCountry->currentData(kItemData).toInt());
    ShowLocationAddress();
    ShowShippingInfo();
    // Asked again because the country was set after the screen above took its answer from
    // IsValid().
    cmdSaveCustInfo->setEnabled(oLocation->IsValid());
    txtLocation->setFocus();
}

// The location may be null here, in which case Save starts out disabled rather than the call
// failing.
void OrdersTab::BeginEditLocation() {
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oLocation && oLocation->IsValid()));
}

void OrdersTab::BeginAddOrder() {
    // SetMode() also comes here when just the item mode changes during a new order. Making another
    // order then would lose what was typed.
    if (oOrder && oOrder->IsNew())
        return;  // the new order being entered stays
    if (!oLocation) {
        // This inner call stores browse as the mode, so the outer SetMode() finds it when it picks
        // the item entry.
        SetMode(1, 1);
        return;
    }
    oOrder = std::make_shared<COrder>(*app_);
    oOrderDetail = std::make_shared<COrderDetail>(*app_);
    oOrder->setLocationID(oLocation->LocationID());
    oOrder->setDateEntered(QDate::currentDate());
    GetDefaultCountry(cboShipAddCountry);
    // With no country listed the new order keeps none.
    if (cboShipAddCountry->currentIndex() >= 0)
        oOrder->ShipToAddress().setCountryID(cboShipAddCountry->currentData(kItemData).toInt());
    ShowShippingInfo();
    FillOrderDetailsGrid();
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginAddOrder(ordersFacts()));
    lblOrderProduct->clear();
    optDate->setChecked(true);
    lblOrderNumber->setEnabled(true);
    fraShipAddress->setEnabled(true);
    chkAutoNumber->setEnabled(true);
    txtOrderNumber->setLocked(false);
    txtOrderNumber->setText(QString());
    QVariant autoNumber;
    app_->GetDefault(QStringLiteral("AutoNumber Orders"), true, autoNumber);
    // A setting that cannot be read as yes or no counts as no, which leaves the number for the
    // operator to type.
    if (convert::boolean(autoNumber).value_or(false)) {
        chkAutoNumber->setChecked(true);
        txtOrderNumber->setText(oOrder->NextOrderNumber());
    } else {
        chkAutoNumber->setChecked(false);
    }
    cmdCustAddCopy->setEnabled(true);
    UpdateOrderButtons();
    EnableJobImport(true);
    grdOrder->setEnabled(false);
    // Row 0 is the heading, so no stored order looks open beside the new one. BeginEditOrder()
    // also takes a row below 1 as no order chosen.
    grdOrder->setRow(0);
    // The new order starts with its number, on the shipping page; with the
    // number given for it, with its ship date. Set last: disabling the
    // controls above hands the focus on.
    tabOrderInfo->setCurrentWidget(elaShippingInfo);
    if (txtOrderNumber->Locked() || !txtOrderNumber->isEnabled())
        dtpShipDate->setFocus(Qt::OtherFocusReason);
    else
        txtOrderNumber->setFocus(Qt::OtherFocusReason);
}

// Opens the order on the grid's current row, under its lock. The screen is set first, and success
// is the early return in either branch; a refused lock falls through to the message at the end and
// back to browse.
void OrdersTab::BeginEditOrder() {
    if (!oLocation || grdOrder->Row() < 1)
        return;
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginEditOrder(ordersFacts()));
    const auto order = oLocation->Orders().findAt(grdOrder->Row() - 1);
    if (!order)
        return;
    if (order == oOrder) {
        // The order is open already, so just its lock is asked for. The boxes are not filled
        // again, which keeps what the operator has typed.
        if (order->LockRecord())
            return;
    } else {
        BusyPointer busy(app_->prompter());
        oOrder = order;
        bool locked = false;
        try {
            locked = order->LockRecord();
        } catch (...) {
            // Not opened (the dealer database could not be asked for the
            // lock): the tab goes back to browsing, and the caller tells why.
            oOrder.reset();
            // With oOrder already cleared, the leaving step in SetMode() passes over an order that
            // was never opened.
            SetMode(1, 1);
            throw;
        }
        if (locked) {
            ShowShippingInfo();
            FillOrderDetailsGrid();
            UpdateOrderButtons();
            // Nothing may be imported into an order that has been deducted, though its job list
            // can still be looked at.
            cmdImportJob->setEnabled(order->Status() != COrder::kDeducted);
            lstVelstronJob->setEnabled(true);
            // Set after UpdateOrderButtons(), so that these values stand. Adding waits until
            // ValidateOrderItemEntry() finds a complete entry, while Cancel is open at once, even
            // with nothing changed, as the way to give the order up.
            cmdAddOrderItem->setEnabled(false);
            cmdDeleteOrderItem->setEnabled(false);
            cmdCancelOrder->setEnabled(true);
            return;
        }
    }
    // Reached from both branches when the lock was refused. The message is made while oOrder is
    // still set; the return to browse then clears it.
    app_->prompter().message(app_->ErrMsg(308, order.get()), app_->AppName(), Prompter::Icon::Information);
    SetMode(1, 1);
}

// Runs after changes to the order's boxes, and so asks the order afresh whether it is valid.
// Without an order the buttons are left as the mode set them.
void OrdersTab::UpdateOrderButtons() {
    if (!oOrder)
        return;
    OrdersTabModes::OrderFacts o;
    o.valid = oOrder->IsValid();
    o.isNew = oOrder->IsNew();
    o.status = oOrder->Status();
    o.cutRights = ordersFacts().cutRights;
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).UpdateOrderButtons(s, o);
    applyOrdersScreen(s);
}

// Updates two places: the order's cell in the grid, found by comparing each row's order with
// oOrder, and the buttons. The cell takes its text from the order, while the buttons go by the
// status passed in, so both must be the same status.
void OrdersTab::ShowOrderStatus(int32_t status) {
    if (oOrder && oLocation) {
        for (int row = 1; row < grdOrder->Rows(); ++row) {
            if (oLocation->Orders().findAt(row - 1) == oOrder) {
                grdOrder->setTextMatrix(row, 1, oOrder->StatusText());
                break;
            }
        }
    }
    // Runs without an order too, since the rules need only the status and the cutting right.
    OrdersTabScreen s;
    OrdersTabModes::ShowOrderStatus(s, status, ordersFacts().cutRights);
    applyOrdersScreen(s);
}

void OrdersTab::ValidateOrderItemEntry() {
    const bool valid = oOrderDetail && oOrderDetail->IsValid();
    cmdAddOrderItem->setEnabled(valid);
    // While a stored item is being edited into something invalid, the grid is closed so that the
    // operator cannot move to another row and leave it so. A new item is typed beside the list,
    // and the grid stays open.
    grdOrderDetails->setEnabled(lItemMode == OrdersTabModes::kAddItem || valid);
}

// Tells first and acts second: the message is made from the order as it was refused. mayClose()
// calls afterOrderRefusal() directly, because it shows the refusal in its own way.
void OrdersTab::showOrderRefusal(int32_t code) {
    app_->prompter().message(app_->ErrMsg(code, oOrder.get()), app_->AppName(), Prompter::Icon::Warning);
    afterOrderRefusal(code);
}

// Decides what becomes of the typed changes after a refused save. A code that matches none of the
// tests leaves the order as typed. If the stored stamps cannot be adopted, a change by another
// workstation falls through to the later tests.
void OrdersTab::afterOrderRefusal(int32_t code) {
    // Another workstation saved the order since it was opened: nothing this
    // operator typed is thrown away. The order stays on screen as typed and
    // under its lock; Save again writes over the other change knowingly,
    // Cancel shows it.
    if (code == CEntity::kChangedByOther && oOrder->AdoptStoredStamps() == 0)
        return;
    // Gone: deleted at another workstation, or by this one's own delete
    // kept after all.
    if (code == 302 || code == 303 || code == CEntity::kDeletedByOwnDelete) {
        // Cancelled before the lists are read again, so that the order is no longer dirty and a
        // later mode change does not offer to save a record that is gone.
        oOrder->CancelEdit();
        RefreshCustomers();
    } else if (OrdersTabModes::reloadsOrderAfterRefusal(code)) {
        // The edits are dropped first and the stored values read after, so that the grid, filled
        // last, shows what the database holds.
        oOrder->CancelEdit();
        oOrder->Refresh();
        FillOrdersGrid();
    }
}

}  // namespace plankora
