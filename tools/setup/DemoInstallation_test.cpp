// The demo installation: laid out in a folder of its own, refused over a
// dealer's installation, and a day's work done on it with the program's own
// classes, from Cut Optimize to a printed cut list.

#include "DemoInstallation.h"
#include "Installation.h"

#include "app/CApplication.h"
#include "core/config/IniFile.h"
#include "core/context/COperator.h"
#include "core/context/ErrorSubject.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TempFolder.h"
#include "cutting/CRemainingProduct.h"
#include "mainwindow/CutRun.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "reports/CutPrintModel.h"
#include "reports/PdfPages.h"
#include "reports/ReportRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <map>

namespace plankora::test {
namespace {

using namespace reports;

// Runs every template to a PDF of its own in the build's report folder.
class PdfRunner : public ReportRunner {
public:
    void run(const ReportJob& job) override {
        ReportJob toPdf = job;
        toPdf.destination = ReportDestination::PdfFile;
        toPdf.pdfPath = QStringLiteral(PLANKORA_REPORTS_OUT "/demo ") + QFileInfo(job.templatePath).completeBaseName() + ".pdf";
        QFile::remove(toPdf.pdfPath);
        TemplateReportRunner runner(prompter);
        runner.setPageSize(QPageSize(QPageSize::Letter));
        runner.run(toPdf);
        written[QFileInfo(job.templatePath).fileName()] = toPdf.pdfPath;
    }
    std::map<QString, QString> written;
    ScriptedPrompter prompter;
};

class DemoInstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(QStringLiteral(PLANKORA_REPORTS_OUT));
        qputenv("PLANKORA_CONFIG_DIR", setup::demoConfigFolder(demo()).toUtf8());
    }
    void TearDown() override { qputenv("PLANKORA_CONFIG_DIR", previousConfig); }
    QString demo() const { return dir.file("demo"); }

    // The application of a workstation on the demo, logged in as its first
    // administrator.
    std::unique_ptr<CApplication> open() {
        auto app = std::make_unique<CApplication>(prompter);
        app->stores().OpenDatabases();
        auto admin = std::make_shared<COperator>(*app);
        EXPECT_EQ(admin->Load(setup::kFirstAdministrator), 0);
        app->setOperator(admin);
        return app;
    }
    std::shared_ptr<COrder> order(CApplication& app, const QString& number) {
        for (const auto& customer : app.Customers())
            for (const auto& location : customer->Locations())
                for (const auto& o : location->Orders())
                    if (o->Number() == number)
                        return o;
        return nullptr;
    }
    TempFolder dir;
    QByteArray previousConfig = qgetenv("PLANKORA_CONFIG_DIR");
    ScriptedPrompter prompter;
};

TEST_F(DemoInstallationTest, TheDemoHoldsWhatADayNeedsAndIsKeptWhenLaidOutAgain) {
    const QStringList done = setup::layOutDemo(stageFolder(), demo(), prompter);
    EXPECT_TRUE(done.contains("brought the sample catalogue into the dealer database")) << done.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file("demo/config/Plankora.INI")));
    EXPECT_TRUE(QFileInfo::exists(dir.file("demo/" + setup::kDemoMarker)));
    {
        auto app = open();
        int cutProducts = 0;
        for (const auto& group : app->ProductGroups()) {
            for (const auto& product : group->Products()) {
                EXPECT_FALSE(product->ProductSKUNumber().isEmpty()) << product->Name().toStdString();
                if (!group->IsCuttable())
                    continue;
                ++cutProducts;
                ASSERT_GE(product->Lengths().Count(), 2) << product->Name().toStdString();
                for (const auto& length : product->Lengths())
                    EXPECT_GT(length->NumberInStock(), 0);
            }
        }
        EXPECT_EQ(cutProducts, 11);
        // Quick entry by product number finds a cut product.
        const auto joist = app->ProductGroups().GetProductBySku("101");
        ASSERT_TRUE(joist);
        EXPECT_EQ(app->Customers().Count(), 2);
        // The orders hold the lengths as typed: 16' 4" and 4877 mm.
        const auto feet = order(*app, "D-1001");
        const auto metric = order(*app, "D-1002");
        ASSERT_TRUE(feet && metric && order(*app, "D-1003"));
        EXPECT_FLOAT_EQ(feet->OrderDetails().itemAt(0)->DesiredLength(), 196.0f);
        EXPECT_NEAR(metric->OrderDetails().itemAt(0)->DesiredLength(), 4877 / 25.4, 0.01);
        // All three orders cut together: the stock covers every item.
        CutRun run(*app, app->CutEngine());
        for (const auto& number : {"D-1001", "D-1002", "D-1003"})
            ASSERT_EQ(run.addOrder(order(*app, number)), CutRun::AddResult::Added);
        ErrorSubject* refused = nullptr;
        bool fresh = false;
        ASSERT_TRUE(run.locks().lockAll(run.OrdersToBeCut(), refused, fresh));
        run.rebuild();
        EXPECT_EQ(run.CheckInventoryForCuts(), "");
        for (const auto& set : run.RemainingProducts())
            app->CutEngine().CutOrder(*set);
        for (const auto& [name, position] : run.remainingProductsList())
            ADD_FAILURE() << "left uncut: " << name.toStdString();
        run.locks().releaseAll(run.OrdersToBeCut());
        run.clear();
        EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    }

    // Laid out again: the programs are brought up to date, the demo's data kept.
    const QStringList again = setup::layOutDemo(stageFolder(), demo(), prompter);
    EXPECT_TRUE(again.contains("kept the demo's data"));
    auto app = open();
    EXPECT_EQ(app->Customers().Count(), 2);
}

TEST_F(DemoInstallationTest, ADealersInstallationOrAnotherConfigurationIsRefused) {
    // A dealer's installation in the folder: refused, nothing written.
    qputenv("PLANKORA_CONFIG_DIR", dir.file("dealer-config").toUtf8());
    setup::layOutInstallation(stageFolder(), demo(), dir.file("dealer-config/Plankora.INI"), [] { return QString("Dealer-1"); });
    qputenv("PLANKORA_CONFIG_DIR", setup::demoConfigFolder(demo()).toUtf8());
    try {
        setup::layOutDemo(stageFolder(), demo(), prompter);
        FAIL() << "a dealer's installation was taken for a demo";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).contains("not a demo")) << e.what();
    }
    EXPECT_FALSE(QFileInfo::exists(dir.file("demo/" + setup::kDemoMarker)));
    EXPECT_FALSE(QFileInfo::exists(dir.file("demo/config")));

    // A demo started with a dealer's configuration folder would write into
    // the dealer's INI file: refused.
    qputenv("PLANKORA_CONFIG_DIR", dir.file("dealer-config").toUtf8());
    EXPECT_THROW(setup::layOutDemo(stageFolder(), dir.file("other-demo"), prompter), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.file("other-demo")));

    // A demo the set-up refuses (its folder too long for the INI file)
    // leaves neither the folder nor its mark.
    const QString deep = dir.file(QString(120, 'd') + "/" + QString(120, 'e') + "/demo");
    qputenv("PLANKORA_CONFIG_DIR", setup::demoConfigFolder(deep).toUtf8());
    EXPECT_THROW(setup::layOutDemo(stageFolder(), deep, prompter), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(dir.file(QString(120, 'd'))));
}

TEST_F(DemoInstallationTest, ADemoOrderIsCutDeductedAndItsCutListPrinted) {
    setup::layOutDemo(stageFolder(), demo(), prompter);
    auto app = open();
    const auto d1001 = order(*app, "D-1001");
    ASSERT_TRUE(d1001);

    // Cut Optimize: the demo's stock covers the order.
    CutRun run(*app, app->CutEngine());
    ASSERT_EQ(run.addOrder(d1001), CutRun::AddResult::Added);
    // As the tab does before a run: the orders' and products' locks, then
    // the work sets from the stock held under them.
    ErrorSubject* refused = nullptr;
    bool fresh = false;
    ASSERT_TRUE(run.locks().lockAll(run.OrdersToBeCut(), refused, fresh));
    run.rebuild();
    EXPECT_EQ(run.CheckInventoryForCuts(), "");
    for (const auto& set : run.RemainingProducts())
        app->CutEngine().CutOrder(*set);
    const int patterns = app->CutEngine().CutPatterns().Count();
    EXPECT_GE(patterns, 3);  // joists, beam and rim board each need one at least
    for (const auto& [name, position] : run.remainingProductsList())
        ADD_FAILURE() << "left uncut: " << name.toStdString();
    // The order's blocking is cut from the off-cuts, within the demo's limits.
    EXPECT_GT(app->CutEngine().MaxBlocking(), app->CutEngine().MinBlocking());
    int blockingCuts = 0;
    for (const auto& p : app->CutEngine().CutPatterns())
        for (const auto& cut : p->cuts())
            blockingCuts += cut->IsBlocking() ? 1 : 0;
    EXPECT_GT(blockingCuts, 0) << "Cut Optimize cut none of the demo's blocking";

    // Deduct: the pulled pieces leave the stock.
    std::map<int32_t, int> pulled;  // pieces by stock length
    for (const auto& p : app->CutEngine().CutPatterns()) {
        ASSERT_TRUE(p->PulledStockLength());
        pulled[p->PulledStockLength()->LengthsID()] += p->PullQty();
    }
    std::map<int32_t, int> before;
    for (const auto& [id, pieces] : pulled)
        before[id] = app->ProductGroups().GetLengthByID(id)->NumberInStock();
    ASSERT_EQ(app->CutEngine().DeductFromInventory("Call the site", "Stack by bay"), CCutEngine::DeductResult::Deducted);
    app->ProductGroups().Refresh();
    for (const auto& [id, pieces] : pulled)
        EXPECT_EQ(app->ProductGroups().GetLengthByID(id)->NumberInStock(), before[id] - pieces) << "stock length " << id;
    d1001->Load(d1001->OrderID());
    EXPECT_GT(d1001->CutOrderID(), 0);

    // The cut list, as the print dialog prints it after the deduction.
    PdfRunner runner;
    CutPrintModel print(*app, runner);
    print.LoadOrders(d1001, CutPrintModel::kSaved);
    if (!print.checked("chkCutList"))
        print.click("chkCutList");
    ASSERT_TRUE(print.PrintCutList());
    print.PrintReports(ReportDestination::PdfFile);
    ASSERT_TRUE(runner.written.count("rptCutList.rpt"));
    const PdfPages pdf = readPdfPages(runner.written["rptCutList.rpt"]);
    if (!pdf.read)
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    const QString text = pdf.flowing.join(' ');
    EXPECT_TRUE(text.contains("D-1001")) << text.toStdString();
    for (const char* length : {"16' 4\"", "14' 9 1/2\"", "18' 6\"", "11' 10\""})
        EXPECT_TRUE(text.contains(length)) << length << " in " << text.toStdString();
    EXPECT_TRUE(prompter.unexpected.empty());
}

}  // namespace
}  // namespace plankora::test
