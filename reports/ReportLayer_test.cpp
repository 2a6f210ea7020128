// The report layer: templates, their rendering from the print database, and
// the PDF of every shipped template with its text read back.

#include "ReportsFixture.h"

#include "CutPrintTables.h"
#include "ReportRunner.h"
#include "ReportTemplate.h"
#include "core/config/IniFile.h"

#include "core/testsupport/FailingCalls.h"
#include "core/testsupport/PlacedOnDisk.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/SmallDisk.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace plankora::test {
namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using namespace reports;

TEST(ReportTemplateTest, ReadsSectionsSortsGroupsAndNesting) {
    const auto t = ReportTemplate::parse(
        "# cut list\n"
        "title: Cut List\n"
        "orientation: landscape\n"
        "data: cuts from RptCutList sort ProductGroupID, SortLen desc group ProductID\n"
        "data: addr from OrderDetails_Addresses\n"
        "data: items from OrderDetails sort SortLen within addr by OrderID\n"
        "---\n"
        "<p>{{title}}</p>\n",
        "x.rpt");
    EXPECT_EQ(t.title, "Cut List");
    EXPECT_TRUE(t.landscape);
    ASSERT_EQ(t.sections.size(), 3u);
    EXPECT_EQ(t.sections[0].table, "RptCutList");
    ASSERT_EQ(t.sections[0].sort.size(), 2u);
    EXPECT_TRUE(t.sections[0].sort[1].descending);
    EXPECT_EQ(t.sections[0].group, "ProductID");
    EXPECT_EQ(t.sections[2].parent, "addr");
    EXPECT_EQ(t.sections[2].link, "OrderID");
    EXPECT_EQ(t.body, "<p>{{title}}</p>\n");
}

TEST(ReportTemplateTest, RefusesMalformedTemplates) {
    for (const char* text : {
             "title: x\n",                                          // no body
             "colour: red\n---\n",                                  // unknown key
             "data: a from T sort X sideways\n---\n",              // bad sort
             "data: a from T; DROP TABLE T\n---\n",                // not a name
             "data: a from T within b by C\n---\n",                // unknown parent
             "orientation: diagonal\n---\n",
         }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ReportTemplate::parse(text), TemplateError);
    }
}

TEST(PrintedTextTest, BlanksInsideALengthDoNotBreakAndValuesEndWithTheirText) {
    // "~" stands for the non-breaking blank.
    const std::vector<std::pair<QString, QString>> cases = {
        // A horizontal ticket: the separators stay, the lengths hold together.
        {"(8) 4' 3 3/4\"\t    (2) 12'\t    ", "(8)~4'~3~3/4\"\t    (2)~12'"},
        // A cut list's cuts, with their labels.
        {"  4' 11\"(O-1) (JL-2)\t\t  10 1/2\"(Bk)\t\t  ", "4'~11\"(O-1)~(JL-2)\t\t  10~1/2\"(Bk)"},
        // A vertical ticket ends in its separator.
        {"(3) 24'\r\n(1) 2' 6\"\r\n", "(3)~24'\r\n(1)~2'~6\""},
        {"1.234 m  3658mm  12 MM", "1.234~m  3658mm  12~MM"},
        // A fall in two shares may break between them, never inside one.
        {"11'(R) 11 9/16\"(W)", "11'(R) 11~9/16\"(W)"},
        {"3658mm(R) 12mm(W)", "3658mm(R) 12mm(W)"},
        // Words keep their breaks.
        {"12 Shore Lane", "12 Shore Lane"},
        {"Lot 5 Main Street", "Lot 5 Main Street"},
        {"\t", ""},
    };
    for (const auto& [value, printed] : cases)
        EXPECT_EQ(printedText(value), QString(printed).replace(QLatin1Char('~'), QChar::Nbsp)) << value.toStdString();
}

class RenderTest : public ReportsTest {};

TEST_F(RenderTest, SortsGroupsNestsAndKeepsLineBreaksAndTabs) {
    db::Database p = print();
    p.execute("INSERT INTO OperatorInfo (Company, Address1, Address2, CityStateZip, Telephone, Fax)"
              " VALUES ('Harbour Lumber', '2 Dock St', '', '', '555-0100', '')");
    p.execute("INSERT INTO RptShipTicket_Items (OrderID, ProductID, Product, Lengths) VALUES"
              " (2, 10, 'B', 'b1'), (1, 11, 'A', 'a1\r\na2'), (1, 11, 'A', 'x\ty'), (1, 10, 'C', '<c>')");
    p.execute("INSERT INTO OrderDetails_Addresses (OrderID, OrderNumber) VALUES (1, 'N1'), (2, 'N2')");
    const auto t = ReportTemplate::parse(
        "data: orders from OrderDetails_Addresses\n"
        "data: items from RptShipTicket_Items sort ProductID desc group ProductID within orders by OrderID\n"
        "---\n"
        "{{company.Company}}|{{#orders}}[{{OrderNumber}}{{#items}}<{{Product}}:{{#rows}}{{Lengths}};{{/rows}}>{{/items}}"
        "{{#is_last}}!{{/is_last}}]{{/orders}}");
    const auto r = renderReport(t, p, "T");
    EXPECT_EQ(r.html, "Harbour Lumber|[N1<A:a1<br/>a2;x&nbsp;&nbsp;&nbsp; y;><C:&lt;c&gt;;>][N2<B:b1;>!]");
    EXPECT_EQ(r.heading, QStringList({"Harbour Lumber", "2 Dock St", "555-0100"}));

    // Only the print database's own work tables can be read.
    EXPECT_THROW(renderReport(ReportTemplate::parse("data: x from sqlite_master\n---\n"), p, "T"), TemplateError);
    EXPECT_THROW(renderReport(ReportTemplate::parse("data: x from RptCutList sort Nope\n---\n"), p, "T"), TemplateError);
}

// The Mustache the templates are written in: sections and inverted
// sections, comments, section tags alone on their lines, text as it stands;
// a group tells whether any and all of its rows hold a value; a body whose
// tags do not pair is refused.
TEST_F(RenderTest, TheBodyTakesTheMustacheOfTheTemplates) {
    db::Database p = print();
    p.execute("INSERT INTO CurrentInventoryByLength (ProductID, Product, SortLen, LengthName) VALUES"
              " (1, 'A', 96, 'x'), (1, 'A', 0, 'Box'), (2, 'B', 0, 'Each'), (3, 'C', 120, 'x')");
    const QString data = "data: p from CurrentInventoryByLength group ProductID\n---\n";
    const std::vector<std::pair<QString, QString>> cases = {
        {"{{#p}}{{Product}}:{{#all_SortLen}}L{{/all_SortLen}}{{^all_SortLen}}{{#any_SortLen}}M{{/any_SortLen}}"
         "{{^any_SortLen}}N{{/any_SortLen}}{{/all_SortLen}};{{/p}}",
         "A:M;B:N;C:L;"},
        {"{{#p}}\n  {{! a comment }}\n<{{count}}>\n{{/p}}\n", "<2>\n<1>\n<1>\n"},
        {"{{^has_p}}none{{/has_p}}{{#has_p}}{{p_count}}{{#several_p}}+{{/several_p}}{{/has_p}}", "4+"},
        {"{{{title}}} {{& title}} {{title}} {{nothing}}.", "A & B A & B A &amp; B ."},
    };
    for (const auto& [body, html] : cases)
        EXPECT_EQ(renderReport(ReportTemplate::parse(data + body), p, "A & B").html, html) << body.toStdString();
    for (const char* body : {"{{#p}}", "{{/p}}", "{{#p}}{{/q}}", "{{> part}}", "{{#p}}{{Product}"})
        EXPECT_THROW(renderReport(ReportTemplate::parse(data + body), p, "T"), TemplateError) << body;
}

// The PDFs of the shipped templates, kept in the build folder for a person
// to look at, their text read back with poppler.
class TemplatePdfTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        IniFile ini(inst.iniPath());
        ini.write("COMPANY", "Company", "Harbour Lumber & Truss");
        ini.write("COMPANY", "MailAddress1", "2 Dock Street");
        ini.write("COMPANY", "MailCity", "Eastport");
        ini.write("COMPANY", "MailState", "ME");
        ini.write("COMPANY", "MailZip", "04631");
        ini.write("COMPANY", "Telephone", "207-555-0100");
        ini.write("COMPANY", "Fax", "207-555-0101");
        app.UpdateCustomerInfo();
        writeSingleOrderCut();
    }

    CutPrintTables tables() {
        CutPrintTables t(app);
        t.CutOrderID = 1;
        t.OrderSource = 1;
        t.Orders = std::make_shared<COrdersCollection>(app);
        t.Orders->Add(order1);
        t.ShippingNotes = "Call the site on arrival.";
        return t;
    }

    // Renders the template to a PDF in the build folder and gives its text.
    QString pdfText(const QString& templateName, const QString& title, const QPageSize& size = QPageSize(QPageSize::Letter),
                    const QString& suffix = QString()) {
        const QString pdf = outputFolder(PLANKORA_REPORTS_OUT) + QFileInfo(templateName).completeBaseName() + suffix + ".pdf";
        TemplateReportRunner runner(prompter);
        runner.setPageSize(size);
        ReportJob job;
        job.templatePath = inst.program() + templateName;
        job.printDatabasePath = inst.program() + "Plankora Printing.mdb";
        job.title = title;
        job.destination = ReportDestination::PdfFile;
        job.pdfPath = pdf;
        runner.run(job);
        EXPECT_TRUE(QFileInfo::exists(pdf));
        const QString tool = QStandardPaths::findExecutable("pdftotext");
        if (tool.isEmpty())
            return QString();
        QProcess p;
        p.start(tool, {"-layout", pdf, "-"});
        p.waitForFinished(30000);
        // The blanks inside a length print as non-breaking ones.
        return QString::fromUtf8(p.readAllStandardOutput()).replace(QChar::Nbsp, QLatin1Char(' '));
    }
    bool havePdfText() const { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }
};

TEST_F(TemplatePdfTest, CutList) {
    auto t = tables();
    t.UpdateCutListCustInfo();
    t.UpdateCutListLegend();
    ASSERT_TRUE(t.UpdateCutList(true, "Pull from rack 3."));
    for (const auto& [size, suffix] : {std::pair{QPageSize(QPageSize::Letter), QString()}, std::pair{QPageSize(QPageSize::A4), QString(" A4")}}) {
        const QString text = pdfText("rptCutList.rpt", "Cut List", size, suffix);
        if (!havePdfText())
            FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
        for (const char* expected : {"Harbour Lumber & Truss", "2 Dock Street", "Eastport, ME 04631", "Cut List", "Northwood Builders",
                                     "Order A-100", "Joist 9.5", "Joist 11.875", "3' 11 3/4\"(R)", "3' 4\"(S)", "11 3/4\"(W)",
                                     "16' 8\"", "5'(Bk)", "6'(J12)", "Pulled: 124'", "Shipped: 108' 8\"", "cuts: 15' 3 1/4\"",
                                     "Cut List Notes:", "Stack by bay", "Pull from rack 3.", "Page 1 of 1"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
    }
}

TEST_F(TemplatePdfTest, ShippingTickets) {
    for (const char* name : {"rptShipTicketItems.rpt", "rptShipTicketItems Metric.rpt"}) {
        auto t = tables();
        ASSERT_TRUE(t.UpdateShippingTicketItems(true));
        const QString text = pdfText(name, "Shipping Ticket");
        if (!havePdfText())
            FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
        for (const char* expected : {"Shipping Ticket", "Order A-100", "Sold to", "Northwood Builders", "Ship to", "Lakeside lot 4",
                                     "12 Shore Lane", "Joist 9.5", "(1) 20'", "(3) 12'", "(7) 8'", "112'", "(4) 6'(J12)",
                                     "(4) 5' (Blocking)", "(12) H1 face mount(H7)", "Call the site on arrival.", "Received by"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << name << ": " << expected << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(QString(name).contains("Metric") ? "Total length" : "Linear feet")) << name;
    }
    for (const char* name : {"rptShipTicketCutList.rpt", "rptShipTicketCutList Metric.rpt", "rptShipTicketCutListLegend.rpt",
                             "rptShipTicketCutListLegend Metric.rpt"}) {
        auto t = tables();
        ASSERT_TRUE(t.UpdateShippingTicketCutList());
        const QString text = pdfText(name, "Shipping Ticket");
        for (const char* expected : {"Shipping Ticket", "Order A-100", "(3) 24'", "(2) 16'", "On-site cut list", "3' 11 3/4\"(R)",
                                     "Received by"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << name << ": " << expected << "\n" << text.toStdString();
        // One order of one level has no labels to explain: no legend.
        EXPECT_FALSE(text.contains("Order label")) << name;
    }
}

TEST_F(TemplatePdfTest, OrderDetails) {
    auto item = std::make_shared<COrderDetail>(app);
    item->setProductRef(app.ProductGroups().GetProductByID(10));
    item->setDesiredLength(150.5f);
    item->setQty(4);
    item->setPlotLabel("J3");
    order1->OrderDetails().Add(item);
    auto whole = std::make_shared<COrderDetail>(app);
    whole->setProductRef(app.ProductGroups().GetLengthByID(300));
    whole->setQty(12);
    order1->OrderDetails().Add(whole);
    ASSERT_EQ(order1->save(), 0);
    auto t = tables();
    t.Orders->Add(order2);
    t.UpdateOrderDetails(true);
    const QString text = pdfText("OrderDetails.rpt", "Order Details");
    if (!havePdfText())
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    for (const char* expected : {"Order Details", "Order A-100", "Order A-101", "Northwood Builders", "Joist 9.5", "12' 6 1/2\"",
                                 "H1 face mount", "J3", "This order has no items.", "Page 1 of 2", "Page 2 of 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(TemplatePdfTest, AMissingTemplateIsAnError) {
    TemplateReportRunner runner(prompter);
    ReportJob job;
    job.templatePath = inst.program() + "Nothing.rpt";
    job.printDatabasePath = inst.program() + "Plankora Printing.mdb";
    job.destination = ReportDestination::PdfFile;
    job.pdfPath = inst.root() + "/x.pdf";
    EXPECT_THROW(runner.run(job), TemplateError);
    EXPECT_FALSE(QFileInfo::exists(job.pdfPath));
}

// A long report: the window's events go on while it is written, and Cancel
// in the progress window stops it, with nothing left where the file was to
// go.
class LongReportTest : public ReportsTest {
protected:
    // The Current Inventory report of so many products, one to three stock
    // lengths each.
    void fillInventory(int products) {
        db::Database p = print();
        p.execute("DELETE FROM CurrentInventoryByLength");
        db::Transaction t(p);
        for (int product = 1; product <= products; ++product)
            for (int l = 0; l <= product % 3; ++l)
                p.execute("INSERT INTO CurrentInventoryByLength (ProductGroupID, ProductGroup, ProductID, Product, ProductNum, Available,"
                          " SortLen, LengthName, InStock, Allocated, OrderAt, OnOrder) VALUES (1, 'Joists', ?, ?, ?, 4, ?, ?, 5, 1, 2, 0)",
                          {product, QString("Joist %1").arg(product), QString("J-%1").arg(product), 144 + 48 * l,
                           QString("%1'").arg(12 + 4 * l)});
        t.commit();
    }
    ReportJob job(const QString& pdf) {
        return {inst.program() + "Current Inventory By Length.rpt", inst.program() + "Plankora Printing.mdb", "Current Inventory",
                ReportDestination::PdfFile, pdf};
    }
};

TEST_F(LongReportTest, TheWindowGoesOnWhileItRunsAndCancelStopsIt) {
    const QString pdf = outputFolder(PLANKORA_REPORTS_OUT) + "Current Inventory long.pdf";
    QFile::remove(pdf);
    TemplateReportRunner runner(prompter);
    runner.setPageSize(QPageSize(QPageSize::Letter));
    int ticks = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start();

    // Run to its end: the timer fires meanwhile.
    fillInventory(3000);
    runner.run(job(pdf));
    EXPECT_TRUE(QFileInfo::exists(pdf));
    EXPECT_FALSE(QFileInfo::exists(pdf + ".partial"));
    EXPECT_GT(ticks, 0) << "the event loop stood still while the report was written";

    // Cancelled in its progress window: no file is left, whole or in part.
    const QString cancelled = outputFolder(PLANKORA_REPORTS_OUT) + "Current Inventory cancelled.pdf";
    QFile::remove(cancelled);
    fillInventory(20000);
    bool clicked = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (clicked || w->objectName() != kReportProgressName || !w->isVisible())
                continue;
            saveScreenshot(*w, "report-progress");
            auto* cancel = w->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            EXPECT_EQ(cancel->text(), "Cancel");
            clicked = true;
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    watch.start();
    ticks = 0;
    EXPECT_THROW(runner.run(job(cancelled)), ReportCancelled);
    EXPECT_TRUE(clicked) << "no progress window showed";
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(QFileInfo::exists(cancelled));
    EXPECT_FALSE(QFileInfo::exists(cancelled + ".partial"));
}

// A PDF written to a disk that fills up part way (at its first bytes, in
// its pages, in its last part): the run fails telling the file and that the
// disk is full, the earlier file of that name is as it was byte for byte,
// and nothing is left beside it. Every write to the file is made off the
// window's thread, the last part's included.
TEST_F(LongReportTest, APdfOnADiskThatFillsLeavesTheEarlierFileAndSaysTheDiskIsFull) {
    test::TempFolder out;
    const QString pdf = out.file("reports/Current Inventory.pdf");
    ASSERT_TRUE(QDir().mkpath(out.file("reports")));
    fillInventory(300);
    TemplateReportRunner runner(prompter);
    runner.setPageSize(QPageSize(QPageSize::Letter));
    runner.run(job(pdf));
    const qint64 whole = QFileInfo(pdf).size();
    ASSERT_GT(whole, 20000);
    const QByteArray earlier = "%PDF-1.4 the report of last week";

    for (const qint64 room : {qint64(0), whole / 2, whole - 200}) {
        SCOPED_TRACE(room);
        ASSERT_TRUE(test::writeFile(pdf, earlier));
        std::atomic<bool> onTheWindowsThread{false};
        const WriteFault disk = test::smallDisk(out.file("reports"), room);
        runner.setWriteFault([&](const QString& path, qint64 size) {
            if (QThread::currentThread() == qApp->thread())
                onTheWindowsThread = true;
            return disk(path, size);
        });
        try {
            runner.run(job(pdf));
            ADD_FAILURE() << "written whole on a full disk";
        } catch (const PdfNotWritten& e) {
            EXPECT_TRUE(e.diskFull());
            EXPECT_TRUE(e.text().startsWith("Plankora could not save the report as the PDF file\n" + pdf + "\n\nThe disk is full"))
                << e.text().toStdString();
        }
        EXPECT_FALSE(onTheWindowsThread);
        EXPECT_EQ(readFile(pdf), earlier);
        EXPECT_EQ(QDir(out.file("reports")).entryList(QDir::Files | QDir::Hidden), QStringList{"Current Inventory.pdf"});
    }
}

// A PDF saved over an earlier one on a disk whose calls fail, one way at a
// time (each call that makes, moves, removes or syncs the file or its
// folder's names: failed, or done and reported failed, alone or with every
// call after it failing), on a disk with and without hard links. What the
// operator is told is what the disk holds: nothing saved, the earlier file
// as it was and what is left beside it named; or the report saved, and of
// the earlier one what is true (left beside it and named, gone, or the
// change not confirmed by the disk). The next report under that name, the
// disk whole again, leaves the new file with nothing beside it.
TEST_F(LongReportTest, WhatAPdfWriteSaysOnAFailingDiskIsWhatTheDiskHolds) {
    test::TempFolder out;
    const QString pdf = out.file("pdf-out/Current Inventory.pdf");
    ASSERT_TRUE(QDir().mkpath(out.file("pdf-out")));
    fillInventory(3);
    // The report run in the judged thread; what it told.
    const auto save = [&] {
        prompter.messages.clear();
        TemplateReportRunner runner(prompter);
        runner.setPageSize(QPageSize(QPageSize::Letter));
        QString told;
        try {
            runner.run(job(pdf));
        } catch (const PdfNotWritten& e) {
            told = e.text();
            EXPECT_TRUE(told.startsWith("Plankora could not save the report as the PDF file\n" + pdf + "\n\nNothing was saved under "
                                        "that name; a file of that name from before is as it was."))
                << told.toStdString();
        }
        for (const auto& m : prompter.messages)
            told += m.text;
        return told;
    };
    const bool filtered = test::expectToldAsOnDisk(
        {pdf, "%PDF-1.4 the report of last week", save,
         [&](const QString& told) { return told.startsWith("Plankora saved the report as the PDF file\n" + pdf + "\n\n"); },
         [](const QByteArray& bytes) { return bytes.startsWith("%PDF-1.4\n"); },
         // The calls of the file and of its folder's names.
         [](const test::Call& c) { return c.about("Current Inventory.pdf") || c.syncsFolder("/pdf-out"); }});
    if (!filtered)
        GTEST_SKIP() << "this system lets no thread filter its own system calls";
}

// What a PDF's end must hold for the file to be taken for whole: its last
// line "%%EOF", after "startxref" and the offset of its cross-reference
// table within the file. A file cut anywhere, or whose end lies, is not.
TEST_F(LongReportTest, APdfIsTakenForWholeOnlyWhenItEndsAsAWholeOneEnds) {
    test::TempFolder out;
    fillInventory(30);
    TemplateReportRunner runner(prompter);
    runner.run(job(out.file("whole.pdf")));
    const QByteArray whole = readFile(out.file("whole.pdf"));
    ASSERT_FALSE(whole.isEmpty());
    const qsizetype startxref = whole.lastIndexOf("startxref");
    ASSERT_GT(startxref, 0);
    const auto endsWhole = [](const QByteArray& bytes) {
        return PdfEndsWhole(bytes.size(), [&](qint64 offset, qint64 size) { return bytes.mid(offset, size); });
    };
    QByteArray wrongOffset = whole;
    wrongOffset.replace(startxref, 10, "startxref\n1");  // leads elsewhere
    const struct {
        const char* what;
        QByteArray bytes;
        bool whole;
    } cases[] = {
        {"the whole file", whole, true},
        {"with a line break more at its end", whole + "\r\n", true},
        {"cut in half", whole.left(whole.size() / 2), false},
        {"cut before its last line", whole.left(whole.lastIndexOf("%%EOF")), false},
        {"cut in its last line", whole.left(whole.lastIndexOf("%%EOF") + 3), false},
        {"its end leading elsewhere", wrongOffset, false},
        {"nothing", QByteArray(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(endsWhole(c.bytes), c.whole) << c.what;
}

}  // namespace
}  // namespace plankora::test
