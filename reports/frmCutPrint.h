#pragma once

// The print dialog of order details, cut lists and shipping tickets. A thin
// form over CutPrintModel: it shows the model's state and passes the
// operator's clicks and notes in.

#include "CutPrintModel.h"

#include <QDialog>

#include <map>
#include <memory>

class QAbstractButton;
class QPlainTextEdit;

namespace plankora {

class CApplication;
class COrder;
class COrdersCollection;

namespace reports {

class frmCutPrint : public QDialog {
    Q_OBJECT
public:
    frmCutPrint(CApplication& app, ReportRunner& runner, QWidget* parent = nullptr);
    ~frmCutPrint() override;

    void LoadOrders(const std::shared_ptr<COrder>& order, int32_t mode);
    void LoadOrders(const std::shared_ptr<COrdersCollection>& orders, int32_t mode);
    void setMainWindowCutNotes(const QString& text) { model_.setMainWindowCutNotes(text); }

    CutPrintModel& model() { return model_; }

    void done(int result) override;

private:
    void sync();
    QAbstractButton* addButton(QAbstractButton* button, const QString& name);

    CApplication& app_;
    CutPrintModel model_;
    std::map<QString, QWidget*> widgets_;
    QPlainTextEdit* txtCutNotes_ = nullptr;
    QPlainTextEdit* txtShippingNotes_ = nullptr;
    bool unloaded_ = false;
};

}  // namespace reports
}  // namespace plankora
