/*
 * Drives the editable grid in a shown window with simulated keys, mouse clicks and direct calls,
 * and checks where the cell editor stands, what text reaches the cells and when a row is reported
 * through UpdateRow. A fixture builds and fills the grid, records its signals in counters and
 * starts the grid tests with the editor open on the first item. Most checks rest on keyboard
 * focus, so the window must be active before keys are sent. Row numbers passed to the grid count
 * the heading as row 0, while the inner table starts at the first item. The last test needs no
 * window and covers only the naming of keys.
 */
#include "controls/ctlEditableFlexGrid.h"

#include "controls/GridColumnWidths.h"
#include "controls/ScreenUnits.h"
#include "controls/Twips.h"
#include "controls/ctlTextBoxPlus.h"
#include "core/context/RuntimeError.h"
#include "core/testsupport/Screenshot.h"
#include "core/testsupport/TempFolder.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace plankora;

namespace {

// These are the grid's own column indices, so their order must match the headings list and the
// column count in SetUp. They start at 0 because the fixture sets no fixed columns.
enum Column { Qty = 0, Len = 1, Note = 2, Product = 3 };

// An order-items grid: a heading row, four item rows; quantity, length and
// note are edited in the cell, the product is not. A field after the grid
// takes the focus when it leaves.
class GridForm : public ::testing::Test {
protected:
    // The order matters: the grid is filled first, the signals are connected next, then the form
    // is shown and focused, and the records are cleared last so that a test sees only what it
    // causes itself.
    void SetUp() override {
        form.setObjectName(QStringLiteral("frmGrid"));
        auto* layout = new QVBoxLayout(&form);
        auto* label = new QLabel(QStringLiteral("Order &items:"), &form);
        grid = new ctlEditableFlexGrid(&form);
        grid->setObjectName(QStringLiteral("grdOrderDetails"));
        label->setBuddy(grid);
        after = new QLineEdit(&form);
        after->setObjectName(QStringLiteral("txtAfter"));
        layout->addWidget(label);
        layout->addWidget(grid);
        layout->addWidget(after);

        grid->setFixedCols(0);
        grid->setCols(4);
        // The count includes the heading, so the items are rows 1 to 4 and row 5 is the first
        // invalid one.
        grid->setRows(5);
        const QStringList headings{"Qty", "Length", "Note", "Product"};
        for (int c = 0; c < 4; ++c)
            grid->setTextMatrix(0, c, headings[c]);
        grid->setColIsEditable(Qty, true);
        grid->setColContentsFormat(Qty, ctlTextBoxPlus::Integer);
        grid->setColMinValue(Qty, 0);
        grid->setColMaxValue(Qty, 32000);
        grid->setColIsEditable(Len, true);
        grid->setColContentsFormat(Len, ctlTextBoxPlus::Length);
        grid->setColDefaultUnit(Len, DefaultInput::Feet);
        grid->setColIsEditable(Note, true);
        grid->setColMaxLength(Note, 20);
        // Each item's length is its row number plus 9 feet, so row 2 holds 11', the value later
        // tests expect. The note is left empty.
        for (int r = 1; r < 5; ++r) {
            grid->setTextMatrix(r, Qty, QString::number(r));
            grid->setTextMatrix(r, Len, QStringLiteral("%1'").arg(r + 9));
            grid->setTextMatrix(r, Product, QStringLiteral("Joist %1").arg(r));
        }
        grid->setColWidth(Qty, 700);
        grid->setColWidth(Len, 1200);
        grid->setColWidth(Note, 1500);
        grid->setColWidth(Product, 1400);

        QObject::connect(grid, &ctlEditableFlexGrid::UpdateRow, [this](int32_t row) { updates.push_back(row); });
        QObject::connect(grid, &ctlEditableFlexGrid::TextChanged, [this] { ++textChanged; });
        // The codes of the four arrow keys lie in one run from Left to Down. The range test keeps
        // typed characters and Enter, which raise KeyDown too, out of the record.
        QObject::connect(grid, &ctlEditableFlexGrid::KeyDown, [this](int& key, int&) {
            if (key >= KeyCode::Left && key <= KeyCode::Down)
                keyDowns.push_back(key);
        });

        form.resize(420, 260);
        form.show();
        QApplication::setActiveWindow(&form);
        // Keys are sent to the application's focus widget, which needs an active window. A fatal
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The current cell is set before the focus is asked for, so the editor ends up open on row
        // 1, Qty, where the tests begin.
        grid->setRow(1);
        grid->setCol(Qty);
        grid->setFocus(Qt::TabFocusReason);
        updates.clear();
        keyDowns.clear();
        textChanged = 0;
    }

    // Keys go where the keyboard focus is, as on a desktop.
    void type(const QString& keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }
    void key(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); }
    // True only when all of it holds: the grid is editing, its current cell is the given one, and
    // the editor's inner box has the focus. A right cell with the focus elsewhere counts as false.
    bool editorOn(int row, int col) const {
        return grid->inEditMode() && grid->Row() == row && grid->Col() == col &&
               grid->editor()->innerTextBox()->hasFocus();
    }

    // Declared before the form: the form's end may still report to them.
    std::vector<int32_t> updates;
    std::vector<int> keyDowns;  // arrow keys only
    // Counts departures of the focus from the editor, not typed characters: reading a cell while
    // its editor is open leaves it at 0.
    int textChanged = 0;
    QWidget form;
    // Owned by the form as its Qt parent, like the field after it, so neither pointer is to be
    // deleted here.
    ctlEditableFlexGrid* grid = nullptr;
    QLineEdit* after = nullptr;
};

// Follows one round trip, (1, Qty) to (1, Len) to (2, Len) to (2, Qty) to (1, Qty), checking at
// each stop what was written and reported.
TEST_F(GridForm, TypedCellsCommitAndArrowKeysMoveTheEditor) {
    ASSERT_TRUE(editorOn(1, Qty));
    // The cell holds "1", so one selected character is the whole text and the typing below
    // replaces it.
    EXPECT_EQ(grid->editor()->SelLength(), 1) << "the cell's text is selected";
    type("12");
    key(Qt::Key_Right);  // caret at the end: the next column at once
    ASSERT_TRUE(editorOn(1, Len));
    EXPECT_EQ(grid->TextMatrix(1, Qty), "12");
    EXPECT_EQ(updates, (std::vector<int32_t>{1})) << "a move within the row reports the dirty row";

    // Two bare numbers are read as feet and inches, so "10 6" is written to the cell as 10' 6".
    type("10 6");
    key(Qt::Key_Down);
    ASSERT_TRUE(editorOn(2, Len));
    EXPECT_EQ(grid->TextMatrix(1, Len), "10' 6\"");
    // Row 1 appears twice because the first report left it clean and the new length made it dirty
    // again.
    EXPECT_EQ(updates, (std::vector<int32_t>{1, 1}));

    key(Qt::Key_Left);  // whole text selected: SelStart is 0
    ASSERT_TRUE(editorOn(2, Qty));
    key(Qt::Key_Up);
    ASSERT_TRUE(editorOn(1, Qty));
    EXPECT_EQ(updates, (std::vector<int32_t>{1, 1})) << "clean rows are never reported";
    EXPECT_EQ(keyDowns, (std::vector<int>{KeyCode::Right, KeyCode::Down, KeyCode::Left, KeyCode::Up}));
}

// Retyping "1" over the selected "1" leaves the text equal to the cell's, so the row does not
// become dirty. The keys then go down to row 3, right to Note and up to row 2, leaving three rows
// without a report.
TEST_F(GridForm, CleanRowsAndRetypedTextsRaiseNothing) {
    type("1");  // the same text as the cell's
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    key(Qt::Key_Up);
    ASSERT_TRUE(editorOn(2, Note));
    EXPECT_TRUE(updates.empty());
    EXPECT_FALSE(grid->RowIsDirty());
}

TEST_F(GridForm, ArrowKeysStopAtTheEdgesAndInsideTheText) {
    key(Qt::Key_Left);  // first column
    key(Qt::Key_Up);    // first row after the heading
    EXPECT_TRUE(editorOn(1, Qty));
    // Selects the old "1" again, so that the typing replaces it whatever the two stopped arrow
    // keys did to the selection.
    grid->editor()->innerTextBox()->selectAll();
    type("12");
    key(Qt::Key_Left);  // caret inside the text: the caret moves, not the cell
    EXPECT_TRUE(editorOn(1, Qty));
    // The caret stood after the 1 of "12"; this key only brings it back to the end, and the next
    // one leaves the cell.
    key(Qt::Key_Right);
    EXPECT_TRUE(editorOn(1, Qty));
    key(Qt::Key_Right);
    EXPECT_TRUE(editorOn(1, Len));
    grid->setRow(4);
    key(Qt::Key_Down);  // last row
    EXPECT_TRUE(editorOn(4, Len));
    // The six are Left, Up, Left, Right, Right and Down; three of them changed the cell or the
    // caret's place only inside the text or not at all.
    EXPECT_EQ(keyDowns.size(), 6u) << "every key is passed on, moved or not";
}

// The first Enter writes the cell and reports the row, which leaves it clean, so the second has
// nothing to report. Escape does not bring back the old "1", since "7" is already in the cell.
TEST_F(GridForm, EnterReportsTheDirtyRowOnceAndEscapeNothing) {
    type("7");
    key(Qt::Key_Return);
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
    key(Qt::Key_Return);
    key(Qt::Key_Escape);
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
    EXPECT_TRUE(editorOn(1, Qty));
    EXPECT_EQ(grid->TextMatrix(1, Qty), "7");
}

// Reading a cell through TextMatrix first writes the open editor's text into the grid. That must
// not close the editor, report the row or raise TextChanged, so code may read cells in the middle
// of an entry.
TEST_F(GridForm, TextMatrixCommitsTheOpenEditorAndLeavesItOpen) {
    type("42");
    EXPECT_EQ(grid->TextMatrix(1, Qty), "42");
    EXPECT_TRUE(editorOn(1, Qty));
    EXPECT_EQ(grid->editor()->text(), "42");
    EXPECT_TRUE(updates.empty());
    EXPECT_EQ(textChanged, 0);

    key(Qt::Key_Right);
    type("8");
    // The bare 8 takes the column's default unit, feet.
    EXPECT_EQ(grid->TextMatrix(1, Len), "8'") << "a length is written in the grid's length format";
}

TEST_F(GridForm, CodeMovesTheEditingAndReportsTheRowLeft) {
    type("5");
    // Moving to another row from code reports the dirty row left behind, just as an arrow key
    // does. The column changes further down stay within the clean row 3 and add no report.
    grid->setRow(3);
    EXPECT_TRUE(editorOn(3, Qty));
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
    grid->setCol(Note);
    EXPECT_TRUE(editorOn(3, Note));
    grid->setCol(Product);  // not editable: the editor closes and stays closed
    EXPECT_FALSE(grid->inEditMode());
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Col(), Product);
    EXPECT_EQ(grid->Text(), "Joist 3");
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
}

// A row or a cell set from code moves the grid's current cell and its
// editor, and takes the focus from no other control: the operator keeps
// working where they are (a tick box that refills the grid, say). The focus
// coming into the grid then opens the cell's editor.
TEST_F(GridForm, CodeMovesTakeNoFocusFromAnotherControl) {
    after->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(after->hasFocus());
    updates.clear();
    grid->setRow(3);
    grid->setCol(Len);
    EXPECT_TRUE(after->hasFocus()) << "the focus went to " << QApplication::focusWidget()->objectName().toStdString();
    EXPECT_EQ(grid->Row(), 3);
    EXPECT_EQ(grid->Col(), Len);
    // Sets the same row count again, as code refilling the grid would; this too must leave the
    // focus where it is.
    grid->setRows(5);
    grid->setRow(2);
    EXPECT_TRUE(after->hasFocus());
    // Going backwards from the field lands in the grid before it, which opens the editor on the
    // cell chosen by code. Row 2 shows 2 + 9 = 11 feet.
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(editorOn(2, Len));
    EXPECT_EQ(grid->editor()->text(), "11'");
}

TEST_F(GridForm, FocusLeavingTheGridReportsTheRow) {
    type("9");
    after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
    EXPECT_EQ(textChanged, 1);
    EXPECT_EQ(grid->TextMatrix(1, Qty), "9");
    EXPECT_FALSE(grid->inEditMode());

    // Tab from the editor leaves the whole control.
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(editorOn(1, Qty));
    key(Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    EXPECT_EQ(textChanged, 2) << "raised whenever the editor loses the focus";
    // The second visit typed nothing, so TextChanged was raised again while the row, already
    // reported, was not.
    EXPECT_EQ(updates.size(), 1u);
}

TEST_F(GridForm, MovesRaiseSelChangeAndFocusEventsFollowTheControl) {
    std::vector<std::pair<int, int>> selChanges;
    int gotFocus = 0;
    bool refuse = true;
    QObject::connect(grid, &ctlEditableFlexGrid::SelChange, [&] {
        selChanges.emplace_back(grid->Row(), grid->Col());
        EXPECT_FALSE(grid->inEditMode()) << "the old cell is committed first";
    });
    // SetUp gave the grid its focus before this connection, so that first arrival is not counted.
    QObject::connect(grid, &ctlEditableFlexGrid::GotFocus, [&] { ++gotFocus; });
    // Reads the flag at each call, so the same handler refuses the Tab and later lets the focus
    // go.
    QObject::connect(grid, &ctlEditableFlexGrid::Validate, [&](bool& cancel) { cancel = refuse; });
    key(Qt::Key_Down);
    grid->setCol(Len);
    EXPECT_EQ(selChanges, (std::vector<std::pair<int, int>>{{2, Qty}, {2, Len}}));
    EXPECT_TRUE(editorOn(2, Len));

    type("4");
    key(Qt::Key_Tab);  // refused: the focus stays in the grid
    EXPECT_FALSE(after->hasFocus());
    refuse = false;
    after->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(after->hasFocus());
    // Row 2 is reported once over the refused and the accepted departure together. Row 1 was left
    // unedited and is absent.
    EXPECT_EQ(updates, (std::vector<int32_t>{2}));
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(gotFocus, 2);
}

TEST_F(GridForm, MouseClickMovesTheEditorAndReportsTheRowLeft) {
    type("3");
    // The inner table has no heading row, so its row 2 is the grid's row 3. The same shift by one
    // applies wherever a test reaches into the table directly.
    const QRect cell = grid->grid()->visualRect(grid->grid()->model()->index(2, Note));
    QTest::mouseClick(grid->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    EXPECT_TRUE(editorOn(3, Note));
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
    EXPECT_EQ(grid->TextMatrix(1, Qty), "3");
}

// A length the cell's editor refuses is told once however the cell is left
// (Enter, an arrow key, a click on another cell, Tab out of the grid; the
// message takes the focus as a message box does), stays in the editor on its
// cell to be mended, and its row is never reported to be saved. Mended, it is
// written as it is shown and the row is reported.
TEST_F(GridForm, ARefusedLengthStaysInItsCellAndItsRowIsNotReported) {
    // The limits give two of the entries below their reason for refusal: minus 6 inches lies under
    // 0, and 40000 inches over 32000.
    grid->setColMinValue(Len, 0);
    grid->setColMaxValue(Len, 32000);
    grid->setLengthFormat(ctlTextBoxPlus::FractionalInches);
    QStringList notices;
    // The handler is given to the text boxes found under the form at this moment, the cell editor
    // among them; a box created later would not have it.
    routeTextBoxNotices(form, [&](const QString& text) {
        notices << text;
        QDialog message(&form);
        auto* dismiss = new QPushButton(QStringLiteral("OK"), &message);
        QObject::connect(dismiss, &QPushButton::clicked, &message, &QDialog::accept);
        // Queued before exec() blocks, this runs inside the dialog's own event loop. It waits up
        // to two seconds for the button to take the focus and then presses Return; without it the
        // test would hang in exec().
        QTimer::singleShot(0, &message, [dismiss] {
            QTest::qWaitFor([&] { return dismiss->hasFocus(); }, 2000);
            QTest::keyClick(dismiss, Qt::Key_Return);
        });
        message.exec();
    });
    // The form outlives what the handler counts into.
    const auto detach = qScopeGuard([this] { routeTextBoxNotices(form, warningLog()); });
    // Reads the table item directly, because TextMatrix would first try to commit the open editor
    // and so disturb what is being checked.
    const auto cellShows = [this](int row, int col) { return grid->grid()->item(row - 1, col)->text(); };
    enum Way { Enter, Down, Click, TabOut };
    for (const Way way : {Enter, Down, Click, TabOut}) {
        // The entries are a backslash, which no length holds, a negative length, one too large,
        // and a bracket left open. With four ways of leaving, that makes sixteen rounds.
        for (const char* typed : {"3\\4", "-0' 6\"", "0 ft 40000 in", "[10 6"}) {
            SCOPED_TRACE(testing::Message() << typed << " left by " << way);
            grid->setFocus(Qt::TabFocusReason);
            grid->setRow(2);
            grid->setCol(Len);
            ASSERT_TRUE(editorOn(2, Len));
            type(QString::fromUtf8(typed));
            // Cleared after the typing, so the checks see only what leaving the cell brings about.
            updates.clear();
            notices.clear();
            switch (way) {
            case Enter: key(Qt::Key_Return); break;
            case Down: key(Qt::Key_Down); break;
            case Click: {
                // This cell is in grid row 3, so the click would leave row 2 as well as the
                // column, the case in which a row report is due.
                const QRect cell = grid->grid()->visualRect(grid->grid()->model()->index(2, Note));
                QTest::mouseClick(grid->grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
                break;
            }
            case TabOut: key(Qt::Key_Tab); break;
            }
            // The closed message had taken the activation; the form needs it back before the focus
            // can be checked.
            QApplication::setActiveWindow(&form);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
            // Leaving can ask for the commit more than once, by the key and by the loss of focus,
            // yet the same refused text is told a single time.
            EXPECT_EQ(notices.size(), 1);
            EXPECT_TRUE(updates.empty()) << "a row was reported from a refused cell";
            EXPECT_TRUE(editorOn(2, Len));
            EXPECT_EQ(grid->editor()->text(), QString::fromUtf8(typed));
            EXPECT_EQ(cellShows(2, Len), "11'");
            key(Qt::Key_Escape);
            EXPECT_TRUE(updates.empty());
        }
    }
    EXPECT_FALSE(test::saveScreenshot(form, QStringLiteral("ctlEditableFlexGrid-length-refused")).isEmpty());

    notices.clear();
    type("=10' 6\"");
    key(Qt::Key_Return);
    EXPECT_TRUE(notices.isEmpty()) << notices.join(" / ").toStdString();
    EXPECT_EQ(cellShows(2, Len), "10' 6\"");
    EXPECT_EQ(updates, (std::vector<int32_t>{2}));
}

TEST_F(GridForm, RowCountChangeReportsTheDirtyRowFirst) {
    grid->UpdateGridFromTextBox();
    grid->AddValue(5);  // dirty without an open editor
    int rowsWhenReported = 0;
    // Runs while the signal is being raised, so the row count it stores shows whether the report
    // comes before or after the rows are cut.
    QObject::connect(grid, &ctlEditableFlexGrid::UpdateRow, [&](int32_t) { rowsWhenReported = grid->Rows(); });
    grid->setRows(3);
    EXPECT_EQ(updates, (std::vector<int32_t>{1}));
    EXPECT_EQ(rowsWhenReported, 5);

    grid->setRow(2);
    // Two rows leave only the heading and row 1, so the current row 2 disappears and its editor
    // must close and be emptied.
    grid->setRows(2);  // below the edited row
    EXPECT_FALSE(grid->inEditMode());
    EXPECT_EQ(grid->editor()->text(), "");
    grid->setRows(6);
    // Six rows are numbered 0 to 5, so 6 is one past the end and still accepted. AddItem then
    // makes row 6 real without adding another spare, and 7 throws.
    EXPECT_NO_THROW(grid->ItemData(6)) << "one spare entry after a row count change";
    // Tabs separate the cells; the two in a row leave Note empty and put "Rim" in Product.
    grid->AddItem(QStringLiteral("1\t8'\t\tRim"));
    EXPECT_EQ(grid->Rows(), 7);
    EXPECT_EQ(grid->TextMatrix(6, Product), "Rim");
    EXPECT_THROW(grid->ItemData(7), RuntimeError);
}

TEST_F(GridForm, AddValueBelowTheColumnMaximum) {
    grid->setColMaxValue(Qty, 10);
    grid->UpdateGridFromTextBox();
    grid->AddValue(0);
    EXPECT_FALSE(grid->RowIsDirty());
    // 1 + 4 = 5 is below the maximum of 10, so it is written and the row becomes dirty.
    grid->AddValue(4);
    EXPECT_EQ(grid->Text(), "5");
    EXPECT_TRUE(grid->RowIsDirty());
    grid->ForceUpdateRowEvent();
    grid->AddValue(5);  // 10 is not below the maximum
    EXPECT_EQ(grid->Text(), "5");
    // The dirty mark is expected here although the refused addition left the text at 5.
    EXPECT_TRUE(grid->RowIsDirty());
    // 5 - 7 = -2 is accepted even though the column's minimum is 0.
    grid->AddValue(-7);
    EXPECT_EQ(grid->Text(), "-2") << "the least value is not consulted";
}

TEST_F(GridForm, ErrorsOfRowsAndColumns) {
    try {
        grid->ClearGridRow(5);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 9);
        EXPECT_EQ(e.description(), "Invalid Row number.");
    }
    EXPECT_THROW(grid->ColIsEditable(4), RuntimeError);
    EXPECT_THROW(grid->TextMatrix(0, 4), RuntimeError);
    // Clearing a row also moves the current cell, from (1, Qty) to the last column of the cleared
    // row.
    grid->ClearGridRow(2);
    EXPECT_EQ(grid->TextMatrix(2, Product), "");
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), Product);

    grid->setCols(5);
    EXPECT_TRUE(grid->ColIsEditable(Len)) << "surviving columns keep their settings";
    EXPECT_FALSE(grid->ColIsEditable(4));
    EXPECT_EQ(grid->ColContentsFormat(4), 0);
}

TEST_F(GridForm, ByRowSelectionHighlightsTheCurrentRowAndRemembersForeColours) {
    grid->setSelectionMode(1);
    // The colour is in blue, green, red order, so the lowest byte is red and the value equals
    // QColor(255, 0, 0).
    grid->SetCellForeColor(1, Product, 0x0000FF);  // red
    grid->setRow(2);
    const QTableWidget& table = *grid->grid();
    // Table row 1 is the current grid row 2. Table row 0 is grid row 1, which lost its highlight
    // with the move and got its own red back.
    EXPECT_EQ(table.item(1, Product)->background().color(), toQColor(OleColor::Highlight));
    EXPECT_EQ(table.item(0, Product)->background().color(), toQColor(OleColor::WindowBackground));
    EXPECT_EQ(table.item(0, Product)->foreground().color(), QColor(255, 0, 0));
    EXPECT_TRUE(editorOn(2, Qty)) << "the editor stays open while the row is painted";
    grid->HighlightRow(0, true);  // the heading row is never painted
    EXPECT_EQ(grid->Row(), 2);

    grid->setCols(4);  // forgets every remembered fore colour
    grid->HighlightRow(1, true);
    grid->HighlightRow(1, false);
    // Removing the highlight restores the remembered colour; with the memory emptied the text
    // comes back black, not red.
    EXPECT_EQ(table.item(0, Product)->foreground().color(), QColor(0, 0, 0));
}

TEST_F(GridForm, PasswordAndDateEditorsNeverWriteTheCell) {
    grid->setColContentsFormat(Note, ctlTextBoxPlus::Date);
    grid->setTextMatrix(1, Note, QStringLiteral("01/02/2026"));
    grid->setCol(Note);
    ASSERT_TRUE(editorOn(1, Note));
    type("12/31/2026");
    // For other formats this read would commit the editor; a date stays in the editor and the cell
    // keeps its old text.
    EXPECT_EQ(grid->TextMatrix(1, Note), "01/02/2026");
    EXPECT_TRUE(editorOn(1, Note));
    key(Qt::Key_Return);
    EXPECT_EQ(updates, (std::vector<int32_t>{1})) << "the row was changed all the same";
}

TEST_F(GridForm, ColumnWidthsInTwipsAreKeptForTheNextStart) {
    test::TempFolder config;
    // The environment belongs to the whole process, so the old value is kept to be put back at the
    // end, and the widths are saved in the temporary folder meanwhile.
    const QByteArray previous = qgetenv("PLANKORA_CONFIG_DIR");
    qputenv("PLANKORA_CONFIG_DIR", config.path().toLocal8Bit());

    EXPECT_EQ(grid->ColWidth(Len), 1200);
    EXPECT_EQ(grid->grid()->columnWidth(Len), twipsToPixels(1200, *grid));
    grid->setColWidth(Len, -1);
    const int defaultWidth = grid->grid()->horizontalHeader()->defaultSectionSize();
    EXPECT_EQ(grid->grid()->columnWidth(Len), defaultWidth);
    EXPECT_EQ(grid->ColWidth(Len), pixelsToTwips(defaultWidth, *grid)) << "never stored as a hidden column";
    grid->grid()->horizontalHeader()->resizeSection(Note, 150);  // dragged by the operator
    EXPECT_EQ(grid->ColWidth(Note), pixelsToTwips(150, *grid));
    SaveGridColWidths(QStringLiteral("frmMain_grdOrderDetails"), *grid);

    // Plays the grid of the next program start, given its four columns before the saved widths are
    // applied.
    ctlEditableFlexGrid next;
    next.setFixedCols(0);
    next.setCols(4);
    RestoreGridColWidths(QStringLiteral("frmMain_grdOrderDetails"), next);
    EXPECT_EQ(next.ColWidth(Qty), 700);
    // The width was saved in twips, so the expected value takes the same path from pixels to twips
    // and back, where rounding may occur, instead of being a bare 150.
    EXPECT_EQ(next.grid()->columnWidth(Note), twipsToPixels(pixelsToTwips(150, *grid), next));
    EXPECT_EQ(next.grid()->columnWidth(Len), defaultWidth);

    ctlEditableFlexGrid fresh;
    EXPECT_EQ(fresh.Cols(), 2);
    EXPECT_EQ(fresh.LengthFormat(), 4);
    EXPECT_EQ(fresh.SelectionMode(), 0);
    // A new grid has two columns, so index 1 is the last valid one and 2 throws.
    EXPECT_NO_THROW(fresh.ColIsEditable(1));
    EXPECT_THROW(fresh.ColIsEditable(2), RuntimeError);
    qputenv("PLANKORA_CONFIG_DIR", previous);
}

// The picture shows a written quantity beside a length still open in its editor, before it is
// committed.
TEST_F(GridForm, Screenshot) {
    type("12");
    key(Qt::Key_Right);
    type("10 6 1/2");
    EXPECT_FALSE(test::saveScreenshot(form, QStringLiteral("ctlEditableFlexGrid")).isEmpty());
}

// Handlers of the key events name the keys as Qt does.
TEST(KeyNames, AKeyCodeIsToldByTheQtKeyThatGivesIt) {
    EXPECT_TRUE(isKey(KeyCode::Delete, Qt::Key_Delete));
    EXPECT_TRUE(isKey(KeyCode::Back, Qt::Key_Backspace));
    EXPECT_TRUE(isKey(KeyCode::Return, Qt::Key_Return));
    // The main and the keypad Enter are two keys in Qt but share one key code, so handlers need
    // only one test for both.
    EXPECT_TRUE(isKey(KeyCode::Return, Qt::Key_Enter));
    EXPECT_FALSE(isKey(KeyCode::Back, Qt::Key_Delete));
    EXPECT_FALSE(isKey(0, Qt::Key_F35)) << "a key without a code is no key code";
}

}  // namespace
