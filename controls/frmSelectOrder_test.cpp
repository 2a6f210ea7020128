/*
 * Runs the order picker against a test database, using the keys and clicks an operator would use.
 * The fixture saves five orders of which three qualify: B-10, B-20 and B-30. Each test opens a
 * dialog, acts on its list and checks the texts, the OK button and what SelectedOrders returns. A
 * dialog queries when it opens or is sorted again, so changes to the tables are made before the
 * dialog that should show them.
 */
#include "controls/frmSelectOrder.h"

#include "core/testsupport/Screenshot.h"
#include "core/text/Dates.h"
#include "model/testsupport/OrderTestFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

QStringList entries(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// Orders of two customers: two that can be cut, one without items, one
// deducted, one from a design job with two levels and one without a date.
class OrderPicker : public test::OrderTest {
protected:
    // The base SetUp runs first, because the customers and orders below are made with its context.
    void SetUp() override {
        OrderTest::SetUp();
        auto other = std::make_shared<CCustomer>(ctx);
        other->setName("Ridge Framing");
        ASSERT_EQ(other->save(), 0);
        auto yard = newLocation(*other, "East lot");

        // The orders are saved in neither sort order: by number they run B-10, B-20, B-30, by ship
        // date B-20, B-30, B-10. A list that ignored its sort would therefore show.
        add("B-20", QDate(2026, 3, 12), {cutItem(10, 96, 2)});
        add("B-10", QDate(2026, 3, 14), {wholeItem(300, 4)}, yard->LocationID());
        add("B-15", QDate(2026, 3, 1), {});
        // Keeps its item, so only the status can shut it out; B-15 is shut out by having no items.
        auto deducted = add("B-05", QDate(2026, 3, 2), {cutItem(10, 120, 1)});
        deducted->setStatus(COrder::kDeducted);
        ASSERT_EQ(deducted->save(), 0);

        auto job = newOrder("B-30");
        job->setShipDate(QDate(2026, 3, 13));
        job->setDescription("Second floor");
        auto a = cutItem(10, 120, 2);
        // The item refers to the level that Add returns, so the level joins the order before the
        // item does.
        a->setKVOImportRef(job->VelstronLevels().Add(level("House.job", "Level 1")));
        auto b = cutItem(11, 96, 1);
        b->setKVOImportRef(job->VelstronLevels().Add(level("House.job", "Roof")));
        for (const auto& item : {a, b, wholeItem(301, 2)})
            job->OrderDetails().Add(item);
        ASSERT_EQ(job->save(), 0);
    }
    // Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one.
    std::shared_ptr<COrder> add(const QString& number, const QDate& ship, const std::vector<std::shared_ptr<COrderDetail>>& items,
                                int32_t locationID = 0) {
        auto o = newOrder(number, locationID);
        o->setShipDate(ship);
        for (const auto& item : items)
            o->OrderDetails().Add(item);
        EXPECT_EQ(o->save(), 0);
        return o;
    }
    // Uses show rather than exec, which would block until the dialog closed and leave the test no
    // chance to act.
    std::unique_ptr<frmSelectOrder> open() {
        auto dialog = std::make_unique<frmSelectOrder>(ctx);
        dialog->show();
        return dialog;
    }
    // Space toggles, so a second call on the same row removes the tick. Moving to the row also
    // changes the details shown.
    static void tick(frmSelectOrder& dialog, int row) {
        dialog.lstAvailableOrders->setFocus();
        dialog.lstAvailableOrders->setCurrentRow(row);
        QTest::keyClick(dialog.lstAvailableOrders, Qt::Key_Space);
    }
};

TEST_F(OrderPicker, ListsTheCuttableOrdersWithTheFirstOnesDetails) {
    auto dialog = open();
    EXPECT_EQ(dialog->windowTitle(), "Select Order");
    EXPECT_TRUE(dialog->optOrderBy[0]->isChecked());
    EXPECT_EQ(entries(*dialog->lstAvailableOrders),
              (QStringList{"B-10 - 3/14/2026", "B-20 - 3/12/2026", "B-30 - 3/13/2026"}));
    EXPECT_EQ(dialog->lstAvailableOrders->currentRow(), 0);
    EXPECT_EQ(dialog->lblOrderNumInfo->text(), "B-10");
    EXPECT_EQ(dialog->lblCustomer->text(), "Ridge Framing");
    EXPECT_EQ(dialog->lblLocation->text(), "East lot");
    EXPECT_EQ(dialog->lblShipDateInfo->text(), "3/14/2026");
    EXPECT_EQ(dialog->lblDateCreatedInfo->text(), shortDateText(QDate::currentDate()));
    EXPECT_FALSE(dialog->cmdOK->isEnabled());

    // The details follow the cursor; only levels of a design job are listed.
    QTest::keyClick(dialog->lstAvailableOrders, Qt::Key_End);
    EXPECT_EQ(dialog->lblOrderNumInfo->text(), "B-30");
    EXPECT_EQ(dialog->lblDescriptionInfo->text(), "Second floor");
    EXPECT_EQ(entries(*dialog->lstVLSJobs), (QStringList{"House.job-Level 1", "House.job-Roof"}));
    test::saveScreenshot(*dialog, "frmSelectOrder");
}

TEST_F(OrderPicker, TicksEnableOkAndOkReturnsTheTickedOrdersInListOrder) {
    auto dialog = open();
    tick(*dialog, 2);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    tick(*dialog, 0);
    // Rows 2, 0, 2 and 1 in turn leave rows 0 and 1 ticked, which are B-10 and B-20.
    tick(*dialog, 2);  // unticked again
    tick(*dialog, 1);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    // The list has the focus, and Enter reaches OK as the dialog's default button.
    QTest::keyClick(dialog->lstAvailableOrders, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->Canceled());
    auto selected = dialog->SelectedOrders();
    ASSERT_TRUE(selected);
    ASSERT_EQ(selected->Count(), 2);
    EXPECT_EQ(selected->itemAt(0)->Number(), "B-10");
    EXPECT_EQ(selected->itemAt(1)->Number(), "B-20");
    // The dialog's own objects, keyed by their ids.
    EXPECT_EQ(selected->Item(COrdersCollection::keyOf(selected->itemAt(1)->OrderID())), selected->itemAt(1));

    auto again = open();
    tick(*again, 0);
    // The second press undoes the first, so OK must be off again.
    tick(*again, 0);
    EXPECT_FALSE(again->cmdOK->isEnabled());
    QTest::keyClick(again->lstAvailableOrders, Qt::Key_Return);  // OK is off: nothing happens
    EXPECT_TRUE(again->isVisible());
    QTest::keyClick(again->lstAvailableOrders, Qt::Key_Escape);
    EXPECT_FALSE(again->isVisible());
    EXPECT_TRUE(again->Canceled());
    EXPECT_EQ(again->SelectedOrders(), nullptr);
}

TEST_F(OrderPicker, TheSortByShipDateReloadsDropsTicksAndIsRememberedAtItsClick) {
    auto dialog = open();
    tick(*dialog, 1);
    QTest::mouseClick(dialog->optOrderBy[1], Qt::LeftButton);
    EXPECT_EQ(entries(*dialog->lstAvailableOrders),
              (QStringList{"3/12/2026 - B-20", "3/13/2026 - B-30", "3/14/2026 - B-10"}));
    // The ticked B-20 is still listed, now in row 0, but the reload made new entries without
    // ticks.
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    EXPECT_EQ(dialog->lblOrderNumInfo->text(), "B-20");
    test::saveScreenshot(*dialog, "frmSelectOrder_byShipDate");
    // The sort is where the operator was looking: Escape keeps it too.
    QTest::keyClick(dialog->lstAvailableOrders, Qt::Key_Escape);
    EXPECT_TRUE(dialog->Canceled());
    QVariant stored;
    ASSERT_TRUE(ctx.GetDefault("frmSelOrder_OrderBy", false, stored));
    EXPECT_EQ(stored.toInt(), 1);

    // An order added meanwhile appears in the next dialog, sorted as chosen.
    add("A-01", QDate(2026, 3, 11), {cutItem(10, 48, 1)});
    auto next = open();
    EXPECT_TRUE(next->optOrderBy[1]->isChecked());
    // The date 3/11 comes before the earliest one so far, 3/12, so the new order leads the list.
    EXPECT_EQ(next->lstAvailableOrders->item(0)->text(), "3/11/2026 - A-01");
}

TEST_F(OrderPicker, OneOrderShowsNoDetailsUntilClickedAndNoOrdersLeaveOnlyCancel) {
    // Leaves B-20 as the only order with a cut item. B-10 has only a whole item, which the next
    // statement removes, and B-30 loses items to both.
    ctx.Database().execute("DELETE FROM CuttableOrderDetails WHERE OrderID IN (SELECT OrderID FROM \"Order\" WHERE Number <> 'B-20')");
    ctx.Database().execute("DELETE FROM NonCuttableOrderDetails");
    auto dialog = open();
    ASSERT_EQ(dialog->lstAvailableOrders->count(), 1);
    // The first row is made current only when there is more than one order.
    EXPECT_EQ(dialog->lstAvailableOrders->currentRow(), -1);
    EXPECT_TRUE(dialog->lblOrderNumInfo->text().isEmpty());
    const QRect first = dialog->lstAvailableOrders->visualItemRect(dialog->lstAvailableOrders->item(0));
    // Item views take mouse events through their viewport, and visualItemRect gives its
    // coordinates.
    QTest::mouseClick(dialog->lstAvailableOrders->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
    EXPECT_EQ(dialog->lblOrderNumInfo->text(), "B-20");

    // The last item goes, so no order qualifies for the second dialog.
    ctx.Database().execute("DELETE FROM CuttableOrderDetails");
    auto empty = open();
    EXPECT_EQ(empty->lstAvailableOrders->count(), 0);
    EXPECT_FALSE(empty->cmdOK->isEnabled());
    QTest::mouseClick(empty->cmdCancel, Qt::LeftButton);
    EXPECT_TRUE(empty->Canceled());
}

}  // namespace
