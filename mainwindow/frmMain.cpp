#include "frmMain.h"

#include "app/CApplication.h"
#include "app/frmAbout.h"
#include "core/context/Locks.h"
#include "core/text/Dates.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QMenuBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace plankora {

frmMain::frmMain(CApplication& app, std::function<void()> onTerminate, QWidget* parent)
    : QMainWindow(parent), app_(&app), onTerminate_(std::move(onTerminate)) {
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    dtpHistoryCutoffDate = new QDateEdit(central);
    dtpHistoryCutoffDate->setObjectName(QStringLiteral("dtpHistoryCutoffDate"));
    dtpHistoryCutoffDate->setCalendarPopup(true);
    dtpHistoryCutoffDate->setDisplayFormat(ShortDateFormat());
    tabMain = new QTabWidget(central);
    tabMain->setObjectName(QStringLiteral("tabMain"));
    layout->addWidget(dtpHistoryCutoffDate);
    layout->addWidget(tabMain);
    setCentralWidget(central);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFileExit = file->addAction(QStringLiteral("E&xit"));
    mnuFileExit->setObjectName(QStringLiteral("mnuFileExit"));
    connect(mnuFileExit, &QAction::triggered, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelpAbout = help->addAction(QStringLiteral("&About"));
    mnuHelpAbout->setObjectName(QStringLiteral("mnuHelpAbout"));
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
    resize(1024, 720);
}

frmMain::~frmMain() { Form_Terminate(); }

void frmMain::Form_Load() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setWindowTitle(app_->GetMessage(12001));
    QDate cutoff(2003, 12, 31);
    app_->GetGlobalDefault(QStringLiteral("AppOpenOrderDate"), cutoff);
    dtpHistoryCutoffDate->setDate(cutoff);
    const QStringList pages = app_->GetMessage(12002).split(QLatin1Char('|'));
    for (const auto& page : pages)
        tabMain->addTab(new QWidget(tabMain), page);
    tabMain->setCurrentIndex(0);
    helpFile_ = app_->ProgramPath() + QStringLiteral("Plankora.chm");
    QApplication::restoreOverrideCursor();
}

void frmMain::closeEvent(QCloseEvent* event) {
    event->accept();
}

void frmMain::Form_Terminate() {
    if (terminated_)
        return;
    terminated_ = true;
    try {
        ClearCurrentOperatorLocks(*app_);
        app_->Database().close();
    } catch (const std::exception& e) {
        app_->prompter().message(CError::descriptionOf(e), QStringLiteral("Error in frmMain.Form_Terminate"));
    }
    app_ = nullptr;
    if (onTerminate_)
        onTerminate_();
}

void frmMain::mnuHelpAbout_Click() {
    frmAbout about(*app_, this);
    about.exec();
}

}  // namespace plankora
