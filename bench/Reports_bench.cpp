// Long documents to PDF, through the shipped templates and the report
// layer, offscreen, each at a small and a big size: the Current Inventory
// report of 2,000 and 20,000 products, cut lists of 500 and 2,000 lines, and
// the cut and purchase histories of a big dealer (2,000 and 20,000 rows).
// Run by hand, never by ctest, on a Release build:
//   build/bench/plankora_reports_bench
//
// The fills of the report tables from a dealer database come first: the
// Current Inventory of 2,000 and 20,000 stock lengths and the cut history by
// customer of 2,000 and 20,000 rows, timed alone (the dealer database is
// made beforehand), the fastest of five runs. On the big size
// per_row_ratio is the time per row over that of the small size; a fill
// grows with its rows alone, so it stays under 1.2.
//
// Every run fills the print database afresh (not timed) and writes the PDF
// the way the program does (the runner, its work off the GUI thread). The
// time is the processor time of the whole process, which other work on a
// shared machine does not stretch (wall_ms beside it). Counters: rows and
// ms_per_row; on the big size per_row_ratio, the time per row at the big
// size over the small one (limit 2); pdf_writes, the writes made into the
// PDF file (it is written in large blocks); limit_ratio, a time against its limit
// (under 1 passes): the inventory at 2,000 products against 1 s and at
// 20,000 against 12 times its time at 2,000, the cut list of 2,000 lines
// against 1.5 s.

#include "Clocks.h"
#include "core/context/Prompter.h"
#include "core/db/Database.h"
#include "core/schema/Schema.h"
#include "core/text/LengthText.h"
#include "model/testsupport/DealerWorkload.h"
#include "reports/ReportRunner.h"
#include "reports/ReportTables.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QPageSize>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>

using namespace plankora;

namespace {

// The runs ask nothing; a box would be a failure to see.
class NoQuestions : public Prompter {
public:
    void message(const QString& text, const QString&, Icon) override { qFatal("%s", qPrintable(text)); }
    Answer ask(const QString& text, const QString&, Buttons, Icon) override { qFatal("%s", qPrintable(text)); }
    bool unexpectedError(const QString&, const QString& info, bool) override { qFatal("%s", qPrintable(info)); }
};

QString templatePath(const QString& name) { return QStringLiteral(PLANKORA_STAGE_DIR "/") + name; }

// A cut list of so many lines: products of 250 patterns each, every
// pattern cutting its piece into a few lengths, a fall split between stock
// and waste on every third.
void fillCutList(db::Database& print, int lines) {
    print.execute(QStringLiteral("INSERT INTO OperatorInfo (Company, Address1, CityStateZip) VALUES"
                                 " ('Harbour Lumber', '2 Dock Street', 'Eastport, ME 04631')"));
    print.execute(QStringLiteral("INSERT INTO RptCutListCustInfo (Customer, BillAddress, BillCityStateZip, OrderID, OrderNumber,"
                                 " ShipDate, ShipTo, ShipStreet, ShipCityStateZip) VALUES ('Northwood Builders', '14 Lakeside Drive',"
                                 " 'Millbrook, ME 04462', 1, 'D-1001', '12/18/2026', 'Lakeside lot 4', '', '')"));
    db::Transaction t(print);
    for (int i = 0; i < lines; ++i) {
        const int product = i / 250 + 1;
        QStringList cuts;
        for (int c = 0; c <= i % 5; ++c)
            cuts << QStringLiteral("%1' %2 %3/16\"(O-1) (J%4)").arg(3 + (i + c) % 14).arg((i * 7 + c) % 12).arg(1 + c * 2).arg(c + 1);
        const QString fall = i % 3 == 0 ? QStringLiteral("11'(R) 11 9/16\"(W)") : QStringLiteral("%1 3/4\"(W)").arg(i % 11);
        print.execute(QStringLiteral("INSERT INTO RptCutList (ProductGroupID, ProductID, IsKVO, Product, ProductSKU, CutDate,"
                                     " QtyPulled, PullLen, Fall, SortLen, Lengths, PulledLF, ShippedLF, OffcutLF)"
                                     " VALUES (1, ?, 1, ?, ?, '2026-12-14', ?, ?, ?, ?, ?, '1,200''', '1,150''', '50''')"),
                      {product, QStringLiteral("LVL 1-3/4x11-7/8 #%1").arg(product), QStringLiteral("LV-%1").arg(product),
                       i % 9 + 1, QStringLiteral("%1' 0\"").arg(16 + i % 5 * 4), fall, 192 + i % 5 * 48,
                       QStringLiteral("  ") + cuts.join(QStringLiteral("\t\t  ")) + QStringLiteral("\t\t  ")});
    }
    t.commit();
}

// The Current Inventory report of so many products, one to three stock
// lengths each.
void fillInventory(db::Database& print, int products) {
    print.execute(QStringLiteral("INSERT INTO OperatorInfo (Company) VALUES ('Harbour Lumber')"));
    db::Transaction t(print);
    for (int p = 1; p <= products; ++p)
        for (int l = 0; l <= p % 3; ++l)
            print.execute(QStringLiteral("INSERT INTO CurrentInventoryByLength (ProductGroupID, ProductGroup, ProductID, Product,"
                                         " ProductNum, Available, SortLen, LengthName, InStock, Allocated, OrderAt, OnOrder)"
                                         " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 2, 0)"),
                          {p / 200 + 1, QStringLiteral("Group %1").arg(p / 200 + 1), p, QStringLiteral("Joist %1").arg(p),
                           QStringLiteral("J-%1").arg(p), 10 + l, 144 + 48 * l, QStringLiteral("%1' 0\"").arg(12 + 4 * l),
                           10 + l});
    t.commit();
}

// The cut history by customer of so many rows: fifty customers of two
// locations, monthly periods, forty products of five cut lengths.
void fillCutHistory(db::Database& print, int rows) {
    print.execute(QStringLiteral("INSERT INTO OperatorInfo (Company) VALUES ('Harbour Lumber')"));
    db::Transaction t(print);
    for (int i = 0; i < rows; ++i) {
        const int customer = i * 50 / rows + 1, product = i % 40 + 1, month = i / 200 % 60;
        print.execute(QStringLiteral("INSERT INTO CutHistoryByCustomer (CustomerName, LocationName, ProductGroupID, ProductGroup,"
                                     " ProductID, Product, ProductNum, FormattedDateGroup, CutLength, LengthInInches, DatePeriod,"
                                     " Quantity) VALUES (?, ?, 1, 'Joists', ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {QStringLiteral("Builder %1").arg(customer, 3, 10, QLatin1Char('0')),
                       QStringLiteral("Yard %1").arg(i % 2 + 1), product, QStringLiteral("Joist %1").arg(product),
                       QStringLiteral("J-%1").arg(product), QDate(2021, 1, 1).addMonths(month).toString(QStringLiteral("MMMM, yyyy")),
                       QStringLiteral("%1' %2\"").arg(4 + i % 5 * 2).arg(i % 12), 48 + i % 5 * 24 + i % 12,
                       QDate(2021, 1, 1).addMonths(month), 1 + i % 17});
    }
    t.commit();
}

// The purchase history by vendor of so many rows: twelve vendors, monthly
// periods, sixty products of three stock lengths.
void fillPurchaseHistory(db::Database& print, int rows) {
    print.execute(QStringLiteral("INSERT INTO OperatorInfo (Company) VALUES ('Harbour Lumber')"));
    db::Transaction t(print);
    for (int i = 0; i < rows; ++i) {
        const int product = i % 60 + 1, month = i / 180 % 60;
        print.execute(QStringLiteral("INSERT INTO PurchaseHistoryByVendor (Vendor, ProductGroupID, ProductGroup, ProductID, Product,"
                                     " ProductNum, Length, SortLen, TotalReceived, FormattedDateGroup, DateGroup)"
                                     " VALUES (?, 1, 'Joists', ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {QStringLiteral("Timber Co %1").arg(i % 12 + 1), product, QStringLiteral("Joist %1").arg(product),
                       QStringLiteral("J-%1").arg(product), QStringLiteral("%1'").arg(16 + i % 3 * 4), 192 + i % 3 * 48,
                       10 + i % 40, QDate(2021, 1, 1).addMonths(month).toString(QStringLiteral("MMMM, yyyy")),
                       QDate(2021, 1, 1).addMonths(month)});
    }
    t.commit();
}

struct Written {
    double seconds = 0;  // processor time
    double wallSeconds = 0;
    long writes = -1;  // the writes made into the PDF file
};

// Fills a new print database and writes the document to PDF; the time of
// the writing alone.
template <typename Fill>
Written writeDocument(const QString& templateName, const QString& title, Fill&& fill) {
    QTemporaryDir dir;
    const QString printPath = dir.filePath(QStringLiteral("Plankora Printing.mdb"));
    {
        db::Database print = schema::createDatabase(schema::Kind::Print, printPath);
        fill(print);
        print.close();
    }
    NoQuestions prompter;
    reports::TemplateReportRunner runner(prompter);
    runner.setPageSize(QPageSize(QPageSize::Letter));
    // Asked before each write into the file: it counts them.
    auto writes = std::make_shared<std::atomic<long>>(0);
    runner.setWriteFault([writes](const QString&, qint64) {
        ++*writes;
        return 0;
    });
    const auto start = std::chrono::steady_clock::now();
    const double cpu = bench::processCpuMs();
    runner.run({templatePath(templateName), printPath, title, reports::ReportDestination::PdfFile,
                dir.filePath(QStringLiteral("out.pdf"))});
    return {(bench::processCpuMs() - cpu) / 1000.0, bench::msSince(start) / 1000.0, writes->load()};
}

// Seconds per row by document and size.
std::map<int, double>& perRow(int document) {
    static std::map<int, std::map<int, double>> all;
    return all[document];
}
std::map<int, double>& secondsAt(int document) {
    static std::map<int, std::map<int, double>> all;
    return all[document];
}

void report(benchmark::State& state, int document, int rows, const Written& written) {
    const double seconds = written.seconds;
    state.SetIterationTime(seconds);
    perRow(document)[rows] = seconds / rows;
    secondsAt(document)[rows] = seconds;
    state.counters["rows"] = rows;
    state.counters["ms_per_row"] = seconds * 1000 / rows;
    state.counters["wall_ms"] = written.wallSeconds * 1000;
    if (written.writes >= 0)
        state.counters["pdf_writes"] = static_cast<double>(written.writes);
    const auto& sizes = perRow(document);
    if (sizes.size() == 2 && rows == sizes.rbegin()->first)
        state.counters["per_row_ratio"] = sizes.rbegin()->second / sizes.begin()->second;
}

enum Document { CutList, Inventory, CutHistory, PurchaseHistory, InventoryFill, CutHistoryFill };

// A dealer database made for a fill, and the print database it fills.
struct FillFixture {
    QTemporaryDir dir;
    db::Database dealer = schema::createDatabase(schema::Kind::Dealer, dir.filePath(QStringLiteral("Plankora.mdb")));
    db::Database print = schema::createDatabase(schema::Kind::Print, dir.filePath(QStringLiteral("Plankora Printing.mdb")));
};

// Times one fill: the fastest of five runs on the same databases (each
// empties its table and fills it again), which a shared machine's other
// work disturbs least. The rows it wrote are the print table's.
template <typename Fill>
void timeFill(benchmark::State& state, int document, FillFixture& f, const QString& table, Fill&& fill) {
    reports::ReportTables tables(f.dealer, f.print, OutputUnitType(4, 1));
    Written fastest{1e9, 1e9};
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = bench::processCpuMs();
        if (!fill(tables))
            state.SkipWithError("the fill found no rows");
        fastest.seconds = std::min(fastest.seconds, (bench::processCpuMs() - cpu) / 1000.0);
        fastest.wallSeconds = std::min(fastest.wallSeconds, bench::msSince(start) / 1000.0);
    }
    const int rows = f.print.openRecordset(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table), {}, db::RecordsetType::Snapshot)
                         .value(0)
                         .toInt();
    report(state, document, rows, fastest);
}

// The Current Inventory of so many stock lengths, three a product, two in
// three of them without a name (their length is written as text).
void BM_InventoryFill(benchmark::State& state) {
    const int lengths = static_cast<int>(state.range(0));
    for (auto _ : state) {
        FillFixture f;
        test::fillDealerDatabase(f.dealer, {50, 50, 100, lengths / 3});
        f.dealer.execute(QStringLiteral("UPDATE Lengths SET Name = '' WHERE LengthsID % 3 <> 0"));
        timeFill(state, InventoryFill, f, QStringLiteral("CurrentInventoryByLength"),
                 [](reports::ReportTables& t) { return t.FillCurrentInventory(reports::kCurrentInventorySince); });
    }
}

// The cut history by customer, by month, of so many rows: forty products,
// fifty locations.
void BM_CutHistoryFill(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        FillFixture f;
        test::fillDealerDatabase(f.dealer, {50, 50, 100, 40});
        std::vector<qint64> products, locations;
        for (qint64 i = 1; i <= 40; ++i)
            products.push_back(i);
        for (qint64 i = 1; i <= 50; ++i)
            locations.push_back(i);
        test::fillCutHistory(f.dealer, rows, products, locations);
        using T = reports::ReportTables;
        timeFill(state, CutHistoryFill, f, QStringLiteral("CutHistoryByCustomer"), [](T& t) {
            return t.FillCutHistory({QDate(2021, 1, 1), QDate(2025, 12, 31), QStringLiteral("m")}, T::CustomerMode::With,
                                    T::ReportSort::ByCustomer, T::CutSort::ByRank);
        });
    }
}

void BM_InventoryPdf(benchmark::State& state) {
    const int products = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Written written = writeDocument(QStringLiteral("Current Inventory By Length.rpt"), QStringLiteral("Current Inventory"),
                                              [&](db::Database& p) { fillInventory(p, products); });
        report(state, Inventory, products, written);
        if (products == 2000)
            state.counters["limit_ratio"] = written.seconds / 1.0;
        else if (secondsAt(Inventory).count(2000))
            state.counters["limit_ratio"] = written.seconds / (12 * secondsAt(Inventory)[2000]);
    }
}

void BM_CutListPdf(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Written written =
            writeDocument(QStringLiteral("rptCutList.rpt"), QStringLiteral("Cut List"), [&](db::Database& p) { fillCutList(p, lines); });
        report(state, CutList, lines, written);
        if (lines == 2000)
            state.counters["limit_ratio"] = written.seconds / 1.5;
    }
}

void BM_CutHistoryPdf(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Written written = writeDocument(QStringLiteral("CutHistoryWithCustomersByCustomer.rpt"), QStringLiteral("Cut History"),
                                              [&](db::Database& p) { fillCutHistory(p, rows); });
        report(state, CutHistory, rows, written);
    }
}

void BM_PurchaseHistoryPdf(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const Written written = writeDocument(QStringLiteral("PurchaseHistoryByVendor.rpt"), QStringLiteral("Purchase History"),
                                              [&](db::Database& p) { fillPurchaseHistory(p, rows); });
        report(state, PurchaseHistory, rows, written);
    }
}

}  // namespace

BENCHMARK(BM_InventoryFill)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CutHistoryFill)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InventoryPdf)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CutListPdf)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CutHistoryPdf)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PurchaseHistoryPdf)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    // Fonts and the PDF writer get ready once, before any run is timed.
    writeDocument(QStringLiteral("rptCutList.rpt"), QStringLiteral("Cut List"), [](db::Database& p) { fillCutList(p, 10); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
