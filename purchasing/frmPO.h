#pragma once

#include "POWindowModel.h"

#include "core/context/CError.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace plankora {

class CApplication;
class ctlEditableFlexGrid;
class ctlTextBoxPlus;

namespace reports {
class ReportRunner;
}

// "Product On Order": the purchase orders after a cut-off day, the header
// and lines of the current one, receiving and printing. The state lives in
// POWindowModel; this form shows it and passes the operator's edits on.
// Every way out saves the order (OK) or cancels its line edits (Cancel,
// Escape, the title bar), so on-order counts never drift.
class frmPO : public QDialog {
    Q_OBJECT
public:
    // The product picker: a product of a cuttable group, or a stock length;
    // both none when the operator cancelled.
    using ProductPicker = std::function<std::pair<std::shared_ptr<CProduct>, std::shared_ptr<CLength>>(QWidget*)>;

    frmPO(CApplication& app, reports::ReportRunner& runner, QWidget* parent = nullptr);
    ~frmPO() override;

    void setProductPicker(ProductPicker picker) { picker_ = std::move(picker); }
    POWindowModel& model() { return model_; }

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadCaptions();
    void SetupGrids();
    void FillPOGrid();
    void FillPODetailsGrid();
    void ShowCurrentPO();
    void ShowCurrentDetail();
    void FillVendorAndContactLists();
    void EnableControls();
    void refresh();
    // The grids' widths, and with keepChoices (OK) the list's filter.
    void saveSettings(bool keepChoices);

    void onListRowChange();
    void onDetailsClick();
    void onAddProducts();
    void onReceive();
    void onPrint(int destination);

    CApplication& app_;
    reports::ReportRunner& runner_;
    POWindowModel model_;
    // Every command of the window runs under it; one that stored part of
    // its work before an error reads the list again.
    CommandGuard commands_;
    ProductPicker picker_;
    bool loading_ = false;
    bool inListChange_ = false;

    ctlEditableFlexGrid* grdPOInfo;
    QCheckBox* chkShowOnlyOpen;
    QLabel* lblPOCutoffDate;
    QDateEdit* dtpPOCutoffDate;
    QLabel* lblPO;
    ctlTextBoxPlus* txtOrderNum;
    QLabel *lblVendor, *lblContact, *lblDateExpected, *Label1, *lblDateReceived;
    QComboBox *cboVendor, *cboContact;
    QDateEdit *dtpDateOrdered, *dtpDateExpected, *dtpDateRecieved;
    QPushButton *cmdNewPO, *cmdDelPO, *cmdApply;
    QGroupBox* fraReceive;
    QRadioButton *optEntire, *optPartial;
    QPushButton* cmdRecievePO;
    QGroupBox *fraQuantity, *fraLength, *fraSku, *fraProduct;
    ctlTextBoxPlus *txtQty, *txtLength, *txtSKU, *txtProduct;
    QCheckBox* chkBundles;
    QPushButton *cmdPoducts, *cmdAddProducts, *cmdDelProducts;
    ctlEditableFlexGrid* grdPO;
    QPushButton *cmdPreview, *cmdPrintPO, *cmdOK, *cmdCancel;
};

}  // namespace plankora
