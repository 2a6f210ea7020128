/*
 * Tests how customers and their locations are checked, saved, loaded and deleted against a real
 * database. A second workstation, opened for the user ben, plays the other operator: it holds
 * locks or saves first, and the test then looks at the code that save or Delete returns, where 0
 * means done. The tests build on the fixture's customer "Northwood Builders" with its one location
 * "Main yard", and check the stored rows as well as the objects in memory.
 */
#include "model/testsupport/OrderTestFixture.h"

#include "core/context/Locks.h"

using namespace plankora;
using plankora::test::OrderTest;

namespace {

class CustomersTest : public OrderTest {
protected:
    // Saves a new order at the given location. The check is an EXPECT because an ASSERT can't be
    // used in a function that returns a value, so a failed save is reported and the test goes on.
    std::shared_ptr<COrder> savedOrder(const QString& number, CCustLocation& at) {
        auto o = newOrder(number, at.LocationID());
        EXPECT_EQ(o->save(), 0);
        return o;
    }
};

// The lock is taken through ben's workstation, so for ctx it belongs to somebody else. Both the
// location and the customer above it are refused with 306, although neither is locked itself.
TEST_F(CustomersTest, RefusedDeletesOfACustomerAndALocationNameTheOperatorHoldingTheirOrder) {
    auto order = savedOrder("R-1", *location);
    auto other = workstation(ben);
    COrder theirs(*other);
    ASSERT_EQ(theirs.Load(order->OrderID()), 0);
    ASSERT_TRUE(theirs.LockRecord());

    // Loaded anew, so that the customer, its location and the orders below them are reached
    // through one object.
    auto held = std::make_shared<CCustomer>(ctx);
    ASSERT_EQ(held->Load(customer->CustomerID()), 0);
    EXPECT_EQ(held->Delete(), 306);
    auto site = held->Locations().itemAt(0);
    EXPECT_EQ(site->Delete(), 306);
    for (ErrorSubject* object : {static_cast<ErrorSubject*>(held.get()), static_cast<ErrorSubject*>(site.get())}) {
        // The text is built from the object's type and description, message 306, the holder's full
        // name in quotes and message 307.
        const QString text = ctx.ErrMsg(306, object);
        EXPECT_EQ(text, object->ObjType() + " '" + object->ObjDesc() + "'  " + ctx.GetMessage(306) + " 'benfirst benlast' " +
                            ctx.GetMessage(307));
    }
    // Without orders there is nobody to name.
    auto empty = newLocation(*customer, "Empty yard");
    EXPECT_EQ(ctx.ErrMsg(306, empty.get()), empty->ObjType() + " 'Empty yard'  " + ctx.GetMessage(306) + " '' " + ctx.GetMessage(307));
    // Released only at the end, as the refusals above need the lock to stand.
    theirs.ReleaseLock();
}

TEST_F(CustomersTest, CustomerNamesAreTrimmedLimitedAndUniqueWithoutRegardToCase) {
    CCustomer c(ctx);
    // Only blanks count as no name, since the name is trimmed.
    c.setName("   ");
    EXPECT_FALSE(c.IsValid());
    // The limit is 50 characters: 50 pass and 51 do not.
    c.setName(QString(50, 'c'));
    EXPECT_TRUE(c.IsValid());
    c.setName(QString(51, 'c'));
    EXPECT_FALSE(c.IsValid());

    auto other = std::make_shared<CCustomer>(ctx);
    // The outer blanks go and the apostrophe is stored as typed; it is doubled below only because
    // it stands in an SQL literal.
    other->setName("  O'Hara & Sons ");
    ASSERT_EQ(other->save(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Customer WHERE Name = 'O''Hara & Sons'"), 1);

    auto clash = std::make_shared<CCustomer>(ctx);
    clash->setName("NORTHWOOD builders");
    EXPECT_EQ(clash->save(), 15801);
    // A refused insert leaves the object new, so it can be saved again under another name.
    EXPECT_TRUE(clash->IsNew());
    // An existing customer renamed to a taken name is refused just as a new one is.
    customer->setName("o'hara & sons");
    EXPECT_EQ(customer->save(), 15801);
    // Its own name again passes.
    customer->setName("Northwood Builders");
    EXPECT_EQ(customer->save(), 0);
    // The fixture's customer and O'Hara's; the refused one left no row.
    EXPECT_EQ(rows("Customer"), 2);
}

TEST_F(CustomersTest, ConcurrentChangesAndTheCollection) {
    auto other = workstation(ben);
    CCustomer theirs(*other);
    ASSERT_EQ(theirs.Load(customer->CustomerID()), 0);
    theirs.setName("Northwood Homes");
    ASSERT_EQ(theirs.save(), 0);
    // This object was read before ben's save, so its stamps are out of date and the save is
    // refused with 304 instead of overwriting his name.
    customer->setName("Northwood Ltd");
    EXPECT_EQ(customer->save(), 304);
    customer->CancelEdit();
    // CancelEdit takes the name now stored, not the "Northwood Builders" this object had first
    // loaded.
    EXPECT_EQ(customer->Name(), "Northwood Homes");

    auto& all = ctx.Customers();
    EXPECT_EQ(all.Count(), 1);
    EXPECT_EQ(all.Item(CCustomersCollection::keyOf(customer->CustomerID()))->Name(), "Northwood Homes");
    // Saved through the other workstation after this collection was filled. Its key is therefore
    // unknown here, and Item throws until Refresh reads the customers again.
    auto added = std::make_shared<CCustomer>(*other);
    added->setName("Late Arrival");
    ASSERT_EQ(added->save(), 0);
    EXPECT_THROW(all.Item(CCustomersCollection::keyOf(added->CustomerID())), RuntimeError);
    all.Refresh();
    EXPECT_EQ(all.Count(), 2);
    EXPECT_EQ(CCustomersCollection::keyOf(0), CCustomersCollection::keyOf(-1));

}

TEST_F(CustomersTest, LocationNamesAreUniqueWithinTheirCustomer) {
    CCustLocation l(ctx);
    // A location name may have 49 characters, one fewer than a customer name.
    l.setName(QString(49, 'l'));
    EXPECT_TRUE(l.IsValid());
    l.setName(QString(50, 'l'));
    EXPECT_FALSE(l.IsValid());
    // The name is valid again, so the ZIP of 16 characters alone makes the location invalid.
    l.setName("Yard");
    l.BillTo().setZIP(QString(16, '1'));
    EXPECT_FALSE(l.IsValid());

    auto same = std::make_shared<CCustLocation>(ctx);
    same->setCustomerID(customer->CustomerID());
    // Differs from the fixture's "Main yard" in letter case only, which is still a clash within
    // one customer. Moved to the second customer, the same object saves under the same name.
    same->setName("MAIN YARD");
    EXPECT_EQ(same->save(), 15901);
    auto second = std::make_shared<CCustomer>(ctx);
    second->setName("Second");
    ASSERT_EQ(second->save(), 0);
    same->setCustomerID(second->CustomerID());
    EXPECT_EQ(same->save(), 0);

    // Without an owner the database refuses it.
    auto orphan = std::make_shared<CCustLocation>(ctx);
    orphan->setName("Nowhere");
    EXPECT_EQ(orphan->save(), 302);
}

TEST_F(CustomersTest, ALocationWhoseOnlyChangeIsItsAddressIsSavedInFull) {
    CCustLocation l(ctx);
    ASSERT_EQ(l.Load(location->LocationID()), 0);
    // Read before the save, to show later that the location's row was stamped again.
    const auto stamp = ctx.Database().openRecordset("SELECT LastModified FROM Location WHERE LocationID = ?", {l.LocationID()}).value(0);
    const int32_t oldAddress = l.BillTo().AddressID();
    l.BillTo().setStreet("2 Mill Road");
    // A changed address does not make the location dirty, so save has to look at the address as
    // well; relying on the flag alone would lose the change.
    EXPECT_FALSE(l.IsDirty());
    ASSERT_EQ(l.save(), 0);
    auto row = ctx.Database().openRecordset("SELECT LastModified, BillToAddressID FROM Location WHERE LocationID = ?", {l.LocationID()});
    EXPECT_NE(row.value(0), stamp);
    // The changed address gets another row instead of being edited in place, because an address
    // row can be shared by several locations.
    EXPECT_NE(row.value(1).toInt(), oldAddress);
    // The old row stays for whoever else points to it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM Address WHERE AddressID = ?", {oldAddress}), 1);

    // CancelEdit restores the stored name and address.
    l.setName("Renamed");
    l.BillTo().setStreet("3 Mill Road");
    l.CancelEdit();
    EXPECT_EQ(l.Name(), "Main yard");
    EXPECT_EQ(l.BillTo().Street(), "2 Mill Road");

    // A new location keeps its values.
    CCustLocation fresh(ctx);
    fresh.setName("Draft");
    fresh.CancelEdit();
    EXPECT_EQ(fresh.Name(), "Draft");
    EXPECT_TRUE(fresh.IsDirty());
}

// By key the order would be Main yard, Annex, Zed yard. By name Main yard comes second, which is
// why its street is looked for at index 1.
TEST_F(CustomersTest, LocationsLoadInNameOrderWithTheirAddresses) {
    newLocation(*customer, "Annex");
    newLocation(*customer, "Zed yard");
    CCustomer reread(ctx);
    ASSERT_EQ(reread.Load(customer->CustomerID()), 0);
    auto& locations = reread.Locations();
    ASSERT_EQ(locations.Count(), 3);
    EXPECT_EQ(locations.itemAt(0)->Name(), "Annex");
    EXPECT_EQ(locations.itemAt(2)->Name(), "Zed yard");
    EXPECT_EQ(locations.itemAt(1)->BillTo().Street(), "1 Mill Road");
    // Two locations with the same address share its row.
    EXPECT_EQ(locations.itemAt(0)->BillTo().AddressID(), locations.itemAt(2)->BillTo().AddressID());
    // Removing a location the collection does not hold changes nothing.
    auto stranger = std::make_shared<CCustLocation>(ctx);
    locations.Remove(stranger);
    EXPECT_EQ(locations.Count(), 3);
}

// The locations of every customer read at once are those each customer's own
// first use would read: same rows, order, addresses and stamps. A customer
// that has its own keeps them; one without any gets an empty list.
TEST_F(CustomersTest, EveryCustomersLocationsAtOnceMatchTheirOwnLoads) {
    newLocation(*customer, "Zed yard");
    // Written in lower case on purpose: by character code "annex" would follow "Zed yard", but it
    // is expected first.
    newLocation(*customer, "annex");
    auto bare = std::make_shared<CCustomer>(ctx);
    bare->setName("No Sites Yet");
    ASSERT_EQ(bare->save(), 0);
    auto third = std::make_shared<CCustomer>(ctx);
    third->setName("Bay Framing");
    ASSERT_EQ(third->save(), 0);
    newLocation(*third, "Dock");

    auto other = workstation(ben);
    auto& atOnce = other->Customers();
    const auto thirdThere = atOnce.Item(CCustomersCollection::keyOf(third->CustomerID()));
    // This first use loads the third customer's list while it holds only "Dock", so the later load
    // of all locations must leave that list alone.
    const auto keptDock = thirdThere->Locations().itemAt(0);
    newLocation(*third, "Later");  // reaches only customers not loaded yet
    atOnce.LoadAllLocations();

    // Turns each location into one line of text, so that two lists compare in a single check and a
    // failure shows the rows that differ. The dirty flag is included, as loading must not set it.
    const auto describe = [](CCustLocationsCollection& locations) {
        QStringList out;
        for (const auto& l : locations)
            out << QStringLiteral("%1 %2 c%3 a%4 %5 %6 %7 %8 %9")
                       .arg(l->LocationID())
                       .arg(l->Name())
                       .arg(l->CustomerID())
                       .arg(l->BillTo().AddressID())
                       .arg(l->BillTo().Street(), l->BillTo().City(), l->BillTo().ZIP(), l->BillTo().Fax())
                       .arg(l->IsDirty());
        return out;
    };
    for (const auto& c : atOnce) {
        ASSERT_TRUE(c->locationsLoaded()) << c->Name().toStdString();
        // A fresh load of this customer would find both "Dock" and "Later", while the kept list
        // has only the first.
        if (c->CustomerID() == third->CustomerID())
            continue;
        CCustomer own(*other);
        ASSERT_EQ(own.Load(c->CustomerID()), 0);
        EXPECT_EQ(describe(c->Locations()), describe(own.Locations())) << c->Name().toStdString();
    }
    const auto northwood = atOnce.Item(CCustomersCollection::keyOf(customer->CustomerID()));
    ASSERT_EQ(northwood->Locations().Count(), 3);
    EXPECT_EQ(northwood->Locations().itemAt(0)->Name(), "annex");
    EXPECT_EQ(northwood->Locations().itemAt(2)->BillTo().Street(), "1 Mill Road");
    EXPECT_EQ(atOnce.Item(CCustomersCollection::keyOf(bare->CustomerID()))->Locations().Count(), 0);
    ASSERT_EQ(thirdThere->Locations().Count(), 1);
    // Compares pointers: the very same object has to be there, not an equal copy.
    EXPECT_EQ(thirdThere->Locations().itemAt(0), keptDock);

    // The stamps came with the rows: a location read at once saves, and the
    // same location held elsewhere is then changed by another.
    const auto yard = northwood->Locations().Item(CCustLocationsCollection::keyOf(location->LocationID()));
    yard->setName("Main yard east");
    EXPECT_EQ(yard->save(), 0);
    location->setName("Main yard west");
    EXPECT_EQ(location->save(), 304);
}

// Locations are deleted from the last to the first, each with its held
// orders from the last to the first; the first refusal stops the cascade
// and keeps what it deleted before.
TEST_F(CustomersTest, ACustomerCascadeStopsAtALockedOrderAndKeepsWhatItDeleted) {
    // In name order the list is Main, North, South. South yard goes first with order 400, then
    // North yard with 300, then order 200 of Main yard, until the locked order 100 stops the
    // cascade.
    auto second = newLocation(*customer, "North yard");
    auto third = newLocation(*customer, "South yard");
    auto locked = savedOrder("100", *location);
    savedOrder("200", *location);
    savedOrder("300", *second);
    savedOrder("400", *third);
    auto other = workstation(ben);
    COrder held(*other);
    ASSERT_EQ(held.Load(locked->OrderID()), 0);
    ASSERT_TRUE(held.LockRecord());

    CCustomer c(ctx);
    ASSERT_EQ(c.Load(customer->CustomerID()), 0);
    EXPECT_EQ(c.Delete(), 306);
    EXPECT_TRUE(ctx.ErrMsg(306, c.Locations().itemAt(0)->Orders().itemAt(0).get()).contains("benfirst benlast"));
    EXPECT_EQ(rows("Customer"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Location WHERE CustomerID = ?", {customer->CustomerID()}), 1);
    QStringList left;
    auto rs = ctx.Database().openRecordset("SELECT Number FROM \"Order\" ORDER BY Number");
    for (; !rs.eof(); rs.moveNext())
        left << rs.value(0).toString();
    EXPECT_EQ(left, QStringList{"100"});
    // The collections in memory shrink along with the rows, so the same object can go on from
    // here.
    EXPECT_EQ(c.Locations().Count(), 1);
    EXPECT_EQ(c.Locations().itemAt(0)->Orders().Count(), 1);

    held.ReleaseLock();
    // With the lock gone, a second Delete on the same customer finishes the rest. Counts can't be
    // negative, so a sum of 0 proves all three tables empty.
    EXPECT_EQ(c.Delete(), 0);
    EXPECT_EQ(rows("Customer") + rows("Location") + rows("Order"), 0);
}

TEST_F(CustomersTest, ALocationWithOrdersItDoesNotHoldIsRefusedAfterItsHeldOrdersWent) {
    // The old order's ship date lies before this date, so the location's Orders do not hold it
    // although its row exists.
    ctx.SaveGlobalDefault("AppOpenOrderDate", QDate(2003, 12, 31));
    auto old = newOrder("old");
    old->setShipDate(QDate(2003, 1, 1));
    ASSERT_EQ(old->save(), 0);
    savedOrder("open", *location);
    CCustLocation l(ctx);
    ASSERT_EQ(l.Load(location->LocationID()), 0);
    ASSERT_EQ(l.Orders().Count(), 1);
    // The held order is deleted first, and then the row of the old one still refers to the
    // location, which gives 305. The one order left is the old one.
    EXPECT_EQ(l.Delete(), 305);
    EXPECT_EQ(rows("Order"), 1);
    EXPECT_EQ(rows("Location"), 1);

    CCustomer c(ctx);
    ASSERT_EQ(c.Load(customer->CustomerID()), 0);
    // The customer's Delete passes on the refusal of its location and leaves the customer's row in
    // place.
    EXPECT_EQ(c.Delete(), 305);
    EXPECT_EQ(rows("Customer"), 1);
}

}  // namespace
