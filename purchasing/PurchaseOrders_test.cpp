/*
 * Exercises purchase orders from entry through saving, cancelling and deleting to receipt, and
 * checks how their lines move the on-order and in-stock counts of stock lengths. Two views are
 * compared throughout: the CLength objects a context shares among its lines, and the stored counts
 * read with SQL through onOrder, inStock and openLinesBook. Between an edit and its save the two
 * are meant to differ. A second context from workstation(ben) works on the same database with its
 * own objects, so it can store, lock or delete rows behind the first one's back. The expected
 * stock figures build on a catalogue where length 100 starts with 5 pieces and 300 and 301 with 40
 * each.
 */
#include "PurchaseOrderFixture.h"

#include "core/context/Locks.h"
#include "core/testsupport/TestTriggers.h"
#include "core/text/NumberRules.h"

#include <QDate>

#include <functional>

namespace plankora::test {
namespace {

TEST_F(PurchaseOrderTest, ANewOrderIsOpenDatedTodayAndDirty) {
    CPurchaseOrder po(ctx);
    EXPECT_EQ(po.PurchaseOrderID(), -1);
    EXPECT_EQ(po.Status(), 1);
    EXPECT_TRUE(po.IsNew());
    EXPECT_TRUE(po.IsDirty());
    // The expected and received dates start as today too, so a received date says nothing about a
    // receipt while the order is open.
    for (const QDate& d : {po.DateOrdered(), po.DateExpected(), po.DateReceived()})
        EXPECT_EQ(d, QDate::currentDate());
    EXPECT_EQ(CPurchaseOrder::StatusText(1), "Open");
    // Only 1 reads as open here: the unassigned values 0 and 7 give the same text as the real
    // closed status 2.
    for (int s : {2, 0, 7})
        EXPECT_EQ(CPurchaseOrder::StatusText(s), "Closed");
}

TEST_F(PurchaseOrderTest, ValidityOfNumberVendorAndContact) {
    struct Case {
        int number, vendor, contact;
        bool valid;
    };
    // The first case sits on the upper limits, 35 characters for the number and 50 each for vendor
    // and contact. The others go one past a limit (36, 51, 51) or leave the number empty.
    for (const Case& c : {Case{35, 50, 50, true}, Case{36, 0, 0, false}, Case{0, 0, 0, false}, Case{1, 51, 0, false},
                          Case{1, 0, 51, false}}) {
        CPurchaseOrder po(ctx);
        po.setPONumber(QString(c.number, 'P'));
        po.setVendorName(QString(c.vendor, 'V'));
        po.setContactName(QString(c.contact, 'C'));
        EXPECT_EQ(po.IsValid(), c.valid) << c.number << " " << c.vendor << " " << c.contact;
    }
}

TEST_F(PurchaseOrderTest, LinesBookPiecesOrBundlesOnOrder) {
    auto po = newPO("PO-1");
    auto joist = stockLength(100);
    auto line = addLine(*po, 100, 3, true);
    // 3 bundles of 10 pieces book 30. Changing the unit or the quantity replaces the line's
    // earlier booking rather than adding to it, so the count goes 30, 3, 5 and not 30, 33, 38.
    EXPECT_EQ(joist->NumberOnOrder(), 30);
    line->setIsBundles(false);
    EXPECT_EQ(joist->NumberOnOrder(), 3);
    line->setNumOrdered(5);
    EXPECT_EQ(joist->NumberOnOrder(), 5);
    EXPECT_EQ(onOrder(100), 0);  // in memory only until the line is saved
    ASSERT_EQ(po->save(), 0);
    EXPECT_EQ(onOrder(100), 5);
    EXPECT_EQ(lockRows(), 0);

    // Loaded again, the line books nothing more.
    auto other = workstation(ben);
    CPurchaseOrder again(*other);
    again.Load(po->PurchaseOrderID());
    ASSERT_EQ(again.Details().Count(), 1);
    EXPECT_EQ(again.Details().Item(0)->NumOrdered(), 5);
    // Compares pointers: the loaded line must refer to the same CLength object the context's
    // catalogue hands out, or a booking made through the line would be missed by other users of
    // that length.
    EXPECT_EQ(again.Details().Item(0)->Length(), stockLength(100, other.get()));
    EXPECT_EQ(stockLength(100, other.get())->NumberOnOrder(), 5);
    EXPECT_FALSE(again.IsDirty());
}

TEST_F(PurchaseOrderTest, AnOverflowingQuantityIsRefusedAndChangesNothing) {
    auto po = newPO("PO-1");
    auto line = addLine(*po, 100, 3, true);
    // 4000 is a valid quantity by itself, but 4000 bundles of 10 make 40000 pieces, more than a
    // signed 16-bit count holds. The check has to come before the old booking is taken off, since
    // the 30 pieces must survive the exception.
    EXPECT_THROW(line->setNumOrdered(4000), NumberError);
    EXPECT_EQ(line->NumOrdered(), 3);
    EXPECT_EQ(stockLength(100)->NumberOnOrder(), 30);
    // Pieces first, then the quantity: in this order 4000 is accepted, and the overflow is reached
    // through the other setter, which must also leave unit and booking alone when it throws.
    line->setIsBundles(false);
    line->setNumOrdered(4000);
    EXPECT_THROW(line->setIsBundles(true), NumberError);
    EXPECT_FALSE(line->IsBundles());
    EXPECT_EQ(stockLength(100)->NumberOnOrder(), 4000);
}

TEST_F(PurchaseOrderTest, MovingALineToAnotherLengthAndCancelling) {
    auto po = newPO("PO-1");
    auto line = addLine(*po, 100, 2, true);
    ASSERT_EQ(po->save(), 0);
    ASSERT_EQ(onOrder(100), 20);

    line->setLength(stockLength(101));
    // In memory only: the stored line still books its pieces on 100.
    EXPECT_EQ(stockLength(100)->NumberOnOrder(), 0);
    // The 2 bundles leave one length and join the other as 20 pieces, which works out the same
    // because both lengths belong to product 10 with its bundles of 10.
    EXPECT_EQ(stockLength(101)->NumberOnOrder(), 20);
    EXPECT_EQ(onOrder(100), 20);
    EXPECT_EQ(onOrder(101), 0);

    // Cancelling returns the line to its stored length and undoes the booking on both lengths in
    // memory. The database already holds the right counts, so nothing may be written.
    line->CancelEdit();
    EXPECT_EQ(onOrder(100), 20);
    EXPECT_EQ(stockLength(100)->NumberOnOrder(), 20);
    EXPECT_EQ(stockLength(101)->NumberOnOrder(), 0);
    EXPECT_EQ(line->Length(), stockLength(100));
    // A length left dirty after the cancel would be written by a later save although nothing about
    // it changed.
    EXPECT_FALSE(stockLength(100)->IsDirty());
    EXPECT_EQ(lockRows(), 0);

    // Saved, the move stores the difference on both lengths.
    line->setLength(stockLength(101));
    ASSERT_EQ(po->save(), 0);
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(onOrder(101), 20);
    // OnOrderBooked is the part of the count that exists in memory only; once the save has stored
    // the difference it must be back at zero, or the next save would add the pieces again.
    EXPECT_EQ(stockLength(101)->OnOrderBooked(), 0);
}

TEST_F(PurchaseOrderTest, EditsAndCancelsKeepWhatAnotherWorkstationStoredMeanwhile) {
    auto po = newPO("PO-1");
    auto line = addLine(*po, 100, 2, true);
    ASSERT_EQ(po->save(), 0);

    // This workstation edits its line, moving part of it to another length...
    line->setNumOrdered(4);
    // Not saved yet: the database still books 20 pieces on 100, while in memory the line now books
    // 4 bundles, 40 pieces, on 101.
    line->setLength(stockLength(101));
    // ...while another workstation orders both lengths.
    auto other = workstation(ben);
    auto theirs = newPO("PO-2", other.get());
    addLine(*theirs, 100, 5, false, other.get());
    addLine(*theirs, 101, 1, true, other.get());
    ASSERT_EQ(theirs->save(), 0);
    // 20 stored pieces of the first order plus 5 single pieces make 25; length 101 gets one
    // bundle, 10 pieces. The first workstation's unsaved move must not show in either count.
    EXPECT_EQ(onOrder(100), 25);
    EXPECT_EQ(onOrder(101), 10);

    line->CancelEdit();
    // Cancelling must not write back the counts this workstation read earlier: storing its old 20
    // would lose the 5 pieces ordered meanwhile.
    EXPECT_EQ(onOrder(100), 25);
    EXPECT_EQ(onOrder(101), 10);
    for (int32_t id : {100, 101})
        EXPECT_EQ(onOrder(id), openLinesBook(id)) << id;

    // Saved instead, the edit moves exactly its own pieces.
    line->setNumOrdered(4);
    line->setLength(stockLength(101));
    ASSERT_EQ(po->save(), 0);
    // The save applies differences to the stored counts: 25 - 20 = 5 on length 100 and 10 + 40 =
    // 50 on length 101.
    EXPECT_EQ(onOrder(100), 5);
    EXPECT_EQ(onOrder(101), 50);
    for (int32_t id : {100, 101})
        EXPECT_EQ(onOrder(id), openLinesBook(id)) << id;
    // The other workstation's stock length was changed under it: its next
    // save of that length is refused rather than writing a stale count.
    auto stale = stockLength(101, other.get());
    stale->setNumberInStock(7);
    EXPECT_EQ(stale->save(), CEntity::kChangedByOther);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(PurchaseOrderTest, DeletingAnUnsavedLineStoresNothingOfIt) {
    auto po = newPO("PO-1");
    // Stores the empty order first, so that whatever the later save writes can only come from the
    // deleted line.
    ASSERT_EQ(po->save(), 0);
    auto fresh = std::make_shared<CLength>(ctx);
    fresh->setLength(192);
    fresh->setProductID(10);
    fresh->setProductGroupID(1);
    auto line = std::make_shared<CPurchaseOrderDetail>(ctx);
    line->setNumOrdered(4);
    line->setLength(fresh);
    po->Details().Add(line);
    ASSERT_EQ(fresh->NumberOnOrder(), 4);

    // Deleting a line that was never stored succeeds and gives its 4 pieces back, but it does not
    // take the line out of the collection; the Remove that follows does.
    ASSERT_EQ(line->Delete(), 0);
    po->Details().Remove(line);
    EXPECT_EQ(fresh->NumberOnOrder(), 0);
    EXPECT_TRUE(fresh->IsNew());
    ASSERT_EQ(po->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Lengths WHERE Length = 192"), 0);
    EXPECT_EQ(product(10)->Lengths().Count(), 2);  // 100 and 101 only
    EXPECT_EQ(rows("PODetails"), 0);
}

TEST_F(PurchaseOrderTest, ANewStockLengthIsStoredWithItsLineAndJoinsItsProduct) {
    auto po = newPO("PO-1");
    auto fresh = std::make_shared<CLength>(ctx);
    fresh->setLength(192);
    fresh->setProductID(10);
    fresh->setProductGroupID(1);
    auto line = std::make_shared<CPurchaseOrderDetail>(ctx);
    line->setNumOrdered(4);
    line->setLength(fresh);
    po->Details().Add(line);
    // The length has no key until it is stored, so it must be written before the line that refers
    // to it. The on-order count of 4 is stored in the same save.
    ASSERT_EQ(po->save(), 0);
    EXPECT_FALSE(fresh->IsNew());
    EXPECT_EQ(onOrder(fresh->LengthsID()), 4);
    // Looked up under the key the save assigned, the product must return this very object and not
    // a second copy of the row, so that both share one set of counts.
    EXPECT_EQ(product(10)->Lengths().Item(CLengthsCollection::keyOf(fresh->LengthsID())), fresh);
}

TEST_F(PurchaseOrderTest, NumbersAreUniqueInAnyLetterCase) {
    auto first = newPO("po-7");
    ASSERT_EQ(first->save(), 0);
    auto second = newPO("PO-7");
    try {
        second->save();
        // Needed because a save that merely returned would otherwise leave the try block and skip
        // the checks in the handler.
        FAIL() << "a taken number was saved";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), RuntimeError::kObjectErrorBase + 16001);
        EXPECT_EQ(e.source(), "Purchase Order");
    }
    EXPECT_EQ(rows("PO"), 1);
    // The refused order must still count as new, so that it can be given another number and saved.
    EXPECT_TRUE(second->IsNew());
    // An order saves again under its own number; an unchanged one writes nothing.
    first->setVendorName("O'Brien Lumber");
    EXPECT_EQ(first->save(), 0);
    ctx.Database().execute("DROP TABLE PODetails");  // any access now fails
    // The lines' table is gone, so a return of 0 shows that saving an unchanged order does not
    // even read or write its lines.
    EXPECT_EQ(first->save(), 0);
}

TEST_F(PurchaseOrderTest, DatesAreStoredAsDatesAndTheListHoldsTheDaysAfterTheCutOff) {
    // The cut-off day itself is excluded: of the 10th, 11th and 12th only the last two are listed,
    // which drops number 9.
    ctx.SaveGlobalDefault("AppPODate", QDate(2026, 3, 10));
    const QDate days[] = {QDate(2026, 3, 10), QDate(2026, 3, 11), QDate(2026, 3, 12)};
    const char* numbers[] = {"9", "10", "8"};
    for (int i = 0; i < 3; ++i) {
        auto po = newPO(numbers[i]);
        po->setDateOrdered(days[i]);
        ASSERT_EQ(po->save(), 0);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM PO WHERE DateOrdered = '2026-03-11'"), 1);
    CPurchaseOrdersCollection list(ctx);
    list.Load();
    ASSERT_EQ(list.Count(), 2);
    // Numbers sort as text, so "10" comes before "8"; sorted as numbers the two would be the other
    // way round.
    EXPECT_EQ(list.Item(0)->PONumber(), "10");  // text order
    EXPECT_EQ(list.Item(1)->PONumber(), "8");
    EXPECT_EQ(list.Item(0)->DateOrdered(), QDate(2026, 3, 11));
    EXPECT_THROW(list.Item(2), RuntimeError);
}

TEST_F(PurchaseOrderTest, DeletingAnOpenOrderGivesPiecesBackAClosedOneKeepsCounts) {
    auto open = newPO("OPEN");
    addLine(*open, 100, 2, true);
    addLine(*open, 300, 5, false);
    ASSERT_EQ(open->save(), 0);
    ASSERT_EQ(onOrder(100), 20);
    // The order is still open, so its lines have pieces on order, and deleting it has to take 20
    // off length 100 and 5 off length 300 along with the rows.
    open->Delete();
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(onOrder(300), 0);
    EXPECT_EQ(rows("PODetails"), 0);
    EXPECT_EQ(rows("PO"), 0);

    auto closed = newPO("CLOSED");
    addLine(*closed, 100, 2, true);
    ASSERT_EQ(closed->save(), 0);
    PurchaseOrderReceipt receipt(ctx, closed);
    // Called without LockPOLengths on purpose of no result here: the receipt also goes through
    // when the caller has taken no locks beforehand. Stock becomes 5 + 20 = 25.
    ASSERT_EQ(receipt.Receive(true), 0);
    ASSERT_EQ(inStock(100), 25);
    // The receipt has already taken the 20 pieces off order, so giving them back again here would
    // push the on-order count to -20.
    closed->Delete();
    EXPECT_EQ(rows("PODetails"), 0);  // its lines go with it
    EXPECT_EQ(rows("PO"), 0);
    EXPECT_EQ(inStock(100), 25);
    EXPECT_EQ(onOrder(100), 0);
}

TEST_F(PurchaseOrderTest, ARefusedStockLengthStopsTheLinesAfterIt) {
    auto po = newPO("PO-1");
    addLine(*po, 100, 1, false);
    addLine(*po, 110, 1, false);
    addLine(*po, 300, 1, false);
    auto other = workstation(ben);
    // Length 110 belongs to product 11, so the lock held by the other operator hits the second of
    // the three lines.
    ASSERT_TRUE(SetDBLock(*other, kLockProduct, 11, ben->OperatorID()));
    EXPECT_EQ(po->save(), CEntity::kLockRefusedOnSave);
    // A plain save is not all or nothing, unlike a receipt: the order row and the first line stay
    // stored, and the lines from the refused one on are left out.
    EXPECT_EQ(rows("PO"), 1);
    EXPECT_EQ(rows("PODetails"), 1);
    EXPECT_EQ(onOrder(100), 1);
    EXPECT_EQ(onOrder(110), 0);
    EXPECT_EQ(onOrder(300), 0);
}

// A line refused part-way through an order's lines, whatever refuses it:
// the lines before it are stored and clean, it and the lines after it are
// neither and keep their pieces booked in memory, and of the locks only the
// other operator's is left.
TEST_F(PurchaseOrderTest, ALineRefusedPartWayKeepsTheLinesBeforeItOnly) {
    auto other = workstation(ben);
    // Each case changes something after the lines are built and before the save. The expected code
    // in refused counts only where raises is false; otherwise the save must throw.
    const struct {
        const char* elsewhere;
        std::function<void()> meanwhile;
        int32_t refused;
        bool raises;
    } cases[] = {
        {"the product locked", [&] { ASSERT_TRUE(SetDBLock(*other, kLockProduct, 11, ben->OperatorID())); },
         CEntity::kLockRefusedOnSave, false},
        {"the stock length deleted",
         [&] {
             // The first case leaves this lock in place. It has to go, or the save would be
             // refused for the lock again and the deleted length never be reached.
             ClearDBLock(*other, kLockProduct, 11, ben->OperatorID());
             other->Database().execute("DELETE FROM Lengths WHERE LengthsID = 110");
         },
         0, true},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.elsewhere);
        // The first case leaves two stored lines and 3 pieces on length 100, so the checks below
        // compare with the state before each case and not with fixed totals.
        const int before = onOrder(100);
        const int storedLines = rows("PODetails");
        auto po = newPO(QStringLiteral("PO-%1").arg(++number));
        auto first = addLine(*po, 100, 1, false);
        auto second = addLine(*po, 100, 2, false);
        auto refused = addLine(*po, 110, 1, false);
        auto after = addLine(*po, 300, 1, false);
        c.meanwhile();
        if (c.raises) {
            EXPECT_THROW(po->save(), db::DbError);
        } else {
            EXPECT_EQ(po->save(), c.refused);
        }
        EXPECT_EQ(rows("PODetails"), storedLines + 2);
        EXPECT_EQ(onOrder(100), before + 3);
        EXPECT_EQ(onOrder(300), 0);
        EXPECT_FALSE(first->IsDirty());
        EXPECT_FALSE(second->IsDirty());
        EXPECT_TRUE(refused->IsNew());
        EXPECT_TRUE(after->IsNew());
        // Both stored lines share length 100, so its two bookings, 1 and 2 pieces, must both be
        // settled, while the refused and the following length each keep 1 piece pending.
        EXPECT_EQ(stockLength(100)->OnOrderBooked(), 0);
        EXPECT_EQ(refused->Length()->OnOrderBooked(), 1);
        EXPECT_EQ(stockLength(300)->OnOrderBooked(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM ResourceLocks WHERE OperatorID = ?", {anna->OperatorID()}), 0);
        // The next case books one piece on length 300 again and expects exactly 1 pending, so the
        // pieces of this order's unsaved lines must be given back first.
        po->CancelEdit();
    }
}

// Stored lines edited, one of them deleted at another workstation
// meanwhile: the edits before it are stored, its save tells the row is gone,
// and the edits after it are still to save.
TEST_F(PurchaseOrderTest, AnEditedLineDeletedElsewhereStopsTheEditsAfterIt) {
    auto po = newPO("PO-1");
    auto first = addLine(*po, 100, 1, false);
    auto gone = addLine(*po, 110, 1, false);
    auto after = addLine(*po, 300, 1, false);
    ASSERT_EQ(po->save(), 0);
    for (const auto& line : {first, gone, after})
        line->setNumOrdered(3);
    // Removes only the line's row; the count on length 110 is untouched, which is why it still
    // reads 1 below.
    workstation(ben)->Database().execute("DELETE FROM PODetails WHERE PODetailsID = ?", {gone->PODetailsID()});
    EXPECT_EQ(po->save(), CEntity::kDeletedByOther);
    EXPECT_EQ(onOrder(100), 3);
    EXPECT_EQ(onOrder(110), 1);
    EXPECT_EQ(onOrder(300), 1);
    EXPECT_FALSE(first->IsDirty());
    EXPECT_TRUE(gone->IsDirty());
    EXPECT_TRUE(after->IsDirty());
    EXPECT_EQ(count("SELECT NumOrdered FROM PODetails WHERE PODetailsID = ?", {after->PODetailsID()}), 1);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(PurchaseOrderTest, AnEntireReceiptMovesEveryLineIntoStock) {
    auto po = newPO("PO-1");
    addLine(*po, 100, 3, true);
    addLine(*po, 300, 5, false);
    ASSERT_EQ(po->save(), 0);
    PurchaseOrderReceipt receipt(ctx, po);
    // A null result means that all locks are held. Receive does not release them, so each receipt
    // that locks must be followed by ReleasePOLengthLocks, which the final lockRows check relies
    // on.
    ASSERT_EQ(receipt.LockPOLengths(), nullptr);
    ASSERT_EQ(receipt.Receive(true), 0);
    receipt.ReleasePOLengthLocks();
    EXPECT_EQ(onOrder(100), 0);
    // 5 in stock plus 3 bundles of 10 make 35, and 40 plus 5 single pieces make 45.
    EXPECT_EQ(inStock(100), 35);
    EXPECT_EQ(inStock(300), 45);
    EXPECT_EQ(po->Status(), 2);
    EXPECT_EQ(count("SELECT Status FROM PO"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM PO WHERE DateReceived = ?", {QDate::currentDate()}), 1);
    // Received counts are kept in the line's own unit: 3 bundles and 5 pieces sum to 8, not to 35
    // pieces.
    EXPECT_EQ(count("SELECT SUM(NumReceived) FROM PODetails"), 8);
    EXPECT_FALSE(PurchaseOrderReceipt::HasShortfall(*po));
    EXPECT_EQ(PurchaseOrderReceipt::MakeFollowUp(ctx, *po), nullptr);
    EXPECT_EQ(lockRows(), 0);
}

// Another workstation received the order while this one had it open: the
// dealer database shows it closed, so receiving it here receives nothing,
// and says so, although the order this workstation holds is still open.
TEST_F(PurchaseOrderTest, AnOrderAnotherWorkstationReceivedIsNotReceivedAgain) {
    auto po = newPO("PO-1");
    addLine(*po, 100, 3, false);
    ASSERT_EQ(po->save(), 0);
    auto other = workstation(ben);
    auto theirs = std::make_shared<CPurchaseOrder>(*other);
    theirs->Load(po->PurchaseOrderID());
    ASSERT_EQ(theirs->PurchaseOrderID(), po->PurchaseOrderID());
    {
        PurchaseOrderReceipt receipt(*other, theirs);
        ASSERT_EQ(receipt.LockPOLengths(), nullptr);
        ASSERT_EQ(receipt.Receive(true), 0);
        receipt.ReleasePOLengthLocks();
    }
    ASSERT_EQ(inStock(100), 8);
    ASSERT_EQ(po->Status(), CPurchaseOrder::kStatusOpen);

    PurchaseOrderReceipt receipt(ctx, po);
    ASSERT_EQ(receipt.LockPOLengths(), nullptr);
    // The receipt reads the stored status inside its transaction instead of trusting the object,
    // which still says open. Stock stays at 5 + 3 = 8; a second receipt would make it 11.
    EXPECT_EQ(receipt.Receive(true), PurchaseOrderReceipt::kReceivedAlready);
    receipt.ReleasePOLengthLocks();
    EXPECT_EQ(inStock(100), 8);
    EXPECT_EQ(count("SELECT SUM(NumReceived) FROM PODetails"), 3);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(PurchaseOrderTest, APartialReceiptOffersTheShortfallInTheLinesUnit) {
    auto po = newPO("PO-1");
    auto bundles = addLine(*po, 100, 3, true);
    auto none = addLine(*po, 300, 5, false);
    auto over = addLine(*po, 301, 2, false);
    ASSERT_EQ(po->save(), 0);
    // Set after the save and before Receive(false), which takes the counts as they stand;
    // Receive(true) would overwrite them with the ordered quantities.
    bundles->setNumRecieved(2);
    none->setNumRecieved(0);
    over->setNumRecieved(3);
    PurchaseOrderReceipt receipt(ctx, po);
    ASSERT_EQ(receipt.Receive(false), 0);
    // The whole booking of 30 pieces comes off, although only 2 of the 3 bundles arrived. The
    // missing bundle is on order again only through a follow-up order.
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(inStock(100), 25);
    EXPECT_EQ(inStock(300), 40);
    EXPECT_EQ(inStock(301), 43);  // more than ordered goes into stock

    auto followUp = PurchaseOrderReceipt::MakeFollowUp(ctx, *po);
    ASSERT_NE(followUp, nullptr);
    EXPECT_EQ(followUp->VendorName(), po->VendorName());
    EXPECT_EQ(followUp->ContactName(), po->ContactName());
    EXPECT_EQ(followUp->Status(), 1);
    // Only the lines that fell short are carried over: 3 - 2 = 1 bundle and 5 - 0 = 5 pieces. The
    // over-delivered line has nothing missing and is skipped.
    ASSERT_EQ(followUp->Details().Count(), 2);
    EXPECT_EQ(followUp->Details().Item(0)->NumOrdered(), 1);
    EXPECT_TRUE(followUp->Details().Item(0)->IsBundles());
    EXPECT_EQ(followUp->Details().Item(1)->NumOrdered(), 5);
    EXPECT_EQ(stockLength(100)->NumberOnOrder(), 10);  // booked again in memory
    // MakeFollowUp copies vendor and contact but sets no number, so the caller has to supply one
    // that is not taken.
    followUp->setPONumber("PO-1B");
    ASSERT_EQ(followUp->save(), 0);
    EXPECT_EQ(onOrder(100), 10);
    EXPECT_EQ(onOrder(300), 5);
}

TEST_F(PurchaseOrderTest, AFailureMidReceiptWritesNothingAndReceivingAgainCountsOnce) {
    auto po = newPO("PO-1");
    auto line = addLine(*po, 100, 3, true);
    ASSERT_EQ(po->save(), 0);
    // A new line with a new stock length, unsaved when the receipt starts.
    auto fresh = std::make_shared<CLength>(ctx);
    fresh->setLength(192);
    fresh->setProductID(10);
    fresh->setProductGroupID(1);
    auto pending = std::make_shared<CPurchaseOrderDetail>(ctx);
    pending->setNumOrdered(2);
    pending->setLength(fresh);
    po->Details().Add(pending);

    // Every stock-length write records how many locks are held at that moment.
    auto& d = ctx.Database();
    d.execute("CREATE TABLE LockLog (Held INTEGER)");
    addStatementTrigger(d, "LogLocks", "AFTER UPDATE", "Lengths", "INSERT INTO LockLog SELECT COUNT(*) FROM ResourceLocks");
    // Closing the order is the last thing a receipt writes, so refusing it makes the receipt fail
    // after the new line, the new length and the stock counts have been written, the case with the
    // most to undo.
    addRefusingTrigger(d, "RefuseClose", "BEFORE UPDATE", "PO", "NEW.Status = 2", "closing refused");

    PurchaseOrderReceipt receipt(ctx, po);
    ASSERT_EQ(receipt.LockPOLengths(), nullptr);
    // The exception leaves Receive before its commit, so the open SaveScope has to undo both the
    // rows and the objects' state.
    EXPECT_THROW(receipt.Receive(true), db::DbError);
    EXPECT_EQ(onOrder(100), 30);
    EXPECT_EQ(inStock(100), 5);
    EXPECT_EQ(rows("PODetails"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Lengths WHERE Length = 192"), 0);
    EXPECT_EQ(count("SELECT Status FROM PO"), 1);
    EXPECT_EQ(po->Status(), 1);
    // The length had received a key and joined its product during the receipt. It must be new
    // again and gone from the product's collection, or the next attempt would try to update a row
    // that was rolled back.
    EXPECT_TRUE(fresh->IsNew());
    EXPECT_TRUE(pending->IsNew());
    EXPECT_EQ(line->NumRecieved(), 0);
    EXPECT_EQ(stockLength(100)->NumberOnOrder(), 30);
    EXPECT_EQ(stockLength(100)->NumberInStock(), 5);
    EXPECT_EQ(fresh->NumberOnOrder(), 2);
    EXPECT_EQ(product(10)->Lengths().Count(), 2);

    dropTrigger(d, "RefuseClose", "PO");
    // The same receipt runs again under the locks it still holds. Stock becomes 5 + 30 = 35; had
    // the failed attempt left its counts in the objects, the 30 would go in twice.
    ASSERT_EQ(receipt.Receive(true), 0);
    receipt.ReleasePOLengthLocks();
    EXPECT_EQ(onOrder(100), 0);
    EXPECT_EQ(inStock(100), 35);
    EXPECT_EQ(inStock(fresh->LengthsID()), 2);
    EXPECT_EQ(onOrder(fresh->LengthsID()), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM LockLog WHERE Held = 0"), 0);  // locks held throughout
    // Guards the check before it, which an empty log would pass as well.
    EXPECT_GT(rows("LockLog"), 0);
    EXPECT_EQ(lockRows(), 0);
}

TEST_F(PurchaseOrderTest, AProductLockedByAnotherOperatorStopsTheReceiptBeforeAnyWrite) {
    auto po = newPO("PO-1");
    addLine(*po, 100, 1, false);
    addLine(*po, 110, 1, false);
    ASSERT_EQ(po->save(), 0);
    auto other = workstation(ben);
    ASSERT_TRUE(SetDBLock(*other, kLockProduct, 11, ben->OperatorID()));
    PurchaseOrderReceipt receipt(ctx, po);
    // Length 100 could be locked, but the locks are taken together: the refusal of product 11
    // gives back the lock on product 10 too, so the operator is never left holding part of an
    // order.
    auto refused = receipt.LockPOLengths();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->LengthsID(), 110);
    EXPECT_EQ(lockRows(), 1);  // only the other operator's
    EXPECT_FALSE(stockLength(100)->Locked());
}

}  // namespace
}  // namespace plankora::test
