// The documents as a yard prints them from real content: a dealer name of
// the full fifty characters, cells whose lengths wrap, rows that run over a
// page. Each is written as a PDF with PNG pages in the build's report folder
// and read back page by page.

#include "CutPrintTables.h"
#include "ReportLayout.h"
#include "PdfPages.h"
#include "ReportRunner.h"
#include "ReportsFixture.h"

#include "core/config/IniFile.h"

#include <QPrinter>

#include <functional>
#include <map>
#include <set>

namespace plankora::test {
namespace {

using namespace reports;

// Fifty characters, as many as the company field holds.
const QString kDealer = QStringLiteral("Harbour Lumber & Truss Supply of Eastern Maine Inc");

struct Product {
    int id;
    QString name;
    QString sku;
};

class DocumentLayoutTest : public ReportsTest {
protected:
    void SetUp() override {
        ReportsTest::SetUp();
        ASSERT_EQ(kDealer.size(), 50);
        IniFile ini(inst.iniPath());
        ini.write("COMPANY", "Company", kDealer);
        ini.write("COMPANY", "MailAddress1", "2 Dock Street");
        ini.write("COMPANY", "MailCity", "Eastport");
        ini.write("COMPANY", "MailState", "ME");
        ini.write("COMPANY", "MailZip", "04631");
        ini.write("COMPANY", "Telephone", "207-555-0100");
        app.UpdateCustomerInfo();
        writeLargeCut();
    }

    // Cut order 5 of order A-100: one product with seventy lengths (a
    // ticket row taller than a page), five with four patterns of eight cuts
    // each (cut-list cells that wrap, ticket rows of half a page).
    void writeLargeCut() {
        auto& d = app.Database();
        products = {{50, "LVL 9.25 Long", "LV-50"}, {51, "LVL 11.25 A", "LV-51"}, {52, "LVL 11.25 B", "LV-52"},
                    {53, "LVL 14 C", "LV-53"},       {54, "LVL 16 D", "LV-54"},    {55, "LVL 18 E", "LV-55"}};
        for (const Product& p : products)
            d.execute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", DisplayInvAsLength) VALUES (?, 1, ?, ?, 0)",
                      {p.id, p.name, p.sku});
        d.execute("INSERT INTO CutOrder (CutOrderID, CutDate, CutListNotes) VALUES (5, '2026-12-14T23:59:00', 'Stack by bay')");
        d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, ShipDate, ShipTo, CutOrderID)"
                  " VALUES (51, 'A-100', ?, '', '2026-12-18', 'Lakeside lot 4', 5)",
                  {order1->OrderID()});
        d.execute("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelLabel, JobLevelName) VALUES (51, 51, '', '')");
        int pattern = 100, item = 1000, n = 0;
        auto addPattern = [&](int product, int cuts) {
            ++pattern;
            d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID)"
                      " VALUES (?, ?, 480, 0, 0, ?, ?, 5)",
                      {pattern, pattern % 9 + 1, pattern % 3 == 0 ? 12.75 : 0.0, product});
            for (int c = 0; c < cuts; ++c, ++n) {
                // Every length differs from every other and has blanks in it.
                const double length = 40.25 + n * 0.75;
                const QString label = n % 7 == 3 ? "(J12)" : (n % 11 == 5 ? "(Bk)" : "");
                d.execute("INSERT INTO ShippedCutItem (CutItemID, CutLen, CutPatternID, ShipLen, JobLegendID, PlotLabel)"
                          " VALUES (?, ?, ?, ?, 51, ?)",
                          {++item, length, pattern, length, label});
            }
        };
        for (int i = 0; i < 70; ++i)
            addPattern(50, 1);
        for (int p = 51; p <= 55; ++p)
            for (int i = 0; i < 4; ++i)
                addPattern(p, 8);
        d.execute("UPDATE \"Order\" SET CutOrderID = 5, Status = 3 WHERE OrderID = ?", {order1->OrderID()});
        order1->Load(order1->OrderID());
        app.ProductGroups().Refresh();
    }

    CutPrintTables tables(int orientation = 0) {
        CutPrintTables t(app);
        t.CutOrderID = 5;
        t.OrderSource = 1;
        t.Orders = std::make_shared<COrdersCollection>(app);
        t.Orders->Add(order1);
        t.ShipOrientation = orientation;
        t.ShippingNotes = "Call the site on arrival.";
        return t;
    }

    // Renders a template on Letter paper to "<template> large<suffix>.pdf" with its
    // PNG pages, and reads it back.
    PdfPages render(const QString& templateName, const QString& title, const QString& suffix = QString()) {
        // Named apart from the small renderings of the other report tests.
        const QString pdf = outputFolder(PLANKORA_REPORTS_OUT) + QFileInfo(templateName).completeBaseName() + " large" + suffix + ".pdf";
        TemplateReportRunner runner(prompter);
        runner.setPageSize(QPageSize(QPageSize::Letter));
        runner.run({inst.program() + templateName, inst.program() + "Plankora Printing.mdb", title, ReportDestination::PdfFile, pdf});
        EXPECT_TRUE(QFileInfo::exists(pdf));
        {
            db::Database p = print();
            lastHtml = renderReport(ReportTemplate::load(inst.program() + templateName), p, title).html;
            p.close();
        }
        return readPdfPages(pdf);
    }

    // The entries of a column of lengths lists, each as it must print whole.
    QStringList entries(const QString& table, const QString& column) {
        static const QRegularExpression separator(QStringLiteral("\\r\\n|\\t *|  +"));
        QStringList out;
        for (const QString& cell : this->column(table, column))
            for (const QString& e : cell.split(separator, Qt::SkipEmptyParts))
                if (!e.trimmed().isEmpty())
                    out << e.trimmed();
        return out;
    }

    // The dealer heads every page, whole; no entry is split over two lines.
    void expectWholeHeadingsAndEntries(const PdfPages& pdf, const QStringList& wholeEntries, const char* what) {
        ASSERT_FALSE(pdf.flowing.isEmpty()) << what;
        for (int page = 0; page < pdf.flowing.size(); ++page) {
            EXPECT_TRUE(pdf.flowing[page].contains(kDealer)) << what << " page " << page + 1 << ": " << pdf.flowing[page].left(300).toStdString();
            EXPECT_TRUE(pdf.flowing[page].contains("2 Dock Street")) << what << " page " << page + 1;
        }
        const QString all = pdf.all();
        for (const QString& e : wholeEntries)
            EXPECT_TRUE(pdf.holds(e)) << what << ": \"" << e.toStdString() << "\" is not printed whole";
        // The length of a cell never ends its line with the next one
        // beginning with the rest: no line ends in a foot mark followed by
        // a line beginning with inches.
        EXPECT_FALSE(QRegularExpression(QStringLiteral("[0-9]'\\n[0-9 /]+\"")).match(all).hasMatch()) << what;
        // Cells end with their text, not with a line break.
        EXPECT_FALSE(lastHtml.contains("<br/></td>")) << what;
    }

    // Every page that lists lengths of a product names it and its SKU.
    void expectNamedOnEveryPage(const PdfPages& pdf, const QString& table) {
        static const QRegularExpression separator(QStringLiteral("\\r\\n|\\t *|  +"));
        for (const Product& p : products) {
            for (const Row& r : rows(table)) {
                if (r.at("ProductID").toInt() != p.id)
                    continue;
                for (const QString& l : r.at("Lengths").toString().split(separator, Qt::SkipEmptyParts))
                    for (int page : pdf.pagesWith(l.trimmed())) {
                        EXPECT_TRUE(pdf.layout[page].contains(p.name)) << table.toStdString() << ": " << p.name.toStdString() << " page " << page + 1;
                        EXPECT_TRUE(pdf.layout[page].contains(p.sku)) << table.toStdString() << ": " << p.sku.toStdString() << " page " << page + 1;
                    }
            }
        }
    }
    CutPrintTables t() { return tables(); }

    std::vector<Product> products;

    QString lastHtml;
    QStringList poLengths;
};

TEST_F(DocumentLayoutTest, CutListKeepsLengthsWholeAndLeavesOutTheLegendOfOneOrder) {
    auto t = tables();
    t.UpdateCutListCustInfo();
    t.UpdateCutListLegend();
    ASSERT_TRUE(t.UpdateCutList(true, "Pull from rack 3."));
    const QStringList cuts = entries("RptCutList", "Lengths");
    ASSERT_EQ(cuts.size(), 70 + 5 * 32);
    const PdfPages pdf = render("rptCutList.rpt", "Cut List");
    if (!pdf.read)
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    EXPECT_GE(pdf.layout.size(), 3);
    expectWholeHeadingsAndEntries(pdf, cuts + column("RptCutList", "Fall") + column("RptCutList", "PullLen"), "cut list");
    expectNamedOnEveryPage(pdf, "RptCutList");
    // A single order has no labels to explain.
    EXPECT_FALSE(pdf.all().contains("Order label"));
    EXPECT_FALSE(pdf.all().contains("Legend"));
}

// A saved cut list of a customer whose address has a city only, for an
// order shipped to a name without an address: no line ends in a stray comma
// and none holds a lone mark. Its falls: one below 0 (its cuts run a hair
// past the piece) reads 0, with no mark; one of two long shares breaks
// between them at most, never inside a length or between a length and its
// mark.
TEST_F(DocumentLayoutTest, FallsAndAddressBlocksPrintCleanly) {
    auto bare = std::make_shared<CCustLocation>(app);
    bare->setCustomerID(customer->CustomerID());
    bare->setName("Millbrook yard");
    bare->BillTo().setStreet("14 Lakeside Drive");
    bare->BillTo().setCity("Millbrook");
    ASSERT_EQ(bare->save(), 0);
    auto o = std::make_shared<COrder>(app);
    o->setNumber("D-1002");
    o->setLocationID(bare->LocationID());
    o->setShipTo("Lakeside lot 4");
    ASSERT_EQ(o->save(), 0);

    auto& d = app.Database();
    d.execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (7, '2026-12-14T09:00:00')");
    d.execute("INSERT INTO OrderLegend (OrderLegendID, Number, OrderID, OrderLabel, ShipDate, ShipTo, CutOrderID)"
              " VALUES (71, 'D-1002', ?, '', '', 'Lakeside lot 4', 7)",
              {o->OrderID()});
    d.execute("INSERT INTO JobLegend (JobLegendID, OrderLegendID, JobLevelLabel, JobLevelName) VALUES (71, 71, '', '')");
    // 96 into 48 and 47.9375 with a kerf of 1/8: a fall of -1/16. 480 into
    // 240 and 45.5: 143' 11 15/16" to stock and 11 15/16" of waste.
    d.execute("INSERT INTO CutPattern (CutPatternID, QtyPulled, PullLen, Waste, PencilTrimWaste, Fall, ProductID, CutOrderID) VALUES"
              " (71, 1, 96, 0, 0, -0.0625, 10, 7), (72, 2, 480, 11.9375, 0, 143.9375, 10, 7)");
    d.execute("INSERT INTO ShippedCutItem (CutItemID, CutLen, CutPatternID, ShipLen, JobLegendID, PlotLabel) VALUES"
              " (701, 48, 71, 48, 71, ''), (702, 47.9375, 71, 47.9375, 71, ''), (703, 240, 72, 240, 71, ''),"
              " (704, 45.5, 72, 45.5, 71, '')");
    d.execute("UPDATE \"Order\" SET CutOrderID = 7, Status = 3 WHERE OrderID = ?", {o->OrderID()});
    o->Load(o->OrderID());

    CutPrintTables t(app);
    t.CutOrderID = 7;
    t.OrderSource = 1;
    t.Orders = std::make_shared<COrdersCollection>(app);
    t.Orders->Add(o);
    t.UpdateCutListCustInfo();
    t.UpdateCutListLegend();
    ASSERT_TRUE(t.UpdateCutList(true, ""));
    EXPECT_EQ(column("RptCutList", "Fall"), QStringList({"0", "11' 11 15/16\"(R) 11 15/16\"(W)"}));
    EXPECT_EQ(column("RptCutListCustInfo", "BillCityStateZip"), QStringList({"Millbrook"}));
    EXPECT_EQ(column("RptCutListCustInfo", "ShipCityStateZip"), QStringList({""}));

    const PdfPages pdf = render("rptCutList.rpt", "Cut List", " marks");
    if (!pdf.read)
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    const QString all = pdf.all();
    const QStringList lines = all.split(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains("Millbrook")) << all.toStdString();
    EXPECT_FALSE(all.contains("Millbrook,"));
    for (const QString& line : lines) {
        EXPECT_FALSE(line == "," || line == "." || line.endsWith(" ,") || line.endsWith(" .")) << line.toStdString();
        // A mark stands whole right behind its length.
        EXPECT_FALSE(line.endsWith("(") || line.startsWith("R)") || line.startsWith("W)") || line.startsWith("(R)") ||
                     line.startsWith("(W)"))
            << line.toStdString();
    }
    EXPECT_TRUE(pdf.holds("11' 11 15/16\"(R)"));
    EXPECT_TRUE(pdf.holds("11 15/16\"(W)"));
    // No length below 0 anywhere.
    EXPECT_FALSE(QRegularExpression("(?<![A-Za-z0-9])-[0-9]").match(all).hasMatch()) << all.toStdString();
    // The row of the first pattern: its pull, its cuts and a fall of 0.
    EXPECT_TRUE(QRegularExpression("8'\\s+4'\\s+3' 11 15/16\"\\s+0\\b").match(all).hasMatch()) << all.toStdString();
}

TEST_F(DocumentLayoutTest, CutListOfTwoOrdersExplainsTheirLabels) {
    writeTwoOrderCut();
    auto t = tables();
    t.CutOrderID = 2;
    t.UpdateCutListLegend();
    ASSERT_TRUE(t.UpdateCutList(true, ""));
    const PdfPages pdf = render("rptCutList.rpt", "Cut List", " two orders");
    if (!pdf.read)
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    for (const char* shown : {"Order label", "(O-1)", "(O-2)", "(JL-2)", "Lakeside-Roof"})
        EXPECT_TRUE(pdf.all().contains(shown)) << shown;
}

TEST_F(DocumentLayoutTest, ShippingTicketRowsGoOnUnderTheirProductOnTheNextPage) {
    for (const auto& [orientation, style] : {std::pair{0, QString(" vertical")}, std::pair{1, QString(" horizontal")}}) {
        for (const QString name : {"rptShipTicketItems.rpt", "rptShipTicketItems Metric.rpt"}) {
            SCOPED_TRACE(name.toStdString() + style.toStdString());
            auto t = tables(orientation);
            ASSERT_TRUE(t.UpdateShippingTicketItems(true));
            const QStringList shipped = entries("RptShipTicket_Items", "Lengths");
            ASSERT_GE(shipped.size(), 70 + 5 * 32);
            const PdfPages pdf = render(name, "Shipping Ticket", style);
            if (!pdf.read) {
                FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
            }
            EXPECT_GE(pdf.layout.size(), orientation == 0 ? 4 : 2);
            expectWholeHeadingsAndEntries(pdf, shipped + column("RptShipTicket_Items", "LinearFeet"), "ticket");
            expectNamedOnEveryPage(pdf, "RptShipTicket_Items");
            if (orientation == 0) {
                EXPECT_TRUE(pdf.all().contains("LVL 9.25 Long (continued)"));
            }
            // Both faxes of the addresses print.
            EXPECT_TRUE(pdf.all().contains("Fax: 555-0101"));
        }
    }
}

TEST_F(DocumentLayoutTest, OnSiteTicketsKeepLengthsWhole) {
    for (const QString name : {"rptShipTicketCutList.rpt", "rptShipTicketCutListLegend.rpt", "rptShipTicketCutList Metric.rpt",
                               "rptShipTicketCutListLegend Metric.rpt"}) {
        SCOPED_TRACE(name.toStdString());
        auto t = tables(1);
        ASSERT_TRUE(t.UpdateShippingTicketCutList());
        const PdfPages pdf = render(name, "Shipping Ticket");
        if (!pdf.read) {
            FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
        }
        expectWholeHeadingsAndEntries(pdf, entries("RptCutList", "Lengths") + entries("RptShipTicket_Items", "Lengths"),
                                      "on-site ticket");
        expectNamedOnEveryPage(pdf, "RptCutList");
        EXPECT_FALSE(pdf.all().contains("Order label"));
    }
}

TEST_F(DocumentLayoutTest, OrderDetailsListEachProductByLength) {
    // Forty-eight items entered in no order of length.
    for (int i = 0; i < 48; ++i) {
        auto item = std::make_shared<COrderDetail>(app);
        item->setProductRef(app.ProductGroups().GetProductByID(i % 2 ? 10 : 11));
        item->setDesiredLength(static_cast<float>(60.25 + ((i * 29) % 48) * 1.5));
        item->setQty(static_cast<int16_t>(i % 5 + 1));
        order1->OrderDetails().Add(item);
    }
    ASSERT_EQ(order1->save(), 0);
    auto t = tables();
    t.UpdateOrderDetails(true);
    const PdfPages pdf = render("OrderDetails.rpt", "Order Details");
    if (!pdf.read)
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    expectWholeHeadingsAndEntries(pdf, column("OrderDetails", "Length"), "order details");
    // Within a product the lengths come shortest first.
    for (const int product : {10, 11}) {
        std::vector<std::pair<float, QString>> lengths;
        for (const Row& r : rows("OrderDetails"))
            if (r.at("ProductID").toInt() == product)
                lengths.emplace_back(r.at("SortLen").toFloat(), r.at("Length").toString());
        std::sort(lengths.begin(), lengths.end());
        const QString all = pdf.all();
        qsizetype at = 0;
        for (const auto& [inches, text] : lengths) {
            const qsizetype next = all.indexOf(text, at);
            EXPECT_GE(next, at) << text.toStdString() << " is out of order";
            at = std::max(at, next);
        }
    }
}

TEST_F(DocumentLayoutTest, PurchaseOrderReportWithoutAVendorLeavesOutTheLabel) {
    // Sixty lines, written as the purchase-order window writes them: a
    // single blank for the vendor and contact it does not have.
    {
        db::Database p = print();
        for (int i = 0; i < 60; ++i) {
            const QString length = t().lengthText(static_cast<float>(100.25 + i * 2.5));
            p.execute("INSERT INTO PODetails (PONumber, Status, DateOrdered, DateExpected, DateReceived, Contact, Vendor, Length,"
                      " Product, ProductNum, ProductGroupID, ProductID, Bundles, NumberOrdered, NumberReceived)"
                      " VALUES ('PO-77', 'Open', '12/14/2026', '', ' ', ' ', ' ', ?, 'LVL 11.25 A', 'LV-51', 1, 51, NULL, ?, '0 ')",
                      {length, QString::number(i % 7 + 1) + " "});
            poLengths << length;
        }
        p.close();
    }
    const PdfPages pdf = render("PO Details.rpt", "Product On Order");
    if (!pdf.read)
        FAIL() << "pdftotext is missing (scripts/install-packages.sh installs it)";
    EXPECT_GE(pdf.layout.size(), 2);
    expectWholeHeadingsAndEntries(pdf, poLengths, "purchase order");
    EXPECT_FALSE(pdf.all().contains("Vendor"));
    EXPECT_FALSE(pdf.all().contains("Contact"));
    EXPECT_TRUE(pdf.all().contains("Purchase Order # PO-77"));
}

// A Current Inventory report of many products: every row lies on a page
// under its product's heading (the heading marked when the product goes on
// from a page before), and each product's column of lengths is headed by
// what its rows hold: lengths, the names of items, or both.
TEST_F(DocumentLayoutTest, InventoryRowsStayUnderTheirHeadingWhichFitsWhatTheyHold) {
    struct Kind {
        int lengths;
        int named;  // of them
    };
    {
        db::Database p = print();
        db::Transaction tx(p);
        for (int product = 1; product <= 160; ++product) {
            // Accessories every seventh product, a length and a name every
            // eleventh, sixty lengths once.
            const Kind kind = product == 90 ? Kind{60, 0} : product % 7 == 0 ? Kind{2, 2} : product % 11 == 0 ? Kind{2, 1} : Kind{1 + product % 4, 0};
            for (int l = 0; l < kind.lengths; ++l) {
                const bool named = l < kind.named;
                p.execute("INSERT INTO CurrentInventoryByLength (ProductGroupID, ProductGroup, ProductID, Product, ProductNum, Available,"
                          " SortLen, LengthName, InStock, Allocated, OrderAt, OnOrder) VALUES (?, ?, ?, ?, ?, 4, ?, ?, 5, 1, 2, 0)",
                          {product % 7 == 0 ? 4 : 1, product % 7 == 0 ? "Joist Accessories" : "Joists", product,
                           product % 7 == 0 ? QString("Squash Blocks %1").arg(product) : QString("Joist %1").arg(product),
                           QString("N-%1").arg(product), named ? 0.0 : 96.0 + 24 * l,
                           named ? QString("SB block %1").arg(l) : t().lengthText(static_cast<float>(96 + 24 * l))});
            }
        }
        tx.commit();
    }
    RenderedReport report;
    {
        db::Database p = print();
        report = renderReport(ReportTemplate::load(inst.program() + "Current Inventory By Length.rpt"), p, "Current Inventory");
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::Letter));
    printer.setPageOrientation(QPageLayout::Landscape);
    const PagedReport pages(report, paintArea(printer));
    EXPECT_GE(pages.pageCount(), 5);

    static const QRegularExpression heading(
        QStringLiteral("^(Joists|Joist Accessories)[ \\x{00A0}]+(Joist|Squash Blocks) (\\d+)[ \\x{00A0}]+\\(N-\\d+\\)( \\(continued\\))?$"));
    int product = 0, headingPage = -1, continued = 0;
    QString header;
    for (const auto& t : pages.texts()) {
        const auto m = heading.match(t.text);
        if (m.hasMatch()) {
            product = m.captured(3).toInt();
            headingPage = t.page;
            continued += m.hasCaptured(4);
            header.clear();
            continue;
        }
        ASSERT_GT(product, 0) << t.text.toStdString();
        EXPECT_EQ(t.page, headingPage) << "a row of product " << product << " lies away from its heading";
        if (header.isEmpty()) {
            header = t.text;
            const QString expected = product % 7 == 0 ? "Item" : product % 11 == 0 ? "Length or item" : "Length";
            EXPECT_EQ(header, expected) << "product " << product;
        }
    }
    EXPECT_EQ(product, 160);
    EXPECT_GE(continued, 1);
}

// The page rules on their own: documents laid out on small pages.
class PageRulesTest : public ::testing::Test {
protected:
    // Lays the HTML out on pages whose body holds so many lines of text.
    PagedReport layOut(const QString& html, double lines) {
        RenderedReport r;
        r.title = "Rules";
        r.printedOn = "12/14/2026";
        r.html = html;
        const QSizeF tall(400 * kDotsPerInch / 96, 1e7);
        const PagedReport probe(r, tall);
        line = probe.texts().front().box.height();
        return PagedReport(r, QSizeF(tall.width(), tall.height() - probe.bodyHeight() + lines * line));
    }
    // The texts of a page, in the order they were laid out.
    static std::vector<PagedReport::PlacedText> onPage(const std::vector<PagedReport::PlacedText>& texts, int page) {
        std::vector<PagedReport::PlacedText> out;
        for (const auto& t : texts)
            if (t.page == page)
                out.push_back(t);
        return out;
    }
    static const PagedReport::PlacedText* find(const std::vector<PagedReport::PlacedText>& texts, const QString& text) {
        for (const auto& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    static QString table(int rows, const std::function<int(int)>& lines, bool headed = true) {
        QString html = "<table width='100%' border='1' cellspacing='0' cellpadding='2'>";
        if (headed)
            html += "<thead><tr bgcolor='#e4e4e4'><th>Product</th><th>Lengths</th></tr></thead>";
        for (int r = 0; r < rows; ++r) {
            QStringList text;
            for (int i = 0; i < lines(r); ++i)
                text << QString("r%1 line %2").arg(r).arg(i);
            html += QString("<tr><td>R%1</td><td>%2</td></tr>").arg(r).arg(text.join("<br/>"));
        }
        return html + "</table>";
    }
    static QString fillers(int count) {
        QString html;
        for (int i = 0; i < count; ++i)
            html += QString("<p style='margin-top: 0; margin-bottom: 0;'>Filler %1</p>").arg(i);
        return html;
    }

    double line = 0;
};

// Rows that fit on a page are never broken; a row taller than a page goes
// on over pages between two of its lines, every page of it named by its
// first cell marked as continued.
TEST_F(PageRulesTest, RowsStayWholeAndLongRowsGoOnUnderTheirName) {
    const PagedReport pages = layOut(table(8, [](int r) { return r == 5 ? 60 : 6 + r; }), 25);
    const auto texts = pages.texts();
    std::map<int, std::set<int>> pagesOfRow;
    int continued = 0;
    static const QRegularExpression lineOf("^r(\\d+) line");
    for (const auto& t : texts) {
        continued += t.text == QString("R5 ") + kContinuedMark;
        const auto m = lineOf.match(t.text);
        if (!m.hasMatch())
            continue;
        const int r = m.captured(1).toInt();
        pagesOfRow[r].insert(t.page);
        const auto page = onPage(texts, t.page);
        EXPECT_TRUE(find(page, QString("R%1").arg(r)) || find(page, QString("R%1 %2").arg(r).arg(kContinuedMark)))
            << t.text.toStdString() << " on page " << t.page + 1 << " without its row's name";
        EXPECT_TRUE(find(page, "Product")) << "page " << t.page + 1 << " has no header row";
    }
    ASSERT_EQ(pagesOfRow.size(), 8u);
    for (const auto& [r, on] : pagesOfRow)
        if (r != 5) {
            EXPECT_EQ(on.size(), 1u) << "row " << r << " is broken";
        }
    EXPECT_GE(pagesOfRow[5].size(), 3u);
    EXPECT_EQ(continued, static_cast<int>(pagesOfRow[5].size()) - 1);
}

// A long table goes on over pages with every row whole, each page as full as
// whole rows make it (the first row of a page would not have fitted at the
// end of the page before), under its heading marked as continued and its
// header row; a row taller than a page in the middle is broken and the rows
// after it go on as before; every row stands once, in order.
TEST_F(PageRulesTest, ALongTableGoesOnOverFullPages) {
    const int rows = 240;
    const PagedReport pages = layOut("<p>Lengths</p>" + table(rows, [](int r) { return r == 100 ? 40 : 1 + (r * 7) % 4; }) +
                                         "<p>Notes after the table</p>",
                                     25);
    const auto texts = pages.texts();
    const double height = pages.bodyHeight();
    // A row: its name's top and its last line's bottom.
    struct Row {
        QString label;
        int page;
        double top, bottom;
    };
    std::vector<Row> all;
    static const QRegularExpression name("^R\\d+( \\(continued\\))?$"), lineOf("^r(\\d+) line");
    for (const auto& t : texts) {
        if (name.match(t.text).hasMatch()) {
            all.push_back({t.text, t.page, t.box.top(), t.box.bottom()});
        } else if (const auto m = lineOf.match(t.text); m.hasMatch()) {
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.back().label.section(' ', 0, 0), QString("R%1").arg(m.captured(1)));
            EXPECT_EQ(all.back().page, t.page) << t.text.toStdString() << " lies away from its row's name";
            all.back().bottom = t.box.bottom();
        }
    }
    ASSERT_GE(all.size(), 2u);
    const double rowSpacing = all[1].top - all[0].bottom;
    QStringList labels;
    for (size_t i = 0; i < all.size(); ++i) {
        const Row& r = all[i];
        labels << r.label;
        if (i == 0 || r.page == all[i - 1].page)
            continue;
        // A new page: its heading and header row above its first row.
        const auto page = onPage(texts, r.page);
        const auto* heading = find(page, QString("Lengths ") + kContinuedMark);
        const auto* header = find(page, "Product");
        ASSERT_TRUE(heading && header) << "page " << r.page + 1;
        EXPECT_LT(heading->box.top(), header->box.top());
        EXPECT_LT(header->box.top(), r.top);
        if (!r.label.endsWith(kContinuedMark)) {
            const Row& before = all[i - 1];
            EXPECT_GT(before.bottom + rowSpacing + (r.bottom - r.top), height - rowSpacing)
                << r.label.toStdString() << " would have fitted on page " << before.page + 1;
        }
    }
    QStringList expected;
    for (int r = 0; r < rows; ++r)
        expected << QString("R%1").arg(r);
    EXPECT_GE(labels.removeAll(QString("R100 ") + kContinuedMark), 1);
    EXPECT_EQ(labels, expected);
    EXPECT_TRUE(find(texts, "Notes after the table"));
}

// A heading that fits at the foot of a page, above a table whose header row
// and first row do not, goes to the next page with them. A table of at most
// a quarter of a page goes there whole.
TEST_F(PageRulesTest, AHeadingAtTheFootOfAPageGoesWithItsFirstRow) {
    const QString heading = "<p style='margin-top: 0; margin-bottom: 0;'><b>Joist Accessories</b> Squash Blocks (404)</p>";
    struct Case {
        const char* what;
        int rows;
        double pageLines;
        int linesLeft;  // after the fillers
    };
    for (const Case& c : {Case{"a long table", 40, 25, 2}, Case{"a short table", 4, 40, 5}}) {
        SCOPED_TRACE(c.what);
        // The fillers leave so many lines at the foot of the first page.
        const int count = static_cast<int>(std::floor(c.pageLines)) - c.linesLeft;
        const PagedReport pages = layOut(fillers(count) + heading + table(c.rows, [](int) { return 1; }), c.pageLines);
        const auto texts = pages.texts();
        const auto* lastFiller = find(texts, QString("Filler %1").arg(count - 1));
        const auto* head = find(texts, "Joist Accessories Squash Blocks (404)");
        const auto* header = find(texts, "Product");
        const auto* first = find(texts, "R0");
        const auto* last = find(texts, QString("R%1").arg(c.rows - 1));
        ASSERT_TRUE(lastFiller && head && header && first && last);
        EXPECT_EQ(lastFiller->page, 0);
        // The heading alone would have fitted there.
        EXPECT_LE(lastFiller->box.bottom() + head->box.height(), pages.bodyHeight());
        EXPECT_EQ(head->page, 1);
        EXPECT_EQ(header->page, 1);
        EXPECT_EQ(first->page, 1);
        if (c.rows < 10) {
            EXPECT_EQ(last->page, 1) << "the short table is broken";
        }
    }
}

}  // namespace
}  // namespace plankora::test
