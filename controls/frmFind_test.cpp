/*
 * Tests the order search in three steps: the pattern builder alone, the search run on a database
 * of orders around one cut-off date, and the dialog driven by simulated keys and mouse. The
 * fixtures build on each other: FindOrder stores the customers and orders, and FindDialog shows an
 * active dialog over the same data. Messages to the operator collect in the prompter until shown()
 * reads and empties them, so each check of shown() covers what was told since the one before it.
 */
#include "controls/frmFind.h"

#include "controls/OptionalDateEdit.h"
#include "controls/ctlEditableFlexGrid.h"
#include "core/testsupport/Screenshot.h"
#include "core/text/Dates.h"
#include "model/testsupport/OrderTestFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QApplication>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

TEST(OrderSearchPattern, TheOperatorsWildcardsWorkAndEverythingElseStandsForItself) {
    // Each pair is the typed text and its pattern. The patterns are C++ literals: "100\\%%" is the
    // text 100\%%, an escaped percent sign followed by the wildcard that matches the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"A-10", "A-10%"},
        {"A-10*", "A-10%"},       // one trailing star is dropped
        {"A-10**", "A-10%%"},     // only one; the other still matches any run
        {"A*0", "A%0%"},
        {"?-2", "_-2%"},
        {"7#1", "7#1%"},          // "#" is no wildcard
        {"100%", "100\\%%"},      // nor are "%" and "_"
        {"a_b", "a\\_b%"},
        {"C:\\x", "C:\\\\x%"},
        {"O'Brien", "O'Brien%"},  // the value is bound: a quote is a quote
        {"[A]", "[A]%"},
    };
    for (const auto& [typed, pattern] : cases)
        EXPECT_EQ(OrderSearch::likePattern(QString::fromLatin1(typed)), QString::fromLatin1(pattern)) << typed;
}

// Orders of two customers around the open-order cut-off of 1 January 2026.
class FindOrder : public test::OrderTest {
protected:
    // The cut-off is stored before any OrderSearch or frmFind is built, because the search reads
    // it in its constructor.
    void SetUp() override {
        OrderTest::SetUp();
        ctx.SaveGlobalDefault("AppOpenOrderDate", QDate(2026, 1, 1));
        auto other = std::make_shared<CCustomer>(ctx);
        other->setName("Ridge Framing");
        ASSERT_EQ(other->save(), 0);
        ridge = other->CustomerID();
        // Orders saved with this location belong to Ridge Framing. Those added with location 0
        // belong to the base fixture's customer, whose name begins with "North".
        yard = newLocation(*other, "East lot")->LocationID();

        // The tests count on these dates: A-100, B-200 and D-1 share 10 March, so that day gives
        // two orders while only open ones are shown and three otherwise.
        add("A-100", QDate(2026, 3, 10), "O'Brien site");
        add("A-101", QDate(2026, 3, 12), "Lot 4");
        add("7#1", QDate(2026, 3, 20), "");
        add("B-200", QDate(2026, 3, 10), "100% Deck", yard);
        add("B-201", std::nullopt, "1000 Main", yard);  // will-call
        add("C-1", QDate(2025, 12, 31), "");             // before the cut-off
        add("C-2", QDate(2026, 1, 1), "");               // on it
        auto deducted = add("D-1", QDate(2026, 3, 10), "");
        deducted->setStatus(COrder::kDeducted);
        // Saved a second time because the search reads the database, where add() stored the order
        // before its status changed.
        ASSERT_EQ(deducted->save(), 0);
    }
    // Without a ship date the order becomes a will-call order. The save is checked with EXPECT
    // because ASSERT can be used only in functions returning void.
    std::shared_ptr<COrder> add(const QString& number, std::optional<QDate> ship, const QString& shipTo, int32_t locationID = 0) {
        auto o = newOrder(number, locationID);
        if (ship)
            o->setShipDate(*ship);
        else
            o->setWillCall(true);
        o->setShipTo(shipTo);
        EXPECT_EQ(o->save(), 0);
        return o;
    }
    // Run corrects the criteria in place, so the corrected copy is kept in last for the tests to
    // inspect. The numbers are sorted because the rows have no promised order. A search that does
    // not run must still give an empty list here.
    QStringList find(OrderSearchCriteria criteria) {
        OrderSearch search(ctx);
        search.Run(criteria);
        last = criteria;
        QStringList numbers;
        for (const auto& f : search.found())
            numbers << f.order->Number();
        numbers.sort();
        return numbers;
    }
    QStringList shown() {
        QStringList texts;
        for (const auto& m : prompter.messages)
            texts << m.text;
        prompter.messages.clear();
        return texts;
    }
    QString msg(int32_t n) { return ctx.GetMessage(n); }

    int32_t ridge = 0, yard = 0;
    OrderSearchCriteria last;
};

TEST_F(FindOrder, DatesFindTheDayOrTheRangeFromTheCutOffOn) {
    // A start date alone means that one day, not "from that day on": A-101 of 12 March is missing
    // here and appears once the end date is given.
    EXPECT_EQ(find({QDate(2026, 3, 10)}), (QStringList{"A-100", "B-200"}));
    EXPECT_EQ(find({QDate(2026, 3, 10), QDate(2026, 3, 12)}), (QStringList{"A-100", "A-101", "B-200"}));
    EXPECT_TRUE(shown().isEmpty());

    // The cut-off day itself is found, the day before never.
    EXPECT_EQ(find({QDate(2026, 1, 1), QDate(2026, 1, 1)}), QStringList{"C-2"});
    // The start moves from 31 December to the cut-off, 1 January, and the search then runs for
    // that single day, which finds C-2.
    EXPECT_EQ(find({QDate(2025, 12, 31)}), QStringList{"C-2"});
    EXPECT_EQ(shown(), QStringList{msg(11211)});
    EXPECT_EQ(last.start, QDate(2026, 1, 1));

    // An end before the cut-off draws two messages: one for the cut-off, then one because the end
    // still lies before the start. The end finally becomes the start, 12 March, so only A-101 is
    // found.
    EXPECT_EQ(find({QDate(2026, 3, 12), QDate(2025, 11, 1)}), QStringList{"A-101"});
    EXPECT_EQ(shown(), (QStringList{msg(11212), msg(11213)}));
    EXPECT_EQ(last.end, QDate(2026, 3, 12));

    EXPECT_EQ(find({QDate(2026, 3, 12), QDate(2026, 3, 11)}), QStringList{"A-101"});
    EXPECT_EQ(shown(), QStringList{msg(11213)});

    // An end date alone is no criterion; no date ever finds the will-call order.
    EXPECT_EQ(find({std::nullopt, QDate(2026, 3, 12)}), QStringList{});
    EXPECT_EQ(shown(), QStringList{msg(11214)});
    // 1 February has no order, so the search runs and tells the operator that nothing was found.
    EXPECT_EQ(find({QDate(2026, 2, 1)}), QStringList{});
    EXPECT_EQ(shown(), QStringList{msg(11209)});
}

TEST_F(FindOrder, TextsMatchTheirBeginningsWithTheOperatorsWildcardsOnly) {
    // The braces fill the struct in member order: start, end, number, customer, shipTo. Reordering
    // the members would silently change what these tests search for.
    const auto byNumber = [](const char* t) { return OrderSearchCriteria{{}, {}, QString::fromLatin1(t)}; };
    // The lower-case text finds upper-case numbers: matching ignores case.
    EXPECT_EQ(find(byNumber("a-10")), (QStringList{"A-100", "A-101"}));
    EXPECT_EQ(find(byNumber("A-10*")), (QStringList{"A-100", "A-101"}));
    EXPECT_EQ(find(byNumber("7#")), QStringList{"7#1"});
    EXPECT_EQ(find(byNumber("?-20")), (QStringList{"B-200", "B-201"}));  // the will-call one too
    EXPECT_EQ(find(byNumber("A*01")), (QStringList{"A-101"}));
    EXPECT_EQ(find(byNumber("C")), QStringList{"C-2"});                   // never before the cut-off
    EXPECT_EQ(find(byNumber("A-100' OR '1'='1")), QStringList{});

    EXPECT_EQ(find({{}, {}, {}, {}, "100%"}), QStringList{"B-200"});      // not "1000 Main"
    EXPECT_EQ(find({{}, {}, {}, {}, "O'Brien"}), QStringList{"A-100"});
    EXPECT_EQ(find({{}, {}, {}, "ridge", {}}), (QStringList{"B-200", "B-201"}));
    // Criteria narrow each other: 10 March alone gives A-100 and B-200, and the customer leaves
    // A-100.
    EXPECT_EQ(find({QDate(2026, 3, 10), {}, {}, "North", {}}), QStringList{"A-100"});
    // One message for the whole test: of all the searches above, only the number with the quotes
    // in it found nothing.
    EXPECT_EQ(shown(), QStringList{msg(11209)});
}

TEST_F(FindOrder, DeductedOrdersOnlyWhileAllOrdersAreShown) {
    EXPECT_EQ(find({QDate(2026, 3, 10)}), (QStringList{"A-100", "B-200"}));
    // find() builds a new search each time, so the second call runs wholly under the changed
    // setting.
    ctx.setbLoadOnlyOpenOrders(false);
    EXPECT_EQ(find({QDate(2026, 3, 10)}), (QStringList{"A-100", "B-200", "D-1"}));
}

class FindDialog : public FindOrder {
protected:
    // The dialog is built after the base fixture has stored the cut-off. The wait is needed
    // because a widget gets keyboard focus only in an active window.
    void SetUp() override {
        FindOrder::SetUp();
        dialog = std::make_unique<frmFind>(ctx);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    }
    // Takes rows as the flex grid counts them, with the heading as row 0, so the first order is
    // row 1.
    void clickRow(int row, bool twice = false) {
        QTableWidget* table = dialog->grdOrders->grid();
        // The heading line is the table's header, so grid row 1 is its first row.
        const QRect cell = table->visualRect(table->model()->index(row - 1, 0));
        if (twice) {
            // An item view takes a double click on the row it was pressed on.
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
            QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        } else
            QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    std::unique_ptr<frmFind> dialog;
};

TEST_F(FindDialog, FindPickAndConfirm) {
    EXPECT_EQ(dialog->windowTitle(), "Find Order");
    EXPECT_TRUE(dialog->lblShowOnlyOpen->isVisible());
    EXPECT_FALSE(dialog->txtStartDate->value());
    // The picker shows today while its value is still empty; an untouched date must not count as a
    // criterion.
    EXPECT_EQ(dialog->txtStartDate->shownDate(), QDate::currentDate());
    EXPECT_FALSE(dialog->txtEndDate->isEnabled());
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    EXPECT_EQ(dialog->grdOrders->TextMatrix(0, 3), "Ship To");

    // A customer added elsewhere after this workstation loaded its list.
    EXPECT_GT(ctx.Customers().Count(), 0);
    // The name changes behind the loaded customer list, so the database and the workstation now
    // differ. "ri" matches both names, and the grid must show the listed one.
    ctx.Database().execute("UPDATE Customer SET Name = 'Ridge Framing Ltd' WHERE CustomerID = ?", {ridge});
    QTest::keyClicks(dialog->txtCustomer, "ri");
    QTest::mouseClick(dialog->cmdFindNow, Qt::LeftButton);
    ASSERT_EQ(dialog->grdOrders->Rows(), 3);
    // The rows come in the database's order.
    const int deck = dialog->grdOrders->TextMatrix(1, 0) == "B-200" ? 1 : 2;
    // The two orders fill rows 1 and 2, so the other row is 3 minus the known one.
    const int willCall = 3 - deck;
    EXPECT_EQ(dialog->grdOrders->TextMatrix(deck, 0), "B-200");
    EXPECT_EQ(dialog->grdOrders->TextMatrix(deck, 1), shortDateText(QDate(2026, 3, 10)));  // the short date
    EXPECT_EQ(dialog->grdOrders->TextMatrix(deck, 2), "Ridge Framing");  // the workstation's own list
    EXPECT_EQ(dialog->grdOrders->TextMatrix(deck, 3), "100% Deck");
    EXPECT_EQ(dialog->grdOrders->TextMatrix(willCall, 0), "B-201");
    EXPECT_EQ(dialog->grdOrders->TextMatrix(willCall, 1), "");

    clickRow(willCall);
    ASSERT_TRUE(dialog->selectedOrder());
    EXPECT_EQ(dialog->selectedOrder()->Number(), "B-201");
    EXPECT_EQ(dialog->SelectedOrderCustomerID(), ridge);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    test::saveScreenshot(*dialog, "frmFind");

    // Any change of a criterion empties the grid until the next search.
    QTest::keyClicks(dialog->txtCustomer, "d");
    EXPECT_EQ(dialog->grdOrders->Rows(), 1);
    EXPECT_FALSE(dialog->cmdOK->isEnabled());
    QTest::keyClick(dialog->txtCustomer, Qt::Key_Return);  // OK is off: nothing happens
    EXPECT_TRUE(dialog->isVisible());

    // The text is now "rid", which still matches, so both orders return.
    QTest::mouseClick(dialog->cmdFindNow, Qt::LeftButton);
    ASSERT_EQ(dialog->grdOrders->Rows(), 3);
    clickRow(1);
    const QString picked = dialog->grdOrders->TextMatrix(1, 0);
    EXPECT_TRUE(dialog->cmdOK->isEnabled());
    QTest::keyClick(dialog->grdOrders->grid(), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsCanceled());
    EXPECT_EQ(dialog->selectedOrder()->Number(), picked);
}

TEST_F(FindDialog, DatesAreCorrectedOnScreenAndADoubleClickConfirms) {
    QTest::mouseClick(dialog->cmdFindNow, Qt::LeftButton);
    EXPECT_EQ(shown(), QStringList{msg(11214)});

    dialog->txtStartDate->checkBox()->setFocus();
    // Ticking the start date is what enables the end date.
    QTest::keyClick(dialog->txtStartDate->checkBox(), Qt::Key_Space);
    EXPECT_TRUE(dialog->txtEndDate->isEnabled());
    dialog->txtStartDate->dateEdit()->setDate(QDate(2025, 6, 1));
    dialog->txtEndDate->setValue(QDate(2026, 3, 10));
    // The start is moved to 1 January, so the range up to 10 March covers three orders: four grid
    // rows with the heading.
    QTest::mouseClick(dialog->cmdFindNow, Qt::LeftButton);
    EXPECT_EQ(shown(), QStringList{msg(11211)});
    EXPECT_EQ(dialog->txtStartDate->value(), QDate(2026, 1, 1));
    // The search kept what it found although it wrote into the picker.
    EXPECT_EQ(dialog->grdOrders->Rows(), 4);  // C-2, A-100, B-200

    int dbl = 0;
    QObject::connect(dialog->grdOrders, &ctlEditableFlexGrid::DblClick, [&] { ++dbl; });
    clickRow(1, true);
    EXPECT_EQ(dbl, 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(dialog->IsCanceled());
    EXPECT_TRUE(dialog->selectedOrder());
}

TEST_F(FindDialog, AllOrdersShownHidesTheLabelAndEscapeCancels) {
    // The label is looked at again after a fresh show, since the setting changes while the dialog
    // is hidden.
    dialog->hide();
    ctx.setbLoadOnlyOpenOrders(false);
    dialog->show();
    EXPECT_FALSE(dialog->lblShowOnlyOpen->isVisible());
    QTest::keyClicks(dialog->txtOrder, "D");
    QTest::mouseClick(dialog->cmdFindNow, Qt::LeftButton);
    EXPECT_EQ(dialog->grdOrders->Rows(), 2);
    QTest::keyClick(dialog->txtOrder, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->IsCanceled());
}

}  // namespace
