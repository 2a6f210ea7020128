// The inventory tab: product groups, products and their stock lengths.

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

// Builds the inventory tab in two passes: it first creates the controls of the three frames and
// the loose controls below them, then lays them out. The pointers go into members of the window,
// and the layout pass reads them back, so creation has to come first. The three frames end up side
// by side with one row of controls beneath. No signal is connected and no grid is filled here.
void frmMain::buildInventoryTab() {
    QWidget* p = elaInventory;
    Frame1 = named(new QGroupBox(QStringLiteral("Product Groups"), p), "Frame1");
    grdProductGroups = grid(Frame1, "grdProductGroups");
    cmdAddProdGroup = button(Frame1, "cmdAddProdGroup", QStringLiteral("Add"), false);
    cmdEditProdGroup = button(Frame1, "cmdEditProdGroup", QStringLiteral("Edit"), false);
    cmdDelProdGroup = button(Frame1, "cmdDelProdGroup", QStringLiteral("Delete"), false);
    Frame2 = named(new QGroupBox(QStringLiteral("Products"), p), "Frame2");
    grdProducts = grid(Frame2, "grdProducts");
    cmdAddProducts = button(Frame2, "cmdAddProducts", QStringLiteral("Add"), false);
    cmdEditProducts = button(Frame2, "cmdEditProducts", QStringLiteral("Edit"), false);
    cmdDelProducts = button(Frame2, "cmdDelProducts", QStringLiteral("Delete"), false);
    Frame3 = named(new QGroupBox(QStringLiteral("Stock Lengths"), p), "Frame3");
    grdInventory = grid(Frame3, "grdInventory");
    cmdAddInv = button(Frame3, "cmdAddInv", QStringLiteral("<Add>"), false);
    cmdEditInv = button(Frame3, "cmdEditInv", QStringLiteral("<Edit>"), false);
    cmdDelInv = button(Frame3, "cmdDelInv", QStringLiteral("<Delete>"), false);
    chkShowInventory = named(new QCheckBox(QStringLiteral("<Only Show Products with Inventory>"), p), "chkShowInventory");
    cmdViewOrders = button(p, "cmdViewOrders", QStringLiteral("<Track Product On Order>"));
    cmdPrintInv = button(p, "cmdPrintInv", QStringLiteral("<Print Inventory>"));
    // The table copies the pointers as they are now, so it has to stand after the controls are
    // made. One loop then lays out the three frames alike.
    const std::tuple<QGroupBox*, ctlEditableFlexGrid*, std::array<QPushButton*, 3>> frames[] = {
        {Frame1, grdProductGroups, {cmdAddProdGroup, cmdEditProdGroup, cmdDelProdGroup}},
        {Frame2, grdProducts, {cmdAddProducts, cmdEditProducts, cmdDelProducts}},
        {Frame3, grdInventory, {cmdAddInv, cmdEditInv, cmdDelInv}}};
    auto* grids = new QHBoxLayout;
    for (const auto& [frame, g, buttons] : frames) {
        auto* v = new QVBoxLayout(frame);
        v->addWidget(g, 1);
        v->addLayout(row({buttons[0], buttons[1], buttons[2]}));
        // Stretch 3 against 1 and 1 gives the stock lengths about three fifths of the width; the
        // two other frames get about a fifth each.
        grids->addWidget(frame, frame == Frame3 ? 3 : 1);
    }
    auto* layout = new QVBoxLayout(p);
    layout->addLayout(grids, 1);
    layout->addLayout(row({chkShowInventory, cmdViewOrders, cmdPrintInv}));
}

}  // namespace plankora
