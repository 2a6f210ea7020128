#include "frmMain.h"

#include "FormBuilding.h"

#include "app/CApplication.h"
#include "app/frmAbout.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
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
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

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
        // a box used as a label shows its whole text
        t->setMinimumWidth(t->fontMetrics().horizontalAdvance(text) + t->fontMetrics().averageCharWidth() * 2);
    }
}

void setTabCaptions(QTabWidget* tabs, const QString& captions) {
    const QStringList pages = captions.split(QLatin1Char('|'));
    for (int i = 0; i < tabs->count() && i < pages.size(); ++i)
        tabs->setTabText(i, pages[i]);
}

}  // namespace

frmMain::frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent)
    : QMainWindow(parent), app_(&app), onTerminate_(std::move(onTerminate)) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    tabMain = named(new QTabWidget(this), "tabMain");
    elaOrders = named(new QWidget(tabMain), "elaOrders");
    elaCutOptimization = named(new QWidget(tabMain), "elaCutOptimization");
    elaInventory = named(new QWidget(tabMain), "elaInventory");
    tabMain->addTab(elaOrders, QStringLiteral("Orders"));
    tabMain->addTab(elaCutOptimization, QStringLiteral("Cut Optimization"));
    tabMain->addTab(elaInventory, QStringLiteral("Inventory"));
    buildOrdersTab();
    buildCutTab();
    buildInventoryTab();
    setCentralWidget(tabMain);
    connect(tabMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (currentTab_ < 0 || index == currentTab_)
            return;
        bool cancel = false;
        tabMain_Switch(currentTab_, index, cancel);
        if (cancel) {
            const QSignalBlocker block(tabMain);
            tabMain->setCurrentIndex(currentTab_);
        } else {
            currentTab_ = index;
        }
    });
    buildMenus();
    routeTextBoxNotices(*this, app_->notifier());
    resize(1280, 860);
}

frmMain::~frmMain() { Form_Terminate(); }

void frmMain::setReportRunner(std::unique_ptr<reports::ReportRunner> runner) { reportRunner_ = std::move(runner); }

template <class Dialog>
void frmMain::ShowReportDialog() {
    const auto op = app_->Operator();
    if (!op)
        return;
    if (!reportRunner_)
        reportRunner_ = std::make_unique<reports::TemplateReportRunner>(this);
    setEnabled(false);
    if (SetDBLock(*app_, 3, 2, op->OperatorID())) {
        {
            Dialog dialog(*app_, *reportRunner_, this);
            dialog.exec();
        }
        ClearDBLock(*app_, 3, 2, op->OperatorID());
    } else {
        app_->prompter().message(app_->ErrMsg(350), app_->AppName(), Prompter::Icon::Information);
    }
    setEnabled(true);
}

void frmMain::buildMenus() {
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

    connect(mnuFileUserSecurity, &QAction::triggered, this, &frmMain::mnuFileUserSecurity_Click);
    connect(mnuFileChangePassword, &QAction::triggered, this, &frmMain::mnuFileChangePassword_Click);
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(mnuToolsDefaults, &QAction::triggered, this, &frmMain::mnuToolsDefaults_Click);
    connect(mnuToolsRefreshData, &QAction::triggered, this, &frmMain::mnuToolsRefreshData_Click);
    connect(mnuHelpContents, &QAction::triggered, this, &frmMain::mnuHelpContents_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
    auto* helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    helpKey->setObjectName(QStringLiteral("shortcutHelp"));
    connect(helpKey, &QShortcut::activated, this, [this] { ShowHelp(helpPageOfCurrentTab()); });
    // F1 in a dialog opens the page that covers it, else the current tab's.
    qApp->installEventFilter(new HelpKey(
        [this](const QString& page) { ShowHelp(page.isEmpty() ? helpPageOfCurrentTab() : page); },
        {objectName()}, this));
    connect(mnuReportsInventory, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmCurrentInventory>);
    connect(mnuReportsHistCuts, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmCutHistory>);
    connect(mnuReportsHistPurchases, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmPurchaseHist>);
    connect(mnuReportsHistWaste, &QAction::triggered, this, &frmMain::ShowReportDialog<reports::frmWasteHistory>);
    connect(mnuFindOrder, &QAction::triggered, this, &frmMain::cmdFind_Click);
}

void frmMain::Form_Load() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restoreCursor;
    bFilling = true;
    LoadCaptions();
    historyCutoffDate_ = COrdersCollection::CutOffDate(*app_);
    dtpHistoryCutoffDate->setDate(historyCutoffDate_);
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
    OrdersTab_Load();
    tabOrderInfo->setCurrentIndex(0);
    InventoryTab_Load();
    // Every group's products once now, so that no later step waits for them:
    // all in one read, and a group that read fails for loads its own.
    app_->ProductGroups().LoadAllProducts();
    for (const auto& group : app_->ProductGroups())
        group->Products();
    UpdateTabCaptions();
    help_.setProgramPath(app_->ProgramPath());
    helpFile_ = help_.contentsPath();
    bFilling = false;
}

void frmMain::LoadCaptions() {
    CApplication& app = *app_;
    setWindowTitle(app.GetMessage(12001) + QStringLiteral(" - ") + app.GetMessage(11501) + QLatin1Char(' ') +
                   QString::number(PLANKORA_VERSION_MAJOR) + QLatin1Char('.') + QString::number(PLANKORA_VERSION_MINOR));
    setTabCaptions(tabMain, app.GetMessage(12002));
    setTabCaptions(tabOrderInfo, app.GetMessage(12004));
    setTabCaptions(tabCutOptimization, app.GetMessage(12005));

    const std::pair<int, std::vector<QObject*>> runs[] = {
        {12301, {cmdPrintInv, Frame3, cmdDelInv, cmdAddInv, cmdEditInv, Frame2, cmdDelProducts, cmdAddProducts, cmdEditProducts,
                 Frame1, cmdEditProdGroup, cmdAddProdGroup, cmdDelProdGroup, cmdViewOrders, chkShowInventory}},
        {12101, {fraSelectedOrders, cmdAddToSelectedOrders, cmdRemoveSelectedOrder, cmdDeduct, cmdRemoveCut, cmdPrintCuts}},
        {12109, {cmdBlocking, cmdAddToPattern}},
        {12113, {lblRemainingBlocking, cmdClearCurrentCutPattern, cmdAddToCompleted, cmdCutOptimize, cmdCutPrefs,
                 cmdCopyToShipping, cmdOptimizeOrder, cmdPrint, fraVelstronImport, cmdImportJob}},
        {12124, {cmdDeleteOrderItem, cmdAddOrderItem, lblProduct, lblQty, lblLength, lblStatus}},
        {12131, {fraShipAddress, optDate, optWillCall, lblShipAddShipDate, lblShipAddShipTo, lblShipAddZip, lblShipAddState,
                 lblShipAddCity, lblShipAddAddress, lblShipAddCountry, lblShipAddPhone, lblShipAddFax, lblOrderNumber}},
        {12144, {fraCustomerAddress, cmdCustAddCopy, cmdCancelCustInfo, cmdSaveCustInfo, lblCustAddFax, lblCustAddPhone,
                 lblCustAddAddress, lblCustAddCity, lblCustAddState, lblCustAddZip, lblCustAddCustomer, lblCustAddLocation,
                 lblCustAddCountry}},
        {12157, {fraCustomer, cmdDeleteCustomer, cmdEditCustomer, cmdAddCustomer}},
        {12161, {fraLocation, cmdDeleteLocation, cmdAddLocation, cmdEditLocation}},
        {12165, {fraOrder, cmdSaveOrder, cmdCancelOrder, cmdCopyOrder, cmdDeleteOrder, cmdAddOrder, cmdFind}},
        {12172, {mnuFile, mnuFileUserSecurity, mnuFileChangePassword, mnuFileExit}},
        {12176, {mnuReports, mnuReportsInventory, mnuReportsHist, mnuReportsHistCuts, mnuReportsHistPurchases,
                 mnuReportsHistWaste}},
        {12182, {mnuTools, mnuToolsDefaults, mnuFindOrder, mnuToolsRefreshData}},
        {12186, {mnuHelp, mnuHelpContents, mnuHelpAbout}},
        {12189, {chkOnlyShowOpenOrders, txtHistoryCutoffDate}},
    };
    const std::vector<QObject*> withEllipsis = {
        cmdPrintInv, cmdViewOrders, cmdAddToSelectedOrders, cmdPrintCuts, cmdCutPrefs, cmdOptimizeOrder, cmdPrint, cmdFind,
        mnuFileUserSecurity, mnuFileChangePassword, mnuReportsHistCuts, mnuReportsHistPurchases, mnuReportsHistWaste,
        mnuToolsDefaults, mnuFindOrder, mnuHelpContents, mnuHelpAbout};
    for (const auto& [first, controls] : runs) {
        int number = first;
        for (QObject* control : controls) {
            QString text = app.GetMessage(number++);
            if (std::find(withEllipsis.begin(), withEllipsis.end(), control) != withEllipsis.end())
                text += QStringLiteral("...");
            setCaption(control, text);
        }
    }
    cmdSelectProductForDetail->setText(QStringLiteral("..."));
    nameAddressBoxesAfterCaptions();
}

namespace {

struct Column {
    QString heading;
    int32_t width;
};

void setupGrid(ctlEditableFlexGrid* g, int fixedCols, std::optional<int> lengthFormat, const std::vector<Column>& columns) {
    g->setRows(1);
    g->setCols(static_cast<int>(columns.size()));
    g->setFixedCols(fixedCols);
    g->setRow(0);
    if (lengthFormat)
        g->setLengthFormat(*lengthFormat);
    for (int col = 0; col < static_cast<int>(columns.size()); ++col) {
        g->setColWidth(col, columns[col].width);
        g->setColAlignment(col, 1);
        g->setTextMatrix(0, col, columns[col].heading);
    }
}

}  // namespace

void frmMain::SetupGrids() {
    CApplication& app = *app_;
    auto msg = [&app](int number) { return app.GetMessage(number); };
    const int format = app.LengthDisplay();
    const QString identifier = QStringLiteral("Identifier"), blocking = QStringLiteral("Blocking");
    for (auto* g : {grdOrder, grdOrderDetails, grdSelectedOrders, grdPull, grdCuts, grdCompletedFall, grdRemainingCuts,
                    grdRemainingBlocking, grdRemainingCutInventory, grdProductGroups, grdProducts})
        g->setSelectionMode(1);

    setupGrid(grdOrder, 0, std::nullopt,
              {{msg(3072), 1500}, {msg(3011), 1000}, {msg(3008), 1000}, {msg(3009), 3500}, {msg(3010), 1500},
               {msg(3048), 1000}, {msg(3071), 1000}});
    setupGrid(grdOrderDetails, 0, format,
              {{msg(10517), 1277}, {msg(3035), 1777}, {msg(10303), 1777}, {msg(3037), 3155}, {blocking, 1780}});
    setupGrid(grdSelectedOrders, 0, std::nullopt,
              {{identifier, 1500}, {msg(3072), 1500}, {msg(3011), 1000}, {msg(3008), 1000}, {msg(3009), 3500},
               {msg(3010), 1500}, {msg(3048), 1000}});
    setupGrid(grdPull, 0, format, {{msg(10517), 700}, {msg(3035), 1200}, {msg(3037), 2575}});
    std::vector<Column> cuts;
    for (int i = 0; i < 10; ++i)
        cuts.push_back({msg(3057 + i), 1200});
    setupGrid(grdCuts, 0, format, cuts);
    setupGrid(grdCompletedFall, 0, format, {{msg(3068), 1200}});
    setupGrid(grdCutOrder, 0, std::nullopt,
              {{msg(10517), 700}, {msg(3035), 1200}, {msg(10303), 1200}, {msg(3037), 2575}, {blocking, 1500},
               {identifier, 1500}, {QStringLiteral("Plot Label"), 1500}});
    setupGrid(grdRemainingCuts, 0, format, {{msg(3035), 1200}, {msg(10517), 700}});
    setupGrid(grdRemainingBlocking, 0, format, {{identifier, 700}, {msg(3035), 1200}});
    setupGrid(grdRemainingCutInventory, 0, format, {{msg(3035), 1200}, {msg(10517), 700}});
    setupGrid(grdProductGroups, 1, format, {{QString(), 0}, {msg(10301), 2575}});
    grdProductGroups->setColMaxLength(1, 60);
    setupGrid(grdProducts, 1, format, {{QString(), 0}, {msg(3037), std::max(1200, grdProducts->WidthTwips() - 30)}});
    grdProducts->setColMaxLength(1, 60);
    // The grid keeps one fixed column: the length column stays read-only instead.
    setupGrid(grdInventory, 1, format,
              {{QString(), 0}, {msg(3035), 1200}, {msg(3056), 1200}, {msg(10305), 1200}, {msg(3049), 1200},
               {msg(3050), 1200}, {msg(3051), 1200}});
    grdInventory->setColIsEditable(1, false);
    grdInventory->setColContentsFormat(1, 4);
    grdInventory->setColMinValue(1, 0);
    grdInventory->setColMaxValue(1, 32000);
    for (int col = 2; col <= 6; ++col) {
        grdInventory->setColContentsFormat(col, 2);
        grdInventory->setColMinValue(col, 0);
        grdInventory->setColMaxValue(col, col <= 3 ? 9999999 : 32000);
    }
    std::vector<Column> patternCuts;
    for (int i = 0; i < 10; ++i)
        patternCuts.push_back({msg(3057 + i), 1200});
    setupGrid(grdPatternCuts, 0, std::nullopt, patternCuts);
    setupGrid(grdPatternProd, 0, std::nullopt, {{msg(3037), 2575}});
    setupGrid(grdInStock, 0, std::nullopt, {{msg(3035), 1200}});
    setupGrid(grdPatternFall, 0, std::nullopt, {{msg(3068), 1200}});

    for (const auto& [g, key] : savedGrids())
        RestoreGridColWidths(key, *g);
    RestoreGridColWidths(QStringLiteral("frmMain_grdInventoryWidths_length"), *grdInventory);
}

std::vector<std::pair<ctlEditableFlexGrid*, QString>> frmMain::savedGrids() const {
    return {{grdProductGroups, QStringLiteral("frmMain_grdProdGroups")},
            {grdProducts, QStringLiteral("frmMain_grdProducts")},
            {grdCuts, QStringLiteral("frmMain_grdCuts")},
            {grdCompletedFall, QStringLiteral("frmMain_grdCompletedFall")},
            {grdCutOrder, QStringLiteral("frmMain_grdCutOrder")},
            {grdInStock, QStringLiteral("frmMain_grdInStock")},
            {grdOrder, QStringLiteral("frmMain_grdOrder")},
            {grdOrderDetails, QStringLiteral("frmMain_grdOrderDetails")},
            {grdPatternCuts, QStringLiteral("frmMain_grdPatternCuts")},
            {grdPatternFall, QStringLiteral("frmMain_grdPatternFall")},
            {grdPull, QStringLiteral("frmMain_grdPull")},
            {grdRemainingBlocking, QStringLiteral("frmMain_grdRemainingBlocking")},
            {grdRemainingCuts, QStringLiteral("frmMain_grdRemainingCuts")},
            {grdRemainingCutInventory, QStringLiteral("frmMain_grdRemainingCutInventory")},
            {grdSelectedOrders, QStringLiteral("frmMain_grdSelectedOrders")}};
}

void frmMain::SetLengthUnits() {
    const int unit = app_->DefaultInputUnitType(true);
    txtOrderLength->setDefaultUnits(unit);
    grdInventory->setColDefaultUnit(1, unit);
}

void frmMain::EnableMainTabs(bool orders, bool cut, bool inventory) {
    const auto op = app_->Operator();
    tabMain->setTabEnabled(1, op && op->CutRights() && cut);
    tabMain->setTabEnabled(2, inventory);
    tabMain->setTabEnabled(0, op && op->OrderRights() && orders);
    if (!orders)
        tabOrderInfo->setCurrentIndex(0);
    tabOrderInfo->setTabEnabled(1, orders);
}

void frmMain::ApplyOperatorRights() {
    const auto op = app_->Operator();
    rights_ = MainWindowRights::For(op.get(), app_->SingleUserMode(), app_->TrackProductsOnOrder());
    mnuFileUserSecurity->setVisible(rights_.userSecurityVisible);
    mnuToolsRefreshData->setVisible(rights_.refreshDataVisible);
    mnuFindOrder->setVisible(rights_.findOrderVisible);
    cmdViewOrders->setVisible(rights_.viewOrdersVisible);
    EnableMainTabs(rights_.ordersTabEnabled, rights_.cutTabEnabled, true);
    ApplyInventoryColumnRights();
    cmdViewOrders->setEnabled(rights_.viewOrdersEnabled);
}

void frmMain::ApplyInventoryColumnRights() {
    for (int col = 3; col <= 5; ++col)
        grdInventory->setColIsEditable(col, rights_.countColumnsEditable);
    grdInventory->setColIsEditable(6, rights_.onOrderColumnEditable);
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

bool frmMain::WillCutsBeLost() {
    CCutEngine& engine = app_->CutEngine();
    if (engine.CutPatterns().Count() == 0)
        return false;
    auto& orders = engine.OrdersToBeCut();
    return orders.Count() == 0 || orders.itemAt(0)->Status() != 3;
}

void frmMain::tabMain_Switch(int oldTab, int newTab, bool& cancel) {
    const auto op = app_->Operator();
    const int32_t operatorID = op ? op->OperatorID() : 0;
    if (oldTab == 1) {
        if (WillCutsBeLost() &&
            app_->prompter().ask(QStringLiteral("Warning: Changing tabs will cause all completed Cut Patterns to be put back "
                                                "into remaining cuts.  Are you sure you want to continue?"),
                                 app_->AppName(), Prompter::Buttons::YesNo, Prompter::Icon::None) != Prompter::Answer::Yes) {
            cancel = true;
            return;
        }
        CutTab_Leave();
        ClearDBLock(*app_, 3, 1, operatorID);
    }
    if (newTab == 1) {
        if (!op || !op->CutRights() || !SetDBLock(*app_, 3, 1, operatorID)) {
            app_->prompter().message(app_->ErrMsg(351), app_->AppName(), Prompter::Icon::Information);
            cancel = true;
        }
    }
    OrdersTab_Switch(oldTab, newTab, cancel);
    if (newTab == 1 && !cancel)
        CutTab_Enter();
    InventoryTab_Switch(newTab);
}

void frmMain::UpdateTabCaptions() {
    setTabCaptions(tabMain, app_->GetMessage(IsInventoryLow(*app_) ? 12003 : 12002));
}

void frmMain::closeEvent(QCloseEvent* event) {
    Form_Unload();
    event->accept();
}

void frmMain::Form_Unload() {
    if (unloaded_ || !app_)
        return;
    unloaded_ = true;
    OrdersTab_Unload();
    if (dtpHistoryCutoffDate->date().isValid())
        historyCutoffDate_ = dtpHistoryCutoffDate->date();
    for (const auto& [g, key] : savedGrids())
        SaveGridColWidths(key, *g);
    CutTab_Unload();
}

void frmMain::Form_Terminate() {
    if (terminated_)
        return;
    Form_Unload();
    terminated_ = true;
    try {
        ClearCurrentOperatorLocks(*app_);
        oCustomer.reset();
        oLocation.reset();
        oOrder.reset();
        oOrderDetail.reset();
        oItemLength.reset();
        app_->Database().close();
        // Everything is put away: the next start has nothing to repair.
        app_->stores().MarkOrderlyEnd();
    } catch (const std::exception& e) {
        app_->prompter().message(CError::descriptionOf(e), QStringLiteral("Error in frmMain.Form_Terminate"));
    }
    app_ = nullptr;
    if (onTerminate_)
        onTerminate_();
}

void frmMain::mnuFileUserSecurity_Click() {
    const auto op = app_->Operator();
    if (!op || !op->IsAdmin())
        return;
    frmNetwork dialog(*app_, this);
    dialog.exec();
    RefreshOperatorRights();
}

void frmMain::mnuFileChangePassword_Click() {
    try {
        frmOperatorLogin dialog(*app_, this);
        dialog.LoadForm(app_->Operator());
        dialog.exec();
    } catch (const std::exception& e) {
        app_->Error().Handle(QStringLiteral("mnuFileChangePassword_Click"), e);
    }
}

void frmMain::mnuToolsDefaults_Click() {
    if (!CutTab_BeforeDefaults())
        return;
    setEnabled(false);
    OrdersTab_BeforeDefaults();
    const bool tracked = app_->TrackProductsOnOrder();
    {
        frmDefaults dialog(*app_, [this] { return tabMain->currentIndex() == 1; }, this);
        dialog.Load();
        dialog.exec();
    }
    SetLengthUnits();
    if (app_->TrackProductsOnOrder() != tracked)
        ApplyOperatorRights();
    InventoryTab_AfterDefaults();
    CutTab_AfterDefaults();
    OrdersTab_AfterDefaults();
    setEnabled(true);
}

void frmMain::mnuToolsRefreshData_Click() {
    if (app_->SingleUserMode())
        return;
    setEnabled(false);
    try {
        OrdersTab_RefreshData();
        RefreshInventoryTab(false);
        UpdateTabCaptions();
        RefreshOperatorRights();
        setEnabled(true);
    } catch (const std::exception& e) {
        setEnabled(true);
        app_->Error().Handle(QStringLiteral("mnuToolsRefreshData_Click"), e);
    }
}

QString frmMain::helpPageOfCurrentTab() const {
    static const QString pages[] = {QStringLiteral("orders.html"), QStringLiteral("cutting.html"),
                                    QStringLiteral("inventory.html")};
    const int tab = tabMain->currentIndex();
    return tab >= 0 && tab < 3 ? pages[tab] : QString();
}

void frmMain::ShowHelp(const QString& page) { help_.open(page, app_->prompter(), app_->AppName()); }

void frmMain::mnuHelpContents_Click() { ShowHelp(HelpDocument::kContents); }

void frmMain::mnuHelpAbout_Click() {
    frmAbout about(*app_, this);
    about.exec();
}

}  // namespace plankora
