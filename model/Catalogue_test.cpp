#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/CProductRank.h"
#include "model/ModelContext.h"

#include "core/context/COperator.h"
#include "core/context/Locks.h"
#include "core/db/Recordset.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"

#include <gtest/gtest.h>

using namespace plankora;

namespace {

// Two workstations on one dealer database, each with an operator logged in;
// with five operator rows the program takes record locks.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override {
        first = workstation("anna");
        second = workstation("ben");
        workstation("carl");
    }

    std::unique_ptr<ModelContext> workstation(const QString& login) {
        auto ctx = std::make_unique<ModelContext>(prompter);
        ctx->stores().OpenDatabases();
        auto op = std::make_shared<COperator>(*ctx);
        op->setLogin(login);
        op->setFirstName(login.toUpper());
        op->setLastName("Sawyer");
        op->save();
        ctx->setOperator(op);
        return ctx;
    }

    std::shared_ptr<CProductGroup> newGroup(ModelContext& ctx, const QString& name, bool cuttable = true) {
        auto g = std::make_shared<CProductGroup>(ctx);
        g->setName(name);
        g->setIsCuttable(cuttable);
        g->setSawKerf(0.125f);
        EXPECT_EQ(g->save(), 0);
        return g;
    }
    std::shared_ptr<CProduct> newProduct(ModelContext& ctx, int32_t group, const QString& name, const QString& sku = {}) {
        auto p = std::make_shared<CProduct>(ctx);
        p->setProductGroupID(group);
        p->setName(name);
        p->setProductSKUNumber(sku);
        EXPECT_EQ(p->save(), 0);
        return p;
    }
    std::shared_ptr<CLength> newLength(ModelContext& ctx, const CProduct& product, float length, const QString& name,
                                       int32_t inStock = 0) {
        auto l = std::make_shared<CLength>(ctx);
        l->setProductID(product.ProductID());
        l->setProductGroupID(product.ProductGroupID());
        l->setLength(length);
        l->setName(name);
        l->setNumberInStock(inStock);
        EXPECT_EQ(l->save(), 0);
        return l;
    }
    int rows(ModelContext& ctx, const QString& sql) { return ctx.Database().openRecordset(sql).recordCount(); }
    int errorNumber(const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.number();
        }
        return 0;
    }

    test::TestInstallation inst;
    test::ScriptedPrompter prompter;
    std::unique_ptr<ModelContext> first, second;
};

// A catalogue or customer list whose read fails is not kept as if it had
// no rows: the next use reads it again.
TEST_F(CatalogueTest, ACollectionWhoseReadFailedIsReadAgainAtItsNextUse) {
    newGroup(*first, "Joists");
    newGroup(*first, "Beams");
    auto ctx = workstation("dora");
    const int groups = first->ProductGroups().Count();
    ASSERT_EQ(groups, 2);
    auto& d = first->Database();
    d.execute("ALTER TABLE ProductGroups RENAME TO ProductGroupsAway");
    d.execute("ALTER TABLE Customer RENAME TO CustomerAway");
    EXPECT_ANY_THROW(ctx->ProductGroups());
    EXPECT_ANY_THROW(ctx->Customers());
    EXPECT_FALSE(ctx->customersLoaded());
    d.execute("ALTER TABLE ProductGroupsAway RENAME TO ProductGroups");
    d.execute("ALTER TABLE CustomerAway RENAME TO Customer");
    EXPECT_EQ(ctx->ProductGroups().Count(), groups);
    EXPECT_NO_THROW(ctx->Customers());
    EXPECT_TRUE(ctx->customersLoaded());
}

// A catalogue, a group's products or a product's stock lengths read again
// while the tables cannot be read: each read is refused, what was read
// before stays, and a collection let go for it is read at its next use.
TEST_F(CatalogueTest, AReadThatFailsLeavesWhatWasReadAndIsMadeAgainAtTheNextUse) {
    const auto joists = newGroup(*first, "Joists");
    newGroup(*first, "Beams");
    const auto joist = newProduct(*first, joists->ProductGroupID(), "Joist 9.5");
    newLength(*first, *joist, 240, "20 ft");
    auto ctx = workstation("dora");
    auto& groups = ctx->ProductGroups();
    ASSERT_EQ(groups.Count(), 2);
    auto& d = first->Database();
    const auto away = [&](bool gone) {
        for (const char* table : {"ProductGroups", "Products", "Lengths", "Customer"})
            d.execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(gone ? table : QString(table) + "Away", gone ? QString(table) + "Away" : table));
    };
    const auto group = groups.Item(CProductGroupsCollection::keyOf(joists->ProductGroupID()));
    ASSERT_NE(group, nullptr);
    const auto product = group->Products().Item(CProductsCollection::keyOf(joist->ProductID()));
    ASSERT_NE(product, nullptr);
    ASSERT_EQ(product->Lengths().Count(), 1);
    auto customer = std::make_shared<CCustomer>(*first);
    customer->setName("Northwood Builders");
    ASSERT_EQ(customer->save(), 0);
    ASSERT_EQ(ctx->Customers().Count(), 1);
    // The group read on its own, outside the catalogue.
    CProductGroup lone(*ctx);
    ASSERT_EQ(lone.Load(joists->ProductGroupID()), 0);

    away(true);
    EXPECT_ANY_THROW(ctx->Customers().Refresh());
    EXPECT_EQ(ctx->Customers().Count(), 1);
    EXPECT_ANY_THROW(groups.Refresh());
    EXPECT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.Item(CProductGroupsCollection::keyOf(joists->ProductGroupID())), group);
    EXPECT_ANY_THROW(product->Lengths().Refresh());
    EXPECT_EQ(product->Lengths().Count(), 1);
    EXPECT_ANY_THROW(group->Products().Refresh());
    EXPECT_EQ(group->Products().Item(CProductsCollection::keyOf(joist->ProductID())), product);
    product->RefreshLengths();
    EXPECT_ANY_THROW(product->Lengths());
    EXPECT_FALSE(product->lengthsLoaded());
    EXPECT_ANY_THROW(lone.Products());
    EXPECT_FALSE(lone.productsLoaded());

    away(false);
    EXPECT_EQ(product->Lengths().Count(), 1);
    EXPECT_EQ(lone.Products().Count(), 1);
    groups.Refresh();
    EXPECT_EQ(groups.Count(), 2);
}

TEST_F(CatalogueTest, SecondOfTwoSavesIsRefusedAndASaveAfterADeleteToo) {
    const auto joists = newGroup(*first, "Joists");
    CProductGroup mine(*second);
    ASSERT_EQ(mine.Load(joists->ProductGroupID()), 0);

    joists->setMaxWaste(6.0f);
    EXPECT_EQ(joists->save(), 0);
    mine.setMaxWaste(8.0f);
    EXPECT_EQ(mine.save(), CEntity::kChangedByOther);
    mine.CancelEdit();
    EXPECT_EQ(mine.MaxWaste(), 6.0f);
    mine.setMaxWaste(8.0f);
    EXPECT_EQ(mine.save(), 0);
    EXPECT_TRUE(mine.IsDirty());  // a saved group stays dirty

    const auto product = newProduct(*first, joists->ProductGroupID(), "Joist 9.5");
    CProduct other(*second);
    ASSERT_EQ(other.Load(product->ProductID()), 0);
    EXPECT_EQ(product->Delete(), 0);
    other.setIncrement(2.0f);
    EXPECT_EQ(other.save(), CEntity::kDeletedByOther);
    EXPECT_EQ(other.Load(product->ProductID()), CEntity::kNotFound);

    // A stamp that was never written can never match.
    second->Database().execute("UPDATE ProductGroups SET LastModifiedBy = NULL");
    mine.setMaxWaste(9.0f);
    EXPECT_EQ(mine.save(), CEntity::kChangedByOther);
}

TEST_F(CatalogueTest, LockHeldByAnotherOperatorRefusesSaveAndDeleteAndWritesNothing) {
    const auto joists = newGroup(*first, "Joists");
    const auto product = newProduct(*first, joists->ProductGroupID(), "Joist 9.5");
    const auto length = newLength(*first, *product, 144.0f, "12 ft", 5);
    ASSERT_TRUE(product->LockRecord());

    CProduct theirs(*second);
    ASSERT_EQ(theirs.Load(product->ProductID()), 0);
    theirs.setIncrement(4.0f);
    EXPECT_EQ(theirs.save(), CEntity::kLockRefusedOnSave);
    EXPECT_EQ(theirs.Delete(), CEntity::kLockRefusedOnDelete);
    CLength theirLength(*second);
    ASSERT_EQ(theirLength.Load(length->LengthsID()), 0);
    theirLength.setNumberInStock(99);
    EXPECT_EQ(theirLength.save(), CEntity::kLockRefusedOnSave);
    EXPECT_EQ(theirLength.Delete(), CEntity::kLockRefusedOnDelete);
    EXPECT_EQ(rows(*first, "SELECT * FROM Lengths WHERE NumInStock = 5"), 1);
    EXPECT_EQ(rows(*first, "SELECT * FROM Products WHERE Increment = 4"), 0);

    // The sentence names the holder.
    const QString text = second->ErrMsg(CEntity::kLockRefusedOnSave, &theirs);
    EXPECT_EQ(text, theirs.ObjType() + " 'Joist 9.5'  " + second->GetMessage(308) + " 'ANNA Sawyer' " + second->GetMessage(309));

    // The owner's own length shares the product's lock and saves.
    length->setNumberInStock(6);
    EXPECT_EQ(length->save(true), 0);
    EXPECT_TRUE(length->Locked());
    product->ReleaseLock();  // one row for the product and its lengths
    EXPECT_EQ(GetDBLockOwner(*first, kLockProduct, product->ProductID()), 0);
}

TEST_F(CatalogueTest, KeepLockHoldsTheLockAcrossSaveAndDelete) {
    const auto joists = newGroup(*first, "Joists");
    const auto product = newProduct(*first, joists->ProductGroupID(), "Joist 9.5");
    product->setIncrement(2.0f);
    EXPECT_EQ(product->save(true), 0);
    EXPECT_TRUE(product->Locked());
    EXPECT_EQ(GetDBLockOwner(*second, kLockProduct, product->ProductID()), first->CurrentUserID());
    // An unchanged save still lets go of the lock unless it is kept.
    EXPECT_EQ(product->save(true), 0);
    EXPECT_EQ(GetDBLockOwner(*second, kLockProduct, product->ProductID()), first->CurrentUserID());
    EXPECT_EQ(product->Delete(), 0);
    EXPECT_FALSE(product->Locked());
    EXPECT_EQ(GetDBLockOwner(*second, kLockProduct, product->ProductID()), 0);
}

TEST_F(CatalogueTest, GroupNamesAreCheckedTrimmedAndMakerGroupsAreProtected) {
    const auto joists = newGroup(*first, "Joists");
    CProductGroup g(*first);
    EXPECT_EQ(g.Validate(), 15603);
    g.setName("JOISTS");
    EXPECT_EQ(g.save(), 15602);
    g.setName("  " + QString(50, 'x') + "  ");
    EXPECT_EQ(g.Name().size(), 50);
    EXPECT_EQ(errorNumber([&] { g.setName(QString(51, 'y')); }), RuntimeError::kObjectErrorBase + 101);
    EXPECT_EQ(g.Name(), QString(50, 'x'));

    // An empty name that another group also has: the duplicate wins.
    first->Database().execute("INSERT INTO ProductGroups (Name) VALUES ('')");
    CProductGroup empty(*first);
    EXPECT_EQ(empty.Validate(), 15602);

    // The same value again leaves a group clean.
    CProductGroup loaded(*first);
    ASSERT_EQ(loaded.Load(joists->ProductGroupID()), 0);
    loaded.setName("Joists");
    loaded.setSawKerf(0.125f);
    EXPECT_FALSE(loaded.IsDirty());
    loaded.setName(" Joists ");
    EXPECT_TRUE(loaded.IsDirty());

    auto maker = newGroup(*first, "Maker Joists");
    maker->setIsKVO(true);
    ASSERT_EQ(maker->save(), 0);
    maker->setName("Maker Joists");  // its own name again is fine
    EXPECT_EQ(errorNumber([&] { maker->setName("Other"); }), RuntimeError::kObjectErrorBase + 15605);
    newProduct(*first, maker->ProductGroupID(), "Maker Joist");
    EXPECT_EQ(maker->Delete(), 15604);
    EXPECT_EQ(rows(*first, "SELECT * FROM Products"), 1);
}

TEST_F(CatalogueTest, GroupDeleteDeletesAllItsProductsOrNone) {
    const auto g = newGroup(*first, "Rim");
    std::vector<std::shared_ptr<CProduct>> made;
    for (int i = 1; i <= 5; ++i)
        made.push_back(newProduct(*first, g->ProductGroupID(), QString("Rim %1").arg(i)));
    CProductGroup group(*first);
    ASSERT_EQ(group.Load(g->ProductGroupID()), 0);
    ASSERT_EQ(group.Products().Count(), 5);
    // Product two is locked at the other workstation: nothing is deleted,
    // and the sentence names the operator who holds that product.
    CProduct held(*second);
    ASSERT_EQ(held.Load(made[1]->ProductID()), 0);
    ASSERT_TRUE(held.LockRecord());

    EXPECT_EQ(group.Delete(), CEntity::kLockRefusedOnDelete);
    EXPECT_EQ(group.Products().Count(), 5);
    EXPECT_EQ(rows(*first, "SELECT * FROM Products"), 5);
    EXPECT_EQ(second->ErrMsg(CEntity::kLockRefusedOnDelete, &group),
              group.ObjType() + " 'Rim'  " + second->GetMessage(306) + " 'BEN Sawyer' " + second->GetMessage(307));
    // The locks the delete took are given back.
    EXPECT_EQ(rows(*first, "SELECT * FROM ResourceLocks WHERE LockType = 2 AND OperatorID <> " +
                               QString::number(second->CurrentUserID())), 0);
    held.ReleaseLock();

    // A purchase-order line uses a stock length of product four: product
    // five, deleted first, comes back with the rollback.
    const auto length = newLength(*first, *made[3], 192, "Rim 4 at 16");
    first->Database().execute("INSERT INTO PO (PONum) VALUES ('P-1')");
    first->Database().execute("INSERT INTO PODetails (PurchaseOrderID, LengthID) SELECT MAX(PurchaseOrderID), ? FROM PO",
                              {length->LengthsID()});
    EXPECT_EQ(group.Delete(), CEntity::kInUse);
    EXPECT_EQ(group.Products().Count(), 5);
    EXPECT_EQ(rows(*first, "SELECT * FROM Products"), 5);
    EXPECT_EQ(rows(*first, "SELECT * FROM ProductGroups"), 1);
    EXPECT_EQ(rows(*first, "SELECT * FROM ResourceLocks WHERE LockType = 2"), 0);

    first->Database().execute("DELETE FROM PO");
    EXPECT_EQ(group.Delete(), 0);
    EXPECT_EQ(group.Products().Count(), 0);
    EXPECT_EQ(rows(*first, "SELECT * FROM Products"), 0);
    EXPECT_EQ(rows(*first, "SELECT * FROM ProductGroups"), 0);
}

TEST_F(CatalogueTest, ProductsNeedNamesUniqueInTheirGroupAndSkusUniqueEverywhere) {
    const auto joists = newGroup(*first, "Joists");
    const auto beams = newGroup(*first, "Beams");
    const auto p = newProduct(*first, joists->ProductGroupID(), "Joist 9.5", "J95");
    newProduct(*first, beams->ProductGroupID(), "Joist 9.5");  // same name, other group

    CProduct twin(*first);
    twin.setProductGroupID(joists->ProductGroupID());
    EXPECT_EQ(twin.save(), 15703);
    twin.setName("JOIST 9.5");
    EXPECT_EQ(twin.save(), 15702);
    twin.setName("Joist 11.875");
    twin.setProductSKUNumber("j95");
    EXPECT_EQ(twin.save(), 15707);
    EXPECT_EQ(first->ErrMsg(15707, &twin),
              first->GetMessage(15707) + " 'j95' (Joist 11.875) " + first->GetMessage(15708));
    twin.setProductSKUNumber("");
    EXPECT_EQ(twin.save(), 0);  // two empty SKUs are fine
    EXPECT_EQ(rows(*first, "SELECT * FROM Products WHERE \"ProductSKU#\" IS NULL"), 2);

    // Blanks alone keep the old name but mark the product.
    CProduct loaded(*first);
    ASSERT_EQ(loaded.Load(p->ProductID()), 0);
    loaded.setName("   ");
    EXPECT_EQ(loaded.Name(), "Joist 9.5");
    EXPECT_TRUE(loaded.IsDirty());
    EXPECT_EQ(errorNumber([&] { loaded.setName(QString(51, 'n')); }), RuntimeError::kObjectErrorBase + 101);
}

TEST_F(CatalogueTest, StockLengthsLoadLongestFirstAndInsertInTheirSortedPlace) {
    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist");
    for (float len : {96.0f, 144.0f, 120.0f})
        newLength(*first, *p, len, QString("L%1").arg(len));
    newLength(*first, *p, 96.0f, "A");
    CProduct product(*first);
    ASSERT_EQ(product.Load(p->ProductID()), 0);
    auto& lengths = product.Lengths();
    QStringList order;
    for (const auto& l : lengths)
        order << QString("%1 %2").arg(l->Length()).arg(l->Name());
    EXPECT_EQ(order, (QStringList{"144 L144", "120 L120", "96 A", "96 L96"}));

    // Unnamed lengths of a product that shows inventory as lengths.
    first->Database().execute("UPDATE Products SET DisplayInvAsLength = 1");
    auto shortOne = newLength(*first, *p, 108.0f, "");
    lengths.Add(shortOne);
    EXPECT_EQ(lengths.itemAt(0)->LengthsID(), shortOne->LengthsID());
    auto longOne = newLength(*first, *p, 200.0f, "");
    lengths.Add(longOne);
    EXPECT_EQ(lengths.itemAt(lengths.Count() - 1)->LengthsID(), longOne->LengthsID());
    auto unsaved = std::make_shared<CLength>(*first);
    EXPECT_EQ(errorNumber([&] { lengths.Add(unsaved); }), 16203);
    EXPECT_EQ(lengths.Item(CLengthsCollection::keyOf(99999)), nullptr);
    EXPECT_EQ(lengths.itemAt(lengths.Count()), nullptr);

    // Two unnamed lengths of one length are the same stock length.
    CLength again(*first);
    again.setProductID(p->ProductID());
    again.setLength(108.0f);
    EXPECT_EQ(again.save(), 16202);
    again.setLength(0.0f);
    again.setProductID(424242);
    EXPECT_EQ(again.save(), CEntity::kRelatedMissing);
}

TEST_F(CatalogueTest, StockLengthNamesAndLowInventory) {
    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist");
    CLength l(*first);
    l.setProductID(p->ProductID());
    EXPECT_EQ(l.save(), 16201);  // the product does not show inventory as lengths
    EXPECT_EQ(errorNumber([&] { l.setName(QString(51, 'z')); }), RuntimeError::kObjectErrorBase + 101);
    l.setName(" " + QString(50, 'z') + " ");
    EXPECT_EQ(l.Name().size(), 50);

    const struct {
        int16_t orderAt;
        int32_t inStock;
        int16_t allocated;
        bool low;
    } cases[] = {{0, 0, 0, false}, {5, 7, 2, true}, {5, 8, 2, false}, {1, 0, 0, true}};
    for (const auto& c : cases) {
        l.setOrderAt(c.orderAt);
        l.setNumberInStock(c.inStock);
        l.setNumberAllocated(c.allocated);
        EXPECT_EQ(l.HasLowInventory(), c.low) << c.orderAt << " " << c.inStock << " " << c.allocated;
    }

    auto stud = newLength(*first, *p, 96.0f, "Stud", 1);
    stud->setOrderAt(3);
    ASSERT_EQ(stud->save(), 0);
    EXPECT_GT(first->Database().openRecordset("SELECT * FROM qryLowInventoryCount").value("LowInventory").toInt(), 0);
    CProduct product(*first);
    ASSERT_EQ(product.Load(p->ProductID()), 0);
    EXPECT_TRUE(product.HasInventory());  // from the inventory count at load
    EXPECT_FALSE(product.HasLowInventory());
    product.Lengths();
    EXPECT_TRUE(product.CheckHasLowInventory());

    // An unnamed length reads as its length in the display unit.
    first->setLengthDisplay(4);
    CLength unnamed(*first);
    unnamed.setLength(96.0f);
    EXPECT_EQ(unnamed.ObjDesc(), "8'");
    EXPECT_EQ(stud->ObjDesc(), "Stud");
}

TEST_F(CatalogueTest, RankedLengthsCompactWhenSaved) {
    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist");
    CProductRank& rank = p->ProductRank();
    EXPECT_EQ(rank.MaxLength(), 0.0f);
    rank.setLength(2, 96.0f);
    rank.setLength(4, 120.0f);
    EXPECT_EQ(rank.MaxLength(), 120.0f);
    rank.setLength(4, 100.0f);
    EXPECT_EQ(rank.MaxLength(), 100.0f);
    rank.setLength(4, 120.0f);
    rank.save();
    EXPECT_EQ(rank.Length(1), 96.0f);
    EXPECT_EQ(rank.Length(2), 120.0f);
    EXPECT_EQ(rank.Length(3), 0.0f);
    EXPECT_EQ(errorNumber([&] { rank.Length(11); }), 9);

    CProductRank reloaded(*first);
    reloaded.Load(p->ProductID());
    EXPECT_EQ(reloaded.Length(2), 120.0f);
    EXPECT_EQ(reloaded.MaxLength(), 120.0f);
    EXPECT_EQ(rows(*first, QString("SELECT * FROM ProductRank WHERE ProductRankID = %1").arg(p->ProductID())), 1);
    reloaded.setLength(2, 0.0f);
    reloaded.setLength(1, 0.0f);
    EXPECT_EQ(reloaded.MaxLength(), 0.0f);
}

TEST_F(CatalogueTest, BundleSizeChangeRecountsWhatIsOnOrder) {
    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist");
    p->setPiecesPerBundle(10);
    ASSERT_EQ(p->save(), 0);
    auto l = newLength(*first, *p, 192.0f, "16 ft");
    // Three bundles of ten on order on an open purchase order.
    first->Database().execute("INSERT INTO PO (PONum, Status) VALUES ('P1', 1)");
    first->Database().execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, Bundles, NumReceived, LengthID) VALUES (1, 3, 1, 0, ?)",
                              {l->LengthsID()});
    l->setNumberOnOrder(30);
    ASSERT_EQ(l->save(), 0);

    p->Lengths();
    p->setPiecesPerBundle(12);
    ASSERT_EQ(p->save(), 0);
    EXPECT_EQ(first->Database().openRecordset("SELECT NumOnOrder FROM Lengths").value(0).toInt(), 36);
    EXPECT_EQ(p->Lengths().itemAt(0)->NumberOnOrder(), 36);  // the lengths were read again
}

TEST_F(CatalogueTest, AFailedBundleRecountLeavesCountsAndStampAsTheyWere) {
    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist");
    p->setPiecesPerBundle(10);
    ASSERT_EQ(p->save(), 0);
    auto l = newLength(*first, *p, 192.0f, "16 ft");
    auto& d = first->Database();
    d.execute("INSERT INTO PO (PONum, Status) VALUES ('P1', 1)");
    d.execute("INSERT INTO PODetails (PurchaseOrderID, NumOrdered, Bundles, NumReceived, LengthID) VALUES (1, 3, 1, 0, ?)",
              {l->LengthsID()});
    l->setNumberOnOrder(30);
    ASSERT_EQ(l->save(), 0);
    const QVariant stamp = d.openRecordset("SELECT LastModified FROM Products").value(0);

    // The second step of the recount (the pieces of the new size added back)
    // fails after the first has taken the old size out.
    if (d.isServer()) {
        d.execute("CREATE FUNCTION failRecount() RETURNS trigger LANGUAGE plpgsql AS"
                  " $$ BEGIN RAISE EXCEPTION 'recount failed'; END $$");
        d.execute("CREATE TRIGGER failRecount BEFORE UPDATE OF NumOnOrder ON Lengths FOR EACH ROW"
                  " WHEN (NEW.NumOnOrder > OLD.NumOnOrder) EXECUTE FUNCTION failRecount()");
    } else {
        d.execute("CREATE TRIGGER failRecount BEFORE UPDATE OF NumOnOrder ON Lengths WHEN NEW.NumOnOrder > OLD.NumOnOrder"
                  " BEGIN SELECT RAISE(ABORT, 'recount failed'); END");
    }
    p->setPiecesPerBundle(12);
    EXPECT_THROW(p->save(), db::DbError);
    EXPECT_EQ(d.openRecordset("SELECT NumOnOrder FROM Lengths").value(0).toInt(), 30);
    auto row = d.openRecordset("SELECT PiecesPerBundle, LastModified FROM Products");
    EXPECT_EQ(row.value(0).toInt(), 10);
    EXPECT_EQ(row.value(1), stamp);

    // The product is as before the save: once the failure is gone its save
    // passes the stamp check and recounts from the old size.
    d.execute(d.isServer() ? "DROP TRIGGER failRecount ON Lengths" : "DROP TRIGGER failRecount");
    EXPECT_TRUE(p->IsDirty());
    ASSERT_EQ(p->save(), 0);
    EXPECT_EQ(d.openRecordset("SELECT NumOnOrder FROM Lengths").value(0).toInt(), 36);
}

TEST_F(CatalogueTest, NewObjectsRefreshToZeroAndCollectionsRemoveByObject) {
    CProduct product(*first);
    CLength length(*first);
    CProductGroup group(*first);
    EXPECT_EQ(product.Refresh(), 0);
    EXPECT_EQ(length.Refresh(), 0);
    EXPECT_EQ(group.Refresh(), 0);

    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist");
    auto l = newLength(*first, *p, 144.0f, "12 ft");
    auto& groups = first->ProductGroups();
    auto cached = groups.Item(CProductGroupsCollection::keyOf(g->ProductGroupID()));
    auto& products = cached->Products();
    auto cachedProduct = products.Item(CProductsCollection::keyOf(p->ProductID()));
    auto& lengths = cachedProduct->Lengths();
    ASSERT_EQ(lengths.Count(), 1);
    lengths.Remove(lengths.itemAt(0));
    EXPECT_EQ(lengths.Count(), 0);
    products.Remove(cachedProduct);
    EXPECT_EQ(products.Count(), 0);
    groups.Remove(cached);
    EXPECT_EQ(groups.Count(), 0);
    // An object that is not a member raises the collection's error.
    EXPECT_EQ(errorNumber([&] { products.Remove(p); }), KeyedCollection<CProduct>::kNotFound);
}

TEST_F(CatalogueTest, CatalogueLookupsFindProductsAndLengthsThroughTheCache) {
    const auto joists = newGroup(*first, "Joists");
    const auto hangers = newGroup(*first, "Hangers", false);
    auto j = newProduct(*first, joists->ProductGroupID(), "Joist", "SKU-1");
    auto h = newProduct(*first, hangers->ProductGroupID(), "Hanger", "HNG");
    auto l = newLength(*first, *j, 144.0f, "12 ft");
    auto& groups = second->ProductGroups();
    EXPECT_EQ(groups.Count(), 2);
    EXPECT_EQ(groups.GetProductBySku(""), nullptr);
    ASSERT_NE(groups.GetProductBySku("sku-1"), nullptr);
    EXPECT_EQ(groups.GetProductBySku("HNG"), nullptr);  // not a cuttable group
    EXPECT_EQ(groups.GetProductByID(h->ProductID())->Name(), "Hanger");
    EXPECT_EQ(groups.GetProductByID(999), nullptr);
    EXPECT_EQ(groups.GetLengthByID(l->LengthsID())->Name(), "12 ft");
    EXPECT_EQ(groups.GetLengthByID(l->LengthsID(), j->ProductID())->Name(), "12 ft");
    EXPECT_EQ(groups.GetLengthByID(l->LengthsID(), j->ProductID(), joists->ProductGroupID())->Name(), "12 ft");
    EXPECT_THROW(groups.GetProductByID(1, 999), RuntimeError);

    auto unsaved = std::make_shared<CProductGroup>(*second);
    EXPECT_EQ(errorNumber([&] { groups.Add(unsaved); }), 15606);
    const auto before = groups.Item(CProductGroupsCollection::keyOf(joists->ProductGroupID()));
    groups.Refresh();
    EXPECT_NE(groups.Item(CProductGroupsCollection::keyOf(joists->ProductGroupID())), before);
    groups.Unload();
    EXPECT_EQ(groups.Count(), 2);

    // A stock length knows whether its group cuts to length.
    EXPECT_TRUE(second->ProductGroups().GetLengthByID(l->LengthsID())->IsCuttable());
}

namespace {

// Everything a loaded catalogue holds, walked in collection order: each
// group, its products, their stock lengths and ranked lengths.
QStringList catalogueContents(CProductGroupsCollection& groups) {
    QStringList out;
    for (const auto& g : groups) {
        out << QString("group %1 '%2' bin %3 waste %4 kvo %5 kerf %6 cut %7 cuttable %8 dirty %9")
                   .arg(g->ProductGroupID())
                   .arg(g->Name())
                   .arg(g->BinSize())
                   .arg(g->MaxWaste())
                   .arg(int(g->IsKVO()))
                   .arg(g->SawKerf())
                   .arg(g->MinCut())
                   .arg(int(g->IsCuttable()))
                   .arg(int(g->IsDirty()));
        for (const auto& p : g->Products()) {
            out << QString("  product %1 group %2 rank %3 '%4' sku '%5' (null %6) bundle %7 increment %8 fall %9")
                       .arg(p->ProductID())
                       .arg(p->ProductGroupID())
                       .arg(p->ProductRankID())
                       .arg(p->Name())
                       .arg(p->ProductSKUNumber())
                       .arg(int(p->ProductSKUNumber().isNull()))
                       .arg(p->PiecesPerBundle())
                       .arg(p->Increment())
                       .arg(p->MinimumFall()) +
                       QString(" inventory %1 as length %2 dirty %3").arg(int(p->HasInventory())).arg(int(p->DisplayInvAsLength())).arg(int(p->IsDirty()));
            for (const auto& l : p->Lengths())
                out << QString("    length %1 '%2' %3 product %4 group %5 stock %6 allocated %7 on order %8 at %9")
                           .arg(l->LengthsID())
                           .arg(l->Name())
                           .arg(l->Length())
                           .arg(l->ProductID())
                           .arg(l->ProductGroupID())
                           .arg(l->NumberInStock())
                           .arg(l->NumberAllocated())
                           .arg(l->NumberOnOrder())
                           .arg(l->OrderAt()) +
                           QString(" dirty %1").arg(int(l->IsDirty()));
            auto& rank = p->ProductRank();
            QStringList lengths;
            for (int r = 1; r <= CProductRank::Count(); ++r)
                lengths << QString::number(rank.Length(r));
            out << QString("    ranks of %1: %2 longest %3 dirty %4").arg(rank.ProductID()).arg(lengths.join(' ')).arg(rank.MaxLength()).arg(int(rank.IsDirty()));
        }
    }
    return out;
}

}  // namespace

// The whole catalogue read at once holds what each group, product, stock
// length and ranked length reads on its first use: the same rows, in the
// same order, with the same values, stamps and flags.
TEST_F(CatalogueTest, TheCatalogueLoadedAtOnceEqualsWhatEachPartLoadsOnFirstUse) {
    const auto studs = newGroup(*first, "Studs");
    const auto sheets = newGroup(*first, "Sheets", false);
    newGroup(*first, "Nothing yet");
    const int32_t s = studs->ProductGroupID(), h = sheets->ProductGroupID();
    // Products of the two groups added by turns, so that ids interleave.
    auto stud = newProduct(*first, s, "2x4", "S-24");
    auto sheet = newProduct(*first, h, "Ply", "");
    auto joist = newProduct(*first, s, "2x10");
    auto board = newProduct(*first, h, "OSB", "OSB-1");
    auto post = newProduct(*first, s, "4x4");
    for (const auto& [len, name] : std::vector<std::pair<float, QString>>{{96, "B"}, {96, "a"}, {144, "Long"}, {120, "Mid"}, {96, "C"}})
        newLength(*first, *stud, len, name, len == 144 ? 5 : 0);
    newLength(*first, *joist, 192, "16 ft");
    newLength(*first, *sheet, 96, "Sheet");
    auto lastOfPost = newLength(*first, *post, 72, "Short");
    newLength(*first, *post, 72, "Shorter", 2);
    // Rows the program would not write itself: equal length and name (kept
    // in the order they were added), a Null name, flags stored other ways,
    // Null settings.
    // Written on a connection of its own: the rows another program left, not
    // statements of this one (which the server must take).
    db::Database d = db::Database::open(first->Database().location());
    d.execute("INSERT INTO Lengths (Name, Length, ProductID, ProductGroupID, NumInStock, LastModifiedBy, LastModified)"
              " SELECT 'a', 96, ProductID, ProductGroupID, 3, LastModifiedBy, LastModified FROM Lengths WHERE Name = 'a'");
    d.execute("UPDATE Lengths SET Name = NULL, OrderAt = 4, NumAllocated = 1, NumOnOrder = 9 WHERE Name = 'Sheet'");
    // A file also keeps a yes/no written as text; a server only as a number.
    const QString yes = d.isServer() ? QStringLiteral("-1") : QStringLiteral("'yes'");
    d.execute("UPDATE Products SET Increment = NULL, MinimumFall = 0.5, DisplayInvAsLength = 1, PiecesPerBundle = 25 WHERE ProductID = ?",
              {sheet->ProductID()});
    d.execute("UPDATE Products SET Increment = 0.25, ProductRankID = 7 WHERE ProductID = ?", {joist->ProductID()});
    d.execute(QStringLiteral("UPDATE ProductGroups SET IsKVO = %1, BinSize = 12, MaxWaste = 6.5, MinCut = 3 WHERE ProductGroupID = ?").arg(yes),
              {h});
    {
        CProductRank rank(*first);
        rank.Load(stud->ProductID());
        rank.setLength(1, 144);
        rank.setLength(3, 96);
        rank.save();
        rank.Load(board->ProductID());
        rank.setLength(2, 120);
        rank.save();
    }

    auto& atOnce = second->ProductGroups();
    atOnce.LoadWhole();
    for (const auto& g : atOnce) {
        ASSERT_TRUE(g->productsLoaded());
        for (const auto& p : g->Products()) {
            EXPECT_TRUE(p->lengthsLoaded());
            EXPECT_TRUE(p->productRankLoaded());
        }
    }
    auto third = workstation("dora");
    // Groups outside the workstation's catalogue: each part reads its own.
    CProductGroupsCollection onFirstUse(*third);
    onFirstUse.Load();
    const QStringList expected = catalogueContents(onFirstUse);
    EXPECT_EQ(catalogueContents(atOnce), expected);
    ASSERT_EQ(expected.size(), 3 + 5 + 10 + 5);
    EXPECT_TRUE(expected.contains("    ranks of " + QString::number(stud->ProductID()) + ": 144 96 0 0 0 0 0 0 0 0 longest 144 dirty 0"));

    // The catalogue walked part by part after a refresh reads each kind at
    // once on its first use, and holds the same.
    auto& walked = third->ProductGroups();
    walked.LoadWhole();
    walked.Refresh();
    // The first look at one group's products brings every group's, and at
    // one product's stock lengths or ranked lengths every product's.
    const auto firstStud = walked.itemAt(0)->Products().itemAt(0);
    firstStud->Lengths();
    firstStud->ProductRank();
    for (const auto& g : walked) {
        ASSERT_TRUE(g->productsLoaded());
        for (const auto& p : g->Products()) {
            EXPECT_TRUE(p->lengthsLoaded());
            EXPECT_TRUE(p->productRankLoaded());
        }
    }
    EXPECT_EQ(catalogueContents(walked), expected);
    // A product that alone drops its stock lengths reads its own again; the
    // other products keep the objects they hold.
    const auto kept = walked.GetLengthByID(lastOfPost->LengthsID());
    const auto studAgain = walked.GetProductByID(stud->ProductID());
    const auto firstOfStud = studAgain->Lengths().itemAt(0);
    studAgain->RefreshLengths();
    EXPECT_EQ(catalogueContents(walked), expected);
    EXPECT_EQ(walked.GetLengthByID(lastOfPost->LengthsID()), kept);
    EXPECT_NE(studAgain->Lengths().itemAt(0), firstOfStud);

    // The lookups find the objects the collections hold.
    const auto found = atOnce.GetLengthByID(lastOfPost->LengthsID());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, atOnce.GetProductByID(post->ProductID())->Lengths().Item(CLengthsCollection::keyOf(lastOfPost->LengthsID())));
    // The stamps came with the rows: a length read at once saves, and the
    // same length read the other way is then changed by another.
    found->setNumberInStock(11);
    EXPECT_EQ(found->save(), 0);
    const auto other = onFirstUse.GetLengthByID(lastOfPost->LengthsID());
    other->setNumberInStock(12);
    EXPECT_EQ(other->save(), CEntity::kChangedByOther);
}

// Loading every group's products keeps the products a group has loaded, and
// loads the others as their own first use would.
TEST_F(CatalogueTest, AllProductsAtOnceLeaveLoadedGroupsAlone) {
    const auto a = newGroup(*first, "A");
    const auto b = newGroup(*first, "B");
    auto kept = newProduct(*first, a->ProductGroupID(), "Kept");
    newProduct(*first, b->ProductGroupID(), "New");
    auto& groups = second->ProductGroups();
    const auto groupA = groups.Item(CProductGroupsCollection::keyOf(a->ProductGroupID()));
    const auto keptObject = groupA->Products().itemAt(0);
    // The first use brought both groups' products; B drops its own.
    const auto groupB = groups.Item(CProductGroupsCollection::keyOf(b->ProductGroupID()));
    ASSERT_TRUE(groupB->productsLoaded());
    groupB->Refresh();
    // Rows another workstation adds meanwhile reach only the groups not loaded.
    newProduct(*first, a->ProductGroupID(), "Later A");
    newProduct(*first, b->ProductGroupID(), "Later B");
    groups.LoadAllProducts();
    EXPECT_EQ(groupA->Products().Count(), 1);
    EXPECT_EQ(groupA->Products().itemAt(0), keptObject);
    ASSERT_TRUE(groupB->productsLoaded());
    ASSERT_EQ(groupB->Products().Count(), 2);
    EXPECT_EQ(groupB->Products().itemAt(1)->Name(), "Later B");
    EXPECT_EQ(groupB->Products().ProductGroupID(), b->ProductGroupID());
    // Stock lengths are read for the loaded products only; Refresh still
    // reads again.
    groups.LoadAllLengths();
    EXPECT_TRUE(keptObject->lengthsLoaded());
    EXPECT_EQ(keptObject->Lengths().Count(), 0);
    EXPECT_EQ(keptObject->Lengths().ProductID(), kept->ProductID());
    newLength(*first, *kept, 96, "Added");
    EXPECT_EQ(keptObject->Lengths().Count(), 0);
    keptObject->Lengths().Refresh();
    EXPECT_EQ(keptObject->Lengths().Count(), 1);
}

TEST_F(CatalogueTest, ErrorSentencesForPlainCodesAndFunctionLocks) {
    const auto g = newGroup(*first, "Joists");
    auto p = newProduct(*first, g->ProductGroupID(), "Joist 9.5");
    EXPECT_EQ(first->ErrMsg(302, p.get()), first->GetMessage(302));
    EXPECT_EQ(first->ErrMsg(301), first->GetMessage(301));
    EXPECT_EQ(first->ErrMsg(301, p.get()), p->ObjType() + " 'Joist 9.5'  " + first->GetMessage(301));
    EXPECT_EQ(first->ErrMsg(308), " " + first->GetMessage(308) + " '' " + first->GetMessage(309));
    EXPECT_EQ(first->ErrMsg(16202, p.get()), first->GetMessage(16202));
    // Nobody holds the cut optimisation lock.
    EXPECT_EQ(first->ErrMsg(351), " '' " + first->GetMessage(351));
    ASSERT_TRUE(SetDBLock(*second, kLockFunction, 1, second->CurrentUserID()));
    EXPECT_EQ(first->ErrMsg(351), " 'BEN Sawyer' " + first->GetMessage(351));
}

}  // namespace
