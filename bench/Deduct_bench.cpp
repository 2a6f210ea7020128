// Deduction of a large cut plan into a real dealer database, in one
// transaction: 30 products, one busier than the others, their cut items
// spread over ten orders that also ship whole hangers. Two sizes: 350
// patterns (120 cut items on the busiest product, 20 on each of the others)
// and 2,000 (694 and 114). Each run makes a fresh database and plan (not
// timed) and deducts it: on the dealer database as a file (File) and on a
// PostgreSQL server (Server), when PLANKORA_TEST_SERVER names one.
//
// Beside each deduction, in the same run, its limit: the rows the deduction
// added, changed and deleted (found by comparing every table before and
// after it), written into a second database made the same way, in one
// transaction, through plain QSqlQuery statements each prepared once (one
// per table and kind of write). The counters give both times and their
// ratio: deduct_ms / limit_ms, and the same in CPU time of the thread
// (cpu_ratio), which on a file says more than the wall time when the
// machine is busy with other work.
//
// The deduction is the longest write of the program: another workstation's
// save waits for it, up to the write wait (db::kWriteWaitMs). The counter
// "of_write_wait" is one deduction's time as a share of that wait.

#include "cutting/CCutEngine.h"
#include "cutting/testsupport/DeductWorkload.h"
#include "core/context/COperator.h"
#include "core/db/Database.h"
#include "core/testsupport/TestInstallation.h"
#include "core/testsupport/TestServer.h"
#include "model/ModelContext.h"

#include "Clocks.h"
#include "DriverOf.h"

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace plankora;
using bench::msSince;
using bench::threadCpuMs;

namespace {

class SilentPrompter : public Prompter {
public:
    void message(const QString& text, const QString&, Icon) override { told = text; }
    Answer ask(const QString&, const QString&, Buttons, Icon) override { return Answer::Cancel; }
    bool unexpectedError(const QString&, const QString&, bool) override { return false; }
    QString told;
};

// Every row of one table as plain QSqlQuery reads it, under its key: the
// first column when that tells the rows apart, else the whole row.
struct TableRows {
    QString table;                  // quoted as the database keeps it
    QStringList columns;            // quoted likewise
    bool keyed = true;
    std::map<QString, QVariantList> rows;
};

QString keyText(const QVariantList& values) {
    QStringList parts;
    for (const QVariant& v : values)
        parts << (v.isNull() ? QStringLiteral("<null>") : v.toString());
    return parts.join(QLatin1Char('\x1f'));
}

std::vector<TableRows> readAll(db::Database& d) {
    std::vector<TableRows> tables;
    for (const QString& name : d.tableNames()) {
        TableRows t;
        t.table = d.quoteName(name);
        QSqlQuery q(bench::driverOf(d));
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT * FROM %1").arg(t.table)))
            throw std::runtime_error(q.lastError().text().toStdString());
        const QSqlRecord record = q.record();
        for (int i = 0; i < record.count(); ++i)
            t.columns << db::quoteIdentifier(record.fieldName(i));
        std::vector<QVariantList> all;
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < record.count(); ++i)
                row << q.value(i);
            all.push_back(row);
        }
        for (const auto& row : all)
            if (!t.rows.emplace(keyText({row.value(0)}), row).second)
                t.keyed = false;
        if (!t.keyed) {
            t.rows.clear();
            for (const auto& row : all)
                t.rows.emplace(keyText(row), row);
        }
        tables.push_back(std::move(t));
    }
    return tables;
}

// What a deduction wrote into one table.
struct TableWrites {
    TableRows shape;  // table and columns; no rows
    std::vector<QVariantList> inserted, updated, deleted;
    size_t count() const { return inserted.size() + updated.size() + deleted.size(); }
};

std::vector<TableWrites> writesBetween(const std::vector<TableRows>& before, const std::vector<TableRows>& after) {
    std::vector<TableWrites> writes;
    for (size_t i = 0; i < after.size(); ++i) {
        const TableRows& was = before.at(i);
        const TableRows& is = after[i];
        TableWrites w;
        w.shape.table = is.table;
        w.shape.columns = is.columns;
        w.shape.keyed = is.keyed && was.keyed;
        for (const auto& [key, row] : is.rows) {
            const auto old = was.rows.find(key);
            if (old == was.rows.end())
                w.inserted.push_back(row);
            else if (w.shape.keyed && old->second != row)
                w.updated.push_back(row);
        }
        for (const auto& [key, row] : was.rows)
            if (is.rows.count(key) == 0)
                w.deleted.push_back(row);
        if (w.count() > 0)
            writes.push_back(std::move(w));
    }
    return writes;
}

size_t rowsWritten(const std::vector<TableWrites>& writes) {
    size_t n = 0;
    for (const auto& w : writes)
        n += w.count();
    return n;
}

// The history first, parents before the rows that refer to them; the
// tables the deduction changes rows of after it.
int replayRank(const QString& quotedTable) {
    static const QStringList order{"cutorder", "orderlegend", "joblegend", "cutpattern", "shippedcutitem", "lengths"};
    QString plain = quotedTable;
    plain.remove(QLatin1Char('"'));
    const int at = order.indexOf(plain.toLower());
    return at < 0 ? static_cast<int>(order.size()) : at;
}

// Writes the rows in one transaction, each kind of statement prepared once.
void replay(db::Database& d, std::vector<TableWrites> writes) {
    std::stable_sort(writes.begin(), writes.end(),
                     [](const TableWrites& a, const TableWrites& b) { return replayRank(a.shape.table) < replayRank(b.shape.table); });
    QSqlDatabase connection = bench::driverOf(d);
    auto run = [](QSqlQuery& q, const QVariantList& values) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    };
    auto prepared = [&connection](const QString& sql) {
        QSqlQuery q(connection);
        if (!q.prepare(sql))
            throw std::runtime_error(q.lastError().text().toStdString());
        return q;
    };
    if (!connection.transaction())
        throw std::runtime_error(connection.lastError().text().toStdString());
    for (const TableWrites& w : writes) {
        const QStringList& columns = w.shape.columns;
        if (!w.deleted.empty()) {
            QStringList match;
            for (const QString& c : w.shape.keyed ? columns.mid(0, 1) : columns)
                match << c + QStringLiteral(" IS NOT DISTINCT FROM ?");
            QSqlQuery q = prepared(QStringLiteral("DELETE FROM %1 WHERE %2").arg(w.shape.table, match.join(QStringLiteral(" AND "))));
            for (const auto& row : w.deleted)
                run(q, w.shape.keyed ? row.mid(0, 1) : row);
        }
        if (!w.updated.empty()) {
            QStringList sets;
            for (const QString& c : columns.mid(1))
                sets << c + QStringLiteral(" = ?");
            QSqlQuery q = prepared(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?").arg(w.shape.table, sets.join(QStringLiteral(", ")), columns[0]));
            for (const auto& row : w.updated)
                run(q, row.mid(1) + row.mid(0, 1));
        }
        if (!w.inserted.empty()) {
            QStringList marks;
            for (int i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            QSqlQuery q = prepared(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(w.shape.table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            for (const auto& row : w.inserted)
                run(q, row);
        }
    }
    if (!connection.commit())
        throw std::runtime_error(connection.lastError().text().toStdString());
}

void BM_DeductLargePlan(benchmark::State& state, test::Engine where) {
    if (where == test::Engine::Server && !test::testServer()) {
        state.SkipWithError("skipped: no test server (PLANKORA_TEST_SERVER)");
        return;
    }
    const deductwork::PlanSize size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))};
    size_t patterns = 0, rows = 0;
    double deducted = 0, limit = 0, deductedCpu = 0, limitCpu = 0;
    for (auto _ : state) {
        std::vector<TableWrites> writes;
        try {
            auto inst = std::make_unique<test::TestInstallation>(where);
            SilentPrompter prompter;
            ModelContext ctx(prompter);
            auto op = std::make_shared<COperator>(ctx);
            op->Load(2);
            ctx.setOperator(op);
            deductwork::fillCatalogueAndOrders(ctx.Database(), size);
            CCutEngine engine(ctx);
            patterns = static_cast<size_t>(deductwork::buildPlan(ctx, engine));
            const auto before = readAll(ctx.Database());

            const auto start = std::chrono::steady_clock::now();
            const double cpu = threadCpuMs();
            if (engine.DeductFromInventory("Ship", "Cut") != CCutEngine::DeductResult::Deducted)
                throw std::runtime_error(prompter.told.toStdString());
            deductedCpu += threadCpuMs() - cpu;
            const double took = msSince(start);
            deducted += took;
            state.SetIterationTime(took / 1000.0);

            writes = writesBetween(before, readAll(ctx.Database()));
            rows = rowsWritten(writes);
            ctx.Database().close();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        try {
            // The limit: the same rows into the same database, made again.
            test::TestInstallation again(where);
            db::Database d = db::Database::open(again.dealerLocation());
            deductwork::fillCatalogueAndOrders(d, size);
            const auto start = std::chrono::steady_clock::now();
            const double cpu = threadCpuMs();
            replay(d, writes);
            limitCpu += threadCpuMs() - cpu;
            limit += msSince(start);
            d.close();
        } catch (const std::exception& e) {
            state.SkipWithError((std::string("the limit's replay failed: ") + e.what()).c_str());
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["patterns"] = static_cast<double>(patterns);
    state.counters["rows_written"] = static_cast<double>(rows);
    state.counters["deduct_ms"] = deducted / n;
    state.counters["limit_ms"] = limit / n;
    state.counters["ratio"] = limit > 0 ? deducted / limit : 0;
    state.counters["deduct_cpu_ms"] = deductedCpu / n;
    state.counters["limit_cpu_ms"] = limitCpu / n;
    state.counters["cpu_ratio"] = limitCpu > 0 ? deductedCpu / limitCpu : 0;
    state.counters["of_write_wait"] = deducted / n / db::kWriteWaitMs;
}

}  // namespace

BENCHMARK_CAPTURE(BM_DeductLargePlan, File, test::Engine::File)
    ->Args({120, 20})->Args({694, 114})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_DeductLargePlan, Server, test::Engine::Server)
    ->Args({120, 20})->Args({694, 114})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
