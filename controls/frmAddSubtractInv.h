#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace plankora {

class CoreContext;

// The count the quantity pop-up stands for, worked out without widgets: the
// leading number of the typed text (above 32000 in magnitude it counts as
// nothing and the box beeps), signed by "+" or "-" (any other sign gives 0),
// times the pieces per bundle when Bundles is ticked and the product has
// bundles. None when that product leaves the 16-bit range.
struct AddSubtractCount {
    int16_t value = 0;
    bool beyondLimit = false;  // the typed number was above 32000
    bool overflow = false;     // the count times the bundle size does not fit
};
AddSubtractCount countToApply(const QString& typed, const QString& plusMinus, int16_t bundleCount, bool bundles);

// The small pop-up in which the operator types how many pieces (or bundles)
// to add to or take from a stock count. One instance serves the whole run:
// it hides on Enter and Escape, keeps its Bundles tick and its captions, and
// is loaded again with LoadFormParameters before each use.
class frmAddSubtractInv : public QDialog {
    Q_OBJECT
public:
    explicit frmAddSubtractInv(CoreContext& context, QWidget* owner = nullptr);

    // "+" to add, "-" to subtract; anything else shows no caption and gives 0.
    void LoadFormParameters(const QString& sPlusMinus, int16_t iBundleCount);
    QString PlusMinus() const { return plusMinus_; }
    // The signed count to apply; 0 means nothing to apply. A count beyond
    // the 16-bit range is reported to the operator and gives 0.
    int16_t AddValue();

    QLabel* lblPlusMinus;
    QLineEdit* txtPlusMinus;
    QCheckBox* chkBundle;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString caption(std::optional<QString>& held, int32_t number);
    void placeUnderOwner();

    CoreContext& context_;
    QString plusMinus_;
    int16_t bundleCount_ = 0;
    std::optional<QString> addCaption_;
    std::optional<QString> subtractCaption_;
};

}  // namespace plankora
