/*
 * Keeps the state of the report dialogs apart from the window that shows them, and turns it into
 * report runs. A control's name goes into click, which updates the checked and enabled flags and
 * the matching members, and hands back the mode of a chooser to open, or 0. chooserClosed then
 * records an accepted choice. Load sets the starting options on which click and printing build.
 * Printing checks the dates first, packs the settings into a fill function and gives it to the
 * runner with a template and a title; it returns the name of the control to correct, or an empty
 * string.
 */
#include "ReportDialogModels.h"

#include "CutPrintTables.h"
#include "SelectModel.h"

#include "app/CApplication.h"
#include "core/context/CError.h"
#include "core/context/DateChecks.h"
#include "core/schema/Schema.h"
#include "core/text/Dates.h"

namespace plankora::reports {

namespace {

// These names are keys into controls_ and are compared with the names passed to click, so they
// must match the dialog's spelling exactly.
const QString kProductsAll = QStringLiteral("optProductsAll");
const QString kProductsSelected = QStringLiteral("optProductsSelected");
const QString kSelectProducts = QStringLiteral("cmdSelectProducts");
const QString kCustomersAll = QStringLiteral("optCustomersAll");
const QString kCustomersSelected = QStringLiteral("optCustomersSelected");
const QString kSelectCustomer = QStringLiteral("cmdSelectCustomer");

// Builds the name of an indexed option: "optAccumulate" and 2 give "optAccumulate(2)". select
// relies on the bracket to find the group.
QString option(const char* name, int index) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index); }

// No date becomes an empty text, which PrintReports takes as a date left open.
QString pickerText(const std::optional<QDate>& date) { return date ? shortDateText(*date) : QString(); }

}  // namespace

// A control that was never set reads as unchecked.
bool DialogState::checked(const QString& control) const {
    const auto it = controls_.find(control);
    return it != controls_.end() && it->second.checked;
}

// A control that was never set reads as enabled, so click accepts it until something disables it.
bool DialogState::enabled(const QString& control) const {
    const auto it = controls_.find(control);
    return it == controls_.end() || it->second.enabled;
}

// Gives option buttons their one-of-a-group behaviour. It changes flags only; members such as
// accumulate_ or reportSort_ are left to the caller.
void DialogState::select(const QString& opt) {
    const int bracket = opt.indexOf(QLatin1Char('('));
    if (bracket > 0) {
        // The bracket stays in the prefix: "optReportSort(1)" clears the names starting with
        // "optReportSort(", and leaves "optCutSort(1)" alone.
        const QString group = opt.left(bracket + 1);
        for (auto& [name, c] : controls_)
            if (name.startsWith(group))
                c.checked = false;
    } else {
        // Options without an index have no common prefix to go by, so their two pairs are listed
        // here. A new pair has to be added, or both of its buttons could stay checked.
        for (const auto& [a, b] : {std::pair{kProductsAll, kProductsSelected}, std::pair{kCustomersAll, kCustomersSelected}}) {
            if (opt == a)
                set(b, false);
            if (opt == b)
                set(a, false);
        }
    }
    set(opt, true);
}

// Cancelling a chooser leaves the earlier choice as it was. Lengths and Products both count as a
// choice of products.
void DialogState::chooserClosed(int32_t mode, bool accepted) {
    if (!accepted)
        return;
    if (mode == SelectModel::Customers)
        customersChosen_ = true;
    else if (mode == SelectModel::Lengths || mode == SelectModel::Products)
        productsChosen_ = true;
}

ReportSelection DialogState::selection() const {
    // Without a choice the default selection is returned, and the print database isn't needed for
    // it.
    if (!productsChosen_ && !customersChosen_)
        return {};
    auto print = app_.OpenAndReturnPrintDatabase();
    if (!print)
        throw PrintDatabaseMissing();
    return ReportSelection::Stored(*print, productsChosen_, customersChosen_);
}

// Packs a builder into the function the runner calls. A missing print database is thrown here,
// before the job starts, so it reaches the print method's own handler and not the one in run.
ReportFill DialogState::fillBy(std::function<bool(ReportTables&)> builder) const {
    if (!app_.OpenAndReturnPrintDatabase())
        throw PrintDatabaseMissing();
    // Location, unit type and selection are read now and held by the function, which captures
    // neither this nor app_. Later clicks in the dialog therefore can't change a report already
    // under way.
    return [dealer = app_.Database().location(), unitType = app_.OutputUnitType(), selection = selection(),
            builder = std::move(builder)](db::Database& print, ReportProgress& progress) {
        // The fill opens its own dealer database from the location rather than using the
        // application's; the print database is handed in by the runner.
        db::Database own = schema::openDatabase(schema::Kind::Dealer, dealer);
        ReportTables tables(own, print, unitType, selection, &progress);
        return builder(tables);
    };
}

// Failures of the run itself end here, derived from std::exception or one of the two named types.
// A caller with a second report to print goes on to it.
void DialogState::run(const QString& templateName, const QString& title, ReportDestination destination, ReportFill fill) {
    ReportJob job = ReportJob::inProgramFolder(app_.ProgramPath(), templateName, title, destination);
    job.fill = std::move(fill);
    try {
        runner_.run(job);
    } catch (const ReportCancelled&) {
        // The operator gave the run up.
    } catch (const NoReportRows&) {
        app_.prompter().message(app_.GetMessage(11009), app_.AppName(), Prompter::Icon::Critical);
    } catch (const std::exception& e) {
        CError(app_.prompter()).HandleRead(QStringLiteral("RunReport"), e);
    }
}

// ---------------------------------------------------------------------------
// Inventory reports

void InventoryReportModel::Load() {
    BusyPointer busy(app_.prompter());
    // While this is set, EnableLowInventory also checks its box; outside Load, click has already
    // done that.
    loading_ = true;
    chooseAllProducts();
    chooseAllCustomers();
    if (IsInventoryLow(app_)) {
        EnableLowInventory(true);
    } else {
        EnableLowInventory(false);
        // Without low inventory the box itself is disabled too, so click ignores it.
        setEnabled(QStringLiteral("chkLowInventory"), false);
    }
    // Comes after the low inventory part, which may have switched the product options off while
    // current_ was false; this switches them on again.
    EnableCurrentInventory(true);
    select(kProductsAll);
    setEnabled(kSelectProducts, false);
    setEnabled(QStringLiteral("lblSince"), true);
    setEnabled(QStringLiteral("dtpDate"), true);
    currentSince_ = lowSince_ = QDate();
    loading_ = false;
}

// The parts both inventory reports share. Switching them on leaves the chooser button alone, as
// that depends on which product option is checked.
void InventoryReportModel::productOptions(bool on) {
    for (const char* c : {"cmdPreview", "cmdPrint", "fraProducts", "optProductsAll", "optProductsSelected"})
        setEnabled(QLatin1String(c), on);
    if (!on)
        setEnabled(kSelectProducts, false);
}

void InventoryReportModel::EnableCurrentInventory(bool on) {
    for (const char* c : {"fraCurrentInventory", "lblSince", "dtpDate"})
        setEnabled(QLatin1String(c), on);
    set(QStringLiteral("chkCurrentInvetory"), on);
    if (on) {
        // Must come before the click, which ignores a disabled option. The click also takes the
        // product choice back to all.
        productOptions(true);
        click(kProductsAll);
    } else if (!low_) {
        // The shared parts go off only when the low inventory report is off as well; with neither
        // report there is nothing to print.
        productOptions(false);
    }
    current_ = on;
}

void InventoryReportModel::EnableLowInventory(bool on) {
    for (const char* c : {"fraLowInventory", "lblLowSince", "dtpLowSince"})
        setEnabled(QLatin1String(c), on);
    if (on) {
        if (loading_)
            set(QStringLiteral("chkLowInventory"), true);
        productOptions(true);
    } else {
        setEnabled(kSelectProducts, false);
        set(QStringLiteral("chkLowInventory"), false);
        // Mirrors the test in EnableCurrentInventory: the shared parts stay on while the current
        // inventory report needs them.
        if (!current_)
            productOptions(false);
    }
    low_ = on;
}

int32_t InventoryReportModel::click(const QString& control) {
    if (!enabled(control))
        return 0;
    if (control == QLatin1String("chkCurrentInvetory")) {
        // The box is not flipped beforehand, because EnableCurrentInventory sets it in both
        // directions.
        EnableCurrentInventory(!checked(control));
    } else if (control == QLatin1String("chkLowInventory")) {
        set(control, !checked(control));
        // The box had to be flipped first: outside Load, EnableLowInventory clears it when
        // switching off but does not check it when switching on.
        EnableLowInventory(checked(control));
    } else if (control == kProductsAll) {
        select(control);
        setEnabled(kSelectProducts, false);
        chooseAllProducts();
    } else if (control == kProductsSelected) {
        select(control);
        // This only opens the way to the chooser. productsChosen_ is set in chooserClosed, once a
        // choice is accepted.
        setEnabled(kSelectProducts, true);
    } else if (control == kSelectProducts) {
        return SelectModel::Lengths;
    }
    return 0;
}

QString InventoryReportModel::PrintReports(ReportDestination destination, std::optional<QDate> since,
                                           std::optional<QDate> lowSince, const QDateTime& now) {
    app_.UpdateCustomerInfo();
    QString sinceText = pickerText(since), lowText = pickerText(lowSince);
    std::optional<QDate> current, low;
    // A date is checked only if its report is on and the text isn't empty. Both checks come before
    // the first run, so a wrong second date doesn't leave one report already printed.
    if (current_ && !sinceText.trimmed().isEmpty()) {
        if (!ValidateDate(app_.prompter(), sinceText, now))
            return QStringLiteral("dtpDate");
        current = readDate(sinceText);
    }
    if (low_ && !lowText.trimmed().isEmpty()) {
        if (!ValidateDate(app_.prompter(), lowText, now))
            return QStringLiteral("dtpLowSince");
        low = readDate(lowText);
    }
    // An open date falls back on the report's own default start.
    currentSince_ = current.value_or(kCurrentInventorySince);
    lowSince_ = low.value_or(kLowInventorySince);

    BusyPointer busy(app_.prompter());
    try {
        // Each report is a run of its own. If the first is cancelled or has no rows, the second
        // still follows; a missing print database, thrown by fillBy, ends both.
        if (current_)
            run(app_.Units() == 1 ? QStringLiteral("Current Inventory By Length.rpt")
                                  : QStringLiteral("Current Inventory By Length Metric.rpt"),
                app_.GetMessage(11006), destination,
                fillBy([since = currentSince_](ReportTables& t) { return t.FillCurrentInventory(since); }));
        if (low_)
            run(QStringLiteral("Low Inventory.rpt"), app_.GetMessage(11007), destination,
                fillBy([since = lowSince_](ReportTables& t) { return t.FillLowInventory(since); }));
    } catch (const PrintDatabaseMissing&) {
        // The operator has been told.
    } catch (const std::exception& e) {
        CError(app_.prompter()).HandleRead(QStringLiteral("PrintReports"), e);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// History reports

QStringList HistoryReportModel::accumulateCodes() const {
    // The position in this list is the index of the optAccumulate button. Index 0 is therefore "d"
    // for waste but "m" for the other kinds, and index 2 is "q" for waste but "yyyy" for them.
    if (kind_ == Kind::Waste)
        return {QStringLiteral("d"), QStringLiteral("m"), QStringLiteral("q"), QStringLiteral("yyyy")};
    return {QStringLiteral("m"), QStringLiteral("q"), QStringLiteral("yyyy")};
}

QString HistoryReportModel::caption() const {
    switch (kind_) {
    case Kind::Cut:
        return app_.GetMessage(10700);
    case Kind::Purchase:
        return app_.GetMessage(10800);
    case Kind::Waste:
        break;
    }
    return app_.GetMessage(10900);
}

void HistoryReportModel::Load() {
    BusyPointer busy(app_.prompter());
    chooseAllProducts();
    chooseAllCustomers();
    switch (kind_) {
    case Kind::Cut:
        // select doesn't touch reportSort_, so the member is set beside it.
        select(option("optReportSort", 0));
        reportSort_ = ReportTables::ReportSort::ByCustomer;
        // The customer choice starts on All, as the form's design has it.
        select(kCustomersAll);
        // With All already checked, SetCustomerMode has no need to click it again.
        SetCustomerMode(ReportTables::CustomerMode::With);
        click(option("optAccumulate", 0));
        click(option("optCutSort", 1));
        select(kProductsAll);
        setEnabled(kSelectProducts, false);
        break;
    case Kind::Purchase:
        SetVendorMode(ReportTables::VendorMode::With);
        click(kProductsAll);
        // Index 2 is "yyyy" here, so purchases start on the last of their three codes.
        click(option("optAccumulate", 2));
        break;
    case Kind::Waste:
        click(kProductsAll);
        setEnabled(kSelectProducts, false);
        click(option("optAccumulate", 0));
        break;
    }
}

void HistoryReportModel::SetCustomerMode(ReportTables::CustomerMode mode) {
    customerMode_ = mode;
    const bool on = mode == ReportTables::CustomerMode::With;
    // The controls are enabled before the clicks below, which would otherwise be ignored.
    for (const char* c : {"fraCustomers", "optCustomersAll", "optCustomersSelected", "fraOrderBy", "optReportSort(0)", "optReportSort(1)"})
        setEnabled(QLatin1String(c), on);
    setEnabled(kSelectCustomer, false);
    if (on) {
        // If Selected was checked before, the click takes the customer choice back to all.
        if (!checked(kCustomersAll))
            click(kCustomersAll);
        setEnabled(kSelectCustomer, false);
        click(option("optReportSort", 0));
    }
    set(QStringLiteral("chkShowCustomers"), on);
}

void HistoryReportModel::SetVendorMode(ReportTables::VendorMode mode) {
    vendorMode_ = mode;
    const bool on = mode == ReportTables::VendorMode::With;
    for (const char* c : {"fraVendor", "optReportSort(0)", "optReportSort(1)"})
        setEnabled(QLatin1String(c), on);
    // Only the button is changed here, not reportSort_; templateName reads the button for this
    // reason.
    if (on)
        select(option("optReportSort", 0));
    set(QStringLiteral("chkShowVendors"), on);
}

// Names that don't belong to the dialog's kind fall through to 0 without any change.
int32_t HistoryReportModel::click(const QString& control) {
    if (!enabled(control))
        return 0;
    const QStringList codes = accumulateCodes();
    for (int i = 0; i < codes.size(); ++i)
        if (control == option("optAccumulate", i)) {
            select(control);
            accumulate_ = codes[i];
            return 0;
        }
    if (control.startsWith(QLatin1String("optCutSort(")) && kind_ == Kind::Cut) {
        select(control);
        cutSort_ = control == option("optCutSort", 1) ? ReportTables::CutSort::ByRank : ReportTables::CutSort::ByLength;
    } else if (control.startsWith(QLatin1String("optReportSort(")) && kind_ != Kind::Waste) {
        select(control);
        reportSort_ = control == option("optReportSort", 1) ? ReportTables::ReportSort::ByTimePeriod
                                                             : ReportTables::ReportSort::ByCustomer;
    } else if (control == QLatin1String("chkShowCustomers") && kind_ == Kind::Cut) {
        // The box still shows the old state, so a checked one means switching to Without.
        // SetCustomerMode then updates the box.
        SetCustomerMode(checked(control) ? ReportTables::CustomerMode::Without : ReportTables::CustomerMode::With);
    } else if (control == QLatin1String("chkShowVendors") && kind_ == Kind::Purchase) {
        SetVendorMode(checked(control) ? ReportTables::VendorMode::Without : ReportTables::VendorMode::With);
    } else if (control == kCustomersAll && kind_ == Kind::Cut) {
        select(control);
        setEnabled(kSelectCustomer, false);
        chooseAllCustomers();
    } else if (control == kCustomersSelected && kind_ == Kind::Cut) {
        select(control);
        setEnabled(kSelectCustomer, true);
    } else if (control == kSelectCustomer && kind_ == Kind::Cut) {
        return SelectModel::Customers;
    } else if (control == kProductsAll) {
        select(control);
        setEnabled(kSelectProducts, false);
        chooseAllProducts();
    } else if (control == kProductsSelected) {
        select(control);
        setEnabled(kSelectProducts, true);
    } else if (control == kSelectProducts) {
        // Purchases are chosen by length, the other kinds by product; chooserClosed treats both as
        // products.
        return kind_ == Kind::Purchase ? SelectModel::Lengths : SelectModel::Products;
    }
    return 0;
}

QString HistoryReportModel::templateName() const {
    switch (kind_) {
    case Kind::Cut:
        // The report order doesn't matter without customers, so this test comes first.
        if (customerMode_ == ReportTables::CustomerMode::Without)
            return QStringLiteral("CutHistoryWithoutCustomers.rpt");
        return reportSort_ == ReportTables::ReportSort::ByCustomer ? QStringLiteral("CutHistoryWithCustomersByCustomer.rpt")
                                                                   : QStringLiteral("CutHistoryWithCustomersByTime.rpt");
    case Kind::Purchase:
        if (vendorMode_ == ReportTables::VendorMode::Without)
            return QStringLiteral("PurchaseHistory.rpt");
        // Reads the button and not reportSort_, which can be out of step after SetVendorMode.
        return checked(option("optReportSort", 1)) ? QStringLiteral("PurchaseHistoryByVendorByTime.rpt")
                                                   : QStringLiteral("PurchaseHistoryByVendor.rpt");
    case Kind::Waste:
        break;
    }
    return app_.Units() == 1 ? QStringLiteral("WasteHistory.rpt") : QStringLiteral("WasteHistory Metric.rpt");
}

QString HistoryReportModel::PrintReport(ReportDestination destination, std::optional<QDate> start, std::optional<QDate> end,
                                        const QDateTime& now) {
    QString startText = pickerText(start), endText = pickerText(end);
    const PeriodCheck check = CheckHistoryPeriod(app_, startText, endText, kind_ == Kind::Waste, now);
    if (!check.period) {
        switch (check.focus) {
        case PeriodField::Start:
            return QStringLiteral("dtpStartDate");
        case PeriodField::End:
            return QStringLiteral("dtpEndDate");
        case PeriodField::None:
            break;
        }
        // A failed check that names no field still sends the focus somewhere: to the start date.
        return QStringLiteral("dtpStartDate");
    }
    HistoryPeriod period = *check.period;
    // The period check knows nothing of the accumulation chosen, so it is added before the fill
    // functions copy the period.
    period.accumulate = accumulate_;

    BusyPointer busy(app_.prompter());
    try {
        app_.UpdateCustomerInfo();
        std::function<bool(ReportTables&)> fill;
        switch (kind_) {
        case Kind::Cut:
            // Settings are captured by value, as the fill is called later by the runner.
            fill = [period, customers = customerMode_, reportSort = reportSort_, cutSort = cutSort_](ReportTables& t) {
                return t.FillCutHistory(period, customers, reportSort, cutSort);
            };
            break;
        case Kind::Purchase:
            fill = [period, vendors = vendorMode_](ReportTables& t) { return t.FillPurchaseHistory(period, vendors); };
            break;
        case Kind::Waste:
            fill = [period](ReportTables& t) { return t.FillWasteHistory(period); };
            break;
        }
        // fillBy is evaluated before run is entered, so what it throws is caught below, while
        // errors of the run are dealt with inside run.
        run(templateName(), caption(), destination, fillBy(std::move(fill)));
    } catch (const PrintDatabaseMissing&) {
        // The operator has been told.
    } catch (const std::exception& e) {
        CError(app_.prompter()).HandleRead(QStringLiteral("PrintReport"), e);
    }
    return QString();
}

}  // namespace plankora::reports
