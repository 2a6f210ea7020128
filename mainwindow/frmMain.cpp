#include "frmMain.h"

#include "CutTab.h"
#include "FormBuilding.h"
#include "InventoryTab.h"
#include "OrdersTab.h"
#include "WriteWaitNotice.h"

#include "app/CApplication.h"
#include "app/Release.h"
#include "app/frmAbout.h"
#include "controls/FocusBack.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "cutting/CCutEngine.h"
#include "core/context/Locks.h"
#include "core/text/Dates.h"
#include "model/COrder.h"
#include "model/CProductGroup.h"
#include "reports/ReportRunner.h"
#include "reports/frmReportDialogs.h"
#include "settings/frmDefaults.h"
#include "settings/frmNetwork.h"
#include "settings/frmOperatorLogin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>

namespace plankora {

using namespace formbuild;

namespace {

// One caption from the catalogue onto whatever kind of control holds it.
void setCaption(QObject* target, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(target))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(target))
        g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(target))
        l->setText(text);
    else if (auto* a = qobject_cast<QAction*>(target))
        a->setText(text);
    else if (auto* m = qobject_cast<QMenu*>(target))
        m->setTitle(text);
    else if (auto* t = qobject_cast<ctlTextBoxPlus*>(target)) {
        t->InitializeText(text);
        // a box used as a label shows its whole text: the inner box, which
        // shows it, takes the width, and the box around it follows
        QLineEdit* inner = t->innerTextBox();
        inner->setMinimumWidth(inner->fontMetrics().horizontalAdvance(text) + inner->fontMetrics().averageCharWidth() * 2);
    }
}

void setTabCaptions(QTabWidget* tabs, const QString& captions) {
    const QStringList pages = captions.split(QLatin1Char('|'));
    for (int i = 0; i < tabs->count() && i < pages.size(); ++i)
        tabs->setTabText(i, pages[i]);
}

}  // namespace

frmMain::frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent)
    : QMainWindow(parent), app_(&app), commands_(app, [this] { readListsAgain(); }), onTerminate_(std::move(onTerminate)) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    tabMain = named(new QTabWidget(this), "tabMain");
    tabMain->setAccessibleName(QStringLiteral("Main Window Pages"));
    ordersTab_ = new OrdersTab(app, *this, tabMain);
    cutTab_ = new CutTab(app, *this, tabMain);
    inventoryTab_ = new InventoryTab(app, *this, tabMain);
    tabMain->addTab(ordersTab_, QStringLiteral("Orders"));
    tabMain->addTab(cutTab_, QStringLiteral("Cut Optimization"));
    tabMain->addTab(inventoryTab_, QStringLiteral("Inventory"));
    setCentralWidget(tabMain);
    writeWaitNotice_ = new WriteWaitNotice(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now->window() == this && !qobject_cast<QMenuBar*>(now))
            workFocus_ = now;
    });
    connect(tabMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (currentTab_ < 0 || index == currentTab_)
            return;
        bool cancel = false;
        // A switch that fails (the dealer database out of reach for the
        // tab's lock, say) is told, and the tab shown stays.
        commands_.run([&] {
            try {
                tabMain_Switch(currentTab_, index, cancel);
            } catch (...) {
                cancel = true;
                throw;
            }
        });
        if (cancel) {
            const QSignalBlocker block(tabMain);
            tabMain->setCurrentIndex(currentTab_);
        } else {
            currentTab_ = index;
        }
    });
    buildMenus();
    routeTextBoxNotices(*this, app_->notifier());
    placeOnScreen();
}

void frmMain::placeOnScreen() {
    // The window opens maximised. Its own size, which it takes back when the
    // operator restores it, is shrunk to the room its screen leaves for it
    // and centred there. Its frame is not known before it shows: room is
    // left for a title bar and border as the style draws them.
    const QSize own(1280, 860);
    QScreen* on = screen();
    if (!on) {
        resize(own);
    } else {
        const QRect available = on->availableGeometry();
        const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
        const QSize frame(2 * border, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) + border);
        const QSize size = own.boundedTo(available.size() - frame);
        resize(size);
        QRect outer(QPoint(), size + frame);
        outer.moveCenter(available.center());
        move(outer.topLeft());
    }
    setWindowState(windowState() | Qt::WindowMaximized);
}

frmMain::~frmMain() { Form_Terminate(); }

void frmMain::setReportRunner(std::unique_ptr<reports::ReportRunner> runner) { reportRunner_ = std::move(runner); }

reports::ReportRunner& frmMain::reportRunner() {
    if (!reportRunner_)
        reportRunner_ = std::make_unique<reports::TemplateReportRunner>(app_->prompter(), this);
    return *reportRunner_;
}

template <class Dialog>
void frmMain::ShowReportDialog() {
    const auto op = app_->Operator();
    if (!op)
        return;
    reports::ReportRunner& runner = reportRunner();
    const SubWindowGuard aside(*this, SubWindowGuard::While::Disabled, workFocus_);
    if (!SetDBLock(*app_, 3, 2, op->OperatorID())) {
        app_->prompter().message(app_->ErrMsg(350), app_->AppName(), Prompter::Icon::Information);
        return;
    }
    {
        // The lock goes however the dialog ends; one the dealer database
        // cannot take back now is this operator's own at the next try.
        const auto release = qScopeGuard([&] {
            try {
                ClearDBLock(*app_, 3, 2, op->OperatorID());
            } catch (const std::exception&) {
            }
        });
        Dialog dialog(*app_, runner, this);
        dialog.exec();
    }
}

void frmMain::buildMenus() {
    const auto command = [this](auto f) { return asCommand(commands_, std::move(f)); };
    auto action = [this](QMenu* menu, const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    mnuFile = named(menuBar()->addMenu(QStringLiteral("&File")), "mnuFile");
    mnuFileUserSecurity = action(mnuFile, "mnuFileUserSecurity", QStringLiteral("&User Security..."));
    mnuFileChangePassword = action(mnuFile, "mnuFileChangePassword", QStringLiteral("&Change Password..."));
    mnuFile->addSeparator();
    mnuFileExit = action(mnuFile, "mnuFileExit", QStringLiteral("E&xit"));
    mnuReports = named(menuBar()->addMenu(QStringLiteral("&Reports")), "mnuReports");
    mnuReportsInventory = action(mnuReports, "mnuReportsInventory", QStringLiteral("&Inventory"));
    mnuReportsHist = named(mnuReports->addMenu(QStringLiteral("&History")), "mnuReportsHist");
    mnuReportsHistCuts = action(mnuReportsHist, "mnuReportsHistCuts", QStringLiteral("&Cuts"));
    mnuReportsHistPurchases = action(mnuReportsHist, "mnuReportsHistPurchases", QStringLiteral("&Purchases"));
    mnuReportsHistWaste = action(mnuReportsHist, "mnuReportsHistWaste", QStringLiteral("&Waste"));
    mnuTools = named(menuBar()->addMenu(QStringLiteral("&Tools")), "mnuTools");
    mnuToolsDefaults = action(mnuTools, "mnuToolsDefaults", QStringLiteral("&Defaults"));
    mnuFindOrder = action(mnuTools, "mnuFindOrder", QStringLiteral("&Find Order"));
    mnuToolsRefreshData = action(mnuTools, "mnuToolsRefreshData", QStringLiteral("Refresh Data"));
    mnuToolsRefreshData->setShortcut(QKeySequence(Qt::Key_F5));
    mnuHelp = named(menuBar()->addMenu(QStringLiteral("&Help")), "mnuHelp");
    mnuHelpContents = action(mnuHelp, "mnuHelpContents", QStringLiteral("&Contents"));
    mnuHelpAbout = action(mnuHelp, "mnuHelpAbout", QStringLiteral("&About"));

    connect(mnuFileUserSecurity, &QAction::triggered, this, command([this] { mnuFileUserSecurity_Click(); }));
    connect(mnuFileChangePassword, &QAction::triggered, this, command([this] { mnuFileChangePassword_Click(); }));
    connect(mnuFileExit, &QAction::triggered, this, command([this] { close(); }));
    connect(mnuToolsDefaults, &QAction::triggered, this, command([this] { mnuToolsDefaults_Click(); }));
    connect(mnuToolsRefreshData, &QAction::triggered, this, command([this] { mnuToolsRefreshData_Click(); }));
    connect(mnuHelpContents, &QAction::triggered, this, command([this] { mnuHelpContents_Click(); }));
    connect(mnuHelpAbout, &QAction::triggered, this, command([this] { mnuHelpAbout_Click(); }));
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setObjectName(QStringLiteral("shortcutHelp"));
    connect(helpKey, &QShortcut::activated, this, command([this] { ShowHelp(helpPageOfCurrentTab()); }));
    // F1 in a dialog opens the page that covers it, else the current tab's.
    qApp->installEventFilter(new HelpKey(
        [this](const QString& page) { ShowHelp(page.isEmpty() ? helpPageOfCurrentTab() : page); },
        {objectName()}, this));
    connect(mnuReportsInventory, &QAction::triggered, this, command([this] { ShowReportDialog<reports::frmCurrentInventory>(); }));
    connect(mnuReportsHistCuts, &QAction::triggered, this, command([this] { ShowReportDialog<reports::frmCutHistory>(); }));
    connect(mnuReportsHistPurchases, &QAction::triggered, this, command([this] { ShowReportDialog<reports::frmPurchaseHist>(); }));
    connect(mnuReportsHistWaste, &QAction::triggered, this, command([this] { ShowReportDialog<reports::frmWasteHistory>(); }));
    connect(mnuFindOrder, &QAction::triggered, this, command([this] { ordersTab_->cmdFind_Click(); }));
}

void frmMain::Form_Load() {
    const Hourglass hourglass;
    const CoreContext::SettingsReadOnce settings(*app_);
    // A save that waits for another workstation says so over the window.
    app_->Database().setWaitNotice([notice = QPointer<WriteWaitNotice>(writeWaitNotice_)](const QString& text) {
        if (notice)
            notice->tell(text);
    });
    LoadCaptions();
    SetupGrids();
    SetLengthUnits();
    ApplyOperatorRights();
    // The first enabled tab that lets itself be entered. Disabling a tab may
    // already have moved the tab widget on to another one without the
    // switch, so each candidate is entered through the switch here: the cut
    // optimisation tab only with its lock.
    for (int i = 0; i < tabMain->count(); ++i) {
        if (!tabMain->isTabEnabled(i))
            continue;
        bool cancel = false;
        tabMain_Switch(-1, i, cancel);
        if (cancel)
            continue;
        const QSignalBlocker block(tabMain);
        tabMain->setCurrentIndex(i);
        currentTab_ = i;
        break;
    }
    for (MainWindowTab* tab : tabs())
        tab->load();
    // From now on a save in doubt is settled as soon as the dealer database
    // answers again, and every tab shows what is stored.
    connect(&app_->savesInDoubt(), &SavesInDoubtWatch::learned, this, &frmMain::showStored, Qt::UniqueConnection);
    app_->savesInDoubt().start();
    // Every group's products once now, so that no later step waits for them:
    // all in one read, and a group that read fails for loads its own.
    app_->ProductGroups().LoadAllProducts();
    for (const auto& group : app_->ProductGroups())
        group->Products();
    UpdateTabCaptions();
    help_.setProgramPath(app_->ProgramPath());
    helpFile_ = help_.contentsPath();
}

void frmMain::LoadCaptions() {
    CApplication& app = *app_;
    setWindowTitle(app.GetMessage(12001) + QStringLiteral(" - ") + versionText(app));
    setTabCaptions(tabMain, app.GetMessage(12002));
    setTabCaptions(findChild<QTabWidget*>(QStringLiteral("tabOrderInfo")), app.GetMessage(12004));
    setTabCaptions(findChild<QTabWidget*>(QStringLiteral("tabCutOptimization")), app.GetMessage(12005));

    // Runs of captions in the catalogue, each on the controls named, in order.
    const std::pair<int, std::vector<const char*>> runs[] = {
        {12301, {"cmdPrintInv", "Frame3", "cmdDelInv", "cmdAddInv", "cmdEditInv", "Frame2", "cmdDelProducts", "cmdAddProducts",
                 "cmdEditProducts", "Frame1", "cmdEditProdGroup", "cmdAddProdGroup", "cmdDelProdGroup", "cmdViewOrders",
                 "chkShowInventory"}},
        {12101, {"fraSelectedOrders", "cmdAddToSelectedOrders", "cmdRemoveSelectedOrder", "cmdDeduct", "cmdRemoveCut",
                 "cmdPrintCuts"}},
        {12109, {"cmdBlocking", "cmdAddToPattern"}},
        {12113, {"lblRemainingBlocking", "cmdClearCurrentCutPattern", "cmdAddToCompleted", "cmdCutOptimize", "cmdCutPrefs",
                 "cmdCopyToShipping", "cmdOptimizeOrder", "cmdPrint", "fraVelstronImport", "cmdImportJob"}},
        {12124, {"cmdDeleteOrderItem", "cmdAddOrderItem", "lblProduct", "lblQty", "lblLength", "lblStatus"}},
        {12131, {"fraShipAddress", "optDate", "optWillCall", "lblShipAddShipDate", "lblShipAddShipTo", "lblShipAddZip",
                 "lblShipAddState", "lblShipAddCity", "lblShipAddAddress", "lblShipAddCountry", "lblShipAddPhone",
                 "lblShipAddFax", "lblOrderNumber"}},
        {12144, {"fraCustomerAddress", "cmdCustAddCopy", "cmdCancelCustInfo", "cmdSaveCustInfo", "lblCustAddFax",
                 "lblCustAddPhone", "lblCustAddAddress", "lblCustAddCity", "lblCustAddState", "lblCustAddZip",
                 "lblCustAddCustomer", "lblCustAddLocation", "lblCustAddCountry"}},
        {12157, {"fraCustomer", "cmdDeleteCustomer", "cmdEditCustomer", "cmdAddCustomer"}},
        {12161, {"fraLocation", "cmdDeleteLocation", "cmdAddLocation", "cmdEditLocation"}},
        {12165, {"fraOrder", "cmdSaveOrder", "cmdCancelOrder", "cmdCopyOrder", "cmdDeleteOrder", "cmdAddOrder", "cmdFind"}},
        {12172, {"mnuFile", "mnuFileUserSecurity", "mnuFileChangePassword", "mnuFileExit"}},
        {12176, {"mnuReports", "mnuReportsInventory", "mnuReportsHist", "mnuReportsHistCuts", "mnuReportsHistPurchases",
                 "mnuReportsHistWaste"}},
        {12182, {"mnuTools", "mnuToolsDefaults", "mnuFindOrder", "mnuToolsRefreshData"}},
        {12186, {"mnuHelp", "mnuHelpContents", "mnuHelpAbout"}},
        {12189, {"chkOnlyShowOpenOrders", "txtHistoryCutoffDate"}},
    };
    const QStringList withEllipsis = {
        "cmdPrintInv", "cmdViewOrders", "cmdAddToSelectedOrders", "cmdPrintCuts", "cmdCutPrefs", "cmdOptimizeOrder",
        "cmdPrint", "cmdFind", "mnuFileUserSecurity", "mnuFileChangePassword", "mnuReportsHistCuts",
        "mnuReportsHistPurchases", "mnuReportsHistWaste", "mnuToolsDefaults", "mnuFindOrder", "mnuHelpContents",
        "mnuHelpAbout"};
    for (const auto& [first, names] : runs) {
        int number = first;
        for (const char* name : names) {
            QString text = app.GetMessage(number++);
            if (withEllipsis.contains(QLatin1String(name)))
                text += QStringLiteral("...");
            setCaption(findChild<QObject*>(QLatin1String(name)), text);
        }
    }
    if (auto* picker = findChild<QPushButton*>(QStringLiteral("cmdSelectProductForDetail")))
        picker->setText(QStringLiteral("..."));
    ordersTab_->nameAddressBoxesAfterCaptions();
}

void frmMain::SetupGrids() {
    for (MainWindowTab* tab : tabs())
        tab->setupGrids();
    for (const auto& [g, key] : savedGrids())
        RestoreGridColWidths(key, *g);
}

std::vector<std::pair<ctlEditableFlexGrid*, QString>> frmMain::savedGrids() const {
    std::vector<std::pair<ctlEditableFlexGrid*, QString>> grids;
    for (MainWindowTab* tab : tabs())
        for (auto& grid : tab->savedGrids())
            grids.push_back(std::move(grid));
    return grids;
}

void frmMain::SetLengthUnits() {
    const int unit = app_->DefaultInputUnitType(true);
    ordersTab_->setLengthUnits(unit);
    inventoryTab_->setLengthUnits(unit);
}

void frmMain::EnableMainTabs(bool orders, bool cut, bool inventory) {
    const auto op = app_->Operator();
    tabMain->setTabEnabled(1, op && op->CutRights() && cut);
    tabMain->setTabEnabled(2, inventory);
    tabMain->setTabEnabled(0, op && op->OrderRights() && orders);
    ordersTab_->setItemsPageEnabled(orders);
}

void frmMain::ApplyOperatorRights() {
    const auto op = app_->Operator();
    rights_ = MainWindowRights::For(op.get(), app_->SingleUserMode(), app_->TrackProductsOnOrder());
    mnuFileUserSecurity->setVisible(rights_.userSecurityVisible);
    mnuToolsRefreshData->setVisible(rights_.refreshDataVisible);
    mnuFindOrder->setVisible(rights_.findOrderVisible);
    EnableMainTabs(rights_.ordersTabEnabled, rights_.cutTabEnabled, true);
    inventoryTab_->applyRights(rights_);
}

void frmMain::RefreshOperatorRights() {
    if (auto op = app_->Operator())
        op->Refresh();
    ApplyOperatorRights();
    if (tabMain->isTabEnabled(tabMain->currentIndex()))
        return;
    for (int i = 0; i < tabMain->count(); ++i) {
        if (tabMain->isTabEnabled(i) && i != 1) {
            tabMain->setCurrentIndex(i);
            break;
        }
    }
}

void frmMain::tabMain_Switch(int oldTab, int newTab, bool& cancel) {
    const auto op = app_->Operator();
    const int32_t operatorID = op ? op->OperatorID() : 0;
    const int cut = static_cast<int>(MainTab::Cut), orders = static_cast<int>(MainTab::Orders);
    if (oldTab == cut) {
        if (!cutTab_->mayLeave()) {
            cancel = true;
            return;
        }
        cutTab_->leave();
        try {
            ClearDBLock(*app_, 3, 1, operatorID);
        } catch (const std::exception& e) {
            // As the cut tab's own locks: left to the next lock or the end.
            if (!isDatabaseOutOfReach(e))
                throw;
        }
    }
    if (newTab == cut) {
        if (!op || !op->CutRights() || !SetDBLock(*app_, 3, 1, operatorID)) {
            app_->prompter().message(app_->ErrMsg(351), app_->AppName(), Prompter::Icon::Information);
            cancel = true;
        }
    }
    if (oldTab == orders)
        ordersTab_->leave();
    if (cancel)
        return;
    // Entering the cut optimisation tab ends any edit on the orders tab.
    if (newTab == cut)
        ordersTab_->leave();
    if (ordersTab_->isLoaded() && (newTab == orders || newTab == cut))
        mnuFindOrder->setEnabled(newTab == orders);
    if (MainWindowTab* tab = tabAt(newTab))
        tab->enter();
}

std::array<MainWindowTab*, 3> frmMain::tabs() const { return {ordersTab_, cutTab_, inventoryTab_}; }

MainWindowTab* frmMain::tabAt(int index) const {
    return index >= 0 && index < static_cast<int>(tabs().size()) ? tabs()[static_cast<size_t>(index)] : nullptr;
}

bool frmMain::isCurrentTab(MainTab tab) const { return tabMain->currentIndex() == static_cast<int>(tab); }

bool frmMain::isTabEnabled(MainTab tab) const { return tabMain->isTabEnabled(static_cast<int>(tab)); }

void frmMain::setTabEnabled(MainTab tab, bool enabled) { tabMain->setTabEnabled(static_cast<int>(tab), enabled); }

void frmMain::setMenusEnabled(bool enabled) {
    for (QMenu* m : {mnuFile, mnuTools, mnuReports})
        m->menuAction()->setEnabled(enabled);
}

void frmMain::optimizeOrder(const std::shared_ptr<COrder>& order) {
    tabMain->setCurrentIndex(static_cast<int>(MainTab::Cut));
    if (isCurrentTab(MainTab::Cut))
        cutTab_->takeOrder(order);
}

void frmMain::showInventoryReport() { mnuReportsInventory->trigger(); }

void frmMain::holdForRun(bool held) {
    // The window's own controls, menus and their shortcuts; the progress
    // window, owned by the window, stays live.
    centralWidget()->setEnabled(!held);
    menuBar()->setEnabled(!held);
    if (held) {
        pausedActions_.clear();
        for (QAction* a : findChildren<QAction*>())
            if (a->isEnabled()) {
                pausedActions_.push_back(a);
                a->setEnabled(false);
            }
    } else {
        for (const auto& a : pausedActions_)
            if (a)
                a->setEnabled(true);
        pausedActions_.clear();
    }
}

QDate frmMain::HistoryCutoffDate() const { return ordersTab_->historyCutoffDate(); }

void frmMain::UpdateTabCaptions() {
    setTabCaptions(tabMain, app_->GetMessage(IsInventoryLow(*app_) ? 12003 : 12002));
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (!unloaded_ && app_) {
        // A close asked for while the window already asks whether it may
        // close (sent during the wait for Exit's save, say) is answered by
        // the question already shown: it asks nothing again.
        if (askingToClose_) {
            event->ignore();
            return;
        }
        askingToClose_ = true;
        const bool may = mayClose();
        askingToClose_ = false;
        if (!may) {
            // Nor does one that came meanwhile and waits its turn: the
            // operator has just chosen to stay.
            QCoreApplication::removePostedEvents(this, QEvent::Close);
            event->ignore();
            return;
        }
    }
    Form_Unload();
    event->accept();
}

bool frmMain::mayClose() {
    bool may = true;
    // An error in the asking itself is told, and closes the window as before:
    // it never keeps the operator from leaving.
    commands_.run([&] {
        for (MainWindowTab* tab : tabs())
            if (may && !tab->mayClose())
                may = false;
    });
    return may;
}

void frmMain::readListsAgain() {
    for (MainWindowTab* tab : tabs())
        tab->readAgain();
    UpdateTabCaptions();
}

void frmMain::showStored() {
    // Shown as a command would show it: an error is told, and ends nothing.
    commands_.run([this] {
        for (MainWindowTab* tab : tabs())
            tab->showStored();
        UpdateTabCaptions();
    });
}

void frmMain::Form_Unload() {
    if (unloaded_ || !app_)
        return;
    unloaded_ = true;
    // From here the window ends: what it still asks of the dealer database
    // (its locks let go, the operator's lock rows cleared) waits no longer
    // than kEndWaitMs in all, whatever the links do or another workstation's
    // long write, so that the program ends within moments; what cannot be
    // done in that time is left to the operator's next login.
    if (app_->DatabaseIsOpen())
        app_->Database().endWaitsWithin(kEndWaitMs);
    // Each step on its own: one that fails (the order offered for saving
    // while the dealer database cannot be reached, say) is told, and the
    // window closes all the same.
    commands_.run([this] { ordersTab_->unload(); });
    commands_.run([this] {
        for (const auto& [g, key] : savedGrids())
            SaveGridColWidths(key, *g);
    });
    commands_.run([this] { cutTab_->unload(); });
    commands_.run([this] { inventoryTab_->unload(); });
}

void frmMain::Form_Terminate() {
    if (terminated_)
        return;
    Form_Unload();
    terminated_ = true;
    try {
        // Locks that cannot be cleared now (the dealer database out of
        // reach) are known for left over at the operator's next login.
        try {
            ClearCurrentOperatorLocks(*app_);
        } catch (const std::exception& e) {
            app_->prompter().message(CError::causeOf(e) + QStringLiteral("\n\n") +
                                         QStringLiteral("Plankora is closing without taking back its locks on the records "
                                                        "you worked on: other operators may find them locked until you "
                                                        "log in again."),
                                     app_->AppName(), Prompter::Icon::Warning);
        }
        ordersTab_->releaseRecords();
        app_->Database().close();
        // Everything is put away: the next start has nothing to repair.
        app_->stores().MarkOrderlyEnd();
    } catch (const std::exception& e) {
        app_->prompter().message(CError::descriptionOf(e), app_->AppName(), Prompter::Icon::Warning);
    }
    app_ = nullptr;
    if (onTerminate_)
        onTerminate_();
}

void frmMain::mnuFileUserSecurity_Click() {
    const auto op = app_->Operator();
    if (!op || !op->IsAdmin())
        return;
    const SubWindowGuard aside(*this, SubWindowGuard::While::Enabled, workFocus_);
    frmNetwork dialog(*app_, this);
    dialog.exec();
    RefreshOperatorRights();
}

void frmMain::mnuFileChangePassword_Click() {
    const SubWindowGuard aside(*this, SubWindowGuard::While::Enabled, workFocus_);
    try {
        frmOperatorLogin dialog(*app_, this);
        dialog.LoadForm(app_->Operator());
        dialog.exec();
    } catch (const std::exception& e) {
        app_->Error().Handle(QStringLiteral("mnuFileChangePassword_Click"), e);
    }
}

void frmMain::mnuToolsDefaults_Click() { showDefaults({}); }

void frmMain::showDefaults(const QString& openedBy) {
    for (MainWindowTab* tab : tabs())
        tab->beforeDefaults();
    const SubWindowGuard aside(*this, SubWindowGuard::While::Disabled, workFocus_);
    const bool tracked = app_->TrackProductsOnOrder();
    bool planChanged = false;
    {
        frmDefaults dialog(*app_, [this] { return isCurrentTab(MainTab::Cut); }, this);
        // What a change of the plan would undo is asked when the change is
        // applied, not on opening: Cancel and Escape keep it.
        dialog.logic().setPlanGuard([this] {
            for (MainWindowTab* tab : tabs())
                if (!tab->mayChangePlan())
                    return false;
            return true;
        });
        dialog.Load();
        if (!openedBy.isEmpty()) {
            dialog.tabDefaults->setCurrentIndex(0);
            dialog.openedFor(openedBy);
        }
        dialog.exec();
        planChanged = dialog.logic().PlanChanged();
    }
    SetLengthUnits();
    if (app_->TrackProductsOnOrder() != tracked)
        ApplyOperatorRights();
    inventoryTab_->afterDefaults(planChanged);
    cutTab_->afterDefaults(planChanged);
    ordersTab_->afterDefaults(planChanged);
}

void frmMain::mnuToolsRefreshData_Click() {
    if (app_->SingleUserMode())
        return;
    setEnabled(false);
    try {
        for (MainWindowTab* tab : tabs())
            tab->refreshData();
        UpdateTabCaptions();
        RefreshOperatorRights();
        setEnabled(true);
    } catch (const std::exception& e) {
        setEnabled(true);
        app_->Error().HandleRead(QStringLiteral("mnuToolsRefreshData_Click"), e);
    }
}

QString frmMain::helpPageOfCurrentTab() const {
    const MainWindowTab* tab = tabAt(tabMain->currentIndex());
    return tab ? tab->helpPage() : QString();
}

void frmMain::ShowHelp(const QString& page) { help_.open(page, app_->prompter(), app_->AppName()); }

void frmMain::mnuHelpContents_Click() { ShowHelp(HelpDocument::kContents); }

void frmMain::mnuHelpAbout_Click() {
    const SubWindowGuard aside(*this, SubWindowGuard::While::Enabled, workFocus_);
    frmAbout about(*app_, this);
    about.exec();
}

}  // namespace plankora
