#pragma once

#include "core/context/AppSettings.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace plankora {

class ctlTextBoxPlus;

// The grid of the program's lists and tables, with an in-cell editor.
//
// Cells are addressed as the forms count them: rows and columns from 0, the
// fixed (heading) rows and columns first. The first fixed row is the grid's
// heading line and the first fixed column its row-heading column; the grid
// keeps at most one of each. Distances are in twips, colours 32-bit values.
//
// A column made editable opens a length-aware text box over its current cell
// (its format, limits and default unit come from the column settings). The
// row being edited becomes dirty when the operator changes a cell; the grid
// raises UpdateRow once per dirty period: when another row is entered, when
// the editor or the grid loses the focus (also on a move within the row),
// on Enter, when the row count is set and on ForceUpdateRowEvent. Hosts save
// the row there and read cells through TextMatrix, which first commits an
// open editor. The current cell moves by keys and by code alike, and every
// move raises LeaveCell, RowColChange and EnterCell at once.
//
// Errors are thrown as RuntimeError: 9 for an index outside the control's
// own arrays, the grid's numbers for a row or column outside the grid.
// Its column widths are kept with the other grids' (GridColumnWidths.h); a
// column is shown at least as wide as its heading and its short values
// need, whatever width is set.
class ctlEditableFlexGrid : public QWidget, public GridColumns {
    Q_OBJECT
public:
    explicit ctlEditableFlexGrid(QWidget* parent = nullptr);
    ~ctlEditableFlexGrid() override;

    // ---- Shape ----
    int Rows() const { return rows_; }
    void setRows(int rows);
    int32_t Cols() const override { return cols_; }
    void setCols(int cols);
    int FixedRows() const { return fixedRows_; }
    void setFixedRows(int fixedRows);
    int FixedCols() const { return fixedCols_; }
    void setFixedCols(int fixedCols);

    // ---- Current cell and scrolling ----
    int Row() const { return row_; }
    // Moves the current cell and follows with the editor.
    void setRow(int row);
    int Col() const { return col_; }
    void setCol(int col);
    int TopRow() const;
    void setTopRow(int row);
    bool RowIsVisible(int row) const;
    bool ColIsVisible(int col) const;
    // Scrolls so that the row comes into view: upwards it becomes the top
    // row; downwards it becomes the lowest row of the page.
    void ShowGridRow(int row, bool scrollUp = false);
    bool HorizontalScrollBarVisible() const;

    // ---- Cells ----
    QString TextMatrix(int row, int col);
    void setTextMatrix(int row, int col, const QString& text);
    // The current cell's text (the editor's while it is open).
    QString Text() const;
    void setText(const QString& text);
    // A row of cells from tab-separated text, appended or inserted at index.
    void AddItem(const QString& item, int index = -1);
    void RemoveItem(int index);
    // Empties every cell; the shape stays.
    void Clear();
    void ClearGridRow(int row);

    // ---- Sizes in twips ----
    // Set -1 for the grid's default width, 0 to hide the column.
    int32_t ColWidth(int32_t col) const override;
    void setColWidth(int32_t col, int32_t twips) override;
    int RowHeight(int row) const;
    void setRowHeight(int row, int twips);
    int ColPos(int col) const;
    int RowPos(int row) const;
    int HeightTwips() const;
    int WidthTwips() const;
    int GridLineWidth() const { return 1; }
    // Alignment codes: 0-2 left, 3-5 centre, 6-8 right (top, centre, bottom
    // each), 9 general (text left, numbers right).
    int ColAlignment(int col) const;
    void setColAlignment(int col, int alignment);

    // ---- Colours ----
    void SetCellForeColor(int row, int col, uint32_t color);
    void SetCellBackColor(int row, int col, uint32_t color);
    void HighlightRow(int row, bool highlight);
    void setForeColor(uint32_t color);
    void setBackColor(uint32_t color);

    // ---- Column settings of the editor ----
    bool ColIsEditable(int col) const;
    void setColIsEditable(int col, bool editable);
    int ColContentsFormat(int col) const;
    void setColContentsFormat(int col, int format);
    int ColMaxLength(int col) const;
    void setColMaxLength(int col, int length);
    float ColMaxValue(int col) const;
    void setColMaxValue(int col, float value);
    float ColMinValue(int col) const;
    void setColMinValue(int col, float value);
    int ColDefaultUnit(int col) const;
    void setColDefaultUnit(int col, int unit);
    int32_t ItemData(int row) const;
    void setItemData(int row, int32_t value);

    // ---- Editing ----
    bool Locked() const { return locked_; }
    void setLocked(bool locked) { locked_ = locked; }
    // 1: by row (the current row is highlighted); anything else: free.
    int SelectionMode() const { return selectionMode_; }
    void setSelectionMode(int mode) { selectionMode_ = mode; }
    // The output type a length cell is written in (ctlTextBoxPlus codes).
    int LengthFormat() const { return lengthFormat_; }
    void setLengthFormat(int format) { lengthFormat_ = format; }
    int MaxLength() const;
    void setMaxLength(int length);
    QString SelText() const;
    void setSelText(const QString& text);

    bool RowIsDirty() const { return rowDirty_; }
    // The row whose cells the editor last worked on: the row a pending
    // UpdateRow is for.
    int32_t EditRow() const { return editRow_; }
    bool inEditMode() const { return editorOpen_; }
    bool hasCellChanged() const;
    // Writes the editor's text into the edited cell and closes the editor.
    void UpdateGridFromTextBox();
    // Closes the current cell's editor with the text the cell holds (an edit
    // not yet written is dropped, as Escape drops it). The cell stays closed
    // while the grid keeps the focus, also when its window is active again,
    // until the operator moves or clicks.
    void CloseCell();
    // Takes a length typed into the open editor as leaving the cell would (a
    // host's command by its mnemonic leaves the focus there): false when it
    // is refused, the operator told and the editor left open on it.
    bool CommitLengthEdit() { return editorLeft(); }
    void ForceUpdateRowEvent();
    // Adds to the current cell's number (quick add and subtract), below the
    // column's maximum; marks the row dirty.
    void AddValue(int16_t value);

    // A row whose save was refused keeps what was typed, marked as not saved
    // (its cells in red italics, with the reason as their tip). Once the
    // operator comes back to it, or presses Enter on it, it counts as
    // changed, so UpdateRow comes for it once more at the move off it or
    // Enter. The host
    // takes the mark away once the row is saved; filling the grid anew takes
    // it too.
    void MarkRowUnsaved(int row, const QString& reason);
    void ClearRowUnsaved(int row);
    bool RowIsUnsaved(int row) const;
    // The reason a row not saved is marked with; empty for one that is not.
    QString RowUnsavedReason(int row) const;

    // The cells the operator typed into (a key changed the editor's text,
    // whatever text it ends with) or added to (AddValue) since the host
    // drew them: what a save of the row writes, where the other cells only
    // show what is stored. A cell the host sets (setTextMatrix, a new row)
    // is not typed; the host forgets a row's once it is saved.
    bool CellIsTyped(int row, int col) const;
    void ClearRowTyped(int row);
    // A host that lays out a typed cell's text anew (a count's number
    // written plainly) keeps it typed.
    void MarkCellTyped(int row, int col) { markTyped(row, col, true); }

    QTableWidget* grid() const { return table_; }
    ctlTextBoxPlus* editor() const { return txtEdit_; }

    // Room for every shown column at its own width beside the row headings
    // and the vertical scroll bar: a window with room to spare gives the
    // grid what it takes to show all its columns.
    QSize sizeHint() const override;

signals:
    void Click();
    void DblClick();
    void KeyDown(int& keyCode, int& shift);
    void KeyPress(int& keyAscii);
    void KeyUp(int& keyCode, int& shift);
    void EnterCell();
    void TextChanged();
    // The selection (which is the current cell) changed, by the operator or
    // by code; raised before RowColChange.
    void SelChange();
    void Scroll();
    void RowColChange();
    void MouseUp(int& button, int& shift, float& x, float& y);
    void MouseMove(int& button, int& shift, float& x, float& y);
    void MouseDown(int& button, int& shift, float& x, float& y);
    void LeaveCell();
    void UpdateRow(int32_t row);
    // The focus enters the control; it is about to leave it for another
    // control of the window (a handler that sets cancel keeps it here).
    void GotFocus();
    void Validate(bool& cancel);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Names the inner table for assistive tools as the control is named.
    void showEvent(QShowEvent* event) override;
    // Tab and Shift+Tab leave the whole control, from the grid and from the
    // editor alike.
    bool focusNextPrevChild(bool next) override;

private:
    struct ColumnSettings {
        bool editable = false;
        int contentsFormat = 0;
        int maxLength = 0;
        float maxValue = 0;
        float minValue = 0;
        int defaultUnit = 0;
        int alignment = 0;
        int widthTwips = -1;
        // The pixels its heading and its widest short value need: the
        // column is never shown narrower.
        int contentPixels = 0;
    };

    void checkRow(int row) const;
    void checkCol(int col) const;
    ColumnSettings& column(int col);
    const ColumnSettings& column(int col) const;
    QTableWidgetItem* cell(int row, int col) const;
    QTableWidgetItem* ensureCell(int row, int col);
    QString cellText(int row, int col) const;
    void setCellText(int row, int col, const QString& text);
    void rebuildTable();
    // Rebuilds the table after a change of its fixed rows or columns, the
    // cells keeping their texts.
    void rebuildKeepingTexts(const std::function<void()>& change);
    void applyColumnWidth(int col);
    // The last shown column takes the width the others leave, so the grid
    // fills its width; the widths set and stored stay as they were.
    void fillWidth();
    // Widens the column when the text would not show whole in it.
    void fitColumnTo(int row, int col, const QString& text);
    void applyAlignment(int row, int col);
    void resizeForeColors(bool keep);

    // The grid's moves and notices.
    void moveTo(int row, int col);
    void onLeaveCell();
    void onSelChange();
    void onEnterCell();
    void onCurrentCellChanged(int tableRow, int tableCol);
    void onGridGotFocus();
    void onGridLostFocus();
    void onExitFocus();
    void onScroll();
    void BeginCellEdit();
    void SyncToCurrentCell();
    bool currentRowOnScreen() const;
    void placeEditor(bool inset);
    void closeEditor();
    // Writes a changed editor text into its cell and keeps the editor open
    // there; false (nothing written) for a length the editor refuses.
    bool commitInPlace();
    // The editor's length may be left: nothing typed, or a length it takes
    // (a refused one is told). True for every other format.
    bool editorLeft();
    // The editor is open on the current cell with a length typed and not yet
    // in the cell.
    bool holdsUncommittedLength() const;
    void nameEditor();
    int rowsPerPage() const;
    void onEditorChange();
    void onEditorLostFocus();
    void onEditorKeyDown(int& keyCode, int& shift);
    void raiseUpdateRow(int row);
    // The edited cell takes the editor's text as typed (a text typed over
    // the same one marked the row changed as the keys went in).
    void writeTyped(const QString& text);
    void markTyped(int row, int col, bool typed);
    void rearmUnsaved();
    void showUnsaved(int row, bool unsaved, const QString& reason);
    bool ownsFocus(QWidget* widget) const;

    QTableWidget* table_;
    ctlTextBoxPlus* txtEdit_;

    int rows_ = 2;
    int cols_ = 2;
    int fixedRows_ = 1;
    int fixedCols_ = 1;
    int row_ = 1;
    int col_ = 1;
    QString cornerText_;
    std::vector<ColumnSettings> columns_;
    std::vector<int32_t> itemData_;
    std::vector<int> rowHeightTwips_;
    // Remembered fore colours by column and row, one spare in each direction.
    std::vector<std::vector<uint32_t>> cellForeColors_;

    int32_t editRow_ = 0;
    int32_t editCol_ = 0;
    bool rowDirty_ = false;
    // The row's changed flag as the current cell's edit began: Escape
    // restores it along with the cell's text.
    bool dirtyBeforeEdit_ = false;
    bool internalMove_ = false;
    bool editorOpen_ = false;
    bool locked_ = false;
    int selectionMode_ = 0;
    int lengthFormat_ = 4;
    uint32_t foreColor_;
    uint32_t backColor_;
    // Set while the control moves the keyboard focus itself; the focus
    // notices that follow are its own and not the operator's.
    int ownFocusMoves_ = 0;
    // Set while TextMatrix commits and reopens the editor on the same cell.
    bool reopening_ = false;
    // Set by CloseCell until the editor opens again.
    bool heldClosed_ = false;
    bool syncingTable_ = false;
    bool inSelChange_ = false;
};

}  // namespace plankora
