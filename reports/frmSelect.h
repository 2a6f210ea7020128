#pragma once

// The report-selection chooser: a thin form over SelectModel. The caller
// sets the mode and shows it modally; OK keeps the choice as the
// workstation's report selection, Cancel writes nothing, and either saves the
// list's column widths.

#include "SelectModel.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace plankora {

class CApplication;

namespace reports {

class frmSelect : public QDialog {
    Q_OBJECT
public:
    frmSelect(CApplication& app, int32_t mode, QWidget* parent = nullptr);

    SelectModel& model() { return model_; }
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdAdd_Click();
    void cmdDelete_Click();
    void trvwSelect_DblClick(QTreeWidgetItem* item);
    void FillItemsGrid();
    void syncButtons();
    QString selectedKey() const;
    QString currentRowKey() const;

    SelectModel model_;
    QTreeWidget* trvwSelect_ = nullptr;
    QTableWidget* grdItems_ = nullptr;
    QPushButton* cmdAdd_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
};

}  // namespace reports
}  // namespace plankora
