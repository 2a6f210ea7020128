/*
 * Builds the inventory dialog and the cut, purchase and waste history dialogs from shared pieces,
 * keeping their state in a model instead of in the controls. Controls are registered in widgets_
 * under a name, and that name is the key for what the form asks the model. A click goes by name to
 * the model, may open frmSelect, and ends in sync, which copies the model's state back to the
 * controls. Preview and Print hand the picker dates to the model, which names the picker to focus
 * when it refuses. A dialog registers its controls first, then calls Load, then sync.
 */
#include "frmReportDialogs.h"

#include "core/context/CError.h"

#include "frmSelect.h"

#include "app/CApplication.h"
#include "controls/OptionGroups.h"
#include "controls/OptionalDateEdit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace plankora::reports {

namespace {

// The font is copied, changed and set again because font() gives read-only access. The box has no
// parent yet; it gets one from the layout it is added to.
QCheckBox* boldBox(const QString& text) {
    auto* box = new QCheckBox(text);
    QFont f = box->font();
    f.setBold(true);
    box->setFont(f);
    return box;
}

}  // namespace

// Runs before the derived class's model member is constructed, so it may bind state_ but must not
// call it; the first calls come later, from the derived constructors. The flags ask for a title
// bar without a close box, so users leave through the close button of addCommands or Escape.
ReportForm::ReportForm(CApplication& app, DialogState& state, QWidget* parent) : QDialog(parent), app_(app), state_(state) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// Registers the button and routes its clicks through the model. Qt has already flipped a checkable
// button when clicked arrives, so the closing sync is what brings the control back in line if the
// model decided otherwise.
QAbstractButton* ReportForm::button(QAbstractButton* b, const QString& name) {
    const auto command = [&prompter = app_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    add(b, name);
    connect(b, &QAbstractButton::clicked, this, command([this, name] {
        const int32_t mode = clicked(name);
        // Zero means the click needs no chooser. Another value is passed to frmSelect as its mode,
        // and the model is told the outcome, Cancel included, before sync reads its state.
        if (mode != 0) {
            frmSelect chooser(app_, mode, this);
            state_.chooserClosed(mode, chooser.exec() == QDialog::Accepted);
        }
        sync();
    }));
    return b;
}

OptionalDateEdit* ReportForm::picker(const QString& name, QLabel* label, const QString& section) {
    auto* p = add(new OptionalDateEdit, name);
    // The buddy is the inner date edit, so the label's mnemonic puts the focus in the field
    // itself.
    label->setBuddy(p->dateEdit());
    // The accessible name is the label without its mnemonic and final colon: "&Since:" gives
    // "Since", and with the section "Low" it gives "Low - Since". Trimming comes first so that a
    // trailing space cannot hide the colon. text() returns a copy, so the visible label is
    // unchanged.
    QString caption = label->text().remove(QLatin1Char('&')).trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    p->setAccessibleName(section.isEmpty() ? caption : section + QStringLiteral(" - ") + caption);
    // Today's date shows, but the picker holds none until one is chosen.
    p->setValue(QDate::currentDate());
    p->setValue(std::nullopt);
    return p;
}

// Frames are registered like other controls, so sync can disable one; Qt then disables everything
// inside it, whatever the model says of the children.
QGroupBox* ReportForm::frame(const QString& name, const QString& title) { return add(new QGroupBox(title), name); }

// The preview and close buttons take their names from the caller because the dialogs name them
// differently. All three buttons go through add and not button, so their clicks do not reach
// clicked(), but sync still asks the model whether they are enabled.
void ReportForm::addCommands(QLayout* layout, const QString& previewName, const QString& closeName) {
    const auto command = [&prompter = app_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* preview = static_cast<QPushButton*>(add(new QPushButton(app_.GetMessage(10715)), previewName));
    preview->setDefault(true);
    auto* print = add(new QPushButton(app_.GetMessage(10523)), QStringLiteral("cmdPrint"));
    auto* close = add(new QPushButton(app_.GetMessage(11008)), closeName);
    // The local variable print hides the method, hence this->print. Neither command closes the
    // dialog, so a user can preview and then print with the same settings.
    connect(preview, &QPushButton::clicked, this, command([this] { this->print(ReportDestination::Preview); }));
    connect(print, &QPushButton::clicked, this, command([this] { this->print(ReportDestination::Printer); }));
    connect(close, &QPushButton::clicked, this, command([this] { reject(); }));
    row->addWidget(preview);
    row->addWidget(print);
    row->addWidget(close);
    // Only a box layout can take the row; for a grid the cast gives null and the row is not
    // placed. Both callers pass their outer QVBoxLayout.
    if (auto* box = qobject_cast<QBoxLayout*>(layout))
        box->addLayout(row);
}

// Asks the model about every registered control, labels and frames included. It has to run after
// each change to the model, as nothing else here updates the controls.
void ReportForm::sync() {
    for (auto& [name, w] : widgets_) {
        w->setEnabled(state_.enabled(name));
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable()) {
            // Changing a check emits toggled; blocking it keeps this mirroring from passing for a
            // user's action.
            const QSignalBlocker block(b);
            // An option of a group may go without another being chosen.
            if (auto* radio = qobject_cast<QRadioButton*>(b))
                setOptionChecked(*radio, state_.checked(name));
            else
                b->setChecked(state_.checked(name));
        }
    }
}

// Takes the control name the model returned when it refused to print, which must be one already
// registered. A control that is not a date picker is left alone.
void ReportForm::focusPicker(const QString& name) {
    if (auto* p = qobject_cast<OptionalDateEdit*>(widgets_[name]))
        p->dateEdit()->setFocus();
}

// An unknown name, a control of another kind and a picker without a date all give nullopt, so the
// caller cannot tell them apart.
std::optional<QDate> ReportForm::pickerValue(const QString& name) const {
    const auto it = widgets_.find(name);
    const auto* p = it == widgets_.end() ? nullptr : qobject_cast<OptionalDateEdit*>(it->second);
    return p ? p->value() : std::nullopt;
}

// ---------------------------------------------------------------------------

frmCurrentInventory::frmCurrentInventory(CApplication& app, ReportRunner& runner, QWidget* parent)
    : ReportForm(app, model_, parent), model_(app, runner) {
    setObjectName(QStringLiteral("frmCurrentInventory"));
    setWindowTitle(app.GetMessage(11000));
    auto* outer = new QVBoxLayout(this);

    // These names are the keys passed to the model's click, enabled and checked, so one changed
    // only here would cut the control off from its state.
    outer->addWidget(button(boldBox(app.GetMessage(11006)), QStringLiteral("chkCurrentInvetory")));
    auto* fraCurrent = frame(QStringLiteral("fraCurrentInventory"), QString());
    auto* cur = new QHBoxLayout(fraCurrent);
    auto* lblSince = add(new QLabel(app.GetMessage(11001)), QStringLiteral("lblSince"));
    cur->addWidget(lblSince);
    // Both pickers of this dialog use the same label text, so the section's caption is what tells
    // their accessible names apart.
    cur->addWidget(picker(QStringLiteral("dtpDate"), lblSince, app.GetMessage(11006)));
    outer->addWidget(fraCurrent);

    outer->addWidget(button(boldBox(app.GetMessage(11007)), QStringLiteral("chkLowInventory")));
    auto* fraLow = frame(QStringLiteral("fraLowInventory"), QString());
    auto* low = new QHBoxLayout(fraLow);
    auto* lblLowSince = add(new QLabel(app.GetMessage(11001)), QStringLiteral("lblLowSince"));
    low->addWidget(lblLowSince);
    low->addWidget(picker(QStringLiteral("dtpLowSince"), lblLowSince, app.GetMessage(11007)));
    outer->addWidget(fraLow);

    auto* fraProducts = frame(QStringLiteral("fraProducts"), app.GetMessage(10007));
    auto* prod = new QHBoxLayout(fraProducts);
    prod->addWidget(button(new QRadioButton(app.GetMessage(10708)), QStringLiteral("optProductsAll")));
    prod->addWidget(button(new QRadioButton(app.GetMessage(10709)), QStringLiteral("optProductsSelected")));
    prod->addWidget(button(new QPushButton(app.GetMessage(10710).trimmed()), QStringLiteral("cmdSelectProducts")));
    outer->addWidget(fraProducts);
    addCommands(outer, QStringLiteral("cmdPreview"), QStringLiteral("cmdCancel"));
    // Comes after the layouts are filled, because adding a button to a frame's layout is what
    // makes the frame its parent.
    groupOptionsByParent(*this);

    // The first sync needs both the registered controls and the loaded state, so it stays last.
    model_.Load();
    sync();
}

// Both dates are passed whichever reports are ticked; choosing and checking is left to the model.
// An empty result means nothing was refused.
void frmCurrentInventory::print(ReportDestination destination) {
    const QString refused = model_.PrintReports(destination, pickerValue(QStringLiteral("dtpDate")),
                                                pickerValue(QStringLiteral("dtpLowSince")));
    if (!refused.isEmpty())
        focusPicker(refused);
}

// ---------------------------------------------------------------------------

HistoryReportForm::HistoryReportForm(CApplication& app, ReportRunner& runner, HistoryReportModel::Kind kind, QWidget* parent)
    : ReportForm(app, model_, parent), model_(app, runner, kind) {}

// Called by the derived constructors and not by the base one, because they must first create
// inProducts and extra with button and frame, which need widgets_ to exist. It belongs last in
// those constructors: its closing sync covers only what is registered by then. Either widget may
// be null; one that is given becomes part of the dialog through the layouts.
void HistoryReportForm::build(const QString& objectName, const QString& frameName, const QStringList& accumulateCaptions,
                              QWidget* inProducts, QWidget* extra) {
    setObjectName(objectName);
    setWindowTitle(model_.caption());
    auto* outer = new QVBoxLayout(this);
    auto* fra = frame(frameName, app_.GetMessage(10701));
    auto* inner = new QVBoxLayout(fra);

    auto* dates = new QGridLayout;
    auto* lblStart = add(new QLabel(app_.GetMessage(10702)), QStringLiteral("lblStartDate"));
    auto* lblEnd = add(new QLabel(app_.GetMessage(10703)), QStringLiteral("lblEndDate"));
    dates->addWidget(lblStart, 0, 0);
    dates->addWidget(picker(QStringLiteral("dtpStartDate"), lblStart), 0, 1);
    dates->addWidget(lblEnd, 1, 0);
    dates->addWidget(picker(QStringLiteral("dtpEndDate"), lblEnd), 1, 1);
    inner->addLayout(dates);

    auto* fraAccumulate = frame(QStringLiteral("fraAccumulate"), app_.GetMessage(10704));
    auto* acc = new QHBoxLayout(fraAccumulate);
    // The index in the name is the caption's position in the list, so three captions give
    // optAccumulate(0) to optAccumulate(2). Reordering the captions changes which option the model
    // sees.
    for (int i = 0; i < accumulateCaptions.size(); ++i)
        acc->addWidget(button(new QRadioButton(accumulateCaptions[i]), QStringLiteral("optAccumulate(%1)").arg(i)));
    inner->addWidget(fraAccumulate);

    auto* fraProducts = frame(QStringLiteral("fraProducts"), app_.GetMessage(10007));
    auto* prod = new QVBoxLayout(fraProducts);
    auto* choice = new QHBoxLayout;
    choice->addWidget(button(new QRadioButton(app_.GetMessage(10708)), QStringLiteral("optProductsAll")));
    choice->addWidget(button(new QRadioButton(app_.GetMessage(10709)), QStringLiteral("optProductsSelected")));
    choice->addWidget(button(new QPushButton(app_.GetMessage(10710).trimmed()), QStringLiteral("cmdSelectProducts")));
    prod->addLayout(choice);
    if (inProducts)
        prod->addWidget(inProducts);
    inner->addWidget(fraProducts);
    if (extra)
        inner->addWidget(extra);
    outer->addWidget(fra);
    addCommands(outer, QStringLiteral("cmdPrintPreview"), QStringLiteral("cmdClose"));
    // The sort of the cuts is a group of its own inside the products' frame.
    groupOptionsByParent(*this);

    model_.Load();
    sync();
}

void HistoryReportForm::print(ReportDestination destination) {
    const QString refused =
        model_.PrintReport(destination, pickerValue(QStringLiteral("dtpStartDate")), pickerValue(QStringLiteral("dtpEndDate")));
    if (!refused.isEmpty())
        focusPicker(refused);
}

// Creates the controls only this dialog has, then lets build place them: the sort of the cuts
// inside the products' frame, the customer choice and report order below it.
frmCutHistory::frmCutHistory(CApplication& app, ReportRunner& runner, QWidget* parent)
    : HistoryReportForm(app, runner, HistoryReportModel::Kind::Cut, parent) {
    auto* fraCutOrderBy = frame(QStringLiteral("fraCutOrderBy"), app.GetMessage(10711));
    auto* cut = new QHBoxLayout(fraCutOrderBy);
    cut->addWidget(button(new QRadioButton(app.GetMessage(3035)), QStringLiteral("optCutSort(0)")));
    cut->addWidget(button(new QRadioButton(app.GetMessage(10712)), QStringLiteral("optCutSort(1)")));

    // A plain container that is not registered, so sync leaves it alone and handles the controls
    // inside one by one. Its margins are zero to keep the inner frames in line with those above.
    auto* extra = new QWidget;
    auto* ex = new QVBoxLayout(extra);
    ex->setContentsMargins(0, 0, 0, 0);
    ex->addWidget(button(new QCheckBox(app.GetMessage(10713)), QStringLiteral("chkShowCustomers")));
    auto* fraCustomers = frame(QStringLiteral("fraCustomers"), app.GetMessage(3000));
    auto* cu = new QHBoxLayout(fraCustomers);
    cu->addWidget(button(new QRadioButton(app.GetMessage(10708)), QStringLiteral("optCustomersAll")));
    cu->addWidget(button(new QRadioButton(app.GetMessage(10709)), QStringLiteral("optCustomersSelected")));
    cu->addWidget(button(new QPushButton(app.GetMessage(10716)), QStringLiteral("cmdSelectCustomer")));
    ex->addWidget(fraCustomers);
    auto* fraOrderBy = frame(QStringLiteral("fraOrderBy"), app.GetMessage(10714));
    auto* ob = new QHBoxLayout(fraOrderBy);
    ob->addWidget(button(new QRadioButton(app.GetMessage(10206)), QStringLiteral("optReportSort(0)")));
    ob->addWidget(button(new QRadioButton(app.GetMessage(10701)), QStringLiteral("optReportSort(1)")));
    ex->addWidget(fraOrderBy);

    build(QStringLiteral("frmCutHistory"), QStringLiteral("fraFilter"),
          {app.GetMessage(10705), app.GetMessage(10706), app.GetMessage(10707)}, fraCutOrderBy, extra);
}

// Has nothing to add inside the products' frame, so inProducts is null. The optReportSort names
// also occur in frmCutHistory without clashing, since each form has its own widgets_.
frmPurchaseHist::frmPurchaseHist(CApplication& app, ReportRunner& runner, QWidget* parent)
    : HistoryReportForm(app, runner, HistoryReportModel::Kind::Purchase, parent) {
    auto* extra = new QWidget;
    auto* ex = new QVBoxLayout(extra);
    ex->setContentsMargins(0, 0, 0, 0);
    ex->addWidget(button(new QCheckBox(app.GetMessage(10801)), QStringLiteral("chkShowVendors")));
    auto* fraVendor = frame(QStringLiteral("fraVendor"), app.GetMessage(10714));
    auto* v = new QHBoxLayout(fraVendor);
    v->addWidget(button(new QRadioButton(app.GetMessage(10504)), QStringLiteral("optReportSort(0)")));
    v->addWidget(button(new QRadioButton(app.GetMessage(10701)), QStringLiteral("optReportSort(1)")));
    ex->addWidget(fraVendor);
    build(QStringLiteral("frmPurchaseHist"), QStringLiteral("fraTimePeriod"),
          {app.GetMessage(10705), app.GetMessage(10706), app.GetMessage(10707)}, nullptr, extra);
}

// The extra caption comes first and shifts the others: message 10705 is optAccumulate(1) here but
// optAccumulate(0) in the cut and purchase dialogs.
frmWasteHistory::frmWasteHistory(CApplication& app, ReportRunner& runner, QWidget* parent)
    : HistoryReportForm(app, runner, HistoryReportModel::Kind::Waste, parent) {
    build(QStringLiteral("frmWasteHistory"), QStringLiteral("fraTimePeriod"),
          {app.GetMessage(10901), app.GetMessage(10705), app.GetMessage(10706), app.GetMessage(10707)}, nullptr, nullptr);
}

}  // namespace plankora::reports
