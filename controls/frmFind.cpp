/*
 * Searches orders by ship date, number, customer name and ship-to text, and lets the user choose
 * one in a dialog. OrderSearch corrects the criteria, builds a parameterised SELECT and holds the
 * rows found; frmFind collects the criteria, writes corrected dates back to its pickers and lists
 * the rows in a grid. Each grid row carries the one-based position of its order in the search
 * result, and selection goes through that number. Editing a criterion drops the result and the
 * selection, so the list does not outlive the criteria it was found with.
 */
#include "frmFind.h"

#include "core/context/CError.h"

#include "OptionalDateEdit.h"
#include "Twips.h"
#include "ctlEditableFlexGrid.h"
#include "core/db/DbError.h"
#include "core/text/Dates.h"
#include "model/CCustomer.h"
#include "model/COrder.h"
#include "model/ModelContext.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

namespace {

}  // namespace

// The cut-off date is read once and kept, so date corrections and the SELECT use the same day for
// the life of this object.
OrderSearch::OrderSearch(ModelContext& context) : context_(context), cutOff_(COrdersCollection::CutOffDate(context)) {}

// Builds a "starts with" pattern, with * and ? as the user's wildcards: "ab" and "ab*" both give
// "ab%", "a?c" gives "a_c%", and "*ab" finds the text anywhere.
QString OrderSearch::likePattern(QString typed) {
    if (typed.endsWith(QLatin1Char('*')))
        typed.chop(1);
    QString pattern;
    pattern.reserve(typed.size() + 1);
    for (const QChar c : typed) {
        // A typed %, _ or backslash is meant literally and gets a backslash before it, matching
        // the ESCAPE clause in statement(): "50%" becomes "50\%%", where the last % is the
        // wildcard added at the end.
        if (c == QLatin1Char('*'))
            pattern += QLatin1Char('%');
        else if (c == QLatin1Char('?'))
            pattern += QLatin1Char('_');
        else if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\') + QString(c);
        else
            pattern += c;
    }
    return pattern + QLatin1Char('%');
}

// Each condition appends its placeholders and its values together, because the values are bound by
// position; cutOff comes first, for the open ship date condition. The inner joins leave out an
// order that has no matching location or customer.
std::pair<QString, QVariantList> OrderSearch::statement(const OrderSearchCriteria& criteria, const QDate& cutOff) {
    QString sql = QStringLiteral(
        "SELECT \"Order\".*, Customer.Name AS CustomerName, Customer.CustomerID AS FoundCustomerID"
        " FROM (Customer INNER JOIN Location ON Customer.CustomerID = Location.CustomerID)"
        " INNER JOIN \"Order\" ON Location.LocationID = \"Order\".LocationID"
        " WHERE ") + COrdersCollection::openShipDateCondition(QStringLiteral("\"Order\".ShipDate"));
    QVariantList values{cutOff};
    if (criteria.start) {
        // A start date alone means that very day; with an end date the range includes both ends.
        // An end date without a start is not looked at.
        if (!criteria.end) {
            sql += QStringLiteral(" AND \"Order\".ShipDate = ?");
            values << *criteria.start;
        } else {
            sql += QStringLiteral(" AND \"Order\".ShipDate >= ? AND \"Order\".ShipDate <= ?");
            values << *criteria.start << *criteria.end;
        }
    }
    const std::pair<const QString*, const char*> texts[] = {
        {&criteria.number, "\"Order\".Number"}, {&criteria.customer, "Customer.Name"}, {&criteria.shipTo, "\"Order\".ShipTo"}};
    for (const auto& [text, column] : texts) {
        // An empty text must add no condition: LIKE '%' would still drop the orders whose column
        // is null.
        if (text->isEmpty())
            continue;
        // The column names come from the fixed table above; what the user typed goes in as a bound
        // value.
        sql += QStringLiteral(" AND %1 LIKE ? ESCAPE '\\'").arg(QLatin1String(column));
        values << likePattern(*text);
    }
    return {sql, values};
}

void OrderSearch::tell(int32_t message) {
    context_.prompter().message(context_.GetMessage(message), context_.AppName());
}

// Corrects criteria in place, so the caller can show the dates actually used. Returns false when
// there was nothing to search by, and true even when no order matched; in both cases the user has
// been told. Errors from the database pass through to the caller.
bool OrderSearch::Run(OrderSearchCriteria& criteria) {
    BusyPointer busy(context_.prompter());
    // Starts from an empty result, so a search that stops early does not leave the previous rows
    // behind.
    found_.emplace();
    bool criterion = false;
    if (criteria.start) {
        // The start is corrected first, then the end against the cut-off, then the end against the
        // start. With a cut-off of 10 March, a start of 20 March and an end of 5 March, the end
        // moves to 10 March and then to 20 March, with a message for each step. With both dates
        // before the cut-off, both become 10 March and the last test finds nothing to correct.
        if (*criteria.start < cutOff_) {
            tell(11211);
            criteria.start = cutOff_;
        }
        if (criteria.end) {
            if (*criteria.end < cutOff_) {
                tell(11212);
                criteria.end = cutOff_;
            }
            if (*criteria.end < *criteria.start) {
                tell(11213);
                criteria.end = criteria.start;
            }
        }
        criterion = true;
    } else {
        // An end date alone is no criterion.
        criteria.end.reset();
    }
    criterion = criterion || !criteria.number.isEmpty() || !criteria.customer.isEmpty() || !criteria.shipTo.isEmpty();
    if (!criterion) {
        tell(11214);
        return false;
    }

    const auto [sql, values] = statement(criteria, cutOff_);
    const bool onlyOpen = context_.bLoadOnlyOpenOrders();
    auto rs = context_.Database().openRecordset(sql, values, db::RecordsetType::Snapshot);
    for (; !rs.eof(); rs.moveNext()) {
        const QVariant status = rs.value(QStringLiteral("Status"));
        // Null is tested apart because toInt would turn it into 0 and so into a status number.
        // When all orders are wanted, neither test drops a row.
        if (onlyOpen && (status.isNull() || status.toInt() == COrder::kDeducted))
            continue;
        Found row;
        // Shared, so an order the dialog has selected stays alive when the result list is
        // replaced.
        row.order = std::make_shared<COrder>(context_);
        row.order->LoadFromRecordset(rs);
        row.customerID = rs.value(QStringLiteral("FoundCustomerID")).toInt();
        // The name the workstation holds; a customer added elsewhere since it
        // loaded its list is shown by the name read with the order.
        const auto customer = context_.Customers().find(CCustomersCollection::keyOf(row.customerID));
        row.customerName = customer ? customer->Name() : rs.value(QStringLiteral("CustomerName")).toString();
        found_->push_back(std::move(row));
    }
    // Counted after the status test above, so this is also told when the query had rows but each
    // of them was skipped.
    if (found_->empty())
        tell(11209);
    return true;
}

// Gives an empty list while no result is held, so callers can loop without asking first. The
// reference is good until the result is replaced or dropped; do not keep it across a search.
const std::vector<OrderSearch::Found>& OrderSearch::found() const {
    static const std::vector<Found> none;
    return found_ ? *found_ : none;
}

frmFind::frmFind(ModelContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      context_(context),
      search_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmFind"));
    setModal(true);
    const auto caption = [&](int32_t number) { return context_.GetMessage(number); };
    setWindowTitle(caption(11200));

    fraCriteria = new QGroupBox(caption(11201), this);
    fraCriteria->setObjectName(QStringLiteral("fraCriteria"));
    const auto label = [&](const char* name, int32_t number) {
        auto* l = new QLabel(caption(number), fraCriteria);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lblShipDate = label("lblShipDate", 11202);
    txtStartDate = new OptionalDateEdit(fraCriteria);
    txtStartDate->setObjectName(QStringLiteral("txtStartDate"));
    lblTo = label("lblTo", 11208);
    txtEndDate = new OptionalDateEdit(fraCriteria);
    txtEndDate->setObjectName(QStringLiteral("txtEndDate"));
    lblOrder = label("lblOrder", 11203);
    txtOrder = new QLineEdit(fraCriteria);
    txtOrder->setObjectName(QStringLiteral("txtOrder"));
    txtOrder->setMaxLength(35);
    lblCustomer = label("lblCustomer", 11204);
    txtCustomer = new QLineEdit(fraCriteria);
    txtCustomer->setObjectName(QStringLiteral("txtCustomer"));
    txtCustomer->setMaxLength(50);
    lblShipTo = label("lblShipTo", 11205);
    txtShipTo = new QLineEdit(fraCriteria);
    txtShipTo->setObjectName(QStringLiteral("txtShipTo"));
    txtShipTo->setMaxLength(50);
    lblShipDate->setBuddy(txtStartDate->checkBox());
    lblTo->setBuddy(txtEndDate->checkBox());
    lblOrder->setBuddy(txtOrder);
    lblCustomer->setBuddy(txtCustomer);
    lblShipTo->setBuddy(txtShipTo);
    txtStartDate->checkBox()->setAccessibleName(lblShipDate->text());
    txtEndDate->checkBox()->setAccessibleName(lblTo->text());

    auto* criteria = new QGridLayout(fraCriteria);
    criteria->addWidget(lblShipDate, 0, 0, Qt::AlignRight);
    auto* dates = new QHBoxLayout;
    dates->addWidget(txtStartDate, 1);
    dates->addWidget(lblTo);
    dates->addWidget(txtEndDate, 1);
    criteria->addLayout(dates, 0, 1);
    criteria->addWidget(lblOrder, 1, 0, Qt::AlignRight);
    criteria->addWidget(txtOrder, 1, 1);
    criteria->addWidget(lblCustomer, 2, 0, Qt::AlignRight);
    criteria->addWidget(txtCustomer, 2, 1);
    criteria->addWidget(lblShipTo, 3, 0, Qt::AlignRight);
    criteria->addWidget(txtShipTo, 3, 1);

    cmdFindNow = new QPushButton(caption(11206), this);
    cmdFindNow->setObjectName(QStringLiteral("cmdFindNow"));
    lblShowOnlyOpen = new QLabel(caption(11210), this);
    lblShowOnlyOpen->setObjectName(QStringLiteral("lblShowOnlyOpen"));
    lblShowOnlyOpen->setAlignment(Qt::AlignCenter);
    // A label does not paint its Window colour by itself. The text is set to black as well, so
    // that it stays readable on the pale yellow under a dark theme.
    lblShowOnlyOpen->setAutoFillBackground(true);
    QPalette yellow = lblShowOnlyOpen->palette();
    yellow.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
    yellow.setColor(QPalette::WindowText, Qt::black);
    lblShowOnlyOpen->setPalette(yellow);
    grdOrders = new ctlEditableFlexGrid(this);
    grdOrders->setObjectName(QStringLiteral("grdOrders"));
    grdOrders->setAccessibleName(caption(11200));
    cmdOK = new QPushButton(caption(2), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(caption(3), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* middle = new QHBoxLayout;
    middle->addWidget(lblShowOnlyOpen, 1);
    middle->addWidget(cmdFindNow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraCriteria);
    layout->addLayout(middle);
    layout->addWidget(grdOrders, 1);
    layout->addLayout(buttons);
    setTabOrder(txtStartDate->checkBox(), txtStartDate->dateEdit());
    setTabOrder(txtStartDate->dateEdit(), txtEndDate->checkBox());
    setTabOrder(txtEndDate->checkBox(), txtEndDate->dateEdit());
    setTabOrder(txtEndDate->dateEdit(), txtOrder);
    setTabOrder(txtOrder, txtCustomer);
    setTabOrder(txtCustomer, txtShipTo);
    setTabOrder(txtShipTo, cmdFindNow);

    // The grid and the pickers are filled before the signals are connected below, so these first
    // values do not run the change handlers.
    setupGrid();
    // Both pickers show today's date with the box clear.
    txtStartDate->setValue(QDate::currentDate());
    txtStartDate->setValue(std::nullopt);
    txtEndDate->setValue(QDate::currentDate());
    txtEndDate->setValue(std::nullopt);
    // An end date counts only together with a start date, so its picker stays disabled until the
    // start has a value.
    txtEndDate->setEnabled(false);
    resize(twipsToPixels(5400, *this), twipsToPixels(5200, *this));

    connect(cmdFindNow, &QPushButton::clicked, this, command([this] { cmdFindNow_Click(); }));
    connect(cmdOK, &QPushButton::clicked, this, command([this] { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));
    for (QLineEdit* box : {txtOrder, txtCustomer, txtShipTo})
        connect(box, &QLineEdit::textChanged, this, command([this] { criterionChanged(); }));
    connect(txtEndDate, &OptionalDateEdit::changed, this, command([this] { criterionChanged(); }));
    // Keeps the end picker in step with the start, also when a search writes a corrected start;
    // criterionChanged sorts out that case itself.
    connect(txtStartDate, &OptionalDateEdit::changed, this, command([this] {
        txtEndDate->setEnabled(txtStartDate->value().has_value());
        criterionChanged();
    }));
    connect(grdOrders, &ctlEditableFlexGrid::RowColChange, this, command([this] { grdOrders_Select(); }));
    // A click on the row already current changes no row; it still chooses it.
    connect(grdOrders, &ctlEditableFlexGrid::Click, this, command([this] { grdOrders_Select(); }));
    // With only the heading row there is nothing to choose. Otherwise, entering the grid chooses
    // its current row, so OK becomes available from the keyboard.
    connect(grdOrders, &ctlEditableFlexGrid::GotFocus, this, command([this] {
        if (grdOrders->Rows() > 1)
            grdOrders_Select();
    }));
    // The row is chosen first, so a double-click where no order lies clears the selection and
    // leaves the dialog open.
    connect(grdOrders, &ctlEditableFlexGrid::DblClick, this, command([this] {
        grdOrders_Select();
        if (selectedOrder_)
            cmdOK_Click();
    }));
    UpdateOKButton();
}

frmFind::~frmFind() = default;

// Sets up an empty list with row 0 as its heading. The order of the headings must match the order
// in which FillGrid joins its fields: number, ship date, customer, ship-to.
void frmFind::setupGrid() {
    grdOrders->setFixedCols(0);
    grdOrders->setCols(4);
    grdOrders->setRows(1);
    grdOrders->setFixedRows(1);
    grdOrders->setSelectionMode(1);
    const int32_t headings[] = {10205, 3030, 10206, 11207};
    for (int c = 0; c < 4; ++c) {
        grdOrders->setTextMatrix(0, c, context_.GetMessage(headings[c]));
        grdOrders->setColAlignment(c, 1);
        grdOrders->setColWidth(c, 960);
    }
}

void frmFind::showEvent(QShowEvent* event) {
    // Read at each showing, so a setting changed between two uses of the dialog is reflected. Run
    // reads the setting again for itself.
    runCommand(context_.prompter(), [this] { lblShowOnlyOpen->setVisible(context_.bLoadOnlyOpenOrders()); });
    QDialog::showEvent(event);
}

// The Cancel button, Escape and closing the window all end here, so the flag is set for each of
// them. selectedOrder_ is left as it was; canceled_ is what tells the two endings apart.
void frmFind::reject() {
    canceled_ = true;
    QDialog::reject();
}

void frmFind::cmdOK_Click() {
    if (!selectedOrder_)
        return;
    // An earlier cancel may have left this true. It is set before accept, which ends the modal
    // loop.
    canceled_ = false;
    accept();
}

void frmFind::criterionChanged() {
    // The corrections a search writes into the pickers are its own.
    if (searching_)
        return;
    search_.Clear();
    FillGrid();
}

// Runs the search and then brings pickers and grid into line with its outcome. Errors are reported
// here rather than passed on, so that searching_ is reset and the grid refilled after a failure
// too.
void frmFind::cmdFindNow_Click() {
    OrderSearchCriteria criteria{txtStartDate->value(), txtEndDate->value(), txtOrder->text(), txtCustomer->text(),
                                 txtShipTo->text()};
    const bool hadEnd = criteria.end.has_value();
    searching_ = true;
    try {
        // The return value is not needed: Run has already told the user, and without a criterion
        // the result is empty.
        search_.Run(criteria);
    } catch (const db::DbError& e) {
        context_.prompter().message(e.description(), context_.AppName(), Prompter::Icon::Warning);
    } catch (const std::exception& e) {
        context_.prompter().message(QString::fromStdString(e.what()), context_.AppName(), Prompter::Icon::Warning);
    }
    // The pickers show the dates the search corrected.
    if (criteria.start)
        txtStartDate->setValue(criteria.start);
    // An end date that Run dropped for want of a start is not written back, so the picker keeps
    // what it shows.
    if (hadEnd && criteria.end)
        txtEndDate->setValue(criteria.end);
    searching_ = false;
    FillGrid();
}

// Rebuilds the list from the search result, leaving the heading row in place. The selection is
// dropped because it belonged to the old rows, so OK is disabled until a row is chosen.
void frmFind::FillGrid() {
    grdOrders->setRows(1);
    selectedOrder_.reset();
    const auto& found = search_.found();
    for (size_t i = 0; i < found.size(); ++i) {
        const COrder& order = *found[i].order;
        const auto ship = order.ShipDate();
        grdOrders->AddItem(order.Number() + QLatin1Char('\t') + (ship ? shortDateText(*ship) : QString()) +
                           QLatin1Char('\t') + found[i].customerName + QLatin1Char('\t') + order.ShipTo());
        // Stored from 1 upwards, so that 0 can mean "no order": the first order found gets 1 and
        // is read back as found[0].
        grdOrders->setItemData(grdOrders->Rows() - 1, static_cast<int32_t>(i + 1));
    }
    UpdateOKButton();
}

// Goes from the current row to its order through the stored number: 3 selects found[2]. The
// heading row, a row out of range or a number outside the result clears the selection.
void frmFind::grdOrders_Select() {
    const int row = grdOrders->Row();
    const auto& found = search_.found();
    const int32_t datum = row >= 1 && row < grdOrders->Rows() ? grdOrders->ItemData(row) : 0;
    if (row < 1 || datum < 1 || datum > static_cast<int32_t>(found.size())) {
        selectedOrder_.reset();
        selectedCustomerID_ = -1;
    } else {
        selectedOrder_ = found[datum - 1].order;
        selectedCustomerID_ = found[datum - 1].customerID;
    }
    UpdateOKButton();
}

void frmFind::UpdateOKButton() { cmdOK->setEnabled(selectedOrder_ != nullptr); }

}  // namespace plankora
