// Looking a text up by number in the messages catalogue: the path every
// caption takes.

#include "core/db/Recordset.h"
#include "core/schema/Schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace plankora;

static void BM_SeekMessage(benchmark::State& state) {
    QTemporaryDir dir;
    auto db = schema::createDatabase(schema::Kind::Messages, dir.filePath("TEXT.STM"));
    // One transaction around the inserts spares a commit for each of the 3000 rows.
    db.beginTrans();
    for (int n = 1; n <= 3000; ++n)
        db.execute("INSERT INTO \"KV-Dealer\" (Number, Text) VALUES (?, ?)", {n, QStringLiteral("Message %1").arg(n)});
    db.commitTrans();
    auto rs = db.openTable(schema::kMessagesTable);
    // The index has to be chosen before seek, which looks its key up in it.
    rs.setIndex("PrimaryKey");
    int n = 0;
    for (auto _ : state) {
        // Cycles through 1 to 3000, so each seek asks for a number that exists.
        rs.seek({(n++ % 3000) + 1});
        benchmark::DoNotOptimize(rs.value(schema::kMessageText));
    }
}
BENCHMARK(BM_SeekMessage);
