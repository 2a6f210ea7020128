// A new installation's first start brings the shipped sample catalogue into
// the dealer's catalogue through Stockmend; a second start says nothing.

#include "app/Startup.h"
#include "mainwindow/PlankoraWindows.h"
#include "mainwindow/frmSplash.h"
#include "tools/setup/Installation.h"

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

int count(db::Database& d, const QString& sql) {
    auto rs = d.openRecordset(sql, {}, db::RecordsetType::Snapshot);
    return rs.value(0).toInt();
}

TEST(FirstStart, TheSampleCatalogueFillsTheDealersGroupsProductsAndStockLengths) {
    test::TempFolder dir;
    const QByteArray previousConfig = qgetenv("PLANKORA_CONFIG_DIR");
    qputenv("PLANKORA_CONFIG_DIR", dir.file("config").toUtf8());
    setup::layOutInstallation(test::stageFolder(), dir.file("plankora"), dir.file("config/Plankora.INI"),
                              [] { return QString("First-Admin-1"); });
    const QString dealerPath = dir.file("plankora/Database/Plankora.mdb");
    {
        auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerPath);
        EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups"), 0);
    }

    for (int start = 1; start <= 2; ++start) {
        test::ScriptedPrompter prompter;
        PlankoraWindows windows;
        {
            PlankoraProgram program(prompter, [&](CApplication& app) { windows.showSplash(app, program); });
            ASSERT_TRUE(program.Main());
            ASSERT_TRUE(windows.splash()->cmdOK->isEnabled());
            windows.terminate();
        }
        EXPECT_TRUE(prompter.messages.empty()) << start << ": " << prompter.messages.front().text.toStdString();
        EXPECT_TRUE(prompter.reports.empty()) << start;
    }

    auto dealer = schema::openDatabase(schema::Kind::Dealer, dealerPath);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM ProductGroups WHERE IsKVO <> 0"), 5);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products"), 17);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Lengths"), 14);
    EXPECT_EQ(count(dealer, "SELECT COUNT(*) FROM Products WHERE Name = 'OJ-20 9-1/2\"' AND MinimumFall = 120"), 1);
    qputenv("PLANKORA_CONFIG_DIR", previousConfig);
}

}  // namespace
