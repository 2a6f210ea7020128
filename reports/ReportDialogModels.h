#pragma once

// The inventory report dialog and the three history dialogs without their
// widgets: the state of every control they name (checked and enabled), their
// click handling, and the print run that checks the dates, fills the work
// tables and runs the template. The forms mirror this state, pass clicks in
// and open the chooser when chooserMode names one. Opening a dialog and
// leaving it writes nothing; only the chooser's OK keeps a choice, in the
// workstation's print database.

#include "ReportSelection.h"

#include "ReportRunner.h"
#include "ReportTables.h"

#include <QDate>
#include <QString>

#include <functional>
#include <map>
#include <optional>

namespace plankora {

class CApplication;

namespace reports {

// Checked and enabled state by control name ("optAccumulate(1)", ...).
class DialogState {
public:
    bool checked(const QString& control) const;
    bool enabled(const QString& control) const;

    // The chooser a click opened (its mode) has closed; after its OK the
    // choice it kept counts for its family until "All" is chosen again.
    void chooserClosed(int32_t mode, bool accepted);

protected:
    struct Control {
        bool checked = false;
        bool enabled = true;
    };
    void set(const QString& control, bool on) { controls_[control].checked = on; }
    void setEnabled(const QString& control, bool on) { controls_[control].enabled = on; }
    // Selects an option and clears the others of its group: the same name
    // with another index, or the other of an All/Selected pair.
    void select(const QString& option);
    // Runs the template after `fill` has filled its tables, both under the
    // run's progress window; with no rows, message 11009.
    void run(const QString& templateName, const QString& title, ReportDestination destination, ReportFill fill);
    // A run's fill by one of the builders of ReportTables, limited to the
    // selection: what it needs of the workstation is read here (where the
    // operator is told of a missing print database), the dealer database
    // is opened on the thread that fills. Raises PrintDatabaseMissing.
    ReportFill fillBy(std::function<bool(ReportTables&)> builder) const;
    // Every product and customer counts again (the dialog's load, "All").
    void chooseAllProducts() { productsChosen_ = false; }
    void chooseAllCustomers() { customersChosen_ = false; }
    // What a print run's rows are limited to. Raises PrintDatabaseMissing
    // when a choice cannot be read.
    ReportSelection selection() const;

    DialogState(CApplication& app, ReportRunner& runner) : app_(app), runner_(runner) {}
    CApplication& app_;
    ReportRunner& runner_;
    std::map<QString, Control> controls_;
    bool productsChosen_ = false, customersChosen_ = false;
};

class InventoryReportModel : public DialogState {
public:
    InventoryReportModel(CApplication& app, ReportRunner& runner) : DialogState(app, runner) {}

    // Selects every product and customer; Low Inventory only while some
    // stock is low.
    void Load();
    // A click on a box (it turns over) or an option; a disabled control
    // takes none. Gives the chooser's mode when the click opens it, else 0.
    int32_t click(const QString& control);

    // Both reports that are on, Current Inventory first. Gives the name of
    // the picker to go back to when its date is refused, else an empty text.
    QString PrintReports(ReportDestination destination, std::optional<QDate> since, std::optional<QDate> lowSince,
                         const QDateTime& now = QDateTime::currentDateTime());

    QDate currentSince() const { return currentSince_; }
    QDate lowSince() const { return lowSince_; }
    bool currentChosen() const { return current_; }
    bool lowChosen() const { return low_; }

private:
    void EnableCurrentInventory(bool on);
    void EnableLowInventory(bool on);
    void productOptions(bool on);

    bool current_ = false, low_ = false, loading_ = false;
    QDate currentSince_, lowSince_;
};

class HistoryReportModel : public DialogState {
public:
    enum class Kind { Cut, Purchase, Waste };
    HistoryReportModel(CApplication& app, ReportRunner& runner, Kind kind) : DialogState(app, runner), kind_(kind) {}

    void Load();
    int32_t click(const QString& control);

    // Gives the picker to go back to when the period is refused
    // ("dtpStartDate" or "dtpEndDate"), else an empty text.
    QString PrintReport(ReportDestination destination, std::optional<QDate> start, std::optional<QDate> end,
                        const QDateTime& now = QDateTime::currentDateTime());

    QString caption() const;
    QString accumulate() const { return accumulate_; }
    ReportTables::CustomerMode customerMode() const { return customerMode_; }
    ReportTables::ReportSort reportSort() const { return reportSort_; }
    ReportTables::CutSort cutSort() const { return cutSort_; }
    ReportTables::VendorMode vendorMode() const { return vendorMode_; }
    // The accumulation options of the dialog, by index.
    QStringList accumulateCodes() const;

private:
    void SetCustomerMode(ReportTables::CustomerMode mode);
    void SetVendorMode(ReportTables::VendorMode mode);
    QString templateName() const;

    Kind kind_;
    QString accumulate_ = QStringLiteral("yyyy");
    ReportTables::CustomerMode customerMode_ = ReportTables::CustomerMode::With;
    ReportTables::ReportSort reportSort_ = ReportTables::ReportSort::ByCustomer;
    ReportTables::CutSort cutSort_ = ReportTables::CutSort::ByRank;
    ReportTables::VendorMode vendorMode_ = ReportTables::VendorMode::With;
};

}  // namespace reports
}  // namespace plankora
