#pragma once

#include "MainWindowTab.h"
#include "OrdersTabModes.h"

#include <QDate>
#include <QPointer>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace plankora {

class CApplication;
class CCustLocation;
class CCustomer;
class CCustomersCollection;
class CLength;
class COrder;
class COrderDetail;
class CProduct;
class ctlTextBoxPlus;

// The orders tab: customers, their locations, the locations' orders with
// their shipping information and items. Its edit modes follow the rules of
// OrdersTabModes.
class OrdersTab : public MainWindowTab {
    Q_OBJECT
public:
    OrdersTab(CApplication& app, MainWindowHost& host, QWidget* parent);
    ~OrdersTab() override;

    void load() override;
    void enter() override;
    // Leaving the tab, and entering the cut optimisation tab, end any edit:
    // an edited order is offered for saving.
    void leave() override;
    void refreshData() override;
    void beforeDefaults() override;
    void afterDefaults(bool planChanged) override;
    // An edited order is offered for saving. A save that is refused keeps
    // the window open with the order as typed, unless the operator then
    // chooses, a second time, to leave without it.
    bool mayClose() override;
    void unload() override;
    void readAgain() override;
    // Browsing, the lists are read again; with an order open, an order or
    // item whose delete was kept after all leaves the screen, what was typed
    // staying (its Save then says the delete was kept).
    void showStored() override;
    void setupGrids() override;
    std::vector<std::pair<ctlEditableFlexGrid*, QString>> savedGrids() const override;
    QString helpPage() const override { return QStringLiteral("orders.html"); }

    // Whether the tab has loaded its customers.
    bool isLoaded() const { return oCustomers != nullptr; }
    // The unit typed lengths are read in when they name none.
    void setLengthUnits(int unit);
    // The order items page open to the operator or not (then the shipping
    // page shows).
    void setItemsPageEnabled(bool enabled);
    // Names the address boxes after the captions now shown beside them.
    void nameAddressBoxesAfterCaptions();
    // The date before which deducted orders are not listed.
    QDate historyCutoffDate() const { return historyCutoffDate_; }
    // Lets go of the customer, location, order and item held (the window's end).
    void releaseRecords();
    // Finds an order with the find dialog and opens it.
    void cmdFind_Click();

    // The edit mode (1 browse, 2/3 add/edit customer, 4/5 add/edit location,
    // 6/7 add/edit order) and the item sub-mode (1 none, 2 adding, 3 editing).
    int32_t mode() const { return lMode; }
    int32_t itemMode() const { return lItemMode; }
    // The customer, location, order and item shown.
    const std::shared_ptr<CCustomer>& customer() const { return oCustomer; }
    const std::shared_ptr<CCustLocation>& location() const { return oLocation; }
    const std::shared_ptr<COrder>& order() const { return oOrder; }
    const std::shared_ptr<COrderDetail>& orderItem() const { return oOrderDetail; }
    // Makes an order the one shown without opening it from the grid.
    void setOrder(std::shared_ptr<COrder> order) { oOrder = std::move(order); }

private:
    // ---- building (OrdersTab.cpp) ----
    void buildTab();
    void nameForAssistiveTools();
    void connectTab();

    // ---- modes (OrdersTab.cpp) ----
    // The one routine that changes the edit mode and item sub-mode.
    void SetMode(int32_t newMode, int32_t newItemMode);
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
    // Writes the current order's status into its row of the orders grid and
    // enables Print and Optimize Order by it.
    void ShowOrderStatus(int32_t status);
    void UpdateOrderButtons();
    // The messages of a refused save of the current order, and what Save
    // does after it (without the message).
    void showOrderRefusal(int32_t code);
    void afterOrderRefusal(int32_t code);
    // "Would you like to save it?" of an edited order being left: true for Yes.
    bool askToSaveOrder();
    // An edited order being left unsaved: its edits and lock go.
    void dropOrderEdits(COrder& order);
    void BeginBrowse();
    // Ends a customer's or a location's entry, saved or cancelled: back to
    // browsing, the focus where the entry was begun (else to the customers'
    // or the locations' list), not in a box now locked.
    void endEntry();
    void BeginAddCustomer();
    void BeginEditCustomer();
    void BeginAddLocation();
    void BeginEditLocation();
    void BeginAddOrder();
    void BeginEditOrder();
    void BeginAddItem();
    void BeginEditItem();
    void ClearItemEntry();

    // ---- customers, locations, orders, items (OrdersTabRecords.cpp) ----
    // Reloads every customer and refills the list, keeping the selection.
    void RefreshCustomers();
    // Fills the customer list, reading every customer again first unless
    // they were read just now.
    enum class ReadCustomers { Again, AsLoaded };
    void FillCustomerList(ReadCustomers read = ReadCustomers::Again);
    void FillOrdersGrid();
    void FillOrderDetailsGrid();
    void ShowShippingInfo();
    // Deletes the current order after asking.
    void DeleteCurrOrder();
    void SelectCustomer();
    void FillLocationList();
    void SelectLocation();
    // Picks the current customer's location of that id in the list, as a
    // click on it does; nothing when it is not listed.
    void showLocation(int32_t locationID);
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
    void cmdOptimizeOrder_Click();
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
    void txtOrderQty_Change();
    void chkBlocking_Click();
    void cmdSelectProductForDetail_Click();
    void cmdAddOrderItem_Click();
    void cmdDeleteOrderItem_Click();
    void grdOrderDetails_Click();
    void cmdImportJob_Click();
    void cmdPrint_Click();

    // Where a list or combo entry keeps its position or id.
    static constexpr int kItemData = Qt::UserRole;

    CApplication* app_;
    MainWindowHost& host_;

    int32_t lMode = 1;
    int32_t lItemMode = 1;
    CCustomersCollection* oCustomers = nullptr;  // the application's customers, once loaded
    std::shared_ptr<CCustomer> oCustomer;
    std::shared_ptr<CCustLocation> oLocation;
    std::shared_ptr<COrder> oOrder;  // the order shown and edited
    std::shared_ptr<COrderDetail> oOrderDetail;
    std::shared_ptr<CProduct> oItemProduct;
    std::shared_ptr<CLength> oItemLength;
    QDate historyCutoffDate_;
    bool bFilling = false;  // the tab's own code fills its controls
    int customerSelections_ = 0;  // SelectCustomer's runs, so a refill runs it once
    bool inOrderDetailsClick_ = false;
    bool offeredAtClose_ = false;  // closing the window has offered the edited order
    // The control a customer's or a location's entry was begun from, which
    // takes the focus again when the entry ends.
    QPointer<QWidget> entryFrom_;

    // ---- controls ----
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
};

}  // namespace plankora
