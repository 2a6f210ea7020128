// The cut tab of the main window, driven offscreen on a new installation.

#include "mainwindow/OrdersTab.h"
#include "mainwindow/CutTab.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ScreenDriving.h"
#include "mainwindow/testsupport/MainWindowSession.h"

#include "app/CApplication.h"
#include "controls/Twips.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/frmReadOnlyList.h"
#include "controls/frmSelectOrder.h"
#include "controls/frmWait.h"
#include "core/db/Database.h"
#include "core/db/Recordset.h"
#include "core/testsupport/BusyPartway.h"
#include "core/testsupport/Screenshot.h"
#include "cutting/CCutEngine.h"
#include "cutting/CRemainingProduct.h"
#include "model/CCustomer.h"
#include "model/CLength.h"
#include "model/COrder.h"
#include "model/COrderDetail.h"
#include "model/CProduct.h"
#include "model/CProductGroup.h"
#include "reports/CutPrintTables.h"
#include "reports/frmCutPrint.h"
#include "settings/frmDefaults.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace plankora::test {
namespace {

// A yard's day: a joist group with stock, a hanger group sold whole, a
// customer with an address, and two entered orders.
class CutDay {
public:
    // The catalogue rows are written by SQL with fixed IDs, so the tests can name products and
    // lengths by number and work out the stock by hand. The customer and location go through the
    // model classes instead. Failures are reported with EXPECT, because a fatal ASSERT cannot
    // return out of a constructor.
    explicit CutDay(MainWindowSession& s) : session(s) {
        // Group 9001 is cuttable with a kerf of 0.125, the figure the fall calculations below
        // depend on. Group 9002 is not cuttable, so its hangers leave stock in whole pieces.
        s.dealerExecute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable, SawKerf, MaxWaste) VALUES"
                        " (9001, 'Yard Joists', 0, 1, 0.125, 6), (9002, 'Yard Hangers', 0, 0, 0, 0)");
        // Only two products carry a SKU. The warning tests look for it inside the lines, as in
        // "Yard Joist 9.5- (YJ-95)", so changing a SKU here breaks those texts.
        s.dealerExecute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", Increment, DisplayInvAsLength)"
                        " VALUES (9101, 9001, 'Yard Joist 9.5', 'YJ-95', 12, 1), (9102, 9001, 'Yard Joist 11.875', '', 12, 1),"
                        " (9103, 9001, 'Yard Rim', '', 12, 1), (9201, 9002, 'Yard Hanger', 'YH-1', 0, 0)");
        // Lengths are in inches, so 288 is 24 feet. The longest stock of any joist or rim is 288,
        // which is why a 300 inch cut serves the tests as the piece that cannot be made. Product
        // 9101 has five of 288 and two of 144, and there are forty hangers.
        s.dealerExecute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                        " (9301, '', 288, 9101, 9001, 5), (9302, '', 144, 9101, 9001, 2),"
                        " (9303, '', 288, 9102, 9001, 4), (9304, '', 240, 9103, 9001, 4),"
                        " (9305, 'YH hanger', 0, 9201, 9002, 40)");
        s.dealerExecute("UPDATE Lengths SET LastModifiedBy = 3, LastModified = ?", {QDateTime::currentDateTime()});
        CApplication& app = s.app();
        // The SQL above went past the objects in memory. Without this refresh the lookups by ID in
        // cut() and whole() would not find the new products and lengths.
        app.ProductGroups().Refresh();
        customer = std::make_shared<CCustomer>(app);
        customer->setName("Northwood Builders");
        EXPECT_EQ(customer->save(), 0);
        location = std::make_shared<CCustLocation>(app);
        // The customer has to be saved before this step, as the location is tied to it by its
        // CustomerID. The address parts set below come back in the uncut items warning, where
        // city, state and ZIP are joined as "Dunmore, PA 18512".
        location->setCustomerID(customer->CustomerID());
        location->setName("Main yard");
        location->BillTo().setStreet("1 Mill Road");
        location->BillTo().setCity("Dunmore");
        location->BillTo().setState("PA");
        location->BillTo().setZIP("18512");
        location->BillTo().setPhone("570-555-0101");
        EXPECT_EQ(location->save(), 0);
        app.Customers().Refresh();
    }

    // Builds an order line for a piece to be sawn, from a product and a wanted length in inches:
    // cut(9101, 120, 4) asks for four pieces of 120. The line is not saved here; order() adds it
    // to an order and saves that.
    std::shared_ptr<COrderDetail> cut(int32_t productID, float length, int16_t qty, bool blocking = false) {
        auto item = std::make_shared<COrderDetail>(session.app());
        item->setProductRef(session.app().ProductGroups().GetProductByID(productID));
        item->setDesiredLength(length);
        item->setQty(qty);
        item->setIsBlocking(blocking);
        return item;
    }
    // Builds a line for goods sold uncut. It takes a LengthsID, not a ProductID as cut() does,
    // because the stock is counted per length row: whole(9305, 50) asks for fifty of the hangers
    // in row 9305.
    std::shared_ptr<COrderDetail> whole(int32_t lengthID, int16_t qty) {
        auto item = std::make_shared<COrderDetail>(session.app());
        item->setProductRef(session.app().ProductGroups().GetLengthByID(lengthID));
        item->setQty(qty);
        return item;
    }
    // Saves an order for the one shared location, so every order of a CutDay shows the same
    // customer and address in the warning. The items must be complete before the call. A failed
    // save is reported but the order is still returned, since ASSERT needs a void function.
    std::shared_ptr<COrder> order(const QString& number, const std::vector<std::shared_ptr<COrderDetail>>& items) {
        auto o = std::make_shared<COrder>(session.app());
        o->setNumber(number);
        o->setLocationID(location->LocationID());
        o->setDateEntered(QDate::currentDate());
        for (const auto& item : items)
            o->OrderDetails().Add(item);
        EXPECT_EQ(o->save(), 0);
        return o;
    }

    // Runs a query over a database opened just for this call, so it sees what has been committed
    // and not what the program holds in memory. It gives the first column of the first row as an
    // int, which serves for a single value such as NumInStock as well as for COUNT(*).
    int count(const QString& sql, const QVariantList& params = {}) {
        return db::Database::open(session.dealerLocation()).openRecordset(sql, params).value(0).toInt();
    }

    // Only a reference is kept, so the session has to outlive the CutDay. The tests declare the
    // session first, which makes C++ destroy it last.
    MainWindowSession& session;
    std::shared_ptr<CCustomer> customer;
    std::shared_ptr<CCustLocation> location;
};

// Ticks the orders of these numbers in the order picker and confirms.
void pickOrders(frmMain& w, const QStringList& numbers) {
    // The handler has to be in place before the click further down, because that click opens the
    // picker and the handler is what presses OK. The numbers are captured by value, so the handler
    // holds its own list.
    const auto selectOrderShown = whenShown<frmSelectOrder>([numbers](frmSelectOrder& picker) {
        for (int i = 0; i < picker.lstAvailableOrders->count(); ++i) {
            QListWidgetItem* entry = picker.lstAvailableOrders->item(i);
            // Entries are matched by how their text begins, so a number that starts another one
            // ticks both: "C-1" would also tick "C-100". Orders used together in a test need
            // numbers that are not prefixes of each other.
            for (const QString& number : numbers)
                if (entry->text().startsWith(number))
                    entry->setCheckState(Qt::Checked);
        }
        saveScreenshot(picker, "frmMain-cut-order-picker");
        QTest::mouseClick(picker.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "cmdAddToSelectedOrders"), Qt::LeftButton);
}

// Counts the locks of one type that an operator holds in the database. In these tests type 1 is an
// order, type 2 a product group, type 3 the cut tab itself and type 4 the login.
int lockRows(CutDay& day, int lockType, int operatorID) {
    return day.count("SELECT COUNT(*) FROM ResourceLocks WHERE LockType = ? AND OperatorID = ?", {lockType, operatorID});
}

// No CutDay is made here, so there are no orders to cut. This pins the starting state: the tab can
// be entered without a message, but optimising and the two later pages stay off until there is
// something to work on.
TEST(MainWindowCutOptimizationTab, OpensOnANewInstallation) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain& w = *session.window();
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(1);
    ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 1);
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->tabText(1), "Cut Optimization");
    EXPECT_FALSE(control<QPushButton>(w, "cmdCutOptimize")->isEnabled());  // nothing to cut
    EXPECT_FALSE(control<QTabWidget>(w, "tabCutOptimization")->isTabEnabled(1));
    EXPECT_FALSE(control<QTabWidget>(w, "tabCutOptimization")->isTabEnabled(2));
    saveScreenshot(w, "frmMain-cut-new-installation");
    EXPECT_TRUE(session.prompter.messages.empty());
    // The notes hold 255 characters at most.
    QTest::keyClicks(control<QPlainTextEdit>(w, "txtCutNotes"), QString(260, QLatin1Char('n')));
    EXPECT_EQ(control<QPlainTextEdit>(w, "txtCutNotes")->toPlainText().size(), 255);
}

// The whole day at the saw: orders picked, optimised, completed cuts looked
// at and changed by hand, the warning read and the plan deducted.
TEST(MainWindowCutOptimizationTab, TheDailyPathFromPickedOrdersToDeductedStock) {
    MainWindowSession session(MainWindowSession::Operators::Shared);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    auto first = day.order("C-100", {day.cut(9101, 120, 4), day.cut(9101, 60, 2), day.cut(9101, 14.5f, 3, true),
                                     day.cut(9101, 300, 1)});
    // Fifty hangers are ordered against forty in stock. The shortage of 10 shows up in the
    // warning, and after the deduction the order line reads 40 and the stock 0.
    auto second = day.order("C-200", {day.cut(9101, 96, 3), day.whole(9305, 50)});
    frmMain& w = *session.window();
    CApplication& app = session.app();
    const int me = app.CurrentUserID();

    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 1);
    EXPECT_EQ(lockRows(day, 3, me), 1);
    pickOrders(w, {"C-100", "C-200"});
    // Three rows are the heading and two orders. The label in column 0, "(O-1)" here, is the same
    // one that marks the order's lines in the uncut items warning, so the order of picking decides
    // which order is O-1 and which O-2.
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->Rows(), 3);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->TextMatrix(1, 0), "(O-1)");
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->TextMatrix(2, 1), "C-200");
    EXPECT_EQ(lockRows(day, 1, me), 2);
    // The heading plus five lines to be sawn. The hangers of C-200 make no row, as they are sold
    // whole.
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCutOrder")->Rows(), 6);  // 120, 60, 300, the blocking, 96
    EXPECT_TRUE(control<QPushButton>(w, "cmdCutOptimize")->isEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "cmdRemoveSelectedOrder")->isEnabled());
    saveScreenshot(w, "frmMain-cut-work-list");

    // Cut Optimize: the 300 fits no stock length, so the run asks first.
    session.prompter.answers = {Prompter::Answer::Yes};
    // Both flags are written by the handler below through references, so they must stay alive
    // until the run has ended. They are checked only after the click on Cut Optimize has returned.
    bool progressShown = false, windowDisabledMeanwhile = false;
    // The second function given to whenShown is a condition: the handler waits until the progress
    // window names a product, so the run is under way when the state is read. The handler leaves
    // the window open, and the run ends by itself.
    const auto waitShown = whenShown<frmWait>([&](frmWait& wait) {
        progressShown = true;
        // During the run the main window's content and the refresh action must be off, so nothing
        // can change the orders or the catalogue under the optimiser, while Cancel has to stay
        // usable.
        windowDisabledMeanwhile = !w.centralWidget()->isEnabled() &&
                                  !control<QAction>(w, "mnuToolsRefreshData")->isEnabled() &&
                                  wait.cmdCancel->isEnabled();
        saveScreenshot(wait, "frmMain-cut-progress");
    }, [](frmWait& wait) { return wait.lblCurrentProduct->text().contains("Yard Joist"); });
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
    ASSERT_FALSE(session.prompter.questions.empty());
    EXPECT_TRUE(session.prompter.questions[0].text.startsWith(
        "Insufficient product(s) in inventory to complete this cut optimization.\r\n\r\nYard Joist 9.5\r\n\r\n"));
    EXPECT_TRUE(session.prompter.questions[0].text.contains("on the Inventory tab"));
    EXPECT_TRUE(session.prompter.questions[0].text.endsWith("Do you wish to proceed?"));
    EXPECT_TRUE(progressShown);
    EXPECT_TRUE(windowDisabledMeanwhile);
    EXPECT_TRUE(w.centralWidget()->isEnabled());
    EXPECT_TRUE(control<QAction>(w, "mnuToolsRefreshData")->isEnabled());
    // Locks of type 2 are held per product group, which gives two rows for this plan. The hangers
    // count although nothing of them is sawn, since their stock is lowered by the same deduction.
    EXPECT_EQ(lockRows(day, 2, me), 2);  // the joists and the hangers

    CCutEngine& engine = app.CutEngine();
    const int patterns = engine.CutPatterns().Count();
    ASSERT_GT(patterns, 0);
    // The completed grids have one heading row and then one row per pattern. This one to one match
    // is what lets the loop below use the same number for the row and the pattern.
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPull")->Rows(), patterns + 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCompletedFall")->Rows(), patterns + 1);
    // Item() counts from 1, so r is both the pattern's number and its grid row. itemAt(), used
    // elsewhere in these tests, counts from 0; mixing the two would compare neighbouring rows.
    for (int r = 1; r <= patterns; ++r) {
        const auto& p = engine.CutPatterns().Item(r);
        const QString fall = control<ctlEditableFlexGrid>(w, "grdCompletedFall")->TextMatrix(r, 0);
        // A pattern with nothing left over shows a bare "0". Otherwise the text ends in a mark in
        // brackets: (W) when the fall is waste, (S) when it is a pencil trim, and for other falls
        // only the closing bracket is checked. Waste is tested first, so it wins if both were
        // true.
        if (p->GetFall() <= 0)
            EXPECT_EQ(fall, "0");
        else
            EXPECT_TRUE(fall.endsWith(p->IsWaste() ? "(W)" : p->IsPencilTrim() ? "(S)" : ")")) << fall.toStdString();
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPull")->TextMatrix(r, 2), "Yard Joist 9.5");
    }
    EXPECT_TRUE(control<QLabel>(w, "lblWasteAmount_0")->text().contains(" L/F ("));
    // The waste total appears on two pages, and both labels have to be filled from the same
    // figures or the operator would read different totals.
    EXPECT_EQ(control<QLabel>(w, "lblWasteAmount_0")->text(), control<QLabel>(w, "lblWasteAmount_1")->text());
    // The 300 is left: the remaining-cuts page shows it.
    EXPECT_EQ(control<QTabWidget>(w, "tabCutOptimization")->currentIndex(), 1);
    // One product is left in the list because the 300 is longer than the 288 stock. The remaining
    // cuts grid then holds its heading and that single line, with the quantity in column 1.
    ASSERT_EQ(control<QListWidget>(w, "lstProducts")->count(), 1);
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->Rows(), 2);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->TextMatrix(1, 1), "1");

    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);
    ASSERT_EQ(control<QTabWidget>(w, "tabCutOptimization")->currentIndex(), 2);
    // Clicking a row in one completed grid has to select the same row in the other two. The step
    // also leaves row 1 selected, which the later click on Remove relies on to take out the first
    // pattern.
    clickCell(control<ctlEditableFlexGrid>(w, "grdCuts"), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPull")->Row(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCompletedFall")->Row(), 1);
    saveScreenshot(w, "frmMain-cut-completed-cuts");
    int printMode = 0;
    // The mode is read before the dialog is rejected, and the handler has finished by the time the
    // click that opens the dialog returns. That is why printMode can be checked straight after the
    // click.
    const auto cutPrintShown = whenShown<reports::frmCutPrint>([&](reports::frmCutPrint& dialog) {
        printMode = dialog.model().Mode();
        dialog.reject();
    });
    QTest::mouseClick(control<QPushButton>(w, "cmdPrintCuts"), Qt::LeftButton);
    EXPECT_EQ(printMode, 1);  // before the deduction: preliminary
    EXPECT_TRUE(w.isEnabled());

    // The first pattern goes back, and is cut again by hand.
    const int cutsOfFirst = engine.CutPatterns().Item(1)->GetNumberOfCuts();
    QTest::mouseClick(control<QPushButton>(w, "cmdRemoveCut"), Qt::LeftButton);
    EXPECT_EQ(engine.CutPatterns().Count(), patterns - 1);
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 1);
    ASSERT_EQ(control<QTabWidget>(w, "tabCutOptimization")->currentIndex(), 1);
    ASSERT_EQ(control<QListWidget>(w, "lstProducts")->count(), 1);
    // The remaining list now holds the lengths that came back from the removed pattern beside the
    // 300. A row with another length is needed, as no stock can hold the 300; when several
    // qualify, the last one is used. The comparison goes through lengthText(), so it follows the
    // units that are set.
    int row = -1;
    for (int r = 1; r < control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->Rows(); ++r)
        if (control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->TextMatrix(r, 0) !=
            w.cutTab().cutRun().lengthText(300))
            row = r;
    ASSERT_GT(row, 0);
    // A double click moves one piece of the line into the pattern being built. The pattern then
    // has a single cut and a stock length to pull, and the grid offers a second column headed "Cut
    // 2" for the next piece.
    doubleClickCell(control<ctlEditableFlexGrid>(w, "grdRemainingCuts"), row);
    ASSERT_EQ(w.cutTab().cutRun().CurrentPattern->GetNumberOfCuts(), 1);
    EXPECT_GT(w.cutTab().cutRun().CurrentPattern->PullLength(), 0.0f);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPatternCuts")->Cols(), 2);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPatternCuts")->TextMatrix(0, 1), "Cut 2");
    EXPECT_TRUE(control<QPushButton>(w, "cmdAddToCompleted")->isEnabled());
    saveScreenshot(w, "frmMain-cut-hand-built-pattern");
    QTest::mouseClick(control<QPushButton>(w, "cmdAddToCompleted"), Qt::LeftButton);
    // The number of patterns is back to what the optimiser made, but the content differs: the new
    // pattern holds one cut, and whatever else the removed pattern held is still uncut and will be
    // listed by Deduct.
    EXPECT_EQ(engine.CutPatterns().Count(), patterns);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPull")->Rows(), patterns + 1);

    // ... removed with the Delete key on the completed cuts ...
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);
    clickCell(control<ctlEditableFlexGrid>(w, "grdPull"), control<ctlEditableFlexGrid>(w, "grdPull")->Rows() - 1);
    // The key goes to the table inside the control, which is where the keyboard focus is, not to
    // the control around it. The click before it selects the last row, where the pattern just
    // built stands.
    QTest::keyClick(control<ctlEditableFlexGrid>(w, "grdPull")->grid(), Qt::Key_Delete);
    EXPECT_EQ(engine.CutPatterns().Count(), patterns - 1);
    // ... and a Clear leaves an empty pattern that cannot be added.
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 1);
    QTest::mouseClick(control<QPushButton>(w, "cmdClearCurrentCutPattern"), Qt::LeftButton);
    EXPECT_FALSE(control<QPushButton>(w, "cmdAddToCompleted")->isEnabled());
    EXPECT_GT(cutsOfFirst, 0);

    // Deduct: the warning lists the 300, what the first pattern held, and
    // the hangers short of stock; Cancel there changes nothing.
    QStringList warning;
    session.prompter.answers = {Prompter::Answer::Yes};
    // The lines are copied inside the handler, while the list is open, and Cancel is pressed
    // afterwards. The checks on the texts can then wait until Deduct has returned.
    const auto readOnlyListShown = whenShown<frmReadOnlyList>([&](frmReadOnlyList& list) {
        for (int i = 0; i < list.lstDisplay->count(); ++i)
            warning << list.lstDisplay->item(i)->text();
        QTest::mouseClick(list.cmdCancel, Qt::LeftButton);
    });
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);
    QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.updatesEnabled());
    // Cancel in the warning must leave no trace in the database. The enabled window and running
    // updates above show that the screen was given back as well.
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), 0);
    ASSERT_FALSE(warning.isEmpty());
    EXPECT_EQ(warning[0], "C-100");
    EXPECT_TRUE(warning.contains("Northwood Builders"));
    EXPECT_TRUE(warning.contains("Dunmore, PA 18512"));
    EXPECT_TRUE(warning.contains("570-555-0101"));
    // contains() on a string list compares whole lines, so the complete text has to match: the
    // order's label, the product with its SKU, the quantity in brackets and the length. The check
    // for two blanks further down likewise looks for a line made of nothing else.
    EXPECT_TRUE(warning.contains("(O-1)  Yard Joist 9.5- (YJ-95)- (1) " + w.cutTab().cutRun().lengthText(300)))
        << warning.join(" | ").toStdString();
    EXPECT_TRUE(warning.contains("  "));
    // The hangers: forty in stock for fifty ordered.
    const QStringList short10 = warning.filter(QRegularExpression("^\\(O-2\\)  .*YH.* - 10$"));
    EXPECT_EQ(short10.size(), 1) << warning.join(" | ").toStdString();

    // Sums the stock pieces to be pulled for each length while the plan is still unchanged, to
    // compare with the stock after the deduction. Whole inches such as 288 are exact in a float,
    // so they work as keys, and a length that was not pulled reads as 0.
    std::map<float, int> pulled;
    for (const auto& p : engine.CutPatterns())
        pulled[p->PullLength()] += p->PullQty();
    // Adds up the cuts of each pattern without multiplying by the number of pieces pulled. This is
    // the figure compared with the rows of ShippedCutItem below.
    int shippedCuts = 0;
    for (const auto& p : engine.CutPatterns())
        shippedCuts += p->GetNumberOfCuts();
    session.prompter.answers = {Prompter::Answer::Yes};
    const auto readOnlyListShown2 = whenShown<frmReadOnlyList>([&](frmReadOnlyList& list) {
        saveScreenshot(list, "frmMain-cut-uncut-items");
        QTest::mouseClick(list.cmdOK, Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
    EXPECT_TRUE(w.isEnabled());
    // Once the plan is stored both buttons go off, so the same cuts cannot be taken from stock a
    // second time. Printing stays possible and switches to the saved cut order.
    EXPECT_FALSE(control<QPushButton>(w, "cmdDeduct")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "cmdCutOptimize")->isEnabled());
    const auto cutPrintShown2 = whenShown<reports::frmCutPrint>([&](reports::frmCutPrint& dialog) {
        printMode = dialog.model().Mode();
        dialog.reject();
    });
    QTest::mouseClick(control<QPushButton>(w, "cmdPrintCuts"), Qt::LeftButton);
    EXPECT_EQ(printMode, 2);  // deducted: the saved cut order

    // The database: history, orders and stock.
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), 1);
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM OrderLegend"), 2);
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutPattern"), engine.CutPatterns().Count());
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM ShippedCutItem"), shippedCuts);
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM \"Order\" WHERE Status = 3 AND OrderID IN (?, ?)",
                        {first->OrderID(), second->OrderID()}),
              2);
    // Stock falls by the pieces pulled, not by the cuts made from them: with three 288s pulled, 5
    // becomes 2. For the hangers fifty were ordered but only forty existed, so the count stops at
    // 0 and does not go negative.
    EXPECT_EQ(day.count("SELECT NumInStock FROM Lengths WHERE LengthsID = 9301"), 5 - pulled[288.0f]);
    EXPECT_EQ(day.count("SELECT NumInStock FROM Lengths WHERE LengthsID = 9305"), 0);
    // Nothing is left on the orders that was not cut: the 300 is gone, the
    // hangers are down to the forty shipped.
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = ? AND DesiredLength = 300",
                        {first->OrderID()}),
              0);
    EXPECT_EQ(day.count("SELECT Qty FROM NonCuttableOrderDetails WHERE OrderID = ?", {second->OrderID()}), 40);
    // The order and product locks are given back; the tab's own lock stays
    // until the tab is left.
    EXPECT_EQ(lockRows(day, 1, me), 0);
    EXPECT_EQ(lockRows(day, 2, me), 0);
    EXPECT_EQ(lockRows(day, 3, me), 1);
    clickTab(control<QTabWidget>(w, "tabMain"), 0);
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 0);
    EXPECT_EQ(lockRows(day, 3, me), 0);
    // On the next visit the deducted orders leave the list.
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    // Only the heading row is left, and no order lock is taken for orders that have already been
    // deducted.
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->Rows(), 1);
    EXPECT_EQ(lockRows(day, 1, me), 0);
}

// The completed falls read as the preliminary cut list prints them: a fall
// kept at the whole foot below with the rest written off shows both shares,
// in red; a piece cut exactly shows 0 alone.
TEST(MainWindowCutOptimizationTab, CompletedFallsReadAsTheCutListPrintsThem) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    // Yard Rim comes in 20' and is stocked by the foot: 240 - 200 - 1/8
    // leaves 3' to stock and 3 7/8" of waste.
    day.order("F-1", {day.cut(9103, 200, 1), day.cut(9103, 240, 1)});
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    pickOrders(w, {"F-1"});
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);

    CCutEngine& engine = session.app().CutEngine();
    // Neither cut shares a piece with the other: 200 and 240 together exceed the 240 of stock. The
    // full length piece comes first and needs no saw cut, so it loses no kerf and its fall is 0.
    ASSERT_EQ(engine.CutPatterns().Count(), 2);
    auto* falls = control<ctlEditableFlexGrid>(w, "grdCompletedFall");
    ASSERT_EQ(falls->Rows(), 3);
    EXPECT_EQ(falls->TextMatrix(1, 0), "0");
    // The fall is 240 - 200 - 0.125 = 39.875. Three whole feet, 36 inches, return to stock and are
    // marked (R); the other 3.875, shown as 3 7/8", is waste and marked (W).
    EXPECT_EQ(falls->TextMatrix(2, 0), "3'(R) 3 7/8\"(W)");
    EXPECT_EQ(falls->grid()->item(1, 0)->foreground().color(), QColor(Qt::red));
    // The whole text shows: the column is as wide as it.
    EXPECT_GE(falls->grid()->columnWidth(0), falls->grid()->fontMetrics().horizontalAdvance(falls->TextMatrix(2, 0)));
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);
    saveScreenshot(w, "frmMain-cut-completed-falls");

    reports::CutPrintTables t(session.app());
    // The print tables are filled from the same patterns the grid shows. The rows are read back in
    // rowid order, the order in which they were inserted, so the first printed fall belongs to
    // grid row 1 and the second to row 2.
    ASSERT_TRUE(t.UpdatePreliminaryCutList(&engine.CutPatterns(), false, QString()));
    auto print = session.app().OpenAndReturnPrintDatabase();
    ASSERT_TRUE(print);
    QStringList printed;
    for (auto rs = print->openRecordset("SELECT Fall FROM RptCutList ORDER BY rowid", {}, db::RecordsetType::Snapshot); !rs.eof();
         rs.moveNext())
        printed << rs.value(0).toString();
    print->close();
    EXPECT_EQ(printed, QStringList({falls->TextMatrix(1, 0), falls->TextMatrix(2, 0)}));
}

// Three products are planned so that Cancel, pressed during the first, leaves work that was not
// begun. The second half uses the half finished state to check that removing the order also clears
// up after a cancelled run.
TEST(MainWindowCutOptimizationTab, CancelStopsTheRunAndLeavesTheOtherProductsUncut) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    day.order("K-1", {day.cut(9101, 100, 4), day.cut(9102, 90, 3), day.cut(9103, 80, 2)});
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    pickOrders(w, {"K-1"});
    ASSERT_EQ(w.cutTab().cutRun().RemainingProducts().size(), 3u);

    QString product;
    bool stayedOpen = false;
    // With no condition given, the handler acts on the progress window as soon as it is shown. It
    // tries to close the main window first, which has to be refused because the run still uses it,
    // and only then cancels.
    const auto waitShown = whenShown<frmWait>([&](frmWait& wait) {
        product = wait.lblCurrentProduct->text();
        w.close();  // the run's window does not close under it
        stayedOpen = w.isVisible();
        QTest::mouseClick(wait.cmdCancel, Qt::LeftButton);
    });
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
    EXPECT_TRUE(session.app().CutEngine().Cancelled());
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(w.centralWidget()->isEnabled());
    EXPECT_TRUE(w.menuBar()->isEnabled());
    // The two later products were never started.
    ASSERT_GE(control<QListWidget>(w, "lstProducts")->count(), 2);
    EXPECT_EQ(control<QListWidget>(w, "lstProducts")->item(control<QListWidget>(w, "lstProducts")->count() - 1)->text(),
              "Yard Rim");
    // RemainingProducts() counts from 0, so index 2 is the third product, the rim, while Item(1)
    // is its first cut line. A quantity still at 2, as ordered, shows that the run did not touch
    // it.
    const auto& rim = *w.cutTab().cutRun().RemainingProducts()[2];
    EXPECT_EQ(rim.CutOrdersAllRemaining().Item(1)->Qty(), 2);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_FALSE(top->objectName() == "frmWait" && top->isVisible());

    // Remove (the Delete key on the selected orders) puts the patterns back
    // after asking, and empties the tab.
    control<QPlainTextEdit>(w, "txtCutNotes")->setPlainText("load from the east door");
    session.prompter.answers = {Prompter::Answer::Yes};
    // How far the first product got before Cancel took effect is not fixed, so there may or may
    // not be patterns. This is read before the order is removed, since removing it clears them,
    // and it decides whether one question or none is expected.
    const bool patternsFound = session.app().CutEngine().CutPatterns().Count() > 0;
    clickCell(control<ctlEditableFlexGrid>(w, "grdSelectedOrders"), 1);
    QTest::keyClick(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->grid(), Qt::Key_Delete);
    EXPECT_EQ(session.prompter.questions.size(), patternsFound ? 1u : 0u);
    // Removing the last order has to empty everything that was built from it: the patterns, the
    // cut order, the product list and the notes, with the view back on the first page. A rest of
    // any of these would carry over into the next plan.
    EXPECT_EQ(session.app().CutEngine().OrdersToBeCut().Count(), 0);
    EXPECT_EQ(session.app().CutEngine().CutPatterns().Count(), 0);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->Rows(), 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCutOrder")->Rows(), 1);
    EXPECT_EQ(control<QListWidget>(w, "lstProducts")->count(), 0);
    EXPECT_TRUE(control<QPlainTextEdit>(w, "txtCutNotes")->toPlainText().isEmpty());
    EXPECT_FALSE(control<QPushButton>(w, "cmdRemoveSelectedOrder")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(w, "cmdCutOptimize")->isEnabled());
    EXPECT_EQ(control<QTabWidget>(w, "tabCutOptimization")->currentIndex(), 0);
}

// Another workstation sells stock while the orders wait on the list: the
// run and its stock check count what the database holds when the locks are
// taken, not what the list showed.
TEST(MainWindowCutOptimizationTab, ARunCountsTheStockAsItStandsWhenTheLocksAreTaken) {
    MainWindowSession session(MainWindowSession::Operators::Shared);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    day.order("R-1", {day.cut(9101, 120, 4)});
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    pickOrders(w, {"R-1"});
    // Two stock entries are found for the product, the 288s and the 144s, and the check below
    // reports no shortage for four pieces of 120. This fixes the state in memory before the
    // database is changed behind it.
    ASSERT_EQ(w.cutTab().cutRun().RemainingProducts()[0]->TempInventoriesAllRemaining().Count(), 2);
    EXPECT_TRUE(w.cutTab().cutRun().CheckInventoryForCuts().isEmpty());

    // The update goes straight to the database and leaves the objects in memory at the old counts.
    // One piece of 288 remains, which holds at most two of the 120s, as three would need 360. The
    // run therefore has to ask about a shortage it did not see before.
    session.dealerExecute("UPDATE Lengths SET NumInStock = 1 WHERE LengthsID = 9301");
    session.dealerExecute("UPDATE Lengths SET NumInStock = 0 WHERE LengthsID = 9302");
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
    ASSERT_EQ(session.prompter.questions.size(), 1u);
    EXPECT_TRUE(session.prompter.questions[0].text.contains("Yard Joist 9.5"));
    // Every piece pulled yields all cuts of its pattern, so the cuts made are the two multiplied.
    // With one piece holding two cuts, 4 - 2 = 2 are left, the number expected in the grid.
    int pulled = 0, cut = 0;
    for (const auto& p : session.app().CutEngine().CutPatterns()) {
        pulled += p->PullQty();
        cut += p->PullQty() * p->GetNumberOfCuts();
    }
    EXPECT_EQ(pulled, 1);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->Rows(), 2);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->TextMatrix(1, 1), QString::number(4 - cut));
}

// The orders tab hands over its order; the cut preferences open over a
// disabled window and give it back.
TEST(MainWindowCutOptimizationTab, OptimizeOrderAndCutPreferences) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    auto entered = day.order("Q-1", {day.cut(9101, 100, 2)});
    frmMain& w = *session.window();
    // The order is loaded into a second object, which becomes the current one of the orders tab.
    // Because it is not the object that was saved, the comparison below can tell whether the cut
    // tab received this very object or another one for the same order.
    auto current = std::make_shared<COrder>(session.app());
    ASSERT_EQ(current->Load(entered->OrderID()), 0);
    w.ordersTab().setOrder(current);
    // Qt does not deliver a click to a disabled button, so the button is switched on here for the
    // next step to have an effect.
    control<QPushButton>(w, "cmdOptimizeOrder")->setEnabled(true);
    QTest::mouseClick(control<QPushButton>(w, "cmdOptimizeOrder"), Qt::LeftButton);
    ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 1);
    ASSERT_EQ(session.app().CutEngine().OrdersToBeCut().Count(), 1);
    EXPECT_EQ(session.app().CutEngine().OrdersToBeCut().itemAt(0), current);  // the orders tab's own object
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCutOrder")->Rows(), 2);
    // The label in column 5 tells orders and levels apart, so with a single order there is nothing
    // for it to say.
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCutOrder")->TextMatrix(1, 5), "");  // one order, one level: no label

    int page = -1;
    bool disabledMeanwhile = false;
    // Cut Prefs has to open the defaults dialog at its first page. The state of the main window is
    // read inside the handler, as that is the only moment the dialog is up; closing it without OK
    // leaves the plan's grid with the same rows.
    const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults& dialog) {
        page = dialog.tabDefaults->currentIndex();
        disabledMeanwhile = !w.isEnabled();
        dialog.reject();
    });
    QTest::mouseClick(control<QPushButton>(w, "cmdCutPrefs"), Qt::LeftButton);
    EXPECT_EQ(page, 0);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdCutOrder")->Rows(), 2);
}

// The warning cannot be made (here: the locations cannot be read): the
// operator has not seen what stays uncut, so nothing is deducted.
TEST(MainWindowCutOptimizationTab, AWarningThatCannotBeMadeStopsTheDeduction) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    // The 300 cannot be cut, so Deduct has something to warn about and has to read the customer's
    // location for the heading lines of the list.
    day.order("F-1", {day.cut(9101, 120, 2), day.cut(9101, 300, 1)});
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    pickOrders(w, {"F-1"});
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
    ASSERT_GT(session.app().CutEngine().CutPatterns().Count(), 0);
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);

    // With the table renamed, reading the locations fails while orders, stock and cut tables can
    // still be reached. So it is the making of the list that breaks, not the connection.
    session.dealerExecute("ALTER TABLE Location RENAME TO LocationAway");
    // The list is not expected. If it did open, pressing Cancel here would close it and let the
    // test go on to report the failure instead of waiting on an open dialog.
    auto noList = whenShown<frmReadOnlyList>([&](frmReadOnlyList& list) {
        QTest::mouseClick(list.cmdCancel, Qt::LeftButton);
    });
    session.prompter.messages.clear();
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
    // The name is put back before the first ASSERT, so leaving the test early does not leave the
    // database with a renamed table.
    session.dealerExecute("ALTER TABLE LocationAway RENAME TO Location");
    noList.expectNotShown();
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_EQ(session.prompter.messages[0].title, "Uncut Items Warning");
    // Nothing may have been written at this point, and Deduct has to stay enabled so that the
    // operator can try again once the list can be made.
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), 0);
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM \"Order\" WHERE Status = 3"), 0);
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.updatesEnabled());
    EXPECT_TRUE(control<QPushButton>(w, "cmdDeduct")->isEnabled());
}

// Tools > Defaults edits copies of the shared catalogue: whichever way the
// dialog closes without OK, the catalogue in memory, the next cut run, the
// dialog opened again and the stored rows all keep the values from before,
// and a later save of the product stores its old bundle size. OK makes all
// of them take the edits.
TEST(MainWindowToolsDefaults, OnlyOkLetsTheEditsReachTheCatalogueTheCutRunAndTheRows) {
    enum class Close { Cancel, Escape, TitleBar, Ok };
    const struct {
        Close close;
        const char* name;
    } cases[] = {{Close::Cancel, "cancel"}, {Close::Escape, "escape"}, {Close::TitleBar, "title-bar"}, {Close::Ok, "ok"}};
    constexpr float kOldKerf = 0.125f, kNewKerf = 0.25f;
    constexpr int kOldBundle = 10, kNewBundle = 24;

    // Every way of closing gets a session and a CutDay of its own, so edits stored by one round
    // cannot be taken for the result of another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowSession session;
        ASSERT_TRUE(session.started()) << session.failure().toStdString();
        CutDay day(session);
        // Rows as the program writes them: with their stamps, so they can be saved.
        const QVariantList stamp{QDateTime::currentDateTime()};
        session.dealerExecute("UPDATE ProductGroups SET LastModifiedBy = 3, LastModified = ? WHERE ProductGroupID = 9001", stamp);
        session.dealerExecute("UPDATE Products SET PiecesPerBundle = ?, LastModifiedBy = 3, LastModified = ? WHERE ProductID = 9101",
                              {kOldBundle, stamp[0]});
        CApplication& app = session.app();
        // The kerf was loaded earlier, but the bundle size and the stamps were just set by SQL.
        // The refresh brings them into memory, so the catalogue starts from the same values as the
        // rows.
        app.ProductGroups().Refresh();
        day.order("K-1", {day.cut(9101, 100, 2)});
        frmMain& w = *session.window();
        // Only OK lets the new values through. All later checks compare with these two results:
        // 0.25 and 24 after OK, 0.125 and 10 after the other three ways of closing.
        const bool applies = c.close == Close::Ok;
        const float kerf = applies ? kNewKerf : kOldKerf;
        const int bundle = applies ? kNewBundle : kOldBundle;
        // Finds a row by the ID in column 0, skipping the heading rows, and gives -1 when there is
        // none. Callers that edit a row check that the result is above 0 first.
        auto rowOf = [](ctlEditableFlexGrid* g, int id) {
            for (int r = g->FixedRows(); r < g->Rows(); ++r)
                if (g->TextMatrix(r, 0).toInt() == id)
                    return r;
            return -1;
        };
        // The click has to open the cell's editor, because the keys are sent to whatever widget
        // has the focus. Return then takes the text over. A failed ASSERT leaves only this lambda,
        // not the test around it.
        auto typeInto = [](ctlEditableFlexGrid* g, int row, int col, const QString& text) {
            clickCell(g, row, col);
            ASSERT_TRUE(g->inEditMode()) << g->objectName().toStdString();
            QTest::keyClicks(QApplication::focusWidget(), text);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        };
        // Both helpers look the object up again at each call. The checks after the dialog
        // therefore read what the catalogue holds at that time, even if OK put another object in
        // its place.
        auto group = [&app] { return app.ProductGroups().find(CProductGroupsCollection::keyOf(9001)); };
        auto product = [&app] { return app.ProductGroups().GetProductByID(9101); };

        // An ASSERT inside the handler ends only the handler. This flag is set after the last
        // edit, so checking it once the dialog has closed stops the test when the edits were cut
        // short.
        bool edited = false;
        const auto defaultsShown = whenShown<frmDefaults>([&](frmDefaults& dialog) {
            // A check that stops early still closes the dialog.
            const auto closeOnFailure = qScopeGuard([&dialog] {
                if (dialog.isVisible())
                    dialog.reject();
            });
            // The typed keys depend on QApplication::focusWidget(), which gives a widget only when
            // a window of the program is active. Hence the wait before anything is typed.
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            const int groupRow = rowOf(dialog.grdCutGroups, 9001);
            ASSERT_GT(groupRow, 0);
            typeInto(dialog.grdCutGroups, groupRow, 3, "0.25");
            clickTab(dialog.tabDefaults, 1);
            // Choosing the group on the inventory page brings its products into the second grid,
            // so the product's row can be looked up only after this click.
            clickCell(dialog.grdInvGroups, rowOf(dialog.grdInvGroups, 9001), 1);
            const int productRow = rowOf(dialog.grdInvProducts, 9101);
            ASSERT_GT(productRow, 0);
            EXPECT_EQ(dialog.grdInvProducts->TextMatrix(productRow, 4), QString::number(kOldBundle));
            typeInto(dialog.grdInvProducts, productRow, 4, QString::number(kNewBundle));
            // The focus leaves the row: both rows are taken in.
            clickCell(dialog.grdInvGroups, rowOf(dialog.grdInvGroups, 9001), 1);
            EXPECT_EQ(dialog.logic().PendingCount(), 2u);
            EXPECT_TRUE(dialog.cmdApply->isEnabled());
            EXPECT_EQ(dialog.grdInvProducts->TextMatrix(productRow, 4), QString::number(kNewBundle));
            // While the dialog is open the edits are its own.
            EXPECT_FLOAT_EQ(group()->SawKerf(), kOldKerf);
            EXPECT_EQ(product()->PiecesPerBundle(), kOldBundle);
            saveScreenshot(dialog, "frmDefaults-tools-menu-edited");
            edited = true;
            switch (c.close) {
            case Close::Cancel:
                QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
                break;
            case Close::Escape: {
                // Escape is sent to the widget with the focus, as a real key press would be, so it
                // has to find its way up to the dialog. The dialog itself is the target only if
                // the focus lies outside it.
                QWidget* focus = QApplication::focusWidget();
                EXPECT_TRUE(dialog.isAncestorOf(focus));
                QTest::keyClick(dialog.isAncestorOf(focus) ? focus : &dialog, Qt::Key_Escape);
                break;
            }
            case Close::TitleBar:
                dialog.close();
                break;
            case Close::Ok:
                QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
                break;
            }
            EXPECT_FALSE(dialog.isVisible());
        });
        control<QAction>(w, "mnuToolsDefaults")->trigger();
        ASSERT_TRUE(edited);
        EXPECT_TRUE(w.isEnabled());

        // The catalogue in memory.
        EXPECT_FLOAT_EQ(group()->SawKerf(), kerf);
        EXPECT_EQ(product()->PiecesPerBundle(), bundle);
        // The stored rows.
        EXPECT_FLOAT_EQ(db::Database::open(session.dealerLocation())
                            .openRecordset("SELECT SawKerf FROM ProductGroups WHERE ProductGroupID = 9001")
                            .value(0)
                            .toFloat(),
                        kerf);
        EXPECT_EQ(day.count("SELECT PiecesPerBundle FROM Products WHERE ProductID = 9101"), bundle);

        // The next cut run: its work set and its patterns take the kerf.
        clickTab(control<QTabWidget>(w, "tabMain"), 1);
        pickOrders(w, {"K-1"});
        session.prompter.answers = {Prompter::Answer::Yes};
        QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
        CCutEngine& engine = app.CutEngine();
        ASSERT_GT(engine.CutPatterns().Count(), 0);
        for (int r = 1; r <= engine.CutPatterns().Count(); ++r)
            EXPECT_FLOAT_EQ(engine.CutPatterns().Item(r)->SawKerf(), kerf);
        // The sets for this product are counted so that the check cannot pass by finding none.
        // Exactly one is expected, because one product has one work set.
        int sets = 0;
        for (const auto& set : w.cutTab().cutRun().RemainingProducts())
            if (set->Product() && set->Product()->ProductID() == 9101) {
                ++sets;
                EXPECT_FLOAT_EQ(set->SawKerfValue(), kerf);
            }
        EXPECT_EQ(sets, 1);

        // Opened again, the dialog shows the same values.
        bool reopened = false;
        // The dialog is opened a second time to see what it loads. Nothing may be pending, and the
        // kerf is compared through the dialog's own LengthText(), which writes it in the same form
        // as the grid.
        const auto defaultsShown2 = whenShown<frmDefaults>([&](frmDefaults& dialog) {
            const auto closeOnFailure = qScopeGuard([&dialog] {
                if (dialog.isVisible())
                    dialog.reject();
            });
            reopened = true;
            EXPECT_EQ(dialog.logic().PendingCount(), 0u);
            EXPECT_EQ(dialog.grdCutGroups->TextMatrix(rowOf(dialog.grdCutGroups, 9001), 3), dialog.logic().LengthText(kerf));
            clickTab(dialog.tabDefaults, 1);
            clickCell(dialog.grdInvGroups, rowOf(dialog.grdInvGroups, 9001), 1);
            EXPECT_EQ(dialog.grdInvProducts->TextMatrix(rowOf(dialog.grdInvProducts, 9101), 4), QString::number(bundle));
            if (applies)
                saveScreenshot(dialog, "frmDefaults-tools-menu-reopened-after-ok");
            QTest::mouseClick(dialog.cmdCancel, Qt::LeftButton);
        });
        session.prompter.answers = {Prompter::Answer::Yes};  // the completed patterns go back
        control<QAction>(w, "mnuToolsDefaults")->trigger();
        ASSERT_TRUE(reopened);

        // A later save of the product, for another reason, stores its bundle
        // size as the catalogue holds it.
        const auto later = product();
        // Raising the increment from 12 to 24 gives the save something of its own to store. If a
        // cancelled edit had stayed in the shared product, the row would now read a bundle size of
        // 24 where 10 is expected.
        later->setIncrement(later->Increment() + 12);
        ASSERT_EQ(later->save(), 0);
        EXPECT_EQ(day.count("SELECT PiecesPerBundle FROM Products WHERE ProductID = 9101"), bundle);
    }
}

// A plan that leaves much uncut: the warning shows every line, in a list that
// scrolls and a dialog that opens as large as the screen allows.
TEST(MainWindowCutOptimizationTab, TheUncutItemsWarningShowsEveryLine) {
    MainWindowSession session;
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    // The two 120s give the plan a pattern, without which there would be nothing to deduct.
    // Forty-five hangers against forty in stock add a shortage of 5 to the list.
    std::vector<std::shared_ptr<COrderDetail>> items{day.cut(9101, 120, 2), day.whole(9305, 45)};
    // Longer than any stock length: none of them can be cut.
    for (int i = 0; i < 30; ++i)
        items.push_back(day.cut(9101, 300.0f + i * 1.75f, static_cast<int16_t>(i % 4 + 1)));
    day.order("U-1", items);
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    pickOrders(w, {"U-1"});
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
    ASSERT_GT(session.app().CutEngine().CutPatterns().Count(), 0);
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);

    QStringList lines;
    bool lastReachable = false;
    QSize shownSize;
    QString caption, message;
    QStringList buttons;
    const auto readOnlyListShown = whenShown<frmReadOnlyList>([&](frmReadOnlyList& list) {
        caption = list.windowTitle();
        message = list.lblMessage->text();
        // The ampersands that mark the shortcut letters are taken out, so the comparison concerns
        // only the words on the buttons.
        for (QPushButton* b : {list.cmdPrint, list.cmdSaveToFile, list.cmdOK, list.cmdCancel})
            buttons << b->text().remove(QLatin1Char('&'));
        for (int i = 0; i < list.lstDisplay->count(); ++i)
            lines << list.lstDisplay->item(i)->text();
        shownSize = list.size();
        // After scrolling to the last line, both its upper and its lower edge have to lie inside
        // the visible area. A line cut off at the bottom would pass the first check but not the
        // second.
        QListWidgetItem* last = list.lstDisplay->item(list.lstDisplay->count() - 1);
        list.lstDisplay->scrollToItem(last);
        const QRect at = list.lstDisplay->visualItemRect(last);
        lastReachable = list.lstDisplay->viewport()->rect().contains(at.topLeft()) &&
                        list.lstDisplay->viewport()->rect().contains(QPoint(0, at.bottom()));
        saveScreenshot(list, "frmMain-cut-uncut-items-many");
        QTest::mouseClick(list.cmdCancel, Qt::LeftButton);
    });
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
    EXPECT_EQ(caption, "Uncut Items Warning");
    EXPECT_EQ(message, "Warning:  The following items have not been cut.  If you continue to deduct from inventory, these items "
                       "will be removed from your order.  Do you wish to continue?");
    EXPECT_EQ(buttons, QStringList({"Print", "Save To File", "OK", "Cancel"}));
    // The order's header lines, thirty lengths and the hangers short of stock.
    EXPECT_GE(lines.size(), 30 + 4) << lines.join(" | ").toStdString();
    // The thirty lengths run from 300 to 350.75 in steps of 1.75. All differ, so none can be
    // merged with another and thirty separate lines are expected. The line ending in 5 is the
    // hangers, 45 - 40.
    EXPECT_EQ(lines.filter("Yard Joist 9.5- (YJ-95)- (").size(), 30) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.filter(QRegularExpression(" - 5$")).size(), 1) << lines.join(" | ").toStdString();
    EXPECT_TRUE(lastReachable);
    EXPECT_GT(shownSize.height(), twipsToPixels(4215, w));
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), 0);  // cancelled: nothing deducted
}

// Two workstations on one database: Pat holds the cut tab, then an order.
TEST(MainWindowCutOptimizationTab, ASecondOperatorIsRefusedTheTabAndTheOrdersHeldElsewhere) {
    MainWindowSession session(MainWindowSession::Operators::Shared);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    CutDay day(session);
    auto mine = day.order("T-1", {day.cut(9101, 100, 1)});
    auto theirs = day.order("T-2", {day.cut(9101, 90, 1)});
    frmMain& w = *session.window();
    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();

    // Resource 1 of lock type 3 is the cut tab. With the other operator holding it, the click has
    // to leave the first tab in front and give one message that names the holder.
    ASSERT_TRUE(other->lock(3, 1, session.otherOperatorID()));
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    EXPECT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 0);
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Pat")) << session.prompter.messages[0].text.toStdString();

    ASSERT_TRUE(other->unlock(3, 1, session.otherOperatorID()));
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 1);
    // The same lock is now asked for from the other side. It has to be refused, which shows that
    // entering the tab really took the lock in the shared database.
    EXPECT_FALSE(other->lock(3, 1, session.otherOperatorID()));  // now Pat is refused

    // Now just one of the two orders is held elsewhere. Picking both must add T-1 and report T-2,
    // so one refused order does not stop the others: the heading and a single order make two rows.
    ASSERT_TRUE(other->lock(1, theirs->OrderID(), session.otherOperatorID()));
    session.prompter.messages.clear();
    pickOrders(w, {"T-1", "T-2"});
    ASSERT_EQ(session.prompter.messages.size(), 1u);
    EXPECT_TRUE(session.prompter.messages[0].text.contains("Pat")) << session.prompter.messages[0].text.toStdString();
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->Rows(), 2);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->TextMatrix(1, 1), "T-1");

    // Leaving the tab gives every lock back.
    clickTab(control<QTabWidget>(w, "tabMain"), 0);
    // (The login's own lock, type 4, stays.)
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM ResourceLocks WHERE OperatorID = ? AND LockType < 4",
                        {session.app().CurrentUserID()}),
              0);
    other->quit();
}


// The server goes away with a cut plan on screen, before Deduct and while
// its list of uncut items is read: Deduct tells the operator in Plankora's
// words that nothing was saved, and the plan stays as it was. Once the
// server is back, Deduct lowers the stock once and writes one cut order.
TEST(MainWindowCutOptimizationTab, DeductWhileTheServerIsOutOfReachKeepsThePlanAndDeductsOnceItIsBack) {
    MainWindowSession session(MainWindowSession::Operators::Shared);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    // An empty result means the database is a file, which cannot be made unreachable this way, so
    // the test is skipped there.
    const auto outage = session.outage();
    if (!outage)
        GTEST_SKIP() << "a database file does not go out of reach";
    CutDay day(session);
    // The 300 fits no stock length: it stays uncut, so Deduct lists it first.
    auto order = day.order("G-1", {day.cut(9101, 120, 2), day.cut(9101, 300, 1)});
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);
    pickOrders(w, {"G-1"});
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
    CCutEngine& engine = session.app().CutEngine();
    const int patterns = engine.CutPatterns().Count();
    ASSERT_GT(patterns, 0);
    // The pulls are summed before the failed attempts. At the end the stock has to be lower by
    // exactly this much, which would not hold if an attempt that failed had already taken
    // something.
    std::map<float, int> pulled;
    for (const auto& p : engine.CutPatterns())
        pulled[p->PullLength()] += p->PullQty();
    clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);
    session.prompter.messages.clear();

    enum class Away { BeforeDeduct, WhileTheListIsShown };
    // Both rounds use the same plan. The second can only get as far as the list if the first left
    // patterns, orders and locks in a state from which Deduct works again.
    for (const Away away : {Away::BeforeDeduct, Away::WhileTheListIsShown}) {
        SCOPED_TRACE(away == Away::BeforeDeduct ? "before Deduct" : "while the list is shown");
        bool listed = false;
        // In the second round the server goes away while the list is open, and OK is pressed
        // afterwards, so the operator has agreed but the storing fails. In the first round this
        // handler must not run at all, as the list cannot be made.
        auto watch = whenShown<frmReadOnlyList>([&](frmReadOnlyList& list) {
            listed = true;
            outage->down();
            QTest::mouseClick(list.cmdOK, Qt::LeftButton);
        });
        if (away == Away::BeforeDeduct)
            outage->down();
        session.prompter.answers = {Prompter::Answer::Yes};
        QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
        if (away == Away::BeforeDeduct)
            watch.expectNotShown();
        EXPECT_EQ(listed, away == Away::WhileTheListIsShown);
        ASSERT_EQ(session.prompter.messages.size(), 1u);
        EXPECT_TRUE(session.saysOutOfReach(session.prompter.messages[0]));
        session.prompter.messages.clear();
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(w.updatesEnabled());
        // The plan in memory and the grid that shows it have to be complete, and the button has to
        // stay on, or the operator would have to optimise again after the outage.
        EXPECT_EQ(engine.CutPatterns().Count(), patterns);
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdPull")->Rows(), patterns + 1);
        EXPECT_TRUE(control<QPushButton>(w, "cmdDeduct")->isEnabled());
        saveScreenshot(w, "frmMain-cut-deduct-out-of-reach");
        // The server must be back before the next line, because count() opens a connection of its
        // own.
        outage->up();
        EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), 0);
    }

    const auto watch = whenShown<frmReadOnlyList>([](frmReadOnlyList& list) { QTest::mouseClick(list.cmdOK, Qt::LeftButton); });
    session.prompter.answers = {Prompter::Answer::Yes};
    QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
    // The text after the << is worked out only when the check fails, and then there is a first
    // message to show. On success front() is not called on the empty list.
    EXPECT_TRUE(session.prompter.messages.empty()) << session.prompter.messages.front().text.toStdString();
    EXPECT_FALSE(control<QPushButton>(w, "cmdDeduct")->isEnabled());
    EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), 1);
    EXPECT_EQ(day.count("SELECT Status FROM \"Order\" WHERE OrderID = ?", {order->OrderID()}), 3);
    // With both lengths checked, the total taken equals one run of the plan although Deduct was
    // pressed three times.
    EXPECT_EQ(day.count("SELECT NumInStock FROM Lengths WHERE LengthsID = 9301"), 5 - pulled[288.0f]);
    EXPECT_EQ(day.count("SELECT NumInStock FROM Lengths WHERE LengthsID = 9302"), 2 - pulled[144.0f]);
}

// A deduction stored, and then another workstation takes the database file
// before the steps after it are done (the uncut items coming off the order,
// the locks given back). The deduction stands and cannot be repeated: Deduct
// and Cut Optimize go off. One message says that the plan was deducted and
// what was left undone, never that nothing was saved; the orders read again
// show the items as stored.
TEST(MainWindowCutOptimizationTab, StepsAfterAStoredDeductionThatFailTellWhatIsLeftAndTheDeductionStands) {
    MainWindowSession session(MainWindowSession::Operators::Shared);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    // The failure is produced by another connection holding the database file, so the test applies
    // only where the database is such a file.
    if (session.dealerLocation().server)
        GTEST_SKIP() << "another workstation holding the database file part-way";
    CutDay day(session);
    auto other = session.otherWorkstation();
    ASSERT_TRUE(other->ready()) << other->failure().toStdString();
    CApplication& app = session.app();
    // Limits how long a statement waits for the held file before it fails, which keeps the three
    // rounds short.
    app.Database().setBusyTimeout(1000);
    frmMain& w = *session.window();
    clickTab(control<QTabWidget>(w, "tabMain"), 1);

    // The statement another workstation comes before, after the commit of
    // the deduction.
    using StartsAt = std::function<std::function<bool(const QString&)>()>;
    // Gives a matcher for the nth removal of an uncut item after the commit. The cases keep
    // functions that make matchers, not the matchers themselves, so each round starts counting
    // from the beginning.
    const auto removal = [](int nth) { return BusyPartway::nth("DELETE FROM CuttableOrderDetails", nth, "COMMIT"); };
    // After the eighth uncut item, the first lock given back.
    const StartsAt lockAfterRemoval = [] {
        // The count sits in a shared object because a std::function may be copied. All copies then
        // count together, where a plain captured number would be counted separately in each.
        auto removed = std::make_shared<int>(0);
        return [removed](const QString& sql) {
            // Quotes are taken out first, so a table name matches whether or not it is written in
            // quotes. A lock deletion before the eighth removal gives false; the first one after
            // it gives true.
            const QString text = QString(sql).remove('"');
            if (text.startsWith("DELETE FROM CuttableOrderDetails"))
                ++*removed;
            return *removed == 8 && text.startsWith("DELETE FROM ResourceLocks");
        };
    };
    // What a round is expected to leave undone: how many uncut items are still on the order, and
    // whether the message has to mention locks that could not be given back.
    struct Case {
        const char* what;
        StartsAt startsAt;
        int notRemoved;
        bool locksLeft;
    };
    // Of eight uncut items, all 8 remain when the file is taken at once. Stopping before the
    // second removal leaves 8 - 1 = 7, and stopping after the eighth leaves 0. The locks come
    // last, so they are left over in all three cases.
    const Case cases[] = {
        {"at once", [] { return BusyPartway::nth("DELETE FROM ResourceLocks", 1, "COMMIT"); }, 8, true},
        {"before the second uncut item", [&] { return removal(2); }, 7, true},
        {"as the orders are unlocked", lockAfterRemoval, 0, true},
    };
    // The rounds share one session and one tab, so the counter gives each its own order number,
    // D-1 to D-3. The earlier rounds have already added cut orders and lowered the stock, which is
    // why the database is compared with values read just before Deduct.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString number = QString("D-%1").arg(++round);
        // One item the stock cuts, eight longer than any stock length.
        std::vector<std::shared_ptr<COrderDetail>> items{day.cut(9101, 120, 2)};
        // The lengths go from 300 to 314 in steps of 2, one piece of each. That makes eight
        // separate order lines and so eight separate deletions for the matchers to count.
        for (int i = 0; i < 8; ++i)
            items.push_back(day.cut(9101, 300.0f + i * 2.0f, 1));
        const auto order = day.order(number, items);
        pickOrders(w, {number});
        session.prompter.answers = {Prompter::Answer::Yes};
        QTest::mouseClick(control<QPushButton>(w, "cmdCutOptimize"), Qt::LeftButton);
        ASSERT_GT(app.CutEngine().CutPatterns().Count(), 0);
        clickTab(control<QTabWidget>(w, "tabCutOptimization"), 2);
        const int stockBefore = day.count("SELECT NumInStock FROM Lengths WHERE LengthsID = 9301");
        const int cutOrdersBefore = day.count("SELECT COUNT(*) FROM CutOrder");

        session.prompter.messages.clear();
        const auto warning = whenShown<frmReadOnlyList>([](frmReadOnlyList& list) { QTest::mouseClick(list.cmdOK, Qt::LeftButton); });
        session.prompter.answers = {Prompter::Answer::Yes};
        {
            // The inner block ends the hold on the file before the counts below open it. The check
            // on reached() proves that the awaited statement did come; otherwise the round would
            // only have tested an undisturbed deduction.
            BusyPartway busy(app.Database(), *other, c.startsAt());
            QTest::mouseClick(control<QPushButton>(w, "cmdDeduct"), Qt::LeftButton);
            ASSERT_TRUE(busy.reached()) << busy.failure().toStdString();
        }
        // The deduction stands.
        EXPECT_EQ(day.count("SELECT COUNT(*) FROM CutOrder"), cutOrdersBefore + 1);
        EXPECT_EQ(day.count("SELECT Status FROM \"Order\" WHERE OrderID = ?", {order->OrderID()}), 3);
        EXPECT_LT(day.count("SELECT NumInStock FROM Lengths WHERE LengthsID = 9301"), stockBefore);
        EXPECT_FALSE(control<QPushButton>(w, "cmdDeduct")->isEnabled());
        EXPECT_FALSE(control<QPushButton>(w, "cmdCutOptimize")->isEnabled());
        EXPECT_TRUE(w.isEnabled());
        EXPECT_TRUE(w.updatesEnabled());
        // Told once, and truly.
        ASSERT_EQ(session.prompter.messages.size(), 1u);
        const QString told = session.prompter.messages[0].text;
        EXPECT_TRUE(told.startsWith("The cut plan was deducted from inventory")) << told.toStdString();
        // These two phrases belong to a deduction that failed before it was stored. Reading them
        // here, the operator might try to deduct the same plan again.
        EXPECT_FALSE(told.contains("nothing was saved")) << told.toStdString();
        EXPECT_FALSE(told.contains("was not deducted")) << told.toStdString();
        EXPECT_TRUE(told.contains("Another workstation is writing to the database")) << told.toStdString();
        // The number and the order are part of the text, because the operator has to remove those
        // lines by hand. For D-2 it reads that 7 uncut items could not be removed. When none are
        // left, the message must not speak of uncut items at all.
        if (c.notRemoved > 0)
            EXPECT_TRUE(told.contains(QString("%1 uncut items could not be removed from order %2: remove them by hand.")
                                          .arg(c.notRemoved)
                                          .arg(number)))
                << told.toStdString();
        else
            EXPECT_FALSE(told.contains("uncut items")) << told.toStdString();
        EXPECT_EQ(told.contains("could not all be unlocked"), c.locksLeft) << told.toStdString();
        // The items as stored: the one cut, and the uncut ones not removed.
        const int stored = day.count("SELECT COUNT(*) FROM CuttableOrderDetails WHERE OrderID = ?", {order->OrderID()});
        // One line was cut and stays on the order, and the lines not removed come on top: 9, 8 and
        // 1 rows in the three rounds.
        EXPECT_EQ(stored, 1 + c.notRemoved);
        // The tab shows the deducted plan put away.
        ASSERT_EQ(app.CutEngine().OrdersToBeCut().Count(), 1);
        // The order in memory has to carry the deducted status too, and the grid has to show its
        // text. If the tab kept the old status, it would offer an order for cutting that the
        // database counts as done.
        const auto cut = app.CutEngine().OrdersToBeCut().itemAt(0);
        EXPECT_EQ(cut->Status(), COrder::kDeducted);
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->TextMatrix(1, 2), cut->StatusText());
        EXPECT_EQ(control<QListWidget>(w, "lstProducts")->count(), 0);
        // Only the heading rows are left, although some uncut lines are still stored with the
        // order. The deducted plan has no remaining cuts to work on.
        EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->Rows(), control<ctlEditableFlexGrid>(w, "grdRemainingCuts")->FixedRows());
        if (round == 2)
            saveScreenshot(w, "frmMain-cut-deducted-steps-left");
    }
}

}  // namespace
}  // namespace plankora::test
