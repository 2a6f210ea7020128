// How long the program takes from its start to the main window, on a dealer
// database with 2,000 and with 20,000 products (and as many customers), on
// a dealer file and on the test server (when PLANKORA_TEST_SERVER names one),
// beside its limit of one second in the same run.
// Run by hand, offscreen; never by ctest:
//   QT_QPA_PLATFORM=offscreen build/bench/plankora_mainwindow_load [repeats] [file|server] [2000|20000]
//
// The start is split into its steps: up to the login window (the databases
// opened, the schema checked and Stockmend run and waited for; Stockmend is
// also timed on its own), the login click (the password check and the
// window's load), and the window's own load as it runs after a login: a new
// main window on the same program whose catalogue and customer list were
// dropped first, so they load as they do at the start.

#include "Clocks.h"

#include "app/CApplication.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "model/CCustomer.h"
#include "model/CProductGroup.h"
#include "controls/ctlTextBoxPlus.h"
#include "mainwindow/frmSplash.h"
#include "model/testsupport/DealerWorkload.h"
#include "tools/setup/Installation.h"

#include "core/db/Database.h"
#include "core/testsupport/TestRun.h"
#include "core/testsupport/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace plankora;
using bench::threadCpuMs;

namespace {

constexpr double kStartLimitMs = 1000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void measure(int factor, int repeats, bool onServer) {
    const char* engine = onServer ? "server" : "file";
    qputenv("PLANKORA_TEST_ENGINE", onServer ? "server" : "file");
    test::DealerSize size = test::DealerSize{}.times(factor);
    size.items = size.orders;  // the items play no part in the window's load
    test::MainWindowSession session(test::MainWindowSession::Operators::One, [&](const db::DatabaseLocation& where) {
        auto dealer = db::Database::open(where);
        // The new installation's own rows stay; the generated ones take ids
        // above them.
        dealer.execute(QStringLiteral("DELETE FROM ProductGroups WHERE ProductGroupID NOT IN (SELECT ProductGroupID FROM Products)"));
        test::fillDealerDatabase(dealer, size);
    });
    if (!session.started()) {
        std::fprintf(stderr, "%s %dx: %s\n", engine, factor, qPrintable(session.failure()));
        return;
    }
    std::vector<double> starts, toLogin, clicks, stockmend, loads, cpu;
    for (int i = 0; i < repeats; ++i) {
        // The whole start, as the operator sees it: the program started
        // again on the same installation, the login typed and sent.
        QElapsedTimer timer;
        timer.start();
        qint64 loginShown = 0;
        const bool started = session.startAgain([&](frmSplash& splash) {
            loginShown = timer.elapsed();
            splash.txtUserName->setText(setup::kFirstAdministrator);
            splash.txtPassword->setText(test::MainWindowSession::firstAdministratorPassword());
            splash.cmdOK->click();
        });
        if (!started || !session.started()) {
            std::fprintf(stderr, "%s %dx: %s\n", engine, factor, qPrintable(session.failure()));
            return;
        }
        const double whole = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        starts.push_back(whole);
        toLogin.push_back(static_cast<double>(loginShown));
        clicks.push_back(whole - static_cast<double>(loginShown));

        // Stockmend on its own, as the start runs it.
        CApplication& app = session.app();
        QElapsedTimer run;
        run.start();
        QProcess::execute(app.ProgramPath() + QStringLiteral("Stockmend"), {});
        stockmend.push_back(static_cast<double>(run.nsecsElapsed()) / 1e6);

        // The window's own load.
        app.ProductGroups().Unload();
        app.Customers().Refresh();
        QElapsedTimer load;
        load.start();
        const double cpuBefore = threadCpuMs();
        {
            frmMain window(app, [] {});
            window.Form_Load();
            loads.push_back(static_cast<double>(load.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuBefore);
        }
    }
    const double start = median(starts);
    std::printf("%s, %6d products, %6d customers: start to main window %.0f ms = %.2f of the %.0f ms limit (median of %d);"
                " to the login window %.0f ms (Stockmend alone %.0f ms, so opening and the schema check about %.0f ms);"
                " login click %.0f ms (the window's load alone %.0f ms, CPU %.0f ms, so the login about %.0f ms)\n",
                engine, size.products, size.customers, start, start / kStartLimitMs, kStartLimitMs, repeats, median(toLogin),
                median(stockmend), median(toLogin) - median(stockmend), median(clicks), median(loads), median(cpu),
                median(clicks) - median(loads));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    test::prepareTestRun();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString onlyEngine = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const int onlyProducts = argc > 3 ? atoi(argv[3]) : 0;
    for (const bool onServer : {false, true}) {
        if (!onlyEngine.isEmpty() && onlyEngine != QLatin1String(onServer ? "server" : "file"))
            continue;
        if (onServer && !test::testServer()) {
            std::printf("server: skipped, no test server (PLANKORA_TEST_SERVER)\n");
            continue;
        }
        for (const int factor : {1, 10})
            if (onlyProducts == 0 || onlyProducts == test::DealerSize{}.times(factor).products)
                measure(factor, repeats, onServer);
    }
    return 0;
}
