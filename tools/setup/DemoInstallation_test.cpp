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
#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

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

// What a demo holds, a line each, sorted: every product with its number
// and stock lengths, every customer with its locations and their orders,
// and the blocking limits. Two demos that hold the same are alike.
QStringList contentOf(CApplication& app) {
    QStringList lines;
    for (const auto& group : app.ProductGroups())
        for (const auto& product : group->Products()) {
            QStringList lengths;
            for (const auto& length : product->Lengths())
                lengths << QString("%1x%2").arg(length->Length()).arg(length->NumberInStock());
            lengths.sort();
            lines << QString("product %1 / %2 #%3: %4").arg(group->Name(), product->Name(), product->ProductSKUNumber(), lengths.join(' '));
        }
    for (const auto& customer : app.Customers())
        for (const auto& location : customer->Locations()) {
            lines << QString("location %1 / %2").arg(customer->Name(), location->Name());
            for (const auto& order : location->LoadAllOrders())
                lines << QString("order %1 / %2 with %3 items").arg(location->Name(), order->Number()).arg(order->OrderDetails().Count());
        }
    lines << QString("blocking %1 to %2").arg(app.CutEngine().MinBlocking()).arg(app.CutEngine().MaxBlocking());
    lines.sort();
    return lines;
}

// The demo set-up program over a demo folder, stopped at `killAt` (never
// when empty), as a kill or a power cut would stop it.
std::unique_ptr<QProcess> startDemoSetUp(const QString& folder, const QString& killAt) {
    auto p = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PLANKORA_CONFIG_DIR", setup::demoConfigFolder(folder));
    if (!killAt.isEmpty())
        env.insert("PLANKORA_KILL_AT", killAt);
    p->setProcessEnvironment(env);
    p->start(QStringLiteral(PLANKORA_SETUP_PROGRAM), {"--stage", stageFolder(), "--demo", "--install", folder});
    return p;
}

// The demo set-up stopped at each of its steps (each save of the demo's
// data, the merge of the catalogue, the mark, and moves of the set-up's
// files), as a closed terminal or a power cut stops it, and run again: the
// next run says it finished the demo an earlier set-up began, and the demo
// is whole, alike to one laid out in one go, each thing in it once. Only
// then is the demo marked finished, and a run after that keeps its data.
TEST_F(DemoInstallationTest, ADemoStoppedAtAnyStepIsFinishedByTheNextRun) {
    setup::layOutDemo(stageFolder(), demo(), prompter);
    QStringList whole;
    {
        auto app = open();
        whole = contentOf(*app);
    }
    ASSERT_EQ(whole.filter("order ").size(), 3);

    // Each step of the demo (of a step done many times, the first, one
    // between and the last), and moves of the set-up's files.
    const QStringList stops{"demo-marked",      "before-move#1",       "demo-laid-out",   "demo-merged",
                            "demo-numbered#1",  "demo-numbered#17",    "demo-cut-settings#1", "demo-cut-settings#3",
                            "demo-stocked#1",   "demo-stocked#18",     "demo-stocked#36", "demo-blocking",
                            "demo-customer#1",  "demo-location#1",     "demo-customer#2", "demo-location#2",
                            "demo-order#1",     "demo-order#3"};
    // The stopped runs, a few at a time.
    for (qsizetype i = 0; i < stops.size(); i += 4) {
        std::vector<std::unique_ptr<QProcess>> batch;
        for (qsizetype j = i; j < std::min<qsizetype>(i + 4, stops.size()); ++j)
            batch.push_back(startDemoSetUp(dir.file(QString("stopped-%1").arg(j)), stops[j]));
        for (qsizetype j = i; j < i + static_cast<qsizetype>(batch.size()); ++j) {
            QProcess& p = *batch[static_cast<size_t>(j - i)];
            ASSERT_TRUE(p.waitForFinished(300000)) << stops[j].toStdString();
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << stops[j].toStdString() << " was not reached: "
                                                           << p.readAllStandardError().toStdString();
        }
    }
    for (qsizetype j = 0; j < stops.size(); ++j) {
        SCOPED_TRACE(stops[j].toStdString());
        const QString folder = dir.file(QString("stopped-%1").arg(j));
        EXPECT_EQ(setup::demoState(folder), setup::DemoState::Unfinished);
        qputenv("PLANKORA_CONFIG_DIR", setup::demoConfigFolder(folder).toUtf8());
        const QStringList done = setup::layOutDemo(stageFolder(), folder, prompter);
        EXPECT_FALSE(done.contains("kept the demo's data"));
        EXPECT_TRUE(done.contains("finished the demo that an earlier set-up began and did not finish")) << done.join('\n').toStdString();
        EXPECT_EQ(setup::demoState(folder), setup::DemoState::Finished);
        auto app = open();
        EXPECT_EQ(contentOf(*app), whole);
    }
    EXPECT_TRUE(prompter.unexpected.empty());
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
