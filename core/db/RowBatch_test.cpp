#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/db/RowBatch.h"
#include "core/testsupport/TempFolder.h"
#include "core/testsupport/TestServer.h"

#include <gtest/gtest.h>

#include <optional>

using namespace plankora::db;
using plankora::test::Engine;

namespace {

class RowBatchTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server) {
            PLANKORA_NEED_TEST_SERVER();
            server.emplace();
            db = Database::open(server->address(), {.wal = true, .create = true});
        } else {
            db = Database::open(dir.file("batch.db"), {.wal = true, .create = true});
        }
        db.execute("CREATE TABLE Noted (Kind INTEGER NOT NULL, DealerID INTEGER NOT NULL, Name VARCHAR(20), PRIMARY KEY (Kind, DealerID))");
    }

    // The rows as "kind:id:name", in key order.
    QStringList rows() {
        QStringList out;
        auto rs = db.openRecordset("SELECT Kind, DealerID, Name FROM Noted ORDER BY Kind, DealerID", {}, RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            out << QString("%1:%2:%3").arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).isNull() ? "-" : rs.value(2).toString());
        return out;
    }

    plankora::test::TempFolder dir;
    std::optional<plankora::test::ScratchServerDatabase> server;
    Database db;
};

// Every row added is written once with its own values, whether it falls in
// a full batch or in what flush() writes, and nothing is written before a
// batch fills or flush() is called.
TEST_P(RowBatchTest, WritesEveryRowOnceInFullBatchesAndTheRestAtFlush) {
    for (const int count : {0, 1, 7, 127, 128, 129, 300}) {
        SCOPED_TRACE(count);
        db.execute("DELETE FROM Noted");
        QStringList expected;
        {
            Transaction t(db);
            RowBatch batch(db, "INSERT INTO Noted (Kind, DealerID, Name)", 3, " ON CONFLICT DO NOTHING");
            for (int i = 1; i <= count; ++i) {
                const QVariant name = i % 5 == 0 ? QVariant() : QVariant(QString("row %1").arg(i));
                batch.add({i % 3, i, name});
                expected << QString("%1:%2:%3").arg(i % 3).arg(i).arg(name.isNull() ? "-" : name.toString());
            }
            EXPECT_EQ(rows().size(), count / 128 * 128);
            batch.add({1, 1, "again"});  // a key taken already is passed over
            batch.flush();
            t.commit();
        }
        if (count == 0)
            expected << "1:1:again";
        expected.sort();
        QStringList written = rows();
        written.sort();
        EXPECT_EQ(written, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RowBatchTest, ::testing::Values(Engine::File, Engine::Server),
                         [](const auto& info) { return plankora::test::engineName(info.param).toStdString(); });

}  // namespace
