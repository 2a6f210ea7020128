// How long the main window takes to load after the login, on a dealer
// database with 2,000 and with 20,000 products (and as many customers).
// Run by hand, offscreen; never by ctest:
//   QT_QPA_PLATFORM=offscreen build/bench/plankora_mainwindow_load [repeats]
//
// The first figure is the whole login click (the password check included).
// The next ones are the window's own load as it runs after a login: a new
// main window on the same program whose catalogue and customer list were
// dropped first, so they load as they do at the start.

#include "Clocks.h"

#include "app/CApplication.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "model/CCustomer.h"
#include "model/CProductGroup.h"
#include "model/testsupport/DealerWorkload.h"

#include "core/db/Database.h"
#include "core/testsupport/TestRun.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace plankora;
using bench::threadCpuMs;

namespace {

void measure(int factor, int repeats) {
    test::DealerSize size = test::DealerSize{}.times(factor);
    size.items = size.orders;  // the items play no part in the window's load
    QElapsedTimer login;
    test::MainWindowSession session(test::MainWindowSession::Operators::One, [&](const db::DatabaseLocation& where) {
        auto dealer = db::Database::open(where);
        // The new installation's own rows stay; the generated ones take ids
        // above them.
        dealer.execute(QStringLiteral("DELETE FROM ProductGroups WHERE ProductGroupID NOT IN (SELECT ProductGroupID FROM Products)"));
        test::fillDealerDatabase(dealer, size);
        login.start();
    });
    const qint64 loginMs = login.elapsed();
    if (!session.started()) {
        std::fprintf(stderr, "%dx: %s\n", factor, qPrintable(session.failure()));
        return;
    }
    std::vector<double> loads, cpu;
    for (int i = 0; i < repeats; ++i) {
        CApplication& app = session.app();
        app.ProductGroups().Unload();
        app.Customers().Refresh();
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = threadCpuMs();
        {
            frmMain window(app, [] {});
            window.Form_Load();
            loads.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuBefore);
        }
    }
    std::sort(loads.begin(), loads.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("%6d products, %6d customers: start to main window %lld ms (login included); main window load after login:"
                " median %.1f ms, best %.1f ms, worst %.1f ms over %d (CPU time: median %.1f ms, best %.1f ms)\n",
                size.products, size.customers, static_cast<long long>(loginMs), loads[loads.size() / 2], loads.front(), loads.back(),
                repeats, cpu[cpu.size() / 2], cpu.front());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    test::prepareTestRun();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    measure(1, repeats);
    measure(10, repeats);
    return 0;
}
