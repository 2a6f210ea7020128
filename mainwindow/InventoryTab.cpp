// The inventory tab: product groups, products and their stock lengths.

#include "InventoryTab.h"

#include "FormBuilding.h"
#include "InventoryTabModel.h"

#include "app/CApplication.h"
#include "controls/FocusBack.h"
#include "controls/GridColumnWidths.h"
#include "MainWindowRights.h"
#include "controls/ScreenUnits.h"
#include "controls/frmAddSubtractInv.h"
#include "controls/frmInvTotals.h"
#include "controls/frmProducts.h"
#include "core/context/Locks.h"
#include "core/context/RuntimeError.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "purchasing/frmPO.h"

#include <QAction>
#include <QApplication>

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

// The tab keeps the address of app, so the application object has to outlive it. Construction goes
// as far as the controls and their connections: column headings and limits come with setupGrids,
// and rows with load or enter, so the grids hold nothing to act on until then.
InventoryTab::InventoryTab(CApplication& app, MainWindowHost& host, QWidget* parent)
    : MainWindowTab(host, parent), app_(&app), host_(host) {
    setObjectName(QStringLiteral("elaInventory"));
    buildTab();
}

InventoryTab::~InventoryTab() = default;

// Builds three frames side by side, groups, products and stock lengths, each a grid over its Add,
// Edit and Delete buttons, with the filter and two commands in a row below. The captions repeat
// from frame to frame, so code and screen readers tell the buttons apart by object name and
// accessible name.
void InventoryTab::buildTab() {
    QWidget* p = this;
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
    // One table drives the layout of the three frames, so that a frame's grid and buttons stay
    // together. A control added to a frame has to be entered here as well, or it gets no place in
    // the layout.
    const std::tuple<QGroupBox*, ctlEditableFlexGrid*, std::array<QPushButton*, 3>> frames[] = {
        {Frame1, grdProductGroups, {cmdAddProdGroup, cmdEditProdGroup, cmdDelProdGroup}},
        {Frame2, grdProducts, {cmdAddProducts, cmdEditProducts, cmdDelProducts}},
        {Frame3, grdInventory, {cmdAddInv, cmdEditInv, cmdDelInv}}};
    auto* grids = new QHBoxLayout;
    for (const auto& [frame, g, buttons] : frames) {
        auto* v = new QVBoxLayout(frame);
        v->addWidget(g, 1);
        v->addLayout(row({buttons[0], buttons[1], buttons[2]}));
        // Spare width is shared 1 : 1 : 3, so of 1000 pixels to share out the stock lengths, with
        // their several count columns, get about 600 and the two name lists about 200 each.
        grids->addWidget(frame, frame == Frame3 ? 3 : 1);
    }
    auto* layout = new QVBoxLayout(p);
    layout->addLayout(grids, 1);
    layout->addLayout(row({chkShowInventory, cmdViewOrders, cmdPrintInv}));
    // Names for screen readers: the three frames' buttons share captions.
    const std::pair<QWidget*, const char*> names[] = {
        {grdProductGroups, "Product Groups"},   {grdProducts, "Products"},
        {grdInventory, "Stock Lengths"},        {cmdAddProdGroup, "Add Product Group"},
        {cmdEditProdGroup, "Edit Product Group"}, {cmdDelProdGroup, "Delete Product Group"},
        {cmdAddProducts, "Add Product"},        {cmdEditProducts, "Edit Product"},
        {cmdDelProducts, "Delete Product"},     {cmdAddInv, "Add Stock Length"},
        {cmdEditInv, "Edit Stock Length"},      {cmdDelInv, "Delete Stock Length"}};
    for (const auto& [widget, name] : names)
        widget->setAccessibleName(QString::fromLatin1(name));
    // The connections come last because connectTab uses the grid and button pointers set above;
    // called earlier it would connect to widgets that do not exist yet.
    connectTab();
}

using namespace inventorytab;

namespace {

// Marks the tab's own moves of a grid's current row for as long as it lives:
// the grid's row-change notices are not the operator's then.
using QuietMoves = CountScope;

// The stock length grid keeps two sets of column widths, one for products shown by length and one
// for those shown by name. FillInventoryGrid saves under the key of the mode it leaves and
// restores under the key of the mode it enters. The third key holds the state of the filter check
// box, stored as 1 or 0.
const QString kWidthsByLength = QStringLiteral("frmMain_grdInventoryWidths_length");
const QString kWidthsByName = QStringLiteral("frmMain_grdInventoryWidths_Desc");
const QString kWithInvOnly = QStringLiteral("frmMain__WithInvOnly");

// The id in a row's column 0, 0 for a new row.
int32_t rowID(ctlEditableFlexGrid* grid, int row) {
    // The heading row and a row past the end give 0 too, just like a new row. A caller that takes
    // 0 to mean "new" therefore has to check the row's range itself, as invRowIsNew does for the
    // heading and the Update methods do for both ends.
    if (row <= 0 || row >= grid->Rows())
        return 0;
    try {
        // Column 0 is text, so the id is parsed on each call. Text that cannot be read as a number
        // counts as no id instead of failing the row-change handler that asked.
        return toInt32(leadingValue(grid->TextMatrix(row, 0)));
    } catch (const NumberError&) {
        return 0;
    }
}

// A new last row, never saved, that goes when another row is entered or the
// grid is left; one whose save could not reach the dealer database stays,
// with what was typed, until it is saved.
bool lastRowIsNew(ctlEditableFlexGrid* grid) {
    // Testing the last row is enough because the Add commands append their empty row at the end.
    // With a heading and three rows, Rows() is 4 and row 3 is looked at; with the heading alone
    // the first condition already says no.
    return grid->Rows() > 1 && rowID(grid, grid->Rows() - 1) == 0 && !grid->RowIsUnsaved(grid->Rows() - 1);
}

// A row as the operator left it: its cells, and those typed since it was drawn.
LengthRow typedRow(ctlEditableFlexGrid* grid, int row) {
    // The position in cells equals the grid's column number, the id in column 0 included, and
    // typed holds column numbers of the same counting. The save needs both: the texts, and which
    // of them are the operator's own rather than what was drawn earlier.
    LengthRow typed;
    for (int col = 0; col < grid->Cols(); ++col) {
        typed.cells << grid->TextMatrix(row, col);
        if (grid->CellIsTyped(row, col))
            typed.typed.insert(col);
    }
    return typed;
}

// Whether rows may be put into or taken out of the grid now: none waits to
// be saved and its editor holds nothing typed, so no row the grid is about
// to save changes its place under it.
bool rowsMayMove(const ctlEditableFlexGrid* grid) { return !grid->RowIsDirty() && !(grid->inEditMode() && grid->hasCellChanged()); }

// The cell whose editor is open with what was typed into it.
bool isCellBeingTyped(const ctlEditableFlexGrid* grid, int row, int col) {
    return grid->inEditMode() && grid->hasCellChanged() && grid->EditRow() == row && grid->Col() == col;
}

// Makes the error that the Update methods throw when a save is refused, so that a refusal takes
// the same path through their catch block as a failure of the database. The text of the refusal
// wins; when it is empty, the application's message for the code is used.
RuntimeError refusal(CApplication& app, int32_t code, const QString& text) {
    return RuntimeError(RuntimeError::kObjectErrorBase + code, text.isEmpty() ? app.GetMessage(code) : text);
}

}  // namespace

// Without an operator there are no rights, so the commands that ask here do nothing and the
// buttons set from it stay disabled.
bool InventoryTab::invRights() const {
    const auto op = app_ ? app_->Operator() : nullptr;
    return op && op->InvRights();
}

// The test for a row above 0 is needed because rowID gives 0 for the heading as well, which would
// otherwise pass for a new row.
bool InventoryTab::invRowIsNew(ctlEditableFlexGrid* grid, int row) { return row > 0 && rowID(grid, row) == 0; }

void InventoryTab::setInvButtons(std::initializer_list<QPushButton*> buttons, bool enabled) {
    for (QPushButton* b : buttons)
        b->setEnabled(enabled);
}

// The dialog is made at the first quick change and then used again, so it still holds the state of
// its last use. AddSubtractInventory therefore loads its parameters before showing it.
frmAddSubtractInv& InventoryTab::AddSubtractInvForm() {
    if (!addSubtractInv_)
        addSubtractInv_ = new frmAddSubtractInv(*app_, window());
    return *addSubtractInv_;
}

void InventoryTab::connectTab() {
    // The counter is asked when the notice arrives, not when it is connected. While a QuietMoves
    // object lives, invMoving_ is above 0 and the notice is dropped; code that moves a row quietly
    // and still wants the handling calls the handler itself, as selectInventoryRow does.
    auto onRowChange = [this](ctlEditableFlexGrid* grid, void (InventoryTab::*handler)()) {
        connect(grid, &ctlEditableFlexGrid::RowColChange, this, command([this, handler] {
            if (invMoving_ == 0)
                (this->*handler)();
        }));
    };
    onRowChange(grdProductGroups, &InventoryTab::grdProductGroups_RowColChange);
    onRowChange(grdProducts, &InventoryTab::grdProducts_RowColChange);
    onRowChange(grdInventory, &InventoryTab::grdInventory_RowColChange);
    connect(grdProductGroups, &ctlEditableFlexGrid::GotFocus, this, command([this] { grdProductGroups_GotFocus(); }));
    connect(grdProducts, &ctlEditableFlexGrid::GotFocus, this, command([this] { grdProducts_GotFocus(); }));
    connect(grdInventory, &ctlEditableFlexGrid::GotFocus, this, command([this] { grdInventory_GotFocus(); }));
    // The flag that Validate passes by reference is left as it is in these three handlers: they
    // save or drop the pending row, but do not use the flag to hold the focus in the grid.
    connect(grdProductGroups, &ctlEditableFlexGrid::Validate, this, command([this](bool&) { grdProductGroups_Validate(); }));
    connect(grdProducts, &ctlEditableFlexGrid::Validate, this, command([this](bool&) { grdProducts_Validate(); }));
    connect(grdInventory, &ctlEditableFlexGrid::Validate, this, command([this](bool&) { grdInventory_Validate(); }));
    // A name is typed only in the cell entered right after Add or Edit.
    connect(grdProductGroups, &ctlEditableFlexGrid::LeaveCell, this, command([this] {
        // openNameCell opens column 1 and then moves the cursor again, which can leave a cell on
        // the way. Its callers hold a QuietMoves, and without this test such a move would close
        // the column just opened for typing.
        if (invMoving_ == 0)
            grdProductGroups->setColIsEditable(1, false);
    }));
    connect(grdProducts, &ctlEditableFlexGrid::LeaveCell, this, command([this] {
        if (invMoving_ == 0)
            grdProducts->setColIsEditable(1, false);
    }));
    connect(grdProductGroups, &ctlEditableFlexGrid::UpdateRow, this, command([this](int32_t row) { UpdateProductGroup(row); }));
    connect(grdProducts, &ctlEditableFlexGrid::UpdateRow, this,
            command([this](int32_t row) { UpdateProducts(row); }));
    connect(grdInventory, &ctlEditableFlexGrid::UpdateRow, this, command([this](int32_t row) { grdInventory_UpdateRow(row); }));
    // The key is passed by reference because the handler sets it to 0 when a sign has been used
    // for a quick change; a copy would let the sign go on into the cell.
    connect(grdInventory, &ctlEditableFlexGrid::KeyDown, this, command([this](int& keyCode, int& shift) { grdInventory_KeyDown(keyCode, shift); }));
    connect(grdInventory, &ctlEditableFlexGrid::KeyPress, this, command([this](int& keyAscii) { grdInventory_KeyPress(keyAscii); }));
    connect(grdInventory, &ctlEditableFlexGrid::DblClick, this, command([this] { ShowInventoryTotals(); }));

    connect(cmdAddProdGroup, &QPushButton::clicked, this, command([this] { cmdAddProdGroup_Click(); }));
    connect(cmdEditProdGroup, &QPushButton::clicked, this, command([this] { cmdEditProdGroup_Click(); }));
    connect(cmdDelProdGroup, &QPushButton::clicked, this, command([this] { cmdDelProdGroup_Click(); }));
    connect(cmdAddProducts, &QPushButton::clicked, this, command([this] { cmdAddProducts_Click(); }));
    connect(cmdEditProducts, &QPushButton::clicked, this, command([this] { cmdEditProducts_Click(); }));
    connect(cmdDelProducts, &QPushButton::clicked, this, command([this] { cmdDelProducts_Click(); }));
    connect(cmdAddInv, &QPushButton::clicked, this, command([this] { cmdAddInv_Click(); }));
    connect(cmdEditInv, &QPushButton::clicked, this, command([this] { cmdEditInv_Click(); }));
    connect(cmdDelInv, &QPushButton::clicked, this, command([this] { cmdDelInv_Click(); }));
    // The signal is clicked, which Qt does not emit for setChecked. That is why enter calls the
    // handler itself after restoring the stored state of the box.
    connect(chkShowInventory, &QCheckBox::clicked, this, command([this] { chkShowInventory_Click(); }));
    connect(cmdViewOrders, &QPushButton::clicked, this, command([this] { cmdViewOrders_Click(); }));
    connect(cmdPrintInv, &QPushButton::clicked, this, command([this] { cmdPrintInv_Click(); }));
}

// The grid names the row entered before it saves the row left; the row
// left is saved first here, while the current group and product are still
// its own. True when its save refilled the grids, which then stand as the
// save left them.
bool InventoryTab::saveRowLeft(ctlEditableFlexGrid* grid) {
    // There is nothing to save when no row is changed, or when the changed row is still the
    // current one, for instance after a move from one column to another in the same row.
    if (!grid->RowIsDirty() || grid->EditRow() == grid->Row())
        return false;
    // The fill methods count invRefills_ up, so comparing it around the forced save shows whether
    // the save's handler rebuilt a grid. If it was 7 before and is 8 after, the rows and current
    // objects are new ones, and the row-change handlers return at once instead of going on with
    // what they knew.
    const int refills = invRefills_;
    grid->ForceUpdateRowEvent();
    return invRefills_ != refills;
}

// Opens column 1 of the row for typing and gives the grid the focus. Moving
// to the row again opens the cell's editor also when the row was current.
void InventoryTab::openNameCell(ctlEditableFlexGrid* grid, int row) {
    // Has to run inside a QuietMoves scope, as its six callers do: otherwise the moves would start
    // the row-change handling, which drops or saves rows, and the LeaveCell handlers would make
    // column 1 read-only again. The column is made editable before the cursor enters it, so that
    // the editor can open there.
    grid->setRow(row);
    grid->setColIsEditable(1, true);
    grid->setCol(1);
    grid->setRow(row);
    grid->setFocus();
}

// Down to the heading row, without the row-change handling.
void InventoryTab::emptyInvGrid(ctlEditableFlexGrid* grid) {
    const QuietMoves quiet(invMoving_);
    grid->setRows(1);
}

void InventoryTab::selectInventoryRow(ctlEditableFlexGrid* grid, int row) {
    {
        // The move is made quietly and the handler then called directly, so it runs once and also
        // when the row was the current one already. Row 0 is a valid argument: FillProductsGrid
        // passes it when the list is empty.
        const QuietMoves quiet(invMoving_);
        grid->setRow(row);
    }
    if (grid == grdProductGroups)
        grdProductGroups_RowColChange();
    else if (grid == grdProducts)
        grdProducts_RowColChange();
    else
        grdInventory_RowColChange();
}

// ---- Hooks of the window ------------------------------------------------------

void InventoryTab::load() {
    // On another tab nothing is read; the rows then come when the tab is entered. Setting
    // invVisited_ below tells enter that the first visit has taken place.
    if (!host_.isCurrentTab(MainTab::Inventory))
        return;
    invVisited_ = true;
    RefreshInventoryTab(false);
    // RefreshInventoryTab brings back the group that was current. If that left the cursor on the
    // heading or on row 1, row 1 is chosen with its full handling; a group restored further down,
    // in row 2 or later, keeps its place.
    if (grdProductGroups->Rows() > 1 && grdProductGroups->Row() < 2)
        selectInventoryRow(grdProductGroups, 1);
}

void InventoryTab::enter() {
    // With groups already listed, the tab is filled again from the catalogue in memory. If no
    // product row is current after that, the group row is chosen once more, which fills its
    // products and, through the first of them, the stock lengths.
    if (grdProductGroups->Rows() > 1) {
        RefreshInventoryTab(true);
        if (grdProducts->Rows() <= 1 && grdProducts->Row() == 0)
            selectInventoryRow(grdProductGroups, grdProductGroups->Row());
        return;
    }
    if (!invVisited_) {
        invVisited_ = true;
        QVariant stored;
        if (app_->GetDefault(kWithInvOnly, false, stored)) {
            const bool ticked = stored.toInt() != 0;
            // The handler is called only when the stored state differs from the box. It refills
            // the tab with the new filter, and the fill below then starts from the groups that
            // pass it.
            if (ticked != chkShowInventory->isChecked()) {
                chkShowInventory->setChecked(ticked);
                chkShowInventory_Click();
            }
        }
    }
    FillProductGroupsGrid();
    // A first group is chosen through the usual handling, which fills the other two grids. With no
    // group listed the handler is called at the heading row, where it leaves Add as the one button
    // that may be enabled.
    if (grdProductGroups->Rows() > 1)
        selectInventoryRow(grdProductGroups, 1);
    else
        grdProductGroups_RowColChange();
}

void InventoryTab::afterDefaults(bool) {
    const bool r = invRights();
    const int32_t id = rowID(grdProductGroups, grdProductGroups->Row());
    if (id != 0) {
        // The group is looked up again by its id instead of trusting the pointer held so far. The
        // lookup can come back empty, hence the null test in the next line before the group is
        // asked for anything.
        CurrentProductGroup = app_->ProductGroups().Item(CProductGroupsCollection::keyOf(id));
        setInvButtons({cmdEditProdGroup, cmdDelProdGroup}, r && CurrentProductGroup && !CurrentProductGroup->IsKVO());
    } else {
        setInvButtons({cmdEditProdGroup, cmdDelProdGroup}, r);
    }
    cmdAddProdGroup->setEnabled(r);
    // The product buttons are switched off first because grdProducts_RowColChange returns early at
    // the heading row and would leave them as they were. With a product row current, it sets them
    // again from the rights and the group.
    setInvButtons({cmdAddProducts, cmdEditProducts, cmdDelProducts}, false);
    grdProducts_RowColChange();
}

// The unit set here lasts until FillInventoryGrid next shows a product by length; that fill sets
// the column's unit from the application's default input unit.
void InventoryTab::setLengthUnits(int unit) { grdInventory->setColDefaultUnit(1, unit); }

void InventoryTab::applyRights(const MainWindowRights& rights) {
    cmdViewOrders->setVisible(rights.viewOrdersVisible);
    // Columns 3 to 5 follow one right and column 6 another, so an operator may be allowed to
    // change the one without the other. Columns 1 and 2 are left alone here; column 1 is opened by
    // openNameCell for a single edit.
    for (int col = 3; col <= 5; ++col)
        grdInventory->setColIsEditable(col, rights.countColumnsEditable);
    grdInventory->setColIsEditable(6, rights.onOrderColumnEditable);
    cmdViewOrders->setEnabled(rights.viewOrdersEnabled);
}

// Gives the three grids their columns, headings and limits. Column 0 has no heading and width 0:
// it carries the row's id out of sight, which rowID reads and which stays empty until a new row is
// saved.
void InventoryTab::setupGrids() {
    CApplication& app = *app_;
    auto msg = [&app](int number) { return app.GetMessage(number); };
    const int format = app.LengthDisplay();
    for (auto* g : {grdProductGroups, grdProducts})
        g->setSelectionMode(1);
    setupGrid(grdProductGroups, 1, format, {{QString(), 0}, {msg(10301), 2575}});
    grdProductGroups->setColMaxLength(1, 60);
    // The name column takes the grid's width less 30 twips, but at least 1200: a grid 3000 wide
    // gives 2970, one of 1000 gives 1200.
    setupGrid(grdProducts, 1, format, {{QString(), 0}, {msg(3037), std::max(1200, grdProducts->WidthTwips() - 30)}});
    grdProducts->setColMaxLength(1, 60);
    // The grid keeps one fixed column: the length column stays read-only instead.
    setupGrid(grdInventory, 1, format,
              {{QString(), 0}, {msg(3035), 1200}, {msg(3056), 1200}, {msg(10305), 1200}, {msg(3049), 1200},
               {msg(3050), 1200}, {msg(3051), 1200}});
    grdInventory->setColIsEditable(1, false);
    grdInventory->setColContentsFormat(1, 4);
    grdInventory->setColMinValue(1, kStockLengthRange.min);
    grdInventory->setColMaxValue(1, kStockLengthRange.max);
    // The numeric columns accept nothing below 0. The upper limit is 9999999 for columns 2 and 3
    // and 32000 for columns 4 to 6.
    for (int col = 2; col <= 6; ++col) {
        grdInventory->setColContentsFormat(col, 2);
        grdInventory->setColMinValue(col, 0);
        grdInventory->setColMaxValue(col, col <= 3 ? 9999999 : 32000);
    }
    // The operator's widths are put back after setupGrid, which has just given the visible columns
    // 1200 each; before it they would be overwritten.
    RestoreGridColWidths(kWidthsByLength, *grdInventory);
}

// The stock length grid is missing from this list because its widths depend on how the product is
// shown. They are stored under two keys of their own, which FillInventoryGrid handles when the
// mode changes.
std::vector<std::pair<ctlEditableFlexGrid*, QString>> InventoryTab::savedGrids() const {
    return {{grdProductGroups, QStringLiteral("frmMain_grdProdGroups")}, {grdProducts, QStringLiteral("frmMain_grdProducts")}};
}

// ---- Fills --------------------------------------------------------------------

void InventoryTab::FillProductGroupsGrid() {
    BusyPointer busy(app_->prompter());
    app_->prompter().letEventsRun();
    // Counted before any row goes, so that saveRowLeft can see that a save it forced led to a
    // refill. A new fill method has to count here too, or the row-change handlers would carry on
    // with rows that are gone.
    ++invRefills_;
    {
        const QuietMoves quiet(invMoving_);
        // The grids are emptied from the lengths up to the groups, quietly, since each shrinking
        // grid may move its current row and its handler would act on a half-emptied tab.
        grdInventory->setRows(1);
        grdProducts->setRows(1);
        grdProductGroups->setRows(1);
        const bool onlyWithInventory = chkShowInventory->isChecked();
        // Settled before the list is read, so that a group whose delete turns out to have been
        // kept is already out of the catalogue and does not appear as a row.
        settleCatalogue();
        auto& groups = app_->ProductGroups();
        // Each group's products decide whether it is listed: all of them are
        // read, in one go.
        if (onlyWithInventory && groups.Count() > 0)
            groups.LoadAllProducts();
        for (int i = 0; i < groups.Count(); ++i) {
            const auto group = groups.itemAt(i);
            if (onlyWithInventory && !group->HasInventory())
                continue;
            // A tab character starts the next column, so group 12 named Steel is added as its id
            // in the hidden column 0 and its name in column 1.
            grdProductGroups->AddItem(QString::number(group->ProductGroupID()) + QLatin1Char('\t') + group->Name());
        }
    }
    // The fill ends with no current group or product, even where the same group is listed again.
    // Callers choose a row afterwards, through selectInventoryRow or the row-change handler, which
    // also sets the buttons.
    CurrentProductGroup.reset();
    CurrentProduct.reset();
    setInvButtons({cmdAddInv, cmdEditInv, cmdDelInv}, false);
    app_->prompter().letEventsRun();
}

void InventoryTab::FillProductsGrid() {
    BusyPointer busy(app_->prompter());
    app_->prompter().letEventsRun();
    ++invRefills_;
    bool added = false;
    {
        const QuietMoves quiet(invMoving_);
        grdProducts->setRows(1);
        grdProducts->setRow(0);
        // Without a chosen group row, or without its object, the list stays empty, and the choice
        // of row 0 at the end leaves no current product.
        if (grdProductGroups->Row() > 0 && CurrentProductGroup) {
            const bool onlyWithInventory = chkShowInventory->isChecked();
            // Without the products whose delete was kept after all.
            CurrentProductGroup->keptAfterAll();
            auto& products = CurrentProductGroup->Products();
            for (int i = 0; i < products.Count(); ++i) {
                const auto product = products.itemAt(i);
                if (onlyWithInventory && !product->HasInventory())
                    continue;
                grdProducts->AddItem(QString::number(product->ProductID()) + QLatin1Char('\t') + product->Name() +
                                     QLatin1Char('\t') + product->ProductSKUNumber());
                added = true;
            }
        }
    }
    // Cleared before a row is chosen, because the handler returns at row 0 without touching
    // CurrentProduct and the product of the former group would stay current. With rows present,
    // choosing row 1 sets the first product and fills its stock lengths.
    CurrentProduct.reset();
    selectInventoryRow(grdProducts, added ? 1 : 0);
    app_->prompter().letEventsRun();
}

void InventoryTab::FillInventoryGrid() {
    // Without a product the grid keeps what it shows; a caller that wants it empty uses
    // emptyInvGrid first, as the handlers of the other two grids do.
    if (grdProducts->Row() == 0 || !CurrentProduct)
        return;
    BusyPointer busy(app_->prompter());
    app_->prompter().letEventsRun();
    ++invRefills_;
    const InvDisplayMode mode = modeOf(*CurrentProduct);
    const auto lastMode = static_cast<InvDisplayMode>(iInvDisplayMode);
    bool modeChanged = false;
    // The widths on screen still belong to the mode shown last, so they are saved under that
    // mode's key before the column is set up for the other one. Later, they would be mixed with
    // the widths restored for the new mode.
    if (mode == InvDisplayMode::ByLength && lastMode == InvDisplayMode::ByName) {
        SaveGridColWidths(kWidthsByName, *grdInventory);
        modeChanged = true;
    } else if (mode == InvDisplayMode::ByName && lastMode == InvDisplayMode::ByLength) {
        SaveGridColWidths(kWidthsByLength, *grdInventory);
        modeChanged = true;
    }
    iInvDisplayMode = static_cast<int16_t>(mode);

    {
        const QuietMoves quiet(invMoving_);
        grdInventory->setRows(1);
        // Without the stock lengths whose delete was kept after all.
        CurrentProduct->keptAfterAll();
        auto& lengths = CurrentProduct->Lengths();
        if (lengths.Count() > 0)
            grdInventory->setEnabled(true);
        // Column 1 holds either a length or a name, depending on the product. By length it takes
        // the length format with the input unit and the allowed range; by name it takes plain text
        // of at most 60 characters. The heading changes with it.
        if (mode == InvDisplayMode::ByLength) {
            if (modeChanged)
                RestoreGridColWidths(kWidthsByLength, *grdInventory);
            grdInventory->setColContentsFormat(1, 4);
            grdInventory->setColDefaultUnit(1, app_->DefaultInputUnitType(true));
            grdInventory->setColMinValue(1, kStockLengthRange.min);
            grdInventory->setColMaxValue(1, kStockLengthRange.max);
            grdInventory->setTextMatrix(0, 1, app_->GetMessage(3035));
        } else {
            RestoreGridColWidths(kWidthsByName, *grdInventory);
            grdInventory->setColContentsFormat(1, 0);
            grdInventory->setColMaxLength(1, 60);
            grdInventory->setTextMatrix(0, 1, app_->GetMessage(3009));
        }
        const bool onlyWithInventory = chkShowInventory->isChecked();
        for (int i = 0; i < lengths.Count(); ++i) {
            const auto length = lengths.itemAt(i);
            if (!listedLength(*length, onlyWithInventory))
                continue;
            grdInventory->AddItem(lengthRowText(*length, mode, *app_));
            // The row was appended just now, so it is the last one. It is recalculated without
            // resetting colours because a fresh row carries none to clear; a low count still turns
            // it red.
            RecalcInventoryRow(grdInventory->Rows() - 1, false);
        }
    }
    // Add depends on the group and product alone, while Edit and Delete wait until a row is
    // chosen, so they go off here and come back with grdInventory_RowColChange or when the grid
    // gets the focus.
    cmdAddInv->setEnabled(ButtonRules{invRights()}.lengthsChangeable(CurrentProductGroup.get(), CurrentProduct.get()));
    setInvButtons({cmdEditInv, cmdDelInv}, false);
    app_->prompter().letEventsRun();
}

void InventoryTab::readAgain() {
    if (host_.isCurrentTab(MainTab::Inventory))
        RefreshInventoryTab(false);
}

void InventoryTab::settleCatalogue() {
    // The groups to drop are collected first and removed after the loop, since taking one out of
    // the collection while it is being walked would upset the iteration. The shared pointers keep
    // them alive in between.
    auto& groups = app_->ProductGroups();
    std::vector<std::shared_ptr<CProductGroup>> gone;
    for (const auto& group : groups) {
        // Its products and their stock lengths with it (settleParts).
        group->keptAfterAll();
        if (group->DeletedInDoubt())
            gone.push_back(group);
    }
    for (const auto& group : gone)
        groups.Remove(group);
}

// Brings the grids in line with what is now known to be stored, in three steps: new rows whose
// save was kept get their id, a deleted group or product leads to a refill, and otherwise each
// grid is updated in place by showListed, so that typing is not lost.
void InventoryTab::showStored() {
    settleCatalogue();
    // A new row kept after all is the row of what it stored.
    for (auto r = unsavedNewRows_.begin(); r != unsavedNewRows_.end();) {
        auto* grid = const_cast<ctlEditableFlexGrid*>(r->grid);
        // An entry waits in the list while its object has not been stored, while its row is gone
        // or no longer marked, or while something typed in the grid is still to be saved. Such
        // entries are skipped, not dropped.
        if (r->object->IsNew() || r->row >= grid->Rows() || !grid->RowIsUnsaved(r->row) || grid->RowIsDirty()) {
            ++r;
            continue;
        }
        int32_t id = 0;
        if (const auto* group = dynamic_cast<const CProductGroup*>(r->object.get()))
            id = group->ProductGroupID();
        else if (const auto* product = dynamic_cast<const CProduct*>(r->object.get()))
            id = product->ProductID();
        else if (const auto* length = dynamic_cast<const CLength*>(r->object.get()))
            id = length->LengthsID();
        // The id in column 0 is what turns the row into a stored one: from here on rowID finds it,
        // and the next save goes to the existing record instead of making another. The marks are
        // cleared because the typed text is what was stored.
        grid->setTextMatrix(r->row, 0, QString::number(id));
        grid->ClearRowUnsaved(r->row);
        grid->ClearRowTyped(r->row);
        r = unsavedNewRows_.erase(r);
    }
    // A group or product shown whose delete was kept: the tab is filled
    // anew, once nothing typed waits in its grids.
    if ((CurrentProductGroup && CurrentProductGroup->DeletedInDoubt()) || (CurrentProduct && CurrentProduct->DeletedInDoubt())) {
        if (rowsMayMove(grdProductGroups) && rowsMayMove(grdProducts) && rowsMayMove(grdInventory))
            RefreshInventoryTab(true);
        return;
    }
    const bool onlyWithInventory = chkShowInventory->isChecked();
    std::vector<ListedRow> listed;
    for (const auto& group : app_->ProductGroups())
        if (!onlyWithInventory || group->HasInventory())
            listed.push_back({group->ProductGroupID(), {group->Name()}});
    showListed(grdProductGroups, listed);
    // The products and stock lengths shown are read where they were let go
    // for a read that failed meanwhile.
    if (CurrentProductGroup && grdProductGroups->Row() > 0) {
        listed.clear();
        for (const auto& product : CurrentProductGroup->Products())
            if (!onlyWithInventory || product->HasInventory())
                listed.push_back({product->ProductID(), {product->Name()}});
        showListed(grdProducts, listed);
    }
    // Column 0 is cut off the row text because ListedRow keeps the id apart: a row of 7, 12 and 5
    // becomes id 7 with the cells 12 and 5. The rows are then recalculated, except one whose
    // editor is open, so that nothing is written under the operator's typing.
    if (CurrentProduct && grdProducts->Row() > 0) {
        const InvDisplayMode mode = modeOf(*CurrentProduct);
        listed.clear();
        for (const auto& length : CurrentProduct->Lengths())
            if (listedLength(*length, onlyWithInventory))
                listed.push_back({length->LengthsID(), lengthRowText(*length, mode, *app_).split(QLatin1Char('\t')).mid(1)});
        showListed(grdInventory, listed);
        for (int row = 1; row < grdInventory->Rows(); ++row)
            if (!(grdInventory->inEditMode() && grdInventory->EditRow() == row))
                RecalcInventoryRow(row, true);
        CurrentProduct->CheckHasInventory();
    }
}

// Each row of a listed id takes the list's text in every cell the operator
// did not type; where rows may move (rowsMayMove), a row whose id is not
// listed goes and a listed id not shown is put where the list has it. Rows
// without an id (new ones not saved yet) stay. The current row stays the
// current one, without the row-change handling.
void InventoryTab::showListed(ctlEditableFlexGrid* grid, const std::vector<ListedRow>& listed) {
    const QuietMoves quiet(invMoving_);
    const int current = grid->Row();
    // The id is noted before any row moves, because the row number may belong to another record
    // once rows are taken out or put in.
    const int32_t currentID = rowID(grid, current);
    const auto rowOf = [grid](int32_t id) {
        for (int row = 1; row < grid->Rows(); ++row)
            if (rowID(grid, row) == id)
                return row;
        return -1;
    };
    bool moved = false;
    if (rowsMayMove(grid)) {
        std::set<int32_t> ids;
        for (const ListedRow& l : listed)
            ids.insert(l.id);
        // Goes from the bottom up, so that removing a row does not shift those still to be looked
        // at. Rows with id 0 are spared: they are new ones with nothing in the list to compare
        // them with.
        for (int row = grid->Rows() - 1; row >= 1; --row)
            if (const int32_t id = rowID(grid, row); id != 0 && !ids.count(id)) {
                grid->RemoveItem(row);
                moved = true;
            }
        // The variable at is the row where the next missing id belongs. With rows 5 and 9 shown
        // and 5, 7, 9 listed, 5 is found in row 1 and at becomes 2; 7 is missing and goes into row
        // 2; 9 is then found in row 3. The limit of Rows() makes a position past the end an
        // append.
        int at = 1;
        for (const ListedRow& l : listed) {
            int row = rowOf(l.id);
            if (row < 0) {
                row = std::min(at, grid->Rows());
                grid->AddItem(QString::number(l.id) + QLatin1Char('\t') + l.cells.join(QLatin1Char('\t')), row);
                moved = true;
            }
            at = std::max(at, row + 1);
        }
    }
    for (int row = 1; row < grid->Rows(); ++row) {
        const int32_t id = rowID(grid, row);
        const auto l = std::find_if(listed.begin(), listed.end(), [id](const ListedRow& r) { return r.id == id; });
        if (id == 0 || l == listed.end())
            continue;
        // A typed cell keeps its text and only counts towards the question whether the row still
        // needs saving; a cell not typed takes the stored text. One typed cell that differs, or an
        // editor open with something typed, is enough to keep the row marked as unsaved. List
        // cells start at column 1, hence col - 1.
        bool typedAsStored = true;
        for (int col = 1; col < grid->Cols() && col - 1 < l->cells.size(); ++col) {
            if (isCellBeingTyped(grid, row, col))
                typedAsStored = false;
            else if (grid->CellIsTyped(row, col))
                typedAsStored = typedAsStored && grid->TextMatrix(row, col) == l->cells[col - 1];
            else if (grid->TextMatrix(row, col) != l->cells[col - 1])
                grid->setTextMatrix(row, col, l->cells[col - 1]);
        }
        // A row kept as typed whose save proved kept (or that holds what is
        // stored anyway) is saved.
        if (grid->RowIsUnsaved(row) && typedAsStored && !(grid->RowIsDirty() && grid->EditRow() == row)) {
            grid->ClearRowUnsaved(row);
            grid->ClearRowTyped(row);
        }
    }
    if (moved) {
        // The cursor follows the record, not the row number. If the record is gone, or the row had
        // no id, it stays at its old number or goes to the last row: from row 5 in a grid that now
        // has 4 rows, heading included, it goes to 3.
        const int row = currentID != 0 ? rowOf(currentID) : -1;
        grid->setRow(row > 0 ? row : std::min(current, grid->Rows() - 1));
    }
}

// Draws one stock length as it is stored, using the display mode of the current product, so the
// length passed has to belong to that product. A row out of range is ignored, since a refill may
// have shortened the grid in the meantime.
void InventoryTab::showLengthRow(int32_t lRow, const CLength& length) {
    if (lRow <= 0 || lRow >= grdInventory->Rows() || !CurrentProduct)
        return;
    const QStringList cells = lengthRowText(length, modeOf(*CurrentProduct), *app_).split(QLatin1Char('\t'));
    for (int col = 1; col < grdInventory->Cols() && col < cells.size(); ++col)
        grdInventory->setTextMatrix(lRow, col, cells[col]);
    // The typed marks go because the cells now show stored values. Left in place, they would make
    // typedRow report them as the operator's changes at the next save.
    grdInventory->ClearRowTyped(lRow);
    RecalcInventoryRow(lRow, true);
}

void InventoryTab::RefreshInventoryTab(bool bKeepCachedGroups) {
    // Fills the tab again and tries to return to the same group and product. With true it works
    // from the catalogue in memory, with false it reads the catalogue first. Ids are kept rather
    // than objects, because the fill clears both current pointers and a fresh read may bring other
    // objects.
    const bool onlyWithInventory = chkShowInventory->isChecked();
    int32_t groupID = 0, productID = 0;
    // A group or product that the filter would hide is not remembered, since its row will not be
    // listed; no search is made for it, and the tab ends without it.
    if (CurrentProductGroup && (!onlyWithInventory || CurrentProductGroup->HasInventory()))
        groupID = CurrentProductGroup->ProductGroupID();
    if (CurrentProduct && (!onlyWithInventory || CurrentProduct->HasInventory()))
        productID = CurrentProduct->ProductID();
    // Read before the grids are emptied: a read that fails leaves them as
    // they are.
    if (!bKeepCachedGroups)
        app_->ProductGroups().Refresh();
    emptyInvGrid(grdInventory);
    FillProductGroupsGrid();
    if (groupID != 0) {
        for (int row = 1; row < grdProductGroups->Rows(); ++row) {
            if (rowID(grdProductGroups, row) != groupID)
                continue;
            // Choosing the group's row fills the products and, as part of that, makes the first
            // one current. The remembered product therefore has to be looked for after this loop,
            // not before.
            CurrentProductGroup = app_->ProductGroups().Item(CProductGroupsCollection::keyOf(groupID));
            selectInventoryRow(grdProductGroups, row);
            break;
        }
    }
    // If no product was remembered, the one that choosing the group has just made current is
    // taken, so the steps below end on it instead of on none.
    if (productID == 0 && CurrentProduct && (!onlyWithInventory || CurrentProduct->HasInventory()))
        productID = CurrentProduct->ProductID();
    CurrentProduct.reset();
    if (CurrentProductGroup && productID != 0) {
        for (int row = 1; row < grdProducts->Rows(); ++row) {
            if (rowID(grdProducts, row) != productID)
                continue;
            CurrentProduct = CurrentProductGroup->Products().Item(CProductsCollection::keyOf(productID));
            {
                // The row is moved quietly because the product has been set and its lengths are
                // filled directly below; the handler would do the same work a second time.
                const QuietMoves quiet(invMoving_);
                grdProducts->setRow(row);
            }
            FillInventoryGrid();
            break;
        }
    }
}

void InventoryTab::RecalcInventoryRow(int32_t lRow, bool bResetColor) {
    if (lRow <= 0 || lRow >= grdInventory->Rows())
        return;
    // Works on the texts in the grid, not on the stored object, so it also shows the result of
    // counts that are typed but not saved yet.
    const RecalcResult r =
        recalcCounts({grdInventory->TextMatrix(lRow, kColInStock), grdInventory->TextMatrix(lRow, kColAllocated),
                      grdInventory->TextMatrix(lRow, kColOrderAt), grdInventory->TextMatrix(lRow, kColOnOrder)});
    // Writes the four counts back as recalcCounts returned them. This relies on in stock,
    // allocated, order at and on order being neighbouring columns in that order, the same order in
    // which they were passed. The typed mark is read before the write and set again after it, so
    // that redrawing a count does not lose it for the save.
    for (int i = 0; i < 4; ++i) {
        const int col = kColInStock + i;
        const bool typed = grdInventory->CellIsTyped(lRow, col);
        grdInventory->setTextMatrix(lRow, col, r.counts[static_cast<size_t>(i)]);
        if (typed)
            grdInventory->MarkCellTyped(lRow, col);
    }
    grdInventory->setTextMatrix(lRow, kColAvailable, r.available);
    // Red is only ever added below, so a row that may have recovered has to be recalculated with
    // bResetColor true; otherwise it would stay red after its count rose again.
    if (bResetColor) {
        grdInventory->SetCellForeColor(lRow, kColLength, OleColor::Black);
        grdInventory->SetCellForeColor(lRow, kColAvailable, OleColor::Black);
    }
    if (r.low) {
        grdInventory->SetCellForeColor(lRow, kColLength, OleColor::Red);
        grdInventory->SetCellForeColor(lRow, kColAvailable, OleColor::Red);
    }
}

// ---- Row changes and focus ----------------------------------------------------

void InventoryTab::grdProductGroups_RowColChange() {
    const ButtonRules rules{invRights()};
    // A true result means that the save refilled the grids and chose a row, with its own handling
    // done. Going on would repeat that for a row number that may no longer mean the same group.
    if (saveRowLeft(grdProductGroups))
        return;
    const int row = grdProductGroups->Row();
    if (row == 0) {
        cmdAddProdGroup->setEnabled(rules.invRights);
        setInvButtons({cmdEditProdGroup, cmdDelProdGroup, cmdAddProducts, cmdEditProducts, cmdDelProducts, cmdAddInv, cmdEditInv,
                       cmdDelInv},
                      false);
        return;
    }
    // An empty row left by Add is taken away once another row is current. It is the last row and
    // the cursor is above it, so removing it does not shift the current row.
    if (lastRowIsNew(grdProductGroups) && row != grdProductGroups->Rows() - 1) {
        {
            const QuietMoves quiet(invMoving_);
            grdProductGroups->RemoveItem(grdProductGroups->Rows() - 1);
        }
    }
    const int32_t id = rowID(grdProductGroups, grdProductGroups->Row());
    // On a new row the current group is not looked up; cmdAddProdGroup_Click has already cleared
    // it, and UpdateProductGroup sets it once the row is saved.
    if (id != 0)
        CurrentProductGroup = app_->ProductGroups().Item(CProductGroupsCollection::keyOf(id));
    const bool changeable = rules.groupChangeable(CurrentProductGroup.get(), id == 0);
    cmdAddProdGroup->setEnabled(rules.invRights);
    setInvButtons({cmdEditProdGroup, cmdDelProdGroup, cmdAddProducts}, changeable);
    // These buttons are switched off before the fill, because FillProductsGrid chooses a product,
    // whose handling enables them again where the rights and the group allow. In the other order
    // that result would be lost.
    setInvButtons({cmdEditProducts, cmdDelProducts, cmdAddInv, cmdEditInv, cmdDelInv}, false);
    emptyInvGrid(grdInventory);
    // A group without an id cannot have products yet, so both lower grids are left empty.
    if (id <= 0) {
        emptyInvGrid(grdProducts);
    } else {
        FillProductsGrid();
    }
    if (grdProducts->Rows() <= 1)
        setInvButtons({cmdEditProducts, cmdDelProducts}, false);
}

void InventoryTab::grdProducts_RowColChange() {
    // As with the groups, the row left is saved while CurrentProduct is still its own, since
    // UpdateProducts saves an existing row through that pointer. After a refill there is nothing
    // more to do here.
    if (saveRowLeft(grdProducts))
        return;
    const int row = grdProducts->Row();
    if (row == 0)
        return;
    if (lastRowIsNew(grdProducts) && row != grdProducts->Rows() - 1) {
        {
            const QuietMoves quiet(invMoving_);
            grdProducts->RemoveItem(grdProducts->Rows() - 1);
        }
    }
    emptyInvGrid(grdInventory);
    const int32_t id = rowID(grdProducts, grdProducts->Row());
    // The product comes from the current group's collection, so that CurrentProduct is the same
    // object the group holds and a change to one is seen in the other. A new row leaves the
    // pointer alone; cmdAddProducts_Click has cleared it.
    if (id != 0 && CurrentProductGroup)
        CurrentProduct = CurrentProductGroup->Products().Item(CProductsCollection::keyOf(id));
    const ButtonRules rules{invRights()};
    setInvButtons({cmdAddProducts, cmdEditProducts, cmdDelProducts},
                  rules.productsChangeable(CurrentProductGroup.get(), id == 0));
    // Off first, then the fill turns Add on again where lengths may be changed. Edit and Delete
    // wait for a stock length to be chosen.
    setInvButtons({cmdAddInv, cmdEditInv, cmdDelInv}, false);
    if (CurrentProduct)
        FillInventoryGrid();
}

void InventoryTab::grdInventory_RowColChange() {
    // Closes the length column on each row change, so that a length or name is typed only after
    // Add or Edit. openNameCell is not affected, because its moves are quiet and do not get here.
    // This grid has no LeaveCell handler for the purpose.
    grdInventory->setColIsEditable(kColLength, false);
    if (saveRowLeft(grdInventory))
        return;
    const int row = grdInventory->Row();
    if (lastRowIsNew(grdInventory) && row != grdInventory->Rows() - 1) {
        {
            const QuietMoves quiet(invMoving_);
            grdInventory->RemoveItem(grdInventory->Rows() - 1);
        }
    }
    const int32_t id = rowID(grdInventory, grdInventory->Row());
    // Notes whether the chosen length is low, so that UpdateInventory can tell after a save
    // whether that changed and the tab captions have to be drawn again. A new row leaves the
    // former value.
    if (id > 0 && CurrentProduct)
        if (const auto length = CurrentProduct->Lengths().Item(CLengthsCollection::keyOf(id)))
            CurrentLengthIsLow = length->HasLowInventory();
    const bool allowed = ButtonRules{invRights()}.lengthsChangeable(CurrentProductGroup.get(), CurrentProduct.get());
    cmdAddInv->setEnabled(allowed);
    setInvButtons({cmdEditInv, cmdDelInv}, allowed && grdInventory->Row() > 0);
}

void InventoryTab::grdProductGroups_GotFocus() {
    // Entering the grid with the heading or row 1 current chooses row 1 with its full handling, so
    // the products and lengths shown belong to it. From row 2 on, the choice is left as it stands.
    if (grdProductGroups->Rows() > 1 && grdProductGroups->Row() < 2)
        selectInventoryRow(grdProductGroups, 1);
}

void InventoryTab::grdProducts_GotFocus() {
    if (grdProducts->Rows() > 1 && grdProducts->Row() < 2)
        selectInventoryRow(grdProducts, 1);
}

void InventoryTab::grdInventory_GotFocus() {
    // Unlike the other two grids, this one does not choose a row when it gets the focus; it only
    // brings the buttons in line with the rights and with whether a row is current.
    const bool allowed = ButtonRules{invRights()}.lengthsChangeable(CurrentProductGroup.get(), CurrentProduct.get());
    cmdAddInv->setEnabled(allowed);
    setInvButtons({cmdEditInv, cmdDelInv}, allowed && grdInventory->Row() > 0);
}

void InventoryTab::grdProductGroups_Validate() {
    // The save comes before the test for a new row. A row saved now has an id, and one that could
    // not reach the database is marked as unsaved, so neither is removed; what goes is a row that
    // still has no id and no such mark.
    grdProductGroups->ForceUpdateRowEvent();
    if (lastRowIsNew(grdProductGroups)) {
        {
            const QuietMoves quiet(invMoving_);
            grdProductGroups->RemoveItem(grdProductGroups->Rows() - 1);
        }
    }
    grdProductGroups->setColIsEditable(1, false);
}

void InventoryTab::grdProducts_Validate() {
    grdProducts->ForceUpdateRowEvent();
    if (lastRowIsNew(grdProducts)) {
        {
            const QuietMoves quiet(invMoving_);
            grdProducts->RemoveItem(grdProducts->Rows() - 1);
        }
    }
    grdProducts->setColIsEditable(1, false);
}

void InventoryTab::grdInventory_Validate() {
    grdInventory->setColIsEditable(kColLength, false);
    grdInventory->ForceUpdateRowEvent();
    if (lastRowIsNew(grdInventory)) {
        {
            const QuietMoves quiet(invMoving_);
            grdInventory->RemoveItem(grdInventory->Rows() - 1);
            // Back to the heading, so that no stock length counts as chosen after the abandoned
            // row is gone; the move is quiet and does not start the handling again.
            grdInventory->setRow(0);
        }
    }
}

void InventoryTab::grdInventory_UpdateRow(int32_t lRow) {
    // The recalculation comes before the save because UpdateInventory reads the row from the grid:
    // the counts it takes are then the ones recalcCounts has put in order.
    RecalcInventoryRow(lRow, true);
    grdInventory->setColIsEditable(kColLength, false);
    UpdateInventory(lRow);
    setInvButtons({cmdEditInv, cmdDelInv}, invRights());
}

void InventoryTab::grdInventory_KeyDown(int& keyCode, int& shift) {
    // Plus is the keypad key or the main key with Shift, minus either of the two minus keys. Where
    // a quick change does not apply, as in a column that is not an editable count, handled stays
    // false and the key goes on to the grid as usual.
    bool handled = false;
    if (keyCode == KeyCode::Add || (shift == 1 && keyCode == KeyCode::OemPlus))
        handled = AddSubtractInventory(QStringLiteral("+"));
    if (keyCode == KeyCode::OemMinus || keyCode == KeyCode::Subtract)
        handled = AddSubtractInventory(QStringLiteral("-")) || handled;
    // The sign is used up: it is not typed into the count.
    if (handled)
        keyCode = 0;
}

void InventoryTab::grdInventory_KeyPress(int& keyAscii) {
    if (keyAscii == 1) {  // Ctrl+A
        // Both dialogs are offered one after the other, first to add and then to subtract.
        AddSubtractInventory(QStringLiteral("+"));
        AddSubtractInventory(QStringLiteral("-"));
    }
}

// ---- Saving an edited row ----------------------------------------------------

// What a row whose save failed shows once the operator has been told why.
InventoryTab::FailedRow InventoryTab::failedRowOf(const std::exception& error) {
    // Three database errors leave the row as typed, because trying again can still succeed.
    // Anything else, including an error that does not come from the database, counts as Refused,
    // and the row goes back to what is stored.
    const auto* e = dynamic_cast<const db::DbError*>(&error);
    if (!e)
        return FailedRow::Refused;
    switch (e->number()) {
    case db::err::ServerUnreachable:
        return FailedRow::NotSaved;
    case db::err::SaveMayBeWritten:
        return FailedRow::MayBeSaved;
    case db::err::SaveFateUnknown:
        return FailedRow::FateUnknown;
    default:
        return FailedRow::Refused;
    }
}

// A row whose save could not reach the dealer database, or whose answer it
// lost, or whose earlier save's fate the database cannot tell: the row keeps
// what was typed, marked as not saved, and is saved again when it is next
// left or committed (a save the database kept after all is then taken as
// stored by the row's object, and not made twice); where its stored values
// cannot be read now, the object behind it already holds them again
// (InventoryTabModel).
void InventoryTab::keepUnsaved(ctlEditableFlexGrid* grid, int32_t lRow, FailedRow failed) {
    // The row may be gone by now, since a failed save can have refilled the grid; there is then
    // nothing to mark.
    if (lRow <= 0 || lRow >= grid->Rows())
        return;
    QString why;
    switch (failed) {
    case FailedRow::MayBeSaved:
        why = QStringLiteral("Perhaps not saved: the dealer database stopped answering as it was saved. "
                             "Leave the row or press Enter to save it again.");
        break;
    case FailedRow::FateUnknown:
        why = QStringLiteral("Not saved: the dealer database cannot tell whether an earlier save of this row was written. "
                             "Look at what is stored, then leave the row or press Enter to save it as it stands.");
        break;
    default:
        why = QStringLiteral("Not saved: the dealer database could not be reached. Leave the row or press Enter to save it again.");
        break;
    }
    grid->MarkRowUnsaved(lRow, why);
}

// After the failure is told: a row kept as typed while what is stored is
// not known; false when the row is to be shown as a refusal leaves it.
bool InventoryTab::showFailedRow(FailedRow failed, ctlEditableFlexGrid* grid, int32_t lRow) {
    if (failed == FailedRow::Refused)
        return false;
    keepUnsaved(grid, lRow, failed);
    return true;
}

// Gives the object to save a new row with. If an earlier attempt left one for this row, that one
// is used again, so that a save which did reach the database is recognised instead of made twice;
// otherwise make builds a fresh one. The entry leaves the list either way, and keepNewRowObject
// puts it back if this attempt fails as well.
template <class T, class Make>
std::shared_ptr<T> InventoryTab::newRowObject(const ctlEditableFlexGrid* grid, int32_t lRow, Make make) {
    const auto kept = std::find_if(unsavedNewRows_.begin(), unsavedNewRows_.end(),
                                   [&](const UnsavedNewRow& r) { return r.grid == grid && r.row == lRow; });
    std::shared_ptr<T> object;
    if (kept != unsavedNewRows_.end()) {
        // Only while the row is the one kept as typed (a refill drops it).
        if (grid->RowIsUnsaved(lRow))
            object = std::dynamic_pointer_cast<T>(kept->object);
        unsavedNewRows_.erase(kept);
    }
    return object ? object : make();
}

void InventoryTab::keepNewRowObject(const ctlEditableFlexGrid* grid, int32_t lRow, std::shared_ptr<CEntity> object) {
    // Clears out before adding: the entry for the same row, and those whose row is gone or no
    // longer marked as unsaved, so the list does not grow with leftovers. A null object adds
    // nothing, as when the attempt failed before one was made.
    std::erase_if(unsavedNewRows_, [&](const UnsavedNewRow& r) {
        return (r.grid == grid && r.row == lRow) || r.row >= r.grid->Rows() || !r.grid->RowIsUnsaved(r.row);
    });
    if (object)
        unsavedNewRows_.push_back({grid, lRow, std::move(object)});
}

// Saves one group row in two stages. The first try block saves and reports an error, the second
// puts the grid right for the outcome: saved, kept as typed, or refused. A row out of range counts
// as success, because there is nothing to save.
bool InventoryTab::UpdateProductGroup(int32_t lRow) {
    CApplication& app = *app_;
    bool ok = false;
    FailedRow failed = FailedRow::Refused;
    bool isNew = false;
    std::shared_ptr<CProductGroup> group;
    try {
        if (lRow <= 0 || lRow >= grdProductGroups->Rows())
            return true;
        isNew = rowID(grdProductGroups, lRow) == 0;
        // An existing row is saved through CurrentProductGroup and not looked up by its id. That
        // is why saveRowLeft has to force the save before the handler makes another group current.
        group = isNew ? newRowObject<CProductGroup>(grdProductGroups, lRow, [&] { return std::make_shared<CProductGroup>(app); })
                      : CurrentProductGroup;
        if (!group)
            return true;
        const RowSave result = saveGroupRow(*group, grdProductGroups->TextMatrix(lRow, 1), app);
        // Invalid input leaves the lengths on screen; any other refusal empties them. If the
        // refusal asks for a reload, the groups are read again and the same row number is chosen.
        // The throw then leads to the catch block below, where the refusal is reported.
        if (!result.ok) {
            if (!result.invalid)
                emptyInvGrid(grdInventory);
            if (result.reload != Reload::None) {
                // The groups are the catalogue's top: both reloads read it again.
                app.ProductGroups().Refresh();
                FillProductGroupsGrid();
                if (lRow < grdProductGroups->Rows())
                    selectInventoryRow(grdProductGroups, lRow);
            }
            throw refusal(app, result.code, result.message);
        }
        // A save can succeed without writing anything; then neither the catalogue nor the id needs
        // touching. After a write, the id in column 0 makes a new row a stored one.
        if (result.written) {
            // One kept after all has joined the catalogue already.
            if (isNew && !app.ProductGroups().find(CProductGroupsCollection::keyOf(group->ProductGroupID())))
                app.ProductGroups().Add(group);
            grdProductGroups->setTextMatrix(lRow, 0, QString::number(group->ProductGroupID()));
        }
        ok = true;
    } catch (const std::exception& e) {
        failed = failedRowOf(e);
        app.Error().Handle(QStringLiteral("UpdateProductGroup"), e);
    }
    // The outcome of the save is settled and reported by now. A failure while redrawing is
    // swallowed here so that it neither changes the result nor leaves the method through the
    // grid's signal.
    try {
        if (ok) {
            grdProductGroups->ClearRowUnsaved(lRow);
            CurrentProductGroup = group;
            cmdAddProducts->setEnabled(invRights());
        } else if (showFailedRow(failed, grdProductGroups, lRow)) {
            // kept as typed
            if (isNew) {
                keepNewRowObject(grdProductGroups, lRow, group);
                // Kept after all, the group joins the catalogue.
                if (group)
                    group->whenSaveInDoubtKept([&app, kept = std::weak_ptr<CProductGroup>(group)] {
                        if (const auto g = kept.lock();
                            g && !app.ProductGroups().find(CProductGroupsCollection::keyOf(g->ProductGroupID())))
                            app.ProductGroups().Add(g);
                    });
            }
        } else if (isNew) {
            // A refused new row has nothing stored to go back to, so the refill drops it and the
            // last group listed is chosen.
            FillProductGroupsGrid();
            if (grdProductGroups->Rows() > 1)
                selectInventoryRow(grdProductGroups, grdProductGroups->Rows() - 1);
        } else if (group) {
            group->CancelEdit();
            // The name is written back only if the row still shows this group, because a reload
            // above may have put another group into that row.
            if (lRow < grdProductGroups->Rows() && rowID(grdProductGroups, lRow) == group->ProductGroupID())
                grdProductGroups->setTextMatrix(lRow, 1, group->Name());
        }
    } catch (const std::exception&) {
    }
    grdProductGroups->setColIsEditable(1, false);
    setInvButtons({cmdEditProdGroup, cmdDelProdGroup}, invRights());
    return ok;
}

bool InventoryTab::UpdateProducts(int32_t lRow) {
    CApplication& app = *app_;
    bool ok = false;
    FailedRow failed = FailedRow::Refused;
    bool isNew = false;
    std::shared_ptr<CProduct> product;
    try {
        if (lRow <= 0 || lRow >= grdProducts->Rows())
            return true;
        isNew = rowID(grdProducts, lRow) == 0;
        if (isNew) {
            // A product made for a new row starts with DisplayInvAsLength off. One kept from an
            // earlier attempt keeps what it had, as this function is then not called.
            product = newRowObject<CProduct>(grdProducts, lRow, [&] {
                auto made = std::make_shared<CProduct>(app);
                made->setDisplayInvAsLength(false);
                return made;
            });
        } else {
            product = CurrentProduct;
        }
        if (!product)
            return true;
        // The product is saved under the group whose row is current in the first grid, taken from
        // that row's id and not from CurrentProductGroup.
        const RowSave result = saveProductRow(*product, grdProducts->TextMatrix(lRow, 1),
                                              rowID(grdProductGroups, grdProductGroups->Row()), app);
        if (!result.ok) {
            if (!result.invalid)
                emptyInvGrid(grdInventory);
            // The two kinds of reload differ in reach: Catalogue reads everything again and fills
            // the whole tab, Grid lists only the current group's products again and returns to the
            // same row if it is still there.
            if (result.reload == Reload::Catalogue) {
                RefreshInventoryTab(false);
            } else if (result.reload == Reload::Grid) {
                FillProductsGrid();
                if (lRow < grdProducts->Rows())
                    selectInventoryRow(grdProducts, lRow);
            }
            throw refusal(app, result.code, result.message);
        }
        if (result.written) {
            if (isNew) {
                // After a new product is written, its group's products are read again, and the
                // object found there replaces the one made for the row. CurrentProduct then points
                // to the object the group holds; if it is not found, the saved one stays in use.
                const auto group = app.ProductGroups().Item(CProductGroupsCollection::keyOf(product->ProductGroupID()));
                if (group) {
                    group->Products().Refresh();
                    if (auto reloaded = group->Products().Item(CProductsCollection::keyOf(product->ProductID())))
                        product = reloaded;
                }
            }
            grdProducts->setTextMatrix(lRow, 0, QString::number(product->ProductID()));
        }
        ok = true;
    } catch (const std::exception& e) {
        failed = failedRowOf(e);
        app.Error().Handle(QStringLiteral("UpdateProducts"), e);
    }
    try {
        if (ok) {
            grdProducts->ClearRowUnsaved(lRow);
            CurrentProduct = product;
            if (isNew)
                cmdAddInv->setEnabled(true);
        } else if (showFailedRow(failed, grdProducts, lRow)) {
            // kept as typed
            if (isNew) {
                keepNewRowObject(grdProducts, lRow, product);
                // Kept after all, the product joins its group's.
                if (product)
                    product->whenSaveInDoubtKept([&app, kept = std::weak_ptr<CProduct>(product)] {
                        const auto p = kept.lock();
                        if (!p)
                            return;
                        // The product is added only where the group is known and its products have
                        // been loaded, and only if its id is not there yet, so that it is not
                        // listed twice.
                        const auto group = app.ProductGroups().find(CProductGroupsCollection::keyOf(p->ProductGroupID()));
                        if (group && group->productsLoaded() && !group->Products().Item(CProductsCollection::keyOf(p->ProductID())))
                            group->Products().Add(p);
                    });
            }
        } else if (isNew) {
            FillProductsGrid();
            if (grdProducts->Rows() > 1)
                selectInventoryRow(grdProducts, grdProducts->Rows() - 1);
        } else if (product) {
            // The refused change is taken back in the object first, so that Name() gives the
            // stored name again, and the cell is then set from it if the row still belongs to this
            // product.
            product->CancelEdit(false);
            if (lRow < grdProducts->Rows() && rowID(grdProducts, lRow) == product->ProductID())
                grdProducts->setTextMatrix(lRow, 1, product->Name());
        }
    } catch (const std::exception&) {
    }
    grdProducts->setColIsEditable(1, false);
    setInvButtons({cmdEditProducts, cmdDelProducts}, invRights());
    return ok;
}

bool InventoryTab::UpdateInventory(int32_t lRow) {
    CApplication& app = *app_;
    // Besides the grid's own UpdateRow, cmdViewOrders_Click calls this with the current row, which
    // may be the heading. That and a missing product count as success, with nothing to save.
    if (lRow <= 0 || lRow >= grdInventory->Rows() || !CurrentProduct)
        return true;
    bool ok = false;
    bool isNew = false;
    bool refused = false;  // a refusal already refilled the grid
    FailedRow failed = FailedRow::Refused;
    std::shared_ptr<CLength> length;
    try {
        const int32_t id = rowID(grdInventory, lRow);
        isNew = id == 0;
        if (isNew) {
            length = newRowObject<CLength>(grdInventory, lRow, [&] { return std::make_shared<CLength>(app); });
        } else {
            // The stock length is looked up by the row's id, unlike a group or product, which is
            // saved through the current pointer. If a reload has dropped it, the error makes the
            // row be drawn again from what is stored.
            length = CurrentProduct->Lengths().Item(CLengthsCollection::keyOf(id));
            if (!length)
                throw RuntimeError(RuntimeError::kObjectNotSet,
                                   QStringLiteral("The stock length of this row is no longer loaded."));
        }
        const RowSave result =
            saveLengthRow(*length, typedRow(grdInventory, lRow), modeOf(*CurrentProduct), CurrentProduct->ProductID(),
                          CurrentProductGroup ? CurrentProductGroup->ProductGroupID() : 0, app);
        // Input that breaks a rule is only told, without an exception. As ok and refused both stay
        // false, the second stage then fills the grid again from the stored values, and what was
        // typed is gone.
        if (result.invalid) {
            app.prompter().message(result.message, app.AppName(), Prompter::Icon::Warning);
        } else if (!result.ok) {
            // Notes that a reload fills the grid here, so that the second stage does not fill it
            // again and move the row that was just chosen.
            refused = result.reload != Reload::None;
            if (result.reload == Reload::Catalogue) {
                RefreshInventoryTab(false);
            } else if (result.reload == Reload::Grid) {
                FillInventoryGrid();
                if (lRow < grdInventory->Rows())
                    selectInventoryRow(grdInventory, lRow);
            }
            throw refusal(app, result.code, result.message);
        } else {
            // The id is taken from the object that was saved. The lengths are then represented by
            // the one read back from the database, if it is there, so that the row and the product
            // work with the same object from now on.
            if (result.written && isNew) {
                CurrentProduct->Lengths().Refresh();
                grdInventory->setTextMatrix(lRow, 0, QString::number(length->LengthsID()));
                if (const auto stored = CurrentProduct->Lengths().Item(CLengthsCollection::keyOf(length->LengthsID())))
                    length = stored;
            }
            ok = true;
        }
    } catch (const std::exception& e) {
        failed = failedRowOf(e);
        app.Error().Handle(QStringLiteral("UpdateInventory"), e);
    }
    try {
        if (ok) {
            grdInventory->ClearRowUnsaved(lRow);
            // The row shows what is stored now, counts another command
            // changed since it was drawn included.
            showLengthRow(lRow, *length);
            CurrentProduct->CheckHasInventory();
            // The captions are updated only when this save changed whether the length is low; a
            // change from 20 to 19 that leaves it on the same side costs nothing.
            if (length && CurrentLengthIsLow != length->HasLowInventory()) {
                CurrentLengthIsLow = length->HasLowInventory();
                host_.updateTabCaptions();
            }
        } else if (showFailedRow(failed, grdInventory, lRow)) {
            // kept as typed
            if (isNew) {
                keepNewRowObject(grdInventory, lRow, length);
                // Kept after all, the stock length joins its product's.
                if (length)
                    length->whenSaveInDoubtKept([product = CurrentProduct, kept = std::weak_ptr<CLength>(length)] {
                        if (const auto l = kept.lock(); l && !product->Lengths().Item(CLengthsCollection::keyOf(l->LengthsID())))
                            product->Lengths().Add(l);
                    });
            }
        } else if (!refused && CurrentProduct) {
            if (isNew) {
                FillInventoryGrid();
                if (grdInventory->Rows() > 1)
                    selectInventoryRow(grdInventory, grdInventory->Rows() - 1);
            } else {
                // The current row is read before the fill, which empties the grid. It is the row
                // the operator has moved to, which need not be the one that was being saved.
                const int row = grdInventory->Row();
                FillInventoryGrid();
                if (row > 0 && row < grdInventory->Rows())
                    selectInventoryRow(grdInventory, row);
            }
        }
    } catch (const std::exception&) {
    }
    return ok;
}

// ---- Commands -----------------------------------------------------------------

void InventoryTab::cmdAddProdGroup_Click() {
    if (!invRights())
        return;
    // The current group and product are cleared and both lower grids emptied, so nothing of the
    // former group shows beside a row that is not stored yet. The empty text added leaves column 0
    // without an id, which is how the row is known as new until UpdateProductGroup saves it.
    CurrentProductGroup.reset();
    CurrentProduct.reset();
    {
        const QuietMoves quiet(invMoving_);
        grdProducts->setRows(1);
        grdInventory->setRows(1);
        grdProductGroups->AddItem(QString());
        openNameCell(grdProductGroups, grdProductGroups->Rows() - 1);
    }
    app_->prompter().letEventsRun();
    setInvButtons({cmdEditProdGroup, cmdDelProdGroup, cmdAddProducts, cmdEditProducts, cmdDelProducts, cmdAddInv, cmdEditInv,
                   cmdDelInv},
                  false);
}

void InventoryTab::cmdEditProdGroup_Click() {
    try {
        if (!invRights() || grdProductGroups->Row() == 0)
            return;
        // A group for which IsKVO is true keeps its name; the exception for a new row lets its
        // cell be opened again while it has no id.
        if (CurrentProductGroup && CurrentProductGroup->IsKVO() && !invRowIsNew(grdProductGroups, grdProductGroups->Row()))
            return;
        {
            const QuietMoves quiet(invMoving_);
            openNameCell(grdProductGroups, grdProductGroups->Row());
        }
        // Delete is off while the name is being typed; UpdateProductGroup enables it again with
        // the rights once the row has been handled.
        cmdDelProdGroup->setEnabled(false);
    } catch (const std::exception& e) {
        app_->Error().Handle(QStringLiteral("cmdEditProdGroup_Click"), e);
    }
}

void InventoryTab::cmdDelProdGroup_Click() {
    CApplication& app = *app_;
    try {
        if (!invRights())
            return;
        const int r = grdProductGroups->Row();
        if (r <= 0)
            return;
        const auto group = app.ProductGroups().Item(CProductGroupsCollection::keyOf(rowID(grdProductGroups, r)));
        if (!group)
            return;
        CurrentProductGroup = group;
        // The question is asked only if the group has products, and names what would go with it.
        // An empty group is deleted straight away. Any answer other than Yes leaves everything as
        // it was.
        if (group->Products().Count() > 0 &&
            app.prompter().ask(app.GetMessage(12325) + QStringLiteral("\n\n") + inventorytab::deletionOfGroup(*group),
                               app.AppName(), Prompter::Buttons::DestructiveYesNo,
                               Prompter::Icon::Question) != Prompter::Answer::Yes)
            return;
        // Delete returns 0 on success. With any other code the reason is told and the group stays
        // in the catalogue and in the grid; it is taken out of memory only after the database has
        // let it go.
        if (const int32_t code = group->Delete()) {
            app.prompter().message(app.ErrMsg(code, group.get()), app.AppName(), Prompter::Icon::Warning);
            return;
        }
        app.ProductGroups().Remove(group);
        CurrentProductGroup.reset();
        FillProductGroupsGrid();
        // The cursor stays at the same row number, where the next group has moved up. With three
        // groups and the third deleted, Rows() is 3, so row 3 no longer exists and row 2 is
        // chosen. With none left, the handler runs at the heading and switches the buttons off.
        if (r < grdProductGroups->Rows())
            selectInventoryRow(grdProductGroups, r);
        else if (grdProductGroups->Rows() > 1)
            selectInventoryRow(grdProductGroups, r - 1);
        else
            grdProductGroups_RowColChange();
    } catch (const std::exception& e) {
        app.Error().Handle(QStringLiteral("cmdDelProdGroup_Click"), e);
    }
}

void InventoryTab::cmdAddProducts_Click() {
    if (!invRights() || !CurrentProductGroup || CurrentProductGroup->IsKVO())
        return;
    // Cleared so that the stock lengths and their buttons do not go on working for the former
    // product while the new row has no product of its own.
    CurrentProduct.reset();
    {
        const QuietMoves quiet(invMoving_);
        grdInventory->setRows(1);
        grdProducts->AddItem(QString());
        openNameCell(grdProducts, grdProducts->Rows() - 1);
    }
    app_->prompter().letEventsRun();
    setInvButtons({cmdEditProducts, cmdDelProducts, cmdAddInv, cmdEditInv, cmdDelInv}, false);
}

void InventoryTab::cmdEditProducts_Click() {
    if (!invRights() || grdProducts->Row() == 0)
        return;
    if (CurrentProductGroup && CurrentProductGroup->IsKVO() && !invRowIsNew(grdProducts, grdProducts->Row()))
        return;
    cmdDelProducts->setEnabled(false);
    {
        const QuietMoves quiet(invMoving_);
        openNameCell(grdProducts, grdProducts->Row());
    }
}

void InventoryTab::cmdDelProducts_Click() {
    CApplication& app = *app_;
    try {
        if (!invRights())
            return;
        const int r = grdProducts->Row();
        if (r > 0) {
            const auto product = app.ProductGroups().GetProductByID(rowID(grdProducts, r), -1);
            if (product) {
                CurrentProduct = product;
                if (product->Lengths().Count() > 0 &&
                    app.prompter().ask(app.GetMessage(12326) + QStringLiteral("\n\n") +
                                           inventorytab::deletionOfProduct(*product),
                                       app.AppName(), Prompter::Buttons::DestructiveYesNo,
                                       Prompter::Icon::Question) != Prompter::Answer::Yes)
                    return;
                if (const int32_t code = product->Delete()) {
                    app.prompter().message(app.ErrMsg(code, product.get()), app.AppName(), Prompter::Icon::Warning);
                } else {
                    // The product is removed from the group it names itself, found again in the
                    // catalogue, and the fill below then lists the products without it.
                    if (const auto group =
                            app.ProductGroups().Item(CProductGroupsCollection::keyOf(product->ProductGroupID())))
                        group->Products().Remove(product);
                    CurrentProduct.reset();
                    emptyInvGrid(grdInventory);
                    // The fill chooses the first product; the choice after it returns to the place
                    // of the deleted row, or to the row above if it was the last.
                    FillProductsGrid();
                    if (r < grdProducts->Rows())
                        selectInventoryRow(grdProducts, r);
                    else if (grdProducts->Rows() > 1)
                        selectInventoryRow(grdProducts, r - 1);
                }
            }
        }
        if (grdProducts->Rows() <= 1)
            setInvButtons({cmdEditProducts, cmdDelProducts}, false);
    } catch (const std::exception& e) {
        app.Error().Handle(QStringLiteral("cmdDelProducts_Click"), e);
    }
}

void InventoryTab::cmdAddInv_Click() {
    if (!ButtonRules{invRights()}.lengthsChangeable(CurrentProductGroup.get(), CurrentProduct.get()))
        return;
    {
        const QuietMoves quiet(invMoving_);
        // The grid is enabled before the cell is opened, because a disabled widget cannot take the
        // focus and the operator could not type into the new row.
        grdInventory->setEnabled(true);
        grdInventory->AddItem(QString());
        openNameCell(grdInventory, grdInventory->Rows() - 1);
    }
    app_->prompter().letEventsRun();
    setInvButtons({cmdEditInv, cmdDelInv}, false);
}

void InventoryTab::cmdEditInv_Click() {
    if (!ButtonRules{invRights()}.lengthsChangeable(CurrentProductGroup.get(), CurrentProduct.get()) || grdInventory->Row() == 0)
        return;
    app_->prompter().letEventsRun();
    {
        const QuietMoves quiet(invMoving_);
        openNameCell(grdInventory, grdInventory->Row());
    }
    cmdDelInv->setEnabled(invRights());
}

void InventoryTab::cmdDelInv_Click() {
    CApplication& app = *app_;
    try {
        if (!CurrentProduct || !ButtonRules{invRights()}.lengthsChangeable(CurrentProductGroup.get(), CurrentProduct.get()))
            return;
        const int r = grdInventory->Row();
        if (r <= 0)
            return;
        const auto length = CurrentProduct->Lengths().Item(CLengthsCollection::keyOf(rowID(grdInventory, r)));
        if (!length)
            return;
        // The question starts with one of two texts, depending on whether the product is shown by
        // length, followed by the description of the stock length and, after an empty line, what
        // the deletion takes with it. It is asked for each stock length, without the shortcut that
        // empty groups and products have.
        const QString question = app.GetMessage(CurrentProduct->DisplayInvAsLength() ? 12334 : 12335) + QLatin1Char(' ') +
                                 length->ObjDesc() + app.GetMessage(12336) + QStringLiteral("\n\n") +
                                 inventorytab::deletionOfLength(*length);
        if (app.prompter().ask(question, app.AppName(), Prompter::Buttons::DestructiveYesNo, Prompter::Icon::Question) !=
            Prompter::Answer::Yes)
            return;
        if (const int32_t code = length->Delete()) {
            app.prompter().message(app.ErrMsg(code, length.get()), app.AppName(), Prompter::Icon::Warning);
            return;
        }
        CurrentProduct->Lengths().Remove(length);
        FillInventoryGrid();
        // If the deleted row was the last, the cursor goes one up: with rows 1 to 3 and row 3
        // deleted, to row 2. With no row left it is not moved. In both cases the handler runs once
        // afterwards to set the buttons.
        if (r < grdInventory->Rows()) {
            selectInventoryRow(grdInventory, r);
        } else {
            if (grdInventory->Rows() > 1) {
                {
                    const QuietMoves quiet(invMoving_);
                    grdInventory->setRow(r - 1);
                }
            }
            grdInventory_RowColChange();
        }
    } catch (const std::exception& e) {
        app.Error().Handle(QStringLiteral("cmdDelInv_Click"), e);
    }
}

bool InventoryTab::AddSubtractInventory(const QString& sPlusMinus) {
    // The result says whether the key was used up, not whether the count changed: it is true also
    // after Escape or a beep, and false where a quick change does not apply to the cell.
    const int row = grdInventory->Row(), col = grdInventory->Col();
    if (!CurrentProduct || col >= grdInventory->Cols() ||
        !quickChangeApplies(row, col, grdInventory->ColIsEditable(col), grdInventory->ColContentsFormat(col)))
        return false;
    // The pieces go onto the count as stored: a count the row only shows,
    // which a command in doubt may have changed, is shown as stored first
    // (where the dealer database cannot say that, nothing is added).
    if (const int32_t id = rowID(grdInventory, row); id > 0 && !grdInventory->CellIsTyped(row, col) &&
                                                     !isCellBeingTyped(grdInventory, row, col)) {
        if (const auto length = CurrentProduct->Lengths().Item(CLengthsCollection::keyOf(id))) {
            // A save whose outcome is in doubt is settled first, because the stored count read in
            // the next line depends on it. A cell the operator has typed into does not come this
            // way; the pieces are then added to what was typed.
            length->settleOwnSave();
            const QString stored = lengthRowText(*length, modeOf(*CurrentProduct), *app_).split(QLatin1Char('\t')).value(col);
            if (grdInventory->TextMatrix(row, col) != stored) {
                // An open editor still holds the former count, so it is closed before the cell
                // gets the stored one; the row is then recalculated so that the available count
                // and the colour match.
                if (grdInventory->inEditMode())
                    grdInventory->CloseCell();
                grdInventory->setTextMatrix(row, col, stored);
                RecalcInventoryRow(row, true);
            }
        }
    }
    frmAddSubtractInv& dialog = AddSubtractInvForm();
    dialog.LoadFormParameters(sPlusMinus, CurrentProduct->PiecesPerBundle());
    {
        // The count's cell takes the keys again.
        SubWindowGuard aside(*window(), SubWindowGuard::While::Enabled);
        aside.focusAfter(grdInventory);
        dialog.exec();
    }
    const int16_t value = dialog.AddValue();
    if (value == 0) {
        // Nothing added (Escape): the cell closes with its stored count, so
        // that a digit typed next does not quietly replace the count.
        grdInventory->CloseCell();
        return true;
    }
    // A change that quickChangeKeepsCount turns down gives a beep and leaves the count as it is;
    // the operator can press the sign again and enter another number.
    if (quickChangeKeepsCount(grdInventory->Text(), value))
        grdInventory->AddValue(value);
    else
        QApplication::beep();
    return true;
}

void InventoryTab::ShowInventoryTotals() {
    // Totals are shown for cuttable groups only, and need a current product; a double click
    // elsewhere does nothing.
    if (!CurrentProductGroup || !CurrentProductGroup->IsCuttable() || !CurrentProduct)
        return;
    const InventoryTotals totals = totalsOf(*CurrentProduct);
    // The totals are kept in inches and turned into the operator's output unit here. The variable
    // read only serves as the place FormattedOutput writes its number to; the text it returns is
    // what the window shows.
    auto text = [this](double inches) {
        double read = 0;
        return FormattedOutput(numberText(inches, 15), app_->OutputUnitType(), DefaultInput::Inches, read, app_->notifier());
    };
    const SubWindowGuard aside(*window(), SubWindowGuard::While::Enabled);
    frmInvTotals box(window());
    box.setProductName(CurrentProduct->Name());
    box.setAvailable(text(totals.available));
    box.setInStock(text(totals.inStock));
    box.setAllocated(text(totals.allocated));
    box.setOnOrder(text(totals.onOrder));
    box.exec();
}

void InventoryTab::chkShowInventory_Click() {
    try {
        BusyPointer busy(app_->prompter());
        app_->prompter().letEventsRun();
        {
            // The grids are emptied first, without row handling, while the current group and
            // product stay set. RefreshInventoryTab takes their ids from there and returns to them
            // if they pass the new filter.
            const QuietMoves quiet(invMoving_);
            grdProductGroups->setRows(1);
            grdProducts->setRows(1);
            grdInventory->setRows(1);
        }
        RefreshInventoryTab(true);
        // Saved after the refresh: if that fails, the exception skips this line and the stored
        // setting stays as it was.
        app_->SaveDefault(kWithInvOnly, chkShowInventory->isChecked() ? 1 : 0);
    } catch (const std::exception& e) {
        app_->Error().Handle(QStringLiteral("chkShowInventory_Click"), e);
    }
    app_->prompter().letEventsRun();
}

void InventoryTab::cmdViewOrders_Click() {
    CApplication& app = *app_;
    const auto op = app.Operator();
    // The rights are checked here as well as on the button, and nothing opens without an operator,
    // whose id is needed for the lock.
    if (!op || !op->InvRights() || !app.TrackProductsOnOrder())
        return;
    const SubWindowGuard aside(*window());
    // The lock is taken before anything is saved or opened. If it is not granted, the operator is
    // told and the tab is left alone. ClearDBLock below has to be given the same numbers and
    // operator, or this lock would remain.
    if (!SetDBLock(app, 3, 3, op->OperatorID())) {
        app.prompter().message(app.ErrMsg(352), app.AppName(), Prompter::Icon::Information);
    } else {
        {
            BusyPointer busy(app.prompter());
            // A stock length still being edited is saved first, so that the order window works
            // with the counts the operator has typed.
            UpdateInventory(grdInventory->Row());
        }
        {
            frmPO dialog(app, host_.reportRunner(), window());
            // The order window asks for a product through this function, which runs the product
            // list over the window that asked. A cancelled list gives a pair of null pointers,
            // which stands for no choice.
            dialog.setProductPicker([&app](QWidget* owner) -> std::pair<std::shared_ptr<CProduct>, std::shared_ptr<CLength>> {
                frmProducts picker(app, owner);
                picker.exec();
                if (picker.Canceled())
                    return {nullptr, nullptr};
                return {picker.SelectedProduct(), picker.SelectedLength()};
            });
            // The window runs commands of its own: while it waits for the
            // operator, what is learned late is taken in and shown.
            const CoreContext::WindowOpen open(app);
            dialog.exec();
        }
        ClearDBLock(app, 3, 3, op->OperatorID());
        // The catalogue read again, with the stock the window received or
        // booked; where the server is away, the tab stays as it is and shows
        // what is stored once it answers.
        RefreshInventoryTab(false);
        host_.updateTabCaptions();
    }
}

void InventoryTab::cmdPrintInv_Click() { host_.showInventoryReport(); }
}  // namespace plankora
