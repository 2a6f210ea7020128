// Two workstations on one dealer database, the other one a process of its
// own: its locks and saves reach this one through the database alone, on a
// file and on a server.

#include "model/testsupport/OrderTestFixture.h"

#include "core/context/Locks.h"
#include "core/testsupport/DatabaseHolder.h"

#include <QThread>

using namespace plankora;

namespace {

class WorkstationsTest : public test::OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        ASSERT_TRUE(other.ready()) << other.failure().toStdString();
        ASSERT_FALSE(ctx.SingleUserMode());
    }

    QString description(int32_t orderID) {
        return ctx.Database()
            .openRecordset("SELECT Description FROM \"Order\" WHERE OrderID = ?", {orderID}, db::RecordsetType::Snapshot)
            .value(0)
            .toString();
    }

    // Ben's workstation.
    test::DatabaseHolder other{inst.dealerLocation()};
};

TEST_F(WorkstationsTest, AnOrderLockedAtTheOtherWorkstationRefusesSaveAndDeleteNamingItsHolder) {
    auto order = newOrder("L-1");
    ASSERT_EQ(order->save(), 0);
    ASSERT_TRUE(other.lock(kLockOrder, order->OrderID(), ben->OperatorID()));

    order->setDescription("mine");
    EXPECT_EQ(order->save(), 308);
    EXPECT_EQ(order->Delete(), 306);
    EXPECT_EQ(description(order->OrderID()), "");
    EXPECT_EQ(rows("Order"), 1);
    const QString message = ctx.ErrMsg(308, order.get());
    EXPECT_TRUE(message.contains("'benfirst benlast'")) << message.toStdString();
    EXPECT_EQ(GetDBLockOwner(ctx, kLockOrder, order->OrderID()), ben->OperatorID());

    // Released there: the save goes through, and leaves no lock of its own.
    ASSERT_TRUE(other.unlock(kLockOrder, order->OrderID(), ben->OperatorID()));
    order->setDescription("mine");
    EXPECT_EQ(order->save(), 0);
    EXPECT_EQ(description(order->OrderID()), "mine");
    EXPECT_EQ(lockRows(), 0);

    // And the other way round: while this workstation holds it, the other
    // cannot take it.
    ASSERT_TRUE(order->LockRecord());
    EXPECT_FALSE(other.lock(kLockOrder, order->OrderID(), ben->OperatorID()));
    order->ReleaseLock();
    EXPECT_TRUE(other.lock(kLockOrder, order->OrderID(), ben->OperatorID())) << other.lastAnswer().toStdString();
}

TEST_F(WorkstationsTest, AnOrderSavedAtTheOtherWorkstationSinceItWasReadIsNotOverwritten) {
    auto order = newOrder("S-1");
    ASSERT_EQ(order->save(), 0);

    other.startOrderSave(order->OrderID(), ben->OperatorID(), "theirs");
    ASSERT_EQ(other.finished(), 1);
    order->setDescription("mine");
    EXPECT_EQ(order->save(), 304);
    EXPECT_EQ(description(order->OrderID()), "theirs");
    EXPECT_TRUE(ctx.ErrMsg(304, order.get()).endsWith(ctx.GetMessage(304)));

    // Read again, it shows their change and can be saved over it.
    order->CancelEdit();
    EXPECT_EQ(order->Description(), "theirs");
    order->setDescription("mine after theirs");
    EXPECT_EQ(order->save(), 0);
    EXPECT_EQ(description(order->OrderID()), "mine after theirs");
}

TEST_F(WorkstationsTest, AProgramFunctionInUseAtTheOtherWorkstationIsRefusedHereNamingItsUser) {
    constexpr int32_t cutOptimisation = 1;
    ASSERT_TRUE(other.lock(kLockFunction, cutOptimisation, ben->OperatorID()));
    EXPECT_FALSE(SetDBLock(ctx, kLockFunction, cutOptimisation, anna->OperatorID()));
    EXPECT_TRUE(ctx.ErrMsg(351).startsWith(" 'benfirst benlast' ")) << ctx.ErrMsg(351).toStdString();
    // Another function is free.
    EXPECT_TRUE(SetDBLock(ctx, kLockFunction, 2, anna->OperatorID()));

    ASSERT_TRUE(other.unlock(kLockFunction, cutOptimisation, ben->OperatorID()));
    EXPECT_TRUE(SetDBLock(ctx, kLockFunction, cutOptimisation, anna->OperatorID()));
    EXPECT_FALSE(other.lock(kLockFunction, cutOptimisation, ben->OperatorID()));
    ClearCurrentOperatorLocks(ctx);
    EXPECT_TRUE(other.lock(kLockFunction, cutOptimisation, ben->OperatorID())) << other.lastAnswer().toStdString();
}

// The other workstation's save is still writing when this one saves: this
// save waits for it rather than failing, and neither change is lost; a
// save of the order the other one changed meanwhile is refused, not
// written over it.
TEST_F(WorkstationsTest, OrdersSavedAtTheSameTimeAtTwoWorkstationsLoseNoChange) {
    auto theirs = newOrder("T-1");
    auto mine = newOrder("M-1");
    ASSERT_EQ(theirs->save(), 0);
    ASSERT_EQ(mine->save(), 0);
    auto theirsHere = std::make_shared<COrder>(ctx);
    ASSERT_EQ(theirsHere->Load(theirs->OrderID()), 0);

    other.startOrderSave(theirs->OrderID(), ben->OperatorID(), "theirs", 1500);
    QThread::msleep(300);  // their save is under way
    mine->setDescription("mine");
    EXPECT_EQ(mine->save(), 0);
    EXPECT_EQ(other.finished(), 1);

    theirsHere->setDescription("mine too");
    EXPECT_EQ(theirsHere->save(), 304);
    EXPECT_EQ(description(theirs->OrderID()), "theirs");
    EXPECT_EQ(description(mine->OrderID()), "mine");

    // New orders from both at once: every one is kept, under its own key.
    for (int i = 0; i < 3; ++i) {
        other.startOrderSave(theirs->OrderID(), ben->OperatorID(), QString("theirs %1").arg(i), 200);
        auto added = newOrder(QString("N-%1").arg(i));
        EXPECT_EQ(added->save(), 0);
        EXPECT_EQ(other.finished(), 1);
    }
    EXPECT_EQ(rows("Order"), 5);
    EXPECT_EQ(description(theirs->OrderID()), "theirs 2");
}

// The other workstation keeps writing longer than this one waits: this
// save is refused as busy, not as a change by another user (the order is
// new: nobody else changed it), and nothing of it is written. A write that
// ends within the wait is waited for.
TEST_F(WorkstationsTest, ASaveThatCannotHaveTheDatabaseInTimeIsRefusedAsBusyAndSavesNothing) {
    auto theirs = newOrder("T-1");
    ASSERT_EQ(theirs->save(), 0);
    ctx.Database().setBusyTimeout(2000);
    // Whether the other workstation is inside its save: a begin that may
    // not wait is refused then.
    db::Database probe = db::Database::open(inst.dealerLocation(), {.busyTimeoutMs = 1});
    auto otherWrites = [&] {
        try {
            probe.beginTrans();
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.number(), db::err::Busy);
            return true;
        }
        probe.rollback();
        return false;
    };
    auto whileTheyWrite = [&] {
        for (int i = 0; i < 5000 && !otherWrites(); ++i)
            QThread::msleep(1);
    };

    auto mine = newOrder("M-1");
    mine->OrderDetails().Add(wholeItem(300, 2));
    other.startOrderSave(theirs->OrderID(), ben->OperatorID(), "theirs", 6000);
    whileTheyWrite();
    EXPECT_EQ(mine->save(), db::err::Busy);
    const QString told = ctx.ErrMsg(db::err::Busy, mine.get());
    for (const char* says : {"Another workstation is writing", "nothing was saved", "try again"})
        EXPECT_TRUE(told.contains(says)) << told.toStdString();
    // The words of the refusal are the same where a write raises it.
    EXPECT_EQ(told, db::busyError().description());
    EXPECT_TRUE(mine->IsNew());
    EXPECT_EQ(rows("Order"), 1);
    EXPECT_EQ(rows("NonCuttableOrderDetails"), 0);
    EXPECT_EQ(other.finished(), 1);

    other.startOrderSave(theirs->OrderID(), ben->OperatorID(), "theirs again", 300);
    whileTheyWrite();
    EXPECT_EQ(mine->save(), 0);
    EXPECT_EQ(other.finished(), 1);
    EXPECT_EQ(rows("Order"), 2);
    EXPECT_EQ(rows("NonCuttableOrderDetails"), 1);
    EXPECT_EQ(description(theirs->OrderID()), "theirs again");
}

}  // namespace
