#pragma once

#include "MainWindowTab.h"

#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace plankora {

class CApplication;
class CEntity;
class CLength;
class CProduct;
class CProductGroup;
class MainWindowRights;
class frmAddSubtractInv;

// The inventory tab: product groups, their products and the products' stock
// lengths, edited in the grids' rows. What needs no widgets (a row's
// arithmetic and saving, the buttons' rules) is in InventoryTabModel.h.
class InventoryTab : public MainWindowTab {
    Q_OBJECT
public:
    InventoryTab(CApplication& app, MainWindowHost& host, QWidget* parent);
    ~InventoryTab() override;

    // Fills the tab when it is the first one shown.
    void load() override;
    // The first visit restores the filter and fills the groups; later ones
    // refill from the cached catalogue.
    void enter() override;
    void refreshData() override { RefreshInventoryTab(false); }
    // Shown, the tab reads its groups again; hidden, its next refill does.
    void readAgain() override;
    // The grids follow what is stored: counts, stock lengths, products and
    // groups added or deleted, rows kept after all; typed cells stay.
    void showStored() override;
    void afterDefaults(bool planChanged) override;
    void setupGrids() override;
    std::vector<std::pair<ctlEditableFlexGrid*, QString>> savedGrids() const override;
    QString helpPage() const override { return QStringLiteral("inventory.html"); }

    // The unit typed lengths are read in when they name none.
    void setLengthUnits(int unit);
    // Which columns the operator may edit, and whether Track Product On
    // Order shows.
    void applyRights(const MainWindowRights& rights);

    // The group and product of the selected rows.
    const std::shared_ptr<CProductGroup>& currentProductGroup() const { return CurrentProductGroup; }
    const std::shared_ptr<CProduct>& currentProduct() const { return CurrentProduct; }
    // Refills the tab keeping the selected group and product where they are
    // still listed; false reloads the groups from the database first.
    void RefreshInventoryTab(bool bKeepCachedGroups);
    // The quick change of the current count by pieces or bundles ("+" or
    // "-"); false when the cell takes none.
    bool AddSubtractInventory(const QString& sPlusMinus);

private:
    void buildTab();
    void connectTab();

    void FillProductGroupsGrid();
    void FillProductsGrid();
    void FillInventoryGrid();
    void RecalcInventoryRow(int32_t lRow, bool bResetColor);
    // The row shows the stock length as it is held (what is stored), its
    // typed cells forgotten.
    void showLengthRow(int32_t lRow, const CLength& length);
    // A row of a list as the catalogue holds it: its id, and its cells from
    // column 1 on.
    struct ListedRow {
        int32_t id;
        QStringList cells;
    };
    // The grid's rows brought in line with the list without refilling it
    // (see InventoryTab.cpp).
    void showListed(ctlEditableFlexGrid* grid, const std::vector<ListedRow>& listed);
    // The catalogue's groups, products and stock lengths as stored: those
    // whose delete was kept after all go from their lists.
    void settleCatalogue();
    // Save one edited row; true when it is saved or needs no saving.
    bool UpdateProductGroup(int32_t lRow);
    bool UpdateProducts(int32_t lRow);
    bool UpdateInventory(int32_t lRow);
    // How a row whose save failed is shown once the operator is told why.
    enum class FailedRow { Refused, NotSaved, MayBeSaved, FateUnknown };
    static FailedRow failedRowOf(const std::exception& error);
    void keepUnsaved(ctlEditableFlexGrid* grid, int32_t lRow, FailedRow failed);
    bool showFailedRow(FailedRow failed, ctlEditableFlexGrid* grid, int32_t lRow);
    // The object a row without a key saves: the one its last save failed
    // with while what is stored was not known (the row kept as typed), so
    // that a save kept after all is taken as stored by it rather than
    // refused as another row's or stored twice; else a new one of make.
    template <class T, class Make>
    std::shared_ptr<T> newRowObject(const ctlEditableFlexGrid* grid, int32_t lRow, Make make);
    void keepNewRowObject(const ctlEditableFlexGrid* grid, int32_t lRow, std::shared_ptr<CEntity> object);
    void ShowInventoryTotals();
    // The quantity pop-up, one for the window's life.
    frmAddSubtractInv& AddSubtractInvForm();

    void cmdAddProdGroup_Click();
    void cmdEditProdGroup_Click();
    void cmdDelProdGroup_Click();
    void cmdAddProducts_Click();
    void cmdEditProducts_Click();
    void cmdDelProducts_Click();
    void cmdAddInv_Click();
    void cmdEditInv_Click();
    void cmdDelInv_Click();
    void chkShowInventory_Click();
    void cmdViewOrders_Click();
    void cmdPrintInv_Click();

    void grdProductGroups_RowColChange();
    void grdProducts_RowColChange();
    void grdInventory_RowColChange();
    void grdProductGroups_GotFocus();
    void grdProducts_GotFocus();
    void grdInventory_GotFocus();
    void grdProductGroups_Validate();
    void grdProducts_Validate();
    void grdInventory_Validate();
    void grdInventory_UpdateRow(int32_t lRow);
    void grdInventory_KeyDown(int& keyCode, int& shift);
    void grdInventory_KeyPress(int& keyAscii);
    // Makes the row current without the grid's own row-change notice, then
    // runs the grid's row-change handling.
    void selectInventoryRow(ctlEditableFlexGrid* grid, int row);
    // After a refused save: the grid refilled and the row made current again
    // where it still stands.
    void refillAfterRefusal(ctlEditableFlexGrid* grid, int row);
    bool saveRowLeft(ctlEditableFlexGrid* grid);
    void openNameCell(ctlEditableFlexGrid* grid, int row);
    void emptyInvGrid(ctlEditableFlexGrid* grid);
    // Drops the last row when it is a new one not saved, without the
    // row-change handling.
    void dropUnsavedLastRow(ctlEditableFlexGrid* grid);
    void setInvButtons(std::initializer_list<QPushButton*> buttons, bool enabled);
    bool invRights() const;
    bool invRowIsNew(ctlEditableFlexGrid* grid, int row);

    CApplication* app_;
    MainWindowHost& host_;
    std::shared_ptr<CProductGroup> CurrentProductGroup;
    std::shared_ptr<CProduct> CurrentProduct;
    struct UnsavedNewRow {
        const ctlEditableFlexGrid* grid;
        int32_t row;
        std::shared_ptr<CEntity> object;
    };
    std::vector<UnsavedNewRow> unsavedNewRows_;  // newRowObject
    // Whether the stock length whose row was entered last was low.
    bool CurrentLengthIsLow = false;
    // How grdInventory showed its last product: 0 not yet, 1 by name, 2 by length.
    int16_t iInvDisplayMode = 0;
    int invMoving_ = 0;   // the tab's own code moves a grid's current row
    int invRefills_ = 0;  // counts the grids' refills
    bool invVisited_ = false;
    frmAddSubtractInv* addSubtractInv_ = nullptr;

    // ---- controls ----
    QGroupBox *Frame1, *Frame2, *Frame3;
    ctlEditableFlexGrid *grdProductGroups, *grdProducts, *grdInventory;
    QPushButton *cmdAddProdGroup, *cmdEditProdGroup, *cmdDelProdGroup;
    QPushButton *cmdAddProducts, *cmdEditProducts, *cmdDelProducts;
    QPushButton *cmdAddInv, *cmdEditInv, *cmdDelInv;
    QCheckBox* chkShowInventory;
    QPushButton *cmdViewOrders, *cmdPrintInv;
};

}  // namespace plankora
