/*
 * Builds the purchase-order window in code and keeps it in step with model_, which supplies the
 * order list, the current order and the line being entered. Clicks and edits run through commands_
 * into calls on the model, after which the widgets are filled again from its state and
 * EnableControls sets what may be used. While widgets are being filled loading_ is true, so that
 * the edit handlers don't take the filling for typing; new code that fills them has to raise it
 * too. Grid row 0 holds the headings, so line n of the model, counted from 0, stands in row n + 1.
 * accept closes the window only after the model has saved, while reject drops the edits and
 * closes.
 */
#include "frmPO.h"

#include "core/context/CError.h"

#include "app/CApplication.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "model/CProduct.h"
#include "reports/ReportRunner.h"

#include "core/text/Dates.h"
#include "core/text/NumberRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QVBoxLayout>

namespace plankora {

namespace {

QDateEdit* datePicker(QWidget* parent, const char* name) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(ShortDateFormat());  // the program's own date format
    return d;
}

// Hands back the same pointer with its own type, so that a widget can be made, named and stored in
// one expression. The names matter beyond debugging: LoadCaptions finds the two group boxes by
// them.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The buddy has to exist before its label, which is why each field below is made first. A mnemonic
// in the label's caption then moves the focus to that field.
QLabel* buddyLabel(QWidget* parent, const char* name, QWidget* buddy) {
    auto* l = named(new QLabel(parent), name);
    l->setBuddy(buddy);
    return l;
}

}  // namespace

// The order of the steps matters: widgets are made first, then captions and grids are set up while
// no handler is connected, then the signals are wired, and only then is the model opened and
// shown. The function given to commands_ is the window's way back to the stored state: it reads
// the model again and redraws everything from it.
frmPO::frmPO(CApplication& app, reports::ReportRunner& runner, QWidget* parent)
    : QDialog(parent), app_(app), runner_(runner), model_(app), commands_(app, [this] {
          model_.ReadAgain();
          refresh();
      }) {
    // Wraps a handler so that it runs through commands_. A handler connected without it would
    // bypass whatever commands_ does around a command, so new connections should use it as well.
    const auto command = [this](auto f) { return asCommand(commands_, std::move(f)); };
    setObjectName(QStringLiteral("frmPO"));
    // Once what became of a save in doubt is learned, the window shows what
    // is stored; an order being typed stays as typed.
    connect(&app.savesInDoubt(), &SavesInDoubtWatch::learned, this, command([this] {
                model_.ReadAgain();
                refresh();
            }));
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);

    // Upper pane: the list with what chooses its orders above it and its
    // commands below it, one pane; the header of the current order beside
    // it, with its receipt under it. Made in the order they are drawn, which
    // Tab follows: through the list's pane, then down the header to the line
    // entry, whichever commands are enabled.
    auto* elsPO = named(new QGroupBox(this), "elsPO");
    auto* picPOList = named(new QWidget(elsPO), "picPOList");
    chkShowOnlyOpen = named(new QCheckBox(picPOList), "chkShowOnlyOpen");
    dtpPOCutoffDate = datePicker(picPOList, "dtpPOCutoffDate");
    lblPOCutoffDate = buddyLabel(picPOList, "lblPOCutoffDate", dtpPOCutoffDate);
    grdPOInfo = named(new ctlEditableFlexGrid(picPOList), "grdPOInfo");
    cmdNewPO = named(new QPushButton(picPOList), "cmdNewPO");
    cmdDelPO = named(new QPushButton(picPOList), "cmdDelPO");
    cmdApply = named(new QPushButton(picPOList), "cmdApply");
    txtOrderNum = named(new ctlTextBoxPlus(elsPO), "txtOrderNum");
    txtOrderNum->setMaxLength(35);
    lblPO = buddyLabel(elsPO, "lblPO", txtOrderNum);
    cboVendor = named(new QComboBox(elsPO), "cboVendor");
    cboVendor->setEditable(true);
    // Names typed here go to the order through editTextChanged; Enter doesn't add them to the
    // drop-down list, which is filled from the model alone.
    cboVendor->setInsertPolicy(QComboBox::NoInsert);
    lblVendor = buddyLabel(elsPO, "lblVendor", cboVendor);
    cboContact = named(new QComboBox(elsPO), "cboContact");
    cboContact->setEditable(true);
    cboContact->setInsertPolicy(QComboBox::NoInsert);
    lblContact = buddyLabel(elsPO, "lblContact", cboContact);
    dtpDateOrdered = datePicker(elsPO, "dtpDateOrdered");
    // The names and the dates they stand beside are shifted: lblDateExpected belongs to the
    // ordered date and Label1 to the expected date. The layout below and the captions in
    // LoadCaptions keep to the same pairs.
    lblDateExpected = buddyLabel(elsPO, "lblDateExpected", dtpDateOrdered);
    dtpDateExpected = datePicker(elsPO, "dtpDateExpected");
    Label1 = buddyLabel(elsPO, "Label1", dtpDateExpected);
    dtpDateRecieved = datePicker(elsPO, "dtpDateRecieved");
    lblDateReceived = buddyLabel(elsPO, "lblDateReceived", dtpDateRecieved);
    fraReceive = named(new QGroupBox(elsPO), "fraReceive");
    optEntire = named(new QRadioButton(fraReceive), "optEntire");
    optPartial = named(new QRadioButton(fraReceive), "optPartial");
    cmdRecievePO = named(new QPushButton(fraReceive), "cmdRecievePO");

    auto* cutoff = new QHBoxLayout;
    cutoff->addWidget(lblPOCutoffDate);
    cutoff->addWidget(dtpPOCutoffDate);
    cutoff->addStretch(1);
    auto* poButtons = new QHBoxLayout;
    poButtons->addWidget(cmdNewPO);
    poButtons->addWidget(cmdDelPO);
    poButtons->addWidget(cmdApply);
    poButtons->addStretch(1);
    auto* list = new QVBoxLayout(picPOList);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(chkShowOnlyOpen);
    list->addLayout(cutoff);
    list->addWidget(grdPOInfo, 1);
    list->addLayout(poButtons);
    auto* header = new QGridLayout;
    header->addWidget(lblPO, 0, 0);
    header->addWidget(txtOrderNum, 0, 1);
    header->addWidget(lblVendor, 1, 0);
    header->addWidget(cboVendor, 1, 1);
    header->addWidget(lblContact, 2, 0);
    header->addWidget(cboContact, 2, 1);
    header->addWidget(lblDateExpected, 3, 0);
    header->addWidget(dtpDateOrdered, 3, 1);
    header->addWidget(Label1, 4, 0);
    header->addWidget(dtpDateExpected, 4, 1);
    header->addWidget(lblDateReceived, 5, 0);
    header->addWidget(dtpDateRecieved, 5, 1);
    header->addWidget(fraReceive, 6, 0, 1, 2);
    header->setRowStretch(7, 1);
    auto* receive = new QHBoxLayout(fraReceive);
    receive->addWidget(optEntire);
    receive->addWidget(optPartial);
    receive->addWidget(cmdRecievePO);
    auto* upper = new QHBoxLayout(elsPO);
    upper->addWidget(picPOList, 3);
    upper->addLayout(header, 2);

    // Lower pane: the line entry and the lines.
    auto* elsPODetails = named(new QGroupBox(this), "elsPODetails");
    fraQuantity = named(new QGroupBox(elsPODetails), "fraQuantity");
    txtQty = named(new ctlTextBoxPlus(fraQuantity), "txtQty");
    txtQty->setContentsFormat(ctlTextBoxPlus::Integer);
    txtQty->setMinValue(0);
    // The same ceiling holds for the received column of grdPO, where the count is narrowed to 16
    // bits; 32000 still fits below 32767.
    txtQty->setMaxValue(32000);
    chkBundles = named(new QCheckBox(fraQuantity), "chkBundles");
    auto* q = new QHBoxLayout(fraQuantity);
    q->addWidget(txtQty);
    q->addWidget(chkBundles);
    fraLength = named(new QGroupBox(elsPODetails), "fraLength");
    txtLength = named(new ctlTextBoxPlus(fraLength), "txtLength");
    txtLength->setContentsFormat(ctlTextBoxPlus::Length);
    txtLength->setMinValue(0);
    txtLength->setMaxValue(100000);
    (new QHBoxLayout(fraLength))->addWidget(txtLength);
    fraSku = named(new QGroupBox(elsPODetails), "fraSku");
    txtSKU = named(new ctlTextBoxPlus(fraSku), "txtSKU");
    txtSKU->setMaxLength(15);
    (new QHBoxLayout(fraSku))->addWidget(txtSKU);
    fraProduct = named(new QGroupBox(elsPODetails), "fraProduct");
    txtProduct = named(new ctlTextBoxPlus(fraProduct), "txtProduct");
    cmdPoducts = named(new QPushButton(QStringLiteral("..."), fraProduct), "cmdPoducts");
    cmdPoducts->setFixedWidth(cmdPoducts->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    txtProduct->setMinimumWidth(160);
    auto* p = new QHBoxLayout(fraProduct);
    p->addWidget(txtProduct, 1);
    p->addWidget(cmdPoducts);
    cmdAddProducts = named(new QPushButton(elsPODetails), "cmdAddProducts");
    cmdDelProducts = named(new QPushButton(elsPODetails), "cmdDelProducts");
    grdPO = named(new ctlEditableFlexGrid(elsPODetails), "grdPO");
    auto* entry = new QHBoxLayout;
    entry->addWidget(fraQuantity);
    entry->addWidget(fraLength);
    entry->addWidget(fraSku);
    entry->addWidget(fraProduct, 1);
    entry->addWidget(cmdAddProducts);
    entry->addWidget(cmdDelProducts);
    auto* lower = new QVBoxLayout(elsPODetails);
    lower->addLayout(entry);
    lower->addWidget(grdPO, 1);

    cmdPreview = named(new QPushButton(QStringLiteral("Print Pre&view"), this), "cmdPreview");
    cmdPrintPO = named(new QPushButton(this), "cmdPrintPO");
    cmdOK = named(new QPushButton(this), "cmdOK");
    cmdCancel = named(new QPushButton(this), "cmdCancel");
    // Enter that no widget consumes presses this button, which saves and closes the window. That
    // is why the cut-off day, the SKU and the length handle Enter themselves.
    cmdOK->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cmdPreview);
    bottom->addWidget(cmdPrintPO);
    bottom->addStretch(1);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(elsPO);
    splitter->addWidget(elsPODetails);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(splitter, 1);
    outer->addLayout(bottom);

    LoadCaptions();
    SetupGrids();
    // Both lists show a handful of orders and lines at the least.
    for (ctlEditableFlexGrid* g : {grdPOInfo, grdPO})
        g->setMinimumHeight(g->fontMetrics().height() * 9);
    resize(840, 600);

    // ---- Wiring ----
    connect(grdPOInfo, &ctlEditableFlexGrid::RowColChange, this, command([this] { onListRowChange(); }));
    connect(chkShowOnlyOpen, &QCheckBox::toggled, this, command([this](bool on) {
        if (loading_)
            return;
        // A refused change is undone on screen. The guard keeps setChecked from coming back into
        // this handler and asking the model a second time with the opposite value.
        if (!model_.SetShowOnlyOpen(on)) {
            QScopedValueRollback guard(loading_, true);
            chkShowOnlyOpen->setChecked(!on);
        }
        refresh();
    }));
    connect(dtpPOCutoffDate, &QDateEdit::dateChanged, this, command([this](const QDate& d) {
        if (loading_)
            return;
        if (!model_.SetCutoffDate(d)) {
            QScopedValueRollback guard(loading_, true);
            // The date comes from the model, since the picker has already moved to the refused one
            // and the handler isn't told the earlier one.
            dtpPOCutoffDate->setDate(model_.CutoffDate());
        }
        refresh();
    }));
    connect(txtOrderNum, &ctlTextBoxPlus::Change, this, command([this] {
        // Each change of the text goes straight into the order, so the model holds the number
        // before any button is pressed. With no current order the typing has nowhere to go and is
        // ignored.
        if (auto po = model_.current(); po && !loading_) {
            po->setPONumber(txtOrderNum->text());
            EnableControls();
        }
    }));
    // Connects one editable box to one setter of the order. command is captured by reference,
    // which is sound only because headerText is called within this constructor; the inner handler
    // lives on with the window, so it copies the setter's pointer instead.
    const auto headerText = [this, &command](QComboBox* box, void (CPurchaseOrder::*let)(const QString&)) {
        connect(box, &QComboBox::editTextChanged, this, command([this, let](const QString& text) {
            if (auto po = model_.current(); po && !loading_) {
                (po.get()->*let)(text);
                EnableControls();
            }
        }));
    };
    headerText(cboVendor, &CPurchaseOrder::setVendorName);
    headerText(cboContact, &CPurchaseOrder::setContactName);
    // Works like headerText but leaves the controls as they are: picking a date doesn't run
    // EnableControls.
    const auto headerDate = [this, &command](QDateEdit* picker, void (CPurchaseOrder::*let)(const QDate&)) {
        connect(picker, &QDateEdit::dateChanged, this, command([this, let](const QDate& d) {
            if (auto po = model_.current(); po && !loading_)
                (po.get()->*let)(d);
        }));
    };
    headerDate(dtpDateOrdered, &CPurchaseOrder::setDateOrdered);
    headerDate(dtpDateExpected, &CPurchaseOrder::setDateExpected);
    headerDate(dtpDateRecieved, &CPurchaseOrder::setDateReceived);
    connect(cmdNewPO, &QPushButton::clicked, this, command([this] {
        // Both outcomes redraw, because the screen has to match the model even when no order was
        // made. Only a new order takes the focus to its number, and that after refresh, which sets
        // whether the box is locked.
        if (model_.NewPO()) {
            refresh();
            txtOrderNum->setFocus();
        } else {
            refresh();
        }
    }));
    connect(cmdDelPO, &QPushButton::clicked, this, command([this] {
        model_.DeletePO();
        refresh();
    }));
    connect(cmdApply, &QPushButton::clicked, this, command([this] {
        model_.Apply();
        refresh();
    }));

    connect(txtQty, &ctlTextBoxPlus::Change, this, command([this] {
        if (loading_)
            return;
        // When the model turns the quantity down, the box goes back to the model's own text.
        // InitializeText runs under the guard so that this correction isn't read as another entry.
        if (!model_.SetQty(toInt32(txtQty->getValue()))) {
            QScopedValueRollback guard(loading_, true);
            txtQty->InitializeText(model_.qtyText());
        }
        EnableControls();
    }));
    connect(chkBundles, &QCheckBox::toggled, this, command([this](bool on) {
        if (loading_)
            return;
        if (!model_.SetBundles(on)) {
            QScopedValueRollback guard(loading_, true);
            chkBundles->setChecked(model_.bundles());
        }
        EnableControls();
    }));
    connect(txtSKU, &ctlTextBoxPlus::Change, this, command([this] {
        if (loading_)
            return;
        model_.SetSku(txtSKU->text());
        // The product shown depends on the SKU, so it is fetched again after every change. No
        // handler listens to this box, hence no guard is needed here.
        txtProduct->InitializeText(model_.productText());
        EnableControls();
    }));
    connect(txtLength, &ctlTextBoxPlus::Change, this, command([this] {
        if (loading_)
            return;
        model_.SetTypedLength(txtLength->LengthIfLeft());
        EnableControls();
    }));
    for (auto* box : {txtSKU, txtLength})
        connect(box, &ctlTextBoxPlus::KeyDown, this, command([this](int& keyCode, int&) {
            if (keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter || keyCode == 13) {
                // The key code is passed by reference; setting it to 0 marks Enter as used, so
                // that it adds a line instead of going on as an ordinary key.
                keyCode = 0;
                if (cmdAddProducts->isEnabled())
                    onAddProducts();
            }
        }));
    connect(cmdPoducts, &QPushButton::clicked, this, command([this] {
        // The picker is a replaceable function and may be unset, in which case the button only
        // redraws the entry. It returns a product and a length, either of which may be empty; if
        // both are, the choice counts as abandoned and the model isn't touched.
        if (picker_) {
            auto [product, length] = picker_(this);
            if (product || length)
                model_.PickProduct(product, length);
        }
        ShowCurrentDetail();
        EnableControls();
    }));
    connect(cmdAddProducts, &QPushButton::clicked, this, command([this] { onAddProducts(); }));
    connect(cmdDelProducts, &QPushButton::clicked, this, command([this] {
        model_.DeleteLine();
        // The grid is rebuilt first and the entry boxes after it, as the deletion may have changed
        // which line is current. The rest of the order isn't redrawn.
        FillPODetailsGrid();
        ShowCurrentDetail();
        EnableControls();
    }));
    connect(grdPO, &ctlEditableFlexGrid::Click, this, command([this] { onDetailsClick(); }));
    connect(grdPO, &ctlEditableFlexGrid::UpdateRow, this, command([this](int32_t row) {
        // Counts are taken only in partial receiving and never from the heading row. Row 3 holding
        // "40" gives SetReceived(2, 40); "40000" is cut to 32000, "-5" is raised to 0, and text
        // that is no number reads as 0.
        if (model_.Partial() && row >= 1) {
            const QString text = grdPO->TextMatrix(row, 1).trimmed();
            // An emptied cell counts as nothing received.
            model_.SetReceived(row - 1, static_cast<int16_t>(std::clamp(text.toInt(), 0, 32000)));
        }
    }));
    // One connection serves both radio buttons: they share a frame and exclude each other, so
    // choosing optEntire switches optPartial off and arrives here with on false.
    connect(optPartial, &QRadioButton::toggled, this, command([this](bool on) {
        if (loading_)
            return;
        model_.SetPartial(on);
        FillPODetailsGrid();
        if (on) {
            // This has to follow FillPODetailsGrid, which makes the received column read-only
            // again on each fill. The cursor then goes to the first line's received cell, unless
            // the order has no lines.
            grdPO->setColIsEditable(1, true);
            if (grdPO->Rows() > 1) {
                grdPO->setRow(1);
                grdPO->setCol(1);
            }
        }
        ShowCurrentDetail();
        EnableControls();
    }));
    connect(cmdRecievePO, &QPushButton::clicked, this, command([this] { onReceive(); }));
    connect(cmdPreview, &QPushButton::clicked, this, command([this] { onPrint(0); }));
    connect(cmdPrintPO, &QPushButton::clicked, this, command([this] { onPrint(1); }));
    connect(cmdOK, &QPushButton::clicked, this, command([this] { accept(); }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));

    // Opening.
    {
        // Without the guard, setting the date and the check box would send the values just read
        // from the model back to it as if the user had chosen them, and redraw a window that is
        // still opening.
        QScopedValueRollback guard(loading_, true);
        model_.Open();
        dtpPOCutoffDate->setDate(model_.CutoffDate());
        chkShowOnlyOpen->setChecked(model_.ShowOnlyOpen());
        optEntire->setChecked(true);
    }
    // The product can't be typed; it follows from the SKU or from the picker.
    txtProduct->setLocked(true);
    dtpPOCutoffDate->installEventFilter(this);
    routeTextBoxNotices(*this, app_.notifier());
    refresh();
}

// Returning true ends the key press here. Passed on, Enter would reach the dialog and press its
// default button, OK.
bool frmPO::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the cut-off day goes on to the order number.
    if (watched == dtpPOCutoffDate && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            txtOrderNum->setFocus();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

frmPO::~frmPO() = default;

// Captions come from the application's numbered messages, apart from a few fixed in the code. The
// two group boxes are local to the constructor, so they are looked up by object name; a name
// changed there has to be changed here too, or findChild returns null and the call on it fails.
void frmPO::LoadCaptions() {
    const auto msg = [this](int n) { return app_.GetMessage(n); };
    setWindowTitle(msg(10500));
    findChild<QGroupBox*>(QStringLiteral("elsPO"))->setTitle(msg(10501));
    chkShowOnlyOpen->setText(msg(10506));
    lblPOCutoffDate->setText(msg(10532));
    lblPO->setText(msg(10507));
    lblVendor->setText(msg(10504));
    lblContact->setText(msg(10508));
    lblDateExpected->setText(msg(10509));
    Label1->setText(msg(10510));
    lblDateReceived->setText(msg(10511));
    cmdNewPO->setText(msg(3003));
    cmdDelPO->setText(msg(3005));
    cmdApply->setText(QStringLiteral("&Save"));
    fraReceive->setTitle(msg(10512));
    optEntire->setText(msg(10513));
    optPartial->setText(msg(10514));
    cmdRecievePO->setText(msg(10512));
    findChild<QGroupBox*>(QStringLiteral("elsPODetails"))->setTitle(msg(10516));
    fraQuantity->setTitle(msg(10517));
    chkBundles->setText(msg(10519));
    fraLength->setTitle(msg(10518));
    fraSku->setTitle(msg(10303));
    fraProduct->setTitle(msg(3037));
    cmdAddProducts->setText(msg(3003));
    cmdDelProducts->setText(msg(3005));
    cmdPrintPO->setText(msg(10523));
    cmdOK->setText(msg(2));
    cmdCancel->setText(msg(3));
    // The boxes inside frames are named by their frame's caption.
    txtQty->setAccessibleName(fraQuantity->title());
    txtLength->setAccessibleName(fraLength->title());
    txtSKU->setAccessibleName(fraSku->title());
    txtProduct->setAccessibleName(fraProduct->title());
    // The two Add and Delete buttons say what they add and delete.
    const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    cmdNewPO->setAccessibleName(plain(cmdNewPO->text()) + QStringLiteral(" Product Order"));
    cmdDelPO->setAccessibleName(plain(cmdDelPO->text()) + QStringLiteral(" Product Order"));
    cmdAddProducts->setAccessibleName(plain(cmdAddProducts->text()) + QStringLiteral(" Item"));
    cmdDelProducts->setAccessibleName(plain(cmdDelProducts->text()) + QStringLiteral(" Item"));
    cmdPoducts->setAccessibleName(app_.GetMessage(10300));  // the title of the window it opens
    grdPOInfo->setAccessibleName(msg(10501));
    grdPO->setAccessibleName(msg(10516));
}

// Gives both grids their columns, formats and widths while they hold nothing but the heading row.
// Column numbers are fixed from here on: the fill methods join their values in this order, and the
// received count is addressed as column 1 elsewhere.
void frmPO::SetupGrids() {
    txtLength->setDefaultUnits(app_.DefaultInputUnitType(true));
    // Left, the box shows its length in the display unit: the line takes the
    // length shown.
    txtLength->setLengthLayout(app_.LengthDisplay());
    // Each pair is a heading's message number and the column's default width; the number of pairs
    // sets the number of columns.
    const auto setup = [this](ctlEditableFlexGrid* g, const std::vector<std::pair<int, int>>& cols) {
        g->setCols(static_cast<int>(cols.size()));
        g->setRows(1);
        g->setFixedRows(1);
        g->setFixedCols(0);
        g->setSelectionMode(1);
        for (size_t c = 0; c < cols.size(); ++c) {
            const int col = static_cast<int>(c);
            g->setTextMatrix(0, col, app_.GetMessage(cols[c].first));
            g->setColWidth(col, cols[c].second);
            g->setColAlignment(col, 1);
        }
    };
    setup(grdPOInfo, {{10507, 1500}, {3011, 1800}, {10503, 1200}, {10504, 1800}});
    // The columns are ordered, received, bundles, length, product and SKU. Adding or moving one
    // means changing the formats below, the join in FillPODetailsGrid and each use of column 1.
    setup(grdPO, {{10524, 700}, {10522, 1200}, {10521, 1200}, {3035, 1200}, {3037, 2575}, {10303, 1200}});
    grdPO->setLengthFormat(app_.LengthDisplay());
    grdPO->setColContentsFormat(0, ctlTextBoxPlus::Integer);
    grdPO->setColContentsFormat(1, ctlTextBoxPlus::Integer);
    grdPO->setColContentsFormat(3, ctlTextBoxPlus::Length);
    grdPO->setColMaxValue(1, 32000);
    grdPO->setColMinValue(1, 0);
    // Stored widths are applied last, as the defaults set above would otherwise overwrite them.
    // The keys must stay the same as those in saveSettings.
    RestoreGridColWidths(QStringLiteral("frmPO_grdPO"), *grdPO);
    RestoreGridColWidths(QStringLiteral("frmPO_grdPOInfo"), *grdPOInfo);
}

// Redraws the whole window from the model, and the order of the calls counts. Refilling the vendor
// and contact lists keeps the text in their boxes, which may still be that of the previous order,
// so ShowCurrentPO has to come after it.
void frmPO::refresh() {
    FillPOGrid();
    FillVendorAndContactLists();
    ShowCurrentPO();
    EnableControls();
}

// Rebuilds the list from its heading row down. Each row carries the order's position in the model
// as item data, so that onListRowChange can select by position and doesn't depend on the row
// number.
void frmPO::FillPOGrid() {
    QScopedValueRollback guard(loading_, true);
    grdPOInfo->setRows(1);
    for (const auto& r : model_.listRows()) {
        grdPOInfo->AddItem(QStringList{r.number, r.status, r.expected, r.vendor}.join(QLatin1Char('\t')));
        grdPOInfo->setItemData(grdPOInfo->Rows() - 1, r.position);
    }
    const int row = model_.currentListRow();
    // Row 0 stands for no selection: list row 2 becomes grid row 3, while -1 selects the heading
    // row, which onListRowChange passes over.
    grdPOInfo->setRow(row >= 0 ? row + 1 : 0);
}

// Rebuilds the lines and leaves the received column read-only; whoever wants it editable has to
// switch it on again afterwards. The item data is the line's index from 0, which onDetailsClick
// hands to PickLine.
void frmPO::FillPODetailsGrid() {
    QScopedValueRollback guard(loading_, true);
    grdPO->setColIsEditable(1, false);
    grdPO->setRows(1);
    int i = 0;
    for (const auto& r : model_.lineRows()) {
        grdPO->AddItem(QStringList{r.ordered, r.received, r.bundles, r.length, r.product, r.sku}.join(QLatin1Char('\t')));
        grdPO->setItemData(grdPO->Rows() - 1, i++);
    }
    const int row = model_.currentLineRow();
    grdPO->setRow(row >= 0 && !model_.Partial() ? row + 1 : 0);
}

void frmPO::FillVendorAndContactLists() {
    QScopedValueRollback guard(loading_, true);
    // Clearing an editable box empties its text, and adding items to an empty one can put the
    // first item there. The texts are therefore kept and put back, and the guard stops the passing
    // values from being written into the current order.
    const QString vendor = cboVendor->currentText(), contact = cboContact->currentText();
    cboVendor->clear();
    cboVendor->addItems(model_.vendors());
    cboContact->clear();
    cboContact->addItems(model_.contacts());
    cboVendor->setEditText(vendor);
    cboContact->setEditText(contact);
}

// Shows the header of the current order, then its lines and the line entry. The inner block ends
// the guard before the last two calls, which raise it for themselves.
void frmPO::ShowCurrentPO() {
    {
        QScopedValueRollback guard(loading_, true);
        const auto po = model_.current();
        if (!po) {
            // With no order the pickers show today, since a date picker has no blank state here,
            // and the text boxes are emptied. None of this reaches the model.
            const QDate today = QDate::currentDate();
            for (auto* d : {dtpDateOrdered, dtpDateExpected, dtpDateRecieved})
                d->setDate(today);
            txtOrderNum->InitializeText(QString());
            cboVendor->setEditText(QString());
            cboContact->setEditText(QString());
        } else {
            dtpDateExpected->setDate(po->DateExpected());
            dtpDateOrdered->setDate(po->DateOrdered());
            dtpDateRecieved->setDate(po->DateReceived());
            txtOrderNum->InitializeText(po->PONumber());
            cboContact->setEditText(po->ContactName());
            cboVendor->setEditText(po->VendorName());
        }
        optEntire->setChecked(!model_.Partial());
    }
    FillPODetailsGrid();
    ShowCurrentDetail();
}

// Copies the line entry from the model to its boxes. Call it after anything that may change the
// current line, or the boxes go on showing the earlier one.
void frmPO::ShowCurrentDetail() {
    QScopedValueRollback guard(loading_, true);
    txtQty->InitializeText(model_.qtyText());
    chkBundles->setChecked(model_.bundles());
    txtSKU->InitializeText(model_.skuText());
    txtProduct->InitializeText(model_.productText());
    txtLength->InitializeText(model_.lengthText());
}

// The model decides and this method only applies the answer, so a new rule about what is allowed
// belongs in the model. Text boxes are locked where other controls are disabled. It changes no
// data and can be called after any step.
void frmPO::EnableControls() {
    const auto e = model_.EnableControls();
    cmdDelPO->setEnabled(e.delApply);
    cmdApply->setEnabled(e.delApply);
    // These four share one flag, so starting an order, filtering, choosing another order and
    // closing with OK are open or barred together.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdNewPO, chkShowOnlyOpen, cmdOK, grdPOInfo})
        w->setEnabled(e.newOKList);
    cmdPrintPO->setEnabled(e.print);
    cmdPreview->setEnabled(e.print);
    txtOrderNum->setLocked(e.orderNumLocked);
    cboContact->setEnabled(e.vendorContact);
    cboVendor->setEnabled(e.vendorContact);
    dtpDateRecieved->setVisible(e.dateReceivedVisible);
    lblDateReceived->setVisible(e.dateReceivedVisible);
    for (auto* d : {dtpDateExpected, dtpDateOrdered, dtpDateRecieved})
        d->setEnabled(e.dates);
    grdPO->setEnabled(e.linesGrid);
    txtQty->setLocked(e.qtySkuLocked);
    txtSKU->setLocked(e.qtySkuLocked);
    txtLength->setLocked(e.lengthLocked);
    cmdPoducts->setEnabled(e.productsBundles);
    chkBundles->setEnabled(e.productsBundles);
    cmdAddProducts->setEnabled(e.addLine);
    // The caption changes with the state of the entry, so the one set in LoadCaptions lasts only
    // until the first call of this method.
    cmdAddProducts->setText(e.addCaption);
    cmdDelProducts->setEnabled(e.delLine);
    for (QWidget* w : std::initializer_list<QWidget*>{optPartial, optEntire, cmdRecievePO})
        w->setEnabled(e.receive);
}

void frmPO::onListRowChange() {
    // inListChange_ turns away a row change that arrives while SelectOrder is still at work, which
    // would otherwise start a second selection inside the first. Row 0 is the heading and names no
    // order.
    if (loading_ || inListChange_ || grdPOInfo->Row() < 1)
        return;
    QScopedValueRollback guard(inListChange_, true);
    // The position is read before anything else, as refresh rebuilds the rows and their item data.
    const int position = grdPOInfo->ItemData(grdPOInfo->Row());
    model_.SelectOrder(position);
    // After a failed save the selection goes back to the order on screen.
    refresh();
}

void frmPO::onDetailsClick() {
    const int row = grdPO->Row();
    if (loading_ || row < 1)
        return;
    model_.PickLine(grdPO->ItemData(row));
    // Outside partial receiving the grid is filled again to show the picked line, and the clicked
    // row and the scroll position are put back so that the list doesn't jump. In partial receiving
    // that is left out, because a refill would make the received column read-only and take the
    // cursor from the cell being filled in.
    if (!model_.Partial()) {
        const int top = grdPO->TopRow();
        FillPODetailsGrid();
        QScopedValueRollback guard(loading_, true);
        grdPO->setRow(row);
        grdPO->setTopRow(top);
    }
    ShowCurrentDetail();
    EnableControls();
}

void frmPO::onAddProducts() {
    // Add by its mnemonic leaves the focus in the length: it is taken as
    // leaving the box would take it.
    if (!txtLength->CommitLength()) {
        txtLength->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The state is tested again although Enter has tested it already: committing the length can
    // change the entry, and with it whether a line may be added.
    if (!cmdAddProducts->isEnabled())
        return;
    model_.AddLine();
    // The scroll position is noted before the rows are rebuilt and set again after, so that the
    // user keeps the same view. The focus then returns to the quantity, ready for the next line.
    const int top = grdPO->TopRow();
    FillPODetailsGrid();
    grdPO->setTopRow(top);
    ShowCurrentDetail();
    EnableControls();
    txtQty->setFocus();
}

void frmPO::onReceive() {
    const bool received = model_.Receive();
    refresh();
    // The focus moves only if the receipt succeeded and an order is still current after it;
    // otherwise it stays where the user left it.
    if (received && model_.current())
        txtOrderNum->setFocus();
}

// The destination is 0 from the preview button and 1 from the print button, cast straight to the
// report's enumeration, so its values have to keep that meaning. A cancelled report ends without a
// word, while other standard exceptions are shown to the user and the window stays open.
void frmPO::onPrint(int destination) {
    try {
        model_.PrintPODetails(runner_, static_cast<reports::ReportDestination>(destination));
    } catch (const reports::ReportCancelled&) {
    } catch (const std::exception& e) {
        app_.prompter().message(QString::fromUtf8(e.what()), app_.AppName(), Prompter::Icon::Critical);
    }
}

// Column widths are kept however the window closes. The open-orders choice is stored as 1 or 0
// only when keepChoices is true, which accept passes and reject doesn't.
void frmPO::saveSettings(bool keepChoices) {
    if (keepChoices)
        app_.SaveDefault(QStringLiteral("ShowOnlyOpenPOs"), chkShowOnlyOpen->isChecked() ? 1 : 0);
    SaveGridColWidths(QStringLiteral("frmPO_grdPOInfo"), *grdPOInfo);
    SaveGridColWidths(QStringLiteral("frmPO_grdPO"), *grdPO);
}

void frmPO::accept() {
    // The received counts typed into the grid are taken before leaving. A
    // save that fails keeps the window open with what was typed.
    bool saved = false;
    commands_.run([&] {
        // Forces the row still being edited to raise UpdateRow, whose handler passes its count to
        // the model. After OK it would be too late for the save. saved starts as false, so a
        // command that ends early also keeps the window open.
        grdPO->ForceUpdateRowEvent();
        saved = model_.OK();
    });
    if (!saved)
        return;
    saveSettings(true);
    QDialog::accept();
}

// Starts its own command because Escape and the title bar arrive here directly, without the
// button's wrapper. The result of Cancel isn't looked at: closing goes ahead once the command has
// returned.
void frmPO::reject() {
    // Cancel, Escape and the title bar all cancel the line edits; the window
    // closes also when the stored ones cannot be read again now.
    commands_.run([this] { model_.Cancel(); });
    saveSettings(false);
    QDialog::reject();
}

}  // namespace plankora
