#pragma once

#include "MainWindowRights.h"
#include "MainWindowTab.h"

#include "app/HelpDocument.h"

#include <QDate>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;

namespace plankora {

namespace reports {
class ReportRunner;
}
class CApplication;
class CutTab;
class InventoryTab;
class OrdersTab;
class WriteWaitNotice;

// The main window: the program's only top-level form once an operator has
// logged in; its end is the end of the run. It is the frame of three tabs
// (orders, cut optimisation, inventory): it holds the menus, switches the
// tabs and works them through their hooks, loads, unloads and ends, sets the
// captions, applies the operator's rights and opens the help.
class frmMain : public QMainWindow, private MainWindowHost {
    Q_OBJECT
public:
    // onTerminate releases the application object once the window has done
    // with it.
    frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent = nullptr);
    // Reports run through the runner given here (the templates' own unless set).
    void setReportRunner(std::unique_ptr<reports::ReportRunner> runner);
    ~frmMain() override;

    void Form_Load();
    // Keeps the cut-off date and stores the grids' column widths; it never
    // refuses to close.
    void Form_Unload();
    // The end of the window: the operator's locks go, the dealer database is
    // closed and the application object released.
    void Form_Terminate();
    // How long the window's end waits for the dealer database at most, all
    // of its steps together (from Form_Unload on).
    static constexpr int kEndWaitMs = 6000;

    void LoadCaptions();
    void SetupGrids();
    void SetLengthUnits();
    void ApplyOperatorRights();
    void RefreshOperatorRights();
    void UpdateTabCaptions();
    // Enables the main tabs by the flags and the operator's rights.
    void EnableMainTabs(bool orders, bool cut, bool inventory);

    // The main tab's switch: the tab left may keep the switch (the cut
    // optimisation tab asks when undeducted patterns would be lost) and
    // gives back its program-function lock; entering the cut optimisation
    // tab takes the lock, and a refusal keeps the old tab.
    void tabMain_Switch(int oldTab, int newTab, bool& cancel);

    OrdersTab& ordersTab() const { return *ordersTab_; }
    CutTab& cutTab() const { return *cutTab_; }
    InventoryTab& inventoryTab() const { return *inventoryTab_; }

    QString helpFile() const { return helpFile_; }
    // The help window, once F1 or Help > Contents opened it.
    frmHelp* helpWindow() const { return help_.window(); }
    // The help page of the current tab, which F1 opens.
    QString helpPageOfCurrentTab() const;
    // What the window shows while a save waits for another workstation.
    WriteWaitNotice& writeWaitNotice() const { return *writeWaitNotice_; }
    // Opens the page of the help document (the contents when empty).
    void ShowHelp(const QString& page);
    QDate HistoryCutoffDate() const;
    const MainWindowRights& rights() const { return rights_; }

    // The grids whose widths the window keeps, with their stored names.
    std::vector<std::pair<ctlEditableFlexGrid*, QString>> savedGrids() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // ---- what the tabs ask of the window ----
    bool isCurrentTab(MainTab tab) const override;
    bool isTabEnabled(MainTab tab) const override;
    void setTabEnabled(MainTab tab, bool enabled) override;
    void setMenusEnabled(bool enabled) override;
    void optimizeOrder(const std::shared_ptr<COrder>& order) override;
    reports::ReportRunner& reportRunner() override;
    void showInventoryReport() override;
    void updateTabCaptions() override { UpdateTabCaptions(); }
    void holdForRun(bool held) override;
    void showDefaults(const QString& openedBy) override;
    CommandGuard& commands() override { return commands_; }

    // Whether every tab lets the window close (an order the operator wants
    // kept that could not be saved keeps it open).
    bool mayClose();
    // After a command that stored part of its work: every tab reads its
    // lists again.
    void readListsAgain();
    // Every tab shows what is stored once the fate of saves in doubt is
    // learned (SavesInDoubtWatch::learned).
    void showStored();

    std::array<MainWindowTab*, 3> tabs() const;
    MainWindowTab* tabAt(int index) const;

    void buildMenus();
    void placeOnScreen();
    void mnuFileUserSecurity_Click();
    void mnuFileChangePassword_Click();
    void mnuToolsDefaults_Click();
    void mnuToolsRefreshData_Click();
    void mnuHelpContents_Click();
    void mnuHelpAbout_Click();
    // One report dialog at a time across the workstations: the dialog opens
    // under the reports' program-function lock.
    template <class Dialog>
    void ShowReportDialog();

    CApplication* app_;
    CommandGuard commands_;
    std::function<void()> onTerminate_;
    std::unique_ptr<reports::ReportRunner> reportRunner_;
    QString helpFile_;
    HelpDocument help_;
    MainWindowRights rights_;
    bool unloaded_ = false;
    bool askingToClose_ = false;  // mayClose is asking
    int currentTab_ = -1;  // the tab the switch last left current
    bool terminated_ = false;
    std::vector<QPointer<QAction>> pausedActions_;  // shortcuts held off during a run
    // The control of the window the operator last worked in (never the menu
    // bar): where the focus goes back to after a dialog of the menus.
    QPointer<QWidget> workFocus_;

    QTabWidget* tabMain;
    OrdersTab* ordersTab_;
    CutTab* cutTab_;
    InventoryTab* inventoryTab_;
    WriteWaitNotice* writeWaitNotice_;
    QMenu *mnuFile, *mnuReports, *mnuReportsHist, *mnuTools, *mnuHelp;
    QAction *mnuFileUserSecurity, *mnuFileChangePassword, *mnuFileExit;
    QAction *mnuReportsInventory, *mnuReportsHistCuts, *mnuReportsHistPurchases, *mnuReportsHistWaste;
    QAction *mnuToolsDefaults, *mnuFindOrder, *mnuToolsRefreshData;
    QAction *mnuHelpContents, *mnuHelpAbout;
};

}  // namespace plankora
