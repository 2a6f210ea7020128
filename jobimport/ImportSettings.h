#pragma once

// What the import dialog and the product filter remember between uses, and
// the filter's own state without its widgets.

#include "JobImport.h"

#include "core/context/CoreContext.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace plankora {

class COrder;
class ModelContext;

// The import dialog's four settings in the workstation's user defaults. A
// key that is not stored leaves the value as the dialog is designed: both
// comment boxes unchecked, "All", "Total Length".
struct ImportDialogSettings {
    bool jobComments = false;
    bool levelComments = false;
    bool allProducts = true;
    bool totalLength = true;

    static ImportDialogSettings load(CoreContext& context);
    void save(CoreContext& context) const;
};

// The product-type and use lists of the filter dialog over the import
// switches, and the items of an order that pass them.
class ImportProductFilter {
public:
    struct Entry {
        QString text;
        ImportSwitch which;
        bool checked = false;
    };

    explicit ImportProductFilter(ModelContext& context);
    ~ImportProductFilter();

    // Loads the stored switches and fills both lists from them.
    void LoadFilterLists();
    const std::vector<Entry>& productTypes() const { return productTypes_; }
    const std::vector<Entry>& usages() const { return usages_; }
    void setProductTypeChecked(int index, bool checked);
    void setUsageChecked(int index, bool checked);

    // The order whose items are shown; the filter works on a copy.
    void setCurrentOrder(std::shared_ptr<COrder> order);
    // The lists become the switches.
    void StoreFilter();
    // StoreFilter, then the current order's items that pass the filter.
    void ApplyFilter();
    // One line per item that passes.
    QStringList selectedProductLines() const { return lines_; }
    // StoreFilter, then the switches become the stored defaults.
    void SaveFilter();

private:
    QString line(const COrderDetail& item) const;

    ModelContext& context_;
    std::vector<Entry> productTypes_, usages_;
    std::shared_ptr<COrder> current_;
    std::unique_ptr<COrder> work_;
    QStringList lines_;
};

}  // namespace plankora
