#pragma once

#include "ImportSettings.h"

#include <QDialog>

#include <memory>

class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace plankora {

class COrder;
class ModelContext;

// The product-type and use filter of the job import: the operator sets the
// import switches while seeing which items of the order they let through.
class frmSelectImportProducts : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectImportProducts(ModelContext& context, QWidget* parent = nullptr);
    ~frmSelectImportProducts() override;

    // The order whose items are listed (the import dialog passes a copy
    // holding every translated item of the checked levels).
    void setCurrentOrder(std::shared_ptr<COrder> order);
    ImportProductFilter& filter() { return filter_; }

    QGroupBox* fraFilter;
    QLabel* lblLabel1;  // product types
    QLabel* lblLabel2;  // uses
    QLabel* lblLabel3;  // selected products
    QListWidget* lstProductType;
    QListWidget* lstUsage;
    QListWidget* lstSelectedProducts;
    QPushButton* cmdSaveFilter;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

private:
    void LoadFilterLists();
    void listChanged(QListWidgetItem* item);
    void ListSelectedProducts();

    ModelContext& context_;
    ImportProductFilter filter_;
    bool loading_ = false;
};

}  // namespace plankora
