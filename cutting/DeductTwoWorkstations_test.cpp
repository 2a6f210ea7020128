// Two workstations on one dealer database, each a process of its own: one
// deducts a cut plan while the other saves orders, and one is killed in the
// middle of its deduction.

#include "cutting/testsupport/DeductWorkload.h"

#include "core/config/IniFile.h"
#include "core/context/COperator.h"
#include "core/db/Recordset.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/ServerProxy.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <ostream>

#include <signal.h>

using namespace plankora;

namespace {

// The other workstation: the deducting program, its plan laid out and its
// locks taken.
class DeductWorker {
public:
    explicit DeductWorker(int32_t operatorID, const QStringList& mode = {}) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(PLANKORA_DEDUCT_WORKER), QStringList{QString::number(operatorID)} + mode);
        process_.waitForStarted(10000);
    }
    ~DeductWorker() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    QString readLine(int timeoutMs = 120000) {
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine())
            if (timer.hasExpired(timeoutMs) || !process_.waitForReadyRead(1000)) {
                if (process_.state() == QProcess::NotRunning || timer.hasExpired(timeoutMs))
                    return QString();
            }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    void go() { send("go"); }
    void send(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toLocal8Bit());
        process_.waitForBytesWritten();
    }
    // kill -9.
    void kill() {
        process_.kill();
        process_.waitForFinished();
    }
    // kill -STOP and kill -CONT: a workstation that stops answering, and
    // wakes again.
    void freeze() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void wake() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }
    bool finishedWell() { return process_.waitForFinished(60000) && process_.exitCode() == 0; }
    // Ended by itself, whatever it answered, rather than crashed or hung.
    bool ended() { return process_.waitForFinished(60000) && process_.exitStatus() == QProcess::NormalExit; }

private:
    QProcess process_;
};

// Whether another connection is inside a writing transaction: a begin that
// may not wait is refused then.
class WriterProbe {
public:
    explicit WriterProbe(const db::DatabaseLocation& where) : database_(db::Database::open(where, {.busyTimeoutMs = 1})) {}
    bool someoneWrites() {
        try {
            database_.beginTrans();
        } catch (const db::DbError&) {
            return true;
        }
        database_.rollback();
        return false;
    }

private:
    db::Database database_;
};

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!timer.hasExpired(timeoutMs)) {
        if (condition())
            return true;
        QThread::usleep(200);
    }
    return false;
}

// What a deduction of the plan leaves in the database.
struct Written {
    int cutOrders = 0;
    int deductedOrders = 0;
    int patterns = 0;
    int shippedCuts = 0;
    int shippedWholeLines = 0;
    int pulledPieces = 0;
    int hangersLeft = 0;
    friend bool operator==(const Written&, const Written&) = default;
    friend std::ostream& operator<<(std::ostream& os, const Written& w) {
        return os << "cut orders " << w.cutOrders << ", deducted orders " << w.deductedOrders << ", patterns " << w.patterns
                  << ", shipped cuts " << w.shippedCuts << ", shipped whole lines " << w.shippedWholeLines << ", pulled "
                  << w.pulledPieces << ", hangers left " << w.hangersLeft;
    }
};

constexpr int kHangers = 3;

Written nothingWritten() { return {0, 0, 0, 0, 0, 0, kHangers * deductwork::kStockPieces}; }
Written wholePlanWritten(int patterns) {
    return {1,
            deductwork::kOrders,
            patterns,
            2 * patterns,
            deductwork::kOrders * kHangers,
            patterns,
            kHangers * (deductwork::kStockPieces - deductwork::kOrders * deductwork::kHangersPerLine)};
}

class DeductTwoWorkstations : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.stores().OpenDatabases();
        auto op = std::make_shared<COperator>(ctx);
        op->setLogin("ben");
        op->setFirstName("Ben");
        op->setLastName("Carter");
        op->save();
        ctx.setOperator(op);
    }

    int count(const QString& sql, const QVariantList& params = {}) {
        return ctx.Database().openRecordset(sql, params, db::RecordsetType::Snapshot).value(0).toInt();
    }
    Written written() {
        Written w;
        w.cutOrders = count("SELECT COUNT(*) FROM CutOrder");
        w.deductedOrders = count("SELECT COUNT(*) FROM \"Order\" WHERE Status = ?", {COrder::kDeducted});
        w.patterns = count("SELECT COUNT(*) FROM CutPattern");
        w.shippedCuts = count("SELECT COUNT(*) FROM ShippedCutItem");
        w.shippedWholeLines = count("SELECT COUNT(*) FROM ShippedNonCuttableItems");
        w.pulledPieces = deductwork::kProducts * deductwork::kStockPieces -
                         count("SELECT SUM(NumInStock) FROM Lengths WHERE ProductGroupID = 1 AND Length = ?",
                               {deductwork::kPullLength});
        w.hangersLeft = count("SELECT SUM(NumInStock) FROM Lengths WHERE ProductID = 100");
        return w;
    }
    // An order this workstation takes at the counter: one line of hangers.
    int saveOrder(const QString& number) {
        auto order = std::make_shared<COrder>(ctx);
        order->setNumber(number);
        order->setLocationID(1);
        auto item = std::make_shared<COrderDetail>(ctx);
        item->setProductRef(ctx.ProductGroups().GetLengthByID(1000));
        item->setQty(2);
        order->OrderDetails().Add(item);
        return order->save();
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    ModelContext ctx{prompter};
};

TEST_F(DeductTwoWorkstations, OneDeductsWhileTheOtherSavesOrders) {
    deductwork::fillCatalogueAndOrders(ctx.Database(), {120, 20});
    DeductWorker worker(2);
    const QString locked = worker.readLine();
    ASSERT_TRUE(locked.startsWith("locked ")) << locked.toStdString();
    const int patterns = locked.section(' ', 1).toInt();
    ASSERT_GT(patterns, 0);

    WriterProbe probe(inst.dealerLocation());
    worker.go();
    // The saves start once the deduction writes, unless it was done first.
    waitUntil([&] { return probe.someoneWrites(); }, 20000);
    constexpr int kSaved = 20;
    for (int i = 1; i <= kSaved; ++i)
        ASSERT_EQ(saveOrder(QStringLiteral("P-%1").arg(i)), 0) << "order " << i;

    EXPECT_EQ(worker.readLine(), "deducted");
    EXPECT_TRUE(worker.finishedWell());
    EXPECT_EQ(written(), wholePlanWritten(patterns));
    // Every order saved here is there with its line, and none was deducted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number LIKE 'P-%' AND Status = ?", {COrder::kEntered}), kSaved);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NonCuttableOrderDetails d JOIN \"Order\" o ON o.OrderID = d.OrderID"
                    " WHERE o.Number LIKE 'P-%' AND d.LengthID = 1000 AND d.Qty = 2"),
              kSaved);
}

TEST_F(DeductTwoWorkstations, AWorkstationKilledInTheMiddleOfADeductionWritesNothingAndTheOtherGoesOn) {
    deductwork::fillCatalogueAndOrders(ctx.Database(), {694, 114});
    DeductWorker worker(2);
    const QString locked = worker.readLine();
    ASSERT_TRUE(locked.startsWith("locked ")) << locked.toStdString();
    const int patterns = locked.section(' ', 1).toInt();

    {
        WriterProbe probe(inst.dealerLocation());
        worker.go();
        ASSERT_TRUE(waitUntil([&] { return probe.someoneWrites(); }, 60000)) << "the deduction never began to write";
        worker.kill();
    }

    // All or nothing, and as it was killed while it wrote: nothing.
    const Written after = written();
    EXPECT_TRUE(after == nothingWritten() || after == wholePlanWritten(patterns)) << after;
    EXPECT_EQ(after, nothingWritten());

    // This workstation goes on: it saves an order, and writes the stock the
    // killed one was deducting from.
    ASSERT_EQ(saveOrder("After"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'After'"), 1);
    EXPECT_EQ(ctx.Database().execute("UPDATE Lengths SET NumInStock = NumInStock + 1 WHERE ProductID = 100"), kHangers);
    EXPECT_EQ(count("SELECT SUM(NumInStock) FROM Lengths WHERE ProductID = 100"), kHangers * (deductwork::kStockPieces + 1));
}

// A workstation frozen in the middle of its deduction (its machine hangs,
// its network goes) holds the write lock inside an open transaction. On a
// server the session's idle-transaction limit ends it, so the others save
// again after that limit rather than when the frozen machine comes back; a
// file has no such limit (its lock is the frozen process's own), which is
// why this runs on the server only.
TEST_F(DeductTwoWorkstations, AWorkstationFrozenInTheMiddleOfADeductionHoldsTheOthersOnlyUntilTheServerEndsItsSession) {
    if (!test::dealerOnServer())
        GTEST_SKIP() << "a frozen process keeps a file's write lock until it ends";
    // The frozen workstation's session ends after two seconds idle in its
    // transaction instead of the dealer's thirty.
    IniFile(inst.iniPath()).write("DATABASE", "IdleTransactionSeconds", "2");
    deductwork::fillCatalogueAndOrders(ctx.Database(), {694, 114});
    DeductWorker worker(2);
    const QString locked = worker.readLine();
    ASSERT_TRUE(locked.startsWith("locked ")) << locked.toStdString();
    {
        WriterProbe probe(inst.dealerLocation());
        worker.go();
        ASSERT_TRUE(waitUntil([&] { return probe.someoneWrites(); }, 60000)) << "the deduction never began to write";
        worker.freeze();
    }

    // This workstation's save waits for the write lock and has it once the
    // server has ended the frozen session.
    ASSERT_EQ(saveOrder("While frozen"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'While frozen'"), 1);

    // Woken, the frozen workstation finds its deduction refused and nothing
    // of it written.
    worker.wake();
    const QString answer = worker.readLine();
    EXPECT_TRUE(answer.startsWith("failed ")) << answer.toStdString();
    EXPECT_TRUE(worker.ended());
    EXPECT_EQ(written(), nothingWritten());
}

// Two workstations save a new order with the same number at the same
// moment, over and over (on a server through a link of 5 ms each way): each
// time one stores it and the other is refused as the number already used.
TEST_F(DeductTwoWorkstations, TwoSavesOfOneNewNumberAtOnceStoreItOnce) {
    deductwork::fillCatalogueAndOrders(ctx.Database(), {12, 2});
    if (test::dealerOnServer())
        inst.dealerThroughProxy().setLatency(std::chrono::milliseconds(5));
    DeductWorker first(2, {"orders"}), second(2, {"orders"});
    ASSERT_EQ(first.readLine(), "ready");
    ASSERT_EQ(second.readLine(), "ready");
    const QString refused = QStringLiteral("refused %1").arg(COrder::kDuplicateNumber);
    for (int round = 1; round <= 12; ++round) {
        SCOPED_TRACE(round);
        const QString number = QStringLiteral("R-%1").arg(round);
        first.send(number);
        second.send(number);
        QStringList answers{first.readLine(), second.readLine()};
        answers.sort();
        EXPECT_EQ(answers, (QStringList{refused, "saved"}));
        EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = ?", {number}), 1);
    }
}

}  // namespace
