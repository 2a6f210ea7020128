#pragma once

// The print dialog without its widgets: the state of every control the
// dialog names (checked and enabled), its section switches and click
// handling, the workstation settings it restores and keeps, and the print
// run that fills the work tables and runs the templates. The form mirrors
// this state and passes the operator's clicks in.

#include "CutPrintTables.h"
#include "ReportRunner.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

namespace plankora {

class CApplication;

namespace reports {

class CutPrintModel {
public:
    enum Mode { kPreliminary = 1, kSaved = 2 };

    CutPrintModel(CApplication& app, ReportRunner& runner);

    // The caller's entry: one order (orders tab) or the orders to be cut.
    void LoadOrders(const std::shared_ptr<COrder>& order, int32_t mode);
    void LoadOrders(const std::shared_ptr<COrdersCollection>& orders, int32_t mode);

    // Control state, by the control's name ("chkCutList", "optShipReport(1)",
    // "cmdPreview", ...).
    bool checked(const QString& control) const;
    bool enabled(const QString& control) const;
    static const QStringList& controlNames();
    int32_t shipReport() const { return checked(QStringLiteral("optShipReport(1)")) ? 1 : 0; }
    int32_t shipOrientation() const { return checked(QStringLiteral("optShipOrientation(1)")) ? 1 : 0; }

    // The operator clicks a check box (it turns over) or an option (it is
    // selected); a disabled control takes no click.
    void click(const QString& control);
    void setCutNotes(const QString& text) { cutNotes_ = text.left(250); }
    void setShippingNotes(const QString& text) { shippingNotes_ = text.left(250); }
    QString cutNotes() const { return cutNotes_; }
    QString shippingNotes() const { return shippingNotes_; }
    // The cut-list notes of the main window, printed under a preliminary cut list.
    void setMainWindowCutNotes(const QString& text) { tables_.MainWindowCutNotes = text; }

    int32_t Mode() const { return mode_; }
    int32_t OrderSource() const { return tables_.OrderSource; }
    int32_t CutOrderID() const { return tables_.CutOrderID; }
    bool PrintOrderDetails() const { return printOrderDetails_; }
    bool PrintCutList() const { return printCutList_; }
    bool PrintShipTicket() const { return printShipTicket_; }

    // Fills the work tables of the sections that are on and runs their
    // templates, in the order order details, cut list, shipping ticket.
    void PrintReports(ReportDestination destination);
    // Runs one template from the program folder; a failure is shown and the
    // run goes on with the next section.
    void GeneratorReport(const QString& templateName, const QString& title, ReportDestination destination);

    // The end of the dialog, however it closes: lets the orders go and keeps
    // the sections and options chosen for the workstation's next print.
    void Unload();

    CutPrintTables& tables() { return tables_; }

private:
    struct Control {
        bool checked = false;
        bool enabled = true;
    };
    void load(int32_t mode);
    void initialise();
    void set(const QString& control, bool checked);
    void setEnabled(const QString& control, bool on) { controls_[control].enabled = on; }
    void handleClick(const QString& control);
    void EnableOrderDetails(bool on);
    void EnableCutList(bool on);
    void EnableShippingTicket(bool on);
    void buttons(bool on, bool othersOn);
    QString key(const QString& control) const { return QStringLiteral("frmCutPrint") + control; }
    std::optional<int> stored(const QString& control);
    void KeepChoices();

    CApplication& app_;
    ReportRunner& runner_;
    CutPrintTables tables_;
    std::map<QString, Control> controls_;
    int32_t mode_ = kPreliminary;
    bool printOrderDetails_ = false, printCutList_ = false, printShipTicket_ = false;
    QString cutNotes_, shippingNotes_;
};

}  // namespace reports
}  // namespace plankora
