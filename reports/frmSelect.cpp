/*
 * Lets the user pick nodes from a tree and lists the chosen ones in a grid, while SelectModel
 * holds the choice. The constructor sets the mode, loads the model and builds the tree, headings
 * and widths from it. Keys stored in the tree items, and the first cell of a grid row, tell the
 * model what the user means; after an add or a remove the grid is rebuilt from the model's rows.
 * OK stores the choice before the dialog closes, and both OK and Cancel pass through done, which
 * saves the column widths.
 */
#include "frmSelect.h"

#include "core/context/CError.h"

#include "app/CApplication.h"
#include "core/context/AppSettings.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <map>

namespace plankora::reports {

namespace {

const QString kWidthsSetting = QStringLiteral("frmSelect_grdItems");

// The list's columns in twips for the stored widths; a column of width 0 is
// hidden.
class ItemColumns : public GridColumns {
public:
    explicit ItemColumns(QTableWidget& grid) : grid_(grid) {}
    int32_t Cols() const override { return grid_.columnCount(); }
    // A twip is 1/1440 inch, so 100 pixels at 96 dpi give 1500 twips. A hidden column reports 0,
    // which setColWidth turns back into a hidden column.
    int32_t ColWidth(int32_t col) const override {
        return grid_.isColumnHidden(col) ? 0 : grid_.columnWidth(col) * 1440 / dpi();
    }
    // Division drops the fraction: 1000 twips at 96 dpi become 66 pixels, which read back as 990
    // twips and then stay at that value.
    void setColWidth(int32_t col, int32_t twips) override {
        grid_.setColumnHidden(col, twips <= 0);
        if (twips > 0)
            grid_.setColumnWidth(col, twips * dpi() / 1440);
    }

private:
    // Falls back to 96 so that ColWidth never divides by zero.
    int dpi() const { return grid_.logicalDpiX() > 0 ? grid_.logicalDpiX() : 96; }
    QTableWidget& grid_;
};

}  // namespace

frmSelect::frmSelect(CApplication& app, int32_t mode, QWidget* parent) : QDialog(parent), model_(app) {
    const auto command = [&prompter = app.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmSelect"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The mode has to be set before Load, and both must precede the rest, since caption, nodes,
    // headings and widths are all read from the model below.
    model_.setMode(mode);
    model_.Load();
    setWindowTitle(model_.caption());

    trvwSelect_ = new QTreeWidget(this);
    trvwSelect_->setObjectName(QStringLiteral("trvwSelect"));
    trvwSelect_->setHeaderHidden(true);
    trvwSelect_->setAccessibleName(model_.caption());
    std::map<QString, QTreeWidgetItem*> items;
    for (const auto& n : model_.nodes()) {
        // A parent must come before its children in nodes(): a key not met yet looks up as null,
        // and the child would end up at the top level.
        auto* parentItem = n.parentKey.isEmpty() ? nullptr : items[n.parentKey];
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(trvwSelect_);
        item->setText(0, n.text);
        item->setData(0, Qt::UserRole, n.key);
        items[n.key] = item;
        if (!parentItem)
            item->setExpanded(true);
    }
    // Key presses go to the tree while it has the focus, so the dialog has to filter them there.
    trvwSelect_->installEventFilter(this);

    grdItems_ = new QTableWidget(0, static_cast<int>(model_.headings().size()), this);
    grdItems_->setObjectName(QStringLiteral("grdItems"));
    grdItems_->setAccessibleName(QStringLiteral("Chosen"));
    grdItems_->setHorizontalHeaderLabels(model_.headings());
    grdItems_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grdItems_->verticalHeader()->hide();
    grdItems_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItems_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItems_->setSelectionMode(QAbstractItemView::SingleSelection);
    {
        ItemColumns columns(*grdItems_);
        // The model's widths go in first; in Lengths mode the stored ones are then applied over
        // them.
        const auto widths = model_.widths();
        for (size_t i = 0; i < widths.size(); ++i)
            columns.setColWidth(static_cast<int32_t>(i), widths[i]);
        if (model_.Mode() == SelectModel::Lengths)
            SetGridColWidths(columns, GetAppSetting(kWidthsSetting));
    }

    cmdAdd_ = new QPushButton(app.GetMessage(11114), this);
    cmdAdd_->setObjectName(QStringLiteral("cmdAdd"));
    cmdDelete_ = new QPushButton(app.GetMessage(11102), this);
    cmdDelete_->setObjectName(QStringLiteral("cmdDelete"));
    auto* cmdOK = new QPushButton(app.GetMessage(2), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(app.GetMessage(3), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* frame = new QGroupBox(this);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->addWidget(grdItems_, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(cmdAdd_);
    side->addWidget(cmdDelete_);
    side->addStretch();
    frameLayout->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(trvwSelect_, 3);
    layout->addWidget(frame, 2);
    layout->addLayout(bottom);
    resize(560, 520);

    // Clicking the item that is already current does not emit currentItemChanged, so this signal
    // is needed too. A click on another item emits both, and NodeClick then runs twice with the
    // same key.
    connect(trvwSelect_, &QTreeWidget::itemClicked, this, command([this](QTreeWidgetItem* item) {
        model_.NodeClick(item->data(0, Qt::UserRole).toString());
        syncButtons();
    }));
    // Covers moves by keyboard. The item is null when the tree no longer has a current one.
    connect(trvwSelect_, &QTreeWidget::currentItemChanged, this, command([this](QTreeWidgetItem* item) {
        if (item) {
            model_.NodeClick(item->data(0, Qt::UserRole).toString());
            syncButtons();
        }
    }));
    connect(trvwSelect_, &QTreeWidget::itemDoubleClicked, this, command([this](QTreeWidgetItem* item) { trvwSelect_DblClick(item); }));
    connect(cmdAdd_, &QPushButton::clicked, this, command([this] { cmdAdd_Click(); }));
    connect(cmdDelete_, &QPushButton::clicked, this, command([this] { cmdDelete_Click(); }));
    connect(grdItems_, &QTableWidget::currentCellChanged, this, command([this] {
        model_.ListRowChanged(currentRowKey());
        syncButtons();
    }));
    // The choice is stored before accept, so it is in place when exec() returns to the caller; if
    // OK() throws, accept is not reached.
    connect(cmdOK, &QPushButton::clicked, this, command([this] {
        model_.OK();
        accept();
    }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));
    syncButtons();
}

QString frmSelect::selectedKey() const {
    const auto* item = trvwSelect_->currentItem();
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

// The text in column 0 serves as the row's key for ListRowChanged and Remove, so the model's rows
// must keep their key in that position. Without a current row the result is empty.
QString frmSelect::currentRowKey() const {
    const int row = grdItems_->currentRow();
    const auto* cell = row >= 0 ? grdItems_->item(row, 0) : nullptr;
    return cell ? cell->text() : QString();
}

void frmSelect::syncButtons() {
    cmdAdd_->setEnabled(model_.addEnabled());
    cmdDelete_->setEnabled(model_.removeEnabled());
}

void frmSelect::FillItemsGrid() {
    // The rows are copied before the grid is emptied, because losing the current row emits
    // currentCellChanged, whose handler calls the model.
    const auto rows = model_.rows();
    grdItems_->setRowCount(0);
    for (const auto& r : rows) {
        const int row = grdItems_->rowCount();
        grdItems_->insertRow(row);
        // Stops at the shorter of the two: a row of five values in a grid of three columns shows
        // the first three, and a short row leaves its last cells empty.
        for (int c = 0; c < r.size() && c < grdItems_->columnCount(); ++c)
            grdItems_->setItem(row, c, new QTableWidgetItem(r[c]));
    }
}

// Works on the tree's current item, then returns the focus to the tree so the user can go on
// picking.
void frmSelect::cmdAdd_Click() {
    model_.AddSelectedNode(selectedKey());
    FillItemsGrid();
    trvwSelect_->setFocus();
}

void frmSelect::cmdDelete_Click() {
    // The key has to be read before the refill, which discards the current row.
    model_.Remove(currentRowKey());
    FillItemsGrid();
    grdItems_->setFocus();
    syncButtons();
}

// Top-level nodes only open and close; nodes below them are added. The double-click has already
// made the item current, which is where cmdAdd_Click looks for it.
void frmSelect::trvwSelect_DblClick(QTreeWidgetItem* item) {
    if (!item || !item->parent())
        return;
    // The tree turns the node over itself on a double-click.
    cmdAdd_Click();
}

bool frmSelect::eventFilter(QObject* watched, QEvent* event) {
    // Space turns the selected node over.
    if (watched == trvwSelect_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (auto* item = trvwSelect_->currentItem())
            item->setExpanded(!item->isExpanded());
        // Space is consumed even without a current item, so the tree's own handling of that key
        // does not run.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// QDialog's accept and reject both end here, so one override covers OK, Cancel and Escape.
void frmSelect::done(int result) {
    ItemColumns columns(*grdItems_);
    SaveAppSetting(kWidthsSetting, GetGridColWidths(columns));
    QDialog::done(result);
}

}  // namespace plankora::reports
