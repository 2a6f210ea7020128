/*
 * Runs a grid of text cells on a QTableWidget, with one text box laid over the current cell as its
 * editor. row_ and col_ name the current cell in a numbering that counts the fixed row and column;
 * editRow_ and editCol_ name the cell the editor was last set up for, and the two differ during a
 * move. A move commits the old cell, reports a changed row with UpdateRow and sets the editor up
 * anew. syncingTable_ and ownFocusMoves_ mark the control's own changes, so that handlers do not
 * take them for the operator's.
 */
#include "ctlEditableFlexGrid.h"

#include "GridColumnWidths.h"
#include "ScreenUnits.h"
#include "Twips.h"
#include "ctlTextBoxPlus.h"
#include "core/context/RuntimeError.h"
#include "core/text/NumberRules.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace plankora {

namespace {

constexpr int kSubscriptOutOfRange = 9;
constexpr int kInvalidRowValue = 30009;
constexpr int kInvalidColValue = 30010;
// The editor sits this far inside the cell's grid lines.
constexpr int kEditorInsetTwips = 30;

[[noreturn]] void subscriptOutOfRange() {
    throw RuntimeError(kSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}

// Rows hold one line of text, so every code is centred vertically.
Qt::Alignment alignmentOf(int code, const QString& text) {
    if (code >= 3 && code <= 5)
        return Qt::AlignHCenter | Qt::AlignVCenter;
    if (code >= 6 && code <= 8)
        return Qt::AlignRight | Qt::AlignVCenter;
    // Code 9 aligns by content, so its result can change with the text: a number goes right and
    // anything else left. setCellText therefore aligns such a cell again after each write.
    if (code == 9) {
        QString number = text.trimmed();
        return (isNumeric(CommaToPoint(number)) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

ctlEditableFlexGrid::ctlEditableFlexGrid(QWidget* parent)
    : QWidget(parent), foreColor_(OleColor::WindowText), backColor_(OleColor::WindowBackground) {
    table_ = new QTableWidget(this);
    table_->setObjectName(QStringLiteral("grdMain"));
    // The table only shows cells: it neither edits nor selects, and the text box created below
    // does the typing. Tab is kept from moving between its cells, so focusNextPrevChild can take
    // it out of the control.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // Scrolling by item makes the scroll bar's value a count of rows, which TopRow and setTopRow
    // rely on. By pixel their sums would no longer give a row.
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setTabKeyNavigation(false);
    table_->setWordWrap(false);
    table_->horizontalHeader()->setSectionsClickable(false);
    table_->verticalHeader()->setSectionsClickable(false);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->verticalHeader()->setHighlightSections(false);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 8);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(table_);
    setFocusProxy(table_);

    // The editor is a sibling of the table, not a child of its viewport, so raise() and lower()
    // can put it over the grid or behind it.
    txtEdit_ = new ctlTextBoxPlus(this);
    txtEdit_->setObjectName(QStringLiteral("txtEdit"));
    txtEdit_->setBorderStyle(0);
    txtEdit_->hide();

    columns_.resize(cols_);
    itemData_.resize(rows_);
    rebuildTable();
    resizeForeColors(false);

    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    connect(table_, &QTableWidget::currentCellChanged, this,
            [this](int row, int col, int, int) { onCurrentCellChanged(row, col); });
    // A click on the cell that is already current changes no cell, so the editor is opened from
    // here as well as from a move.
    connect(table_, &QTableWidget::cellClicked, this, [this] {
        SyncToCurrentCell();
        emit Click();
    });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] {
        SyncToCurrentCell();
        emit DblClick();
    });
    connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, &ctlEditableFlexGrid::onScroll);
    connect(table_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ctlEditableFlexGrid::onScroll);
    // Stores a width the operator dragged. The grid's own width changes run with syncingTable_ up
    // and are passed over, or the widening of the last column would be kept as its set width.
    // Section 0 with one fixed column is grid column 1.
    connect(table_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (syncingTable_)
            return;
        column(section + fixedCols_).widthTwips = pixelsToTwips(size, *this);
        if (editorOpen_)
            placeEditor(true);
    });

    connect(txtEdit_, &ctlTextBoxPlus::Change, this, &ctlEditableFlexGrid::onEditorChange);
    connect(txtEdit_, &ctlTextBoxPlus::LostFocus, this, [this] {
        // The focus went to another window (a menu, a dialog): a length the
        // editor would refuse waits there, untold, to be mended or told as
        // the cell is left here.
        if (ownFocusMoves_ == 0 && !(holdsUncommittedLength() && !txtEdit_->LengthIfLeft()))
            onEditorLostFocus();
    });
    connect(txtEdit_, &ctlTextBoxPlus::KeyDown, this, &ctlEditableFlexGrid::onEditorKeyDown);
    connect(txtEdit_, &ctlTextBoxPlus::KeyPress, this, [this](int& key) { emit KeyPress(key); });
    connect(txtEdit_, &ctlTextBoxPlus::KeyUp, this, [this](int& key, int& shift) { emit KeyUp(key, shift); });
    // Follows the focus of the control as a whole: a move between the table and the editor has
    // both ends inside and reports nothing. Validate is asked only when the focus goes to another
    // widget of the same window; if the host cancels, the focus is taken back and the exit is not
    // carried out. With another window, or none, the exit runs without asking.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!ownsFocus(old) && ownsFocus(now)) {
            emit GotFocus();
        } else if (ownsFocus(old) && !ownsFocus(now)) {
            if (now && now->window() == window()) {
                bool cancel = false;
                emit Validate(cancel);
                if (cancel) {
                    setFocus(Qt::OtherFocusReason);
                    return;
                }
            }
            onExitFocus();
        }
    });
}

ctlEditableFlexGrid::~ctlEditableFlexGrid() {
    // The parts go before the control's own end: nothing they notice then
    // reaches it.
    disconnect(qApp, nullptr, this, nullptr);
    txtEdit_->disconnect(this);
    table_->disconnect(this);
    table_->removeEventFilter(this);
    table_->viewport()->removeEventFilter(this);
    table_->verticalScrollBar()->disconnect(this);
    table_->horizontalScrollBar()->disconnect(this);
}

// ---- Addressing -----------------------------------------------------------

void ctlEditableFlexGrid::checkRow(int row) const {
    if (row < 0 || row >= rows_)
        throw RuntimeError(kInvalidRowValue, QStringLiteral("Invalid Row value"));
}

void ctlEditableFlexGrid::checkCol(int col) const {
    if (col < 0 || col >= cols_)
        throw RuntimeError(kInvalidColValue, QStringLiteral("Invalid Col value"));
}

// Checks against the settings held rather than cols_, as setCols(0) leaves them in place. The
// reference is good only until setCols next resizes the list.
ctlEditableFlexGrid::ColumnSettings& ctlEditableFlexGrid::column(int col) {
    if (col < 0 || col >= static_cast<int>(columns_.size()))
        subscriptOutOfRange();
    return columns_[static_cast<size_t>(col)];
}

const ctlEditableFlexGrid::ColumnSettings& ctlEditableFlexGrid::column(int col) const {
    if (col < 0 || col >= static_cast<int>(columns_.size()))
        subscriptOutOfRange();
    return columns_[static_cast<size_t>(col)];
}

// Maps the grid's numbering to the table's three stores: with one fixed row and column, (0, 2) is
// horizontal heading 1, (3, 0) is vertical heading 2 and (3, 2) is item (2, 1). Gives null for the
// corner, whose text is in cornerText_, and for a cell that has no item yet.
QTableWidgetItem* ctlEditableFlexGrid::cell(int row, int col) const {
    if (row < fixedRows_ && col < fixedCols_)
        return nullptr;
    if (row < fixedRows_)
        return table_->horizontalHeaderItem(col - fixedCols_);
    if (col < fixedCols_)
        return table_->verticalHeaderItem(row - fixedRows_);
    return table_->item(row - fixedRows_, col - fixedCols_);
}

QTableWidgetItem* ctlEditableFlexGrid::ensureCell(int row, int col) {
    if (QTableWidgetItem* item = cell(row, col))
        return item;
    auto* item = new QTableWidgetItem;
    if (row < fixedRows_) {
        table_->setHorizontalHeaderItem(col - fixedCols_, item);
    } else if (col < fixedCols_) {
        table_->setVerticalHeaderItem(row - fixedRows_, item);
    } else {
        // Only cells of the body take foreColor_. The item has to be in the table before
        // applyAlignment runs, which finds it through cell().
        item->setForeground(toQColor(foreColor_));
        table_->setItem(row - fixedRows_, col - fixedCols_, item);
        applyAlignment(row, col);
    }
    return item;
}

QString ctlEditableFlexGrid::cellText(int row, int col) const {
    if (row < fixedRows_ && col < fixedCols_)
        return cornerText_;
    const QTableWidgetItem* item = cell(row, col);
    return item ? item->text() : QString();
}

void ctlEditableFlexGrid::setCellText(int row, int col, const QString& text) {
    if (row < fixedRows_ && col < fixedCols_) {
        cornerText_ = text;
        return;
    }
    ensureCell(row, col)->setText(text);
    if (row >= fixedRows_ && col >= fixedCols_ && column(col).alignment == 9)
        applyAlignment(row, col);
    fitColumnTo(row, col, text);
}

void ctlEditableFlexGrid::fitColumnTo(int row, int col, const QString& text) {
    const bool heading = row < fixedRows_ || col < fixedCols_;
    const QFont font = row < fixedRows_   ? table_->horizontalHeader()->font()
                       : col < fixedCols_ ? table_->verticalHeader()->font()
                                          : table_->font();
    const int needed = heading && row < fixedRows_ ? headingContentPixels(text, font, *table_)
                                                   : cellContentPixels(text, font, *table_);
    // contentPixels keeps the widest need met so far, and a shorter text does not reduce it. With
    // 40 stored, a text needing 55 raises it to 55 and lays the column out again; one needing 30
    // changes nothing.
    ColumnSettings& settings = column(col);
    if (needed <= settings.contentPixels)
        return;
    settings.contentPixels = needed;
    applyColumnWidth(col);
}

void ctlEditableFlexGrid::applyAlignment(int row, int col) {
    if (QTableWidgetItem* item = cell(row, col))
        item->setTextAlignment(alignmentOf(column(col).alignment, item->text()));
}

// Lays the table out for the shape: the fixed row is the heading line, the
// fixed column the row headings; every heading has an item, so no row
// numbers show.
void ctlEditableFlexGrid::rebuildTable() {
    // Changing the counts can move the table's current cell, and setting widths emits
    // sectionResized; the flag keeps both from being taken for the operator's doing.
    syncingTable_ = true;
    table_->setRowCount(std::max(0, rows_ - fixedRows_));
    table_->setColumnCount(std::max(0, cols_ - fixedCols_));
    table_->horizontalHeader()->setVisible(fixedRows_ > 0);
    table_->verticalHeader()->setVisible(fixedCols_ > 0);
    if (fixedRows_ > 0)
        for (int c = fixedCols_; c < cols_; ++c)
            ensureCell(0, c);
    if (fixedCols_ > 0)
        for (int r = fixedRows_; r < rows_; ++r)
            ensureCell(r, 0);
    for (int c = 0; c < cols_; ++c)
        applyColumnWidth(c);
    syncingTable_ = false;
    // Puts the table's current cell back where row_ and col_ say, without a cell event. The flag
    // was lowered above and ends lowered, so a caller cannot keep it up across this call.
    if (row_ >= fixedRows_ && col_ >= fixedCols_ && row_ < rows_ && col_ < cols_) {
        syncingTable_ = true;
        table_->setCurrentCell(row_ - fixedRows_, col_ - fixedCols_);
        syncingTable_ = false;
    }
}

// A negative width is the default one, 0 hides the column, and a positive one is in twips but
// gives way to wider content. At 96 dpi 1440 twips are 96 pixels; with contentPixels at 120 the
// column gets 120.
void ctlEditableFlexGrid::applyColumnWidth(int col) {
    const int twips = column(col).widthTwips;
    const bool wasSyncing = syncingTable_;
    syncingTable_ = true;
    const int content = column(col).contentPixels;
    if (col < fixedCols_) {
        QHeaderView* header = table_->verticalHeader();
        if (twips < 0) {
            header->setMinimumWidth(content);
            // Lifts the maximum a former setFixedWidth may have set, or the row headings could not
            // grow again.
            header->setMaximumWidth(QWIDGETSIZE_MAX);
        } else if (twips == 0) {
            header->setFixedWidth(0);
        } else {
            header->setFixedWidth(std::max(twipsToPixels(twips, *this), content));
        }
    } else {
        const int section = col - fixedCols_;
        table_->setColumnHidden(section, twips == 0);
        if (twips < 0)
            table_->setColumnWidth(section, std::max(table_->horizontalHeader()->defaultSectionSize(), content));
        else if (twips > 0)
            table_->setColumnWidth(section, std::max(twipsToPixels(twips, *this), content));
    }
    syncingTable_ = wasSyncing;
    fillWidth();
    updateGeometry();
}

QSize ctlEditableFlexGrid::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    int width = 2 * table_->frameWidth();
    if (table_->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
        width += style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table_);
    for (int col = 0; col < cols_; ++col) {
        const ColumnSettings& settings = column(col);
        if (settings.widthTwips == 0)
            continue;
        const int set = settings.widthTwips > 0 ? twipsToPixels(settings.widthTwips, *this)
                        : col < fixedCols_      ? table_->verticalHeader()->sizeHint().width()
                                                : table_->horizontalHeader()->defaultSectionSize();
        width += std::max(set, settings.contentPixels);
    }
    hint.setWidth(std::max(hint.width(), width));
    return hint;
}

void ctlEditableFlexGrid::fillWidth() {
    // Each shown column at its own width, the last one widened into the room
    // the others leave. Where the room is short of those widths, the columns
    // give up what they have beyond their headings and short values (a
    // description's width, say), each in proportion to it, so that every
    // column stays in sight for as long as that is enough.
    struct Shown {
        int section;
        int own;    // the width set, or its content's
        int least;  // its heading's and short values'
    };
    std::vector<Shown> shown;
    const int narrowest = table_->horizontalHeader()->minimumSectionSize();
    for (int col = fixedCols_; col < cols_; ++col) {
        const int section = col - fixedCols_;
        if (table_->isColumnHidden(section))
            continue;
        const ColumnSettings& settings = column(col);
        const int set = settings.widthTwips > 0 ? twipsToPixels(settings.widthTwips, *this)
                                                : table_->horizontalHeader()->defaultSectionSize();
        const int least = std::max(settings.contentPixels, narrowest);
        shown.push_back({section, std::max(set, least), least});
    }
    if (shown.empty())
        return;
    const int room = table_->viewport()->width();
    int total = 0, spare = 0;
    for (const Shown& c : shown) {
        total += c.own;
        spare += c.own - c.least;
    }
    // The room of a grid not shown yet is no room it will have.
    if (total > room && spare > 0 && table_->isVisible()) {
        // Takes back what the columns exceed the room by, but no more than they can spare; beyond
        // that the grid scrolls. With own widths of 200 and 100, spares of 150 and 0 and a room of
        // 240, 60 is due: the first gives 150 * 60 / 150 = 60 and ends at 140, the second keeps
        // 100.
        const int given = std::min(total - room, spare);
        int left = given;
        for (Shown& c : shown) {
            // The division rounds down, so the parts can add up to less than was due: three spares
            // of 10 giving 5 yield 1 each and leave 2. The product is taken in 64 bits, as two
            // pixel counts multiplied can overflow an int.
            const int part = static_cast<int>(static_cast<long long>(c.own - c.least) * given / spare);
            c.own -= part;
            left -= part;
        }
        // What the rounding left, from the columns with room to give.
        for (Shown& c : shown) {
            const int part = std::min(left, c.own - c.least);
            c.own -= part;
            left -= part;
        }
    }
    int others = 0;
    for (size_t i = 0; i + 1 < shown.size(); ++i)
        others += shown[i].own;
    const bool wasSyncing = syncingTable_;
    syncingTable_ = true;
    for (size_t i = 0; i < shown.size(); ++i) {
        const bool last = i + 1 == shown.size();
        // Only the last column takes up free room; in a grid too narrow the subtraction gives less
        // than its own width, and that width stands.
        const int width = last ? std::max(shown[i].own, room - others) : shown[i].own;
        if (table_->columnWidth(shown[i].section) != width)
            table_->setColumnWidth(shown[i].section, width);
    }
    syncingTable_ = wasSyncing;
}

// Colours are held by column, then by row, with one spare of each. With keep false they all go
// back to 0, which toQColor draws as black.
void ctlEditableFlexGrid::resizeForeColors(bool keep) {
    const size_t cols = static_cast<size_t>(cols_) + 1;
    const size_t rows = static_cast<size_t>(rows_) + 1;
    if (!keep)
        cellForeColors_.assign(cols, std::vector<uint32_t>(rows, 0));
    cellForeColors_.resize(cols);
    for (auto& byRow : cellForeColors_)
        byRow.resize(rows, 0);
}

// ---- Shape ------------------------------------------------------------------

void ctlEditableFlexGrid::setRows(int rows) {
    if (rows < 0)
        throw RuntimeError(kInvalidRowValue, QStringLiteral("Invalid Row value"));
    // A changed row is reported while the old rows are still there, so the host can read it even
    // if it is about to be cut off.
    if (rowDirty_)
        raiseUpdateRow(editRow_);
    if (cols_ > 0)
        resizeForeColors(true);
    rows_ = rows;
    fixedRows_ = std::min(fixedRows_, rows_);
    if (row_ > rows_ - 1)
        row_ = std::max(0, rows_ - 1);
    if (cols_ > 0)
        resizeForeColors(true);
    rebuildTable();
    // The row being edited is gone: its text is dropped, not committed, and the check of editRow_
    // in UpdateGridFromTextBox keeps the closing editor from writing to it.
    if (editRow_ > rows_ - 1) {
        txtEdit_->InitializeText(QString());
        closeEditor();
        editRow_ = 0;
    }
    itemData_.resize(static_cast<size_t>(rows_) + 1, 0);
    if (rows_ <= fixedRows_)
        txtEdit_->InitializeText(rows_ > 0 && cols_ > 0 ? cellText(row_, col_) : QString());
}

void ctlEditableFlexGrid::setCols(int cols) {
    if (cols < 0)
        throw RuntimeError(kInvalidColValue, QStringLiteral("Invalid Col value"));
    cols_ = cols;
    fixedCols_ = std::min(fixedCols_, cols_);
    if (col_ > cols_ - 1)
        col_ = std::max(0, cols_ - 1);
    if (cols_ > 0) {
        // Settings of the columns that remain are kept and new ones start at their defaults, but
        // the cell colours all go back to 0.
        columns_.resize(static_cast<size_t>(cols_));
        resizeForeColors(false);
    }
    rebuildTable();
}

void ctlEditableFlexGrid::setFixedRows(int fixedRows) {
    if (fixedRows < 0 || fixedRows > 1 || fixedRows > rows_)
        throw RuntimeError(kInvalidRowValue, QStringLiteral("Invalid Row value"));
    if (fixedRows == fixedRows_)
        return;
    // A fixed row is stored as header items and a body row as table items, so changing the count
    // moves texts between the two stores. At most one row can be fixed, as the table has a single
    // heading line. The current row steps off the new heading.
    rebuildKeepingTexts([&] {
        fixedRows_ = fixedRows;
        if (row_ < fixedRows_ && rows_ > fixedRows_)
            row_ = fixedRows_;
    });
}

void ctlEditableFlexGrid::setFixedCols(int fixedCols) {
    if (fixedCols < 0 || fixedCols > 1 || fixedCols > cols_)
        throw RuntimeError(kInvalidColValue, QStringLiteral("Invalid Col value"));
    if (fixedCols == fixedCols_)
        return;
    rebuildKeepingTexts([&] {
        fixedCols_ = fixedCols;
        if (col_ < fixedCols_ && cols_ > fixedCols_)
            col_ = fixedCols_;
    });
}

void ctlEditableFlexGrid::rebuildKeepingTexts(const std::function<void()>& change) {
    // The texts keep their places in the grid's numbering.
    std::vector<std::vector<QString>> texts(static_cast<size_t>(rows_), std::vector<QString>(static_cast<size_t>(cols_)));
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            texts[r][c] = cellText(r, c);
    // The texts have to be read before this and before change() alters the fixed counts, since
    // cell() finds them by those counts. Only texts are carried over: the items go, and marks kept
    // on them, such as the typed one, go too.
    table_->clear();
    change();
    rebuildTable();
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            if (!texts[r][c].isEmpty())
                setCellText(r, c, texts[r][c]);
}

// ---- Current cell and scrolling ----------------------------------------------

void ctlEditableFlexGrid::setRow(int row) {
    checkRow(row);
    moveTo(row, col_);
    // moveTo does nothing for a row that is already current, so the editor is set up from here in
    // that case.
    SyncToCurrentCell();
}

void ctlEditableFlexGrid::setCol(int col) {
    checkCol(col);
    moveTo(row_, col);
}

// The grid's own move: it leaves the old cell (commit), then enters the new
// one, at once, whether the operator or the code moved it.
void ctlEditableFlexGrid::moveTo(int row, int col) {
    if (row == row_ && col == col_)
        return;
    // The order matters: the old cell is left and committed while row_ and col_ still name it,
    // then they change, then SelChange, RowColChange and EnterCell follow. An internal move
    // changes the cell and emits none of these.
    if (!internalMove_)
        onLeaveCell();
    row_ = row;
    col_ = col;
    syncingTable_ = true;
    if (row_ >= fixedRows_ && col_ >= fixedCols_)
        table_->setCurrentCell(row_ - fixedRows_, col_ - fixedCols_);
    else
        table_->setCurrentIndex(QModelIndex());
    syncingTable_ = false;
    if (!internalMove_) {
        onSelChange();
        emit RowColChange();
        onEnterCell();
    }
}

void ctlEditableFlexGrid::onCurrentCellChanged(int tableRow, int tableCol) {
    // The table calls this after it has moved already. It gives -1 when it has no current cell
    // left, and the grid's own moves arrive with the flag up; neither is the operator's.
    if (syncingTable_ || tableRow < 0 || tableCol < 0)
        return;
    const int row = tableRow + fixedRows_;
    const int col = tableCol + fixedCols_;
    if (row == row_ && col == col_)
        return;
    if (!editorLeft()) {
        // A click on another cell leaves a length that is refused: the
        // current cell stays, its editor open on what was typed.
        syncingTable_ = true;
        table_->setCurrentCell(row_ - fixedRows_, col_ - fixedCols_);
        syncingTable_ = false;
        txtEdit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!internalMove_)
        onLeaveCell();
    row_ = row;
    col_ = col;
    if (!internalMove_) {
        onSelChange();
        emit RowColChange();
        onEnterCell();
    }
}

void ctlEditableFlexGrid::onLeaveCell() {
    // LeaveCell goes out first, so a host's handler still finds the editor as the operator left
    // it.
    emit LeaveCell();
    UpdateGridFromTextBox();
}

// The grid's selection is its current cell, so it is collapsed already; the
// commit comes before the new cell opens its editor.
void ctlEditableFlexGrid::onSelChange() {
    // A handler of SelChange that moves the cell comes back here, and the flag ends that loop.
    if (inSelChange_)
        return;
    inSelChange_ = true;
    UpdateGridFromTextBox();
    emit SelChange();
    inSelChange_ = false;
}

void ctlEditableFlexGrid::onEnterCell() {
    // editRow_ still names the row left behind, until BeginCellEdit moves it on. Its pending
    // change is reported now, before the editor is given the new cell.
    if (row_ != editRow_ && rowDirty_)
        raiseUpdateRow(editRow_);
    if (currentRowOnScreen())
        txtEdit_->raise();
    if (row_ >= fixedRows_ && row_ != editRow_)
        ShowGridRow(row_, row_ < editRow_);
    txtEdit_->InitializeText(cellText(row_, col_));
    // The focus stays in the grid when it is there (out of the editor, which
    // so reports its row); a row set from code takes no focus from elsewhere.
    if (ownsFocus(QApplication::focusWidget())) {
        ++ownFocusMoves_;
        table_->setFocus(Qt::OtherFocusReason);
        --ownFocusMoves_;
    }
    SyncToCurrentCell();
    // Has to come after SyncToCurrentCell: opening the editor takes the focus from the table,
    // which reports a dirty row, so a row armed earlier would be saved again just by being
    // entered.
    rearmUnsaved();
    emit EnterCell();
}

bool ctlEditableFlexGrid::currentRowOnScreen() const {
    const int offset = row_ - TopRow();
    return offset >= 0 || offset < -fixedRows_;
}

// The value counts body rows scrolled off the top: 4 with one fixed row makes row 5 the first
// below the heading.
int ctlEditableFlexGrid::TopRow() const { return fixedRows_ + table_->verticalScrollBar()->value(); }

void ctlEditableFlexGrid::setTopRow(int row) { table_->verticalScrollBar()->setValue(row - fixedRows_); }

bool ctlEditableFlexGrid::RowIsVisible(int row) const {
    checkRow(row);
    if (row < fixedRows_)
        return true;
    const int y = table_->rowViewportPosition(row - fixedRows_);
    // The top edge has to be inside the view; a row cut off at the bottom still counts.
    return y >= 0 && y < table_->viewport()->height() && !table_->isRowHidden(row - fixedRows_);
}

bool ctlEditableFlexGrid::ColIsVisible(int col) const {
    checkCol(col);
    if (col < fixedCols_)
        return true;
    const int section = col - fixedCols_;
    if (table_->isColumnHidden(section))
        return false;
    const int x = table_->columnViewportPosition(section);
    // Unlike a row, a column counts as soon as some part of it shows.
    return x + table_->columnWidth(section) > 0 && x < table_->viewport()->width();
}

void ctlEditableFlexGrid::ShowGridRow(int row, bool scrollUp) {
    if (scrollUp) {
        if (!RowIsVisible(row))
            setTopRow(row);
        return;
    }
    // Scrolling down leaves the row about a page below the top. A grid 3000 twips high with rows
    // of 300 has a page of 10 - 2 = 8; from top row 1 to row 12 the distance of 11 is more than
    // that, so row 4 goes to the top.
    const int firstHeight = RowHeight(0);
    if (firstHeight <= 0)
        return;
    int page = HeightTwips() / firstHeight - 2;
    if (page <= 0)
        return;
    if (HorizontalScrollBarVisible())
        --page;
    if (std::abs(TopRow() - row) < page)
        return;
    if (RowIsVisible(row) && row - TopRow() <= page)
        return;
    if (row - page >= 1)
        setTopRow(row - page);
    else if (rows_ > 1)
        setTopRow(1);
}

bool ctlEditableFlexGrid::HorizontalScrollBarVisible() const {
    // Works the answer out from the widths instead of asking the scroll bar. When the rows do not
    // all fit in the height, 300 twips, which are 20 pixels at 96 dpi, are taken off the width;
    // hidden columns add nothing.
    const int firstHeight = RowHeight(0);
    const int allowance = (firstHeight > 0 && HeightTwips() / firstHeight < rows_) ? 300 : 0;
    int total = 0;
    for (int c = 0; c < cols_; ++c) {
        int width = 0;
        if (c < fixedCols_)
            width = pixelsToTwips(table_->verticalHeader()->width(), *this);
        else if (!table_->isColumnHidden(c - fixedCols_))
            width = pixelsToTwips(table_->columnWidth(c - fixedCols_), *this);
        if (width > 0)
            total += width + GridLineWidth();
    }
    return total > WidthTwips() - allowance;
}

void ctlEditableFlexGrid::onScroll() {
    if (editorOpen_) {
        placeEditor(false);
        txtEdit_->raise();
    }
    if (row_ >= fixedRows_ && row_ < rows_ && !RowIsVisible(row_))
        txtEdit_->lower();  // the grid covers the editor while its row is scrolled away
    emit Scroll();
}

// ---- Cells --------------------------------------------------------------------

QString ctlEditableFlexGrid::TextMatrix(int row, int col) {
    checkRow(row);
    checkCol(col);
    if (editorOpen_ && row == editRow_ && col == editCol_) {
        // The host reads what is still in the editor: commit, and open the
        // editor again on the same cell with the committed text.
        reopening_ = true;
        // reopening_ keeps the closing and the new opening from being reported as a lost focus, so
        // reading a cell does not emit UpdateRow.
        UpdateGridFromTextBox();
        BeginCellEdit();
        reopening_ = false;
    }
    return cellText(row, col);
}

void ctlEditableFlexGrid::setTextMatrix(int row, int col, const QString& text) {
    checkRow(row);
    checkCol(col);
    setCellText(row, col, text);
    // Text set by the host is not the operator's, so a typed mark on the cell goes.
    markTyped(row, col, false);
}

QString ctlEditableFlexGrid::Text() const { return editorOpen_ ? txtEdit_->text() : cellText(row_, col_); }

void ctlEditableFlexGrid::setText(const QString& text) {
    checkRow(row_);
    checkCol(col_);
    QString value = text;
    if (row_ >= fixedRows_ && column(col_).contentsFormat == ctlTextBoxPlus::Length) {
        txtEdit_->setText(value);
        // Laid out by the column's own unit, whatever column the editor was
        // last set up for.
        value = ctlTextBoxPlus::readLengthText(value, lengthFormat_, column(col_).defaultUnit).text;
    }
    setCellText(row_, col_, value);
}

void ctlEditableFlexGrid::AddItem(const QString& item, int index) {
    // A negative index appends. The tab-separated parts fill the columns from 0: two parts leave a
    // third column empty, and parts beyond the last column are dropped.
    if (index < 0)
        index = rows_;
    if (index < fixedRows_ || index > rows_)
        throw RuntimeError(kInvalidRowValue, QStringLiteral("Invalid Row value"));
    syncingTable_ = true;
    table_->insertRow(index - fixedRows_);
    ++rows_;
    if (fixedCols_ > 0)
        ensureCell(index, 0);
    syncingTable_ = false;
    const QStringList texts = item.split(u'\t');
    for (int c = 0; c < cols_ && c < texts.size(); ++c)
        setCellText(index, c, texts[c]);
    itemData_.resize(static_cast<size_t>(rows_), 0);
    resizeForeColors(true);
    if (row_ < fixedRows_ && rows_ > fixedRows_)
        row_ = fixedRows_;
    rebuildTable();
}

void ctlEditableFlexGrid::RemoveItem(int index) {
    if (index < fixedRows_ || index >= rows_)
        throw RuntimeError(kInvalidRowValue, QStringLiteral("Invalid Row value"));
    syncingTable_ = true;
    table_->removeRow(index - fixedRows_);
    --rows_;
    syncingTable_ = false;
    if (row_ > rows_ - 1)
        row_ = std::max(0, rows_ - 1);
    rebuildTable();
}

void ctlEditableFlexGrid::Clear() {
    // Empties texts only: colours, marks and column widths stay, and cells without an item are
    // left without one.
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < cols_; ++c)
            if (r < fixedRows_ && c < fixedCols_)
                cornerText_.clear();
            else if (QTableWidgetItem* item = cell(r, c))
                item->setText(QString());
}

void ctlEditableFlexGrid::ClearGridRow(int row) {
    // A row past the end is error 9, a negative one the 30009 of checkRow.
    if (row >= rows_)
        throw RuntimeError(kSubscriptOutOfRange, QStringLiteral("Invalid Row number."));
    checkRow(row);
    moveTo(row, col_);
    // Each cell is made current before it is emptied, so the host gets the leave and enter events
    // of these moves, and the last column is current at the end.
    for (int c = 0; c < cols_; ++c) {
        moveTo(row_, c);
        setCellText(row_, col_, QString());
    }
}

// ---- Sizes ----------------------------------------------------------------------

int32_t ctlEditableFlexGrid::ColWidth(int32_t col) const {
    checkCol(col);
    const int twips = column(col).widthTwips;
    if (twips >= 0)
        return twips;
    // A column at the default width reports what it shows: stored and
    // restored as 0 it would be hidden.
    if (col < fixedCols_)
        return pixelsToTwips(table_->verticalHeader()->sizeHint().width(), *this);
    // (its own width, not the room a last column is widened into).
    return pixelsToTwips(std::max(table_->horizontalHeader()->defaultSectionSize(), column(col).contentPixels), *this);
}

void ctlEditableFlexGrid::setColWidth(int32_t col, int32_t twips) {
    checkCol(col);
    column(col).widthTwips = twips < 0 ? -1 : twips;
    applyColumnWidth(col);
}

int ctlEditableFlexGrid::RowHeight(int row) const {
    checkRow(row);
    if (row < fixedRows_)
        return pixelsToTwips(table_->horizontalHeader()->height(), *this);
    return pixelsToTwips(table_->rowHeight(row - fixedRows_), *this);
}

void ctlEditableFlexGrid::setRowHeight(int row, int twips) {
    checkRow(row);
    if (row < fixedRows_)
        table_->horizontalHeader()->setFixedHeight(twipsToPixels(twips, *this));
    else
        table_->setRowHeight(row - fixedRows_, twipsToPixels(twips, *this));
}

int ctlEditableFlexGrid::ColPos(int col) const {
    checkCol(col);
    const int frame = table_->frameWidth();
    if (col < fixedCols_)
        return pixelsToTwips(frame, *this);
    // The position is measured from the control's left edge, through the frame and the row
    // headings, and changes with scrolling. A frame of 1, headings of 60 and a viewport position
    // of 100 pixels make 161, or 2415 twips at 96 dpi.
    const int header = table_->verticalHeader()->isVisible() ? table_->verticalHeader()->width() : 0;
    return pixelsToTwips(frame + header + table_->columnViewportPosition(col - fixedCols_), *this);
}

int ctlEditableFlexGrid::RowPos(int row) const {
    checkRow(row);
    const int frame = table_->frameWidth();
    if (row < fixedRows_)
        return pixelsToTwips(frame, *this);
    const int header = table_->horizontalHeader()->isVisible() ? table_->horizontalHeader()->height() : 0;
    return pixelsToTwips(frame + header + table_->rowViewportPosition(row - fixedRows_), *this);
}

int ctlEditableFlexGrid::HeightTwips() const { return pixelsToTwips(height(), *this); }
int ctlEditableFlexGrid::WidthTwips() const { return pixelsToTwips(width(), *this); }

int ctlEditableFlexGrid::ColAlignment(int col) const { return column(col).alignment; }

void ctlEditableFlexGrid::setColAlignment(int col, int alignment) {
    column(col).alignment = alignment;
    for (int r = fixedRows_; r < rows_; ++r)
        applyAlignment(r, col);
}

// ---- Colours ------------------------------------------------------------------------

void ctlEditableFlexGrid::SetCellForeColor(int row, int col, uint32_t color) {
    checkRow(row);
    checkCol(col);
    if (static_cast<size_t>(col) >= cellForeColors_.size() || static_cast<size_t>(row) >= cellForeColors_[col].size())
        subscriptOutOfRange();
    ensureCell(row, col)->setForeground(toQColor(color));
    // Kept beside the item so that HighlightRow can give the colour back. A background has no such
    // store: ending a highlight paints WindowBackground.
    cellForeColors_[col][row] = color;
}

void ctlEditableFlexGrid::SetCellBackColor(int row, int col, uint32_t color) {
    checkRow(row);
    checkCol(col);
    ensureCell(row, col)->setBackground(toQColor(color));
}

void ctlEditableFlexGrid::HighlightRow(int row, bool highlight) {
    internalMove_ = true;
    // A row outside the body is passed over, since SyncToCurrentCell may hand in an editRow_ that
    // is a heading or has been removed.
    if (row >= fixedRows_ && row < rows_) {
        for (int c = fixedCols_; c < cols_; ++c) {
            QTableWidgetItem* item = ensureCell(row, c);
            item->setBackground(toQColor(highlight ? OleColor::Highlight : OleColor::WindowBackground));
            if (static_cast<size_t>(c) >= cellForeColors_.size() ||
                static_cast<size_t>(row) >= cellForeColors_[c].size())
                subscriptOutOfRange();
            item->setForeground(toQColor(highlight ? OleColor::HighlightText : cellForeColors_[c][row]));
        }
    }
    internalMove_ = false;
}

void ctlEditableFlexGrid::setForeColor(uint32_t color) {
    // Cells of the body that already have an item keep the foreground ensureCell gave it; the new
    // colour reaches those made later and the editor.
    foreColor_ = color;
    QPalette palette = table_->palette();
    palette.setColor(QPalette::Text, toQColor(color));
    table_->setPalette(palette);
    txtEdit_->setForeColor(color);
}

void ctlEditableFlexGrid::setBackColor(uint32_t color) {
    backColor_ = color;
    QPalette palette = table_->palette();
    palette.setColor(QPalette::Base, toQColor(color));
    table_->setPalette(palette);
    txtEdit_->setBackColor(color);
}

// ---- Column and row settings ------------------------------------------------------

bool ctlEditableFlexGrid::ColIsEditable(int col) const { return column(col).editable; }
void ctlEditableFlexGrid::setColIsEditable(int col, bool editable) { column(col).editable = editable; }
int ctlEditableFlexGrid::ColContentsFormat(int col) const { return column(col).contentsFormat; }
void ctlEditableFlexGrid::setColContentsFormat(int col, int format) { column(col).contentsFormat = format; }
int ctlEditableFlexGrid::ColMaxLength(int col) const { return column(col).maxLength; }
void ctlEditableFlexGrid::setColMaxLength(int col, int length) { column(col).maxLength = length; }
float ctlEditableFlexGrid::ColMaxValue(int col) const { return column(col).maxValue; }
void ctlEditableFlexGrid::setColMaxValue(int col, float value) { column(col).maxValue = value; }
float ctlEditableFlexGrid::ColMinValue(int col) const { return column(col).minValue; }
void ctlEditableFlexGrid::setColMinValue(int col, float value) { column(col).minValue = value; }
int ctlEditableFlexGrid::ColDefaultUnit(int col) const { return column(col).defaultUnit; }
void ctlEditableFlexGrid::setColDefaultUnit(int col, int unit) { column(col).defaultUnit = unit; }

int32_t ctlEditableFlexGrid::ItemData(int row) const {
    // Checked against the list, not rows_: after setRows it is one longer than the row count.
    if (row < 0 || row >= static_cast<int>(itemData_.size()))
        subscriptOutOfRange();
    return itemData_[static_cast<size_t>(row)];
}

void ctlEditableFlexGrid::setItemData(int row, int32_t value) {
    if (row < 0 || row >= static_cast<int>(itemData_.size()))
        subscriptOutOfRange();
    itemData_[static_cast<size_t>(row)] = value;
}

int ctlEditableFlexGrid::MaxLength() const { return txtEdit_->MaxLength(); }
void ctlEditableFlexGrid::setMaxLength(int length) { txtEdit_->setMaxLength(length); }
QString ctlEditableFlexGrid::SelText() const { return txtEdit_->SelText(); }
void ctlEditableFlexGrid::setSelText(const QString& text) { txtEdit_->setSelText(text); }

// ---- Editing ------------------------------------------------------------------------

bool ctlEditableFlexGrid::hasCellChanged() const { return editorOpen_ && txtEdit_->HasChanged(); }

// Sets the editor up for the current cell and opens it where editing is allowed. editRow_ and
// editCol_ move even when it is not (a locked grid, a heading, a column not editable), because
// they also tell onEnterCell whether the row has changed.
void ctlEditableFlexGrid::BeginCellEdit() {
    heldClosed_ = false;
    editCol_ = col_;
    editRow_ = row_;
    if (!isEnabled() || locked_)
        return;
    if (row_ < fixedRows_ || col_ < fixedCols_ || row_ >= rows_ || !column(col_).editable)
        return;
    const ColumnSettings& settings = column(col_);
    // The rules of the column come before the text, so that the editor takes the text in by them
    // and not by those of the column it served last.
    txtEdit_->setContentsFormat(settings.contentsFormat);
    txtEdit_->setDefaultUnits(settings.defaultUnit);
    txtEdit_->setLengthLayout(lengthFormat_);
    txtEdit_->setMaxLength(settings.maxLength);
    txtEdit_->setMaxValue(settings.maxValue);
    txtEdit_->setMinValue(settings.minValue);
    placeEditor(true);
    txtEdit_->InitializeText(cellText(row_, col_));
    // Remembers the row's state before this edit: Escape, CloseCell and a refused length put it
    // back, so an earlier change in the row still waits to be reported.
    dirtyBeforeEdit_ = rowDirty_;
    nameEditor();
    if (currentRowOnScreen() && ColIsVisible(col_)) {
        txtEdit_->show();
        txtEdit_->raise();
        editorOpen_ = true;
    }
    // The editor takes the focus from the grid, never from another control.
    if (editorOpen_ && ownsFocus(QApplication::focusWidget())) {
        // The filter ignores the table's loss of focus while ownFocusMoves_ is up, so it is passed
        // on by hand; a row still dirty is reported at this point.
        const bool gridHadFocus = table_->hasFocus();
        ++ownFocusMoves_;
        txtEdit_->setFocus(Qt::OtherFocusReason);
        --ownFocusMoves_;
        if (gridHadFocus && !reopening_)
            onGridLostFocus();
    }
    // With everything selected, the first character typed replaces the text, and the arrow keys
    // move between cells at once.
    txtEdit_->setSelStart(0);
    txtEdit_->setSelLength(static_cast<int>(txtEdit_->text().size()));
}

// Assistive tools call the editor by its column's heading and the grid.
void ctlEditableFlexGrid::nameEditor() {
    const QString heading = fixedRows_ > 0 ? cellText(0, col_).trimmed() : QString();
    const QString grid = accessibleNameOf(*this);
    QString name = heading.isEmpty() ? QStringLiteral("Cell") : heading;
    if (!grid.isEmpty())
        name += QStringLiteral(" (%1)").arg(grid);
    txtEdit_->setAccessibleName(name);
    txtEdit_->innerTextBox()->setAccessibleName(name);
}

void ctlEditableFlexGrid::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (const QString name = accessibleNameOf(*this); !name.isEmpty())
        table_->setAccessibleName(name);
}

void ctlEditableFlexGrid::SyncToCurrentCell() {
    if (holdsUncommittedLength()) {
        // The cell's edit waits to be mended: opening the cell again would
        // throw it away.
        txtEdit_->raise();
        txtEdit_->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (row_ == editRow_) {
        BeginCellEdit();
        return;
    }
    // The old highlight has to go before BeginCellEdit sets editRow_ to the new row.
    if (selectionMode_ == 1)
        HighlightRow(editRow_, false);
    BeginCellEdit();
    if (selectionMode_ == 1)
        HighlightRow(row_, true);
}

void ctlEditableFlexGrid::placeEditor(bool inset) {
    if (row_ < fixedRows_ || col_ < fixedCols_ || row_ >= rows_ || col_ >= cols_)
        return;
    const QRect cellRect = table_->visualRect(table_->model()->index(row_ - fixedRows_, col_ - fixedCols_));
    QRect rect(table_->viewport()->mapTo(this, cellRect.topLeft()), cellRect.size());
    if (inset) {
        // 30 twips are 2 pixels at 96 dpi. Only the left and top edges move in, so the editor
        // still ends where the cell does.
        const int pad = twipsToPixels(kEditorInsetTwips, *this);
        rect.adjust(pad, pad, 0, 0);
    }
    txtEdit_->setGeometry(rect);
}

void ctlEditableFlexGrid::writeTyped(const QString& text) {
    // Written to the cell the editor was opened on, since row_ and col_ may name the next cell by
    // now.
    setCellText(editRow_, editCol_, text);
    markTyped(editRow_, editCol_, true);
}

void ctlEditableFlexGrid::UpdateGridFromTextBox() {
    // Commits the editor and closes it in every case. An edit whose row or column has gone from
    // the grid is dropped. commitInPlace is the counterpart that leaves the editor open.
    if (txtEdit_->HasChanged() && editRow_ < rows_ && editCol_ < cols_) {
        switch (txtEdit_->ContentsFormat()) {
        case ctlTextBoxPlus::Text:
        case ctlTextBoxPlus::Integer:
        case ctlTextBoxPlus::Decimal: writeTyped(txtEdit_->text()); break;
        case ctlTextBoxPlus::Length:
            // A length outside the column's range (the editor says which) or
            // no length at all leaves the cell as it was, and the row is not
            // changed by it: nothing is saved from a refused cell.
            if (txtEdit_->CommitLength())
                writeTyped(txtEdit_->text());
            else
                rowDirty_ = dirtyBeforeEdit_;
            break;
        default: break;  // a password or a date is never written back
        }
    }
    closeEditor();
}

void ctlEditableFlexGrid::CloseCell() {
    // Throws the edit away and keeps the cell closed: while heldClosed_ is up, the window becoming
    // active again does not reopen it, as it otherwise would after a dialog.
    heldClosed_ = true;
    if (!editorOpen_)
        return;  // closed already, as when a dialog took the focus from it
    if (txtEdit_->HasChanged()) {
        // The old text goes back first, so the focus loss raised by closeEditor finds the cell's
        // own text in the editor.
        txtEdit_->InitializeText(cellText(editRow_, editCol_));
        rowDirty_ = dirtyBeforeEdit_;
    }
    closeEditor();
}

// Hiding the editor while it holds the focus hands the focus to the grid;
// the editor's loss of the focus is then reported like any other.
void ctlEditableFlexGrid::closeEditor() {
    // The focus is read before anything moves it. onEditorLostFocus leads back here through
    // UpdateGridFromTextBox, and that second pass finds the editor without the focus and stops.
    const bool hadFocus = txtEdit_->innerTextBox()->hasFocus();
    editorOpen_ = false;
    ++ownFocusMoves_;
    if (hadFocus)
        table_->setFocus(Qt::OtherFocusReason);
    txtEdit_->hide();
    --ownFocusMoves_;
    if (hadFocus && !reopening_)
        onEditorLostFocus();
}

int ctlEditableFlexGrid::rowsPerPage() const {
    const int rowHeight = table_->rowCount() > 0 ? table_->rowHeight(0) : table_->verticalHeader()->defaultSectionSize();
    // One row less than fits, so a row stays in sight across a page move: 240 pixels with rows of
    // 24 give 10 - 1 = 9. The two max calls keep the divisor and the result at 1 or more.
    return std::max(1, table_->viewport()->height() / std::max(1, rowHeight) - 1);
}

bool ctlEditableFlexGrid::editorLeft() {
    // Answers whether the editor may be left. Only a changed length can refuse; other formats
    // pass. CommitLength does the asking and tells the operator of a refusal, so
    // holdsUncommittedLength is the one to use for a mere look.
    if (!editorOpen_ || !txtEdit_->HasChanged() || txtEdit_->ContentsFormat() != ctlTextBoxPlus::Length)
        return true;
    return txtEdit_->CommitLength();
}

bool ctlEditableFlexGrid::holdsUncommittedLength() const {
    return editorOpen_ && row_ == editRow_ && col_ == editCol_ && txtEdit_->HasChanged() &&
           txtEdit_->ContentsFormat() == ctlTextBoxPlus::Length && txtEdit_->text() != cellText(editRow_, editCol_);
}

bool ctlEditableFlexGrid::commitInPlace() {
    // True means the caller may go on, also when there was nothing to write; false comes only from
    // a refused length, which is not written.
    if (!txtEdit_->HasChanged() || editRow_ >= rows_ || editCol_ >= cols_)
        return true;
    switch (txtEdit_->ContentsFormat()) {
    case ctlTextBoxPlus::Text:
    case ctlTextBoxPlus::Integer:
    case ctlTextBoxPlus::Decimal: writeTyped(txtEdit_->text()); break;
    case ctlTextBoxPlus::Length:
        if (!txtEdit_->CommitLength())
            return false;
        writeTyped(txtEdit_->text());
        break;
    default: return true;  // a password or a date is never written back
    }
    // Loads the text back from the grid as the start of the next edit, so a later Escape returns
    // to what was committed here.
    txtEdit_->InitializeText(cellText(editRow_, editCol_));
    txtEdit_->setSelStart(0);
    txtEdit_->setSelLength(static_cast<int>(txtEdit_->text().size()));
    return true;
}

void ctlEditableFlexGrid::onEditorChange() {
    // Text equal to the cell's raises nothing, so filling the editor from the grid does not count
    // as a change. The flag is only raised here: typing the old text back does not lower it.
    if (row_ < rows_ && col_ < cols_ && txtEdit_->text() != cellText(row_, col_))
        rowDirty_ = true;
}

void ctlEditableFlexGrid::onEditorLostFocus() {
    // The text has to be in the grid before TextChanged and UpdateRow go out, so that a handler
    // reading the cells gets it.
    UpdateGridFromTextBox();
    emit TextChanged();
    if (rowDirty_)
        raiseUpdateRow(editRow_);
}

void ctlEditableFlexGrid::onEditorKeyDown(int& keyCode, int& shift) {
    const int key = keyCode;
    // Enter tries a row marked unsaved again even with nothing typed; ForceUpdateRowEvent below
    // uses the flag raised here.
    if (key == KeyCode::Return)
        rearmUnsaved();
    // The grid scrolled while the editor was open: bring its cell back into
    // view before the key goes into it, so the operator sees what is typed.
    if (editorOpen_ && row_ >= fixedRows_ && row_ < rows_ && col_ >= fixedCols_ && col_ < cols_ &&
        (!RowIsVisible(row_) || !ColIsVisible(col_))) {
        table_->scrollTo(table_->model()->index(row_ - fixedRows_, col_ - fixedCols_));
        placeEditor(true);
        txtEdit_->raise();
    }
    const bool wholeTextSelected = txtEdit_->SelLength() == txtEdit_->text().size();
    const bool atStart = txtEdit_->SelStart() == 0;
    const bool atEnd = txtEdit_->SelStart() + txtEdit_->SelLength() == txtEdit_->text().size();
    const bool ctrl = (shift & 2) != 0;
    bool moved = false;
    bool refused = false;
    // A move by keys leaves the cell: a length it refuses keeps the cell, and
    // the key is used up.
    auto moveIf = [&](bool allowed, int row, int col) {
        if (!allowed || (row == row_ && col == col_))
            return;
        if (!editorLeft()) {
            refused = true;
            return;
        }
        moveTo(row, col);
        moved = true;
    };
    switch (key) {
    case KeyCode::Up: moveIf(row_ > fixedRows_, row_ - 1, col_); break;
    case KeyCode::Down: moveIf(row_ < rows_ - 1, row_ + 1, col_); break;
    // The caret has to be at the matching end of the text, so Left and Right first walk through
    // what is typed. A wholly selected text starts at 0 and ends at its size, so both keys move to
    // the next cell at once.
    case KeyCode::Left: moveIf(txtEdit_->SelStart() == 0 && col_ > fixedCols_, row_, col_ - 1); break;
    case KeyCode::Right:
        moveIf(txtEdit_->SelStart() + txtEdit_->SelLength() == txtEdit_->text().size() && col_ < cols_ - 1, row_, col_ + 1);
        break;
    // Page moves are clamped to the body: from row 5 with a page of 9 and one fixed row, PageUp
    // goes to max(1, -4) = 1.
    case KeyCode::PageUp: moveIf(row_ > fixedRows_, std::max(fixedRows_, row_ - rowsPerPage()), col_); break;
    case KeyCode::PageDown: moveIf(row_ < rows_ - 1, std::min(rows_ - 1, row_ + rowsPerPage()), col_); break;
    // Home and End move the caret inside the text first; from a text that
    // is wholly selected (a freshly opened cell) or with the caret already
    // at that end they go to the row's first or last cell, with Ctrl to the
    // column's first or last row.
    case KeyCode::Home:
        if (ctrl)
            moveIf(row_ > fixedRows_, fixedRows_, col_);
        else
            moveIf(wholeTextSelected || atStart, row_, fixedCols_);
        break;
    case KeyCode::End:
        if (ctrl)
            moveIf(row_ < rows_ - 1, rows_ - 1, col_);
        else
            moveIf(wholeTextSelected || atEnd, row_, cols_ - 1);
        break;
    case KeyCode::Return: {
        // Enter ends the cell's edit: its text goes into the grid and the
        // row is reported. It is used up here, so it is never a dialog's OK
        // pressed with the edit still in the editor.
        const bool written = !editorOpen_ || commitInPlace();
        if (written) {
            ForceUpdateRowEvent();
            // A handler of UpdateRow can have made the column read-only, and the editor must not
            // stay open on it.
            if (!column(col_).editable && editorOpen_)
                closeEditor();
        }  // else a length out of range: the operator mends it first
        emit KeyDown(keyCode, shift);
        keyCode = 0;
        return;
    }
    case KeyCode::Escape:
        // Escape cancels the cell's edit only; with nothing typed it goes on
        // to the form (a dialog's Cancel).
        if (editorOpen_ && txtEdit_->HasChanged()) {
            txtEdit_->InitializeText(cellText(editRow_, editCol_));
            txtEdit_->setSelStart(0);
            txtEdit_->setSelLength(static_cast<int>(txtEdit_->text().size()));
            rowDirty_ = dirtyBeforeEdit_;
            emit KeyDown(keyCode, shift);
            keyCode = 0;
            return;
        }
        break;
    default: break;
    }
    if (refused) {
        keyCode = 0;
        return;
    }
    emit KeyDown(keyCode, shift);
    // A key that moved the cell is used up: the new editor keeps its text
    // selected.
    if (moved)
        keyCode = 0;
}

void ctlEditableFlexGrid::ForceUpdateRowEvent() {
    if (rowDirty_)
        raiseUpdateRow(editRow_);
}

void ctlEditableFlexGrid::raiseUpdateRow(int row) {
    // A row is never saved from a cell its editor refuses: the refusal is
    // told (once), and the row is reported only for what else was changed in it.
    if (row == editRow_ && !editorLeft()) {
        rowDirty_ = dirtyBeforeEdit_;
        if (!rowDirty_)
            return;
    }
    // Lowered before the signal, so a handler that moves the cell or closes the editor does not
    // report the row a second time.
    rowDirty_ = false;
    emit UpdateRow(row);
}

void ctlEditableFlexGrid::AddValue(int16_t value) {
    if (value == 0)
        return;
    const QString base = editorOpen_ ? txtEdit_->text() : cellText(row_, col_);
    double start = 0;
    // A text that cannot be read as a number counts as 0, so adding 5 to it gives 5.
    try {
        start = leadingValue(base);
    } catch (const NumberError&) {
        start = 0;
    }
    const double sum = value + start;
    // The sum has to stay below the column's maximum: with 20, 12 + 5 writes 17, while 15 + 5
    // beeps and writes nothing.
    if (static_cast<float>(sum) < column(col_).maxValue) {
        const QString text = numberText(sum, 15);
        txtEdit_->setText(text);
        setCellText(row_, col_, text);
        markTyped(row_, col_, true);
    } else {
        QApplication::beep();
    }
    rowDirty_ = true;
}

namespace {
// Where a cell keeps that its row is not saved, and the colour it had
// before, which it takes again once saved (a low stock count's red, say).
constexpr int kUnsavedRole = Qt::UserRole + 1;
constexpr int kColourBeforeRole = Qt::UserRole + 2;
// Where a cell keeps that the operator typed it (CellIsTyped).
constexpr int kTypedRole = Qt::UserRole + 3;
}  // namespace

void ctlEditableFlexGrid::markTyped(int row, int col, bool typed) {
    if (row < fixedRows_ || col < fixedCols_ || row >= rows_ || col >= cols_)
        return;
    // Marking makes the item if there is none; taking the mark off does not, as a missing item
    // already reads as not typed.
    if (typed)
        ensureCell(row, col)->setData(kTypedRole, true);
    else if (QTableWidgetItem* item = cell(row, col))
        item->setData(kTypedRole, QVariant());
}

bool ctlEditableFlexGrid::CellIsTyped(int row, int col) const {
    if (row < fixedRows_ || col < fixedCols_ || row >= rows_ || col >= cols_)
        return false;
    const QTableWidgetItem* item = cell(row, col);
    return item && item->data(kTypedRole).toBool();
}

void ctlEditableFlexGrid::ClearRowTyped(int row) {
    for (int c = fixedCols_; c < cols_; ++c)
        markTyped(row, c, false);
}

QString ctlEditableFlexGrid::RowUnsavedReason(int row) const {
    if (!RowIsUnsaved(row))
        return {};
    // showUnsaved writes the reason to every body cell of the row, so the first one speaks for
    // all.
    const QTableWidgetItem* item = cell(row, fixedCols_);
    return item ? item->toolTip() : QString();
}

void ctlEditableFlexGrid::MarkRowUnsaved(int row, const QString& reason) {
    checkRow(row);
    if (row >= fixedRows_)
        showUnsaved(row, true, reason);
}

// A marked row is changed again once the operator comes back to it, or
// presses Enter on it: not by what the move that refused it still does, nor
// by the moves within it, so one action tries one save.
void ctlEditableFlexGrid::rearmUnsaved() {
    if (rowDirty_ || !RowIsUnsaved(row_))
        return;
    editRow_ = row_;
    rowDirty_ = true;
}

void ctlEditableFlexGrid::ClearRowUnsaved(int row) {
    if (RowIsUnsaved(row))
        showUnsaved(row, false, QString());
}

void ctlEditableFlexGrid::showUnsaved(int row, bool unsaved, const QString& reason) {
    for (int c = fixedCols_; c < cols_; ++c) {
        QTableWidgetItem* item = ensureCell(row, c);
        QFont font = item->font();
        font.setItalic(unsaved);
        item->setFont(font);
        item->setToolTip(reason);
        // The colour is saved at the first marking only. Marking a row again would otherwise save
        // the red, and clearing the mark could not bring the old colour back.
        if (unsaved && !item->data(kUnsavedRole).toBool())
            item->setData(kColourBeforeRole, cellForeColors_[static_cast<size_t>(c)][static_cast<size_t>(row)]);
        const uint32_t colour = unsaved ? OleColor::Red : item->data(kColourBeforeRole).value<uint32_t>();
        item->setData(kUnsavedRole, unsaved ? QVariant(true) : QVariant());
        // Goes through SetCellForeColor so that cellForeColors_ has the colour too: a marked row
        // that loses its highlight turns red again.
        SetCellForeColor(row, c, colour);
    }
}

bool ctlEditableFlexGrid::RowIsUnsaved(int row) const {
    if (row < fixedRows_ || row >= rows_ || fixedCols_ >= cols_)
        return false;
    const QTableWidgetItem* item = cell(row, fixedCols_);
    return item && item->data(kUnsavedRole).toBool();
}

// ---- Focus and events -----------------------------------------------------------------

bool ctlEditableFlexGrid::ownsFocus(QWidget* widget) const { return widget && (widget == this || isAncestorOf(widget)); }

void ctlEditableFlexGrid::onGridGotFocus() { SyncToCurrentCell(); }

void ctlEditableFlexGrid::onGridLostFocus() {
    // A length refused in the row's editor keeps the row: the grid hands the
    // focus back to it, and nothing of the row is saved meanwhile.
    if (holdsUncommittedLength())
        return;
    if (rowDirty_)
        raiseUpdateRow(editRow_);
}

void ctlEditableFlexGrid::onExitFocus() {
    // Only a change left on another row than the current one is reported here; one on the current
    // row is left to the focus handlers of the table and the editor.
    if (row_ != editRow_ && rowDirty_)
        raiseUpdateRow(editRow_);
}

bool ctlEditableFlexGrid::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_) {
        switch (event->type()) {
        case QEvent::FocusIn: {
            // A click moves and opens the cell itself; the focus arriving by
            // keys or from another window opens the current cell.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // heldClosed_ counts only when the window becomes active again; focus arriving by Tab
            // still opens the cell.
            const bool staysClosed = heldClosed_ && reason == Qt::ActiveWindowFocusReason;
            if (ownFocusMoves_ == 0 && reason != Qt::MouseFocusReason && !staysClosed)
                onGridGotFocus();
            break;
        }
        case QEvent::FocusOut:
            if (ownFocusMoves_ == 0)
                onGridLostFocus();
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                rearmUnsaved();
            int keyCode = keyCodeOf(*key);
            int shift = shiftState(key->modifiers());
            // A host swallows a key by setting it to 0. Keys without a code are 0 from the start,
            // so the value before the signal decides whether that happened.
            const int pressed = keyCode;
            emit KeyDown(keyCode, shift);
            if (pressed != 0 && keyCode == 0)
                return true;
            if (int ascii = keyAsciiOf(*key); ascii != 0) {
                emit KeyPress(ascii);
                if (ascii == 0)
                    return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            int keyCode = keyCodeOf(*key);
            int shift = shiftState(key->modifiers());
            emit KeyUp(keyCode, shift);
            break;
        }
        default: break;
        }
    } else if (watched == table_->viewport()) {
        const auto type = event->type();
        // The viewport's width is the room fillWidth shares out. On a grid not yet visible it does
        // no squeezing, so showing needs a pass of its own.
        if (type == QEvent::Resize || type == QEvent::Show)
            fillWidth();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A move event has no button of its own in Qt, so the ones held down are given
            // instead.
            int button = mouseButtonOf(type == QEvent::MouseMove ? mouse->buttons() : mouse->button());
            int shift = shiftState(mouse->modifiers());
            // From the viewport to the control, then into twips: pixel 10 at 96 dpi is passed on
            // as 150.
            const QPointF at = table_->viewport()->mapTo(this, mouse->position().toPoint());
            float x = static_cast<float>(pixelsToTwips(at.toPoint().x(), *this));
            float y = static_cast<float>(pixelsToTwips(at.toPoint().y(), *this));
            if (type == QEvent::MouseButtonPress)
                emit MouseDown(button, shift, x, y);
            else if (type == QEvent::MouseMove)
                emit MouseMove(button, shift, x, y);
            else
                emit MouseUp(button, shift, x, y);
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ctlEditableFlexGrid::focusNextPrevChild(bool next) {
    // Tab leaves the control as one: the walk along the focus chain passes over the table, the
    // editor and whatever cannot take the focus by Tab. A widget with a focus proxy is passed over
    // too, and the proxy is considered at its own place in the chain. Coming full circle means
    // there is nowhere to go, and the focus stays.
    QWidget* candidate = this;
    do {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
    } while (candidate != this &&
             (ownsFocus(candidate) || !(candidate->focusPolicy() & Qt::TabFocus) || !candidate->isEnabled() ||
              !candidate->isVisibleTo(window()) || candidate->focusProxy()));
    if (candidate != this)
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void ctlEditableFlexGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The columns are shared out anew when the size changes, so the cell under the editor may have
    // moved.
    if (editorOpen_)
        placeEditor(true);
}

}  // namespace plankora
