#pragma once

#include <QDialog>
#include <QString>

#include <array>

class QLabel;

namespace plankora {

// A read-only box of a product's inventory totals as total lengths:
// available, in stock, allocated and on order. The caller sets the texts,
// already formatted, before it shows the box; the box shows them as given.
class frmInvTotals : public QDialog {
    Q_OBJECT
public:
    explicit frmInvTotals(QWidget* owner = nullptr);

    void setProductName(const QString& strNewValue) { productName_ = strNewValue; }
    void setAvailable(const QString& strNewValue) { totals_[0] = strNewValue; }
    void setInStock(const QString& strNewValue) { totals_[1] = strNewValue; }
    void setAllocated(const QString& strNewValue) { totals_[2] = strNewValue; }
    void setOnOrder(const QString& strNewValue) { totals_[3] = strNewValue; }

    QLabel* lblRowHeading;
    std::array<QLabel*, 4> lblColHeadings;
    std::array<QLabel*, 4> lblTotals;

protected:
    // The texts set so far go into the caption and the boxes when the box
    // is first shown; later ones do not show.
    void showEvent(QShowEvent* event) override;

private:
    QString productName_;
    std::array<QString, 4> totals_;
    bool loaded_ = false;
};

}  // namespace plankora
