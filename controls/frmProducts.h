#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QPushButton;

namespace plankora {

class CLength;
class CProduct;
class CProductGroup;
class ModelContext;
class ctlEditableFlexGrid;

// The choice of a product, and for a product of a group that is not cut to
// length one of its stock lengths, without widgets. Three lists stand side
// by side: groups, the products of the current group and the stock lengths
// of the chosen product. Each row carries the 1-based position of its object
// in the collection it was listed from; row 0 is the heading, and a list
// whose heading row is current has no current object.
//
// It reads the catalogue objects of the context and changes none of them.
class ProductPicker {
public:
    struct Row {
        QString text;
        int32_t datum = 0;
    };
    struct List {
        std::vector<Row> rows;
        int current = 0;  // 0: the heading row
        int version = 0;  // counts refills, so a view knows when to redraw
        int dataRows() const { return static_cast<int>(rows.size()); }
        bool onData() const { return current >= 1 && current <= dataRows(); }
        int32_t currentDatum() const { return onData() ? rows[static_cast<size_t>(current - 1)].datum : 0; }
        int rowOf(int32_t datum) const;
    };

    explicit ProductPicker(ModelContext& context);

    // The steps of loading: the check box as last left, the groups, and the
    // group and product last chosen.
    void Load();
    // The end of a use, whatever ended it (Cancel too): the group and the
    // product where the operator was come back at the next use.
    void Unload();

    bool ShowInventory() const { return showInventory_; }
    // Re-filters all three lists, keeping the current group and product
    // where they are still listed, and remembers the box.
    void setShowInventory(bool show);

    void GroupRowChanged(int row);
    void ProductRowChanged(int row);
    void LengthRowChanged(int row);

    const List& groups() const { return groups_; }
    const List& products() const { return products_; }
    const List& lengths() const { return lengths_; }
    bool LengthsEnabled() const { return lengthsEnabled_; }
    // The stock-length list is shown only for a group that is not cut.
    bool LengthsVisible() const;
    QString LengthHeading() const { return lengthHeading_; }
    bool OkEnabled() const { return okEnabled_; }

    std::shared_ptr<CProductGroup> CurrentGroup() const { return group_; }
    // The chosen stock length, or none; with none chosen and rows listed, the
    // current row is chosen first.
    std::shared_ptr<CLength> SelectedLength();
    std::shared_ptr<CProduct> SelectedProduct();

private:
    void FillGroupsGrid();
    void FillProductsGrid();
    void FillInventoryGrid();
    static void clear(List& list);
    std::optional<int16_t> storedPosition(const QString& key);

    ModelContext& context_;
    bool showInventory_ = false;
    List groups_, products_, lengths_;
    bool lengthsEnabled_ = false;
    bool okEnabled_ = false;
    QString lengthHeading_;
    std::shared_ptr<CProductGroup> group_;
    std::shared_ptr<CProduct> product_;
    std::shared_ptr<CLength> length_;
};

// The dialog in which the operator picks a catalogue product and, for a
// product of a group that is not cut to length, one of its stock lengths.
// OK and Cancel only hide it; the caller reads Canceled, SelectedLength and
// SelectedProduct, then drops it, which stores the remembered choices.
class frmProducts : public QDialog {
    Q_OBJECT
public:
    explicit frmProducts(ModelContext& context, QWidget* owner = nullptr);
    ~frmProducts() override;

    std::shared_ptr<CLength> SelectedLength() { return picker_.SelectedLength(); }
    bool Canceled() const { return canceled_; }
    std::shared_ptr<CProduct> SelectedProduct() { return picker_.SelectedProduct(); }
    ProductPicker& picker() { return picker_; }

    ctlEditableFlexGrid* grdGroups;
    ctlEditableFlexGrid* grdProducts;
    ctlEditableFlexGrid* grdInv;
    QCheckBox* chkShowInventory;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void reject() override;

private:
    void cmdOK_Click();
    void chkShowInventory_Click();
    // Brings the grids and buttons in line with the picker.
    void sync();
    void syncGrid(ctlEditableFlexGrid& grid, const ProductPicker::List& list, int& shownVersion);
    void gridGotFocus(ctlEditableFlexGrid& grid, int lastRowThatCounts, void (ProductPicker::*handler)(int));
    void ArrangeForm();

    ModelContext& context_;
    ProductPicker picker_;
    bool canceled_ = false;
    bool syncing_ = false;
    int groupsShown_ = -1, productsShown_ = -1, lengthsShown_ = -1;
};

}  // namespace plankora
