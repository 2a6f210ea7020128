/*
 * Puts the demo's data into an installation's databases and Jobs folder, then drives the main
 * window over that data, page by page. The filling works on the databases through a context of its
 * own and needs no window, so it comes first. The walk finds its controls by object name, uses the
 * order opening as one of its steps and hands each page to the caller's check while that page is
 * current. Steps build on one another: the inventory page is reached from the cut tab, after a
 * cut.
 */
#include "DemoData.h"

#include "ScreenDriving.h"

#include "controls/ctlEditableFlexGrid.h"
#include "controls/frmSelectOrder.h"
#include "mainwindow/frmMain.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "jobimport/JobFileWriter.h"
#include "model/ModelContext.h"
#include "tools/setup/DemoInstallation.h"
#include "tools/stockmend/StockmendRun.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace plankora::test {

// A failed ASSERT leaves only this function, so the caller carries on with the data half filled.
void fillWithDemo(const db::DatabaseLocation& dealer) {
    // A dealer path of /data/x.db gives /data/, the slash being added because absolutePath leaves
    // it off.
    const QString databaseFolder = QFileInfo(dealer.path).absolutePath() + QLatin1Char('/');
    const auto merged = stockmend::RunStockmend(stockmend::RunDatabases::inFolder(databaseFolder));
    ASSERT_EQ(merged.status, stockmend::kFinished) << merged.error.toStdString();
    // Declared before the context, so it is destroyed after it.
    ScriptedPrompter prompter;
    ModelContext context(prompter);
    context.stores().OpenDatabases();
    setup::fillDemo(context);
    context.setTrackProductsOnOrder(true);  // Product On Order on the inventory tab
    JobWriterJob job;
    job.comment = QStringLiteral("Lot 12");
    JobWriterLevel level;
    level.name = QStringLiteral("First Floor");
    level.products = {{9999, QStringLiteral("Cf7"), QStringLiteral("Unknown joist"), 2, QStringLiteral("144")}};
    job.levels = {level};
    QFile file(context.VelstronJobsPath() + QStringLiteral("Lot 12.job"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file closes as it goes out of scope, so the job is on disk on return.
    file.write(JobFileWriter::write(job));
}

void openOrder(frmMain& window, const QString& number) {
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabMain"));
    auto* customers = window.findChild<QListWidget*>(QStringLiteral("lstCustomer"));
    auto* locations = window.findChild<QListWidget*>(QStringLiteral("lstLocation"));
    auto* grid = window.findChild<ctlEditableFlexGrid*>(QStringLiteral("grdOrder"));
    ASSERT_TRUE(tabs && customers && locations && grid);
    tabs->setCurrentIndex(0);
    for (int c = 0; c < customers->count(); ++c) {
        customers->setCurrentRow(c);
        // Only the customer's first location is searched; an order under another one counts as
        // missing.
        locations->setCurrentRow(0);
        // Row 0 is passed over as the heading.
        for (int r = 1; r < grid->Rows(); ++r)
            if (grid->TextMatrix(r, 0) == number) {
                // Going by row 0 makes the next call a change of row even when the grid already
                // stood on r.
                grid->setRow(0);
                grid->setRow(r);
                return;
            }
    }
    ADD_FAILURE() << "no order " << number.toStdString();
}

void visitEveryPage(frmMain& window, ScriptedPrompter& prompter, const std::function<void(const std::string& where)>& check) {
    auto* tabs = control<QTabWidget>(window, "tabMain");
    tabs->setCurrentIndex(0);
    control<QListWidget>(window, "lstCustomer")->setCurrentRow(0);
    ASSERT_GT(control<ctlEditableFlexGrid>(window, "grdOrder")->Rows(), 1);
    check("orders");
    openOrder(window, "D-1001");
    auto* orderPages = control<QTabWidget>(window, "tabOrderInfo");
    for (int page = 0; page < orderPages->count(); ++page) {
        orderPages->setCurrentIndex(page);
        check("order-page-" + std::to_string(page));
    }
    clickButton(control<QPushButton>(window, "cmdCancelOrder"));

    tabs->setCurrentIndex(1);
    // Ends the walk if the window did not stay on the tab, as the later checks would see the wrong
    // page.
    ASSERT_EQ(tabs->currentIndex(), 1);
    check("cut-empty");
    // Set up ahead of the click that brings up the picker.
    const auto picked = whenShown<frmSelectOrder>([](frmSelectOrder& picker) {
        picker.lstAvailableOrders->item(0)->setCheckState(Qt::Checked);
        picker.cmdOK->click();
    });
    clickButton(control<QPushButton>(window, "cmdAddToSelectedOrders"));
    clickButton(control<QPushButton>(window, "cmdCutOptimize"));
    auto* cutPages = control<QTabWidget>(window, "tabCutOptimization");
    ASSERT_TRUE(cutPages->isTabEnabled(2)) << "the cut made no plan";
    // Names keep the tab's index: with page 1 disabled, cut-page-0 is followed by cut-page-2.
    for (int page = 0; page < cutPages->count(); ++page)
        if (cutPages->isTabEnabled(page)) {
            cutPages->setCurrentIndex(page);
            check("cut-page-" + std::to_string(page));
        }

    // Must be in place before the tab changes, since leaving the cut tab asks the question.
    prompter.answers = {Prompter::Answer::Yes};  // the completed cuts go back
    tabs->setCurrentIndex(2);
    ASSERT_EQ(tabs->currentIndex(), 2);
    clickCell(control<ctlEditableFlexGrid>(window, "grdProductGroups"), 1);
    clickCell(control<ctlEditableFlexGrid>(window, "grdProducts"), 1);
    ASSERT_GT(control<ctlEditableFlexGrid>(window, "grdInventory")->Rows(), 1);
    check("inventory");
}

}  // namespace plankora::test
