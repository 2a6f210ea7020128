#pragma once

#include "CutRun.h"
#include "MainWindowTab.h"

#include <QPointer>

#include <array>
#include <memory>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace plankora {

class CApplication;
class COrder;
class ctlTextBoxPlus;

// The cut optimisation tab: the orders to be cut, the cut order, the
// patterns built by hand or by the optimiser, the completed cuts and their
// deduction from inventory. Its state without widgets is the CutRun.
class CutTab : public MainWindowTab {
    Q_OBJECT
public:
    CutTab(CApplication& app, MainWindowHost& host, QWidget* parent);
    ~CutTab() override;

    // The access keys of every page of the tab, from every page.
    void load() override;
    // Entered once the frame holds the tab's lock.
    void enter() override;
    // Leaving puts the completed patterns back (after asking when they were
    // not deducted) and gives back the orders' locks.
    bool mayLeave() override;
    void leave() override;
    // Asks before the completed patterns would be put back.
    bool mayChangePlan() override;
    // A written change of the plan puts the completed patterns back; else
    // they stay, shown in the units now set.
    void afterDefaults(bool planChanged) override;
    // The run's locks and objects go.
    void unload() override;
    void setupGrids() override;
    std::vector<std::pair<ctlEditableFlexGrid*, QString>> savedGrids() const override;
    QString helpPage() const override { return QStringLiteral("cutting.html"); }

    // The tab's state without widgets: orders to be cut, their locks, the
    // work sets and the pattern built by hand.
    CutRun& cutRun() { return *cutRun_; }
    // Completed patterns exist and none of the orders to be cut is deducted.
    bool WillCutsBeLost();
    // Adds a saved order to the orders to be cut, the tab being current.
    void takeOrder(const std::shared_ptr<COrder>& order);

private:
    void buildTab();
    void connectTab();
    // The operator confirms that the completed patterns go back.
    bool confirmCutsLost(const QString& question);
    void clearNotesOfDeductedRun();

    void FillSelectedOrdersGrid();
    void RebuildCutOrder();
    void ClearCutOptimizationGrids();
    void ClearCutGrids();
    void FillRemainingProductsList();
    void EnableCutButtons(bool enabled);
    void EnableCutOptimizationPages();
    // The page shown, through the switch (which may refuse the remaining cuts).
    void showPage(int page);
    bool LockOrdersToBeCut();
    // Why the locks were left to the next lock statement, if they were.
    std::optional<QString> ReleaseOrderLocks();
    void FillCompletedCutGrids();
    void ShowWasteAmount();
    void FillCurrentPatternGrids();
    void FillRemainingCutsGrid();
    void FillRemainingBlockingGrid();
    void FillRemainingInventoryGrid();
    void completedRowSelected(ctlEditableFlexGrid* source);
    void SyncCompletedGrids(ctlEditableFlexGrid* scrolled, ctlEditableFlexGrid* a, ctlEditableFlexGrid* b);

    void cmdAddToSelectedOrders_Click();
    void cmdRemoveSelectedOrder_Click();
    void cmdCutOptimize_Click();
    void cmdCutPrefs_Click();
    void cmdDeduct_Click();
    // The steps after a deduction was stored: the uncut items come off the
    // orders, the locks go, the lists are read again.
    void finishStoredDeduction();
    void cmdPrintCuts_Click();
    void cmdCopyToShipping_Click();
    void lstProducts_Click();
    void grdRemainingCuts_DblClick();
    void grdRemainingCutInventory_DblClick();
    void grdRemainingBlocking_DblClick();
    void cmdBlocking_Click();
    void txtBlockingLen_Change();
    void setBlockingUnits();
    void grdPatternCuts_KeyDown(int keyCode);
    void chkShipWaste_Click();
    void cmdClearCurrentCutPattern_Click();
    void cmdAddToCompleted_Click();
    void cmdRemoveCut_Click();
    void updRepeatPattern_UpClick();
    void updRepeatPattern_DownClick();

    CApplication* app_;
    MainWindowHost& host_;
    std::unique_ptr<CutRun> cutRun_;
    int currentCutPage_ = 0;
    bool choosingProduct_ = false;

    // ---- controls ----
    QGroupBox* fraSelectedOrders;
    ctlEditableFlexGrid* grdSelectedOrders;
    QPushButton *cmdAddToSelectedOrders, *cmdRemoveSelectedOrder;
    QTabWidget* tabCutOptimization;
    QWidget *elaCutOrder, *elaRemainingCuts, *elaCompletedCuts;
    ctlEditableFlexGrid* grdCutOrder;
    QPushButton *cmdCutOptimize, *cmdCutPrefs, *cmdCopyToShipping;
    QPlainTextEdit *txtCutNotes, *txtShippingTicketNotes;
    ctlEditableFlexGrid *grdPatternProd, *grdPatternCuts, *grdInStock, *grdPatternFall;
    QLabel* Label7;
    ctlTextBoxPlus* txtRepeat;
    QWidget* updRepeatPattern;
    QToolButton *updRepeatPatternUp, *updRepeatPatternDown;
    QCheckBox* chkShipWaste;
    QPushButton *cmdClearCurrentCutPattern, *cmdAddToCompleted;
    QLabel *Label6, *Label2, *lblRemainingBlocking, *Label1;
    // Says why blocking stays when the blocking limits let nothing be cut.
    QLabel* lblBlockingLimits;
    QListWidget* lstProducts;
    ctlEditableFlexGrid *grdRemainingCuts, *grdRemainingBlocking, *grdRemainingCutInventory;
    QPushButton *cmdAddToPattern, *cmdBlocking;
    ctlTextBoxPlus* txtBlockingLen;
    std::array<QLabel*, 2> lblWaste, lblWasteAmount;
    ctlEditableFlexGrid *grdPull, *grdCuts, *grdCompletedFall;
    QPushButton *cmdRemoveCut, *cmdPrintCuts, *cmdDeduct;
};

}  // namespace plankora
