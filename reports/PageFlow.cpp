#include "PageFlow.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <cmath>
#include <optional>
#include <vector>

namespace plankora::reports {

namespace {

// Where the text lines of a stretch of the document lie, in document
// coordinates (pages follow each other every page height).
struct Span {
    double top = 0;
    double bottom = 0;
    bool empty = true;
    void add(double t, double b) {
        if (empty) {
            top = t;
            bottom = b;
            empty = false;
        } else {
            top = std::min(top, t);
            bottom = std::max(bottom, b);
        }
    }
};

// Calls f(position of the line's first character, top, bottom) for every
// text line between two document positions.
template <typename F>
void forEachLine(QTextDocument& doc, int first, int last, F&& f) {
    auto* layout = doc.documentLayout();
    for (QTextBlock block = doc.findBlock(first); block.isValid() && block.position() <= last; block = block.next()) {
        const QTextLayout* tl = block.layout();
        if (!tl || tl->lineCount() == 0)
            continue;
        const QRectF rect = layout->blockBoundingRect(block);
        const double originY = rect.top() - tl->boundingRect().top();
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const double top = originY + line.y();
            f(block.position() + line.textStart(), top, top + line.height());
        }
    }
}

Span cellSpan(QTextDocument& doc, const QTextTableCell& cell) {
    Span s;
    forEachLine(doc, cell.firstPosition(), cell.lastPosition(), [&](int, double top, double bottom) { s.add(top, bottom); });
    return s;
}

// The cells of a row, each once (a cell spanning columns is met once).
std::vector<QTextTableCell> rowCells(QTextTable* table, int row) {
    std::vector<QTextTableCell> cells;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (cell.isValid() && cell.row() == row && cell.column() == c)
            cells.push_back(cell);
    }
    return cells;
}

Span rowSpan(QTextDocument& doc, QTextTable* table, int row) {
    Span s;
    for (const QTextTableCell& cell : rowCells(table, row)) {
        const Span c = cellSpan(doc, cell);
        if (!c.empty) {
            s.add(c.top, c.bottom);
        }
    }
    return s;
}

void collectTables(QTextFrame* frame, std::vector<QTextTable*>& out) {
    for (QTextFrame* child : frame->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
            out.push_back(table);
        collectTables(child, out);
    }
}

int pageOf(double y, double pageHeight) { return static_cast<int>(std::floor(y / pageHeight)); }

struct Straddle {
    QTextTable* table;
    int row;
    Span span;
};

// The first body row, in document order, whose lines lie on two pages.
std::optional<Straddle> firstStraddlingRow(QTextDocument& doc, double pageHeight) {
    std::vector<QTextTable*> tables;
    collectTables(doc.rootFrame(), tables);
    for (QTextTable* table : tables) {
        const int header = std::max(0, table->format().headerRowCount());
        for (int r = header; r < table->rows(); ++r) {
            const Span s = rowSpan(doc, table, r);
            if (!s.empty && pageOf(s.top, pageHeight) != pageOf(s.bottom - 0.5, pageHeight))
                return Straddle{table, r, s};
        }
    }
    return std::nullopt;
}

QTextDocumentFragment cellContent(QTextDocument& doc, const QTextTableCell& cell) {
    QTextCursor c(&doc);
    c.setPosition(cell.firstPosition());
    c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return c.selection();
}

bool isBlank(QChar ch) {
    return ch.isSpace() || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator || ch == QChar::Nbsp;
}

// Removes the blanks and line ends before a position, down to a limit.
void trimBefore(QTextDocument& doc, int position, int limit) {
    QTextCursor c(&doc);
    c.setPosition(position);
    while (c.position() > limit && isBlank(doc.characterAt(c.position() - 1)))
        c.deletePreviousChar();
}

// Moves the rows from `row` on into a new table right after this one, which
// starts on a new page with the same header rows.
void moveRowsToNextPage(QTextDocument& doc, QTextTable* table, int row) {
    const int header = std::max(0, table->format().headerRowCount());
    const int rows = table->rows();
    const int columns = table->columns();

    std::vector<std::vector<std::pair<QTextTableCellFormat, QTextDocumentFragment>>> copied;
    for (int r = 0; r < rows; ++r) {
        if (r >= header && r < row)
            continue;
        std::vector<std::pair<QTextTableCellFormat, QTextDocumentFragment>> cells;
        for (int c = 0; c < columns; ++c) {
            const QTextTableCell cell = table->cellAt(r, c);
            cells.emplace_back(cell.format().toTableCellFormat(), cellContent(doc, cell));
        }
        copied.push_back(std::move(cells));
    }
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    table->removeRows(row, rows - row);

    QTextCursor c(&doc);
    c.setPosition(table->lastPosition() + 1);
    c.insertBlock();
    QTextTable* next = c.insertTable(static_cast<int>(copied.size()), columns, format);
    for (int r = 0; r < next->rows(); ++r) {
        for (int col = 0; col < columns; ++col) {
            QTextTableCell cell = next->cellAt(r, col);
            cell.setFormat(copied[r][col].first);
            QTextCursor in = cell.firstCursorPosition();
            in.insertFragment(copied[r][col].second);
        }
    }
}

// Breaks a row taller than a page before its first line on the next page;
// false when no line of it begins there.
bool breakRow(QTextDocument& doc, QTextTable* table, int row, double boundary) {
    const std::vector<QTextTableCell> cells = rowCells(table, row);
    // Per cell, the position of its first line beyond the page's end.
    std::vector<std::optional<int>> cut(cells.size());
    int firstRunningOn = -1;
    for (size_t i = 0; i < cells.size(); ++i) {
        // A line that ends right at the page's end goes too, so that the
        // cell's padding and border still fit on the page.
        forEachLine(doc, cells[i].firstPosition(), cells[i].lastPosition(), [&](int position, double top, double bottom) {
            if (!cut[i] && bottom > boundary - (bottom - top) / 2)
                cut[i] = position;
        });
        if (cut[i] && firstRunningOn < 0)
            firstRunningOn = static_cast<int>(i);
    }
    if (firstRunningOn < 0)
        return false;

    // The moved parts, last position first so the earlier ones stay valid.
    std::vector<QTextDocumentFragment> moved(cells.size());
    for (size_t i = cells.size(); i-- > 0;) {
        if (!cut[i])
            continue;
        QTextCursor c(&doc);
        c.setPosition(*cut[i]);
        c.setPosition(cells[i].lastPosition(), QTextCursor::KeepAnchor);
        moved[i] = c.selection();
        c.removeSelectedText();
        trimBefore(doc, c.position(), cells[i].firstPosition());
    }
    std::vector<QTextDocumentFragment> repeated(cells.size());
    for (int i = 0; i < firstRunningOn; ++i)
        repeated[i] = cellContent(doc, cells[i]);

    std::vector<QTextTableCellFormat> formats;
    for (const QTextTableCell& cell : cells)
        formats.push_back(cell.format().toTableCellFormat());
    std::vector<int> columnsOf;
    for (const QTextTableCell& cell : cells)
        columnsOf.push_back(cell.column());

    table->insertRows(row + 1, 1);
    for (size_t i = 0; i < cells.size(); ++i) {
        QTextTableCell cell = table->cellAt(row + 1, columnsOf[i]);
        cell.setFormat(formats[i]);
        QTextCursor in = cell.firstCursorPosition();
        if (static_cast<int>(i) < firstRunningOn) {
            in.insertFragment(repeated[i]);
            const QString mark = QString::fromLatin1(kContinuedMark);
            if (i == 0 && !cell.firstCursorPosition().block().text().trimmed().endsWith(mark)) {
                in = cell.lastCursorPosition();
                in.insertText(QStringLiteral(" ") + mark);
            }
        } else if (cut[i]) {
            in.insertFragment(moved[i]);
        }
    }
    return true;
}

// The line of text right before a table (blank lines between left aside),
// which names what the table lists; none when something else comes first.
QTextBlock introduction(QTextTable* table) {
    QTextBlock found;
    for (auto it = table->parentFrame()->begin(); !it.atEnd(); ++it) {
        if (it.currentFrame() == table)
            return found;
        if (it.currentFrame())
            found = QTextBlock();
        else if (!it.currentBlock().text().trimmed().isEmpty())
            found = it.currentBlock();
    }
    return {};
}

}  // namespace

void keepRowsWhole(QTextDocument& doc) {
    const double pageHeight = doc.pageSize().height();
    if (!(pageHeight > 0) || std::isinf(pageHeight))
        return;
    // Every step moves text to a later page or shortens a row, so the walk
    // ends; the bound only guards against a layout that will not settle.
    for (int step = 0; step < 10000; ++step) {
        const auto straddle = firstStraddlingRow(doc, pageHeight);
        if (!straddle)
            return;
        QTextTable* table = straddle->table;
        const int row = straddle->row;
        const int header = std::max(0, table->format().headerRowCount());
        const Span headerSpan = [&] {
            Span s;
            for (int r = 0; r < header; ++r) {
                const Span h = rowSpan(doc, table, r);
                if (!h.empty)
                    s.add(h.top, h.bottom);
            }
            return s;
        }();
        const double headerHeight = headerSpan.empty ? 0 : headerSpan.bottom - headerSpan.top;
        const double rowHeight = straddle->span.bottom - straddle->span.top;
        // Room on a fresh page, less a margin for borders and cell padding.
        const bool fitsOnAPage = rowHeight + headerHeight + pageHeight * 0.04 < pageHeight;
        const double pageTop = pageOf(straddle->span.top, pageHeight) * pageHeight;
        const bool atPageTop = straddle->span.top - pageTop < headerHeight + pageHeight * 0.04;
        if (fitsOnAPage && !atPageTop) {
            if (row == header) {
                // The whole table goes to the next page, with the line that
                // introduces it when that is a single line.
                QTextTableFormat format = table->format();
                if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
                    if (!breakRow(doc, table, row, pageTop + pageHeight))
                        return;
                    continue;
                }
                const QTextBlock intro = introduction(table);
                const double introTop = intro.isValid() ? doc.documentLayout()->blockBoundingRect(intro).top() : 0;
                if (intro.isValid() && intro.layout()->lineCount() == 1 && introTop - pageOf(introTop, pageHeight) * pageHeight > 1) {
                    QTextCursor c(intro);
                    QTextBlockFormat bf = c.blockFormat();
                    bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                    c.setBlockFormat(bf);
                } else {
                    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                    table->setFormat(format);
                }
            } else {
                moveRowsToNextPage(doc, table, row);
            }
        } else if (!breakRow(doc, table, row, pageTop + pageHeight)) {
            return;  // a single line over the page's end: the layout's own
        }
    }
}

}  // namespace plankora::reports
