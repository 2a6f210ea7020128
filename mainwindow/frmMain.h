#pragma once

#include "CutRun.h"
#include "MainWindowRights.h"
#include "OrdersTabModes.h"

#include "app/HelpDocument.h"

#include <QDate>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace plankora {

namespace reports {
class ReportRunner;
}
class CApplication;
class CCustLocation;
class CCustomer;
class CCustomersCollection;
class CLength;
class COrder;
class COrderDetail;
class CProduct;
class CProductGroup;
class CutRun;
class ctlEditableFlexGrid;
class frmAddSubtractInv;
class ctlTextBoxPlus;

// The main window: the program's only top-level form once an operator has
// logged in; its end is the end of the run. Three tabs (orders, cut
// optimisation, inventory) with their pages, grids and buttons, and the menus.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // onTerminate releases the application object once the window has done
    // with it.
    frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent = nullptr);
    // Reports run through the runner given here (the templates' own unless set).
    void setReportRunner(std::unique_ptr<reports::ReportRunner> runner);
    ~frmMain() override;

    void Form_Load();
    // Keeps the cut-off date and stores the grids' column widths; it never
    // refuses to close.
    void Form_Unload();
    // The end of the window: the operator's locks go, the dealer database is
    // closed and the application object released.
    void Form_Terminate();

    void LoadCaptions();
    void SetupGrids();
    void SetLengthUnits();
    void ApplyOperatorRights();
    void ApplyInventoryColumnRights();
    void RefreshOperatorRights();
    void UpdateTabCaptions();
    // Enables the main tabs by the flags and the operator's rights.
    void EnableMainTabs(bool orders, bool cut, bool inventory);

    // The main tab's switch: leaving the cut optimisation tab gives back its
    // program-function lock (after asking when undeducted patterns would be
    // lost); entering it takes the lock, and a refusal keeps the old tab.
    void tabMain_Switch(int oldTab, int newTab, bool& cancel);
    // Completed patterns exist and none of the orders to be cut is deducted.
    bool WillCutsBeLost();

    QString helpFile() const { return helpFile_; }
    // The help window, once F1 or Help > Contents opened it.
    frmHelp* helpWindow() const { return help_.window(); }
    // The help page of the current tab, which F1 opens.
    QString helpPageOfCurrentTab() const;
    // Opens the page of the help document (the contents when empty).
    void ShowHelp(const QString& page);
    QDate HistoryCutoffDate() const { return historyCutoffDate_; }
    const MainWindowRights& rights() const { return rights_; }

    // The grids whose widths the window keeps, with their stored names.
    std::vector<std::pair<ctlEditableFlexGrid*, QString>> savedGrids() const;

    // ---- Main tab ----
    QTabWidget* tabMain;
    QWidget *elaOrders, *elaCutOptimization, *elaInventory;

    // ---- Orders ----
    QGroupBox *fraCustomer, *fraLocation, *fraOrder;
    QListWidget *lstCustomer, *lstLocation;
    QPushButton *cmdAddCustomer, *cmdEditCustomer, *cmdDeleteCustomer;
    QPushButton *cmdAddLocation, *cmdEditLocation, *cmdDeleteLocation;
    ctlEditableFlexGrid* grdOrder;
    QPushButton* cmdFind;
    QCheckBox* chkOnlyShowOpenOrders;
    QPushButton *cmdAddOrder, *cmdSaveOrder, *cmdDeleteOrder, *cmdCopyOrder, *cmdCancelOrder;
    QPushButton *cmdOptimizeOrder, *cmdPrint;
    ctlTextBoxPlus* txtHistoryCutoffDate;
    QDateEdit* dtpHistoryCutoffDate;
    QTabWidget* tabOrderInfo;
    QWidget *elaShippingInfo, *elaOrderDetails;
    // shipping information
    QGroupBox *fraCustomerAddress, *fraShipAddress;
    ctlTextBoxPlus *txtCustomerName, *txtLocation, *txtLocationAddress, *txtLocationCity, *txtLocationState,
        *txtLocationZip, *txtLocationPhone, *txtLocationFax;
    QLabel *lblCustAddCustomer, *lblCustAddLocation, *lblCustAddAddress, *lblCustAddCity, *lblCustAddState,
        *lblCustAddZip, *lblCustAddCountry, *lblCustAddPhone, *lblCustAddFax;
    QComboBox* cboLocationCountry;
    QPushButton *cmdSaveCustInfo, *cmdCancelCustInfo, *cmdCustAddCopy;
    ctlTextBoxPlus* txtOrderNumber;
    QLabel* lblOrderNumber;
    QCheckBox* chkAutoNumber;
    QRadioButton *optDate, *optWillCall;
    ctlTextBoxPlus* txtShipDate;
    QDateEdit* dtpShipDate;
    ctlTextBoxPlus *txtShipTo, *txtShippingAddress, *txtShippingCity, *txtShippingState, *txtShippingZip,
        *txtShippingPhone, *txtShippingFax;
    QComboBox* cboShipAddCountry;
    QLabel *lblShipAddShipDate, *lblShipAddShipTo, *lblShipAddAddress, *lblShipAddCity, *lblShipAddState,
        *lblShipAddZip, *lblShipAddCountry, *lblShipAddPhone, *lblShipAddFax;
    // order items
    QLabel *lblQty, *lblLength, *lbtSku, *lblProduct, *lblOrderProduct, *lblStatus, *lblStatusValue;
    ctlTextBoxPlus *txtOrderQty, *txtOrderLength, *txtOrderSku;
    QPushButton* cmdSelectProductForDetail;
    QCheckBox* chkBlocking;
    QPushButton *cmdAddOrderItem, *cmdDeleteOrderItem;
    ctlEditableFlexGrid* grdOrderDetails;
    QPlainTextEdit* txtDescription;
    QGroupBox* fraVelstronImport;
    QListWidget* lstVelstronJob;
    QPushButton* cmdImportJob;

    // ---- Cut optimisation ----
    QGroupBox* fraSelectedOrders;
    ctlEditableFlexGrid* grdSelectedOrders;
    QPushButton *cmdAddToSelectedOrders, *cmdRemoveSelectedOrder;
    QTabWidget* tabCutOptimization;
    QWidget *elaCutOrder, *elaRemainingCuts, *elaCompletedCuts;
    ctlEditableFlexGrid* grdCutOrder;
    QPushButton *cmdCutOptimize, *cmdCutPrefs, *cmdCopyToShipping;
    QPlainTextEdit *txtCutNotes, *txtShippingTicketNotes;
    ctlEditableFlexGrid *grdPatternProd, *grdPatternCuts, *grdInStock, *grdPatternFall;
    QLabel* Label7;
    ctlTextBoxPlus* txtRepeat;
    QWidget* updRepeatPattern;
    QToolButton *updRepeatPatternUp, *updRepeatPatternDown;
    QCheckBox* chkShipWaste;
    QPushButton *cmdClearCurrentCutPattern, *cmdAddToCompleted;
    QLabel *Label6, *Label2, *lblRemainingBlocking, *Label1;
    QListWidget* lstProducts;
    ctlEditableFlexGrid *grdRemainingCuts, *grdRemainingBlocking, *grdRemainingCutInventory;
    QPushButton *cmdAddToPattern, *cmdBlocking;
    ctlTextBoxPlus* txtBlockingLen;
    std::array<QLabel*, 2> lblWaste, lblWasteAmount;
    ctlEditableFlexGrid *grdPull, *grdCuts, *grdCompletedFall;
    QPushButton *cmdRemoveCut, *cmdPrintCuts, *cmdDeduct;

    // ---- Inventory ----
    QGroupBox *Frame1, *Frame2, *Frame3;
    ctlEditableFlexGrid *grdProductGroups, *grdProducts, *grdInventory;
    QPushButton *cmdAddProdGroup, *cmdEditProdGroup, *cmdDelProdGroup;
    QPushButton *cmdAddProducts, *cmdEditProducts, *cmdDelProducts;
    QPushButton *cmdAddInv, *cmdEditInv, *cmdDelInv;
    QCheckBox* chkShowInventory;
    QPushButton *cmdViewOrders, *cmdPrintInv;

    // ---- Menus ----
    QMenu *mnuFile, *mnuReports, *mnuReportsHist, *mnuTools, *mnuHelp;
    QAction *mnuFileUserSecurity, *mnuFileChangePassword, *mnuFileExit;
    QAction *mnuReportsInventory, *mnuReportsHistCuts, *mnuReportsHistPurchases, *mnuReportsHistWaste;
    QAction *mnuToolsDefaults, *mnuFindOrder, *mnuToolsRefreshData;
    QAction *mnuHelpContents, *mnuHelpAbout;

protected:
    void closeEvent(QCloseEvent* event) override;

    // Each tab's behaviour lives in a file of its own; its members are
    // declared in its block below.

public:
    // ======== Orders tab (frmMainOrders.cpp) ========
    // The one routine that changes the orders tab's edit mode (1 browse,
    // 2/3 add/edit customer, 4/5 add/edit location, 6/7 add/edit order) and
    // item sub-mode (1 none, 2 adding, 3 editing an item).
    void SetMode(int32_t newMode, int32_t newItemMode);
    int32_t lMode = 1;
    int32_t lItemMode = 1;
    CCustomersCollection* oCustomers = nullptr;  // the application's customers
    std::shared_ptr<CCustomer> oCustomer;
    std::shared_ptr<CCustLocation> oLocation;
    std::shared_ptr<COrder> oOrder;  // the order shown and edited
    std::shared_ptr<COrderDetail> oOrderDetail;
    std::shared_ptr<CProduct> oItemProduct;
    std::shared_ptr<CLength> oItemLength;

    // Writes the current order's status into its row of the orders grid and
    // enables Print and Optimize Order by it.
    void ShowOrderStatus(int32_t status);
    void UpdateOrderButtons();
    // Reloads every customer and refills the list, keeping the selection.
    void RefreshCustomers();
    void FillCustomerList();
    void FillOrdersGrid();
    void FillOrderDetailsGrid();
    void ShowShippingInfo();
    // Finds an order with the find dialog and opens it.
    void cmdFind_Click();
    // Deletes the current order after asking.
    void DeleteCurrOrder();

private:
    // Hooks of the window's load, unload, tab switch and menus.
    void OrdersTab_Load();
    void OrdersTab_Unload();
    void OrdersTab_Switch(int oldTab, int newTab, bool cancel);
    void OrdersTab_BeforeDefaults();
    void OrdersTab_AfterDefaults();
    void OrdersTab_RefreshData();
    void connectOrdersTab();

    OrdersTabModes::Facts ordersFacts() const;
    void applyOrdersScreen(const OrdersTabScreen& screen);
    void applyItemEntry(const ItemEntryScreen& entry);
    void EnableShippingFields(bool enabled);
    void EnableAddressFields(bool enabled);
    void EnableOrderButtons(bool enabled);
    void EnableCustomerButtons(bool enabled);
    void EnableLocationButtons(bool enabled);
    void EnableOrderInfoTabs(bool shipping, bool items);
    void EnableJobImport(bool enabled);
    void ValidateOrderItemEntry();
    // The messages of a refused save of the current order.
    void showOrderRefusal(int32_t code);

    void BeginBrowse();
    void BeginAddCustomer();
    void BeginEditCustomer();
    void BeginAddLocation();
    void BeginEditLocation();
    void BeginAddOrder();
    void BeginEditOrder();
    void BeginAddItem();
    void BeginEditItem();
    void ClearItemEntry();

    void SelectCustomer();
    void FillLocationList();
    void SelectLocation();
    void ShowLocationAddress();
    void FillCountryCombos();
    void GetDefaultCountry(QComboBox* combo);
    void SelectComboItemData(QComboBox* combo, int32_t itemData);
    void ResetLocationOrders();
    void DeleteCurrentCustomer();
    void DeleteCurrentLocation();
    QString orderRowText(COrder& order);
    QString itemRowText(COrderDetail& item);

    void lstCustomer_Click();
    void lstLocation_Click();
    void cmdSaveCustInfo_Click();
    void cmdCancelCustInfo_Click();
    void cmdEditLocation_Click();
    void grdOrder_Click();
    void cmdSaveOrder_Click();
    void cmdCancelOrder_Click();
    void cmdCopyOrder_Click();
    void cmdCustAddCopy_Click();
    void optDate_Click();
    void optWillCall_Click();
    void chkAutoNumber_Click();
    void chkOnlyShowOpenOrders_Click();
    void dtpHistoryCutoffDate_Change();
    void dtpShipDate_Change();
    void cboLocationCountry_Click();
    void cboShipAddCountry_Click();
    void countryLabels(QComboBox* combo, QLabel* zip, QLabel* state);
    void txtOrderSku_Change();
    void txtOrderLength_Change();
    void txtOrderLength_LostFocus();
    void txtOrderQty_Change();
    void chkBlocking_Click();
    void cmdSelectProductForDetail_Click();
    void cmdAddOrderItem_Click();
    void cmdDeleteOrderItem_Click();
    void grdOrderDetails_Click();
    void cmdImportJob_Click();
    void cmdPrint_Click();

    bool inOrderDetailsClick_ = false;

public:
    // ======== end of the orders tab ========

public:
    // ======== Cut optimisation tab (frmMainCut.cpp) ========
    // The tab's state without widgets: orders to be cut, their locks, the
    // work sets and the pattern built by hand.
    CutRun& cutRun() { return *cutRun_; }
    // Hooks of the frame: leaving the tab (patterns back, locks given back),
    // entering it once its lock is held, and after the defaults dialog.
    void CutTab_Leave();
    void CutTab_Enter();
    // Before the defaults dialog: false when the operator keeps the
    // completed patterns that a change would put back.
    bool CutTab_BeforeDefaults();
    void CutTab_AfterDefaults();
    // The window's unload: the run's locks and objects go.
    void CutTab_Unload();

    void FillSelectedOrdersGrid();
    void RebuildCutOrder();
    void ClearCutOptimizationGrids();
    void ClearCutGrids();
    void FillRemainingProductsList();
    void EnableCutButtons(bool enabled);
    void EnableCutOptimizationPages();
    bool LockOrdersToBeCut();
    void ReleaseOrderLocks();
    void FillCompletedCutGrids();
    void ShowWasteAmount();
    void FillCurrentPatternGrids();
    void FillRemainingCutsGrid();
    void FillRemainingBlockingGrid();
    void FillRemainingInventoryGrid();

    void cmdOptimizeOrder_Click();
    void cmdAddToSelectedOrders_Click();
    void cmdRemoveSelectedOrder_Click();
    void cmdCutOptimize_Click();
    void cmdCutPrefs_Click();
    void cmdDeduct_Click();
    void cmdPrintCuts_Click();
    void cmdCopyToShipping_Click();
    void lstProducts_Click();
    void grdRemainingCuts_DblClick();
    void grdRemainingCutInventory_DblClick();
    void grdRemainingBlocking_DblClick();
    void cmdBlocking_Click();
    void txtBlockingLen_Change();
    void grdPatternCuts_KeyDown(int keyCode);
    void chkShipWaste_Click();
    void cmdClearCurrentCutPattern_Click();
    void cmdAddToCompleted_Click();
    void cmdRemoveCut_Click();
    void updRepeatPattern_UpClick();
    void updRepeatPattern_DownClick();

private:
    void connectCutTab();
    void completedRowSelected(ctlEditableFlexGrid* source);
    void SyncCompletedGrids(ctlEditableFlexGrid* scrolled, ctlEditableFlexGrid* a, ctlEditableFlexGrid* b);
    void setCutWindowEnabled(bool enabled);
    std::unique_ptr<CutRun> cutRun_;
    std::vector<QPointer<QAction>> pausedActions_;  // shortcuts held off during a run
    int currentCutPage_ = 0;
    bool choosingProduct_ = false;

public:

    // ======== end of the cut optimisation tab ========

public:
    // ======== Inventory tab (frmMainInventory.cpp) ========
    // The group and product of the selected rows, and whether the stock
    // length whose row was entered last was low.
    std::shared_ptr<CProductGroup> CurrentProductGroup;
    std::shared_ptr<CProduct> CurrentProduct;
    bool CurrentLengthIsLow = false;
    // How grdInventory showed its last product: 0 not yet, 1 by name, 2 by length.
    int16_t iInvDisplayMode = 0;

    void FillProductGroupsGrid();
    void FillProductsGrid();
    void FillInventoryGrid();
    // Refills the tab keeping the selected group and product where they are
    // still listed; false reloads the groups from the database first.
    void RefreshInventoryTab(bool bKeepCachedGroups);
    void RecalcInventoryRow(int32_t lRow, bool bResetColor);
    // Save one edited row; true when it is saved or needs no saving.
    bool UpdateProductGroup(int32_t lRow);
    bool UpdateProducts(int16_t lRow);
    bool UpdateInventory(int32_t lRow);
    // The quick change of the current count by pieces or bundles ("+" or
    // "-"); false when the cell takes none.
    bool AddSubtractInventory(const QString& sPlusMinus);
    void ShowInventoryTotals();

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

    // The hooks of the window's load, tab switch and menus.
    void InventoryTab_Load();
    void InventoryTab_Switch(int newTab);
    void InventoryTab_AfterDefaults();

    // The quantity pop-up, one for the window's life.
    frmAddSubtractInv& AddSubtractInvForm();

private:
    void connectInventoryTab();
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
    bool saveRowLeft(ctlEditableFlexGrid* grid);
    void openNameCell(ctlEditableFlexGrid* grid, int row);
    void emptyInvGrid(ctlEditableFlexGrid* grid);
    void setInvButtons(std::initializer_list<QPushButton*> buttons, bool enabled);
    bool invRights() const;
    bool invRowIsNew(ctlEditableFlexGrid* grid, int row);

    int invMoving_ = 0;   // the tab's own code moves a grid's current row
    int invRefills_ = 0;  // counts the grids' refills
    bool invVisited_ = false;
    frmAddSubtractInv* addSubtractInv_ = nullptr;

public:
    // ======== end of the inventory tab ========

private:
    void buildOrdersTab();
    void nameOrdersTabForAssistiveTools();
    void nameAddressBoxesAfterCaptions();
    void buildCutTab();
    void buildInventoryTab();
    void buildMenus();

    void mnuFileUserSecurity_Click();
    void mnuFileChangePassword_Click();
    void mnuToolsDefaults_Click();
    void mnuToolsRefreshData_Click();
    void mnuHelpContents_Click();
    void mnuHelpAbout_Click();
    // One report dialog at a time across the workstations: the dialog opens
    // under the reports' program-function lock.
    template <class Dialog>
    void ShowReportDialog();

    CApplication* app_;
    std::function<void()> onTerminate_;
    std::unique_ptr<reports::ReportRunner> reportRunner_;
    QString helpFile_;
    HelpDocument help_;
    QDate historyCutoffDate_;
    MainWindowRights rights_;
    bool bFilling = false;
    bool unloaded_ = false;
    int currentTab_ = -1;  // the tab the switch last left current
    bool terminated_ = false;
};

}  // namespace plankora
