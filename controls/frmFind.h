#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace plankora {

class COrder;
class ModelContext;
class OptionalDateEdit;
class ctlEditableFlexGrid;

// What the operator asks the find dialog for: a ship date or a range of
// them, and the beginnings of an order number, a customer name and a
// ship-to name. In the texts, "*" stands for any run of characters and "?"
// for any one character; every other character stands for itself.
struct OrderSearchCriteria {
    std::optional<QDate> start{};
    std::optional<QDate> end{};
    QString number{};
    QString customer{};
    QString shipTo{};
};

// The order search without widgets: it checks the dates against the
// open-order cut-off, builds one statement with every value bound, and
// keeps the orders found (its own objects, not the customer tree's) with
// their customers.
class OrderSearch {
public:
    struct Found {
        std::shared_ptr<COrder> order;
        int32_t customerID = 0;
        QString customerName;
    };

    // Reads the open-order cut-off date now.
    explicit OrderSearch(ModelContext& context);

    QDate CutOff() const { return cutOff_; }
    // The LIKE pattern (escape character "\") for the beginning of a text:
    // one "*" at its end is dropped, "*" and "?" become wildcards, and "%",
    // "_" and "\" stand for themselves.
    static QString likePattern(QString typed);
    // The statement and its values for the criteria (dates already checked).
    static std::pair<QString, QVariantList> statement(const OrderSearchCriteria& criteria, const QDate& cutOff);

    // Checks the dates, telling the operator of each correction it makes to
    // the criteria, and runs the search. With no criterion the operator is
    // told so and nothing runs: the result is false.
    bool Run(OrderSearchCriteria& criteria);
    // Forgets the last search: no found lists until the next one.
    void Clear() { found_.reset(); }
    bool HasFound() const { return found_.has_value(); }
    const std::vector<Found>& found() const;

private:
    void tell(int32_t message);

    ModelContext& context_;
    QDate cutOff_;
    std::optional<std::vector<Found>> found_;
};

// The Find Order dialog of the orders tab: the operator fills in criteria,
// presses Find Now and picks one of the orders found. OK and Cancel only
// hide it: the caller reads IsCanceled, selectedOrder and
// SelectedOrderCustomerID afterwards.
class frmFind : public QDialog {
    Q_OBJECT
public:
    explicit frmFind(ModelContext& context, QWidget* owner = nullptr);
    ~frmFind() override;

    // The found order's customer; -1 while the heading row is current, 0
    // before any choice.
    int32_t SelectedOrderCustomerID() const { return selectedCustomerID_; }
    bool IsCanceled() const { return canceled_; }
    std::shared_ptr<COrder> selectedOrder() const { return selectedOrder_; }
    void setupGrid();
    OrderSearch& search() { return search_; }

    QGroupBox* fraCriteria;
    QLabel* lblShipDate;
    OptionalDateEdit* txtStartDate;
    QLabel* lblTo;
    OptionalDateEdit* txtEndDate;
    QLabel* lblOrder;
    QLineEdit* txtOrder;
    QLabel* lblCustomer;
    QLineEdit* txtCustomer;
    QLabel* lblShipTo;
    QLineEdit* txtShipTo;
    QPushButton* cmdFindNow;
    QLabel* lblShowOnlyOpen;
    ctlEditableFlexGrid* grdOrders;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void cmdFindNow_Click();
    void cmdOK_Click();
    void criterionChanged();
    void FillGrid();
    void grdOrders_Select();
    void UpdateOKButton();

    ModelContext& context_;
    OrderSearch search_;
    std::shared_ptr<COrder> selectedOrder_;
    int32_t selectedCustomerID_ = 0;
    bool canceled_ = false;
    bool searching_ = false;
};

}  // namespace plankora
