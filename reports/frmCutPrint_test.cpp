// The print dialog: its sections and their switches, the settings it keeps,
// the print run's order of reports, and the form driven by real clicks.

#include "ReportsFixture.h"

#include "frmCutPrint.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace plankora::test {
namespace {

using reports::CutPrintModel;
using reports::ReportDestination;

// A workstation that has printed before, leaving no section ticked: the
// sections start as the test ticks them.
class CutPrintModelTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        app.SaveDefault("frmCutPrintchkOrderDetails", 0);
    }
    QVariant stored(const QString& key) {
        QVariant v;
        return app.GetDefault("frmCutPrint" + key, false, v) ? v : QVariant();
    }
    std::shared_ptr<COrdersCollection> both() {
        auto c = std::make_shared<COrdersCollection>(app);
        c->Add(order1);
        c->Add(order2);
        return c;
    }
    RecordingRunner runner;
};

// The last print was a cut list and a ticket from the cut tab; the orders tab
// prints an order not yet cut, where neither is offered: the order's details
// come ticked, so the dialog can print.
TEST_F(CutPrintModelTest, PreliminaryWithoutPatternsOffersOrderDetailsOnly) {
    app.SaveDefault("frmCutPrintchkCutList", 1);
    app.SaveDefault("frmCutPrintchkShippingTicket", 1);
    CutPrintModel m(app, runner);
    m.LoadOrders(order1, CutPrintModel::kPreliminary);
    EXPECT_FALSE(m.checked("chkCutList"));
    EXPECT_FALSE(m.enabled("chkCutList"));
    EXPECT_FALSE(m.checked("chkShippingTicket"));
    EXPECT_FALSE(m.enabled("chkShippingTicket"));
    EXPECT_FALSE(m.enabled("txtShippingNotes"));
    EXPECT_FALSE(m.PrintCutList() || m.PrintShipTicket());
    EXPECT_TRUE(m.checked("chkOrderDetails"));
    EXPECT_TRUE(m.PrintOrderDetails());
    EXPECT_TRUE(m.enabled("cmdPreview") && m.enabled("cmdPrint"));
    m.click("chkOrderDetails");
    EXPECT_FALSE(m.enabled("cmdPreview") || m.enabled("cmdPrint")) << "nothing ticked, nothing to print";
    m.click("chkOrderDetails");
    m.Unload();  // as the dialog's close does
    // Disabled sections keep what was stored before.
    EXPECT_EQ(stored("chkCutList").toInt(), 1);
    EXPECT_EQ(stored("chkShippingTicket").toInt(), 1);
    EXPECT_EQ(stored("chkOrderDetails").toInt(), 1);
}

TEST_F(CutPrintModelTest, SavedCutOrderOfSeveralOrdersOffersTheStandardTicketOnly) {
    writeTwoOrderCut();
    app.SaveDefault("frmCutPrintoptShipReport", 1);
    app.SaveDefault("frmCutPrintchkIncludeLegend", 1);
    CutPrintModel m(app, runner);
    m.LoadOrders(both(), CutPrintModel::kSaved);
    EXPECT_EQ(m.OrderSource(), 2);
    EXPECT_EQ(m.CutOrderID(), 2);
    EXPECT_TRUE(m.enabled("chkShippingTicket"));
    m.click("chkShippingTicket");
    EXPECT_TRUE(m.PrintShipTicket());
    EXPECT_FALSE(m.enabled("optShipReport(1)"));
    EXPECT_FALSE(m.enabled("chkIncludeLegend"));
    EXPECT_EQ(m.shipReport(), 0);
    m.click("optShipReport(1)");  // disabled: no effect
    EXPECT_EQ(m.shipReport(), 0);
}

TEST_F(CutPrintModelTest, SwitchesButtonsAndLegendFollowTheSections) {
    writeSingleOrderCut();
    CutPrintModel m(app, runner);
    m.LoadOrders(order1, CutPrintModel::kSaved);
    EXPECT_FALSE(m.enabled("cmdPreview"));
    m.click("chkShippingTicket");
    EXPECT_TRUE(m.enabled("cmdPreview"));
    EXPECT_TRUE(m.enabled("optShipReport(1)"));
    m.click("optShipReport(1)");
    EXPECT_TRUE(m.enabled("chkIncludeLegend"));
    m.click("optShipReport(0)");
    EXPECT_FALSE(m.enabled("chkIncludeLegend"));
    m.click("optShipReport(1)");
    EXPECT_TRUE(m.enabled("chkIncludeLegend"));
    EXPECT_EQ(m.shipReport(), 1);
    m.click("chkIncludeLegend");
    m.click("optShipOrientation(1)");
    m.click("chkCutList");
    m.click("chkShippingTicket");
    EXPECT_TRUE(m.enabled("cmdPreview"));  // the cut list is still on
    m.click("chkCutList");
    EXPECT_FALSE(m.enabled("cmdPreview"));
    EXPECT_FALSE(m.enabled("chkCutLabels"));
    m.click("chkShippingTicket");
    m.Unload();  // as the dialog's close does
    EXPECT_EQ(stored("optShipReport").toInt(), 1);
    EXPECT_EQ(stored("optShipOrientation").toInt(), 1);
    EXPECT_EQ(stored("chkIncludeLegend").toInt(), 1);
    EXPECT_EQ(stored("chkShippingTicket").toInt(), 1);
    EXPECT_EQ(stored("chkCutList").toInt(), 0);

    // The next dialog comes up as the last one was left.
    CutPrintModel next(app, runner);
    next.LoadOrders(order1, CutPrintModel::kSaved);
    EXPECT_TRUE(next.PrintShipTicket());
    EXPECT_EQ(next.shipReport(), 1);
    EXPECT_EQ(next.shipOrientation(), 1);
    EXPECT_TRUE(next.checked("chkIncludeLegend"));
}

TEST_F(CutPrintModelTest, PreviewRunsTheSectionsInOrder) {
    writeSingleOrderCut();
    CutPrintModel m(app, runner);
    m.LoadOrders(order1, CutPrintModel::kSaved);
    for (const char* c : {"chkOrderDetails", "chkCutList", "chkShippingTicket"})
        m.click(c);
    m.PrintReports(ReportDestination::Preview);
    EXPECT_EQ(runner.templates(), QStringList({"OrderDetails.rpt", "rptCutList.rpt", "rptShipTicketItems.rpt"}));
    ASSERT_EQ(runner.jobs.size(), 3u);
    EXPECT_EQ(runner.jobs[0].title, "Order Details");
    EXPECT_EQ(runner.jobs[1].title, "Cut List");
    EXPECT_EQ(runner.jobs[2].title, "Shipping Ticket");
    EXPECT_EQ(runner.jobs[0].printDatabasePath, inst.program() + "Plankora Printing.mdb");
    EXPECT_EQ(runner.jobs[0].destination, ReportDestination::Preview);
    EXPECT_EQ(rows("RptCutList").size(), 5u);
    EXPECT_TRUE(prompter.messages.empty());

    // Metric units switch only the shipping ticket's template.
    app.setUnits(2);
    runner.jobs.clear();
    m.click("optShipReport(1)");
    m.click("chkIncludeLegend");
    m.PrintReports(ReportDestination::Printer);
    EXPECT_EQ(runner.templates(), QStringList({"OrderDetails.rpt", "rptCutList.rpt", "rptShipTicketCutListLegend Metric.rpt"}));
    EXPECT_EQ(runner.jobs[0].destination, ReportDestination::Printer);
}

TEST_F(CutPrintModelTest, ATicketWithNothingToShipRunsNoTemplate) {
    writeSingleOrderCut();
    app.Database().execute("DELETE FROM CutPattern");
    CutPrintModel m(app, runner);
    m.LoadOrders(order1, CutPrintModel::kSaved);
    m.click("chkShippingTicket");
    m.PrintReports(ReportDestination::Preview);
    EXPECT_TRUE(runner.jobs.empty());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "No records found");
}

TEST_F(CutPrintModelTest, AMissingPrintDatabaseEndsOnlyThatRun) {
    writeSingleOrderCut();
    CutPrintModel m(app, runner);
    m.LoadOrders(order1, CutPrintModel::kSaved);
    m.click("chkOrderDetails");
    m.click("chkCutList");
    ASSERT_TRUE(QFile::remove(inst.program() + "Plankora Printing.mdb"));
    m.PrintReports(ReportDestination::Preview);
    EXPECT_TRUE(runner.jobs.empty());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("Plankora Printing.mdb"));

    // Back in place, the next run prints.
    schema::createDatabase(schema::Kind::Print, inst.program() + "Plankora Printing.mdb").close();
    m.PrintReports(ReportDestination::Preview);
    EXPECT_EQ(runner.templates(), QStringList({"OrderDetails.rpt", "rptCutList.rpt"}));
}

TEST_F(CutPrintModelTest, AFailingTemplateIsShownAndTheNextSectionRuns) {
    writeSingleOrderCut();
    struct Failing : RecordingRunner {
        void run(const reports::ReportJob& job) override {
            RecordingRunner::run(job);
            if (job.templatePath.endsWith("OrderDetails.rpt"))
                throw std::runtime_error("The template is damaged.");
            if (job.templatePath.endsWith("rptCutList.rpt"))
                throw reports::ReportCancelled();
        }
    } failing;
    CutPrintModel m(app, failing);
    m.LoadOrders(order1, CutPrintModel::kSaved);
    for (const char* c : {"chkOrderDetails", "chkCutList", "chkShippingTicket"})
        m.click(c);
    m.PrintReports(ReportDestination::Preview);
    EXPECT_EQ(failing.jobs.size(), 3u);
    ASSERT_EQ(prompter.messages.size(), 1u);  // a cancelled run says nothing
    EXPECT_EQ(prompter.messages[0].text, "The template is damaged.");
}

// The form, driven by clicks; its screenshots go to the build folder.
// The form on a workstation that prints for the first time.
class frmCutPrintTest : public CutPrintModelTest {
protected:
    void SetUp() override { ReportsTest::SetUp(); }
    // A check box or option takes a click on its mark.
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2)); }
    void shot(QWidget& w, const QString& name) {
        QDir().mkpath(PLANKORA_SCREENSHOTS);
        w.grab().save(QStringLiteral(PLANKORA_SCREENSHOTS "/") + name + ".png");
    }
};

// The first print of a workstation ticks the cut list of a run, else the
// order's details; after that the dialog starts as the last print left it.
TEST_F(frmCutPrintTest, TheFirstPrintTicksTheCutListOfARunElseTheOrdersDetails) {
    writeSingleOrderCut();
    {
        CutPrintModel m(app, runner);
        m.LoadOrders(order1, CutPrintModel::kSaved);
        EXPECT_TRUE(m.checked("chkCutList"));
        EXPECT_FALSE(m.checked("chkOrderDetails"));
        EXPECT_TRUE(m.enabled("cmdPreview"));
    }
    {
        CutPrintModel m(app, runner);
        m.LoadOrders(order2, CutPrintModel::kPreliminary);  // no patterns: no cut list
        EXPECT_FALSE(m.enabled("chkCutList"));
        EXPECT_TRUE(m.checked("chkOrderDetails"));
        EXPECT_TRUE(m.enabled("cmdPreview"));
        m.click("chkOrderDetails");
        m.Unload();
    }
    CutPrintModel m(app, runner);
    m.LoadOrders(order1, CutPrintModel::kSaved);
    EXPECT_FALSE(m.checked("chkOrderDetails"));
    EXPECT_FALSE(m.checked("chkCutList"));
}

TEST_F(frmCutPrintTest, ClicksDriveTheSectionsAndPreviewRuns) {
    writeSingleOrderCut();
    reports::frmCutPrint form(app, runner);
    form.LoadOrders(order1, CutPrintModel::kSaved);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* preview = form.findChild<QPushButton*>("cmdPreview");
    auto* cutList = form.findChild<QCheckBox*>("chkCutList");
    auto* ticket = form.findChild<QCheckBox*>("chkShippingTicket");
    auto* onSite = form.findChild<QRadioButton*>("optShipReport(1)");
    auto* legend = form.findChild<QCheckBox*>("chkIncludeLegend");
    ASSERT_TRUE(preview && cutList && ticket && onSite && legend);
    EXPECT_EQ(form.windowTitle(), "Print");
    // The workstation's first print: the cut list of the run comes ticked.
    EXPECT_TRUE(cutList->isChecked());
    EXPECT_TRUE(preview->isEnabled());
    shot(form, "frmCutPrint-first");

    click(ticket);
    EXPECT_TRUE(cutList->isChecked());
    EXPECT_TRUE(preview->isEnabled());
    click(onSite);
    EXPECT_TRUE(onSite->isChecked());
    EXPECT_TRUE(legend->isEnabled());
    QTest::keyClicks(form.findChild<QWidget*>("txtShippingNotes"), "Gate code 4411");
    EXPECT_EQ(form.model().shippingNotes(), "Gate code 4411");
    shot(form, "frmCutPrint-saved");

    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_EQ(runner.templates(), QStringList({"rptCutList.rpt", "rptShipTicketCutList.rpt"}));
    EXPECT_EQ(column("ReportComments", "Comment").last(), "Gate code 4411");

    QTest::mouseClick(form.findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(stored("optShipReport").toInt(), 1);
}

TEST_F(frmCutPrintTest, PreliminaryDialogForTheOrdersToBeCut) {
    reports::frmCutPrint form(app, runner);
    form.LoadOrders(order1, CutPrintModel::kPreliminary);
    form.show();
    EXPECT_FALSE(form.findChild<QCheckBox*>("chkCutList")->isEnabled());
    EXPECT_FALSE(form.findChild<QCheckBox*>("chkShippingTicket")->isEnabled());
    EXPECT_FALSE(form.findChild<QWidget*>("fraShippingTicket")->isEnabled());
    shot(form, "frmCutPrint-preliminary");
    // Escape closes the dialog, which keeps the ticks where the operator
    // left them, as every close does.
    ASSERT_TRUE(form.findChild<QCheckBox*>("chkOrderDetails")->isChecked());
    click(form.findChild<QCheckBox*>("chkOrderDetails"));
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(stored("chkOrderDetails").isValid());
    EXPECT_EQ(stored("chkOrderDetails").toInt(), 0);
}

}  // namespace
}  // namespace plankora::test
