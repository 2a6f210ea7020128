// The grids of the working day show their headings and short values whole at
// the desktop's font, whatever widths were stored for them: the orders grid,
// the selected orders, the completed cuts and the Find results.

#include "mainwindow/frmMain.h"
#include "mainwindow/testsupport/ColumnsShown.h"
#include "mainwindow/testsupport/MainWindowSession.h"
#include "mainwindow/testsupport/ScreenDriving.h"

#include "app/CApplication.h"
#include "controls/GridColumnWidths.h"
#include "controls/ctlEditableFlexGrid.h"
#include "controls/ctlTextBoxPlus.h"
#include "controls/frmFind.h"
#include "controls/frmSelectOrder.h"
#include "core/testsupport/Screenshot.h"
#include "cutting/CCutEngine.h"
#include "model/CProductGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QAction>
#include <gtest/gtest.h>

#include <functional>

namespace plankora::test {
namespace {

// Replaces the box's text with key events sent to its inner line edit instead of setting the text
// directly, so whatever the control does on keystrokes runs as it would for an operator.
void type(ctlTextBoxPlus* box, const QString& text) {
    QLineEdit* edit = box->innerTextBox();
    edit->setFocus();
    edit->selectAll();
    // An empty box gets no Delete key, so the only keys it receives are those of the new text.
    if (!edit->text().isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// A disabled button ignores mouse events, so without the check a test would go on and fail later,
// far from the cause. The assertion ends only this helper: the calling test still runs its next
// line.
void click(QAbstractButton* button) {
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Every shown column is at least as wide as its heading and each of its
// short values at the font they are drawn in.
void expectNothingCutOff(ctlEditableFlexGrid* grid, const char* name) {
    // The table holds only the cells that are not fixed; fixed rows and columns are drawn by its
    // headers. Indexes into the grid therefore count the fixed ones, and indexes into the table do
    // not.
    QTableWidget* table = grid->grid();
    // Rows() counts the heading rows too, so a grid with nothing but headings fails here instead
    // of passing with no value measured.
    ASSERT_GT(grid->Rows(), grid->FixedRows()) << name << " is empty";
    for (int c = 0; c < grid->Cols(); ++c) {
        if (grid->ColWidth(c) == 0)
            continue;  // hidden
        const bool fixedCol = c < grid->FixedCols();
        // With one fixed column, grid column 3 is table column 2, while column 0 is measured by
        // the vertical header. The width comes from the Qt widget in pixels, as the text below is
        // measured in pixels too.
        const int shown = fixedCol ? table->verticalHeader()->width() : table->columnWidth(c - grid->FixedCols());
        for (int r = 0; r < grid->Rows(); ++r) {
            if (r < grid->FixedRows() && fixedCol)
                continue;  // the corner
            const QString text = grid->TextMatrix(r, c);
            // Headings are measured whatever their length. Only values in the body may be skipped,
            // and one of exactly kShortValueLength characters is still measured.
            if (r >= grid->FixedRows() && text.size() > kShortValueLength)
                continue;
            // Headings, fixed cells and ordinary cells can each have a font of their own, and the
            // same text needs more room in a larger one.
            const QFont font = r < grid->FixedRows() ? table->horizontalHeader()->font()
                               : fixedCol            ? table->verticalHeader()->font()
                                                     : table->font();
            // A failure does not stop the loop, so one run names all the columns and rows that are
            // cut off.
            EXPECT_GE(shown, QFontMetrics(font).horizontalAdvance(text))
                << name << " column " << c << " row " << r << ": \"" << text.toStdString() << "\"";
        }
    }
}

// Walks one day's work in order, as each grid is filled by the step before it: two orders are
// entered, found, selected and cut. The widths are narrowed before any of this, so each check
// shows that the grid made room itself.
TEST(GridColumns, TheDaysGridsShowTheirHeadingsDatesLengthsAndMarksWhole) {
    MainWindowSession session(MainWindowSession::Operators::One);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    session.dealerExecute("INSERT INTO ProductGroups (ProductGroupID, Name, IsKVO, IsCuttable, SawKerf, MaxWaste) VALUES"
                          " (9001, 'Ostrel I-Joists', 0, 1, 0.125, 6)");
    session.dealerExecute("INSERT INTO Products (ProductID, ProductGroupID, Name, \"ProductSKU#\", Increment, DisplayInvAsLength)"
                          " VALUES (9010, 9001, 'OJ-20 11-7/8\" Long Span', '101', 12, 1)");
    // A piece of 10' 2-1/2" is 122.5 inches. Two take 245 of the 288 plus the saw kerf and three
    // would take 367.5, so the six pieces ordered need at least three of the 20 in stock and leave
    // a remainder.
    session.dealerExecute("INSERT INTO Lengths (LengthsID, Name, Length, ProductID, ProductGroupID, NumInStock) VALUES"
                          " (9100, '', 288, 9010, 9001, 20)");
    // The rows above went in by SQL, behind the application's back; product groups it already
    // holds are dropped so that they are read again with the new one.
    session.app().ProductGroups().Unload();
    frmMain* w = session.window();
    // Narrow widths, as twips stored for a small font leave them.
    for (auto* grid : {control<ctlEditableFlexGrid>(w, "grdOrder"),
                       control<ctlEditableFlexGrid>(w, "grdSelectedOrders"), control<ctlEditableFlexGrid>(w, "grdPull"),
                       control<ctlEditableFlexGrid>(w, "grdCuts"), control<ctlEditableFlexGrid>(w, "grdCompletedFall")})
        for (int c = 0; c < grid->Cols(); ++c)
            if (grid->ColWidth(c) != 0)
                grid->setColWidth(c, 300);
    // Keyboard focus takes effect only in an active window, and type() depends on it.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);

    click(control<QPushButton>(w, "cmdAddCustomer"));
    type(control<ctlTextBoxPlus>(w, "txtCustomerName"), "Northwood Builders");
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    click(control<QPushButton>(w, "cmdAddLocation"));
    type(control<ctlTextBoxPlus>(w, "txtLocation"), "Lakeside lot 4");
    type(control<ctlTextBoxPlus>(w, "txtLocationAddress"), "14 Lakeside Drive");
    click(control<QPushButton>(w, "cmdSaveCustInfo"));
    for (const char* number : {"D-1001", "D-1002"}) {
        click(control<QPushButton>(w, "cmdAddOrder"));
        // Automatic numbering is turned off first, so that the order keeps the number typed next.
        control<QCheckBox>(w, "chkAutoNumber")->setChecked(false);
        type(control<ctlTextBoxPlus>(w, "txtOrderNumber"), number);
        control<QTabWidget>(w, "tabOrderInfo")->setCurrentIndex(1);
        type(control<ctlTextBoxPlus>(w, "txtOrderQty"), "3");
        type(control<ctlTextBoxPlus>(w, "txtOrderSku"), "101");
        type(control<ctlTextBoxPlus>(w, "txtOrderLength"), "10' 2-1/2\"");
        click(control<QPushButton>(w, "cmdAddOrderItem"));
        click(control<QPushButton>(w, "cmdSaveOrder"));
        click(control<QPushButton>(w, "cmdCancelOrder"));
    }
    // One heading row and the two orders.
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdOrder")->Rows(), 3);
    expectNothingCutOff(control<ctlEditableFlexGrid>(w, "grdOrder"), "orders");
    saveScreenshot(*w, "columns-orders-grid");

    // The Find results.
    const auto findShown = whenShown<frmFind>([](frmFind* find) {
        // The text both order numbers begin with, so that the search can list both.
        QTest::keyClicks(find->txtOrder, "D-");
        find->cmdFindNow->click();
        expectNothingCutOff(find->grdOrders, "find results");
        saveScreenshot(*find, "columns-find-results");
        find->cmdCancel->click();
    });
    // Triggered only after the handler above is in place, since the handler is what searches,
    // checks and closes the form once it shows.
    control<QAction>(w, "mnuFindOrder")->trigger();

    // Both orders picked and cut.
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(1);
    // Makes sure the page change held before the buttons on that page are used.
    ASSERT_EQ(control<QTabWidget>(w, "tabMain")->currentIndex(), 1);
    const auto selectOrderShown = whenShown<frmSelectOrder>([](frmSelectOrder* picker) {
        for (int i = 0; i < picker->lstAvailableOrders->count(); ++i)
            picker->lstAvailableOrders->item(i)->setCheckState(Qt::Checked);
        picker->cmdOK->click();
    });
    click(control<QPushButton>(w, "cmdAddToSelectedOrders"));
    ASSERT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->Rows(), 3);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdSelectedOrders")->TextMatrix(1, 0), "(O-1)");
    expectNothingCutOff(control<ctlEditableFlexGrid>(w, "grdSelectedOrders"), "selected orders");
    saveScreenshot(*w, "columns-selected-orders");
    // Set before the click, so that the question asked on the way to cutting finds its answer.
    session.prompter.answers = {Prompter::Answer::Yes};
    click(control<QPushButton>(w, "cmdCutOptimize"));
    // Without a pattern the grids below would have nothing to show, so the test stops here, closer
    // to the cause.
    ASSERT_GT(session.app().CutEngine().CutPatterns().Count(), 0);
    control<QTabWidget>(w, "tabCutOptimization")->setCurrentIndex(2);
    for (auto* grid : {control<ctlEditableFlexGrid>(w, "grdPull"), control<ctlEditableFlexGrid>(w, "grdCuts"),
                       control<ctlEditableFlexGrid>(w, "grdCompletedFall")})
        expectNothingCutOff(grid, qPrintable(grid->objectName()));
    saveScreenshot(*w, "columns-completed-cuts");
}

// Widths stored at a larger font, wider than the orders grid is drawn by
// default: the customers and locations beside it give up their spare width
// and the grid shows every column, the cut date included, with no scrolling
// sideways.
TEST(GridColumns, TheOrdersGridTakesTheRoomItsColumnsNeedWhileThePageHasRoom) {
    MainWindowSession session(MainWindowSession::Operators::One);
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    frmMain* w = session.window();
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    // Hidden columns are left at 0, as any other width would bring them into view.
    for (int c = 0; c < orders->Cols(); ++c)
        if (orders->ColWidth(c) != 0)
            orders->setColWidth(c, 2000);
    w->resize(1600, 1000);
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);
    // Lets the pending resize and layout events run, so the check sees the widths the grids end up
    // with.
    QApplication::processEvents();
    expectGridsShowEveryColumn(*w, "orders tab at 1600 by 1000");
    saveScreenshot(*w, "columns-orders-grid-wide-widths");
}

// A column dragged wide on a large screen was stored wider than a width is
// read back into: the main window opens all the same, the column at the
// widest a column may be, and its close stores widths that read back.
TEST(GridColumns, WidthsStoredTooWideNeverKeepTheMainWindowFromOpening) {
    MainWindowSession session(MainWindowSession::Operators::One, [](const db::DatabaseLocation&) {
        // Two ordinary widths surround one that is too wide, and the last entry is beyond even
        // what a double can hold.
        SaveAppSetting("frmMain_grdOrder", "1200,44115,1500,1E999,");
        SaveAppSetting("frmMain_grdInventoryWidths_length", "70000,");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    EXPECT_TRUE(session.prompter.unexpected.empty());
    EXPECT_TRUE(session.prompter.messages.empty());
    frmMain* w = session.window();
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    // 44115 comes down to 32767 while its neighbours keep 1200 and 1500: a bad entry neither
    // shifts nor discards the others.
    EXPECT_EQ(orders->ColWidth(0), 1200);
    EXPECT_EQ(orders->ColWidth(1), 32767);
    EXPECT_EQ(orders->ColWidth(2), 1500);
    EXPECT_EQ(control<ctlEditableFlexGrid>(w, "grdInventory")->ColWidth(0), 32767);
    saveScreenshot(*w, "columns-stored-too-wide");

    // Counted while the window is still open; the grid is not touched after the close.
    const int columns = orders->Cols();
    session.closeWindow();
    // The stored list ends in a comma; skipping empty parts drops the piece after it, leaving one
    // entry for each column.
    const QStringList widths = GetAppSetting("frmMain_grdOrder").split(',', Qt::SkipEmptyParts);
    ASSERT_EQ(widths.size(), columns);
    EXPECT_EQ(widths[1], "32767");
    for (const QString& width : widths)
        EXPECT_LE(width.toInt(), 32767);
}

// A width stored as a word (an INI line mended by hand, another program's
// value) is no width: its column opens as the form made it, never hidden.
TEST(GridColumns, AWordAmongTheStoredWidthsLeavesItsColumnAsTheFormMadeIt) {
    MainWindowSession session(MainWindowSession::Operators::One, [](const db::DatabaseLocation&) {
        // Written as a raw file, as a mend by hand would leave it. Opening it for writing only
        // empties it first, so these two lines are all the settings the window finds.
        QFile conf(appSettingsPath());
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("[Settings]\n"
                   "frmMain_grdOrder=\"1500,text,1000,text,1200,text,900,text,\"\n"
                   "frmMain_grdSelectedOrders=\"text,,1100,text,800,text,\"\n");
    });
    ASSERT_TRUE(session.started()) << session.failure().toStdString();
    EXPECT_TRUE(session.prompter.messages.empty());
    frmMain* w = session.window();
    auto* orders = control<ctlEditableFlexGrid>(w, "grdOrder");
    auto* selected = control<ctlEditableFlexGrid>(w, "grdSelectedOrders");
    EXPECT_EQ(orders->ColWidth(0), 1500);
    EXPECT_EQ(orders->ColWidth(2), 1000);
    // The entry before 1100 is empty but still counts as column 1, so 1100 belongs to column 2.
    EXPECT_EQ(selected->ColWidth(2), 1100);
    // Covers the columns whose entry was a word or empty: read as the number 0, such an entry
    // would have hidden its column.
    for (auto* grid : {orders, selected})
        for (int c = 0; c < grid->Cols(); ++c)
            EXPECT_GT(grid->ColWidth(c), 0) << grid->objectName().toStdString() << " column " << c;
    control<QTabWidget>(w, "tabMain")->setCurrentIndex(0);
    saveScreenshot(*w, "columns-stored-as-words");
}

}  // namespace
}  // namespace plankora::test
