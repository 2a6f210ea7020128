#include "model/testsupport/OrderTestFixture.h"

#include "core/text/Dates.h"

#include "core/context/Locks.h"
#include "core/schema/Schema.h"
#include "core/testsupport/TestTriggers.h"

#include <QDir>

using namespace plankora;
using plankora::test::OrderTest;

namespace {

class OrdersTest : public OrderTest {
protected:
    // An order row written directly, as another program or an older version
    // would have left it.
    int32_t insertOrder(const QString& number, const QVariant& shipDate = QVariant(), int status = 1, int32_t locationID = 0) {
        auto& d = ctx.Database();
        return static_cast<int32_t>(
            d.insert("INSERT INTO \"Order\" (Number, ShipDate, Status, ShipToAddressID, LocationID, DateEntered, LastModifiedBy,"
                     " LastModified) VALUES (?, ?, ?, ?, ?, ?, 3, ?) RETURNING OrderID",
                     {number, shipDate, status, location->BillTo().AddressID(), locationID ? locationID : location->LocationID(),
                      QDate(2024, 1, 2), QDateTime::currentDateTime()}));
    }
    std::shared_ptr<COrder> loaded(int32_t orderID, ModelContext* c = nullptr) {
        auto o = std::make_shared<COrder>(c ? *c : ctx);
        EXPECT_EQ(o->Load(orderID), 0);
        return o;
    }
    QStringList links(int32_t orderID) {
        QStringList out;
        auto rs = ctx.Database().openRecordset(
            "SELECT COALESCE(l.Name, '-'), COALESCE(l.LevelName, '-'), k.KVJobID FROM VelstronLink k JOIN VelstronLevel l ON l.KVJobID = k.KVJobID"
            " WHERE k.OrderID = ? ORDER BY k.KVJobID",
            {orderID}, db::RecordsetType::Snapshot);
        for (; !rs.eof(); rs.moveNext())
            out << rs.value(0).toString() + "/" + rs.value(1).toString();
        return out;
    }
};

TEST_F(OrdersTest, NextOrderNumberFollowsTheHighestNumericNumber) {
    const struct {
        QStringList numbers;
        QString next;
    } cases[] = {
        {{"98", "99", "100", "A-5"}, "101"},
        {{"A-5"}, "1"},
        {{}, "1"},
        {{"0", "-3"}, "1"},
        {{"17B", "12", " 15 "}, "16"},
        {{"1,000"}, "1001"},  // a group separator counts for the number
        {{"1,000", "7"}, "8"},  // but not for the ranking, which reads the leading value
    };
    for (const auto& c : cases) {
        ctx.Database().execute("DELETE FROM \"Order\"");
        for (const auto& n : c.numbers)
            insertOrder(n);
        EXPECT_EQ(COrder(ctx).NextOrderNumber(), c.next) << c.numbers.join(",").toStdString();
    }
}

TEST_F(OrdersTest, ANewOrderShipsTodayAndIsNew) {
    COrder o(ctx);
    EXPECT_TRUE(o.IsNew());
    EXPECT_TRUE(o.IsDirty());
    EXPECT_EQ(o.OrderID(), -1);
    EXPECT_EQ(o.Status(), 1);
    EXPECT_EQ(o.StatusText(), "New");
    EXPECT_EQ(o.ShipDate(), QDate::currentDate());
    EXPECT_EQ(o.ShipDateText(), shortDateText(QDate::currentDate()));
    EXPECT_EQ(o.CutOrderID(), 0);
    EXPECT_FALSE(o.CutDate());
}

TEST_F(OrdersTest, StatusFollowsTheLoadedItemsButNeverLeavesDeducted) {
    const int32_t one = insertOrder("1", QVariant(), 1);
    ctx.Database().execute("INSERT INTO CuttableOrderDetails (OrderID, ProductID, DesiredLength, Qty, PlotLabel, KVJobID) VALUES (?, 10, 96, 2, '', 1)",
                           {one});
    const int32_t entered = insertOrder("2", QVariant(), 2);
    const int32_t deducted = insertOrder("3", QVariant(), 3);

    auto notLoaded = loaded(one);
    EXPECT_EQ(notLoaded->Status(), 1);
    EXPECT_FALSE(notLoaded->IsDirty());

    auto withItem = loaded(one);
    withItem->OrderDetails();
    EXPECT_EQ(withItem->Status(), 2);
    EXPECT_EQ(withItem->StatusText(), "Entered");
    EXPECT_TRUE(withItem->IsDirty());

    auto empty = loaded(entered);
    EXPECT_EQ(empty->OrderDetails().Count(), 0);
    EXPECT_EQ(empty->Status(), 1);

    auto cut = loaded(deducted);
    cut->OrderDetails();
    EXPECT_EQ(cut->StatusText(), "Deducted From Inventory");
    EXPECT_FALSE(cut->IsDirty());

    cut->setStatus(7);
    EXPECT_EQ(cut->StatusText(), "");
}

TEST_F(OrdersTest, WillCallOrdersAreStoredWithoutAShipDateAndDatesAsDates) {
    auto o = newOrder("WC-1");
    o->setShipDate(QStringLiteral("3/15/2024"));
    o->setWillCall(true);
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE OrderID = ? AND ShipDate IS NULL", {o->OrderID()}), 1);
    EXPECT_FALSE(loaded(o->OrderID())->ShipDate());
    EXPECT_EQ(loaded(o->OrderID())->ShipDateText(), "");
    // The order's first save dates it.
    EXPECT_EQ(loaded(o->OrderID())->DateEntered(), QDate::currentDate());

    auto dated = newOrder("D-1");
    dated->setShipDate(QStringLiteral("3/15/2024"));
    ASSERT_EQ(dated->save(), 0);
    EXPECT_EQ(ctx.Database().openRecordset("SELECT ShipDate FROM \"Order\" WHERE OrderID = ?", {dated->OrderID()})
                  .value(0)
                  .toString(),
              "2024-03-15");
    EXPECT_EQ(loaded(dated->OrderID())->ShipDate(), QDate(2024, 3, 15));

    // A text that is no date changes nothing, not even the dirty flag.
    auto clean = loaded(dated->OrderID());
    clean->setShipDate(QStringLiteral("next Tuesday"));
    EXPECT_EQ(clean->ShipDate(), QDate(2024, 3, 15));
    EXPECT_FALSE(clean->IsDirty());
    // An entry date must be one.
    try {
        clean->setDateEntered(QStringLiteral("soon"));
        ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::kTypeMismatch);
    }
}

TEST_F(OrdersTest, NumbersAreUniqueWithoutRegardToLetterCase) {
    auto first = newOrder("A-100");
    ASSERT_EQ(first->save(), 0);
    auto second = newOrder("a-100");
    EXPECT_EQ(second->save(), 16001);
    EXPECT_TRUE(second->IsNew());
    EXPECT_EQ(rows("Order"), 1);

    // An order keeps its own number.
    first->setNumber("A-100");
    first->setDescription("  changed  ");
    EXPECT_EQ(first->save(), 0);
    EXPECT_EQ(loaded(first->OrderID())->Description(), "changed");
}

TEST_F(OrdersTest, ValidityLimits) {
    const struct {
        int number, shipTo, notes;
        bool valid;
    } cases[] = {{35, 50, 255, true}, {0, 0, 0, false}, {36, 0, 0, false}, {1, 51, 0, false}, {1, 0, 256, false}};
    for (const auto& c : cases) {
        COrder o(ctx);
        o.setNumber(QString(c.number, 'n'));
        o.setShipTo(QString(c.shipTo, 's'));
        o.setShippingTicketNotes(QString(c.notes, 'x'));
        EXPECT_EQ(o.IsValid(), c.valid) << c.number << " " << c.shipTo << " " << c.notes;
    }
    COrder badAddress(ctx);
    badAddress.setNumber("1");
    badAddress.ShipToAddress().setZIP(QString(16, '9'));
    EXPECT_FALSE(badAddress.IsValid());
}

TEST_F(OrdersTest, AnotherWorkstationsChangesAndLocksRefuseTheSave) {
    auto mine = newOrder("C-1");
    ASSERT_EQ(mine->save(), 0);
    auto other = workstation(ben);
    auto theirs = loaded(mine->OrderID(), other.get());

    theirs->setDescription("theirs");
    ASSERT_EQ(theirs->save(), 0);
    mine->setDescription("mine");
    EXPECT_EQ(mine->save(), 304);
    mine->CancelEdit();
    EXPECT_EQ(mine->Description(), "theirs");

    // Ben holds the order: Anna can neither save nor delete it.
    ASSERT_TRUE(theirs->LockRecord());
    mine->setDescription("mine");
    EXPECT_EQ(mine->save(), 308);
    EXPECT_EQ(mine->Delete(), 306);
    EXPECT_EQ(rows("Order"), 1);
    EXPECT_TRUE(ctx.ErrMsg(308, mine.get()).contains("benfirst benlast"));
    theirs->ReleaseLock();

    // Gone meanwhile: 303; a load of it: 301.
    ASSERT_EQ(theirs->Delete(), 0);
    mine->setDescription("mine");  // the refused delete left it clean
    EXPECT_EQ(mine->save(), 303);
    EXPECT_EQ(COrder(ctx).Load(mine->OrderID()), 301);
}

TEST_F(OrdersTest, TheSecondOfTwoSavesInOneMillisecondByOneOperatorIsStale) {
    auto o = newOrder("M-1");
    ASSERT_EQ(o->save(), 0);
    // Two copies of the row, both read with the same stamps, saved at once by
    // the same operator: the clock may not move between the two saves.
    auto first = loaded(o->OrderID());
    auto second = loaded(o->OrderID());
    const QVariant before = ctx.Database().openRecordset("SELECT LastModified FROM \"Order\"").value(0);
    first->setDescription("first");
    second->setDescription("second");
    ASSERT_EQ(first->save(), 0);
    EXPECT_EQ(second->save(), 304);
    EXPECT_EQ(loaded(o->OrderID())->Description(), "first");
    EXPECT_GT(ctx.Database().openRecordset("SELECT LastModified FROM \"Order\"").value(0).toDateTime(), before.toDateTime());
    // The first one's own next save still passes.
    first->setDescription("first again");
    EXPECT_EQ(first->save(), 0);
}

TEST_F(OrdersTest, ASaveOfTheHeaderAloneKeepsTheDesignJobLinks) {
    auto o = newOrder("H-1");
    auto item = cutItem(10, 120, 2, "Cf1");
    item->setKVOImportRef(o->VelstronLevels().Add(level("House.job", "Level 1")));
    o->OrderDetails().Add(item);
    ASSERT_EQ(o->save(), 0);
    const QStringList before = links(o->OrderID());
    ASSERT_EQ(before, QStringList{"House.job/Level 1"});

    // Neither the items nor the levels are loaded.
    auto header = loaded(o->OrderID());
    header->setDescription("header only");
    header->ShipToAddress().setStreet("2 Dock Lane");
    ASSERT_EQ(header->save(), 0);
    EXPECT_FALSE(header->HasOrderDetailsLoaded());
    EXPECT_EQ(links(o->OrderID()), before);
    EXPECT_EQ(loaded(o->OrderID())->VelstronLevels().Count(), 1);

    // With only the levels loaded, the links are written from them.
    auto withLevels = loaded(o->OrderID());
    ASSERT_EQ(withLevels->VelstronLevels().Count(), 1);
    withLevels->setDescription("levels loaded");
    ASSERT_EQ(withLevels->save(), 0);
    EXPECT_EQ(links(o->OrderID()), before);
}

// The items loaded but none changed: a save of the header writes nothing
// for the items or the design-job links (the database would refuse it);
// an item changed is written, and its links with it.
TEST_F(OrdersTest, ASaveWithItsItemsLoadedButUnchangedWritesNothingForThem) {
    auto o = newOrder("U-1");
    auto a = cutItem(10, 120, 2, "Cf1");
    a->setKVOImportRef(o->VelstronLevels().Add(level("House.job", "Level 1")));
    auto b = wholeItem(300, 4);
    o->OrderDetails().Add(a);
    o->OrderDetails().Add(b);
    ASSERT_EQ(o->save(), 0);
    const QStringList before = links(o->OrderID());
    ASSERT_EQ(before, (QStringList{"-/-", "House.job/Level 1"}));

    auto& d = ctx.Database();
    const std::pair<const char*, const char*> refused[] = {{"BEFORE DELETE", "VelstronLink"}, {"BEFORE INSERT", "VelstronLink"},
                                                           {"BEFORE UPDATE", "CuttableOrderDetails"},
                                                           {"BEFORE UPDATE", "NonCuttableOrderDetails"}};
    for (int i = 0; i < 4; ++i)
        test::addRefusingTrigger(d, QString("Refuse%1").arg(i), refused[i].first, refused[i].second, "1 = 1", "written");
    // The order that saved the items, and one that read them.
    o->setDescription("saved");
    EXPECT_EQ(o->save(), 0);
    const auto reread = loaded(o->OrderID());
    ASSERT_EQ(reread->OrderDetails().Count(), 2);
    reread->setDescription("header only");
    EXPECT_EQ(reread->save(), 0);
    EXPECT_FALSE(reread->IsDirty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Description = 'header only'"), 1);
    EXPECT_EQ(links(o->OrderID()), before);

    // A changed item is written, with the links.
    auto changed = loaded(o->OrderID());
    changed->OrderDetails().itemAt(0)->setQty(3);
    EXPECT_ANY_THROW(changed->save());
    for (int i = 0; i < 4; ++i)
        test::dropTrigger(d, QString("Refuse%1").arg(i), refused[i].second);
    EXPECT_EQ(changed->save(), 0);
    EXPECT_EQ(count("SELECT Qty FROM CuttableOrderDetails WHERE OrderID = ?", {o->OrderID()}), 3);
    EXPECT_EQ(links(o->OrderID()), before);
}

// An item another workstation deleted under an order whose items are loaded
// and unchanged stops the order's save as the deleted row it is (303), with
// nothing of the save written and the order as it was typed; read again, it
// saves.
TEST_F(OrdersTest, ASaveOfUnchangedItemsStopsAtAnItemDeletedElsewhere) {
    auto o = newOrder("G-1");
    auto a = cutItem(10, 120, 2, "Cf1");
    auto b = wholeItem(300, 4);
    o->OrderDetails().Add(a);
    o->OrderDetails().Add(b);
    ASSERT_EQ(o->save(), 0);
    auto mine = loaded(o->OrderID());
    ASSERT_EQ(mine->OrderDetails().Count(), 2);

    ctx.Database().execute("DELETE FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {b->OrderDetailID()});
    mine->setDescription("header only");
    EXPECT_EQ(mine->save(), CEntity::kDeletedByOther);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Description = 'header only'"), 0);
    EXPECT_TRUE(mine->IsDirty());
    EXPECT_EQ(mine->Description(), "header only");
    EXPECT_EQ(lockRows(), 0);

    auto again = loaded(o->OrderID());
    ASSERT_EQ(again->OrderDetails().Count(), 1);
    again->setDescription("header only");
    EXPECT_EQ(again->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Description = 'header only'"), 1);
}

TEST_F(OrdersTest, SavingAnUnchangedOrderWritesNothingButReleasesTheLock) {
    auto o = newOrder("L-1");
    ASSERT_EQ(o->save(), 0);
    auto again = loaded(o->OrderID());
    ASSERT_TRUE(again->LockRecord());
    EXPECT_EQ(lockRows(), 1);
    EXPECT_EQ(again->save(true), 0);
    EXPECT_EQ(lockRows(), 1);
    EXPECT_EQ(again->save(), 0);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(OrdersTest, AnOrdersLinksAreRewrittenFromItsItems) {
    auto o = newOrder("J-1");
    auto first = level("House.job", "Level 1");
    auto second = level("House.job", "Level 2");
    auto a = cutItem(10, 120, 2, "Cf1");
    a->setKVOImportRef(o->VelstronLevels().Add(first));
    auto b = cutItem(10, 96, 1, "Cf2");
    b->setKVOImportRef(o->VelstronLevels().Add(second));
    auto again = cutItem(11, 96, 1, "Cf3");
    again->setKVOImportRef(o->VelstronLevels().Add(level("House.job", "Level 2")));  // the member is handed back
    EXPECT_EQ(again->KVOImportRef(), second);
    auto byHand = wholeItem(300, 4);
    for (const auto& item : {a, b, again, byHand})
        o->OrderDetails().Add(item);
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(links(o->OrderID()), (QStringList{"-/-", "House.job/Level 1", "House.job/Level 2"}));
    EXPECT_EQ(byHand->KVOImportRef()->KVJobID(), CVelstronImport::kNotImported);
    EXPECT_EQ(loaded(o->OrderID())->VelstronLevels().Count(), 3);
    EXPECT_EQ(o->Status(), 2);

    // Without the items of level 1 its link goes at the next save.
    auto reread = loaded(o->OrderID());
    auto& items = reread->OrderDetails();
    ASSERT_EQ(items.Count(), 4);
    items.itemAt(0)->Delete();
    items.Remove(0);
    reread->setDescription("level 1 dropped");
    ASSERT_EQ(reread->save(), 0);
    EXPECT_EQ(links(o->OrderID()), (QStringList{"-/-", "House.job/Level 2"}));
    // The levels are shared rows: the same names find the same row.
    EXPECT_EQ(rows("VelstronLevel"), 3);
}

TEST_F(OrdersTest, AnOrderSaveThatFailsAtAnItemLeavesTheDatabaseAsItWas) {
    auto o = newOrder("T-1");
    auto kept = cutItem(10, 120, 2, "Cf1");
    kept->setKVOImportRef(level("Shop.job", "L1"));
    auto doomed = wholeItem(300, 3);
    o->OrderDetails().Add(kept);
    o->OrderDetails().Add(doomed);
    ASSERT_EQ(o->save(true), 0);
    const auto stamp = ctx.Database().openRecordset("SELECT LastModified FROM \"Order\"").value(0);
    const QStringList linksBefore = links(o->OrderID());
    ASSERT_EQ(linksBefore.size(), 2);

    // Another workstation removes the second item's row behind the lock.
    ctx.Database().execute("DELETE FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {doomed->OrderDetailID()});

    o->setDescription("changed");
    kept->setQty(9);
    auto added = cutItem(11, 60, 1);
    o->OrderDetails().Add(added);
    EXPECT_EQ(o->save(true), 303);

    // Nothing of the save stayed: row, items, links.
    auto row = ctx.Database().openRecordset("SELECT Description, LastModified FROM \"Order\"");
    EXPECT_EQ(row.value(0).toString(), "");
    EXPECT_EQ(row.value(1), stamp);
    EXPECT_EQ(count("SELECT Qty FROM CuttableOrderDetails WHERE OrderDetailsID = ?", {kept->OrderDetailID()}), 2);
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
    EXPECT_EQ(links(o->OrderID()), linksBefore);
    // The objects are as before the save, so it can be made good and saved.
    EXPECT_TRUE(added->IsNew());
    EXPECT_TRUE(o->IsDirty());
    o->OrderDetails().Remove(doomed);
    EXPECT_EQ(o->save(), 0);
    EXPECT_EQ(count("SELECT Qty FROM CuttableOrderDetails WHERE OrderDetailsID = ?", {kept->OrderDetailID()}), 9);
    EXPECT_EQ(rows("CuttableOrderDetails"), 2);
    EXPECT_EQ(loaded(o->OrderID())->Description(), "changed");
    EXPECT_EQ(lockRows(), 0);
}

// The network cuts the connection to the server in the middle of a save:
// the save is refused, nothing of it is written, the order keeps what was
// typed, and the next save connects again and stores it.
TEST_F(OrdersTest, ASaveTheServerCutsOffWritesNothingKeepsWhatWasTypedAndTheNextSaveConnectsAgain) {
    if (!test::dealerOnServer())
        GTEST_SKIP() << "a file has no connection to lose";
    auto o = newOrder("N-1");
    ASSERT_EQ(o->save(), 0);
    test::addStatementTrigger(ctx.Database(), "cut_off", "BEFORE INSERT", "CuttableOrderDetails",
                              "PERFORM pg_terminate_backend(pg_backend_pid())");

    o->setDescription("typed before the cut");
    o->OrderDetails().Add(cutItem(10, 120, 2, "Cf1"));
    try {
        o->save();
        ADD_FAILURE() << "a save the server cut off was taken for done";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.number(), db::err::ServerUnreachable) << e.description().toStdString();
    }
    EXPECT_EQ(o->Description(), "typed before the cut");
    EXPECT_EQ(o->OrderDetails().Count(), 1);
    EXPECT_TRUE(o->IsDirty());

    // The next action connects again and finds the order as it was stored.
    EXPECT_EQ(ctx.Database().openRecordset("SELECT Description FROM \"Order\"").value(0).toString(), "");
    EXPECT_EQ(rows("CuttableOrderDetails"), 0);
    test::dropTrigger(ctx.Database(), "cut_off", "CuttableOrderDetails");
    EXPECT_EQ(o->save(), 0);
    EXPECT_EQ(loaded(o->OrderID())->Description(), "typed before the cut");
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
    EXPECT_EQ(lockRows(), 0);
}

// An order saved on a server whose network fails around the save's
// COMMIT. The server, asked once it answers, says it kept the save: it is a
// save like any other, stored once. With the server gone the save may have
// been written: the order stays unsaved in the window, and the error says
// so rather than that nothing was written.
class OrdersOverANetworkTest : public OrdersTest {
protected:
    void SetUp() override {
        if (!test::dealerOnServer())
            GTEST_SKIP() << "a file has no network to fail";
        proxy = &inst.dealerThroughProxy();
        OrdersTest::SetUp();
    }
    test::ServerProxy* proxy = nullptr;
};

TEST_F(OrdersOverANetworkTest, ASaveWhoseAnswerIsLostIsFoundOutFromTheServer) {
    auto kept = newOrder("N-1");
    kept->OrderDetails().Add(cutItem(10, 120, 2));
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLost);
    EXPECT_EQ(kept->save(), 0);
    EXPECT_TRUE(proxy->commitFailed());
    EXPECT_FALSE(kept->IsDirty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'N-1'"), 1);
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
    // The order goes on as saved: its next save is no stale one.
    kept->setDescription("edited after");
    EXPECT_EQ(kept->save(), 0);
    EXPECT_EQ(loaded(kept->OrderID())->Description(), "edited after");

    auto unknown = newOrder("N-2");
    unknown->setDescription("typed");
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown);
    try {
        unknown->save();
        ADD_FAILURE() << "a save the server could not be asked about was taken for done";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.number(), db::err::SaveMayBeWritten);
        EXPECT_TRUE(e.description().contains("may have been written")) << e.description().toStdString();
    }
    EXPECT_TRUE(unknown->IsDirty());
    EXPECT_EQ(unknown->Description(), "typed");
    proxy->setDown(false);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'N-2'"), 1);
}

// An order whose save's answer was lost with the server away, then another
// order saved once it is back (refused for nothing), then the first order
// saved again: it takes what the server says of its own save. Kept, it is
// the stored order (its key, its items' keys and its stamps as that save
// wrote them) and the save writes over it: stored once, never "number
// used" or "changed by another user". Not kept, it is saved as typed.
// Where the server cannot tell, the save says so once, and the next one
// goes as typed. The same for a new order and for a change to a stored one.
TEST_F(OrdersOverANetworkTest, AnOrderSavedInDoubtTakesWhatTheServerSaysAtItsOwnNextSave) {
    enum class Fate { Kept, NotKept, CannotBeLearned };
    struct Case {
        const char* name;
        Fate fate;
        bool stored;  // the order was stored before the save in doubt
    };
    const Case cases[] = {
        {"new, kept", Fate::Kept, false},
        {"new, not kept", Fate::NotKept, false},
        {"changed, kept", Fate::Kept, true},
        {"changed, not kept", Fate::NotKept, true},
        // Last: from then on the server cannot tell of any transaction.
        {"new, cannot be learned", Fate::CannotBeLearned, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString number = QStringLiteral("D-%1").arg(++n);
        auto order = newOrder(number);
        if (c.stored) {
            order->OrderDetails().Add(cutItem(10, 96, 1));
            ASSERT_EQ(order->save(), 0);
        }
        order->setDescription("typed " + number);
        order->OrderDetails().Add(cutItem(10, 120, 2));
        proxy->failNextCommit(c.fate == Fate::NotKept ? test::ServerProxy::CommitFault::CommitLostThenDown
                                                      : test::ServerProxy::CommitFault::AnswerLostThenDown,
                              ("typed " + number).toUtf8());
        EXPECT_EQ(dbErrorOf([&] { order->save(); }), db::err::SaveMayBeWritten);
        proxy->setDown(false);
        if (c.fate == Fate::CannotBeLearned)
            test::forgetTransactionsOf(*ctx.Database().location().server);
        const int items = c.stored ? 2 : 1;
        EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = ?", {number}), c.stored || c.fate != Fate::NotKept ? 1 : 0);

        // Another order is saved at its first press.
        auto other = newOrder(number + "-other");
        EXPECT_EQ(other->save(), 0);

        if (c.fate == Fate::CannotBeLearned) {
            try {
                order->save();
                ADD_FAILURE() << "a save whose earlier fate cannot be learned went through without a word";
            } catch (const db::DbError& e) {
                EXPECT_EQ(e.number(), db::err::SaveFateUnknown);
                EXPECT_TRUE(e.description().contains("cannot learn")) << e.description().toStdString();
            }
            // Told once: saved as typed from then on, which finds the number
            // stored (the save was kept) and says so.
            EXPECT_EQ(order->save(), COrder::kDuplicateNumber);
            EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = ?", {number}), 1);
            continue;
        }
        EXPECT_EQ(order->save(), 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = ?", {number}), 1);
        const auto stored = loaded(order->OrderID());
        EXPECT_EQ(stored->Description(), "typed " + number);
        EXPECT_EQ(stored->OrderDetails().Count(), items);
        // A change after it saves at once.
        order->setDescription("changed after " + number);
        EXPECT_EQ(order->save(), 0);
        EXPECT_EQ(loaded(order->OrderID())->Description(), "changed after " + number);
        EXPECT_EQ(lockRows(), 0);
    }
}

// A new order and an item added to a stored order, each saved while the
// server went away just after it kept the save, then deleted once it is
// back: each delete takes its own save as stored and removes the stored
// row, never leaving it behind as if it had never been saved.
TEST_F(OrdersOverANetworkTest, AnOrderOrItemSavedInDoubtIsDeletedAsStored) {
    auto order = newOrder("X-1");
    order->setDescription("typed X-1");
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "typed X-1");
    EXPECT_EQ(dbErrorOf([&] { order->save(); }), db::err::SaveMayBeWritten);
    proxy->setDown(false);
    EXPECT_EQ(order->Delete(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'X-1'"), 0);

    auto stored = newOrder("X-2");
    ASSERT_EQ(stored->save(), 0);
    auto item = cutItem(10, 144, 3, "X2-item");
    stored->OrderDetails().Add(item);
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "X2-item");
    EXPECT_EQ(dbErrorOf([&] { stored->save(); }), db::err::SaveMayBeWritten);
    proxy->setDown(false);
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
    EXPECT_EQ(item->Delete(false), 0);
    EXPECT_EQ(rows("CuttableOrderDetails"), 0);
    EXPECT_EQ(lockRows(), 0);
}

// A workstation's very first save, whose answer is lost with the server
// away before the workstation has read anything else of the dealer
// database: the operator reads that it may have been written, never that
// nothing was saved (the lock release after it, which cannot learn whether
// the workstation is alone, is left for later).
TEST_F(OrdersOverANetworkTest, AWorkstationsFirstSaveInDoubtIsToldAsSuch) {
    auto fresh = workstation(ben);
    auto order = newOrder("F-1", 0, fresh.get());
    order->setDescription("typed first");
    proxy->failNextCommit(test::ServerProxy::CommitFault::AnswerLostThenDown, "typed first");
    EXPECT_EQ(dbErrorOf([&] { order->save(); }), db::err::SaveMayBeWritten);
    proxy->setDown(false);
    EXPECT_EQ(order->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE Number = 'F-1'"), 1);
}

// The server ends the session of a workstation that sits idle (as a restart
// of the server does): the workstation's next save connects again and is
// stored without a word to the operator.
TEST_F(OrdersTest, AnIdleWorkstationWhoseSessionTheServerEndedSavesAtTheFirstTry) {
    if (!test::dealerOnServer())
        GTEST_SKIP() << "a file has no connection to lose";
    auto o = newOrder("R-1");
    ASSERT_EQ(o->save(), 0);
    db::Database admin = db::Database::open(ctx.Database().location());
    const int backend = ctx.Database().openRecordset("SELECT pg_backend_pid()").value(0).toInt();
    ASSERT_TRUE(admin.openRecordset("SELECT pg_terminate_backend(?, 10000)", {backend}).value(0).toBool());

    o->setDescription("saved after the restart");
    o->OrderDetails().Add(cutItem(10, 120, 2));
    EXPECT_EQ(o->save(), 0);
    EXPECT_EQ(loaded(o->OrderID())->Description(), "saved after the restart");
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
    EXPECT_EQ(lockRows(), 0);
}

// A commit that fails is a refused save, whether the database refuses to
// keep what the save wrote or the connection is cut at the commit: nothing
// of the order is stored, the order keeps what was typed and stays new, the
// error says so, and once the cause is gone the same order saves.
TEST_F(OrdersTest, ACommitThatFailsIsARefusedSaveAndTheNextSaveWorks) {
    struct Cause {
        const char* name;
        std::function<void(db::Database&)> add;
        std::function<void(db::Database&)> remove;
    };
    const std::vector<Cause> causes = {
        {"refused at the commit", [](db::Database& d) { test::addCommitRefusal(d, "refuse_commit", "\"Order\""); },
         [](db::Database& d) { test::dropCommitRefusal(d, "refuse_commit", "\"Order\""); }},
        {"connection cut at the commit",
         [](db::Database& d) {
             test::addDeferredServerTrigger(d, "cut_at_commit", "\"Order\"", "PERFORM pg_terminate_backend(pg_backend_pid());");
         },
         [](db::Database& d) { test::dropTrigger(d, "cut_at_commit", "\"Order\""); }},
    };
    int saved = 0;
    for (const auto& cause : causes) {
        SCOPED_TRACE(cause.name);
        if (!test::dealerOnServer() && cause.name == std::string("connection cut at the commit"))
            continue;  // a file has no connection to lose
        cause.add(ctx.Database());
        auto o = newOrder(QStringLiteral("C-%1").arg(saved + 1));
        o->setDescription("typed before the commit");
        o->ShipToAddress().setStreet("12 Commit Lane");
        o->OrderDetails().Add(cutItem(10, 120, 2));
        try {
            EXPECT_NE(o->save(), 0);
        } catch (const db::DbError& e) {
            EXPECT_TRUE(e.description().contains("none of it was written") ||
                        e.description().contains("nothing of this save was written"))
                << e.description().toStdString();
        }
        EXPECT_TRUE(o->IsNew());
        EXPECT_EQ(o->Description(), "typed before the commit");
        EXPECT_EQ(o->OrderDetails().Count(), 1);
        EXPECT_EQ(rows("Order"), saved);
        EXPECT_EQ(rows("CuttableOrderDetails"), saved);
        EXPECT_EQ(count("SELECT COUNT(*) FROM Address WHERE Street = '12 Commit Lane'"), saved);
        EXPECT_EQ(lockRows(), 0);

        cause.remove(ctx.Database());
        ASSERT_EQ(o->save(), 0);
        ++saved;
        EXPECT_EQ(loaded(o->OrderID())->Description(), "typed before the commit");
        EXPECT_EQ(rows("CuttableOrderDetails"), saved);
    }
}

TEST_F(OrdersTest, ANewOrderWhoseItemIsRefusedIsNotWrittenAtAll) {
    auto o = newOrder("T-2");
    o->ShipToAddress().setStreet("9 Quay Street");
    o->OrderDetails().Add(cutItem(10, 120, 2));
    // A product of a group that is not cut has no stock length to store.
    auto hanger = cutItem(30, 10, 1);
    ASSERT_TRUE(hanger->IsValid());
    o->OrderDetails().Add(hanger);
    EXPECT_EQ(o->save(), 302);
    EXPECT_TRUE(o->IsNew());
    EXPECT_EQ(rows("Order"), 0);
    EXPECT_EQ(rows("CuttableOrderDetails"), 0);
    EXPECT_EQ(rows("VelstronLink"), 0);
    EXPECT_TRUE(o->ShipToAddress().IsNew());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Address WHERE Street = '9 Quay Street'"), 0);
    for (const auto& item : o->OrderDetails())
        EXPECT_TRUE(item->IsNew());

    o->OrderDetails().Remove(hanger);
    EXPECT_EQ(o->save(), 0);
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
}

TEST_F(OrdersTest, ItemsChangingKindMoveOnlyTheirOwnRow) {
    auto o = newOrder("K-1");
    auto cut = cutItem(10, 120, 2, "Cf1");
    auto whole = wholeItem(300, 3, "H1");
    o->OrderDetails().Add(cut);
    o->OrderDetails().Add(whole);
    ASSERT_EQ(o->save(), 0);
    // Both tables number their rows on their own.
    ASSERT_EQ(cut->OrderDetailID(), whole->OrderDetailID());
    const int32_t sharedKey = cut->OrderDetailID();

    // The whole hanger becomes a cut beam: its row moves; the other item's
    // row with the same key stays as it was.
    whole->setProductRef(product(20));
    whole->setDesiredLength(48);
    EXPECT_TRUE(whole->IsCuttable());
    EXPECT_EQ(whole->save(), 0);
    EXPECT_EQ(rows("NonCuttableOrderDetails"), 0);
    EXPECT_EQ(rows("CuttableOrderDetails"), 2);
    EXPECT_NE(whole->OrderDetailID(), sharedKey);
    auto kept = ctx.Database().openRecordset("SELECT ProductID, DesiredLength, Qty FROM CuttableOrderDetails WHERE OrderDetailsID = ?",
                                             {sharedKey});
    EXPECT_EQ(kept.value(0).toInt(), 10);
    EXPECT_EQ(kept.value(1).toFloat(), 120.0f);
    EXPECT_EQ(kept.value(2).toInt(), 2);

    // Back again, then deleted before the save: the delete finds the row in
    // the table that holds it and no other item's row.
    whole->setProductRef(stockLength(301));
    ASSERT_EQ(whole->save(), 0);
    const int32_t wholeKey = whole->OrderDetailID();
    whole->setProductRef(product(11));
    EXPECT_EQ(whole->Delete(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM NonCuttableOrderDetails WHERE OrderDetailsID = ?", {wholeKey}), 0);
    EXPECT_EQ(rows("CuttableOrderDetails"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderDetailsID = ?", {sharedKey}), 1);
    EXPECT_EQ(lockRows(), 0);

    // Cancelling a change of kind reads the row from the table that holds it.
    auto cancelled = wholeItem(301, 2);
    cancelled->setOrderID(o->OrderID());
    ASSERT_EQ(cancelled->save(), 0);
    cancelled->setProductRef(product(20));
    cancelled->CancelEdit();
    EXPECT_EQ(cancelled->ProductRefAsLength(), stockLength(301));
    EXPECT_FALSE(cancelled->IsDirty());
}

TEST_F(OrdersTest, ItemsWithoutALevelAreStoredWithLevelOneAndLoadWithoutOneFromOlderRows) {
    auto o = newOrder("V-1");
    ASSERT_EQ(o->save(), 0);
    auto item = cutItem(10, 100, 1);
    item->setOrderID(o->OrderID());
    ASSERT_EQ(item->save(), 0);
    EXPECT_EQ(count("SELECT KVJobID FROM CuttableOrderDetails"), 1);
    EXPECT_EQ(item->KVOImportRef()->KVJobID(), 1);
    EXPECT_FALSE(item->IsDirty());

    ctx.Database().execute("UPDATE CuttableOrderDetails SET KVJobID = -1");
    auto reread = loaded(o->OrderID());
    ASSERT_EQ(reread->OrderDetails().Count(), 1);
    EXPECT_FALSE(reread->OrderDetails().itemAt(0)->KVOImportRef());
}

TEST_F(OrdersTest, ItemValidity) {
    auto item = cutItem(10, 100, 1);
    EXPECT_TRUE(item->IsValid());
    item->setQty(-2);
    EXPECT_TRUE(item->IsValid());
    item->setQty(0);
    EXPECT_FALSE(item->IsValid());
    item->setQty(1);
    item->setDesiredLength(0);
    EXPECT_FALSE(item->IsValid());
    auto whole = wholeItem(300, 1, QString(255, 'L'));
    EXPECT_TRUE(whole->IsValid());  // a whole item has no length to cut
    whole->setPlotLabel(QString(256, 'L'));
    EXPECT_FALSE(whole->IsValid());
    whole->setPlotLabel("x");
    whole->setKVOImportRef(level("j", QString(31, 'l')));
    EXPECT_FALSE(whole->IsValid());
    whole->clearProductRef();
    EXPECT_FALSE(whole->IsValid());
    COrderDetail fresh(ctx);
    EXPECT_EQ(fresh.Delete(), 0);
}

TEST_F(OrdersTest, SavingTheItemsSkipsInvalidOnesAndReadsTheOrderAgain) {
    auto o = newOrder("I-1");
    ASSERT_EQ(o->save(), 0);
    auto reread = loaded(o->OrderID());
    auto& items = reread->OrderDetails();
    items.Add(cutItem(10, 0, 1));  // no length: invalid
    auto valid = cutItem(10, 100, 1);
    valid->setOrderID(o->OrderID());
    items.Add(valid);
    EXPECT_EQ(items.save(), 0);
    ASSERT_EQ(items.Count(), 1);
    EXPECT_EQ(items.itemAt(0)->OrderDetailID(), valid->OrderDetailID());

    // Cuttable items load first.
    auto whole = wholeItem(300, 1);
    whole->setOrderID(o->OrderID());
    ASSERT_EQ(whole->save(), 0);
    auto second = cutItem(11, 10, 1);
    second->setOrderID(o->OrderID());
    ASSERT_EQ(second->save(), 0);
    COrderDetailsCollection fresh(ctx);
    fresh.Load(o->OrderID());
    ASSERT_EQ(fresh.Count(), 3);
    EXPECT_TRUE(fresh.itemAt(0)->IsCuttable());
    EXPECT_TRUE(fresh.itemAt(1)->IsCuttable());
    EXPECT_EQ(fresh.itemAt(2)->ProductRefAsLength(), stockLength(300));
    // Shared catalogue objects.
    EXPECT_EQ(fresh.itemAt(1)->ProductRefAsProduct(), product(11));

    COrderDetailsCollection unloaded(ctx);
    unloaded.Add(cutItem(10, 1, 1));
    unloaded.Refresh();
    EXPECT_EQ(unloaded.Count(), 1);
}

// Items of one product share one check of it per save, made again at the
// next save: rows stored elsewhere meanwhile count.
TEST_F(OrdersTest, EachSaveChecksTheItemsProductsAgainstWhatIsStoredThen) {
    auto entered = newOrder("V-1");
    for (const float length : {100.0f, 110.0f, 120.0f})
        entered->OrderDetails().Add(cutItem(10, length, 1));
    entered->OrderDetails().Add(cutItem(11, 130, 1));
    ASSERT_EQ(entered->save(), 0);
    auto o = loaded(entered->OrderID());
    auto qtyOf = [&](float length) {
        return count("SELECT Qty FROM CuttableOrderDetails WHERE OrderID = ? AND DesiredLength = ?", {o->OrderID(), length});
    };

    // Another program stores a second Joist 9.5 in the group, which makes
    // the product's name taken: items of it are no longer saved.
    ctx.Database().execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (12, 1, 'JOIST 9.5')");
    o->OrderDetails().itemAt(1)->setQty(5);
    o->OrderDetails().itemAt(3)->setQty(6);
    const auto before = o->OrderDetails().itemAt(0);
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(qtyOf(110), 1);
    EXPECT_EQ(qtyOf(130), 6);
    // The items were read again, as after any skipped item.
    ASSERT_EQ(o->OrderDetails().Count(), 4);
    EXPECT_NE(o->OrderDetails().itemAt(0), before);

    // Once the other row has gone, the next save writes them.
    ctx.Database().execute("DELETE FROM Products WHERE ProductID = 12");
    o->OrderDetails().itemAt(1)->setQty(7);
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(qtyOf(110), 7);
}

TEST_F(OrdersTest, CopyingAnOrderLeavesItsCutOrderBehind) {
    ctx.Database().execute("INSERT INTO CutOrder (CutOrderID, CutDate) VALUES (5, ?)", {QDateTime(QDate(2024, 2, 1), QTime(14, 30))});
    auto source = newOrder("CP-1");
    source->setDescription("Roof");
    auto item = cutItem(10, 100, 2, "Cf1");
    item->setKVOImportRef(level("Roof.job", "Top"));
    source->OrderDetails().Add(item);
    source->setCutOrderID(5);
    source->setStatus(3);
    ASSERT_EQ(source->save(), 0);
    auto stored = loaded(source->OrderID());
    EXPECT_EQ(stored->CutDate(), QDateTime(QDate(2024, 2, 1), QTime(14, 30)));

    auto copy = std::make_shared<COrder>(ctx);
    copy->Copy(*stored);
    EXPECT_EQ(copy->CutOrderID(), 0);
    EXPECT_FALSE(copy->CutDate());
    EXPECT_EQ(copy->Description(), "Roof");
    EXPECT_TRUE(copy->IsNew());
    copy->setNumber(copy->NextOrderNumber());
    ASSERT_EQ(copy->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM \"Order\" WHERE OrderID = ? AND CutOrderID IS NULL", {copy->OrderID()}), 1);
    EXPECT_EQ(loaded(copy->OrderID())->Status(), 2);  // not deducted: entered, as it has items
    EXPECT_EQ(rows("CuttableOrderDetails"), 2);
    // The copied level finds the original's row.
    EXPECT_EQ(links(copy->OrderID()), links(source->OrderID()));
}

TEST_F(OrdersTest, DeletingAnOrderTakesItsItemsAndLinks) {
    auto o = newOrder("X-1");
    o->OrderDetails().Add(cutItem(10, 100, 1));
    o->OrderDetails().Add(wholeItem(300, 1));
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(o->Delete(), 0);
    EXPECT_EQ(rows("Order"), 0);
    EXPECT_EQ(rows("CuttableOrderDetails") + rows("NonCuttableOrderDetails") + rows("VelstronLink"), 0);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(OrdersTest, CatalogueRowsThatItemsUseCannotBeDeleted) {
    auto o = newOrder("R-1");
    o->OrderDetails().Add(cutItem(20, 100, 1));
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(product(20)->Delete(), 305);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Products WHERE ProductID = 20"), 1);
}

// A location's orders read the levels of them all at once, each order the
// same levels in the same order as its own read gives; levels an order has
// read already stay as they are.
TEST_F(OrdersTest, ALocationsOrdersReadTheirLevelsAtOnceAsEachReadsItsOwn) {
    const auto withLevels = [&](const QString& number, std::vector<std::pair<QString, QString>> levels, int32_t locationID = 0) {
        auto o = newOrder(number, locationID);
        float length = 100;
        for (const auto& [job, name] : levels) {
            auto item = cutItem(10, length++, 1);
            item->setKVOImportRef(o->VelstronLevels().Add(level(job, name)));
            o->OrderDetails().Add(item);
        }
        o->OrderDetails().Add(wholeItem(300, 1));  // the built-in level
        EXPECT_EQ(o->save(), 0);
        return o->OrderID();
    };
    withLevels("A", {{"House.job", "Level 2"}, {"House.job", "Level 1"}});
    withLevels("B", {{"Shop.job", "Ground"}});
    ASSERT_EQ(newOrder("C")->save(), 0);  // no items, no levels
    withLevels("elsewhere", {{"Barn.job", "Loft"}}, newLocation(*customer, "Second yard")->LocationID());

    const auto describe = [](CVelstronImportsCollection& levels) {
        QStringList out;
        for (const auto& l : levels)
            out << QStringLiteral("%1 %2/%3 %4").arg(l->KVJobID()).arg(l->JobName(), l->LevelName()).arg(l->IsDirty());
        return out;
    };
    COrdersCollection orders(ctx);
    orders.Load(location->LocationID());
    ASSERT_EQ(orders.Count(), 3);
    CVelstronImportsCollection* readBefore = &orders.itemAt(1)->VelstronLevels();
    orders.LoadAllLevels();
    EXPECT_EQ(&orders.itemAt(1)->VelstronLevels(), readBefore);
    for (const auto& o : orders)
        EXPECT_EQ(describe(o->VelstronLevels()), describe(loaded(o->OrderID())->VelstronLevels())) << o->Number().toStdString();
    EXPECT_EQ(orders.itemAt(0)->VelstronLevels().Count(), 3);
    EXPECT_EQ(orders.itemAt(2)->VelstronLevels().Count(), 0);
}

TEST_F(OrdersTest, ALocationsOpenOrdersFollowTheCutOffDate) {
    ctx.SaveGlobalDefault("AppOpenOrderDate", QDate(2003, 12, 31));
    insertOrder("after", QDate(2004, 1, 1));
    insertOrder("on", QDate(2003, 12, 31));
    insertOrder("before", QDate(2003, 6, 1));
    auto willCall = newOrder("will call");
    willCall->setWillCall(true);
    ASSERT_EQ(willCall->save(), 0);
    insertOrder("deducted", QDate(2005, 1, 1), 3);
    insertOrder("elsewhere", QDate(2005, 1, 1), 1, newLocation(*customer, "Second yard")->LocationID());

    auto numbers = [&](COrdersCollection& orders) {
        QStringList out;
        for (const auto& o : orders)
            out << o->Number();
        return out;
    };
    COrdersCollection open(ctx);
    open.Load(location->LocationID());
    // An order shipping on the cut-off date is open, as the find dialog has it.
    EXPECT_EQ(numbers(open), (QStringList{"after", "on", "will call"}));

    ctx.setbLoadOnlyOpenOrders(false);
    COrdersCollection all(ctx);
    all.Load(location->LocationID());
    EXPECT_EQ(numbers(all), (QStringList{"after", "deducted", "on", "will call"}));

    // By number as text; loaded members have no keys.
    ctx.Database().execute("DELETE FROM \"Order\"");
    for (const char* n : {"9", "A1", "10"})
        insertOrder(n, QDate(2010, 1, 1));
    COrdersCollection byNumber(ctx);
    byNumber.Load(location->LocationID());
    EXPECT_EQ(numbers(byNumber), (QStringList{"10", "9", "A1"}));
    const auto first = byNumber.itemAt(0);
    EXPECT_THROW(byNumber.Item(COrdersCollection::keyOf(first->OrderID())), RuntimeError);
    COrdersCollection picked(ctx);
    picked.Add(first);
    EXPECT_EQ(picked.Item(COrdersCollection::keyOf(first->OrderID())), first);
    picked.Add(std::make_shared<COrder>(ctx));
    EXPECT_THROW(picked.Add(std::make_shared<COrder>(ctx)), RuntimeError);  // both OR-1
    picked.Remove(std::make_shared<COrder>(ctx));
    EXPECT_EQ(picked.Count(), 2);

    COrdersCollection copies(ctx);
    copies.Copy(byNumber);
    ASSERT_EQ(copies.Count(), 3);
    for (const auto& o : copies)
        EXPECT_TRUE(o->IsNew());
    EXPECT_EQ(copies.itemAt(1)->Number(), "9");
}

// ---------------------------------------------------------------------------

TEST_F(OrdersTest, AddressesAreReusedOnlyWhenAllSevenFieldsMatch) {
    auto make = [&](auto change) {
        CAddress a(ctx);
        a.setStreet("12 O'Neill Lane");
        a.setCity("Gorseby");
        a.setState("ON");
        a.setZIP("K1A 0B1");
        a.setCountryID(1);
        a.setPhone("555-0100");
        a.setFax("555-0101");
        change(a);
        a.save();
        return a.AddressID();
    };
    const int32_t base = make([](CAddress&) {});
    const int before = rows("Address");
    EXPECT_EQ(make([](CAddress& a) { a.setStreet("  12 o'neill LANE "); }), base);  // trimmed, letter case aside
    EXPECT_EQ(rows("Address"), before);
    const std::function<void(CAddress&)> changes[] = {
        [](CAddress& a) { a.setStreet("13 O'Neill Lane"); }, [](CAddress& a) { a.setCity("Gorsby"); },
        [](CAddress& a) { a.setState("QC"); },              [](CAddress& a) { a.setZIP("K1A 0B2"); },
        [](CAddress& a) { a.setCountryID(3); },             [](CAddress& a) { a.setPhone("555-0199"); },
        [](CAddress& a) { a.setFax(""); },
    };
    for (const auto& change : changes)
        EXPECT_NE(make(change), base);
    EXPECT_EQ(rows("Address"), before + 7);

    // A changed field changed back finds its own row again; a clean address
    // does not touch the database.
    CAddress a(ctx);
    a.Load(base);
    a.setCity("Elsewhere");
    a.setCity("Gorseby");
    a.save();
    EXPECT_EQ(a.AddressID(), base);
    EXPECT_FALSE(a.IsDirty());

    // Empty addresses share one row; a row with a Null is never reused.
    CAddress empty1(ctx), empty2(ctx);
    empty1.save();
    empty2.save();
    EXPECT_EQ(empty1.AddressID(), empty2.AddressID());
    ctx.Database().execute("UPDATE Address SET Fax = NULL WHERE AddressID = ?", {empty1.AddressID()});
    CAddress empty3(ctx);
    empty3.save();
    EXPECT_NE(empty3.AddressID(), empty1.AddressID());

    // Limits.
    CAddress limits(ctx);
    limits.setZIP(QString(15, '9'));
    limits.setStreet(QString(255, 's'));
    limits.setPhone(QString(25, '5'));
    limits.setCity(QString(50, 'c'));
    EXPECT_TRUE(limits.IsValid());
    limits.setFax(QString(26, '5'));
    EXPECT_FALSE(limits.IsValid());
}

TEST_F(OrdersTest, AnOrderCopyingALocationsAddressPointsToItsRow) {
    auto o = newOrder("AD-1");
    o->ShipToAddress().Copy(location->BillTo());
    ASSERT_EQ(o->save(), 0);
    EXPECT_EQ(o->ShipToAddress().AddressID(), location->BillTo().AddressID());
    EXPECT_EQ(loaded(o->OrderID())->ShipToAddress().Street(), "1 Mill Road");
}

// ---------------------------------------------------------------------------

TEST_F(OrdersTest, LevelsAreSharedByTheirNames) {
    auto first = level("Barn.job", "Floor");
    first->save();
    const int32_t id = first->KVJobID();
    auto same = level("BARN.JOB", "floor");
    same->save();
    EXPECT_EQ(same->KVJobID(), id);
    EXPECT_FALSE(same->IsDirty());

    // Empty names are stored as Null and never found again.
    auto noLevel = level("Barn.job", "");
    noLevel->save();
    auto noLevel2 = level("Barn.job", "");
    noLevel2->save();
    EXPECT_NE(noLevel->KVJobID(), noLevel2->KVJobID());
    EXPECT_EQ(count("SELECT COUNT(*) FROM VelstronLevel WHERE LevelName IS NULL AND Name = 'Barn.job'"), 2);

    EXPECT_TRUE(level(QString(255, 'j'), QString(30, 'l'))->IsValid());
    EXPECT_FALSE(level(QString(256, 'j'), "")->IsValid());

    // Add compares names exactly; Remove takes the very object.
    CVelstronImportsCollection levels(ctx);
    levels.Add(first);
    EXPECT_EQ(levels.Add(level("Barn.job", "Floor")), first);
    auto other = level("barn.job", "Floor");
    EXPECT_EQ(levels.Add(other), other);
    EXPECT_EQ(levels.Count(), 2);
    levels.Remove(first);
    EXPECT_EQ(levels.itemAt(0), other);

    // The row of the items not imported is always there.
    CVelstronImport notImported(ctx);
    notImported.Load(1);
    EXPECT_EQ(notImported.KVJobID(), 1);
}

// ---------------------------------------------------------------------------

class ImportFilterTest : public OrdersTest {
protected:
    void SetUp() override {
        OrdersTest::SetUp();
        auto x = schema::createDatabase(schema::Kind::Translation, inst.database() + "XltProd.stm");
        x.execute("INSERT INTO ProductTypeTranslation (ProdTypeTranslationID, Name, ProductGroupID, IsCuttable) VALUES (1, 'Joists', 1, 1)");
        x.execute("INSERT INTO ProductTranslationTable (VelstronID, VelstronProductType, IsCuttable, ProductID, ProdTypeTranslationID) VALUES"
                  " (5001, 100, 1, 10, 1), (5002, 600, 1, 11, 1)");
        x.close();
    }
    bool passes(const std::shared_ptr<COrderDetail>& item, bool extended = false) {
        COrderDetailsCollection items(ctx);
        return items.PassesImportFilter(*item, extended);
    }
};

TEST_F(ImportFilterTest, UseAndBrandSwitchesDecide) {
    using S = ImportSwitch;
    const struct {
        const char* label;
        int32_t product;  // a length id when whole
        bool whole;
        S off;  // the switch that refuses the item when off
    } cases[] = {
        {"Hd1", 10, false, S::ImportHeaders},     {"Rm2", 10, false, S::ImportClosure},
        {"Pc1", 10, false, S::ImportClosure},     {"Eb4", 10, false, S::ImportBlocking},
        {"Sb1", 10, false, S::ImportSquashBlocks}, {"Cr1", 10, false, S::ImportCantileverReinforcement},
        {"Xb1", 10, false, S::ImportCrossBracing}, {"Cf9", 10, false, S::ImportJoists},
        {"Oh1", 10, false, S::ImportOverhangs},   {"Sh1", 10, false, S::ImportSheathing},
        {"Bb1", 10, false, S::ImportBackerBlocks}, {"Wb1", 10, false, S::ImportWebStiffeners},
        {"Fb1", 10, false, S::ImportFillerBlocks}, {"Am1", 10, false, S::ImportAdditionalMaterials},
        {"TS3", 10, false, S::ImportRectangular}, {"M12", 10, false, S::ImportRectangular},
        {"P7", 10, false, S::ImportRectangular},  {"H12", 10, false, S::ImportJoists},
        {"H12", 300, true, S::ImportHangers},     {"hd1", 10, false, S::ImportJoists},
        {"", 10, false, S::ImportJoists},         {"Z1", 10, false, S::ImportJoists},
        {"Cf9", 10, false, S::ImportOstrel},  // the brand of product 10
    };
    for (const auto& c : cases) {
        auto item = c.whole ? wholeItem(c.product, 1, c.label) : cutItem(c.product, 10, 1, c.label);
        for (int i = 0; i < kImportSwitchCount; ++i)
            ctx.setImportSwitch(static_cast<S>(i), true);
        EXPECT_TRUE(passes(item)) << c.label;
        ctx.setImportSwitch(c.off, false);
        EXPECT_FALSE(passes(item)) << c.label;
    }
}

TEST_F(ImportFilterTest, BrandTestAndItemsOutsideTheMakersCatalogue) {
    for (int i = 0; i < kImportSwitchCount; ++i)
        ctx.setImportSwitch(static_cast<ImportSwitch>(i), true);
    EXPECT_FALSE(passes(cutItem(11, 10, 1, "Cf1")));  // brand code 600
    // Not in the translation: the use switch alone decides.
    ctx.Database().execute("INSERT INTO Products (ProductID, ProductGroupID, Name) VALUES (12, 1, 'Joist 14')");
    ctx.ProductGroups().Refresh();
    EXPECT_TRUE(passes(cutItem(12, 10, 1, "Cf1")));
    // A whole maker item passes the brand test.
    EXPECT_TRUE(passes(wholeItem(300, 1, "H12")));

    // The dealer's own products come in through Add whatever the switches;
    // asked explicitly, the label decides.
    ctx.setImportSwitch(ImportSwitch::ImportHeaders, false);
    auto own = cutItem(20, 10, 1, "Hd2");
    COrderDetailsCollection items(ctx);
    items.Add(own, true);
    items.Add(cutItem(10, 10, 1, "Hd1"), true);
    EXPECT_EQ(items.Count(), 1);
    EXPECT_FALSE(items.PassesImportFilter(*own, true));
    // The product translation stays open for the next item.
    EXPECT_TRUE(ctx.translationDatabaseOpen());
}

}  // namespace
