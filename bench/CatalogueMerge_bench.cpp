// The catalogue merge at a start, on a catalogue ten times the shipped
// sample's size: the first start that adds everything, and a start that finds
// nothing to change (what every later start of Plankora costs).

#include "core/schema/Schema.h"
#include "tools/glossmend/TranslationMerge.h"
#include "tools/stockmend/CatalogueMerge.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plankora;

namespace {

// The sample, copied `copies` times with maker keys and names of their own.
std::vector<glossmend::CatalogueTable> enlargedSample(int copies) {
    const auto sample = glossmend::readCatalogueText(PLANKORA_SAMPLE_CATALOGUE);
    const QHash<QString, int> keyStep{{"ProdTypeTranslationID", 100}, {"VLSGroupID", 1000}, {"ProductJoinField", 1000},
                                      {"AccessoryGroupTranslationID", 1000}, {"MiscAccessoryGroupTranslationID", 1000},
                                      {"VelstronID", 10000}};
    const QStringList named{"Name", "VelstronLabel", "VelstronGroupID"};
    std::vector<glossmend::CatalogueTable> out;
    for (const auto& t : sample) {
        glossmend::CatalogueTable big{t.table, t.columns, {}};
        const int times = t.table == "ADDKVOInfo" ? 1 : copies;
        for (int k = 0; k < times; ++k)
            for (auto row : t.rows) {
                for (int c = 0; c < t.columns.size(); ++c) {
                    const QString& column = t.columns[c];
                    if (row[c].isNull() || k == 0)
                        continue;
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

struct Catalogue {
    QTemporaryDir dir;
    db::Database dealer;
    db::Database translation;

    explicit Catalogue(const std::vector<glossmend::CatalogueTable>& tables) {
        dealer = schema::createDatabase(schema::Kind::Dealer, dir.filePath("Plankora.mdb"));
        translation = schema::createDatabase(schema::Kind::Translation, dir.filePath("XltProd.stm"));
        auto update = schema::createDatabase(schema::Kind::Translation, dir.filePath("ProdXLT.stm"));
        glossmend::writeCatalogue(update, tables);
        glossmend::MergeTranslationTables(translation, update);
    }
};

void BM_CatalogueMergeFirstStart(benchmark::State& state) {
    const auto tables = enlargedSample(10);
    for (auto _ : state) {
        state.PauseTiming();
        Catalogue c(tables);
        state.ResumeTiming();
        benchmark::DoNotOptimize(stockmend::CatalogueMerge(c.dealer, c.translation).Run());
    }
}
BENCHMARK(BM_CatalogueMergeFirstStart)->Unit(benchmark::kMillisecond);

void BM_CatalogueMergeNothingNew(benchmark::State& state) {
    Catalogue c(enlargedSample(10));
    stockmend::CatalogueMerge(c.dealer, c.translation).Run();
    for (auto _ : state)
        benchmark::DoNotOptimize(stockmend::CatalogueMerge(c.dealer, c.translation).Run());
}
BENCHMARK(BM_CatalogueMergeNothingNew)->Unit(benchmark::kMillisecond);

}  // namespace
