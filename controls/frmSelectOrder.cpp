/*
 * Lets the operator tick orders from a database query and hands the ticked ones back. The
 * constructor builds the widgets, connects them and then runs the sort handler once, which loads
 * the orders, fills the list and refreshes the details. Later sort clicks repeat that whole path,
 * while cursor moves and ticks only refresh the details and the OK button. List rows, loaded
 * orders and the two name lists share one numbering, so they are refilled together. SelectedOrders
 * reads the ticks from the list entries, so it must be called while the dialog still exists.
 */
#include "frmSelectOrder.h"

#include "core/context/CError.h"

#include "ScreenUnits.h"
#include "Twips.h"
#include "core/text/Dates.h"
#include "model/CAddress.h"
#include "model/COrder.h"
#include "model/CVelstronImport.h"
#include "model/ModelContext.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace plankora {

namespace {

// An order without a ship date gives an empty text, so its list line reads "B-20 - " when sorted
// by number.
QString shipDateText(const COrder& order) {
    const auto date = order.ShipDate();
    return date ? shortDateText(*date) : QString();
}

}  // namespace

// Starts with an empty collection, so Orders() has something to return before the first load.
CuttableOrders::CuttableOrders(ModelContext& context)
    : context_(context), m_Orders(std::make_unique<COrdersCollection>(context)) {}

// Defined here because the header only declares COrdersCollection, and unique_ptr needs the
// complete type to delete it.
CuttableOrders::~CuttableOrders() = default;

// Replaces the collection and both name lists. A reference taken from Orders() before a load is no
// longer valid after it; orders held by shared_ptr live on. The LEFT JOIN keeps orders that have
// no matching address.
void CuttableOrders::LoadCuttableOrders(OrderPickerSort sort) {
    // Each order's ship-to address comes with it, in the same read.
    QString sql = QStringLiteral("SELECT qrySelectOrderForm.*, %1 FROM qrySelectOrderForm"
                                 " LEFT JOIN Address ShipAddress ON ShipAddress.AddressID = qrySelectOrderForm.ShipToAddressID"
                                 " WHERE (CuttableCount > 0 OR NonCuttableCount > 0) AND Status <> ?")
                      .arg(CAddress::joinedColumns(QStringLiteral("ShipAddress"), QStringLiteral("Ship")));
    // The sort column comes from this fixed list, never from outside text.
    switch (sort) {
    case OrderPickerSort::ByNumber:
        sql += QStringLiteral(" ORDER BY qrySelectOrderForm.Number");
        break;
    case OrderPickerSort::ByShipDate:
        // Orders with the same ship date have no second sort key, so their order among themselves
        // is up to the database.
        sql += QStringLiteral(" ORDER BY qrySelectOrderForm.ShipDate");
        break;
    case OrderPickerSort::None:
        break;
    }
    auto rs = context_.Database().openRecordset(sql, {static_cast<int>(COrder::kDeducted)}, db::RecordsetType::Snapshot);
    // The old lists are dropped only once the query has opened, so an exception from openRecordset
    // leaves them as they were.
    m_Orders = std::make_unique<COrdersCollection>(context_);
    m_CustomerNames.clear();
    m_LocationNames.clear();
    for (; !rs.eof(); rs.moveNext()) {
        auto order = std::make_shared<COrder>(context_);
        order->LoadFromRecordset(rs);
        m_Orders->Add(order);
        // The names are appended in the same pass as the order, which keeps position i the same
        // order in all three lists.
        m_CustomerNames << rs.value(QStringLiteral("Customer")).toString();
        m_LocationNames << rs.value(QStringLiteral("Location")).toString();
    }
    rs.close();
}

// The index must be a valid position; it is not checked here. A sort of None reads like ByNumber.
QString CuttableOrders::EntryText(int index, OrderPickerSort sort) const {
    const COrder& order = *m_Orders->itemAt(index);
    if (sort == OrderPickerSort::ByShipDate)
        return shipDateText(order) + QStringLiteral(" - ") + order.Number();
    return order.Number() + QStringLiteral(" - ") + shipDateText(order);
}

// CustomizeWindowHint with only the title hint leaves out the title bar's close button, so the
// operator leaves by OK, Cancel or the keyboard.
frmSelectOrder::frmSelectOrder(ModelContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context), orders_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmSelectOrder"));
    setModal(true);
    const auto caption = [&](int32_t number) { return context_.GetMessage(number); };
    setWindowTitle(caption(10200));

    fraAvailableOrders = new QGroupBox(caption(10201), this);
    fraAvailableOrders->setObjectName(QStringLiteral("fraAvailableOrders"));
    lstAvailableOrders = new QListWidget(fraAvailableOrders);
    lstAvailableOrders->setObjectName(QStringLiteral("lstAvailableOrders"));
    lstAvailableOrders->setAccessibleName(caption(10201));
    for (int i = 0; i < 2; ++i) {
        // The button's index is also the OrderPickerSort number and the value stored as the
        // default, so the captions 10203 and 10204 must stay in that order.
        optOrderBy[i] = new QRadioButton(caption(10203 + i), fraAvailableOrders);
        optOrderBy[i]->setObjectName(QStringLiteral("optOrderBy_%1").arg(i));
    }
    auto* left = new QVBoxLayout(fraAvailableOrders);
    left->addWidget(lstAvailableOrders, 1);
    left->addWidget(optOrderBy[0]);
    left->addWidget(optOrderBy[1]);

    fraCurrentOrderInfo = new QGroupBox(caption(10202), this);
    fraCurrentOrderInfo->setObjectName(QStringLiteral("fraCurrentOrderInfo"));
    auto* info = new QFormLayout(fraCurrentOrderInfo);
    info->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette valueColours = palette();
    // A label that fills its own background paints it with the Window role, so that is the colour
    // to change.
    valueColours.setColor(QPalette::Window, toQColor(OleColor::HighlightText));
    // Creates a caption and its value and stores both through the references into the dialog's
    // members. Each call appends a form row, so the order of the calls is the order on screen.
    const auto pair = [&](QLabel*& label, const char* labelName, QLabel*& value, const char* valueName, int32_t number) {
        label = new QLabel(caption(number), fraCurrentOrderInfo);
        label->setObjectName(QLatin1String(labelName));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value = new QLabel(fraCurrentOrderInfo);
        value->setObjectName(QLatin1String(valueName));
        value->setTextFormat(Qt::PlainText);  // the order's data as typed, never markup
        value->setFrameStyle(QFrame::Box | QFrame::Plain);
        value->setAutoFillBackground(true);
        value->setPalette(valueColours);
        value->setMinimumWidth(twipsToPixels(2205, *this));
        // The value is named by its caption for screen readers.
        value->setAccessibleName(label->text());
        info->addRow(label, value);
    };
    pair(lblOrderNum, "lblOrderNum", lblOrderNumInfo, "lblOrderNumInfo", 10205);
    pair(lblCust, "lblCust", lblCustomer, "lblCustomer", 10206);
    pair(lblLoc, "lblLoc", lblLocation, "lblLocation", 10211);
    pair(lblShipDate, "lblShipDate", lblShipDateInfo, "lblShipDateInfo", 10207);
    pair(lblDescription, "lblDescription", lblDescriptionInfo, "lblDescriptionInfo", 10208);
    lblDescriptionInfo->setWordWrap(true);
    lblDescriptionInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescriptionInfo->setMinimumHeight(twipsToPixels(615, *this));
    // Built by hand because its value is a list, not a label; its place between the calls to pair
    // puts it above the creation date.
    lblVLS = new QLabel(caption(10209), fraCurrentOrderInfo);
    lblVLS->setObjectName(QStringLiteral("lblVLS"));
    lblVLS->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lstVLSJobs = new QListWidget(fraCurrentOrderInfo);
    lstVLSJobs->setObjectName(QStringLiteral("lstVLSJobs"));
    lstVLSJobs->setFixedHeight(twipsToPixels(450, *this));
    lblVLS->setBuddy(lstVLSJobs);
    info->addRow(lblVLS, lstVLSJobs);
    pair(lblDateCreated, "lblDateCreated", lblDateCreatedInfo, "lblDateCreatedInfo", 10210);

    cmdOK = new QPushButton(caption(2), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // As the default button it also takes Enter pressed in the list.
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(caption(3), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* frames = new QHBoxLayout;
    frames->addWidget(fraAvailableOrders, 2);
    frames->addWidget(fraCurrentOrderInfo, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames, 1);
    layout->addLayout(buttons);
    resize(twipsToPixels(6600, *this), twipsToPixels(3735, *this));

    connect(cmdOK, &QPushButton::clicked, this, command([this] {
        if (cmdOK->isEnabled())
            accept();
    }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));
    // Connected to clicked, which setChecked does not emit, so checking the stored sort below does
    // not load the list by itself. A click on the sort already chosen reloads the list.
    for (int i = 0; i < 2; ++i)
        connect(optOrderBy[i], &QRadioButton::clicked, this, command([this, i] { optOrderBy_Click(i); }));
    connect(lstAvailableOrders, &QListWidget::currentRowChanged, this, command([this] { lstAvailableOrders_Click(); }));
    // A tick changes the entry but not the current row, so it needs its own signal to update OK.
    connect(lstAvailableOrders, &QListWidget::itemChanged, this, command([this] { lstAvailableOrders_Click(); }));

    // Loading: the sort last chosen, the list and the details.
    lstVLSJobs->clear();
    QVariant stored;
    int orderBy = 0;
    if (context_.GetDefault(QStringLiteral("frmSelOrder_OrderBy"), true, stored)) {
        bool ok = false;
        const int value = stored.toInt(&ok);
        // The value indexes an array of two buttons, so anything but 0 or 1 falls back to 0: a
        // stored 7 or "abc" sorts by number.
        if (ok && (value == 0 || value == 1))
            orderBy = value;
    }
    optOrderBy[orderBy]->setChecked(true);
    optOrderBy_Click(orderBy);
}

frmSelectOrder::~frmSelectOrder() = default;

// Escape and the Cancel button both end here, so the flag is set in one place. Nothing sets it
// back: once cancelled, a dialog has no selection to give.
void frmSelectOrder::reject() {
    canceled_ = true;
    QDialog::reject();
}

// Null means cancelled, while an empty collection means that nothing is ticked. The caller owns
// the collection but shares the order objects with this dialog.
std::unique_ptr<COrdersCollection> frmSelectOrder::SelectedOrders() {
    if (canceled_)
        return nullptr;
    auto selected = std::make_unique<COrdersCollection>(context_);
    for (int row = 0; row < lstAvailableOrders->count(); ++row) {
        if (lstAvailableOrders->item(row)->checkState() == Qt::Checked)
            selected->Add(orderOf(row));
    }
    return selected;
}

// Finds the order by the id kept in the entry. The row must exist, since item() returns null for
// -1.
std::shared_ptr<COrder> frmSelectOrder::orderOf(int row) {
    const int32_t id = lstAvailableOrders->item(row)->data(Qt::UserRole).toInt();
    return orders_.Orders().Item(COrdersCollection::keyOf(id));
}

void frmSelectOrder::FillList(OrderPickerSort sort) {
    BusyPointer busy(context_.prompter());
    context_.prompter().letEventsRun();
    // Loaded before the flag is set, so a load that throws does not leave the handler switched
    // off.
    orders_.LoadCuttableOrders(sort);
    // Clearing and filling emit the signals that lstAvailableOrders_Click listens to. Without the
    // flag it would run for entries that do not have their id yet.
    filling_ = true;
    lstAvailableOrders->clear();
    for (int i = 0; i < orders_.Orders().Count(); ++i) {
        auto* entry = new QListWidgetItem(orders_.EntryText(i, sort), lstAvailableOrders);
        entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only once a check state is set, so the flag alone would not show
        // one.
        entry->setCheckState(Qt::Unchecked);
        entry->setData(Qt::UserRole, orders_.Orders().itemAt(i)->OrderID());
    }
    lstAvailableOrders->setCurrentRow(-1);
    filling_ = false;
}

void frmSelectOrder::optOrderBy_Click(int index) {
    FillList(index == 1 ? OrderPickerSort::ByShipDate : OrderPickerSort::ByNumber);
    // With one order nothing is current, so its details wait for a click.
    if (lstAvailableOrders->count() > 1)
        lstAvailableOrders->setCurrentRow(0);
    // The sort is where the operator was looking, kept for the next use
    // however this one ends.
    context_.SaveDefault(QStringLiteral("frmSelOrder_OrderBy"), index);
    // Needed although setCurrentRow may already have refreshed: with one order or none no row is
    // made current, and the signals during the fill were ignored, so old details and an enabled OK
    // could remain.
    lstAvailableOrders_Click();
}

// Serves the cursor, the ticks and the direct call after a fill, and works everything out anew
// from the list's present state.
void frmSelectOrder::lstAvailableOrders_Click() {
    if (filling_)
        return;
    const int row = lstAvailableOrders->currentRow();
    lstVLSJobs->clear();
    if (row < 0) {
        for (QLabel* value : {lblOrderNumInfo, lblCustomer, lblLocation, lblShipDateInfo, lblDescriptionInfo, lblDateCreatedInfo})
            value->clear();
    } else {
        const auto order = orderOf(row);
        lblOrderNumInfo->setText(order->Number());
        // The list is not sorted after filling, so the row is also the position in the name lists.
        lblCustomer->setText(orders_.CustomerNames().value(row));
        lblLocation->setText(orders_.LocationNames().value(row));
        lblShipDateInfo->setText(shipDateText(*order));
        lblDescriptionInfo->setText(order->Description());
        lblDateCreatedInfo->setText(order->DateEntered().isValid() ? shortDateText(order->DateEntered()) : QString());
        // Levels of a design job; the level of items keyed by hand is not one.
        auto& levels = order->VelstronLevels();
        for (int i = 0; i < levels.Count(); ++i) {
            const auto& level = levels.itemAt(i);
            if (level->KVJobID() != 1)
                lstVLSJobs->addItem(level->JobName() + QStringLiteral("-") + level->LevelName());
        }
    }
    // OK depends on a tick anywhere in the list, not on the current row, and the search stops at
    // the first one.
    bool anyTicked = false;
    for (int i = 0; i < lstAvailableOrders->count() && !anyTicked; ++i)
        anyTicked = lstAvailableOrders->item(i)->checkState() == Qt::Checked;
    cmdOK->setEnabled(anyTicked);
}

}  // namespace plankora
