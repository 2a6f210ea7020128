#include "DemoData.h"

#include "controls/ctlEditableFlexGrid.h"
#include "mainwindow/frmMain.h"

#include "core/testsupport/ScriptedPrompter.h"
#include "jobimport/JobFileWriter.h"
#include "model/ModelContext.h"
#include "tools/setup/DemoInstallation.h"
#include "tools/stockmend/StockmendRun.h"

#include <QFile>
#include <QListWidget>
#include <QTabWidget>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace plankora::test {

void fillWithDemo(const db::DatabaseLocation& dealer) {
    const QString databaseFolder = QFileInfo(dealer.path).absolutePath() + QLatin1Char('/');
    const auto merged = stockmend::RunStockmend(stockmend::RunDatabases::inFolder(databaseFolder));
    ASSERT_EQ(merged.status, stockmend::kFinished) << merged.error.toStdString();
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
        locations->setCurrentRow(0);
        for (int r = 1; r < grid->Rows(); ++r)
            if (grid->TextMatrix(r, 0) == number) {
                grid->setRow(0);
                grid->setRow(r);
                return;
            }
    }
    ADD_FAILURE() << "no order " << number.toStdString();
}

}  // namespace plankora::test
