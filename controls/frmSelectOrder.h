#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace plankora {

class COrder;
class COrdersCollection;
class ModelContext;

// How the order picker sorts; the sort is chosen from this list only, and
// the stored choice is its number.
enum class OrderPickerSort { None = -1, ByNumber = 0, ByShipDate = 1 };

// The orders the cut optimisation can take: every order with at least one
// item that has not been deducted, loaded from the database for the picker
// (not the customer tree's objects), with each row's customer and location
// names by list position.
class CuttableOrders {
public:
    explicit CuttableOrders(ModelContext& context);
    ~CuttableOrders();

    void LoadCuttableOrders(OrderPickerSort sort);
    COrdersCollection& Orders() { return *m_Orders; }
    const QStringList& CustomerNames() const { return m_CustomerNames; }
    const QStringList& LocationNames() const { return m_LocationNames; }
    // The list line of the order at the position (from 0): number and ship
    // date, or ship date and number when sorted by ship date.
    QString EntryText(int index, OrderPickerSort sort) const;

private:
    ModelContext& context_;
    std::unique_ptr<COrdersCollection> m_Orders;
    QStringList m_CustomerNames;
    QStringList m_LocationNames;
};

// The dialog in which the operator ticks the open orders to add to the
// orders to cut. It shows the details of the entry under the cursor and
// remembers the sort for the next use. OK and Cancel only hide it: the caller
// reads Canceled and SelectedOrders afterwards.
class frmSelectOrder : public QDialog {
    Q_OBJECT
public:
    explicit frmSelectOrder(ModelContext& context, QWidget* owner = nullptr);
    ~frmSelectOrder() override;

    bool Canceled() const { return canceled_; }
    // None after Cancel; otherwise the ticked orders in list order.
    std::unique_ptr<COrdersCollection> SelectedOrders();
    CuttableOrders& orders() { return orders_; }

    QGroupBox* fraAvailableOrders;
    QListWidget* lstAvailableOrders;
    QRadioButton* optOrderBy[2];
    QGroupBox* fraCurrentOrderInfo;
    QLabel* lblOrderNum;
    QLabel* lblOrderNumInfo;
    QLabel* lblCust;
    QLabel* lblCustomer;
    QLabel* lblLoc;
    QLabel* lblLocation;
    QLabel* lblShipDate;
    QLabel* lblShipDateInfo;
    QLabel* lblDescription;
    QLabel* lblDescriptionInfo;
    QLabel* lblVLS;
    QListWidget* lstVLSJobs;
    QLabel* lblDateCreated;
    QLabel* lblDateCreatedInfo;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void reject() override;

private:
    void optOrderBy_Click(int index);
    void lstAvailableOrders_Click();
    void FillList(OrderPickerSort sort);
    std::shared_ptr<COrder> orderOf(int row);

    ModelContext& context_;
    CuttableOrders orders_;
    bool canceled_ = false;
    bool filling_ = false;
};

}  // namespace plankora
