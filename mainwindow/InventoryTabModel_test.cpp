// The inventory tab's rules without widgets.

#include "mainwindow/InventoryTabModel.h"

#include "core/db/Recordset.h"
#include "core/testsupport/ScriptedPrompter.h"
#include "core/testsupport/TestInstallation.h"
#include "model/CLength.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "model/ModelContext.h"
#include "model/testsupport/OrderTestFixture.h"
#include "core/text/LengthText.h"

#include <gtest/gtest.h>

namespace plankora::test {
namespace {

using namespace inventorytab;

// The four typed cells stand in the order in stock, allocated, order at, on order. Available is in
// stock less allocated, and low is set when available is at or below a nonzero order at: 10 - 4 =
// 6 marks at 6 but not at 5. A cell gives its leading number and drops the rest, so "12abc" is 12,
// "x" is 0, and the fourth case has 12 - 3 = 9 available.
TEST(InventoryTabModel, RecalcBringsCountsToNumbersAndMarksLowStock) {
    struct Case {
        std::array<QString, 4> typed;
        std::array<QString, 4> counts;
        QString available;
        bool low;
    };
    const Case cases[] = {
        {{"", "", "", ""}, {"0", "0", "0", "0"}, "0", false},
        {{"10", "4", "6", "0"}, {"10", "4", "6", "0"}, "6", true},
        {{"10", "4", "5", "0"}, {"10", "4", "5", "0"}, "6", false},
        {{"12abc", " 3", "x", "7"}, {"12", "3", "0", "7"}, "9", false},
        {{"0", "2", "0", "0"}, {"0", "2", "0", "0"}, "-2", false},  // order at 0 never marks
        {{"3", "3", "1", "0"}, {"3", "3", "1", "0"}, "0", true},
    };
    for (const Case& c : cases) {
        const RecalcResult r = recalcCounts(c.typed);
        EXPECT_EQ(r.counts, c.counts) << c.typed[0].toStdString();
        EXPECT_EQ(r.available, c.available) << c.typed[0].toStdString();
        EXPECT_EQ(r.low, c.low) << c.typed[0].toStdString();
    }
}

// The first call is the accepted one; each refused call after it changes the row, the column, the
// editable flag or the contents format. The last three calls check the sum: 3 - 3 = 0 is still
// allowed, 3 - 5 = -2 is not, and an empty cell counts as 0, so adding 4 works.
TEST(InventoryTabModel, QuickChangeWorksOnEditableCountCellsAndNeverBelowZero) {
    EXPECT_TRUE(quickChangeApplies(1, kColInStock, true, 2));
    EXPECT_FALSE(quickChangeApplies(0, kColInStock, true, 2));       // heading row
    EXPECT_FALSE(quickChangeApplies(1, kColLength, true, 4));        // the length
    EXPECT_FALSE(quickChangeApplies(1, kColAvailable, false, 2));    // never editable
    EXPECT_FALSE(quickChangeApplies(1, kColOnOrder, false, 2));      // on order tracked
    EXPECT_FALSE(quickChangeApplies(1, kColInStock, true, 0));       // a text column
    EXPECT_TRUE(quickChangeKeepsCount("3", -3));
    EXPECT_FALSE(quickChangeKeepsCount("3", -5));
    EXPECT_TRUE(quickChangeKeepsCount("", 4));
}

// The catalogue objects as a workstation holds them, on a test installation
// (lengths shown in feet and inches).
class InventoryRows : public ::testing::Test {
protected:
    void SetUp() override { ctx.stores().OpenDatabases(); }

    // Builds a stock length that looks loaded without writing a record. With 10 in stock and 4
    // allocated, 6 are available, which equals its order at.
    std::shared_ptr<CLength> storedLength(float inches, int32_t id = 7) {
        auto l = std::make_shared<CLength>(ctx);
        // A stored length as loaded: its key set and nothing changed.
        l->setLength(inches);
        l->setNumberInStock(10);
        l->setNumberAllocated(4);
        l->setOrderAt(6);
        // The setters count as edits, so the saved state is taken after them and put back with a
        // key and a cleared dirty flag. From then on lengthNeedsSaving tells only what
        // copyRowToLength changed.
        CLength::SavedState state = l->savedState();
        state.key = id;
        state.dirty = false;
        l->restore(state);
        return l;
    }
    // Splits the row text at its tabs, so a cell can be reached by its InvColumn number.
    QStringList cells(const CLength& l, InvDisplayMode mode) { return lengthRowText(l, mode, ctx).split('\t'); }

    // Members are built in this order and destroyed in reverse: the installation is there before
    // the context and outlives it, and so does the prompter the context is given.
    TestInstallation inst;
    ScriptedPrompter prompter;
    ModelContext ctx{prompter};
};

// One length goes through several copies in turn, and each step builds on the counts and the
// length the step before left in it.
TEST_F(InventoryRows, ACountSavedOnItsRowKeepsTheExactLengthAndAnEditedLengthIsRead) {
    const float odd = 192.01f;
    auto l = storedLength(odd);
    QStringList row = cells(*l, InvDisplayMode::ByLength);
    ASSERT_EQ(row.size(), 7);
    EXPECT_EQ(row[0], "7");
    // Available 10 - 4 = 6, then in stock, allocated, order at, and on order, which was never set.
    EXPECT_EQ(row.mid(2), (QStringList{"6", "10", "4", "6", "0"}));
    // The shown text is read back to inches to prove that it differs from the stored length. If
    // the display did not round, the check of the exact length below would pass even if the copy
    // had read the text.
    double shownAs = 0;
    FormattedOutput(row[1], ctx.OutputUnitType(), ctx.DefaultInputUnitType(true), shownAs);
    ASSERT_NE(static_cast<float>(shownAs), odd) << "the display rounds this length";

    row[kColInStock] = "12";
    // The row still carries the rounded length text, but only the in-stock column is listed as
    // typed, so that text is not read.
    copyRowToLength(*l, {row, {kColInStock}}, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(l->Length(), odd);
    EXPECT_EQ(l->NumberInStock(), 12);
    EXPECT_TRUE(lengthNeedsSaving(*l));

    auto unchanged = storedLength(odd);
    copyRowToLength(*unchanged, {cells(*unchanged, InvDisplayMode::ByLength), {}}, InvDisplayMode::ByLength, ctx);
    EXPECT_FALSE(lengthNeedsSaving(*unchanged)) << "nothing written for a row left as it was";
    // A count the row only shows is not written back, whatever it shows.
    auto shownOnly = storedLength(odd);
    QStringList stale = cells(*shownOnly, InvDisplayMode::ByLength);
    stale[kColInStock] = "3";
    stale[kColOrderAt] = "8";
    // Two cells differ from the stored counts, 3 against 10 in stock and 8 against 6 to order at,
    // but only the order-at column is listed as typed.
    copyRowToLength(*shownOnly, {stale, {kColOrderAt}}, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(shownOnly->NumberInStock(), 10);
    EXPECT_EQ(shownOnly->OrderAt(), 8);
    // A count typed as the figure the row showed is the operator's.
    copyRowToLength(*shownOnly, {stale, {kColInStock}}, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(shownOnly->NumberInStock(), 3);

    // 18 feet are 18 × 12 = 216 inches. The length column is now listed as typed, so its text
    // replaces the odd length.
    row[kColLength] = "18";  // a bare number is feet
    copyRowToLength(*l, {row, {kColLength}}, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(l->Length(), 216.0f);

    // A new row reads its length and takes the counts' rounded numbers.
    CLength fresh(ctx);
    // The typed set is empty, yet the cells are copied: this stock length has no key, so it is new
    // and the set does not matter. "16" gives 16 × 12 = 192 inches, "3abc" gives 3 and an empty
    // count gives 0.
    copyRowToLength(fresh, {{"", "16", "", "2.5", "", "3abc", ""}, {}}, InvDisplayMode::ByLength, ctx);
    EXPECT_EQ(fresh.Length(), 192.0f);
    EXPECT_EQ(fresh.NumberInStock(), 2);  // half to even
    EXPECT_EQ(fresh.OrderAt(), 3);
    EXPECT_EQ(fresh.NumberAllocated(), 0);
}

TEST_F(InventoryRows, ByNameTheFirstColumnIsTheNameAndTheFilterWantsSomeCount) {
    auto l = storedLength(0);
    l->setName("Box of 50");
    EXPECT_EQ(cells(*l, InvDisplayMode::ByName)[1], "Box of 50");
    EXPECT_TRUE(listedLength(*l, true));
    CLength none(ctx);
    none.setName("Empty");
    EXPECT_FALSE(listedLength(none, true));
    EXPECT_TRUE(listedLength(none, false));
    // Nothing is in stock here, so a count on order is enough to get the length listed.
    none.setNumberOnOrder(1);
    EXPECT_TRUE(listedLength(none, true));

    CLength nameless(ctx);
    copyRowToLength(nameless, {{"", "", "", "1", "", "", ""}, {}}, InvDisplayMode::ByName, ctx);
    EXPECT_TRUE(lengthNeedsSaving(nameless)) << "validation then refuses it";
}

// The operator's right comes first: without it even a new row is refused. With it, a maker group
// blocks changes to the group and its products, except on a new group row.
TEST_F(InventoryRows, ButtonsFollowTheRightAndTheMakerCatalogue) {
    CProductGroup dealers(ctx), makers(ctx);
    makers.setIsKVO(true);
    CProduct byLength(ctx), byName(ctx);
    byLength.setDisplayInvAsLength(true);
    const ButtonRules allowed{true}, refused{false};
    EXPECT_TRUE(allowed.groupChangeable(&dealers, false));
    EXPECT_FALSE(allowed.groupChangeable(&makers, false));
    EXPECT_TRUE(allowed.groupChangeable(&makers, true)) << "a new row is the operator's own";
    EXPECT_FALSE(refused.groupChangeable(&dealers, true));
    EXPECT_FALSE(allowed.productsChangeable(&makers, false));
    EXPECT_TRUE(allowed.productsChangeable(&dealers, false));
    EXPECT_TRUE(allowed.lengthsChangeable(&dealers, &byName));
    // In a maker group stock lengths can be added only to a product shown by length; in the
    // dealer's own group a product shown by name takes them too.
    EXPECT_TRUE(allowed.lengthsChangeable(&makers, &byLength));
    EXPECT_FALSE(allowed.lengthsChangeable(&makers, &byName));
    EXPECT_FALSE(allowed.lengthsChangeable(&dealers, nullptr));
    EXPECT_FALSE(refused.lengthsChangeable(&dealers, &byName));
}

// Rows saved at one workstation while another changes, deletes or locks
// the same records.
class SavingRows : public OrderTest {
protected:
    // Sets up two contexts that work on the same stored records, so one can change, lock or delete
    // what the other has loaded.
    void SetUp() override {
        OrderTest::SetUp();
        mine = &ctx;
        theirs = workstation(ben);
    }
    // Counts what is stored, whatever the objects in memory hold.
    int count(const QString& sql, const QVariantList& params = {}) {
        return ctx.Database().openRecordset(sql, params).recordCount();
    }

    ModelContext* mine = nullptr;
    std::unique_ptr<ModelContext> theirs;
};

// The stages share one group and one product, so their order matters: each refusal depends on what
// the other workstation did just before it.
TEST_F(SavingRows, GroupAndProductRowsSaveOrSayWhyNot) {
    CProductGroup group(*mine);
    RowSave r = saveGroupRow(group, "Rafters", *mine);
    ASSERT_TRUE(r.ok && r.written) << r.message.toStdString();
    ASSERT_GT(group.ProductGroupID(), 0);
    CProductGroup loaded(*mine);
    ASSERT_EQ(loaded.Load(group.ProductGroupID()), 0);
    r = saveGroupRow(loaded, "Rafters", *mine);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.written) << "a row left as it was writes nothing";

    CProductGroup nameless(*mine);
    r = saveGroupRow(nameless, "", *mine);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.invalid);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(r.message, mine->GetMessage(r.code));
    EXPECT_EQ(count("SELECT * FROM ProductGroups WHERE Name = ''"), 0);

    // Renamed at the other workstation meanwhile: refused, the grid shows
    // the stored name again and the edit is dropped.
    CProductGroup theirGroup(*theirs);
    // Loaded before the rename below, so this object holds the old version. Loaded after it, the
    // save would meet no conflict.
    ASSERT_EQ(theirGroup.Load(group.ProductGroupID()), 0);
    ASSERT_TRUE(saveGroupRow(group, "Floor Rafters", *mine).ok);
    r = saveGroupRow(theirGroup, "Roof Rafters", *theirs);
    EXPECT_EQ(r.code, CEntity::kChangedByOther);
    EXPECT_EQ(r.reload, Reload::Grid);
    EXPECT_FALSE(r.invalid);
    EXPECT_TRUE(r.message.contains("'Roof Rafters'")) << "the message names the edit refused";
    EXPECT_EQ(theirGroup.Name(), "Floor Rafters");

    CProduct product(*mine);
    r = saveProductRow(product, "Joist 9.5", group.ProductGroupID(), *mine);
    ASSERT_TRUE(r.ok && r.written) << r.message.toStdString();
    EXPECT_EQ(product.ProductGroupID(), group.ProductGroupID());

    // Locked at the other workstation: refused, the typed name stays.
    CProduct theirProduct(*theirs);
    ASSERT_EQ(theirProduct.Load(product.ProductID()), 0);
    ASSERT_TRUE(product.LockRecord());
    r = saveProductRow(theirProduct, "Joist 11.875", group.ProductGroupID(), *theirs);
    EXPECT_EQ(r.code, CEntity::kLockRefusedOnSave);
    // A product row refused for a lock keeps its typed name, so nothing is read again; a
    // stock-length row refused for the same reason asks for its grid.
    EXPECT_EQ(r.reload, Reload::None);
    EXPECT_EQ(theirProduct.Name(), "Joist 11.875");
    EXPECT_EQ(count("SELECT * FROM Products WHERE ProductID = ? AND Name = 'Joist 11.875'", {product.ProductID()}), 0);
    // The lock goes before the next stage, whose refusal must come from the delete and not from a
    // lock.
    product.ReleaseLock();

    // Deleted at the other workstation: the whole catalogue is read again.
    theirProduct.CancelEdit();
    ASSERT_EQ(product.Delete(), 0);
    r = saveProductRow(theirProduct, "Joist 14", group.ProductGroupID(), *theirs);
    EXPECT_EQ(r.code, CEntity::kDeletedByOther);
    EXPECT_EQ(r.reload, Reload::Catalogue);
}

// The row cells drawn after the first save are reused to the end; each stage changes the in-stock
// text and names the column as typed.
TEST_F(SavingRows, StockLengthRowsDropEveryRefusedEditThatTheGridMustShowAgain) {
    CProductGroup group(*mine);
    ASSERT_TRUE(saveGroupRow(group, "Rafters", *mine).ok);
    CProduct product(*mine);
    product.setDisplayInvAsLength(true);
    ASSERT_TRUE(saveProductRow(product, "Joist 9.5", group.ProductGroupID(), *mine).ok);
    // The id cell is empty because the row is new; the length is sixteen feet with 5 in stock.
    const QStringList sixteenFeet{"", "16", "", "5", "", "", ""};

    CLength length(*mine);
    RowSave r =
        saveLengthRow(length, LengthRow::allTyped(sixteenFeet), InvDisplayMode::ByLength, product.ProductID(), group.ProductGroupID(), *mine);
    ASSERT_TRUE(r.ok && r.written) << r.message.toStdString();
    EXPECT_EQ(length.Length(), 192.0f);
    EXPECT_EQ(length.ProductGroupID(), group.ProductGroupID());
    QStringList row = lengthRowText(length, InvDisplayMode::ByLength, *mine).split('\t');
    r = saveLengthRow(length, {row, {}}, InvDisplayMode::ByLength, product.ProductID(), group.ProductGroupID(), *mine);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.written);

    // A second unnamed stock length of the same length: validation refuses
    // it and nothing is written.
    CLength twin(*mine);
    r = saveLengthRow(twin, LengthRow::allTyped(sixteenFeet), InvDisplayMode::ByLength, product.ProductID(), group.ProductGroupID(), *mine);
    EXPECT_TRUE(r.invalid);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, mine->ErrMsg(r.code, &twin));
    EXPECT_EQ(count("SELECT * FROM Lengths WHERE ProductID = ?", {product.ProductID()}), 1);

    // The product locked at the other workstation: the count typed there
    // is dropped and the grid shows the stored one.
    CLength theirs16(*theirs);
    // Read while 5 are in stock, so this copy has a stored count to return to when its edit is
    // dropped.
    ASSERT_EQ(theirs16.Load(length.LengthsID()), 0);
    // The lock is on the product, not on the stock length: it still stops a save of any length
    // under that product.
    ASSERT_TRUE(product.LockRecord());
    row[kColInStock] = "99";
    r = saveLengthRow(theirs16, {row, {kColInStock}}, InvDisplayMode::ByLength, product.ProductID(), group.ProductGroupID(), *theirs);
    EXPECT_EQ(r.code, CEntity::kLockRefusedOnSave);
    EXPECT_EQ(r.reload, Reload::Grid);
    EXPECT_EQ(theirs16.NumberInStock(), 5);
    product.ReleaseLock();

    // Deleted at the other workstation: the catalogue is read again.
    ASSERT_EQ(length.Delete(), 0);
    row[kColInStock] = "7";
    r = saveLengthRow(theirs16, {row, {kColInStock}}, InvDisplayMode::ByLength, product.ProductID(), group.ProductGroupID(), *theirs);
    EXPECT_EQ(r.code, CEntity::kDeletedByOther);
    EXPECT_EQ(r.reload, Reload::Catalogue);

    // A product that is gone is the row's own fault: validation says so.
    CLength orphan(*mine);
    // No product has this id. Unlike a record deleted meanwhile, this counts as a validation
    // failure, so invalid is set.
    r = saveLengthRow(orphan, {{"", "20", "", "1", "", "", ""}, {}}, InvDisplayMode::ByLength, 424242, 0, *mine);
    EXPECT_TRUE(r.invalid);
    EXPECT_EQ(r.code, CEntity::kRelatedMissing);

    // A count beyond its range is no refusal: it raises.
    row[kColInStock] = "99999999999";
    // The number does not fit even a 32-bit count. The stock length was deleted above, but the
    // call raises instead of returning that refusal.
    EXPECT_ANY_THROW(saveLengthRow(length, {row, {kColInStock}}, InvDisplayMode::ByLength, product.ProductID(), 0, *mine));
}

}  // namespace
}  // namespace plankora::test
