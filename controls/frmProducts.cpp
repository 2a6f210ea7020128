/*
 * Lets the operator choose a product group, a product and, where the group is not cuttable, one of
 * the product's lengths. ProductPicker holds the choice and its rules in three row lists;
 * frmProducts passes grid events to it and then calls sync() to copy the result back to the
 * widgets. Choosing a row cascades: a group fills the products and takes the first, and a product
 * of a group that is not cuttable does the same with its lengths. The filter and the last
 * positions are kept as stored defaults between uses.
 */
#include "frmProducts.h"

#include "core/context/CError.h"

#include "GridColumnWidths.h"
#include "Twips.h"
#include "ctlEditableFlexGrid.h"
#include "core/text/LengthText.h"
#include "core/text/NumberRules.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace plankora {

namespace {

// These keys name stored values, so renaming one loses what was remembered. The last two hold
// one-based positions in the model's collections, not database IDs.
const QString kWithInvOnly = QStringLiteral("frmProduct_WithInvOnly");
const QString kGroupPosition = QStringLiteral("frmProduct_ProdGroupID");
const QString kProductPosition = QStringLiteral("frmProduct_ProductID");

}  // namespace

// Gives the one-based grid row of a datum, or 0, the heading row, when it is not listed. With data
// 2, 5 and 7, rowOf(5) is 2.
int ProductPicker::List::rowOf(int32_t datum) const {
    for (int i = 0; i < dataRows(); ++i) {
        if (rows[static_cast<size_t>(i)].datum == datum)
            return i + 1;
    }
    return 0;
}

ProductPicker::ProductPicker(ModelContext& context) : context_(context) {
    lengthHeading_ = context_.GetMessage(3009);
}

// Raising the version is what makes syncGrid refill the grid, so a list is always emptied through
// here before new rows are added.
void ProductPicker::clear(List& list) {
    list.rows.clear();
    list.current = 0;
    ++list.version;
}

// A missing value, a text that is no whole number, or one outside the 16-bit range counts as
// nothing stored: " 12 " gives 12, "40000" gives none.
std::optional<int16_t> ProductPicker::storedPosition(const QString& key) {
    QVariant stored;
    if (!context_.GetDefault(key, false, stored))
        return std::nullopt;
    bool ok = false;
    const int value = stored.toString().trimmed().toInt(&ok);
    if (!ok || value < INT16_MIN || value > INT16_MAX)
        return std::nullopt;
    return static_cast<int16_t>(value);
}

// The order matters: the filter decides which rows exist, the group decides which products are
// listed, and only then can the stored product be looked up. A stored position that is no longer
// listed is passed over, leaving the selection as it was.
void ProductPicker::Load() {
    BusyPointer busy(context_.prompter());
    if (const auto stored = storedPosition(kWithInvOnly); stored && (*stored != 0) != showInventory_)
        setShowInventory(*stored != 0);
    // Changing the filter above has already filled the groups, so they are filled here only if
    // that did not happen.
    if (groups_.rows.empty())
        FillGroupsGrid();
    lengthsEnabled_ = false;
    if (const auto group = storedPosition(kGroupPosition)) {
        if (const int row = groups_.rowOf(*group))
            GroupRowChanged(row);
    }
    if (const auto product = storedPosition(kProductPosition)) {
        if (const int row = products_.rowOf(*product))
            ProductRowChanged(row);
    }
}

// A list without a current data row leaves its stored position unchanged. The product position
// counts within its group, so it means something only together with the group position.
void ProductPicker::Unload() {
    if (groups_.onData())
        context_.SaveDefault(kGroupPosition, groups_.currentDatum());
    if (products_.onData())
        context_.SaveDefault(kProductPosition, products_.currentDatum());
    group_.reset();
    product_.reset();
    length_.reset();
}

void ProductPicker::FillGroupsGrid() {
    clear(groups_);
    group_.reset();
    product_.reset();
    okEnabled_ = false;
    auto& all = context_.ProductGroups();
    const int count = all.Count();
    for (int i = 1; i <= count; ++i) {
        const auto& group = all.itemAt(i - 1);
        // The datum is the position in the whole collection, not in the filtered list. If only
        // groups 1 and 3 have inventory, grid rows 1 and 2 carry 1 and 3, and lookups still reach
        // the right group.
        if (!showInventory_ || group->HasInventory())
            groups_.rows.push_back({group->Name(), i});
    }
}

void ProductPicker::FillProductsGrid() {
    clear(products_);
    if (!group_)
        return;
    auto& products = group_->Products();
    for (int c = 1; c <= products.Count(); ++c) {
        const auto product = products.itemAt(c - 1);
        // The tab separates the grid's two columns, name and SKU number.
        if (product && (product->HasInventory() || !showInventory_))
            products_.rows.push_back({product->Name() + QLatin1Char('\t') + product->ProductSKUNumber(), c});
    }
}

// Without a product the list stays as it is. Otherwise it is refilled, and its first row is chosen
// so that OK has a length to confirm.
void ProductPicker::FillInventoryGrid() {
    if (!product_)
        return;
    clear(lengths_);
    length_.reset();
    auto& lengths = product_->Lengths();
    if (lengths.Count() == 0) {
        lengthsEnabled_ = false;
        return;
    }
    // The grid is enabled as soon as the product has lengths at all, even if the filter then hides
    // each of them.
    lengthsEnabled_ = true;
    for (int i = 1; i <= lengths.Count(); ++i) {
        const auto length = lengths.itemAt(i - 1);
        if (!length)
            continue;
        // With the filter on, a length stays listed if it is on order, in stock or allocated, or
        // has a reorder level above zero; one of these is enough.
        if (!(length->NumberOnOrder() > 0 || !showInventory_ || length->NumberInStock() > 0 ||
              length->NumberAllocated() > 0 || length->OrderAt() > 0))
            continue;
        QString text;
        // The display setting belongs to the product, so every row sets the same heading. If no
        // row is listed, the heading keeps its previous text.
        if (product_->DisplayInvAsLength()) {
            double inches = 0;
            text = FormattedOutput(singleText(length->Length()), context_.OutputUnitType(), 0, inches);
            lengthHeading_ = context_.GetMessage(3035);
        } else {
            text = length->Name();
            lengthHeading_ = context_.GetMessage(3009);
        }
        lengths_.rows.push_back({text, i});
    }
    if (!lengths_.rows.empty()) {
        LengthRowChanged(1);
        okEnabled_ = true;
    }
}

// Chooses a group and cascades to its first product. The heading row and rows out of range are
// ignored, so a grid event on row 0 changes nothing.
void ProductPicker::GroupRowChanged(int row) {
    if (groups_.rows.empty() || row < 1 || row > groups_.dataRows())
        return;
    BusyPointer busy(context_.prompter());
    groups_.current = row;
    group_ = context_.ProductGroups().itemAt(groups_.currentDatum() - 1);
    product_.reset();
    length_.reset();
    // The lengths are emptied here because choosing a product in a cuttable group does not touch
    // them; the previous group's lengths would otherwise remain.
    clear(lengths_);
    lengthsEnabled_ = false;
    FillProductsGrid();
    if (!products_.rows.empty())
        ProductRowChanged(1);
    // Decided again after the cascade, since a group without products never reaches
    // ProductRowChanged. A cuttable group needs only a product, any other needs a listed length.
    okEnabled_ = group_->IsCuttable() ? !products_.rows.empty() : !lengths_.rows.empty();
}

// In a cuttable group the product alone is enough for OK. Otherwise its lengths are loaded, and OK
// depends on at least one being listed.
void ProductPicker::ProductRowChanged(int row) {
    if (row < 1 || row > products_.dataRows() || !group_)
        return;
    BusyPointer busy(context_.prompter());
    products_.current = row;
    product_ = group_->Products().itemAt(products_.currentDatum() - 1);
    if (group_->IsCuttable()) {
        okEnabled_ = true;
    } else {
        FillInventoryGrid();
        okEnabled_ = !lengths_.rows.empty();
    }
}

void ProductPicker::LengthRowChanged(int row) {
    if (row < 1 || row > lengths_.dataRows() || !product_)
        return;
    lengths_.current = row;
    length_ = product_->Lengths().itemAt(lengths_.currentDatum() - 1);
    okEnabled_ = true;
}

void ProductPicker::setShowInventory(bool show) {
    BusyPointer busy(context_.prompter());
    // Both data are read before the lists are cleared, because clearing resets the current rows.
    const int32_t groupDatum = groups_.currentDatum();
    const int32_t productDatum = products_.currentDatum();
    clear(products_);
    clear(lengths_);
    length_.reset();
    // Must be set before the lists are refilled, as the fill methods read it.
    showInventory_ = show;
    FillGroupsGrid();
    context_.SaveDefault(kWithInvOnly, show ? 1 : 0);
    // Choosing the group again selects its first product; the earlier product then replaces that
    // one if it is still listed. If the filter has removed the group, the product list is empty,
    // nothing is chosen and OK stays off.
    if (groupDatum) {
        if (const int row = groups_.rowOf(groupDatum))
            GroupRowChanged(row);
    }
    if (productDatum) {
        if (const int row = products_.rowOf(productDatum))
            ProductRowChanged(row);
    }
}

bool ProductPicker::LengthsVisible() const { return group_ && !group_->IsCuttable(); }

// Falls back on the current row when no length is held. If that is the heading row,
// LengthRowChanged ignores it and the result is null.
std::shared_ptr<CLength> ProductPicker::SelectedLength() {
    if (lengths_.rows.empty())
        return nullptr;
    if (!length_)
        LengthRowChanged(lengths_.current);
    return length_;
}

// Choosing the current row again also reloads the lengths when the group is not cuttable, so this
// is more than a plain getter.
std::shared_ptr<CProduct> ProductPicker::SelectedProduct() {
    if (!product_ && !products_.rows.empty())
        ProductRowChanged(products_.current);
    return product_;
}

frmProducts::frmProducts(ModelContext& context, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      context_(context),
      picker_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmProducts"));
    setModal(true);
    setWindowTitle(context_.GetMessage(10300));

    // Row 0 is the fixed heading, so data starts at row 1 and grid rows equal the picker's
    // one-based rows.
    const auto makeGrid = [&](const char* name, int cols, int32_t widthTwips) {
        auto* grid = new ctlEditableFlexGrid(this);
        grid->setObjectName(QLatin1String(name));
        grid->setFixedCols(0);
        grid->setCols(cols);
        grid->setRows(1);
        grid->setFixedRows(1);
        grid->setSelectionMode(1);
        grid->setFixedSize(twipsToPixels(widthTwips, *this), twipsToPixels(3600, *this));
        for (int c = 0; c < cols; ++c)
            grid->setColAlignment(c, 1);
        return grid;
    };
    grdGroups = makeGrid("grdGroups", 1, 2700);
    grdGroups->setTextMatrix(0, 0, context_.GetMessage(10301));
    grdGroups->setAccessibleName(context_.GetMessage(10301));
    // The default width comes first so that a restored one can replace it.
    grdGroups->setColWidth(0, grdGroups->WidthTwips() - 300);
    RestoreGridColWidths(QStringLiteral("frmProducts_grdGroups"), *grdGroups);
    grdProducts = makeGrid("grdProducts", 2, 4100);
    grdProducts->setTextMatrix(0, 0, context_.GetMessage(3037));
    grdProducts->setTextMatrix(0, 1, context_.GetMessage(10303));
    grdProducts->setAccessibleName(context_.GetMessage(3037));
    grdProducts->setColWidth(0, 2575);
    grdProducts->setColWidth(1, 1200);
    RestoreGridColWidths(QStringLiteral("frmProducts_grdProducts"), *grdProducts);
    grdInv = makeGrid("grdInv", 1, 2100);
    grdInv->setTextMatrix(0, 0, picker_.LengthHeading());
    grdInv->setColWidth(0, 1800);
    RestoreGridColWidths(QStringLiteral("frmProducts_grdInv"), *grdInv);

    chkShowInventory = new QCheckBox(context_.GetMessage(10304), this);
    chkShowInventory->setObjectName(QStringLiteral("chkShowInventory"));
    cmdOK = new QPushButton(context_.GetMessage(2), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdOK->setEnabled(false);
    cmdCancel = new QPushButton(context_.GetMessage(3), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* grids = new QHBoxLayout;
    grids->addWidget(grdGroups);
    grids->addWidget(grdProducts);
    grids->addWidget(grdInv);
    grids->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkShowInventory);
    bottom->addStretch();
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(grdGroups, grdProducts);
    setTabOrder(grdProducts, grdInv);
    setTabOrder(grdInv, chkShowInventory);
    setTabOrder(chkShowInventory, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    connect(cmdOK, &QPushButton::clicked, this, command([this] { cmdOK_Click(); }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));
    connect(chkShowInventory, &QCheckBox::clicked, this, command([this] { chkShowInventory_Click(); }));
    // Setting rows in sync() raises RowColChange as well. The syncing_ check keeps those events
    // from reaching the picker as if the operator had chosen a row.
    const auto onRow = [this, &command](ctlEditableFlexGrid* grid, void (ProductPicker::*handler)(int)) {
        connect(grid, &ctlEditableFlexGrid::RowColChange, this, command([this, grid, handler] {
            if (syncing_)
                return;
            (picker_.*handler)(grid->Row());
            sync();
        }));
    };
    onRow(grdGroups, &ProductPicker::GroupRowChanged);
    onRow(grdProducts, &ProductPicker::ProductRowChanged);
    onRow(grdInv, &ProductPicker::LengthRowChanged);
    // Clicking the row that is already current changes no row, so the click is handled separately
    // to choose that length.
    connect(grdInv, &ctlEditableFlexGrid::Click, this, command([this] {
        picker_.LengthRowChanged(grdInv->Row());
        sync();
    }));
    connect(grdGroups, &ctlEditableFlexGrid::GotFocus, this,
            command([this] { gridGotFocus(*grdGroups, 0, &ProductPicker::GroupRowChanged); }));
    connect(grdProducts, &ctlEditableFlexGrid::GotFocus, this,
            command([this] { gridGotFocus(*grdProducts, 0, &ProductPicker::ProductRowChanged); }));
    connect(grdInv, &ctlEditableFlexGrid::GotFocus, this, command([this] { gridGotFocus(*grdInv, 1, &ProductPicker::LengthRowChanged); }));
    // A double click confirms only what OK would confirm.
    connect(grdProducts, &ctlEditableFlexGrid::DblClick, this, command([this] {
        if (grdProducts->Rows() > 1 && cmdOK->isEnabled())
            cmdOK_Click();
    }));
    connect(grdInv, &ctlEditableFlexGrid::DblClick, this, command([this] {
        if (grdInv->Rows() > 1 && cmdOK->isEnabled())
            cmdOK_Click();
    }));

    // Loading changes only the picker; the sync afterwards brings its lists, selection and OK
    // state onto the screen.
    picker_.Load();
    sync();
}

frmProducts::~frmProducts() {
    // Every end of the dialog stores where the operator was, after Cancel
    // too; a store that cannot be written loses only what it would remember.
    try {
        // The grids still exist here, because Qt deletes child widgets only after this body has
        // run. One try covers all the saves, so a failure skips those after it.
        picker_.Unload();
        SaveGridColWidths(QStringLiteral("frmProducts_grdGroups"), *grdGroups);
        SaveGridColWidths(QStringLiteral("frmProducts_grdInv"), *grdInv);
        SaveGridColWidths(QStringLiteral("frmProducts_grdProducts"), *grdProducts);
    } catch (const std::exception&) {
    }
}

// Escape ends here too, since QDialog turns that key into reject().
void frmProducts::reject() {
    canceled_ = true;
    QDialog::reject();
}

void frmProducts::cmdOK_Click() {
    if (!picker_.SelectedProduct()) {
        context_.prompter().message(context_.GetMessage(13025), context_.AppName(), Prompter::Icon::Information);
        return;
    }
    canceled_ = false;
    accept();
}

// The sync runs after a failure as well, so the check box and grids show the state the picker
// really reached. The filter is already switched when saving it fails, so the box then stays as
// clicked.
void frmProducts::chkShowInventory_Click() {
    try {
        picker_.setShowInventory(chkShowInventory->isChecked());
    } catch (const std::exception& e) {
        context_.prompter().message(QString::fromStdString(e.what()), context_.AppName(), Prompter::Icon::Warning);
    }
    sync();
}

// Chooses the first row when a grid gets the focus, unless the current row lies beyond
// lastRowThatCounts. With 0, for groups and products, only a grid still on its heading is
// affected; with 1, for lengths, row 1 is chosen again as well.
void frmProducts::gridGotFocus(ctlEditableFlexGrid& grid, int lastRowThatCounts, void (ProductPicker::*handler)(int)) {
    if (syncing_ || grid.Rows() <= 1 || grid.Row() > lastRowThatCounts)
        return;
    (picker_.*handler)(1);
    sync();
}

// Refills the grid only if the list's version differs from the one last shown. Otherwise only the
// current row is moved, and the operator's scroll position is not disturbed by a refill.
void frmProducts::syncGrid(ctlEditableFlexGrid& grid, const ProductPicker::List& list, int& shownVersion) {
    if (shownVersion != list.version) {
        shownVersion = list.version;
        grid.setRows(1);
        for (size_t i = 0; i < list.rows.size(); ++i) {
            grid.AddItem(list.rows[i].text);
            grid.setItemData(static_cast<int>(i) + 1, list.rows[i].datum);
        }
    }
    // Skipped when the row is already right or does not exist in the grid; 0 puts the grid back on
    // its heading.
    if (grid.Row() != list.current && list.current < grid.Rows())
        grid.setRow(list.current);
}

// Copies one way, from picker to widgets. It has to follow every picker call that may change
// state, or the screen and the choice drift apart.
void frmProducts::sync() {
    syncing_ = true;
    {
        const QSignalBlocker quiet(chkShowInventory);
        chkShowInventory->setChecked(picker_.ShowInventory());
    }
    syncGrid(*grdGroups, picker_.groups(), groupsShown_);
    syncGrid(*grdProducts, picker_.products(), productsShown_);
    syncGrid(*grdInv, picker_.lengths(), lengthsShown_);
    // Written on every sync, because the heading can change between products without the grid
    // being rebuilt.
    grdInv->setTextMatrix(0, 0, picker_.LengthHeading());
    grdInv->setEnabled(picker_.LengthsEnabled());
    cmdOK->setEnabled(picker_.OkEnabled());
    ArrangeForm();
    syncing_ = false;
}

void frmProducts::ArrangeForm() {
    // The layout sizes the dialog to the grids in use.
    grdInv->setVisible(picker_.LengthsVisible());
}

}  // namespace plankora
