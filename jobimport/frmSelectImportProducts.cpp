/*
 * Shows two lists of switches, product types and uses, and below them the items of an order that
 * pass. The switches and the filtering live in filter_; the window only mirrors them. A change of
 * a check mark goes to filter_ by row number, the filter is applied, and the lower list is filled
 * again. The constructor loads the two switch lists, while the lower one stays empty until
 * setCurrentOrder is called. Closing with OK or Cancel makes no difference to the switches, and
 * only the save button calls SaveFilter.
 */
#include "frmSelectImportProducts.h"

#include "core/context/CError.h"

#include "model/COrder.h"
#include "model/ModelContext.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace plankora {

frmSelectImportProducts::frmSelectImportProducts(ModelContext& context, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), context_(context), filter_(context) {
    const auto command = [&prompter = context_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmSelectImportProducts"));
    setModal(true);

    fraFilter = new QGroupBox(this);
    fraFilter->setObjectName(QStringLiteral("fraFilter"));
    lblLabel1 = new QLabel(fraFilter);
    lblLabel1->setObjectName(QStringLiteral("lblLabel(1)"));
    lstProductType = new QListWidget(fraFilter);
    lstProductType->setObjectName(QStringLiteral("lstProductType"));
    lblLabel1->setBuddy(lstProductType);
    lblLabel2 = new QLabel(fraFilter);
    lblLabel2->setObjectName(QStringLiteral("lblLabel(2)"));
    lstUsage = new QListWidget(fraFilter);
    lstUsage->setObjectName(QStringLiteral("lstUsage"));
    lblLabel2->setBuddy(lstUsage);
    cmdSaveFilter = new QPushButton(fraFilter);
    cmdSaveFilter->setObjectName(QStringLiteral("cmdSaveFilter"));

    auto* filterLayout = new QGridLayout(fraFilter);
    filterLayout->addWidget(lblLabel1, 0, 0);
    filterLayout->addWidget(lstProductType, 1, 0);
    filterLayout->addWidget(lblLabel2, 0, 1);
    // The uses span two rows, which leaves the cell under the product types free for the save
    // button.
    filterLayout->addWidget(lstUsage, 1, 1, 2, 1);
    filterLayout->addWidget(cmdSaveFilter, 2, 0, Qt::AlignBottom);

    lblLabel3 = new QLabel(this);
    lblLabel3->setObjectName(QStringLiteral("lblLabel(3)"));
    lstSelectedProducts = new QListWidget(this);
    lstSelectedProducts->setObjectName(QStringLiteral("lstSelectedProducts"));
    lblLabel3->setBuddy(lstSelectedProducts);

    cmdOK = new QPushButton(this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraFilter);
    layout->addWidget(lblLabel3);
    layout->addWidget(lstSelectedProducts, 1);
    layout->addLayout(buttons);
    resize(560, 560);

    // As drawn: the button under the product types before the uses beside them.
    setTabOrder(lstProductType, cmdSaveFilter);
    setTabOrder(cmdSaveFilter, lstUsage);
    setTabOrder(lstUsage, lstSelectedProducts);
    setTabOrder(lstSelectedProducts, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    // itemChanged is sent for every change to an item, including those made by code while the
    // lists are filled. loading_ tells the two apart.
    connect(lstProductType, &QListWidget::itemChanged, this, command([this](QListWidgetItem* item) { listChanged(item); }));
    connect(lstUsage, &QListWidget::itemChanged, this, command([this](QListWidgetItem* item) { listChanged(item); }));
    connect(cmdSaveFilter, &QPushButton::clicked, this, command([this] { filter_.SaveFilter(); }));
    // Both leave the switches as the lists show them.
    connect(cmdOK, &QPushButton::clicked, this, command([this] { accept(); }));
    connect(cmdCancel, &QPushButton::clicked, this, command([this] { reject(); }));

    LoadFilterLists();
}

frmSelectImportProducts::~frmSelectImportProducts() = default;

// Loads the switches into filter_ first, then copies captions and entries into the widgets.
// loading_ is set throughout, because otherwise each row being filled would run listChanged and
// write back into the filter.
void frmSelectImportProducts::LoadFilterLists() {
    loading_ = true;
    filter_.LoadFilterLists();
    cmdOK->setText(context_.GetMessage(2));
    cmdCancel->setText(context_.GetMessage(3));
    setWindowTitle(context_.GetMessage(10100));
    fraFilter->setTitle(context_.GetMessage(10101));
    lblLabel3->setText(context_.GetMessage(10102));
    lblLabel2->setText(context_.GetMessage(10103));
    cmdSaveFilter->setText(context_.GetMessage(10104));
    lblLabel1->setText(context_.GetMessage(10105));
    // Rows are added in the order of the entries, and listChanged later uses the row number as the
    // index into filter_. Sorting or hiding entries here would therefore switch the wrong one.
    auto fill = [](QListWidget* list, const std::vector<ImportProductFilter::Entry>& entries) {
        list->clear();
        for (const auto& e : entries) {
            // The item joins the list as it is created, so setting its flags and check state
            // already sends itemChanged.
            auto* item = new QListWidgetItem(e.text, list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
        }
        // Gives the keyboard a starting row; an empty list has none to select.
        if (list->count() > 0)
            list->setCurrentRow(0);
    };
    fill(lstProductType, filter_.productTypes());
    fill(lstUsage, filter_.usages());
    loading_ = false;
}

// The order is shared with the caller, not copied here. The lower list is filled at once from the
// switches as loaded.
void frmSelectImportProducts::setCurrentOrder(std::shared_ptr<COrder> order) {
    filter_.setCurrentOrder(std::move(order));
    ListSelectedProducts();
}

void frmSelectImportProducts::listChanged(QListWidgetItem* item) {
    if (loading_)
        return;
    const bool checked = item->checkState() == Qt::Checked;
    // Both lists use this handler, and the list that owns the item tells which set of switches is
    // meant.
    if (item->listWidget() == lstProductType)
        filter_.setProductTypeChecked(lstProductType->row(item), checked);
    else
        filter_.setUsageChecked(lstUsage->row(item), checked);
    // The filter is applied after the switch is set and before the lines are fetched, so that the
    // list shows the result of this change.
    filter_.ApplyFilter();
    ListSelectedProducts();
}

void frmSelectImportProducts::ListSelectedProducts() {
    // addItems appends, so the former lines have to be removed first.
    lstSelectedProducts->clear();
    lstSelectedProducts->addItems(filter_.selectedProductLines());
}

}  // namespace plankora
