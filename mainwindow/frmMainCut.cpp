// The cut optimisation tab: the orders to be cut, the work, the completed cuts.

#include "frmMain.h"

#include "FormBuilding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace plankora {

using namespace formbuild;

// Builds the cut optimisation page in two passes for each part: the controls are created first and
// kept in members, then layouts place them. The page reads from top to bottom as selected orders,
// then a tab widget with the cut order, the remaining cuts and the completed cuts.
// elaCutOptimization must already exist, as it is the parent of the whole tree and so owns it. Run
// it once: a second call would overwrite the members, and Qt refuses a second layout on a widget.
// It only builds and places; no signals are connected and no data is loaded here.
void frmMain::buildCutTab() {
    QWidget* p = elaCutOptimization;
    fraSelectedOrders = named(new QGroupBox(QStringLiteral("Selected Orders"), p), "fraSelectedOrders");
    grdSelectedOrders = grid(fraSelectedOrders, "grdSelectedOrders");
    cmdAddToSelectedOrders = button(fraSelectedOrders, "cmdAddToSelectedOrders", QStringLiteral("&Add"));
    cmdRemoveSelectedOrder = button(fraSelectedOrders, "cmdRemoveSelectedOrder", QStringLiteral("&Remove"));
    {
        auto* v = new QHBoxLayout(fraSelectedOrders);
        v->addWidget(grdSelectedOrders, 1);
        auto* buttons = new QVBoxLayout;
        buttons->addWidget(cmdAddToSelectedOrders);
        buttons->addWidget(cmdRemoveSelectedOrder);
        // The stretch takes the spare height below the buttons, so both stay at the top beside the
        // grid.
        buttons->addStretch();
        v->addLayout(buttons);
    }

    tabCutOptimization = named(new QTabWidget(p), "tabCutOptimization");
    elaCutOrder = named(new QWidget(tabCutOptimization), "elaCutOrder");
    elaRemainingCuts = named(new QWidget(tabCutOptimization), "elaRemainingCuts");
    elaCompletedCuts = named(new QWidget(tabCutOptimization), "elaCompletedCuts");
    // The order of these calls fixes the page indexes: 0 cut order, 1 remaining cuts, 2 completed
    // cuts. Code that selects a page by number depends on it.
    tabCutOptimization->addTab(elaCutOrder, QStringLiteral("Cut Order"));
    tabCutOptimization->addTab(elaRemainingCuts, QStringLiteral("Remaining Cuts"));
    tabCutOptimization->addTab(elaCompletedCuts, QStringLiteral("Completed Cuts"));

    // Cut order page.
    grdCutOrder = grid(elaCutOrder, "grdCutOrder");
    cmdCutOptimize = button(elaCutOrder, "cmdCutOptimize", QStringLiteral("&Cut Optimize"));
    cmdCutPrefs = button(elaCutOrder, "cmdCutPrefs", QStringLiteral("Cut &Preferences..."));
    txtCutNotes = named(new QPlainTextEdit(elaCutOrder), "txtCutNotes");
    txtShippingTicketNotes = named(new QPlainTextEdit(elaCutOrder), "txtShippingTicketNotes");
    // Created after both note boxes although it is placed between them: Qt's default focus order
    // follows creation, not position.
    cmdCopyToShipping = button(elaCutOrder, "cmdCopyToShipping", QStringLiteral("Copy To Shipping Ticket"));
    {
        auto* h = new QHBoxLayout(elaCutOrder);
        // Stretch 3 against 1 for the side column: of 800 spare pixels the grid gets about 600, as
        // far as the minimum sizes allow.
        h->addWidget(grdCutOrder, 3);
        auto* side = new QVBoxLayout;
        side->addWidget(cmdCutOptimize);
        side->addWidget(cmdCutPrefs);
        side->addWidget(label(elaCutOrder, "lblCutNotes", QStringLiteral("Cut List Notes:"), txtCutNotes));
        side->addWidget(txtCutNotes);
        side->addWidget(cmdCopyToShipping);
        side->addWidget(label(elaCutOrder, "lblShippingTicketNotes", QStringLiteral("Shipping Ticket Notes:"), txtShippingTicketNotes));
        side->addWidget(txtShippingTicketNotes);
        h->addLayout(side, 1);
    }

    // Remaining cuts page: the pattern being built above, what is left below.
    QWidget* r = elaRemainingCuts;
    grdPatternProd = grid(r, "grdPatternProd");
    grdPatternCuts = grid(r, "grdPatternCuts");
    grdInStock = grid(r, "grdInStock");
    grdPatternFall = grid(r, "grdPatternFall");
    // The height cap keeps these four grids a low strip, so the lists further down get the height
    // that is left.
    for (auto* g : {grdPatternProd, grdPatternCuts, grdInStock, grdPatternFall})
        g->setMaximumHeight(70);
    txtRepeat = textBox(r, "txtRepeat", 0, true);
    txtRepeat->InitializeText(QStringLiteral("1"));
    txtRepeat->setMaximumWidth(60);
    Label7 = label(r, "Label7", QStringLiteral("Repeat Cut Pattern:"), txtRepeat);
    // The up and down pair is a plain widget holding two arrow buttons; the layout's zero margins
    // and spacing make them sit together as one control.
    updRepeatPattern = named(new QWidget(r), "updRepeatPattern");
    updRepeatPatternUp = named(new QToolButton(updRepeatPattern), "updRepeatPatternUp");
    updRepeatPatternUp->setArrowType(Qt::UpArrow);
    updRepeatPatternDown = named(new QToolButton(updRepeatPattern), "updRepeatPatternDown");
    updRepeatPatternDown->setArrowType(Qt::DownArrow);
    {
        auto* v = new QVBoxLayout(updRepeatPattern);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        v->addWidget(updRepeatPatternUp);
        v->addWidget(updRepeatPatternDown);
    }
    chkShipWaste = named(new QCheckBox(QStringLiteral("Ship &Waste"), r), "chkShipWaste");
    cmdClearCurrentCutPattern = button(r, "cmdClearCurrentCutPattern", QStringLiteral("Clear Current Pattern"), false);
    cmdAddToCompleted = button(r, "cmdAddToCompleted", QStringLiteral("Add To Completed Cuts"), false);
    lstProducts = named(new QListWidget(r), "lstProducts");
    Label6 = label(r, "Label6", QStringLiteral("Product:"), lstProducts);
    grdRemainingCuts = grid(r, "grdRemainingCuts");
    grdRemainingBlocking = grid(r, "grdRemainingBlocking");
    grdRemainingCutInventory = grid(r, "grdRemainingCutInventory");
    Label2 = label(r, "Label2", QStringLiteral("Remaining Cuts:"), grdRemainingCuts);
    lblRemainingBlocking = label(r, "lblRemainingBlocking", QStringLiteral("Remaining Blocking:"), grdRemainingBlocking);
    Label1 = label(r, "Label1", QStringLiteral("Available Inventory:"), grdRemainingCutInventory);
    cmdAddToPattern = button(r, "cmdAddToPattern", QStringLiteral("Add To Pattern"));
    txtBlockingLen = textBox(r, "txtBlockingLen");
    txtBlockingLen->setContentsFormat(4);
    txtBlockingLen->setMinValue(0);
    txtBlockingLen->InitializeText(QStringLiteral("0"));
    cmdBlocking = button(r, "cmdBlocking", QStringLiteral("Blocking"));
    // font() returns a copy, so making it bold leaves the window's own font as it is.
    QFont bold = font();
    bold.setBold(true);
    // The index is not the tab's page number: 0 belongs to the completed cuts (page 2) and 1 to
    // the remaining cuts (page 1). The rows built below must use the same index, or a layout would
    // move the label to the other page.
    for (int i = 0; i < 2; ++i) {
        QWidget* page = i == 0 ? elaCompletedCuts : elaRemainingCuts;
        lblWaste[i] = named(new QLabel(QStringLiteral("Waste:"), page), i == 0 ? "lblWaste_0" : "lblWaste_1");
        lblWasteAmount[i] = named(new QLabel(page), i == 0 ? "lblWasteAmount_0" : "lblWasteAmount_1");
        lblWasteAmount[i]->setFont(bold);
        lblWaste[i]->setBuddy(lblWasteAmount[i]);
    }
    {
        auto* pattern = new QHBoxLayout;
        // The widths share out as 2:5:1:1, so 900 pixels give about 200, 500, 100 and 100.
        pattern->addWidget(grdPatternProd, 2);
        pattern->addWidget(grdPatternCuts, 5);
        pattern->addWidget(grdInStock, 1);
        pattern->addWidget(grdPatternFall, 1);
        // The row takes the label pointers as they are now, so it has to come after the loop that
        // fills lblWaste and lblWasteAmount.
        auto* repeat = row({Label7, txtRepeat, updRepeatPattern, chkShipWaste, cmdClearCurrentCutPattern, cmdAddToCompleted,
                            lblWaste[1], lblWasteAmount[1]});
        // Row 0 holds the headings, row 1 the lists and row 2 the controls that go with a list:
        // cmdAddToPattern sits under the remaining cuts, the blocking length and its button under
        // the remaining blocking.
        auto* lists = new QGridLayout;
        lists->addWidget(Label6, 0, 0);
        lists->addWidget(Label2, 0, 1);
        lists->addWidget(lblRemainingBlocking, 0, 2);
        lists->addWidget(Label1, 0, 3);
        lists->addWidget(lstProducts, 1, 0);
        lists->addWidget(grdRemainingCuts, 1, 1);
        lists->addWidget(grdRemainingBlocking, 1, 2);
        lists->addWidget(grdRemainingCutInventory, 1, 3);
        lists->addWidget(cmdAddToPattern, 2, 1);
        lists->addLayout(row({txtBlockingLen, cmdBlocking}), 2, 2);
        // The inner layouts were made without a parent; adding them here hands them to this one,
        // which belongs to the page.
        auto* v = new QVBoxLayout(r);
        v->addLayout(pattern);
        v->addLayout(repeat);
        v->addLayout(lists, 1);
    }

    // Completed cuts page.
    QWidget* k = elaCompletedCuts;
    grdPull = grid(k, "grdPull");
    grdCuts = grid(k, "grdCuts");
    grdCompletedFall = grid(k, "grdCompletedFall");
    cmdRemoveCut = button(k, "cmdRemoveCut", QStringLiteral("&Remove Cut"));
    // Shares Alt+P with the preferences button. The two are on different pages of the tab widget,
    // and Qt ignores the shortcut of a hidden button.
    cmdPrintCuts = button(k, "cmdPrintCuts", QStringLiteral("&Print..."));
    cmdDeduct = button(k, "cmdDeduct", QStringLiteral("&Deduct From Inventory"));
    {
        auto* grids = new QHBoxLayout;
        // The same 2:5:1 proportions as the first three grids of the remaining cuts page.
        grids->addWidget(grdPull, 2);
        grids->addWidget(grdCuts, 5);
        grids->addWidget(grdCompletedFall, 1);
        auto* v = new QVBoxLayout(k);
        v->addLayout(grids, 1);
        v->addLayout(row({lblWaste[0], lblWasteAmount[0], cmdRemoveCut, cmdPrintCuts, cmdDeduct}));
    }

    // The selected orders get about one third of the spare height and the tab widget two thirds.
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(fraSelectedOrders, 1);
    layout->addWidget(tabCutOptimization, 2);
}

}  // namespace plankora
