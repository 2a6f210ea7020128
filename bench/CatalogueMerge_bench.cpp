// The catalogue merge at a start, on a catalogue ten times the shipped
// sample's size, on a dealer file and on the test server (when
// PLANKORA_TEST_SERVER names one), each beside its limit in the same run:
// - the first start that adds everything, beside the bare inserts of the
//   dealer rows it wrote, in one transaction of statements prepared once;
// - a start that finds nothing to change (what every later start of
//   Plankora costs), beside a fixed 50 ms.

#include "Clocks.h"
#include "DriverOf.h"

#include "core/schema/Schema.h"
#include "core/testsupport/TestServer.h"
#include "tools/glossmend/TranslationMerge.h"
#include "tools/stockmend/CatalogueMerge.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace plankora;
using bench::msSince;
using bench::threadCpuMs;

namespace {

// Only the divisor of the reported ratio; a run that exceeds it still completes.
constexpr double kNothingNewLimitMs = 50;

// The sample, copied `copies` times with maker keys and names of their own.
std::vector<glossmend::CatalogueTable> enlargedSample(int copies) {
    const auto sample = glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE);
    // Distance between copies for each key column. A column has the same step in the tables that
    // use this map, so keys and the references to them move together: VLSGroupID 7 becomes 3007 in
    // copy 3. Copies stay apart only while the sample's own keys span less than the step.
    const QHash<QString, int> keyStep{{"ProdTypeTranslationID", 100}, {"VLSGroupID", 1000}, {"ProductJoinField", 1000},
                                      {"AccessoryGroupTranslationID", 1000}, {"MiscAccessoryGroupTranslationID", 1000},
                                      {"VelstronID", 10000}};
    const QStringList named{"Name", "VelstronLabel", "VelstronGroupID"};
    std::vector<glossmend::CatalogueTable> out;
    for (const auto& t : sample) {
        glossmend::CatalogueTable big{t.table, t.columns, {}};
        // This table is taken over once, whatever the number of copies.
        const int times = t.table == "ADDKVOInfo" ? 1 : copies;
        for (int k = 0; k < times; ++k)
            for (auto row : t.rows) {
                for (int c = 0; c < t.columns.size(); ++c) {
                    const QString& column = t.columns[c];
                    // Copy 0 is the sample unchanged, and a null stays null in later copies
                    // instead of turning into a number or a bare suffix.
                    if (row[c].isNull() || k == 0)
                        continue;
                    // Has to come before the keyStep test, which also knows VelstronID. Here the
                    // value is extended as text, so 12 becomes 12-2 in copy 2, while in other
                    // tables it becomes 20012.
                    if (t.table == "ADDHangerTranslation" && column == "VelstronID")
                        row[c] = row[c].toString() + QString("-%1").arg(k);
                    else if (keyStep.contains(column))
                        row[c] = row[c].toLongLong() + k * keyStep[column];
                    else if (named.contains(column))
                        row[c] = row[c].toString() + QString(" #%1").arg(k);
                }
                big.rows.push_back(row);
            }
        out.push_back(std::move(big));
    }
    return out;
}

// Built on the first call and shared by the later ones. That first call comes from the Catalogue
// constructor, before a clock is started.
const std::vector<glossmend::CatalogueTable>& bigCatalogue() {
    static const auto tables = enlargedSample(10);
    return tables;
}

// A new dealer database on the engine and a translation file holding the
// catalogue, not merged yet.
struct Catalogue {
    // Members are destroyed in reverse order, so the folder and the scratch server database
    // outlive the database objects declared after them. Keep this order.
    QTemporaryDir dir;
    std::optional<test::ScratchServerDatabase> server;
    db::Database dealer;
    db::Database translation;

    explicit Catalogue(test::Engine where) {
        if (where == test::Engine::Server) {
            server.emplace();
            dealer = schema::createDatabase(schema::Kind::Dealer, db::DatabaseLocation::onServer(server->address()));
        } else {
            dealer = schema::createDatabase(schema::Kind::Dealer, dir.filePath("Plankora.mdb"));
        }
        translation = schema::createDatabase(schema::Kind::Translation, dir.filePath("XltProd.stm"));
        // Only carries the enlarged catalogue into translation through the merge below; the object
        // ends with the constructor.
        auto update = schema::createDatabase(schema::Kind::Translation, dir.filePath("ProdXLT.stm"));
        glossmend::writeCatalogue(update, bigCatalogue());
        glossmend::MergeTranslationTables(translation, update);
    }
};

// The dealer tables a merge adds rows to, parents first.
const QStringList kMergedTables{"ProductGroups", "Products", "Lengths", "CatalogueLink", "CatalogueLinked"};

// Values in a row stand in the order of columns, which insertBare relies on when it binds them by
// position.
struct TableRows {
    QString table;
    QStringList columns;
    std::vector<QVariantList> rows;
};

// The tables come out in the order of kMergedTables. Two reads can therefore be compared index by
// index, and a later insert meets parents before the rows that refer to them.
std::vector<TableRows> readTables(db::Database& d) {
    std::vector<TableRows> out;
    for (const QString& table : kMergedTables) {
        QSqlQuery q(bench::driverOf(d));
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(table)))
            throw std::runtime_error(q.lastError().text().toStdString());
        TableRows t{table, {}, {}};
        // Taken from the executed query, so the column names are known even when the table has no
        // rows.
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            t.columns << record.fieldName(i);
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < record.count(); ++i)
                row << q.value(i);
            t.rows.push_back(std::move(row));
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Turns a row into one comparable text. The separator keeps the cells "ab", "c" apart from "a",
// "bc", and the marker keeps a null apart from an empty text.
QString rowText(const QVariantList& row) {
    QStringList parts;
    for (const auto& v : row)
        parts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return parts.join(QChar(0x1f));
}

// The rows of after that before does not hold.
std::vector<TableRows> added(const std::vector<TableRows>& before, std::vector<TableRows> after) {
    // Pairs tables by index, so both arguments must come from readTables. Rows are matched on
    // their whole text, and a set lookup avoids comparing each row with all the earlier ones.
    for (size_t i = 0; i < after.size(); ++i) {
        QSet<QString> had;
        for (const auto& row : before[i].rows)
            had.insert(rowText(row));
        std::erase_if(after[i].rows, [&](const QVariantList& row) { return had.contains(rowText(row)); });
    }
    return after;
}

// The limit of a first start: the same rows written bare through QtSql in
// one transaction, each table's INSERT prepared once.
void insertBare(db::Database& d, const std::vector<TableRows>& tables) {
    // A copy of a QSqlDatabase refers to the same connection, so the transaction covers the
    // queries made from it below.
    QSqlDatabase connection = bench::driverOf(d);
    if (!connection.transaction())
        throw std::runtime_error(connection.lastError().text().toStdString());
    for (const auto& t : tables) {
        if (t.rows.empty())
            continue;
        QStringList marks, columns;
        for (const QString& column : t.columns) {
            marks << QStringLiteral("?");
            columns << d.quoteName(column);
        }
        QSqlQuery q(connection);
        // Three columns give VALUES (?, ?, ?). The statement is prepared once per table and only
        // its values change from row to row.
        if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.table, columns.join(", "), marks.join(", "))))
            throw std::runtime_error(q.lastError().text().toStdString());
        for (const auto& row : t.rows) {
            for (int i = 0; i < row.size(); ++i)
                q.bindValue(i, row[i]);
            if (!q.exec())
                throw std::runtime_error(q.lastError().text().toStdString());
        }
    }
    // The commit belongs to the measured work, because the caller stops its clocks after this
    // function returns.
    if (!connection.commit())
        throw std::runtime_error(connection.lastError().text().toStdString());
}

// On true the benchmark is already marked as skipped, and the caller has to return before entering
// its loop.
bool skippedWithoutServer(benchmark::State& state, test::Engine where) {
    if (where == test::Engine::Server && !test::testServer()) {
        state.SkipWithError("skipped: no test server (PLANKORA_TEST_SERVER)");
        return true;
    }
    return false;
}

// Each iteration needs two fresh catalogues: one is merged and compared with its earlier state to
// find the added rows, the other receives those same rows through insertBare.
void BM_CatalogueMergeFirstStart(benchmark::State& state, test::Engine where) {
    if (skippedWithoutServer(state, where))
        return;
    double merged = 0, limit = 0, mergedCpu = 0, limitCpu = 0;
    size_t rows = 0;
    for (auto _ : state) {
        try {
            std::vector<TableRows> written;
            {
                // The inner block destroys this catalogue before the second one is made; only the
                // rows in written outlive it.
                Catalogue c(where);
                const auto before = readTables(c.dealer);
                // Started after the set-up and the first read, so neither is counted. The second
                // read likewise comes after both clocks have been read.
                const auto start = std::chrono::steady_clock::now();
                const double cpu = threadCpuMs();
                benchmark::DoNotOptimize(stockmend::CatalogueMerge(c.dealer, c.translation).Run());
                mergedCpu += threadCpuMs() - cpu;
                const double took = msSince(start);
                merged += took;
                // The benchmarks are registered with UseManualTime, so this is the time the
                // library reports. It expects seconds: 250 ms is passed as 0.25.
                state.SetIterationTime(took / 1000.0);
                written = added(before, readTables(c.dealer));
            }
            // Reset in each iteration, so the counter gives the rows of the last one and not a
            // sum.
            rows = 0;
            for (const auto& t : written)
                rows += t.rows.size();
            Catalogue again(where);
            const auto start = std::chrono::steady_clock::now();
            const double cpu = threadCpuMs();
            insertBare(again.dealer, written);
            limitCpu += threadCpuMs() - cpu;
            limit += msSince(start);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["dealer_rows"] = static_cast<double>(rows);
    state.counters["merge_ms"] = merged / n;
    state.counters["limit_ms"] = limit / n;
    // Above 1 the merge was slower than the bare inserts: 300 ms against 200 ms gives 1.5. The
    // guard covers a run stopped before a limit was measured.
    state.counters["ratio"] = limit > 0 ? merged / limit : 0;
    state.counters["cpu_ratio"] = limitCpu > 0 ? mergedCpu / limitCpu : 0;
}

void BM_CatalogueMergeNothingNew(benchmark::State& state, test::Engine where) {
    if (skippedWithoutServer(state, where))
        return;
    // Held by pointer so that it can be built inside the try block and still live through the
    // loop.
    std::unique_ptr<Catalogue> c;
    try {
        c = std::make_unique<Catalogue>(where);
        // This untimed run adds the rows, so that the timed runs on the same two databases find
        // them present.
        stockmend::CatalogueMerge(c->dealer, c->translation).Run();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    double took = 0, cpuTook = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpu = threadCpuMs();
        benchmark::DoNotOptimize(stockmend::CatalogueMerge(c->dealer, c->translation).Run());
        cpuTook += threadCpuMs() - cpu;
        const double ms = msSince(start);
        took += ms;
        state.SetIterationTime(ms / 1000.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["merge_ms"] = took / n;
    state.counters["cpu_ms"] = cpuTook / n;
    state.counters["limit_ms"] = kNothingNewLimitMs;
    // The average run over the limit: 25 ms gives 0.5.
    state.counters["ratio"] = took / n / kNothingNewLimitMs;
}

}  // namespace

// With manual time the library would choose the number of runs from the merge alone, without the
// costly set-up; the fixed count bounds the whole.
BENCHMARK_CAPTURE(BM_CatalogueMergeFirstStart, File, test::Engine::File)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_CatalogueMergeFirstStart, Server, test::Engine::Server)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
// More runs are affordable here, as the databases are built once and not per iteration.
BENCHMARK_CAPTURE(BM_CatalogueMergeNothingNew, File, test::Engine::File)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_CatalogueMergeNothingNew, Server, test::Engine::Server)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
