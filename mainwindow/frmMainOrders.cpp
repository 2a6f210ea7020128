// The orders tab: customers, locations, their orders and the order items.

#include "frmMain.h"

#include "FormBuilding.h"
#include "OrdersTabModes.h"

#include "app/CApplication.h"
#include "controls/frmFind.h"
#include "controls/frmProducts.h"
#include "core/text/Dates.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "jobimport/frmImportFromVelstron.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CVelstronImport.h"
#include "reports/ReportRunner.h"
#include "reports/frmCutPrint.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <functional>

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

namespace {

// A name in a sorted list: "acme builders" comes before "Zenith Homes", as a
// person reads the list; names that differ only in letter case keep a fixed
// order between them.
class NameListItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    // QListWidget sorts by this operator. The case-sensitive second comparison decides between
    // names that are equal without case: "ABC" and "abc" compare as 0 by letters, then "ABC" goes
    // first because its capital letters have the lower codes. Without it neither would be less
    // than the other, and their order would depend on how they were added.
    bool operator<(const QListWidgetItem& other) const override {
        const int byLetters = text().compare(other.text(), Qt::CaseInsensitive);
        return byLetters != 0 ? byLetters < 0 : text() < other.text();
    }
};

}  // namespace

// Creates the tab from the top down: customers, locations and orders side by side, then the page
// control with shipping information and order items. Controls are made frame by frame and laid out
// once the frame's members exist. Naming and connecting come at the very end, because both read
// nearly every pointer set here, and because start values such as the "0" in quantity and length
// are then set before a handler listens.
void frmMain::buildOrdersTab() {
    QWidget* p = elaOrders;
    fraCustomer = named(new QGroupBox(QStringLiteral("Customers"), p), "fraCustomer");
    lstCustomer = named(new QListWidget(fraCustomer), "lstCustomer");
    // Sorting works through NameListItem's comparison, so a row number in this list says nothing
    // about the customer's place in the collection. FillCustomerList stores that place in the item
    // for this reason.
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
    // Made in reading order, which Tab follows: the search row, the grid,
    // the buttons under it.
    cmdFind = button(fraOrder, "cmdFind", QStringLiteral("Find..."));
    chkOnlyShowOpenOrders = named(new QCheckBox(QStringLiteral("Only Show Open Orders"), fraOrder), "chkOnlyShowOpenOrders");
    txtHistoryCutoffDate = textBox(fraOrder, "txtHistoryCutoffDate", 0, true);
    txtHistoryCutoffDate->setBorderStyle(0);
    txtHistoryCutoffDate->setFocusPolicy(Qt::NoFocus);
    dtpHistoryCutoffDate = named(new QDateEdit(fraOrder), "dtpHistoryCutoffDate");
    dtpHistoryCutoffDate->setCalendarPopup(true);
    // Both date pickers take the same short format, so the cut-off date and the ship date read
    // alike.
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
    elaShippingInfo = named(new QWidget(tabOrderInfo), "elaShippingInfo");
    elaOrderDetails = named(new QWidget(tabOrderInfo), "elaOrderDetails");
    // The order of these two calls fixes the page numbers used elsewhere: 0 is shipping, 1 is the
    // items. applyOrdersScreen, EnableOrderInfoTabs and the page-change handler in
    // connectOrdersTab depend on it, so a page put in between would shift them.
    tabOrderInfo->addTab(elaShippingInfo, QStringLiteral("Shipping Information"));
    tabOrderInfo->addTab(elaOrderDetails, QStringLiteral("Order Items"));

    // Shipping information: the location's address beside the order's ship-to.
    fraCustomerAddress = named(new QGroupBox(QStringLiteral("Customer Address"), elaShippingInfo), "fraCustomerAddress");
    // Short alias for the parent of the controls that follow; the Ship To frame and the items page
    // do the same with their own letter.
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
        // Counts grid rows while the fields are placed. Nine fields take rows 0 to 8, so r is 9
        // afterwards: the buttons go into row 9 across both columns, and the empty row 10 takes
        // the spare height so that the fields stay together at the top.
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
    // The caption belongs to the picker and not to txtShipDate, because the picker is what shows
    // for a dated order; the text box takes its turn only for a will-call order.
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
        // Rows 0 and 1 already hold the order number and the ship date, so the eight fields start
        // at 2 and end at 9. The stretch then goes to the empty row 10.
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
    // Together with the minimum above this limits a typed length to the range 0 to 100000.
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
        // The job list gets its own column at the right, while the entry row, status, item grid
        // and description are stacked at the left. The left column has the stretch, so extra width
        // goes to the items rather than to the import list.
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

    // The description is a box of its own: Tab moves on rather than typing
    // a tab into it.
    txtDescription->setTabChangesFocus(true);
    // Names come before connections, and both after the last control is made: the two methods use
    // the member pointers without testing them for null.
    nameOrdersTabForAssistiveTools();
    connectOrdersTab();
}

// Names for screen readers where a caption alone would not say what the
// control is or would repeat another's on the tab ("Add", "Address:").
void frmMain::nameOrdersTabForAssistiveTools() {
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
        {cmdSelectProductForDetail, "Choose Product"},
        {txtDescription, "Order Description"},
    };
    // The table holds plain Latin-1 literals, hence fromLatin1. This loop has to run before
    // nameAddressBoxesAfterCaptions, which copies the names of the two date pickers from here to
    // their inner typing boxes.
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(QString::fromLatin1(name));
    nameAddressBoxesAfterCaptions();
}

// The two address frames label their boxes alike ("City:"): a screen reader
// hears the frame's side with the label's caption, whatever the captions
// read at this workstation.
void frmMain::nameAddressBoxesAfterCaptions() {
    const std::pair<QLabel*, QWidget*> customer[] = {
        {lblCustAddAddress, txtLocationAddress}, {lblCustAddCity, txtLocationCity},     {lblCustAddState, txtLocationState},
        {lblCustAddZip, txtLocationZip},         {lblCustAddCountry, cboLocationCountry}, {lblCustAddPhone, txtLocationPhone},
        {lblCustAddFax, txtLocationFax}};
    const std::pair<QLabel*, QWidget*> shipTo[] = {
        {lblShipAddAddress, txtShippingAddress}, {lblShipAddCity, txtShippingCity},      {lblShipAddState, txtShippingState},
        {lblShipAddZip, txtShippingZip},         {lblShipAddCountry, cboShipAddCountry}, {lblShipAddPhone, txtShippingPhone},
        {lblShipAddFax, txtShippingFax}};
    // The prefix keeps the two sides apart. If both labels read "City", the boxes become "Customer
    // City" and "Ship To City", where the caption alone would give the same name twice.
    for (const auto& [label, box] : customer)
        box->setAccessibleName(QStringLiteral("Customer ") + captionOf(*label));
    for (const auto& [label, box] : shipTo)
        box->setAccessibleName(QStringLiteral("Ship To ") + captionOf(*label));
    // The cut-off picker is named by the caption beside it.
    if (const QString shownAfter = txtHistoryCutoffDate->text().trimmed(); !shownAfter.isEmpty()) {
        // A trailing colon is dropped and the rest trimmed again: "Shown after :" becomes "Shown
        // after". With an empty caption this block is skipped, and the picker keeps the name
        // "Orders Shown After" from the table.
        QString name = shownAfter;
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

namespace {

// The item role under which the lists keep a position in their collection and the country boxes
// keep a country ID. QComboBox::addItem stores its user data under the same role, so findData with
// kItemData finds it.
constexpr int kItemData = Qt::UserRole;

// Keys that run a command of the control they are pressed in: Delete and
// Backspace in a list delete, Enter in the cut-off picker moves on.
class KeyFilter : public QObject {
public:
    // The parent given is also the widget being watched at each use in this file. It owns the
    // filter, so the filter goes when the widget goes, and the captured window pointer is not used
    // after the tab's controls are gone.
    KeyFilter(QObject* parent, std::initializer_list<int> keys, std::function<void()> action)
        : QObject(parent), keys_(keys), action_(std::move(action)) {}

protected:
    // The event is cast to QKeyEvent only after its type has been tested, since && stops at the
    // first false. A listed key is reported as handled even when the action decides to do nothing,
    // so it goes no further; other events take the normal path.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress &&
            std::find(keys_.begin(), keys_.end(), static_cast<QKeyEvent*>(event)->key()) != keys_.end()) {
            action_();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::vector<int> keys_;
    std::function<void()> action_;
};

// Key codes as the KeyDown and KeyUp signals of the grids and text boxes carry them. They are not
// Qt::Key values: the KeyFilter uses above and below take Qt::Key_Delete and its like, and the two
// sets must not be mixed.
constexpr int kDeleteKey = 46;
constexpr int kBackspaceKey = 8;
constexpr int kEnterKey = 13;

// Keeps a description of several lines to one line in the order grid: "Rush\r\nCall first" gives
// "Rush". Text without the \r\n pair comes back whole, an empty text as empty.
QString firstLine(const QString& text) {
    const int end = text.indexOf(QStringLiteral("\r\n"));
    return end < 0 ? text : text.left(end);
}

// Restores bFilling's earlier value when it goes.
class FillingScope {
public:
    // Remembers the flag before raising it, so scopes can be nested. When FillOrdersGrid runs
    // inside an outer fill, the end of its own scope puts back true and not false, and the outer
    // fill stays quiet to its end.
    explicit FillingScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~FillingScope() { flag_ = was_; }
    FillingScope(const FillingScope&) = delete;
    FillingScope& operator=(const FillingScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace

// ---- Hooks of the window ---------------------------------------------------

void frmMain::connectOrdersTab() {
    // currentRowChanged is sent for rows set by code as well as for clicks. FillLocationList,
    // RefreshCustomers and cmdFind_Click rely on this: setting the row is enough to load what
    // belongs to it.
    connect(lstCustomer, &QListWidget::currentRowChanged, this, [this] { lstCustomer_Click(); });
    connect(lstLocation, &QListWidget::currentRowChanged, this, [this] { lstLocation_Click(); });
    // The button's state is tested here because a key press, unlike a click, is not stopped by a
    // disabled button. The edit mode decides through that button whether deleting is allowed.
    lstCustomer->installEventFilter(new KeyFilter(lstCustomer, {Qt::Key_Delete, Qt::Key_Backspace}, [this] {
        if (cmdDeleteCustomer->isEnabled())
            DeleteCurrentCustomer();
    }));
    lstLocation->installEventFilter(new KeyFilter(lstLocation, {Qt::Key_Delete, Qt::Key_Backspace}, [this] {
        if (cmdDeleteLocation->isEnabled())
            DeleteCurrentLocation();
    }));
    // Adding and editing go through SetMode with the item mode 1. For a customer or location
    // SetMode returns before its item step, so no order item is begun.
    connect(cmdAddCustomer, &QPushButton::clicked, this, [this] { SetMode(2, 1); });
    connect(cmdEditCustomer, &QPushButton::clicked, this, [this] { SetMode(3, 1); });
    connect(cmdDeleteCustomer, &QPushButton::clicked, this, &frmMain::DeleteCurrentCustomer);
    connect(cmdAddLocation, &QPushButton::clicked, this, [this] { SetMode(4, 1); });
    connect(cmdEditLocation, &QPushButton::clicked, this, &frmMain::cmdEditLocation_Click);
    connect(cmdDeleteLocation, &QPushButton::clicked, this, &frmMain::DeleteCurrentLocation);
    connect(cmdSaveCustInfo, &QPushButton::clicked, this, &frmMain::cmdSaveCustInfo_Click);
    // Save is drawn as the address frame's default: Enter in one of its boxes
    // presses it, as in a dialog. A button with the focus keeps Enter.
    fraCustomerAddress->installEventFilter(new KeyFilter(fraCustomerAddress, {Qt::Key_Return, Qt::Key_Enter}, [this] {
        if (!qobject_cast<QAbstractButton*>(QApplication::focusWidget()) && cmdSaveCustInfo->isEnabled() &&
            cmdSaveCustInfo->isVisible())
            cmdSaveCustInfo->click();
    }));
    connect(cmdCancelCustInfo, &QPushButton::clicked, this, &frmMain::cmdCancelCustInfo_Click);
    connect(cmdCustAddCopy, &QPushButton::clicked, this, &frmMain::cmdCustAddCopy_Click);

    // The address frame's boxes write straight into the customer and location.
    auto customerText = [this](ctlTextBoxPlus* box, void (CCustomer::*let)(const QString&)) {
        connect(box, &ctlTextBoxPlus::Change, this, [this, box, let] {
            if (!oCustomer)
                return;
            ((*oCustomer).*let)(box->text());
            // Save follows validity at each keystroke: it goes grey as soon as the customer would
            // no longer be valid, and comes back when the entry is valid again.
            cmdSaveCustInfo->setEnabled(oCustomer->IsValid());
        });
    };
    customerText(txtCustomerName, &CCustomer::setName);
    connect(txtLocation, &ctlTextBoxPlus::Change, this, [this] {
        if (!oLocation)
            return;
        oLocation->setName(txtLocation->text());
        cmdSaveCustInfo->setEnabled(oLocation->IsValid());
    });
    // The same pattern for the address below the location. The setter belongs to the address, but
    // validity is asked of the whole location, since that is what gets saved.
    auto billTo = [this](ctlTextBoxPlus* box, void (CAddress::*let)(const QString&)) {
        connect(box, &ctlTextBoxPlus::Change, this, [this, box, let] {
            if (!oLocation)
                return;
            (oLocation->BillTo().*let)(box->text());
            cmdSaveCustInfo->setEnabled(oLocation->IsValid());
        });
    };
    billTo(txtLocationAddress, &CAddress::setStreet);
    billTo(txtLocationCity, &CAddress::setCity);
    billTo(txtLocationState, &CAddress::setState);
    billTo(txtLocationZip, &CAddress::setZIP);
    billTo(txtLocationPhone, &CAddress::setPhone);
    billTo(txtLocationFax, &CAddress::setFax);
    // activated is sent when the operator picks an entry and not when code sets the index.
    // SelectComboItemData therefore calls the click handler itself.
    connect(cboLocationCountry, &QComboBox::activated, this, [this] { cboLocationCountry_Click(); });
    connect(cboShipAddCountry, &QComboBox::activated, this, [this] { cboShipAddCountry_Click(); });

    // Orders.
    connect(grdOrder, &ctlEditableFlexGrid::Click, this, &frmMain::grdOrder_Click);
    connect(grdOrder, &ctlEditableFlexGrid::RowColChange, this, &frmMain::grdOrder_Click);
    connect(grdOrder, &ctlEditableFlexGrid::KeyDown, this, [this](int& keyCode, int&) {
        if ((keyCode == kDeleteKey || keyCode == kBackspaceKey) && cmdDeleteOrder->isEnabled())
            DeleteCurrOrder();
    });
    connect(cmdAddOrder, &QPushButton::clicked, this, [this] { SetMode(6, 2); });
    connect(cmdSaveOrder, &QPushButton::clicked, this, &frmMain::cmdSaveOrder_Click);
    connect(cmdDeleteOrder, &QPushButton::clicked, this, &frmMain::DeleteCurrOrder);
    connect(cmdCopyOrder, &QPushButton::clicked, this, &frmMain::cmdCopyOrder_Click);
    connect(cmdCancelOrder, &QPushButton::clicked, this, &frmMain::cmdCancelOrder_Click);
    connect(cmdFind, &QPushButton::clicked, this, &frmMain::cmdFind_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmMain::cmdPrint_Click);
    connect(chkOnlyShowOpenOrders, &QCheckBox::toggled, this, &frmMain::chkOnlyShowOpenOrders_Click);
    connect(dtpHistoryCutoffDate, &QDateEdit::dateChanged, this, &frmMain::dtpHistoryCutoffDate_Change);
    dtpHistoryCutoffDate->installEventFilter(
        new KeyFilter(dtpHistoryCutoffDate, {Qt::Key_Return, Qt::Key_Enter}, [this] { tabOrderInfo->setFocus(); }));
    // Page 1 is the order items. The cursor goes to the quantity, the first box of an item entry.
    connect(tabOrderInfo, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 1)
            txtOrderQty->setFocus();
    });

    // Shipping information.
    auto shipping = [this](ctlTextBoxPlus* box, std::function<void(const QString&)> let) {
        connect(box, &ctlTextBoxPlus::Change, this, [this, box, let] {
            if (!oOrder)
                return;
            let(box->text());
            UpdateOrderButtons();
        });
    };
    shipping(txtOrderNumber, [this](const QString& t) { oOrder->setNumber(t); });
    // A date being typed passes through texts that are no date yet. Those are left out, and the
    // order keeps its last readable ship date until the text can be read again.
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
    connect(txtDescription, &QPlainTextEdit::textChanged, this, [this] {
        // QPlainTextEdit sends textChanged for text set by code too. FillOrderDetailsGrid raises
        // bFilling around its own setPlainText, so showing an order does not write its description
        // back and mark it as edited.
        if (bFilling || !oOrder)
            return;
        oOrder->setDescription(txtDescription->toPlainText());
        UpdateOrderButtons();
    });
    connect(dtpShipDate, &QDateEdit::dateChanged, this, &frmMain::dtpShipDate_Change);
    // toggled is sent by both buttons of the pair when the choice changes, once with false and
    // once with true. Acting on true alone runs one handler for one change.
    connect(optDate, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optDate_Click();
    });
    connect(optWillCall, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optWillCall_Click();
    });
    connect(chkAutoNumber, &QCheckBox::toggled, this, &frmMain::chkAutoNumber_Click);

    // Order items.
    connect(txtOrderQty, &ctlTextBoxPlus::Change, this, &frmMain::txtOrderQty_Change);
    connect(txtOrderLength, &ctlTextBoxPlus::Change, this, &frmMain::txtOrderLength_Change);
    connect(txtOrderLength, &ctlTextBoxPlus::LostFocus, this, &frmMain::txtOrderLength_LostFocus);
    connect(txtOrderSku, &ctlTextBoxPlus::Change, this, &frmMain::txtOrderSku_Change);
    // Enter in the length or product number box adds or saves the item, provided the button allows
    // it. It listens to KeyUp, so the text is already in the item and checked by the Change
    // handlers when the item is taken.
    auto enterAdds = [this](int& keyCode, int&) {
        if (keyCode == kEnterKey && cmdAddOrderItem->isEnabled())
            cmdAddOrderItem_Click();
    };
    connect(txtOrderLength, &ctlTextBoxPlus::KeyUp, this, enterAdds);
    connect(txtOrderSku, &ctlTextBoxPlus::KeyUp, this, enterAdds);
    connect(cmdSelectProductForDetail, &QPushButton::clicked, this, &frmMain::cmdSelectProductForDetail_Click);
    connect(chkBlocking, &QCheckBox::toggled, this, &frmMain::chkBlocking_Click);
    connect(cmdAddOrderItem, &QPushButton::clicked, this, &frmMain::cmdAddOrderItem_Click);
    connect(cmdDeleteOrderItem, &QPushButton::clicked, this, &frmMain::cmdDeleteOrderItem_Click);
    connect(grdOrderDetails, &ctlEditableFlexGrid::Click, this, &frmMain::grdOrderDetails_Click);
    connect(grdOrderDetails, &ctlEditableFlexGrid::RowColChange, this, &frmMain::grdOrderDetails_Click);
    connect(grdOrderDetails, &ctlEditableFlexGrid::KeyDown, this, [this](int& keyCode, int&) {
        if ((keyCode == kDeleteKey || keyCode == kBackspaceKey) && cmdDeleteOrderItem->isEnabled())
            cmdDeleteOrderItem_Click();
    });
    connect(cmdImportJob, &QPushButton::clicked, this, &frmMain::cmdImportJob_Click);
}

// Fills the tab for the first time. The countries come first, because showing a customer's
// location selects an entry in those boxes. From here on oCustomers is set; the other hooks take a
// null oCustomers as a sign that the tab was not loaded and do nothing.
void frmMain::OrdersTab_Load() {
    FillCountryCombos();
    oCustomers = &app_->Customers();
    {
        // Without the block, setting the box would run chkOnlyShowOpenOrders_Click, which writes
        // the setting back and refills a grid that has no customer yet.
        const QSignalBlocker block(chkOnlyShowOpenOrders);
        chkOnlyShowOpenOrders->setChecked(app_->bLoadOnlyOpenOrders());
    }
    FillCustomerList();
    SetMode(1, 1);
}

void frmMain::OrdersTab_Unload() {
    if (oCustomers)
        SetMode(1, 1);  // an edited order is offered for saving
}

// Called for a change of the main tabs. Leaving tab 0 returns to browse first, so an edited order
// is settled even if the change is then cancelled. After a change that goes ahead, tab 0 reads the
// customers again and tab 1 only resets the mode; the Find Order menu entry is on for tab 0 and
// off for tab 1.
void frmMain::OrdersTab_Switch(int oldTab, int newTab, bool cancel) {
    if (!oCustomers)
        return;
    if (oldTab == 0)
        SetMode(1, 1);
    if (cancel)
        return;
    if (newTab == 0) {
        // The setting may have changed while another tab was open. If it did, setChecked sends
        // toggled and the order grid is filled again by that handler; if not, nothing is sent.
        chkOnlyShowOpenOrders->setChecked(app_->bLoadOnlyOpenOrders());
        FillCustomerList();
        mnuFindOrder->setEnabled(true);
    } else if (newTab == 1) {
        SetMode(1, 1);
        mnuFindOrder->setEnabled(false);
    }
}

// The mode goes back to browse before the defaults are handled, so no order is left half edited
// under settings that may change. OrdersTab_AfterDefaults then reads the customers again.
void frmMain::OrdersTab_BeforeDefaults() {
    if (oCustomers)
        SetMode(1, 1);
}

void frmMain::OrdersTab_AfterDefaults() {
    if (oCustomers)
        RefreshCustomers();
}

void frmMain::OrdersTab_RefreshData() {
    if (!oCustomers)
        return;
    // Browse comes before the reload, because the reload replaces what the lists show. The
    // customers are read again only while the orders tab is enabled.
    SetMode(1, 1);
    if (tabMain->isTabEnabled(0))
        RefreshCustomers();
}

// ---- The edit modes -----------------------------------------------------------

OrdersTabModes::Facts frmMain::ordersFacts() const {
    const auto op = app_->Operator();
    OrdersTabModes::Facts f;
    f.orderRights = op && op->OrderRights();
    f.cutRights = op && op->CutRights();
    f.hasCustomer = oCustomer != nullptr;
    f.hasLocation = oLocation != nullptr;
    f.hasOrder = oOrder != nullptr;
    // Without an order there is no ship date to show; the test for null comes first so that
    // WillCall is asked of an existing order only.
    f.shipDate = !oOrder ? ShipDateShown::None : oOrder->WillCall() ? ShipDateShown::WillCall : ShipDateShown::Dated;
    return f;
}

// Carries out a screen description made by OrdersTabModes. The switches here are optional: one
// without a value leaves its control as it is, which lets a caller set a few buttons and not
// disturb the rest. New controls should follow this rule, since treating "no value" as false would
// grey out parts that the caller did not mean.
void frmMain::applyOrdersScreen(const OrdersTabScreen& s) {
    auto enable = [](QWidget* w, const std::optional<bool>& on) {
        if (on)
            w->setEnabled(*on);
    };
    // Shipping is brought to the front before the items page may be disabled further down, so the
    // page switch is made by choice and not left to the tab control.
    if (s.showShippingPage)
        tabOrderInfo->setCurrentIndex(0);
    if (s.cutTab)
        tabMain->setTabEnabled(1, *s.cutTab);
    if (s.inventoryTab)
        tabMain->setTabEnabled(2, *s.inventoryTab);
    if (s.ordersTab)
        tabMain->setTabEnabled(0, *s.ordersTab);
    if (s.itemsPage)
        tabOrderInfo->setTabEnabled(1, *s.itemsPage);
    if (s.menus)
        for (QMenu* m : {mnuFile, mnuTools, mnuReports})
            m->menuAction()->setEnabled(*s.menus);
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
    // The name box is locked and not disabled, and the screen speaks of "may be edited", hence the
    // negation. Its switch is separate from the address fields because a customer and a location
    // are edited in different modes.
    if (s.customerName)
        txtCustomerName->setLocked(!*s.customerName);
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

// Opens or locks the Ship To frame. Text boxes are locked, the other controls disabled. Closing
// the frame also takes the country out of its box, so a frame without an editable order shows no
// country. The ship date needs its own rule, as a text box and a picker share one place.
void frmMain::EnableShippingFields(bool enabled) {
    txtOrderNumber->setLocked(!enabled);
    chkAutoNumber->setEnabled(enabled);
    cboShipAddCountry->setEnabled(enabled);
    if (!enabled)
        cboShipAddCountry->setCurrentIndex(-1);
    txtShipTo->setLocked(!enabled);
    // The rule picks the control to show by the order's kind. The two visibility lines then add
    // the case without an order: the text box stays hidden and the picker is shown, whatever the
    // rule says, so the place is not empty.
    const auto date = OrdersTabModes::shipDateControls(ordersFacts().shipDate, enabled);
    txtShipDate->setLocked(!date.textUnlocked);
    txtShipDate->setVisible(date.textVisible && oOrder != nullptr);
    dtpShipDate->setEnabled(date.pickerEnabled);
    dtpShipDate->setVisible(date.pickerVisible || !oOrder);
    optDate->setEnabled(enabled);
    optWillCall->setEnabled(enabled);
    for (auto* box : {txtShippingAddress, txtShippingCity, txtShippingState, txtShippingZip, txtShippingPhone, txtShippingFax})
        box->setLocked(!enabled);
    cmdCustAddCopy->setEnabled(enabled);
}

// The customer name is not in these lists: applyOrdersScreen locks and unlocks it by its own
// switch, so a location can be edited while the name above it stays fixed.
void frmMain::EnableAddressFields(bool enabled) {
    for (auto* box : {txtLocation, txtLocationAddress, txtLocationCity})
        box->setLocked(!enabled);
    cboLocationCountry->setEnabled(enabled);
    for (auto* box : {txtLocationZip, txtLocationState, txtLocationPhone, txtLocationFax})
        box->setLocked(!enabled);
}

// Starts from an empty screen, lets the mode rules fill in the order buttons and applies the
// result. Controls the rules do not mention keep their state. The rules are built from lMode and
// lItemMode as stored now, so a caller that changes the mode has to store it first. The customer
// and location versions below work the same way.
void frmMain::EnableOrderButtons(bool enabled) {
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).EnableOrderButtons(s, ordersFacts(), enabled);
    applyOrdersScreen(s);
}

void frmMain::EnableCustomerButtons(bool enabled) {
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).EnableCustomerButtons(s, enabled);
    applyOrdersScreen(s);
}

void frmMain::EnableLocationButtons(bool enabled) {
    OrdersTabScreen s;
    OrdersTabModes(lMode, lItemMode).EnableLocationButtons(s, enabled);
    applyOrdersScreen(s);
}

void frmMain::EnableOrderInfoTabs(bool shipping, bool items) {
    tabOrderInfo->setTabEnabled(0, shipping);
    tabOrderInfo->setTabEnabled(1, items);
}

void frmMain::EnableJobImport(bool enabled) {
    lstVelstronJob->setEnabled(enabled);
    cmdImportJob->setEnabled(enabled);
}

// The one gate between the states of the tab; the handlers ask for a mode here instead of
// switching controls themselves. An order in edit is settled first, then the new modes are stored,
// the entry routine prepares the screen, and for orders the item entry follows. It can be entered
// again from inside, as BeginAddOrder and BeginEditOrder fall back to SetMode(1, 1) when they
// cannot go on. Callers must therefore look at oOrder again afterwards instead of assuming that
// the mode was reached.
void frmMain::SetMode(int32_t newMode, int32_t newItemMode) {
    using Modes = OrdersTabModes;
    // 1. Leaving an edited order. The order is held here: the handlers this
    // runs may make another one current.
    if (lMode == Modes::kEditOrder && oOrder) {
        const auto order = oOrder;
        const int row = grdOrder->Row();
        // Row 0 is the heading, so grid row 3 stands for order 2 of the collection. The test tells
        // the rules whether the grid still points at the order being left or already at another
        // one.
        const bool onRow = oLocation && row >= 1 && oLocation->Orders().findAt(row - 1) == order;
        // The decision is made by OrdersTabModes from the dirty flag, the new mode and the grid
        // row; this switch only carries it out. Nothing and Keep both leave the order untouched.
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
            const auto answer = app_->prompter().ask(
                QStringLiteral("The Current Order has changed.  Would you like to save it?"), app_->AppName(),
                Prompter::Buttons::YesNo, Prompter::Icon::None);
            if (answer == Prompter::Answer::Yes) {
                // A refused save does not stop the change of mode. The operator sees the message,
                // and for the codes that the rules name the edits are dropped and the customers
                // read again. For the other codes the order object keeps its values.
                const int32_t r = order->save(false);
                if (r != 0) {
                    app_->prompter().message(app_->ErrMsg(r, order.get()), app_->AppName(), Prompter::Icon::Warning);
                    if (Modes::dropsEditsAfterRefusal(r)) {
                        order->CancelEdit();
                        RefreshCustomers();
                    }
                }
            } else {
                order->CancelEdit();
                // An entered order whose stored items are all gone is new again.
                if (order->OrderDetails().Count() == 0 && order->Status() == COrder::kNew && order->IsDirty())
                    order->save(false);
            }
            // The save or the refresh above may have made another order current. The status is
            // shown only while the order that was left is still the one on screen.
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
        // Cleared before BeginBrowse, which collects its facts from these members. Otherwise the
        // screen rules would still see an order and leave its buttons on.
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

// The resting state: buttons by the rules, shipping fields emptied or refreshed, item entry
// cleared and job import off. The customer and location stay chosen. Called from SetMode, after
// the order was let go.
void frmMain::BeginBrowse() {
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginBrowse(ordersFacts()));
    ShowShippingInfo();
    ClearItemEntry();
    EnableJobImport(false);
}

// Puts a new customer in place of the chosen one without adding it to oCustomers;
// cmdSaveCustInfo_Click adds it after a good save. On Cancel it is simply let go. What hangs on
// the old customer is cleared before the two Show calls, so that they empty the address, the order
// grid and the shipping fields.
void frmMain::BeginAddCustomer() {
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
    // Unlocked here in any case, and only then given the focus, so that typing can start at once.
    txtCustomerName->setLocked(false);
    txtCustomerName->setFocus();
}

void frmMain::BeginEditCustomer() {
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oCustomer && oCustomer->IsValid()));
    txtCustomerName->setFocus();
}

// Needs a customer, whose ID the new location takes. Like a new customer, the location is not in
// the collection until it has been saved. The calls follow a fixed order: country first, then the
// display, which selects the country stored in the address.
void frmMain::BeginAddLocation() {
    if (!oCustomer)
        return;
    oLocation = std::make_shared<CCustLocation>(*app_);
    oLocation->setCustomerID(oCustomer->CustomerID());
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oLocation->IsValid()));
    GetDefaultCountry(cboLocationCountry);
    // With no country listed the new location keeps none.
    if (cboLocationCountry->currentIndex() >= 0)
        oLocation->BillTo().setCountryID(cboLocationCountry->currentData(kItemData).toInt());
    ShowLocationAddress();
    ShowShippingInfo();
    cmdSaveCustInfo->setEnabled(oLocation->IsValid());
    txtLocation->setFocus();
}

void frmMain::BeginEditLocation() {
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginCustomerOrLocation(ordersFacts(), oLocation && oLocation->IsValid()));
}

// Starts a new order for the chosen location and sets up the screen for it. After a new item
// SetMode(lMode, 2) comes through here again while the order is still unsaved; the first test
// keeps that order and its items. Without a location there is nothing to attach the order to, so
// the tab goes back to browse.
void frmMain::BeginAddOrder() {
    if (oOrder && oOrder->IsNew())
        return;  // the new order being entered stays
    if (!oLocation) {
        SetMode(1, 1);
        return;
    }
    // The order and its first item are made together, before the screen is shown. BeginAddItem
    // replaces this item with a prepared one when the item step of SetMode follows.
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
    // setText is used here, as opposed to InitializeText, so the order is told of the number
    // through the Change handler of the box.
    txtOrderNumber->setText(QString());
    QVariant autoNumber;
    app_->GetDefault(QStringLiteral("AutoNumber Orders"), true, autoNumber);
    // A stored value that cannot be read as yes or no counts as no. With automatic numbers on, the
    // next number goes into the box and from there into the order; the operator can still type
    // over it.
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
    // Row 0 is the heading: the grid shows no chosen order while a new one is entered.
    // grdOrder_Click returns for rows below the fixed ones, so this does not open anything.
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

// Opens the order of the grid's current row under a lock. An order that is already current needs
// only its lock confirmed, which is what happens when SetMode runs for an item change: the entries
// on screen stay as they are. Another order becomes current, is locked and is then shown in full.
// If the lock is refused in either case, the message appears and the tab returns to browse.
void frmMain::BeginEditOrder() {
    if (!oLocation || grdOrder->Row() < 1)
        return;
    applyOrdersScreen(OrdersTabModes(lMode, lItemMode).BeginEditOrder(ordersFacts()));
    const auto order = oLocation->Orders().findAt(grdOrder->Row() - 1);
    if (!order)
        return;
    if (order == oOrder) {
        if (order->LockRecord())
            return;
    } else {
        BusyPointer busy(app_->prompter());
        // Made current before the lock is asked for, so a refusal is followed by SetMode(1, 1),
        // which lets go of it again. The shipping fields and items are filled only once the lock
        // is held.
        oOrder = order;
        if (order->LockRecord()) {
            ShowShippingInfo();
            FillOrderDetailsGrid();
            UpdateOrderButtons();
            cmdImportJob->setEnabled(order->Status() != COrder::kDeducted);
            lstVelstronJob->setEnabled(true);
            // No item is chosen yet. The item step of SetMode comes next and switches these two on
            // when the entry allows it.
            cmdAddOrderItem->setEnabled(false);
            cmdDeleteOrderItem->setEnabled(false);
            cmdCancelOrder->setEnabled(true);
            return;
        }
    }
    app_->prompter().message(app_->ErrMsg(308, order.get()), app_->AppName(), Prompter::Icon::Information);
    SetMode(1, 1);
}

// Asks the rules again which order buttons are on, from the order's validity, status and newness.
// It is called after nearly each change to the order, since one keystroke can make the order valid
// or invalid. Without an order it leaves the buttons to the mode.
void frmMain::UpdateOrderButtons() {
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

// Shows a status in two places: the order's row in the grid and the buttons that depend on it. The
// row text comes from the order itself, while the buttons follow the number passed in, so a caller
// such as cmdAddOrderItem_Click can announce a status for the buttons.
void frmMain::ShowOrderStatus(int32_t status) {
    if (oOrder && oLocation) {
        for (int row = 1; row < grdOrder->Rows(); ++row) {
            if (oLocation->Orders().findAt(row - 1) == oOrder) {
                // Column 1 is the second field that orderRowText writes. Changing this one cell
                // saves refilling the grid, which would lose the chosen row.
                grdOrder->setTextMatrix(row, 1, oOrder->StatusText());
                break;
            }
        }
    }
    OrdersTabScreen s;
    OrdersTabModes::ShowOrderStatus(s, status, ordersFacts().cutRights);
    applyOrdersScreen(s);
}

// Item entry has no separate check of its own: the item is asked whether it is valid, and Add Item
// or Save Item follows. While a stored item is being edited, the grid is closed as long as the
// item is invalid, so the operator cannot move to another row and leave it that way. A new item
// does not close the grid.
void frmMain::ValidateOrderItemEntry() {
    const bool valid = oOrderDetail && oOrderDetail->IsValid();
    cmdAddOrderItem->setEnabled(valid);
    grdOrderDetails->setEnabled(lItemMode == OrdersTabModes::kAddItem || valid);
}

// Shared by saving and copying. The message comes first, while the order is still as it was
// refused; after that the code decides what happens to the typed values: kept, dropped with all
// customers read again, or dropped with just this order read again.
void frmMain::showOrderRefusal(int32_t code) {
    app_->prompter().message(app_->ErrMsg(code, oOrder.get()), app_->AppName(), Prompter::Icon::Warning);
    // Another workstation saved the order since it was opened: nothing this
    // operator typed is thrown away. The order stays on screen as typed and
    // under its lock; Save again writes over the other change knowingly,
    // Cancel shows it.
    if (code == CEntity::kChangedByOther && oOrder->AdoptStoredStamps() == 0)
        return;
    if (code == 302 || code == 303) {
        oOrder->CancelEdit();
        RefreshCustomers();
    } else if (OrdersTabModes::reloadsOrderAfterRefusal(code)) {
        oOrder->CancelEdit();
        oOrder->Refresh();
        FillOrdersGrid();
    }
}

// ---- Customers and locations ------------------------------------------------

void frmMain::FillCustomerList() {
    if (!oCustomers)
        return;
    lstCustomer->clear();
    oCustomers->Refresh();
    for (int i = 0; i < oCustomers->Count(); ++i) {
        auto* item = new NameListItem(oCustomers->itemAt(i)->Name());
        // The item carries its place in the collection counted from 1, and the readers take 1 off.
        // If the third customer of the collection sorts to the top, row 0 holds 3 and findAt(2)
        // finds it. It is set before addItem, because the list may move the item at once.
        item->setData(kItemData, i + 1);
        lstCustomer->addItem(item);
    }
    if (oCustomer) {
        const auto found = lstCustomer->findItems(oCustomer->Name(), Qt::MatchExactly);
        if (!found.isEmpty())
            lstCustomer->setCurrentItem(found.first());
    } else if (lstCustomer->count() > 0) {
        lstCustomer->setCurrentRow(0);
    }
    SelectCustomer();
}

// Takes the customer from the chosen item. With no item chosen oCustomer keeps its value, so after
// a failed search by name the name shown is still that of the customer held. The three buttons
// need a customer and follow that alone.
void frmMain::SelectCustomer() {
    if (QListWidgetItem* item = lstCustomer->currentItem())
        oCustomer = oCustomers->findAt(item->data(kItemData).toInt() - 1);
    txtCustomerName->InitializeText(oCustomer ? oCustomer->Name() : QString());
    for (QPushButton* b : {cmdAddLocation, cmdEditCustomer, cmdDeleteCustomer})
        b->setEnabled(oCustomer != nullptr);
    FillLocationList();
}

// Changes to the chosen customer. If the row already stands for oCustomer it returns, which stops
// the signals sent while the list is filled from starting a second load. Otherwise the open order
// is settled first, then everything below the old customer is cleared, and SelectCustomer loads
// the locations of the new one.
void frmMain::lstCustomer_Click() {
    QListWidgetItem* item = lstCustomer->currentItem();
    if (!item || !oCustomers)
        return;
    if (oCustomers->findAt(item->data(kItemData).toInt() - 1) == oCustomer)
        return;
    BusyPointer busy(app_->prompter());
    SetMode(1, 1);
    // The item is asked for again and the earlier pointer is not used: SetMode can ask to save an
    // order, and a refused save may fill the list anew, which deletes the old items.
    if (QListWidgetItem* chosen = lstCustomer->currentItem())
        oCustomer = oCustomers->findAt(chosen->data(kItemData).toInt() - 1);
    oLocation.reset();
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    ShowLocationAddress();
    ShowShippingInfo();
    SelectCustomer();
}

// Reads the locations of the current customer and selects the first. Setting row 0 runs
// lstLocation_Click, which makes that location current and shows its orders. A customer without
// locations gets a closed shipping frame and no way to add an order, as an order needs a location.
void frmMain::FillLocationList() {
    lstLocation->clear();
    if (oCustomer)
        oCustomer->Locations().Refresh(oCustomer->CustomerID());
    if (!oCustomer || oCustomer->Locations().Count() == 0) {
        EnableShippingFields(false);
        for (QPushButton* b : {cmdAddOrder, cmdEditLocation, cmdDeleteLocation})
            b->setEnabled(false);
    } else {
        auto& locations = oCustomer->Locations();
        for (int i = 0; i < locations.Count(); ++i) {
            auto* item = new QListWidgetItem(locations.itemAt(i)->Name());
            item->setData(kItemData, i + 1);
            lstLocation->addItem(item);
        }
        lstLocation->setCurrentRow(0);
        cmdAddOrder->setEnabled(true);
    }
    // Runs for both cases. With no location held it empties the address boxes and the order grid,
    // so nothing of the last customer stays on screen.
    ShowLocationAddress();
}

// Changes the location only when the row stands for another one. SetMode comes first, so an edited
// order is settled while its own location is still current; its row test in the grid needs that
// location.
void frmMain::lstLocation_Click() {
    QListWidgetItem* item = lstLocation->currentItem();
    if (!item || !oCustomer)
        return;
    if (oCustomer->Locations().findAt(item->data(kItemData).toInt() - 1) != oLocation) {
        BusyPointer busy(app_->prompter());
        SetMode(1, 1);
        grdOrderDetails->setRows(1);
        // Reads the current item again instead of taking the one found above, as the list may have
        // been refilled during SetMode.
        SelectLocation();
    }
    cmdAddOrder->setEnabled(true);
}

void frmMain::SelectLocation() {
    QListWidgetItem* item = lstLocation->currentItem();
    if (!item || !oCustomer)
        return;
    // The location is set before its address and orders are shown, and the order is cleared before
    // ShowShippingInfo, which then shows empty fields.
    oLocation = oCustomer->Locations().findAt(item->data(kItemData).toInt() - 1);
    ShowLocationAddress();
    oOrder.reset();
    oOrderDetail.reset();
    ShowShippingInfo();
    for (QPushButton* b : {cmdEditLocation, cmdDeleteLocation, cmdAddOrder})
        b->setEnabled(true);
    EnableOrderButtons(true);
}

// Shows the address of the current location, or blanks without one, and then the orders, since
// these belong to the same location. Callers need no separate call to FillOrdersGrid.
void frmMain::ShowLocationAddress() {
    ctlTextBoxPlus* boxes[] = {txtLocation,     txtLocationAddress, txtLocationCity, txtLocationState,
                               txtLocationZip,  txtLocationPhone,   txtLocationFax};
    if (!oLocation) {
        for (auto* box : boxes)
            box->InitializeText(QString());
        {
            FillingScope filling(bFilling);
            cboLocationCountry->setCurrentIndex(-1);
        }
        EnableShippingFields(false);
    } else {
        // The texts stand in the order of the boxes array above, and the loop pairs them by
        // position. A box added to one list needs its text at the same place in the other, or each
        // later field shows its neighbour's value.
        const CAddress& a = oLocation->BillTo();
        const QString texts[] = {oLocation->Name(), a.Street(), a.City(), a.State(), a.ZIP(), a.Phone(), a.Fax()};
        for (size_t i = 0; i < std::size(boxes); ++i)
            boxes[i]->InitializeText(texts[i]);
        SelectComboItemData(cboLocationCountry, a.CountryID());
    }
    FillOrdersGrid();
}

// Fills both country boxes from one query. Sorting by name matters beyond looks: countryLabels
// chooses its captions by position in this list. With no country stored, both boxes are switched
// off and left without entries, and new addresses then keep no country.
void frmMain::FillCountryCombos() {
    auto rs = app_->Database().openRecordset(QStringLiteral("SELECT CountryID, Name FROM Country ORDER BY Name"), {},
                                             db::RecordsetType::Snapshot);
    // The rows are collected first because they are needed twice, once for each box. Column 1 is
    // the name and column 0 the ID, as the query lists them.
    std::vector<std::pair<QString, int32_t>> countries;
    for (; !rs.eof(); rs.moveNext())
        countries.emplace_back(rs.value(1).toString(), rs.value(0).toInt());
    if (countries.empty()) {
        cboLocationCountry->setEnabled(false);
        cboShipAddCountry->setEnabled(false);
        return;
    }
    for (QComboBox* combo : {cboLocationCountry, cboShipAddCountry}) {
        combo->clear();
        for (const auto& [name, id] : countries)
            combo->addItem(name, id);
        combo->setCurrentIndex(-1);
    }
    GetDefaultCountry(cboLocationCountry);
    GetDefaultCountry(cboShipAddCountry);
}

void frmMain::GetDefaultCountry(QComboBox* combo) {
    QVariant stored;
    app_->GetDefault(QStringLiteral("Default Country"), true, stored);
    const auto id = convert::number(stored);
    // A default that is missing or not a number becomes 0. If no country has that ID,
    // SelectComboItemData finds nothing and the selection stays as it was.
    SelectComboItemData(combo, id ? static_cast<int32_t>(*id) : 0);
}

// Selects an entry by its stored ID and then runs the handler for that box, because setting the
// index in code does not send activated. The handler writes the country into the current address
// and adjusts the captions. When the ID is not listed, neither happens.
void frmMain::SelectComboItemData(QComboBox* combo, int32_t itemData) {
    const int index = combo->findData(itemData, kItemData);
    if (index < 0)
        return;  // the earlier selection stays
    combo->setCurrentIndex(index);
    // Selecting an entry from code is a click on it.
    if (combo == cboLocationCountry)
        cboLocationCountry_Click();
    else
        cboShipAddCountry_Click();
}

// Chooses between two sets of captions by the position in the list: positions 0 and 1 give "Postal
// Code:" and "Province:", position 2 gives "Zip Code:" and "State:". For other positions, and for
// -1 with nothing selected, the captions stay as they are.
void frmMain::countryLabels(QComboBox* combo, QLabel* zip, QLabel* state) {
    const int position = combo->currentIndex();
    if (position == 0 || position == 1) {
        zip->setText(QStringLiteral("Postal Code:"));
        state->setText(QStringLiteral("Province:"));
    } else if (position == 2) {
        zip->setText(QStringLiteral("Zip Code:"));
        state->setText(QStringLiteral("State:"));
    }
}

void frmMain::cboLocationCountry_Click() {
    const int index = cboLocationCountry->currentIndex();
    // Three conditions guard the write: no fill in progress, an entry chosen and a location to
    // write to. The captions below are adjusted in any case, because they describe what the box
    // shows.
    if (!bFilling && index >= 0 && oLocation) {
        const int32_t id = cboLocationCountry->itemData(index, kItemData).toInt();
        oLocation->BillTo().setCountryID(id);
        app_->SaveDefault(QStringLiteral("Default Country"), id);
        if (lMode == OrdersTabModes::kAddLocation || lMode == OrdersTabModes::kEditLocation)
            cmdSaveCustInfo->setEnabled(oLocation->IsValid());
    }
    countryLabels(cboLocationCountry, lblCustAddZip, lblCustAddState);
}

void frmMain::cboShipAddCountry_Click() {
    const int index = cboShipAddCountry->currentIndex();
    // ShowShippingInfo selects the country with bFilling raised, so showing an order changes the
    // captions but neither the order nor the stored default.
    if (!bFilling && index >= 0 && oOrder) {
        const int32_t id = cboShipAddCountry->itemData(index, kItemData).toInt();
        oOrder->ShipToAddress().setCountryID(id);
        app_->SaveDefault(QStringLiteral("Default Country"), id);
    }
    countryLabels(cboShipAddCountry, lblShipAddZip, lblShipAddState);
}

// Reads the customers again and returns to the row chosen before. The row is noted first because
// filling clears the list. Row 0 needs no restoring, and a row past the end, after customers have
// gone, is left alone.
void frmMain::RefreshCustomers() {
    if (!oCustomers)
        return;
    const int position = oCustomer ? lstCustomer->currentRow() : 0;
    FillCustomerList();  // reloads every customer
    if (position > 0 && position < lstCustomer->count())
        lstCustomer->setCurrentRow(position);
}

// SetMode opens the fields first; the focus follows, once the page with the location's name is in
// front.
void frmMain::cmdEditLocation_Click() {
    SetMode(5, 1);
    tabOrderInfo->setCurrentIndex(0);
    txtLocation->setFocus();
}

// Saves the customer or the location, depending on the mode. A new object joins its collection
// only after its save returned 0, and then the list is filled so that it appears. After a refusal
// the message is shown and the tab still goes back to browse; an exception is the one case that
// stays in the edit mode.
void frmMain::cmdSaveCustInfo_Click() {
    Prompter& prompter = app_->prompter();
    try {
        if (lMode == OrdersTabModes::kAddCustomer || lMode == OrdersTabModes::kEditCustomer) {
            const int32_t r = oCustomer->save();
            if (r == 0) {
                if (lMode == OrdersTabModes::kAddCustomer)
                    oCustomers->Add(oCustomer);
                FillCustomerList();
            } else {
                prompter.message(app_->ErrMsg(r, oCustomer.get()), app_->AppName(), Prompter::Icon::Warning);
                // The rules name the codes after which the typed values are of no more use. Then
                // the edit is cancelled before the customers are read again.
                if (OrdersTabModes::dropsCustomerEditsAfterRefusal(r)) {
                    oCustomer->CancelEdit();
                    RefreshCustomers();
                }
            }
        } else if (lMode == OrdersTabModes::kAddLocation || lMode == OrdersTabModes::kEditLocation) {
            const int32_t r = oLocation->save();
            if (r == 0) {
                if (lMode == OrdersTabModes::kAddLocation)
                    oCustomer->Locations().Add(oLocation);
                // The country just used becomes the default for the next new address; with nothing
                // selected the old default remains.
                if (cboLocationCountry->currentIndex() >= 0)
                    app_->SaveDefault(QStringLiteral("Default Country"), cboLocationCountry->currentData(kItemData).toInt());
                FillLocationList();
            } else {
                prompter.message(app_->ErrMsg(r, oLocation.get()), app_->AppName(), Prompter::Icon::Warning);
                if (OrdersTabModes::dropsCustomerEditsAfterRefusal(r)) {
                    oLocation->CancelEdit();
                    RefreshCustomers();
                }
            }
        }
    } catch (const std::exception& e) {
        // The entry stays as it is, to be corrected and saved again.
        prompter.message(CError::descriptionOf(e), app_->AppName());
        return;
    }
    SetMode(1, 1);
}

// Undoes by mode. A new object is let go, so the refill falls back to the first entry; an edited
// one gets its stored values back, and the refill shows them. The list is filled before SetMode,
// which then sets the buttons for what is selected. A mode outside these four gets a message.
void frmMain::cmdCancelCustInfo_Click() {
    switch (lMode) {
    case OrdersTabModes::kAddCustomer:
        oCustomer.reset();
        FillCustomerList();
        break;
    case OrdersTabModes::kEditCustomer:
        oCustomer->CancelEdit();
        FillCustomerList();
        break;
    case OrdersTabModes::kAddLocation:
        oLocation.reset();
        FillLocationList();
        break;
    case OrdersTabModes::kEditLocation:
        oLocation->CancelEdit();
        FillLocationList();
        break;
    default:
        app_->prompter().message(app_->GetMessage(12328), app_->AppName());
    }
    SetMode(1, 1);
}

// Prepares a delete while the list leaves orders out. It ends in browse, so no order is being
// edited when its parent is deleted; the customer and location stay current, and the callers go on
// to use them.
void frmMain::ResetLocationOrders() {
    if (!app_->bLoadOnlyOpenOrders())
        return;  // every order is listed already
    BusyPointer busy(app_->prompter());
    // Only this location's list is read again, deducted orders included, so
    // that the delete reaches them; the shared open-orders setting stays.
    if (oLocation)
        oLocation->LoadAllOrders();
    SetMode(1, 1);
}

// Asks first, then deletes in the data and only after success in the collection. After a refusal
// the customers are read again, so the screen shows what is really stored.
void frmMain::DeleteCurrentCustomer() {
    if (!lstCustomer->currentItem() || !oCustomer)
        return;
    if (app_->prompter().ask(app_->GetMessage(12331), app_->AppName(), Prompter::Buttons::YesNo, Prompter::Icon::Warning) !=
        Prompter::Answer::Yes)
        return;
    ResetLocationOrders();
    const int32_t r = oCustomer->Delete();
    if (r != 0) {
        app_->prompter().message(app_->ErrMsg(r, oCustomer.get()), app_->AppName(), Prompter::Icon::Warning);
        RefreshCustomers();
        return;
    }
    oCustomers->Remove(oCustomer);
    // Cleared before the refill, since FillCustomerList would otherwise search for the name of the
    // deleted customer instead of taking the first row.
    oCustomer.reset();
    oLocation.reset();
    FillCustomerList();
    SetMode(1, 1);
}

// The same sequence one level down: ask, load the left-out orders, delete, and on success remove
// the location from its customer. With oLocation cleared, FillLocationList selects the first that
// remains or empties the address.
void frmMain::DeleteCurrentLocation() {
    if (!lstLocation->currentItem() || !oLocation || !oCustomer)
        return;
    if (app_->prompter().ask(app_->GetMessage(12332), app_->AppName(), Prompter::Buttons::YesNo, Prompter::Icon::Warning) !=
        Prompter::Answer::Yes)
        return;
    ResetLocationOrders();
    const int32_t r = oLocation->Delete();
    if (r != 0) {
        app_->prompter().message(app_->ErrMsg(r, oLocation.get()), app_->AppName(), Prompter::Icon::Warning);
        RefreshCustomers();
        return;
    }
    oCustomer->Locations().Remove(oLocation);
    oLocation.reset();
    FillLocationList();
}

// ---- Orders -------------------------------------------------------------------

QString frmMain::orderRowText(COrder& order) {
    QStringList levels;
    for (const auto& level : order.VelstronLevels())
        if (level->KVJobID() != 1)
            levels << level->JobName() + QLatin1Char('-') + level->LevelName();
    const auto shipDate = order.ShipDate();
    const auto cutDate = order.CutDate();
    // Three cases for the ship date: the will-call text goes first, then a stored date, then
    // blank. A will-call order has no date, so testing the date first would leave its field empty.
    return QStringList{order.Number(),
                       order.StatusText(),
                       order.WillCall() ? app_->GetMessage(3069) : shipDate ? shortDateText(*shipDate) : QString(),
                       firstLine(order.Description()),
                       levels.isEmpty() ? QStringLiteral("<none>") : levels.join(QStringLiteral(", ")),
                       shortDateText(order.DateEntered()),
                       cutDate ? cutDate->toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")) : QString()}
        .join(QLatin1Char('\t'));
}

// Rebuilds the rows below the heading from the current location. Grid row n stands for order n - 1
// of the collection, a rule that SetMode, BeginEditOrder and grdOrder_Click build on; sorting or
// skipping rows here would break it. bFilling keeps row changes during the fill from opening an
// order.
void frmMain::FillOrdersGrid() {
    FillingScope filling(bFilling);
    grdOrder->setRows(1);
    if (oLocation)
        for (const auto& order : oLocation->Orders())
            grdOrder->AddItem(orderRowText(*order));
}

// Shows the Ship To side of the current order, or empties it. It works with bFilling raised, since
// setting the date, the radio buttons and the country calls handlers that would otherwise write to
// the order and make it look edited.
void frmMain::ShowShippingInfo() {
    FillingScope filling(bFilling);
    ctlTextBoxPlus* address[] = {txtShippingAddress, txtShippingCity, txtShippingState,
                                 txtShippingZip,     txtShippingPhone, txtShippingFax};
    if (!oOrder) {
        txtShipDate->InitializeText(QString());
        txtShipDate->hide();
        // The picker cannot be blank, so without an order it shows today and is switched off.
        dtpShipDate->setDate(QDate::currentDate());
        dtpShipDate->setEnabled(false);
        dtpShipDate->show();
        txtOrderNumber->InitializeText(QString());
        txtShipTo->InitializeText(QString());
        for (auto* box : address)
            box->InitializeText(QString());
        return;
    }
    txtOrderNumber->InitializeText(oOrder->Number());
    if (oOrder->WillCall()) {
        optWillCall->setChecked(true);
        txtShipDate->InitializeText(app_->GetMessage(3069));
        txtShipDate->setLocked(true);
        txtShipDate->show();
        dtpShipDate->hide();
    } else {
        optDate->setChecked(true);
        // A missing ship date appears as today, but the order is not changed by it:
        // dtpShipDate_Change returns during a fill.
        dtpShipDate->setDate(oOrder->ShipDate().value_or(QDate::currentDate()));
        txtShipDate->hide();
        dtpShipDate->show();
    }
    txtShipTo->InitializeText(oOrder->ShipTo());
    const CAddress& a = oOrder->ShipToAddress();
    // Same order as the address array above, which the loop pairs by position.
    const QString texts[] = {a.Street(), a.City(), a.State(), a.ZIP(), a.Phone(), a.Fax()};
    for (size_t i = 0; i < std::size(address); ++i)
        address[i]->InitializeText(texts[i]);
    SelectComboItemData(cboShipAddCountry, a.CountryID());
}

// Opens the order of the chosen row by entering the edit mode. It returns during a fill, on the
// heading, and when the row's order is already open, so the extra signals sent by setRow do no
// harm.
void frmMain::grdOrder_Click() {
    if (bFilling || !oLocation)
        return;
    const int row = grdOrder->Row();
    if (row < grdOrder->FixedRows())
        return;
    const auto order = oLocation->Orders().findAt(row - 1);
    if (!order || order == oOrder)
        return;
    SetMode(7, 2);
    // SetMode may have fallen back to browse after a refused lock, which clears oOrder. Delete is
    // switched on only if the order was really opened.
    if (oOrder)
        cmdDeleteOrder->setEnabled(true);
}

// Saves and then opens the order again for editing, so work can go on. The grid is filled anew
// because number, date and status may have changed, and that loses the row, so the row is noted
// before.
void frmMain::cmdSaveOrder_Click() {
    if (!oOrder)
        return;
    BusyPointer busy(app_->prompter());
    const int32_t result = oOrder->save(true);
    if (result != 0) {
        showOrderRefusal(result);
        return;
    }
    int row = grdOrder->Row();
    if (lMode == OrdersTabModes::kAddOrder) {
        // A new order joins the list only now. It is added at the end: with a heading and two
        // orders the grid grows from 3 to 4 rows, and the new order is in row 3, which is Rows() -
        // 1.
        oLocation->Orders().Add(oOrder);
        FillOrdersGrid();
        row = grdOrder->Rows() - 1;
    } else {
        FillOrdersGrid();
    }
    grdOrder->setRow(row);
    grdOrder_Click();
    SetMode(7, 2);
    FillOrderDetailsGrid();
    UpdateOrderButtons();
}

// Drops the edits of a stored order before SetMode runs, because the leaving step there looks at
// whether the order is dirty. A new order was never in the collection and just goes. The grid is
// filled again so that its row shows the stored values.
void frmMain::cmdCancelOrder_Click() {
    if (lMode == OrdersTabModes::kEditOrder && oOrder)
        oOrder->CancelEdit();
    SetMode(1, 1);
    oOrder.reset();
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    FillOrdersGrid();
    ShowShippingInfo();
}

// Refuses an order that is queued for cutting, since the cutting engine still holds it. The queue
// is compared by ID, because it may hold another object for the same order. Only then does the
// operator get the question.
void frmMain::DeleteCurrOrder() {
    if (!oOrder)
        return;
    for (const auto& cut : app_->CutEngine().OrdersToBeCut()) {
        if (cut->OrderID() == oOrder->OrderID()) {
            app_->prompter().message(app_->GetMessage(12008), app_->AppName(), Prompter::Icon::Information);
            return;
        }
    }
    if (app_->prompter().ask(app_->GetMessage(12333) + QLatin1Char(' ') + oOrder->Number() + QLatin1Char('?'), app_->AppName(),
                             Prompter::Buttons::YesNo, Prompter::Icon::Warning) != Prompter::Answer::Yes)
        return;
    // Unsaved edits are dropped first; the order is going away and they need no saving.
    if (oOrder->IsDirty())
        oOrder->CancelEdit();
    const int32_t result = oOrder->Delete();
    if (result != 0) {
        app_->prompter().message(app_->ErrMsg(result, oOrder.get()), app_->AppName(), Prompter::Icon::Warning);
        RefreshCustomers();
        return;
    }
    if (oLocation)
        oLocation->Orders().Remove(oOrder);
    oOrder.reset();  // gone: nothing of it is left to cancel
    FillOrdersGrid();
    SetMode(1, 1);
    oOrderDetail.reset();
    oItemLength.reset();
    oItemProduct.reset();
    ShowShippingInfo();
}

// Saves the shown order, starts a new one through SetMode and copies the saved one into it. The
// new order is unsaved until the operator saves it. If the save is refused, no copy is made and
// showOrderRefusal deals with the entry.
void frmMain::cmdCopyOrder_Click() {
    if (!oOrder)
        return;
    const int32_t result = oOrder->save(false);
    if (result != 0) {
        showOrderRefusal(result);
        return;
    }
    // A second reference, as SetMode replaces oOrder. It serves as the source for the copy and as
    // the test whether a new order was really begun.
    const auto saved = oOrder;
    // An order that was itself being entered becomes a stored one here, so it has to join the
    // list. BeginAddOrder then finds that it is no longer new and starts another.
    if (lMode == OrdersTabModes::kAddOrder && oLocation)
        oLocation->Orders().Add(saved);
    FillOrdersGrid();
    SetMode(6, 2);
    if (!oOrder || oOrder == saved)
        return;
    oOrder->Copy(*saved);
    // Number and entry date are set after Copy, so that values taken from the source do not
    // replace them. Without automatic numbers the number is left empty for the operator to fill
    // in.
    oOrder->setNumber(chkAutoNumber->isChecked() ? oOrder->NextOrderNumber() : QString());
    oOrder->setDateEntered(QDate::currentDate());
    ShowShippingInfo();
    FillOrderDetailsGrid();
    EnableShippingFields(true);
    EnableOrderInfoTabs(true, true);
    EnableOrderButtons(true);
    UpdateOrderButtons();
    tabOrderInfo->setCurrentIndex(0);
    txtOrderNumber->setFocus();
}

// Takes the location's address and the customer's name over into the order. The object is changed
// first and then shown, as ShowShippingInfo reads from the order and fills with the handlers
// quiet.
void frmMain::cmdCustAddCopy_Click() {
    if (!oOrder || !oLocation)
        return;
    oOrder->ShipToAddress().Copy(oLocation->BillTo());
    if (oCustomer)
        oOrder->setShipTo(oCustomer->Name());
    ShowShippingInfo();
    UpdateOrderButtons();
}

void frmMain::optDate_Click() {
    if (bFilling || !oOrder)
        return;
    oOrder->setWillCall(false);
    // QDateEdit sends dateChanged only when the date really changes. If the picker already shows
    // today, the handler is not called, so the next line stores the date in any case.
    dtpShipDate->setDate(QDate::currentDate());
    oOrder->setShipDate(dtpShipDate->date());
    dtpShipDate->setEnabled(true);
    dtpShipDate->show();
    txtShipDate->hide();
    dtpShipDate->setFocus();
    UpdateOrderButtons();
}

void frmMain::optWillCall_Click() {
    if (bFilling || !oOrder)
        return;
    oOrder->setWillCall(true);  // its ship date is stored as none
    txtShipDate->InitializeText(app_->GetMessage(3069));
    txtShipDate->setLocked(true);
    txtShipDate->show();
    dtpShipDate->hide();
    dtpShipDate->setEnabled(false);
    UpdateOrderButtons();
}

// Turning the box on fills in the next number only where none has been typed; a typed number
// stays. Turning it off shows the number the order has. The choice is stored as the default for
// the next new order in both cases.
void frmMain::chkAutoNumber_Click() {
    if (!oOrder)
        return;
    if (chkAutoNumber->isChecked()) {
        if (txtOrderNumber->text().isEmpty())
            txtOrderNumber->setText(oOrder->NextOrderNumber());
        txtOrderNumber->setLocked(false);
    } else {
        txtOrderNumber->InitializeText(oOrder->Number());
    }
    app_->SaveDefault(QStringLiteral("AutoNumber Orders"), chkAutoNumber->isChecked());
    UpdateOrderButtons();
}

// The setting is stored before the location's orders are reset, so that they are read under the
// new choice. The grid is then filled again and the tab returns to browse.
void frmMain::chkOnlyShowOpenOrders_Click() {
    BusyPointer busy(app_->prompter());
    app_->setbLoadOnlyOpenOrders(chkOnlyShowOpenOrders->isChecked());
    if (oLocation)
        oLocation->ResetOrders();
    FillOrdersGrid();
    SetMode(1, 1);
}

void frmMain::dtpHistoryCutoffDate_Change() {
    const QDate date = dtpHistoryCutoffDate->date();
    if (date == historyCutoffDate_ || !oCustomers)
        return;
    if (date.isValid()) {
        app_->SaveGlobalDefault(QStringLiteral("AppOpenOrderDate"), date);
        historyCutoffDate_ = date;
    }
    // The customer's locations and the location's orders load again under
    // the new date.
    oCustomer.reset();
    const int location = lstLocation->currentRow();
    lstCustomer_Click();
    // Loading the customer selects the first location, so only a row after the first needs to be
    // chosen again.
    if (location > 0 && location < lstLocation->count())
        lstLocation->setCurrentRow(location);
}

void frmMain::dtpShipDate_Change() {
    if (bFilling || !oOrder)
        return;
    oOrder->setShipDate(dtpShipDate->date());
    UpdateOrderButtons();
}

// Needs order rights. The open order is settled before the dialog shows. The found order is then
// reached the way an operator would: customer row, location row, order row, where each step loads
// the list for the next.
void frmMain::cmdFind_Click() {
    const auto op = app_->Operator();
    if (!op || !op->OrderRights() || !oCustomers)
        return;
    SetMode(1, 1);
    frmFind dialog(*app_, this);
    dialog.exec();
    const auto found = dialog.selectedOrder();
    if (dialog.IsCanceled() || !found)
        return;
    const int32_t customerID = dialog.SelectedOrderCustomerID();
    for (int i = 0; i < lstCustomer->count(); ++i) {
        const auto c = oCustomers->findAt(lstCustomer->item(i)->data(kItemData).toInt() - 1);
        if (c && c->CustomerID() == customerID) {
            // Setting the row runs lstCustomer_Click at once, which changes oCustomer and fills
            // the locations. The test after the loop confirms it, and stops if the customer is not
            // in the list.
            lstCustomer->setCurrentRow(i);
            break;
        }
    }
    if (!oCustomer || oCustomer->CustomerID() != customerID)
        return;
    for (int i = 0; i < lstLocation->count(); ++i) {
        const auto l = oCustomer->Locations().findAt(lstLocation->item(i)->data(kItemData).toInt() - 1);
        if (l && l->LocationID() == found->LocationID()) {
            lstLocation->setCurrentRow(i);
            break;
        }
    }
    // The same check for the location: without it the loop below would look through the orders of
    // a different one.
    if (!oLocation || oLocation->LocationID() != found->LocationID())
        return;
    // An order the list leaves out (deducted, while only open orders show)
    // is not opened.
    for (int row = 1; row < grdOrder->Rows(); ++row) {
        const auto order = oLocation->Orders().findAt(row - 1);
        if (order && order->OrderID() == found->OrderID()) {
            grdOrder->setRow(row);
            grdOrder_Click();
            break;
        }
    }
}

// ---- Order items ----------------------------------------------------------------

namespace {

// The catalogue cache, read again when it was dropped.
CProductGroupsCollection& catalogue(CApplication& app) {
    auto& groups = app.ProductGroups();
    // Called for its effect and not for the number: it has the groups read again if the cache was
    // dropped, before the caller looks up a product.
    groups.Count();
    return groups;
}

QString lengthText(CApplication& app, float inches) {
    double ignored = 0;
    return FormattedOutput(singleText(inches), app.OutputUnitType(), 0, ignored);
}

}  // namespace

// One row of the item grid: quantity, length, product number, name and blocking. An item for a
// product shows the wanted length and its blocking mark. An item for a stock length has two forms,
// chosen by the product's DisplayInvAsLength: the length with the product's name, or the
// description alone in the name column. An item with neither gives an empty text.
QString frmMain::itemRowText(COrderDetail& item) {
    const QString qty = QString::number(item.Qty());
    if (const auto product = item.ProductRefAsProduct())
        return QStringList{qty, lengthText(*app_, item.DesiredLength()), product->ProductSKUNumber(), product->Name(),
                           item.IsBlocking() ? QStringLiteral("Yes") : QString()}
            .join(QLatin1Char('\t'));
    const auto length = item.ProductRefAsLength();
    if (!length)
        return QString();
    const auto product = catalogue(*app_).GetProductByID(length->ProductID());
    if (product && product->DisplayInvAsLength())
        return QStringList{qty, length->ObjDesc(), QString(), product->Name(), QString()}.join(QLatin1Char('\t'));
    return QStringList{qty, QString(), QString(), length->ObjDesc(), QString()}.join(QLatin1Char('\t'));
}

// Shows the whole order below the shipping page: description, status, items and the imported jobs.
// Without an order it leaves all of them empty.
void frmMain::FillOrderDetailsGrid() {
    // The grid's own row changes while it fills are not the operator's.
    const bool wasQuiet = inOrderDetailsClick_;
    inOrderDetailsClick_ = true;
    grdOrderDetails->setUpdatesEnabled(false);
    grdOrderDetails->setRows(1);
    lstVelstronJob->clear();
    if (!oOrder) {
        FillingScope filling(bFilling);
        txtDescription->clear();
        lblStatusValue->clear();
    } else {
        {
            FillingScope filling(bFilling);
            txtDescription->setPlainText(oOrder->Description());
        }
        lblStatusValue->setText(oOrder->StatusText());
        for (const auto& item : oOrder->OrderDetails()) {
            const QString row = itemRowText(*item);
            if (!row.isEmpty())
                grdOrderDetails->AddItem(row);
        }
        for (const auto& level : oOrder->VelstronLevels())
            if (level->KVJobID() != 1)
                lstVelstronJob->addItem(level->JobName() + QLatin1Char('-') + level->LevelName());
    }
    grdOrderDetails->setUpdatesEnabled(true);
    inOrderDetailsClick_ = wasQuiet;
}

void frmMain::ClearItemEntry() {
    txtOrderQty->InitializeText(QStringLiteral("0"));
    txtOrderLength->InitializeText(QStringLiteral("0"));
    txtOrderSku->InitializeText(QString());
    lblOrderProduct->clear();
}

// Sets the boxes of the item entry as the rules describe. The screen says what is open, the text
// boxes want to know what is locked, hence the negations.
void frmMain::applyItemEntry(const ItemEntryScreen& e) {
    txtOrderLength->setLocked(!e.lengthUnlocked);
    txtOrderQty->setLocked(!e.qtyUnlocked);
    txtOrderSku->setLocked(!e.skuUnlocked);
    cmdSelectProductForDetail->setEnabled(e.picker);
    chkBlocking->setEnabled(e.blocking);
    if (e.emptyBoxes)
        for (auto* box : {txtOrderLength, txtOrderQty, txtOrderSku})
            box->InitializeText(QString());
}

// Prepares an empty item for the current order. It is not in the order's collection yet;
// cmdAddOrderItem_Click puts it there. The product or stock length used last is taken over, so
// several items of one product can be typed one after the other.
void frmMain::BeginAddItem() {
    if (!oOrder)
        return;
    const bool previousWasLength = oOrderDetail && oOrderDetail->ProductRefAsLength();
    const ItemEntryScreen entry = OrdersTabModes::AddItemEntry(oOrder->Status(), previousWasLength);
    applyItemEntry(entry);
    if (!entry.createsItem)
        return;  // a deducted order takes no new item
    oOrderDetail = std::make_shared<COrderDetail>(*app_);
    oOrderDetail->setOrderID(oOrder->OrderID());
    auto level = std::make_shared<CVelstronImport>(*app_);
    // Hand-entered items belong to level 1, the one that the job lists leave out.
    level->Load(1);
    oOrderDetail->setKVOImportRef(level);
    // The product goes first, and the stock length is used only when no product is held. The
    // quantity and length are emptied afterwards, so the item starts invalid and the button stays
    // off until they are typed.
    if (oItemProduct)
        oOrderDetail->setProductRef(oItemProduct);
    else if (oItemLength)
        oOrderDetail->setProductRef(oItemLength);
    cmdAddOrderItem->setText(QStringLiteral("Add Item"));
    txtOrderQty->InitializeText(QString());
    txtOrderLength->InitializeText(QString());
    ValidateOrderItemEntry();
    cmdDeleteOrderItem->setEnabled(false);
    // Only where the operator sees the entry: a new order starts on its
    // shipping page, whose boxes keep the focus.
    if (tabOrderInfo->currentWidget() == elaOrderDetails)
        txtOrderQty->setFocus();
}

// Loads the item of the chosen grid row into the entry boxes. The item itself is edited, not a
// copy: the Change handlers write to it at once. For a deducted order the boxes are only set as
// the rules say, and no item becomes current.
void frmMain::BeginEditItem() {
    if (!oOrder)
        return;
    const auto item = oOrder->OrderDetails().findAt(grdOrderDetails->Row() - 1);
    if (!item)
        return;
    const bool isLength = item->ProductRefAsLength() != nullptr;
    const ItemEntryScreen entry = OrdersTabModes::EditItemEntry(oOrder->Status(), isLength);
    applyItemEntry(entry);
    if (oOrder->Status() == COrder::kDeducted)
        return;
    // Set before the boxes are filled. Changing the blocking box runs its handler, which writes to
    // oOrderDetail; with the old item still there, the value would end up in the wrong one.
    oOrderDetail = item;
    oItemLength = item->ProductRefAsLength();
    oItemProduct = item->ProductRefAsProduct();
    txtOrderQty->InitializeText(QString::number(item->Qty()));
    if (!oItemLength) {
        lblOrderProduct->setText(oItemProduct ? oItemProduct->Name() : QString());
        txtOrderLength->InitializeText(lengthText(*app_, item->DesiredLength()));
        {
            // Without the flag, txtOrderSku_Change could look the number up and clear the
            // references that were just taken from the item.
            FillingScope filling(bFilling);
            txtOrderSku->InitializeText(oItemProduct ? oItemProduct->ProductSKUNumber() : QString());
        }
        chkBlocking->setChecked(item->IsBlocking());
    } else {
        const auto product = catalogue(*app_).GetProductByID(oItemLength->ProductID());
        if (product && product->DisplayInvAsLength()) {
            lblOrderProduct->setText(product->Name());
            txtOrderLength->InitializeText(oItemLength->ObjDesc());
        } else {
            // For a stock length not shown by its length, the name says it all, and the length box
            // stays empty.
            lblOrderProduct->setText(oItemLength->Name());
            txtOrderLength->InitializeText(QString());
        }
        FillingScope filling(bFilling);
        txtOrderSku->InitializeText(QString());
    }
    cmdDeleteOrderItem->setEnabled(true);
    cmdAddOrderItem->setText(QStringLiteral("Save Item"));
    ValidateOrderItemEntry();
}

// Looks up the product at each keystroke. A number that matches nothing empties the name and takes
// the product away from the item, which then fails its check. Typing a number always means a
// product, so a stock length chosen before is given up and length and blocking are open again.
void frmMain::txtOrderSku_Change() {
    if (bFilling)
        return;
    oItemLength.reset();
    oItemProduct = catalogue(*app_).GetProductBySku(txtOrderSku->text());
    lblOrderProduct->setText(oItemProduct ? oItemProduct->Name() : QString());
    txtOrderLength->setLocked(false);
    chkBlocking->setEnabled(true);
    if (oOrderDetail) {
        if (oItemProduct)
            oOrderDetail->setProductRef(oItemProduct);
        else
            oOrderDetail->clearProductRef();  // no product: the item stays invalid
    }
    ValidateOrderItemEntry();
}

// The box's value goes to the item as it is typed; the text is brought into its display form only
// when the box is left.
void frmMain::txtOrderLength_Change() {
    if (oOrderDetail)
        oOrderDetail->setDesiredLength(static_cast<float>(txtOrderLength->getValue()));
    ValidateOrderItemEntry();
}

void frmMain::txtOrderLength_LostFocus() {
    // A locked box shows a stock length (or its name), which is no entry.
    if (txtOrderLength->Locked() || txtOrderLength->text().trimmed().isEmpty())
        return;
    // The text in the display unit; the item's length follows the rewritten text.
    txtOrderLength->setText(txtOrderLength->getFormattedLengthString(app_->LengthDisplay()));
}

void frmMain::txtOrderQty_Change() {
    // Rounded to a whole number and held within 16 bits before the cast: 2.5 becomes 3, and 40000
    // becomes 32767 instead of wrapping round to a negative number.
    if (oOrderDetail)
        oOrderDetail->setQty(static_cast<int16_t>(std::clamp<long>(std::lround(txtOrderQty->getValue()), INT16_MIN, INT16_MAX)));
    ValidateOrderItemEntry();
}

void frmMain::chkBlocking_Click() {
    if (oOrderDetail)
        oOrderDetail->setIsBlocking(chkBlocking->isChecked());
    ValidateOrderItemEntry();
}

// Lets the operator choose a product or a stock length in a dialog. A product opens the length and
// blocking for entry; a stock length has its own length, so the box is locked and blocking
// switched off. After Cancel the item is left alone. The window is disabled meanwhile and enabled
// again before the focus is set, since a disabled window cannot take it.
void frmMain::cmdSelectProductForDetail_Click() {
    setEnabled(false);
    bool picked = false;
    {
        frmProducts picker(*app_, this);
        picker.exec();
        picked = !picker.Canceled();
        if (!picker.Canceled() && oOrderDetail) {
            const auto length = picker.SelectedLength();
            if (!length) {
                const auto product = picker.SelectedProduct();
                if (product)
                    oOrderDetail->setProductRef(product);
                else
                    oOrderDetail->clearProductRef();
                lblOrderProduct->setText(product ? product->Name() : QString());
                txtOrderLength->setLocked(false);
                // Raised for the product number alone: its handler would look up the product a
                // second time and set the item again.
                FillingScope filling(bFilling);
                txtOrderSku->setText(product ? product->ProductSKUNumber() : QString());
                chkBlocking->setEnabled(true);
            } else {
                oOrderDetail->setProductRef(length);
                FillingScope filling(bFilling);
                const auto product = catalogue(*app_).GetProductByID(length->ProductID());
                if (product && product->DisplayInvAsLength()) {
                    lblOrderProduct->setText(product->Name());
                    txtOrderLength->InitializeText(length->ObjDesc());
                } else {
                    lblOrderProduct->setText(length->Name());
                    txtOrderLength->InitializeText(QString());
                }
                txtOrderLength->setLocked(true);
                txtOrderSku->InitializeText(QString());
                chkBlocking->setEnabled(false);
            }
        }
    }
    UpdateOrderButtons();
    ValidateOrderItemEntry();
    setEnabled(true);
    // The window was disabled under the picker and so lost its focus: it
    // goes where the item still needs typing, or back to the button.
    QWidget* next = cmdSelectProductForDetail;
    if (picked && oOrderDetail) {
        // The first thing still missing gets the focus: quantity, then length if it can be typed,
        // then the button. With a quantity of 5 and an open length of 0, the cursor goes to the
        // length.
        if (txtOrderQty->getValue() <= 0)
            next = txtOrderQty;
        else if (!txtOrderLength->Locked() && txtOrderLength->getValue() <= 0)
            next = txtOrderLength;
        else if (cmdAddOrderItem->isEnabled())
            next = cmdAddOrderItem;
    }
    next->setFocus(Qt::OtherFocusReason);
}

// Takes the entry into the order, or finishes the change of an existing item, and begins the next
// one. An edited item is already in the collection and was changed while typing, so for it only
// the grid has to be filled again.
void frmMain::cmdAddOrderItem_Click() {
    if (!oOrder || !oOrderDetail)
        return;
    // A length that cannot be accepted stops everything here, before the order is touched, and the
    // cursor returns to it.
    if (!txtOrderLength->CheckLengthEntry()) {
        txtOrderLength->setFocus(Qt::OtherFocusReason);
        return;
    }
    int previousRow = grdOrderDetails->Row();
    // Keeps the item, since SetMode below puts a new one into oOrderDetail. Comparing the two
    // afterwards shows whether a new entry was begun.
    const auto taken = oOrderDetail;
    if (lItemMode == OrdersTabModes::kAddItem) {
        // The row the new item will get: with a heading and three items there are 4 rows, numbered
        // 0 to 3, so the fourth item comes in row 4. It is scrolled into view at the end, if the
        // grid has such a row.
        previousRow = grdOrderDetails->Rows();
        oOrder->OrderDetails().Add(taken);
        // The first item changes what can be done with the order, so the buttons are told of
        // status 2. Further items make no difference to it.
        if (oOrder->OrderDetails().Count() == 1)
            ShowOrderStatus(2);
    }
    FillOrderDetailsGrid();
    SetMode(lMode, 2);
    // The next item starts with the same product, no quantity, length or
    // blocking.
    if (oOrderDetail && oOrderDetail != taken) {
        if (const auto product = taken->ProductRefAsProduct())
            oOrderDetail->setProductRef(product);
        else if (const auto length = taken->ProductRefAsLength())
            oOrderDetail->setProductRef(length);
        oOrderDetail->setIsBlocking(taken->IsBlocking());
    }
    txtOrderLength->InitializeText(QString());
    txtOrderQty->InitializeText(QString());
    // Clearing a checked box sends toggled, and chkBlocking_Click passes the change on to the new
    // item. A box that is already clear sends nothing, so the item, which has just taken over the
    // old mark, is reset directly.
    if (chkBlocking->isChecked())
        chkBlocking->setChecked(false);
    else if (oOrderDetail)
        oOrderDetail->setIsBlocking(false);
    ValidateOrderItemEntry();
    txtOrderQty->setFocus();
    lblStatusValue->setText(oOrder ? oOrder->StatusText() : QString());
    UpdateOrderButtons();
    if (previousRow > 0 && previousRow < grdOrderDetails->Rows())
        grdOrderDetails->ShowGridRow(previousRow);
}

// Deletes the item in the entry after a question. A new item exists only here and is just let go;
// a stored one is deleted in the data and, if that worked, removed from the order. In both cases a
// fresh entry is begun afterwards.
void frmMain::cmdDeleteOrderItem_Click() {
    if (!oOrder)
        return;
    if (app_->prompter().ask(QStringLiteral("WARNING: This will permanently delete the order item.  Do you want to continue?"),
                             app_->AppName(), Prompter::Buttons::YesNo, Prompter::Icon::Warning) != Prompter::Answer::Yes)
        return;
    if (lItemMode == OrdersTabModes::kAddItem) {
        oOrderDetail.reset();
    } else if (lItemMode == OrdersTabModes::kEditItem && oOrderDetail) {
        // The order is edited under its lock, which stays held.
        const int32_t result = oOrderDetail->Delete(lMode == OrdersTabModes::kEditOrder);
        if (result != 0) {
            app_->prompter().message(app_->ErrMsg(result, oOrderDetail.get()), app_->AppName(), Prompter::Icon::Warning);
        } else {
            oOrder->OrderDetails().Remove(oOrderDetail);
            // With the last item gone the order counts as empty again, and the buttons are told of
            // status 1.
            if (oOrder->OrderDetails().Count() == 0)
                ShowOrderStatus(1);
        }
    }
    FillOrderDetailsGrid();
    SetMode(lMode, 2);
    UpdateOrderButtons();
}

// Opens the clicked item for editing. The flag keeps the method from calling itself, as setting
// the row and refilling the grid send the same signals it is connected to. It must come down again
// at the end, or later clicks would be ignored.
void frmMain::grdOrderDetails_Click() {
    if (inOrderDetailsClick_ || !oOrder)
        return;
    inOrderDetailsClick_ = true;
    const int top = grdOrderDetails->TopRow();
    const int row = grdOrderDetails->Row();
    // Typed changes are in the item but not yet in its grid row. The refill shows them before the
    // next item is opened, and the row noted above is chosen again, because the refill starts from
    // an empty grid.
    if (oOrderDetail && oOrderDetail->IsDirty()) {
        FillOrderDetailsGrid();
        if (row < grdOrderDetails->Rows())
            grdOrderDetails->setRow(row);
    }
    if (grdOrderDetails->Row() >= 1)
        SetMode(lMode, 3);
    // The refill scrolls the grid to its start; the top row noted before puts it back, so the list
    // does not jump under the pointer.
    if (top > 0 && top < grdOrderDetails->Rows())
        grdOrderDetails->setTopRow(top);
    inOrderDetailsClick_ = false;
}

// The dialog works directly on the current order and is closed and destroyed before the grid is
// filled. More than one row means there is an item below the heading: the order then gets status 2
// and a new item entry, otherwise status 1.
void frmMain::cmdImportJob_Click() {
    if (!oOrder)
        return;
    {
        frmImportFromVelstron dialog(*app_, this);
        dialog.setOrder(oOrder);
        dialog.exec();
    }
    FillOrderDetailsGrid();
    if (grdOrderDetails->Rows() > 1) {
        ShowOrderStatus(2);
        SetMode(lMode, 2);
    } else {
        ShowOrderStatus(1);
    }
    UpdateOrderButtons();
}

void frmMain::cmdPrint_Click() {
    if (!oOrder)
        return;
    // The report runner is made at the first print and kept for later ones.
    if (!reportRunner_)
        reportRunner_ = std::make_unique<reports::TemplateReportRunner>(this);
    // The window is off while the print dialog is open, so the order handed to it cannot be
    // changed or let go from this tab. The inner block destroys the dialog before the window comes
    // back.
    setEnabled(false);
    {
        reports::frmCutPrint dialog(*app_, *reportRunner_, this);
        dialog.LoadOrders(oOrder, oOrder->Status() == COrder::kDeducted ? 2 : 1);
        dialog.exec();
    }
    setEnabled(true);
}

}  // namespace plankora
