// The cut optimisation tab: the orders to be cut, the work, the completed cuts.

#include "CutTab.h"

#include "FormBuilding.h"

#include "app/CApplication.h"
#include "controls/FocusBack.h"
#include "controls/GridColumnWidths.h"
#include "controls/ScreenUnits.h"
#include "controls/frmReadOnlyList.h"
#include "controls/frmSelectOrder.h"
#include "controls/frmWait.h"
#include "core/text/LengthText.h"
#include "cutting/CCutEngine.h"
#include "model/CCustomer.h"
#include "model/COrder.h"
#include "model/CProductGroup.h"
#include "reports/frmCutPrint.h"

#include <QApplication>
#include <QEvent>
#include <QTextCursor>
#include <QScopeGuard>
#include <QSignalBlocker>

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
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace plankora {

using namespace formbuild;

// Building leaves the tab without data: the widgets and the CutRun exist afterwards, but column
// headings come with setupGrids, and the orders and grids are filled by enter on each visit.
CutTab::CutTab(CApplication& app, MainWindowHost& host, QWidget* parent)
    : MainWindowTab(host, parent), app_(&app), host_(host) {
    setObjectName(QStringLiteral("elaCutOptimization"));
    buildTab();
}

CutTab::~CutTab() = default;

// Creates all widgets under fixed object names, lays them out page by page, then makes the CutRun
// and connects the signals. The order matters at the end: connectTab sets the first state of the
// buttons from the run, so the run has to exist by then.
void CutTab::buildTab() {
    QWidget* p = this;
    fraSelectedOrders = named(new QGroupBox(QStringLiteral("Selected Orders"), p), "fraSelectedOrders");
    grdSelectedOrders = grid(fraSelectedOrders, "grdSelectedOrders");
    cmdAddToSelectedOrders = button(fraSelectedOrders, "cmdAddToSelectedOrders", QStringLiteral("&Add"));
    cmdRemoveSelectedOrder = button(fraSelectedOrders, "cmdRemoveSelectedOrder", QStringLiteral("Re&move"));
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
    tabCutOptimization->setAccessibleName(QStringLiteral("Cut Optimization Pages"));
    elaCutOrder = named(new QWidget(tabCutOptimization), "elaCutOrder");
    elaRemainingCuts = named(new QWidget(tabCutOptimization), "elaRemainingCuts");
    elaCompletedCuts = named(new QWidget(tabCutOptimization), "elaCompletedCuts");
    // The order of these calls fixes the page numbers used as plain integers elsewhere: 0 is the
    // cut order, 1 the remaining cuts and 2 the completed cuts. A page put in between would upset
    // the page-change check, showPage and the end of cmdCutOptimize_Click.
    tabCutOptimization->addTab(elaCutOrder, QStringLiteral("Cut Order"));
    tabCutOptimization->addTab(elaRemainingCuts, QStringLiteral("Remaining Cuts"));
    tabCutOptimization->addTab(elaCompletedCuts, QStringLiteral("Completed Cuts"));

    // Cut order page.
    grdCutOrder = grid(elaCutOrder, "grdCutOrder");
    cmdCutOptimize = button(elaCutOrder, "cmdCutOptimize", QStringLiteral("&Cut Optimize"));
    cmdCutPrefs = button(elaCutOrder, "cmdCutPrefs", QStringLiteral("Cut Pr&eferences..."));
    // Made in reading order, which Tab follows.
    txtCutNotes = named(new QPlainTextEdit(elaCutOrder), "txtCutNotes");
    cmdCopyToShipping = button(elaCutOrder, "cmdCopyToShipping", QStringLiteral("Copy To Shipping Ticket"));
    txtShippingTicketNotes = named(new QPlainTextEdit(elaCutOrder), "txtShippingTicketNotes");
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
    // A count of pieces, as wide as the digits of the largest.
    constexpr int16_t mostRepeats = std::numeric_limits<int16_t>::max();
    txtRepeat->setContentsFormat(ctlTextBoxPlus::Integer);
    txtRepeat->setMinValue(1);
    txtRepeat->setMaxValue(mostRepeats);
    txtRepeat->InitializeText(QStringLiteral("1"));
    txtRepeat->setMaximumWidth(boxContentPixels(QString(QString::number(mostRepeats).size(), QLatin1Char('0')),
                                                txtRepeat->innerTextBox()->font(), *txtRepeat->innerTextBox()));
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
    lblBlockingLimits = named(new QLabel(r), "lblBlockingLimits");
    lblBlockingLimits->setWordWrap(true);
    // Hidden until FillRemainingBlockingGrid finds blocking to cut and no room between the limits;
    // the text is put in there too.
    lblBlockingLimits->hide();
    QFont bold = font();
    bold.setBold(true);
    // The waste figure stands on two pages: index 0 belongs to the completed cuts, index 1 to the
    // remaining cuts. ShowWasteAmount writes the same text to both, so the numbering matters only
    // for the layout.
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
        // The arrows stand against their box, as one control as high as it.
        const int high = txtRepeat->sizeHint().height();
        for (QToolButton* arrow : {updRepeatPatternUp, updRepeatPatternDown})
            arrow->setFixedSize(high, high / 2);
        auto* repeatCount = new QHBoxLayout;
        repeatCount->setSpacing(0);
        repeatCount->addWidget(txtRepeat);
        repeatCount->addWidget(updRepeatPattern);
        auto* repeat = new QHBoxLayout;
        repeat->addWidget(Label7);
        repeat->addLayout(repeatCount);
        // The list type is spelled out because the widgets are pointers to different classes, from
        // which a plain braced list could not deduce one common type.
        for (QWidget* w : std::initializer_list<QWidget*>{chkShipWaste, cmdClearCurrentCutPattern, cmdAddToCompleted,
                                                          lblWaste[1], lblWasteAmount[1]})
            repeat->addWidget(w);
        repeat->addStretch();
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
        lists->addWidget(lblBlockingLimits, 3, 2);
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
    cmdRemoveCut = button(k, "cmdRemoveCut", QStringLiteral("Remove C&ut"));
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

    // The notes are boxes of their own: Tab moves on rather than typing a
    // tab into them.
    txtCutNotes->setTabChangesFocus(true);
    txtShippingTicketNotes->setTabChangesFocus(true);
    // Names for screen readers where the grids have no label and the
    // buttons' captions repeat one another.
    const std::pair<QWidget*, const char*> names[] = {
        {grdSelectedOrders, "Selected Orders"},
        {cmdAddToSelectedOrders, "Add to Selected Orders"},
        {cmdRemoveSelectedOrder, "Remove Selected Order"},
        {grdCutOrder, "Cut Order"},
        {grdPatternProd, "Pattern Product"},
        {grdPatternCuts, "Pattern Cuts"},
        {grdInStock, "Pattern Stock Length"},
        {grdPatternFall, "Pattern Fall"},
        {updRepeatPatternUp, "Repeat Pattern More"},
        {updRepeatPatternDown, "Repeat Pattern Less"},
        {txtBlockingLen, "Blocking Length"},
        {grdPull, "Lengths to Pull"},
        {grdCuts, "Completed Cuts"},
        {grdCompletedFall, "Completed Fall"},
        {cmdPrintCuts, "Print Completed Cuts"},
    };
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(QString::fromLatin1(name));

    auto* layout = new QVBoxLayout(p);
    layout->addWidget(fraSelectedOrders, 1);
    layout->addWidget(tabCutOptimization, 2);

    // The run works on the application's own engine, so the patterns and orders seen here are the
    // same ones that printing and deducting use.
    cutRun_ = std::make_unique<CutRun>(*app_, app_->CutEngine());
    connectTab();
}


namespace {

// Row 0 is the heading, which setRows(1) keeps while it drops the rest. The text of a row holds
// its cells separated by tabs. The item data is the number the handlers pass back to CutRun, so it
// must be set on the row just added, the last one.
void fillGrid(ctlEditableFlexGrid* g, const std::vector<CutGridRow>& rows) {
    g->setRows(1);
    for (const auto& row : rows) {
        g->AddItem(row.text);
        g->setItemData(g->Rows() - 1, row.itemData);
    }
}

// Keeps a window open while a run works under it (the run's objects live in
// the window and the application it closes).
class CloseBlocker : public QObject {
public:
    // The filter sits on the window for as long as this object lives. It is made on the stack
    // before a run, so it is taken off again however the run ends.
    explicit CloseBlocker(QWidget* window) : window_(window) { window_->installEventFilter(this); }
    ~CloseBlocker() override { window_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        // Returning true stops the event here, before the window sees it, and ignoring it tells
        // the sender that the window stays open. Other events go on to the window untouched, so it
        // still repaints.
        if (event->type() == QEvent::Close) {
            event->ignore();
            return true;
        }
        return false;
    }

private:
    QWidget* window_;
};

// Notes of at most 255 characters.
void limitNotes(QPlainTextEdit* box) {
    // Checked after every change, so pasted text is cut as well: of 300 characters the first 255
    // stay.
    QObject::connect(box, &QPlainTextEdit::textChanged, box, [box] {
        const QString text = box->toPlainText();
        if (text.size() <= 255)
            return;
        // Setting the text would raise textChanged again from inside this handler; with the
        // signals blocked it runs once. Setting the text also moves the cursor to the start, so it
        // is put back at the end, where the operator was typing.
        const QSignalBlocker block(box);
        box->setPlainText(text.left(255));
        box->moveCursor(QTextCursor::End);
    });
}

}  // namespace

// Joins the widgets to their handlers and ends by setting the first state of the buttons and
// pages. Several controls share one handler, such as a double click, Enter and Add To Pattern for
// a remaining cut, so a change in a handler reaches all of its ways in.
void CutTab::connectTab() {
    connect(cmdAddToSelectedOrders, &QPushButton::clicked, this, command([this] { cmdAddToSelectedOrders_Click(); }));
    connect(cmdRemoveSelectedOrder, &QPushButton::clicked, this, command([this] { cmdRemoveSelectedOrder_Click(); }));
    connect(grdSelectedOrders, &ctlEditableFlexGrid::KeyDown, this, command([this](int& key, int&) {
        if (isKey(key, Qt::Key_Delete))
            cmdRemoveSelectedOrder_Click();
    }));
    connect(cmdCutOptimize, &QPushButton::clicked, this, command([this] { cmdCutOptimize_Click(); }));
    connect(cmdCutPrefs, &QPushButton::clicked, this, command([this] { cmdCutPrefs_Click(); }));
    connect(cmdDeduct, &QPushButton::clicked, this, command([this] { cmdDeduct_Click(); }));
    connect(cmdPrintCuts, &QPushButton::clicked, this, command([this] { cmdPrintCuts_Click(); }));
    connect(cmdCopyToShipping, &QPushButton::clicked, this, command([this] { cmdCopyToShipping_Click(); }));
    // A row of -1 means that the choice went away, as when the list is emptied, and chooses no
    // product. Setting the row from code comes through here too: cmdCutOptimize_Click and
    // cmdRemoveCut_Click rely on that to show the first product.
    connect(lstProducts, &QListWidget::currentRowChanged, this, command([this](int row) {
        if (row >= 0)
            lstProducts_Click();
    }));
    connect(grdRemainingCuts, &ctlEditableFlexGrid::DblClick, this, command([this] { grdRemainingCuts_DblClick(); }));
    connect(grdRemainingCuts, &ctlEditableFlexGrid::Click, this, command([this] {
        if (grdRemainingCuts->Cols() > 1)
            grdRemainingCuts->setCol(1);
    }));
    connect(cmdAddToPattern, &QPushButton::clicked, this, command([this] { grdRemainingCuts_DblClick(); }));
    connect(grdRemainingCutInventory, &ctlEditableFlexGrid::DblClick, this, command([this] { grdRemainingCutInventory_DblClick(); }));
    connect(grdRemainingBlocking, &ctlEditableFlexGrid::DblClick, this, command([this] { grdRemainingBlocking_DblClick(); }));
    // The three lists from the keyboard: the arrow keys choose a row, Enter
    // takes it as a double click does.
    const auto enterTakes = [this](ctlEditableFlexGrid* list, void (CutTab::*take)()) {
        connect(list, &ctlEditableFlexGrid::KeyDown, this, command([this, take](int& key, int&) {
            if (!isKey(key, Qt::Key_Return))
                return;
            // The key arrives by reference, so clearing it tells the grid that Enter has been used
            // up. It is cleared before the action, which refills the grid.
            key = 0;
            (this->*take)();
        }));
    };
    enterTakes(grdRemainingCuts, &CutTab::grdRemainingCuts_DblClick);
    enterTakes(grdRemainingCutInventory, &CutTab::grdRemainingCutInventory_DblClick);
    enterTakes(grdRemainingBlocking, &CutTab::grdRemainingBlocking_DblClick);
    connect(cmdBlocking, &QPushButton::clicked, this, command([this] { cmdBlocking_Click(); }));
    connect(txtBlockingLen, &ctlTextBoxPlus::Change, this, command([this] { txtBlockingLen_Change(); }));
    connect(grdPatternCuts, &ctlEditableFlexGrid::KeyDown, this, command([this](int& key, int&) { grdPatternCuts_KeyDown(key); }));
    connect(chkShipWaste, &QCheckBox::clicked, this, command([this] { chkShipWaste_Click(); }));
    connect(cmdClearCurrentCutPattern, &QPushButton::clicked, this, command([this] { cmdClearCurrentCutPattern_Click(); }));
    connect(cmdAddToCompleted, &QPushButton::clicked, this, command([this] { cmdAddToCompleted_Click(); }));
    connect(cmdRemoveCut, &QPushButton::clicked, this, command([this] { cmdRemoveCut_Click(); }));
    connect(updRepeatPatternUp, &QToolButton::clicked, this, command([this] { updRepeatPattern_UpClick(); }));
    connect(updRepeatPatternDown, &QToolButton::clicked, this, command([this] { updRepeatPattern_DownClick(); }));
    // The three grids show one row per completed pattern side by side and must act as one table.
    // Choosing or scrolling in any of them moves the other two, and Delete in any of them removes
    // the pattern.
    const std::array<ctlEditableFlexGrid*, 3> completed{grdPull, grdCuts, grdCompletedFall};
    for (auto* g : completed) {
        connect(g, &ctlEditableFlexGrid::Click, this, command([this, g] { completedRowSelected(g); }));
        connect(g, &ctlEditableFlexGrid::SelChange, this, command([this, g] { completedRowSelected(g); }));
        connect(g, &ctlEditableFlexGrid::KeyDown, this, command([this](int& key, int&) {
            if (isKey(key, Qt::Key_Delete))
                cmdRemoveCut_Click();
        }));
    }
    connect(grdPull, &ctlEditableFlexGrid::Scroll, this, command([this] { SyncCompletedGrids(grdPull, grdCuts, grdCompletedFall); }));
    connect(grdCuts, &ctlEditableFlexGrid::Scroll, this, command([this] { SyncCompletedGrids(grdCuts, grdPull, grdCompletedFall); }));
    connect(grdCompletedFall, &ctlEditableFlexGrid::Scroll, this,
            command([this] { SyncCompletedGrids(grdCompletedFall, grdPull, grdCuts); }));
    // The remaining-cuts page is entered only with every order and product
    // of the run locked.
    connect(tabCutOptimization, &QTabWidget::currentChanged, this, command([this](int page) {
        // currentCutPage_ is the last page that was accepted. A signal for that same page needs no
        // new locks.
        if (page == currentCutPage_)
            return;
        // When the locks are refused, the tab goes back to the page it came from, for instance
        // from 1 to 0. The signals are blocked meanwhile, so that going back is not handled as
        // another change of page, and currentCutPage_ keeps its value.
        if (page == 1 && !LockOrdersToBeCut()) {
            const QSignalBlocker block(tabCutOptimization);
            tabCutOptimization->setCurrentIndex(currentCutPage_);
            return;
        }
        currentCutPage_ = page;
    }));
    limitNotes(txtCutNotes);
    limitNotes(txtShippingTicketNotes);
    // Nothing is selected yet, so there is nothing to remove. The two calls below then set the
    // rest from the empty run: with no order and no pattern, pages 1 and 2 and Cut Optimize are
    // off.
    cmdRemoveSelectedOrder->setEnabled(false);
    EnableCutButtons(true);
    EnableCutOptimizationPages();
}

// ---------------------------------------------------------------- frame hooks

namespace {

const QString kDefaultsQuestion = QStringLiteral(
    "Warning: Changing defaults will cause all completed Cut Patterns to be put back into remaining cuts.  Are you sure "
    "you want to continue?");

}  // namespace

// Tells whether leaving or rebuilding would throw away work. Without patterns nothing can be lost.
// With patterns the status of the first order decides: once it is deducted, the plan is already
// booked and its patterns may go without a question.
bool CutTab::WillCutsBeLost() {
    CCutEngine& engine = app_->CutEngine();
    if (engine.CutPatterns().Count() == 0)
        return false;
    auto& orders = engine.OrdersToBeCut();
    return orders.Count() == 0 || orders.itemAt(0)->Status() != COrder::kDeducted;
}

// Asks only when something would be lost; otherwise it answers true at once and no box appears.
// Callers go on only on true.
bool CutTab::confirmCutsLost(const QString& question) {
    return !WillCutsBeLost() || app_->prompter().ask(question, app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                                                      Prompter::Icon::None) == Prompter::Answer::Yes;
}

// The notes belong to the run they were written for. They go together with its deducted orders and
// stay when no order was dropped, so notes typed for a plan in progress survive a rebuild.
void CutTab::clearNotesOfDeductedRun() {
    if (cutRun_->dropDeductedOrders()) {
        txtCutNotes->clear();
        txtShippingTicketNotes->clear();
    }
}

// Only asks. The patterns are cleared in leave, so a No changes nothing.
bool CutTab::mayLeave() {
    return confirmCutsLost(QStringLiteral("Warning: Changing tabs will cause all completed Cut Patterns to be put back "
                                          "into remaining cuts.  Are you sure you want to continue?"));
}

// Puts the tab back to a state without a plan. The buttons come on again because a stored
// deduction switched them off. The patterns are cleared before the locks are released, so no plan
// stands on records that others may change.
void CutTab::leave() {
    EnableCutButtons(true);
    CRemainingProduct emptied;
    app_->CutEngine().ClearPatterns(emptied);
    // An empty work set instead of a null pointer: handlers that look into the current product
    // then find no cuts and no blocking rather than nothing to point at.
    cutRun_->CurrentRemainingProduct = std::make_shared<CRemainingProduct>();
    try {
        ReleaseOrderLocks();
    } catch (const std::exception& e) {
        // Locks the dealer database cannot take back now stay the
        // operator's own (his next lock of them finds them so, and the
        // window's end clears them): the tab is left all the same.
        if (!isDatabaseOutOfReach(e))
            throw;
    }
}

// The locks go first because releasing them walks the orders to be cut, which clear empties at the
// end. A failure to release is swallowed, so the patterns and the run are cleared in any case.
void CutTab::unload() {
    try {
        ReleaseOrderLocks();
    } catch (const std::exception&) {
        // The operator's locks all go at the window's end anyway.
    }
    CRemainingProduct emptied;
    app_->CutEngine().ClearPatterns(emptied);
    cutRun_->clear();
}

void CutTab::load() { accessKeysAcrossPages(tabCutOptimization, this); }

// Brings the tab up to date on each visit. Orders deducted last time are dropped first, so that
// Refresh only has to read those still to be cut. The grid of orders is filled before its rows are
// counted for the Remove button; one row means that only the heading is there.
void CutTab::enter() {
    clearNotesOfDeductedRun();
    cutRun_->OrdersToBeCut().Refresh();
    FillSelectedOrdersGrid();
    RebuildCutOrder();
    tabCutOptimization->setCurrentIndex(0);
    cmdRemoveSelectedOrder->setEnabled(grdSelectedOrders->Rows() > 1);
}

bool CutTab::mayChangePlan() { return confirmCutsLost(kDefaultsQuestion); }

// Two ways out. If the plan is unaffected and completed patterns exist, the grids are merely
// filled again in the new units and the patterns stay. In the other cases the work is rebuilt from
// the orders.
void CutTab::afterDefaults(bool planChanged) {
    // The grids show lengths in the display unit now set.
    const int format = app_->LengthDisplay();
    // These are the six grids that setupGrids gives a length format; the others there get none. A
    // grid that gains a length format has to be added in both places.
    for (auto* g : {grdPull, grdCuts, grdCompletedFall, grdRemainingCuts, grdRemainingBlocking, grdRemainingCutInventory})
        g->setLengthFormat(format);
    setBlockingUnits();
    if (!planChanged && WillCutsBeLost()) {
        // The plan stands: what it shows takes the units now set.
        FillRemainingCutsGrid();
        FillRemainingBlockingGrid();
        FillRemainingInventoryGrid();
        FillCurrentPatternGrids();
        FillCompletedCutGrids();
        ShowWasteAmount();
        return;
    }
    clearNotesOfDeductedRun();
    FillSelectedOrdersGrid();
    RebuildCutOrder();
}

// The blocking length reads a bare number as every length of the workstation
// does and, left, shows its length in the display unit: the blocking takes
// the length shown.
void CutTab::setBlockingUnits() {
    txtBlockingLen->setDefaultUnits(app_->DefaultInputUnitType(true));
    txtBlockingLen->setLengthLayout(app_->LengthDisplay());
}

// Sets headings, widths and length formats. The blocking box gets its units here as well, so that
// it agrees with the grids from the start.
void CutTab::setupGrids() {
    CApplication& app = *app_;
    setBlockingUnits();
    auto msg = [&app](int number) { return app.GetMessage(number); };
    const int format = app.LengthDisplay();
    const QString identifier = QStringLiteral("Identifier"), blocking = QStringLiteral("Blocking");
    for (auto* g : {grdSelectedOrders, grdPull, grdCuts, grdCompletedFall, grdRemainingCuts, grdRemainingBlocking,
                    grdRemainingCutInventory})
        g->setSelectionMode(1);
    setupGrid(grdSelectedOrders, 0, std::nullopt,
              {{identifier, 1500}, {msg(3072), 1500}, {msg(3011), 1000}, {msg(3008), 1000}, {msg(3009), 3500},
               {msg(3010), 1500}, {msg(3048), 1000}});
    setupGrid(grdPull, 0, format, {{msg(10517), 700}, {msg(3035), 1200}, {msg(3037), 2575}});
    // Ten headings, from message 3057 to 3066, shared by the pattern being built and the completed
    // cuts. They are only the starting state: both fill methods set the number of columns to suit
    // the cuts and write their own headings.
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
    setupGrid(grdPatternCuts, 0, std::nullopt, cuts);
    setupGrid(grdPatternProd, 0, std::nullopt, {{msg(3037), 2575}});
    setupGrid(grdInStock, 0, std::nullopt, {{msg(3035), 1200}});
    setupGrid(grdPatternFall, 0, std::nullopt, {{msg(3068), 1200}});
}

std::vector<std::pair<ctlEditableFlexGrid*, QString>> CutTab::savedGrids() const {
    return {{grdCuts, QStringLiteral("frmMain_grdCuts")},
            {grdCompletedFall, QStringLiteral("frmMain_grdCompletedFall")},
            {grdCutOrder, QStringLiteral("frmMain_grdCutOrder")},
            {grdInStock, QStringLiteral("frmMain_grdInStock")},
            {grdPatternCuts, QStringLiteral("frmMain_grdPatternCuts")},
            {grdPatternFall, QStringLiteral("frmMain_grdPatternFall")},
            {grdPull, QStringLiteral("frmMain_grdPull")},
            {grdRemainingBlocking, QStringLiteral("frmMain_grdRemainingBlocking")},
            {grdRemainingCuts, QStringLiteral("frmMain_grdRemainingCuts")},
            {grdRemainingCutInventory, QStringLiteral("frmMain_grdRemainingCutInventory")},
            {grdSelectedOrders, QStringLiteral("frmMain_grdSelectedOrders")}};
}

// ---------------------------------------------------------------- orders to be cut

void CutTab::FillSelectedOrdersGrid() { fillGrid(grdSelectedOrders, cutRun_->selectedOrderRows()); }

// Empties the grids down to the heading row, together with the product list. RebuildCutOrder calls
// it before the run is rebuilt, so no row or product is left that points at a work set about to be
// replaced.
void CutTab::ClearCutOptimizationGrids() {
    grdCutOrder->setRows(1);
    lstProducts->clear();
    for (auto* g : {grdCutOrder, grdPatternProd, grdPatternCuts, grdInStock, grdPatternFall, grdRemainingCuts,
                    grdRemainingCutInventory, grdPull, grdCuts, grdCompletedFall})
        g->setRows(1);
}

void CutTab::ClearCutGrids() {
    for (auto* g : {grdPatternProd, grdPatternCuts, grdInStock, grdPatternFall, grdRemainingCuts, grdRemainingCutInventory,
                    grdRemainingBlocking, grdPull, grdCuts, grdCompletedFall})
        g->setRows(1);
}

// Starts the work over from the selected orders. The old rows go first, then the run is rebuilt,
// then the grids are filled from it, and last the pages and the waste figure follow the new state.
// Callers ask the operator beforehand if completed patterns could be lost.
void CutTab::RebuildCutOrder() {
    // Painting is off so the emptied grids do not flicker. The guard turns it on again on every
    // way out, an exception included; a window left without updates would look frozen.
    window()->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([this] { window()->setUpdatesEnabled(true); });
    ClearCutOptimizationGrids();
    cutRun_->rebuild();
    ClearCutGrids();
    fillGrid(grdCutOrder, cutRun_->cutOrderRows());
    FillRemainingProductsList();
    EnableCutOptimizationPages();
    ShowWasteAmount();
}

// Fills the list without choosing a product; a caller that wants one chosen sets the row
// afterwards. Signals are blocked because adding or clearing items can move the current row, which
// would run lstProducts_Click in the middle of the fill.
void CutTab::FillRemainingProductsList() {
    const QSignalBlocker block(lstProducts);
    lstProducts->clear();
    for (const auto& [name, position] : cutRun_->remainingProductsList()) {
        auto* item = new QListWidgetItem(name, lstProducts);
        // The position of the work set is kept with the name because finished products are not
        // listed. If the first of two is done, the second stands in row 0 but still carries 2.
        item->setData(Qt::UserRole, position);
    }
    lstProducts->setCurrentRow(-1);
}

// Off after a stored deduction, on again when the tab is left or orders are added. The state of
// cmdDeduct is also read by cmdPrintCuts_Click. Cut Optimize is set by EnableCutOptimizationPages
// too, so of the two calls the later one counts.
void CutTab::EnableCutButtons(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{cmdDeduct, cmdRemoveCut, cmdCutOptimize, cmdCopyToShipping, txtCutNotes,
                                                      txtShippingTicketNotes})
        w->setEnabled(enabled);
}

// Works out what can be used from the run itself: the remaining page needs an order, the completed
// page needs a pattern, and Ship Waste needs a pattern being built. It is called after every step
// that may change one of these.
void CutTab::EnableCutOptimizationPages() {
    chkShipWaste->setEnabled(cutRun_->CurrentPattern != nullptr);
    const bool remaining = cutRun_->OrdersToBeCut().Count() > 0;
    const bool completed = app_->CutEngine().CutPatterns().Count() > 0;
    // A page that goes disabled while it shows gives way to the cut order,
    // not to whichever page the tab strip would pick.
    if (!remaining || (!completed && currentCutPage_ == 2))
        showPage(0);
    // Disabled only after the page has been changed above. Taking back the last pattern on page 2,
    // for example, shows page 0 first and then turns page 2 off.
    tabCutOptimization->setTabEnabled(1, remaining);
    cmdCutOptimize->setEnabled(remaining);
    tabCutOptimization->setTabEnabled(2, completed);
}

// Goes through the same page-change handler as a click on the tab, so asking for page 1 takes the
// locks first and may end on the old page.
void CutTab::showPage(int page) { tabCutOptimization->setCurrentIndex(page); }

// Answers true when every order and product of the run is locked for this operator. It may be
// called often: with the locks already held it returns at once. On a refusal the record that stood
// in the way is named to the operator, and none of the locks are kept.
bool CutTab::LockOrdersToBeCut() {
    if (cutRun_->locks().HasOrderLocks())
        return true;
    // The wait cursor is made after the quick check, so it shows only when the database is really
    // asked.
    Hourglass hourglass;
    ErrorSubject* refused = nullptr;
    bool fresh = false;
    if (!cutRun_->locks().lockAll(cutRun_->OrdersToBeCut(), refused, fresh)) {
        app_->prompter().message(app_->ErrMsg(308, refused), app_->AppName(), Prompter::Icon::Warning);
        return false;
    }
    // Stock read again under the locks: the work sets follow it, unless
    // completed patterns already stand on the ones held.
    if (fresh && app_->CutEngine().CutPatterns().Count() == 0 && !app_->SingleUserMode())
        RebuildCutOrder();
    // Reached with the locks held, whether or not the work was rebuilt. In single-user mode the
    // rebuild is skipped, as no other operator can have changed the stock meanwhile.
    return true;
}

// A returned text tells what could not be unlocked; no value means that all went well. It can also
// throw, so leave, unload and finishStoredDeduction each catch it in their own way.
std::optional<QString> CutTab::ReleaseOrderLocks() { return cutRun_->locks().releaseAll(cutRun_->OrdersToBeCut()); }

// Takes one order into the plan and shows the cut order page. An order already in the plan is
// passed over without a message; one that another operator holds is named. In all cases the orders
// and the work are filled again, so the page shows what the run really holds.
void CutTab::takeOrder(const std::shared_ptr<COrder>& order) {
    if (cutRun_->addOrder(order) == CutRun::AddResult::Refused)
        app_->prompter().message(app_->ErrMsg(308, order.get()), app_->AppName(), Prompter::Icon::Warning);
    tabCutOptimization->setCurrentIndex(0);
    cutRun_->dropDeductedOrders();
    FillSelectedOrdersGrid();
    grdCutOrder->setRows(1);
    cmdRemoveSelectedOrder->setEnabled(true);
    RebuildCutOrder();
}

// The picker runs first and the question about lost patterns comes only once orders were chosen,
// so looking and cancelling costs nothing. The Remove button is set by the guard on every way out,
// from the rows the grid then has.
void CutTab::cmdAddToSelectedOrders_Click() {
    const SubWindowGuard aside(*window());
    const auto enableRemove = qScopeGuard(
        [this] { cmdRemoveSelectedOrder->setEnabled(grdSelectedOrders->Rows() > grdSelectedOrders->FixedRows()); });
    frmSelectOrder picker(*app_, window());
    picker.exec();
    if (picker.Canceled())
        return;
    // Handles what is still waiting after the picker has closed, such as repainting the window,
    // before a question or a rebuild takes over.
    QCoreApplication::processEvents();
    // Asked once the orders are chosen, when the patterns would go.
    if (!confirmCutsLost(QStringLiteral("Warning: Adding orders will cause all completed Cut Patterns to be put back into "
                                        "remaining cuts. Are you sure you want to continue?")))
        return;
    // May be empty, hence the check. Each order is tried by itself: one that is locked elsewhere
    // gets its message, and the rest still join.
    const auto selected = picker.SelectedOrders();
    if (selected) {
        for (const auto& order : *selected) {
            if (cutRun_->addOrder(order) == CutRun::AddResult::Refused)
                app_->prompter().message(app_->ErrMsg(308, order.get()), app_->AppName(), Prompter::Icon::Warning);
        }
    }
    // Orders of a deducted run go before the new work is built, with their notes. The buttons come
    // back on because that deduction had switched them off.
    clearNotesOfDeductedRun();
    EnableCutButtons(true);
    FillSelectedOrdersGrid();
    RebuildCutOrder();
    // The next step is Cut Optimize, on the cut order page.
    showPage(0);
}

// Removes the order behind the chosen row, with its locks, and rebuilds the work. The guard is set
// up first, so the button and the focus are right even when the method returns early.
void CutTab::cmdRemoveSelectedOrder_Click() {
    const auto disableWhenEmpty = qScopeGuard([this] {
        // Equal counts mean that only the heading rows are left. As long as an order remains, the
        // button stays as it is.
        if (grdSelectedOrders->FixedRows() != grdSelectedOrders->Rows())
            return;
        // With no order left, the keys go to Add, where the next one is
        // picked (also when a question's box has them now).
        if (window()->focusWidget() == cmdRemoveSelectedOrder)
            focusOnOrNear(cmdAddToSelectedOrders);
        cmdRemoveSelectedOrder->setEnabled(false);
    });
    // Row 0 is the heading and a negative row means none is chosen; neither stands for an order.
    if (grdSelectedOrders->Row() <= 0)
        return;
    if (!confirmCutsLost(QStringLiteral("Warning: Removing this order will cause all completed Cut Patterns to be put "
                                        "back into remaining cuts. Are you sure you want to continue?")))
        return;
    // An order with several levels takes several rows, all with the same position, so any of them
    // removes it. The position counts from 1 and is checked against the run's list before it is
    // used.
    const int position = grdSelectedOrders->ItemData(grdSelectedOrders->Row());
    if (position >= 1 && position <= cutRun_->OrdersToBeCut().Count())
        cutRun_->removeOrderAt(position);
    cutRun_->dropDeductedOrders();
    FillSelectedOrdersGrid();
    RebuildCutOrder();
    if (grdSelectedOrders->Rows() <= 1)
        ClearCutOptimizationGrids();
    // With the last order gone the notes have no plan left to belong to. While other orders remain
    // they are kept.
    if (cutRun_->OrdersToBeCut().Count() == 0) {
        txtCutNotes->clear();
        txtShippingTicketNotes->clear();
    }
}

// Locks, checks the stock, asks about completed cuts, then lets the engine work through the
// products one by one. It ends on the page that needs attention: the remaining cuts if something
// is left over, otherwise the completed cuts.
void CutTab::cmdCutOptimize_Click() {
    CCutEngine& engine = app_->CutEngine();
    // Locks first: taking them reads the stock again and rebuilds the work
    // sets, so both the stock check and the run count what the database
    // holds now.
    if (!LockOrdersToBeCut())
        return;
    // Names the products that fall short, or is empty. It is a warning only: on Yes the run goes
    // ahead and cuts what the stock allows.
    const QString shortOf = cutRun_->CheckInventoryForCuts();
    if (!shortOf.isEmpty() &&
        app_->prompter().ask(QStringLiteral("Insufficient product(s) in inventory to complete this cut optimization.") +
                                 QStringLiteral("\r\n\r\n") + shortOf + QStringLiteral("\r\n\r\n") +
                                 QStringLiteral("Stock comes from the stock lengths of each product and their counts: "
                                                "add them on the Inventory tab (or receive a purchase order).") +
                                 QStringLiteral("\r\n\r\n") + QStringLiteral("Do you wish to proceed?"),
                             app_->AppName(), Prompter::Buttons::YesNo, Prompter::Icon::None) != Prompter::Answer::Yes)
        return;
    // Yes rebuilds the work from the orders, which puts the completed cuts back. No keeps them,
    // and the run then only plans what is still left.
    if (engine.CutPatterns().Count() > 0 &&
        app_->prompter().ask(QStringLiteral("You have Completed Cuts.  Would you like to clear them before running Cut "
                                            "Optimization?"),
                             app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                             Prompter::Icon::None) == Prompter::Answer::Yes) {
        FillSelectedOrdersGrid();
        RebuildCutOrder();
    }

    // Once the window is live again, the keys go to the result shown: the
    // completed cuts, or the products left to cut by hand.
    const auto focusOnResult = qScopeGuard([this] {
        QWidget* result = tabCutOptimization->currentIndex() == 2   ? static_cast<QWidget*>(grdPull)
                          : tabCutOptimization->currentIndex() == 1 ? static_cast<QWidget*>(lstProducts)
                                                                    : static_cast<QWidget*>(cmdCutOptimize);
        focusOnOrNear(result);
    });
    // From here on the objects undo themselves in reverse order: the engine's yield and the hold
    // on the main window first, then the progress window, the close blocker and the cursor. The
    // focus guard was made before them and so runs last, when the window can take the focus again.
    Hourglass hourglass;
    CloseBlocker keepOpen(window());
    host_.holdForRun(true);
    frmWait wait(engine, window());
    const auto restore = qScopeGuard([this, &engine] {
        // The yield is taken out while the progress window still exists, so the engine does not go
        // on handling events outside a run.
        engine.setYield({});
        host_.holdForRun(false);
    });
    // A Cancel left over from an earlier run would otherwise end this one before its first
    // product.
    engine.setCancelled(false);
    // The progress window repaints and its Cancel comes through while the
    // engine works: the engine lets the events through, throttled.
    engine.setYield([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
    wait.show();
    QCoreApplication::processEvents(QEventLoop::AllEvents);

    // A pattern half built by hand is given up before the engine starts. The grids are filled
    // again because its cuts and its stock are free once more.
    cutRun_->newEmptyPattern();
    if (cutRun_->CurrentRemainingProduct) {
        FillRemainingCutsGrid();
        FillRemainingBlockingGrid();
        FillRemainingInventoryGrid();
    }
    lstProducts->clear();
    try {
        // A copy of the list, not a reference: events are handled inside the loop, and the shared
        // pointers keep every set alive until the run has gone through them.
        const auto sets = cutRun_->RemainingProducts();  // taken once
        for (const auto& set : sets) {
            // Checked before and after each product, as Cancel can arrive inside the engine or
            // while events are handled in between. What was planned up to then stays and is shown
            // below.
            if (engine.Cancelled())
                break;
            engine.CutOrder(*set);
            // The window shows where the run stands between products too.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (engine.Cancelled())
                break;
        }
    } catch (const std::exception& e) {
        // An error ends the run but not the method: patterns finished before it are still listed,
        // and the pages are set to match.
        app_->Error().Handle(QStringLiteral("frmMain::cmdCutOptimize_Click"), e);
    }
    wait.hide();
    FillRemainingProductsList();
    FillCompletedCutGrids();
    if (engine.CutPatterns().Count() > 0)
        for (auto* g : {grdPull, grdCuts, grdCompletedFall}) {
            // Going to row 0 and then to row 1 makes a real change of row, even where row 1 was
            // current already, so all three grids start at the first pattern.
            g->setRow(0);
            g->setRow(1);
        }
    EnableCutOptimizationPages();
    ShowWasteAmount();
    // Products still listed have uncut pieces. Choosing the first one fills the remaining-cuts
    // page through lstProducts_Click, before the page is shown. The locks are already held, so the
    // page change lets it through.
    if (lstProducts->count() > 0) {
        lstProducts->setCurrentRow(0);
        tabCutOptimization->setCurrentIndex(1);
    } else {
        tabCutOptimization->setCurrentIndex(2);
    }
}

void CutTab::cmdCutPrefs_Click() { host_.showDefaults(cmdCutPrefs->text()); }

void CutTab::cmdCopyToShipping_Click() { txtShippingTicketNotes->setPlainText(txtCutNotes->toPlainText()); }

void CutTab::cmdPrintCuts_Click() {
    // The Deduct button is off once the plan has been deducted, so its state tells the two apart:
    // mode 1 before the deduction, mode 2 after it.
    const int32_t mode = cmdDeduct->isEnabled() ? 1 : 2;
    const SubWindowGuard aside(*window());
    reports::frmCutPrint dialog(*app_, host_.reportRunner(), window());
    // The engine's own list: the dialog reads it while it is open.
    std::shared_ptr<COrdersCollection> orders(std::shared_ptr<COrdersCollection>(), &cutRun_->OrdersToBeCut());
    // The pointer shares no ownership: it is built on an empty one and only points at the run's
    // list, so letting it go deletes nothing. The list must therefore outlive the dialog, which it
    // does, as exec returns before this method ends.
    dialog.LoadOrders(orders, mode);
    dialog.exec();
}

// ---------------------------------------------------------------- completed cuts

void CutTab::FillCompletedCutGrids() {
    // The colouring below takes the current column of this grid, so that has to be the first one,
    // where the fall stands.
    grdCompletedFall->setCol(0);
    for (auto* g : {grdCompletedFall, grdPull, grdCuts})
        g->setRows(1);
    // cutRows reports through this argument how many columns the cuts need, so it has to be called
    // before the grid gets its columns.
    int columns = 0;
    const auto cuts = cutRun_->cutRows(columns);
    grdCuts->setCols(columns);
    for (int c = 0; c < columns; ++c) {
        grdCuts->setColWidth(c, 1200);
        // The headings count from 1 while the columns count from 0, so column 0 reads Cut 1. They
        // are written anew because the number of columns changes with the patterns.
        grdCuts->setTextMatrix(0, c, QStringLiteral("Cut ") + QString::number(c + 1));
    }
    fillGrid(grdPull, cutRun_->pullRows());
    if (columns > 0)
        fillGrid(grdCuts, cuts);
    else
        for (const auto& row : cuts) {  // patterns without cuts still take a row
            grdCuts->AddItem(row.text);
            grdCuts->setItemData(grdCuts->Rows() - 1, row.itemData);
        }
    const auto falls = cutRun_->fallRows();
    for (const auto& row : falls) {
        grdCompletedFall->AddItem(row.text);
        const int r = grdCompletedFall->Rows() - 1;
        grdCompletedFall->setItemData(r, row.itemData);
        // Only a text that ends in a closing bracket is coloured, red or black as the run decides;
        // other falls keep the grid's own colour.
        if (row.text.endsWith(QLatin1Char(')')))
            grdCompletedFall->SetCellForeColor(r, grdCompletedFall->Col(), row.red ? OleColor::Red : OleColor::Black);
    }
    grdCompletedFall->setRow(grdCompletedFall->Rows() - 1);
}

void CutTab::ShowWasteAmount() {
    const QString text = cutRun_->WasteText();
    lblWasteAmount[0]->setText(text);
    lblWasteAmount[1]->setText(text);
}

// Puts the three grids on the same row. Setting a row can raise the selection signal of that grid
// and lead back here; the comparison with the current row ends that, since a grid already on the
// row is left alone. A row the grid does not have is skipped, as can happen in the middle of a
// fill.
void CutTab::completedRowSelected(ctlEditableFlexGrid* source) {
    const int r = source->Row();
    for (auto* g : {grdPull, grdCuts, grdCompletedFall})
        if (g->Row() != r && r < g->Rows())
            g->setRow(r);
}

// The two other grids take over the top row and the current row of the one that was scrolled. Each
// is checked against the number of rows first, because the grids are filled one after the other
// and may differ in length for a moment.
void CutTab::SyncCompletedGrids(ctlEditableFlexGrid* scrolled, ctlEditableFlexGrid* a, ctlEditableFlexGrid* b) {
    for (auto* g : {a, b}) {
        if (scrolled->TopRow() < g->Rows())
            g->setTopRow(scrolled->TopRow());
        if (scrolled->Row() < g->Rows())
            g->setRow(scrolled->Row());
    }
}

// Three things must hold before anything is stored: the operator agrees, the list of uncut items
// can be made, and, if it is not empty, the operator accepts it. Any No returns with the stock and
// the orders untouched.
void CutTab::cmdDeduct_Click() {
    if (app_->prompter().ask(QStringLiteral("Warning: After you deduct from inventory, you will not be able to re-optimize "
                                            "this job, are you sure you want to continue?"),
                             app_->AppName(), Prompter::Buttons::DestructiveYesNo,
                             Prompter::Icon::None) != Prompter::Answer::Yes)
        return;
    // Whatever happens below, the window comes back.
    const SubWindowGuard aside(*window());
    const auto restore = qScopeGuard([this] {
        window()->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
    });
    // Put over any other cursor because questions and a list are shown from here on. The guard
    // above takes it off again, so the two must stay paired.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    frmReadOnlyList list(app_->prompter(), window());
    list.setFormCaption(QStringLiteral("Uncut Items Warning"));
    list.setMessage(QStringLiteral("Warning:  The following items have not been cut.  If you continue to deduct from "
                                   "inventory, these items will be removed from your order.  Do you wish to continue?"));
    list.setAllowCancel(true);
    list.ClearList();
    try {
        for (const QString& line : cutRun_->CreateUncutItemList())
            list.AddItem(line);
    } catch (const std::exception& e) {
        // Without the full list the operator cannot confirm: nothing is deducted.
        app_->prompter().message(CError::descriptionOf(e), QStringLiteral("Uncut Items Warning"), Prompter::Icon::Warning);
        return;
    }
    // Without uncut items the box is not shown at all. With them, Cancel stops here, before the
    // engine is called.
    if (list.NumberOfItems() > 0) {
        list.exec();
        if (list.Cancelled())
            return;
    }
    try {
        window()->setUpdatesEnabled(false);
        // The shipping notes come first and the cut notes second. Both are plain text, so swapping
        // them would compile and store each in the other's place.
        const auto result =
            app_->CutEngine().DeductFromInventory(txtShippingTicketNotes->toPlainText(), txtCutNotes->toPlainText());
        if (result != CCutEngine::DeductResult::Deducted)
            return;  // the engine has told the operator
    } catch (const std::exception& e) {
        // Raised before the commit: nothing was deducted, as it says.
        app_->Error().Handle(QStringLiteral("frmMain::cmdDeduct_Click"), e);
        return;
    }
    // Called outside the try block on purpose of the message: an error after the commit must not
    // be reported as a deduction that did not happen.
    finishStoredDeduction();
}

void CutTab::finishStoredDeduction() {
    // The deduction is stored and nothing here takes it back: the buttons
    // that would deduct or optimise the plan again go off whatever fails,
    // and what could not be done is told once, with the deduction.
    const auto off = qScopeGuard([this] { EnableCutButtons(false); });
    // Off at once, before the slower steps below, and again by the guard at the end, so a step in
    // between that turns a button on does not leave it on.
    EnableCutButtons(false);
    QStringList undone;
    QString cause;
    // Keeps the first cause only. Later failures mostly add their own sentence to the list, but
    // the message ends with one reason, the one that came first.
    const auto failed = [&](const QString& why) {
        if (cause.isEmpty())
            cause = why;
    };
    // Runs after the deduction, when the plan is final, and removes what the warning listed. It
    // reports what it could not remove instead of stopping, so the locks are still released below.
    const CutRun::UncutLeft uncut = cutRun_->removeUncutFromOrders();
    if (uncut.count() > 0) {
        undone << uncut.sentence();
        failed(uncut.cause);
    }
    // Two places can leave locks behind, the deduction itself and the release here. The engine's
    // text wins if there is one, unless the release throws; either way the operator reads a single
    // sentence about it.
    QString locksLeft = app_->CutEngine().LocksLeftByDeduction();
    try {
        if (const auto left = ReleaseOrderLocks(); left && locksLeft.isEmpty())
            locksLeft = *left;
    } catch (const std::exception& e) {
        locksLeft = CError::causeOf(e);
    }
    if (!locksLeft.isEmpty()) {
        undone << QStringLiteral("The orders and products of the plan could not all be unlocked yet: other operators may "
                                 "find them locked until you leave the Cut Optimization tab or log in again.");
        failed(locksLeft);
    }
    // Orders and stock in memory are out of date after the deduction and are read again. If that
    // fails, the deduction still stands, so the operator is told and the method goes on.
    try {
        app_->Customers().Refresh();
        app_->ProductGroups().Refresh();
    } catch (const std::exception& e) {
        undone << QStringLiteral("The orders and the stock could not be read again: look at them once the database answers.");
        failed(CError::causeOf(e));
    }
    // The work lists are emptied, as there is nothing left to cut by hand. The completed cuts stay
    // in their grids, so the plan can still be printed.
    FillSelectedOrdersGrid();
    lstProducts->clear();
    for (auto* g : {grdRemainingCuts, grdRemainingCutInventory, grdRemainingBlocking})
        g->setRows(g->FixedRows());
    try {
        host_.updateTabCaptions();
    } catch (const std::exception& e) {
        // Adds a cause but no sentence: captions that could not be updated are mentioned only when
        // something else went wrong too.
        failed(CError::causeOf(e));
    }
    if (undone.isEmpty())
        return;
    app_->prompter().message(QStringLiteral("The cut plan was deducted from inventory, but not everything after it "
                                            "could be done:") +
                                 QStringLiteral("\n\n") + undone.join(QStringLiteral("\n\n")) +
                                 QStringLiteral("\n\n") + cause,
                             app_->AppName(), Prompter::Icon::Warning);
}

// ---------------------------------------------------------------- the pattern built by hand

void CutTab::FillRemainingCutsGrid() {
    // Before a product has been chosen there is no work set to read from, and the grid is left as
    // it is.
    if (!cutRun_->CurrentRemainingProduct)
        return;
    fillGrid(grdRemainingCuts, cutRun_->remainingCutRows());
}

void CutTab::FillRemainingBlockingGrid() {
    fillGrid(grdRemainingBlocking, cutRun_->remainingBlockingRows());
    // With no room between the blocking limits the optimiser cuts no blocking:
    // the page says so, and where the limits are set.
    const bool noRoom = app_->CutEngine().MaxBlocking() <= 0;
    // The text is put together once, the first time it is needed, and kept in the label
    // afterwards. The ampersands that mark access keys are taken out of the menu names, as they
    // would show in running text.
    if (noRoom && lblBlockingLimits->text().isEmpty()) {
        const auto plain = [this](int number) { return app_->GetMessage(number).remove(QLatin1Char('&')); };
        lblBlockingLimits->setText(
            QStringLiteral("Cut Optimize cuts blocking only between the blocking limits, and they are 0. Set them in %1 > "
                           "%2, %3, %4.")
                .arg(plain(12182), plain(12183), plain(10428).section(QLatin1Char('|'), 0, 0), plain(10422)));
    }
    // Shown only when it matters: the limits leave no room and this product does have blocking to
    // cut. It disappears again once the limits are set or the blocking is used up.
    lblBlockingLimits->setVisible(noRoom && grdRemainingBlocking->Rows() > grdRemainingBlocking->FixedRows());
}

void CutTab::FillRemainingInventoryGrid() {
    // An empty product list means that nothing is left to cut, so the stock of the last product is
    // not shown any more. Callers that change the list must therefore fill it before this grid.
    if (lstProducts->count() == 0) {
        grdRemainingCutInventory->setRows(1);
        return;
    }
    fillGrid(grdRemainingCutInventory, cutRun_->remainingInventoryRows());
}

void CutTab::FillCurrentPatternGrids() {
    // Shows the pattern being built, its stock length, fall and repeat count, and sets the two
    // pattern buttons. Everything is read from the pattern before the first button changes,
    // because that change can replace the pattern.
    auto& run = *cutRun_;
    if (!run.CurrentPattern)
        return;
    // The buttons change state last: disabling the one that has the focus
    // passes the focus on, and the product list, taking it with no product
    // chosen, chooses its first one, which replaces the pattern shown here
    // and shows its own.
    const std::shared_ptr<const cCutPattern> shown = run.CurrentPattern;
    const bool clearable = shown->PullLength() > 0 || shown->GetNumberOfCuts() > 0;
    const bool addable = run.patternCanBeAdded();
    const auto view = run.patternView();
    grdPatternProd->setRows(1);
    grdPatternProd->AddItem(lstProducts->count() == 0 ? QString() : view.product);
    // One column more than there are cuts: two cuts give the headings Cut 1 to Cut 3, the last one
    // over an empty cell. A new pattern thus still has one column.
    const int n = view.cuts.size();
    grdPatternCuts->setRows(1);
    grdPatternCuts->setCols(n + 1);
    for (int c = 0; c <= n; ++c) {
        grdPatternCuts->setColWidth(c, 1200);
        grdPatternCuts->setTextMatrix(0, c, QStringLiteral("Cut ") + QString::number(c + 1));
    }
    grdPatternCuts->AddItem(view.cuts.join(QLatin1Char('\t')));
    grdInStock->setRows(1);
    grdInStock->AddItem(view.pull);
    grdPatternFall->setRows(1);
    grdPatternFall->AddItem(view.fall);
    // The word Invalid is left in the grid's own colour; a real fall is red or black as the run
    // decides.
    if (view.fall != QStringLiteral("Invalid"))
        grdPatternFall->SetCellForeColor(1, 0, view.fallRed ? OleColor::Red : OleColor::Black);
    txtRepeat->InitializeText(QString::number(shown->PullQty()));
    cmdClearCurrentCutPattern->setEnabled(clearable);
    // If the change above led to another product, its own call of this method has already set the
    // button for the new pattern. The answer worked out for the old one would then be wrong.
    if (run.CurrentPattern == shown)
        cmdAddToCompleted->setEnabled(addable);
}

void CutTab::lstProducts_Click() {
    auto* item = lstProducts->currentItem();
    // The flag keeps the method from starting again inside itself: filling the pattern grids can
    // move the focus to the product list, which then chooses a product. The guard clears the flag
    // however the method ends.
    if (!item || choosingProduct_)
        return;
    choosingProduct_ = true;
    const auto done = qScopeGuard([this] { choosingProduct_ = false; });
    // Takes the position stored with the item, not the row, as finished products are missing from
    // the list. The run makes this product the current one, and the fills below read from it.
    cutRun_->chooseProduct(item->data(Qt::UserRole).toInt());
    FillRemainingCutsGrid();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
    const bool noBlocking = cutRun_->CurrentRemainingProduct->RemainingBlocking().empty();
    // Without blocking the length box is locked and shows 0, so nothing can be typed that has no
    // piece to come from.
    txtBlockingLen->setLocked(noBlocking);
    txtBlockingLen->InitializeText(QStringLiteral("0"));
    FillCurrentPatternGrids();
    // After the fill, which sets this button itself: a product just chosen has no cut in its
    // pattern yet.
    cmdAddToCompleted->setEnabled(false);
    cmdBlocking->setEnabled(false);
    chkShipWaste->setChecked(false);
    // With a limit of 0 the up arrow does nothing, since the shown 1 is already above it, until a
    // cut or a blocking piece sets a new limit.
    cutRun_->MaxRepeat = 0;
    txtRepeat->InitializeText(QStringLiteral("1"));
    EnableCutOptimizationPages();
}

void CutTab::grdRemainingCuts_DblClick() {
    if (grdRemainingCuts->Row() <= 0 || grdRemainingCuts->Row() >= grdRemainingCuts->Rows())
        return;
    // The item data is the position of the cut order in the current product. The run adds the cut,
    // choosing a stock length if none is set, and so all three views change: the pattern, the cuts
    // left and the stock.
    cutRun_->addCut(grdRemainingCuts->ItemData(grdRemainingCuts->Row()));
    FillCurrentPatternGrids();
    FillRemainingCutsGrid();
    FillRemainingInventoryGrid();
    cmdClearCurrentCutPattern->setEnabled(true);
    EnableCutOptimizationPages();
}

void CutTab::grdRemainingCutInventory_DblClick() {
    const int r = grdRemainingCutInventory->Row();
    if (grdRemainingCutInventory->Rows() <= 1 || r <= 0)
        return;
    // Starts from a stock length picked by the operator. The cuts, the stock and the blocking are
    // filled again before the pattern, whose buttons come last.
    cutRun_->chooseStock(grdRemainingCutInventory->ItemData(r));
    FillRemainingCutsGrid();
    FillRemainingInventoryGrid();
    FillRemainingBlockingGrid();
    FillCurrentPatternGrids();
    EnableCutOptimizationPages();
}

void CutTab::grdRemainingBlocking_DblClick() {
    const int r = grdRemainingBlocking->Row();
    if (r <= 0 || r >= grdRemainingBlocking->Rows())
        return;
    // Takes blocking without a typed length, sized from the fall of the pattern. cmdBlocking_Click
    // is the way to give a length.
    cutRun_->addBlockingFromFall(grdRemainingBlocking->ItemData(r));
    FillCurrentPatternGrids();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
    FillRemainingCutsGrid();
    EnableCutOptimizationPages();
}

void CutTab::cmdBlocking_Click() {
    const int r = grdRemainingBlocking->Row();
    if (r <= 0 || r >= grdRemainingBlocking->Rows())
        return;
    // Blocking by its mnemonic leaves the focus in the length: it is taken
    // as leaving the box would take it.
    if (!txtBlockingLen->CommitLength()) {
        txtBlockingLen->setFocus(Qt::OtherFocusReason);
        return;
    }
    const float length = static_cast<float>(txtBlockingLen->getValue());
    // Asked again although the button was enabled for the typed text: the committed length or the
    // chosen row may be another one by now.
    if (!cutRun_->blockingAllowed(grdRemainingBlocking->ItemData(r), length))
        return;
    cutRun_->addBlocking(grdRemainingBlocking->ItemData(r), length);
    FillCurrentPatternGrids();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
    FillRemainingCutsGrid();
    // The length is used up. The box goes back to 0, and the button goes off until a new length
    // has been typed.
    txtBlockingLen->InitializeText(QStringLiteral("0"));
    cmdBlocking->setEnabled(false);
}

void CutTab::txtBlockingLen_Change() {
    auto& run = *cutRun_;
    if (!run.CurrentRemainingProduct || run.CurrentRemainingProduct->RemainingBlocking().empty() ||
        grdRemainingBlocking->Rows() <= 1)
        return;
    // Without a chosen row the first blocking piece is taken, as row 0 is the heading.
    const int r = std::max(1, grdRemainingBlocking->Row());
    // Reads the length the box would take if it were left now, without changing what is being
    // typed. Text that is no length counts as 0, which blockingAllowed refuses, so the button goes
    // off.
    cmdBlocking->setEnabled(
        run.blockingAllowed(grdRemainingBlocking->ItemData(r), static_cast<float>(txtBlockingLen->LengthIfLeft().value_or(0))));
}

void CutTab::grdPatternCuts_KeyDown(int keyCode) {
    if ((!isKey(keyCode, Qt::Key_Delete) && !isKey(keyCode, Qt::Key_Backspace)) || !cutRun_->CurrentPattern)
        return;
    // Columns count from 0 and cuts from 1: Delete in the first column removes cut 1. The freed
    // piece appears again in the remaining cuts or the blocking.
    cutRun_->removePatternCut(grdPatternCuts->Col() + 1);
    FillRemainingCutsGrid();
    FillRemainingBlockingGrid();
    FillCurrentPatternGrids();
}

void CutTab::chkShipWaste_Click() {
    // The setting belongs to the pattern, not to the tab. The pattern is shown again because its
    // fall reads differently when the waste is shipped.
    cutRun_->setShipWaste(chkShipWaste->isChecked());
    FillCurrentPatternGrids();
}

void CutTab::cmdClearCurrentCutPattern_Click() {
    // Gives the cuts and the stock of the pattern back to the current product. The fills come
    // before the buttons below, as filling the pattern grids sets some of them itself.
    cutRun_->clearPattern();
    FillRemainingCutsGrid();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
    FillCurrentPatternGrids();
    cmdClearCurrentCutPattern->setEnabled(false);
    chkShipWaste->setChecked(false);
    cmdBlocking->setEnabled(false);
    cmdAddToCompleted->setEnabled(false);
}

void CutTab::cmdAddToCompleted_Click() {
    Hourglass hourglass;
    if (!cutRun_->addToCompleted())
        return;  // nothing cut: nothing to add
    // The product list comes first: the stock grid and the pattern's product name look at whether
    // it is empty. After the last cut they would otherwise show a product that is finished.
    FillRemainingProductsList();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
    FillRemainingCutsGrid();
    FillCurrentPatternGrids();
    ShowWasteAmount();
    FillCompletedCutGrids();
    EnableCutOptimizationPages();
    cmdAddToCompleted->setEnabled(false);
    cmdClearCurrentCutPattern->setEnabled(false);
    chkShipWaste->setChecked(false);
    // Nothing left to cut by hand: what is done shows.
    if (lstProducts->count() == 0)
        showPage(2);
    if (grdPull->Rows() > 1) {
        // With more than one pattern the row before the last is set first, so that the step to the
        // last row is a real change and the other two grids follow it.
        if (grdPull->Rows() > 2) {
            grdPull->setRow(grdPull->Rows() - 2);
            completedRowSelected(grdPull);
        }
        grdPull->setRow(grdPull->Rows() - 1);
    }
    SyncCompletedGrids(grdPull, grdCuts, grdCompletedFall);
}

void CutTab::cmdRemoveCut_Click() {
    const int row = grdPull->Row();
    if (row <= 0 || row >= grdPull->Rows())
        return;
    window()->setUpdatesEnabled(false);
    const auto redraw = qScopeGuard([this] { window()->setUpdatesEnabled(true); });
    try {
        // Read before the grids are filled again, because filling starts them over from the top.
        const int top = grdPull->TopRow();
        cutRun_->removeCompleted(grdPull->ItemData(row));
        FillCompletedCutGrids();
        if (app_->CutEngine().CutPatterns().Count() > 0) {
            for (auto* g : {grdPull, grdCompletedFall, grdCuts}) {
                // Held to the last row there is. With three patterns and the third removed, the
                // grids have three rows counting the heading, and row 3 becomes min(3, 2) = 2.
                g->setTopRow(std::min(top, g->Rows() - 1));
                g->setRow(std::min(row, g->Rows() - 1));
            }
        }
        // The cuts put back can bring a finished product into the list again. The first product is
        // then chosen, so that the remaining-cuts page fits the work sets as they now are.
        FillRemainingProductsList();
        if (lstProducts->count() > 0)
            lstProducts->setCurrentRow(0);
        ShowWasteAmount();
        EnableCutOptimizationPages();
    } catch (const std::exception& e) {
        app_->Error().Handle(QStringLiteral("frmMain::cmdRemoveCut_Click"), e);
    }
}

void CutTab::updRepeatPattern_DownClick() {
    // A pattern is cut at least once; the down arrow stops at 1.
    if (txtRepeat->text().toInt() <= 1)
        return;
    // Fewer repeats free cuts, blocking and stock, so the three lists are filled again along with
    // the pattern.
    cutRun_->repeatDown();
    FillCurrentPatternGrids();
    FillRemainingCutsGrid();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
}

void CutTab::updRepeatPattern_UpClick() {
    // MaxRepeat is what the remaining pieces and the pulled stock allow. For 30 out of 100 of
    // blocking and five boards it is 3, and the arrow stops there.
    if (txtRepeat->text().toInt() >= cutRun_->MaxRepeat)
        return;
    cutRun_->repeatUp();
    txtRepeat->InitializeText(QString::number(cutRun_->CurrentPattern->PullQty()));
    FillRemainingCutsGrid();
    FillRemainingBlockingGrid();
    FillRemainingInventoryGrid();
}

}  // namespace plankora
