/*
 * Holds the print dialog's control states in a map keyed by control name and turns them into a
 * print run. LoadOrders hands the orders to the work tables, then load restores the stored choices
 * and switches off what the mode does not offer. Ticks go through set and handleClick to the
 * Enable method of the section, which greys the dependent controls and sets the section's print
 * flag. PrintReports goes by those flags, fills the tables through tables_ and runs the templates.
 * Unload drops the orders and stores the choices, so printing has to come before it.
 */
#include "CutPrintModel.h"

#include "app/CApplication.h"
#include "core/context/CError.h"
#include "model/COrder.h"

namespace plankora::reports {

namespace {

// The strings are the keys of the control map and, behind the prefix that key() adds, the setting
// names of the check boxes. Changing one loses the choice a workstation has kept under it.
const QString kOrderDetails = QStringLiteral("chkOrderDetails");
const QString kOrderDetailsLabels = QStringLiteral("chkOrderDetailsLabels");
const QString kCutList = QStringLiteral("chkCutList");
const QString kCutListFrame = QStringLiteral("fraCutList");
const QString kCutLabels = QStringLiteral("chkCutLabels");
const QString kCutNotesLabel = QStringLiteral("lblCutNotes");
const QString kCutNotes = QStringLiteral("txtCutNotes");
const QString kShippingTicket = QStringLiteral("chkShippingTicket");
const QString kShippingFrame = QStringLiteral("fraShippingTicket");
const QString kStandard = QStringLiteral("optShipReport(0)");
const QString kOnSite = QStringLiteral("optShipReport(1)");
const QString kShippingLabels = QStringLiteral("chkShippingLabels");
const QString kIncludeLegend = QStringLiteral("chkIncludeLegend");
const QString kOrientationFrame = QStringLiteral("fraShipOrientation");
const QString kVertical = QStringLiteral("optShipOrientation(0)");
const QString kHorizontal = QStringLiteral("optShipOrientation(1)");
const QString kShippingNotesLabel = QStringLiteral("lblShippingNotes");
const QString kShippingNotes = QStringLiteral("txtShippingNotes");
const QString kPreview = QStringLiteral("cmdPreview");
const QString kPrint = QStringLiteral("cmdPrint");
const QString kCancel = QStringLiteral("cmdCancel");

// The other option of a pair, or none for a check box.
QString partnerOf(const QString& control) {
    // An empty answer is how set and click recognise a check box. A new pair of options has to be
    // added here, or both of its options could be ticked at once.
    if (control == kStandard)
        return kOnSite;
    if (control == kOnSite)
        return kStandard;
    if (control == kVertical)
        return kHorizontal;
    if (control == kHorizontal)
        return kVertical;
    return QString();
}

}  // namespace

const QStringList& CutPrintModel::controlNames() {
    static const QStringList names = {kOrderDetails, kOrderDetailsLabels, kCutList, kCutListFrame, kCutLabels, kCutNotesLabel,
                                      kCutNotes, kShippingTicket, kShippingFrame, kStandard, kOnSite, kShippingLabels,
                                      kIncludeLegend, kOrientationFrame, kVertical, kHorizontal, kShippingNotesLabel,
                                      kShippingNotes, kPreview, kPrint, kCancel};
    return names;
}

CutPrintModel::CutPrintModel(CApplication& app, ReportRunner& runner) : app_(app), runner_(runner), tables_(app) {
    for (const QString& name : controlNames())
        controls_[name] = Control{};
    // The design values.
    for (const QString& on : {kOrderDetailsLabels, kCutLabels, kStandard, kShippingLabels, kVertical})
        controls_[on].checked = true;
}

bool CutPrintModel::checked(const QString& control) const {
    // An unknown name answers false. The lookup leaves the map as it is, whereas set and
    // setEnabled would create an entry for a misspelt name.
    const auto it = controls_.find(control);
    return it != controls_.end() && it->second.checked;
}

bool CutPrintModel::enabled(const QString& control) const {
    const auto it = controls_.find(control);
    return it != controls_.end() && it->second.enabled;
}

void CutPrintModel::LoadOrders(const std::shared_ptr<COrder>& order, int32_t mode) {
    // Source 1 makes the item queries of the shipping ticket ask for this order's ID too, so other
    // orders of the same cut order stay off it. The order is read here and must not be null.
    tables_.OrderSource = 1;
    tables_.Orders = std::make_shared<COrdersCollection>(app_);
    tables_.Orders->Add(order);
    // The cut order has to be known before load runs, because EnableShippingTicket counts the
    // orders under this ID.
    tables_.CutOrderID = order->CutOrderID();
    load(mode);
}

void CutPrintModel::LoadOrders(const std::shared_ptr<COrdersCollection>& orders, int32_t mode) {
    tables_.OrderSource = 2;
    tables_.Orders = orders;
    // A null or empty collection gives 0. Otherwise the cut order of the first order stands for
    // all of them.
    tables_.CutOrderID = orders && orders->Count() > 0 ? orders->itemAt(0)->CutOrderID() : 0;
    load(mode);
}

void CutPrintModel::load(int32_t mode) {
    mode_ = mode;
    // Stored choices come first and the limits of the mode after them, so a kept tick cannot bring
    // back a section that is not offered this time.
    initialise();
    if (mode_ == kPreliminary && app_.CutEngine().CutPatterns().empty()) {
        EnableCutList(false);
        setEnabled(kCutList, false);
    }
    // The method below is called even when the tick did not change: restoring the report option
    // may have enabled the legend box, and this brings greying, tick and print flag back in line.
    setEnabled(kShippingTicket, mode_ == kSaved);
    EnableShippingTicket(checked(kShippingTicket) && enabled(kShippingTicket));
    // The first print of the workstation starts with the document the dialog
    // most likely opened for ticked: the cut list of a run, else the order's
    // details. Later ones start as the last print left them, unless what it
    // left ticked is not offered here and nothing else is (a cut list kept
    // from the cut tab, when the orders tab prints an order not yet cut):
    // then too the likely document starts ticked, not a dialog that cannot
    // print.
    const auto offeredAndTicked = [this](const QString& section) { return checked(section) && enabled(section); };
    const auto keptButNotOffered = [this](const QString& section) {
        const auto kept = stored(section);
        return kept && *kept != 0 && !enabled(section);
    };
    // Example: the cut list was stored as 1 and the other two as 0, and a preliminary print finds
    // no patterns. The cut list is then disabled, nothing is left ticked, and the order details
    // get the tick. Had all three been stored as 0, the dialog would open with nothing ticked and
    // its print buttons disabled.
    const bool firstPrint = !stored(kOrderDetails) && !stored(kCutList) && !stored(kShippingTicket);
    const bool nothingToPrint =
        !offeredAndTicked(kOrderDetails) && !offeredAndTicked(kCutList) && !offeredAndTicked(kShippingTicket);
    if (firstPrint || (nothingToPrint && (keptButNotOffered(kCutList) || keptButNotOffered(kShippingTicket)))) {
        const QString first = enabled(kCutList) ? kCutList : kOrderDetails;
        if (!checked(first)) {
            click(first);
            handleClick(first);
        }
    }
}

std::optional<int> CutPrintModel::stored(const QString& control) {
    QVariant v;
    // A setting that is absent or no whole number gives no value, and the callers then leave the
    // control as it stands.
    if (!app_.GetDefault(key(control), false, v))
        return std::nullopt;
    bool ok = false;
    const int value = v.toInt(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void CutPrintModel::initialise() {
    // set acts only on a change, so EnableCutList is called outright afterwards. With nothing
    // stored the box stays unticked, and its labels and notes still have to be greyed. The other
    // two sections follow the same pattern.
    if (const auto v = stored(kCutList))
        set(kCutList, *v != 0);
    EnableCutList(checked(kCutList));
    if (const auto v = stored(kCutLabels))
        set(kCutLabels, *v != 0);
    if (const auto v = stored(kOrderDetails))
        set(kOrderDetails, *v != 0);
    EnableOrderDetails(checked(kOrderDetails));
    // Only 1 counts as ticked here and for the legend; the other check boxes take any value but 0.
    if (const auto v = stored(kOrderDetailsLabels))
        set(kOrderDetailsLabels, *v == 1);
    if (const auto v = stored(kShippingTicket))
        set(kShippingTicket, *v != 0);
    EnableShippingTicket(checked(kShippingTicket));
    if (const auto v = stored(kShippingLabels))
        set(kShippingLabels, *v != 0);
    // Numbers other than 0 and 1 are ignored. With the ticket ticked and several orders in the cut
    // order, a stored 1 finds the on-site option disabled and the standard one is selected. With
    // the ticket off, the stored option is restored although it is greyed.
    if (const auto v = stored(QStringLiteral("optShipReport")); v && (*v == 0 || *v == 1)) {
        const QString wanted = *v == 1 ? kOnSite : kStandard;
        if (!checked(kShippingTicket) || enabled(wanted))
            set(wanted, true);
        else
            set(partnerOf(wanted), true);
    }
    if (const auto v = stored(kIncludeLegend))
        set(kIncludeLegend, *v == 1);
    if (const auto v = stored(QStringLiteral("optShipOrientation")); v && (*v == 0 || *v == 1))
        set(*v == 1 ? kHorizontal : kVertical, true);
}

void CutPrintModel::set(const QString& control, bool on) {
    Control& c = controls_[control];
    const QString partner = partnerOf(control);
    if (!partner.isEmpty()) {
        // An option is selected; its partner goes off. Only a selection
        // runs the click handling.
        if (!on || c.checked)
            return;
        c.checked = true;
        controls_[partner].checked = false;
        handleClick(control);
        return;
    }
    // Leaving when nothing changes also ends a loop: unticking the cut list runs handleClick,
    // EnableCutList(false) and set once more, and that second set finds the box already off.
    if (c.checked == on)
        return;
    c.checked = on;
    handleClick(control);
}

void CutPrintModel::click(const QString& control) {
    const auto it = controls_.find(control);
    if (it == controls_.end() || !it->second.enabled)
        return;
    if (partnerOf(control).isEmpty())
        set(control, !it->second.checked);
    else
        set(control, true);
}

void CutPrintModel::handleClick(const QString& control) {
    if (control == kOrderDetails) {
        EnableOrderDetails(checked(kOrderDetails));
    } else if (control == kCutList) {
        EnableCutList(enabled(kCutList) && checked(kCutList));
    } else if (control == kShippingTicket) {
        if (checked(kShippingTicket)) {
            EnableShippingTicket(true);
            // The on-site option may have been restored while the ticket was off. If this cut
            // order does not allow it, the standard ticket takes over before anything can be
            // printed.
            if (checked(kOnSite) && !enabled(kOnSite))
                set(kStandard, true);
        } else {
            EnableShippingTicket(false);
        }
    } else if (control == kStandard || control == kOnSite) {
        setEnabled(kIncludeLegend, control == kOnSite);
    }
}

void CutPrintModel::buttons(bool on, bool othersOn) {
    // Example: switching the cut list off while the order details are on passes false and true,
    // and both buttons stay enabled. They go grey only with the last section.
    setEnabled(kPreview, on || othersOn);
    setEnabled(kPrint, on || othersOn);
}

void CutPrintModel::EnableOrderDetails(bool on) {
    setEnabled(kOrderDetailsLabels, on);
    if (!on)
        set(kOrderDetails, false);
    // Only the other sections' flags are passed, because this section's own flag keeps its earlier
    // value until the next line.
    buttons(on, printCutList_ || printShipTicket_);
    printOrderDetails_ = on;
}

void CutPrintModel::EnableCutList(bool on) {
    for (const QString& c : {kCutListFrame, kCutLabels, kCutNotesLabel, kCutNotes})
        setEnabled(c, on);
    if (!on)
        set(kCutList, false);
    buttons(on, printOrderDetails_ || printShipTicket_);
    printCutList_ = on;
}

void CutPrintModel::EnableShippingTicket(bool on) {
    if (on) {
        setEnabled(kStandard, true);
        // The on-site cut list serves a cut order of one order only.
        const bool single = !tables_.HasMultipleOrders(tables_.CutOrderID);
        setEnabled(kOnSite, single);
        setEnabled(kIncludeLegend, single);
    } else {
        setEnabled(kStandard, false);
        setEnabled(kOnSite, false);
        setEnabled(kIncludeLegend, false);
    }
    for (const QString& c : {kShippingFrame, kShippingLabels, kShippingNotesLabel, kShippingNotes, kOrientationFrame, kVertical, kHorizontal})
        setEnabled(c, on);
    if (!on)
        set(kShippingTicket, false);
    buttons(on, printOrderDetails_ || printCutList_);
    printShipTicket_ = on;
}

void CutPrintModel::Unload() {
    tables_.Orders.reset();
    KeepChoices();
}

void CutPrintModel::KeepChoices() {
    auto save = [&](const QString& control, int value) { app_.SaveDefault(key(control), value); };
    // A disabled section is off because it was not offered, not because the operator unticked it.
    // Saving 0 for it would wipe the choice that load looks for next time.
    if (enabled(kCutList))
        save(kCutList, checked(kCutList) ? 1 : 0);
    save(kCutLabels, checked(kCutLabels) ? 1 : 0);
    if (enabled(kOrderDetails))
        save(kOrderDetails, checked(kOrderDetails) ? 1 : 0);
    save(kOrderDetailsLabels, checked(kOrderDetailsLabels) ? 1 : 0);
    if (enabled(kShippingTicket))
        save(kShippingTicket, checked(kShippingTicket) ? 1 : 0);
    save(kShippingLabels, checked(kShippingLabels) ? 1 : 0);
    // Each pair of options is kept as one number, 0 for the first and 1 for the second, which
    // initialise turns back into a selection.
    save(QStringLiteral("optShipReport"), shipReport());
    save(QStringLiteral("optShipOrientation"), shipOrientation());
    if (enabled(kIncludeLegend))
        save(kIncludeLegend, checked(kIncludeLegend) ? 1 : 0);
}

void CutPrintModel::GeneratorReport(const QString& templateName, const QString& title, ReportDestination destination) {
    // Errors of the template run end here, so the section handler in PrintReports is left with
    // those raised while the tables are filled.
    try {
        runner_.run(ReportJob::inProgramFolder(app_.ProgramPath(), templateName, title, destination));
    } catch (const ReportCancelled&) {
        // The operator gave the run up: nothing to report.
    } catch (const std::exception& e) {
        CError(app_.prompter()).Handle(QStringLiteral("GeneratorReport"), e);
    }
}

void CutPrintModel::PrintReports(ReportDestination destination) {
    BusyPointer busy(app_.prompter());
    // Without the print database this run does nothing more than say so.
    if (auto print = app_.OpenAndReturnPrintDatabase())
        print->close();
    else
        return;

    app_.UpdateCustomerInfo();
    // shippingTicket reads these fields for its separator, notes and labels, so they are handed
    // over before any section runs.
    tables_.ShipOrientation = shipOrientation();
    tables_.ShippingNotes = shippingNotes_;
    tables_.ShippingLabels = checked(kShippingLabels);
    const bool metric = app_.Units() != 1;
    auto caption = [&](int32_t message) { return app_.GetMessage(message).remove(QLatin1Char('&')); };

    // Each section is a report of its own: a failure ends that section only.
    auto section = [&](const auto& body) {
        // The missing print database has its own handler ahead of the general one: it has to leave
        // the section and end the whole run, as the later sections need that database too.
        try {
            body();
        } catch (const PrintDatabaseMissing&) {
            throw;
        } catch (const std::exception& e) {
            CError(app_.prompter()).Handle(QStringLiteral("PrintReports"), e);
        }
    };
    try {
        if (printOrderDetails_)
            section([&] {
                // UpdateOrderDetails only adds rows, so both tables are emptied here; otherwise
                // the orders of the previous run would be printed again.
                ClearPrintTable(app_, QStringLiteral("OrderDetails"));
                ClearPrintTable(app_, QStringLiteral("OrderDetails_Addresses"));
                tables_.UpdateOrderDetails(checked(kOrderDetailsLabels));
                GeneratorReport(QStringLiteral("OrderDetails.rpt"), caption(10601), destination);
            });
        if (printCutList_)
            section([&] {
                tables_.UpdateCutListCustInfo();
                bool built = false;
                // A preliminary list is built from the engine's patterns in memory, a saved one
                // from the database by cut order ID.
                if (mode_ == kPreliminary) {
                    tables_.SetPreliminaryHeader();
                    tables_.UpdatePreliminaryLegend();
                    built = tables_.UpdatePreliminaryCutList(&app_.CutEngine().CutPatterns(), checked(kCutLabels), cutNotes_);
                } else {
                    tables_.UpdateCutListLegend();
                    built = tables_.UpdateCutList(checked(kCutLabels), cutNotes_);
                }
                // When the tables could not be built the operator has already had a message, and
                // the template is not run on them.
                if (built)
                    GeneratorReport(QStringLiteral("rptCutList.rpt"), caption(10603), destination);
            });
        if (printShipTicket_)
            section([&] {
                bool built = false;
                QString name;
                if (shipReport() == 0) {
                    built = tables_.UpdateShippingTicketItems(checked(kShippingLabels));
                    name = QStringLiteral("rptShipTicketItems");
                } else {
                    built = tables_.UpdateShippingTicketCutList();
                    name = checked(kIncludeLegend) ? QStringLiteral("rptShipTicketCutListLegend") : QStringLiteral("rptShipTicketCutList");
                }
                // Example: an on-site ticket with its legend, in units other than 1, runs
                // "rptShipTicketCutListLegend Metric.rpt". Order details and cut list use one
                // template for both kinds of units.
                if (built)
                    GeneratorReport(name + (metric ? QStringLiteral(" Metric.rpt") : QStringLiteral(".rpt")), caption(10606), destination);
            });
    } catch (const PrintDatabaseMissing&) {
        // Told to the operator when it was found missing.
    }
}

}  // namespace plankora::reports
