/*
 * Builds the four-page defaults dialog in code, fills it from the application, and hands the
 * user's edits to a logic object that keeps them pending until they are applied. Load must run
 * before the dialog is used: it sets captions, columns, units, rights and values, with filling_
 * set so that signals raised by the filling don't count as edits. Grid rows reach the logic as
 * they are left, ranked lengths when another product is chosen, and the remaining fields are
 * collected when OK or Apply runs ApplyChanges. The enabled state of Apply is the record that
 * something is unapplied. Closing gives back the lock, drops what is still pending and stores the
 * grids' column widths.
 */
#include "frmDefaults.h"

#include "app/CApplication.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/CError.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace plankora {

namespace {

// Returns the widget it was given, so that creating, naming and assigning fit in one expression.
// The names matter beyond debugging: settingKey builds the key of the saved column widths from
// them.
template <class W>
W* named(W* widget, const QString& name) {
    widget->setObjectName(name);
    return widget;
}

// The grid grdCutGroups gives frmDefault_grdCutGroups. Renaming a grid object therefore loses the
// column widths saved under its old name.
QString settingKey(const ctlEditableFlexGrid* grid) { return QStringLiteral("frmDefault_") + grid->objectName(); }

}  // namespace

// Creates and connects the widgets only; captions, grid columns and values come with Load. The
// cutTabShows callback may be empty, which done checks before calling it.
frmDefaults::frmDefaults(CApplication& app, std::function<bool()> cutTabShows, QWidget* parent)
    : QDialog(parent), app_(app), logic_(app), cutTabShows_(std::move(cutTabShows)) {
    // The slots connected below are wrapped in asCommand with the application's prompter; a new
    // connection should be made the same way.
    const auto command = [&prompter = app_.prompter()](auto f) { return asCommand(prompter, std::move(f)); };
    setObjectName(QStringLiteral("frmDefaults"));
    // With CustomizeWindowHint the window gets just the hints named here: a title but no close
    // button. The dialog is left by its own buttons or by Escape.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    tabDefaults = named(new QTabWidget(this), "tabDefaults");
    tabDefaults->setAccessibleName(QStringLiteral("Defaults Pages"));
    picCutDefaults = named(new QWidget, "picCutDefaults");
    picInvDef = named(new QWidget, "picInvDef");
    picPrefLen = named(new QWidget, "picPrefLen");
    picProgPrefs = named(new QWidget, "picProgPrefs");
    // The order fixes the page numbers used elsewhere: 0 cuts, 1 inventory, 2 ranked lengths, 3
    // program preferences. The object name serves as the title until LoadCaptions sets the real
    // one.
    for (QWidget* page : {picCutDefaults, picInvDef, picPrefLen, picProgPrefs})
        tabDefaults->addTab(page, page->objectName());

    auto grid = [this](const char* name, QWidget* parent) { return named(new ctlEditableFlexGrid(parent), name); };
    auto frame = [](const char* name, QWidget* parent) { return named(new QGroupBox(parent), name); };

    // Tab 0: group cut settings, blocking limits, cut preferences.
    fraCutDefaults = frame("fraCutDefaults", picCutDefaults);
    grdCutGroups = grid("grdCutGroups", fraCutDefaults);
    (new QVBoxLayout(fraCutDefaults))->addWidget(grdCutGroups);
    fraBlocking = frame("fraBlocking", picCutDefaults);
    // Made in the order they are drawn, which Tab follows: the longest first.
    txtMaxBlocking = named(new ctlTextBoxPlus(fraBlocking), "txtMaxBlocking");
    txtMinBlocking = named(new ctlTextBoxPlus(fraBlocking), "txtMinBlocking");
    lblMinBlocking = named(new QLabel(fraBlocking), "lblMinBlocking");
    lblMaxBlocking = named(new QLabel(fraBlocking), "lblMaxBlocking");
    // The buddy lets a mnemonic in the label move the focus to its box.
    lblMinBlocking->setBuddy(txtMinBlocking);
    lblMaxBlocking->setBuddy(txtMaxBlocking);
    auto* blocking = new QFormLayout(fraBlocking);
    blocking->addRow(lblMaxBlocking, txtMaxBlocking);
    blocking->addRow(lblMinBlocking, txtMinBlocking);
    fraCutInfluences = frame("fraCutInfluences", picCutDefaults);
    lstPrefs = named(new QListWidget(fraCutInfluences), "lstPrefs");
    cmdUp = named(new QPushButton(QStringLiteral("\u25B2"), fraCutInfluences), "cmdUp");
    cmdDown = named(new QPushButton(QStringLiteral("\u25BC"), fraCutInfluences), "cmdDown");
    // An arrow character tells a screen reader nothing, so the two buttons get names in words.
    cmdUp->setAccessibleName(QStringLiteral("Up"));
    cmdDown->setAccessibleName(QStringLiteral("Down"));
    txtPrefDesc = named(new QPlainTextEdit(fraCutInfluences), "txtPrefDesc");
    txtPrefDesc->setReadOnly(true);
    auto* prefs = new QGridLayout(fraCutInfluences);
    prefs->addWidget(lstPrefs, 0, 0, 2, 1);
    prefs->addWidget(cmdUp, 0, 1);
    prefs->addWidget(cmdDown, 1, 1);
    prefs->addWidget(txtPrefDesc, 0, 2, 2, 1);
    auto* cutPage = new QGridLayout(picCutDefaults);
    cutPage->addWidget(fraCutDefaults, 0, 0);
    cutPage->addWidget(fraBlocking, 0, 1);
    cutPage->addWidget(fraCutInfluences, 1, 0, 1, 2);
    // Spare width goes 3 to 2 to the group grid and the blocking limits; the preferences below
    // span both columns.
    cutPage->setColumnStretch(0, 3);
    cutPage->setColumnStretch(1, 2);

    // Tab 1: products' inventory settings.
    fraInvGroup = frame("fraInvGroup", picInvDef);
    grdInvGroups = grid("grdInvGroups", fraInvGroup);
    (new QVBoxLayout(fraInvGroup))->addWidget(grdInvGroups);
    fraInvProd = frame("fraInvProd", picInvDef);
    grdInvProducts = grid("grdInvProducts", fraInvProd);
    (new QVBoxLayout(fraInvProd))->addWidget(grdInvProducts);
    chkUseFixedInventory = named(new QCheckBox(picInvDef), "chkUseFixedInventory");
    chkTrackPO = named(new QCheckBox(picInvDef), "chkTrackPO");
    auto* invPage = new QGridLayout(picInvDef);
    invPage->addWidget(fraInvGroup, 0, 0);
    invPage->addWidget(fraInvProd, 0, 1);
    invPage->addWidget(chkUseFixedInventory, 1, 0);
    invPage->addWidget(chkTrackPO, 1, 1);

    // Tab 2: ranked lengths.
    fraPrefGroup = frame("fraPrefGroup", picPrefLen);
    grdPrefGroups = grid("grdPrefGroups", fraPrefGroup);
    (new QVBoxLayout(fraPrefGroup))->addWidget(grdPrefGroups);
    fraPrefProd = frame("fraPrefProd", picPrefLen);
    grdPrefProducts = grid("grdPrefProducts", fraPrefProd);
    (new QVBoxLayout(fraPrefProd))->addWidget(grdPrefProducts);
    fraPrefLength = frame("fraPrefLength", picPrefLen);
    grdPrefLength = grid("grdPrefLength", fraPrefLength);
    (new QVBoxLayout(fraPrefLength))->addWidget(grdPrefLength);
    // Left to right as the choice runs: the group fills the products, and the product fills its
    // ranked lengths.
    auto* prefPage = new QHBoxLayout(picPrefLen);
    prefPage->addWidget(fraPrefGroup);
    prefPage->addWidget(fraPrefProd);
    prefPage->addWidget(fraPrefLength);

    // Tab 3: folders and the length display.
    fraPaths = frame("fraPaths", picProgPrefs);
    // Made in the order they are drawn, which Tab follows: each folder's box,
    // then its Browse button.
    txtDatabase = named(new QLineEdit(fraPaths), "txtDatabase");
    cmdBrowseDB = named(new QPushButton(fraPaths), "cmdBrowseDB");
    txtImport = named(new QLineEdit(fraPaths), "txtImport");
    cmdBrowseImport = named(new QPushButton(fraPaths), "cmdBrowseImport");
    txtProducts = named(new QLineEdit(fraPaths), "txtProducts");
    cmdBrowseProducts = named(new QPushButton(fraPaths), "cmdBrowseProducts");
    lblDatabase = named(new QLabel(fraPaths), "lblDatabase");
    lblProducts = named(new QLabel(fraPaths), "lblProducts");
    lblImport = named(new QLabel(fraPaths), "lblImport");
    lblDatabase->setBuddy(txtDatabase);
    lblProducts->setBuddy(txtProducts);
    lblImport->setBuddy(txtImport);
    auto* paths = new QGridLayout(fraPaths);
    paths->addWidget(lblDatabase, 0, 0);
    paths->addWidget(txtDatabase, 0, 1);
    paths->addWidget(cmdBrowseDB, 0, 2);
    paths->addWidget(lblImport, 1, 0);
    paths->addWidget(txtImport, 1, 1);
    paths->addWidget(cmdBrowseImport, 1, 2);
    paths->addWidget(lblProducts, 2, 0);
    paths->addWidget(txtProducts, 2, 1);
    paths->addWidget(cmdBrowseProducts, 2, 2);
    // The products folder is kept and written back unchanged; it is not shown.
    for (QWidget* w : {static_cast<QWidget*>(lblProducts), static_cast<QWidget*>(txtProducts), static_cast<QWidget*>(cmdBrowseProducts)})
        w->hide();
    fraLengthDisplay = frame("fraLengthDisplay", picProgPrefs);
    fraLengthDisplay->setTitle(QStringLiteral("Length Display"));
    // Each example is ten feet six and a half inches as the program shows it.
    const QString captions[5] = {QStringLiteral("Feet Fractional Inches (10' 6 1/2\")"),
                                 QStringLiteral("Feet Decimal Inches (10' 6.5\")"), QStringLiteral("Feet Inches Sixteenths (10 6 8)"),
                                 QStringLiteral("Millimeters (3213mm)"), QStringLiteral("Meters (3.213m)")};
    auto* lengths = new QVBoxLayout(fraLengthDisplay);
    // The index is the option number that LengthOptionFor yields and ApplyChanges reads back, so
    // the order of the captions must not change alone. The examples agree: 126.5 inches times 25.4
    // is 3213.1, shown as 3213 mm or 3.213 m.
    for (int i = 0; i < 5; ++i) {
        optLength[static_cast<size_t>(i)] = named(new QRadioButton(captions[i], fraLengthDisplay), QStringLiteral("optLength_%1").arg(i));
        lengths->addWidget(optLength[static_cast<size_t>(i)]);
    }
    // One option is checked from the start, so a choice exists even before Load sets the real one.
    optLength[0]->setChecked(true);
    auto* progPage = new QVBoxLayout(picProgPrefs);
    progPage->addWidget(fraPaths);
    progPage->addWidget(fraLengthDisplay);
    progPage->addStretch();

    chkGroupsWithInv = named(new QCheckBox(this), "chkGroupsWithInv");
    cmdOK = named(new QPushButton(this), "cmdOK");
    cmdApply = named(new QPushButton(this), "cmdApply");
    cmdCancel = named(new QPushButton(this), "cmdCancel");
    cmdOK->setDefault(true);
    // The enabled state doubles as the dialog's changed flag: OK applies nothing while Apply is
    // disabled. Code that takes an edit must enable it, or OK drops that edit.
    cmdApply->setEnabled(false);
    auto* buttons = new QDialogButtonBox(this);
    // The box places the buttons, but of its signals just rejected is connected. OK and Apply act
    // on their own clicks, because either can be refused and must then leave the dialog open.
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdApply, QDialogButtonBox::ApplyRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(chkGroupsWithInv);
    bottom->addStretch();
    bottom->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabDefaults);
    layout->addLayout(bottom);
    resize(760, 520);

    // Wiring.
    connect(cmdOK, &QPushButton::clicked, this, command([this] {
        // With nothing to apply, OK goes straight to storing the filter and closing. When
        // ApplyChanges returns false neither happens, and the dialog stays open with the edits.
        if (!cmdApply->isEnabled() || ApplyChanges()) {
            saveFilter();
            accept();
        }
    }));
    connect(cmdApply, &QPushButton::clicked, this, command([this] {
        if (ApplyChanges())
            saveFilter();
    }));
    connect(buttons, &QDialogButtonBox::rejected, this, command([this] { reject(); }));
    // textChanged also fires when Load sets the texts, which changed() ignores, and when browse
    // enters a folder, which counts as an edit.
    for (QLineEdit* e : {txtDatabase, txtImport, txtProducts})
        connect(e, &QLineEdit::textChanged, this, command([this] { changed(); }));
    // clicked is raised by the user but not by setChecked, so filling the buttons and check boxes
    // raises nothing here.
    for (QRadioButton* o : optLength)
        connect(o, &QRadioButton::clicked, this, command([this] { changed(); }));
    for (QCheckBox* c : {chkUseFixedInventory, chkTrackPO})
        connect(c, &QCheckBox::clicked, this, command([this] { changed(); }));
    // A box shows its length in the display unit once it is left; that
    // alone is no change.
    for (ctlTextBoxPlus* t : {txtMinBlocking, txtMaxBlocking})
        connect(t, &ctlTextBoxPlus::Change, this, command([this, t] {
            if (t->HasChanged())
                changed();
        }));
    connect(chkGroupsWithInv, &QCheckBox::clicked, this, command([this] { filterChanged(); }));
    // The filter acts on the product groups, which page 3 doesn't show; without the lock the box
    // stays hidden on the other pages too.
    connect(tabDefaults, &QTabWidget::currentChanged, this, command([this](int tab) { chkGroupsWithInv->setVisible(tab != 3 && logic_.LockGranted()); }));
    connect(cmdBrowseDB, &QPushButton::clicked, this, command([this] { browse(txtDatabase, lblDatabase); }));
    connect(cmdBrowseImport, &QPushButton::clicked, this, command([this] { browse(txtImport, lblImport); }));
    connect(cmdBrowseProducts, &QPushButton::clicked, this, command([this] { browse(txtProducts, lblProducts); }));

    connect(grdCutGroups, &ctlEditableFlexGrid::UpdateRow, this, command([this](int32_t row) {
        // Rows written by the filling and the heading row are no edits.
        if (filling_ || row < grdCutGroups->FixedRows())
            return;
        // Column 0 is the hidden group id, 2 the maximum waste and 3 the saw kerf, as laid out in
        // setupGrid and filled by PopulateProductGroupsGrid.
        logic_.UpdateCutGroupRow(grdCutGroups->TextMatrix(row, 0).toInt(), grdCutGroups->TextMatrix(row, 2),
                                 grdCutGroups->TextMatrix(row, 3));
        cmdApply->setEnabled(true);
    }));
    connect(grdInvProducts, &ctlEditableFlexGrid::UpdateRow, this, command([this](int32_t row) {
        if (filling_ || row < grdInvProducts->FixedRows())
            return;
        // Column 0 is the hidden product id, followed after the name by the SKU, the increment and
        // the pieces per bundle.
        logic_.UpdateInvProductRow(grdInvProducts->TextMatrix(row, 0).toInt(), grdInvProducts->TextMatrix(row, 2),
                                   grdInvProducts->TextMatrix(row, 3), grdInvProducts->TextMatrix(row, 4));
        cmdApply->setEnabled(true);
    }));
    connect(grdPrefLength, &ctlEditableFlexGrid::UpdateRow, this, command([this](int32_t) {
        if (filling_)
            return;
        // Just the fact of a change is noted here. The ten cells are read together by rankCells
        // when another product is shown, when the filter changes or when the edits are applied.
        logic_.setRanksChanged();
        cmdApply->setEnabled(true);
    }));
    // Leaving the grid changes no row, so the row last edited is reported here; otherwise its
    // values would wait in the grid.
    for (ctlEditableFlexGrid* g : {grdCutGroups, grdInvProducts, grdPrefLength})
        connect(g, &ctlEditableFlexGrid::Validate, this, command([g](bool&) { g->ForceUpdateRowEvent(); }));
    // The event also comes when just the column changes, so the reactions compare the row with the
    // one they remember.
    connect(grdInvGroups, &ctlEditableFlexGrid::RowColChange, this, command([this] { invGroupsRowColChange(); }));
    connect(grdPrefGroups, &ctlEditableFlexGrid::RowColChange, this, command([this] { prefGroupsRowColChange(); }));
    connect(grdPrefProducts, &ctlEditableFlexGrid::RowColChange, this, command([this] { prefProductsRowColChange(); }));
    connect(grdInvGroups, &ctlEditableFlexGrid::GotFocus, this, command([this] { selectFirst(grdInvGroups, &frmDefaults::invGroupsRowColChange); }));
    connect(grdPrefGroups, &ctlEditableFlexGrid::GotFocus, this, command([this] { selectFirst(grdPrefGroups, &frmDefaults::prefGroupsRowColChange); }));
    connect(grdPrefProducts, &ctlEditableFlexGrid::GotFocus, this,
            command([this] { selectFirst(grdPrefProducts, &frmDefaults::prefProductsRowColChange); }));

    connect(lstPrefs, &QListWidget::currentRowChanged, this, command([this](int row) {
        // The row is -1 while the list is empty or has no current item, and then the description
        // stays as it was.
        if (row >= 0 && row < static_cast<int>(logic_.Preferences().size()))
            txtPrefDesc->setPlainText(logic_.Description(logic_.Preferences()[static_cast<size_t>(row)].type));
    }));
    connect(lstPrefs, &QListWidget::itemChanged, this, command([this](QListWidgetItem* item) {
        // itemChanged is raised for a new check state set by code as well, and for that the logic
        // already holds the value.
        if (filling_)
            return;
        logic_.setPreferenceEnabled(lstPrefs->row(item), item->checkState() == Qt::Checked);
        cmdApply->setEnabled(true);
    }));
    connect(cmdUp, &QPushButton::clicked, this, command([this] { movePreference(-1); }));
    connect(cmdDown, &QPushButton::clicked, this, command([this] { movePreference(1); }));
    routeTextBoxNotices(*this, app_.notifier());
}

frmDefaults::~frmDefaults() = default;

void frmDefaults::LoadCaptions() {
    auto msg = [this](int32_t n) { return app_.GetMessage(n); };
    setWindowTitle(msg(10400));
    cmdApply->setText(msg(10401));
    fraCutInfluences->setTitle(msg(10402));
    lstPrefs->setAccessibleName(msg(10402));
    txtPrefDesc->setAccessibleName(msg(10402) + QStringLiteral(" - Description"));
    fraPaths->setTitle(msg(10403));
    cmdBrowseImport->setText(msg(10404));
    cmdBrowseProducts->setText(msg(10405));
    cmdBrowseDB->setText(msg(10406));
    lblDatabase->setText(msg(10407));
    lblProducts->setText(msg(10408));
    lblImport->setText(msg(10409));
    fraPrefGroup->setTitle(msg(10414));
    fraPrefProd->setTitle(msg(10415));
    fraPrefLength->setTitle(msg(10416));
    fraInvGroup->setTitle(msg(10418));
    fraInvProd->setTitle(msg(10419));
    chkUseFixedInventory->setText(msg(10420));
    fraCutDefaults->setTitle(msg(10421));
    fraBlocking->setTitle(msg(10422));
    lblMaxBlocking->setText(msg(10423));
    lblMinBlocking->setText(msg(10424));
    cmdOK->setText(msg(10425));
    chkGroupsWithInv->setText(msg(10426));
    cmdCancel->setText(msg(10427));
    // One message holds the titles of the pages, separated by bars. If it has fewer parts than
    // there are pages, the remaining pages keep the text they had.
    const QStringList tabs = msg(10428).split(QLatin1Char('|'));
    for (int i = 0; i < tabDefaults->count() && i < tabs.size(); ++i)
        tabDefaults->setTabText(i, tabs[i]);
    chkTrackPO->setText(msg(10432));
    // The Browse buttons say which folder they look for.
    for (const auto& [button, label] : {std::pair{cmdBrowseDB, lblDatabase}, std::pair{cmdBrowseImport, lblImport},
                                        std::pair{cmdBrowseProducts, lblProducts}}) {
        // Works on copies of the texts set above, so the labels keep their mnemonics. A button
        // "&Browse..." beside a label "&Import:" is announced as "Browse - Import".
        QString folder = label->text().remove(QLatin1Char('&')).trimmed();
        if (folder.endsWith(QLatin1Char(':')))
            folder.chop(1);
        button->setAccessibleName(button->text().remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed() +
                                  QStringLiteral(" - ") + folder);
    }
}

void frmDefaults::setupGrid() {
    try {
        // One grid column. A heading of 0 leaves the heading empty, a maxValue of 0 sets no range,
        // and a maxLength of 0 sets no limit on the text.
        struct Col {
            int heading;
            int width;
            bool editable;
            int format;
            float maxValue;
            int maxLength;
        };
        // Lays out one grid. idColumn fixes the first column so that it is a heading for its row;
        // lengths gives the grid the current length display.
        auto setup = [this](ctlEditableFlexGrid* g, const std::vector<Col>& cols, bool idColumn, bool lengths) {
            g->setCols(static_cast<int>(cols.size()));
            // One row, the heading, is left, so setting up a grid also empties it: the filling has
            // to come afterwards.
            g->setRows(1);
            g->setFixedRows(1);
            g->setFixedCols(idColumn ? 1 : 0);
            if (lengths)
                g->setLengthFormat(app_.LengthDisplay());
            bool anyEditable = false;
            for (int c = 0; c < static_cast<int>(cols.size()); ++c) {
                const Col& col = cols[static_cast<size_t>(c)];
                g->setColWidth(c, col.width);
                g->setColAlignment(c, 1);
                g->setColIsEditable(c, col.editable);
                anyEditable = anyEditable || col.editable;
                g->setColContentsFormat(c, col.format);
                // A maximum brings a minimum of 0 with it: 1000 allows 0 to 1000.
                if (col.maxValue > 0) {
                    g->setColMinValue(c, 0);
                    g->setColMaxValue(c, col.maxValue);
                }
                if (col.maxLength > 0)
                    g->setColMaxLength(c, col.maxLength);
                g->setTextMatrix(0, c, col.heading ? app_.GetMessage(col.heading) : QString());
            }
            if (!anyEditable)
                g->setSelectionMode(1);
            // Comes after the default widths, which would otherwise overwrite the ones the user
            // has saved.
            RestoreGridColWidths(settingKey(g), *g);
        };
        constexpr int text = ctlTextBoxPlus::Text, length = ctlTextBoxPlus::Length, whole = ctlTextBoxPlus::Integer;
        // The column numbers given by this order are used again in the UpdateRow handlers, in
        // resetUnits and where rows are put together, so a column can't be added or moved here
        // alone. Column 0 has width 0: it carries the id by which a row is found, out of the
        // user's sight.
        setup(grdCutGroups, {{0, 0, false, text, 0, 0}, {10301, 2575, false, text, 0, 0}, {3053, 1000, true, length, 1000000, 0},
                             {3054, 1000, true, length, 1000, 0}},
              true, true);
        setup(grdInvGroups, {{0, 0, false, text, 0, 0}, {10301, 2575, false, text, 0, 0}}, true, false);
        setup(grdInvProducts, {{0, 0, false, text, 0, 0}, {3037, 2575, false, text, 0, 0}, {10303, 1200, true, text, 0, 15},
                               {3055, 800, true, length, 1000, 0}, {10521, 1200, true, whole, 10000, 0}},
              true, true);
        setup(grdPrefGroups, {{0, 0, false, text, 0, 0}, {10301, 2575, false, text, 0, 0}}, true, false);
        setup(grdPrefProducts, {{0, 0, false, text, 0, 0}, {3037, 2575, false, text, 0, 0}}, false, false);
        // Here column 0 is visible: it shows the rank, and the length beside it is the one cell to
        // edit.
        setup(grdPrefLength, {{10433, 700, false, text, 0, 0}, {3035, 1200, true, length, 1000000, 0}}, true, true);
    } catch (const std::exception& e) {
        // The failure is handled here, so Load goes on with its next steps.
        CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.setupGrid"), e);
    }
}

// Sets range, input unit and display of the two blocking boxes and the input units of the grids'
// length columns. The columns are named by number, as setupGrid laid them out.
void frmDefaults::resetUnits() {
    txtMinBlocking->setContentsFormat(ctlTextBoxPlus::Length);
    txtMaxBlocking->setContentsFormat(ctlTextBoxPlus::Length);
    for (ctlTextBoxPlus* t : {txtMinBlocking, txtMaxBlocking}) {
        // Both limits come from DefaultsLogic, so the boxes hold no numbers of their own to keep
        // in step.
        t->setMinValue(DefaultsLogic::kBlockingRange.min);
        t->setMaxValue(DefaultsLogic::kBlockingRange.max);
        t->setDefaultUnits(app_.DefaultInputUnitType(true));
        t->setLengthLayout(app_.LengthDisplay());
    }
    grdCutGroups->setColDefaultUnit(2, app_.DefaultInputUnitType(true));
    // The saw kerf is the one length that asks for the default unit with false; the other length
    // columns and the blocking boxes use true.
    grdCutGroups->setColDefaultUnit(3, app_.DefaultInputUnitType(false));
    grdInvProducts->setColDefaultUnit(3, app_.DefaultInputUnitType(true));
    grdPrefLength->setColDefaultUnit(1, app_.DefaultInputUnitType(true));
}

void frmDefaults::Load() {
    BusyPointer busy(app_.prompter());
    // From here until the flag is cleared, the signals raised by setting values are not taken for
    // edits.
    filling_ = true;
    try {
        LoadCaptions();
        // The grids get their columns before their units.
        setupGrid();
        resetUnits();
        // Edits left from an earlier use of the dialog go before the lock and the stored values
        // are read.
        logic_.DropPending();
        // Must precede the questions below: which pages are enabled, which is the first of them
        // and whether the lock was granted are asked of the logic after this step.
        logic_.ApplyLockAndRights();
        for (int t = 0; t < 4; ++t)
            tabDefaults->setTabEnabled(t, logic_.TabEnabled(t));
        if (!logic_.LockGranted()) {
            chkGroupsWithInv->hide();
            fraLengthDisplay->hide();
        }
        tabDefaults->setCurrentIndex(logic_.FirstEnabledTab());
        // Set explicitly because currentChanged isn't raised when the first enabled page is
        // already the current one.
        chkGroupsWithInv->setVisible(logic_.LockGranted() && tabDefaults->currentIndex() != 3);
        // In single-user mode the groups already held are used without reading them again.
        if (!app_.SingleUserMode())
            app_.ProductGroups().Refresh();
        // Follows the refresh, so that it works with the groups just read.
        logic_.LoadCuttableGroups();
        QVariant filter;
        // The filter is restored before the group grids are filled, because the filling asks the
        // box which groups to list. With no stored value the box stays as it is.
        if (app_.GetDefault(QStringLiteral("frmDefault_ProdWithInvOnly"), false, filter))
            chkGroupsWithInv->setChecked(filter.toInt() != 0);
        // The application and the cut engine are refreshed before the values below are taken from
        // them.
        app_.Refresh();
        app_.CutEngine().Refresh();
        txtMinBlocking->InitializeText(logic_.LengthText(app_.CutEngine().MinBlocking()));
        txtMaxBlocking->InitializeText(logic_.LengthText(app_.CutEngine().MaxBlocking()));
        chkUseFixedInventory->setChecked(app_.UseFixedInventory());
        chkTrackPO->setChecked(app_.TrackProductsOnOrder());
        PopulateProductGroupsGrid(grdCutGroups);
        PopulateProductGroupsGrid(grdInvGroups);
        PopulateProductGroupsGrid(grdPrefGroups);
        txtDatabase->setText(app_.DataBasePath());
        txtProducts->setText(app_.ProductsPath());
        const QString jobs = app_.VelstronJobsPath();
        // A path of fewer than two characters counts as not set: a lone "/" is shown as an empty
        // box.
        txtImport->setText(jobs.size() < 2 ? QString() : jobs);
        FillPreferences();
        optLength[static_cast<size_t>(DefaultsLogic::LengthOptionFor(app_.LengthDisplay()))]->setChecked(true);
    } catch (const std::exception& e) {
        CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.Load"), e);
    }
    // Stands after the catch, so a failed load doesn't leave the dialog deaf to edits.
    filling_ = false;
    // Comes last, so that the dialog opens with nothing to apply.
    cmdApply->setEnabled(false);
}

// Shared reaction of the plain fields; they are not passed on one by one but read together in
// ApplyChanges.
void frmDefaults::changed() {
    if (!filling_)
        cmdApply->setEnabled(true);
}

// Lists the groups the filter lets through in any of the three group grids; the cut grid gets two
// more columns. Rows already there are replaced.
void frmDefaults::PopulateProductGroupsGrid(ctlEditableFlexGrid* grid) {
    try {
        grid->setRows(1);
        // The former value is put back afterwards instead of false, because Load calls this with
        // the flag set and must stay guarded until its own end.
        const bool was = filling_;
        filling_ = true;
        for (const auto& g : logic_.ListedGroups(chkGroupsWithInv->isChecked())) {
            // AddItem takes the cells of a row separated by tabs. A group 12 named Studs gives
            // "12", tab, "Studs", and the id in column 0 is what the handlers read back.
            QString row = QString::number(g->ProductGroupID()) + QLatin1Char('\t') + g->Name();
            if (grid == grdCutGroups) {
                const auto values = logic_.CutValues(*g);
                row += QLatin1Char('\t') + logic_.LengthText(values.maxWaste) + QLatin1Char('\t') + logic_.LengthText(values.sawKerf);
            }
            grid->AddItem(row);
        }
        // Row 0 is the heading, so no group is chosen until the user picks one or selectFirst
        // does.
        grid->setRow(0);
        filling_ = was;
    } catch (const std::exception& e) {
        CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.PopulateProductGroupsGrid"), e);
    }
}

// Fills the product list of one group for the inventory or the ranked lengths page; the inventory
// grid gets three editable values per product.
void frmDefaults::PopulateProductsGrid(ctlEditableFlexGrid* grid, int32_t groupID) {
    BusyPointer busy(app_.prompter());
    try {
        grid->setRows(1);
        // Painting is held back while rows are added. It is switched on again after the catch, so
        // that a failure can't leave the dialog frozen.
        setUpdatesEnabled(false);
        for (const auto& p : logic_.ListedProducts(groupID, chkGroupsWithInv->isChecked())) {
            QString row = QString::number(p->ProductID()) + QLatin1Char('\t') + p->Name();
            if (grid == grdInvProducts) {
                const auto values = logic_.InventoryValues(*p);
                // The order must match the columns that the UpdateRow handler of this grid reads:
                // SKU 2, increment 3, pieces per bundle 4.
                row += QLatin1Char('\t') + values.sku + QLatin1Char('\t') + logic_.LengthText(values.increment) + QLatin1Char('\t') +
                       QString::number(values.piecesPerBundle);
            }
            grid->AddItem(row);
        }
    } catch (const std::exception& e) {
        CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.PopulateProductsGrid"), e);
    }
    setUpdatesEnabled(true);
}

// Shows the ranked lengths of one product and makes it the one whose edits the logic takes next.
// Without a product or a rank for it, the grid keeps what it shows.
void frmDefaults::PopulateRankedLengthsGrid(int32_t productID) {
    if (productID == 0)
        return;
    // Has to come before ShownRank, which returns the rank selected here.
    logic_.ShowRank(productID);
    const auto rank = logic_.ShownRank();
    if (!rank)
        return;
    const bool was = filling_;
    filling_ = true;
    grdPrefLength->setRows(1);
    // Ranks count from 1 and the stored lengths from 0, so row 3 shows element 2. A length of 0
    // means the rank is unused and is shown as an empty cell, not as a zero length.
    for (int r = 1; r <= CProductRank::Count(); ++r) {
        const float length = (*rank)[static_cast<size_t>(r - 1)];
        grdPrefLength->AddItem(QString::number(r) + QLatin1Char('\t') + (length != 0 ? logic_.LengthText(length) : QString()));
    }
    // Reached only when a product's lengths are on show, so the cells belong to someone when they
    // can be edited.
    grdPrefLength->setLocked(false);
    filling_ = was;
}

// Reads the length column into ten texts, rank 1 at index 0. Missing rows leave their texts empty:
// with 4 grid rows, heading included, indexes 0 to 2 are filled, and with the heading alone none
// is.
std::array<QString, 10> frmDefaults::rankCells() {
    std::array<QString, 10> cells;
    for (int r = 1; r <= 10 && r < grdPrefLength->Rows(); ++r)
        cells[static_cast<size_t>(r - 1)] = grdPrefLength->TextMatrix(r, 1);
    return cells;
}

void frmDefaults::invGroupsRowColChange() {
    const int row = grdInvGroups->Row();
    // A move within the same row must not rebuild the product list, and row 0 is the heading,
    // which has no group.
    if (row != invGroupRow_ && row > 0)
        PopulateProductsGrid(grdInvProducts, grdInvGroups->TextMatrix(row, 0).toInt());
    invGroupRow_ = row;
}

void frmDefaults::prefGroupsRowColChange() {
    try {
        const int row = grdPrefGroups->Row();
        if (row != prefGroupRow_ && row > 0)
            PopulateProductsGrid(grdPrefProducts, grdPrefGroups->TextMatrix(row, 0).toInt());
        prefGroupRow_ = row;
        // A new group starts at its first product.
        if (grdPrefProducts->Rows() > 1)
            grdPrefProducts->setRow(1);
        // Called directly because the product row may have been 1 before and then setRow changes
        // nothing. If the event did come, this call finds the rows already remembered and does
        // nothing more.
        prefProductsRowColChange();
    } catch (const std::exception& e) {
        CError(app_.prompter()).Handle(QStringLiteral("frmDefaults.grdPrefGroups_RowColChange"), e);
    }
}

void frmDefaults::prefProductsRowColChange() {
    const int row = grdPrefProducts->Row();
    const int groupRow = grdPrefGroups->Row();
    // Both rows are compared because the product row alone isn't enough: going from group 2 to
    // group 3 leaves product row 1 at 1, yet it is another product.
    if (row != prefProductRow_ || groupRow != prefProductGroupRow_) {
        // The edits of the product shown so far stay pending.
        logic_.UpdateRankedLengths(rankCells());
        // The old product's cells had to be handed over before this, since filling the grid
        // replaces the cells and makes another rank the shown one.
        if (row > 0)
            PopulateRankedLengthsGrid(grdPrefProducts->TextMatrix(row, 0).toInt());
    }
    prefProductRow_ = row;
    prefProductGroupRow_ = groupRow;
}

// Chooses the first row when a grid gets the focus with nothing chosen. A row further down is left
// alone. The reaction is called directly, so it also runs when the row was already 1.
void frmDefaults::selectFirst(ctlEditableFlexGrid* grid, void (frmDefaults::*reaction)()) {
    if (grid->Rows() > 1 && grid->Row() <= 1) {
        grid->setRow(1);
        (this->*reaction)();
    }
}

// Lists everything anew under the changed filter. The filter alters what is shown, not a default,
// so Apply isn't enabled; saveFilter stores it later.
void frmDefaults::filterChanged() {
    BusyPointer busy(app_.prompter());
    setUpdatesEnabled(false);
    try {
        PopulateProductGroupsGrid(grdCutGroups);
        // The cells are read before the ranked lengths grid is emptied below, or the edits of the
        // shown product would be lost.
        logic_.UpdateRankedLengths(rankCells());
        PopulateProductGroupsGrid(grdPrefGroups);
        grdPrefProducts->setRows(1);
        grdPrefLength->setRows(1);
        PopulateProductGroupsGrid(grdInvGroups);
        grdInvProducts->setRows(1);
        // The remembered rows go back to the heading, so that choosing row 1 of a new list counts
        // as a change and fills the grids that depend on it.
        invGroupRow_ = prefGroupRow_ = prefProductRow_ = prefProductGroupRow_ = 0;
        // The inventory page fills its products at once for the first group; the ranked lengths
        // page waits until its grid gets the focus.
        if (tabDefaults->isTabEnabled(1))
            selectFirst(grdInvGroups, &frmDefaults::invGroupsRowColChange);
    } catch (const std::exception&) {
    }
    setUpdatesEnabled(true);
}

void frmDefaults::saveFilter() {
    // The filter is kept like every other change: at OK or Apply, never by
    // Cancel.
    QVariant stored;
    const int filter = chkGroupsWithInv->isChecked() ? 1 : 0;
    // An unchanged filter isn't written again, while one that was never stored is written even
    // when it is 0.
    if (!app_.GetDefault(QStringLiteral("frmDefault_ProdWithInvOnly"), false, stored) || stored.toInt() != filter)
        app_.SaveDefault(QStringLiteral("frmDefault_ProdWithInvOnly"), filter);
}

// Puts the menu command that opened the dialog in front of its title: "&Units..." gives "Units - "
// and the title. Load sets the plain title, so this has to be called after it.
void frmDefaults::openedFor(const QString& command) {
    QString what = command;
    what.remove(QLatin1Char('&'));
    if (what.endsWith(QStringLiteral("...")))
        what.chop(3);
    setWindowTitle(what.trimmed() + QStringLiteral(" - ") + app_.GetMessage(10400));
}

void frmDefaults::FillPreferences() {
    const bool was = filling_;
    filling_ = true;
    // The list rows follow the order of the logic's preferences, and the handlers use the row as
    // an index into them. The two must be changed together, as movePreference does.
    logic_.LoadPreferences();
    lstPrefs->clear();
    for (const auto& p : logic_.Preferences()) {
        auto* item = new QListWidgetItem(p.caption, lstPrefs);
        item->setData(Qt::UserRole, p.type);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(p.enabled ? Qt::Checked : Qt::Unchecked);
    }
    filling_ = was;
}

void frmDefaults::movePreference(int step) {
    const int row = lstPrefs->currentRow();
    if (row < 0)
        return;
    // The logic moves first and refuses at the ends of the list, in which case the widget stays as
    // it is. The description shown during the move is therefore read from the new order.
    if (!(step < 0 ? logic_.MoveUp(row) : logic_.MoveDown(row)))
        return;
    filling_ = true;
    // Taking the item out shifts the ones below it, so row + step is right both ways: in A B C D,
    // moving C down takes row 2, leaves A B D and inserts at 3, which gives A B D C.
    QListWidgetItem* item = lstPrefs->takeItem(row);
    lstPrefs->insertItem(row + step, item);
    lstPrefs->setCurrentRow(row + step);
    filling_ = false;
    cmdApply->setEnabled(true);
}

void frmDefaults::browse(QLineEdit* field, QLabel* label) {
    QString title = label->text();
    if (title.endsWith(QLatin1Char(':')))
        title.chop(1);
    const QString chosen = QFileDialog::getExistingDirectory(this, title, field->text().trimmed());
    // A cancelled dialog returns an empty path and leaves the box alone. Otherwise the path ends
    // in exactly the slash it needs: "/data/jobs" becomes "/data/jobs/", while "/" stays.
    if (!chosen.trimmed().isEmpty())
        field->setText(chosen.endsWith(QLatin1Char('/')) ? chosen : chosen + QLatin1Char('/'));
    field->setFocus();
}

// Returns false when a length is refused or the logic can't apply the screen; Apply then stays
// enabled and the dialog open. Open edits are finished first, then passed to the logic, and last
// the whole screen is handed over.
bool frmDefaults::ApplyChanges() {
    // OK and Apply by their mnemonics leave the focus in a box: its length is
    // taken here, as leaving it would, and a refused one keeps the dialog
    // open on it.
    for (ctlTextBoxPlus* box : {txtMaxBlocking, txtMinBlocking}) {
        if (!box->CommitLength()) {
            tabDefaults->setCurrentWidget(picCutDefaults);
            box->setFocus(Qt::OtherFocusReason);
            return false;
        }
    }
    for (ctlEditableFlexGrid* grid : {grdCutGroups, grdInvProducts, grdPrefLength}) {
        if (!grid->CommitLengthEdit()) {
            // Climbs from the grid through its frame to the page it lies on, for which indexOf
            // gives a number instead of -1, and brings that page to the front so the refused cell
            // can be seen.
            for (QWidget* page = grid; page; page = page->parentWidget())
                if (tabDefaults->indexOf(page) >= 0)
                    tabDefaults->setCurrentWidget(page);
            return false;
        }
    }
    // A row still dirty hasn't been reported yet. The forced event runs the UpdateRow handler, so
    // the logic has the row before it applies anything.
    if (grdCutGroups->RowIsDirty())
        grdCutGroups->ForceUpdateRowEvent();
    if (grdInvProducts->RowIsDirty())
        grdInvProducts->ForceUpdateRowEvent();
    if (grdPrefLength->RowIsDirty())
        grdPrefLength->ForceUpdateRowEvent();
    DefaultsLogic::Screen s;
    s.database = txtDatabase->text();
    s.products = txtProducts->text();
    s.import = txtImport->text();
    for (int i = 0; i < 5; ++i)
        if (optLength[static_cast<size_t>(i)]->isChecked())
            s.lengthOption = i;
    s.useFixedInventory = chkUseFixedInventory->isChecked();
    s.trackPO = chkTrackPO->isChecked();
    s.minBlocking = txtMinBlocking->text();
    s.maxBlocking = txtMaxBlocking->text();
    // The lengths of the product on show are still in the grid alone; those of products shown
    // earlier are already pending in the logic.
    s.rankCells = rankCells();
    bool reloaded = false;
    const bool ok = logic_.ApplyChanges(s, &reloaded);
    if (reloaded) {
        // The rows are noted first, because filling a group grid sets its row back to the heading.
        const int inv = grdInvGroups->Row(), pref = grdPrefGroups->Row(), prod = grdPrefProducts->Row();
        PopulateProductGroupsGrid(grdInvGroups);
        PopulateProductGroupsGrid(grdPrefGroups);
        PopulateProductGroupsGrid(grdCutGroups);
        // A list may have become shorter by the reload; a row beyond its end isn't chosen again.
        if (inv < grdInvGroups->Rows())
            grdInvGroups->setRow(inv);
        if (pref < grdPrefGroups->Rows())
            grdPrefGroups->setRow(pref);
        if (prod < grdPrefProducts->Rows())
            grdPrefProducts->setRow(prod);
    }
    if (ok)
        cmdApply->setEnabled(false);
    return ok;
}

void frmDefaults::keyPressEvent(QKeyEvent* event) {
    // Enter inside a grid ends the cell's edit there; it is no OK.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The focus may be in the grid itself or in an editor inside it, so both are tested.
        // Accepting the key here keeps QDialog from pressing the default button, OK.
        for (ctlEditableFlexGrid* g : {grdCutGroups, grdInvGroups, grdInvProducts, grdPrefGroups, grdPrefProducts, grdPrefLength})
            if (g->isAncestorOf(QApplication::focusWidget()) || g == QApplication::focusWidget()) {
                event->accept();
                return;
            }
    }
    QDialog::keyPressEvent(event);
}

void frmDefaults::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The first control of the page in the order Tab takes them.
    QWidget* page = tabDefaults->currentWidget();
    // The focus chain is a ring, so the search ends when it comes back to the dialog; if nothing
    // fits, the focus stays where it is.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain()) {
        // Takes a control that lies on the current page, is enabled, isn't hidden and can be
        // reached by Tab. One with a focus proxy is passed over, since it would hand the focus to
        // another widget.
        if (page->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy()) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

// Both accept and reject end here, so the lock is given back and the widths are kept however the
// dialog is closed by them.
void frmDefaults::done(int result) {
    // Closing never refuses; edits not applied are dropped. A lock the
    // dealer database cannot take back now stays the operator's own.
    runCommand(app_.prompter(), [this] { logic_.ReleaseLock(cutTabShows_ && cutTabShows_()); });
    // After a successful OK there is nothing left to drop; after Cancel this discards the rows and
    // ranked lengths already handed to the logic.
    logic_.DropPending();
    // Column widths are a matter of the view, not a default being edited, so they are saved after
    // Cancel as well.
    for (ctlEditableFlexGrid* g : {grdCutGroups, grdInvGroups, grdInvProducts, grdPrefGroups, grdPrefProducts, grdPrefLength})
        SaveGridColWidths(settingKey(g), *g);
    QDialog::done(result);
}

}  // namespace plankora
