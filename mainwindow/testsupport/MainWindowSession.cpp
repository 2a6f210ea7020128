/*
 * Lays out a fresh installation in a temporary folder, runs the program on it and logs in as the
 * first administrator, so that a test gets an open main window. The constructor points
 * PLANKORA_CONFIG_DIR at that folder before the program starts and leaves the launch to start(),
 * which startAgain() uses too after end(). Ending follows a fixed order: the main window is
 * closed, the windows terminated, then the program destroyed.
 */
#include "MainWindowSession.h"

#include "app/CApplication.h"
#include "app/Startup.h"
#include "core/config/DealerLocation.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "tools/setup/Installation.h"

#include <QPushButton>

namespace plankora::test {

namespace {
const QString kPassword = QStringLiteral("First-Admin-1");
}

MainWindowSession::MainWindowSession(Operators operators, const std::function<void(const db::DatabaseLocation&)>& beforeStart,
                                     Link link)
    : previousConfig_(qgetenv("PLANKORA_CONFIG_DIR")) {
    // The variable holds for the whole process, so it is set before the start below; the
    // destructor writes the earlier value back once the program is gone.
    qputenv("PLANKORA_CONFIG_DIR", dir_.file("config").toUtf8());
    setup::layOutInstallation(stageFolder(), dir_.file("plankora"), dir_.file("config/Plankora.INI"),
                              [] { return kPassword; }, dealer_.server());
    // The installation was laid out with the direct server address, and only the program's INI is
    // switched to the proxy. dealerLocation() is built from dealer_ and so stays direct. On a file
    // database there is no server and no proxy is made.
    if (link == Link::ThroughProxy && dealer_.server()) {
        proxy_ = std::make_unique<ServerProxy>(*dealer_.server());
        saveDealerServer(dir_.file("config/Plankora.INI"), proxy_->address());
    }
    if (operators == Operators::Shared) {
        auto dealer = db::Database::open(dealerLocation());
        dealer.execute(QStringLiteral("INSERT INTO Operator (Login, FirstName, LastName, CutRights, OrderRights, InvRights) "
                                      "VALUES ('pat', 'Pat', 'Other', 1, 1, 1)"));
        // The program is not running yet, so the highest id is taken as that of the row just
        // inserted.
        otherOperatorID_ = dealer.openRecordset(QStringLiteral("SELECT MAX(OperatorID) FROM Operator")).value(0).toInt();
    }
    if (beforeStart)
        beforeStart(dealerLocation());
    start([](frmSplash& splash) {
        splash.txtUserName->setText(setup::kFirstAdministrator);
        splash.txtPassword->setText(kPassword);
        splash.cmdOK->click();
    });
}

bool MainWindowSession::start(const LogIn& logIn) {
    failure_.clear();
    // The callback looks program_ up when it is called, so it must not run before this assignment
    // is done; Main() comes after it.
    program_ = std::make_unique<PlankoraProgram>(prompter, [this](CApplication& app) { windows_->showSplash(app, *program_); });
    if (!program_->Main() || !windows_->splash()) {
        failure_ = QStringLiteral("the program did not start");
        return false;
    }
    logIn(*windows_->splash());
    if (!window())
        failure_ = QStringLiteral("the login did not open the main window");
    return true;
}

// After this program_ is null, so app() must not be called until startAgain() has made a new
// program. The new PlankoraWindows gives that start a set of windows that was never terminated.
void MainWindowSession::end() {
    closeWindow();
    windows_->terminate();
    program_.reset();
    windows_ = std::make_unique<PlankoraWindows>();
}

bool MainWindowSession::startAgain(const LogIn& logIn) {
    end();
    return start(logIn);
}

MainWindowSession::~MainWindowSession() {
    closeWindow();
    windows_->terminate();
    program_.reset();
    qputenv("PLANKORA_CONFIG_DIR", previousConfig_);
}

QString MainWindowSession::firstAdministratorPassword() { return kPassword; }

CApplication& MainWindowSession::app() const { return *program_->application(); }

void MainWindowSession::dealerExecute(const QString& sql, const QVariantList& params) const {
    db::Database::open(dealerLocation()).execute(sql, params);
}

std::unique_ptr<DatabaseHolder> MainWindowSession::otherWorkstation() const {
    return std::make_unique<DatabaseHolder>(dealerLocation());
}

std::unique_ptr<ServerOutage> MainWindowSession::outage() const {
    const auto dealer = dealerLocation();
    return dealer.server ? std::make_unique<ServerOutage>(*dealer.server) : nullptr;
}

::testing::AssertionResult MainWindowSession::saysOutOfReach(const ScriptedPrompter::Shown& shown, OutOfReach stopped) const {
    return test::saysOutOfReach(shown.text, dealerLocation(), stopped);
}

void MainWindowSession::closeWindow() {
    // A test may have closed the window itself before end() or the destructor calls this, so a
    // missing or hidden window is passed over.
    if (frmMain* w = window(); w && w->isVisible())
        w->close();
}

}  // namespace plankora::test
