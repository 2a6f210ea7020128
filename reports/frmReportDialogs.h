#pragma once

// The inventory report dialog and the cut, purchase and waste history
// dialogs: thin forms over their models. Each control carries its name as
// its object name; the models decide what is ticked and enabled.

#include "ReportDialogModels.h"

#include <QDialog>

#include <map>

class QAbstractButton;
class QGridLayout;
class QGroupBox;
class QLabel;

namespace plankora {

class CApplication;
class OptionalDateEdit;

namespace reports {

// What the four dialogs share: named controls mirrored from the model, the
// chooser opened when a click asks for it, and Preview, Print and Close.
class ReportForm : public QDialog {
    Q_OBJECT
protected:
    ReportForm(CApplication& app, DialogState& state, QWidget* parent);

    template <class W>
    W* add(W* widget, const QString& name) {
        widget->setObjectName(name);
        widgets_[name] = widget;
        return widget;
    }
    QAbstractButton* button(QAbstractButton* b, const QString& name);
    // A date picker named by its label, and by the section it belongs to
    // where two sections use the same label.
    OptionalDateEdit* picker(const QString& name, QLabel* label, const QString& section = {});
    QGroupBox* frame(const QString& name, const QString& title);
    void addCommands(QLayout* layout, const QString& previewName, const QString& closeName);
    void sync();
    void focusPicker(const QString& name);
    std::optional<QDate> pickerValue(const QString& name) const;
    virtual int32_t clicked(const QString& name) = 0;
    virtual void print(ReportDestination destination) = 0;

    CApplication& app_;
    DialogState& state_;
    std::map<QString, QWidget*> widgets_;
};

class frmCurrentInventory : public ReportForm {
    Q_OBJECT
public:
    frmCurrentInventory(CApplication& app, ReportRunner& runner, QWidget* parent = nullptr);
    InventoryReportModel& model() { return model_; }

private:
    int32_t clicked(const QString& name) override { return model_.click(name); }
    void print(ReportDestination destination) override;
    InventoryReportModel model_;
};

// The frame of the three history dialogs.
class HistoryReportForm : public ReportForm {
    Q_OBJECT
public:
    HistoryReportModel& model() { return model_; }

protected:
    HistoryReportForm(CApplication& app, ReportRunner& runner, HistoryReportModel::Kind kind, QWidget* parent);
    // Lays out the period, the accumulation and the product choice; extra
    // goes below the products (customers, vendors).
    void build(const QString& objectName, const QString& frameName, const QStringList& accumulateCaptions,
               QWidget* inProducts, QWidget* extra);
    int32_t clicked(const QString& name) override { return model_.click(name); }
    void print(ReportDestination destination) override;

    HistoryReportModel model_;
};

class frmCutHistory : public HistoryReportForm {
    Q_OBJECT
public:
    frmCutHistory(CApplication& app, ReportRunner& runner, QWidget* parent = nullptr);
};

class frmPurchaseHist : public HistoryReportForm {
    Q_OBJECT
public:
    frmPurchaseHist(CApplication& app, ReportRunner& runner, QWidget* parent = nullptr);
};

class frmWasteHistory : public HistoryReportForm {
    Q_OBJECT
public:
    frmWasteHistory(CApplication& app, ReportRunner& runner, QWidget* parent = nullptr);
};

}  // namespace reports
}  // namespace plankora
