#include "frmMain.h"

#include "app/CApplication.h"
#include "app/frmAbout.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/Locks.h"
#include "core/text/Dates.h"
#include "model/COrder.h"
#include "reports/ReportRunner.h"
#include "reports/frmReportDialogs.h"
#include "settings/frmDefaults.h"
#include "settings/frmNetwork.h"
#include "settings/frmOperatorLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace plankora {

namespace {

template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, bool enabled = true) {
    auto* b = named(new QPushButton(text, parent), name);
    b->setEnabled(enabled);
    return b;
}

ctlTextBoxPlus* textBox(QWidget* parent, const char* name, int maxLength = 0, bool locked = false) {
    auto* t = named(new ctlTextBoxPlus(parent), name);
    if (maxLength > 0)
        t->setMaxLength(maxLength);
    t->setLocked(locked);
    return t;
}

QLabel* label(QWidget* parent, const char* name, const QString& text, QWidget* buddy = nullptr) {
    auto* l = named(new QLabel(text, parent), name);
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

ctlEditableFlexGrid* grid(QWidget* parent, const char* name) { return named(new ctlEditableFlexGrid(parent), name); }

QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretchAtEnd = true) {
    auto* l = new QHBoxLayout;
    for (QWidget* w : widgets)
        l->addWidget(w);
    if (stretchAtEnd)
        l->addStretch();
    return l;
}

// One caption from the catalogue onto whatever kind of control holds it.
void setCaption(QObject* target, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(target))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(target))
        g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(target))
        l->setText(text);
    else if (auto* a = qobject_cast<QAction*>(target))
        a->setText(text);
    else if (auto* m = qobject_cast<QMenu*>(target))
        m->setTitle(text);
    else if (auto* t = qobject_cast<ctlTextBoxPlus*>(target)) {
        t->InitializeText(text);
        // a box used as a label shows its whole text
        t->setMinimumWidth(t->fontMetrics().horizontalAdvance(text) + t->fontMetrics().averageCharWidth() * 2);
    }
}

void setTabCaptions(QTabWidget* tabs, const QString& captions) {
    const QStringList pages = captions.split(QLatin1Char('|'));
    for (int i = 0; i < tabs->count() && i < pages.size(); ++i)
        tabs->setTabText(i, pages[i]);
}

}  // namespace

frmMain::frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent)
    : QMainWindow(parent), app_(&app), onTerminate_(std::move(onTerminate)) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    tabMain = named(new QTabWidget(this), "tabMain");
    elaOrders = named(new QWidget(tabMain), "elaOrders");
    elaCutOptimization = named(new QWidget(tabMain), "elaCutOptimization");
    elaInventory = named(new QWidget(tabMain), "elaInventory");
    tabMain->addTab(elaOrders, QStringLiteral("Orders"));
    tabMain->addTab(elaCutOptimization, QStringLiteral("Cut Optimization"));
    tabMain->addTab(elaInventory, QStringLiteral("Inventory"));
    buildOrdersTab();
    buildCutTab();
    buildInventoryTab();
    setCentralWidget(tabMain);
    connect(tabMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (currentTab_ < 0 || index == currentTab_)
            return;
        bool cancel = false;
        tabMain_Switch(currentTab_, index, cancel);
        if (cancel) {
            const QSignalBlocker block(tabMain);
            tabMain->setCurrentIndex(currentTab_);
        } else {
            currentTab_ = index;
        }
    });
    buildMenus();
    resize(1280, 860);
}

frmMain::~frmMain() { Form_Terminate(); }

void frmMain::setReportRunner(std::unique_ptr<reports::ReportRunner> runner) { reportRunner_ = std::move(runner); }

template <class Dialog>
void frmMain::ShowReportDialog() {
    const auto op = app_->Operator();
    if (!op)
        return;
    if (!reportRunner_)
        reportRunner_ = std::make_unique<reports::TemplateReportRunner>(this);
    setEnabled(false);
    if (SetDBLock(*app_, 3, 2, op->OperatorID())) {
        {
            Dialog dialog(*app_, *reportRunner_, this);
            dialog.exec();
        }
        ClearDBLock(*app_, 3, 2, op->OperatorID());
    } else {
        app_->prompter().message(app_->ErrMsg(350), app_->AppName(), Prompter::Icon::Information);
    }
    setEnabled(true);
}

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

void frmMain::buildCutTab() {
    QWidget* p = elaCutOptimization;
    fraSelectedOrders = named(new QGroupBox(QStringLiteral("Selected Orders"), p), "fraSelectedOrders");
    grdSelectedOrders = grid(fraSelectedOrders, "grdSelectedOrders");
    cmdAddToSelectedOrders = button(fraSelectedOrders, "cmdAddToSelectedOrders", QStringLiteral("&Add"));
    cmdRemoveSelectedOrder = button(fraSelectedOrders, "cmdRemoveSelectedOrder", QStringLiteral("&Remove"));
    {
        auto* v = new QHBoxLayout(fraSelectedOrders);
        v->addWidget(grdSelectedOrders, 1);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(cmdAddToSelectedOrders);
        buttons->addWidget(cmdRemoveSelectedOrder);
        buttons->addStretch();
        v->addLayout(buttons);
    }

    tabCutOptimization = named(new QTabWidget(p), "tabCutOptimization");
    elaCutOrder = named(new QWidget(tabCutOptimization), "elaCutOrder");
    elaRemainingCuts = named(new QWidget(tabCutOptimization), "elaRemainingCuts");
    elaCompletedCuts = named(new QWidget(tabCutOptimization), "elaCompletedCuts");
    tabCutOptimization->addTab(elaCutOrder, QStringLiteral("Cut Order"));
    tabCutOptimization->addTab(elaRemainingCuts, QStringLiteral("Remaining Cuts"));
    tabCutOptimization->addTab(elaCompletedCuts, QStringLiteral("Completed Cuts"));

    // Cut order page.
    grdCutOrder = grid(elaCutOrder, "grdCutOrder");
    cmdCutOptimize = button(elaCutOrder, "cmdCutOptimize", QStringLiteral("&Cut Optimize"));
    cmdCutPrefs = button(elaCutOrder, "cmdCutPrefs", QStringLiteral("Cut &Preferences..."));
    txtCutNotes = named(new QPlainTextEdit(elaCutOrder), "txtCutNotes");
    txtShippingTicketNotes = named(new QPlainTextEdit(elaCutOrder), "txtShippingTicketNotes");
    cmdCopyToShipping = button(elaCutOrder, "cmdCopyToShipping", QStringLiteral("Copy To Shipping Ticket"));
    {
        auto* h = new QHBoxLayout(elaCutOrder);
        h->addWidget(grdCutOrder, 3);
        auto* side = new QVBoxLayout;
        side->addWidget(cmdCutOptimize);
        side->addWidget(cmdCutPrefs);
        side->addWidget(label(elaCutOrder, "lblCutNotes", QStringLiteral("Cut List Notes:"), txtCutNotes));
        side->addWidget(txtCutNotes);
        side->addWidget(cmdCopyToShipping);
        side->addWidget(label(elaCutOrder, "lblShippingTicketNotes", QStringLiteral("Shipping Ticket Notes:"), txtShippingTicketNotes));
        side->addWidget(txtShippingTicketNotes);
        h->addLayout(side, 1);
    }

    // Remaining cuts page: the pattern being built above, what is left below.
    QWidget* r = elaRemainingCuts;
    grdPatternProd = grid(r, "grdPatternProd");
    grdPatternCuts = grid(r, "grdPatternCuts");
    grdInStock = grid(r, "grdInStock");
    grdPatternFall = grid(r, "grdPatternFall");
    for (auto* g : {grdPatternProd, grdPatternCuts, grdInStock, grdPatternFall})
        g->setMaximumHeight(70);
    txtRepeat = textBox(r, "txtRepeat", 0, true);
    txtRepeat->InitializeText(QStringLiteral("1"));
    txtRepeat->setMaximumWidth(60);
    Label7 = label(r, "Label7", QStringLiteral("Repeat Cut Pattern:"), txtRepeat);
    updRepeatPattern = named(new QWidget(r), "updRepeatPattern");
    updRepeatPatternUp = named(new QToolButton(updRepeatPattern), "updRepeatPatternUp");
    updRepeatPatternUp->setArrowType(Qt::UpArrow);
    updRepeatPatternDown = named(new QToolButton(updRepeatPattern), "updRepeatPatternDown");
    updRepeatPatternDown->setArrowType(Qt::DownArrow);
    {
        auto* v = new QVBoxLayout(updRepeatPattern);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(updRepeatPatternUp);
        v->addWidget(updRepeatPatternDown);
    }
    chkShipWaste = named(new QCheckBox(QStringLiteral("Ship &Waste"), r), "chkShipWaste");
    cmdClearCurrentCutPattern = button(r, "cmdClearCurrentCutPattern", QStringLiteral("Clear Current Pattern"), false);
    cmdAddToCompleted = button(r, "cmdAddToCompleted", QStringLiteral("Add To Completed Cuts"), false);
    lstProducts = named(new QListWidget(r), "lstProducts");
    Label6 = label(r, "Label6", QStringLiteral("Product:"), lstProducts);
    grdRemainingCuts = grid(r, "grdRemainingCuts");
    grdRemainingBlocking = grid(r, "grdRemainingBlocking");
    grdRemainingCutInventory = grid(r, "grdRemainingCutInventory");
    Label2 = label(r, "Label2", QStringLiteral("Remaining Cuts:"), grdRemainingCuts);
    lblRemainingBlocking = label(r, "lblRemainingBlocking", QStringLiteral("Remaining Blocking:"), grdRemainingBlocking);
    Label1 = label(r, "Label1", QStringLiteral("Available Inventory:"), grdRemainingCutInventory);
    cmdAddToPattern = button(r, "cmdAddToPattern", QStringLiteral("Add To Pattern"));
    txtBlockingLen = textBox(r, "txtBlockingLen");
    txtBlockingLen->setContentsFormat(4);
    txtBlockingLen->setMinValue(0);
    txtBlockingLen->InitializeText(QStringLiteral("0"));
    cmdBlocking = button(r, "cmdBlocking", QStringLiteral("Blocking"));
    QFont bold = font();
    bold.setBold(true);
    for (int i = 0; i < 2; ++i) {
        QWidget* page = i == 0 ? elaCompletedCuts : elaRemainingCuts;
        lblWaste[i] = named(new QLabel(QStringLiteral("Waste:"), page), i == 0 ? "lblWaste_0" : "lblWaste_1");
        lblWasteAmount[i] = named(new QLabel(page), i == 0 ? "lblWasteAmount_0" : "lblWasteAmount_1");
        lblWasteAmount[i]->setFont(bold);
        lblWaste[i]->setBuddy(lblWasteAmount[i]);
    }
    {
        auto* pattern = new QHBoxLayout;
        pattern->addWidget(grdPatternProd, 2);
        pattern->addWidget(grdPatternCuts, 5);
        pattern->addWidget(grdInStock, 1);
        pattern->addWidget(grdPatternFall, 1);
        auto* repeat = row({Label7, txtRepeat, updRepeatPattern, chkShipWaste, cmdClearCurrentCutPattern, cmdAddToCompleted,
                            lblWaste[1], lblWasteAmount[1]});
        auto* lists = new QGridLayout;
        lists->addWidget(Label6, 0, 0);
        lists->addWidget(Label2, 0, 1);
        lists->addWidget(lblRemainingBlocking, 0, 2);
        lists->addWidget(Label1, 0, 3);
        lists->addWidget(lstProducts, 1, 0);
        lists->addWidget(grdRemainingCuts, 1, 1);
        lists->addWidget(grdRemainingBlocking, 1, 2);
        lists->addWidget(grdRemainingCutInventory, 1, 3);
        lists->addWidget(cmdAddToPattern, 2, 1);
        lists->addLayout(row({txtBlockingLen, cmdBlocking}), 2, 2);
        auto* v = new QVBoxLayout(r);
        v->addLayout(pattern);
        v->addLayout(repeat);
        v->addLayout(lists, 1);
    }

    // Completed cuts page.
    QWidget* k = elaCompletedCuts;
    grdPull = grid(k, "grdPull");
    grdCuts = grid(k, "grdCuts");
    grdCompletedFall = grid(k, "grdCompletedFall");
    cmdRemoveCut = button(k, "cmdRemoveCut", QStringLiteral("&Remove Cut"));
    cmdPrintCuts = button(k, "cmdPrintCuts", QStringLiteral("&Print..."));
    cmdDeduct = button(k, "cmdDeduct", QStringLiteral("&Deduct From Inventory"));
    {
        auto* grids = new QHBoxLayout;
        grids->addWidget(grdPull, 2);
        grids->addWidget(grdCuts, 5);
        grids->addWidget(grdCompletedFall, 1);
        auto* v = new QVBoxLayout(k);
        v->addLayout(grids, 1);
        v->addLayout(row({lblWaste[0], lblWasteAmount[0], cmdRemoveCut, cmdPrintCuts, cmdDeduct}));
    }

    auto* layout = new QVBoxLayout(p);
    layout->addWidget(fraSelectedOrders, 1);
    layout->addWidget(tabCutOptimization, 2);
}

void frmMain::buildInventoryTab() {
    QWidget* p = elaInventory;
    Frame1 = named(new QGroupBox(QStringLiteral("Product Groups"), p), "Frame1");
    grdProductGroups = grid(Frame1, "grdProductGroups");
    cmdAddProdGroup = button(Frame1, "cmdAddProdGroup", QStringLiteral("Add"), false);
    cmdEditProdGroup = button(Frame1, "cmdEditProdGroup", QStringLiteral("Edit"), false);
    cmdDelProdGroup = button(Frame1, "cmdDelProdGroup", QStringLiteral("Delete"), false);
    Frame2 = named(new QGroupBox(QStringLiteral("Products"), p), "Frame2");
    grdProducts = grid(Frame2, "grdProducts");
    cmdAddProducts = button(Frame2, "cmdAddProducts", QStringLiteral("Add"), false);
    cmdEditProducts = button(Frame2, "cmdEditProducts", QStringLiteral("Edit"), false);
    cmdDelProducts = button(Frame2, "cmdDelProducts", QStringLiteral("Delete"), false);
    Frame3 = named(new QGroupBox(QStringLiteral("Stock Lengths"), p), "Frame3");
    grdInventory = grid(Frame3, "grdInventory");
    cmdAddInv = button(Frame3, "cmdAddInv", QStringLiteral("<Add>"), false);
    cmdEditInv = button(Frame3, "cmdEditInv", QStringLiteral("<Edit>"), false);
    cmdDelInv = button(Frame3, "cmdDelInv", QStringLiteral("<Delete>"), false);
    chkShowInventory = named(new QCheckBox(QStringLiteral("<Only Show Products with Inventory>"), p), "chkShowInventory");
    cmdViewOrders = button(p, "cmdViewOrders", QStringLiteral("<Track Product On Order>"));
    cmdPrintInv = button(p, "cmdPrintInv", QStringLiteral("<Print Inventory>"));
    const std::tuple<QGroupBox*, ctlEditableFlexGrid*, std::array<QPushButton*, 3>> frames[] = {
        {Frame1, grdProductGroups, {cmdAddProdGroup, cmdEditProdGroup, cmdDelProdGroup}},
        {Frame2, grdProducts, {cmdAddProducts, cmdEditProducts, cmdDelProducts}},
        {Frame3, grdInventory, {cmdAddInv, cmdEditInv, cmdDelInv}}};
    auto* grids = new QHBoxLayout;
    for (const auto& [frame, g, buttons] : frames) {
        auto* v = new QVBoxLayout(frame);
        v->addWidget(g, 1);
        v->addLayout(row({buttons[0], buttons[1], buttons[2]}));
        grids->addWidget(frame, frame == Frame3 ? 3 : 1);
    }
    auto* layout = new QVBoxLayout(p);
    layout->addLayout(grids, 1);
    layout->addLayout(row({chkShowInventory, cmdViewOrders, cmdPrintInv}));
}

void frmMain::buildMenus() {
    auto action = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuFile = named(menuBar()->addMenu(QStringLiteral("&File")), "mnuFile");
    mnuFileUserSecurity = action(mnuFile, "mnuFileUserSecurity", QStringLiteral("&User Security..."));
    mnuFileChangePassword = action(mnuFile, "mnuFileChangePassword", QStringLiteral("&Change Password..."));
    mnuFile->addSeparator();
    mnuFileExit = action(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));
    mnuReports = named(menuBar()->addMenu(QStringLiteral("&Reports")), "mnuReports");
    mnuReportsInventory = action(mnuReports, "mnuReportsInventory", QStringLiteral("&Inventory"));
    mnuReportsHist = named(mnuReports->addMenu(QStringLiteral("&History")), "mnuReportsHist");
    mnuReportsHistCuts = action(mnuReportsHist, "mnuReportsHistCuts", QStringLiteral("&Cuts"));
    mnuReportsHistPurchases = action(mnuReportsHist, "mnuReportsHistPurchases", QStringLiteral("&Purchases"));
    mnuReportsHistWaste = action(mnuReportsHist, "mnuReportsHistWaste", QStringLiteral("&Waste"));
    mnuTools = named(menuBar()->addMenu(QStringLiteral("&Tools")), "mnuTools");
    mnuToolsDefaults = action(mnuTools, "mnuToolsDefaults", QStringLiteral("&Defaults"));
    mnuFindOrder = action(mnuTools, "mnuFindOrder", QStringLiteral("&Find Order"));
    mnuToolsRefreshData = action(mnuTools, "mnuToolsRefreshData", QStringLiteral("Refresh Data"));
    mnuToolsRefreshData->setShortcut(QKeySequence(Qt::Key_F5));
    mnuHelp = named(menuBar()->addMenu(QStringLiteral("&Help")), "mnuHelp");
    mnuHelpContents = action(mnuHelp, "mnuHelpContents", QStringLiteral("&Contents"));
    mnuHelpAbout = action(mnuHelp, "mnuHelpAbout", QStringLiteral("&About"));

    connect(mnuFileUserSecurity, &QAction::triggered, this, &frmMain::mnuFileUserSecurity_Click);
    connect(mnuFileChangePassword, &QAction::triggered, this, &frmMain::mnuFileChangePassword_Click);
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuToolsDefaults, &QAction::triggered, this, &frmMain::mnuToolsDefaults_Click);
    connect(mnuToolsRefreshData, &QAction::triggered, this, &frmMain::mnuToolsRefreshData_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
    connect(mnuReportsInventory, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmCurrentInventory>);
    connect(mnuReportsHistCuts, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmCutHistory>);
    connect(mnuReportsHistPurchases, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmPurchaseHist>);
    connect(mnuReportsHistWaste, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmWasteHistory>);
    // Their windows are not part of the program yet.
    for (QAction* a : {mnuFindOrder, mnuHelpContents})
        a->setEnabled(false);
}

void frmMain::Form_Load() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    bFilling = true;
    LoadCaptions();
    QDate cutoff(2003, 12, 31);
    app_->GetGlobalDefault(QStringLiteral("AppOpenOrderDate"), cutoff);
    historyCutoffDate_ = cutoff;
    dtpHistoryCutoffDate->setDate(cutoff);
    SetupGrids();
    SetLengthUnits();
    ApplyOperatorRights();
    // The first enabled tab that lets itself be entered.
    currentTab_ = tabMain->currentIndex();
    for (int i = 0; i < tabMain->count(); ++i) {
        if (!tabMain->isTabEnabled(i))
            continue;
        if (i == currentTab_)
            break;
        tabMain->setCurrentIndex(i);
        if (currentTab_ == i)
            break;
    }
    tabOrderInfo->setCurrentIndex(0);
    UpdateTabCaptions();
    helpFile_ = app_->ProgramPath() + QStringLiteral("Plankora.chm");
    bFilling = false;
}

void frmMain::LoadCaptions() {
    CApplication& app = *app_;
    setWindowTitle(app.GetMessage(12001) + QStringLiteral(" - ") + app.GetMessage(11501) + QLatin1Char(' ') +
                   QString::number(PLANKORA_VERSION_MAJOR) + QLatin1Char('.') + QString::number(PLANKORA_VERSION_MINOR));
    setTabCaptions(tabMain, app.GetMessage(12002));
    setTabCaptions(tabOrderInfo, app.GetMessage(12004));
    setTabCaptions(tabCutOptimization, app.GetMessage(12005));

    const std::pair<int, std::vector<QObject*>> runs[] = {
        {12301, {cmdPrintInv, Frame3, cmdDelInv, cmdAddInv, cmdEditInv, Frame2, cmdDelProducts, cmdAddProducts, cmdEditProducts,
                 Frame1, cmdEditProdGroup, cmdAddProdGroup, cmdDelProdGroup, cmdViewOrders, chkShowInventory}},
        {12101, {fraSelectedOrders, cmdAddToSelectedOrders, cmdRemoveSelectedOrder, cmdDeduct, cmdRemoveCut, cmdPrintCuts}},
        {12109, {cmdBlocking, cmdAddToPattern}},
        {12113, {lblRemainingBlocking, cmdClearCurrentCutPattern, cmdAddToCompleted, cmdCutOptimize, cmdCutPrefs,
                 cmdCopyToShipping, cmdOptimizeOrder, cmdPrint, fraVelstronImport, cmdImportJob}},
        {12124, {cmdDeleteOrderItem, cmdAddOrderItem, lblProduct, lblQty, lblLength, lblStatus}},
        {12131, {fraShipAddress, optDate, optWillCall, lblShipAddShipDate, lblShipAddShipTo, lblShipAddZip, lblShipAddState,
                 lblShipAddCity, lblShipAddAddress, lblShipAddCountry, lblShipAddPhone, lblShipAddFax, lblOrderNumber}},
        {12144, {fraCustomerAddress, cmdCustAddCopy, cmdCancelCustInfo, cmdSaveCustInfo, lblCustAddFax, lblCustAddPhone,
                 lblCustAddAddress, lblCustAddCity, lblCustAddState, lblCustAddZip, lblCustAddCustomer, lblCustAddLocation,
                 lblCustAddCountry}},
        {12157, {fraCustomer, cmdDeleteCustomer, cmdEditCustomer, cmdAddCustomer}},
        {12161, {fraLocation, cmdDeleteLocation, cmdAddLocation, cmdEditLocation}},
        {12165, {fraOrder, cmdSaveOrder, cmdCancelOrder, cmdCopyOrder, cmdDeleteOrder, cmdAddOrder, cmdFind}},
        {12172, {mnuFile, mnuFileUserSecurity, mnuFileChangePassword, mnuFileExit}},
        {12176, {mnuReports, mnuReportsInventory, mnuReportsHist, mnuReportsHistCuts, mnuReportsHistPurchases,
                 mnuReportsHistWaste}},
        {12182, {mnuTools, mnuToolsDefaults, mnuFindOrder, mnuToolsRefreshData}},
        {12186, {mnuHelp, mnuHelpContents, mnuHelpAbout}},
        {12189, {chkOnlyShowOpenOrders, txtHistoryCutoffDate}},
    };
    const std::vector<QObject*> withEllipsis = {
        cmdPrintInv, cmdViewOrders, cmdAddToSelectedOrders, cmdPrintCuts, cmdCutPrefs, cmdOptimizeOrder, cmdPrint, cmdFind,
        mnuFileUserSecurity, mnuFileChangePassword, mnuReportsHistCuts, mnuReportsHistPurchases, mnuReportsHistWaste,
        mnuToolsDefaults, mnuFindOrder, mnuHelpContents, mnuHelpAbout};
    for (const auto& [first, controls] : runs) {
        int number = first;
        for (QObject* control : controls) {
            QString text = app.GetMessage(number++);
            if (std::find(withEllipsis.begin(), withEllipsis.end(), control) != withEllipsis.end())
                text += QStringLiteral("...");
            setCaption(control, text);
        }
    }
    cmdSelectProductForDetail->setText(QStringLiteral("..."));
}

namespace {

struct Column {
    QString heading;
    int32_t width;
};

void setupGrid(ctlEditableFlexGrid* g, int fixedCols, std::optional<int> lengthFormat, const std::vector<Column>& columns) {
    g->setRows(1);
    g->setCols(static_cast<int>(columns.size()));
    g->setFixedCols(fixedCols);
    g->setRow(0);
    if (lengthFormat)
        g->setLengthFormat(*lengthFormat);
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
        g->setColWidth(col, columns[col].width);
        g->setColAlignment(col, 1);
        g->setTextMatrix(0, col, columns[col].heading);
    }
}

}  // namespace

void frmMain::SetupGrids() {
    CApplication& app = *app_;
    auto msg = [&app](int number) { return app.GetMessage(number); };
    const int format = app.LengthDisplay();
    const QString identifier = QStringLiteral("Identifier"), blocking = QStringLiteral("Blocking");
    for (auto* g : {grdOrder, grdOrderDetails, grdSelectedOrders, grdPull, grdCuts, grdCompletedFall, grdRemainingCuts,
                    grdRemainingBlocking, grdRemainingCutInventory, grdProductGroups, grdProducts})
        g->setSelectionMode(1);

    setupGrid(grdOrder, 0, std::nullopt,
              {{msg(3072), 1500}, {msg(3011), 1000}, {msg(3008), 1000}, {msg(3009), 3500}, {msg(3010), 1500},
               {msg(3048), 1000}, {msg(3071), 1000}});
    setupGrid(grdOrderDetails, 0, format,
              {{msg(10517), 1277}, {msg(3035), 1777}, {msg(10303), 1777}, {msg(3037), 3155}, {blocking, 1780}});
    setupGrid(grdSelectedOrders, 0, std::nullopt,
              {{identifier, 1500}, {msg(3072), 1500}, {msg(3011), 1000}, {msg(3008), 1000}, {msg(3009), 3500},
               {msg(3010), 1500}, {msg(3048), 1000}});
    setupGrid(grdPull, 0, format, {{msg(10517), 700}, {msg(3035), 1200}, {msg(3037), 2575}});
    std::vector<Column> cuts;
    for (int i = 0; i < 10; ++i)
        cuts.push_back({msg(3057 + i), 1200});
    setupGrid(grdCuts, 0, format, cuts);
    setupGrid(grdCompletedFall, 0, format, {{msg(3068), 1200}});
    setupGrid(grdCutOrder, 0, std::nullopt,
              {{msg(10517), 700}, {msg(3035), 1200}, {msg(10303), 1200}, {msg(3037), 2575}, {blocking, 1500},
               {identifier, 1500}, {QStringLiteral("Plot Label"), 1500}});
    setupGrid(grdRemainingCuts, 0, format, {{msg(3035), 1200}, {msg(10517), 700}});
    setupGrid(grdRemainingBlocking, 0, format, {{identifier, 700}, {msg(3035), 1200}});
    setupGrid(grdRemainingCutInventory, 0, format, {{msg(3035), 1200}, {msg(10517), 700}});
    setupGrid(grdProductGroups, 1, format, {{QString(), 0}, {msg(10301), 2575}});
    grdProductGroups->setColMaxLength(1, 60);
    setupGrid(grdProducts, 1, format, {{QString(), 0}, {msg(3037), std::max(1200, grdProducts->WidthTwips() - 30)}});
    grdProducts->setColMaxLength(1, 60);
    // The grid keeps one fixed column: the length column stays read-only instead.
    setupGrid(grdInventory, 1, format,
              {{QString(), 0}, {msg(3035), 1200}, {msg(3056), 1200}, {msg(10305), 1200}, {msg(3049), 1200},
               {msg(3050), 1200}, {msg(3051), 1200}});
    grdInventory->setColIsEditable(1, false);
    grdInventory->setColContentsFormat(1, 4);
    grdInventory->setColMinValue(1, 0);
    grdInventory->setColMaxValue(1, 32000);
    for (int col = 2; col <= 6; ++col) {
        grdInventory->setColContentsFormat(col, 2);
        grdInventory->setColMinValue(col, 0);
        grdInventory->setColMaxValue(col, col <= 3 ? 9999999 : 32000);
    }
    std::vector<Column> patternCuts;
    for (int i = 0; i < 10; ++i)
        patternCuts.push_back({msg(3057 + i), 1200});
    setupGrid(grdPatternCuts, 0, std::nullopt, patternCuts);
    setupGrid(grdPatternProd, 0, std::nullopt, {{msg(3037), 2575}});
    setupGrid(grdInStock, 0, std::nullopt, {{msg(3035), 1200}});
    setupGrid(grdPatternFall, 0, std::nullopt, {{msg(3068), 1200}});

    for (const auto& [g, key] : savedGrids())
        RestoreGridColWidths(key, *g);
    RestoreGridColWidths(QStringLiteral("frmMain_grdInventoryWidths_length"), *grdInventory);
}

std::vector<std::pair<ctlEditableFlexGrid*, QString>> frmMain::savedGrids() const {
    return {{grdProductGroups, QStringLiteral("frmMain_grdProdGroups")},
            {grdProducts, QStringLiteral("frmMain_grdProducts")},
            {grdCuts, QStringLiteral("frmMain_grdCuts")},
            {grdCompletedFall, QStringLiteral("frmMain_grdCompletedFall")},
            {grdCutOrder, QStringLiteral("frmMain_grdCutOrder")},
            {grdInStock, QStringLiteral("frmMain_grdInStock")},
            {grdOrder, QStringLiteral("frmMain_grdOrder")},
            {grdOrderDetails, QStringLiteral("frmMain_grdOrderDetails")},
            {grdPatternCuts, QStringLiteral("frmMain_grdPatternCuts")},
            {grdPatternFall, QStringLiteral("frmMain_grdPatternFall")},
            {grdPull, QStringLiteral("frmMain_grdPull")},
            {grdRemainingBlocking, QStringLiteral("frmMain_grdRemainingBlocking")},
            {grdRemainingCuts, QStringLiteral("frmMain_grdRemainingCuts")},
            {grdRemainingCutInventory, QStringLiteral("frmMain_grdRemainingCutInventory")},
            {grdSelectedOrders, QStringLiteral("frmMain_grdSelectedOrders")}};
}

void frmMain::SetLengthUnits() {
    const int unit = app_->DefaultInputUnitType(true);
    txtOrderLength->setDefaultUnits(unit);
    grdInventory->setColDefaultUnit(1, unit);
}

void frmMain::EnableMainTabs(bool orders, bool cut, bool inventory) {
    const auto op = app_->Operator();
    tabMain->setTabEnabled(1, op && op->CutRights() && cut);
    tabMain->setTabEnabled(2, inventory);
    tabMain->setTabEnabled(0, op && op->OrderRights() && orders);
    if (!orders)
        tabOrderInfo->setCurrentIndex(0);
    tabOrderInfo->setTabEnabled(1, orders);
}

void frmMain::ApplyOperatorRights() {
    const auto op = app_->Operator();
    rights_ = MainWindowRights::For(op.get(), app_->SingleUserMode(), app_->TrackProductsOnOrder());
    mnuFileUserSecurity->setVisible(rights_.userSecurityVisible);
    mnuToolsRefreshData->setVisible(rights_.refreshDataVisible);
    mnuFindOrder->setVisible(rights_.findOrderVisible);
    cmdViewOrders->setVisible(rights_.viewOrdersVisible);
    EnableMainTabs(rights_.ordersTabEnabled, rights_.cutTabEnabled, true);
    ApplyInventoryColumnRights();
    cmdViewOrders->setEnabled(rights_.viewOrdersEnabled);
}

void frmMain::ApplyInventoryColumnRights() {
    for (int col = 3; col <= 5; ++col)
        grdInventory->setColIsEditable(col, rights_.countColumnsEditable);
    grdInventory->setColIsEditable(6, rights_.onOrderColumnEditable);
}

void frmMain::RefreshOperatorRights() {
    if (auto op = app_->Operator())
        op->Refresh();
    ApplyOperatorRights();
    if (tabMain->isTabEnabled(tabMain->currentIndex()))
        return;
    for (int i = 0; i < tabMain->count(); ++i) {
        if (tabMain->isTabEnabled(i) && i != 1) {
            tabMain->setCurrentIndex(i);
            break;
        }
    }
}

bool frmMain::WillCutsBeLost() {
    CCutEngine& engine = app_->CutEngine();
    if (engine.CutPatterns().Count() == 0)
        return false;
    auto& orders = engine.OrdersToBeCut();
    return orders.Count() == 0 || orders.itemAt(0)->Status() != 3;
}

void frmMain::tabMain_Switch(int oldTab, int newTab, bool& cancel) {
    const auto op = app_->Operator();
    const int32_t operatorID = op ? op->OperatorID() : 0;
    if (oldTab == 1) {
        if (WillCutsBeLost() &&
            app_->prompter().ask(QStringLiteral("Warning: Changing tabs will cause all completed Cut Patterns to be put back "
                                                "into remaining cuts.  Are you sure you want to continue?"),
                                 app_->AppName(), Prompter::Buttons::YesNo, Prompter::Icon::None) != Prompter::Answer::Yes) {
            cancel = true;
            return;
        }
        ClearDBLock(*app_, 3, 1, operatorID);
    }
    if (newTab == 1) {
        if (!op || !op->CutRights() || !SetDBLock(*app_, 3, 1, operatorID)) {
            app_->prompter().message(app_->ErrMsg(351), app_->AppName(), Prompter::Icon::Information);
            cancel = true;
        }
    }
}

void frmMain::UpdateTabCaptions() {
    setTabCaptions(tabMain, app_->GetMessage(IsInventoryLow(*app_) ? 12003 : 12002));
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload() {
    if (unloaded_ || !app_)
        return;
    unloaded_ = true;
    if (dtpHistoryCutoffDate->date().isValid())
        historyCutoffDate_ = dtpHistoryCutoffDate->date();
    for (const auto& [g, key] : savedGrids())
        SaveGridColWidths(key, *g);
}

void frmMain::Form_Terminate() {
    if (terminated_)
        return;
    Form_Unload();
    terminated_ = true;
    try {
        ClearCurrentOperatorLocks(*app_);
        app_->Database().close();
    } catch (const std::exception& e) {
        app_->prompter().message(CError::descriptionOf(e), QStringLiteral("Error in frmMain.Form_Terminate"));
    }
    app_ = nullptr;
    if (onTerminate_)
        onTerminate_();
}

void frmMain::mnuFileUserSecurity_Click() {
    const auto op = app_->Operator();
    if (!op || !op->IsAdmin())
        return;
    frmNetwork dialog(*app_, this);
    dialog.exec();
    RefreshOperatorRights();
}

void frmMain::mnuFileChangePassword_Click() {
    try {
        frmOperatorLogin dialog(*app_, this);
        dialog.LoadForm(app_->Operator());
        dialog.exec();
    } catch (const std::exception& e) {
        app_->Error().Handle(QStringLiteral("mnuFileChangePassword_Click"), e);
    }
}

void frmMain::mnuToolsDefaults_Click() {
    setEnabled(false);
    const bool tracked = app_->TrackProductsOnOrder();
    {
        frmDefaults dialog(*app_, [this] { return tabMain->currentIndex() == 1; }, this);
        dialog.Load();
        dialog.exec();
    }
    SetLengthUnits();
    if (app_->TrackProductsOnOrder() != tracked)
        ApplyOperatorRights();
    setEnabled(true);
}

void frmMain::mnuToolsRefreshData_Click() {
    if (app_->SingleUserMode())
        return;
    setEnabled(false);
    try {
        UpdateTabCaptions();
        RefreshOperatorRights();
        setEnabled(true);
    } catch (const std::exception& e) {
        setEnabled(true);
        app_->Error().Handle(QStringLiteral("mnuToolsRefreshData_Click"), e);
    }
}

void frmMain::mnuHelpAbout_Click() {
    frmAbout about(*app_, this);
    about.exec();
}

}  // namespace plankora
