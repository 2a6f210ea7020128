// The inventory and history report dialogs: their states after loading and
// after each click, the date checks of a run, the templates each run
// chooses, and the forms driven by real clicks and keys.

#include "ReportDialogModels.h"
#include "frmReportDialogs.h"

#include "ReportsFixture.h"

#include "frmSelect.h"

#include "core/context/DateChecks.h"

#include "controls/OptionalDateEdit.h"
#include "core/config/DealerLocation.h"
#include "core/config/IniFile.h"
#include "core/testsupport/Screenshot.h"
#include "model/testsupport/DealerWorkload.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QDir>
#include <QPageSize>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <thread>

namespace plankora::test {
namespace {

using reports::HistoryReportModel;
using reports::InventoryReportModel;
using reports::ReportDestination;
using reports::ReportTables;

class ReportDialogsTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        writeSingleOrderCut();
        app.Database().execute("INSERT INTO PO (PurchaseOrderID, PONum, VendorName, Status, DateReceived) VALUES"
                               " (1, 'P-1', 'Timber Co', 2, '2026-12-14T16:45:00')");
        app.Database().execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, NumReceived, LengthID) VALUES (1, 5, 5, 100)");
    }
    const QDateTime now{QDate(2026, 12, 14), QTime(19, 0)};
    RecordingRunner runner;
};

TEST_F(ReportDialogsTest, InventoryDialogStates) {
    // Nothing is low: Low Inventory stays off and cannot be chosen.
    {
        InventoryReportModel m(app, runner);
        m.Load();
        EXPECT_TRUE(m.checked("chkCurrentInvetory"));
        EXPECT_FALSE(m.checked("chkLowInventory"));
        EXPECT_FALSE(m.enabled("chkLowInventory"));
        EXPECT_TRUE(m.checked("optProductsAll"));
        EXPECT_FALSE(m.enabled("cmdSelectProducts"));
        // Unticking the only report disables the run and the product choice.
        m.click("chkCurrentInvetory");
        for (const char* c : {"cmdPreview", "cmdPrint", "fraProducts", "optProductsAll", "optProductsSelected", "cmdSelectProducts"})
            EXPECT_FALSE(m.enabled(c)) << c;
        m.click("chkCurrentInvetory");
        EXPECT_TRUE(m.enabled("cmdPreview") && m.enabled("optProductsSelected"));
    }
    app.Database().execute("UPDATE Lengths SET OrderAt = 20 WHERE LengthsID = 400");
    InventoryReportModel m(app, runner);
    m.Load();
    EXPECT_TRUE(m.checked("chkLowInventory") && m.enabled("chkLowInventory"));
    m.click("optProductsSelected");
    EXPECT_TRUE(m.enabled("cmdSelectProducts"));
    EXPECT_EQ(m.click("cmdSelectProducts"), 2);
    // Unticking Low Inventory disables the chooser even with Selected on.
    m.click("chkLowInventory");
    EXPECT_TRUE(m.checked("optProductsSelected"));
    EXPECT_FALSE(m.enabled("cmdSelectProducts"));
    // Ticking Current Inventory again goes back to All.
    m.click("chkCurrentInvetory");
    m.click("chkCurrentInvetory");
    EXPECT_TRUE(m.checked("optProductsAll"));
}

TEST_F(ReportDialogsTest, InventoryRunsBothReportsWithTheirDates) {
    app.Database().execute("UPDATE Lengths SET OrderAt = 20 WHERE LengthsID = 400");
    app.Database().execute("UPDATE Lengths SET LastModified = '2026-12-10T08:00:00.000' WHERE LengthsID = 400");
    InventoryReportModel m(app, runner);
    m.Load();
    EXPECT_TRUE(m.PrintReports(ReportDestination::Preview, std::nullopt, std::nullopt, now).isEmpty());
    EXPECT_EQ(runner.templates(), QStringList({"Current Inventory By Length.rpt", "Low Inventory.rpt"}));
    EXPECT_EQ(runner.jobs[0].title, "Current Inventory");
    EXPECT_EQ(m.currentSince(), QDate(1000, 1, 1));
    EXPECT_EQ(m.lowSince(), QDate(1900, 1, 1));

    // A date after today is refused: focus on the picker, nothing runs.
    runner.jobs.clear();
    EXPECT_EQ(m.PrintReports(ReportDestination::Preview, QDate(2026, 12, 20), std::nullopt, now), "dtpDate");
    EXPECT_EQ(prompter.messages.back().text, kDateLaterThanToday);
    EXPECT_TRUE(runner.jobs.empty());

    // Metric units change the Current Inventory template only; a since date
    // that leaves nothing says so and the other report still runs.
    app.setUnits(2);
    EXPECT_TRUE(m.PrintReports(ReportDestination::Printer, QDate(2026, 12, 11), QDate(2026, 12, 1), now).isEmpty());
    EXPECT_EQ(prompter.messages.back().text, app.GetMessage(11009));
    EXPECT_EQ(runner.templates(), QStringList({"Low Inventory.rpt"}));
    EXPECT_EQ(m.lowSince(), QDate(2026, 12, 1));
    runner.jobs.clear();
    m.PrintReports(ReportDestination::Printer, std::nullopt, std::nullopt, now);
    EXPECT_EQ(runner.templates(), QStringList({"Current Inventory By Length Metric.rpt", "Low Inventory.rpt"}));
    EXPECT_EQ(m.currentSince(), QDate(1000, 1, 1));
}

// A report's rows are read on a connection of its own, made with the
// dealer's limits of Plankora.INI: a read kept waiting by another
// workstation's lock is refused after the dealer's write wait, not after the
// program's minute.
TEST_F(ReportDialogsTest, AReportsOwnConnectionWaitsNoLongerThanTheDealersWriteWait) {
    if (!dealerOnServer())
        GTEST_SKIP() << "a file's reads wait for no other workstation";
    IniFile(inst.iniPath()).write("DATABASE", "WriteWaitSeconds", "1");
    app.Database().close();  // made again with the INI's limits
    InventoryReportModel m(app, runner);
    m.Load();
    db::Database other = db::Database::open(inst.dealerLocation());
    other.beginTrans();
    other.execute("LOCK TABLE Lengths IN ACCESS EXCLUSIVE MODE");
    prompter.messages.clear();
    QElapsedTimer took;
    took.start();
    m.PrintReports(ReportDestination::Preview, std::nullopt, std::nullopt, now);
    const qint64 waited = took.elapsed();
    other.rollback();
    // Refused after a second's wait (a minute with the program's own limit).
    ASSERT_FALSE(prompter.messages.empty());
    EXPECT_TRUE(prompter.messages[0].text.contains("Another workstation is writing to the database"))
        << prompter.messages[0].text.toStdString();
    EXPECT_LT(waited, 30000);
}

TEST_F(ReportDialogsTest, CutHistoryModesAndTemplates) {
    HistoryReportModel m(app, runner, HistoryReportModel::Kind::Cut);
    m.Load();
    EXPECT_EQ(m.accumulate(), "m");
    EXPECT_TRUE(m.checked("chkShowCustomers"));
    EXPECT_TRUE(m.checked("optCustomersAll"));
    EXPECT_TRUE(m.checked("optReportSort(0)"));
    EXPECT_TRUE(m.checked("optCutSort(1)"));
    EXPECT_EQ(m.cutSort(), ReportTables::CutSort::ByRank);
    EXPECT_FALSE(m.enabled("cmdSelectProducts"));
    EXPECT_FALSE(m.enabled("cmdSelectCustomer"));

    EXPECT_TRUE(m.PrintReport(ReportDestination::Preview, std::nullopt, std::nullopt, now).isEmpty());
    EXPECT_EQ(runner.templates(), QStringList({"CutHistoryWithCustomersByCustomer.rpt"}));
    EXPECT_EQ(runner.jobs[0].title, "Cut History");

    // Time Period, then customers off and on again: All and by customer.
    m.click("optCustomersSelected");
    EXPECT_EQ(m.click("cmdSelectCustomer"), 1);
    m.click("optReportSort(1)");
    runner.jobs.clear();
    m.PrintReport(ReportDestination::Preview, std::nullopt, std::nullopt, now);
    EXPECT_EQ(runner.templates(), QStringList({"CutHistoryWithCustomersByTime.rpt"}));
    m.click("chkShowCustomers");
    EXPECT_FALSE(m.enabled("optReportSort(0)") || m.enabled("fraCustomers"));
    runner.jobs.clear();
    m.PrintReport(ReportDestination::Preview, std::nullopt, std::nullopt, now);
    EXPECT_EQ(runner.templates(), QStringList({"CutHistoryWithoutCustomers.rpt"}));
    EXPECT_EQ(rows("CutHistoryByCustomer").size(), 0u);
    m.click("chkShowCustomers");
    EXPECT_TRUE(m.checked("optCustomersAll"));
    EXPECT_TRUE(m.checked("optReportSort(0)"));
    EXPECT_EQ(m.reportSort(), ReportTables::ReportSort::ByCustomer);
    EXPECT_EQ(m.click("cmdSelectProducts"), 0);
    m.click("optProductsSelected");
    EXPECT_EQ(m.click("cmdSelectProducts"), 3);

    // One date alone: message 10717 and no run.
    runner.jobs.clear();
    EXPECT_EQ(m.PrintReport(ReportDestination::Preview, std::nullopt, QDate(2026, 12, 1), now), "dtpStartDate");
    EXPECT_EQ(prompter.messages.back().text, app.GetMessage(10717));
    EXPECT_TRUE(runner.jobs.empty());
}

TEST_F(ReportDialogsTest, PurchaseAndWasteHistories) {
    HistoryReportModel p(app, runner, HistoryReportModel::Kind::Purchase);
    p.Load();
    EXPECT_EQ(p.accumulate(), "yyyy");
    EXPECT_TRUE(p.checked("chkShowVendors") && p.checked("optReportSort(0)"));
    p.click("optReportSort(1)");
    p.PrintReport(ReportDestination::Preview, QDate(2026, 12, 1), QDate(2026, 12, 14), now);
    p.click("chkShowVendors");
    p.PrintReport(ReportDestination::Preview, QDate(2026, 12, 1), QDate(2026, 12, 14), now);
    p.click("chkShowVendors");
    EXPECT_TRUE(p.checked("optReportSort(0)"));
    p.PrintReport(ReportDestination::Preview, std::nullopt, std::nullopt, now);
    EXPECT_EQ(runner.templates(),
              QStringList({"PurchaseHistoryByVendorByTime.rpt", "PurchaseHistory.rpt", "PurchaseHistoryByVendor.rpt"}));
    EXPECT_EQ(p.click("optProductsSelected"), 0);
    EXPECT_EQ(p.click("cmdSelectProducts"), 2);

    runner.jobs.clear();
    HistoryReportModel w(app, runner, HistoryReportModel::Kind::Waste);
    w.Load();
    EXPECT_EQ(w.accumulate(), "d");
    w.click("optAccumulate(3)");
    EXPECT_EQ(w.accumulate(), "yyyy");
    w.PrintReport(ReportDestination::Preview, std::nullopt, std::nullopt, now);
    app.setUnits(2);
    w.PrintReport(ReportDestination::Preview, std::nullopt, std::nullopt, now);
    EXPECT_EQ(runner.templates(), QStringList({"WasteHistory.rpt", "WasteHistory Metric.rpt"}));
    EXPECT_EQ(runner.jobs[0].title, "Waste History");
    // Start after end: no run.
    runner.jobs.clear();
    EXPECT_EQ(w.PrintReport(ReportDestination::Preview, QDate(2026, 12, 10), QDate(2026, 12, 1), now), "dtpStartDate");
    EXPECT_EQ(prompter.messages.back().text, kStartAfterEnd);
    EXPECT_TRUE(runner.jobs.empty());
}

template <class W>
W* child(QWidget& form, const char* name) {
    auto* w = form.findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
}

// A click on the box itself (the widget may be wider than its box and text).
void clickBox(QAbstractButton* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

TEST_F(ReportDialogsTest, FormsByClicksAndKeys) {
    {
        reports::frmCurrentInventory f(app, runner);
        f.show();
        EXPECT_TRUE(child<QCheckBox>(f, "chkCurrentInvetory")->isChecked());
        EXPECT_FALSE(child<QCheckBox>(f, "chkLowInventory")->isEnabled());
        EXPECT_FALSE(child<OptionalDateEdit>(f, "dtpDate")->value());
        saveScreenshot(f, "frmCurrentInventory");
        QTest::mouseClick(child<QRadioButton>(f, "optProductsSelected"), Qt::LeftButton);
        EXPECT_TRUE(child<QPushButton>(f, "cmdSelectProducts")->isEnabled());
        QTest::keyClick(&f, Qt::Key_Return);  // Print Preview
        EXPECT_EQ(runner.templates(), QStringList({"Current Inventory By Length.rpt"}));
        clickBox(child<QCheckBox>(f, "chkCurrentInvetory"));
        EXPECT_FALSE(child<QPushButton>(f, "cmdPreview")->isEnabled());
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_EQ(f.result(), QDialog::Rejected);
    }
    runner.jobs.clear();
    {
        reports::frmCutHistory f(app, runner);
        f.show();
        EXPECT_TRUE(child<QRadioButton>(f, "optAccumulate(0)")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(f, "optCutSort(1)")->isChecked());
        saveScreenshot(f, "frmCutHistory");
        clickBox(child<QCheckBox>(f, "chkShowCustomers"));
        EXPECT_FALSE(child<QRadioButton>(f, "optReportSort(0)")->isEnabled());
        saveScreenshot(f, "frmCutHistory_withoutCustomers");
        QTest::mouseClick(child<QPushButton>(f, "cmdPrint"), Qt::LeftButton);
        EXPECT_EQ(runner.templates(), QStringList({"CutHistoryWithoutCustomers.rpt"}));
        EXPECT_EQ(runner.jobs[0].destination, ReportDestination::Printer);
    }
    {
        reports::frmPurchaseHist f(app, runner);
        f.show();
        EXPECT_TRUE(child<QRadioButton>(f, "optAccumulate(2)")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(f, "chkShowVendors")->isChecked());
        saveScreenshot(f, "frmPurchaseHist");
    }
    {
        reports::frmWasteHistory f(app, runner);
        f.show();
        EXPECT_TRUE(child<QRadioButton>(f, "optAccumulate(0)")->isChecked());
        // One date alone: the message, and the focus on the empty picker.
        child<OptionalDateEdit>(f, "dtpStartDate")->setValue(QDate(2026, 12, 1));
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_EQ(prompter.messages.back().text, app.GetMessage(10717));
        saveScreenshot(f, "frmWasteHistory");
    }
}

// Chooses the node as an operator does: "Selected", the chooser, the node,
// Add and OK.
void chooseProducts(QWidget& form, const QString& nodeKey) {
    clickBox(child<QRadioButton>(form, "optProductsSelected"));
    QTimer::singleShot(0, [nodeKey] {
        auto* chooser = qobject_cast<reports::frmSelect*>(QApplication::activeModalWidget());
        ASSERT_TRUE(chooser);
        auto* tree = chooser->findChild<QTreeWidget*>("trvwSelect");
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == nodeKey)
                tree->setCurrentItem(*it);
        QTest::mouseClick(chooser->findChild<QPushButton*>("cmdAdd"), Qt::LeftButton);
        QTest::keyClick(chooser, Qt::Key_Return);
    });
    QTest::mouseClick(child<QPushButton>(form, "cmdSelectProducts"), Qt::LeftButton);
}

// Two workstations on one dealer database, each with its own print
// database: their operators choose different products for the inventory
// report at the same time, and each report holds the products its operator
// chose.
TEST_F(ReportDialogsTest, TwoWorkstationsChoosingAtTheSameTimeEachPrintTheirOwn) {
    TestInstallation second;
    if (const auto dealer = inst.dealerLocation(); dealer.isServer())
        saveDealerServer(second.iniPath(), *dealer.server);
    else
        IniFile(second.iniPath()).write("DIRECTORIES", "Database", inst.database());
    schema::createDatabase(schema::Kind::Print, second.program() + "Plankora Printing.mdb").close();
    ScriptedPrompter secondPrompter;
    CApplication secondApp{secondPrompter};
    secondApp.stores().OpenDatabases();
    RecordingRunner secondRunner;

    const auto groupsPrinted = [](const QString& program) {
        auto p = schema::openDatabase(schema::Kind::Print, program + "Plankora Printing.mdb");
        QStringList groups;
        for (auto rs = p.openRecordset("SELECT DISTINCT ProductGroupID FROM CurrentInventoryByLength", {}, db::RecordsetType::Snapshot); !rs.eof();
             rs.moveNext())
            groups << rs.value(0).toString();
        return groups;
    };
    reports::frmCurrentInventory here(app, runner), there(secondApp, secondRunner);
    here.show();
    there.show();
    chooseProducts(here, "PG1");
    chooseProducts(there, "PG3");
    saveScreenshot(there, "frmCurrentInventory_selected");

    QTest::keyClick(&here, Qt::Key_Return);
    EXPECT_EQ(groupsPrinted(inst.program()), QStringList({"1"}));
    QTest::keyClick(&there, Qt::Key_Return);
    EXPECT_EQ(groupsPrinted(second.program()), QStringList({"3"}));
    QTest::keyClick(&here, Qt::Key_Return);
    EXPECT_EQ(groupsPrinted(inst.program()), QStringList({"1"}));
    EXPECT_EQ(runner.templates().size(), 2);
    EXPECT_EQ(secondRunner.templates().size(), 1);

    // "All" again prints every product.
    clickBox(child<QRadioButton>(here, "optProductsAll"));
    QTest::keyClick(&here, Qt::Key_Return);
    EXPECT_EQ(groupsPrinted(inst.program()).size(), 3);
}

// Sends every run of a dialog to a PDF file with the program's runner, and
// counts the window's events while the run's rows are gathered. While held,
// a fill waits before its first row, as on a dealer database that answers
// late.
class PdfRunner : public reports::ReportRunner {
public:
    PdfRunner(Prompter& prompter, QString pdf) : runner_(prompter), pdf_(std::move(pdf)) {
        runner_.setPageSize(QPageSize(QPageSize::Letter));
        QObject::connect(&tick_, &QTimer::timeout, [this] { ++ticks_; });
        tick_.start(10);
    }
    void run(const reports::ReportJob& job) override {
        reports::ReportJob toPdf = job;
        toPdf.destination = ReportDestination::PdfFile;
        toPdf.pdfPath = pdf_;
        toPdf.fill = [this, fill = job.fill](db::Database& print, reports::ReportProgress& progress) {
            for (int waited = 0; held && waited < 1000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const int before = ticks_;
            const auto counted = qScopeGuard([&] { ticksWhileGathering = ticks_ - before; });
            return fill(print, progress);
        };
        runner_.run(toPdf);
    }

    std::atomic<bool> held{false};
    std::atomic<int> ticksWhileGathering{0};

private:
    reports::TemplateReportRunner runner_;
    QString pdf_;
    QTimer tick_;
    std::atomic<int> ticks_{0};
};

// The rows done that the progress window shows, from "Gathering the
// report's rows: n...".
int rowsGathered(const QString& text) {
    static const QRegularExpression gathering(QStringLiteral("^Gathering the report's rows: (\\d+)"));
    const auto m = gathering.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// A big dealer's cut history of 20,000 rows printed from its dialog: the
// rows are gathered under the progress window while the window's events go
// on, and Cancel there, half-way, leaves the print database as it was and
// no PDF, whole or in part, beside the one of the run before.
TEST_F(ReportDialogsTest, ALongHistoryIsGatheredWithTheWindowAnsweringAndCancelLeavesNothing) {
    fillCutHistory(app.Database(), 20000, {10, 11, 30, 40}, {location->LocationID()});
    const QString folder = outputFolder(PLANKORA_REPORTS_OUT) + "cancelled history/";
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString pdf = folder + "Cut History.pdf";
    PdfRunner runner(prompter, pdf);
    reports::frmCutHistory f(app, runner);
    f.show();

    // A run of one month first: its rows and its PDF are what is there.
    child<OptionalDateEdit>(f, "dtpStartDate")->setValue(QDate(2021, 1, 1));
    child<OptionalDateEdit>(f, "dtpEndDate")->setValue(QDate(2021, 1, 31));
    QTest::mouseClick(child<QPushButton>(f, "cmdPrint"), Qt::LeftButton);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    ASSERT_EQ(rows("CutHistoryByCustomer").size(), 336u);
    const QStringList before = everyPrintRow();
    const QByteArray earlier = [&] {
        QFile file(pdf);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    // Every period: 20,000 rows. The fill starts once the progress window
    // is up, and Cancel is clicked as soon as it shows rows gathered.
    child<OptionalDateEdit>(f, "dtpStartDate")->setValue(std::nullopt);
    child<OptionalDateEdit>(f, "dtpEndDate")->setValue(std::nullopt);
    runner.held = true;
    QString cancelledAt;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        if (!cancelledAt.isEmpty() || !progress || progress->objectName() != reports::kReportProgressName)
            return;
        runner.held = false;
        if (rowsGathered(progress->labelText()) <= 0)
            return;
        cancelledAt = progress->labelText();
        saveScreenshot(*progress, "frmReportProgress-gathering");
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    watch.start();
    prompter.messages.clear();
    QTest::mouseClick(child<QPushButton>(f, "cmdPrint"), Qt::LeftButton);
    watch.stop();
    EXPECT_GT(rowsGathered(cancelledAt), 0) << "no rows were gathered under the progress window: " << cancelledAt.toStdString();
    EXPECT_LT(rowsGathered(cancelledAt), 20000) << "the rows were all gathered before Cancel";
    EXPECT_GT(runner.ticksWhileGathering, 2) << "the window's events stood still while the rows were gathered";
    EXPECT_TRUE(prompter.messages.empty()) << prompter.messages.front().text.toStdString();
    EXPECT_TRUE(f.isVisible() && f.isEnabled());
    EXPECT_EQ(everyPrintRow(), before);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Cut History.pdf"});
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == earlier) << "the PDF of the run before changed";
}

}  // namespace
}  // namespace plankora::test
