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
#include <limits>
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

// A table whose rows are kept whole, with the line of text right before it
// (blank lines between left aside), which names what the table lists; none
// when something else comes first.
struct TableInFlow {
    QTextTable* table;
    QTextBlock introduction;
};

// The tables whose rows are kept whole, in document order: those not inside
// another table (a table in a cell goes with its row).
void collectTables(QTextFrame* frame, std::vector<TableInFlow>& out) {
    QTextBlock last;
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        if (QTextFrame* child = it.currentFrame()) {
            if (auto* table = qobject_cast<QTextTable*>(child))
                out.push_back({table, last});
            else
                collectTables(child, out);
            last = QTextBlock();
        } else if (!it.currentBlock().text().trimmed().isEmpty()) {
            last = it.currentBlock();
        }
    }
}

int pageOf(double y, double pageHeight) { return static_cast<int>(std::floor(y / pageHeight)); }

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

// One row of a table, copied: each cell once, with its span, its blocks
// and their runs of text as they are formatted. (Tables in cells, which the
// documents do not have, are left out.)
struct BlockCopy {
    QTextBlockFormat format;
    QTextCharFormat charFormat;
    std::vector<std::pair<QString, QTextCharFormat>> runs;
};
struct CellCopy {
    int column;
    int columnSpan;
    QTextTableCellFormat format;
    std::vector<BlockCopy> blocks;
};
using RowCopy = std::vector<CellCopy>;

RowCopy copyRow(QTextDocument& doc, QTextTable* table, int row) {
    RowCopy cells;
    for (int c = 0; c < table->columns(); ++c) {
        const QTextTableCell cell = table->cellAt(row, c);
        if (!cell.isValid() || cell.row() != row || cell.column() != c)
            continue;
        CellCopy copy{c, cell.columnSpan(), cell.format().toTableCellFormat(), {}};
        for (QTextBlock b = doc.findBlock(cell.firstPosition()); b.isValid() && b.position() <= cell.lastPosition();
             b = b.next()) {
            BlockCopy block{b.blockFormat(), b.charFormat(), {}};
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().isValid())
                    block.runs.emplace_back(it.fragment().text(), it.fragment().charFormat());
            copy.blocks.push_back(std::move(block));
        }
        cells.push_back(std::move(copy));
    }
    return cells;
}

void fillRow(QTextTable* table, int row, const RowCopy& cells) {
    for (const CellCopy& copy : cells) {
        if (copy.columnSpan > 1)
            table->mergeCells(row, copy.column, 1, copy.columnSpan);
        QTextTableCell cell = table->cellAt(row, copy.column);
        cell.setFormat(copy.format);
        QTextCursor in = cell.firstCursorPosition();
        for (size_t b = 0; b < copy.blocks.size(); ++b) {
            const BlockCopy& block = copy.blocks[b];
            if (b == 0) {
                in.setBlockFormat(block.format);
                in.setBlockCharFormat(block.charFormat);
            } else {
                in.insertBlock(block.format, block.charFormat);
            }
            for (const auto& [text, format] : block.runs)
                in.insertText(text, format);
        }
    }
}

// The rows of a table that the page rules move, with where each row's
// lines lie when nothing breaks pages (none for a row made by breaking one).
struct Part {
    QTextTable* table;
    QTextBlock introduction;  // of the table as the document has it
    std::vector<std::optional<Span>> natural;
    // The next part is the same table's continuation on the next page.
    bool continued = false;
};

// Moves the body rows from `first` on into a new part right after this one,
// which starts on a new page under the same header rows. The caller opens
// an edit block around it.
Part splitOff(QTextDocument& doc, Part& part, int first) {
    QTextTable* table = part.table;
    const int header = std::max(0, table->format().headerRowCount());
    const int rows = table->rows();
    std::vector<RowCopy> copied;
    copied.reserve(static_cast<size_t>(header + rows - first));
    for (int r = 0; r < header; ++r)
        copied.push_back(copyRow(doc, table, r));
    for (int r = first; r < rows; ++r)
        copied.push_back(copyRow(doc, table, r));
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    table->removeRows(first, rows - first);

    QTextCursor c(&doc);
    c.setPosition(table->lastPosition() + 1);
    c.insertBlock();
    QTextTable* next = c.insertTable(static_cast<int>(copied.size()), table->columns(), format);
    for (int r = 0; r < next->rows(); ++r)
        fillRow(next, r, copied[static_cast<size_t>(r)]);

    Part moved{next, {}, {}, part.continued};
    moved.natural.assign(part.natural.begin(), part.natural.begin() + header);
    moved.natural.insert(moved.natural.end(), part.natural.begin() + first, part.natural.end());
    part.natural.resize(static_cast<size_t>(first));
    part.continued = true;
    return moved;
}

// Moves the body rows from `first` on to the top of the next part, under
// its header rows.
void moveToNextPart(QTextDocument& doc, Part& part, Part& next, int first) {
    QTextTable* table = part.table;
    const int rows = table->rows();
    const int header = std::max(0, next.table->format().headerRowCount());
    std::vector<RowCopy> copied;
    for (int r = first; r < rows; ++r)
        copied.push_back(copyRow(doc, table, r));
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    table->removeRows(first, rows - first);
    next.table->insertRows(header, static_cast<int>(copied.size()));
    for (size_t i = 0; i < copied.size(); ++i)
        fillRow(next.table, header + static_cast<int>(i), copied[i]);
    edit.endEditBlock();
    next.natural.insert(next.natural.begin() + header, part.natural.begin() + first, part.natural.end());
    part.natural.resize(static_cast<size_t>(first));
}

// Where a table's rows lie on a page that the table starts: how far below
// the page's top the lines of its first body row begin, and how far above
// the page's end the layout ends a cell's lines (a cell keeps its padding
// and the borders below its last line). Found by the layout itself, on a
// page just long enough for the table's header rows and one body row.
struct PageFit {
    double lead = 0;
    double below = 0;
};

std::optional<PageFit> fitOnAPage(QTextDocument& doc, QTextTable* table, int header, int row) {
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(doc.documentLayout()->paintDevice());
    probe.setDefaultFont(doc.defaultFont());
    probe.setDefaultTextOption(doc.defaultTextOption());
    probe.setDocumentMargin(doc.documentMargin());
    QTextTableFormat format = table->format();
    format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    QTextCursor c(&probe);
    QTextTable* copy = c.insertTable(header + 1, table->columns(), format);
    for (int r = 0; r < header; ++r)
        fillRow(copy, r, copyRow(doc, table, r));
    fillRow(copy, header, copyRow(doc, table, row));
    const double width = doc.pageSize().width();
    probe.setPageSize(QSizeF(width, -1));
    const Span natural = rowSpan(probe, copy, header);
    if (natural.empty)
        return std::nullopt;
    // The shortest page on which the row's lines all stay on the first page.
    const auto fits = [&](double height) {
        probe.setPageSize(QSizeF(width, height));
        const Span s = rowSpan(probe, copy, header);
        return !s.empty && s.bottom <= height && s.top < height;
    };
    double lo = natural.bottom, hi = natural.bottom + 1;
    while (!fits(hi)) {
        if (hi - natural.bottom > doc.pageSize().height())
            return std::nullopt;
        hi = natural.bottom + (hi - natural.bottom) * 2;
    }
    for (int i = 0; i < 24 && hi - lo > 1e-3; ++i) {
        const double mid = (lo + hi) / 2;
        (fits(mid) ? hi : lo) = mid;
    }
    return PageFit{natural.top, hi - natural.bottom};
}

// The rows after `first` that begin a page when `first` begins one: rows
// keep their natural heights and spacing, the first row of every page lies
// where the fit says, and the lines of a page's last row end where the fit
// leaves room. A row of unknown height, or one that does not fit on a page,
// ends the reckoning: the rows from it on stay together.
std::vector<int> pageStarts(const Part& part, int first, const PageFit& fit, double headerHeight, double pageHeight) {
    std::vector<int> starts;
    const int rows = static_cast<int>(part.natural.size());
    // A hair of room for the rounding of the layout's positions.
    const double room = pageHeight - fit.below + 1e-3;
    double y = fit.lead;
    int pageFirst = first;
    for (int r = first; r < rows; ++r) {
        const auto& span = part.natural[static_cast<size_t>(r)];
        if (!span || span->empty)
            break;
        const double height = span->bottom - span->top;
        if (height + headerHeight + pageHeight * 0.04 >= pageHeight)
            break;
        if (r > pageFirst) {
            const auto& before = part.natural[static_cast<size_t>(r - 1)];
            if (!before || before->empty)
                break;
            y += span->top - before->top;
        }
        if (y + height > room) {
            if (r == pageFirst)
                break;
            starts.push_back(r);
            pageFirst = r;
            y = fit.lead;
            if (y + height > room)
                break;
        }
    }
    return starts;
}

// The first body row, from `from` on, whose lines lie on two pages, or that
// lies on a page after `lastPage`.
std::optional<std::pair<int, Span>> firstStraddlingRow(QTextDocument& doc, QTextTable* table, int from, double pageHeight,
                                                       int lastPage = std::numeric_limits<int>::max()) {
    for (int r = from; r < table->rows(); ++r) {
        const Span s = rowSpan(doc, table, r);
        if (!s.empty && (pageOf(s.top, pageHeight) != pageOf(s.bottom - 0.5, pageHeight) || pageOf(s.top, pageHeight) > lastPage))
            return std::make_pair(r, s);
    }
    return std::nullopt;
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

// breakRow on a part: the two rows it makes have no natural heights.
void breakRow(QTextDocument& doc, Part& part, int row, double boundary) {
    QTextCursor edit(&doc);
    edit.beginEditBlock();
    const bool broken = breakRow(doc, part.table, row, boundary);
    edit.endEditBlock();
    if (!broken)
        return;
    part.natural[static_cast<size_t>(row)] = std::nullopt;
    part.natural.insert(part.natural.begin() + row + 1, std::nullopt);
}

}  // namespace

void keepRowsWhole(QTextDocument& doc) {
    const QSizeF pageSize = doc.pageSize();
    const double pageHeight = pageSize.height();
    if (!(pageHeight > 0) || std::isinf(pageHeight))
        return;

    // Where every row's lines lie when nothing breaks pages: the heights and
    // spacing the rows keep wherever a page puts them.
    std::vector<TableInFlow> tables;
    collectTables(doc.rootFrame(), tables);
    std::vector<Part> parts;
    parts.reserve(tables.size());
    doc.setPageSize(QSizeF(pageSize.width(), -1));
    for (const auto& [table, introduction] : tables) {
        Part part{table, introduction, {}};
        for (int r = 0; r < table->rows(); ++r)
            part.natural.emplace_back(rowSpan(doc, table, r));
        parts.push_back(std::move(part));
    }
    doc.setPageSize(pageSize);

    // One walk through the document, table by table: what lies before the
    // table in hand is settled and never looked at again. A table that goes
    // on over pages is cut once into one table per page, by the rows'
    // natural heights; each of those is then checked as it lies and, where
    // a row still runs over the page's end, its rows from there join the
    // next page's table.
    size_t at = 0;
    int from = -1;
    // Every step settles a row or moves rows to a later page; the bound
    // only guards against a layout that will not settle.
    for (size_t step = 0, bound = 64 + 16 * static_cast<size_t>(doc.characterCount()); at < parts.size() && step < bound;
         ++step) {
        Part& part = parts[at];
        QTextTable* table = part.table;
        const int header = std::max(0, table->format().headerRowCount());
        // A part of one page that the next page's part goes on from: a row
        // the layout puts whole on the page after it belongs to that part.
        const bool onePage = part.continued && (table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
        int lastPage = std::numeric_limits<int>::max();
        if (onePage) {
            const Span first = rowSpan(doc, table, 0);
            if (!first.empty)
                lastPage = pageOf(first.top, pageHeight);
        }
        const auto straddle = firstStraddlingRow(doc, table, from < 0 ? header : from, pageHeight, lastPage);
        if (!straddle) {
            ++at;
            from = -1;
            continue;
        }
        const auto [row, span] = *straddle;
        if (onePage && row > header && pageOf(span.top, pageHeight) > lastPage) {
            moveToNextPart(doc, part, parts[at + 1], row);
            ++at;
            from = -1;
            continue;
        }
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
        const double rowHeight = span.bottom - span.top;
        // Room on a fresh page, less a margin for borders and cell padding.
        const bool fitsOnAPage = rowHeight + headerHeight + pageHeight * 0.04 < pageHeight;
        const double pageTop = pageOf(span.top, pageHeight) * pageHeight;
        const bool atPageTop = span.top - pageTop < headerHeight + pageHeight * 0.04;
        if (fitsOnAPage && !atPageTop) {
            if (row == header) {
                // The whole table goes to the next page, with the line that
                // introduces it when that is a single line.
                QTextTableFormat format = table->format();
                if (format.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) {
                    breakRow(doc, part, row, pageTop + pageHeight);
                    from = row + 1;
                    continue;
                }
                const QTextBlock intro = part.introduction;
                const double introTop = intro.isValid() ? doc.documentLayout()->blockBoundingRect(intro).top() : 0;
                if (intro.isValid() && intro.layout()->lineCount() == 1 &&
                    introTop - pageOf(introTop, pageHeight) * pageHeight > 1) {
                    QTextCursor c(intro);
                    QTextBlockFormat bf = c.blockFormat();
                    bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                    c.setBlockFormat(bf);
                } else {
                    format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
                    table->setFormat(format);
                }
                from = header;
                continue;
            }
            if (part.continued) {
                // The next page's table is this one's: the rows join it.
                moveToNextPart(doc, part, parts[at + 1], row);
                ++at;
                from = -1;
                continue;
            }
            // The rest of the table is cut into pages, by the rows' natural
            // heights and the room the layout gives a page: one new table per
            // page, each row copied once.
            std::vector<int> starts{row};
            if (const auto fit = fitOnAPage(doc, table, header, row)) {
                const std::vector<int> more = pageStarts(part, row, *fit, headerHeight, pageHeight);
                starts.insert(starts.end(), more.begin(), more.end());
            }
            std::vector<Part> pages;
            QTextCursor edit(&doc);
            edit.beginEditBlock();
            for (auto it = starts.rbegin(); it != starts.rend(); ++it)
                pages.push_back(splitOff(doc, part, *it));
            edit.endEditBlock();
            parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::make_move_iterator(pages.rbegin()),
                         std::make_move_iterator(pages.rend()));
            ++at;
            from = -1;
            continue;
        }
        // A single line over the page's end is the layout's own.
        breakRow(doc, part, row, pageTop + pageHeight);
        from = row + 1;
    }
}

}  // namespace plankora::reports
