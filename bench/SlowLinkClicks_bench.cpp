// The daily clicks of a workstation that reaches the dealer database over a
// slow link: the test server through the test proxy, 15 ms each way. A
// dealer of 2,000 products whose first location has 30 open orders, one of
// them of 351 items (cut items of many products, some whole pieces). On one
// session, in the order an operator works: the customer chosen, an order
// opened and cancelled, the Inventory tab, the Cut tab, Add... (the 351-item
// order picked), Cut Optimize, back to the Orders tab, F5, Exit; then the
// start to the login window, the login and the main window's first load.
// Each click's round trips (as the proxy counts them) and wall time are
// counters of the one case.
// Run by hand, offscreen, when PLANKORA_TEST_SERVER names a server; never by
// ctest:
//   QT_QPA_PLATFORM=offscreen build/bench/plankora_slowlink_clicks_bench

#include "app/CApplication.h"
#include "controls/frmSelectOrder.h"
#include "core/config/IniFile.h"
#include "core/db/Database.h"
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestRun.h"
#include "core/testsupport/TestServer.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/frmSplash.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "model/testsupport/DealerWorkload.h"
#include "tools/setup/Installation.h"

#include "Clocks.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

using namespace plankora;
using bench::msSince;

namespace {

using namespace std::chrono_literals;

constexpr auto kLatency = 15ms;
constexpr int kOpenOrders = 30;
constexpr int kBigOrderItems = 351;
const QString kBigOrder = QStringLiteral("BIG-351");

// The dealer: 2,000 products (three stock lengths each), 30 open orders of
// the first location with ten items each, the first of them grown to 351.
void fillDealer(const db::DatabaseLocation& where) {
    auto dealer = db::Database::open(where);
    dealer.execute(QStringLiteral("DELETE FROM ProductGroups WHERE ProductGroupID NOT IN (SELECT ProductGroupID FROM Products)"));
    test::DealerSize size;
    size.orders = kOpenOrders;
    size.items = kOpenOrders * 10;
    test::fillDealerDatabase(dealer, size);
    db::Transaction t(dealer);
    dealer.execute(QStringLiteral("UPDATE \"Order\" SET LocationID = 1 WHERE OrderID <= ?"), {kOpenOrders});
    dealer.execute(QStringLiteral("UPDATE \"Order\" SET Number = ? WHERE OrderID = 1"), {kBigOrder});
    const int have = dealer.openRecordset(QStringLiteral("SELECT (SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = 1) +"
                                                         " (SELECT COUNT(*) FROM NonCuttableOrderDetails WHERE OrderID = 1)"))
                         .value(0)
                         .toInt();
    for (int i = have; i < kBigOrderItems; ++i) {
        if (i % 7 == 6)
            dealer.execute(QStringLiteral("INSERT INTO NonCuttableOrderDetails (OrderID, LengthID, Qty, PlotLabel) VALUES (1, ?, 1, ?)"),
                           {(2 * (i % 500) + 2) * 3 - 2, QStringLiteral("H%1").arg(i)});
        else
            dealer.execute(QStringLiteral("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel)"
                                          " VALUES (1, ?, ?, 1, ?)"),
                           {2 * (i % 700) + 1, 60 + (i % 12) * 6, QStringLiteral("Cf%1").arg(i)});
    }
    t.commit();
}

class Clicks {
public:
    Clicks(benchmark::State& state) : state_(state) {}

    // Runs a click at the latency; its round trips and wall time become
    // counters under the name.
    void click(const std::string& name, const std::function<void()>& act) {
        proxy->resetCounts();
        const auto start = std::chrono::steady_clock::now();
        act();
        QApplication::processEvents();
        note(name, msSince(start), proxy->counts());
    }
    void note(const std::string& name, double ms, const test::ServerProxy::Counts& counts) {
        state_.counters[name + "_round_trips"] = static_cast<double>(counts.roundTrips);
        state_.counters[name + "_ms"] = ms;
        state_.counters[name + "_connections"] = static_cast<double>(counts.connections);
    }

    std::unique_ptr<test::ServerProxy> proxy;

private:
    benchmark::State& state_;
};

void choose(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text() == text) {
            list->setCurrentRow(i);
            return;
        }
    throw std::runtime_error("not in the list: " + text.toStdString());
}

// Calls once when the main window is first made: the first event any
// window of the program's main window class is sent (its first child added,
// in its constructor), before it reads anything for its load.
class MainWindowMade : public QObject {
public:
    explicit MainWindowMade(std::function<void()> made) : made_(std::move(made)) { qApp->installEventFilter(this); }
    ~MainWindowMade() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (made_ && qobject_cast<frmMain*>(watched))
            std::exchange(made_, nullptr)();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> made_;
};

void BM_DailyClicks(benchmark::State& state) {
    static const bool prepared = (test::prepareTestRun(), true);
    (void)prepared;
    if (!test::testServer()) {
        state.SkipWithError("skipped: no test server (PLANKORA_TEST_SERVER)");
        return;
    }
    qputenv("PLANKORA_TEST_ENGINE", "server");
    for (auto _ : state) {
        Clicks clicks(state);
        test::MainWindowSession session(test::MainWindowSession::Operators::Shared, [&](const db::DatabaseLocation& dealer) {
            fillDealer(dealer);
            clicks.proxy = std::make_unique<test::ServerProxy>(*dealer.server);
            IniFile(iniFilePath()).write("DATABASE", "Server", clicks.proxy->address().toString());
        });
        if (!session.started()) {
            state.SkipWithError(session.failure().toStdString().c_str());
            return;
        }
        clicks.proxy->setLatency(kLatency);
        session.prompter.answers.clear();
        try {
            frmMain* w = session.window();
            auto* tabs = test::control<QTabWidget>(w, "tabMain");
            clicks.click("customer", [&] {
                choose(test::control<QListWidget>(w, "lstCustomer"), QStringLiteral("Customer 1"));
                choose(test::control<QListWidget>(w, "lstLocation"), QStringLiteral("Yard 1"));
            });
            auto* orders = test::control<ctlEditableFlexGrid>(w, "grdOrder");
            clicks.click("order_opened", [&] {
                orders->setRow(0);
                orders->setRow(2);
            });
            clicks.click("order_cancelled", [&] { test::control<QPushButton>(w, "cmdCancelOrder")->click(); });
            clicks.click("inventory_tab", [&] { test::clickTab(tabs, 2); });
            clicks.click("cut_tab", [&] { test::clickTab(tabs, 1); });
            clicks.click("add", [&] {
                const auto picked = test::whenShown<frmSelectOrder>([](frmSelectOrder& picker) {
                    for (int i = 0; i < picker.lstAvailableOrders->count(); ++i)
                        if (picker.lstAvailableOrders->item(i)->text().startsWith(kBigOrder))
                            picker.lstAvailableOrders->item(i)->setCheckState(Qt::Checked);
                    QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
                });
                QTest::mouseClick(test::control<QPushButton>(w, "cmdAddToSelectedOrders"), Qt::LeftButton);
            });
            session.prompter.answers = {Prompter::Answer::Yes, Prompter::Answer::No};
            clicks.click("cut_optimize", [&] { QTest::mouseClick(test::control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton); });
            session.prompter.answers = {Prompter::Answer::Yes};
            clicks.click("back_to_orders", [&] { test::clickTab(tabs, 0); });
            clicks.click("refresh", [&] { test::control<QAction>(w, "mnuToolsRefreshData")->trigger(); });
            clicks.click("exit", [&] { session.end(); });

            // The start again, to the login window and through the login.
            double toLogin = 0, login = 0;
            test::ServerProxy::Counts atLogin, ofLogin;
            std::chrono::steady_clock::time_point loggedIn;
            clicks.proxy->resetCounts();
            const auto start = std::chrono::steady_clock::now();
            std::chrono::steady_clock::time_point loginShown;
            session.startAgain([&](frmSplash& splash) {
                toLogin = msSince(start);
                atLogin = clicks.proxy->counts();
                clicks.proxy->resetCounts();
                loginShown = std::chrono::steady_clock::now();
                splash.txtUserName->setText(setup::kFirstAdministrator);
                splash.txtPassword->setText(test::MainWindowSession::firstAdministratorPassword());
                const MainWindowMade made([&] {
                    login = msSince(loginShown);
                    ofLogin = clicks.proxy->counts();
                    clicks.proxy->resetCounts();
                    loggedIn = std::chrono::steady_clock::now();
                });
                splash.cmdOK->click();
            });
            clicks.note("start_to_login", toLogin, atLogin);
            clicks.note("login", login, ofLogin);
            clicks.note("main_window_load", msSince(loggedIn), clicks.proxy->counts());
            if (!session.started())
                throw std::runtime_error(session.failure().toStdString());
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
        }
        state.SetIterationTime(1);
        clicks.proxy->setLatency(0ms);
    }
}

}  // namespace

BENCHMARK(BM_DailyClicks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
