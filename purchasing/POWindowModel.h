#pragma once

#include "CPurchaseOrder.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace plankora {

class CProduct;
class ModelContext;
class PurchaseOrderReceipt;

namespace reports {
class ReportRunner;
enum class ReportDestination;
}  // namespace reports

// The state of the purchase-order window without its widgets: the list of
// orders, the current order and line, the line entry, receiving and the
// enabling rules. The form shows what it holds and passes every edit on.
class POWindowModel {
public:
    explicit POWindowModel(ModelContext& context);
    ~POWindowModel();

    // The cut-off day, the list and the "only open" setting.
    void Open();

    // ---- The list ----
    struct ListRow {
        QString number, status, expected, vendor;
        int position;  // in the list of orders
    };
    std::vector<ListRow> listRows() const;
    CPurchaseOrdersCollection& orders() { return orders_; }
    std::shared_ptr<CPurchaseOrder> current() const { return current_; }
    // The row of the current order among listRows(), or -1.
    int currentListRow() const;
    // Offers the pending line and saves the current order first; false
    // (and nothing changes) when that save fails.
    bool SelectOrder(int position);
    bool ShowOnlyOpen() const { return showOnlyOpen_; }
    bool SetShowOnlyOpen(bool only);
    QDate CutoffDate() const { return cutoff_; }
    bool SetCutoffDate(const QDate& date);
    QStringList vendors() const { return vendors_; }
    QStringList contacts() const { return contacts_; }

    // ---- Orders ----
    bool NewPO();
    // Asks first; true when the order was deleted.
    bool DeletePO();
    bool Apply() { return current_ && AskAddPendingDetail() && SavePO(); }
    // Validates and saves the current order, reporting every failure.
    bool SavePO();

    // ---- Line entry ----
    struct LineRow {
        QString ordered, received, bundles, length, product, sku;
    };
    std::vector<LineRow> lineRows();
    std::shared_ptr<CPurchaseOrderDetail> currentLine() const { return line_; }
    // The line of the order shown at this row, or -1 for a pending line.
    int currentLineRow();
    std::shared_ptr<CProduct> chosenProduct() const { return product_; }
    std::shared_ptr<CLength> chosenLength() const { return length_; }
    QString qtyText() const { return qtyText_; }
    QString skuText() const { return skuText_; }
    QString productText() const { return productText_; }
    QString lengthText() const { return lengthText_; }
    bool bundles() const { return bundles_; }
    // A quantity whose pieces would overflow is refused with a message and
    // the box shows the line's quantity again; false then.
    bool SetQty(int32_t qty);
    bool SetBundles(bool bundles);
    void SetSku(const QString& sku);
    // The typed length, in decimal inches (0 for none); nullopt for a text
    // the length box refuses, which is no length of the line.
    void SetTypedLength(std::optional<double> inches);
    // From the product picker: a cuttable product, or a stock length.
    void PickProduct(const std::shared_ptr<CProduct>& product, const std::shared_ptr<CLength>& length);
    bool AddLineEnabled() const;
    QString AddLineCaption();
    void AddLine();
    void DeleteLine();
    void PickLine(int row);
    // Offers a valid pending line (message 10531); false never: the answer
    // only decides whether it is added.
    bool AskAddPendingDetail();

    // ---- Receiving ----
    bool Partial() const { return partial_; }
    void SetPartial(bool partial);
    void SetReceived(int row, int16_t received);
    // Asks, locks, receives in one transaction and offers the follow-up
    // order. True when the order was received (locks that could not be given
    // back after it are told with it).
    bool Receive();

    // After a command that stored part of its work: the list of orders is
    // read again, the order shown kept by its key. An order with changes not
    // saved stays as typed.
    void ReadAgain();

    // ---- Ways out ----
    // Saves the current order; false keeps the window open.
    bool OK();
    // Every line of the current order, and a pending line, drops its edits
    // and gives back the pieces booked in memory.
    void Cancel();

    // ---- Enabling ----
    struct Enabling {
        bool delApply, newOKList, print, orderNumLocked, vendorContact, dateReceivedVisible, dates, linesGrid, qtySkuLocked,
            lengthLocked, productsBundles, addLine, delLine, receive;
        QString addCaption;
    };
    Enabling EnableControls();

    // ---- Printing ----
    struct PrintRow {
        QString poNumber, status;
        QVariant dateOrdered, dateExpected, dateReceived;
        QString contact, vendor, length, product, productNum;
        int32_t productGroupID, productID;
        QVariant bundles;
        QString numberOrdered, numberReceived;
    };
    std::vector<PrintRow> printRows();
    // Fills the print table and runs "PO Details.rpt"; false when the print
    // database is missing (already reported).
    bool PrintPODetails(reports::ReportRunner& runner, reports::ReportDestination destination, const QString& pdfPath = {});

private:
    // What a save the database refused with an error tells the operator.
    QString notSaved(const std::exception& error);
    // Gives back the receipt's locks; why it could not, or empty.
    static QString releaseLengthLocks(PurchaseOrderReceipt& receipt);
    void loadVendorAndContactLists();
    void newCurrentLine();
    void dropPendingLine();
    void SetDetailLength();
    bool isMember(const std::shared_ptr<CPurchaseOrderDetail>& line);
    void clearEntry();
    void showCurrentDetail();
    QString lineLengthText(CPurchaseOrderDetail& line);
    QString lineProductText(CPurchaseOrderDetail& line);
    void refused(const QString& text);
    // The refusal of a line's stock length, naming its product and length.
    QString lineRefusal(int32_t result, CPurchaseOrderDetail& line);
    bool saveBeforeLeaving();

    ModelContext& context_;
    CPurchaseOrdersCollection orders_;
    std::shared_ptr<CPurchaseOrder> current_;
    std::shared_ptr<CPurchaseOrderDetail> line_;
    std::shared_ptr<CProduct> product_;
    std::shared_ptr<CLength> length_;
    std::vector<std::shared_ptr<CLength>> newLengths_;
    QDate cutoff_;
    bool showOnlyOpen_ = false;
    bool partial_ = false;
    double typedLength_ = 0;
    bool typedLengthRefused_ = false;
    QString qtyText_, skuText_, productText_, lengthText_;
    bool bundles_ = false;
    bool lineSelected_ = false;  // the current line is the one picked in the grid
    QStringList vendors_, contacts_;
};

}  // namespace plankora
